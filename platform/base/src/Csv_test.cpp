/*
 * Checks the CSV functions on small literal texts: parsing and writing back, the line named in
 * errors, the choice of separator, and decoding from either encoding.
 */
#include "base/Csv.h"

#include <gtest/gtest.h>

namespace {

TEST(Csv, FieldsQuotesLineBreaksAndLines) {
    auto rows = ParseCsv("a,b\r\n\r\n\"x, y\",\"say \"\"hi\"\"\"\n\"two\nlines\",\n,last");
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].Fields, (std::vector<String>{"a", "b"}));
    EXPECT_EQ(rows[1].Line, 3u);
    EXPECT_EQ(rows[1].Fields, (std::vector<String>{"x, y", "say \"hi\""}));
    EXPECT_EQ(rows[2].Fields, (std::vector<String>{"two\nlines", ""}));
    EXPECT_EQ(rows[3].Line, 6u);
    EXPECT_EQ(rows[3].Fields, (std::vector<String>{"", "last"}));
    // Written back, the same records come out.
    String text;
    for (const auto& r : rows) text += CsvLine(r.Fields);
    auto again = ParseCsv(text);
    ASSERT_EQ(again.size(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(again[i].Fields, rows[i].Fields);
}

TEST(Csv, MalformedFilesNameTheLine) {
    const std::pair<const char*, const char*> cases[] = {
        {"a\n\"open,b\n", "第2行：引号没有闭合"},
        {"a\n\"x\"y\n", "第2行：引号之后应为分隔符或换行"},
        {"a\nx\"y\n", "第2行：未加引号的字段中含有引号"},
    };
    for (const auto& [text, message] : cases) {
        try {
            ParseCsv(text);
            // Reached when nothing was thrown, which would otherwise pass unnoticed.
            ADD_FAILURE() << text;
        } catch (const ECsvError& e) {
            EXPECT_EQ(e.Message(), message);
        }
    }
    // The third field exceeds the limit of two.
    EXPECT_THROW(ParseCsv("a,b,c", 2), ECsvError);
}

TEST(Csv, CellsPastedFromASpreadsheetAreTabSeparated) {
    const char* pasted = "代码\t名称\r\nA,1\t\"第一\r\n行\"\r\n";
    ASSERT_EQ(CsvSeparator(pasted), '\t');
    // The tab comes after the first line and must not count.
    EXPECT_EQ(CsvSeparator("a,b\n\t"), ',');
    auto rows = ParseCsv(pasted, 1000, '\t');
    ASSERT_EQ(rows.size(), 2u);
    // With a tab as separator, the comma in "A,1" is ordinary text.
    EXPECT_EQ(rows[1].Fields, (std::vector<String>{"A,1", "第一\r\n行"}));
}

TEST(Csv, TextFilesAreUtf8OrGbk) {
    EXPECT_EQ(DecodeTextFile("\xEF\xBB\xBF代码"), "代码");
    EXPECT_EQ(DecodeTextFile(Utf8ToGbk("代码,名称")), "代码,名称");
    try {
        DecodeTextFile("ok\nok\n\xFF\xFF");
        ADD_FAILURE();
    } catch (const ECsvError& e) {
        EXPECT_EQ(e.Line(), 3u);
    }
}

}  // namespace
