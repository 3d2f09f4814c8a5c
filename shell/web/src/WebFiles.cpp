/*
 * Takes over the files that reports produce and hands them to the browser of the current session.
 * Produce brings a file into the private folder and lists it, Describe shows the list to the page,
 * and Take and Page serve the contents. Dismiss or a change of session deletes. The mutex guards
 * the list and the session; Find and Remove expect it held.
 */
#include "web/WebFiles.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "report/PrintDocument.h"
#include "web/Sessions.h"

namespace fs = std::filesystem;

WebFiles::WebFiles() = default;
WebFiles::~WebFiles() = default;

void WebFiles::SetSession(const std::string& sessionId) {
    std::lock_guard lock(mutex_);
    // Setting the same id again keeps its files.
    if (sessionId == session_) return;
    session_ = sessionId;
    for (const Entry& e : entries_) fs::remove(e.Path);
    entries_.clear();
}

bool WebFiles::Produce(const TReport& report, String& error) {
    std::lock_guard lock(mutex_);
    if (session_.empty()) {
        error = "没有登录的浏览器可以接收文件“" + report.Name + "”";
        return false;
    }
    Entry e;
    e.Id = SessionStore::RandomToken(16);
    e.Session = session_;
    e.Name = report.Name;
    e.MimeType = report.MimeType;
    e.Kind = report.Kind;
    e.Rows = report.Rows;
    e.Pages = report.Pages;
    e.Auto = report.Option1;
    // A running number names the file on disk, so that two reports of the same name do not
    // collide.
    e.Path = dir_.Path() + "/" + std::to_string(++serial_);
    std::error_code ec;
    fs::rename(report.Path, e.Path, ec);
    // A rename cannot cross file systems, so a copy is tried when it fails; ec then holds the
    // result of the copy.
    if (ec) fs::copy_file(report.Path, e.Path, ec);
    if (ec) {
        error = "无法保存文件“" + report.Name + "”：" + ec.message();
        return false;
    }
    // Listed only once the file is in place, so a report that could not be stored is not offered
    // to the page.
    entries_.push_back(std::move(e));
    return true;
}

nlohmann::json WebFiles::Describe() const {
    std::lock_guard lock(mutex_);
    nlohmann::json out = nlohmann::json::array();
    for (const Entry& e : entries_)
        out.push_back({{"id", e.Id},
                       {"name", e.Name},
                       {"kind", e.Kind == TReport::rkExcel ? "excel" : "print"},
                       {"rows", e.Rows},
                       {"pages", e.Pages},
                       {"auto", e.Auto},
                       {"taken", e.Taken}});
    return out;
}

// Both the id and the session must match, so an id is of no use under another session. The pointer
// holds only while the mutex does, since a change to entries_ can move or drop the entry.
const WebFiles::Entry* WebFiles::Find(const std::string& sessionId, const std::string& id) const {
    for (const Entry& e : entries_)
        if (SessionStore::ConstantTimeEquals(e.Id, id) &&
            SessionStore::ConstantTimeEquals(e.Session, sessionId))
            return &e;
    return nullptr;
}

void WebFiles::Remove(const std::string& id) {
    std::erase_if(entries_, [&](const Entry& e) {
        if (e.Id != id) return false;
        fs::remove(e.Path);
        return true;
    });
}

std::optional<WebFiles::Served> WebFiles::Take(const std::string& sessionId, const std::string& id) {
    std::lock_guard lock(mutex_);
    Entry* e = const_cast<Entry*>(Find(sessionId, id));
    // The lock lasts through the read and the marking, so two requests for one workbook cannot
    // both get it.
    if (!e || e->Taken) return std::nullopt;
    std::ifstream in(e->Path, std::ios::binary);
    std::ostringstream body;
    body << in.rdbuf();
    Served s{e->Name, e->MimeType, std::move(body).str()};
    // A workbook goes once; its note stays until the operator closes it.
    if (e->Kind == TReport::rkExcel) {
        e->Taken = true;
        fs::remove(e->Path);
    }
    return s;
}

std::optional<std::string> WebFiles::Page(const std::string& sessionId, const std::string& id, int page) {
    std::string path;
    {
        std::lock_guard lock(mutex_);
        const Entry* e = Find(sessionId, id);
        if (!e || e->Kind != TReport::rkPrint || page < 1 || page > e->Pages) return std::nullopt;
        // The path is copied so that rendering runs without the lock and does not hold up the
        // other calls.
        path = e->Path;
    }
    try {
        return RenderPdfPagePng(path, page, 110);
    } catch (const EReportError&) {
        return std::nullopt;  // dismissed meanwhile
    }
}

void WebFiles::Dismiss(const std::string& sessionId, const std::string& id) {
    std::lock_guard lock(mutex_);
    // Looking it up with the session first keeps one session from dismissing another's file; an
    // unknown id does nothing.
    if (const Entry* e = Find(sessionId, id)) Remove(e->Id);
}

std::string ContentDisposition(const std::string& name, bool inlineView) {
    // The plain name for old clients: ASCII only, no quotes; the UTF-8 name percent-encoded.
    std::string ascii, encoded;
    static const char* kHex = "0123456789ABCDEF";
    // Bytes are taken as unsigned because c >> 4 indexes kHex. The name 表.xlsx starts with the
    // three bytes E8 A1 A8, so it gives ___.xlsx and %E8%A1%A8.xlsx.
    for (unsigned char c : name) {
        // A quote or a line break left in the name would end the quoted value or the header line.
        ascii += c < 0x80 && c >= 0x20 && c != '"' && c != '\\' ? static_cast<char>(c) : '_';
        if (std::isalnum(c) || c == '.' || c == '-' || c == '_')
            encoded += static_cast<char>(c);
        else
            encoded += {'%', kHex[c >> 4], kHex[c & 15]};
    }
    return std::string(inlineView ? "inline" : "attachment") + "; filename=\"" + ascii +
           "\"; filename*=UTF-8''" + encoded;
}
