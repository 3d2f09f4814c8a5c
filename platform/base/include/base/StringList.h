#pragma once
// TStringList: an ordered list of texts with delimiter splitting and joining and change notification.
#include <vector>

#include "base/Object.h"
#include "base/Text.h"

class TStringList : public TObject {
public:
    TStringList() = default;
    TStringList(const TStringList& other);  // copies the texts only, not the handlers
    TStringList& operator=(const TStringList& other);
    ~TStringList() override = default;

    int Count() const { return static_cast<int>(items_.size()); }
    const String& operator[](int index) const;   // EListError out of bounds
    const String& Strings(int index) const { return (*this)[index]; }
    void SetStrings(int index, const String& value);
    int Add(const String& s);
    void Insert(int index, const String& s);
    void Delete(int index);
    void Clear();
    void Assign(const TStringList& other);
    int IndexOf(const String& s) const;  // honours CaseSensitive (default off), -1 when absent
    void Exchange(int a, int b);
    void Sort();

    bool CaseSensitive() const { return caseSensitive_; }
    void SetCaseSensitive(bool v) { caseSensitive_ = v; }
    char Delimiter() const { return delimiter_; }
    void SetDelimiter(char d) { delimiter_ = d; }
    char QuoteChar() const { return quoteChar_; }
    void SetQuoteChar(char q) { quoteChar_ = q; }
    bool StrictDelimiter() const { return strictDelimiter_; }
    void SetStrictDelimiter(bool v) { strictDelimiter_ = v; }

    // Joined with the delimiter; items holding blanks, the delimiter or quotes are quoted.
    String DelimitedText() const;
    // Split as the original does: blanks (codes 1-32) also end an item unless StrictDelimiter; quoted
    // items may hold anything, a doubled quote stands for one.
    void SetDelimitedText(const String& text);
    String CommaText() const;
    void SetCommaText(const String& text);
    String Text() const;               // each item followed by "\r\n"
    void SetText(const String& text);  // split at CR LF, LF or CR

    // name=value items
    String Names(int index) const;
    String ValueFromIndex(int index) const;
    String Values(const String& name) const;
    int IndexOfName(const String& name) const;

    void BeginUpdate();
    void EndUpdate();
    int UpdateCount() const { return updateCount_; }
    const std::vector<String>& Items() const { return items_; }

    TNotifyEvent OnChanging;  // Sender is the list
    TNotifyEvent OnChange;

protected:
    void Changing();
    void Changed();

private:
    std::vector<String> items_;
    bool caseSensitive_ = false;
    char delimiter_ = ',';
    char quoteChar_ = '"';
    bool strictDelimiter_ = false;
    int updateCount_ = 0;
};
