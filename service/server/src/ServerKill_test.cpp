// A real kxservice process killed (SIGKILL) while a shell's client drives batches through it: a
// multi-day addition (one call, many rows) and a run of verifies (one call per record, as the list's
// batch sends them). After every kill the store must hold each addition wholly or not at all, every
// verify applied or not, the IDs, the audit log and the change mark agreeing with the data; the call
// under way must have failed with the client's "cannot reach" text, and the same client must work again
// once the server is back.
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>

#include <algorithm>
#include <condition_variable>
#include <fstream>
#include <iostream>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <thread>

#include "../../src/ServiceTestSupport.h"
#include "base/Exceptions.h"
#include "client/RemoteService.h"

extern char** environ;

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kDays = 150;    // days of one multi-day addition, each a setting of its own
constexpr int kKills = 20;    // per store
constexpr auto kBound = 60s;  // for any one wait on the server or the store
const char* const kPLAdd = "PLAdd_Dwjzgssz_Item";
const char* const kVerify = "Verify_Dwjzgssz_Item";
const char* const kGetId = "GetID_Dwjzgssz";

// A free loopback port below the range the system hands out to outgoing connections: the server
// restarts on it many times, and no client's own end may take it in between.
int FreeLoopbackPort() {
    int low = 32768, high = 60999;
    std::ifstream("/proc/sys/net/ipv4/ip_local_port_range") >> low >> high;
    std::minstd_rand random(static_cast<unsigned>(::getpid()) ^
                            static_cast<unsigned>(Clock::now().time_since_epoch().count()));
    const int from = std::max(1024, low - 12000), span = std::max(1, low - from);
    for (int attempt = 0; attempt < 200; ++attempt) {
        const int port = from + static_cast<int>(random() % static_cast<unsigned>(span));
        int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(static_cast<std::uint16_t>(port));
        const bool free = fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        if (fd >= 0) ::close(fd);
        if (free) return port;
    }
    throw Exception("no free loopback port");
}

// One call of the driving client as it went: sent, then answered or failed.
struct Sent {
    const char* method = "";
    int batch = -1;         // PLAdd: the batch's number
    std::int64_t item = 0;  // Verify: the record; PLAdd: the ID it stores its first day under
    String params;
    ServiceAnswer answer;
    bool done = false;
    Clock::duration took{};
    bool Is(const char* m) const { return std::string_view(method) == m; }
    static Sent Verify(std::int64_t id) {
        Sent s;
        s.method = kVerify;
        s.item = id;
        return s;
    }
    static Sent Add(int batch, std::int64_t id) {
        Sent s;
        s.method = kPLAdd;
        s.batch = batch;
        s.item = id;
        return s;
    }
};

class KilledServer : public ServiceFixture {
  protected:
    void SetUp() override {
        ServiceFixture::SetUp();
        if (IsSkipped()) return;
        svc.reset();  // from here on the server process has the store to itself
        dir = std::filesystem::path(TempDbPath("kill")).replace_extension("");
        std::filesystem::create_directories(dir);
        const std::string settings = (dir / "kxservice.ini").string();
        std::ofstream ini(settings);
        // Many calls a second from one session and address; the limits are not under test here.
        ini << "[Service]\nWorkers=2\n[Limits]\nTokenBurst=1000000\nTokenPerMinute=1000000\n"
               "AddressBurst=1000000\nAddressPerMinute=1000000\n";
        ini.close();
        spec = store->Spec();
        if (store->Postgres()) {
            // The server's connections carry a name, so that the test can wait for them to end.
            appName = "kxkill_" + std::to_string(::getpid()) + "_" +
                      std::to_string(Clock::now().time_since_epoch().count() % 100000);
            spec += " application_name=" + appName;
        }
        port = FreeLoopbackPort();
        args = {KX_SERVICE_EXE,       "--store", spec,
                "--settings",         settings,  "--port",
                std::to_string(port), "--log",   (dir / "requests.log").string()};
        RemoteServiceOptions o;
        o.Port = port;
        o.ConnectTimeoutMs = 5000;
        o.ReadTimeoutMs = 60000;
        client = std::make_unique<RemoteService>(o);
        checkerClient = std::make_unique<RemoteService>(o);
        base = static_cast<std::int64_t>(EncodeDate(2081, 1, 1).Value);
    }
    void TearDown() override {
        if (pid > 0) Kill();
        client.reset();
        checkerClient.reset();
        if (!HasFailure() && !dir.empty()) std::filesystem::remove_all(dir);
        ServiceFixture::TearDown();
    }

    void Start() {
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        const std::string out = (dir / "kxservice.out").string();
        posix_spawn_file_actions_addopen(&files, 1, out.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        posix_spawn_file_actions_adddup2(&files, 1, 2);
        const int rc = posix_spawn(&pid, KX_SERVICE_EXE, &files, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&files);
        ASSERT_EQ(rc, 0) << "cannot start " << KX_SERVICE_EXE;
    }
    void Kill() {
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        pid = -1;
    }
    // Waits for the first answer of the server just started; the time from its start to that answer.
    Clock::duration AwaitAnswer() {
        const auto started = Clock::now();
        for (;;) {
            try {
                client->DatabaseDate();
                return Clock::now() - started;
            } catch (const Exception&) {
            }
            int status = 0;
            if (::waitpid(pid, &status, WNOHANG) == pid) {
                pid = -1;
                ADD_FAILURE() << "kxservice ended: " << ServerOutput();
                return Clock::now() - started;
            }
            if (Clock::now() - started > kBound) {
                ADD_FAILURE() << "kxservice did not answer: " << ServerOutput();
                return Clock::now() - started;
            }
            std::this_thread::sleep_for(2ms);
        }
    }
    std::string ServerOutput() const {
        std::ifstream in(dir / "kxservice.out");
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // A killed server's PostgreSQL backends end their transactions when they notice it is gone.
    void AwaitBackendsGone() {
        if (appName.empty()) return;
        const auto started = Clock::now();
        while (store->Query("SELECT COUNT(*) FROM pg_stat_activity WHERE application_name = '" + appName +
                            "'") != "0") {
            ASSERT_LT(Clock::now() - started, kBound) << "the killed server's backends stay";
            std::this_thread::sleep_for(5ms);
        }
    }

    // A session of the client that is still good, logging in again when the server forgot it (which it
    // must not: sessions live in the store).
    void Refresh(RemoteService& c, std::optional<ServiceSession>& s, const char* code) {
        if (s) {
            ServiceAnswer probe = c.Call(*s, "Get_Change_Mark", "");
            if (probe.Status >= 0) return;
            ASSERT_NE(probe.Error.find("重新登录"), String::npos) << probe.Error;
            ++logInsAgain;
        }
        s = c.Login(code, kTestPassword);
        ASSERT_TRUE(s);
    }

    String BatchText(int batch, std::int64_t id) {
        const std::int64_t first = base + static_cast<std::int64_t>(batch) * kDays;
        return SaveText(id, FormatDateTime("yyyymmdd", TDateTime(static_cast<double>(first))),
                        FormatDateTime("yyyymmdd", TDateTime(static_cast<double>(first + kDays - 1))));
    }

    // Sends one call, logged before it goes; true when it succeeded.
    bool Send(Sent s, RemoteService& c, const ServiceSession& who) {
        std::size_t at;
        {
            std::lock_guard lock(mutex);
            log.push_back(s);
            at = log.size() - 1;
        }
        changed.notify_all();
        const auto started = Clock::now();
        ServiceAnswer a = c.Call(who, s.method, s.params);
        std::lock_guard lock(mutex);
        log[at].answer = a;
        log[at].done = true;
        log[at].took = Clock::now() - started;
        return a.Status >= 0;
    }
    bool SendVerify(std::int64_t id) {
        Sent s = Sent::Verify(id);
        s.params = Doc("Params", {{"ItemID", IntToStr(id)}});
        return Send(s, *checkerClient, *checker2);
    }

    // The shell's work until a call fails: verify what an earlier run left pending, then, as the
    // formula editor does, fetch an ID, add a batch under it and verify its records in ID order, and
    // again. `once` stops after one batch.
    void Drive(std::vector<std::int64_t> pending, bool once) {
        for (bool more = true; more; more = !once) {
            for (std::int64_t id : pending)
                if (!SendVerify(id)) return;
            Sent id;
            id.method = kGetId;
            if (!Send(id, *client, *maker2)) return;
            const int first = log.back().answer.Status;
            const int batch = nextBatch++;
            Sent add = Sent::Add(batch, first);
            add.params = BatchText(batch, first);
            if (!Send(add, *client, *maker2)) return;
            pending.clear();
            for (int i = 0; i < kDays; ++i) pending.push_back(first + i);
        }
        for (std::int64_t id : pending)
            if (!SendVerify(id)) return;
    }

    // The pending settings of the test's batches, in ID order.
    std::vector<std::int64_t> Pending() {
        std::vector<std::int64_t> out;
        auto c = OpenStoreConnection(store->Spec());
        StoreStatement& st =
            c->Prepare("SELECT l_id FROM settings WHERE d_ksrq >= ? AND slot = 1 ORDER BY l_id");
        st.Bind(1, base);
        while (st.Step()) out.push_back(st.Int(0));
        st.Clear();
        return out;
    }

    // Everything that must hold of the store after any kill; `reported` are the calls that answered.
    void CheckStore(const std::string& when) {
        SCOPED_TRACE(when);
        auto c = OpenStoreConnection(store->Spec());
        auto count = [&](const std::string& sql, std::initializer_list<std::int64_t> binds = {}) {
            StoreStatement& st = c->Prepare(sql);
            int i = 1;
            for (std::int64_t b : binds) st.Bind(i++, b);
            std::int64_t v = st.Step() ? st.Int(0) : -1;
            st.Clear();
            return v;
        };
        // Each batch whole or absent, its IDs consecutive in the order of its days.
        StoreStatement& batches = c->Prepare(
            "SELECT (d_ksrq - ?1) / ?2, COUNT(*), COUNT(DISTINCT l_id), MIN(l_id - d_ksrq), MAX(l_id - "
            "d_ksrq) "
            "FROM settings WHERE d_ksrq >= ?1 GROUP BY (d_ksrq - ?1) / ?2");
        batches.Bind(1, base);
        batches.Bind(2, static_cast<std::int64_t>(kDays));
        applied.clear();
        while (batches.Step()) {
            const int batch = static_cast<int>(batches.Int(0));
            if (batches.Int(1) != kDays) halfApplied.insert(batch);
            EXPECT_EQ(batches.Int(1), kDays) << "batch " << batch << " half applied";
            EXPECT_EQ(batches.Int(2), kDays) << "batch " << batch;
            EXPECT_EQ(batches.Int(3), batches.Int(4))
                << "batch " << batch << ": IDs out of step with the days";
            applied.insert(batch);
        }
        batches.Clear();
        // Each record pending as added, or verified by the checker; the verified ones all before the
        // pending ones, as the verifies went in ID order and a run stops at its first failure.
        EXPECT_EQ(
            count("SELECT COUNT(*) FROM settings WHERE d_ksrq >= ? AND NOT ((slot = 1 AND l_xgbz = 2 AND "
                  "vc_fhr IS NULL) OR (slot = 0 AND l_xgbz = 1 AND vc_fhr = ?))",
                  {base, checker.OperatorId}),
            0);
        const std::int64_t lastVerified =
            count("SELECT COALESCE(MAX(l_id), 0) FROM settings WHERE d_ksrq >= ? AND slot = 0", {base});
        const std::int64_t firstPending = count(
            "SELECT COALESCE(MIN(l_id), 9999999999) FROM settings WHERE d_ksrq >= ? AND slot = 1", {base});
        EXPECT_LT(lastVerified, firstPending);
        verified = count("SELECT COUNT(*) FROM settings WHERE d_ksrq >= ? AND slot = 0", {base});
        // The audit log: one addition entry per record and no other; a verify entry exactly for each
        // verified record.
        EXPECT_EQ(
            count("SELECT COUNT(*) FROM settings s WHERE d_ksrq >= ? AND (SELECT COUNT(*) FROM audit_log a "
                  "WHERE a.l_id = s.l_id AND a.method = 'PLAdd_Dwjzgssz_Item') <> 1",
                  {base}),
            0);
        EXPECT_EQ(
            count("SELECT COUNT(*) FROM audit_log a WHERE a.method = 'PLAdd_Dwjzgssz_Item' AND NOT EXISTS "
                  "(SELECT 1 FROM settings s WHERE s.l_id = a.l_id)"),
            0);
        EXPECT_EQ(
            count("SELECT COUNT(*) FROM settings s WHERE d_ksrq >= ? AND (SELECT COUNT(*) FROM audit_log a "
                  "WHERE a.l_id = s.l_id AND a.method = 'Verify_Dwjzgssz_Item') <> CASE WHEN slot = 0 THEN 1 "
                  "ELSE 0 END",
                  {base}),
            0);
        // The change mark moved with every entry; the ID counter is past every ID, each ID issued.
        EXPECT_EQ(
            count("SELECT (SELECT mark FROM change_mark WHERE id = 1) - (SELECT COUNT(*) FROM audit_log)"),
            markOffset);
        EXPECT_EQ(
            count("SELECT COUNT(*) FROM settings s WHERE d_ksrq >= ? AND (s.l_id >= (SELECT next_id FROM "
                  "id_sequence WHERE name = 'dwjzgssz') OR NOT EXISTS (SELECT 1 FROM issued_ids i WHERE "
                  "i.l_id = s.l_id))",
                  {base}),
            0);
        // Nothing lost: every call that was answered with success is in the store.
        std::lock_guard lock(mutex);
        for (const Sent& s : log) {
            if (!s.done || s.answer.Status < 0) continue;
            if (s.Is(kPLAdd)) {
                EXPECT_TRUE(applied.count(s.batch)) << "batch " << s.batch << " lost";
            } else if (s.Is(kVerify)) {
                EXPECT_EQ(count("SELECT slot FROM settings WHERE l_id = ?", {s.item}), 0)
                    << "verify of " << s.item << " lost";
            }
        }
    }

    std::filesystem::path dir;
    std::string spec, appName;
    std::vector<std::string> args;
    pid_t pid = -1;
    int port = 0;
    std::unique_ptr<RemoteService> client, checkerClient;
    std::optional<ServiceSession> maker2, checker2;
    std::int64_t base = 0, markOffset = 0, verified = 0;
    int nextBatch = 0, logInsAgain = 0;
    std::set<int> applied, halfApplied;
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Sent> log;
};

TEST_F(KilledServer, EveryBatchIsWhollyAppliedOrNotAtAllAndTheClientWorksOnAfterARestart) {
    markOffset = std::stoll(store->Query(
        "SELECT (SELECT mark FROM change_mark WHERE id = 1) - (SELECT COUNT(*) FROM audit_log)"));
    Start();
    const Clock::duration firstStart = AwaitAnswer();
    ASSERT_FALSE(HasFailure());
    Refresh(*client, maker2, "maker");
    Refresh(*checkerClient, checker2, "checker");

    // One undisturbed batch and its verifies: how long each takes here and now places the kills.
    Drive({}, true);
    ASSERT_EQ(log.size(), 2u + kDays);
    for (const Sent& s : log) ASSERT_GE(s.answer.Status, 0) << s.method << ": " << s.answer.Error;
    const Clock::duration firstAddition = log[1].took;
    Clock::duration addition = firstAddition;
    Clock::duration verifies{};
    for (std::size_t i = 2; i < log.size(); ++i) verifies += log[i].took;
    const Clock::duration verify = verifies / kDays;
    CheckStore("undisturbed");
    ASSERT_EQ(verified, kDays);

    struct Tally {
        int applied = 0, notApplied = 0;
    };
    std::map<std::string, Tally> tally;  // by the method under way when the server died
    Tally repeats;                       // of the additions under way: stored before, stored by the repeat
    std::vector<Clock::duration> restarts;
    for (int kill = 0; kill < kKills && !HasFailure(); ++kill) {
        SCOPED_TRACE("kill " + std::to_string(kill));
        const std::size_t logged = log.size();
        const std::vector<std::int64_t> pending = Pending();
        // Half the kills aim into an addition, half into the run of verifies after it, at points spread
        // over the time the last such call took, some past it: the answer may be on its way.
        const bool intoAddition = kill % 2 == 0;
        const double fraction = ((kill / 2) % 5 + 0.5) / 5 * 1.4;
        const std::size_t target = logged + pending.size() + 1 +
                                   (intoAddition ? 0 : 1 + static_cast<std::size_t>(kDays * fraction / 1.4));
        std::thread shell([&] { Drive(pending, false); });
        {
            std::unique_lock lock(mutex);
            const bool sent = changed.wait_for(lock, kBound, [&] { return log.size() > target; });
            if (!sent) ADD_FAILURE() << "the shell did not get to call " << target;
        }
        std::this_thread::sleep_for((intoAddition ? addition : verify) * fraction);
        Kill();
        shell.join();
        AwaitBackendsGone();

        // The call under way failed, and said why; every one before it had succeeded.
        const Sent last = log.back();
        ASSERT_TRUE(last.done);
        EXPECT_LT(last.answer.Status, 0) << last.method;
        EXPECT_NE(last.answer.Error.find("无法连接业务服务 127.0.0.1:" + std::to_string(port)), String::npos)
            << last.method << ": " << last.answer.Error;
        for (std::size_t i = logged; i + 1 < log.size(); ++i) {
            ASSERT_GE(log[i].answer.Status, 0) << log[i].method << ": " << log[i].answer.Error;
            if (log[i].Is(kPLAdd)) addition = log[i].took;
        }
        CheckStore("after kill " + std::to_string(kill));
        const bool landed =
            last.Is(kPLAdd) ? applied.count(last.batch) > 0
            : last.Is(kVerify)
                ? store->Query("SELECT slot FROM settings WHERE l_id = " + IntToStr(last.item)) == "0"
                : false;
        (landed ? tally[last.method].applied : tally[last.method].notApplied)++;

        Start();
        restarts.push_back(AwaitAnswer());
        Refresh(*client, maker2, "maker");
        Refresh(*checkerClient, checker2, "checker");
        // The operator repeats the failed addition with the editor's ID: it is stored once.
        if (last.Is(kPLAdd)) {
            Sent again = last;
            again.answer = {};
            again.done = false;
            EXPECT_TRUE(Send(again, *client, *maker2)) << log.back().answer.Error;
            EXPECT_EQ(log.back().answer.Status, last.item);
            (landed ? repeats.applied : repeats.notApplied)++;
        }
    }
    // The answer of an addition lost for certain: the shell gives up waiting while the server works
    // on, the server dies once the addition is stored, and the repeat after the restart answers it.
    {
        RemoteServiceOptions o;
        o.Port = port;
        o.ReadTimeoutMs = 1;
        RemoteService impatient(o);
        const std::int64_t id = client->Call(*maker2, kGetId, "").Status;
        ASSERT_GT(id, 0);
        Sent add = Sent::Add(nextBatch++, id);
        add.params = BatchText(add.batch, id);
        ServiceAnswer lost = impatient.Call(*maker2, kPLAdd, add.params);
        EXPECT_LT(lost.Status, 0);
        const auto started = Clock::now();
        while (store->Query("SELECT COUNT(*) FROM settings WHERE l_id = " + IntToStr(id)) != "1") {
            ASSERT_LT(Clock::now() - started, kBound) << "the addition was not stored";
            std::this_thread::sleep_for(2ms);
        }
        Kill();
        AwaitBackendsGone();
        CheckStore("after the answer was lost");
        EXPECT_TRUE(applied.count(add.batch));
        Start();
        AwaitAnswer();
        Refresh(*client, maker2, "maker");
        Refresh(*checkerClient, checker2, "checker");
        EXPECT_TRUE(Send(add, *client, *maker2)) << log.back().answer.Error;
        EXPECT_EQ(log.back().answer.Status, id);
        if (log.back().answer.Status == id) ++repeats.applied;
    }
    // The last restart's server takes the rest of the work from the same clients.
    log.clear();
    Drive(Pending(), true);
    for (const Sent& s : log) EXPECT_GE(s.answer.Status, 0) << s.method << ": " << s.answer.Error;
    CheckStore("at the end");
    EXPECT_EQ(static_cast<int>(restarts.size()), kKills);
    EXPECT_GT(tally[kPLAdd].applied + tally[kPLAdd].notApplied, 0);
    EXPECT_EQ(logInsAgain, 0) << "a killed server's sessions were lost";

    std::sort(restarts.begin(), restarts.end());
    const auto ms = [](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
    std::cout << "[kill] store " << (store->Postgres() ? "PostgreSQL" : "SQLite") << ": " << restarts.size()
              << " kills; additions under way: " << tally[kPLAdd].applied << " applied, "
              << tally[kPLAdd].notApplied << " not applied; verifies under way: " << tally[kVerify].applied
              << " applied, " << tally[kVerify].notApplied
              << " not applied; ID fetches under way: " << tally[kGetId].notApplied
              << "; repeated additions: " << repeats.applied
              << " answered as stored (one whose answer the shell stopped waiting for), "
              << repeats.notApplied
              << " stored by the repeat; batches found half applied: " << halfApplied.size()
              << "; new log-ins: " << logInsAgain << "; restart to first answer: median "
              << ms(restarts[restarts.size() / 2]) << " ms ("
              << ms(restarts[restarts.size() / 2]) / ms(firstStart) << "x the first start's "
              << ms(firstStart) << " ms); one undisturbed batch of " << kDays << " days " << ms(firstAddition)
              << " ms, one verify " << ms(verify) << " ms\n";
}

}  // namespace
