#pragma once
// What the host's controls need to know about the operator's account sets. The host integration
// serves it from the business service; tests register a TStaticHostData.
#include <vector>

#include "base/Text.h"

enum THostGrant : int {
    hgEdit = 1,
    hgDelete = 2,
    hgVerify = 4,
    hgNone = -1,  // the operator may not use the account set at all
};

struct TBookInfo {
    String Code;    // account set code (digits in practice, kept as text)
    String Name;    // display name
    // The operator's rights on it, a mask of THostGrant: 0 = use only (look, change nothing),
    // negative (hgNone) = may not use it.
    int Grant = 0;
    bool Usable() const { return Grant >= 0; }
};

class IHostData {
  public:
    virtual ~IHostData() = default;
    // The account sets of a book type that the picker of entry entryId lists, in list order. Returns
    // false with error set when they cannot be read; books is then left empty.
    virtual bool GetBooks(const String& bookType, int entryId, std::vector<TBookInfo>& books,
                          String& error) = 0;
};

// The registered source, or nullptr. Not owned: whoever registers keeps it alive until it is cleared.
IHostData* HostData();
void SetHostData(IHostData* data);

// Registers a source for one scope and puts the previous one back afterwards.
class THostDataScope {
  public:
    explicit THostDataScope(IHostData* data) : previous_(HostData()) { SetHostData(data); }
    ~THostDataScope() { SetHostData(previous_); }
    THostDataScope(const THostDataScope&) = delete;
    THostDataScope& operator=(const THostDataScope&) = delete;

  private:
    IHostData* previous_;
};

// In-memory source: fixed account sets per book type, or a failure to report. Counts its reads so
// that a test can tell whether a control went back to the host.
class TStaticHostData : public IHostData {
  public:
    void AddBook(const String& bookType, const String& code, const String& name, int grant);
    void SetFailure(const String& error) { failure_ = error; }
    int Reads() const { return reads_; }

    bool GetBooks(const String& bookType, int entryId, std::vector<TBookInfo>& books, String& error) override;

  private:
    struct Entry {
        String BookType;
        TBookInfo Book;
    };
    std::vector<Entry> entries_;
    String failure_;
    int reads_ = 0;
};
