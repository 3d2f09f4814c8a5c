/*
 * Tests the browser form against real list frames, with business answers, account sets and the
 * host session replaced by canned ones. Open builds a new form for a given verification parameter
 * and set of rows, chooses all account sets and then fills the tree, which loads the first list.
 * The tests then act through the form's handlers and check the actions' state, the parameters sent
 * and the number of provider calls. The largest one walks each combination of rights, state,
 * operator and action.
 */
#include "browser/kxDwjzgsSet.h"

#include <gtest/gtest.h>

#include "TestProvider.h"
#include "base/Numbers.h"
#include "base/StrUtils.h"
#include "data/RowsetXml.h"
#include "formula/FormulaScreens.h"
#include "kx/HostData.h"
#include "kx/HostSession.h"
#include "kx/XMLOperator.h"
#include "tdformula/TDFormulaScreens.h"
#include "vcl/Input.h"
#include "vcl/TestHost.h"

namespace {

// Stands in for the host: the operator is 101, and history requests are recorded so that a test
// can compare them.
class TSession : public IHostSession {
  public:
    int FormGrant(HWND) override { return formGrant; }
    int UserID() override { return 101; }
    bool Dictionary(const String&, std::vector<Entry>&, String&) override { return true; }
    TDateTime DatabaseDate() override { return TDateTime(45000); }
    bool ShowHistory(int kind, std::int64_t id) override {
        history.emplace_back(kind, id);
        // True tells HistoryExecute that the view was shown, so no message box comes up.
        return true;
    }
    // 7 combines the rights 1, 2 and 4 used throughout these tests.
    int formGrant = 7;
    std::vector<std::pair<int, std::int64_t>> history;
};

// One list record. The modifier decides whether the record counts as the current operator's: "101"
// is the logged-in one, another text is somebody else.
struct Row {
    int id;
    int book;  // 0: null
    int state;
    const char* modifier;
    const char* code;
};

// The setters below address columns by position, so the column order here has to match the indexes
// 0 to 4.
String Rows(const std::vector<Row>& rows) {
    auto rs = Recordset::Create({{"L_ID", ColumnType::Integer},
                                 {"L_ZTBH", ColumnType::Integer},
                                 {"state", ColumnType::Integer},
                                 {"VC_LLR", ColumnType::WString},
                                 {"VC_FJJJDM", ColumnType::WString}});
    for (const Row& r : rows) {
        rs->AddRow();
        rs->SetInt(0, r.id);
        if (r.book)
            rs->SetInt(1, r.book);
        else
            rs->SetNull(1);
        rs->SetInt(2, r.state);
        rs->SetText(3, r.modifier);
        rs->SetText(4, r.code);
    }
    return WriteRowsetXml(*rs);
}

// The browser on the real lists, with canned business answers, four account sets with the rights
// 7, 1 (edit), 2 (delete) and 4 (verify), and operator 101 logged in.
class Browser : public ::testing::Test {
  protected:
    void SetUp() override {
        // Set 1001 has all three rights and each other set exactly one, so a test can tell which
        // right an action depends on.
        for (auto [code, grant] : {std::pair{"1001", 7}, {"1002", 1}, {"1003", 2}, {"1004", 4}})
            books.AddBook("分级基金", code, String("账套") + code, grant);
        // Installed before a test creates a form, as the form's history and rights rules consult
        // the session.
        SetHostSession(&session);
        RegisterFormulaScreens();
        RegisterTDFormulaScreens();
    }
    void TearDown() override {
        // The form goes first, while the session its handlers may ask is still installed. The
        // message after the final check is only evaluated on failure, when a first problem exists.
        form.reset();
        SetHostSession(nullptr);
        ModuleScreens() = {};
        EXPECT_TRUE(host.Problems().empty()) << host.Problems()[0];
    }
    // Can be called repeatedly in a test. The old form and the old canned answers are dropped
    // first, so the new form sees only the answers given here.
    void Open(const char* verifyParam, const std::vector<Row>& rows = {{11, 1001, 1, "101", "150011"}}) {
        form.reset();
        for (const char* m : {"Get_Account_SysParam", "Get_Dwjzgssz_List", "Get_TDDwjzgssz_List"})
            provider.Forget(m);
        provider.Answer("Get_Account_SysParam", 0, Variant(RowsetOf({"value"}, {{verifyParam}})));
        provider.Answer("Get_Dwjzgssz_List", 0, Variant(Rows(rows)));
        provider.Answer("Get_TDDwjzgssz_List", 0, Variant(Rows(rows)));
        form.reset(NewComponent<TFrmDwjzgsSet>(Application));
        form->Show();
        // Done before the tree is filled: with no account set chosen, GetParams would refuse and
        // the first load would get no parameters.
        form->cbztbh->SelectByCode("1001,1002,1003,1004");
        form->BuildNavigation();
    }
    TYwlbNode* Entry(int i) const { return static_cast<TYwlbNode*>(form->tvYwlb->Items()->Root(i)); }
    TBaseListFrame* List() const { return form->ShownList(); }
    TDataSet* Data() const { return List()->dsData->DataSet(); }
    // Adds one for each matching call, since the comparison yields 0 or 1.
    int Calls(const String& method) const {
        int n = 0;
        for (const auto& c : provider.Calls()) n += c.method == method;
        return n;
    }
    // Later matches overwrite earlier ones, so the most recent call wins; the result is empty if
    // the method was not called.
    String LastParams(const String& method) const {
        String p;
        for (const auto& c : provider.Calls())
            if (c.method == method) p = c.params;
        return p;
    }
    // Makes record recNo the only selected one.
    void SelectOnly(int recNo) {
        // Leaving multi-select mode, moving, and entering it again makes the current record the
        // one selected. Simply moving in multi-select mode is not relied on here.
        List()->SetMultiSelect(false);
        Data()->SetRecNo(recNo);
        List()->SetMultiSelect(true);
    }
    bool Enabled(TCustomAction* a) {
        // Runs the OnUpdate handler first; otherwise Enabled would report the state from an
        // earlier situation.
        a->Update();
        return a->Enabled();
    }

    // Members are destroyed in reverse order, so the form, declared last, goes before the session,
    // the account sets and the provider it uses.
    TScriptedHost host;
    TTestProvider provider;
    TStaticHostData books;
    THostDataScope scope{&books};
    TSession session;
    ComponentPtr<TFrmDwjzgsSet> form;
};

TEST_F(Browser, CreationWithAndWithoutVerification) {
    struct Case {
        const char* param;
        bool on;
    };
    // "x" is not a number and must act like the default 3, with verification off. "0" and "1" both
    // switch it on.
    for (Case c : {Case{"1", true}, Case{"3", false}, Case{"x", false}, Case{"0", true}}) {
        SCOPED_TRACE(c.param);
        Open(c.param);
        EXPECT_EQ(form->IsVerifyEnabled(), c.on);
        EXPECT_EQ(form->btnVerify->Visible(), c.on);
        EXPECT_EQ(form->btnUndo->Visible(), c.on);
        EXPECT_EQ(form->btn3->Visible(), c.on);
        EXPECT_EQ(form->tbHint->Visible(), c.on);
        EXPECT_EQ(List()->VerifyEnabled(), c.on);
        EXPECT_EQ(form->Panel3->Height(), form->ToolBar1->Height() - 2);
    }
    // The tool bar: buttons and separators in order, with their captions and images.
    const std::vector<std::pair<String, int>> bar = {{"查看", 17}, {"-", -1},    {"新建", 15}, {"编辑", 8},
                                                     {"复制", 4},  {"删除", 0},  {"-", -1},    {"复核", 1},
                                                     {"撤回", 2},  {"-", -1},    {"刷新", 20}, {"-", -1},
                                                     {"导出", 9},  {"打印", 19}, {"-", -1},    {"关闭", 3}};
    ASSERT_EQ(form->ToolBar1->ButtonCount(), static_cast<int>(bar.size()));
    for (int i = 0; i < form->ToolBar1->ButtonCount(); ++i) {
        TToolButton* b = form->ToolBar1->Buttons(i);
        SCOPED_TRACE(b->Name());
        // An image of -1 in the table marks a separator, for which only the style is compared.
        if (bar[i].second < 0) {
            EXPECT_EQ(b->Style(), tbsSeparator);
        } else {
            EXPECT_EQ(b->Caption(), bar[i].first);
            EXPECT_EQ(b->ImageIndex(), bar[i].second);
        }
    }
    EXPECT_EQ(form->actReportPrint->Hint(), "打印|打印预览");
    EXPECT_EQ(form->actExportExcel->Hint(), "导出|导出到Excel文件");
    // With no print action from the list, the button must keep the one made in FormCreate.
    EXPECT_EQ(form->btnPrint->Action(), form->actReportPrint);  // the lists publish no print action
}

// Covers both halves of ShowEntry: a list frame is created once and kept, while its data is loaded
// on each selection.
TEST_F(Browser, EntriesCreateTheirListsOnceAndReloadOnEverySelection) {
    Open("1");
    ASSERT_EQ(form->tvYwlb->Items()->RootCount(), 2);
    EXPECT_EQ(Entry(0)->Text(), "单位净值公式");
    EXPECT_EQ(Entry(1)->Text(), "特定单位净值公式");
    EXPECT_EQ(form->SelectedEntry(), Entry(0));
    TBaseListFrame* first = List();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->Parent(), form.get());
    EXPECT_EQ(first->Owner(), form.get());
    EXPECT_EQ(form->btnAdd->Style(), tbsDropDown);
    EXPECT_EQ(form->btnAdd->DropdownMenu(), form->pmPlxj);
    EXPECT_EQ(form->BtnOpen->Action(), first->acOpen);
    EXPECT_EQ(form->btnVerify->Action(), first->acVerify);
    EXPECT_NE(form->MIPlxj->Action(), nullptr);
    // Shows that the first entry was already the selection when its list asked for parameters.
    EXPECT_NE(LastParams("Get_Dwjzgssz_List").find("ywlb=\"1\""), String::npos);

    form->tvYwlb->SetSelected(Entry(1));
    TBaseListFrame* second = List();
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    EXPECT_EQ(form->btnAdd->Style(), tbsButton);
    // The first entry had put a menu on this same button, so this checks that switching takes it
    // away.
    EXPECT_EQ(form->btnAdd->DropdownMenu(), nullptr);
    EXPECT_TRUE(form->btnCopy->Visible());
    EXPECT_EQ(form->btnEdit->Action(), second->acEdit);
    EXPECT_NE(LastParams("Get_TDDwjzgssz_List").find("ywlb=\"2\""), String::npos);

    const int loads = Calls("Get_Dwjzgssz_List");
    form->tvYwlb->SetSelected(Entry(0));
    EXPECT_EQ(List(), first);  // kept, reloaded
    // Exactly one more load: coming back must neither skip the refresh nor run it twice.
    EXPECT_EQ(Calls("Get_Dwjzgssz_List"), loads + 1);
    EXPECT_EQ(form->btnEdit->Action(), first->acEdit);
}

TEST_F(Browser, ParameterDocumentAndAccountSetMessage) {
    Open("1");
    // Changed from its start value so that flag="1" in the document can only come from the box.
    form->chkshowall->SetChecked(true);
    WideString xml;
    ASSERT_TRUE(form->GetParams(xml));
    TXMLOperator doc(xml);
    EXPECT_EQ(VarToStr(doc.GetElementAttr("", "ztbh")), "1001,1002,1003,1004");
    EXPECT_EQ(VarToStr(doc.GetElementAttr("", "verify")), "1");
    EXPECT_EQ(VarToStr(doc.GetElementAttr("", "flag")), "1");
    EXPECT_EQ(VarToStr(doc.GetElementAttr("", "ywlb")), "1");
    EXPECT_EQ(VarToStr(doc.GetElementAttr("", "Fhzt")), "0");
    EXPECT_FALSE(doc.GetElementAttr("", "bdate").IsNull());

    // Another first parameter changes nothing; 9999 selects the code.
    form->Perform(kHostMsgAccountSet, 1, 1002);
    EXPECT_EQ(form->cbztbh->SelectedCode(), "1001,1002,1003,1004");
    form->MISingleClick(nullptr);
    EXPECT_EQ(form->MISingle->Caption(), "√单选");
    EXPECT_EQ(form->MIMulti->Caption(), "  多选");
    EXPECT_FALSE(form->cbztbh->MultiSelect());
    const int loads = Calls("Get_Dwjzgssz_List");
    // Sent in single mode, so code 1002 replaces the earlier choice.
    form->Perform(kHostMsgAccountSet, kAccountSetChosen, 1002);
    EXPECT_EQ(form->cbztbh->SelectedCode(), "1002");
    EXPECT_GT(Calls("Get_Dwjzgssz_List"), loads);  // the picker's change reloads the list
    EXPECT_NE(LastParams("Get_Dwjzgssz_List").find("ztbh=\"1002\""), String::npos);
    form->MIMultiClick(nullptr);
    EXPECT_EQ(form->MIMulti->Caption(), "√多选");
    EXPECT_TRUE(form->cbztbh->MultiSelect());

    // Without an account set the lists get no document.
    form->cbztbh->SelectByCode("");
    xml.clear();
    EXPECT_FALSE(form->GetParams(xml));
}

TEST_F(Browser, FundCodeFilterMatchesTheTypedText) {
    // The quote in the typed text is doubled so that it stays inside the filter's string literal.
    EXPECT_EQ(TFrmDwjzgsSet::FundCodeFilter("O'B"), "VC_FJJJDM like  '%O''B%'");
    EXPECT_EQ(TFrmDwjzgsSet::FundCodeFilter(""), "");
    // Each pattern character occurs in a single code. If "_" worked as a wildcard, it would match
    // all six rows instead of only "1_2".
    Open("1", {{1, 1001, 1, "102", "O'B1"},
               {2, 1001, 1, "102", "150%"},
               {3, 1001, 1, "102", "1502"},
               {4, 1001, 1, "102", "1_2"},
               {5, 1001, 1, "102", "1*2"},
               {6, 1001, 1, "102", "1X2"}});
    ASSERT_EQ(Data()->RecordCount(), 6);
    const int loads = Calls("Get_Dwjzgssz_List");
    struct Case {
        const char* text;
        int rows;
    };
    // "15" finds "150%" and "1502", hence 2; empty text brings back all 6.
    for (Case c : {Case{"O'B", 1}, {"%", 1}, {"_", 1}, {"*", 1}, {"15", 2}, {"", 6}}) {
        SCOPED_TRACE(c.text);
        // One record is selected before each edit, so that the count of 0 afterwards proves the
        // filter change cleared it.
        SelectOnly(1);
        EXPECT_EQ(List()->SelectionCount(), 1);
        form->edtJjdm->SetText(c.text);
        EXPECT_EQ(Data()->RecordCount(), c.rows);
        EXPECT_EQ(List()->SelectionCount(), 0);
    }
    // An unchanged count shows that filtering worked on loaded rows without a new request.
    EXPECT_EQ(Calls("Get_Dwjzgssz_List"), loads);  // the loaded rows only
}

// Rights x state x operator x action, with verification on and off, through the browser's handler
// and the update rules: each record is the only selected one in turn.
TEST_F(Browser, QualifyingSelectionAndUpdateRules) {
    // Four account sets, six states and two makers give 48 rows. Ids run from 1 in insertion
    // order, so the row at index r has id and record number r + 1.
    std::vector<Row> rows;
    const int bookOf[] = {1001, 1002, 1003, 1004};
    const int rightsOf[] = {7, 1, 2, 4};
    int id = 0;
    for (int b = 0; b < 4; ++b)
        for (int state = 0; state <= 5; ++state)
            for (const char* maker : {"101", "102"}) rows.push_back({++id, bookOf[b], state, maker, "1500"});
    // The expected behaviour of one action, written separately from the code under test.
    struct Rule {
        const char* act;
        int right;           // 0: none needed
        const char* states;  // workflow on: states 0..5 that qualify
        int maker;           // workflow on: 1 the current operator made it, 2 another one did, 0 any
        bool off;            // workflow off: whether the right is enough (else never)
    };
    // Each letter position is a state: "--TTT-" qualifies in states 2, 3 and 4. Undo wants the
    // operator's own record, verify somebody else's, and "print" stands for an action that never
    // qualifies.
    const Rule rules[] = {{"edit", 1, "TTTT--", 0, true},  {"delete", 2, "-T----", 0, true},
                          {"undo", 1, "--TTT-", 1, false}, {"verify", 4, "--TTT-", 2, false},
                          {"copy", 0, "-TTT--", 0, true},  {"print", 0, "------", 0, false}};
    for (bool on : {true, false}) {
        Open(on ? "1" : "3", rows);
        ASSERT_EQ(Data()->RecordCount(), static_cast<int>(rows.size()));
        for (std::size_t r = 0; r < rows.size(); ++r) {
            const Row& row = rows[r];
            SelectOnly(static_cast<int>(r) + 1);
            // Set 1003 gives index 2 and so the rights 2, matching the grants in SetUp.
            const int rights = rightsOf[(row.book - 1001)];
            const bool mine = String(row.modifier) == "101";
            for (const Rule& rule : rules) {
                SCOPED_TRACE(String(rule.act) + (on ? " on" : " off") + " rights " + IntToStr(rights) +
                             " state " + IntToStr(row.state) + (mine ? " mine" : " other's"));
                const bool right = rule.right == 0 || (rights & rule.right);
                // For undo in state 2 with rights 7, a record made by 101 qualifies and one made
                // by 102 does not. With verification off, the right and the rule's last field
                // decide alone.
                bool expected = right && (on ? rule.states[row.state] == 'T' &&
                                                   (rule.maker == 0 || (rule.maker == 1) == mine)
                                             : rule.off);
                // Action names must work in either case, as Qualifying lowers them first.
                for (String act : {String(rule.act), UpperCase(rule.act)}) {
                    Variant q;
                    form->MultiSelectAction(List(), q, act);
                    ASSERT_EQ(!q.IsNull(), expected);
                    if (expected) {
                        // The count comes first, then the id of the one selected record.
                        EXPECT_EQ(q[0].AsInteger(), 1);
                        EXPECT_EQ(q[1].AsInteger(), row.id);
                    }
                }
                // Another frame, or no rows, is never answered.
                Variant other;
                // The form is not the list on display, so it must get null even when the record
                // itself qualifies.
                form->MultiSelectAction(form.get(), other, rule.act);
                EXPECT_TRUE(other.IsNull());
            }
            // The buttons follow the same rules (copy also needs the add right on the picker's sets).
            const bool del = rights & 2 && (!on || row.state == 1);
            EXPECT_EQ(Enabled(List()->acDel), del);
            const bool edit = rights & 1 && (!on || row.state <= 3);
            EXPECT_EQ(Enabled(List()->acEdit), edit);
            // With verification off, WireList leaves these two actions without the form's update
            // handlers, so there is nothing to check.
            if (on) {
                EXPECT_EQ(Enabled(List()->acVerify), rights & 4 && !mine && row.state >= 2 && row.state <= 4);
                EXPECT_EQ(Enabled(List()->acUndo), rights & 1 && mine && row.state >= 2 && row.state <= 4);
            }
        }
    }
}

// Compares the limits passed to Qualifying: a second selected record disables editing and opening
// but leaves deletion enabled.
TEST_F(Browser, EditNeedsExactlyOneQualifyingRecordWhileDeleteTakesMany) {
    Open("1", {{1, 1001, 1, "102", "1500"}, {2, 1001, 1, "102", "1501"}, {3, 1001, 5, "102", "1502"}});
    SelectOnly(1);
    EXPECT_TRUE(Enabled(List()->acEdit));
    EXPECT_TRUE(Enabled(List()->acOpen));
    // A click in the second record's check box adds it.
    TDBGridEh* grid = List()->DBGridEh1;
    const int select = grid->Columns()->FindColumnByName("_Select")->Index();
    // Mouse coordinates count the indicator column and column indexes do not, so it has to be
    // subtracted when it is shown.
    const int offset = (grid->Options() & dgIndicator) ? 1 : 0;
    TPoint p{-1, -1};
    // Probes downwards for the row that shows record 2. Row 0 is skipped as the title, and the
    // extra 2 moves the point off the row's edge.
    for (int y = 0; y < grid->Height() && p.Y < 0; ++y) {
        TGridCoord c = grid->MouseCoord(grid->IndicatorWidth() + 1, y);
        if (c.Y > 0 && grid->RecNoOfRow(c.Y) == 2) p.Y = y + 2;
    }
    // Uses the height found above to look for the check box column. If either search fails, the
    // coordinate stays -1 and the assertions below stop the test.
    for (int x = 0; x < grid->Width() && p.X < 0; ++x)
        if (grid->MouseCoord(x, p.Y).X - offset == select) p.X = x + 2;
    ASSERT_GE(p.X, 0);
    ASSERT_GE(p.Y, 0);
    // A real press and release, so that the selection changes through the grid itself and not
    // through a test shortcut.
    Input::MouseDown(grid, TMouseButton::mbLeft, 0, p.X, p.Y);
    Input::MouseUp(grid, TMouseButton::mbLeft, 0, p.X, p.Y);
    Variant both;
    ASSERT_EQ(List()->SelectionCount(), 2);
    form->MultiSelectAction(List(), both, "delete");
    ASSERT_TRUE(both.IsArray());
    // The array holds 2 and then two ids, so its highest index is 2.
    EXPECT_EQ(both[0].AsInteger(), 2);
    EXPECT_EQ(both.HighBound(), 2);
    EXPECT_FALSE(Enabled(List()->acEdit));
    EXPECT_FALSE(Enabled(List()->acOpen));
    EXPECT_TRUE(Enabled(List()->acDel));
}

TEST_F(Browser, HistoryInEachListsContextMenuAsksTheHostForTheCurrentRecordAndItsKind) {
    Open("1", {{11, 1001, 1, "101", "150011"}, {12, 1002, 2, "102", "150012"}});
    // Both lists are visited because each has its own menu item, while the action behind them is
    // shared.
    for (int entry : {0, 1}) {
        form->tvYwlb->SetSelected(Entry(entry));
        auto* item = dynamic_cast<TMenuItem*>(List()->FindComponent("MIHistory"));
        ASSERT_NE(item, nullptr) << entry;
        EXPECT_EQ(item->GetParentMenu(), List()->PopupMenu1);
        // Record 2 has id 12, the id expected from both lists below.
        Data()->SetRecNo(2);
        // Opening the menu brings the item up to date; its enabled state is checked before the
        // click.
        List()->PopupMenu1->Popup(0, 0);
        EXPECT_EQ(item->Caption(), "查看历史");
        ASSERT_TRUE(item->Enabled());
        item->Click();
    }
    // The same id under kinds 1 and 2 shows that the kind follows the selected entry.
    EXPECT_EQ(session.history, (std::vector<std::pair<int, std::int64_t>>{{1, 12}, {2, 12}}));
    // Without rows there is nothing to ask for.
    Open("1", {});
    auto* item = dynamic_cast<TMenuItem*>(List()->FindComponent("MIHistory"));
    ASSERT_NE(item, nullptr);
    List()->PopupMenu1->Popup(0, 0);
    EXPECT_FALSE(item->Enabled());
}

}  // namespace
