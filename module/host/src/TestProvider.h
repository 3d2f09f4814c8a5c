/*
 * Stands in for the business service in tests: constructing the object installs it as the
 * provider, and destroying it leaves none installed. Both call forms turn the method and
 * parameters into UTF-8, record the call and then take the next queued answer for that method, so
 * a test can script the replies and check the requests. Answers have to be queued before the code
 * under test makes its calls.
 */
#pragma once
// A business provider for unit tests: canned answers per method, and every call it received.
#include <map>
#include <vector>

#include "data/RowsetXml.h"
#include "kx/BusinessCall.h"

class TTestProvider : public IBusinessProvider {
  public:
    struct Call {
        bool wide = false;
        String method;
        String params;  // UTF-8
        AnsiString rawText;
    };
    struct Canned {
        int status = 0;
        Variant result;
        String error;
    };

    TTestProvider() { SetBusinessProvider(this); }
    ~TTestProvider() override { SetBusinessProvider(nullptr); }

    void Answer(const String& method, int status, Variant result = Variant(), String error = String()) {
        answers_[method].push_back({status, std::move(result), std::move(error)});
    }
    // Drops the answers still queued for method.
    void Forget(const String& method) { answers_.erase(method); }
    const std::vector<Call>& Calls() const { return calls_; }

    int CallText(const AnsiString& method, const AnsiString& params, Variant& result,
                 WideString& error) override {
        // The untouched bytes are kept beside the UTF-8 form, so a test can check the encoding as
        // well as the content.
        calls_.push_back({false, GbkToUtf8(method), GbkToUtf8(params), params});
        return Reply(calls_.back().method, result, error);
    }
    int CallWide(const WideString& method, const WideString& params, Variant& result,
                 WideString& error) override {
        calls_.push_back({true, Utf16ToUtf8(method), Utf16ToUtf8(params), {}});
        return Reply(calls_.back().method, result, error);
    }

  private:
    // Answers in the order given; the last one repeats.
    int Reply(const String& method, Variant& result, WideString& error) {
        auto it = answers_.find(method);
        // A method with nothing queued fails with -1 and a fixed text, so an unplanned call shows
        // up as a failed one.
        if (it == answers_.end() || it->second.empty()) {
            error = u"no answer for this method";
            return -1;
        }
        Canned a = it->second.front();
        // With 0, -2, 0 queued, the first two calls use up their answers, and the third call and
        // those after it get the final 0.
        if (it->second.size() > 1) it->second.erase(it->second.begin());
        result = a.result;
        error = Utf8ToUtf16(a.error);
        return a.status;
    }
    std::map<String, std::vector<Canned>> answers_;
    std::vector<Call> calls_;
};

// A rowset text of text columns; "\x01" in a row stands for a null.
inline String RowsetOf(const std::vector<String>& columns, const std::vector<std::vector<String>>& rows) {
    std::vector<ColumnInfo> infos;
    for (const String& c : columns) infos.push_back({c, ColumnType::WString});
    auto rs = Recordset::Create(infos);
    for (const auto& row : rows) {
        rs->AddRow();
        for (std::size_t i = 0; i < row.size(); ++i) {
            if (row[i] == "\x01")
                rs->SetNull(static_cast<int>(i));
            else
                rs->SetText(static_cast<int>(i), row[i]);
        }
    }
    return WriteRowsetXml(*rs);
}
