#pragma once
// Reading the cells of a spreadsheet workbook (.xlsx: a zip archive of XML parts) that an operator
// chose, for importing its rows.
#include <cstddef>
#include <string_view>
#include <vector>

#include "report/ReportTable.h"

// One row of a sheet that holds at least one cell with a value.
struct TSheetRow {
    int Number = 0;             // the sheet's row number, from 1
    std::vector<String> Cells;  // from column A to the row's last cell with a value; gaps are empty texts
};

struct TSheetLimits {
    std::size_t PartBytes = 64u << 20;  // the largest part (sheet, shared strings) unpacked
    int Columns = 1000;                 // the last column that may hold a value
};

// Whether the bytes start as a zip archive does, the form every .xlsx workbook takes.
bool IsZipArchive(std::string_view bytes);

// The rows of the workbook's first sheet, in order: shared strings (rich text joined, phonetic runs left
// out), inline strings, formula results and numbers as the file stores them ("600001", "0.5", "1E-3"),
// booleans as "1" and "0", error values as their text ("#N/A"). A number whose cell format shows a date
// or a time (the built-in date and time formats, or a custom one with date or time codes) is given as
// the date text "yyyy-mm-dd", "hh:nn:ss" or "yyyy-mm-dd hh:nn:ss", in either of the workbook's date
// systems; other formats are not applied. EReportError telling what is wrong when the bytes are not a
// workbook, a part is missing, malformed or larger than the limit, or a cell lies beyond the limits.
std::vector<TSheetRow> ReadFirstSheet(std::string_view xlsx, const TSheetLimits& limits = {});
