#pragma once
// Test support: reading written workbooks and PDFs back through the tools an operator's machine has
// (LibreOffice, unzip, poppler), in a scratch folder of the test's own.
#include <filesystem>
#include <string>
#include <vector>

namespace filechecks {

using Row = std::vector<std::string>;

// A fresh folder, removed with its contents at the end (kept when KX_KEEP is set).
class ScratchDir {
  public:
    ScratchDir();
    ~ScratchDir();
    const std::filesystem::path& Path() const { return path_; }

  private:
    std::filesystem::path path_;
};

// Runs a shell command and answers its standard output; a non-zero exit fails the current test.
std::string Shell(const std::string& command);
std::string Quote(const std::filesystem::path& p);
// The first sheet of a workbook as LibreOffice shows it (cells as displayed), row by row.
std::vector<Row> WorkbookRows(const std::filesystem::path& book, const std::filesystem::path& scratch);
// One member of the workbook's zip, e.g. "xl/styles.xml".
std::string WorkbookPart(const std::filesystem::path& book, const std::string& member);
// The pages pdftoppm makes of a PDF, and the text of one page (blanks removed: pdftotext spaces CJK
// text as it likes).
int RasterisedPages(const std::filesystem::path& pdf, const std::filesystem::path& scratch);
std::string PageText(const std::filesystem::path& pdf, int page);

}  // namespace filechecks
