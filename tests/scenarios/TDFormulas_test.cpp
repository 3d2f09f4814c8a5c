// The specific formula settings in the shell on the real service: the list placed through its export,
// the editor driven by its components' names, the checker's verification through dbsx.
#include <sqlite3.h>

#include "DyingService.h"
#include "ScenarioFixture.h"
#include "base/DateTime.h"
#include "base/Numbers.h"
#include "data/DataSet.h"
#include "data/Recordset.h"
#include "host/kxBusiness.h"
#include "kx/ComboBook.h"
#include "kx/ComboBoxValue.h"
#include "kx/DateTexts.h"
#include "kx/DateTimePicker.h"
#include "rx/CurrencyEdit.h"
#include "vcl/ActnList.h"
#include "vcl/ComCtrls.h"
#include "vcl/Input.h"

namespace {

const char* const kEditor = "TFrmTDDwjzgsList_Edit";

// Adds to Scenario a main form that holds the list frame, and a scripted host that answers dialogs
// and message boxes. A test announces a dialog with a callback, executes an action of the frame,
// and the callback then works the editor while it is open.
class SpecificFormulas : public Scenario {
  protected:
    void SetUp() override {
        Scenario::SetUp();
        container.reset(NewComponent<TForm>(nullptr));
        container->SetBounds(0, 0, 1000, 700);
        Application->SetMainForm(container.get());
        container->Show();
    }
    // The container goes before Scenario::TearDown, which resets the shell that loaded the module.
    // Dialogs or messages that were announced and did not appear count as failures through
    // Pending, unexpected events through Problems.
    void TearDown() override {
        frame = nullptr;
        container.reset();
        Application->SetMainForm(nullptr);
        EXPECT_EQ(host.Pending(), 0);
        EXPECT_TRUE(host.Problems().empty()) << host.Problems()[0];
        Scenario::TearDown();
    }
    // The module calls this back with the pointer given to ShowTDDwjzgs, so object must point to a
    // String in UTF-8.
    static bool Params(void* object, WideString& xml) {
        xml = Utf8ToUtf16(*static_cast<String*>(object));
        return true;
    }
    // The list of account set 1001 over the given period, loaded.
    void PlaceList(const String& from = "20250101", const String& to = "20271231") {
        params = "<param ztbh=\"1001\" bdate=\"" + from + "\" edate=\"" + to + "\"/>";
        // The address of params goes to the module. It is a member rather than a local, so the
        // pointer stays good for as long as the frame is in use.
        frame = shell->Module().ShowTDDwjzgs(container.get(), 0, &SpecificFormulas::Params, &params);
        ASSERT_NE(frame, nullptr);
        Action("acRefresh")->Execute();
    }
    // Looks the action up by its component name, since the tests know the module's frame only as a
    // TFrame.
    TBasicAction* Action(const char* name) {
        auto* a = dynamic_cast<TBasicAction*>(frame->FindComponent(name));
        EXPECT_NE(a, nullptr) << name;
        return a;
    }
    // Takes the first tree item whose text matches exactly. Selecting it makes the editor show
    // that formula's parameters, so Param can be used right after this call.
    static void SelectFormula(TCustomForm& form, const String& name) {
        auto* tree = FindByPath<TTreeView>(&form, "tvCXLB");
        for (int i = 0; i < tree->Items()->Count(); ++i)
            if (tree->Items()->Item(i)->Text() == name) return tree->SetSelected(tree->Items()->Item(i));
        ADD_FAILURE() << "no formula " << name;
    }
    // Parameter controls are named kx_1, kx_2 and so on in the order of the formula's parameters.
    // T has to be the control class of that parameter: for 联动收益公式 a date picker, a combo box and a
    // currency edit.
    template <class T>
    static T* Param(TCustomForm& form, int n) {
        return FindByPath<T>(&form, "kx_" + std::to_string(n));
    }
    // A failed status is recorded, but the test goes on. The recordset comes back on its first row
    // when it has rows; it can be null or empty.
    RecordsetPtr Read(const char* method, const String& doc, TCallWidth width = TCallWidth::Text) {
        TBusinessAnswer a = CallBusiness(width, method, doc);
        EXPECT_GE(a.Status, 0) << method << ": " << a.Error;
        RecordsetPtr rs = ResultRecordset(a);
        if (rs && rs->RecordCount() > 0) rs->MoveFirst();
        return rs;
    }
    // The specific settings of account set 1001 with the given formula, newest ID last.
    std::vector<std::int64_t> SettingsOf(const String& formula) {
        std::vector<std::int64_t> ids;
        RecordsetPtr rs = Read("Get_TDDwjzgssz_List", "<param ztbh=\"1001\" flag=\"1\"/>", TCallWidth::Wide);
        // L_DWJZGSID is compared as text with the formula's catalogue ID: 28 is 联动收益公式, 99 the one
        // that a test below adds.
        for (rs->MoveFirst(); !rs->Eof(); rs->MoveNext())
            if (FieldText(*rs, "L_DWJZGSID") == formula) ids.push_back(StrToInt64(FieldText(*rs, "L_ID")));
        // With the IDs in rising order, front() is the demo's setting and back() the one just
        // added.
        std::sort(ids.begin(), ids.end());
        return ids;
    }
    String Stored(std::int64_t id, const String& code) {
        RecordsetPtr rs = Read(
            "Get_TDDWJZGS_CSZ",
            ParamTemplate("<Param ztbh=\"1001\" fjjjdm=\"150001\" l_id=\"%d\" csdm=\"%s\"/>", {id, code}));
        return rs && rs->RecordCount() == 1 ? FieldText(*rs, "vc_csz") : String("<none>");
    }
    // Fetches one setting by ID. The tests follow its state in l_xgbz: 2 after an addition, 3
    // after an edit that still waits for verification, 1 once verified.
    RecordsetPtr View(std::int64_t id) {
        TParamDoc doc("<Params/>");
        doc.Set("ItemID", Variant(id));
        return Read("View_Dwjzgssz_Item", doc.Text(), TCallWidth::Wide);
    }
    // Changes the stored catalogue directly, as an administrator's tool would.
    void Sql(const char* statement) {
        // Opens a connection of its own to the shell's database file and closes it again within
        // the call. sqlite3_exec runs several statements separated by semicolons, which the test
        // with formula 99 uses.
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(DbPath().c_str(), &db), SQLITE_OK);
        char* error = nullptr;
        EXPECT_EQ(sqlite3_exec(db, statement, nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
        // On success error is still null, which sqlite3_free accepts.
        sqlite3_free(error);
        sqlite3_close(db);
    }

    TScriptedHost host;
    ComponentPtr<TForm> container;
    // Not owned here; it belongs to the form it was placed in, so TearDown clears it before the
    // container goes.
    TFrame* frame = nullptr;
    String params;
};

TEST_F(SpecificFormulas, NewWithTheLinkedFormulaAndTheCheckersVerificationThroughDbsx) {
    PlaceList();
    String day;
    // The callback runs later, inside acAdd's Execute below, so everything it captures must still
    // exist then.
    host.ExpectDialog(kEditor, [&](TCustomForm& form) {
        EXPECT_EQ(form.Caption(), "特定单位净值公式设置记录－新增");
        auto* begin = FindByPath<TkxfDateTimePicker>(&form, "dtpBegin");
        // The start date is taken from what the editor offers, not from a clock read here, so the
        // checks below hold on whatever day the test runs.
        day = kxDateToStr(begin->DateTime());
        SelectFormula(form, "联动收益公式");
        // The linked parameters took the start date, the fund code and the yield, and follow them.
        EXPECT_EQ(kxDateToStr(Param<TkxfDateTimePicker>(form, 1)->DateTime()), day);
        EXPECT_EQ(Param<TkxComboBoxValue>(form, 2)->Value(), "150001");
        Input::TypeText(FindByPath<TCurrencyEdit>(&form, "edtYqnhsyl"), "4.5");
        EXPECT_EQ(Param<TCurrencyEdit>(form, 3)->Value(), 4.5);
        Input::Click(FindByPath<TControl>(&form, "BBtnOK"));
    });
    Variant none;
    Action("acAdd")->Execute();
    std::vector<std::int64_t> ids = SettingsOf("28");
    ASSERT_EQ(ids.size(), 2u);  // the demo's and the new one
    const std::int64_t id = ids.back();
    EXPECT_EQ(Stored(id, ":d_clr"), day);
    EXPECT_EQ(Stored(id, ":l_jjdm"), "150001");
    EXPECT_EQ(Stored(id, ":en_yqsy"), "4.5");
    // The stored expression is the catalogue's text with the parameters filled in: the date as
    // yyyymmdd, the fund code in quotes, the yield as a bare number.
    RecordsetPtr rs = View(id);
    EXPECT_EQ(FieldText(*rs, "vc_Expression"), "select jz from nav where d = to_date('" + day +
                                                   "','yyyymmdd') and code = '150001' and sy = 4.5");
    EXPECT_EQ(FieldText(*rs, "l_xgbz"), "2");

    // The checker verifies it in the editor that dbsx opens.
    ASSERT_TRUE(shell->LogIn("checker", kScenarioPassword));
    host.ExpectDialog(kEditor, [&](TCustomForm& form) {
        EXPECT_EQ(form.Caption(), "特定单位净值公式设置－新增复核");
        EXPECT_EQ(FindByPath<TControl>(&form, "BBtnOK")->Caption(), "复核");
        EXPECT_FALSE(FindByPath<TControl>(&form, "pnl1")->Visible());
        EXPECT_EQ(form.Width(), 525);
        EXPECT_TRUE(Param<TkxComboBoxValue>(form, 2)->ReadOnly());
        EXPECT_EQ(Param<TCurrencyEdit>(form, 3)->Value(), 4.5);
        Input::Click(FindByPath<TControl>(&form, "BBtnOK"));
    });
    // The dialog has closed by the time Dbsx returns, so the new state can be read at once:
    // verification takes l_xgbz from 2 to 1.
    EXPECT_TRUE(shell->Module().Dbsx(2, Variant(id), 0, 0));
    EXPECT_EQ(FieldText(*View(id), "l_xgbz"), "1");
}

TEST_F(SpecificFormulas, EditKeepsTheVerifiedValuesWholeUntilTheChangeIsVerified) {
    // This period leaves one row in the list, as asserted below, so the click at a fixed point
    // cannot land on another setting.
    PlaceList("20250101", "20251231");
    const std::int64_t id = SettingsOf("28").front();
    host.ExpectDialog(kEditor, [&](TCustomForm& form) {
        EXPECT_EQ(form.Caption(), "联动收益公式");
        EXPECT_TRUE(FindByPath<TkxComboBook>(&form, "cbzt")->ReadOnly());
        EXPECT_EQ(kxDateToStr(Param<TkxfDateTimePicker>(form, 1)->DateTime()), "20250101");
        EXPECT_EQ(Param<TCurrencyEdit>(form, 3)->Value(), 4.5);
        // In edit mode the linked parameters follow the fields too.
        Input::TypeText(FindByPath<TCurrencyEdit>(&form, "edtYqnhsyl"), "6");
        EXPECT_EQ(Param<TCurrencyEdit>(form, 3)->Value(), 6);
        Input::Click(FindByPath<TControl>(&form, "BBtnOK"));
    });
    auto* rows = dynamic_cast<TDataSet*>(frame->FindComponent("ADODataSet1"));
    ASSERT_NE(rows, nullptr);
    ASSERT_EQ(rows->RecordCount(), 1);
    // A click on the row selects it for the edit action.
    Input::Click(dynamic_cast<TControl*>(frame->FindComponent("DBGridEh1")), 0, 150, 30);
    Action("acEdit")->Execute();
    // While the change is pending, reads return its values: the new yield of 6, and the start date
    // that the edit left alone.
    EXPECT_EQ(Stored(id, ":en_yqsy"), "6");
    EXPECT_EQ(Stored(id, ":d_clr"), "20250101");
    // Withdrawn, the verified values are there as they were.
    TParamDoc doc("<Params/>");
    doc.Set("ItemID", Variant(id));
    ASSERT_FALSE(CallBusiness(TCallWidth::Wide, "Undo_Dwjzgssz_Item", doc.Text()).Failed());
    EXPECT_EQ(Stored(id, ":en_yqsy"), "4.5");
}

TEST_F(SpecificFormulas, AFailedParameterStoreStopsTheSaveAndTheDialogStaysOpen) {
    // A formula whose parameter code the service refuses to store.
    Sql("INSERT INTO formula_catalogue(l_id, l_gslx, vc_name, vc_sql, vc_bz, seq) VALUES(99, 1, "
        "'坏参数公式', 'select '':'' from dual', NULL, 9);"
        "INSERT INTO formula_params(l_formula, seq, l_cslx, vc_csdm, vc_csmc, vc_csnr, l_multi, l_csgs) "
        "VALUES(99, 1, 6, ':', '备注', NULL, 0, 0);");
    PlaceList();
    // The messages are announced inside the callback because the clicks that raise them happen
    // while the dialog is open.
    host.ExpectDialog(kEditor, [&](TCustomForm& form) {
        SelectFormula(form, "坏参数公式");
        Input::TypeText(Param<TEdit>(form, 1), "x");
        host.ExpectMessage("保存特定单位净值公式参数时出错:参数代码不能为空", "提示", 16);
        Input::Click(FindByPath<TControl>(&form, "BBtnOK"));
        // mrNone means that the click did not close the dialog, so the operator can try again.
        EXPECT_EQ(form.ModalResult(), mrNone);
        // A second attempt fetches another ID and fails the same way; then the user gives up.
        host.ExpectMessage("保存特定单位净值公式参数时出错:参数代码不能为空", "提示", 16);
        Input::Click(FindByPath<TControl>(&form, "BBtnOK"));
        form.SetModalResult(mrCancel);
    });
    Action("acAdd")->Execute();
    // The parameters are stored before the setting itself, so neither of the two attempts left a
    // setting behind.
    EXPECT_TRUE(SettingsOf("99").empty());
}

TEST_F(SpecificFormulas, DependentListComesFromTheCataloguesFormOnly) {
    PlaceList();
    host.ExpectDialog(kEditor, [&](TCustomForm& form) {
        SelectFormula(form, "份额折算公式");
        auto* shares = Param<TkxComboBoxValue>(form, 2);
        // The second parameter's list depends on the account set in the first. Dropped down while
        // that is empty, it asks for the account set instead of loading.
        host.ExpectMessage("请先输入账套", "提示", 64);
        shares->SetDroppedDown(true);
        // Closed again so that the next drop-down is a new one and loads the list for the account
        // set chosen in between.
        shares->SetDroppedDown(false);
        Param<TkxComboBook>(form, 1)->SelectByCode("1001");
        shares->SetDroppedDown(true);
        shares->SetDroppedDown(false);
        EXPECT_EQ(shares->Values()->Items(), (std::vector<String>{"150001", "150002"}));
        form.SetModalResult(mrCancel);
    });
    Action("acAdd")->Execute();

    // Any other text is refused, whatever it asks for.
    for (const char* expr :
         {"select vc_name from operators", "分级基金代码(1001) union select 1", "席位代码(1001)"}) {
        // These go straight to the service, past the editor: a whole query, a valid list call with
        // a union behind it, and a call that names a different list. Each must come back as a
        // failure with a text, not as an empty list.
        TBusinessAnswer a =
            CallBusiness(TCallWidth::Text, "Get_TDDWJZGS_CSLB",
                         ParamTemplate("<Param id=\"30\" csdm=\":vc_fjjj\" expr=\"%s\"/>", {expr}));
        EXPECT_TRUE(a.Failed()) << expr;
        EXPECT_FALSE(a.Error.empty());
    }
    // A catalogue entry of a form the service does not read: the panel shows the refusal.
    Sql("UPDATE formula_params SET vc_csnr = 'select fjjjdm from graded_funds where ztbh = :l_ztbh' "
        "WHERE l_formula = 30 AND vc_csdm = ':vc_fjjj'");
    host.ExpectDialog(kEditor, [&](TCustomForm& form) {
        SelectFormula(form, "份额折算公式");
        // The position follows from the changed entry: select fills characters 1 to 6 and is taken
        // as the list name, 7 is the blank, and at 8 stands the f of fjjjdm where the bracket was
        // due.
        const String refusal = "公式目录中参数“:vc_fjjj”的联动列表定义无效：第8个字符处列表名称后应为“(”";
        host.ExpectMessage(refusal, "获取联动列表", 16);  // the account set asks for the list at once
        Param<TkxComboBook>(form, 1)->SelectByCode("1001");
        // The refused list was not kept, so dropping it down asks the service again and brings the
        // same message a second time.
        host.ExpectMessage(refusal, "获取联动列表", 16);
        Param<TkxComboBoxValue>(form, 2)->SetDroppedDown(true);
        EXPECT_EQ(Param<TkxComboBoxValue>(form, 2)->Items()->Count(), 0);
        form.SetModalResult(mrCancel);
    });
    Action("acAdd")->Execute();
}

// The parameter save is a sequence of calls (remove the stored values, store each again, then the
// setting). Wherever the server dies in it, the editor says so in its own message box and stays open,
// and the operator's repeat of the save, once the server is back, leaves the record complete.
class DyingServer : public SpecificFormulas {
  protected:
    // The base has already logged in through the shell's first service. The replacement works on
    // the same database file but needs a login of its own.
    void SetUp() override {
        SpecificFormulas::SetUp();
        auto service = std::make_unique<DyingService>(BusinessService::Open(DbPath()));
        // Taken before the move, after which the shell holds the service; this pointer does not
        // own it.
        dying = service.get();
        shell->UseService(std::move(service));
        ASSERT_TRUE(shell->LogIn("maker", kScenarioPassword));
    }
    // Says where the server dies: at which method, at which of its calls counted from 1 since Arm,
    // and whether that call still did its work. So {"Insert_TDDWJZGS_CSZ", 3, true} stores the
    // third parameter and loses only the answer.
    struct Cut {
        const char* method;
        int occurrence;
        bool ranFirst;
    };
    // The editor's own message for a failed call of each method of the save.
    static void ExpectFailure(TScriptedHost& host, const String& method, const String& title) {
        // Failures of the two parameter calls carry a prefix, a fixed title and icon 16, and title
        // is not used for them. Other methods show the bare server text under the title of the
        // action, with icon 48.
        if (method == "Del_TDDWJZGS_CSZ")
            host.ExpectMessage(String("删除特定单位净值公式参数时出错:") + kServerGone, "提示", 16);
        else if (method == "Insert_TDDWJZGS_CSZ")
            host.ExpectMessage(String("保存特定单位净值公式参数时出错:") + kServerGone, "提示", 16);
        else
            host.ExpectMessage(kServerGone, title, 48);
    }
    DyingService* dying = nullptr;
};

TEST_F(DyingServer, ANewSettingsSaveCutAtAnyCallIsReportedAndTheRepeatCompletesIt) {
    PlaceList();
    // The cuts follow the order of a save: fetch an ID, remove old values, insert three
    // parameters, add the setting.
    const Cut cuts[] = {
        {"Get_TDDWJZGS_ID", 1, false},     {"Get_TDDWJZGS_ID", 1, true},
        {"Del_TDDWJZGS_CSZ", 1, false},    {"Del_TDDWJZGS_CSZ", 1, true},
        {"Insert_TDDWJZGS_CSZ", 1, false}, {"Insert_TDDWJZGS_CSZ", 2, true},
        {"Insert_TDDWJZGS_CSZ", 3, false}, {"Insert_TDDWJZGS_CSZ", 3, true},
        {"Add_TDDwjzgssz_Item", 1, false}, {"Add_TDDwjzgssz_Item", 1, true},
    };
    // Each cut gets a calendar year of its own, 2041 to 2050, because the service refuses
    // overlapping periods for the same account set and fund.
    int year = 2040;
    for (const Cut& cut : cuts) {
        SCOPED_TRACE(String(cut.method) + " " + std::to_string(cut.occurrence) +
                     (cut.ranFirst ? " ran" : ""));
        const std::vector<std::int64_t> before = SettingsOf("28");
        ++year;
        host.ExpectDialog(kEditor, [&](TCustomForm& form) {
            FindByPath<TkxfDateTimePicker>(&form, "dtpBegin")->SetDateTime(EncodeDate(year, 1, 1));
            FindByPath<TkxfDateTimePicker>(&form, "dtpEnd")->SetDateTime(EncodeDate(year, 12, 31));
            SelectFormula(form, "联动收益公式");
            Input::TypeText(FindByPath<TCurrencyEdit>(&form, "edtYqnhsyl"), "4.5");
            // Armed only after the input is complete, so that the calls made while filling in the
            // form do not use up the occurrence.
            dying->Arm(cut.method, cut.occurrence, cut.ranFirst);
            ExpectFailure(host, cut.method, "新增特定单位净值公式设置记录");
            Input::Click(FindByPath<TControl>(&form, "BBtnOK"));
            // Without this check a cut that did not happen would look like a save that simply went
            // well.
            ASSERT_TRUE(dying->Fired());
            EXPECT_EQ(form.ModalResult(), mrNone);  // the dialog keeps the operator's input
            if (String(cut.method) == "Add_TDDwjzgssz_Item" && cut.ranFirst) {
                // The setting was stored and only its answer lost: the repeat, under a new ID, meets it.
                const std::vector<std::int64_t> now = SettingsOf("28");
                ASSERT_EQ(now.size(), before.size() + 1);
                const String period = std::to_string(year) + "-01-01至" + std::to_string(year) + "-12-31";
                host.ExpectMessage("期间" + period + "与账套1001分级基金代码150001的另一条设置ID " +
                                       IntToStr(now.back()) + "（" + period + "）重叠",
                                   "新增特定单位净值公式设置记录", 48);
                // The overlap refusal is the right end here: the first attempt already stored the
                // whole setting, so the operator cancels and the checks after the dialog still
                // find it.
                Input::Click(FindByPath<TControl>(&form, "BBtnOK"));
                form.SetModalResult(mrCancel);
                return;
            }
            Input::Click(FindByPath<TControl>(&form, "BBtnOK"));
            EXPECT_EQ(form.ModalResult(), mrOk);
        });
        Action("acAdd")->Execute();
        const std::vector<std::int64_t> after = SettingsOf("28");
        // Exactly one more setting whichever call was cut: the repeat neither loses the record nor
        // doubles it.
        ASSERT_EQ(after.size(), before.size() + 1);
        const std::int64_t id = after.back();
        const String day = std::to_string(year) + "0101";
        EXPECT_EQ(Stored(id, ":d_clr"), day);
        EXPECT_EQ(Stored(id, ":l_jjdm"), "150001");
        EXPECT_EQ(Stored(id, ":en_yqsy"), "4.5");
        RecordsetPtr rs = View(id);
        EXPECT_EQ(FieldText(*rs, "vc_Expression"), "select jz from nav where d = to_date('" + day +
                                                       "','yyyymmdd') and code = '150001' and sy = 4.5");
        EXPECT_EQ(FieldText(*rs, "l_xgbz"), "2");
    }
}

TEST_F(DyingServer, AnEditsSaveCutAtAnyCallIsReportedAndTheRepeatCompletesThePendingChange) {
    PlaceList("20250101", "20251231");
    const std::int64_t id = SettingsOf("28").front();
    // One click before the loop is enough; the row stays selected for each acEdit below.
    Input::Click(dynamic_cast<TControl*>(frame->FindComponent("DBGridEh1")), 0, 150, 30);
    // An edit keeps the setting's ID, so its save begins with the removal of the old values and no
    // ID is fetched.
    const Cut cuts[] = {
        {"Del_TDDWJZGS_CSZ", 1, false},    {"Del_TDDWJZGS_CSZ", 1, true},
        {"Insert_TDDWJZGS_CSZ", 1, true},  {"Insert_TDDWJZGS_CSZ", 2, false},
        {"Insert_TDDWJZGS_CSZ", 3, true},  {"Edit_TDDwjzgssz_Item", 1, false},
        {"Edit_TDDwjzgssz_Item", 1, true},
    };
    // Raised before each use, so the rounds type 7 to 13 and a value left over from the round
    // before cannot pass for the new one.
    int yield = 6;
    for (const Cut& cut : cuts) {
        SCOPED_TRACE(String(cut.method) + " " + std::to_string(cut.occurrence) +
                     (cut.ranFirst ? " ran" : ""));
        const String value = std::to_string(++yield);
        host.ExpectDialog(kEditor, [&](TCustomForm& form) {
            Input::TypeText(FindByPath<TCurrencyEdit>(&form, "edtYqnhsyl"), value);
            dying->Arm(cut.method, cut.occurrence, cut.ranFirst);
            ExpectFailure(host, cut.method, "修改特定单位净值公式设置记录");
            Input::Click(FindByPath<TControl>(&form, "BBtnOK"));
            ASSERT_TRUE(dying->Fired());
            EXPECT_EQ(form.ModalResult(), mrNone);
            // The repeat succeeds even when the first edit had already run, unlike the repeated
            // addition above: it writes the same setting again and does not collide with itself.
            Input::Click(FindByPath<TControl>(&form, "BBtnOK"));
            EXPECT_EQ(form.ModalResult(), mrOk);
        });
        Action("acEdit")->Execute();
        EXPECT_EQ(Stored(id, ":d_clr"), "20250101");
        EXPECT_EQ(Stored(id, ":l_jjdm"), "150001");
        EXPECT_EQ(Stored(id, ":en_yqsy"), value);
        RecordsetPtr rs = View(id);
        // Still 3 after several edits in a row, as nobody verifies between the rounds.
        EXPECT_EQ(FieldText(*rs, "l_xgbz"), "3");
        EXPECT_EQ(
            FieldText(*rs, "vc_Expression"),
            "select jz from nav where d = to_date('20250101','yyyymmdd') and code = '150001' and sy = " +
                value);
    }
}


// A save cut in its parameters and then given up by the operator changes nothing: the parameter calls
// reach a draft of the record that only the closing edit puts into the setting. So no pending change with
// some of its parameters waits for a checker, and with verification off the live values stay whole.
TEST_F(DyingServer, AnEditsSaveCutInItsParametersAndCancelledLeavesTheSettingAsItWas) {
    PlaceList("20250101", "20251231");
    const std::int64_t id = SettingsOf("28").front();
    Input::Click(dynamic_cast<TControl*>(frame->FindComponent("DBGridEh1")), 0, 150, 30);
    // Read before the first cut; every case must leave exactly this value.
    const String yield = Stored(id, ":en_yqsy");
    const struct {
        bool verify;
        Cut cut;
    } cases[] = {
        {true, {"Del_TDDWJZGS_CSZ", 1, true}},
        {true, {"Insert_TDDWJZGS_CSZ", 2, true}},
        {false, {"Del_TDDWJZGS_CSZ", 1, true}},
        {false, {"Insert_TDDWJZGS_CSZ", 1, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(String(c.verify ? "verify on, " : "verify off, ") + c.cut.method + " " +
                     std::to_string(c.cut.occurrence));
        // The system parameter is switched in the database before the editor opens: 1 turns
        // verification on, 3 turns it off.
        Sql(c.verify ? "UPDATE sys_params SET value = '1' WHERE fund_id = 0 AND name = 'JCSZ_DWJZGSSZSFFH'"
                     : "UPDATE sys_params SET value = '3' WHERE fund_id = 0 AND name = 'JCSZ_DWJZGSSZSFFH'");
        host.ExpectDialog(kEditor, [&](TCustomForm& form) {
            // Differs from the stored yield, so a 9 found afterwards would show that the cancelled
            // save had leaked through.
            Input::TypeText(FindByPath<TCurrencyEdit>(&form, "edtYqnhsyl"), "9");
            dying->Arm(c.cut.method, c.cut.occurrence, c.cut.ranFirst);
            ExpectFailure(host, c.cut.method, "修改特定单位净值公式设置记录");
            Input::Click(FindByPath<TControl>(&form, "BBtnOK"));
            ASSERT_TRUE(dying->Fired());
            form.SetModalResult(mrCancel);
        });
        Action("acEdit")->Execute();
        RecordsetPtr rs = View(id);
        ASSERT_EQ(rs->RecordCount(), 1);
        // A 1 here, not a 3, shows that no pending change was left, even in the cases where the
        // removal or an insert had run.
        EXPECT_EQ(FieldText(*rs, "l_xgbz"), "1");
        EXPECT_EQ(Stored(id, ":d_clr"), "20250101");
        EXPECT_EQ(Stored(id, ":l_jjdm"), "150001");
        EXPECT_EQ(Stored(id, ":en_yqsy"), yield);
    }
    // The next save, whole, starts afresh and stores every parameter.
    Sql("UPDATE sys_params SET value = '1' WHERE fund_id = 0 AND name = 'JCSZ_DWJZGSSZSFFH'");
    // The cancelled saves above were cut at different points, so this one also shows that nothing
    // of their drafts, such as the yield of 9, gets into a later save.
    host.ExpectDialog(kEditor, [&](TCustomForm& form) {
        Input::TypeText(FindByPath<TCurrencyEdit>(&form, "edtYqnhsyl"), "8");
        Input::Click(FindByPath<TControl>(&form, "BBtnOK"));
        EXPECT_EQ(form.ModalResult(), mrOk);
    });
    Action("acEdit")->Execute();
    // Verification was turned on again just before, so the completed save must wait as a pending
    // change.
    EXPECT_EQ(FieldText(*View(id), "l_xgbz"), "3");
    EXPECT_EQ(Stored(id, ":d_clr"), "20250101");
    EXPECT_EQ(Stored(id, ":l_jjdm"), "150001");
    EXPECT_EQ(Stored(id, ":en_yqsy"), "8");
}

}  // namespace
