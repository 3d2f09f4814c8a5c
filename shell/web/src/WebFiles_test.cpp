/*
 * Checks how files made for an operator are held and handed out over their life: refused while
 * nobody is logged in, listed for the page, taken by id, then dismissed or dropped when the
 * operator changes. The fixture writes a small body to a temporary path and hands it to Produce as
 * a finished report. The last test covers the download header for names outside plain ASCII.
 */
#include "web/WebFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

class WebFilesTest : public ::testing::Test {
  protected:
    // A written file as an action hands it over.
    TReport Written(TReport::TKind kind, const std::string& body) {
        TReport r;
        r.Kind = kind;
        r.Name = kind == TReport::rkExcel ? "单位净值公式设置.xlsx" : "计提方式.pdf";
        r.MimeType = kind == TReport::rkExcel ? "application/x" : "application/pdf";
        // The running number gives each file its own path within a test.
        r.Path = temp.Path() + "/" + std::to_string(++n);
        std::ofstream(r.Path) << body;
        r.Rows = 3;
        r.Option1 = true;
        return r;
    }
    TReportTempDir temp;
    WebFiles files;
    int n = 0;
};

TEST_F(WebFilesTest, AWorkbookGoesOnceAndOnlyToItsOperator) {
    String error;
    EXPECT_FALSE(files.Produce(Written(TReport::rkExcel, "x"), error));  // nobody logged in
    EXPECT_NE(error.find("单位净值公式设置.xlsx"), String::npos);

    files.SetSession("maker");
    ASSERT_TRUE(files.Produce(Written(TReport::rkExcel, "PK-bytes"), error));
    nlohmann::json list = files.Describe();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]["name"], "单位净值公式设置.xlsx");
    EXPECT_EQ(list[0]["kind"], "excel");
    EXPECT_EQ(list[0]["auto"], true);
    const std::string id = list[0]["id"];
    EXPECT_EQ(id.size(), 32u);

    // The refused attempt comes first to show that it does not use up the workbook's single
    // download.
    EXPECT_FALSE(files.Take("checker", id));
    auto got = files.Take("maker", id);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->Body, "PK-bytes");
    EXPECT_FALSE(files.Take("maker", id));
    EXPECT_EQ(files.Describe()[0]["taken"], true);
    files.Dismiss("maker", id);
    EXPECT_TRUE(files.Describe().empty());
}

TEST_F(WebFilesTest, APrintDocumentStaysUntilDismissedOrTheDesktopChanges) {
    files.SetSession("maker");
    String error;
    ASSERT_TRUE(files.Produce(Written(TReport::rkPrint, "%PDF-"), error));
    const std::string id = files.Describe()[0]["id"];
    EXPECT_TRUE(files.Take("maker", id));
    EXPECT_TRUE(files.Take("maker", id));
    EXPECT_FALSE(files.Page("maker", id, 1));  // no such page (not a real PDF, Pages 0)
    files.SetSession("checker");
    EXPECT_TRUE(files.Describe().empty());
    EXPECT_FALSE(files.Take("maker", id));
}

TEST(ContentDispositionTest, NamesOfAnyScriptSurvive) {
    // The quote would end the quoted name early, so it becomes an underscore there and %22 in the
    // encoded form.
    EXPECT_EQ(ContentDisposition("a b\"c.xlsx", false),
              "attachment; filename=\"a b_c.xlsx\"; filename*=UTF-8''a%20b%22c.xlsx");
    // The character takes three UTF-8 bytes, E8 A1 A8, hence three underscores.
    EXPECT_EQ(ContentDisposition("表.pdf", true),
              "inline; filename=\"___.pdf\"; filename*=UTF-8''%E8%A1%A8.pdf");
}

}  // namespace
