/*
 * Runs the print and export actions against a small grid and reads the written files back. SetUp
 * builds a form, an in-memory recordset and a grid with plain, translated, checkbox, hidden and
 * hook-drawn columns, and registers output as the place files go to. TearDown withdraws it, since
 * that pointer is shared by the whole process. The tests connect an action to the grid, execute it
 * and look at the kept file, the recorded TReport or the wait window's log.
 */
#include "kx/RepActions.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "data/ADODataSet.h"
#include "report/FileChecks.h"
#include "report/PrintDocument.h"
#include "vcl/Forms.h"
#include "vcl/TestHost.h"

namespace {

namespace fs = std::filesystem;
using namespace filechecks;

// Keeps the files in the test's folder, and what it was told.
struct KeepingOutput : TFolderReportOutput {
    using TFolderReportOutput::TFolderReportOutput;
    std::vector<TReport> produced;
    String failure;
    bool Produce(const TReport& report, String& error) override {
        // Recorded before a failure is played, so a test can also see what a refused report held.
        // The file must still exist here, as the action's temporary folder goes only when Execute
        // ends.
        produced.push_back(report);
        EXPECT_TRUE(fs::exists(report.Path));
        if (!failure.empty()) {
            error = failure;
            return false;
        }
        return TFolderReportOutput::Produce(report, error);
    }
};

class RepActionTest : public ::testing::Test {
  protected:
    void SetUp() override {
        SetReportOutput(&output);
        form.reset(new TForm(nullptr));
        auto rs = Recordset::Create({{"L_ID", ColumnType::Integer},
                                     {"state", ColumnType::Integer},
                                     {"EN_BL", ColumnType::Numeric, 0, 18, 4},
                                     {"D_KSRQ", ColumnType::DateTime},
                                     {"VC_DM", ColumnType::String}});
        // Row i has L_ID i * 10, state 1 when i is odd, EN_BL 1234.5 * i except for a null in row
        // 2, and the date i days after 2024-01-01.
        for (int i = 1; i <= rowCount; ++i) {
            rs->AddRow();
            rs->SetInt(0, i * 10);
            rs->SetInt(1, i % 2);
            if (i != 2) rs->SetDouble(2, 1234.5 * i);
            rs->SetDate(3, TDateTime(45292.0 + i));
            rs->SetText(4, "00" + std::to_string(i));
        }
        ds = new TADODataSet(form.get());
        ds->SetRecordset(rs);
        ds->SetRecNo(2);
        auto* source = new TDataSource(form.get());
        source->SetDataSet(ds);
        grid = new TDBGridEh(form.get());
        grid->SetParent(form.get());
        grid->SetDataSource(source);
        auto add = [&](const char* field, const char* title) {
            TColumnEh* c = grid->Columns()->Add();
            c->SetFieldName(field);
            c->Title()->SetCaption(title);
            return c;
        };
        // The recordset has no field of this name, so the cells get their text from the drawing
        // hook alone.
        add("_SerialNO", "序号");
        add("L_ID", "编号");
        TColumnEh* state = add("state", "状态");
        // The key list turns 0 into 未复核 and 1 into 复核, so this integer column is exported as text.
        state->KeyList()->SetCommaText("0,1");
        state->PickList()->SetCommaText("未复核,复核");
        add("L_ID", "隐藏")->SetVisible(false);
        add("state", "选择")->SetCheckboxes(true);
        TColumnEh* ratio = add("EN_BL", "比例");
        ratio->SetDisplayFormat("#,##0.00");
        ratio->SetWidth(120);
        add("D_KSRQ", "开始日期")->SetDisplayFormat("yyyy-mm-dd");
        add("VC_DM", "代码");
        // The serial number is drawn by the screen's hook, as the lists do; and a hook that shows a
        // text of its own over a number.
        grid->SetOnDrawColumnCell(TDrawColumnEhCellEvent::From([this](TObject*, const TRect& r, int,
                                                                      TColumnEh* c, TGridDrawState) {
            if (c->FieldName() == "_SerialNO")
                grid->Canvas()->TextRect(r, std::to_string(grid->PaintRecNo()), taCenter, tfVerticalCenter);
        }));
        // 1234.5 * 3 shows as 3,703.50, so in row 3 the painted text differs from the field's and
        // must stay text.
        ratio->SetOnGetCellParams(TGetColCellParamsEventEh::From([](TObject*, bool, TColCellParamsEh& p) {
            if (p.Text == "3,703.50") p.Text = "待定";
        }));
    }
    void TearDown() override { SetReportOutput(nullptr); }

    int rowCount = 4;
    ScratchDir scratch;
    // Built from scratch, so scratch must be declared first; form comes later and is destroyed
    // while output and host still exist.
    KeepingOutput output{scratch.Path().string()};
    TScriptedHost host;
    ComponentPtr<TForm> form;
    TADODataSet* ds = nullptr;
    TDBGridEh* grid = nullptr;
};

TEST_F(RepActionTest, ExportWritesEveryRowInTheGridsOrderAsValues) {
    grid->SetFrozenCols(3);  // the serial number, the code and the state stay in place
    ds->SetSort("L_ID DESC");
    // Leaves 40, 30 and 20 in that order, so the serial numbers no longer follow the order of
    // insertion.
    ds->SetFilter("L_ID > 10");
    ds->SetFiltered(true);
    auto* excel = new TRepExportExcel(form.get());
    excel->SetDBGridEh(grid);
    excel->SetTitle("单位净值公式设置");
    excel->SetFileName("单位净值公式设置_1_甲/乙_[20240101_20241231].xls");
    excel->SetOpenAfterExport(true);
    excel->SetExportTitle(true);
    ASSERT_TRUE(excel->Execute());
    ASSERT_EQ(output.produced.size(), 1u);
    const TReport& r = output.produced[0];
    EXPECT_EQ(r.Kind, TReport::rkExcel);
    EXPECT_EQ(r.Title, "单位净值公式设置");
    EXPECT_EQ(r.Name, "单位净值公式设置_1_甲_乙_[20240101_20241231].xlsx");
    EXPECT_TRUE(r.Option1 && r.Option2);
    EXPECT_EQ(r.Rows, 3);
    EXPECT_FALSE(fs::exists(r.Path));  // the temporary copy goes
    // Three records were read, yet the dataset's cursor is left at the first.
    EXPECT_EQ(ds->RecNo(), 1);
    EXPECT_EQ(host.WaitLog().front(), "show:正在导出，请稍候...");
    EXPECT_EQ(host.WaitLog().back(), "close");

    ASSERT_EQ(output.Kept().size(), 1u);
    const fs::path book = output.Kept()[0];
    EXPECT_EQ(book.filename().string(), r.Name);
    std::vector<Row> rows = WorkbookRows(book, scratch.Path());
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[0][0], "单位净值公式设置");
    EXPECT_EQ(rows[1], (Row{"序号", "编号", "状态", "选择", "比例", "开始日期", "代码"}));
    // Record 4: 1234.5 * 4 = 4938, the date is 45292 + 4 = 45296, and state 0 leaves the checkbox
    // blank; the hidden column is absent.
    EXPECT_EQ(rows[2], (Row{"1", "40", "未复核", "", "4,938.00", "2024-01-05", "004"}));
    EXPECT_EQ(rows[3], (Row{"2", "30", "复核", "√", "待定", "2024-01-04", "003"}));
    EXPECT_EQ(rows[4], (Row{"3", "20", "未复核", "", "", "2024-01-03", "002"}));
    const std::string sheet = WorkbookPart(book, "xl/worksheets/sheet1.xml");
    // Three frozen columns, and two rows above the data: the title and the column titles.
    EXPECT_NE(sheet.find("<pane xSplit=\"3\" ySplit=\"2\""), std::string::npos);
    EXPECT_NE(sheet.find("<v>4938</v>"), std::string::npos);   // a number
    EXPECT_NE(sheet.find("<v>45296</v>"), std::string::npos);  // a date
    EXPECT_NE(WorkbookPart(book, "xl/styles.xml").find("formatCode=\"#,##0.00\""), std::string::npos);

    // Off: the column titles are the first row.
    excel->SetExportTitle(false);
    ASSERT_TRUE(excel->Execute());
    ASSERT_EQ(output.Kept().size(), 2u);
    // The folder already holds the first export under this name, so the second gets a number.
    EXPECT_EQ(fs::path(output.Kept()[1]).filename().string(),
              "单位净值公式设置_1_甲_乙_[20240101_20241231] (2).xlsx");
    rows = WorkbookRows(output.Kept()[1], scratch.Path());
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0][0], "序号");
}

TEST_F(RepActionTest, PrintWritesPagesOfEveryRow) {
    // The fixture has already built its four rows, so it is torn down and set up again to pick up
    // the new rowCount; the final TearDown merely clears the output once more.
    TearDown();
    rowCount = 2500;  // several paint chunks, several pages
    SetUp();
    auto* print = new TRepPrintAction(form.get());
    print->SetDBGridEh(grid);
    print->SetTitle("单位净值公式设置-计提方式");
    print->SetPreview(true);
    ASSERT_TRUE(print->Execute());
    ASSERT_EQ(output.produced.size(), 1u);
    const TReport& r = output.produced[0];
    EXPECT_EQ(r.Name, "单位净值公式设置-计提方式.pdf");
    EXPECT_EQ(r.MimeType, "application/pdf");
    EXPECT_EQ(r.Rows, 2500);
    const fs::path pdf = output.Kept()[0];
    EXPECT_EQ(PdfPageCount(pdf.string()), r.Pages);
    EXPECT_EQ(RasterisedPages(pdf, scratch.Path()), r.Pages);
    const std::string first = PageText(pdf, 1), last = PageText(pdf, r.Pages);
    EXPECT_NE(first.find("单位净值公式设置-计提方式"), std::string::npos);
    EXPECT_NE(first.find("序号编号状态"), std::string::npos);
    EXPECT_NE(first.find("1,234.50"), std::string::npos);
    EXPECT_NE(first.find("第1页共" + std::to_string(r.Pages) + "页"), std::string::npos);
    // The last record is 2500 * 10 = 25000 with the code 00 followed by 2500; both show that rows
    // after the first chunk of 1000 keep their own values.
    EXPECT_NE(last.find("25000"), std::string::npos);
    EXPECT_NE(last.find("002500"), std::string::npos);
    EXPECT_NE(last.find("序号编号状态"), std::string::npos);
}

TEST_F(RepActionTest, FailuresAreReported) {
    auto* print = new TRepPrintAction(form.get());
    EXPECT_THROW(print->Execute(), EReportError);  // no grid
    print->SetDBGridEh(grid);
    output.failure = "浏览器已断开";
    try {
        print->Execute();
        ADD_FAILURE() << "no error";
    } catch (const EReportError& e) {
        EXPECT_STREQ(e.what(), "浏览器已断开");
    }
    EXPECT_FALSE(fs::exists(output.produced.back().Path));
    EXPECT_EQ(host.WaitLog().back(), "close");
    SetReportOutput(nullptr);
    EXPECT_THROW(print->Execute(), EReportError);
    // There is still no output: a disabled action answers false before it would throw for that.
    print->SetEnabled(false);
    EXPECT_FALSE(print->Execute());
}

// Seven columns are visible before, so 16384 more make 16391, over the 16384 a sheet holds. The
// failure comes from the writer, before Produce is reached.
TEST_F(RepActionTest, AFileThatCannotBeWrittenIsNamedWithTheReason) {
    // More columns than a sheet holds: nothing reaches the operator, the wait window closes.
    for (int i = 0; i < 16384; ++i) grid->Columns()->Add()->SetFieldName("VC_DM");
    auto* excel = new TRepExportExcel(form.get());
    excel->SetDBGridEh(grid);
    excel->SetFileName("宽表");
    try {
        excel->Execute();
        ADD_FAILURE() << "no error";
    } catch (const EReportError& e) {
        EXPECT_STREQ(e.what(), "无法写入文件“宽表.xlsx”：列数超过工作表的上限");
    }
    EXPECT_TRUE(output.produced.empty());
    EXPECT_EQ(host.WaitLog().back(), "close");
}

TEST_F(RepActionTest, OwnHandlerReplacesTheOutputAndFreedGridIsForgotten) {
    auto* print = new TRepPrintAction(form.get());
    print->SetDBGridEh(grid);
    int ran = 0;
    print->SetOnExecute(TNotifyEvent::From([&](TObject*) { ++ran; }));
    EXPECT_TRUE(print->Execute());
    EXPECT_EQ(ran, 1);
    EXPECT_TRUE(output.produced.empty());
    // Freeing the grid notifies the action, which must drop its pointer rather than keep a
    // dangling one.
    TComponent::Free(grid);
    EXPECT_EQ(print->DBGridEh(), nullptr);
}

}  // namespace
