// The business service against the floor of the same work: the settings list as rowset XML against the
// bare SQLite query of the same rows, and verify calls against a bare conditional update transaction.
// The service's list and verify run on SQLite and, when KX_BENCH_PG holds a libpq conninfo, on
// PostgreSQL too (a schema of their own there, dropped at the end), side by side in one run.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <filesystem>
#include <memory>
#include <stdexcept>

#include "base/DateTime.h"
#include "base/Numbers.h"
#include "service/BusinessService.h"
#include "service/DemoData.h"
#include "BenchStore.h"

namespace {

// An even count, because AddDailySettings gives each of the two fund codes count / 2 settings.
// BM_ListBareQuery compares its own row count with this figure, so the two must change together.
constexpr int kListRows = 100000;
constexpr const char* kPassword = "bench password";

String Day(TDateTime d) {
    return FormatDateTime("yyyymmdd", d);
}

// The arguments are spliced into the markup without escaping, so callers pass plain codes and
// digits. In the CDATA section the first two brackets do different jobs: one ends the CDATA
// opening, the next belongs to the formula, whose text is therefore [收益率]/365.
String SaveText(std::int64_t id, TDateTime from, TDateTime to, const char* code, const char* verify) {
    return String("<Param ID=\"") + IntToStr(id) + "\" verify=\"" + verify + "\" ztbh=\"1001\" bdate=\"" +
           Day(from) + "\" gslx=\"99\" edate=\"" + Day(to) + "\" Jtts=\"0\" fjjjdm=\"" + code +
           "\" yqnhsyl=\"4.5\" l_dwjzgsid=\"0\"><![CDATA[[收益率]/365]]></Param>";
}

// Daily settings made through the batch method, `count` of them from 2100-01-01 on, spread over the two
// fund codes of account set 1001.
void AddDailySettings(BusinessService& svc, const ServiceSession& who, int count, const char* verify) {
    const char* codes[] = {"150001", "150002"};
    for (int c = 0; c < 2; ++c) {
        TDateTime day = EncodeDate(2100, 1, 1);
        for (int left = count / 2; left > 0;) {
            int n = std::min(left, 3660);
            // The id comes back in Status, the same field that carries a negative value on
            // failure. One id is drawn per batch, not per day.
            std::int64_t id = svc.Call(who, "GetID_Dwjzgssz", "").Status;
            // Both ends of the range count, hence n - 1: a batch of 3660 days starting on day d
            // ends on d + 3659, and the next starts on d + 3660.
            ServiceAnswer a =
                svc.Call(who, "PLAdd_Dwjzgssz_Item", SaveText(id, day, day + (n - 1), codes[c], verify));
            // Stops the run, because a store filled only in part would give times for fewer rows
            // than the counters claim.
            if (a.Status < 0) throw std::runtime_error(a.Error);
            day = day + n;
            left -= n;
        }
    }
}

// A store filled once and shared by the list, change mark, cheapest call and history benchmarks,
// which only read it. Member order matters: store is built first, since path refers into it and
// svc is opened from its spec.
struct ListFixture {
    BenchStore store;
    String& path = store.path;
    std::unique_ptr<BusinessService> svc = BusinessService::OpenStore(store.spec);
    ServiceSession maker;
    explicit ListFixture(bool pg) : store("list", pg) {
        SeedDemoData(*svc, kPassword);
        svc->SetSystemParam(0, "JCSZ_DWJZGSSZSFFH", "3");
        maker = *svc->Login("maker", kPassword);
        AddDailySettings(*svc, maker, kListRows, "0");
    }
    // Lets go of the service while the store it was opened on still exists.
    ~ListFixture() { svc.reset(); }
    // Each backend has its own static, built on first request and kept until the program ends.
    // Google Benchmark may call a benchmark function several times to settle the iteration count,
    // and this way the 100000 settings are not added again. The PostgreSQL fixture is not built
    // unless a caller asks for it.
    static ListFixture& Get(bool pg = false) {
        if (pg) {
            static ListFixture p(true);
            return p;
        }
        static ListFixture f(false);
        return f;
    }
};

// The range starts on the first day AddDailySettings uses and ends long after the last: 50000 days
// from 2100-01-01 end in 2236.
const String kListParams =
    "<param ztbh=\"1001\" bdate=\"2100-01-01\" edate=\"2300-12-31\" verify=\"0\" flag=\"0\"/>";

void BM_ListAsRowsetXml(benchmark::State& state, bool pg) {
    // Tested before the fixture is requested, since building it would already open the PostgreSQL
    // store.
    if (pg && !PgConninfo()) {
        state.SkipWithError("KX_BENCH_PG is not set");
        return;
    }
    ListFixture& f = ListFixture::Get(pg);
    std::size_t bytes = 0;
    for (auto _ : state) {
        ServiceAnswer a = f.svc->Call(f.maker, "Get_Dwjzgssz_List", kListParams);
        if (a.Status < 0) state.SkipWithError(a.Error.c_str());
        bytes = VarToStr(a.Result).size();
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["rows"] = kListRows;
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK_CAPTURE(BM_ListAsRowsetXml, sqlite, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ListAsRowsetXml, postgres, true)->Unit(benchmark::kMillisecond);

// The same rows, read column by column with the bare C API: the floor of the list.
void BM_ListBareQuery(benchmark::State& state) {
    // Get also creates and fills the database file if no earlier benchmark did, so it has to come
    // before the open.
    ListFixture& f = ListFixture::Get();
    sqlite3* db = nullptr;
    sqlite3_open_v2(f.path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    // Where an l_id has a row in slot 1, only that row counts; a row of another slot is taken only
    // if there is none. The date tests select overlap: a setting must start by the range's end
    // (?2) and end no earlier than its start (?1).
    sqlite3_prepare_v2(
        db,
        "SELECT s.l_id, s.l_ztbh, s.d_ksrq, s.d_jsrq, s.vc_fjjjdm, g.fjjjmc, s.en_yqnhsyl, s.l_xgbz, "
        "s.vc_llr, s.vc_fhr, s.l_gslx, s.l_dwjzgsid FROM settings s "
        "LEFT JOIN graded_funds g ON g.ztbh = s.l_ztbh AND g.fjjjdm = s.vc_fjjjdm "
        "WHERE s.l_kind = 1 AND s.l_ztbh = 1001 "
        "AND (s.slot = 1 OR NOT EXISTS (SELECT 1 FROM settings p WHERE p.l_id = s.l_id AND p.slot = 1)) "
        "AND s.l_xgbz <> 5 AND s.d_ksrq <= ?2 AND s.d_jsrq >= ?1 "
        "ORDER BY s.d_ksrq, s.vc_fjjjdm, s.l_id",
        -1, &st, nullptr);
    // Bound once, outside the timed loop, because sqlite3_reset keeps the bindings.
    sqlite3_bind_int64(st, 1, static_cast<sqlite3_int64>(EncodeDate(2100, 1, 1).Value));
    sqlite3_bind_int64(st, 2, static_cast<sqlite3_int64>(EncodeDate(2300, 12, 31).Value));
    int rows = 0;
    for (auto _ : state) {
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        rows = 0;
        std::int64_t sum = 0;
        while (sqlite3_step(st) == SQLITE_ROW) {
            for (int c = 0; c < 12; ++c) {
                // The indexes follow the SELECT list: 4, 5, 8 and 9 are read as text, 6 as a
                // double, the rest as integers. Column 5 comes from the LEFT JOIN and may be null,
                // which adds 0 bytes. The sum keeps the compiler from dropping the reads.
                if (c == 4 || c == 5 || c == 8 || c == 9) {
                    sum += sqlite3_column_bytes(st, c);
                    benchmark::DoNotOptimize(sqlite3_column_text(st, c));
                } else if (c == 6) {
                    benchmark::DoNotOptimize(sqlite3_column_double(st, c));
                } else {
                    sum += sqlite3_column_int64(st, c);
                }
            }
            ++rows;
        }
        sqlite3_reset(st);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        benchmark::DoNotOptimize(sum);
    }
    // rows restarts at 0 in every iteration, so this checks the last pass alone. A mismatch means
    // the query no longer selects what the service's list was filled with.
    if (rows != kListRows) state.SkipWithError("unexpected row count");
    state.counters["rows"] = rows;
    sqlite3_finalize(st);
    sqlite3_close(db);
}
BENCHMARK(BM_ListBareQuery)->Unit(benchmark::kMillisecond);

// Two batches of 3660, one per fund code. It must stay above the fixed 5000 iterations below, as
// every iteration uses up one entry.
constexpr int kVerifyPool = 7320;

// Verify calls on a file database: each iteration verifies one pending addition by another operator.
void BM_VerifyCall(benchmark::State& state, bool pg) {
    if (pg && !PgConninfo()) {
        state.SkipWithError("KX_BENCH_PG is not set");
        return;
    }
    BenchStore store("verify", pg);
    auto svc = BusinessService::OpenStore(store.spec);
    SeedDemoData(*svc, kPassword);
    ServiceSession maker = *svc->Login("maker", kPassword);
    ServiceSession checker = *svc->Login("checker", kPassword);
    // Foretells the id that AddDailySettings will draw next, which relies on ids being handed out
    // one by one with nobody else drawing in between. The loop then counts up from it, passing
    // into the second code's batch after 3660 calls.
    std::int64_t first = svc->Call(maker, "GetID_Dwjzgssz", "").Status + 1;
    AddDailySettings(*svc, maker, kVerifyPool, "1");
    std::int64_t id = first;
    for (auto _ : state) {
        ServiceAnswer a =
            svc->Call(checker, "Verify_Dwjzgssz_Item", "<Params ItemID=\"" + IntToStr(id++) + "\"/>");
        if (a.Status < 0) state.SkipWithError(a.Error.c_str());
    }
    state.SetItemsProcessed(state.iterations());
    svc.reset();
}
BENCHMARK_CAPTURE(BM_VerifyCall, sqlite, false)->Iterations(5000)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_VerifyCall, postgres, true)->Iterations(5000)->Unit(benchmark::kMicrosecond);

// The floor of a verify: one write transaction with one conditional update, on the same kind of file.
void BM_BareConditionalUpdate(benchmark::State& state) {
    String path = DbPath("bare");
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_exec(
        db,
        "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; "
        "CREATE TABLE t(id INTEGER, slot INTEGER, state INTEGER, PRIMARY KEY(id, slot)) WITHOUT ROWID;",
        nullptr, nullptr, nullptr);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* ins = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO t VALUES(?, 1, 2)", -1, &ins, nullptr);
    for (int i = 0; i < kVerifyPool; ++i) {
        sqlite3_bind_int(ins, 1, i);
        sqlite3_step(ins);
        sqlite3_reset(ins);
    }
    sqlite3_finalize(ins);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_stmt* up = nullptr;
    sqlite3_prepare_v2(db, "UPDATE t SET slot = 0, state = 1 WHERE id = ? AND slot = 1 AND state = 2", -1,
                       &up, nullptr);
    int id = 0;
    for (auto _ : state) {
        // Takes the write lock at once instead of at the update.
        sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        sqlite3_bind_int(up, 1, id++);
        sqlite3_step(up);
        sqlite3_reset(up);
        // The condition matches a row only once: a repeated id, or one beyond the pool, would
        // change 0 rows.
        if (sqlite3_changes(db) != 1) state.SkipWithError("no row updated");
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    }
    state.SetItemsProcessed(state.iterations());
    sqlite3_finalize(up);
    // The file is closed before it is removed.
    sqlite3_close(db);
    RemoveDb(path);
}
BENCHMARK(BM_BareConditionalUpdate)->Iterations(5000)->Unit(benchmark::kMicrosecond);

// The to-do list's poll (the change mark) against the floor of any call, the cheapest lookup; and a
// setting's history against the bare indexed query of its log entries, over a log of 100k entries.
void BM_ChangeMarkCall(benchmark::State& state) {
    ListFixture& f = ListFixture::Get();
    for (auto _ : state) {
        ServiceAnswer a = f.svc->Call(f.maker, "Get_Change_Mark", "");
        if (a.Status < 0) state.SkipWithError(a.Error.c_str());
        benchmark::DoNotOptimize(a);
    }
}
BENCHMARK(BM_ChangeMarkCall)->Unit(benchmark::kMicrosecond);

void BM_CheapestCall(benchmark::State& state) {
    ListFixture& f = ListFixture::Get();
    for (auto _ : state) {
        ServiceAnswer a = f.svc->Call(f.maker, "TradeSeat_Info_List", "");
        if (a.Status < 0) state.SkipWithError(a.Error.c_str());
        benchmark::DoNotOptimize(a);
    }
}
BENCHMARK(BM_CheapestCall)->Unit(benchmark::kMicrosecond);

// MAX without GROUP BY yields one row even for an empty table, where its null reads as 0. The
// history benchmarks call this before their timed loops, so both ask for the same setting and the
// lookup costs them nothing.
std::int64_t NewestSetting(const String& path) {
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT MAX(l_id) FROM settings", -1, &st, nullptr);
    sqlite3_step(st);
    std::int64_t id = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
    sqlite3_close(db);
    return id;
}

void BM_HistoryCall(benchmark::State& state) {
    ListFixture& f = ListFixture::Get();
    const String params = "<Params ItemID=\"" + IntToStr(NewestSetting(f.path)) + "\"/>";
    for (auto _ : state) {
        ServiceAnswer a = f.svc->Call(f.maker, "Get_Dwjzgssz_History", params);
        if (a.Status < 0) state.SkipWithError(a.Error.c_str());
        benchmark::DoNotOptimize(a);
    }
}
BENCHMARK(BM_HistoryCall)->Unit(benchmark::kMicrosecond);

void BM_HistoryBareQuery(benchmark::State& state) {
    ListFixture& f = ListFixture::Get();
    const std::int64_t id = NewestSetting(f.path);
    sqlite3* db = nullptr;
    sqlite3_open(f.path.c_str(), &db);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(
        db, "SELECT d_time, operator_id, method, before, after FROM audit_log WHERE l_id = ? ORDER BY id", -1,
        &st, nullptr);
    for (auto _ : state) {
        // Bound inside the loop, so the floor includes passing the id, as each service call does.
        sqlite3_bind_int64(st, 1, id);
        std::size_t bytes = 0;
        while (sqlite3_step(st) == SQLITE_ROW) bytes += static_cast<std::size_t>(sqlite3_column_bytes(st, 4));
        sqlite3_reset(st);
        // Only the after column is measured, so a total of 0 means that no entry matched or that
        // none held any text there.
        if (bytes == 0) state.SkipWithError("no log entry");
        benchmark::DoNotOptimize(bytes);
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
}
BENCHMARK(BM_HistoryBareQuery)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
