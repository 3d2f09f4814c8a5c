/*
 * Tests the window that lists accrual records: its layout, which actions are enabled, loading,
 * deleting, export and print, and the way through the record dialog. Open builds a new provider
 * and window for each use; the first queued list answer is consumed by Show, and later answers
 * follow in the order of the calls. Grants per book come from the static host data, and reports
 * land in a capturing output instead of a file or printer. The add and edit test goes through
 * ShowDwjzgsszJtfs instead, with the list itself as a scripted modal dialog.
 */
#include "formula/KxDwjzgsszJtfs.h"

#include <gtest/gtest.h>

#include "TestProvider.h"
#include "data/Fields.h"
#include "formula/KxDwjzgsszJtfs_set.h"
#include "host/kxBusiness.h"
#include "kx/HostData.h"
#include "vcl/Input.h"
#include "vcl/TestHost.h"

namespace {

const char* const kList = "TKxDwjzgsszJtfsForm";

// Accrual rows as the service types them.
String AccrualRows(int count) {
    // The columns are typed because the tests look up numeric fields and their display formats.
    // With a count of 0 the result still has its columns, just no rows.
    auto rs = Recordset::Create({{"l_id", ColumnType::Integer},
                                 {"VC_TJFW", ColumnType::WString},
                                 {"L_BDSY", ColumnType::Integer},
                                 {"EN_TCBL", ColumnType::Numeric, 0, 18, 4},
                                 {"EN_BDSY", ColumnType::Numeric, 0, 18, 4}});
    for (int i = 1; i <= count; ++i) {
        rs->AddRow();
        // Row 1 gets id 11, range "(1000, 2000]", box 1, ratio 1234.5 and rate 0.125; tests below
        // rely on ids being 10 plus the row number.
        rs->SetInt(0, 10 + i);
        rs->SetText(1, "(" + std::to_string(i * 1000) + ", " + std::to_string(i * 1000 + 1000) + "]");
        rs->SetInt(2, i % 2);
        rs->SetDouble(3, 1234.5 * i);
        rs->SetDouble(4, 0.125 * i);
    }
    return WriteRowsetXml(*rs);
}

// Keeps a copy of each report and answers success, so exports and prints can be checked without
// producing any.
class CapturedReport : public IReportOutput {
  public:
    bool Produce(const TReport& report, String&) override {
        reports.push_back(report);
        return true;
    }
    std::vector<TReport> reports;
};

class AccrualList : public ::testing::Test {
  protected:
    void SetUp() override {
        // The four books cover both grants, edit only, delete only and none; the table in the
        // actions test must match them.
        books.AddBook("分级基金", "1001", "分级一号", hgEdit | hgDelete);
        books.AddBook("分级基金", "1002", "只改", hgEdit);
        books.AddBook("分级基金", "1003", "只删", hgDelete);
        books.AddBook("分级基金", "1004", "无权", hgNone);
        SetReportOutput(&output);
        main.reset(NewComponent<TForm>(nullptr));
        main->SetBounds(0, 0, 1000, 700);
        Application->SetMainForm(main.get());
        main->Show();
    }
    void TearDown() override {
        // The window is owned by the main form, so it goes first; the capturing output is detached
        // last, before the fixture destroys it.
        form.reset();
        Application->SetMainForm(nullptr);
        main.reset();
        SetReportOutput(nullptr);
        for (const String& p : host.Problems()) ADD_FAILURE() << p;
    }
    // The dialog shown without a modal loop, its list loaded; later answers the list's next loads.
    TKxDwjzgsszJtfsForm* Open(const String& ztbh, int mode, int rows,
                              std::initializer_list<String> later = {}) {
        form.reset();
        // The old provider is destroyed before the next is built; a plain assignment would build
        // the new one while the old still lived.
        provider.reset();
        provider = std::make_unique<TTestProvider>();
        provider->Answer("Get_DwjzgsszJtfs_List", 0, Variant(AccrualRows(rows)));
        for (const String& answer : later) provider->Answer("Get_DwjzgsszJtfs_List", 0, Variant(answer));
        form.reset(NewComponent<TKxDwjzgsszJtfsForm>(main.get()));
        // Prepare must come before Show, which loads the list and already needs the id 77 and the
        // mode.
        form->Prepare(ztbh, 77, mode);
        form->Show();
        return form.get();
    }
    static bool Enabled(TBasicAction* a) {
        // Enabled is worked out during Update, so reading it without this call could give a stale
        // state.
        a->Update();
        return static_cast<TCustomAction*>(a)->Enabled();
    }
    int CallsOf(const String& method) const {
        int n = 0;
        // The comparison adds 1 for a match and 0 otherwise.
        for (const auto& c : provider->Calls()) n += c.method == method;
        return n;
    }

    TScriptedHost host;
    std::unique_ptr<TTestProvider> provider = std::make_unique<TTestProvider>();
    TStaticHostData books;
    // Declared after books, since it holds its address and must be destroyed first.
    THostDataScope scope{&books};
    CapturedReport output;
    ComponentPtr<TForm> main;
    ComponentPtr<TKxDwjzgsszJtfsForm> form;
};

TEST_F(AccrualList, BuiltAsItsResourceAndCreationSayWithFindHidden) {
    TKxDwjzgsszJtfsForm* f = Open("1001", 1, 2);
    EXPECT_EQ(f->Caption(), "单位净值公式设置_计提方式");
    EXPECT_EQ(f->Width(), 488);
    EXPECT_EQ(f->Height(), 376);
    EXPECT_EQ(f->Position(), poMainFormCenter);
    EXPECT_FALSE(f->PanelHead->Visible());
    EXPECT_FALSE(f->PanelFoot->Visible());
    EXPECT_FALSE(f->Panel1->Visible());
    EXPECT_EQ(f->cbZtbh->EntryID(), 0);
    EXPECT_EQ(f->cbZtbh->BookType(), "分级基金");
    EXPECT_TRUE(f->cbZtbh->MultiSelect());
    EXPECT_EQ(f->cbZtbh->SelectedCode(), "1001");

    TToolBar* bar = f->ToolBar1;
    EXPECT_TRUE(bar->Flat());
    EXPECT_TRUE(bar->ShowCaptions());
    EXPECT_EQ(bar->ButtonHeight(), 53);
    EXPECT_EQ(bar->ButtonWidth(), 43);
    EXPECT_EQ(bar->Images(), f->ListFrame->ImageList);
    TBaseListFrame* l = f->ListFrame;
    // The pairs stand in the expected order from left to right, which the loop over neighbours
    // below depends on.
    const std::pair<TToolButton*, TBasicAction*> buttons[] = {
        {f->btnOpen, l->acOpen},          {f->ToolButton1, l->acAdd},     {f->ToolButton2, l->acEdit},
        {f->ToolButton3, l->acDel},       {f->ToolButton7, l->acRefresh}, {f->btnExcel, f->actExcel},
        {f->btnPrint, f->actReportPrint}, {f->ToolButton4, l->acClose},
    };
    for (const auto& [button, action] : buttons) {
        EXPECT_EQ(button->Parent(), bar) << button->Name();
        EXPECT_EQ(button->Action(), action) << button->Name();
    }
    // Starts at 1 because each button is compared with the one before it.
    for (std::size_t i = 1; i < std::size(buttons); ++i)
        EXPECT_LT(buttons[i - 1].first->Left(), buttons[i].first->Left()) << buttons[i].first->Name();
    EXPECT_EQ(f->btnPrint->Caption(), "打印");
    EXPECT_EQ(f->btnPrint->ImageIndex(), 19);
    EXPECT_EQ(f->actExcel->Caption(), "导出");
    EXPECT_EQ(f->actExcel->ImageIndex(), 9);

    // Hidden, disabled and without a shortcut, so find cannot be reached from the keyboard either.
    EXPECT_FALSE(l->acFind->Visible());
    EXPECT_FALSE(Enabled(l->acFind));
    EXPECT_EQ(l->acFind->ShortCut(), 0);
    EXPECT_TRUE(l->acOpen->Visible());
    EXPECT_EQ(l->LookField(), "l_id");
    EXPECT_TRUE(l->SortEnabled());
    EXPECT_EQ(l->dsData->DataSet(), f->ADOList);

    struct Column {
        const char* field;
        const char* title;
        int width;
    };
    const Column columns[] = {{"VC_TJFW", "条件范围", 120},
                              {"L_BDSY", "保底收益", 80},
                              {"EN_TCBL", "提成比例(%)", 80},
                              {"EN_BDSY", "保底收益率(%)", 100}};
    for (const Column& c : columns) {
        TColumnEh* col = l->DBGridEh1->Columns()->FindColumnByName(c.field);
        ASSERT_NE(col, nullptr) << c.field;
        EXPECT_EQ(col->Title()->Caption(), c.title);
        EXPECT_EQ(col->Title()->Alignment(), taCenter);
        EXPECT_EQ(col->Width(), c.width);
    }
    TColumnEh* bdsy = l->DBGridEh1->Columns()->FindColumnByName("L_BDSY");
    EXPECT_EQ(bdsy->Alignment(), taCenter);
    // The key and pick lists belong together by position: a stored 0 shows the first text and 1
    // the second.
    EXPECT_EQ(bdsy->KeyList()->Text(), "0\r\n1\r\n");
    EXPECT_EQ(bdsy->PickList()->Text(), "无\r\n有\r\n");
    // The rate shows four decimals and the ratio two, so row 1 reads 0.1250 and 1,234.50.
    EXPECT_EQ(dynamic_cast<TNumericField*>(f->ADOList->FindField("EN_BDSY"))->DisplayFormat(), "#,##0.0000");
    EXPECT_EQ(dynamic_cast<TNumericField*>(f->ADOList->FindField("EN_TCBL"))->DisplayFormat(), "#,##0.00");

    EXPECT_EQ(f->actReportPrint->Owner(), f);
    EXPECT_EQ(f->actReportPrint->Name(), "actReportPrint");
    EXPECT_EQ(f->actReportPrint->Caption(), "打印");
    EXPECT_EQ(f->actReportPrint->ImageIndex(), 19);
    EXPECT_EQ(f->actReportPrint->DBGridEh(), l->DBGridEh1);
    EXPECT_TRUE(f->actReportPrint->Preview());
    EXPECT_EQ(f->actReportPrint->Title(), "单位净值公式设置-计提方式");
    EXPECT_EQ(f->actExportExcel->Name(), "actExportExcel");
    EXPECT_EQ(f->actExportExcel->Caption(), "导出");
    EXPECT_EQ(f->actExportExcel->ImageIndex(), 9);
    EXPECT_EQ(f->actExportExcel->DBGridEh(), l->DBGridEh1);
    EXPECT_TRUE(f->actExportExcel->OpenAfterExport());
    EXPECT_TRUE(f->actExportExcel->ExportTitle());
    EXPECT_EQ(f->actExportExcel->Title(), "单位净值公式设置-计提方式");
}

TEST_F(AccrualList, ActionsFollowGrantAccessModeAndRows) {
    struct Book {
        const char* code;
        int grant;
    };
    // Grants as bits: 1 allows add and edit, 2 allows delete, 3 is both.
    const Book grants[] = {{"1001", 3}, {"1002", 1}, {"1003", 2}, {"1004", 0}};
    for (const Book& b : grants) {
        // Modes 1 and 2 allow changes; -1, 0 and 3 stand for modes that do not. With four books
        // and two row counts this makes 40 windows.
        for (int mode : {1, 2, -1, 0, 3}) {
            for (int rows : {0, 2}) {
                SCOPED_TRACE(String(b.code) + " mode " + std::to_string(mode) + " rows " +
                             std::to_string(rows));
                TKxDwjzgsszJtfsForm* f = Open(b.code, mode, rows);
                const bool editable = mode == 1 || mode == 2;
                const bool any = rows > 0;
                // Adding needs no row, while editing and deleting do. Book 1002 in mode 1 with two
                // rows has add and edit enabled but not delete.
                EXPECT_EQ(Enabled(f->ListFrame->acAdd), (b.grant & 1) && editable);
                EXPECT_EQ(Enabled(f->ListFrame->acEdit), any && (b.grant & 1) && editable);
                EXPECT_EQ(Enabled(f->ListFrame->acDel), any && (b.grant & 2) && editable);
                EXPECT_EQ(Enabled(f->actExcel), any);
                EXPECT_EQ(Enabled(f->ListFrame->acOpen), any);
                EXPECT_TRUE(Enabled(f->ListFrame->acRefresh));
                EXPECT_TRUE(Enabled(f->ListFrame->acClose));
                // Print stays enabled on an empty list, unlike export.
                EXPECT_TRUE(Enabled(f->actReportPrint));
            }
        }
    }
}

TEST_F(AccrualList, LoadsOnShowAndKeepsItsRowsWhenALoadFails) {
    TKxDwjzgsszJtfsForm* f = Open("1001", 1, 3);
    // A single call shows that showing the window loads the list once, not twice.
    ASSERT_EQ(provider->Calls().size(), 1u);
    EXPECT_TRUE(provider->Calls()[0].wide);
    EXPECT_EQ(provider->Calls()[0].params, "<Param l_mainid=\"77\"/>");
    EXPECT_EQ(f->ADOList->RecordCount(), 3);
    // The first refresh meets a service failure, the second a successful status whose text cannot
    // be read as rows. Both must leave the three loaded rows in place.
    provider->Answer("Get_DwjzgsszJtfs_List", -1, Variant(), "");
    provider->Answer("Get_DwjzgsszJtfs_List", 0, Variant("not a rowset"));
    // Shown even with an empty error text.
    host.ExpectMessage("", "获取单位净值公式设置-计提方式列表错误", kFlagsError);
    f->ListFrame->acRefresh->Execute();
    EXPECT_EQ(f->ADOList->RecordCount(), 3);
    // No message is queued for this one, only for the service failure.
    f->ListFrame->acRefresh->Execute();
    EXPECT_EQ(f->ADOList->RecordCount(), 3);
    // One load on showing plus the two refreshes.
    EXPECT_EQ(CallsOf("Get_DwjzgsszJtfs_List"), 3);
}

TEST_F(AccrualList, DeleteAsksFirstAndReportsAFailure) {
    TKxDwjzgsszJtfsForm* f = Open("1001", 1, 2);
    const char* question = "请确认是否删除所选的单位净值公式设置-计提方式条目";
    // The question is answered with Cancel, so no delete may reach the provider.
    host.ExpectMessage(question, "确认删除", kFlagsConfirm, IDCANCEL);
    f->ListFrame->acDel->Execute();
    EXPECT_EQ(CallsOf("Del_DwjzgsszJtfs_Item"), 0);

    // Used in turn by the two confirmed deletes below: one refused, one successful.
    provider->Answer("Del_DwjzgsszJtfs_Item", -1, Variant(), "已复核的记录不能修改");
    provider->Answer("Del_DwjzgsszJtfs_Item", 0);
    host.ExpectMessage(question, "确认删除", kFlagsConfirm);
    host.ExpectMessage("删除单位净值公式设置-计提方式时出错:\n\r已复核的记录不能修改", "提示", kFlagsError);
    f->ListFrame->acDel->Execute();
    EXPECT_EQ(CallsOf("Get_DwjzgsszJtfs_List"), 1);  // no reload after a failure
    host.ExpectMessage(question, "确认删除", kFlagsConfirm);
    f->ListFrame->acDel->Execute();
    // The reload after a successful delete is the last call, so the delete is the one before it.
    // Its id 11 is the first row's.
    EXPECT_EQ(provider->Calls()[provider->Calls().size() - 2].params, "<Param ID=\"11\"/>");
    EXPECT_EQ(CallsOf("Get_DwjzgsszJtfs_List"), 2);
}

TEST_F(AccrualList, ExportNamesItsFileByCaptionPickerAndAccountSetName) {
    // Mode -1 allows no changes, yet export and print still work.
    TKxDwjzgsszJtfsForm* f = Open("1001", -1, 2);
    const String stem = "单位净值公式设置_计提方式_" + f->cbZtbh->Text();
    // Three lookups of the account set's name: a usable one, one made of a single control
    // character, and a failure.
    provider->Answer("GetZTMC_List_Trade", 0, Variant(RowsetOf({"vc_name"}, {{"一号账套"}})));
    provider->Answer("GetZTMC_List_Trade", 0, Variant(RowsetOf({"vc_name"}, {{"\x01"}})));
    provider->Answer("GetZTMC_List_Trade", -1, Variant(), "账套不存在");
    f->actExcel->Execute();
    f->actExcel->Execute();
    host.ExpectMessage("账套不存在", "获取指定账套的账套名称", kFlagsError);
    f->actExcel->Execute();
    ASSERT_EQ(output.reports.size(), 3u);
    EXPECT_EQ(output.reports[0].FileName, stem + "_一号账套.xls");
    // An unusable or failed name is left out together with its underscore; the export still goes
    // ahead, even after the error message.
    EXPECT_EQ(output.reports[1].FileName, stem + ".xls");
    EXPECT_EQ(output.reports[2].FileName, stem + ".xls");
    EXPECT_EQ(output.reports[0].Kind, TReport::rkExcel);
    EXPECT_EQ(output.reports[0].Title, "单位净值公式设置-计提方式");
    EXPECT_EQ(output.reports[0].Rows, 2);
    EXPECT_EQ(provider->Calls().back().params, "<Param ZTBH=\"1001\"/>");
    // Print needs no lookup.
    f->actReportPrint->Execute();
    // Only the three exports queued a name lookup, so a print that asked for one would have no
    // answer waiting.
    ASSERT_EQ(output.reports.size(), 4u);
    EXPECT_EQ(output.reports[3].Kind, TReport::rkPrint);
}

TEST_F(AccrualList, AddAndEditGoThroughTheEditorAndReloadOnTheRecord) {
    // The first answer fills the list when it opens, the second is the reload after the add.
    provider->Answer("Get_DwjzgsszJtfs_List", 0, Variant(AccrualRows(2)));
    provider->Answer("Get_DwjzgsszJtfs_List", 0, Variant(AccrualRows(3)));
    // The status 13 becomes the new record's id, which matches the third row of the reload, 10 +
    // 3; this is how the test sees that the list lands on the new record.
    provider->Answer("Add_DwjzgsszJtfs_Item", 13);
    host.ExpectDialog(kList, [&](TCustomForm& form) {
        auto& f = dynamic_cast<TKxDwjzgsszJtfsForm&>(form);
        EXPECT_EQ(f.ADOList->RecordCount(), 2);
        // Queued before the click, because the editor opens and closes inside it.
        host.ExpectDialog("TKxDwjzgsszJtfs_setForm", [](TCustomForm& e) {
            auto& editor = dynamic_cast<TKxDwjzgsszJtfs_setForm&>(e);
            Input::TypeText(editor.edtTjfw, "(3000, X)");
            editor.edtTcbl->SetValue(5);
            Input::Click(editor.BBtnOK);
        });
        Input::Click(f.ToolButton1);
        EXPECT_EQ(f.ADOList->RecordCount(), 3);
        EXPECT_EQ(f.ADOList->FieldByName("l_id")->AsInteger(), 13);
        // A cancelled edit reloads nothing.
        provider->Answer(
            "Get_DwjzgsszJtfs_Item", 0,
            Variant(RowsetOf({"vc_tjfw", "en_tcbl", "l_bdsy", "en_bdsy"}, {{"(3000, X)", "5", "0", "0"}})));
        // Cancelled without a save, so the count of two list loads below must not grow.
        host.ExpectDialog("TKxDwjzgsszJtfs_setForm", [](TCustomForm& e) { e.SetModalResult(mrCancel); });
        Input::Click(f.ToolButton2);
        EXPECT_EQ(CallsOf("Get_DwjzgsszJtfs_List"), 2);
        // Closes the list, without which ShowDwjzgsszJtfs would not return.
        Input::Click(f.ToolButton4);
    });
    ShowDwjzgsszJtfs("1001", 77, 1);
    // Call 0 is the first list load and call 1 the add, which must carry the list's own main id.
    EXPECT_NE(provider->Calls()[1].params.find("l_mainid=\"77\""), String::npos);
}

TEST_F(AccrualList, LookingOnlyAsksForBothVersionsAndShowsEachTiersState) {
    // Two rows share the id 1 but differ in range and state, as two versions of one record.
    const String both =
        RowsetOf({"l_id", "VC_TJFW", "state"}, {{"1", "(D, 2000)", "4"}, {"1", "(D, 3000)", "2"}});
    // Three loads are prepared: an empty list without a state column, then both versions, then
    // rows of one version.
    TKxDwjzgsszJtfsForm* f = Open("1001", -1, 0, {both, AccrualRows(1)});
    EXPECT_EQ(provider->Calls()[0].params, "<Param l_mainid=\"77\" Verify=\"1\"/>");
    EXPECT_EQ(f->ListFrame->FindColumn("state", false), nullptr);
    f->ListFrame->RefreshList();
    TColumnEh* state = f->ListFrame->FindColumn("state", false);
    ASSERT_NE(state, nullptr);
    EXPECT_TRUE(state->Visible());
    // The column is created in front of the others, not appended.
    EXPECT_EQ(state->Index(), 0);
    EXPECT_EQ(state->Title()->Caption(), "状态");
    // The place of "4" in the key list picks the text in the pick list, so the two must be kept in
    // step.
    EXPECT_EQ(state->PickList()->Strings(state->KeyList()->IndexOf("4")), "删除");
    // Rows of one version again: the column goes out of sight.
    f->ListFrame->RefreshList();
    // The same column object is read again: it is hidden, not removed.
    EXPECT_FALSE(state->Visible());

    // Replaces the window and provider, so f and state are no longer valid and the calls count
    // from 0 again. A mode that allows changes sends no Verify attribute.
    Open("1001", 1, 0);
    EXPECT_EQ(provider->Calls()[0].params, "<Param l_mainid=\"77\"/>");
}

}  // namespace
