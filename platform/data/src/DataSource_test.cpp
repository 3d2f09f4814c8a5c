/*
 * Checks which notifications reach the links of a data source, and how many, when the dataset
 * opens, moves, changes or is destroyed. Counting links record each hook call, and the tests
 * compare those counts after an action. The shared fixture hangs two data sources on one dataset,
 * so it also shows that both sources pass on the same events. Further tests cover suspended
 * controls, disabled sources and the order of destruction.
 */
#include "data/DataSource.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "DataSetTestRows.h"
#include "data/ADODataSet.h"

namespace {

struct Counts {
    int active = 0;
    int changed = 0;
    int scrolled = 0;
    int record = 0;
    int layout = 0;
    int distance = 0;
    TField* field = nullptr;
    // The distance and the field are left out of the comparison, so tests that care about them
    // check them separately.
    friend bool operator==(const Counts& a, const Counts& b) {
        return a.active == b.active && a.changed == b.changed && a.scrolled == b.scrolled &&
               a.record == b.record && a.layout == b.layout;
    }
    friend std::ostream& operator<<(std::ostream& os, const Counts& c) {
        return os << "{active " << c.active << ", changed " << c.changed << ", scrolled " << c.scrolled
                  << ", record " << c.record << ", layout " << c.layout << "}";
    }
};

Counts C(int active, int changed, int scrolled, int record, int layout = 0) {
    Counts c;
    c.active = active;
    c.changed = changed;
    c.scrolled = scrolled;
    c.record = record;
    c.layout = layout;
    return c;
}

class CountingLink : public TDataLink {
  public:
    Counts n;

  protected:
    void ActiveChanged() override { ++n.active; }
    void DataSetChanged() override { ++n.changed; }
    void DataSetScrolled(int distance) override {
        ++n.scrolled;
        n.distance = distance;
    }
    void RecordChanged(TField* field) override {
        ++n.record;
        n.field = field;
    }
    void LayoutChanged() override { ++n.layout; }
};

// Keeps the default hooks: scrolls and layout changes arrive as DataSetChanged.
class PlainLink : public TDataLink {
  public:
    int changed = 0;

  protected:
    void DataSetChanged() override { ++changed; }
};

class DataSourceNotify : public ::testing::Test {
  protected:
    // Everything is connected while the dataset is still closed, so the links stay inactive and
    // their counts start at zero.
    void SetUp() override {
        ds1.SetDataSet(&ds);
        ds2.SetDataSet(&ds);
        for (auto& l : links1) l.SetDataSource(&ds1);
        link2.SetDataSource(&ds2);
    }
    void Reset() {
        for (auto& l : links1) l.n = Counts{};
        link2.n = Counts{};
    }
    // Every link of both data sources heard the same.
    void ExpectAll(const Counts& expected) {
        for (auto& l : links1) EXPECT_EQ(l.n, expected);
        EXPECT_EQ(link2.n, expected);
    }
    // Members are destroyed in reverse order, so the links go first, then the data sources and
    // last the dataset.
    TADODataSet ds{nullptr};
    TDataSource ds1{nullptr};
    TDataSource ds2{nullptr};
    CountingLink links1[2];
    CountingLink link2;
};

TEST_F(DataSourceNotify, EveryLinkHearsEachKindOfChange) {
    struct Case {
        const char* name;
        std::function<void()> act;
        Counts expected;
    };
    // The cases run in order on one dataset, each starting from what the one before left, so they
    // cannot be reordered freely. Next and MoveBy arrive as scrolls, while Last, SetRecNo and a
    // successful Locate arrive as dataset changes. Replacing an open recordset counts as two
    // active changes, one for the close and one for the open.
    const std::vector<Case> cases = {
        {"open", [&] { ds.SetRecordset(NumberedRows(5)); }, C(1, 0, 0, 0)},
        {"next", [&] { ds.Next(); }, C(0, 0, 1, 0)},
        {"moveby", [&] { ds.MoveBy(2); }, C(0, 0, 1, 0)},
        {"last", [&] { ds.Last(); }, C(0, 1, 0, 0)},
        {"recno", [&] { ds.SetRecNo(2); }, C(0, 1, 0, 0)},
        {"locate", [&] { ds.Locate("L_ID", 4); }, C(0, 1, 0, 0)},
        {"locate not found", [&] { ds.Locate("L_ID", 99); }, C(0, 0, 0, 0)},
        {"delete", [&] { ds.Delete(); }, C(0, 1, 0, 0)},
        {"value", [&] { ds.FieldByName("VC_MC")->SetAsString("x"); }, C(0, 0, 0, 1)},
        {"filter",
         [&] {
             // Filtering is still off here, so the text is just stored and only the next line
             // causes a notification.
             ds.SetFilter("L_ID > 1");
             ds.SetFiltered(true);
         },
         C(0, 1, 0, 0)},
        {"sort", [&] { ds.SetSort("L_ID DESC"); }, C(0, 1, 0, 0)},
        {"replace recordset", [&] { ds.SetRecordset(NumberedRows(2)); }, C(2, 0, 0, 0)},
        {"close", [&] { ds.Close(); }, C(1, 0, 0, 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        c.act();
        ExpectAll(c.expected);
    }
}

TEST_F(DataSourceNotify, LinksSeeTheScrollDistanceAndTheChangedField) {
    ds.SetRecordset(NumberedRows(5));
    int changes = 0;
    // Starts as a non-null dummy, never dereferenced, so the check for null after a move proves
    // that the handler really passed null.
    TField* changedField = reinterpret_cast<TField*>(1);
    ds1.SetOnDataChange(TDataChangeEvent::From([&](TObject* sender, TField* f) {
        EXPECT_EQ(sender, &ds1);
        ++changes;
        changedField = f;
    }));
    ds.MoveBy(3);
    EXPECT_EQ(link2.n.distance, 3);
    EXPECT_EQ(changedField, nullptr);
    // The cursor is on record 4, so only three steps back are possible and the links are told -3,
    // not the -10 asked for.
    ds.MoveBy(-10);
    EXPECT_EQ(link2.n.distance, -3);
    ds.FieldByName("L_ID")->SetAsInteger(9);
    EXPECT_EQ(links1[0].n.field, ds.FieldByName("L_ID"));
    EXPECT_EQ(changedField, ds.FieldByName("L_ID"));
    // Two moves and one field change, each reported once.
    EXPECT_EQ(changes, 3);
    EXPECT_TRUE(links1[1].Active());
    EXPECT_EQ(links1[1].DataSet(), &ds);
}

TEST_F(DataSourceNotify, NestedDisableHoldsEverythingBackUntilZero) {
    ds.SetRecordset(NumberedRows(5));
    PlainLink plain;
    plain.SetDataSource(&ds2);
    Reset();
    ds.DisableControls();
    ds.DisableControls();
    ds.Next();
    ds.Delete();
    ds.FieldByName("VC_MC")->SetAsString("x");
    // One of the two disables is still open, so the changes so far, and the Last that follows,
    // stay held back.
    ds.EnableControls();
    EXPECT_TRUE(ds.ControlsDisabled());
    ds.Last();
    ExpectAll(Counts{});
    EXPECT_EQ(plain.changed, 0);
    ds.EnableControls();
    EXPECT_FALSE(ds.ControlsDisabled());
    // The move, the delete, the edit and the Last collapse into a single dataset change.
    ExpectAll(C(0, 1, 0, 0));
    EXPECT_EQ(plain.changed, 1);
    ds.EnableControls();  // an extra call at zero does nothing
    ExpectAll(C(0, 1, 0, 0));
}

TEST_F(DataSourceNotify, ReplacingRowsWhileDisabledEndsInOneLayoutChange) {
    ds.SetRecordset(NumberedRows(5));
    PlainLink plain;
    plain.SetDataSource(&ds1);
    Reset();
    ds.DisableControls();
    ds.SetRecordset(NumberedRows(3));
    ds.EnableControls();
    // The dataset was active before and after, so the close and open in between go unreported and
    // only the layout change arrives.
    ExpectAll(C(0, 0, 0, 0, 1));
    EXPECT_EQ(plain.changed, 1);  // the default LayoutChanged is a DataSetChanged

    // Opened or closed while disabled: the links learn of the new state only.
    ds.DisableControls();
    ds.Close();
    ds.EnableControls();
    // The counts were not reset, so the layout count of 1 is left over from the step above;
    // closing adds just the active change.
    ExpectAll(C(1, 0, 0, 0, 1));
    EXPECT_FALSE(link2.Active());
    Reset();
    ds.DisableControls();
    ds.Open();
    ds.EnableControls();
    ExpectAll(C(1, 0, 0, 0, 0));
    EXPECT_TRUE(link2.Active());
}

TEST_F(DataSourceNotify, DisabledDataSourcePassesNothingOn) {
    ds.SetRecordset(NumberedRows(3));
    Reset();
    int stateChanges = 0;
    ds2.SetOnStateChange(TNotifyEvent::From([&](TObject*) { ++stateChanges; }));
    ds2.SetEnabled(false);
    EXPECT_FALSE(link2.Active());
    EXPECT_EQ(ds2.State(), dsInactive);
    ds.Next();
    ds.Last();
    // The one count comes from the disabling itself. The moves reached only the links of the other
    // source, as one scroll and one dataset change.
    EXPECT_EQ(link2.n, C(1, 0, 0, 0));
    EXPECT_EQ(links1[0].n, C(0, 1, 1, 0));
    ds2.SetEnabled(true);
    // Enabling again reports the active state but does not replay the missed moves.
    EXPECT_EQ(link2.n, C(2, 0, 0, 0));
    EXPECT_EQ(stateChanges, 2);
}

TEST_F(DataSourceNotify, LinkThatLeavesDuringANotificationDoesNotDisturbTheOthers) {
    struct Leaving : CountingLink {
        void DataSetChanged() override {
            CountingLink::DataSetChanged();
            // Detaching here removes the link from the source's list while that list is being
            // walked, so the walk has to tolerate removals.
            SetDataSource(nullptr);
        }
    };
    auto leaving = std::make_unique<Leaving>();
    leaving->SetDataSource(&ds1);
    ds.SetRecordset(NumberedRows(3));
    Reset();
    ds.Last();
    EXPECT_EQ(leaving->n.changed, 1);
    EXPECT_EQ(leaving->DataSource(), nullptr);
    ExpectAll(C(0, 1, 0, 0));
    // The link has already left its source, so destroying it has nothing to detach, and the next
    // move reaches the remaining links as usual.
    leaving.reset();
    ds.First();
    ExpectAll(C(0, 2, 0, 0));
}

TEST(DataSourceLifetime, FreeingTheDatasetDetachesItsDataSources) {
    auto owner = std::make_unique<TComponent>(nullptr);
    auto* ds = new TADODataSet(owner.get());
    TDataSource source(nullptr);
    CountingLink link;
    link.SetDataSource(&source);
    source.SetDataSet(ds);
    ds->SetRecordset(NumberedRows(2));
    ASSERT_TRUE(link.Active());
    TComponent::Free(ds);
    EXPECT_EQ(source.DataSet(), nullptr);
    EXPECT_EQ(link.DataSet(), nullptr);
    EXPECT_FALSE(link.Active());
    // One change on opening and one when the dataset was freed. The second dataset below adds two
    // more, giving 4.
    EXPECT_EQ(link.n.active, 2);

    // A plain delete through the owner works the same.
    auto* again = new TADODataSet(owner.get());
    source.SetDataSet(again);
    again->SetRecordset(NumberedRows(1));
    owner.reset();
    EXPECT_EQ(source.DataSet(), nullptr);
    EXPECT_EQ(link.n.active, 4);
}

TEST(DataSourceLifetime, FreeingTheDataSourceOrTheLinkFirstIsSafe) {
    TADODataSet ds(nullptr);
    ds.SetRecordset(NumberedRows(3));
    auto link = std::make_unique<CountingLink>();
    {
        TDataSource source(nullptr);
        source.SetDataSet(&ds);
        link->SetDataSource(&source);
        EXPECT_TRUE(link->Active());
    }
    // The source left its scope first and cleared the link's pointer, so the later move finds no
    // way to the link.
    EXPECT_EQ(link->DataSource(), nullptr);
    EXPECT_FALSE(link->Active());
    ds.Next();
    EXPECT_EQ(link->n.scrolled, 0);

    TDataSource source(nullptr);
    source.SetDataSet(&ds);
    link->SetDataSource(&source);
    // Now the link goes first. Its destructor takes it off the source's list, so the move and the
    // close that follow do not reach a destroyed object.
    link.reset();
    ds.Next();
    ds.Close();
    EXPECT_EQ(source.State(), dsInactive);
}

}  // namespace
