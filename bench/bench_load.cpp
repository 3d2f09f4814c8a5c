// A day's mix of business calls from N simulated shells at once, each a client of its own with its own
// log-ins (a maker and a checker session), against one service server on loopback; the same mix from N
// threads against the service in process, each with its own service object on the same SQLite file, in
// the same run. Calls per run are fixed and split over the shells, so every N does the same work.
// With KX_BENCH_PG (a libpq conninfo) the server runs the mix on PostgreSQL too.
// Prints throughput and latency percentiles per N and their ratios to the in-process run, then checks
// the database: every setting the clients were told was added is there, every acknowledged edit left its
// audit entry and the newest version of every edited setting holds its last one, and every pending
// version that was verified had exactly one winner. Exits non-zero when a check fails. Arguments are ignored (scripts/bench.sh passes its own).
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
#include <set>
#include <thread>
#include <vector>

#include "base/DateTime.h"
#include "base/Numbers.h"
#include "client/RemoteService.h"
#include "data/RowsetXml.h"
#include "server/ServiceServer.h"
#include "service/DemoData.h"
#include "BenchStore.h"

namespace {

constexpr const char* kPassword = "bench password";
constexpr int kCallsPerRun = 3200;
constexpr const char* kListParams = "<param ztbh=\"1001\" bdate=\"21000101\" edate=\"21000131\"/>";

using Clock = std::chrono::steady_clock;

// What all shells of one run share: the settings added so far (the pending ones a checker may pick), how
// many verifies of each pending version (a setting and the stamp the checker was shown) succeeded, and
// the last acknowledged edit of every edited setting.
struct Shared {
    std::mutex m;
    std::vector<std::int64_t> added;
    std::map<std::pair<std::int64_t, std::int64_t>, int> wins;
    std::map<std::int64_t, int> lastEdit;  // the edit's number, which its yield carries
    int edits = 0;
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

// The yield of a setting's n-th edit (the addition is the 0th).
String Yield(int n) {
    return FloatToStr(4.5 + 0.01 * n);
}

// A setting as the editor saves it: one day of a custom formula, the yield of its n-th edit.
String SaveText(std::int64_t id, int day, int n) {
    const char* codes[] = {"150001", "150002"};
    const String d = Day(EncodeDate(2100, 1, 1) + day / 2);
    return String("<Param ID=\"") + IntToStr(id) + "\" verify=\"1\" ztbh=\"1001\" bdate=\"" + d +
           "\" gslx=\"99\" edate=\"" + d + "\" Jtts=\"0\" fjjjdm=\"" + codes[day % 2] + "\" yqnhsyl=\"" +
           Yield(n) + "\" l_dwjzgsid=\"0\"><![CDATA[[收益率]/365]]></Param>";
}

// What the editor and the verify dialog read of a setting's view: its newest version's state and the
// stamp of its pending change (0 when there is none).
struct Viewed {
    bool ok = false;
    int state = 0;
    std::int64_t stamp = 0;
};
// One call's latency, with its method.
struct Sample {
    const char* method;
    double us;
};

ServiceAnswer Timed(ServiceApi& api, const ServiceSession& who, const char* method, const String& params,
                    std::vector<Sample>& samples) {
    const auto t0 = Clock::now();
    ServiceAnswer a = api.Call(who, method, params);
    samples.push_back({method, std::chrono::duration<double, std::micro>(Clock::now() - t0).count()});
    return a;
}

Viewed View(ServiceApi& api, const ServiceSession& who, std::int64_t id, Shared& sh, std::vector<Sample>& samples) {
    ServiceAnswer a = Timed(api, who, "View_Dwjzgssz_Item", "<Params ItemID=\"" + IntToStr(id) + "\"/>", samples);
    Viewed v;
    String error;
    RecordsetPtr rows = a.Status < 0 ? nullptr : ReadRowsetXml(VarToStr(a.Result), &error);
    if (!rows || rows->RecordCount() == 0) {
        sh.Fail("view: " + (a.Status < 0 ? a.Error : error));
        return v;
    }
    rows->MoveLast();
    v.ok = true;
    v.state = rows->Value("l_xgbz").AsInteger();
    const Variant stamp = rows->Value("L_STAMP");
    v.stamp = stamp.IsNull() ? 0 : stamp.AsInt64();
    return v;
}

// One shell's share of the mix, in actions of an operator at the screens: 35% lists, 15% views of a
// recent setting, 15% additions of a pending setting (an ID, then the setting), 20% edits of a pending
// setting of the shell's own maker (the editor views it, then saves it with another yield), 15% verifies
// of a recent pending setting of another session (the dialog views it, then verifies the stamp it was
// shown; several checkers often race for the same one). Every call is a latency sample.
void Shell(ServiceApi& api, const ServiceSession& maker, const ServiceSession& checker, int calls,
           unsigned seed, Shared& sh, std::vector<Sample>& latencies) {
    std::mt19937 rng(seed);
    struct Mine {
        std::int64_t id;
        int day, edits;
    };
    std::vector<Mine> mine;  // this maker's settings not seen verified yet
    auto timed = [&](const ServiceSession& who, const char* method, const String& params) {
        return Timed(api, who, method, params, latencies);
    };
    auto recent = [&]() -> std::int64_t {
        std::lock_guard l(sh.m);
        if (sh.added.empty()) return 0;
        std::size_t n = sh.added.size(), back = std::min<std::size_t>(n, 16);
        return sh.added[n - 1 - rng() % back];
    };
    while (static_cast<int>(latencies.size()) < calls) {
        const int pick = static_cast<int>(rng() % 100);
        if (pick < 35) {
            ServiceAnswer a = timed(maker, "Get_Dwjzgssz_List", kListParams);
            if (a.Status < 0) sh.Fail("list: " + a.Error);
        } else if (pick < 50) {
            if (std::int64_t id = recent()) View(api, maker, id, sh, latencies);
        } else if (pick < 65 || (pick < 85 && mine.empty())) {
            const int day = sh.nextDay++;
            const std::int64_t id = timed(maker, "GetID_Dwjzgssz", "").Status;
            ServiceAnswer a = timed(maker, "Add_Dwjzgssz_Item", SaveText(id, day, 0));
            if (a.Status < 0) {
                sh.Fail("add: " + a.Error);
            } else {
                mine.push_back({id, day, 0});
                std::lock_guard l(sh.m);
                sh.added.push_back(id);
            }
        } else if (pick < 85) {
            const std::size_t k = mine.size() - 1 - rng() % std::min<std::size_t>(mine.size(), 8);
            Mine& m = mine[k];
            const Viewed v = View(api, maker, m.id, sh, latencies);
            if (!v.ok) continue;
            if (v.state != 2 && v.state != 3) {  // verified meanwhile: no longer pending
                mine.erase(mine.begin() + static_cast<std::ptrdiff_t>(k));
                continue;
            }
            ServiceAnswer a = timed(maker, "Edit_Dwjzgssz_Item", SaveText(m.id, m.day, ++m.edits));
            if (a.Status < 0) {
                sh.Fail("edit: " + a.Error);
            } else {
                std::lock_guard l(sh.m);
                sh.lastEdit[m.id] = m.edits;
                ++sh.edits;
            }
        } else {
            const std::int64_t id = recent();
            if (id == 0) continue;
            const Viewed v = View(api, checker, id, sh, latencies);
            if (!v.ok || v.stamp == 0) continue;  // verified already
            ServiceAnswer a = timed(checker, "Verify_Dwjzgssz_Item",
                                    "<Params ItemID=\"" + IntToStr(id) + "\" Stamp=\"" + IntToStr(v.stamp) + "\"/>");
            if (a.Status >= 0) {
                std::lock_guard l(sh.m);
                ++sh.wins[{id, v.stamp}];
            }
        }
    }
}

struct Figures {
    double perSecond = 0, p50 = 0, p95 = 0, p99 = 0;
    String byMethod;  // the median µs of each method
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
    std::vector<std::vector<Sample>> lat(static_cast<std::size_t>(shells));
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
    std::map<std::string, std::vector<double>> byMethod;
    for (auto& l : lat)
        for (const Sample& x : l) {
            all.push_back(x.us);
            byMethod[x.method].push_back(x.us);
        }
    out.perSecond = static_cast<double>(all.size()) / seconds;
    out.p50 = Percentile(all, 0.50);
    out.p95 = Percentile(all, 0.95);
    out.p99 = Percentile(all, 0.99);
    for (auto& [method, v] : byMethod) out.byMethod += " " + method + " " + IntToStr(std::lround(Percentile(v, 0.5)));
    apis.clear();
    server.reset();

    bool ok = sh.failures == 0;
    if (!ok) std::printf("  %d calls failed, the first: %s\n", sh.failures.load(), sh.firstFailure.c_str());
    std::set<std::int64_t> verified;
    for (auto& [version, n] : sh.wins) {
        if (n != 1) {
            std::printf("  setting %lld (stamp %lld) verified %d times\n", static_cast<long long>(version.first),
                        static_cast<long long>(version.second), n);
            ok = false;
        }
        verified.insert(version.first);
    }
    const auto base = static_cast<long long>(EncodeDate(2100, 1, 1).Value);
    const String mixed = " AND d_ksrq >= " + IntToStr(base);
    const std::int64_t nStored = Count(store, "SELECT COUNT(DISTINCT l_id) FROM settings WHERE 1 = 1" + mixed),
                       nDone = Count(store, "SELECT COUNT(*) FROM settings WHERE slot = 0 AND l_xgbz = 1" + mixed),
                       nPendingAdds = Count(store, "SELECT COUNT(*) FROM settings WHERE slot = 1 AND l_xgbz = 2" + mixed),
                       nEditEntries = Count(store, "SELECT COUNT(*) FROM audit_log WHERE method = 'Edit_Dwjzgssz_Item'");
    const auto nAdded = static_cast<std::int64_t>(sh.added.size());
    const auto nVerified = static_cast<std::int64_t>(verified.size());
    if (nStored != nAdded || nDone != nVerified || nPendingAdds != nAdded - nVerified || nEditEntries != sh.edits) {
        std::printf("  database: %lld settings, %lld verified, %lld pending additions, %lld edits logged; told: "
                    "%lld added, %lld verified, %d edited\n",
                    static_cast<long long>(nStored), static_cast<long long>(nDone),
                    static_cast<long long>(nPendingAdds), static_cast<long long>(nEditEntries),
                    static_cast<long long>(nAdded), static_cast<long long>(nVerified), sh.edits);
        ok = false;
    }
    // The newest version of every edited setting holds its last acknowledged edit.
    if (!sh.lastEdit.empty()) {
        String match;
        for (const auto& [id, n] : sh.lastEdit)
            match += String(match.empty() ? "" : " OR ") + "(s.l_id = " + IntToStr(id) +
                     " AND ABS(s.en_yqnhsyl - " + Yield(n) + ") < 0.000001)";
        const std::int64_t held = Count(
            store, "SELECT COUNT(*) FROM settings s WHERE s.slot = (SELECT MAX(slot) FROM settings t "
                   "WHERE t.l_id = s.l_id) AND (" + match + ")");
        if (held != static_cast<std::int64_t>(sh.lastEdit.size())) {
            std::printf("  %lld of %zu edited settings hold their last acknowledged edit\n",
                        static_cast<long long>(held), sh.lastEdit.size());
            ok = false;
        }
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
        std::printf("         median µs:%s\n", local.byMethod.c_str());
        for (bool pg : {false, true}) {
            if (pg && !PgConninfo()) continue;
            Figures f;
            ok = Run(true, pg, n, f) && ok;
            std::printf("%-8s %6d %10.0f %10.0f %10.0f %10.0f   %.2f %.2f %.2f %.2f\n", pg ? "server-pg" : "server",
                        n, f.perSecond, f.p50, f.p95, f.p99, f.perSecond / local.perSecond, f.p50 / local.p50,
                        f.p95 / local.p95, f.p99 / local.p99);
            std::printf("         median µs:%s\n", f.byMethod.c_str());
        }
    }
    std::printf(ok ? "checks: every add and edit stored, every pending version verified by one winner\n"
                   : "checks FAILED\n");
    return ok ? 0 : 1;
}
