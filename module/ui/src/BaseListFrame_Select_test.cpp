#include "ui/BaseListFrame_Select.h"

#include <gtest/gtest.h>

#include "data/ADODataSet.h"
#include "data/DataSource.h"
#include "vcl/Forms.h"

namespace {

TEST(MatchCondition, OperatorTable) {
    struct Case {
        const char* value;
        const char* field;
        bool isDate;
        const char* op;
        bool expected;
    };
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
    for (const Case& c : cases)
        EXPECT_EQ(MatchCondition(c.value, c.field, c.isDate, c.op), c.expected)
            << "'" << c.value << "' op " << c.op << " '" << c.field << "'";
}

class PickListTest : public ::testing::Test {
  protected:
    void SetUp() override {
        form.reset(new TForm(nullptr));
        grid = new TDBGridEh(form.get());
        grid->SetParent(form.get());
        state = grid->Columns()->Add();
        state->SetFieldName("state");
        for (auto [key, label] : {std::pair{"0", "未复核"}, {"1", "复核"}, {"2", "新增"}, {"3", "修改"}}) {
            state->KeyList()->Add(key);
            state->PickList()->Add(label);
        }
    }
    ComponentPtr<TForm> form;
    TDBGridEh* grid = nullptr;
    TColumnEh* state = nullptr;
};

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

TEST(KeyInPickListKeys, KeyMustStandAlone) {
    EXPECT_TRUE(KeyInPickListKeys("1", "1;"));
    EXPECT_TRUE(KeyInPickListKeys("1", "0;1;"));
    EXPECT_FALSE(KeyInPickListKeys("11", "1;"));
    EXPECT_FALSE(KeyInPickListKeys("1", "11;"));
    EXPECT_TRUE(KeyInPickListKeys("1", "11;1;"));  // a later standalone occurrence counts
    EXPECT_FALSE(KeyInPickListKeys("1", ""));
}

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
    EXPECT_EQ(deleted, 4);
    std::vector<String> left;
    for (ds->First(); !ds->Eof(); ds->Next()) left.push_back(ds->FieldByName("vc_name")->AsString());
    EXPECT_EQ(left, (std::vector<String>{"a1", "a4"}));

    // Conditions no row meets leave the list empty.
    EXPECT_EQ(FilterRows(grid, ds.get(), {{name, "0", "none", false}}), 2);
    EXPECT_TRUE(ds->IsEmpty());
}

}  // namespace
