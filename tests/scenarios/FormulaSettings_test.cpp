// The unit NAV formula settings list and editor in the shell against the real service, with the maker
// and the checker taking turns.
#include <algorithm>
#include <any>

#include "DyingService.h"
#include "ScenarioFixture.h"
#include "base/Numbers.h"
#include "data/DataSet.h"
#include "grid/DBGridEh.h"
#include "host/kxBusiness.h"
#include "kx/ComboBoxValue.h"
#include "kx/DateTimePicker.h"
#include "rx/CurrencyEdit.h"
#include "vcl/Buttons.h"
#include "vcl/ExtCtrls.h"
#include "vcl/Graphics.h"
#include "vcl/Input.h"
#include "vcl/StdCtrls.h"
#include "vcl/TypeInfo.h"

namespace {

using TSelectionAnswer = TMethod<void(TObject* Sender, Variant& ASelects, const String& act)>;

const char* const kEditor = "TFrmDwjzgsList_Edit";

// Stands in for the host's parameter callback and ignores its object pointer. The period reaches
// to the end of 2027, so settings for either year show up in the list.
bool PeriodOf2026(void*, WideString& xml) {
    xml = u"<param ztbh=\"1001\" bdate=\"20260101\" edate=\"20271231\"/>";
    return true;
}

// Keeps the list frame in a visible main form and works it through its actions, grid and dialogs.
// The helpers share the list's dataset, so reading IDs or a state moves its current record.
class FormulaScenario : public Scenario {
  protected:
    // The base set-up comes first because the shell is needed to create the frame. The frame loads
    // nothing by itself, so the refresh fills the dataset before a test reads it.
    void SetUp() override {
        Scenario::SetUp();
        container.reset(NewComponent<TForm>(nullptr));
        container->SetBounds(0, 0, 1000, 600);
        Application->SetMainForm(container.get());
        container->Show();
        list = shell->Module().ShowDwjzgs(container.get(), 0, &PeriodOf2026, nullptr);
        ASSERT_NE(list, nullptr);
        rows = FindByPath<TDataSet>(list, "ADODataSet1");
        Run("acRefresh");
    }
    // Frees the form, and with it the list frame it owns, while the shell still exists; the frame
    // and dataset pointers are dead from here on. Expected dialogs or messages that did not appear
    // then count as failures.
    void TearDown() override {
        container.reset();
        Application->SetMainForm(nullptr);
        EXPECT_EQ(host.Pending(), 0);
        for (const String& p : host.Problems()) ADD_FAILURE() << p;
        Scenario::TearDown();
    }
    // A failed login ends this helper but not the test that called it.
    void As(const char* code) { ASSERT_TRUE(shell->LogIn(code, kScenarioPassword)) << code; }
    void Run(const char* action) { FindByPath<TAction>(list, action)->Execute(); }
    TCustomEdit* Edit(TComponent* form, const char* name) { return FindByPath<TCustomEdit>(form, name); }
    TCurrencyEdit* Number(TComponent* form, const char* name) {
        return FindByPath<TCurrencyEdit>(form, name);
    }
    void Ok(TComponent* form) { Input::Click(FindByPath<TBitBtn>(form, "BBtnOK")); }
    // What the settings browser does for the list: verification on, the selection actions usable, and
    // its answer for the qualifying records (the given IDs).
    void Qualifying(std::vector<Variant> ids) {
        SetPropValue(list, "VerifyEnabled", Variant(true));
        for (const char* action : {"acDel", "acUndo", "acVerify"})
            FindByPath<TAction>(list, action)->SetEnabled(true);
        // The answer is one array with the count in front: three records give 3, first, second,
        // third.
        std::vector<Variant> all{Variant(static_cast<int>(ids.size()))};
        all.insert(all.end(), ids.begin(), ids.end());
        const Variant answer = Variant::ArrayOf(all);
        const TPropInfo* prop = FindPropInfo(list, "MultiSelectAction");
        ASSERT_NE(prop, nullptr);
        // The handler holds its own copy of the answer, because it is called after this helper has
        // returned.
        prop->SetEvent(list, std::any(TSelectionAnswer::From(
                                 [answer](TObject*, Variant& sel, const String&) { sel = answer; })));
    }
    // A plain click on the first row selects it, as the user does before an action.
    void SelectFirstRow() {
        // Aims at the middle of the first row below the title. With a title of 20 and rows of 20
        // the click lands at 20 + 10 + 1 = 31.
        auto* grid = FindByPath<TDBGridEh>(list, "DBGridEh1");
        Input::Click(grid, 0, grid->Width() / 2, grid->TitleHeight() + grid->DefaultRowHeight() / 2 + 1);
    }
    // Walks the dataset to its end and leaves it there, so a caller that needs a current record
    // has to locate or click one afterwards.
    std::vector<std::int64_t> ListedIds() {
        std::vector<std::int64_t> ids;
        for (rows->First(); !rows->Eof(); rows->Next()) ids.push_back(rows->FieldByName("L_ID")->AsInteger());
        return ids;
    }
    // Makes the record current as a side effect. If the ID is not listed the test is marked
    // failed, but the state is still read from whatever record is current.
    int StateOf(std::int64_t id) {
        EXPECT_TRUE(rows->Locate("L_ID", Variant(id)));
        return rows->FieldByName("state")->AsInteger();
    }
    // Adds a segmented setting through the editor and the accrual dialogs; its ID.
    std::int64_t AddSegmented(const char* range, const char* code = "150001") {
        // The dialogs open inside one another, so each handler is queued just before the step that
        // opens its dialog: the editor, then the tier list, then the single tier. They capture by
        // reference, which holds because they run before acAdd returns.
        host.ExpectDialog(kEditor, [&](TCustomForm& dlg) {
            FindByPath<TkxComboBoxValue>(&dlg, "cbbfjjjdm")->SetValue(code);
            Number(&dlg, "edtJtts")->SetValue(365);
            host.ExpectDialog("TKxDwjzgsszJtfsForm", [&](TCustomForm& tiers) {
                host.ExpectDialog("TKxDwjzgsszJtfs_setForm", [&](TCustomForm& tier) {
                    Input::TypeText(FindByPath<TEdit>(&tier, "edtTjfw"), range);
                    Number(&tier, "edtTcbl")->SetText("10");
                    Ok(&tier);
                });
                FindByPath<TAction>(&tiers, "ListFrame.acAdd")->Execute();
                // Cancel merely closes the tier list; the tier added in it is kept for the
                // setting.
                tiers.SetModalResult(mrCancel);
            });
            Input::Click(FindByPath<TButton>(&dlg, "btnJtfs"));
            Ok(&dlg);
            EXPECT_EQ(dlg.ModalResult(), mrOk);
        });
        // The new ID is found by comparing the list before and after. The first listing must
        // therefore precede acAdd, and 0 means that no record was added.
        const std::vector<std::int64_t> before = ListedIds();
        Run("acAdd");
        for (std::int64_t id : ListedIds())
            if (std::find(before.begin(), before.end(), id) == before.end()) return id;
        return 0;
    }

    TScriptedHost host;
    ComponentPtr<TForm> container;
    TFrame* list = nullptr;
    TDataSet* rows = nullptr;
};

// Follows one record through its states: 2 when added, 1 once verified, 3 after the maker's edit,
// and 1 again when the edit is withdrawn.
TEST_F(FormulaScenario, MakerAddsCheckerVerifiesMakerEditsCheckerComparesMakerUndoes) {
    EXPECT_TRUE(ListedIds().empty());
    const std::int64_t id = AddSegmented("(D, X)");
    ASSERT_GT(id, 0);
    EXPECT_EQ(StateOf(id), 2);  // added, waiting for verification

    // The to-do list opens the record for the checker: the list calls nothing itself.
    As("checker");
    host.ExpectDialog(kEditor, [&](TCustomForm& dlg) {
        EXPECT_EQ(dlg.Caption(), "单位净值公式设置－新增复核");
        EXPECT_FALSE(FindByPath<TPanel>(&dlg, "VerifyPanel")->Visible());
        Ok(&dlg);
    });
    EXPECT_TRUE(shell->Module().Dbsx(1, Variant(id), 0, 0));
    // The verification went past the list, so its rows are out of date until this refresh.
    Run("acRefresh");
    EXPECT_EQ(StateOf(id), 1);

    // The maker changes the accrual days and the end date.
    As("maker");
    Run("acRefresh");
    ASSERT_TRUE(rows->Locate("L_ID", Variant(id)));
    host.ExpectDialog(kEditor, [&](TCustomForm& dlg) {
        EXPECT_EQ(dlg.Caption(), "单位净值公式设置记录－编辑");
        EXPECT_EQ(Number(&dlg, "edtJtts")->Value(), 365);
        Number(&dlg, "edtJtts")->SetValue(360);
        Ok(&dlg);
        EXPECT_EQ(dlg.ModalResult(), mrOk);
    });
    // The edit action works on the selected row, and the new setting is the sole record, so the
    // first row is the right one.
    SelectFirstRow();
    Run("acEdit");
    EXPECT_EQ(StateOf(id), 3);

    // The checker sees both versions, the changed field marked, and leaves it.
    As("checker");
    host.ExpectDialog(kEditor, [&](TCustomForm& dlg) {
        EXPECT_EQ(dlg.Caption(), "单位净值公式设置－修改复核");
        EXPECT_TRUE(FindByPath<TPanel>(&dlg, "VerifyPanel")->Visible());
        EXPECT_EQ(Number(&dlg, "edtJtts")->Value(), 360);
        EXPECT_EQ(Number(&dlg, "edtJtts")->Font()->Color(), clRed);
        EXPECT_NE(FindByPath<TControl>(&dlg, "dtpBegin")->Font()->Color(), clRed);
        // Switches from the pending version to the verified one, so the days go from 360 back to
        // 365.
        Input::Click(FindByPath<TRadioButton>(&dlg, "RadioButton1"));
        EXPECT_EQ(Number(&dlg, "edtJtts")->Value(), 365);
        dlg.SetModalResult(mrCancel);
    });
    // Cancelling the dialog makes the call answer false and leaves the change waiting.
    EXPECT_FALSE(shell->Module().Dbsx(1, Variant(id), 0, 0));

    // The maker withdraws the change: the verified version is back.
    As("maker");
    Run("acRefresh");
    Qualifying({Variant(id)});
    SelectFirstRow();
    host.ExpectMessage("请确认是否撤销编辑当前所选的记录？", "撤销编辑", 289);
    Run("acUndo");
    EXPECT_EQ(StateOf(id), 1);
    // Asks the service itself instead of the list. With the change withdrawn a single version is
    // left, holding the original 365 days.
    TBusinessAnswer view =
        CallBusiness(TCallWidth::Wide, "View_Dwjzgssz_Item",
                     "<Params ItemID=\"" + IntToStr(id) + "\" Verify=\"1\" Action=\"View\"/>");
    RecordsetPtr versions = ResultRecordset(view);
    ASSERT_TRUE(versions);
    EXPECT_EQ(versions->RecordCount(), 1);
    EXPECT_EQ(FieldText(*versions, "L_JTTS"), "365");
}

TEST_F(FormulaScenario, BatchDeleteWhoseSecondCallFailsKeepsTheRest) {
    const std::int64_t first = AddSegmented("(D, 1000)", "150001");
    const std::int64_t third = AddSegmented("(D, 2000)", "150002");
    ASSERT_GT(first, 0);
    ASSERT_GT(third, 0);
    As("checker");
    // Both settings must be verified first, so that each starts from state 1 and a deletion shows
    // as state 4.
    for (std::int64_t id : {first, third}) {
        host.ExpectDialog(kEditor, [&](TCustomForm& dlg) { Ok(&dlg); });
        EXPECT_TRUE(shell->Module().Dbsx(1, Variant(id), 0, 0));
    }
    As("maker");
    Run("acRefresh");
    // An ID far above the last one given out, so no record has it. Placed between two real ones,
    // it makes the second of the three calls fail.
    const std::int64_t missing = third + 100000;
    Qualifying({Variant(first), Variant(missing), Variant(third)});
    SelectFirstRow();
    host.ExpectMessage("当前选择的记录有3条可删除，请确认是否批量删除？", "批量删除确认", 289);
    host.ExpectMessage("单位净值公式设置记录（ID " + IntToStr(missing) + "）不存在", "删除单位净值公式设置",
                       48);
    Run("acDel");
    // The list reloaded: the first waits for its deletion to be verified, the third is untouched.
    EXPECT_EQ(StateOf(first), 4);
    EXPECT_EQ(StateOf(third), 1);
}

// The editor keeps its record ID from one attempt to the next: when the server died after storing the
// setting but before answering, the repeat is answered with the stored setting and the dialog closes.
TEST_F(FormulaScenario, ASaveWhoseAnswerWasLostSucceedsOnTheRepeat) {
    auto service = std::make_unique<DyingService>(BusinessService::Open(DbPath()));
    // The shell takes ownership in the next statement, so the plain pointer needed for arming is
    // taken beforehand.
    DyingService* dying = service.get();
    shell->UseService(std::move(service));
    As("maker");
    // In the first round the call does not reach the real service; in the second it is carried out
    // and its answer replaced by the failure. The user sees the same message both times.
    for (const bool ranFirst : {false, true}) {
        SCOPED_TRACE(ranFirst ? "stored, answer lost" : "not stored");
        const std::vector<std::int64_t> before = ListedIds();
        // Separate years keep the second setting from overlapping the one left by the first round,
        // and both lie in the list's period.
        const int year = ranFirst ? 2027 : 2026;
        host.ExpectDialog(kEditor, [&](TCustomForm& dlg) {
            FindByPath<TkxfDateTimePicker>(&dlg, "dtpBegin")->SetDateTime(EncodeDate(year, 1, 1));
            FindByPath<TkxfDateTimePicker>(&dlg, "dtpEnd")->SetDateTime(EncodeDate(year, 12, 31));
            Number(&dlg, "edtJtts")->SetValue(365);
            host.ExpectDialog("TKxDwjzgsszJtfsForm", [&](TCustomForm& tiers) {
                host.ExpectDialog("TKxDwjzgsszJtfs_setForm", [&](TCustomForm& tier) {
                    Input::TypeText(FindByPath<TEdit>(&tier, "edtTjfw"), "(D, 1000)");
                    Number(&tier, "edtTcbl")->SetText("10");
                    Ok(&tier);
                });
                FindByPath<TAction>(&tiers, "ListFrame.acAdd")->Execute();
                tiers.SetModalResult(mrCancel);
            });
            Input::Click(FindByPath<TButton>(&dlg, "btnJtfs"));
            // Armed with 1, the very next save fails. The service then forgets the method name, so
            // the repeat goes through to the real service.
            dying->Arm("Add_Dwjzgssz_Item", 1, ranFirst);
            host.ExpectMessage(kServerGone, "新增单位净值公式设置记录", 48);
            Ok(&dlg);
            ASSERT_TRUE(dying->Fired());
            // No modal result means that the editor stayed open, which is what lets the second
            // click repeat the save with the same record ID.
            EXPECT_EQ(dlg.ModalResult(), mrNone);
            Ok(&dlg);
            EXPECT_EQ(dlg.ModalResult(), mrOk);
        });
        Run("acAdd");
        std::vector<std::int64_t> added;
        for (std::int64_t id : ListedIds())
            if (std::find(before.begin(), before.end(), id) == before.end()) added.push_back(id);
        // Exactly one new record: had the repeat stored the setting again after the lost answer,
        // there would be two.
        ASSERT_EQ(added.size(), 1u);
        EXPECT_EQ(StateOf(added[0]), 2);
        TParamDoc doc("<Param/>");
        doc.Set("l_mainid", Variant(added[0]));
        // The status carries the number of tiers, so the repeat has neither lost nor doubled the
        // one entered.
        EXPECT_EQ(CallBusiness(TCallWidth::Wide, "GetJtfsCount_Dwjzgssz", doc.Text()).Status, 1);
    }
}

// Covers verification started from the list, where the to-do route used elsewhere goes through
// Dbsx.
TEST_F(FormulaScenario, VerifyingOneQualifyingRecordOpensTheEditorInVerifyMode) {
    const std::int64_t id = AddSegmented("(D, X)");
    ASSERT_GT(id, 0);
    As("checker");
    Run("acRefresh");
    // Gives the list the array 1, id, so a single record qualifies and the editor opens for it.
    Qualifying({Variant(id)});
    SelectFirstRow();
    // No confirmation and no call from the list: the editor verifies after its own checks.
    host.ExpectDialog(kEditor, [&](TCustomForm& dlg) {
        EXPECT_EQ(dlg.Caption(), "单位净值公式设置－新增复核");
        EXPECT_EQ(FindByPath<TBitBtn>(&dlg, "BBtnOK")->Caption(), "复核");
        Ok(&dlg);
    });
    Run("acVerify");
    EXPECT_EQ(StateOf(id), 1);  // the list reloaded after the verification
}

}  // namespace
