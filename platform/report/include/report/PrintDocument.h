#pragma once
// Print documents: the table laid out on A4 pages as a PDF, and pages of a PDF as images for a
// preview.
#include <string>

#include "report/ReportTable.h"

struct TPrintOptions {
    // On: a table wider than the page is scaled down to the page's width. Off: it keeps its size and
    // the columns that do not fit continue on further pages (each row band is printed across, then
    // down).
    bool FitToPage = false;
};

struct TPrintLayout {
    bool Landscape = false;  // the columns are wider than a portrait page
    double Scale = 1;
    int Bands = 1;  // pages side by side for one band of rows
    int RowsPerPage = 1;
    int Pages = 1;
};

// Lays out a table of rowCount rows without writing anything.
TPrintLayout PlanPrint(const TReportTable& table, int rowCount, const TPrintOptions& options = {});

// Writes the table to path as a PDF: on every page the title, the column titles and
// "第 n 页 共 m 页" at the foot. EReportError when the file cannot be written.
TPrintLayout WritePrintPdf(const String& path, const TReportTable& table, IReportRows& rows,
                           const TPrintOptions& options = {}, const TReportProgress& progress = {});

// The number of pages of a PDF file, and page (1-based) drawn as a PNG at the given resolution.
// EReportError when the file cannot be read or the page does not exist.
int PdfPageCount(const String& path);
std::string RenderPdfPagePng(const String& path, int page, double dpi = 96);
