// The service server (kxservice, over TLS) in a network namespace of its own, reached from here over a
// veth pair, while the link between the two is cut and restored. A call during a cut fails within the
// client's timeouts with the operator's message and is never reported as done; a change whose answer
// was lost is stored, once, and the operator's repeat of it stores nothing more; nothing
// acknowledged is lost; the same client and session work again once the link is back.
//
// Making the namespace needs root and ip (iproute2). Without them the tests skip, unless
// KX_REQUIRE_NETNS=1 (the CI) makes that a failure.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/DateTime.h"
#include "base/Exceptions.h"
#include "base/Numbers.h"
#include "client/RemoteService.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr const char* kPassword = "link cut password";
constexpr const char* kListParams = "<param ztbh=\"1001\" bdate=\"21500101\" edate=\"21991231\"/>";
constexpr int kServicePort = 7070;  // the namespace has its own ports
// The client's limits in these tests. The answer's own timeout stays at its default (60 s): a cut must
// end a call long before it.
constexpr int kConnectMs = 2000, kLinkMs = 2000;
// No call may take longer than this, cut or not (a few link timeouts, far below the answer timeout).
constexpr auto kBound = 15s;

double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// Runs a command line of our own making (no outside text in it); answers its exit status and, in out,
// what it printed.
int Sh(const std::string& command, std::string* out = nullptr) {
    FILE* p = popen((command + " 2>&1").c_str(), "r");
    if (!p) return -1;
    std::string text;
    char buf[512];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) text.append(buf, n);
    const int rc = pclose(p);
    if (out) *out = text;
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

// A network namespace holding one end of a veth pair, the other end here, on a /30 of their own. The
// names carry the process ID: concurrent runs keep apart, and the leftovers of a run that died are
// removed by the next. Deleting the namespace deletes the pair.
class LinkedNamespace {
  public:
    LinkedNamespace() {
        RemoveLeftovers();
        static int counter = 0;
        const int n = counter++;
        const std::string tag = std::to_string(getpid()) + "x" + std::to_string(n);
        name_ = kPrefix + tag;
        outside_ = "kxlc" + tag + "o";
        inside_ = "kxlc" + tag + "i";
        // The first /30 from the process ID on that no address of this machine is in.
        const int pid = getpid();
        for (int k = 0; k < 64; ++k) {
            const int block = (pid + n * 7 + k * 101) % (100 * 256 * 64);
            const std::string net = "10." + std::to_string(100 + block % 100) + "." +
                                    std::to_string(block / 100 % 256) + ".";
            here_ = net + std::to_string(4 * (block / 25600) + 1);
            there_ = net + std::to_string(4 * (block / 25600) + 2);
            std::string used;
            if (Sh("ip -4 -o addr show to " + here_ + "/30", &used) == 0 && used.empty()) break;
        }
        made_ = Run("ip netns add " + name_);
        if (!made_) return;
        for (const std::string& step :
             {"ip link add " + outside_ + " type veth peer name " + inside_ + " netns " + name_,
              "ip addr add " + here_ + "/30 dev " + outside_, "ip link set " + outside_ + " up",
              "ip -n " + name_ + " addr add " + there_ + "/30 dev " + inside_,
              "ip -n " + name_ + " link set " + inside_ + " up", "ip -n " + name_ + " link set lo up",
              // Answers dropped on the way out must not make the way in drop too.
              "ip netns exec " + name_ + " sh -c 'echo 0 > /proc/sys/net/ipv4/conf/all/rp_filter; echo 0 > " +
                  "/proc/sys/net/ipv4/conf/" + inside_ + "/rp_filter'"})
            if (!Run(step)) return;
        ready_ = WaitUp();
        if (!ready_) error_ = "the veth pair did not come up";
    }
    ~LinkedNamespace() {
        if (made_) Sh("ip netns del " + name_);
        Sh("ip link del " + outside_);
    }

    // Empty when the namespace and its link are up; otherwise why not.
    const std::string& Error() const { return error_; }
    const std::string& Name() const { return name_; }
    const std::string& Here() const { return here_; }    // this side's address
    const std::string& There() const { return there_; }  // the namespace's address

    // The cable pulled: nothing passes either way, silently.
    bool Cut() { return Run("ip -n " + name_ + " link set " + inside_ + " down"); }
    // Plugged in again; true once port of the namespace's address takes a connection from here again
    // (the carrier back and the neighbour found).
    bool Restore(int port) {
        if (!Run("ip -n " + name_ + " link set " + inside_ + " up") || !WaitUp()) return false;
        for (auto until = Clock::now() + 10s; Clock::now() < until;)
            if (Takes(port)) return true;
        error_ = there_ + ":" + std::to_string(port) + " unreachable after the restore";
        return false;
    }
    // Only what the namespace sends back is lost: requests arrive and are served, their answers do not.
    bool CutAnswers() { return Run("ip -n " + name_ + " route add blackhole " + here_ + "/32"); }
    bool RestoreAnswers() { return Run("ip -n " + name_ + " route del blackhole " + here_ + "/32"); }

  private:
    static constexpr const char* kPrefix = "kxlinkcut";

    bool Run(const std::string& command) {
        std::string out;
        if (Sh(command, &out) == 0) return true;
        if (error_.empty()) error_ = command + ": " + out;
        return false;
    }
    bool Takes(int port) const {
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<std::uint16_t>(port));
        inet_pton(AF_INET, there_.c_str(), &a.sin_addr);
        bool ok = false;
        if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
            ok = true;
        } else if (errno == EINPROGRESS) {
            pollfd p{fd, POLLOUT, 0};
            int err = 0;
            socklen_t len = sizeof err;
            ok = poll(&p, 1, 500) == 1 && getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0;
        }
        close(fd);
        if (!ok) std::this_thread::sleep_for(50ms);
        return ok;
    }
    bool WaitUp() {
        for (auto until = Clock::now() + 10s; Clock::now() < until; std::this_thread::sleep_for(20ms)) {
            std::string out;
            if (Sh("ip -o link show " + outside_, &out) == 0 && out.find("LOWER_UP") != std::string::npos &&
                out.find("NO-CARRIER") == std::string::npos)
                return true;
        }
        return false;
    }
    // Namespaces of runs whose process is gone.
    static void RemoveLeftovers() {
        std::string list;
        if (Sh("ip netns list", &list) != 0) return;
        std::istringstream lines(list);
        for (std::string line; std::getline(lines, line);) {
            if (line.rfind(kPrefix, 0) != 0) continue;
            const std::string ns = line.substr(0, line.find(' '));
            const std::size_t from = std::string(kPrefix).size(), to = ns.find('x', from);
            const std::string pid = ns.substr(from, to == std::string::npos ? 0 : to - from);
            if (!pid.empty() && pid.find_first_not_of("0123456789") == std::string::npos &&
                kill(std::stoi(pid), 0) != 0)
                Sh("ip netns del " + ns);
        }
    }

    std::string name_, outside_, inside_, here_, there_, error_;
    bool made_ = false, ready_ = false;
};

// kxservice on the demo data, run inside the namespace on its address, with a throw-away certificate
// for that address. It dies with this process.
class ServerInNamespace {
  public:
    ServerInNamespace(const LinkedNamespace& net, const std::filesystem::path& dir) : dir_(dir) {
        const std::string cert = (dir / "service.crt").string(), key = (dir / "service.key").string();
        std::string out;
        if (Sh("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 -subj /CN=" +
                   net.There() + " -addext subjectAltName=IP:" + net.There() + " -keyout '" + key + "' -out '" +
                   cert + "'",
               &out) != 0) {
            error_ = "openssl: " + out;
            return;
        }
        ca_ = cert;
        const std::string ini = (dir / "kxservice.ini").string();
        std::ofstream(ini) << "[Tls]\nCertificate=" << cert << "\nKey=" << key
                           << "\n[Limits]\nTokenBurst=100000\nTokenPerMinute=1000000\nAddressBurst=100000\n"
                              "AddressPerMinute=1000000\n";
        store_ = (dir / "service.db").string();
        std::vector<std::string> args = {"ip",      "netns",        "exec",  net.Name(), KX_SERVICE_EXE,
                                          "--store", store_,        "--address", net.There(),  "--port",
                                          std::to_string(kServicePort), "--settings", ini,  "--log",
                                          (dir / "service.log").string(), "--demo"};
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e)
            if (std::string(*e).rfind("KXSERVICE_PASSWORD=", 0) != 0) env.emplace_back(*e);
        env.push_back(std::string("KXSERVICE_PASSWORD=") + kPassword);
        std::vector<char*> argv, envp;
        for (auto& a : args) argv.push_back(a.data());
        for (auto& e : env) envp.push_back(e.data());
        argv.push_back(nullptr);
        envp.push_back(nullptr);
        int pipeFds[2];
        if (pipe(pipeFds) != 0) {
            error_ = "pipe failed";
            return;
        }
        const pid_t parent = getpid();
        pid_ = fork();
        if (pid_ == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (getppid() != parent) _exit(127);
            dup2(pipeFds[1], STDOUT_FILENO);
            close(pipeFds[0]);
            close(pipeFds[1]);
            execvpe("ip", argv.data(), envp.data());
            _exit(127);
        }
        close(pipeFds[1]);
        out_ = pipeFds[0];
        if (!WaitFor("业务服务: https://" + net.There() + ":" + std::to_string(kServicePort) + "/"))
            error_ = "kxservice did not start: " + printed_;
    }
    ~ServerInNamespace() {
        Stop();
        if (out_ >= 0) close(out_);
    }

    const std::string& Error() const { return error_; }
    const std::string& CaFile() const { return ca_; }
    const std::string& Store() const { return store_; }

    // SIGTERM, as an operator stops it; answers its exit status (-1: it had to be killed).
    int Stop() {
        if (pid_ <= 0) return exit_;
        kill(pid_, SIGTERM);
        int status = 0;
        for (auto until = Clock::now() + 30s; Clock::now() < until; std::this_thread::sleep_for(20ms)) {
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return exit_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
        }
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
        pid_ = -1;
        return exit_ = -1;
    }

  private:
    bool WaitFor(const std::string& text) {
        for (auto until = Clock::now() + 60s; Clock::now() < until;) {
            if (printed_.find(text) != std::string::npos) return true;
            pollfd p{out_, POLLIN, 0};
            if (poll(&p, 1, 200) <= 0) continue;
            char buf[512];
            const ssize_t n = read(out_, buf, sizeof buf);
            if (n <= 0) return false;
            printed_.append(buf, static_cast<std::size_t>(n));
        }
        return false;
    }

    std::filesystem::path dir_;
    std::string error_, ca_, store_, printed_;
    pid_t pid_ = -1;
    int out_ = -1, exit_ = -1;
};

String Day(int offset) {
    return FormatDateTime("yyyymmdd", EncodeDate(2150, 1, 1) + offset);
}

String AddParams(std::int64_t id, int day) {
    return "<Param ID=\"" + IntToStr(id) + "\" verify=\"1\" ztbh=\"1001\" bdate=\"" + Day(day) +
           "\" gslx=\"99\" edate=\"" + Day(day) +
           "\" Jtts=\"0\" fjjjdm=\"150001\" yqnhsyl=\"4.5\" l_dwjzgsid=\"0\"><![CDATA[[收益率]/365]]></Param>";
}

// One number of the store, read after the server stopped.
std::int64_t Count(const std::string& store, const std::string& sql) {
    sqlite3* db = nullptr;
    std::int64_t n = -1;
    if (sqlite3_open_v2(store.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
            n = sqlite3_column_int64(st, 0);
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return n;
}

// Settings stored for the fund on the day, and audit entries of additions of the ID.
std::int64_t SettingsOn(const std::string& store, int day) {
    const auto d = static_cast<long long>((EncodeDate(2150, 1, 1) + day).Value);
    return Count(store, "SELECT COUNT(DISTINCT l_id) FROM settings WHERE vc_fjjjdm = '150001' AND d_ksrq = " +
                            std::to_string(d));
}
std::int64_t AdditionsLogged(const std::string& store, std::int64_t id) {
    return Count(store, "SELECT COUNT(*) FROM audit_log WHERE method = 'Add_Dwjzgssz_Item' AND l_id = " +
                            std::to_string(id));
}

class LinkCut : public ::testing::Test {
  protected:
    void SetUp() override {
        const bool required = std::getenv("KX_REQUIRE_NETNS") && std::string(std::getenv("KX_REQUIRE_NETNS")) == "1";
        std::string why;
        if (geteuid() != 0)
            why = "needs root to make a network namespace";
        else if (Sh("ip -V") != 0)
            why = "needs ip (iproute2)";
        if (why.empty()) {
            net = std::make_unique<LinkedNamespace>();
            why = net->Error();
        }
        if (!why.empty()) {
            if (required) FAIL() << "KX_REQUIRE_NETNS=1 and the link test cannot run: " << why;
            GTEST_SKIP() << "link cut tests skipped: " << why;
        }
        dir = std::filesystem::temp_directory_path() / ("kx_linkcut_" + net->Name());
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        server = std::make_unique<ServerInNamespace>(*net, dir);
        ASSERT_TRUE(server->Error().empty()) << server->Error();
        where = "无法连接业务服务 " + net->There() + ":" + std::to_string(kServicePort) + "（";
    }
    void TearDown() override {
        server.reset();
        net.reset();
        if (!dir.empty()) std::filesystem::remove_all(dir);
    }

    std::unique_ptr<RemoteService> Client() const {
        RemoteServiceOptions o;
        o.Address = net->There();
        o.Port = kServicePort;
        o.Tls = true;
        o.CaFile = server->CaFile();
        o.ConnectTimeoutMs = kConnectMs;
        o.LinkTimeoutMs = kLinkMs;
        return std::make_unique<RemoteService>(o);
    }
    ServiceSession LogIn(RemoteService& client, const char* code) {
        std::optional<ServiceSession> s = client.Login(code, kPassword);
        if (!s) throw Exception("log-in refused");
        return *s;
    }
    // A call refused for the cut: the operator's message, within the bound.
    void ExpectUnreachable(const ServiceAnswer& a, Clock::duration took, const char* what) {
        EXPECT_LT(a.Status, 0) << what << " reported as done during the cut";
        EXPECT_EQ(a.Error.rfind(where, 0), 0u) << what << ": " << a.Error;
        EXPECT_LT(took, kBound) << what;
    }
    void StopServer() { EXPECT_EQ(server->Stop(), 0) << "kxservice did not stop cleanly"; }

    std::unique_ptr<LinkedNamespace> net;
    std::unique_ptr<ServerInNamespace> server;
    std::filesystem::path dir;
    std::string where;
};

struct Timed {
    ServiceAnswer answer;
    Clock::duration took;
};
template <class F>
Timed Time(F&& call) {
    const auto t0 = Clock::now();
    ServiceAnswer a = call();
    return {std::move(a), Clock::now() - t0};
}

TEST_F(LinkCut, CallsDuringACutFailInTimeAndTheSameClientWorksOnceTheLinkIsBack) {
    auto client = Client();
    const ServiceSession maker = LogIn(*client, "maker");
    ASSERT_GE(client->Call(maker, "Get_Dwjzgssz_List", kListParams).Status, 0);
    const std::int64_t id = client->Call(maker, "GetID_Dwjzgssz", "").Status;
    ASSERT_GT(id, 0);

    ASSERT_TRUE(net->Cut()) << net->Error();
    const auto cut = Clock::now();
    // A read on the connection the last call left open: nothing acknowledges the request.
    Timed read = Time([&] { return client->Call(maker, "Get_Dwjzgssz_List", kListParams); });
    ExpectUnreachable(read.answer, read.took, "a list");
    const auto message = Clock::now() - cut;
    // A change on a new connection, which never gets through: reported as not done, and never sent
    // again by the client.
    Timed add = Time([&] { return client->Call(maker, "Add_Dwjzgssz_Item", AddParams(id, 0)); });
    ExpectUnreachable(add.answer, add.took, "an addition");
    // The calls that throw say the same.
    try {
        client->Login("checker", kPassword);
        ADD_FAILURE() << "logged in through a cut link";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message().rfind(where, 0), 0u) << e.Message();
    }

    const auto restoring = Clock::now();
    ASSERT_TRUE(net->Restore(kServicePort)) << net->Error();
    // The same client and session, no new log-in: the very next call is answered.
    Timed back = Time([&] { return client->Call(maker, "Get_Dwjzgssz_List", kListParams); });
    EXPECT_GE(back.answer.Status, 0) << back.answer.Error;
    const auto answered = Clock::now() - restoring;
    // The addition never reached the server: the operator's repeat of it is stored, once.
    EXPECT_EQ(client->Call(maker, "Add_Dwjzgssz_Item", AddParams(id, 0)).Status, id);
    client.reset();  // its open connection would hold a thread of the server's until it idles out
    std::printf("figures: link timeout %.1f s; cut to message %.2f s (a read on an open connection), %.2f s (an "
                "addition on a new one); restore to first answered call %.2f s\n  %s\n  %s\n",
                kLinkMs / 1000.0, Seconds(message), Seconds(add.took), Seconds(answered), read.answer.Error.c_str(),
                add.answer.Error.c_str());

    StopServer();
    EXPECT_EQ(SettingsOn(server->Store(), 0), 1);
    EXPECT_EQ(AdditionsLogged(server->Store(), id), 1);
}

TEST_F(LinkCut, AChangeWhoseAnswerWasLostIsStoredOnceAndItsRepeatAddsNothing) {
    auto client = Client();
    const ServiceSession maker = LogIn(*client, "maker");
    const std::int64_t id = client->Call(maker, "GetID_Dwjzgssz", "").Status;
    ASSERT_GT(id, 0);

    // The request arrives on the open connection and is served; its answer is lost.
    ASSERT_TRUE(net->CutAnswers()) << net->Error();
    Timed add = Time([&] { return client->Call(maker, "Add_Dwjzgssz_Item", AddParams(id, 0)); });
    ExpectUnreachable(add.answer, add.took, "an addition");
    ASSERT_TRUE(net->RestoreAnswers()) << net->Error();

    // It was stored: looking at it works. The operator's repeat from the same editor (its ID, its
    // values) is answered as done and writes nothing; from a new editor it is refused by the rules.
    EXPECT_GE(client->Call(maker, "View_Dwjzgssz_Item", "<Params ItemID=\"" + IntToStr(id) + "\"/>").Status, 0);
    ServiceAnswer again = client->Call(maker, "Add_Dwjzgssz_Item", AddParams(id, 0));
    EXPECT_EQ(again.Status, id) << again.Error;
    const std::int64_t other = client->Call(maker, "GetID_Dwjzgssz", "").Status;
    ServiceAnswer anew = client->Call(maker, "Add_Dwjzgssz_Item", AddParams(other, 0));
    EXPECT_LT(anew.Status, 0);
    EXPECT_NE(anew.Error.find("重叠"), String::npos) << anew.Error;

    client.reset();
    StopServer();
    EXPECT_EQ(SettingsOn(server->Store(), 0), 1);
    EXPECT_EQ(AdditionsLogged(server->Store(), id), 1);
}

// Four shells call on while the link goes down and up three times.
TEST_F(LinkCut, CallsInFlightWhileTheLinkFlapsLoseNothingAcknowledged) {
    struct Record {
        Clock::time_point start, end;
        bool ok = false;
        String error;
        std::int64_t addedId = 0;  // an addition's ID
        int day = -1;              // and its day
    };
    constexpr int kShells = 4, kCuts = 3;
    std::vector<std::unique_ptr<RemoteService>> clients;
    std::vector<ServiceSession> makers;
    for (int i = 0; i < kShells; ++i) {
        clients.push_back(Client());
        makers.push_back(LogIn(*clients.back(), "maker"));
    }
    std::atomic<bool> stop{false};
    std::atomic<int> nextDay{0};
    std::vector<std::vector<Record>> records(kShells);
    {
        std::vector<std::jthread> shells;
        for (int i = 0; i < kShells; ++i)
            shells.emplace_back([&, i] {
                RemoteService& c = *clients[static_cast<std::size_t>(i)];
                const ServiceSession& s = makers[static_cast<std::size_t>(i)];
                auto& out = records[static_cast<std::size_t>(i)];
                std::int64_t lastId = 0;
                for (int k = 0; !stop; ++k) {
                    Record r;
                    r.start = Clock::now();
                    ServiceAnswer a;
                    if (k % 3 == 0) {
                        a = c.Call(s, "Get_Dwjzgssz_List", kListParams);
                    } else if (k % 3 == 1 && lastId > 0) {
                        a = c.Call(s, "View_Dwjzgssz_Item", "<Params ItemID=\"" + IntToStr(lastId) + "\"/>");
                    } else {
                        a = c.Call(s, "GetID_Dwjzgssz", "");
                        if (a.Status > 0) {
                            out.push_back({r.start, Clock::now(), true, {}, 0, -1});
                            r.start = Clock::now();
                            r.addedId = a.Status;
                            r.day = nextDay++;
                            a = c.Call(s, "Add_Dwjzgssz_Item", AddParams(r.addedId, r.day));
                            if (a.Status > 0) lastId = r.addedId;
                        }
                    }
                    r.end = Clock::now();
                    r.ok = a.Status >= 0;
                    r.error = a.Error;
                    out.push_back(std::move(r));
                }
            });
        // Declared after the shells, so a failed assertion stops them before they are joined.
        struct StopShells {
            std::atomic<bool>& stop;
            ~StopShells() { stop = true; }
        } stopShells{stop};
        struct Cut {
            Clock::time_point cut, restoring, restored;  // restored: the server reachable again
        };
        std::vector<Cut> cuts;
        for (int n = 0; n < kCuts; ++n) {
            std::this_thread::sleep_for(1500ms);
            ASSERT_TRUE(net->Cut()) << net->Error();
            const auto cut = Clock::now();
            // Longer than the link timeout: the calls in flight and the ones after them fail.
            std::this_thread::sleep_for(std::chrono::milliseconds(kLinkMs + 1500));
            const auto restoring = Clock::now();
            ASSERT_TRUE(net->Restore(kServicePort)) << net->Error();
            cuts.push_back({cut, restoring, Clock::now()});
        }
        std::this_thread::sleep_for(2000ms);
        stop = true;
        shells.clear();

        // Every call ended in time; every failure is the operator's message, and falls on a cut: a
        // call that began once the link was back and ended before the next cut was answered.
        int tried = 0, failed = 0;
        std::vector<double> toMessage, toAnswer(kCuts, 1e9);
        for (const auto& shell : records) {
            int firstAfterLast = -1;
            for (const Record& r : shell) {
                ++tried;
                EXPECT_LT(r.end - r.start, kBound);
                const Cut* met = nullptr;
                for (const Cut& c : cuts)
                    if (r.end >= c.cut && r.start <= c.restored) met = &c;
                if (!r.ok) {
                    ++failed;
                    EXPECT_EQ(r.error.rfind(where, 0), 0u) << r.error;
                    EXPECT_TRUE(met) << "failed with the link up: " << r.error;
                    if (met && r.start <= met->cut) toMessage.push_back(Seconds(r.end - met->cut));
                }
                for (std::size_t n = 0; n < cuts.size(); ++n)
                    if (r.ok && r.end >= cuts[n].restoring)
                        toAnswer[n] = std::min(toAnswer[n], Seconds(r.end - cuts[n].restoring));
                if (r.start >= cuts.back().restored && firstAfterLast < 0) firstAfterLast = r.ok ? 1 : 0;
            }
            // The same client's next call after the last restore worked.
            EXPECT_EQ(firstAfterLast, 1);
        }
        EXPECT_GT(failed, 0) << "no call met a cut";

        // The store: every acknowledged addition is there once; one whose answer was lost is there
        // once or not at all; no day holds two.
        clients.clear();
        StopServer();
        int acknowledged = 0, lost = 0, answerLostStored = 0, notStored = 0;
        for (const auto& shell : records)
            for (const Record& r : shell) {
                if (r.day < 0) continue;
                const std::int64_t stored = SettingsOn(server->Store(), r.day);
                EXPECT_LE(stored, 1) << "day " << r.day;
                EXPECT_EQ(AdditionsLogged(server->Store(), r.addedId), stored) << "ID " << r.addedId;
                if (r.ok) {
                    ++acknowledged;
                    if (stored != 1) ++lost;
                } else {
                    ++(stored == 1 ? answerLostStored : notStored);
                }
            }
        EXPECT_EQ(lost, 0);
        EXPECT_GT(acknowledged, 0);
        std::sort(toMessage.begin(), toMessage.end());
        std::printf("figures: %d shells, %d cuts of %.1f s, link timeout %.1f s: %d calls tried, %d failed, %d lost; "
                    "additions %d acknowledged, %d failed and stored (answer lost), %d failed and not stored; cut to "
                    "message (calls in flight) median %.2f s, max %.2f s; restore to first answered call %.2f, %.2f, "
                    "%.2f s\n",
                    kShells, kCuts, (kLinkMs + 1500) / 1000.0, kLinkMs / 1000.0, tried, failed, lost, acknowledged,
                    answerLostStored, notStored, toMessage.empty() ? 0.0 : toMessage[toMessage.size() / 2],
                    toMessage.empty() ? 0.0 : toMessage.back(), toAnswer[0], toAnswer[1], toAnswer[2]);
    }
}

}  // namespace
