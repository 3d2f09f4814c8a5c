/*
 * Exercises the dataset through TADODataSet over in-memory recordsets: cursor moves, deletes,
 * Locate, field lookup, filter, sort, bookmarks and events. The tests hand rows to SetRecordset,
 * which opens the dataset, then act on it and check the record number together with the Bof and
 * Eof flags or the ids the view shows. Locate is also compared with a second dataset that searches
 * field by field, over the same rows and views. The tests share no dataset; those on the Locate
 * fixture get a freshly built one.
 */
#include "data/DataSet.h"

#include <functional>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "DataSetTestRows.h"
#include "base/Exceptions.h"
#include "data/ADODataSet.h"

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Collects the ids in view order by moving the real cursor, so the dataset is left at Eof on its
// last record. A test that cares about the position must set it again afterwards.
std::vector<int> Ids(TDataSet& ds) {
    std::vector<int> ids;
    for (ds.First(); !ds.Eof(); ds.Next()) ids.push_back(ds.FieldByName("L_ID")->AsInteger());
    return ids;
}

// Bundles the record number with both end flags so that one comparison checks all three. The
// number alone is not enough: in a one-row dataset RecNo 1 goes with Bof after First and with Eof
// after Last.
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

// With no rows the record number is 0 and both flags stay set whatever move is tried. Moves are
// quietly ignored, Delete raises, and a field read gives Null, so code that reads fields need not
// test for emptiness first.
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
    // MoveBy returns the distance really covered, which is 0 here because there is nowhere to go.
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
    // Next has no second record to reach, so RecNo stays 1 and only the flags swap. Eof therefore
    // means that a move tried to pass the end, not that the cursor stands on the last record.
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
    // Stepping back from Eof goes to record 4, not 5: the cursor already stood on record 5 while
    // Eof was set.
    ds.Prior();
    EXPECT_EQ(At(ds), (Position{4, false, false}));
    // From record 4 only one step is left, so MoveBy(10) returns 1 and sets Eof. From record 5,
    // MoveBy(-10) covers four steps back to record 1, returns -4 and sets Bof.
    EXPECT_EQ(ds.MoveBy(10), 1);
    EXPECT_EQ(At(ds), (Position{5, false, true}));
    EXPECT_EQ(ds.MoveBy(-10), -4);
    EXPECT_EQ(At(ds), (Position{1, true, false}));
    ds.SetRecNo(3);
    EXPECT_EQ(At(ds), (Position{3, false, false}));
    // Record numbers outside 1 to RecordCount are clamped to the nearest end instead of raising:
    // 99 becomes 5 and 0 becomes 1.
    ds.SetRecNo(99);
    EXPECT_EQ(ds.RecNo(), 5);
    ds.SetRecNo(0);
    EXPECT_EQ(ds.RecNo(), 1);
    EXPECT_THAT(Ids(ds), ElementsAre(1, 2, 3, 4, 5));
}

TEST(DataSetNavigation, ClosedDatasetRefusesMoves) {
    TADODataSet ds(nullptr);
    // The component's name becomes the prefix of the error message checked below.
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
    // Close drops the fields but keeps the recordset, which is why the later Open succeeds while
    // the earlier one, with no recordset assigned, had to raise.
    ds.Close();
    EXPECT_EQ(ds.FieldCount(), 0);
    ds.Open();  // reopens on the same rows
    EXPECT_EQ(ds.RecordCount(), 2);
}

// One delete scenario: the number of rows, the record to delete, and where the cursor must stand
// afterwards. An idAfter of 0 goes with an emptied dataset, where the field has no record to read
// and AsInteger gives 0.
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
        // Both flags are set only when the delete empties the dataset. Deleting record 5 of 5
        // leaves the cursor on record 4 without Eof, and deleting record 1 of 5 leaves it on the
        // next record without Bof.
        EXPECT_EQ(ds.Bof(), c.rows == 1);
        EXPECT_EQ(ds.Eof(), c.rows == 1);
    }
}

// The grid filter walks from the last record backwards, deleting the records that fail.
void DeleteWalkingBackwards(TDataSet& ds, const std::function<bool(int)>& keep) {
    ds.Last();
    // The loop relies on Delete leaving Bof clear while records remain. Deleting the last record
    // lands on the one before it, which is tested next. Deleting further up lands on the following
    // record, already kept, so it is tested a second time and passed by Prior. With odd ids kept
    // from 8 rows: 8 is deleted, 7 kept, 6 deleted, 7 tested again, then 5. The predicate must
    // therefore answer the same each time for the same id. An emptied dataset has Bof set, which
    // ends the loop.
    while (!ds.Bof()) {
        if (keep(ds.FieldByName("L_ID")->AsInteger()))
            ds.Prior();
        else
            ds.Delete();
    }
}

// The cases cover the places where the walk could go wrong: a failing record at either end, no
// deletes at all, deletes down to an empty dataset, and a lone survivor in the first row.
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

// Five rows chosen so that searches can hit the wrong one: the L_ZTBH values 10 and 20 each occur
// twice, three texts share the start \"bet\" in differing case, one text is Null, and one column
// is hidden.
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
        // Starting on record 2 lets a failed search be told apart from one that wrongly resets the
        // cursor to the first record.
        ds.SetRecNo(2);
    }
    int Id() { return ds.FieldByName("L_ID")->AsInteger(); }
    TADODataSet ds{nullptr};
};

TEST_F(DataSetLocate, SingleAndMultipleFields) {
    EXPECT_TRUE(ds.Locate("L_ID", 4));
    EXPECT_EQ(Id(), 4);
    // Several fields are given as one list split by semicolons, in any letter case, with the keys
    // in an array in the same order. Here 20 matches ids 3 and 4, and the second key settles on 3.
    EXPECT_TRUE(ds.Locate("l_ztbh;L_ID", Variant::ArrayOf({20, 3})));
    EXPECT_EQ(Id(), 3);
    // For a single field an array of one element works like the bare value.
    EXPECT_TRUE(ds.Locate("L_ID", Variant::ArrayOf({5})));
    EXPECT_EQ(Id(), 5);
    // The cursor stands on id 5 at this point, so finding id 1 also shows that the search covers
    // the whole view and not just the records after the cursor.
    EXPECT_TRUE(ds.Locate("L_ID", "1"));  // a number text matches the number
    EXPECT_EQ(Id(), 1);
    EXPECT_TRUE(ds.Locate("VC_MC", Variant::Null()));
    EXPECT_EQ(Id(), 4);
    EXPECT_TRUE(ds.Locate("L_HIDE", 300));  // hidden columns are searchable
    EXPECT_EQ(Id(), 3);
    EXPECT_FALSE(ds.Eof());
}

// Without options the whole text must match in its own case; the two options relax length and case
// independently. The first match in view order wins, so \"BETA\" without regard to case finds
// \"beta\" in row 2 before \"Beta\" in row 3. A partial key has to be the start of the value, so
// \"Betamaxx\" does not find the shorter \"Betamax\".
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
        // Every case starts from record 1, so a miss is expected to leave id 1 current.
        ds.SetRecNo(1);
        EXPECT_EQ(ds.Locate("VC_MC", c.key, c.options), c.id != 0);
        EXPECT_EQ(Id(), c.id != 0 ? c.id : 1);
    }
}

TEST_F(DataSetLocate, NoMatchLeavesTheCursorAndBadArgumentsRaise) {
    EXPECT_FALSE(ds.Locate("L_ID", 99));
    // Both keys must match in the same row: 10 occurs in rows 1 and 2 and id 3 exists, but row 3
    // holds 20.
    EXPECT_FALSE(ds.Locate("L_ZTBH;L_ID", Variant::ArrayOf({10, 3})));
    EXPECT_EQ(ds.RecNo(), 2);
    // Two fields need an array of keys. A bare value raises, as does an unknown field name, and
    // neither moves the cursor.
    EXPECT_THROW(ds.Locate("L_ZTBH;L_ID", 10), EDatabaseError);
    EXPECT_THROW(ds.Locate("NOPE", 1), EDatabaseError);
    EXPECT_EQ(ds.RecNo(), 2);
}

TEST_F(DataSetLocate, FollowsTheFilterAndSortOfTheView) {
    // The filter keeps ids 3, 4 and 5, and the sort shows them as 5, 4, 3. The first row with 20
    // is therefore id 4 at record 2, although id 3 comes first in the underlying rows.
    ds.SetFilter("L_ZTBH >= 20");
    ds.SetFiltered(true);
    ds.SetSort("L_ID DESC");
    EXPECT_FALSE(ds.Locate("L_ID", 1));  // filtered out
    EXPECT_TRUE(ds.Locate("L_ZTBH", 20));
    EXPECT_EQ(Id(), 4);  // the first of ids 3 and 4 in descending order
    EXPECT_EQ(ds.RecNo(), 2);
}

// Locate by the generic walk over the fields, record by record, on the same rows: what the
// recordset's own search must agree with, whatever the view.
class WalkingDataSet : public TADODataSet {
  public:
    using TADODataSet::TADODataSet;

  protected:
    // The qualified call goes straight to TDataSet's field-by-field search. Names and keys arrive
    // here already split into lists, so just the search itself differs between the two datasets
    // under comparison.
    bool InternalLocate(const std::vector<String>& names, const std::vector<Variant>& values,
                        TLocateOptions options) override {
        return TDataSet::InternalLocate(names, values, options);
    }
};

// Rows holding awkward values for each column type: Nulls, empty texts, negative numbers, texts
// differing only in case, and -0.0, which equals 0.0. L_BIG holds both 9007199254740992 and
// 9007199254740993, which become the same number once converted to double, so a search that
// converts too early would confuse rows 1 and 5. Each call builds a new recordset, so edits to one
// do not reach another.
RecordsetPtr MixedRows() {
    const Variant null = Variant::Null();
    return MakeRows({Col("L_ID", ColumnType::Integer), Col("N_SMALL", ColumnType::SmallInt),
                     Col("L_BIG", ColumnType::BigInt), Col("B_FLAG", ColumnType::Boolean),
                     Col("EN_RATE", ColumnType::Double), Col("EN_AMT", ColumnType::Currency),
                     Col("D_DAY", ColumnType::DateTime), Col("VC_MC", ColumnType::WString),
                     Col("VC_CODE", ColumnType::String), Col("N_TINY", ColumnType::UnsignedTinyInt),
                     Col("F_LOW", ColumnType::Single)},
                    {{1, 7, 9007199254740993LL, true, 1.5, Currency{12345}, TDateTime(45000), "Alpha", "a1", 3, 0.5f},
                     {2, null, 5LL, false, 2.0, Currency{20000}, TDateTime(45001.5), "beta", "b2", 0, 1.25f},
                     {3, 7, null, true, 1.5, null, TDateTime(45000), "Beta", "B2", 255, null},
                     {4, -3, 5LL, null, null, Currency{12345}, null, null, "", 3, 0.5f},
                     {5, 100, 9007199254740992LL, true, -0.0, Currency{-5000}, TDateTime(45002), "Betamax", "b2x", 1, 2.0f},
                     {6, 7, 6LL, false, 4.0, Currency{40000}, TDateTime(45003), "", null, 4, 4.0f},
                     {7, 0, -1LL, true, 1.5, Currency{0}, TDateTime(45000), "beta", "a1", null, 0.5f},
                     {8, 7, 5LL, false, 7.25, Currency{12345}, TDateTime(45004), "ALPHA", "A1", 3, 8.0f}});
}

TEST(DataSetLocateView, AgreesWithTheWalkOverTheFieldsForEveryKindOfKeyAndView) {
    // A query carries no expected id, because the field-by-field search supplies the answer. New
    // key kinds can be added without working out the result for each view.
    struct Query {
        const char* fields;
        Variant key;
        TLocateOptions options;
    };
    const std::vector<Query> queries = {
        {"L_ID", 4, 0},
        {"L_ID", "6", 0},  // a number text
        {"L_ID", " 6", 0},
        {"L_ID", 6.0, 0},
        {"L_ID", 6.5, 0},
        {"L_ID", true, 0},  // a boolean counts as 1
        {"L_ID", Variant(std::int16_t{8}), 0},
        {"L_ID", "x", 0},  // a text that is no number: compared as texts
        {"L_ID", 99, 0},
        {"N_SMALL", 7, 0},
        {"N_SMALL", 100000, 0},  // out of the column's range
        {"N_SMALL", Variant::Null(), 0},
        {"N_SMALL", Variant(), 0},  // Empty counts as Null
        {"L_BIG", 9007199254740992LL, 0},
        {"L_BIG", 9007199254740993LL, 0},  // integers compared exactly
        {"L_BIG", 9007199254740992.0, 0},  // a double compared as doubles
        {"L_BIG", Variant::Null(), 0},
        {"L_BIG", Variant(Currency{50000}), 0},
        {"B_FLAG", false, 0},
        {"B_FLAG", 1, 0},
        {"B_FLAG", -1, 0},
        {"B_FLAG", 0.0, 0},
        {"B_FLAG", Variant::Null(), 0},
        {"EN_RATE", 1.5, 0},
        {"EN_RATE", 0.0, 0},  // matches -0.0
        {"EN_RATE", 4, 0},
        {"EN_RATE", "7.25", 0},
        {"EN_RATE", Variant(1.5f), 0},
        {"EN_RATE", Variant::Null(), 0},
        {"EN_AMT", Variant(Currency{12345}), 0},
        {"EN_AMT", 1.2345, 0},
        {"EN_AMT", 2, 0},
        {"EN_AMT", -0.5, 0},
        {"EN_AMT", Variant::Null(), 0},
        {"D_DAY", Variant(TDateTime(45000)), 0},
        {"D_DAY", 45001.5, 0},
        {"D_DAY", 45003, 0},
        {"D_DAY", Variant::Null(), 0},
        {"N_TINY", 255, 0},
        {"N_TINY", Variant::Null(), 0},
        {"F_LOW", 0.5, 0},
        {"F_LOW", 1.25, 0},
        {"F_LOW", Variant::Null(), 0},
        {"VC_MC", "beta", 0},
        {"VC_MC", "BETA", 0},
        {"VC_MC", "BETA", loCaseInsensitive},
        {"VC_MC", "bet", loPartialKey},
        {"VC_MC", "bEtAm", loPartialKey | loCaseInsensitive},
        {"VC_MC", "alpha", loCaseInsensitive},
        {"VC_MC", "", 0},  // the empty text, not a null
        {"VC_MC", "", loPartialKey},
        {"VC_MC", Variant::Null(), 0},
        {"VC_MC", 5, 0},  // a number key on a text column compares its text
        {"VC_CODE", "b2", loCaseInsensitive},
        {"VC_CODE", "B", loPartialKey},
        {"VC_CODE", "", 0},
        {"VC_CODE", Variant::Null(), loPartialKey},
        {"N_SMALL;VC_MC", Variant::ArrayOf({7, "beta"}), loCaseInsensitive},
        {"VC_MC;N_SMALL", Variant::ArrayOf({"beta", 7}), loCaseInsensitive},
        {"N_SMALL;L_BIG", Variant::ArrayOf({7, Variant::Null()}), 0},
        {"L_BIG;EN_AMT;VC_CODE", Variant::ArrayOf({5, 1.2345, "A1"}), loCaseInsensitive},
        {"B_FLAG;EN_RATE;D_DAY", Variant::ArrayOf({true, "1.5", 45000}), 0},
        {"L_ID;VC_MC", Variant::ArrayOf({2, "Beta"}), 0},
    };
    // A named way to shape the dataset before the queries run. It is applied once to each of the
    // two datasets, so it must do the same thing both times.
    struct View {
        const char* name;
        std::function<void(TADODataSet&)> apply;
    };
    // Changes a value directly in the recordset, leaving the view's filter and sort as they were.
    // SetValue takes no row, so the Locate before it is what selects the row to change. A failed
    // ASSERT_TRUE leaves only this lambda, not the whole test.
    const auto edit = [](TADODataSet& ds, int id, const char* field, const Variant& value) {
        ASSERT_TRUE(ds.Locate("L_ID", id));
        Recordset& rs = *ds.Recordset();
        rs.SetValue(rs.ColumnIndex(field), value);
    };
    const std::vector<View> views = {
        {"all rows", [](TADODataSet&) {}},
        {"filtered", [](TADODataSet& ds) {
             ds.SetFilter("L_ID > 2");
             ds.SetFiltered(true);
         }},
        {"sorted", [](TADODataSet& ds) { ds.SetSort("VC_MC DESC, L_ID DESC"); }},
        {"sorted and filtered", [](TADODataSet& ds) {
             // This keeps ids 1, 2, 3, 4, 6 and 8. Sorting by EN_RATE then brings in a tie, 1.5 in
             // rows 1 and 3, and a Null in row 4, so both searches must follow the same order
             // among equal values.
             ds.SetFilter("N_SMALL = 7 OR L_BIG = 5");
             ds.SetFiltered(true);
             ds.SetSort("EN_RATE DESC");
         }},
        {"deleted rows", [](TADODataSet& ds) {
             ds.SetSort("L_ID DESC");
             // In descending order these are the first row, one near the end and one in the
             // middle, leaving 7, 6, 4, 3, 1.
             for (int id : {8, 2, 5}) {
                 ASSERT_TRUE(ds.Locate("L_ID", id));
                 ds.Delete();
             }
         }},
        {"rows added past the filter", [](TADODataSet& ds) {
             ds.SetFilter("L_ID <= 4");
             ds.SetFiltered(true);
             // The clone adds to the same underlying rows without adding to this dataset's view.
             // The new row would satisfy the filter, so a search over the raw rows could wrongly
             // find it.
             RecordsetPtr other = ds.Recordset()->Clone();
             other->AddRow();  // not in the filtered view
             other->SetInt(0, 3);
             other->SetInt(1, 7);
             other->SetText(7, "beta");
         }},
        {"values changed after the filter and sort", [&](TADODataSet& ds) {
             ds.SetFilter("EN_RATE >= 1.5");
             ds.SetFiltered(true);
             ds.SetSort("L_ID");
             // After this edit two rows carry id 1 and none carries 7. The later edits look up ids
             // 3 and 6, which it does not affect.
             edit(ds, 7, "L_ID", 1);       // out of the sort's order
             edit(ds, 3, "EN_RATE", 0.0);  // no longer passes the filter, still shown
             edit(ds, 6, "VC_MC", "Alpha");
         }},
    };
    for (const View& view : views) {
        SCOPED_TRACE(view.name);
        TADODataSet ds(nullptr);
        WalkingDataSet walk(nullptr);
        // Each dataset gets its own copy of the rows, since some views delete or change them and
        // would otherwise do so twice.
        ds.SetRecordset(MixedRows());
        walk.SetRecordset(MixedRows());
        view.apply(ds);
        view.apply(walk);
        // Record numbers can be compared only if both views show the same rows in the same order,
        // so the test stops here if they differ.
        ASSERT_EQ(Ids(ds), Ids(walk));
        for (const Query& q : queries) {
            String shown;
            // A single key is wrapped in a list so that one loop prints both forms. Null is
            // spelled out to tell it from the empty text in a failure message.
            for (const Variant& v : q.key.IsArray() ? q.key.Elements() : std::vector<Variant>{q.key})
                shown += (shown.empty() ? "" : ", ") + (v.IsNull() ? String("Null") : VarToStr(v));
            SCOPED_TRACE(::testing::Message() << q.fields << " = " << shown << " options " << q.options);
            // Both searches start from the same known record. Every view above keeps at least two
            // rows, so record 2 exists.
            ds.SetRecNo(2);
            walk.SetRecNo(2);
            const bool found = ds.Locate(q.fields, q.key, q.options);
            // The test stops on a disagreement about hit or miss, since comparing positions would
            // then say nothing.
            ASSERT_EQ(found, walk.Locate(q.fields, q.key, q.options));
            EXPECT_EQ(ds.RecNo(), found ? walk.RecNo() : 2);
            EXPECT_EQ(ds.FieldByName("L_ID")->AsInteger(), walk.FieldByName("L_ID")->AsInteger());
        }
    }
}

TEST(DataSetLocateView, FindsOnlyRowsOfTheViewAndMovesOnlyOnAHit) {
    TADODataSet ds(nullptr);
    ds.SetRecordset(NumberedRows(6));
    ds.SetFilter("L_ID <= 3");
    ds.SetFiltered(true);
    RecordsetPtr other = ds.Recordset()->Clone();
    other->AddRow();  // shown once the filter is set again
    other->SetInt(0, 2);
    other->SetText(1, "added");
    // The cursor is placed before the handler is attached, so this move is not counted.
    ds.SetRecNo(3);
    int scrolls = 0;
    ds.SetAfterScroll(TDataSetNotifyEvent::From([&](TDataSet*) { ++scrolls; }));
    EXPECT_FALSE(ds.Locate("VC_MC", "added"));
    EXPECT_FALSE(ds.Locate("L_ID", 5));
    EXPECT_EQ(ds.RecNo(), 3);
    EXPECT_EQ(scrolls, 0);
    // The added row also has id 2 but is outside the view, so the hit must be the original \"n2\".
    // This successful search raises the one scroll event; the two misses above raised none.
    EXPECT_TRUE(ds.Locate("L_ID", 2));
    EXPECT_EQ(ds.FieldByName("VC_MC")->AsString(), "n2");
    EXPECT_EQ(scrolls, 1);
    // Setting a filter while filtering is on runs it over all rows again, which brings the added
    // row into the view after ids 1 and 2, as record 3.
    ds.SetFilter("L_ID <= 2");
    EXPECT_TRUE(ds.Locate("VC_MC", "ADDED", loCaseInsensitive));
    EXPECT_EQ(ds.RecNo(), 3);
}

TEST(DataSetFields, LookupsIgnoreCaseAndMissingNamesRaise) {
    TADODataSet ds(nullptr);
    ds.SetRecordset(NumberedRows(1));
    EXPECT_EQ(ds.FieldByName("vc_mc"), ds.FindField("VC_MC"));
    // FindField answers a missing name with a null pointer, where FieldByName raises. Callers of
    // FindField have to check the result.
    EXPECT_EQ(ds.FindField("vc_none"), nullptr);
    try {
        ds.FieldByName("vc_none");
        FAIL() << "expected EDatabaseError";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), "Field 'vc_none' not found");
    }
    // The same error gains the component's name as a prefix once the dataset has one.
    ds.SetName("ADODataSet1");
    try {
        ds.FieldByName("vc_none");
        FAIL() << "expected EDatabaseError";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), "ADODataSet1: Field 'vc_none' not found");
    }
    // Several names give an array of values in the order the names were listed.
    Variant both = ds.FieldValues("L_ID;VC_MC");
    ASSERT_TRUE(both.IsArray());
    EXPECT_EQ(both[0].AsInteger(), 1);
    EXPECT_EQ(both[1].AsString(), "n1");
}

TEST(DataSetFields, ReplacingTheRecordsetRebuildsTheFields) {
    TADODataSet ds(nullptr);
    ds.SetRecordset(NumberedRows(3));
    // The new rows have other columns, so the old fields must go: L_ID can no longer be found. A
    // field pointer kept from before the change must not be used after it.
    ds.SetRecordset(MakeRows({Col("VC_DM", ColumnType::String)}, {{"x"}}));
    EXPECT_EQ(ds.FieldCount(), 1);
    EXPECT_EQ(ds.FindField("L_ID"), nullptr);
    EXPECT_EQ(ds.FieldByName("VC_DM")->AsString(), "x");
    ds.SetRecordset(nullptr);
    EXPECT_FALSE(ds.Active());
}

TEST(DataSetFilter, AppliesWhenSetAndFilteredAndKeepsTheOldViewOnError) {
    TADODataSet ds(nullptr);
    // Filter and Filtered may be set while the dataset is still closed; they are remembered until
    // rows arrive.
    ds.SetFilter("L_ID > 3");
    ds.SetFiltered(true);
    ds.SetRecordset(NumberedRows(6));  // the filter applies to new rows
    EXPECT_THAT(Ids(ds), ElementsAre(4, 5, 6));
    ds.Last();
    // A filter that does not parse raises before anything changes, so both the old text and the
    // old view of ids 4 to 6 remain.
    EXPECT_THROW(ds.SetFilter("L_ID >"), ERecordsetError);
    EXPECT_EQ(ds.Filter(), "L_ID > 3");
    EXPECT_THAT(Ids(ds), ElementsAre(4, 5, 6));
    ds.SetFilter("VC_MC = 'n2' OR L_ID = 6");
    // An accepted filter puts the cursor on the first record of the new view, though it stood at
    // the end of the old one.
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
    // The record is kept, not its number: id 2 is record 3 in the order 4, 3, 2, 1 and record 2
    // once the order is ascending.
    ds.SetSort("L_ID ASC");
    EXPECT_EQ(ds.FieldByName("L_ID")->AsInteger(), 2);
    EXPECT_EQ(ds.RecNo(), 2);
    // An unknown column raises and leaves the former sort text in place.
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
    // The bookmark names a record rather than a position. It was taken at record 2, and in
    // descending order the same id 2 stands at record 4.
    ds.GotoBookmark(b);
    EXPECT_EQ(ds.FieldByName("L_ID")->AsInteger(), 2);
    EXPECT_EQ(ds.RecNo(), 4);
    // The cursor is on the bookmarked record, so this removes it and the bookmark no longer leads
    // anywhere. Going to it then raises, as going to an empty bookmark does.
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
        // While this object lives, RecNo and the fields answer for record 4, and its end restores
        // the former record without scroll events. Such objects can be nested: the inner one is
        // destroyed first, so the positions unwind from 5 through 4 to 2.
        TDataSet::TDisplayRecord row(ds, 4);
        EXPECT_EQ(ds.RecNo(), 4);
        EXPECT_EQ(ds.FieldByName("VC_MC")->AsString(), "n4");
        TDataSet::TDisplayRecord inner(ds, 5);
        EXPECT_EQ(ds.FieldByName("L_ID")->AsInteger(), 5);
    }
    EXPECT_EQ(ds.RecNo(), 2);
    EXPECT_EQ(ds.FieldByName("L_ID")->AsInteger(), 2);
    EXPECT_EQ(scrolls, 0);
    // Just record numbers from 1 to 5 are accepted here. Unlike SetRecNo, this raises instead of
    // clamping.
    EXPECT_THROW(TDataSet::TDisplayRecord(ds, 6), EDatabaseError);
    EXPECT_THROW(TDataSet::TDisplayRecord(ds, 0), EDatabaseError);
}

TEST(DataSetEvents, OpenCloseAndScrollEventsInOrder) {
    TADODataSet ds(nullptr);
    std::vector<String> log;
    // Each entry holds the event name and the record number at the moment it fires, so the log
    // shows both the order and whether the cursor had already moved. The log is captured by
    // reference and must outlive the handlers' use.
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
    // Replacing the recordset closes the dataset and opens it again. AfterClose already sees
    // record 0, and no AfterScroll follows the open because the new rows are empty, unlike the
    // first open, which logged AfterScroll:1.
    ds.SetRecordset(NumberedRows(0));
    EXPECT_THAT(log, ElementsAre("BeforeOpen:0", "AfterOpen:1", "AfterScroll:1", "BeforeScroll:1",
                                 "AfterScroll:2", "BeforeScroll:2", "AfterScroll:2", "BeforeScroll:2",
                                 "BeforeClose:2", "AfterClose:0", "BeforeOpen:0", "AfterOpen:0"));
}

}  // namespace
