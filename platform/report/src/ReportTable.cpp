/*
 * Turns free text into a file name with a given extension, and provides a temporary directory that
 * lasts as long as its object. The name is cleaned in fixed steps: replace characters, drop a
 * known extension, trim, shorten, then fall back if nothing is left.
 */
#include "report/ReportTable.h"

#include <stdlib.h>

#include <cctype>
#include <filesystem>
#include <system_error>

namespace {

// Counted in bytes without the extension, which leaves room under the usual limit of 255 bytes per
// name.
constexpr std::size_t kMaxNameBytes = 180;

bool EndsWithNoCase(const String& s, const String& tail) {
    if (s.size() < tail.size()) return false;
    for (std::size_t i = 0; i < tail.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(s[s.size() - tail.size() + i])) !=
            std::tolower(static_cast<unsigned char>(tail[i])))
            return false;
    return true;
}

}  // namespace

String ReportFileName(const String& composed, const String& extension, const String& fallback) {
    String name;
    for (char c : composed) {
        const auto u = static_cast<unsigned char>(c);
        const bool bad = u < 0x20 || u == 0x7F || c == '/' || c == '\\' || c == ':' || c == '*' || c == '?' ||
                         c == '"' || c == '<' || c == '>' || c == '|';
        name += bad ? '_' : c;
    }
    for (const char* old : {".xlsx", ".xls", ".pdf"})
        if (EndsWithNoCase(name, old)) {
            // Done before trimming, so that a bare ".xls" becomes empty and takes the fallback
            // instead of turning into "xls".
            name.resize(name.size() - String(old).size());
            break;
        }
    // No hidden files, no "..", no blanks at either end.
    std::size_t start = name.find_first_not_of(" ._");
    name = start == String::npos ? String() : name.substr(start);
    while (!name.empty() && (name.back() == ' ' || name.back() == '.')) name.pop_back();
    if (name.size() > kMaxNameBytes) {
        std::size_t end = kMaxNameBytes;
        while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) --end;
        name.resize(end);
    }
    // The fallback is cleaned the same way, and "report" ends the recursion.
    if (name.empty()) name = fallback.empty() ? String("report") : ReportFileName(fallback, "", "report");
    return name + extension;
}

TReportTempDir::TReportTempDir() {
    std::error_code ec;
    String base = std::filesystem::temp_directory_path(ec).string();
    if (ec || base.empty()) base = "/tmp";
    String tmpl = base + "/kxreport-XXXXXX";
    // mkdtemp replaces the six X's in place, so the string then holds the real path.
    if (!mkdtemp(tmpl.data())) throw EReportError("无法建立临时文件夹 " + base);
    path_ = tmpl;
}

TReportTempDir::~TReportTempDir() {
    // With an error code, a failed removal does not throw out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}
