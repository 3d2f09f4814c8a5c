/*
 * Checks format translation, workbook and PDF output, and file naming against expected text.
 * Formats and names are tested with tables of inputs and outputs. The file tests write into the
 * fixture's scratch directory and read the result back through the helpers in filechecks or the
 * PDF functions under test. Rows come from memory through a source that can be read once, so a
 * test that needs them again builds a new source.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "base/DateTime.h"
#include "base/Numbers.h"
#include "report/FileChecks.h"
#include "report/PrintDocument.h"
#include "report/Workbook.h"

namespace {

namespace fs = std::filesystem;

// Count gives the full number of rows however many have been read, and the cursor is not reset, so
// a second pass finds nothing.
struct VectorRows : IReportRows {
    std::vector<std::vector<TReportCell>> rows;
    std::size_t at = 0;
    int Count() const override { return static_cast<int>(rows.size()); }
    bool Next(std::vector<TReportCell>& row) override {
        if (at >= rows.size()) return false;
        row = rows[at++];
        return true;
    }
};

using namespace filechecks;

class ReportFiles : public ::testing::Test {
  protected:
    ScratchDir scratch;
    // Declared after scratch because it is bound to that member's path, and members are
    // initialised in order of declaration.
    const fs::path& dir = scratch.Path();
};

TEST(ExcelFormats, DisplayFormatsBecomeWorkbookFormats) {
    // The pairs cover a comma ahead of the digits, a comma among required digits, empty negative
    // and zero sections, an exponent, and text with and without quotes. In "#,##0.00;;Zero" the
    // empty second section becomes the first with a minus, while the unquoted word comes back in
    // double quotes.
    const std::pair<const char*, const char*> cases[] = {
        {"", ""},
        {"0.00", "0.00"},
        {"#,##0.00", "#,##0.00"},
        {",0.00", "#,##0.00"},
        {",##0.000000", "#,##0.000000"},
        {"0,0.0", "#,#00.0"},
        {"#,##0.00;(#,##0.00)", "#,##0.00;(#,##0.00)"},
        {"#,##0.00;;Zero", "#,##0.00;-#,##0.00;\"Zero\""},
        {"0.000E+00", "0.000E+00"},
        {"0.00%", "0.00\"%\""},
        {"0.00'元'", "0.00\"元\""},
        {"#.##", "#.##"},
        {"0.00;", "0.00;-0.00"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(ExcelNumberFormat(in), out) << in;
}

TEST(ExcelFormats, DateFormatsBecomeWorkbookFormats) {
    // Text is covered both quoted and bare, and "nn" has to come out as "mm" beside hours or
    // seconds. Five "d" letters stand for a complete date, not for a day.
    const std::pair<const char*, const char*> cases[] = {
        {"yyyy-mm-dd", "yyyy-mm-dd"},
        {"yyyy-mm-dd hh:nn:ss", "yyyy-mm-dd hh:mm:ss"},
        {"yyyy'年'm'月'd'日'", "yyyy\"年\"m\"月\"d\"日\""},
        {"yyyy年mm月", "yyyy\"年\"mm\"月\""},
        {"hh:nn:ss.zzz", "hh:mm:ss.000"},
        {"yy/m/d h:nn am/pm", "yy/m/d h:mm AM/PM"},
        {"ddddd", "yyyy-mm-dd"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(ExcelDateFormat(in), out) << in;
}

TReportCell Text(const String& s) {
    return {TReportCell::ckText, s, 0};
}
// Carries the number twice: as grid text made by FormatFloat and as the raw value, so a test can
// compare the workbook's display with the grid's.
TReportCell Number(double v, const String& format) {
    return {TReportCell::ckNumber, FormatFloat(format, v), v};
}
// The text stays empty, so any date that appears in the output must come from the value and a
// format.
TReportCell Date(double v) {
    return {TReportCell::ckDate, "", v};
}

// The two date columns differ on purpose: the first has a format of its own, the last has none and
// shows what date cells get by default.
TReportTable SampleTable() {
    return {"单位净值公式设置",
            {{"基金代码", 90, TReportAlign::Left, ""},
             {"名称", 160, TReportAlign::Left, ""},
             {"开始日期", 90, TReportAlign::Center, "yyyy-mm-dd"},
             {"收益率", 100, TReportAlign::Right, "#,##0.00;(#,##0.00)"},
             {"份额", 80, TReportAlign::Right, ",0.0000"},
             {"修改时间", 130, TReportAlign::Left, ""}}};
}

TEST_F(ReportFiles, WorkbookHoldsValuesAndFormatsAsLibreOfficeReadsThem) {
    const TReportTable table = SampleTable();
    VectorRows rows;
    // Dates are day counts with the time as a fraction, so adding 0.5 gives noon of the same day.
    const double day = 45292;  // 2024-01-01
    // A positive, a negative, a zero and a value on the rounding edge: the negative takes the
    // bracketed section, and 0.005 has to show as 0.01.
    const double values[] = {1234.5, -98765.432, 0, 0.005};
    for (int i = 0; i < 4; ++i)
        rows.rows.push_back({Text("00" + std::to_string(150001 + i)),
                             Text(i == 1 ? "进取\"收益\",B" : "稳健收益A"), Date(day + i),
                             Number(values[i], "#,##0.00;(#,##0.00)"), Number(values[i] * 1000, ",0.0000"),
                             Date(day + i + 0.5)});
    // A row of text cells under date and number columns must stay blank, not turn into zeros.
    rows.rows.push_back({Text(""), Text("无日期"), Text(""), Text(""), Text(""), Text("")});
    const fs::path book = dir / "单位净值.xlsx";
    // The result counts data rows only; title and headings are left out.
    EXPECT_EQ(WriteWorkbook(book.string(), table, rows), 5);

    std::vector<Row> csv = WorkbookRows(book, dir);
    // One title row, one heading row and five data rows.
    ASSERT_EQ(csv.size(), 7u);
    EXPECT_EQ(csv[0][0], "单位净值公式设置");
    EXPECT_EQ(csv[1], (Row{"基金代码", "名称", "开始日期", "收益率", "份额", "修改时间"}));
    // Numbers show as the grid shows them; codes keep their leading zeros.
    EXPECT_EQ(csv[2], (Row{"00150001", "稳健收益A", "2024-01-01", "1,234.50", "1,234,500.0000",
                           "2024-01-01 12:00:00"}));
    EXPECT_EQ(csv[3], (Row{"00150002", "进取\"收益\",B", "2024-01-02", "(98,765.43)", "-98,765,432.0000",
                           "2024-01-02 12:00:00"}));
    EXPECT_EQ(csv[4], (Row{"00150003", "稳健收益A", "2024-01-03", "0.00", "0.0000", "2024-01-03 12:00:00"}));
    EXPECT_EQ(csv[5], (Row{"00150004", "稳健收益A", "2024-01-04", "0.01", "5.0000", "2024-01-04 12:00:00"}));
    EXPECT_EQ(csv[6], (Row{"", "无日期", "", "", "", ""}));
    // Compares the workbook's display with the text FormatFloat made, so both ways of formatting
    // have to agree, not just match the literals above.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(csv[static_cast<std::size_t>(2 + i)][3], rows.rows[static_cast<std::size_t>(i)][3].Text);

    const std::string styles = WorkbookPart(book, "xl/styles.xml");
    EXPECT_NE(styles.find("formatCode=\"#,##0.00;(#,##0.00)\""), std::string::npos);
    EXPECT_NE(styles.find("formatCode=\"#,##0.0000\""), std::string::npos);
    EXPECT_NE(styles.find("formatCode=\"yyyy-mm-dd\""), std::string::npos);
    // Title and headings take the first two rows, which stay frozen while the data scrolls from
    // A3.
    const std::string sheet = WorkbookPart(book, "xl/worksheets/sheet1.xml");
    EXPECT_NE(
        sheet.find("<pane ySplit=\"2\" topLeftCell=\"A3\" activePane=\"bottomLeft\" state=\"frozen\"/>"),
        std::string::npos);
    // The title spans all six columns.
    EXPECT_NE(sheet.find("<mergeCell ref=\"A1:F1\"/>"), std::string::npos);
    // Numbers and dates are values, not texts.
    EXPECT_NE(sheet.find("<c r=\"D3\" s=\""), std::string::npos);
    // The stored value is unrounded, although the cell shows 1,234.50.
    EXPECT_NE(sheet.find("><v>1234.5</v></c>"), std::string::npos);
    EXPECT_NE(sheet.find("><v>45292</v></c>"), std::string::npos);
    EXPECT_EQ(sheet.find("<c r=\"D3\" s=\"" + std::string("0") + "\" t="), std::string::npos);
    // Widths follow the grid's pixels.
    EXPECT_NE(sheet.find("<col min=\"2\" max=\"2\" width=\"22."), std::string::npos);
}

TEST_F(ReportFiles, WithoutTitleRowAndPastASheetsRowsTheTableGoesOn) {
    TReportTable table{"标题", {{"编号", 60, TReportAlign::Right, "0"}}};
    VectorRows rows;
    for (int i = 1; i <= 5; ++i) rows.rows.push_back({Number(i, "0")});
    const fs::path book = dir / "b.xlsx";
    TWorkbookOptions options;
    options.TitleRow = false;
    // The limit includes the heading row, so the first sheet holds the heading and three data
    // rows, and values 4 and 5 move to the second.
    options.SheetRows = 4;
    EXPECT_EQ(WriteWorkbook(book.string(), table, rows, options), 5);
    const std::string first = WorkbookPart(book, "xl/worksheets/sheet1.xml");
    const std::string second = WorkbookPart(book, "xl/worksheets/sheet2.xml");
    // Without a title only the heading row is frozen, and no cells are merged.
    EXPECT_NE(first.find("<pane ySplit=\"1\""), std::string::npos);
    EXPECT_EQ(first.find("mergeCell"), std::string::npos);
    EXPECT_NE(first.find("<v>3</v>"), std::string::npos);
    EXPECT_EQ(first.find("<v>4</v>"), std::string::npos);
    EXPECT_NE(second.find("<v>4</v>"), std::string::npos);
    EXPECT_NE(second.find("<v>5</v>"), std::string::npos);
    // The heading is repeated on the second sheet.
    EXPECT_NE(second.find("编号"), std::string::npos);
}

TEST_F(ReportFiles, UnwritablePlacesAreReported) {
    const TReportTable table = SampleTable();
    const fs::path missing = dir / "no" / "such" / "dir";
    VectorRows rows;
    // Caught by hand instead of with EXPECT_THROW, because the message is checked as well as the
    // type.
    try {
        WriteWorkbook((missing / "a.xlsx").string(), table, rows);
        ADD_FAILURE() << "no error";
    } catch (const EReportError& e) {
        EXPECT_NE(std::string(e.what()).find("无法写入文件"), std::string::npos) << e.what();
    }
    EXPECT_THROW(WritePrintPdf((missing / "a.pdf").string(), table, rows), EReportError);
    EXPECT_THROW(PdfPageCount((dir / "none.pdf").string()), EReportError);
}

TEST_F(ReportFiles, PrintPagesCarryTitleHeadingsAndPageNumbers) {
    // Each case gives the fit option and the column width in pixels, then the expected orientation
    // and number of bands. Six columns of 60 pixels make 270 points and stay in portrait; at 200
    // pixels they make 900, which exceeds even the landscape width.
    struct Case {
        bool fit;
        int widthEach;
        bool landscape;
        int bands;
    };
    // Narrow columns fit a portrait page; wide ones turn the page and either shrink or go on across.
    for (const Case& c : {Case{false, 60, false, 1}, Case{true, 200, true, 1}, Case{false, 200, true, 2}}) {
        SCOPED_TRACE(c.widthEach);
        TReportTable table{"单位净值公式设置-计提方式", {}};
        for (int k = 0; k < 6; ++k)
            table.Columns.push_back({"列" + std::to_string(k), c.widthEach, TReportAlign::Left, ""});
        VectorRows rows;
        for (int i = 1; i <= 120; ++i) {
            std::vector<TReportCell> row;
            // The text names its row and column, so a match on a page proves which part of the
            // table was printed there.
            for (int k = 0; k < 6; ++k)
                row.push_back(Text("行" + std::to_string(i) + "列" + std::to_string(k)));
            rows.rows.push_back(row);
        }
        const fs::path pdf = dir / "p.pdf";
        TPrintLayout layout = WritePrintPdf(pdf.string(), table, rows, {c.fit});
        EXPECT_EQ(layout.Landscape, c.landscape);
        EXPECT_EQ(layout.Bands, c.bands);
        // Worked out again from the rows per page, rounding up. The three cases hold 48, 37 and 32
        // rows a page, which gives 3, 4 and 4 pages down, and the last doubles to 8 for its two
        // bands.
        const int rowPages = (120 + layout.RowsPerPage - 1) / layout.RowsPerPage;
        EXPECT_EQ(layout.Pages, rowPages * c.bands);
        EXPECT_EQ(PdfPageCount(pdf.string()), layout.Pages);

        EXPECT_EQ(RasterisedPages(pdf, dir), layout.Pages);

        const std::string m = std::to_string(layout.Pages);
        const std::string first = PageText(pdf, 1);
        EXPECT_NE(first.find("单位净值公式设置-计提方式"), std::string::npos);
        EXPECT_NE(first.find("列0"), std::string::npos);
        EXPECT_NE(first.find("行1列0"), std::string::npos);
        // The footer is drawn with blanks between its parts; the expected text has none, so the
        // comparison depends on PageText leaving them out.
        EXPECT_NE(first.find("第1页共" + m + "页"), std::string::npos) << first;
        const std::string last = PageText(pdf, layout.Pages);
        EXPECT_NE(last.find("第" + m + "页共" + m + "页"), std::string::npos);
        // The last cell of the last row belongs on the last page in all three cases, with one band
        // or two.
        EXPECT_NE(last.find("行120列5"), std::string::npos) << last;
        EXPECT_NE(last.find("列5"), std::string::npos);
        // The first band takes columns 0 to 4 and the second only column 5, so the first and last
        // pages share no column.
        if (c.bands == 2) {
            EXPECT_EQ(first.find("列5"), std::string::npos);  // the second band is on page 2
            EXPECT_EQ(last.find("列0"), std::string::npos);
        }
        const std::string png = RenderPdfPagePng(pdf.string(), layout.Pages, 30);
        // A PNG file starts with the byte 0x89, and the three letters follow it.
        EXPECT_EQ(png.substr(1, 3), "PNG");
        // Page numbers start at 1, so one past the count is the first that must be refused.
        EXPECT_THROW(RenderPdfPagePng(pdf.string(), layout.Pages + 1), EReportError);
    }
}

TEST_F(ReportFiles, AnEmptyTablePrintsOnePage) {
    TReportTable table{"空表", {{"编号", 60, TReportAlign::Left, ""}}};
    VectorRows rows;
    const fs::path pdf = dir / "e.pdf";
    // No rows still plan one page, and the writer has to produce it although its row loop never
    // runs.
    EXPECT_EQ(WritePrintPdf(pdf.string(), table, rows).Pages, 1);
    EXPECT_EQ(PdfPageCount(pdf.string()), 1);
    EXPECT_NE(PageText(pdf, 1).find("第1页共1页"), std::string::npos);
}

}  // namespace

namespace {

TEST(ReportFileNames, NamesCannotChooseAPathAndEndInTheirKind) {
    // The cases cover an old extension being replaced, also in capitals, path separators and
    // control characters turned into "_", and names that shrink to nothing and take the fallback.
    // "../../etc/passwd" first becomes ".._.._etc_passwd" and then loses its leading dots and
    // underscores.
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"单位净值公式设置_计提方式_1001_稳健.xls", ".xlsx", "单位净值公式设置_计提方式_1001_稳健.xlsx"},
        {"单位净值公式设置[2023-01-01_2023-12-31]", ".xlsx", "单位净值公式设置[2023-01-01_2023-12-31].xlsx"},
        {"报表.XLSX", ".xlsx", "报表.xlsx"},
        {"../../etc/passwd", ".xlsx", "etc_passwd.xlsx"},
        {"a/b\\c:d*e?f\"g<h>i|j\x01k", ".pdf", "a_b_c_d_e_f_g_h_i_j_k.pdf"},
        {"..", ".xlsx", "导出.xlsx"},
        {"", ".pdf", "导出.pdf"},
    };
    for (const auto& [in, ext, out] : cases) EXPECT_EQ(ReportFileName(in, ext, "导出"), out) << in;
    // The input has 201 bytes, so it is cut to 180 and gains five for the extension, which gives
    // the limit of 185. The byte 0xE5 starts a multi-byte character and does not continue one, so
    // the cut need not move back.
    const String longName = ReportFileName(String(100, 'a') + String(100, '\xE5') + "x", ".xlsx", "");
    EXPECT_LE(longName.size(), 185u);
    EXPECT_EQ(longName.substr(longName.size() - 5), ".xlsx");
}

}  // namespace
