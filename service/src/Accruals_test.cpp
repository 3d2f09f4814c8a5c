/*
 * Runs the accrual-method calls of the service end to end as maker, checker and viewer, and judges
 * them by the Status, Error and rows they answer. A test takes an ID from NewId, hangs range tiers
 * under it, and then reads, edits, copies, saves or deletes them. Until Add_Dwjzgssz_Item saves a
 * setting under that ID the tiers are a draft that its issuer alone may read. Status carries
 * several meanings here: a new method's ID after an add, a row count from the count call, -9999
 * for a broken business rule, and other negative values for failures.
 */
#include <sqlite3.h>

#include "ServiceTestSupport.h"

namespace {

// Adds request building and two short readers to the service fixture. Both readers call as maker,
// so a draft issued to another operator has to be read with a direct Call under that operator's
// session.
class Accruals : public ServiceFixture {
  protected:
    // The fields follow the order in which a range is written, so a braced list reads from left to
    // right. {"1", "2000", "2000", "4000", "4000", "1"} is [2000, 4000]. Each bound is given
    // twice, as text and as number; the open ends "D" and "X" go with the number 0.
    struct Bounds {
        const char* lowerIncluded;
        const char* lower;
        const char* min;
        const char* upper;
        const char* max;
        const char* upperIncluded;
    };

    // An add leaves id empty, while an edit passes the ID of the method to change. l_bdsy and
    // en_bdsy stay at 0, so these requests differ in range, owner and en_tcbl only.
    String Method(std::int64_t mainId, const Bounds& b, const String& id = "", const char* tcbl = "10") {
        return Doc("Param", {{"l_bhxx", b.lowerIncluded},
                             {"vc_tjxx", b.lower},
                             {"en_min", b.min},
                             {"vc_tjsx", b.upper},
                             {"en_max", b.max},
                             {"l_bhsx", b.upperIncluded},
                             {"ID", id},
                             {"l_mainid", IntToStr(mainId)},
                             {"l_bdsy", "0"},
                             {"en_bdsy", "0"},
                             {"en_tcbl", tcbl}});
    }

    String RangeOf(int id) {
        RecordsetPtr rs = Rows(Call(maker, "Get_DwjzgsszJtfs_Item", Doc("Param", {{"ID", IntToStr(id)}})));
        return rs && rs->RecordCount() == 1 ? VarToStr(rs->Value("vc_tjfw")) : String("<none>");
    }

    // The count arrives in Status itself. A refused call therefore gives a negative number, which
    // no expected count can equal.
    int Count(std::int64_t mainId) {
        return Call(maker, "GetJtfsCount_Dwjzgssz", Doc("Param", {{"l_mainid", IntToStr(mainId)}})).Status;
    }
};

TEST_F(Accruals, ADraftUnderAnIssuedIdIsReadableByItsIssuerAlone) {
    const std::int64_t id = NewId(maker);
    // The Status of a successful add is the ID of the new method, which the item read below needs.
    const int method =
        Call(maker, "Add_DwjzgsszJtfs_Item", Method(id, {"0", "D", "0", "X", "0", "1"})).Status;
    ASSERT_GT(method, 0);
    // Puts one value under the same draft ID, so that the fourth read in the table has a row to
    // return.
    ASSERT_EQ(Call(maker, "Insert_TDDWJZGS_CSZ",
                   Doc("Param", {{"ztbh", "1001"},
                                 {"fjjjdm", "150001"},
                                 {"l_id", IntToStr(id)},
                                 {"csdm", "d_clr"},
                                 {"csz", "20250101"}}))
                  .Status,
              0);
    // Three of the reads name the draft by its main ID, the third only by the method's own ID. The
    // value stored as d_clr is asked for as :d_clr. The count call must stay second, since
    // reads[1] is used again after the save.
    const struct {
        const char* Method;
        String Params;
    } reads[] = {
        {"Get_DwjzgsszJtfs_List", Doc("Param", {{"l_mainid", IntToStr(id)}})},
        {"GetJtfsCount_Dwjzgssz", Doc("Param", {{"l_mainid", IntToStr(id)}})},
        {"Get_DwjzgsszJtfs_Item", Doc("Param", {{"ID", IntToStr(method)}})},
        {"Get_TDDWJZGS_CSZ",
         Doc("Param", {{"ztbh", "1001"}, {"fjjjdm", "150001"}, {"l_id", IntToStr(id)}, {"csdm", ":d_clr"}})},
    };
    for (const auto& r : reads) {
        ServiceAnswer mine = Call(maker, r.Method, r.Params);
        EXPECT_GE(mine.Status, 0) << r.Method << ": " << mine.Error;
        // The count call answers through Status and the others through rows, so each kind needs
        // its own check for one entry.
        if (String(r.Method) == "GetJtfsCount_Dwjzgssz")
            EXPECT_EQ(mine.Status, 1);
        else
            EXPECT_EQ(Rows(mine)->RecordCount(), 1) << r.Method;
        ServiceAnswer other = Call(checker, r.Method, r.Params);
        EXPECT_LT(other.Status, 0) << r.Method;
        // The refusal names the main ID even when the request carried only the method's ID, so the
        // service has to find the owning draft before it answers.
        EXPECT_EQ(other.Error, "记录ID" + IntToStr(id) + "不是当前操作员申请的，不能查看") << r.Method;
        // A refusal must not carry data along with its error text.
        EXPECT_TRUE(VarToStr(other.Result).empty()) << r.Method;
    }

    // Once saved, the setting's rules apply: whoever may use the account set reads it.
    ASSERT_EQ(Call(maker, "Add_Dwjzgssz_Item", SaveText(id, Day(2043, 1, 1), Day(2043, 12, 31), "0", "1", ""))
                  .Status,
              id);
    // The very request that was refused to the checker above now succeeds, and only the save lies
    // between the two.
    EXPECT_EQ(Call(checker, "GetJtfsCount_Dwjzgssz", reads[1].Params).Status, 1);
    // An ID never issued holds nothing, for anyone.
    EXPECT_EQ(Call(checker, "GetJtfsCount_Dwjzgssz", Doc("Param", {{"l_mainid", "999999"}})).Status, 0);
}

TEST_F(Accruals, TheRangeTextIsBuiltFromTheSixAttributes) {
    struct Row {
        Bounds b;
        const char* text;
    };
    // The first and last flags choose between round and square brackets. Numbers lose trailing
    // zeros, so 2000.50 becomes 2000.5, and d and x come back in capitals. The last row shows that
    // equal bounds are accepted when the lower end is open and the upper end closed.
    const Row rows[] = {
        {{"0", "D", "0", "2000", "2000", "0"}, "(D, 2000)"},
        {{"1", "2000", "2000", "4000", "4000", "1"}, "[2000, 4000]"},
        {{"0", "8000", "8000", "X", "0", "1"}, "(8000, X]"},
        {{"0", "2000.50", "2000.5", "3000", "3000", "0"}, "(2000.5, 3000)"},
        {{"0", "-12.25", "-12.25", "0.5", "0.5", "1"}, "(-12.25, 0.5]"},
        {{"0", "d", "0", "x", "0", "0"}, "(D, X)"},
        {{"0", "2000", "2000", "2000", "2000", "1"}, "(2000, 2000]"},
    };
    for (const Row& r : rows) {
        std::int64_t main = NewId(maker);  // one setting each, so that no two ranges meet
        ServiceAnswer a = Call(maker, "Add_DwjzgsszJtfs_Item", Method(main, r.b));
        ASSERT_GT(a.Status, 0) << r.text << ": " << a.Error;
        // The text is read back through the item call, so this covers what was stored and not just
        // what the add accepted.
        EXPECT_EQ(RangeOf(a.Status), r.text);
    }
}

TEST_F(Accruals, MalformedRangesAreRefusedAsFailuresNotRuleRejections) {
    // In order: X as the lower end, D as the upper end, a lower bound above the upper, equal
    // bounds with a closed lower end (twice), the text 2000 against the number 3000, a text that
    // is no number, and an inclusion flag of 2.
    const Bounds bad[] = {
        {"0", "X", "0", "100", "100", "0"},         {"0", "100", "100", "D", "0", "0"},
        {"0", "3000", "3000", "2000", "2000", "0"}, {"1", "2000", "2000", "2000", "2000", "0"},
        {"1", "2000", "2000", "2000", "2000", "1"}, {"0", "2000", "3000", "4000", "4000", "0"},
        {"0", "abc", "0", "4000", "4000", "0"},     {"2", "0", "0", "4000", "4000", "0"},
    };
    // One ID serves all the rows because none of them may store anything; the count of 0 at the
    // end confirms it.
    std::int64_t main = NewId(maker);
    for (const Bounds& b : bad) {
        ServiceAnswer a = Call(maker, "Add_DwjzgsszJtfs_Item", Method(main, b));
        EXPECT_LT(a.Status, 0);
        // -9999 is kept for business rules such as overlap. Malformed input has to fail with some
        // other negative status.
        EXPECT_NE(a.Status, -9999) << a.Error;
        EXPECT_FALSE(a.Error.empty());
    }
    // The range (D, X) is valid here, so the refusal comes from the en_tcbl of -1.
    EXPECT_LT(
        Call(maker, "Add_DwjzgsszJtfs_Item", Method(main, {"0", "D", "0", "X", "0", "0"}, "", "-1")).Status,
        0);
    EXPECT_EQ(Count(main), 0);
}

TEST_F(Accruals, AnOverlappingRangeIsARuleRejectionNamingTheOtherRange) {
    std::int64_t main = NewId(maker);
    // This tier, [2000, 4000], is the one that every row of the table is compared with.
    int middle =
        Call(maker, "Add_DwjzgsszJtfs_Item", Method(main, {"1", "2000", "2000", "4000", "4000", "1"})).Status;
    ASSERT_GT(middle, 0);
    struct Row {
        Bounds b;
        bool overlaps;
    };
    const Row rows[] = {
        {{"0", "4000", "4000", "8000", "8000", "1"}, false},  // (4000, 8000] touches 4000 from outside
        {{"0", "D", "0", "2000", "2000", "0"}, false},        // (D, 2000) stops short of 2000
        {{"1", "4000", "4000", "5000", "5000", "1"}, true},   // both hold 4000
        {{"0", "D", "0", "2000", "2000", "1"}, true},         // both hold 2000
        {{"0", "2500", "2500", "3000", "3000", "0"}, true},   // inside
        {{"0", "D", "0", "X", "0", "0"}, true},               // everything
    };
    for (const Row& r : rows) {
        // Each row works on its own copy of the single tier. Otherwise an accepted range such as
        // (4000, 8000] would stay behind and collide with the later rows.
        std::int64_t scratch = NewId(maker);
        ASSERT_GT(Call(maker, "Copy_Dwjzgssz_Jtfs",
                       Doc("Param", {{"l_old_mainid", IntToStr(main)}, {"l_mainid", IntToStr(scratch)}}))
                      .Status,
                  -1);
        ServiceAnswer a = Call(maker, "Add_DwjzgsszJtfs_Item", Method(scratch, r.b));
        if (r.overlaps) {
            EXPECT_EQ(a.Status, -9999) << r.b.lower << "," << r.b.upper;
            // The message has to name the range already stored, so that the user can tell which
            // tier is in the way.
            EXPECT_NE(a.Error.find("[2000, 4000]"), String::npos) << a.Error;
            // A rejected add leaves the copied tier alone, while an accepted one brings the count
            // to 2.
            EXPECT_EQ(Count(scratch), 1);
        } else {
            EXPECT_GT(a.Status, 0) << a.Error;
            EXPECT_EQ(Count(scratch), 2);
        }
    }
    // An edit is compared with the other methods only, not with its own old range.
    int upper =
        Call(maker, "Add_DwjzgsszJtfs_Item", Method(main, {"0", "4000", "4000", "X", "0", "1"})).Status;
    // (4000, X] fits beside [2000, 4000] because its open lower end leaves 4000 to the other tier.
    ASSERT_GT(upper, 0);
    // The new [1000, 4000] covers the tier's own stored [2000, 4000] and meets (4000, X] only from
    // outside. It would be rejected if the edited tier were compared with itself.
    EXPECT_EQ(Call(maker, "Edit_DwjzgsszJtfs_Item",
                   Method(main, {"1", "1000", "1000", "4000", "4000", "1"}, IntToStr(middle)))
                  .Status,
              0);
    EXPECT_EQ(RangeOf(middle), "[1000, 4000]");
    // [3000, X] shares 3000 to 4000 with the tier just widened. The edit is rejected and the
    // stored text below stays as it was.
    EXPECT_EQ(Call(maker, "Edit_DwjzgsszJtfs_Item",
                   Method(main, {"1", "3000", "3000", "X", "0", "1"}, IntToStr(upper)))
                  .Status,
              -9999);
    EXPECT_EQ(RangeOf(upper), "(4000, X]");
}

TEST_F(Accruals, RemovingByMainIdOnlyTouchesUnsavedSettings) {
    // No setting is ever saved under this ID, which makes its tiers removable by main ID.
    std::int64_t loose = NewId(maker);
    ASSERT_GT(Call(maker, "Add_DwjzgsszJtfs_Item", Method(loose, {"0", "D", "0", "X", "0", "0"})).Status, 0);
    // Not the caller's ID: refused.
    EXPECT_LT(Call(checker, "DelByMainID_DwjzgsszJtfs", Doc("Param", {{"l_mainid", IntToStr(loose)}})).Status,
              0);
    // The refused call must not have removed anything before it failed.
    EXPECT_EQ(Count(loose), 1);
    EXPECT_EQ(Call(maker, "DelByMainID_DwjzgsszJtfs", Doc("Param", {{"l_mainid", IntToStr(loose)}})).Status,
              0);
    EXPECT_EQ(Count(loose), 0);

    // A stored setting keeps its accrual methods.
    std::int64_t stored = NewId(maker);
    ASSERT_GT(Call(maker, "Add_DwjzgsszJtfs_Item", Method(stored, {"0", "D", "0", "X", "0", "0"})).Status, 0);
    ASSERT_EQ(
        Call(maker, "Add_Dwjzgssz_Item", SaveText(stored, Day(2066, 1, 1), Day(2066, 1, 31), "0", "1", ""))
            .Status,
        stored);
    // The maker owns this ID too, so ownership cannot be the reason for the refusal. The error
    // text is checked to make sure it is the saved state.
    ServiceAnswer a = Call(maker, "DelByMainID_DwjzgsszJtfs", Doc("Param", {{"l_mainid", IntToStr(stored)}}));
    EXPECT_LT(a.Status, 0);
    EXPECT_NE(a.Error.find("已保存"), String::npos);
    EXPECT_EQ(Count(stored), 1);
}

TEST_F(Accruals, AbandonedDraftsAreClearedOnceTheyAreOld) {
    // A copy cancelled two days ago left its tiers under an ID no setting carries; a fresh one is kept.
    std::int64_t old = NewId(maker);
    std::int64_t stored = NewId(maker);
    // Both IDs get the same tier and are later aged alike. The saved setting is then the only
    // difference between the one that is cleared and the one that stays.
    for (std::int64_t id : {old, stored})
        ASSERT_GT(Call(maker, "Add_DwjzgsszJtfs_Item", Method(id, {"0", "D", "0", "X", "0", "0"})).Status, 0);
    ASSERT_EQ(
        Call(maker, "Add_Dwjzgssz_Item", SaveText(stored, Day(2067, 1, 1), Day(2067, 1, 31), "0", "1", ""))
            .Status,
        stored);
    // Issued before the ages are changed, because issuing an ID is itself what triggers the
    // clearing.
    std::int64_t fresh = NewId(checker);
    ASSERT_GT(Call(checker, "Add_DwjzgsszJtfs_Item", Method(fresh, {"0", "D", "0", "X", "0", "0"})).Status,
              0);
    // Moves both issue times back by two and a half days directly in the table. This has to come
    // after every setup call to NewId and before the one below.
    store->Exec("UPDATE issued_ids SET d_time = d_time - 2.5 WHERE l_id IN (" + IntToStr(old) + ", " +
                IntToStr(stored) + ")");

    // The returned ID is not needed; the call is made for the clearing it causes.
    NewId(checker);  // any operator's next ID clears what is old
    EXPECT_EQ(Count(old), 0);
    EXPECT_EQ(Count(stored), 1);  // a saved setting keeps its tiers
    // Asked as checker, since this draft belongs to the checker and Count would be refused as
    // maker.
    EXPECT_EQ(Call(checker, "GetJtfsCount_Dwjzgssz", Doc("Param", {{"l_mainid", IntToStr(fresh)}})).Status,
              1);
    // The old ID is no longer issued: a late save under it is refused instead of reviving the draft.
    ServiceAnswer late =
        Call(maker, "Add_Dwjzgssz_Item", SaveText(old, Day(2068, 1, 1), Day(2068, 1, 31), "0", "1", ""));
    EXPECT_LT(late.Status, 0);
}

TEST_F(Accruals, IssuingAnIdFindsOldDraftsByTheirTime) {
    // Each ID issued clears the old drafts first; a batch issues one per day, so that search must not
    // walk every ID issued in the last days.
    if (store->Postgres()) GTEST_SKIP() << "the plan read here is SQLite's";
    sqlite3* db = nullptr;
    // Opens a second connection to the fixture's database file, as the plan is read through the
    // SQLite API and not through the store.
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    // EXPLAIN QUERY PLAN only describes the DELETE, so no row is removed. The length of -1 makes
    // SQLite read the text up to its terminating null.
    ASSERT_EQ(sqlite3_prepare_v2(db, "EXPLAIN QUERY PLAN DELETE FROM issued_ids WHERE d_time < 1", -1, &st,
                                 nullptr),
              SQLITE_OK);
    // Column 3 of each plan row holds the readable description. The rows are joined so that the
    // index name is found whichever row mentions it.
    String plan;
    while (sqlite3_step(st) == SQLITE_ROW) plan += reinterpret_cast<const char*>(sqlite3_column_text(st, 3));
    // The statement must be finalized first: sqlite3_close refuses to close a connection that
    // still has one open.
    sqlite3_finalize(st);
    sqlite3_close(db);
    EXPECT_NE(plan.find("INDEX issued_ids_time"), String::npos) << plan;
}

TEST_F(Accruals, CopyCountListAndDeleteFollowTheNewestVersion) {
    // The demo's verified segmented-accrual setting of 1001 carries three accrual methods.
    RecordsetPtr list =
        Rows(Call(maker, "Get_Dwjzgssz_List",
                  Doc("param", {{"ztbh", "1001"}, {"bdate", "2025-08-01"}, {"edate", "2025-08-01"}})));
    // Find also moves to the row it matches, and the ID on the next line is read from that row.
    ASSERT_TRUE(list->Find("state = 1"));
    std::int64_t verified = list->Value("L_ID").AsInt64();
    EXPECT_EQ(Count(verified), 3);
    // A main ID of 0 counts as empty and not as an error.
    EXPECT_EQ(Count(0), 0);

    std::int64_t copy = NewId(maker);
    EXPECT_EQ(Call(maker, "Copy_Dwjzgssz_Jtfs",
                   Doc("Param", {{"l_old_mainid", IntToStr(verified)}, {"l_mainid", IntToStr(copy)}}))
                  .Status,
              0);
    // The count alone would not show whether the contents came across, so the copied rows are read
    // as well.
    RecordsetPtr copied =
        Rows(Call(maker, "Get_DwjzgsszJtfs_List", Doc("Param", {{"l_mainid", IntToStr(copy)}})));
    ASSERT_EQ(copied->RecordCount(), 3);
    copied->MoveFirst();
    EXPECT_EQ(VarToStr(copied->Value("VC_TJFW")), "(D, 2000)");
    copied->MoveNext();
    // The second tier has values other than those Method sends, which shows that the copy takes
    // over l_bdsy, en_bdsy and en_tcbl and not just the ranges.
    EXPECT_EQ(copied->Value("L_BDSY").AsInteger(), 1);
    EXPECT_DOUBLE_EQ(copied->Value("EN_BDSY").AsDouble(), 3.5);
    EXPECT_DOUBLE_EQ(copied->Value("EN_TCBL").AsDouble(), 20);
    // Copying onto a stored setting is refused.
    EXPECT_LT(Call(maker, "Copy_Dwjzgssz_Jtfs",
                   Doc("Param", {{"l_old_mainid", IntToStr(copy)}, {"l_mainid", IntToStr(verified)}}))
                  .Status,
              0);

    // Deleting one method of the verified setting opens a pending change; the count follows it.
    RecordsetPtr methods =
        Rows(Call(maker, "Get_DwjzgsszJtfs_List", Doc("Param", {{"l_mainid", IntToStr(verified)}})));
    // This recordset was loaded before the delete and is not refreshed. MoveNext further down
    // therefore reaches the second method, which still exists.
    methods->MoveFirst();
    String first = VarToStr(methods->Value("l_id"));
    EXPECT_EQ(Call(maker, "Del_DwjzgsszJtfs_Item", Doc("Param", {{"ID", first}})).Status, 0);
    EXPECT_EQ(StateOf(verified), 3);
    // The count is that of the pending version: three verified methods less the one deleted.
    EXPECT_EQ(Count(verified), 2);
    // In the pending version the method is already gone, so deleting it again fails.
    EXPECT_LT(Call(maker, "Del_DwjzgsszJtfs_Item", Doc("Param", {{"ID", first}})).Status, 0);
    // The viewer holds no edit right.
    methods->MoveNext();
    EXPECT_LT(Call(viewer, "Del_DwjzgsszJtfs_Item", Doc("Param", {{"ID", VarToStr(methods->Value("l_id"))}}))
                  .Status,
              0);
    EXPECT_EQ(Count(verified), 2);
}

TEST_F(Accruals, AChangeToVerifiedTiersWaitsAndTheCheckerSeesBothVersions) {
    RecordsetPtr list =
        Rows(Call(maker, "Get_Dwjzgssz_List",
                  Doc("param", {{"ztbh", "1001"}, {"bdate", "2025-08-01"}, {"edate", "2025-08-01"}})));
    ASSERT_TRUE(list->Find("state = 1"));
    std::int64_t verified = list->Value("L_ID").AsInt64();
    // Reduces a list to pairs of range text and state, so that whole lists can be compared at
    // once. Verify asks for both versions together. A state of -1 means that the answer had no
    // state column.
    auto tiers = [&](const ServiceSession& who, bool both) {
        std::vector<std::pair<String, int>> out;
        String params = both ? Doc("Param", {{"l_mainid", IntToStr(verified)}, {"Verify", "1"}})
                             : Doc("Param", {{"l_mainid", IntToStr(verified)}});
        RecordsetPtr rs = Rows(Call(who, "Get_DwjzgsszJtfs_List", params));
        const bool hasState = rs->FindColumn("state") >= 0;
        for (rs->MoveFirst(); !rs->Eof(); rs->MoveNext())
            out.push_back({VarToStr(rs->Value("VC_TJFW")), hasState ? rs->Value("state").AsInteger() : -1});
        return out;
    };
    using Tiers = std::vector<std::pair<String, int>>;
    // Taken before any change, because the verified texts are needed later to recognise the
    // removed and the replaced tier.
    const Tiers before = tiers(maker, false);
    ASSERT_EQ(before.size(), 3u);
    // Nothing waits yet: the verify view is the plain list.
    EXPECT_EQ(tiers(checker, true), before);

    // The IDs are fetched now, while the first and last rows are still the verified tiers; the
    // changes below alter the list.
    RecordsetPtr rs =
        Rows(Call(maker, "Get_DwjzgsszJtfs_List", Doc("Param", {{"l_mainid", IntToStr(verified)}})));
    rs->MoveFirst();
    const String first = VarToStr(rs->Value("l_id"));
    rs->MoveLast();
    const String last = VarToStr(rs->Value("l_id"));
    // One change of each kind follows: a delete, an edit and an add. The delete has to come first,
    // since the added (D, 1000) would overlap the first tier, which also starts at D.
    ASSERT_EQ(Call(maker, "Del_DwjzgsszJtfs_Item", Doc("Param", {{"ID", first}})).Status, 0);
    ASSERT_EQ(
        Call(maker, "Edit_DwjzgsszJtfs_Item", Method(verified, {"0", "8000", "8000", "X", "0", "0"}, last))
            .Status,
        0);
    ASSERT_GT(
        Call(maker, "Add_DwjzgsszJtfs_Item", Method(verified, {"0", "D", "0", "1000", "1000", "0"})).Status,
        0);
    EXPECT_EQ(StateOf(verified), 3);

    const Tiers pending = tiers(checker, false);
    // Three tiers less one removed plus one added makes three again; the edit does not change the
    // number.
    ASSERT_EQ(pending.size(), 3u);
    EXPECT_EQ(pending[0].first, "(D, 1000)");
    EXPECT_EQ(pending[2].first, "(8000, X)");
    // The removed tier still opens, in its verified form; the changed one in its new form.
    EXPECT_EQ(RangeOf(static_cast<int>(StrToInt(first))), before[0].first);
    EXPECT_EQ(RangeOf(static_cast<int>(StrToInt(last))), "(8000, X)");
    const Tiers both = tiers(checker, true);
    // Ordered as the list is, by lower bound and then ID: the removed tier is the older one.
    const Tiers expected = {
        {before[0].first, 4}, {"(D, 1000)", 2}, {before[1].first, 1}, {before[2].first, 1}, {"(8000, X)", 3}};
    // State 4 marks the removed tier, 2 the added, 3 the new form of the edited one and 1 a
    // verified row. The edited tier appears twice, as before[2] with 1 and as (8000, X) with 3,
    // which makes five rows.
    EXPECT_EQ(both, expected);

    // The checker applies the change: the new tiers are the verified ones.
    ASSERT_EQ(Call(checker, "Verify_Dwjzgssz_Item", Doc("Params", {{"ItemID", IntToStr(verified)}})).Status,
              0);
    EXPECT_EQ(StateOf(verified), 1);
    // The ranges must be those of the pending list. The states are set to -1 because, with nothing
    // waiting any more, neither view has a state column.
    Tiers after = pending;
    for (auto& t : after) t.second = -1;
    EXPECT_EQ(tiers(maker, false), after);
    EXPECT_EQ(tiers(checker, true), after);
}

}  // namespace
