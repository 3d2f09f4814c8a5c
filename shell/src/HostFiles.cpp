#include "shell/HostFiles.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "base/Exceptions.h"
#include "kx/KxIni.h"

namespace fs = std::filesystem;

namespace {

// SQLite's companions of a database file; they belong with it.
constexpr const char* kDatabaseCompanions[] = {"-wal", "-shm", "-journal"};

[[noreturn]] void Fail(const String& what, const fs::path& path, const std::error_code& ec) {
    throw Exception(what + " " + path.string() + ": " + ec.message());
}

// Moves from to to (copying across file systems); false when from does not exist.
bool MoveFile(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    if (!fs::exists(from, ec)) return false;
    fs::rename(from, to, ec);
    if (ec == std::errc::cross_device_link) {
        ec.clear();
        fs::copy_file(from, to, fs::copy_options::none, ec);
        if (!ec) fs::remove(from, ec);
    }
    if (ec) Fail("无法移动文件", from, ec);
    return true;
}

// The default file at its new place, moved from the old one when only that exists. The database's
// main file moves last, so that a start broken off half-way moves the rest the next time.
void Adopt(const fs::path& now, const fs::path& old, bool database, std::vector<String>& moved) {
    std::error_code ec;
    if (old.empty() || fs::exists(now, ec) || !fs::exists(old, ec)) return;
    if (database)
        for (const char* suffix : kDatabaseCompanions)
            if (MoveFile(old.string() + suffix, now.string() + suffix))
                moved.push_back(now.string() + suffix);
    if (MoveFile(old, now)) moved.push_back(now.string());
}

}  // namespace

String DefaultDataDirectory() {
    if (const char* d = std::getenv("KXHOST_DATA"); d && *d) return d;
    if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x && fs::path(x).is_absolute())
        return (fs::path(x) / "kxhost").string();
    if (const char* h = std::getenv("HOME"); h && *h) return (fs::path(h) / ".local/share/kxhost").string();
    return String();
}

THostFiles PrepareHostFiles(const String& dataDir, const String& settings, const String& database,
                            const String& oldSettings, const String& oldDatabase) {
    THostFiles f;
    const bool needFolder = settings.empty() || database.empty();
    if (needFolder) {
        if (dataDir.empty()) throw Exception("找不到数据目录：请设置 KXHOST_DATA 或 HOME");
        std::error_code ec;
        if (!fs::exists(dataDir, ec)) {
            fs::create_directories(dataDir, ec);
            if (ec) Fail("无法建立数据目录", dataDir, ec);
            fs::permissions(dataDir, fs::perms::owner_all, fs::perm_options::replace, ec);
        }
        if (!fs::is_directory(dataDir, ec)) throw Exception("数据目录不是目录: " + dataDir);
    }
    if (!settings.empty()) {
        f.Settings = settings;
    } else {
        const fs::path now = fs::path(dataDir) / "kxhost.ini";
        Adopt(now, oldSettings, false, f.Moved);
        f.Settings = now.string();
    }
    if (!database.empty()) {
        f.Database = database;
    } else {
        f.Database = TkxIniFile(f.Settings).ReadString("Database", "Path", "");
        if (f.Database.empty()) {
            const fs::path now = fs::path(dataDir) / "kxhost.db";
            Adopt(now, oldDatabase, true, f.Moved);
            f.Database = now.string();
        }
    }
    return f;
}
