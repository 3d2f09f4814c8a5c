#include "data/DataSet.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "DataSetTestRows.h"
#include "base/Exceptions.h"
#include "data/ADODataSet.h"

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

std::vector<int> Ids(TDataSet& ds) {
    std::vector<int> ids;
    for (ds.First(); !ds.Eof(); ds.Next()) ids.push_back(ds.FieldByName("L_ID")->AsInteger());
    return ids;
}

struct Position {
    int recNo;
    bool bof;
    bool eof;
    friend bool operator==(const Position&, const Position&) = default;
    friend std::ostream& operator<<(std::ostream& os, const Position& p) {
        return os << "{RecNo " << p.recNo << (p.bof ? " Bof" : "") << (p.eof ? " Eof" : "") << "}";
    }
};

Position At(const TDataSet& ds) {
    return {ds.RecNo(), ds.Bof(), ds.Eof()};
}

TEST(DataSetNavigation, EmptyDatasetIsAtBothEnds) {
    TADODataSet ds(nullptr);
    ds.SetRecordset(NumberedRows(0));
    ASSERT_TRUE(ds.Active());
    EXPECT_TRUE(ds.IsEmpty());
    EXPECT_EQ(ds.RecordCount(), 0);
    EXPECT_EQ(At(ds), (Position{0, true, true}));
    ds.First();
    EXPECT_EQ(At(ds), (Position{0, true, true}));
    ds.Last();
    EXPECT_EQ(At(ds), (Position{0, true, true}));
    EXPECT_EQ(ds.MoveBy(3), 0);
    ds.Prior();
    ds.SetRecNo(1);
    EXPECT_EQ(At(ds), (Position{0, true, true}));
    EXPECT_TRUE(ds.Bookmark().IsNull());
    EXPECT_THROW(ds.Delete(), EDatabaseError);
    EXPECT_TRUE(ds.FieldByName("VC_MC")->IsNull());
}

TEST(DataSetNavigation, OneRecord) {
    TADODataSet ds(nullptr);
    ds.SetRecordset(NumberedRows(1));
    EXPECT_EQ(At(ds), (Position{1, true, false}));
    ds.Next();
    EXPECT_EQ(At(ds), (Position{1, false, true}));
    EXPECT_EQ(ds.FieldByName("L_ID")->AsInteger(), 1);  // Eof stays on the last record
    ds.Prior();
    EXPECT_EQ(At(ds), (Position{1, true, false}));
    ds.Last();
    EXPECT_EQ(At(ds), (Position{1, false, true}));
}

TEST(DataSetNavigation, MovesSetTheEndFlagsAsTheyGo) {
    TADODataSet ds(nullptr);
    ds.SetRecordset(NumberedRows(5));
    ds.Next();
    EXPECT_EQ(At(ds), (Position{2, false, false}));
    ds.Last();
    EXPECT_EQ(At(ds), (Position{5, false, true}));
    ds.Next();  // already at Eof: nothing moves
    EXPECT_EQ(At(ds), (Position{5, false, true}));
    ds.Prior();
    EXPECT_EQ(At(ds), (Position{4, false, false}));
    EXPECT_EQ(ds.MoveBy(10), 1);
    EXPECT_EQ(At(ds), (Position{5, false, true}));
    EXPECT_EQ(ds.MoveBy(-10), -4);
    EXPECT_EQ(At(ds), (Position{1, true, false}));
    ds.SetRecNo(3);
    EXPECT_EQ(At(ds), (Position{3, false, false}));
    ds.SetRecNo(99);
    EXPECT_EQ(ds.RecNo(), 5);
    ds.SetRecNo(0);
    EXPECT_EQ(ds.RecNo(), 1);
    EXPECT_THAT(Ids(ds), ElementsAre(1, 2, 3, 4, 5));
}

TEST(DataSetNavigation, ClosedDatasetRefusesMoves) {
    TADODataSet ds(nullptr);
    ds.SetName("ADODataSet1");
    EXPECT_FALSE(ds.Active());
    EXPECT_EQ(ds.State(), dsInactive);
    EXPECT_EQ(ds.RecNo(), 0);
    try {
        ds.First();
        FAIL() << "expected EDatabaseError";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), "ADODataSet1: Cannot perform this operation on a closed dataset");
    }
    EXPECT_THROW(ds.Open(), EDatabaseError);  // no recordset
    ds.SetRecordset(NumberedRows(2));
    EXPECT_EQ(ds.State(), dsBrowse);
    ds.Close();
    EXPECT_EQ(ds.FieldCount(), 0);
    ds.Open();  // reopens on the same rows
    EXPECT_EQ(ds.RecordCount(), 2);
}

struct DeleteCase {
    int rows;
    int deleteAt;
    int recNoAfter;
    int idAfter;
};

TEST(DataSetDelete, CursorStandsOnTheFollowingRecordOrTheNewLast) {
    const std::vector<DeleteCase> cases = {
        {5, 3, 3, 4},                // middle
        {5, 1, 1, 2},                // first
        {5, 5, 4, 4},                // last
        {2, 2, 1, 1}, {1, 1, 0, 0},  // the only one
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.rows << " rows, delete " << c.deleteAt);
        TADODataSet ds(nullptr);
        ds.SetRecordset(NumberedRows(c.rows));
        ds.SetRecNo(c.deleteAt);
        ds.Delete();
        EXPECT_EQ(ds.RecordCount(), c.rows - 1);
        EXPECT_EQ(ds.RecNo(), c.recNoAfter);
        EXPECT_EQ(ds.FieldByName("L_ID")->AsInteger(), c.idAfter);
        EXPECT_EQ(ds.Bof(), c.rows == 1);
        EXPECT_EQ(ds.Eof(), c.rows == 1);
    }
}

// The grid filter walks from the last record backwards, deleting the records that fail.
void DeleteWalkingBackwards(TDataSet& ds, const std::function<bool(int)>& keep) {
    ds.Last();
    while (!ds.Bof()) {
        if (keep(ds.FieldByName("L_ID")->AsInteger()))
            ds.Prior();
        else
            ds.Delete();
    }
}

TEST(DataSetDelete, WalkingBackwardsDeletesExactlyTheFailingRecords) {
    struct Case {
        const char* name;
        std::function<bool(int)> keep;
        std::vector<int> left;
    };
    const std::vector<Case> cases = {
        {"odd ids", [](int id) { return id % 2 == 1; }, {1, 3, 5, 7}},
        {"first and last fail", [](int id) { return id != 1 && id != 8; }, {2, 3, 4, 5, 6, 7}},
        {"keep all", [](int) { return true; }, {1, 2, 3, 4, 5, 6, 7, 8}},
        {"keep none", [](int) { return false; }, {}},
        {"only the first", [](int id) { return id == 1; }, {1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TADODataSet ds(nullptr);
        ds.SetRecordset(NumberedRows(8));
        DeleteWalkingBackwards(ds, c.keep);
        EXPECT_EQ(Ids(ds), c.left);
        EXPECT_EQ(ds.RecordCount(), static_cast<int>(c.left.size()));
    }
}

class DataSetLocate : public ::testing::Test {
  protected:
    void SetUp() override {
        ColumnInfo hidden = Col("L_HIDE", ColumnType::Integer);
        hidden.Hidden = true;
        ds.SetRecordset(MakeRows({Col("L_ID", ColumnType::Integer), Col("L_ZTBH", ColumnType::Integer),
                                  Col("VC_MC", ColumnType::WString), hidden},
                                 {{1, 10, "Alpha", 100},
                                  {2, 10, "beta", 200},
                                  {3, 20, "Beta", 300},
                                  {4, 20, Variant::Null(), 400},
                                  {5, 30, "Betamax", 500}}));
        ds.SetRecNo(2);
    }
    int Id() { return ds.FieldByName("L_ID")->AsInteger(); }
    TADODataSet ds{nullptr};
};

TEST_F(DataSetLocate, SingleAndMultipleFields) {
    EXPECT_TRUE(ds.Locate("L_ID", 4));
    EXPECT_EQ(Id(), 4);
    EXPECT_TRUE(ds.Locate("l_ztbh;L_ID", Variant::ArrayOf({20, 3})));
    EXPECT_EQ(Id(), 3);
    EXPECT_TRUE(ds.Locate("L_ID", Variant::ArrayOf({5})));
    EXPECT_EQ(Id(), 5);
    EXPECT_TRUE(ds.Locate("L_ID", "1"));  // a number text matches the number
    EXPECT_EQ(Id(), 1);
    EXPECT_TRUE(ds.Locate("VC_MC", Variant::Null()));
    EXPECT_EQ(Id(), 4);
    EXPECT_TRUE(ds.Locate("L_HIDE", 300));  // hidden columns are searchable
    EXPECT_EQ(Id(), 3);
    EXPECT_FALSE(ds.Eof());
}

TEST_F(DataSetLocate, TextOptions) {
    struct Case {
        const char* key;
        TLocateOptions options;
        int id;  // 0: not found
    };
    const std::vector<Case> cases = {
        {"Beta", 0, 3},
        {"BETA", 0, 0},
        {"BETA", loCaseInsensitive, 2},
        {"Bet", 0, 0},
        {"Bet", loPartialKey, 3},
        {"bet", loPartialKey, 2},
        {"BETAM", loPartialKey | loCaseInsensitive, 5},
        {"Betamaxx", loPartialKey, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.key << " options " << c.options);
        ds.SetRecNo(1);
        EXPECT_EQ(ds.Locate("VC_MC", c.key, c.options), c.id != 0);
        EXPECT_EQ(Id(), c.id != 0 ? c.id : 1);
    }
}

TEST_F(DataSetLocate, NoMatchLeavesTheCursorAndBadArgumentsRaise) {
    EXPECT_FALSE(ds.Locate("L_ID", 99));
    EXPECT_FALSE(ds.Locate("L_ZTBH;L_ID", Variant::ArrayOf({10, 3})));
    EXPECT_EQ(ds.RecNo(), 2);
    EXPECT_THROW(ds.Locate("L_ZTBH;L_ID", 10), EDatabaseError);
    EXPECT_THROW(ds.Locate("NOPE", 1), EDatabaseError);
    EXPECT_EQ(ds.RecNo(), 2);
}

TEST_F(DataSetLocate, FollowsTheFilterAndSortOfTheView) {
    ds.SetFilter("L_ZTBH >= 20");
    ds.SetFiltered(true);
    ds.SetSort("L_ID DESC");
    EXPECT_FALSE(ds.Locate("L_ID", 1));  // filtered out
    EXPECT_TRUE(ds.Locate("L_ZTBH", 20));
    EXPECT_EQ(Id(), 4);  // the first of ids 3 and 4 in descending order
    EXPECT_EQ(ds.RecNo(), 2);
}

TEST(DataSetFields, LookupsIgnoreCaseAndMissingNamesRaise) {
    TADODataSet ds(nullptr);
    ds.SetRecordset(NumberedRows(1));
    EXPECT_EQ(ds.FieldByName("vc_mc"), ds.FindField("VC_MC"));
    EXPECT_EQ(ds.FindField("vc_none"), nullptr);
    try {
        ds.FieldByName("vc_none");
        FAIL() << "expected EDatabaseError";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), "Field 'vc_none' not found");
    }
    ds.SetName("ADODataSet1");
    try {
        ds.FieldByName("vc_none");
        FAIL() << "expected EDatabaseError";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), "ADODataSet1: Field 'vc_none' not found");
    }
    Variant both = ds.FieldValues("L_ID;VC_MC");
    ASSERT_TRUE(both.IsArray());
    EXPECT_EQ(both[0].AsInteger(), 1);
    EXPECT_EQ(both[1].AsString(), "n1");
}

TEST(DataSetFields, ReplacingTheRecordsetRebuildsTheFields) {
    TADODataSet ds(nullptr);
    ds.SetRecordset(NumberedRows(3));
    ds.SetRecordset(MakeRows({Col("VC_DM", ColumnType::String)}, {{"x"}}));
    EXPECT_EQ(ds.FieldCount(), 1);
    EXPECT_EQ(ds.FindField("L_ID"), nullptr);
    EXPECT_EQ(ds.FieldByName("VC_DM")->AsString(), "x");
    ds.SetRecordset(nullptr);
    EXPECT_FALSE(ds.Active());
}

TEST(DataSetFilter, AppliesWhenSetAndFilteredAndKeepsTheOldViewOnError) {
    TADODataSet ds(nullptr);
    ds.SetFilter("L_ID > 3");
    ds.SetFiltered(true);
    ds.SetRecordset(NumberedRows(6));  // the filter applies to new rows
    EXPECT_THAT(Ids(ds), ElementsAre(4, 5, 6));
    ds.Last();
    EXPECT_THROW(ds.SetFilter("L_ID >"), ERecordsetError);
    EXPECT_EQ(ds.Filter(), "L_ID > 3");
    EXPECT_THAT(Ids(ds), ElementsAre(4, 5, 6));
    ds.SetFilter("VC_MC = 'n2' OR L_ID = 6");
    EXPECT_EQ(At(ds), (Position{1, true, false}));
    EXPECT_THAT(Ids(ds), ElementsAre(2, 6));
    ds.SetFiltered(false);
    EXPECT_EQ(ds.RecordCount(), 6);
    ds.SetFilter("L_ID = 1");  // not filtered: only remembered
    EXPECT_EQ(ds.RecordCount(), 6);
    ds.SetFiltered(true);
    EXPECT_EQ(ds.RecordCount(), 1);
}

TEST(DataSetSort, KeepsTheCurrentRecordAndCarriesOverToTheNextRecordset) {
    TADODataSet ds(nullptr);
    ds.SetSort("L_ID DESC");
    EXPECT_EQ(ds.Sort(), "L_ID DESC");
    ds.SetRecordset(NumberedRows(4));
    EXPECT_THAT(Ids(ds), ElementsAre(4, 3, 2, 1));
    ds.SetRecNo(3);  // id 2
    ds.SetSort("L_ID ASC");
    EXPECT_EQ(ds.FieldByName("L_ID")->AsInteger(), 2);
    EXPECT_EQ(ds.RecNo(), 2);
    EXPECT_THROW(ds.SetSort("NOPE"), ERecordsetError);
    EXPECT_EQ(ds.Sort(), "L_ID ASC");
}

TEST(DataSetBookmark, ReturnsToTheSameRecordAcrossMovesAndSorts) {
    TADODataSet ds(nullptr);
    ds.SetRecordset(NumberedRows(5));
    ds.SetRecNo(2);
    TBookmark b = ds.Bookmark();
    ds.Last();
    ds.SetSort("L_ID DESC");
    ds.GotoBookmark(b);
    EXPECT_EQ(ds.FieldByName("L_ID")->AsInteger(), 2);
    EXPECT_EQ(ds.RecNo(), 4);
    ds.Delete();
    EXPECT_THROW(ds.GotoBookmark(b), EDatabaseError);
    EXPECT_THROW(ds.GotoBookmark(TBookmark{}), EDatabaseError);
}

TEST(DataSetDisplayRecord, ReadsAnotherRecordWithoutMoving) {
    TADODataSet ds(nullptr);
    ds.SetRecordset(NumberedRows(5));
    ds.SetRecNo(2);
    int scrolls = 0;
    ds.SetAfterScroll(TDataSetNotifyEvent::From([&](TDataSet*) { ++scrolls; }));
    {
        TDataSet::TDisplayRecord row(ds, 4);
        EXPECT_EQ(ds.RecNo(), 4);
        EXPECT_EQ(ds.FieldByName("VC_MC")->AsString(), "n4");
        TDataSet::TDisplayRecord inner(ds, 5);
        EXPECT_EQ(ds.FieldByName("L_ID")->AsInteger(), 5);
    }
    EXPECT_EQ(ds.RecNo(), 2);
    EXPECT_EQ(ds.FieldByName("L_ID")->AsInteger(), 2);
    EXPECT_EQ(scrolls, 0);
    EXPECT_THROW(TDataSet::TDisplayRecord(ds, 6), EDatabaseError);
    EXPECT_THROW(TDataSet::TDisplayRecord(ds, 0), EDatabaseError);
}

TEST(DataSetEvents, OpenCloseAndScrollEventsInOrder) {
    TADODataSet ds(nullptr);
    std::vector<String> log;
    auto record = [&](const char* name) {
        return TDataSetNotifyEvent::From(
            [&log, name](TDataSet* d) { log.push_back(String(name) + ":" + std::to_string(d->RecNo())); });
    };
    ds.SetBeforeOpen(record("BeforeOpen"));
    ds.SetAfterOpen(record("AfterOpen"));
    ds.SetBeforeClose(record("BeforeClose"));
    ds.SetAfterClose(record("AfterClose"));
    ds.SetBeforeScroll(record("BeforeScroll"));
    ds.SetAfterScroll(record("AfterScroll"));

    ds.SetRecordset(NumberedRows(2));
    ds.Next();
    ds.Next();  // onto Eof: the scroll events still fire
    ds.Next();  // at Eof: only BeforeScroll
    ds.SetRecordset(NumberedRows(0));
    EXPECT_THAT(log, ElementsAre("BeforeOpen:0", "AfterOpen:1", "AfterScroll:1", "BeforeScroll:1",
                                 "AfterScroll:2", "BeforeScroll:2", "AfterScroll:2", "BeforeScroll:2",
                                 "BeforeClose:2", "AfterClose:0", "BeforeOpen:0", "AfterOpen:0"));
}

}  // namespace
