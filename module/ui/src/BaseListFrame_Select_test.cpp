/*
 * Checks the grid filter from the bottom up: how one value is compared with one field text, how
 * pick list labels become keys, how failing rows are deleted, and how the find dialog gathers
 * conditions. The upper layers are checked against the lower ones, since several tests build the
 * rows they expect with the one-row comparison and then compare them with what the filter leaves.
 * The dialog tests queue a script that plays the user before they start the search, because the
 * script runs while the dialog is open. Conditions are remembered between showings in an ini file,
 * which each of these tests gets for itself.
 */
#include "ui/BaseListFrame_Select.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "data/ADODataSet.h"
#include "data/DataSource.h"
#include "vcl/Forms.h"

namespace {

// The first argument is the value the user typed, the second the text of the field. Operator 0 is
// equal, 1 not equal, 2 begins with, 3 ends with, 4 contains, 5 does not contain, 6 greater and 7
// less, always read as field against value: with value 9 and field 9.5, operator 6 holds because
// 9.5 > 9. An unknown, empty or non-numeric operator lets the row pass.
TEST(MatchCondition, OperatorTable) {
    struct Case {
        const char* value;
        const char* field;
        bool isDate;
        const char* op;
        bool expected;
    };
    // Each row is value, field, date flag, operator, result. Swapping the first two still compiles
    // but turns the begins, ends, contains and order cases around.
    const Case cases[] = {
        {"abc", "abc", false, "0", true},
        {"abc", "ABC", false, "0", false},   // case counts
        {" abc ", "abc", false, "0", true},  // trimmed
        {"", "", false, "0", true},
        {"", "x", false, "0", false},  // empty value: only empty texts
        {"abc", "abd", false, "1", true},
        {"ab", "abc", false, "2", true},
        {"bc", "abc", false, "2", false},
        {"bc", "abc", false, "3", true},
        {"abcd", "abc", false, "3", false},
        {"b", "abc", false, "4", true},
        {"b", "abc", false, "5", false},
        {"x", "abc", false, "5", true},
        {"10", "9.5", false, "6", false},
        {"9", "9.5", false, "6", true},
        {"9", "abc", false, "6", false},  // no number: false
        {"abc", "9", false, "7", false},
        {"10", "9.5", false, "7", true},
        {"x", "y", false, "99", true},
        {"x", "y", false, "", true},
        {"x", "y", false, "abc", true},
        {"2026-01-02", "20260102", true, "0", true},  // dates compare without "-"
        {"2026-01-02", "2026-01-03", true, "6", true},
        {"", "2026-01-03", true, "0", false},
        {"2026-01-02", "2026-01-02", false, "6", false},
    };
    // The streamed text names the failing row, as a loop would otherwise report the same source
    // position for each case.
    for (const Case& c : cases)
        EXPECT_EQ(MatchCondition(c.value, c.field, c.isDate, c.op), c.expected)
            << "'" << c.value << "' op " << c.op << " '" << c.field << "'";
}

// Gives each test a grid with one column whose stored keys 0 to 3 are shown as labels. The form is
// the only object held by an owning pointer; the grid is created with the form as its owner, so
// the two raw pointers must not be used once the form is gone.
class PickListTest : public ::testing::Test {
  protected:
    void SetUp() override {
        form.reset(new TForm(nullptr));
        grid = new TDBGridEh(form.get());
        grid->SetParent(form.get());
        state = grid->Columns()->Add();
        state->SetFieldName("state");
        // Key and label belong together by position, so both lists must grow in step. Only the
        // first pair names its type; the compiler takes the type of the whole list from it and
        // converts the other braces to it.
        for (auto [key, label] : {std::pair{"0", "未复核"}, {"1", "复核"}, {"2", "新增"}, {"3", "修改"}}) {
            state->KeyList()->Add(key);
            state->PickList()->Add(label);
        }
    }
    ComponentPtr<TForm> form;
    TDBGridEh* grid = nullptr;
    TColumnEh* state = nullptr;
};

// The operator is applied to the labels, and the keys of the labels that pass are joined, each
// followed by a semicolon. Contains 复核 is met by 未复核 and 复核 and gives "0;1;", while equal is met
// by the second alone. No matching label gives an empty string, and an unknown operator gives
// every key.
TEST_F(PickListTest, KeysOfMatchingLabels) {
    struct Case {
        const char* op;
        const char* value;
        const char* keys;
    };
    const Case cases[] = {
        {"4", "复核", "0;1;"}, {"0", "复核", "1;"},    {"1", "复核", "0;2;3;"},
        {"0", "作废", ""},     {"99", "", "0;1;2;3;"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PickListKeys(grid, state, c.op, c.value), c.keys) << c.op << c.value;
}

// A plain search for "1;" would find it at index 1 of "11;", so a hit counts only if it starts the
// list or follows a semicolon. A rejected hit must not end the search, or "11;1;" would fail.
TEST(KeyInPickListKeys, KeyMustStandAlone) {
    EXPECT_TRUE(KeyInPickListKeys("1", "1;"));
    EXPECT_TRUE(KeyInPickListKeys("1", "0;1;"));
    EXPECT_FALSE(KeyInPickListKeys("11", "1;"));
    EXPECT_FALSE(KeyInPickListKeys("1", "11;"));
    EXPECT_TRUE(KeyInPickListKeys("1", "11;1;"));  // a later standalone occurrence counts
    EXPECT_FALSE(KeyInPickListKeys("1", ""));
}

// Both conditions must hold for a row to stay. The state condition is written against the label,
// yet the dataset stores the number, so the filter has to go through the keys.
TEST_F(PickListTest, FilterDeletesFailingRowsAndKeepsTheOthersInOrder) {
    RecordsetPtr rs = Recordset::Create({{"state", ColumnType::Integer}, {"vc_name", ColumnType::WString}});
    const std::pair<int, const char*> rows[] = {{0, "a1"},  {1, "b1"}, {2, "a2"},
                                                {11, "a3"}, {1, "a4"}, {0, "x"}};
    for (auto [s, n] : rows) {
        rs->AddRow();
        rs->SetInt(0, s);
        rs->SetText(1, n);
    }
    rs->MoveFirst();
    ComponentPtr<TADODataSet> ds(new TADODataSet(nullptr));
    ds->SetRecordset(rs);
    TColumnEh* name = grid->Columns()->Add();
    name->SetFieldName("vc_name");
    // State label contains 复核 (keys 0 and 1) and the name begins with "a".
    const int deleted = FilterRows(grid, ds.get(), {{state, "4", "复核", false}, {name, "2", "a", false}});
    // The names drop b1 and x, the state drops a2 with key 2 and a3 with key 11. The last one
    // shows that 11 is not taken for key 1.
    EXPECT_EQ(deleted, 4);
    std::vector<String> left;
    for (ds->First(); !ds->Eof(); ds->Next()) left.push_back(ds->FieldByName("vc_name")->AsString());
    EXPECT_EQ(left, (std::vector<String>{"a1", "a4"}));

    // Conditions no row meets leave the list empty.
    EXPECT_EQ(FilterRows(grid, ds.get(), {{name, "0", "none", false}}), 2);
    EXPECT_TRUE(ds->IsEmpty());
}

// The scan of a text column tests each operator as the one-row test does: texts with blanks around
// them, empty and null cells, the value at the start, the end, the middle and the whole of a text.
TEST_F(PickListTest, TextColumnScanAgreesWithTheOneRowTestForEveryOperator) {
    const char* texts[] = {"abc", " abc", "abc ", "xabc", "abcx", "ab", "", nullptr, " ", "xab cx", "ABC"};
    const char* values[] = {"abc", " ab ", "c", ""};
    const char* ops[] = {"0", "1", "2", "3", "4", "5", "9"};
    for (const char* value : values) {
        for (const char* op : ops) {
            RecordsetPtr rs = Recordset::Create({{"vc_name", ColumnType::WString}});
            std::vector<String> expected;
            for (const char* t : texts) {
                rs->AddRow();
                // A cell that is never set stays null, which is how the null entry of the list
                // gets into the recordset.
                if (t) rs->SetText(0, t);
                // The one-row comparison sees a null cell as an empty text, so null and empty must
                // pass or fail together. The "(null)" marker keeps the two apart in the list of
                // rows left.
                if (MatchCondition(value, t ? t : "", false, op)) expected.push_back(t ? t : "(null)");
            }
            rs->MoveFirst();
            ComponentPtr<TADODataSet> ds(new TADODataSet(nullptr));
            ds->SetRecordset(rs);
            // The columns of earlier rounds stay in the grid. That does no harm here because a
            // condition carries its own column pointer.
            TColumnEh* name = grid->Columns()->Add();
            name->SetFieldName("vc_name");
            FilterRows(grid, ds.get(), {{name, op, value, false}});
            std::vector<String> left;
            // Read from the recordset instead of through field texts, so that a null cell can
            // still be told from an empty one.
            for (rs->MoveFirst(); !rs->Eof(); rs->MoveNext())
                left.push_back(rs->IsNull(0) ? String("(null)") : String(rs->GetText(0)));
            EXPECT_EQ(left, expected) << "op " << op << " value '" << value << "'";
        }
    }
}

// Text columns are scanned straight from the recordset, other fields through their texts; either way
// the rows left, their order in a sorted and filtered view, and the cursor on the first of them are
// what testing each row's field texts gives.
TEST_F(PickListTest, FilterOverASortedFilteredViewMatchesTheRowByRowTest) {
    RecordsetPtr rs = Recordset::Create({{"vc_name", ColumnType::WString},
                                         {"d_date", ColumnType::WString},
                                         {"en_amount", ColumnType::Double}});
    // Remainders by different divisors mix the cases. Row 30 becomes "bond2 ", 2024-04-10 and 4 *
    // 1.5 = 6, which meets all three conditions below: the name ends with 2 once trimmed, the date
    // is later than the bound and 6 is less than 15.
    for (int i = 0; i < 300; ++i) {
        rs->AddRow();
        rs->SetText(0, (i % 3 ? " fund" : "bond") + std::to_string(i % 7) + (i % 5 ? "" : " "));
        rs->SetText(1, "2024-0" + std::to_string(1 + i % 9) + "-1" + std::to_string(i % 10));
        // Every eleventh row, beginning with row 0, keeps a null amount.
        if (i % 11) rs->SetDouble(2, (i % 13) * 1.5);
    }
    rs->MoveFirst();
    ComponentPtr<TADODataSet> ds(new TADODataSet(nullptr));
    ds->SetRecordset(rs);
    // No two rows with the same amount, nulls included, share a date, so the two sort keys fix the
    // order completely and the lists can be compared element by element.
    ds->SetSort("en_amount DESC, d_date");
    ds->SetFilter("en_amount <> 3");
    ds->SetFiltered(true);
    // Adds a column for the field and returns it, as a condition refers to a column and not to a
    // field name.
    auto column = [&](const char* field) {
        TColumnEh* c = grid->Columns()->Add();
        c->SetFieldName(field);
        return c;
    };
    // Each condition is column, operator, value, date flag. The bound 2024-03-00 is no calendar
    // day; as digits, 20240300 lies above every February date and below every March date. The
    // blanks around 15 check that a number is trimmed before it is compared.
    const std::vector<TFindCondition> conditions = {{column("vc_name"), "3", "2", false},
                                                    {column("d_date"), "6", "2024-03-00", true},
                                                    {column("en_amount"), "7", " 15 ", false}};
    std::vector<String> expected;
    int failing = 0;
    // This walk must come before the filter, which deletes the rows it counts. It follows the
    // sorted and filtered view, so rows hidden by the dataset's own filter are neither expected
    // nor counted as failing.
    for (ds->First(); !ds->Eof(); ds->Next()) {
        bool keep = true;
        for (const TFindCondition& c : conditions)
            keep = keep && MatchCondition(c.Value, ds->FieldByName(c.Column->FieldName())->AsString(),
                                          c.IsDate, c.Operator);
        // The three texts joined stand for the row, because the name alone repeats many times.
        const String row = ds->FieldByName("vc_name")->AsString() + "|" +
                           ds->FieldByName("d_date")->AsString() + "|" +
                           ds->FieldByName("en_amount")->AsString();
        if (keep)
            expected.push_back(row);
        else
            ++failing;
    }
    // Makes sure the data yields both kept and failing rows; with either group missing, the
    // comparisons below would prove little.
    ASSERT_GT(expected.size(), 5u);
    ASSERT_GT(failing, 5);
    EXPECT_EQ(FilterRows(grid, ds.get(), conditions), failing);
    // The sort puts amounts from 18 down to 15 ahead of the smaller ones, and none of these is
    // less than 15. The cursor therefore has to move past deleted rows to reach the first one
    // kept.
    EXPECT_EQ(ds->RecNo(), 1);
    EXPECT_FALSE(ds->Bof());  // the view's first row failed: the cursor stands on the new first row
    std::vector<String> left;
    for (ds->First(); !ds->Eof(); ds->Next())
        left.push_back(ds->FieldByName("vc_name")->AsString() + "|" + ds->FieldByName("d_date")->AsString() +
                       "|" + ds->FieldByName("en_amount")->AsString());
    EXPECT_EQ(left, expected);
}

}  // namespace

#include <cstdio>
#include <fstream>

#include "base/IniFile.h"
#include "kx/KxIni.h"
#include "vcl/Input.h"
#include "vcl/TestHost.h"

namespace {

// A list grid over rows with a state (keys with labels), a name, an amount and a date, plus the columns
// that are never offered: hidden, check box, and one whose field the dataset lacks.
class FindDialogTest : public ::testing::Test {
  protected:
    // Builds the chain from recordset to dataset to data source to grid before any column is
    // added, and points the settings at a file of this test's own.
    void SetUp() override {
        // One file per test process: CTest runs the tests of this suite side by side.
        iniPath = ::testing::TempDir() + "find_dialog_" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name() + "_" +
                  std::to_string(getpid()) + ".ini";
        // Every test starts without a settings file, even if an earlier run left one. Tests that
        // want conditions remembered call CreateIni themselves.
        std::remove(iniPath.c_str());
        SetIniFilename(iniPath);
        main.reset(new TForm(nullptr));
        main->SetBounds(0, 0, 800, 600);
        Application->SetMainForm(main.get());
        main->Show();
        RecordsetPtr rs = Recordset::Create({{"state", ColumnType::Integer},
                                             {"vc_name", ColumnType::WString},
                                             {"en_je", ColumnType::Double},
                                             {"d_ksrq", ColumnType::DateTime},
                                             {"l_flag", ColumnType::Integer}});
        const struct {
            int state;
            const char* name;
            double amount;
        } rows[] = {{0, "甲基金", 10}, {1, "乙基金", 200}, {2, "甲乙", 3000}, {11, "丙", 5}};
        for (const auto& r : rows) {
            rs->AddRow();
            rs->SetInt(0, r.state);
            rs->SetText(1, r.name);
            rs->SetDouble(2, r.amount);
            // All rows share one date, so an equality condition on it keeps either all four rows
            // or none.
            rs->SetDate(3, EncodeDate(2026, 1, 2));
            rs->SetInt(4, 1);
        }
        rs->MoveFirst();
        ds.reset(new TADODataSet(nullptr));
        ds->SetRecordset(rs);
        src.reset(new TDataSource(nullptr));
        src->SetDataSet(ds.get());
        grid = new TDBGridEh(main.get());
        grid->SetParent(main.get());
        grid->SetDataSource(src.get());
        auto add = [&](const char* field, const char* title) {
            TColumnEh* c = grid->Columns()->Add();
            c->SetFieldName(field);
            c->Title()->SetCaption(title);
            return c;
        };
        TColumnEh* state = add("state", "状态");
        for (auto [key, label] : {std::pair{"0", "未复核"}, {"1", "复核"}, {"2", "新增"}}) {
            state->KeyList()->Add(key);
            state->PickList()->Add(label);
        }
        add("vc_name", "名称");
        add("en_je", "金额");
        add("d_ksrq", "开始日期");
        // This column repeats a field the dataset has, so its visibility alone can keep it out of
        // the dialog. The next one likewise has a valid field and is ruled out by its check box.
        add("vc_name", "隐藏")->SetVisible(false);
        add("l_flag", "选择")->SetCheckboxes(true);
        add("vc_none", "无字段");
    }
    // The form goes first, and with it the grid it owns, while the data source and dataset the
    // grid is tied to still exist.
    void TearDown() override {
        grid = nullptr;
        main.reset();
        Application->SetMainForm(nullptr);
        SetIniFilename("");
        std::remove(iniPath.c_str());
        // Index 0 is read only when the check fails, since gtest evaluates the streamed text only
        // then; with no problems the list would have no first element.
        EXPECT_TRUE(host.Problems().empty()) << host.Problems()[0];
    }
    // Walks the dataset to its end, so the cursor is no longer on the row where it stood before
    // the call.
    std::vector<String> Names() {
        std::vector<String> out;
        for (ds->First(); !ds->Eof(); ds->Next()) out.push_back(ds->FieldByName("vc_name")->AsString());
        return out;
    }
    // Even an empty file matters: conditions are remembered only if the file already exists. The
    // temporary stream closes at the end of the statement, so the text is on disk before a dialog
    // reads it.
    void CreateIni(const String& text = "") { std::ofstream(iniPath) << text; }

    String iniPath;
    // Declared ahead of the form, dataset and data source, so it is destroyed after them.
    TScriptedHost host;
    ComponentPtr<TForm> main;
    ComponentPtr<TADODataSet> ds;
    ComponentPtr<TDataSource> src;
    TDBGridEh* grid = nullptr;
};

TEST_F(FindDialogTest, OffersUsableColumnsWithTheirKindsAndCancelChangesNothing) {
    // Queued before FindInGrid, which opens the dialog and returns only after the script has
    // closed it with a modal result.
    host.ExpectDialog("TSelectForm", [&](TCustomForm& form) {
        auto& dlg = dynamic_cast<TSelectForm&>(form);
        EXPECT_EQ(dlg.Caption(), "筛选条件设置");
        EXPECT_FALSE(dlg.PanelHead->Visible());
        EXPECT_EQ(dlg.Height(), 150);
        // Looks at the tenth row, which is not shown yet: the column lists are filled for all rows
        // beforehand. Four of the seven grid columns qualify.
        ASSERT_EQ(dlg.zd[9]->Items()->Count(), 4);
        EXPECT_EQ(dlg.zd[0]->Items()->Strings(3), "开始日期");
        EXPECT_EQ(dlg.zd[0]->Value(), "state");
        // A numeric column with a pick list is a string column.
        EXPECT_EQ(dlg.FieldKinds(), (std::vector<String>{"string", "string", "number", "date"}));
        EXPECT_EQ(dlg.tj[0]->Items()->Count(), 7);
        EXPECT_EQ(dlg.tj[0]->Value(), "0");
        EXPECT_TRUE(dlg.Edit[0]->Visible());
        // Choosing another column swaps both the operator list and the editor of that row. Text
        // has seven operators, a number five, so the same position means different things: item 3
        // is operator 6 here but operator 2 for text.
        Input::ChooseItem(dlg.zd[0], 2);
        EXPECT_EQ(dlg.tj[0]->Items()->Count(), 5);
        EXPECT_EQ(dlg.tj[0]->ItemValue(3), "6");
        EXPECT_TRUE(dlg.cEdit[0]->Visible());
        EXPECT_FALSE(dlg.Edit[0]->Visible());
        Input::ChooseItem(dlg.zd[0], 3);
        EXPECT_TRUE(dlg.dEdit[0]->Visible());
        EXPECT_TRUE(dlg.dEdit[0]->ShowCheckbox());
        EXPECT_TRUE(dlg.dEdit[0]->Checked());
        EXPECT_FALSE(dlg.zd[1]->Visible());
        dlg.SetModalResult(mrCancel);
    });
    // Cancel returns false and leaves all four rows in place.
    EXPECT_FALSE(FindInGrid(grid));
    EXPECT_EQ(ds->RecordCount(), 4);
}

TEST_F(FindDialogTest, FiltersByPickListLabelsAndTextAndRemembersTheConditions) {
    CreateIni();
    host.ExpectDialog("TSelectForm", [&](TCustomForm& form) {
        auto& dlg = dynamic_cast<TSelectForm&>(form);
        // Row 1: state label contains 复核 (keys 0 and 1, not 11).
        Input::ChooseItem(dlg.tj[0], 5);
        Input::TypeText(dlg.Edit[0], "复核");
        // Row 2: name begins with 甲.
        const int top = dlg.Top(), height = dlg.Height();
        Input::Click(dlg.ToolButton1);
        EXPECT_EQ(dlg.RowCount(), 2);
        // A new row makes the dialog 30 higher and moves it up by half of that, which keeps its
        // middle where it was.
        EXPECT_EQ(dlg.Height(), height + 30);
        EXPECT_EQ(dlg.Top(), top - 15);
        Input::ChooseItem(dlg.zd[1], 1);
        Input::ChooseItem(dlg.tj[1], 3);
        Input::TypeText(dlg.Edit[1], "甲");
        Input::Click(dlg.BBtnOK);
    });
    EXPECT_TRUE(FindInGrid(grid));
    // The state condition leaves 甲基金 with key 0 and 乙基金 with key 1; the name condition then drops
    // the second. 甲乙 also begins with 甲 but has state 2.
    EXPECT_EQ(Names(), (std::vector<String>{"甲基金"}));

    // Entries are numbered from 1 in the file, while the rows of the dialog count from 0.
    TIniFile ini(iniPath);
    EXPECT_EQ(ini.ReadInteger("LastSelect", "iCount", 0), 2);
    EXPECT_EQ(ini.ReadString("LastSelect", "FieldName1", ""), "state");
    EXPECT_EQ(ini.ReadString("LastSelect", "FieldTJ1", ""), "4");
    EXPECT_EQ(ini.ReadString("LastSelect", "FieldValue1", ""), "复核");
    EXPECT_EQ(ini.ReadString("LastSelect", "FieldName2", ""), "vc_name");
    EXPECT_EQ(ini.ReadString("LastSelect", "FieldTJ2", ""), "2");

    // The next showing offers them again.
    host.ExpectDialog("TSelectForm", [&](TCustomForm& form) {
        auto& dlg = dynamic_cast<TSelectForm&>(form);
        EXPECT_EQ(dlg.RowCount(), 2);
        EXPECT_TRUE(dlg.zd[1]->Visible());
        EXPECT_EQ(dlg.zd[1]->Value(), "vc_name");
        EXPECT_EQ(dlg.tj[1]->Value(), "2");
        EXPECT_EQ(dlg.Edit[1]->Text(), "甲");
        dlg.SetModalResult(mrCancel);
    });
    EXPECT_FALSE(FindInGrid(grid));
}

TEST_F(FindDialogTest, WithoutTheSettingsFileNothingIsRestoredOrCreated) {
    host.ExpectDialog("TSelectForm", [&](TCustomForm& form) {
        auto& dlg = dynamic_cast<TSelectForm&>(form);
        Input::ChooseItem(dlg.zd[0], 2);  // amount greater than 100
        Input::ChooseItem(dlg.tj[0], 3);
        // Of the amounts 10, 200, 3000 and 5 only 3000 is greater than this. The editor shows a
        // thousands separator, which must not get into the comparison.
        dlg.cEdit[0]->SetValue(1000);
        EXPECT_EQ(dlg.cEdit[0]->Text(), "1,000.00");
        // And amount equal to 3000: numbers compare as the field holds them, not as shown.
        Input::Click(dlg.ToolButton1);
        Input::ChooseItem(dlg.zd[1], 2);
        dlg.cEdit[1]->SetValue(3000);
        Input::Click(dlg.BBtnOK);
    });
    EXPECT_TRUE(FindInGrid(grid));
    EXPECT_EQ(Names(), (std::vector<String>{"甲乙"}));
    // Pressing OK did not create the file either, so its absence turns remembering off.
    EXPECT_FALSE(TIniFile::FileExists(iniPath));
}

TEST_F(FindDialogTest, DateConditionsCompareAsDigitsAndAnUncheckedDateIsEmpty) {
    // Runs one whole search with a date condition and the operator the dialog offers by default,
    // which is equal.
    auto dateCondition = [&](TDateTime date, bool checked) {
        host.ExpectDialog("TSelectForm", [&, date, checked](TCustomForm& form) {
            auto& dlg = dynamic_cast<TSelectForm&>(form);
            Input::ChooseItem(dlg.zd[0], 3);
            dlg.dEdit[0]->SetDateTime(date);
            dlg.dEdit[0]->SetChecked(checked);
            Input::Click(dlg.BBtnOK);
        });
        return FindInGrid(grid);
    };
    EXPECT_TRUE(dateCondition(EncodeDate(2026, 1, 2), true));
    EXPECT_EQ(ds->RecordCount(), 4);
    // The unchecked date gives an empty value, and that equals only empty texts. All four rows
    // have a date, so all are deleted, and the search still returns true because OK was pressed.
    EXPECT_TRUE(dateCondition(EncodeDate(2026, 1, 2), false));
    EXPECT_EQ(ds->RecordCount(), 0);
}

TEST_F(FindDialogTest, TenRowsAtMostWhenAddingAndWhenRestoring) {
    // Twelve remembered entries, of which the first names a column that is not offered and the
    // second is empty. The ten left fill the dialog exactly, so entry n lands in row n - 3,
    // counted from 0.
    String text = "[LastSelect]\niCount=12\nFieldName1=vc_none\nFieldName2=\n";
    for (int q = 3; q <= 12; ++q) {
        const String n = std::to_string(q);
        // This entry has no operator, and its value cannot be read as a date. It must still take
        // its row and not stop the entry after it from being restored.
        if (q == 11)
            text += "FieldName11=d_ksrq\nFieldValue11=not a date\n";
        else
            text += "FieldName" + n + "=vc_name\nFieldTJ" + n + "=4\nFieldValue" + n + "=v" + n + "\n";
    }
    CreateIni(text);
    host.ExpectDialog("TSelectForm", [&](TCustomForm& form) {
        auto& dlg = dynamic_cast<TSelectForm&>(form);
        EXPECT_EQ(dlg.RowCount(), 10);
        EXPECT_FALSE(dlg.ToolButton1->Enabled());
        EXPECT_EQ(dlg.Edit[0]->Text(), "v3");  // the unknown and empty names are skipped
        EXPECT_EQ(dlg.tj[0]->Value(), "4");
        EXPECT_EQ(dlg.zd[8]->Value(), "d_ksrq");  // the 11th remembered, 9th restored
        EXPECT_TRUE(dlg.dEdit[8]->Visible());
        EXPECT_EQ(dlg.Edit[9]->Text(), "v12");
        dlg.SetModalResult(mrCancel);
    });
    FindInGrid(grid);

    // The empty file replaces the twelve entries, so the dialog opens with one row. Nine clicks
    // reach the limit of ten, and the other three must change nothing.
    CreateIni();
    host.ExpectDialog("TSelectForm", [&](TCustomForm& form) {
        auto& dlg = dynamic_cast<TSelectForm&>(form);
        for (int i = 0; i < 12; ++i) Input::Click(dlg.ToolButton1);
        EXPECT_EQ(dlg.RowCount(), 10);
        EXPECT_FALSE(dlg.ToolButton1->Enabled());
        dlg.SetModalResult(mrCancel);
    });
    FindInGrid(grid);
}

}  // namespace
