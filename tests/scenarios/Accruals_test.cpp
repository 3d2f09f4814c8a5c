// The accrual methods of a formula setting, from the formula list and its editor down to the tiers'
// own list and editor, against the real service.
#include "ScenarioFixture.h"
#include "data/DataSet.h"
#include "grid/DBGridEh.h"
#include "host/kxBusiness.h"
#include "rx/CurrencyEdit.h"
#include "vcl/ActnList.h"
#include "vcl/Input.h"

namespace {

// Stands in for the parameter prompt of the formula list: account set 1001 on the single day
// 2025-08-01. VerifiedSetting queries with the same values, which is why the setting it returns
// can be located in the list.
bool AskFor1001(void*, WideString& xml) {
    xml = u"<param ztbh=\"1001\" bdate=\"20250801\" edate=\"20250801\"/>";
    return true;
}

// The dialogs nest: btnJtfs in the setting's editor opens the tier list, and the tier list's
// buttons open the tier editor.
const char* const kEditor = "TFrmDwjzgsList_Edit";
const char* const kTierList = "TKxDwjzgsszJtfsForm";
const char* const kTierEditor = "TKxDwjzgsszJtfs_setForm";

// Opens the formula list in a container form and drives it by clicks. Dialogs are modal, so a
// click that opens one returns only after it has closed; each handler must therefore be queued on
// the host before that click, and nested dialogs are queued inside the handler of the one that
// opens them.
class AccrualScenario : public Scenario {
  protected:
    void SetUp() override {
        Scenario::SetUp();
        container.reset(NewComponent<TForm>(nullptr));
        container->SetBounds(0, 0, 1000, 700);
        Application->SetMainForm(container.get());
        container->Show();
        list = shell->Module().ShowDwjzgs(container.get(), 0, &AskFor1001, nullptr);
        // A fatal failure in SetUp keeps the test body from running, so the tests can use the list
        // without checking it.
        ASSERT_NE(list, nullptr);
    }
    void TearDown() override {
        // Problems the host collected fail the test here without stopping the cleanup that
        // follows.
        for (const String& p : host.Problems()) ADD_FAILURE() << p;
        // Cleared before the container is freed, so that Application is not left pointing at a
        // dead form.
        Application->SetMainForm(nullptr);
        container.reset();
        Scenario::TearDown();
    }

    static TDataSet* Rows(TComponent* root) {
        return FindByPath<TDBGridEh>(root, "DBGridEh1")->DataSource()->DataSet();
    }
    // A plain click on the record's row, in a column past the selection box: the row alone is selected.
    static void ClickRecord(TComponent* root, int recNo) {
        auto* grid = FindByPath<TDBGridEh>(root, "DBGridEh1");
        // The grid may not be able to scroll the record to the very top, so the row is worked out
        // from TopRow as read back. With rows 20 high, record 5 under top row 3 is 2 * 20 + 3
        // pixels below the title.
        grid->SetTopRow(recNo);
        const std::vector<int> widths = grid->LayoutWidths();
        int x = grid->IndicatorWidth() + 5;
        for (std::size_t i = 0; i < widths.size() && i < 3; ++i) x += widths[i];
        const int y = grid->TitleHeight() + (recNo - grid->TopRow()) * grid->DefaultRowHeight() + 3;
        // Checks that the point hits the intended record before clicking. A failure leaves only
        // this helper, not the calling test.
        ASSERT_EQ(grid->RecNoOfRow(grid->MouseCoord(x, y).Y), recNo);
        Input::Click(grid, 0, x, y);
    }
    static void Click(TComponent* root, const String& path) {
        Input::Click(FindByPath<TControl>(root, path));
    }
    static bool Enabled(TComponent* root, const String& path) {
        auto* action = FindByPath<TCustomAction>(root, path);
        // Runs the action's own update first, so that the answer reflects the present state and
        // not that of the last refresh.
        action->Update();
        return action->Enabled();
    }
    // Adds a tier through the tier editor of an open tier list: the editor closes when the service takes
    // it, else the expected message comes and the editor is cancelled.
    void AddTier(TCustomForm& tiers, const String& range, double ratio, const String& refusal = {},
                 int flags = 0) {
        // Capturing by reference works because the click at the end runs the dialog to its close
        // before AddTier returns.
        host.ExpectDialog(kTierEditor, [&](TCustomForm& e) {
            Input::TypeText(FindByPath<TEdit>(&e, "edtTjfw"), range);
            FindByPath<TCurrencyEdit>(&e, "edtTcbl")->SetValue(ratio);
            if (!refusal.empty()) host.ExpectMessage(refusal, "提示", flags);
            Click(&e, "BBtnOK");
            if (!refusal.empty()) {
                // No modal result means that the refused editor is still open; without the cancel
                // its modal loop would not end.
                EXPECT_EQ(e.ModalResult(), mrNone);
                Click(&e, "BBtnCancel");
            }
        });
        Click(&tiers, "ToolButton1");
    }
    // Asks the service directly, so the count does not depend on what a grid shows. The answer's
    // status carries the number.
    int TierCount(std::int64_t mainId) {
        TParamDoc doc("<Param/>");
        doc.Set("l_mainid", Variant(mainId));
        return CallBusiness(TCallWidth::Wide, "GetJtfsCount_Dwjzgssz", doc.Text()).Status;
    }
    std::int64_t VerifiedSetting() {
        TBusinessAnswer a = CallBusiness(TCallWidth::Wide, "Get_Dwjzgssz_List",
                                         "<param ztbh=\"1001\" bdate=\"20250801\" edate=\"20250801\"/>");
        RecordsetPtr rs = ResultRecordset(a);
        // Find also moves to the matching row, from which the id is then read. EXPECT is used
        // because ASSERT cannot return from a function with a result; without a recordset the id
        // is 0.
        EXPECT_TRUE(rs && rs->Find("state = 1")) << a.Error;
        return rs ? rs->Value("L_ID").AsInt64() : 0;
    }

    TScriptedHost host;
    ComponentPtr<TForm> container;
    TFrame* list = nullptr;
};

TEST_F(AccrualScenario, TiersOfANewSettingGoWhenItsEditorIsCancelled) {
    std::int64_t mainId = 0;
    host.ExpectDialog(kEditor, [&](TCustomForm& editor) {
        host.ExpectDialog(kTierList, [&](TCustomForm& tiers) {
            EXPECT_EQ(Rows(&tiers)->RecordCount(), 0);
            EXPECT_TRUE(Enabled(&tiers, "ListFrame.acAdd"));
            // A round bracket leaves the bound out and a square one takes it in, so 2000 belongs
            // to the second tier alone and the two do not overlap. The later (1000, 3000) shares
            // the stretch from 1000 to 2000 with the first.
            AddTier(tiers, "(D, 2000)", 10);
            AddTier(tiers, "[2000, X]", 20);
            ASSERT_EQ(Rows(&tiers)->RecordCount(), 2);
            mainId = Rows(&tiers)->FieldByName("l_mainid")->AsInteger();
            // The service's own text alone for an overlap; the range syntax is the editor's.
            AddTier(tiers, "(1000, 3000)", 5,
                    "条件范围(1000, 3000)与已设置的计提方式条件范围(D, 2000)重叠，请重新设置条件范围",
                    kFlagsWarning);
            AddTier(tiers, "1000, 3000", 5,
                    "请输入正确的条件范围，如：\r\n(D, 2000)\r\n[2000, 4000]\r\n(4000, 8000]\r\n(8000, X]",
                    kFlagsWarning);
            EXPECT_EQ(Rows(&tiers)->RecordCount(), 2);
            Click(&tiers, "ToolButton4");
        });
        Click(&editor, "btnJtfs");
        // Shows that the nested handler really ran. The count of 2 before cancelling then gives
        // the final count of 0 its meaning: the tiers were stored and have been taken away.
        EXPECT_GT(mainId, 0);
        EXPECT_EQ(TierCount(mainId), 2);
        Click(&editor, "BBtnCancel");
    });
    FindByPath<TCustomAction>(list, "acAdd")->Execute();
    EXPECT_EQ(host.Pending(), 0);
    EXPECT_EQ(TierCount(mainId), 0);
}

TEST_F(AccrualScenario, VerifiedTiersChangeOnlyThroughAPendingChangeTheCheckerVerifies) {
    const std::int64_t id = VerifiedSetting();
    FindByPath<TCustomAction>(list, "acRefresh")->Execute();
    // Locate moves the dataset to the setting, and its record number tells ClickRecord which row
    // to select for acEdit.
    ASSERT_TRUE(Rows(list)->Locate("L_ID", Variant(id), {}));
    ClickRecord(list, Rows(list)->RecNo());
    String changed;
    host.ExpectDialog(kEditor, [&](TCustomForm& editor) {
        host.ExpectDialog(kTierList, [&](TCustomForm& tiers) {
            TDataSet* rows = Rows(&tiers);
            ASSERT_EQ(rows->RecordCount(), 3);
            rows->Last();
            changed = rows->FieldByName("VC_TJFW")->AsString();
            host.ExpectDialog(kTierEditor, [&](TCustomForm& e) {
                EXPECT_EQ(FindByPath<TEdit>(&e, "edtTjfw")->Text(), changed);
                FindByPath<TEdit>(&e, "edtTjfw")->SetText("(9000, X]");
                Click(&e, "BBtnOK");
            });
            Click(&tiers, "ToolButton2");
            // Fetched again instead of reusing the earlier pointer, as the edit may have given the
            // grid another dataset.
            rows = Rows(&tiers);
            EXPECT_EQ(rows->FieldByName("VC_TJFW")->AsString(), "(9000, X]");
            Click(&tiers, "ToolButton4");
        });
        Click(&editor, "btnJtfs");
        Click(&editor, "BBtnCancel");  // the tiers' change stays, waiting for verification
    });
    FindByPath<TCustomAction>(list, "acEdit")->Execute();

    // The verified version still has its old tier; the checker sees both and verifies.
    ASSERT_TRUE(shell->LogIn("checker", kScenarioPassword));
    host.ExpectDialog(kEditor, [&](TCustomForm& editor) {
        host.ExpectDialog(kTierList, [&](TCustomForm& tiers) {
            EXPECT_FALSE(Enabled(&tiers, "ListFrame.acAdd"));
            EXPECT_FALSE(Enabled(&tiers, "ListFrame.acEdit"));
            EXPECT_FALSE(Enabled(&tiers, "ListFrame.acDel"));
            TDataSet* rows = Rows(&tiers);
            // The three tiers plus the waiting change. The old text keeps state 1 and the new one
            // follows it with state 3; the exact count also guards the indexes 2 and 3 used below.
            ASSERT_EQ(rows->RecordCount(), 4);
            std::vector<std::pair<String, int>> seen;
            for (rows->First(); !rows->Eof(); rows->Next())
                seen.push_back(
                    {rows->FieldByName("VC_TJFW")->AsString(), rows->FieldByName("state")->AsInteger()});
            EXPECT_EQ(seen[2], std::make_pair(changed, 1));
            EXPECT_EQ(seen[3], std::make_pair(String("(9000, X]"), 3));
            Click(&tiers, "ToolButton4");
        });
        Click(&editor, "btnJtfs");
        Click(&editor, "BBtnOK");  // 复核
    });
    // Brings up the editor scripted just above for this setting, where the checker's OK verifies
    // the change.
    EXPECT_TRUE(shell->Module().Dbsx(1, Variant(id), 0, 0));

    TParamDoc doc("<Param/>");
    doc.Set("l_mainid", Variant(id)).Set("Verify", Variant("1"));
    RecordsetPtr after = ResultRecordset(CallBusiness(TCallWidth::Wide, "Get_DwjzgsszJtfs_List", doc.Text()));
    ASSERT_TRUE(after);
    EXPECT_LT(after->FindColumn("state"), 0);  // nothing waits any more
    // The changed tier was the last of the three, so its new range is looked for in the last row.
    after->MoveLast();
    EXPECT_EQ(FieldText(*after, "VC_TJFW"), "(9000, X]");
}

}  // namespace
