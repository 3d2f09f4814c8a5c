#pragma once
// Files the screens wrote for the operator (exports, print documents), kept in a private folder of
// the shell until the browser of the session they belong to takes them: a workbook is served once, a
// print document for as long as its preview is open. Nothing is written anywhere the operator did
// not choose; the browser saves or prints.
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "kx/RepActions.h"

class WebFiles : public IReportOutput {
  public:
    WebFiles();
    ~WebFiles() override;

    // UI thread: the session the next files belong to ("" while nobody is logged in: files are
    // refused then). Changing it drops the files of the previous one.
    void SetSession(const std::string& sessionId);
    bool Produce(const TReport& report, String& error) override;
    // What the page offers: [{"id", "name", "kind": "excel"|"print", "rows", "pages", "auto",
    // "taken"}].
    nlohmann::json Describe() const;

    struct Served {
        std::string Name, MimeType, Body;
    };
    // The file's bytes for its session; a workbook's bytes go once (its entry stays, taken, until
    // dismissed).
    std::optional<Served> Take(const std::string& sessionId, const std::string& id);
    // A page of a print document as a PNG.
    std::optional<std::string> Page(const std::string& sessionId, const std::string& id, int page);
    void Dismiss(const std::string& sessionId, const std::string& id);

  private:
    struct Entry {
        std::string Id, Session, Name, MimeType, Path;
        TReport::TKind Kind = TReport::rkExcel;
        int Rows = 0, Pages = 0;
        bool Auto = false;
        bool Taken = false;  // a workbook already downloaded
    };
    const Entry* Find(const std::string& sessionId, const std::string& id) const;
    void Remove(const std::string& id);

    mutable std::mutex mutex_;
    TReportTempDir dir_;
    std::string session_;
    std::vector<Entry> entries_;
    std::uint64_t serial_ = 0;
};

// "attachment; filename=...; filename*=UTF-8''..." for a file name of any script.
std::string ContentDisposition(const std::string& name, bool inlineView);
