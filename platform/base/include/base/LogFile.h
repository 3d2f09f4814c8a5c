#pragma once
// A log file of one line per event, each with its local time, turned over at its limit: at MaxBytes the
// file moves to .1 (the older ones to .2 ... up to Keep). Lines from several threads never mix.
#include <cstddef>
#include <mutex>
#include <string>

class TLogFile {
  public:
    // An empty path logs nothing.
    explicit TLogFile(std::string path, std::size_t maxBytes = 1 << 20, int keep = 3);
    void Write(const std::string& line);
    const std::string& Path() const { return path_; }

  private:
    std::string path_;
    std::size_t maxBytes_;
    int keep_;
    std::mutex mutex_;
};
