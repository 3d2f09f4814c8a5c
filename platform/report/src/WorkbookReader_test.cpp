/*
 * Tests ReadFirstSheet on small workbooks zipped from XML strings, and once on a file produced by
 * WriteWorkbook. Book wraps given rows in a fixed workbook with a decoy sheet, and Read turns the
 * result into pairs of row number and cells that can be compared directly. The tests cover how
 * parts are found, how cell types and date formats become text, and which inputs are refused.
 * Refusals are recognised by fragments of the Chinese messages, so rewording a message in the
 * reader means changing it here too.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "base/DateTime.h"
#include "report/FileChecks.h"
#include "report/Workbook.h"
#include "report/WorkbookReader.h"
#include "report/ZipParts.h"

namespace {

using filechecks::ZipParts;

// The first sheet listed has rId3, while sheetId 2 has rId1. A reader that went by the customary
// file name or by the lowest relationship id would open the wrong sheet.
const std::string kWorkbook =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    R"(<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" )"
    R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)"
    R"(<sheets><sheet name="证券" sheetId="1" r:id="rId3"/><sheet name="Other" sheetId="2" r:id="rId1"/></sheets></workbook>)";
// The data sheet's target is absolute and the others are relative, so both ways of resolving a
// target are used. strings.xml is not the customary name and can be found only through its
// relationship.
const std::string kRels =
    R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
    R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/>)"
    R"(<Relationship Id="rId3" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="/xl/worksheets/data.xml"/>)"
    R"(<Relationship Id="rId9" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="strings.xml"/>)"
    R"(</Relationships>)";

// The x: prefix checks that elements are matched by local name; the workbook part has no such
// prefix.
std::string Sheet(const std::string& rows) {
    return R"(<x:worksheet xmlns:x="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><x:sheetData>)" +
           rows + "</x:sheetData></x:worksheet>";
}

// sheet1.xml is the decoy: its text "wrong sheet" would show up in the results if the
// relationships were ignored. The default <sst/> holds no strings, so a cell of type s then fails.
std::string Book(const std::string& rows, const std::string& strings = "<sst/>") {
    return ZipParts(
        {{"xl/workbook.xml", kWorkbook},
         {"xl/_rels/workbook.xml.rels", kRels},
         {"xl/worksheets/data.xml", Sheet(rows)},
         {"xl/worksheets/sheet1.xml",
          Sheet(
              R"(<x:row r="1"><x:c r="A1" t="inlineStr"><x:is><x:t>wrong sheet</x:t></x:is></x:c></x:row>)")},
         {"xl/strings.xml", strings}});
}

using Rows = std::vector<std::pair<int, std::vector<String>>>;

Rows Read(const std::string& bytes, const TSheetLimits& limits = {}) {
    Rows out;
    for (TSheetRow& r : ReadFirstSheet(bytes, limits)) out.emplace_back(r.Number, std::move(r.Cells));
    return out;
}

TEST(WorkbookReader, ReadsTheFirstSheetsCellsWhereverItsPartsAre) {
    // Item 1 consists of two rich text runs and a phonetic run: the runs join with the leading
    // space kept, and PF must not appear. Item 2 checks that entities are decoded.
    const std::string strings =
        R"(<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)"
        R"(<si><t>证券代码</t></si><si><r><t>浦发</t></r><r><rPr><b/></rPr><t xml:space="preserve"> 银行</t></r>)"
        R"(<rPh sb="0" eb="1"><t>PF</t></rPh></si><si><t>A&amp;B</t></si></sst>)";
    // B1 is absent and comes back as an empty string, row 2 has no cells and is dropped, and F4
    // has only a style, so row 4 ends at E4. The last row and its cells carry no positions, so
    // they must become row 5, columns A and B.
    const std::string rows =
        R"(<x:row r="1"><x:c r="A1" t="s"><x:v>0</x:v></x:c><x:c r="C1" t="s"><x:v>2</x:v></x:c></x:row>)"
        R"(<x:row r="2"/>)"
        R"(<x:row r="4"><x:c r="A4"><x:v>600001</x:v></x:c><x:c r="B4" t="s"><x:v>1</x:v></x:c>)"
        R"(<x:c r="C4" t="b"><x:v>1</x:v></x:c><x:c r="D4" t="e"><x:v>#N/A</x:v></x:c>)"
        R"(<x:c r="E4" t="str"><x:f>A4*2</x:f><x:v>1200002</x:v></x:c><x:c r="F4" s="3"/></x:row>)"
        R"(<x:row><x:c><x:v>0.5</x:v></x:c><x:c t="inlineStr"><x:is><x:t>内联</x:t></x:is></x:c></x:row>)";
    EXPECT_EQ(Read(Book(rows, strings)), (Rows{{1, {"证券代码", "", "A&B"}},
                                               {4, {"600001", "浦发 银行", "1", "#N/A", "1200002"}},
                                               {5, {"0.5", "内联"}}}));
}

// Writes and reads back through both halves of the library, so a date must survive the trip from
// TDateTime to a formatted number and back to text.
TEST(WorkbookReader, ReadsBackAWorkbookWeWrite) {
    struct Rows1 : IReportRows {
        int at = 0;
        int Count() const override { return 2; }
        bool Next(std::vector<TReportCell>& row) override {
            if (at == 2) return false;
            // The leading zeros of the code would vanish if the text were stored as a number. One
            // date is a whole day and the other has a time, to get both of the writer's default
            // date formats.
            row = {{TReportCell::ckText, at ? "深发展" : "00150001", 0},
                   {TReportCell::ckNumber, "", at ? -12.25 : 1001},
                   {TReportCell::ckDate, "",
                    at ? EncodeDateTime(2025, 1, 1, 9, 30, 0).Value : EncodeDate(2026, 12, 31).Value}};
            ++at;
            return true;
        }
    } rows;
    filechecks::ScratchDir scratch;
    const auto path = scratch.Path() / "book.xlsx";
    // The empty format of the date column leaves the choice of number format to the writer, and
    // the reader depends on that format to recognise a date.
    TReportTable table{"证券",
                       {{"证券代码", 90, TReportAlign::Left, ""},
                        {"数量", 90, TReportAlign::Right, ""},
                        {"日期", 90, TReportAlign::Left, ""}}};
    WriteWorkbook(path.string(), table, rows);
    // Binary mode matters on Windows, where text mode would alter the zip's bytes.
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_TRUE(IsZipArchive(bytes));
    // The title and the headings take rows 1 and 2, so the data starts at row 3.
    EXPECT_EQ(Read(bytes), (Rows{{1, {"证券"}},
                                 {2, {"证券代码", "数量", "日期"}},
                                 {3, {"00150001", "1001", "2026-12-31"}},
                                 {4, {"深发展", "-12.25", "2025-01-01 09:30:00"}}}));
}

// Numbers in cells whose format shows a date or a time come as date texts, in both date systems;
// other formats, durations, strings and unknown styles leave the stored text.
TEST(WorkbookReader, GivesNumbersInDateFormatsAsDates) {
    // A cell's s counts the <xf> entries from 0: s="4" is format 164, s="7" is 167, s="11" is id
    // 14 redefined as a plain number, and s="12" has no format id. The numFmt line with R"x( needs
    // its own delimiter because its format code contains a closing parenthesis followed by a
    // quote, which would end an ordinary raw string.
    const std::string styles =
        R"(<styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><numFmts>)"
        R"(<numFmt numFmtId="164" formatCode="yyyy&quot;年&quot;m&quot;月&quot;d&quot;日&quot;"/>)"
        R"x(<numFmt numFmtId="165" formatCode="[h]:mm"/><numFmt numFmtId="166" formatCode="0.00_);[Red]\(0.00\)"/>)x"
        R"(<numFmt numFmtId="167" formatCode="h:mm AM/PM"/><numFmt numFmtId="168" formatCode="&quot;day&quot; 0"/>)"
        R"(<numFmt numFmtId="169" formatCode="[$-804]mmm-yy;@"/><numFmt numFmtId="14" formatCode="0.0"/>)"
        R"(</numFmts><cellXfs><xf numFmtId="0"/><xf numFmtId="15"/><xf numFmtId="22"/><xf numFmtId="20"/>)"
        R"(<xf numFmtId="164"/><xf numFmtId="165"/><xf numFmtId="166"/><xf numFmtId="167"/>)"
        R"(<xf numFmtId="168"/><xf numFmtId="169"/><xf numFmtId="31"/><xf numFmtId="14"/><xf/></cellXfs></styleSheet>)";
    // Serial 45658 is 2025-01-01 and .5 adds noon. 45658.99999999 is within a millisecond of
    // midnight, so it rounds up to 00:00:00. 59 and 61 lie on either side of the day that never
    // was. 1E400 does not fit a double and must come back as written.
    struct Case {
        const char* cell;
        const char* text;
    } cases[] = {
        {R"(<c s="1"><v>45658</v></c>)", "2025-01-01"},
        {R"(<c s="2"><v>45658.5</v></c>)", "2025-01-01 12:00:00"},
        {R"(<c s="3"><v>0.75</v></c>)", "18:00:00"},
        {R"(<c s="3"><v>45658.99999999</v></c>)", "00:00:00"},
        {R"(<c s="4" t="n"><v>46387</v></c>)", "2026-12-31"},
        {R"(<c s="7"><v>0.5625</v></c>)", "13:30:00"},
        {R"(<c s="9"><v>45658</v></c>)", "2025-01-01"},
        {R"(<c s="10"><v>45716</v></c>)", "2025-02-28"},
        {R"(<c s="1"><v>59</v></c>)", "1900-02-28"},
        {R"(<c s="1"><v>61</v></c>)", "1900-03-01"},
        // Not dates: a duration, number formats, a built-in date id redefined as a number, no style, a
        // style that does not exist, the day 60 that never was, negative, a formula's text result.
        {R"(<c s="1" t="str"><f>TODAY()</f><v>45658</v></c>)", "45658"},
        {R"(<c s="5"><v>1.5</v></c>)", "1.5"},
        {R"(<c s="6"><v>45658</v></c>)", "45658"},
        {R"(<c s="8"><v>45658</v></c>)", "45658"},
        {R"(<c s="11"><v>45658</v></c>)", "45658"},
        {R"(<c s="12"><v>45658</v></c>)", "45658"},
        {R"(<c s="0"><v>45658</v></c>)", "45658"},
        {R"(<c s="99"><v>45658</v></c>)", "45658"},
        {R"(<c s="x"><v>45658</v></c>)", "45658"},
        {R"(<c s="1"><v>60</v></c>)", "60"},
        {R"(<c s="1"><v>-1</v></c>)", "-1"},
        {R"(<c s="1"><v>1E400</v></c>)", "1E400"},
    };
    // Has no relationships part, and its <sheet/> has no id, so the reader must fall back on the
    // customary part names. workbookPr is put before the sheets to choose the date system.
    auto book = [&](const std::string& cell, const char* workbookPr) {
        return ZipParts(
            {{"xl/workbook.xml", std::string("<workbook xmlns=\"http://schemas.openxmlformats.org/"
                                             "spreadsheetml/2006/main\">") +
                                     workbookPr + "<sheets><sheet/></sheets></workbook>"},
             {"xl/worksheets/sheet1.xml",
              "<worksheet><sheetData><row r=\"1\">" + cell + "</row></sheetData></worksheet>"},
             {"xl/styles.xml", styles}});
    };
    // The cell's XML is printed on failure, as the cases have no names.
    for (const Case& c : cases) EXPECT_EQ(Read(book(c.cell, "")), (Rows{{1, {c.text}}})) << c.cell;
    // The 1904 date system counts from 1904-01-01.
    EXPECT_EQ(Read(book(R"(<c s="1"><v>44196</v></c>)", R"(<workbookPr date1904="1"/>)")),
              (Rows{{1, {"2025-01-01"}}}));
    // Above, 44196 + 1462 = 45658 gives the same day as in the 1900 system. Serial 0 is a real
    // date here, though not in the 1900 system, and "true" is the other accepted spelling.
    EXPECT_EQ(Read(book(R"(<c s="1"><v>0</v></c>)", R"(<workbookPr date1904="true"/>)")),
              (Rows{{1, {"1904-01-01"}}}));
}

TEST(WorkbookReader, RefusesWhatIsNoWorkbookOrBeyondItsLimits) {
    // Refers to shared string 5, while Book's default table is empty.
    const std::string cell = R"(<x:row r="1"><x:c r="A1" t="s"><x:v>5</x:v></x:c></x:row>)";
    // Pairs an input with a fragment of the message it must cause. The columns sit just past their
    // limits: XFE is 24 * 676 + 6 * 26 + 5 = 16385, one beyond the sheet's last, and ALM is 676 +
    // 12 * 26 + 13 = 1001, one beyond the default of 1000.
    const std::pair<std::string, const char*> cases[] = {
        {"证券代码,证券名称\n", "不是有效的xlsx文件"},
        {ZipParts({{"xl/other.xml", "<a/>"}}), "缺少xl/workbook.xml"},
        {ZipParts({{"xl/workbook.xml", "<workbook><sheets/></workbook>"}}), "没有工作表"},
        {ZipParts({{"xl/workbook.xml", "<workbook><sheets><sheet/></sheets></workbook>"}}),
         "缺少第一个工作表"},
        {ZipParts({{"xl/workbook.xml", "<workbook><sheets><sheet/></sheets></workbook>"},
                   {"xl/worksheets/sheet1.xml", "<worksheet><sheetData>"}}),
         "不是有效的XML"},
        {Book(cell), "共享字符串“5”不存在"},
        {Book(R"(<x:row r="1"><x:c r="1A"><x:v>1</x:v></x:c></x:row>)"), "单元格位置“1A”无效"},
        {Book(R"(<x:row r="1"><x:c r="XFE1"><x:v>1</x:v></x:c></x:row>)"), "单元格位置“XFE1”无效"},
        {Book(R"(<x:row r="1"><x:c r="A2"><x:v>1</x:v></x:c></x:row>)"), "不在第1行"},
        {Book(R"(<x:row r="1"><x:c r="B1"><x:v>1</x:v></x:c><x:c r="A1"><x:v>1</x:v></x:c></x:row>)"),
         "位置重复或倒序"},
        {Book(R"(<x:row r="3"/><x:row r="2"/>)"), "第2行出现在第3行之后"},
        {Book(R"(<x:row r="1"><x:c r="ALM1"><x:v>1</x:v></x:c></x:row>)"), "超出了第1000列"},
        {Book("<x:row r=\"1\"><x:c r=\"A1\" t=\"inlineStr\"><x:is><x:t>" + std::string(2000, 'x') +
              "</x:t></x:is></x:c></x:row>"),
         "太大"},
    };
    TSheetLimits limits;
    // Large enough for the other parts used here, but too small for the sheet holding 2000 x's, so
    // the size limit can be tested without a big file.
    limits.PartBytes = 1500;
    for (const auto& [bytes, why] : cases) {
        // A case that is read without an error is recorded as a failure and the loop goes on to
        // the next. An exception of another type is not caught here and fails the test.
        try {
            ReadFirstSheet(bytes, limits);
            ADD_FAILURE() << "read: " << why;
        } catch (const EReportError& e) {
            EXPECT_NE(e.Message().find(why), String::npos) << e.Message();
        }
    }
    // Empty cells beyond the last column are no values.
    EXPECT_EQ(Read(Book(R"(<x:row r="1"><x:c r="A1"><x:v>1</x:v></x:c><x:c r="XFD1"/></x:row>)")),
              (Rows{{1, {"1"}}}));
}

}  // namespace
