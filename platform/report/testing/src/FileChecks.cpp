/*
 * Runs command line tools on files a test has written and turns their output into plain values to
 * compare. The helpers build a command with quoted paths and pass it to Shell, which fails the
 * current test when the tool does. Workbook rows and page counts come from files the tools leave
 * in the caller's scratch folder; zip members and page text come straight from standard output.
 */
#include "report/FileChecks.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <fstream>

namespace fs = std::filesystem;

namespace filechecks {

namespace {

// Splits one CSV line by a single pass that tracks whether it is inside quotes. The line
// a,"b,""c""" gives two fields, a and b,"c"; an empty line gives one empty field.
Row Fields(const std::string& line) {
    Row out(1);
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        // A doubled quote inside quotes is one literal quote; it must be tested before the single
        // quote, which would end the quoting.
        if (quoted && c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
            out.back() += '"';
            ++i;
        } else if (c == '"') {
            quoted = !quoted;
        } else if (c == ',' && !quoted) {
            out.emplace_back();
        } else {
            out.back() += c;
        }
    }
    return out;
}

}  // namespace

ScratchDir::ScratchDir() {
    std::string tmpl = (fs::temp_directory_path() / "kx_files_XXXXXX").string();
    if (!mkdtemp(tmpl.data())) ADD_FAILURE() << "no scratch folder";
    // mkdtemp fills in the X's in place, so the path is taken only after the call.
    path_ = tmpl;
}

ScratchDir::~ScratchDir() {
    if (!getenv("KX_KEEP")) fs::remove_all(path_);
}

std::string Shell(const std::string& command) {
    std::string out;
    FILE* p = popen((command + " 2>/dev/null").c_str(), "r");
    if (!p) {
        ADD_FAILURE() << "cannot run " << command;
        return out;
    }
    char buf[4096];
    std::size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    // pclose waits for the command and gives its status. EXPECT lets the test go on, so the output
    // read so far is still returned.
    EXPECT_EQ(pclose(p), 0) << command;
    return out;
}

std::string Quote(const fs::path& p) {
    return "'" + p.string() + "'";
}

std::vector<Row> WorkbookRows(const fs::path& book, const fs::path& scratch) {
    // A profile of its own: tests run side by side, and LibreOffice refuses a profile in use.
    Shell("soffice --headless --norestore -env:UserInstallation=file://" + (scratch / "lo-profile").string() +
          " --convert-to 'csv:Text - txt - csv (StarCalc):44,34,76,1' --outdir " + Quote(scratch) + " " +
          Quote(book));
    // The CSV takes the workbook's name with the extension replaced: book.xlsx becomes book.csv in
    // the scratch folder.
    std::ifstream in(scratch / fs::path(book).filename().replace_extension(".csv"));
    EXPECT_TRUE(in.good()) << "LibreOffice made no CSV of " << book;
    std::vector<Row> rows;
    for (std::string line; std::getline(in, line);) rows.push_back(Fields(line));
    return rows;
}

std::string WorkbookPart(const fs::path& book, const std::string& member) {
    return Shell("unzip -p " + Quote(book) + " " + member);
}

int RasterisedPages(const fs::path& pdf, const fs::path& scratch) {
    const fs::path out = scratch / "raster";
    fs::create_directories(out);
    // Only the number of images matters, so a very low resolution will do.
    Shell("pdftoppm -r 12 -png " + Quote(pdf) + " " + Quote(out / "page"));
    int pages = 0;
    for (const auto& e : fs::directory_iterator(out)) pages += e.path().extension() == ".png";
    // Emptied for the next call, which would otherwise count these pages too.
    fs::remove_all(out);
    return pages;
}

std::string PageText(const fs::path& pdf, int page) {
    std::string text = Shell("pdftotext -layout -f " + std::to_string(page) + " -l " + std::to_string(page) +
                             " " + Quote(pdf) + " -");
    // Only the space character goes; line breaks stay in the text.
    std::erase_if(text, [](char c) { return c == ' '; });
    return text;
}

}  // namespace filechecks
