#pragma once
// Spreadsheet workbooks (.xlsx) written row by row in constant memory.
#include "report/ReportTable.h"

struct TWorkbookOptions {
    // A title row above the column titles, merged across the columns.
    bool TitleRow = true;
    // Rows a sheet holds, the column titles included; the format allows no more than the default.
    int SheetRows = 1048576;
};

// Writes the table to path: the title row (when asked), the column titles frozen above the rows (and
// the table's frozen columns beside them), the
// columns' widths, numbers and dates as values with the columns' display formats. Rows beyond a
// sheet's capacity continue on further sheets with the same titles. Answers the number of rows
// written; EReportError when the file cannot be written.
int WriteWorkbook(const String& path, const TReportTable& table, IReportRows& rows,
                  const TWorkbookOptions& options = {}, const TReportProgress& progress = {});

// The workbook's number format for a FormatFloat display format ("" for the general form), and for a
// FormatDateTime date format.
String ExcelNumberFormat(const String& displayFormat);
String ExcelDateFormat(const String& dateFormat);
