/*
 * Appends time-stamped lines to a file, opening and closing it for each line, and rotates it by
 * size first. One mutex covers both steps, so threads sharing the object cannot interleave them.
 */
#include "base/LogFile.h"

#include <cstdio>
#include <ctime>
#include <filesystem>

TLogFile::TLogFile(std::string path, std::size_t maxBytes, int keep)
    : path_(std::move(path)), maxBytes_(maxBytes), keep_(keep) {}

void TLogFile::Write(const std::string& line) {
    if (path_.empty()) return;
    namespace fs = std::filesystem;
    std::lock_guard lock(mutex_);
    std::error_code ec;
    const fs::path file = path_;
    if (fs::exists(file, ec) && fs::file_size(file, ec) >= maxBytes_) {
        // Shifts from the highest number down so no copy overwrites one not yet moved: with keep_
        // 3, .2 becomes .3, then .1 becomes .2.
        for (int i = keep_ - 1; i >= 1; --i)
            fs::rename(file.string() + "." + std::to_string(i), file.string() + "." + std::to_string(i + 1),
                       ec);
        fs::rename(file, file.string() + ".1", ec);
    }
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &tm);
    if (std::FILE* f = std::fopen(file.c_str(), "a")) {
        std::fprintf(f, "%s %s\n", stamp, line.c_str());
        std::fclose(f);
    }
}
