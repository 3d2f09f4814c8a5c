#pragma once
// Comma-separated files as spreadsheets write them: fields separated by commas, quoted with double
// quotes where they hold a comma, a quote (doubled) or a line break; lines end with LF or CR LF.
#include <cstddef>
#include <string_view>
#include <vector>

#include "base/Exceptions.h"
#include "base/Text.h"

// A malformed file: Line is the file's line (from 1) where the fault is.
class ECsvError : public Exception {
  public:
    ECsvError(std::size_t line, const String& message)
        : Exception("第" + std::to_string(line) + "行：" + message), line_(line) {}
    std::size_t Line() const { return line_; }

  private:
    std::size_t line_;
};

struct CsvRecord {
    std::size_t Line = 0;  // the file's line where the record starts
    std::vector<String> Fields;
};

// The text of a file's bytes: UTF-8 (a leading byte order mark dropped) when the bytes are valid
// UTF-8, else code page 936. ECsvError naming the line when they are neither.
String DecodeTextFile(std::string_view bytes);

// The records of a UTF-8 text; blank lines are skipped. ECsvError for a quote that is not closed or
// text after a closing quote, or a record of more than maxFields fields.
std::vector<CsvRecord> ParseCsv(std::string_view utf8, std::size_t maxFields = 1000, char separator = ',');
// Cells copied from a spreadsheet arrive separated by tabs: the tab when the first line holds one, else
// the comma.
char CsvSeparator(std::string_view utf8);

// One record as a line (CR LF ended), each field quoted where it needs to be.
String CsvLine(const std::vector<String>& fields);
