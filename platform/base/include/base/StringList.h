#pragma once
// TStringList: an ordered list of texts with delimiter splitting and joining and change notification.
#include <vector>

#include "base/Object.h"
#include "base/Text.h"

class TStringList : public TObject {
  public:
    TStringList() = default;
    // Copy the texts and the splitting settings (case sensitivity, delimiter, quote, strictness); the
    // handlers and the update state stay with the list they belong to.
    TStringList(const TStringList& other);
    TStringList& operator=(const TStringList& other);  // as Assign
    ~TStringList() override = default;

    int Count() const { return static_cast<int>(items_.size()); }
    const String& operator[](int index) const;  // EListError out of bounds
    const String& Strings(int index) const { return (*this)[index]; }
    void SetStrings(int index, const String& value);
    int Add(const String& s);
    void Insert(int index, const String& s);  // 0..Count, EListError otherwise
    void Delete(int index);
    void Clear();
    void Assign(const TStringList& other);
    int IndexOf(const String& s) const;  // honours CaseSensitive (default off), -1 when absent
    void Exchange(int a, int b);
    void Sort();  // stable; by CompareText, or CompareStr when CaseSensitive
    // Sorts the items there are now as Sort does, but when the list is next read or changed and
    // without firing any event (items appended meanwhile stay after them): the items added since the
    // list was last in order go to their places (after their equals) in one sort and merge, so that a
    // list kept in order while many items are appended one by one costs one sort.
    void SortLater() { sortEnd_ = items_.size(); }

    bool CaseSensitive() const { return caseSensitive_; }
    void SetCaseSensitive(bool v) {
        if (v == caseSensitive_) return;
        Settle();         // a pending sort compares as it was asked to
        sortedHead_ = 0;  // in order by the other comparison only
        caseSensitive_ = v;
    }
    char Delimiter() const { return delimiter_; }
    void SetDelimiter(char d) { delimiter_ = d; }
    char QuoteChar() const { return quoteChar_; }
    void SetQuoteChar(char q) { quoteChar_ = q; }
    bool StrictDelimiter() const { return strictDelimiter_; }
    void SetStrictDelimiter(bool v) { strictDelimiter_ = v; }

    // Joined with the delimiter; items holding blanks (codes 1-32, unless StrictDelimiter), the delimiter
    // or the quote are quoted, with inner quotes doubled. A list of one empty item gives two quotes, so
    // that it reads back as one item.
    String DelimitedText() const;
    // Split as the original does: leading blanks (codes 1-32) are skipped and blanks also end an item
    // unless StrictDelimiter; a quoted item runs to its closing quote (a doubled quote stands for one,
    // a missing closing quote takes the rest of the text) and may hold anything; after an item blanks
    // are skipped and a delimiter is consumed with the blanks after it; a delimiter at the very end
    // adds an empty last item; two delimiters in a row give an empty item. NUL is an ordinary character.
    void SetDelimitedText(const String& text);
    // DelimitedText with ',' and '"' whatever Delimiter and QuoteChar are; StrictDelimiter still applies.
    String CommaText() const;
    void SetCommaText(const String& text);
    String Text() const;               // each item followed by "\r\n"
    void SetText(const String& text);  // split at CR LF, LF or CR; a final line break adds no item

    // name=value items: the name is the text before the first '=' (empty for an item without one), the
    // value the text after it (empty for an item without '='). Names match as IndexOf does.
    String Names(int index) const;           // EListError out of bounds
    String ValueFromIndex(int index) const;  // EListError out of bounds
    String Values(const String& name) const;
    int IndexOfName(const String& name) const;

    // Every call that alters the list fires OnChanging before and OnChange after the change; a call
    // that alters nothing (clearing an empty list, setting an item to its own text, sorting a sorted
    // list) fires neither. Between BeginUpdate and the matching EndUpdate the changes are gathered:
    // OnChanging fires once, before the first of them, and OnChange once, when the count returns to 0,
    // and neither fires when nothing changed. An EndUpdate without BeginUpdate raises EListError.
    void BeginUpdate();
    void EndUpdate();
    int UpdateCount() const { return updateCount_; }
    // While OnChange runs: the index of the item put in, when the change it reports was one Add or
    // Insert; -1 for any other change or for several gathered by an update. Lets a handler that keeps
    // the list in order look at one item instead of all of them.
    int InsertedIndex() const { return notifiedChanges_ == 1 ? inserted_ : -1; }
    // The item at InsertedIndex, read without carrying out a pending sort (so an item appended after
    // SortLater is still the last one); InsertedIndex must not be -1.
    const String& InsertedItem() const { return items_[static_cast<std::size_t>(InsertedIndex())]; }
    // Whether a sorts before b in this list's order (CompareText, or CompareStr when CaseSensitive).
    bool ComesBefore(const String& a, const String& b) const { return Less(a, b); }
    const std::vector<String>& Items() const {
        Settle();
        return items_;
    }

    TNotifyEvent OnChanging;  // Sender is the list
    TNotifyEvent OnChange;

  protected:
    void Changing();
    void Changed();

  private:
    void Settle() const {
        if (sortEnd_ > 0) SortPending();
    }
    void SortPending() const;
    bool Less(const String& a, const String& b) const;
    void Notify();
    bool SameItem(const String& a, const String& b) const;
    void CheckIndex(int index) const;
    String JoinDelimited(char delimiter, char quote) const;
    void SplitDelimited(const String& text, char delimiter, char quote);
    void CopySettings(const TStringList& other);

    // Mutable for the sort a read carries out after SortLater.
    mutable std::vector<String> items_;
    mutable std::size_t sortEnd_ = 0;  // SortLater: the items before this index are to be sorted
    // No item before this index is out of order (a lower bound: changes only lower it).
    mutable std::size_t sortedHead_ = 0;
    bool caseSensitive_ = false;
    char delimiter_ = ',';
    char quoteChar_ = '"';
    bool strictDelimiter_ = false;
    int updateCount_ = 0;
    bool changedInUpdate_ = false;
    int pendingChanges_ = 0;   // changes begun since the last OnChange
    int notifiedChanges_ = 0;  // of them, the ones the last OnChange reported
    int inserted_ = -1;        // the index the latest change inserted at, -1 when it inserted nothing
};
