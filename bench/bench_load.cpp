// A day's mix of business calls from N simulated shells at once, each a client of its own with its own
// log-ins (a maker and a checker session), against one service server on loopback; the same mix from N
// threads against the service in process, each with its own service object on the same SQLite file, in
// the same run. Calls per run are fixed and split over the shells, so every N does the same work.
// With KX_BENCH_PG (a libpq conninfo) the server runs the mix on PostgreSQL too.
// Prints throughput and latency percentiles per N and their ratios to the in-process run, then checks
// the database: every setting the clients were told was added is there, and every verify had exactly
// one winner. Exits non-zero when a check fails. Arguments are ignored (scripts/bench.sh passes its own).
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "base/DateTime.h"
#include "base/Numbers.h"
#include "client/RemoteService.h"
#include "server/ServiceServer.h"
#include "service/DemoData.h"
#include "BenchStore.h"

namespace {

constexpr const char* kPassword = "bench password";
constexpr int kCallsPerRun = 3200;
constexpr const char* kListParams = "<param ztbh=\"1001\" bdate=\"21000101\" edate=\"21000131\"/>";

using Clock = std::chrono::steady_clock;

// What all shells of one run share: the settings added so far (the pending ones a checker may pick)
// and how many verifies of each succeeded.
struct Shared {
    std::mutex m;
    std::vector<std::int64_t> added;
    std::map<std::int64_t, int> wins;
    std::atomic<int> nextDay{0};
    std::atomic<int> failures{0};
    String firstFailure;
    void Fail(const String& what) {
        std::lock_guard l(m);
        if (failures++ == 0) firstFailure = what;
    }
};

String Day(TDateTime d) {
    return FormatDateTime("yyyymmdd", d);
}

// One shell's share of the mix: 40% lists, 20% views, 25% edits (a new pending setting), 15% verifies
// of a recent pending setting of another session (several checkers often race for the same one).
void Shell(ServiceApi& api, const ServiceSession& maker, const ServiceSession& checker, int calls,
           unsigned seed, Shared& sh, std::vector<double>& latencies) {
    std::mt19937 rng(seed);
    const char* codes[] = {"150001", "150002"};
    for (int i = 0; i < calls; ++i) {
        const int pick = static_cast<int>(rng() % 100);
        const auto t0 = Clock::now();
        if (pick < 40) {
            ServiceAnswer a = api.Call(maker, "Get_Dwjzgssz_List", kListParams);
            if (a.Status < 0) sh.Fail("list: " + a.Error);
        } else if (pick < 60 || pick >= 85) {
            std::int64_t id = 0;
            {
                std::lock_guard l(sh.m);
                if (!sh.added.empty()) {
                    std::size_t n = sh.added.size(), back = std::min<std::size_t>(n, 16);
                    id = sh.added[n - 1 - rng() % back];
                }
            }
            if (id == 0) {
                --i;  // nothing to look at yet
                continue;
            }
            const String p = "<Params ItemID=\"" + IntToStr(id) + "\"/>";
            if (pick < 60) {
                ServiceAnswer a = api.Call(maker, "View_Dwjzgssz_Item", p);
                if (a.Status < 0) sh.Fail("view: " + a.Error);
            } else {
                ServiceAnswer a = api.Call(checker, "Verify_Dwjzgssz_Item", p);
                if (a.Status >= 0) {
                    std::lock_guard l(sh.m);
                    ++sh.wins[id];
                }
            }
        } else {
            const int day = sh.nextDay++;
            const TDateTime d = EncodeDate(2100, 1, 1) + day / 2;
            const std::int64_t id = api.Call(maker, "GetID_Dwjzgssz", "").Status;
            const String p = String("<Param ID=\"") + IntToStr(id) + "\" verify=\"1\" ztbh=\"1001\" bdate=\"" +
                             Day(d) + "\" gslx=\"99\" edate=\"" + Day(d) + "\" Jtts=\"0\" fjjjdm=\"" +
                             codes[day % 2] +
                             "\" yqnhsyl=\"4.5\" l_dwjzgsid=\"0\"><![CDATA[[收益率]/365]]></Param>";
            ServiceAnswer a = api.Call(maker, "Add_Dwjzgssz_Item", p);
            if (a.Status < 0) {
                sh.Fail("add: " + a.Error);
            } else {
                std::lock_guard l(sh.m);
                sh.added.push_back(id);
            }
        }
        latencies.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
    }
}

struct Figures {
    double perSecond = 0, p50 = 0, p95 = 0, p99 = 0;
};

double Percentile(std::vector<double>& v, double q) {
    std::size_t k = static_cast<std::size_t>(q * static_cast<double>(v.size() - 1));
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(k), v.end());
    return v[k];
}

std::int64_t Count(const BenchStore& store, const String& sql) {
    if (store.pg) return PgCount(store.schema, sql);
    sqlite3* db = nullptr;
    sqlite3_open_v2(store.path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr);
    std::int64_t n = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int64(st, 0) : -1;
    sqlite3_finalize(st);
    sqlite3_close(db);
    return n;
}

// One run of the mix on a fresh database; `remote` through a server, otherwise in process. Returns
// false when a call failed or the database disagrees with what the shells were told.
bool Run(bool remote, bool pg, int shells, Figures& out) {
    BenchStore store("load", pg);
    const String spec = store.spec;
    const String log = DbPath("load_server") + ".log";
    SeedDemoData(*BusinessService::OpenStore(spec), kPassword);

    std::unique_ptr<ServiceServer> server;
    RemoteServiceOptions c;
    if (remote) {
        ServiceServerOptions o;
        o.Port = 0;
        o.LogFile = log;  // the refused verifies of the lost races
        o.TokenBurst = o.AddressBurst = o.LoginBurst = 1 << 30;
        o.TokenPerMinute = o.AddressPerMinute = o.LoginPerMinute = 1 << 30;
        server = std::make_unique<ServiceServer>(o, [spec] { return BusinessService::OpenStore(spec); });
        c.Port = server->Start();
    }
    std::vector<std::unique_ptr<ServiceApi>> apis;
    std::vector<ServiceSession> makers, checkers;
    for (int i = 0; i < shells; ++i) {
        if (remote)
            apis.push_back(std::make_unique<RemoteService>(c));
        else
            apis.push_back(BusinessService::OpenStore(spec));
        makers.push_back(*apis.back()->Login("maker", kPassword));
        checkers.push_back(*apis.back()->Login("checker", kPassword));
    }
    Shared sh;
    std::vector<std::vector<double>> lat(static_cast<std::size_t>(shells));
    const auto t0 = Clock::now();
    {
        std::vector<std::jthread> threads;
        for (int i = 0; i < shells; ++i) {
            auto u = static_cast<std::size_t>(i);
            threads.emplace_back([&, i, u] {
                Shell(*apis[u], makers[u], checkers[u], kCallsPerRun / shells, 7919u * static_cast<unsigned>(i + 1),
                      sh, lat[u]);
            });
        }
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    std::vector<double> all;
    for (auto& l : lat) all.insert(all.end(), l.begin(), l.end());
    out.perSecond = static_cast<double>(all.size()) / seconds;
    out.p50 = Percentile(all, 0.50);
    out.p95 = Percentile(all, 0.95);
    out.p99 = Percentile(all, 0.99);
    apis.clear();
    server.reset();

    bool ok = sh.failures == 0;
    if (!ok) std::printf("  %d calls failed, the first: %s\n", sh.failures.load(), sh.firstFailure.c_str());
    std::int64_t verified = 0;
    for (auto& [id, n] : sh.wins) {
        if (n != 1) {
            std::printf("  setting %lld verified %d times\n", static_cast<long long>(id), n);
            ok = false;
        }
        ++verified;
    }
    const auto base = static_cast<long long>(EncodeDate(2100, 1, 1).Value);
    const String stored = "SELECT COUNT(DISTINCT l_id) FROM settings WHERE d_ksrq >= " + IntToStr(base);
    const String done = "SELECT COUNT(*) FROM settings WHERE slot = 0 AND l_xgbz = 1 AND d_ksrq >= " + IntToStr(base);
    const String pending = "SELECT COUNT(*) FROM settings WHERE slot = 1 AND d_ksrq >= " + IntToStr(base);
    const std::int64_t nStored = Count(store, stored), nDone = Count(store, done),
                       nPending = Count(store, pending);
    const auto nAdded = static_cast<std::int64_t>(sh.added.size());
    if (nStored != nAdded || nDone != verified || nPending != nAdded - verified) {
        std::printf("  database: %lld settings, %lld verified, %lld pending; told: %lld added, %lld verified\n",
                    static_cast<long long>(nStored), static_cast<long long>(nDone),
                    static_cast<long long>(nPending), static_cast<long long>(nAdded),
                    static_cast<long long>(verified));
        ok = false;
    }
    std::filesystem::remove(log);
    return ok;
}

}  // namespace

int main() {
    bool ok = true;
    std::printf("%-8s %6s %10s %10s %10s %10s   %s\n", "run", "shells", "calls/s", "p50 us", "p95 us", "p99 us",
                "to in-process: throughput p50 p95 p99");
    for (int n : {1, 8, 32}) {
        Figures local;
        ok = Run(false, false, n, local) && ok;
        std::printf("%-8s %6d %10.0f %10.0f %10.0f %10.0f\n", "process", n, local.perSecond, local.p50, local.p95,
                    local.p99);
        for (bool pg : {false, true}) {
            if (pg && !PgConninfo()) continue;
            Figures f;
            ok = Run(true, pg, n, f) && ok;
            std::printf("%-8s %6d %10.0f %10.0f %10.0f %10.0f   %.2f %.2f %.2f %.2f\n", pg ? "server-pg" : "server",
                        n, f.perSecond, f.p50, f.p95, f.p99, f.perSecond / local.perSecond, f.p50 / local.p50,
                        f.p95 / local.p95, f.p99 / local.p99);
        }
    }
    std::printf(ok ? "checks: every add stored, every verify one winner\n" : "checks FAILED\n");
    return ok ? 0 : 1;
}
