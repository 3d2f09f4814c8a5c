#include "kx/RepActions.h"

#include <gtest/gtest.h>

#include "data/ADODataSet.h"
#include "vcl/Forms.h"

namespace {

struct FakeOutput : IReportOutput {
    std::vector<TReport> produced;
    String failure;
    bool Produce(const TReport& report, String& error) override {
        if (!failure.empty()) {
            error = failure;
            return false;
        }
        produced.push_back(report);
        return true;
    }
};

class RepActionTest : public ::testing::Test {
  protected:
    void SetUp() override {
        SetReportOutput(&output);
        form.reset(new TForm(nullptr));
        auto rs = Recordset::Create({{"L_ID", ColumnType::Integer}, {"state", ColumnType::Integer}});
        for (int i = 1; i <= 3; ++i) {
            rs->AddRow();
            rs->SetInt(0, i * 10);
            rs->SetInt(1, i % 2);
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
        add("_SerialNO", "序号");
        add("L_ID", "编号");
        TColumnEh* state = add("state", "状态");
        state->KeyList()->SetCommaText("0,1");
        state->PickList()->SetCommaText("未复核,复核");
        add("L_ID", "隐藏")->SetVisible(false);
        add("state", "选择")->SetCheckboxes(true);
        // The serial number is drawn by the screen's hook, as the lists do.
        grid->SetOnDrawColumnCell(TDrawColumnEhCellEvent::From([this](TObject*, const TRect& r, int,
                                                                      TColumnEh* c, TGridDrawState) {
            if (c->FieldName() == "_SerialNO")
                grid->Canvas()->TextRect(r, std::to_string(grid->PaintRecNo()), taCenter, tfVerticalCenter);
        }));
    }
    void TearDown() override { SetReportOutput(nullptr); }

    FakeOutput output;
    ComponentPtr<TForm> form;
    TADODataSet* ds = nullptr;
    TDBGridEh* grid = nullptr;
};

TEST_F(RepActionTest, ExportCarriesWhatTheGridShows) {
    auto* excel = new TRepExportExcel(form.get());
    excel->SetDBGridEh(grid);
    excel->SetTitle("单位净值公式设置");
    excel->SetFileName("单位净值公式设置_1_甲_[20240101_20241231]");
    excel->SetOpenAfterExport(true);
    excel->SetExportTitle(true);
    ASSERT_TRUE(excel->Execute());
    ASSERT_EQ(output.produced.size(), 1u);
    const TReport& r = output.produced[0];
    EXPECT_EQ(r.Kind, TReport::rkExcel);
    EXPECT_EQ(r.Title, "单位净值公式设置");
    EXPECT_EQ(r.FileName, "单位净值公式设置_1_甲_[20240101_20241231]");
    EXPECT_TRUE(r.Option1 && r.Option2);
    EXPECT_EQ(r.Columns, (std::vector<String>{"序号", "编号", "状态", "选择"}));
    EXPECT_EQ(r.Rows, (std::vector<std::vector<String>>{
                          {"1", "10", "复核", "√"}, {"2", "20", "未复核", ""}, {"3", "30", "复核", "√"}}));
    EXPECT_EQ(ds->RecNo(), 2);
}

TEST_F(RepActionTest, FailuresAreReported) {
    auto* print = new TRepPrintAction(form.get());
    EXPECT_THROW(print->Execute(), EReportError);  // no grid
    print->SetDBGridEh(grid);
    output.failure = "打印机未就绪";
    try {
        print->Execute();
        ADD_FAILURE() << "no error";
    } catch (const EReportError& e) {
        EXPECT_STREQ(e.what(), "打印机未就绪");
    }
    SetReportOutput(nullptr);
    EXPECT_THROW(print->Execute(), EReportError);
    print->SetEnabled(false);
    EXPECT_FALSE(print->Execute());
}

TEST_F(RepActionTest, OwnHandlerReplacesTheOutputAndFreedGridIsForgotten) {
    auto* print = new TRepPrintAction(form.get());
    print->SetDBGridEh(grid);
    int ran = 0;
    print->SetOnExecute(TNotifyEvent::From([&](TObject*) { ++ran; }));
    EXPECT_TRUE(print->Execute());
    EXPECT_EQ(ran, 1);
    EXPECT_TRUE(output.produced.empty());
    TComponent::Free(grid);
    EXPECT_EQ(print->DBGridEh(), nullptr);
}

}  // namespace
