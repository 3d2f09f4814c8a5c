/*
 * Tests the two-person approval of settings through the service's calls: one operator's add, edit
 * or delete waits as a pending change until another operator with the right verifies it or its
 * maker undoes it. MakerChecker brings a record into a wanted state, and the tests then act on it
 * as different operators and read back its state, error texts, stamps, lists and audit entries.
 * Further tests cover an upgraded database, verification switched off and two connections working
 * at once. The states are 0 stored without verification, 1 verified, 2, 3 and 4 pending add, edit
 * and delete, and 5 voided.
 */
#include <sqlite3.h>

#include <algorithm>
#include <barrier>
#include <chrono>
#include <functional>
#include <set>
#include <thread>

#include "ServiceTestSupport.h"

namespace {

enum class Actor { Maker, Other, NoRight };
enum class Action { Edit, Delete, Verify, Undo };

struct Case {
    Actor actor;
    int state;
    Action action;
    int after;  // the state reached, or -3 for "refused"; -1 means the record is gone
};

// Must differ from every value StateOf can give in these tests: 0 to 5 are states and -1 already
// means that the record is gone, which is the expected result when the maker undoes a pending add.
constexpr int kRefused = -3;

class MakerChecker : public ServiceFixture {
  protected:
    // The base set-up has to run first, because the viewer session copied here comes from it.
    void SetUp() override {
        ServiceFixture::SetUp();
        // The viewer may use account set 1001 but holds no right on it.
        noRight = viewer;
    }

    // A setting made by the maker and brought into `state` through the business methods (state 0, which
    // no method produces, is written into the file directly, as a setting stored before verification
    // was switched on).
    std::int64_t InState(int state, int index) {
        // The index picks a calendar year of its own, 0 giving 2030 and 7 giving 2037, so records
        // made in one test with different indexes never share a period. Act derives the same dates
        // from the same index.
        String from = Day(2030 + index, 1, 1), to = Day(2030 + index, 12, 31);
        std::int64_t id = AddSetting(maker, from, to);
        // A fresh add is already the pending add, so nothing more is needed. Every other state
        // starts from a verified record and goes on below; state 1 passes all the remaining
        // branches untouched.
        if (state == 2) return id;
        // EXPECT is used throughout this helper because the ASSERT macros return without a value
        // and so do not compile in a function that returns an ID.
        EXPECT_EQ(ById(checker, "Verify_Dwjzgssz_Item", id).Status, 0);
        if (state == 3) {
            EXPECT_EQ(Call(maker, "Edit_Dwjzgssz_Item", SaveText(id, from, to, "6")).Status, 0);
        }
        // State 5 is reached by way of state 4: the maker asks for the deletion here, and the
        // checker's verify in the next branch turns it into a voided record.
        if (state == 4 || state == 5) {
            String del = Doc("Params", {{"Verify", "1"}, {"ItemID", IntToStr(id)}});
            EXPECT_EQ(Call(maker, "Del_Dwjzgssz_Item", del).Status, 0);
        }
        if (state == 5) {
            EXPECT_EQ(ById(checker, "Verify_Dwjzgssz_Item", id).Status, 0);
        }
        // This runs last, on a record that is already verified, so only the state column differs
        // from an ordinary state 1 record.
        if (state == 0) store->Exec("UPDATE settings SET l_xgbz = 0 WHERE l_id = " + IntToStr(id));
        EXPECT_EQ(StateOf(id), state);
        return id;
    }

    // Sends one action as the given operator. The index must be the one InState was called with,
    // so that an edit keeps the record's period and changes only the value, to 7.25, which differs
    // from the 6 that InState leaves in a pending edit.
    ServiceAnswer Act(const ServiceSession& who, Action action, std::int64_t id, int index) {
        String from = Day(2030 + index, 1, 1), to = Day(2030 + index, 12, 31);
        switch (action) {
            case Action::Edit:
                return Call(who, "Edit_Dwjzgssz_Item", SaveText(id, from, to, "7.25"));
            case Action::Delete:
                return Call(who, "Del_Dwjzgssz_Item",
                            Doc("Params", {{"Verify", "1"}, {"ItemID", IntToStr(id)}}));
            case Action::Verify:
                return ById(who, "Verify_Dwjzgssz_Item", id);
            case Action::Undo:
                return ById(who, "Undo_Dwjzgssz_Item", id);
        }
        // Reached only if the action is none of the four enumerators; it keeps the function from
        // ending without a return value.
        return {};
    }

    ServiceSession noRight;
};

TEST_F(MakerChecker, EveryActorStateAndActionFollowsTheRules) {
    const int R = kRefused;
    // Per action, the outcome for states 0 to 5.
    struct Row {
        Actor actor;
        Action action;
        int outcome[6];
    };
    // Read a row by state: a checker's verify gives {R, R, 1, 1, 5, R}, so a pending add or edit
    // becomes 1, a pending delete becomes 5, and the states with nothing pending refuse. Only the
    // maker may edit or undo his pending add or edit, and a pending delete can be undone but not
    // edited. Nothing acts on a voided record.
    const Row rows[] = {
        {Actor::Maker, Action::Edit, {3, 3, 2, 3, R, R}},
        {Actor::Other, Action::Edit, {3, 3, R, R, R, R}},
        {Actor::NoRight, Action::Edit, {R, R, R, R, R, R}},
        {Actor::Maker, Action::Delete, {R, 4, R, R, R, R}},
        {Actor::Other, Action::Delete, {R, 4, R, R, R, R}},
        {Actor::NoRight, Action::Delete, {R, R, R, R, R, R}},
        {Actor::Maker, Action::Verify, {R, R, R, R, R, R}},
        {Actor::Other, Action::Verify, {R, R, 1, 1, 5, R}},
        {Actor::NoRight, Action::Verify, {R, R, R, R, R, R}},
        {Actor::Maker, Action::Undo, {R, R, -1, 1, 1, R}},
        {Actor::Other, Action::Undo, {R, R, R, R, R, R}},
        {Actor::NoRight, Action::Undo, {R, R, R, R, R, R}},
    };
    // Runs on across rows and is never reset: 12 rows of 6 states use 0 to 71, that is the years
    // 2030 to 2101. Restarting it for each row would give several records in the same fixture one
    // period.
    int index = 0;
    for (const Row& row : rows) {
        for (int state = 0; state <= 5; ++state, ++index) {
            // The enumerators print as numbers in declaration order, so "actor 1, action 2, state
            // 3" is the checker verifying a pending edit.
            SCOPED_TRACE("actor " + std::to_string(static_cast<int>(row.actor)) + ", action " +
                         std::to_string(static_cast<int>(row.action)) + ", state " + std::to_string(state));
            std::int64_t id = InState(state, index);
            const ServiceSession& who = row.actor == Actor::Maker   ? maker
                                        : row.actor == Actor::Other ? checker
                                                                    : noRight;
            ServiceAnswer a = Act(who, row.action, id, index);
            int expected = row.outcome[state];
            // A refusal must carry a negative status and a text and also leave the state as it
            // was; checking the status alone would miss a call that changed the record before
            // failing.
            if (expected == R) {
                EXPECT_LT(a.Status, 0);
                EXPECT_FALSE(a.Error.empty());
                EXPECT_EQ(StateOf(id), state) << "a refusal changed the record";
            } else {
                EXPECT_GE(a.Status, 0) << a.Error;
                // For the maker's undo of a pending add the expected value is -1, so this line
                // also proves that the record was removed.
                EXPECT_EQ(StateOf(id), expected);
            }
        }
    }
}

// Looks for a telling fragment of each error text instead of the whole sentence. Each fragment
// stands for a different reason, so the checks also show which rule turned the call down, not
// merely that one did.
TEST_F(MakerChecker, RefusalsSayWhy) {
    std::int64_t own = InState(3, 0);
    EXPECT_NE(ById(maker, "Verify_Dwjzgssz_Item", own).Error.find("复核权限"), String::npos);
    std::int64_t checkersOwn = InState(1, 3);
    // The edit makes the checker the maker of this pending change. He does hold the verify right,
    // so the refusal that follows can only come from the rule against verifying one's own change.
    ASSERT_EQ(Act(checker, Action::Edit, checkersOwn, 3).Status, 0);
    EXPECT_NE(ById(checker, "Verify_Dwjzgssz_Item", checkersOwn).Error.find("自己"), String::npos);
    // This record's pending edit belongs to the maker, and undo is open only to whoever made the
    // change.
    EXPECT_NE(ById(checker, "Undo_Dwjzgssz_Item", own).Error.find("修改人"), String::npos);
    EXPECT_NE(Act(noRight, Action::Edit, own, 0).Error.find("权限"), String::npos);
    std::int64_t verified = InState(1, 1);
    EXPECT_NE(ById(checker, "Verify_Dwjzgssz_Item", verified).Error.find("没有待复核"), String::npos);
    std::int64_t pendingAdd = InState(2, 2);
    EXPECT_NE(Act(maker, Action::Delete, pendingAdd, 2).Error.find("待复核"), String::npos);
}

TEST_F(MakerChecker, PendingChangeLeavesTheVerifiedVersionUntouched) {
    // A verified segmented-accrual setting with two accrual methods.
    std::int64_t id = NewId(maker);
    // Builds the parameters of one accrual method. lo and hi are the texts that appear in the
    // range, min and max the numbers sent beside them; the ends D and X go with 0. An empty itemId
    // is for an add, a filled one names the method to edit.
    auto jtfs = [&](const char* lo, double min, const char* hi, double max, const String& itemId = "") {
        return Doc("Param", {{"l_bhxx", "0"},
                             {"vc_tjxx", lo},
                             {"en_min", FloatToStr(min)},
                             {"vc_tjsx", hi},
                             {"en_max", FloatToStr(max)},
                             {"l_bhsx", "1"},
                             {"ID", itemId},
                             {"l_mainid", IntToStr(id)},
                             {"l_bdsy", "0"},
                             {"en_bdsy", "0"},
                             {"en_tcbl", "10"}});
    };
    // An add answers with the new method's ID as its status, which the later edits pass back as
    // itemId.
    int first = Call(maker, "Add_DwjzgsszJtfs_Item", jtfs("D", 0, "1000", 1000)).Status;
    ASSERT_GT(first, 0);
    ASSERT_GT(Call(maker, "Add_DwjzgsszJtfs_Item", jtfs("1000", 1000, "X", 0)).Status, 0);
    String from = Day(2040, 1, 1), to = Day(2040, 12, 31);
    ASSERT_EQ(Call(maker, "Add_Dwjzgssz_Item", SaveText(id, from, to, "0", "1", "")).Status, id);
    ASSERT_EQ(ById(checker, "Verify_Dwjzgssz_Item", id).Status, 0);
    // Joins the ranges the checker is given into one string, so that number, order and limits of
    // the methods are compared at once. While a change is pending the list shows the pending
    // methods, otherwise the verified ones.
    auto ranges = [&] {
        RecordsetPtr rs =
            Rows(Call(checker, "Get_DwjzgsszJtfs_List", Doc("Param", {{"l_mainid", IntToStr(id)}})));
        String out;
        for (rs->MoveFirst(); !rs->Eof(); rs->MoveNext()) out += VarToStr(rs->Value("VC_TJFW")) + ";";
        return out;
    };
    const String verifiedRanges = ranges();
    EXPECT_EQ(verifiedRanges, "(D, 1000];(1000, X];");

    // The maker changes an accrual method, adds one, and changes the fields: one pending change.
    ASSERT_EQ(Call(maker, "Edit_DwjzgsszJtfs_Item", jtfs("D", 0, "500", 500, IntToStr(first))).Status, 0);
    // Editing a single method is enough to put the whole setting into the pending edit state. The
    // two calls that follow join that same change, which is why one undo takes back all three.
    ASSERT_EQ(StateOf(id), 3);
    ASSERT_GT(Call(maker, "Add_DwjzgsszJtfs_Item", jtfs("500", 500, "1000", 1000)).Status, 0);
    ASSERT_EQ(Call(maker, "Edit_Dwjzgssz_Item", SaveText(id, from, Day(2040, 6, 30), "0", "1", "")).Status,
              0);
    EXPECT_EQ(ranges(), "(D, 500];(500, 1000];(1000, X];");

    // The verify view holds both versions; the verified one is as it was.
    RecordsetPtr both =
        Rows(Call(checker, "View_Dwjzgssz_Item",
                  Doc("Params", {{"ItemID", IntToStr(id)}, {"Verify", "1"}, {"Action", "View"}})));
    ASSERT_EQ(both->RecordCount(), 2);
    ASSERT_TRUE(both->Find("l_xgbz = 1"));
    EXPECT_EQ(both->Value("d_jsrq").AsDateTime(), EncodeDate(2040, 12, 31));
    // Goes back to the first row so that the second search covers both rows whichever version is
    // listed first.
    both->MoveFirst();
    ASSERT_TRUE(both->Find("l_xgbz = 3"));
    EXPECT_EQ(both->Value("d_jsrq").AsDateTime(), EncodeDate(2040, 6, 30));

    // Undo brings back exactly the verified accrual methods; a second round verified replaces them.
    ASSERT_EQ(ById(maker, "Undo_Dwjzgssz_Item", id).Status, 0);
    EXPECT_EQ(ranges(), verifiedRanges);
    EXPECT_EQ(StateOf(id), 1);
    // The method can still be addressed by its first ID after the undo, so the restored methods
    // keep their IDs.
    ASSERT_EQ(Call(maker, "Edit_DwjzgsszJtfs_Item", jtfs("D", 0, "500", 500, IntToStr(first))).Status, 0);
    ASSERT_EQ(ById(checker, "Verify_Dwjzgssz_Item", id).Status, 0);
    // The range (500, 1000] from the undone round must not come back: this round changed only the
    // first method, which leaves two.
    EXPECT_EQ(ranges(), "(D, 500];(1000, X];");
}

TEST_F(MakerChecker, VerifyAndUndoActOnlyOnTheVersionTheyWereShown) {
    // A verified segmented-accrual setting with one accrual method, then a pending change.
    std::int64_t id = NewId(maker);
    auto jtfs = [&](const char* lo, const char* hi, const String& itemId = "") {
        return Doc("Param", {{"l_bhxx", "0"},
                             {"vc_tjxx", lo},
                             {"en_min", String(lo) == "D" ? "0" : lo},
                             {"vc_tjsx", hi},
                             {"en_max", String(hi) == "X" ? "0" : hi},
                             {"l_bhsx", "1"},
                             {"ID", itemId},
                             {"l_mainid", IntToStr(id)},
                             {"l_bdsy", "0"},
                             {"en_bdsy", "0"},
                             {"en_tcbl", "10"}});
    };
    const int method = Call(maker, "Add_DwjzgsszJtfs_Item", jtfs("D", "X")).Status;
    ASSERT_GT(method, 0);
    const String from = Day(2041, 1, 1), to = Day(2041, 12, 31);
    ASSERT_EQ(Call(maker, "Add_Dwjzgssz_Item", SaveText(id, from, to, "0", "1", "")).Status, id);
    ASSERT_EQ(ById(checker, "Verify_Dwjzgssz_Item", id).Status, 0);
    const String list = Doc("Params", {{"ztbh", "1001"}, {"flag", "1"}});
    // Gives the stamp shown in the checker's list for this setting, as a variant, since it is null
    // whenever no change is pending.
    auto listStamp = [&] {
        RecordsetPtr rs = Rows(Call(checker, "Get_Dwjzgssz_List", list));
        EXPECT_TRUE(rs->Find("L_ID = " + IntToStr(id)));
        return rs->Value("L_STAMP");
    };
    auto viewStamps = [&] {
        RecordsetPtr rs =
            Rows(Call(checker, "View_Dwjzgssz_Item",
                      Doc("Params", {{"ItemID", IntToStr(id)}, {"Verify", "1"}, {"Action", "View"}})));
        String out;
        for (rs->MoveFirst(); !rs->Eof(); rs->MoveNext()) out += VarToStr(rs->Value("L_STAMP")) + ";";
        return out;
    };
    EXPECT_TRUE(listStamp().IsNull());  // nothing pending
    ASSERT_EQ(Call(maker, "Edit_Dwjzgssz_Item", SaveText(id, from, to, "1", "1", "")).Status, 0);

    // Every change the maker makes to the pending version gives it a new stamp, never one seen before.
    std::vector<String> seen{VarToStr(listStamp())};
    // The verified and the pending row of the view carry the same stamp, equal to the one in the
    // list, so a client may take it from either row.
    EXPECT_EQ(viewStamps(), seen[0] + ";" + seen[0] + ";");
    // Each entry returns 0 on success, so the loop can check them alike; the add of a method,
    // which answers with a positive ID, is mapped to that. The order matters: the edit after the
    // undo opens a new pending change, which shows that stamps are not used again from one round
    // to the next.
    const std::function<int()> changes[] = {
        [&] { return Call(maker, "Edit_Dwjzgssz_Item", SaveText(id, from, to, "2", "1", "")).Status; },
        [&] { return Call(maker, "Edit_DwjzgsszJtfs_Item", jtfs("D", "1000", IntToStr(method))).Status; },
        [&] { return Call(maker, "Add_DwjzgsszJtfs_Item", jtfs("1000", "X")).Status > 0 ? 0 : -1; },
        [&] {
            return Call(maker, "Undo_Dwjzgssz_Item", Doc("Params", {{"ItemID", IntToStr(id)}})).Status;
        },
        [&] { return Call(maker, "Edit_Dwjzgssz_Item", SaveText(id, from, to, "3", "1", "")).Status; },
    };
    for (std::size_t i = 0; i < std::size(changes); ++i) {
        ASSERT_EQ(changes[i](), 0) << i;
        // With nothing pending there is no stamp to compare or keep. The first stamp and four of
        // the five changes therefore leave five entries in seen.
        if (listStamp().IsNull()) continue;  // after the undo
        const String now = VarToStr(listStamp());
        EXPECT_EQ(std::count(seen.begin(), seen.end(), now), 0) << i;
        seen.push_back(now);
    }

    // A verify or an undo naming an older stamp is refused and changes nothing.
    auto withStamp = [&](const ServiceSession& who, const char* m, const String& stamp) {
        return Call(who, m, Doc("Params", {{"ItemID", IntToStr(id)}, {"Stamp", stamp}}));
    };
    // This stamp belongs to the round that was undone, while the next one checked, seen[1], comes
    // from a later change of that round. Neither may pass for the change pending now.
    ServiceAnswer stale = withStamp(checker, "Verify_Dwjzgssz_Item", seen[0]);
    EXPECT_EQ(stale.Status, -1);
    EXPECT_EQ(stale.Error, "记录已被修改，请重新打开后再复核");
    stale = withStamp(maker, "Undo_Dwjzgssz_Item", seen[1]);
    EXPECT_EQ(stale.Error, "记录已被修改，请重新打开后再撤回");
    EXPECT_EQ(StateOf(id), 3);
    // The refused calls must not give the pending change a new stamp either, or the checker's
    // current view would go stale for no reason.
    EXPECT_EQ(VarToStr(listStamp()), seen.back());
    // A stamp that is not a number is refused and not treated as if none had been sent.
    EXPECT_LT(withStamp(checker, "Verify_Dwjzgssz_Item", "x").Status, 0);

    // The current stamp goes through; without one the call acts on the current version as before.
    EXPECT_EQ(withStamp(checker, "Verify_Dwjzgssz_Item", seen.back()).Status, 0);
    EXPECT_EQ(StateOf(id), 1);
    ASSERT_EQ(Call(maker, "Edit_Dwjzgssz_Item", SaveText(id, from, to, "4", "1", "")).Status, 0);
    EXPECT_EQ(withStamp(maker, "Undo_Dwjzgssz_Item", VarToStr(listStamp())).Status, 0);
    ASSERT_EQ(Call(maker, "Edit_Dwjzgssz_Item", SaveText(id, from, to, "5", "1", "")).Status, 0);
    EXPECT_EQ(ById(checker, "Verify_Dwjzgssz_Item", id).Status, 0);
}

TEST_F(MakerChecker, ADatabaseFromBeforeStampsGivesItsPendingChangesOne) {
    if (store->Postgres()) GTEST_SKIP() << "PostgreSQL databases start at the schema with stamps";
    std::int64_t id = InState(3, 0);
    // Lets go of the service before another SQLite handle rewrites the schema of the same file; it
    // is opened again below.
    svc.reset();
    {
        // The schema as it was: no stamp column, no triggers, no stamp sequence.
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
        // The triggers go before the stamp column because SQLite refuses to drop a column that a
        // trigger still uses, and indexes stand in the way of their columns likewise. The schema
        // number is set last. A later schema step that adds a column, table, index or trigger has
        // to be taken back here too, so that the upgrade starts from the state the number stands
        // for.
        const char* sql =
            "DROP TRIGGER settings_stamp_insert; DROP TRIGGER settings_stamp_update;"
            "DROP TRIGGER accrual_stamp_insert; DROP TRIGGER accrual_stamp_update;"
            "DROP TRIGGER accrual_stamp_delete; DROP TRIGGER param_stamp_insert;"
            "DROP TRIGGER param_stamp_update; DROP TRIGGER param_stamp_delete;"
            "ALTER TABLE settings DROP COLUMN l_stamp; DELETE FROM id_sequence WHERE name = 'stamp';"
            // and none of the later steps: administrators, disabled operators and master data.
            "ALTER TABLE operators DROP COLUMN l_admin; ALTER TABLE operators DROP COLUMN l_disabled;"
            "ALTER TABLE account_sets DROP COLUMN l_disabled; ALTER TABLE graded_funds DROP COLUMN "
            "l_disabled;"
            "ALTER TABLE sys_params DROP COLUMN l_disabled; ALTER TABLE dictionaries DROP COLUMN l_disabled;"
            "ALTER TABLE securities DROP COLUMN l_disabled;"
            "ALTER TABLE shareholder_codes DROP COLUMN l_disabled;"
            "ALTER TABLE trade_seats DROP COLUMN l_disabled; ALTER TABLE fund_seats DROP COLUMN l_disabled;"
            "DROP INDEX issued_ids_time;"
            "ALTER TABLE formula_catalogue DROP COLUMN l_disabled;"
            "ALTER TABLE formula_params DROP COLUMN l_disabled;"
            "DROP INDEX audit_log_record;"
            "DROP TRIGGER audit_log_mark; DROP TABLE change_mark;"
            "DROP TABLE sessions;"
            "DROP TABLE param_draft_values; DROP TABLE param_drafts;"
            "PRAGMA user_version = 1;";
        // sqlite3_exec stops at the first statement that fails, and the message then tells which
        // object did not match.
        EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        sqlite3_close(db);
    }
    // Opening the file brings it up to the current schema. The pending edit made before has to
    // come out of this with a stamp.
    svc = BusinessService::Open(path);
    RecordsetPtr rs =
        Rows(Call(checker, "Get_Dwjzgssz_List", Doc("Params", {{"ztbh", "1001"}, {"flag", "1"}})));
    ASSERT_TRUE(rs->Find("L_ID = " + IntToStr(id)));
    const String stamp = VarToStr(rs->Value("L_STAMP"));
    ASSERT_FALSE(stamp.empty());
    // The change mark starts where the log ended before the upgrade and moves on from there.
    auto mark = [&] { return Rows(Call(checker, "Get_Change_Mark", ""))->Value("L_MARK").AsInt64(); };
    const std::int64_t upgraded = mark();
    EXPECT_GT(upgraded, 0);
    // A change after the upgrade takes a stamp none of the old ones has.
    String from = Day(2030, 1, 1), to = Day(2030, 12, 31);
    // The same maker edits his pending change again, so the stamp read just after the upgrade is
    // out of date and the verify below must be refused.
    ASSERT_EQ(Call(maker, "Edit_Dwjzgssz_Item", SaveText(id, from, to, "8")).Status, 0);
    EXPECT_GT(mark(), upgraded);
    EXPECT_EQ(
        Call(checker, "Verify_Dwjzgssz_Item", Doc("Params", {{"ItemID", IntToStr(id)}, {"Stamp", stamp}}))
            .Error,
        "记录已被修改，请重新打开后再复核");
}

TEST_F(MakerChecker, VerificationOffAppliesAtOnceAndDeleteVoids) {
    // The system parameter and the flag sent by the client are changed together, because the
    // service refuses a flag that disagrees with its own setting.
    svc->SetSystemParam(0, "JCSZ_DWJZGSSZSFFH", "3");
    verifyFlag = "0";
    std::int64_t id = AddSetting(maker, Day(2050, 1, 1), Day(2050, 12, 31));
    EXPECT_EQ(StateOf(id), 1);
    EXPECT_EQ(Call(maker, "Edit_Dwjzgssz_Item", SaveText(id, Day(2050, 1, 1), Day(2050, 3, 31))).Status, 0);
    EXPECT_EQ(StateOf(id), 1);
    EXPECT_EQ(
        Call(maker, "Del_Dwjzgssz_Item", Doc("Params", {{"Verify", "0"}, {"ItemID", IntToStr(id)}})).Status,
        0);
    // The delete goes straight from 1 to 5, without the pending state 4 and without a second
    // operator.
    EXPECT_EQ(StateOf(id), 5);
    EXPECT_LT(Call(maker, "Edit_Dwjzgssz_Item", SaveText(id, Day(2050, 1, 1), Day(2050, 3, 31))).Status, 0);
}

TEST_F(MakerChecker, ClientVerifyFlagThatDisagreesIsRefused) {
    // Only the client's flag changes here; the service still has verification on.
    verifyFlag = "0";
    std::int64_t id = NewId(maker);
    ServiceAnswer a = Call(maker, "Add_Dwjzgssz_Item", SaveText(id, Day(2051, 1, 1), Day(2051, 1, 31)));
    EXPECT_LT(a.Status, 0);
    EXPECT_NE(a.Error.find("复核标志"), String::npos);
    // The ID was issued, but the refused add must not have stored a record under it.
    EXPECT_EQ(StateOf(id), -1);
    EXPECT_LT(Call(checker, "View_Dwjzgssz_Item", Doc("Params", {{"ItemID", "1"}, {"Verify", "0"}})).Status,
              0);
}

// Both checkers hold the verify right and neither made the change, so each call would succeed
// alone. Run together, exactly one may win, and the record must end as after a single verify.
TEST_F(MakerChecker, TwoCheckersOnTwoConnectionsEndWithOneWinner) {
    std::int64_t second = svc->CreateOperator("checker2", "赵复核", kTestPassword);
    svc->SetRights(second, 1001, RightVerify);
    ServiceSession checker2 = *svc->Login("checker2", kTestPassword);
    auto otherConnection = BusinessService::OpenStore(store->Spec());
    for (int round = 0; round < 8; ++round) {
        // Even rounds race on a pending add, which ends in state 1, and odd rounds on a pending
        // delete, which ends in state 5. The round number also gives each record its own year.
        std::int64_t id = InState(round % 2 == 0 ? 2 : 4, round);
        // Holds both threads until the second arrives, so the two calls start as close together as
        // possible. Each thread writes only its own answer, and both are read after the joins.
        std::barrier start(2);
        ServiceAnswer a, b;
        std::thread t1([&] {
            start.arrive_and_wait();
            a = svc->Call(checker, "Verify_Dwjzgssz_Item", Doc("Params", {{"ItemID", IntToStr(id)}}));
        });
        std::thread t2([&] {
            start.arrive_and_wait();
            b = otherConnection->Call(checker2, "Verify_Dwjzgssz_Item",
                                      Doc("Params", {{"ItemID", IntToStr(id)}}));
        });
        t1.join();
        t2.join();
        EXPECT_EQ((a.Status >= 0) + (b.Status >= 0), 1) << a.Error << " / " << b.Error;
        const String& loser = a.Status < 0 ? a.Error : b.Error;
        // Which text the loser gets depends on how far the other call had come, so both are
        // accepted.
        EXPECT_TRUE(loser.find("已被复核") != String::npos || loser.find("状态已改变") != String::npos)
            << loser;
        EXPECT_EQ(StateOf(id), round % 2 == 0 ? 1 : 5);
    }
}

TEST_F(MakerChecker, TwoConnectionsIssuingIdsAtOnceNeverShareOne) {
    auto otherConnection = BusinessService::OpenStore(store->Spec());
    constexpr int kEach = 20;
    std::vector<int> mine, theirs;
    std::barrier start(2);
    // Both threads run this with a vector of their own, so the results need no lock. The vectors
    // are joined into a set only after both threads have ended.
    auto issue = [&](BusinessService& s, const ServiceSession& who, std::vector<int>& out) {
        start.arrive_and_wait();
        for (int i = 0; i < kEach; ++i) {
            ServiceAnswer a = s.Call(who, "GetID_Dwjzgssz", "");
            EXPECT_GT(a.Status, 0) << a.Error;
            out.push_back(a.Status);
        }
    };
    std::thread t1([&] { issue(*svc, maker, mine); });
    std::thread t2([&] { issue(*otherConnection, checker, theirs); });
    t1.join();
    t2.join();
    std::set<int> all(mine.begin(), mine.end());
    all.insert(theirs.begin(), theirs.end());
    // A set drops duplicates, so 20 IDs from each side give 40 only if no ID was issued twice.
    EXPECT_EQ(all.size(), 2u * kEach);
    // Each ID is issued to the one who asked for it.
    ServiceAnswer foreign =
        Call(maker, "Add_Dwjzgssz_Item", SaveText(theirs.front(), Day(2069, 1, 1), Day(2069, 1, 31)));
    EXPECT_NE(foreign.Error.find("不是当前操作员申请的"), String::npos) << foreign.Error;
    ServiceAnswer own =
        Call(maker, "Add_Dwjzgssz_Item", SaveText(mine.front(), Day(2069, 1, 1), Day(2069, 1, 31)));
    EXPECT_EQ(own.Status, mine.front()) << own.Error;
}

TEST_F(MakerChecker, EveryChangeAndDecisionIsInTheAppendOnlyAuditLog) {
    std::int64_t id = InState(1, 0);  // added by the maker, verified by the checker
    ASSERT_EQ(Act(maker, Action::Edit, id, 0).Status, 0);
    ASSERT_LT(Act(noRight, Action::Delete, id, 0).Status, 0);  // a refusal writes nothing
    ASSERT_EQ(ById(maker, "Undo_Dwjzgssz_Item", id).Status, 0);

    // Reads the log through a connection of its own, so the entries must already be stored where
    // others can see them.
    auto db = OpenStoreConnection(store->Spec());
    StoreStatement& st = db->Prepare(
        "SELECT operator_id, method, d_time, before, after FROM audit_log WHERE l_id = ? ORDER BY id");
    // Parameters are counted from 1 but result columns from 0, so column 3 below is before and
    // column 4 is after.
    st.Bind(1, id);
    struct Entry {
        std::int64_t op;
        String method;
        bool hasBefore, hasAfter;
    };
    std::vector<Entry> log;
    while (st.Step()) {
        EXPECT_GT(st.Double(2), EncodeDate(2020, 1, 1).Value);
        log.push_back({st.Int(0), String(st.Text(1)), !st.IsNull(3), !st.IsNull(4)});
    }
    st.Clear();
    // Add, verify, the edit (one entry with the pending change it opened), undo.
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[0].method, "Add_Dwjzgssz_Item");
    // An add has no earlier version to record. The edit and the undo need both sides, so that the
    // log shows what was replaced.
    EXPECT_FALSE(log[0].hasBefore);
    EXPECT_TRUE(log[0].hasAfter);
    EXPECT_EQ(log[1].method, "Verify_Dwjzgssz_Item");
    EXPECT_EQ(log[1].op, checker.OperatorId);
    EXPECT_EQ(log[2].method, "Edit_Dwjzgssz_Item");
    EXPECT_TRUE(log[2].hasBefore && log[2].hasAfter);
    EXPECT_EQ(log[3].method, "Undo_Dwjzgssz_Item");
    EXPECT_EQ(log[3].op, maker.OperatorId);
    EXPECT_TRUE(log[3].hasBefore && log[3].hasAfter);

    // The store itself must reject these statements, since they go past the service's methods.
    for (const char* change : {"UPDATE audit_log SET operator_id = 0", "DELETE FROM audit_log"})
        EXPECT_THROW(db->Exec(change), StoreError) << change;
    EXPECT_EQ(store->Query("SELECT COUNT(*) FROM audit_log WHERE l_id = " + IntToStr(id)), "4");
}

// One row of the to-do list: record, kind of change, maker.
struct TodoRow {
    std::int64_t id;
    String change;
    String maker;
    // Lets EXPECT_EQ compare whole vectors of rows, order included.
    bool operator==(const TodoRow&) const = default;
};

// Turns a to-do answer into comparable rows and, where a set is passed, also gathers the kinds or
// account sets that occur. It only inserts into those sets, so a caller using one again has to
// clear it first. An answer without a recordset gives an empty list.
std::vector<TodoRow> TodoRows(const ServiceAnswer& a, std::set<int>* kinds = nullptr,
                              std::set<int>* sets = nullptr) {
    std::vector<TodoRow> out;
    RecordsetPtr rs = Rows(a);
    if (!rs) return out;
    for (rs->MoveFirst(); !rs->Eof(); rs->MoveNext()) {
        out.push_back(
            {rs->Value("L_ID").AsInteger(), VarToStr(rs->Value("VC_XGLX")), VarToStr(rs->Value("VC_LLRMC"))});
        if (kinds) kinds->insert(rs->Value("L_KIND").AsInteger());
        if (sets) sets->insert(rs->Value("L_ZTBH").AsInteger());
    }
    return out;
}

TEST_F(MakerChecker, TodoListHoldsOtherMakersPendingChangesOfVerifiableAccountSetsNewestFirst) {
    using namespace std::chrono_literals;
    // Changes a few milliseconds apart, so that their order is the order of their times.
    auto later = [] { std::this_thread::sleep_for(5ms); };
    String a1 = Day(2040, 1, 1), a2 = Day(2040, 12, 31), b1 = Day(2041, 1, 1), b2 = Day(2041, 12, 31);
    std::int64_t added = AddSetting(maker, a1, a2);
    std::int64_t edited = AddSetting(maker, b1, b2);
    std::int64_t deleted = AddSetting(maker, Day(2042, 1, 1), Day(2042, 12, 31));
    // Verified first, so that the later calls open a pending edit and a pending delete; without
    // this they would act on pending adds.
    ASSERT_EQ(ById(checker, "Verify_Dwjzgssz_Item", edited).Status, 0);
    ASSERT_EQ(ById(checker, "Verify_Dwjzgssz_Item", deleted).Status, 0);
    later();
    ASSERT_EQ(Call(maker, "Edit_Dwjzgssz_Item", SaveText(edited, b1, b2, "6")).Status, 0);
    later();
    String del = Doc("Params", {{"Verify", "1"}, {"ItemID", IntToStr(deleted)}});
    ASSERT_EQ(Call(maker, "Del_Dwjzgssz_Item", del).Status, 0);
    later();
    std::int64_t own = AddSetting(checker, Day(2043, 1, 1), Day(2043, 12, 31));
    later();
    // A second change to a pending addition keeps it an addition and moves it to the top.
    ASSERT_EQ(Call(maker, "Edit_Dwjzgssz_Item", SaveText(added, a1, a2, "7")).Status, 0);

    std::set<int> kinds, sets;
    std::vector<TodoRow> rows = TodoRows(Call(checker, "Get_Dwjzgssz_Todo_List", ""), &kinds, &sets);
    ASSERT_GE(rows.size(), 3u);
    // Only the top three are compared in order, because the demo data's older pending changes
    // follow them. The size check above must come first, as begin() + 3 needs three rows.
    std::vector<TodoRow> newest(rows.begin(), rows.begin() + 3);
    EXPECT_EQ(newest,
              (std::vector<TodoRow>{
                  {added, "新增", "张制单"}, {deleted, "删除", "张制单"}, {edited, "修改", "张制单"}}));
    for (const TodoRow& r : rows) {
        EXPECT_NE(r.id, own) << "the checker's own change";
        EXPECT_EQ(r.maker, "张制单") << r.id;
    }
    // The demo data's pending changes: both kinds, both account sets.
    EXPECT_EQ(kinds, (std::set<int>{1, 2}));
    EXPECT_EQ(sets, (std::set<int>{1001, 1002}));

    // The maker sees the checker's change only when he may verify; the viewer never sees anything.
    EXPECT_TRUE(TodoRows(Call(maker, "Get_Dwjzgssz_Todo_List", "")).empty());
    EXPECT_TRUE(TodoRows(Call(viewer, "Get_Dwjzgssz_Todo_List", "")).empty());
    // The session stays the same, so the new right takes effect without another login. Even with
    // it the maker sees none of his own changes, only the checker's.
    svc->SetRights(demo.Maker, 1001, RightEdit | RightVerify);
    EXPECT_EQ(TodoRows(Call(maker, "Get_Dwjzgssz_Todo_List", "")),
              (std::vector<TodoRow>{{own, "新增", "李复核"}}));

    // Without the verify right on 1002 its changes leave the checker's list; a verified change leaves it.
    svc->SetRights(demo.Checker, 1002, RightEdit | RightDelete);
    ASSERT_EQ(ById(checker, "Verify_Dwjzgssz_Item", added).Status, 0);
    sets.clear();
    rows = TodoRows(Call(checker, "Get_Dwjzgssz_Todo_List", ""), nullptr, &sets);
    EXPECT_EQ(sets, (std::set<int>{1001}));
    EXPECT_EQ(std::count_if(rows.begin(), rows.end(), [&](const TodoRow& r) { return r.id == added; }), 0);
    // With the verified add gone, the pending delete, next in time, moves up to the top.
    EXPECT_EQ(rows.front(), (TodoRow{deleted, "删除", "张制单"}));
}

}  // namespace
