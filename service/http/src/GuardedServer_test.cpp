// The guarded server against clients that trickle, idle or read slowly, on plain HTTP and TLS. The
// slow clients come from other loopback addresses (127.0.0.2 and up) than the well-behaved one.
#include "http/GuardedServer.h"
#include "SlowClients.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kBig = 16u << 20;

class GuardedServerTest : public ::testing::TestWithParam<bool> {
  protected:
    static void SetUpTestSuite() {
        dir = std::filesystem::temp_directory_path() / ("kx_http_test_" + std::to_string(getpid()));
        std::filesystem::create_directories(dir);
        const std::string make = "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=127.0.0.1 -keyout '" +
                                 (dir / "key.pem").string() + "' -out '" + (dir / "cert.pem").string() +
                                 "' >/dev/null 2>&1";
        ASSERT_EQ(std::system(make.c_str()), 0);
    }
    static void TearDownTestSuite() { std::filesystem::remove_all(dir); }

    void SetUp() override {
        // Deadlines long enough that the slow clients below are all in place before the first passes
        // on a loaded machine; the test waits for them to pass.
        limits.HeaderTimeout = limits.BodyTimeout = limits.AnswerTimeout = 5s;
        limits.IoTimeout = 2s;
        limits.Connections = 6;
        limits.Waiting = 0;
        limits.PerAddress = 3;
        limits.BusyMessage = "忙";
        limits.OnRefused = [this](const std::string& address) {
            std::lock_guard lock(refusedMutex);
            refused.push_back(address);
        };
    }
    void TearDown() override {
        if (server) server->stop();
        if (thread.joinable()) thread.join();
    }

    void Start() {
        server = GetParam() ? MakeGuardedServer(limits, (dir / "cert.pem").string(), (dir / "key.pem").string())
                            : MakeGuardedServer(limits);
        ASSERT_TRUE(server);
        server->Get("/hello", [](const httplib::Request&, httplib::Response& res) { res.set_content("hi", "text/plain"); });
        server->Get("/big", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(std::string(kBig, 'x'), "text/plain");
        });
        server->Post("/echo", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content(std::to_string(req.body.size()), "text/plain");
        });
        server->set_keep_alive_max_count(100);
        port = server->bind_to_any_port("127.0.0.1");
        ASSERT_GT(port, 0);
        thread = std::thread([this] { server->listen_after_bind(); });
        for (int i = 0; i < 5000 && !server->is_running(); ++i) std::this_thread::sleep_for(1ms);
    }

    httplib::Client Client(const std::string& from) const {
        httplib::Client c(std::string(GetParam() ? "https" : "http") + "://127.0.0.1:" + std::to_string(port));
        c.enable_server_certificate_verification(false);
        c.set_interface(from);
        c.set_connection_timeout(30s);
        c.set_read_timeout(30s);
        return c;
    }

    static inline std::filesystem::path dir;
    GuardLimits limits;
    std::unique_ptr<httplib::Server> server;
    std::thread thread;
    int port = 0;
    std::mutex refusedMutex;
    std::vector<std::string> refused;
};

TEST_P(GuardedServerTest, SlowClientsAreRefusedOrLetGoAndOthersAreAnswered) {
    Start();
    const bool tls = GetParam();
    // Three that trickle their request line and headers (on TLS: a handshake that never ends).
    std::vector<int> trickling;
    for (int i = 0; i < 3; ++i) {
        trickling.push_back(ConnectFrom("127.0.0.2", port));
        ASSERT_GE(trickling.back(), 0);
        SendText(trickling.back(), tls ? "\x16\x03" : "GET /hello HTTP/1.1\r\n");
    }
    // On plain HTTP also one that trickles its body, and one that reads its answer ever so slowly.
    int body = -1, reader = -1;
    if (!tls) {
        body = ConnectFrom("127.0.0.3", port);
        SendText(body, "POST /echo HTTP/1.1\r\nHost: x\r\nContent-Type: text/plain\r\nContent-Length: 100000\r\n\r\n");
        reader = ConnectFrom("127.0.0.4", port, 64 << 10);
        SendText(reader, "GET /big HTTP/1.1\r\nHost: x\r\n\r\n");
    }

    // A fourth connection from the trickling address is refused, clearly.
    auto refusedCall = Client("127.0.0.2").Get("/hello");
    ASSERT_TRUE(refusedCall);
    EXPECT_EQ(refusedCall->status, 503);
    EXPECT_EQ(nlohmann::json::parse(refusedCall->body)["error"], "忙");
    EXPECT_EQ(refusedCall->get_header_value("Retry-After"), "1");
    // Another client is answered all along, on a connection it keeps.
    httplib::Client other = Client("127.0.0.1");
    other.set_keep_alive(true);
    auto call = [&other](int i) {
        auto r = other.Get("/hello");
        ASSERT_TRUE(r) << i;
        EXPECT_EQ(r->status, 200);
        EXPECT_EQ(r->body, "hi");
    };
    for (int i = 0; i < 5; ++i) call(i);
    // Connections up to the limit in all: one more from anywhere is refused, the kept one still served.
    std::vector<int> idle;
    for (int i = static_cast<int>(trickling.size()) + (tls ? 1 : 3); i < limits.Connections; ++i)
        idle.push_back(ConnectFrom(("127.0.0." + std::to_string(10 + i)).c_str(), port));
    auto full = Client("127.0.0.5").Get("/hello");
    ASSERT_TRUE(full);
    EXPECT_EQ(full->status, 503);
    for (int i = 5; i < 10; ++i) call(i);
    {
        std::lock_guard lock(refusedMutex);
        EXPECT_EQ(refused, (std::vector<std::string>{"127.0.0.2", "127.0.0.5"}));
    }
    other.stop();

    // Every slow connection is let go by its deadline, however it keeps trickling or reading.
    std::vector<int> slow = trickling;
    slow.insert(slow.end(), idle.begin(), idle.end());
    if (!tls) slow.push_back(body);
    std::vector<bool> gone(slow.size(), false);
    std::size_t left = slow.size(), read = 0;
    bool readerGone = tls;
    const auto until = Clock::now() + 60s;
    while ((left > 0 || !readerGone) && Clock::now() < until) {
        for (std::size_t i = 0; i < slow.size(); ++i) {
            if (gone[i]) continue;
            SendText(slow[i], i < trickling.size() ? (tls ? "\x01" : "X: y\r\n") : slow[i] == body ? "z" : "");
            if (Closed(slow[i])) {
                gone[i] = true;
                --left;
            }
        }
        if (!readerGone) {
            // At most 64 kB a round: 16 MB would take well over the answer's deadline.
            static char buf[64 << 10];
            const ssize_t n = ::recv(reader, buf, sizeof buf, MSG_DONTWAIT);
            if (n > 0) read += static_cast<std::size_t>(n);
            readerGone = n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
        }
        std::this_thread::sleep_for(50ms);
    }
    EXPECT_EQ(left, 0u);
    EXPECT_TRUE(readerGone);
    EXPECT_LT(read, kBig);  // cut at the answer's deadline, not read to its end
    for (int s : slow) ::close(s);
    if (reader >= 0) ::close(reader);

    // Their places are free again (once the server has closed them on its side).
    bool answered = false;
    for (int i = 0; i < 100 && !answered; ++i) {
        auto again = Client("127.0.0.2").Get("/hello");
        answered = again && again->status == 200;
        if (!answered) std::this_thread::sleep_for(100ms);
    }
    EXPECT_TRUE(answered);
}

INSTANTIATE_TEST_SUITE_P(Transports, GuardedServerTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Tls" : "Plain"; });

}  // namespace
