#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <future>
#include <thread>
#include <vector>

#include "Schema.h"
#include "ServiceTestSupport.h"

namespace {

TEST(Store, BothStoresMigrateToTheSameVersion) {
    EXPECT_EQ(MigrationSteps(StoreKind::Sqlite).back().Version,
              MigrationSteps(StoreKind::Postgres).back().Version);
}

TEST(Store, ASpecNamesTheStoreAndAnUnreachableServerIsAClearError) {
    for (const char* spec : {"pg:host=/nonexistent/kx port=1 dbname=x connect_timeout=2",
                             "postgresql:///x?host=/nonexistent/kx&port=1&connect_timeout=2"}) {
        try {
            BusinessService::OpenStore(spec);
            ADD_FAILURE() << spec << " opened";
        } catch (const Exception& e) {
            EXPECT_EQ(String(e.Message()).rfind("无法连接PostgreSQL数据库：", 0), 0u) << e.Message();
        }
    }
    TestStore file("spec_file");
    if (!file.Path().empty()) {
        EXPECT_NE(BusinessService::OpenStore(file.Path()), nullptr);
    }
}

String Env(const char* name) {
    const char* v = std::getenv(name);
    return v ? String(v) : String();
}

int Cluster(const String& args) {
    return std::system((String(KX_PG_CLUSTER_SCRIPT) + " " + args + " >/dev/null").c_str());
}

TEST(Store, PlaceholdersNumberedAndPlainMeanTheSameOnEveryStore) {
    // `?N` takes its number, `?` the one after the highest so far; a quoted question mark is text.
    TestStore store("placeholders");
    if (!store.Skipped().empty()) GTEST_SKIP() << store.Skipped();
    auto c = OpenStoreConnection(store.Spec());
    StoreStatement& st =
        c->Prepare("SELECT 'why?', CAST(?2 AS TEXT) || '-' || CAST(?1 AS TEXT), CAST(? AS TEXT)");
    st.Bind(1, std::int64_t{7});
    st.Bind(2, std::string_view("两"));
    st.Bind(3, std::string_view("three"));
    ASSERT_TRUE(st.Step());
    EXPECT_EQ(st.Text(0), "why?");
    EXPECT_EQ(st.Text(1), "两-7");
    EXPECT_EQ(st.Text(2), "three");
    EXPECT_FALSE(st.Step());
    st.Clear();
    EXPECT_THROW(st.Bind(4, std::int64_t{1}), StoreError);
}

// A table of the test's own on a store with no schema of the service's.
std::unique_ptr<StoreConnection> OpenWithTable(const TestStore& store) {
    auto c = OpenStoreConnection(store.Spec());
    c->Exec("CREATE TABLE t(k INTEGER PRIMARY KEY, v TEXT NOT NULL)");
    return c;
}

std::int64_t CountRows(StoreConnection& c) {
    StoreStatement& st = c.Prepare("SELECT COUNT(*) FROM t");
    const std::int64_t n = st.Step() ? st.Int(0) : -1;
    st.Clear();
    return n;
}

TEST(StoreWrites, StatementsRunInOrderAndATransactionWaitsOnlyForAnswers) {
    TestStore store("writes_order");
    if (!store.Skipped().empty()) GTEST_SKIP() << store.Skipped();
    auto c = OpenWithTable(store);
    Database db(std::move(c));
    const std::uint64_t before = db.Connection().RoundTrips();
    {
        Transaction tx(db, true);
        for (int k : {1, 2, 3}) db.Prepare("INSERT INTO t(k, v) VALUES(?, 'a')").Bind(1, k).Run();
        // A read after writes sent without waiting sees all of them.
        auto count = db.Prepare("SELECT COUNT(*), MAX(k) FROM t");
        ASSERT_TRUE(count.Step());
        EXPECT_EQ(count.Int(0), 3);
        EXPECT_EQ(count.Int(1), 3);
        EXPECT_FALSE(count.Step());
        db.Prepare("UPDATE t SET v = 'b' WHERE k >= ?").Bind(1, 2).Run();
        EXPECT_EQ(db.Changes(), 2);
        // A statement's own count stays its own after others ran.
        auto none = db.Prepare("UPDATE t SET v = 'z' WHERE k > ?");
        none.Bind(1, 100).Run();
        db.Prepare("UPDATE t SET v = v WHERE k >= ?").Bind(1, 1).Run();
        EXPECT_EQ(none.Changes(), 0);
        EXPECT_EQ(db.Changes(), 3);
        // Two reads sent ahead, read in the other order, each with its own rows.
        auto first = db.Prepare("SELECT v FROM t WHERE k = ?");
        auto second = db.Prepare("SELECT COUNT(*) FROM t WHERE v = ?");
        first.Bind(1, 1).Send();
        second.Bind(1, "b").Send();
        ASSERT_TRUE(second.Step());
        EXPECT_EQ(second.Int(0), 2);
        ASSERT_TRUE(first.Step());
        EXPECT_EQ(first.Text(0), "a");
        // A statement sent and reset before its rows came is run afresh with its new values.
        first.Reset();
        first.Bind(1, 3).Send();
        first.Reset();
        first.Bind(1, 2);
        ASSERT_TRUE(first.Step());
        EXPECT_EQ(first.Text(0), "b");
        tx.Commit();
    }
    if (store.Postgres()) {
        // BEGIN, the lock, the inserts and the first read in one wait; the update with its count; the
        // two updates with theirs; the reads sent ahead; the read sent again; COMMIT.
        EXPECT_EQ(db.Connection().RoundTrips() - before, 6u);
    }
    EXPECT_EQ(CountRows(db.Connection()), 3);
}

TEST(StoreWrites, AFailedStatementSentWithoutWaitingFailsTheWholeTransaction) {
    TestStore store("writes_failure");
    if (!store.Skipped().empty()) GTEST_SKIP() << store.Skipped();
    auto c = OpenWithTable(store);
    Database db(std::move(c));
    // The failure comes at the next wait, whichever it is: a read, the count of changes, a flush, or
    // the commit, which then leaves nothing of the transaction.
    const std::vector<std::function<void(Database&)>> waits = {
        [](Database& d) { d.Prepare("SELECT 1").Step(); },
        [](Database& d) { d.Changes(); },
        [](Database& d) { d.Connection().Flush(); },
        [](Database& d) { d.Connection().Commit(); },
    };
    for (std::size_t i = 0; i < waits.size(); ++i) {
        SCOPED_TRACE(i);
        try {
            Transaction tx(db, true);
            db.Prepare("INSERT INTO t(k, v) VALUES(?, 'kept?')").Bind(1, static_cast<int>(10 + i)).Run();
            db.Prepare("INSERT INTO t(k, v) VALUES(?, NULL)").Bind(1, static_cast<int>(20 + i)).Run();
            db.Prepare("INSERT INTO t(k, v) VALUES(?, 'after')").Bind(1, static_cast<int>(30 + i)).Run();
            waits[i](db);
            ADD_FAILURE() << "the failed insert went unnoticed";
        } catch (const StoreError& e) {
            EXPECT_EQ(e.ErrorKind(), StoreError::Kind::Failed);
            EXPECT_NE(String(e.Message()).find("v"), String::npos) << e.Message();
        }
        EXPECT_EQ(CountRows(db.Connection()), 0);
    }
    // The connection goes on working.
    Transaction tx(db, true);
    db.Prepare("INSERT INTO t(k, v) VALUES(1, 'x')").Run();
    tx.Commit();
    EXPECT_EQ(CountRows(db.Connection()), 1);
}

TEST(StoreWrites, ALongRunOfWritesWithoutAReadIsAllOrNoneToo) {
    // More statements than one batch of unanswered ones: a failure in a later batch still undoes the
    // earlier batches, and a run without one stores every row.
    TestStore store("writes_long");
    if (!store.Skipped().empty()) GTEST_SKIP() << store.Skipped();
    auto c = OpenWithTable(store);
    Database db(std::move(c));
    constexpr int kRows = 1000;
    EXPECT_THROW(
        {
            Transaction tx(db, true);
            for (int k = 1; k <= kRows; ++k) {
                auto st =
                    db.Prepare("INSERT INTO t(k, v) VALUES(?1, CASE WHEN ?1 = 700 THEN NULL ELSE 'v' END)");
                st.Bind(1, k).Run();
            }
            tx.Commit();
        },
        StoreError);
    EXPECT_EQ(CountRows(db.Connection()), 0);
    {
        Transaction tx(db, true);
        for (int k = 1; k <= kRows; ++k) db.Prepare("INSERT INTO t(k, v) VALUES(?, 'v')").Bind(1, k).Run();
        tx.Commit();
    }
    EXPECT_EQ(CountRows(db.Connection()), kRows);
}

class StoreRetry : public ServiceFixture {
  protected:
    // Waits, boundedly, until the connection named `name` waits for a lock held by another one.
    void WaitForLockWait(
        const String& name, const std::function<bool()>& doneAnyway = [] { return false; }) {
        auto watch = OpenStoreConnection(store->Spec());
        for (int i = 0; i < 600 && !doneAnyway(); ++i) {
            StoreStatement& st = watch->Prepare(
                "SELECT COUNT(*) FROM pg_stat_activity WHERE application_name = ? AND wait_event_type = "
                "'Lock'");
            st.Bind(1, std::string_view(name));
            const bool waiting = st.Step() && st.Int(0) > 0;
            st.Clear();
            if (waiting) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    std::int64_t Mark() {
        RecordsetPtr rs = Rows(Call(checker, "Get_Change_Mark", ""));
        return rs ? rs->Value("L_MARK").AsInt64() : -1;
    }
    std::int64_t AuditEntries() {
        auto c = OpenStoreConnection(store->Spec());
        StoreStatement& st = c->Prepare("SELECT COUNT(*) FROM audit_log");
        return st.Step() ? st.Int(0) : -1;
    }
    // What every change writes: one audit entry, in the caller's transaction.
    static void AddAuditEntry(StoreConnection& c) {
        StoreStatement& st =
            c.Prepare("INSERT INTO audit_log(d_time, operator_id, method) VALUES(0, 0, 'concurrent')");
        st.Reset();
        st.Step();
    }
    String AppName(const char* what) { return String("kx") + what + "_" + std::to_string(::getpid()); }
};

TEST_F(StoreRetry, ACallThatMeetsAConcurrentWriterWaitsAndSucceeds) {
    if (!store->Postgres()) GTEST_SKIP() << "SQLite lets one writer in at a time; nothing to run again";
    // The service's connection, known by a name of its own while it waits.
    const String name = "kxretry_" + std::to_string(::getpid());
    auto waiter = BusinessService::OpenStore(store->Spec() + " application_name=" + name);
    // Another writer holds the ID sequence row, uncommitted.
    auto other = OpenStoreConnection(store->Spec());
    other->Begin(true);
    other->Exec("UPDATE id_sequence SET next_id = next_id + 1 WHERE name = 'dwjzgssz'");
    ServiceAnswer a;
    std::thread call([&] { a = waiter->Call(maker, "GetID_Dwjzgssz", ""); });
    // Once the call waits for the other writer, that one commits: the call then sees its ID.
    WaitForLockWait(name);
    other->Commit();
    call.join();
    EXPECT_GT(a.Status, 0) << a.Error;
    const std::int64_t taken = NewId(maker);
    EXPECT_EQ(taken, a.Status + 1) << "the call's ID comes after the one the other writer took";
}

TEST_F(StoreRetry, ASecondWriterWaitsForTheFirstAndMovesTheMarkAfterIt) {
    if (!store->Postgres()) GTEST_SKIP() << "SQLite lets one writer in at a time";
    const String name = AppName("late");
    auto early = OpenStoreConnection(store->Spec());
    auto late = OpenStoreConnection(store->Spec() + " application_name=" + name);
    // The first writer has written its log entry and holds its transaction open.
    early->Begin(true);
    AddAuditEntry(*early);
    std::atomic<bool> written{false};
    std::promise<void> go;
    std::thread second([&, commit = go.get_future()] {
        late->Begin(true);
        AddAuditEntry(*late);
        written = true;
        commit.wait();
        late->Commit();
    });
    // The second writer cannot take a log ID (nor anything else) before the first one is done, so no
    // writer with a lower ID can commit after a reader has seen a higher one.
    WaitForLockWait(name);
    EXPECT_FALSE(written.load()) << "a second writer must wait for the first";
    early->Commit();
    while (!written) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const std::int64_t seen = Mark();
    go.set_value();
    second.join();
    EXPECT_NE(Mark(), seen) << "a reader that saw the first commit must learn of the second";
}

TEST_F(StoreRetry, AServiceCallThatMeetsAnotherWriterWaitsAndIsCountedOnce) {
    if (!store->Postgres()) GTEST_SKIP() << "SQLite lets one writer in at a time";
    const std::int64_t id = NewId(maker);
    const std::int64_t mark = Mark(), entries = AuditEntries();
    const String name = AppName("mark");
    auto waiter = BusinessService::OpenStore(store->Spec() + " application_name=" + name);
    auto other = OpenStoreConnection(store->Spec());
    other->Begin(true);
    AddAuditEntry(*other);
    ServiceAnswer a;
    std::thread call([&] {
        a = waiter->Call(maker, "Add_Dwjzgssz_Item", SaveText(id, Day(2065, 1, 1), Day(2065, 12, 31)));
    });
    WaitForLockWait(name);
    other->Commit();
    call.join();
    EXPECT_EQ(a.Status, id) << a.Error;
    // Each committed entry counted once.
    EXPECT_EQ(Mark() - mark, AuditEntries() - entries);
    EXPECT_GE(AuditEntries() - entries, 2);
}

class StoreOrder : public ServiceFixture {};

TEST_F(StoreOrder, TextsSortByTheirBytesOnEveryStore) {
    // Lists ordered by texts answer in the same order on both stores, whatever collation the database
    // was made with (the test cluster's default is Chinese, where 乙 comes before 中 and case is folded).
    ServiceSession admin = *svc->Login("admin", kTestPassword);
    const std::vector<String> codes = {"中", "a", "B", "_", "乙", "Z", "b1", "B2", "1"};
    for (const String& code : codes) {
        ServiceAnswer a =
            Call(admin, "Add_Dictionary_Item",
                 Doc("Param", {{"vc_dict", "排序"}, {"vc_code", code}, {"vc_label", code}, {"l_seq", "1"}}));
        ASSERT_GE(a.Status, 0) << a.Error;
    }
    RecordsetPtr rs = Rows(Call(admin, "Get_Dictionary_List", ""));
    ASSERT_TRUE(rs);
    std::vector<String> listed;
    for (rs->MoveFirst(); !rs->Eof(); rs->MoveNext())
        if (VarToStr(rs->Value("vc_dict")) == "排序") listed.push_back(VarToStr(rs->Value("vc_code")));
    std::vector<String> bytes = codes;
    std::sort(bytes.begin(), bytes.end());
    EXPECT_EQ(listed, bytes);
}

// The PostgreSQL server restarted under an open service object: the call that meets the broken
// connection fails and says so, the next one connects again, without reopening the service. The test
// makes a cluster of its own (scripts/pg-cluster.sh), so that the restart touches no other test.
TEST(StoreFault, APostgresRestartFailsOneCallAndTheNextOneReconnects) {
    if (Env("KX_TEST_PG").empty()) GTEST_SKIP() << "PostgreSQL only: KX_TEST_PG is not set";
    TestStore probe("fault_probe");  // skips like the other tests when the cluster could not be made
    if (!probe.Skipped().empty()) GTEST_SKIP() << probe.Skipped();
    const String dir = KX_PG_FAULT_DIR, port = KX_PG_FAULT_PORT;
    ASSERT_EQ(Cluster("start " + dir + " " + port), 0);
    struct Remove {
        String dir;
        ~Remove() { Cluster("stop " + dir); }
    } remove{dir};

    // The shared cluster's conninfo with this cluster's socket and port (the later keywords win).
    auto svc = BusinessService::OpenStore("pg:" + Env("KX_TEST_PG") + " host=" + dir + " port=" + port);
    SeedDemoData(*svc, kTestPassword);
    ServiceSession maker = *svc->Login("maker", kTestPassword);
    const String list = Doc("param", {{"ztbh", "1001"}, {"flag", "1"}});
    ServiceAnswer before = svc->Call(maker, "Get_Dwjzgssz_List", list);
    ASSERT_EQ(before.Status, 0) << before.Error;

    ASSERT_EQ(Cluster("restart " + dir), 0);
    ServiceAnswer lost = svc->Call(maker, "Get_Dwjzgssz_List", list);
    EXPECT_LT(lost.Status, 0);
    EXPECT_NE(lost.Error.find("PostgreSQL数据库连接已断开"), String::npos) << lost.Error;

    ServiceAnswer again = svc->Call(maker, "Get_Dwjzgssz_List", list);
    ASSERT_EQ(again.Status, 0) << again.Error;
    EXPECT_EQ(VarToStr(again.Result), VarToStr(before.Result));
    // Writes work again too: the statements are prepared anew on the new connection.
    ServiceAnswer id = svc->Call(maker, "GetID_Dwjzgssz", "");
    EXPECT_GT(id.Status, 0) << id.Error;

    // A server's call starts with the session's lookup, which connects again itself: after a restart
    // the call goes through.
    const BusinessService::SessionLimits limits;
    const std::string token = svc->OpenSession(maker, 1000, limits);
    ASSERT_EQ(Cluster("restart " + dir), 0);
    ServiceSession resumed;
    ASSERT_EQ(svc->ResumeSession(token, 1001, limits, resumed), BusinessService::SessionState::Live);
    EXPECT_EQ(resumed.OperatorId, maker.OperatorId);
    ServiceAnswer next = svc->Call(resumed, "Get_Dwjzgssz_List", list);
    EXPECT_EQ(next.Status, 0) << next.Error;
}

}  // namespace
