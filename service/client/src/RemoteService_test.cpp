// The client against a stand-in server that counts connections and requests, and against addresses
// where no server can be reached.
#include "client/RemoteService.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;

// A listening socket on 127.0.0.1 (any free port) with the given backlog.
int Listen(int backlog, int& port) {
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(s, backlog) != 0 ||
        ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        ::close(s);
        return -1;
    }
    port = ntohs(a.sin_port);
    return s;
}

// Serves one connection at a time: each request is answered with a business call's answer (kept
// alive, announcing an idle limit of keepAliveSeconds) or, when `drop`, read whole and the connection
// closed without an answer.
class StandInServer {
  public:
    StandInServer(bool drop, int keepAliveSeconds) : drop_(drop), keepAlive_(keepAliveSeconds) {
        listener_ = Listen(16, port_);
        thread_ = std::thread([this] { Run(); });
    }
    ~StandInServer() {
        stop_ = true;
        thread_.join();
        ::close(listener_);
    }
    int Port() const { return port_; }
    int Connections() const { return connections_; }
    int Requests() const { return requests_; }

  private:
    bool Readable(int s) const {
        while (!stop_) {
            pollfd p{s, POLLIN, 0};
            if (::poll(&p, 1, 50) > 0) return true;
        }
        return false;
    }
    // A whole request (line, headers and a body of its Content-Length); false when the client went.
    bool ReadRequest(int s) {
        std::string got;
        char buf[4096];
        for (;;) {
            const auto end = got.find("\r\n\r\n");
            if (end != std::string::npos) {
                const auto at = got.find("Content-Length: ");
                const std::size_t body = at == std::string::npos ? 0 : std::stoul(got.substr(at + 16));
                if (got.size() >= end + 4 + body) return true;
            }
            if (!Readable(s)) return false;
            const ssize_t n = ::recv(s, buf, sizeof buf, 0);
            if (n <= 0) return false;
            got.append(buf, static_cast<std::size_t>(n));
        }
    }
    void Run() {
        while (Readable(listener_)) {
            const int s = ::accept(listener_, nullptr, nullptr);
            if (s < 0) continue;
            ++connections_;
            while (ReadRequest(s)) {
                ++requests_;
                if (drop_) break;
                const std::string body = R"({"status":7,"result":null,"error":""})";
                const std::string answer = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nKeep-Alive: timeout=" +
                                           std::to_string(keepAlive_) + ", max=100\r\nContent-Length: " +
                                           std::to_string(body.size()) + "\r\n\r\n" + body;
                ::send(s, answer.data(), answer.size(), MSG_NOSIGNAL);
            }
            ::close(s);
        }
    }

    const bool drop_;
    const int keepAlive_;
    int listener_ = -1, port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> connections_{0}, requests_{0};
    std::thread thread_;
};

RemoteService ClientOf(const std::string& address, int port, int connectTimeoutMs = 2000) {
    RemoteServiceOptions o;
    o.Address = address;
    o.Port = port;
    o.ConnectTimeoutMs = connectTimeoutMs;
    o.ReadTimeoutMs = 20000;
    return RemoteService(o);
}

const ServiceSession kSession = [] {
    ServiceSession s;
    s.Token = std::string(64, 'a');
    return s;
}();

TEST(RemoteServiceTest, AKeptConnectionIsLeftBeforeTheIdleLimitItsServerAnnounces) {
    StandInServer server(false, 3);
    RemoteService client = ClientOf("127.0.0.1", server.Port());
    for (int i = 0; i < 3; ++i) EXPECT_EQ(client.Call(kSession, "GetID_Dwjzgssz", "").Status, 7) << i;
    EXPECT_EQ(server.Connections(), 1);
    // Two seconds and a half into the server's three: too close to its closing to send on it.
    std::this_thread::sleep_for(2500ms);
    EXPECT_EQ(client.Call(kSession, "GetID_Dwjzgssz", "").Status, 7);
    EXPECT_EQ(server.Connections(), 2);
    EXPECT_EQ(server.Requests(), 4);
}

TEST(RemoteServiceTest, AChangeWhoseRequestArrivedIsNotSentAgainAReadIs) {
    StandInServer server(true, 5);
    RemoteService client = ClientOf("127.0.0.1", server.Port());
    const ServiceAnswer change = client.Call(kSession, "GetID_Dwjzgssz", "");
    EXPECT_LT(change.Status, 0);
    EXPECT_NE(change.Error.find("（读取应答失败或超时）"), String::npos) << change.Error;
    EXPECT_EQ(server.Requests(), 1);
    EXPECT_LT(client.Call(kSession, "Get_Dwjzgssz_List", "").Status, 0);
    EXPECT_EQ(server.Requests(), 3);
}

TEST(RemoteServiceTest, AFailedConnectNamesItsCause) {
    // A port nobody listens on (any more).
    int refusedPort = 0;
    ::close(Listen(1, refusedPort));
    // A listener that accepts nothing, its one place taken: further connects go unanswered.
    int fullPort = 0;
    const int full = Listen(0, fullPort);
    ASSERT_GE(full, 0);
    const int taken = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(fullPort));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(taken, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);

    struct Case {
        const char* what;
        std::string address;
        int port;
        const char* reason;
    };
    const Case cases[] = {
        {"refused", "127.0.0.1", refusedPort, "连接被拒绝或已断开"},
        {"no route", "255.255.255.255", 7070, "没有到服务器的网络路由"},
        {"unknown name", "no-such-host.invalid", 7070, "无法解析服务器名称"},
        {"timed out", "127.0.0.1", fullPort, "连接超时"},
    };
    for (const Case& c : cases) {
        RemoteService client = ClientOf(c.address, c.port, 300);
        const ServiceAnswer a = client.Call(kSession, "GetID_Dwjzgssz", "");
        EXPECT_LT(a.Status, 0) << c.what;
        const std::string want = "无法连接业务服务 " + c.address + ":" + std::to_string(c.port) + "（" + c.reason +
                                 "），请检查网络或联系系统管理员";
        EXPECT_EQ(a.Error, want) << c.what;
    }
    ::close(taken);
    ::close(full);
}

}  // namespace
