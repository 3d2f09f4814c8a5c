// The front door with real host processes, against a business service server in this process.
#include "door/Door.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "client/RemoteService.h"
#include "door/HostProcess.h"
#include "base/Exceptions.h"
#include "server/ServiceServer.h"
#include "service/DemoData.h"
#include "SlowClients.h"

namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// Gives each test a freshly seeded service server, a client for it and a set of door options. The
// door itself is not started here, so a test can change the options first and then call StartDoor.
class DoorTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process number keeps parallel runs apart; clearing the folder first removes whatever
        // an earlier run with the same number left behind.
        dir = fs::temp_directory_path() / ("kx_door_test_" + std::to_string(getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        const std::string db = (dir / "service.db").string();
        // The operators and their shared password must exist before the server takes its first
        // log-in.
        SeedDemoData(*BusinessService::Open(db), "pw-1-long");
        ServiceServerOptions so;
        so.Port = 0;
        so.Workers = 4;
        // The path is captured by value because the server keeps the factory after SetUp has
        // returned.
        server = std::make_unique<ServiceServer>(so, [db] { return BusinessService::Open(db); });
        // Port 0 lets the system pick a free port, which is known only after Start. It has to be
        // stored in remote before remote is handed to the client and to the door's options.
        remote.Port = server->Start();
        client = std::make_unique<RemoteService>(remote);
        options.Port = 0;
        options.DataFolder = (dir / "door").string();
        options.HostProgram = KX_TEST_HOST;
        options.Service = remote;
        options.LogFile = (dir / "door.log").string();
        options.FailedLoginDelayMs = 100;
        options.StopGraceSeconds = 5;
        options.HostStartSeconds = 120;
    }
    void TearDown() override {
        // The door was built on a reference to the client, so it goes first, then the client, then
        // the server; the files go last, when nothing here uses them any more.
        door.reset();
        client.reset();
        server.reset();
        fs::remove_all(dir);
    }

    void StartDoor() {
        door = std::make_unique<Door>(options, *client);
        door->Start();
    }
    // The long read timeout equals HostStartSeconds, since a log-in may have to wait for a host
    // process to start.
    httplib::Client Browser() const {
        httplib::Client c("127.0.0.1", door->Port());
        c.set_read_timeout(std::chrono::seconds(120));
        return c;
    }
    static httplib::Result Login(httplib::Client& c, const std::string& code, const std::string& pw = "pw-1-long") {
        return c.Post("/api/login", json{{"code", code}, {"password", pw}}.dump(), "application/json");
    }
    static httplib::Headers Cookie(const httplib::Result& r) {
        // Keeps only the name and value: "a=1; HttpOnly" becomes "a=1". The client stores no
        // cookies itself, so each call has to pass the result along.
        std::string c = r->get_header_value("Set-Cookie");
        return {{"Cookie", c.substr(0, c.find(';'))}};
    }
    static std::string ErrorOf(const httplib::Result& r) {
        // Parsing with exceptions off turns a body that is not JSON into a value that is no
        // object, so the caller gets "(none)" and a readable mismatch instead of a throw.
        json b = json::parse(r->body, nullptr, false);
        return b.is_object() && b.contains("error") ? b["error"].get<std::string>() : std::string("(none)");
    }
    // The port the operator's host prints in its folder.
    int HostPort(const std::string& folder) const {
        std::ifstream in(dir / "door" / "hosts" / folder / "kxhost.out");
        std::stringstream text;
        text << in.rdbuf();
        return PortAfter(text.str(), "http://127.0.0.1:");
    }
    // Waits, boundedly, until the door's monitor has seen what it should.
    template <class F>
    static bool Eventually(F f) {
        // 600 rounds of 100 ms make about a minute, plus the time f itself takes. f runs again in
        // each round, so it may also do work, as the slow client test does.
        for (int i = 0; i < 600; ++i) {
            if (f()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }
    // Signal 0 only asks whether the process exists. Zero and negative numbers would address
    // process groups, hence the guard. A process that has exited but has not been reaped still
    // counts as alive.
    static bool Alive(pid_t pid) { return pid > 0 && ::kill(pid, 0) == 0; }
    // Reads the file anew on each call, so it can be polled while the door is still writing.
    std::string LogText() const {
        std::ifstream in(options.LogFile);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    fs::path dir;
    std::unique_ptr<ServiceServer> server;
    RemoteServiceOptions remote;
    std::unique_ptr<RemoteService> client;
    DoorOptions options;
    // Null until StartDoor; tests that call it several times replace the previous door.
    std::unique_ptr<Door> door;
};

TEST_F(DoorTest, EachOperatorGetsAHostOfHisOwnThatAcceptsNoOtherHandOff) {
    StartDoor();
    httplib::Client c = Browser();
    // Both operators share one client object; only the cookie passed with a call tells their
    // sessions apart.
    auto maker = Login(c, "maker"), checker = Login(c, "checker");
    ASSERT_EQ(maker->status, 200) << maker->body;
    ASSERT_EQ(checker->status, 200) << checker->body;
    const std::optional<pid_t> makerHost = door->HostOf("maker"), checkerHost = door->HostOf("checker");
    ASSERT_TRUE(makerHost && checkerHost);
    EXPECT_NE(*makerHost, *checkerHost);
    EXPECT_EQ(door->SessionCount(), 2u);
    const std::string cookie = maker->get_header_value("Set-Cookie");
    EXPECT_NE(cookie.find("HttpOnly"), std::string::npos);
    EXPECT_NE(cookie.find("SameSite=Strict"), std::string::npos);
    // Each page reaches its own desktop through the door.
    for (auto* r : {&maker, &checker}) {
        auto s = c.Get("/api/session", Cookie(*r));
        ASSERT_EQ(s->status, 200);
        // The operator named by the session must be the one named in the log-in answer for the
        // same cookie; swapped sessions would show up here.
        EXPECT_EQ(json::parse(s->body)["operator"], json::parse((*r)->body)["operator"]);
        EXPECT_EQ(c.Get("/api/snapshot", Cookie(*r))->status, 200);
    }
    // The host took the door's claim; a second claim, forged or not, is refused.
    const int port = HostPort("op-6d616b6572");
    ASSERT_GT(port, 0);
    // This client goes straight to the host's own port, past the door, so the refusals below are
    // the host's.
    httplib::Client host("127.0.0.1", port);
    for (const char* token : {"", "00", "forged"})
        EXPECT_EQ(host.Post("/api/handoff", json{{"token", token}}.dump(), "application/json")->status, 403);
    // Nor does the door pass a page's claim on.
    EXPECT_EQ(c.Post("/api/handoff", Cookie(maker), json{{"token", "forged"}}.dump(), "application/json")->status,
              404);
    // Without a session the door forwards nothing.
    auto none = c.Get("/api/snapshot");
    EXPECT_EQ(none->status, 401);
    EXPECT_EQ(ErrorOf(none), "请先登录");
}

TEST_F(DoorTest, AHostThatDiesEndsOnlyItsOwnSessionWithAClearMessage) {
    StartDoor();
    httplib::Client c = Browser();
    auto maker = Login(c, "maker"), checker = Login(c, "checker");
    ASSERT_EQ(maker->status, 200) << maker->body;
    ASSERT_EQ(checker->status, 200) << checker->body;
    // The number is taken before the kill, because HostOf has nothing to return once the session
    // is gone.
    const pid_t victim = *door->HostOf("checker");
    ::kill(victim, SIGKILL);
    // kill returns before the door has noticed the death, so the session may stay listed for a
    // moment.
    ASSERT_TRUE(Eventually([&] { return !door->HostOf("checker"); }));
    auto after = c.Get("/api/snapshot", Cookie(checker));
    EXPECT_EQ(after->status, 401);
    EXPECT_EQ(ErrorOf(after), "桌面进程意外退出，会话已结束，请重新登录");
    // An ended session is told in two ways: a forwarded call gets 401 with the error, while the
    // session call carries the same text in its "ended" field.
    auto page = c.Get("/api/session", Cookie(checker));
    EXPECT_EQ(json::parse(page->body)["ended"], "桌面进程意外退出，会话已结束，请重新登录");
    EXPECT_EQ(c.Get("/api/snapshot", Cookie(maker))->status, 200);
    EXPECT_EQ(door->SessionCount(), 1u);
    EXPECT_NE(LogText().find("host " + std::to_string(victim) + " of checker ended"), std::string::npos);
    // He logs in again to a new host.
    auto again = Login(c, "checker");
    ASSERT_EQ(again->status, 200) << again->body;
    EXPECT_NE(*door->HostOf("checker"), victim);
}

TEST_F(DoorTest, LimitsTakeOverAndLogOut) {
    // With a single place, a second operator is refused, while the same operator can still log in
    // again.
    options.MaxSessions = 1;
    StartDoor();
    httplib::Client c = Browser();
    auto first = Login(c, "maker");
    ASSERT_EQ(first->status, 200);
    const pid_t host = *door->HostOf("maker");
    auto full = Login(c, "checker");
    EXPECT_EQ(full->status, 503);
    // The refusal comes from the door and not from a host, so the door must set these headers on
    // its own answers too.
    EXPECT_EQ(full->get_header_value("X-Frame-Options"), "DENY");
    EXPECT_EQ(full->get_header_value("Cache-Control"), "no-store");
    EXPECT_EQ(ErrorOf(full), "同时登录的操作员已达上限（1 个），请稍后再试");
    // The same operator again takes his session over: the same host, and the first page is told.
    auto second = Login(c, "maker");
    ASSERT_EQ(second->status, 200);
    EXPECT_EQ(*door->HostOf("maker"), host);
    auto old = c.Get("/api/snapshot", Cookie(first));
    EXPECT_EQ(old->status, 401);
    EXPECT_EQ(ErrorOf(old), "已在另一个页面登录，本页面的会话已结束");
    EXPECT_EQ(c.Get("/api/snapshot", Cookie(second))->status, 200);
    // A change without the host's cross-site token is the host's to refuse.
    EXPECT_EQ(c.Post("/api/logout", Cookie(second), "{}", "application/json")->status, 403);
    // The token comes from the second log-in's answer, to go with the second cookie. The refused
    // attempt above did not end the session, so that cookie still works.
    httplib::Headers h = Cookie(second);
    h.emplace("X-CSRF-Token", json::parse(second->body)["csrf"].get<std::string>());
    auto out = c.Post("/api/logout", h, "{}", "application/json");
    ASSERT_EQ(out->status, 200);
    // Max-Age=0 makes the browser drop the cookie.
    EXPECT_NE(out->get_header_value("Set-Cookie").find("Max-Age=0"), std::string::npos);
    // The session is gone by the time the answer arrives, but the process may take a little longer
    // to exit, so only the latter is polled.
    EXPECT_FALSE(door->HostOf("maker"));
    EXPECT_TRUE(Eventually([&] { return !Alive(host); }));
    // Now there is room for the other operator.
    EXPECT_EQ(Login(c, "checker")->status, 200);
    // The checker now holds the only place, yet the answer is 401 and not 503: a wrong password is
    // refused as such even when the door is full.
    EXPECT_EQ(Login(c, "viewer", "wrong-password")->status, 401);
    // A refused call leaves a line in the door's log, never the password.
    // (The server writes its log line once the answer is out.)
    EXPECT_TRUE(Eventually([&] { return LogText().find("401 POST /api/login") != std::string::npos; }));
    const std::string log = LogText();
    EXPECT_NE(log.find("503 POST /api/login"), std::string::npos);
    EXPECT_EQ(log.find("wrong-password"), std::string::npos);
    EXPECT_EQ(log.find("pw-1-long"), std::string::npos);
}

TEST_F(DoorTest, APageThatStopsCallingEndsItsSessionAndItsHost) {
    // No call follows the log-in, so one second of silence is enough to end the session.
    options.SessionPresenceSeconds = 1;
    StartDoor();
    httplib::Client c = Browser();
    auto maker = Login(c, "maker");
    ASSERT_EQ(maker->status, 200) << maker->body;
    const pid_t host = *door->HostOf("maker");
    // HostOf turns empty when the session is removed; the process must also disappear, or hosts
    // would pile up behind absent pages.
    ASSERT_TRUE(Eventually([&] { return !door->HostOf("maker") && !Alive(host); }));
    auto page = c.Get("/api/session", Cookie(maker));
    EXPECT_EQ(json::parse(page->body)["ended"], "页面长时间没有连接，会话已结束");
}

TEST_F(DoorTest, PlainHttpOnlyOnThisMachineUnlessAskedAndTlsNeedsBothFiles) {
    // The steps in turn: an open address with no certificate, a certificate with no key, both set
    // but the file missing, and at last plain HTTP on the loopback address, which alone may start.
    options.Address = "0.0.0.0";
    EXPECT_THROW(StartDoor(), Exception);
    options.Certificate = (dir / "missing.pem").string();
    EXPECT_THROW(StartDoor(), Exception);
    options.Key = options.Certificate;
    EXPECT_THROW(StartDoor(), Exception);
    options.Certificate.clear();
    options.Key.clear();
    options.Address = "127.0.0.1";
    EXPECT_NO_THROW(StartDoor());
}

TEST_F(DoorTest, SlowClientsNeitherStallAnotherOperatorNorTakeTheDoorsThreads) {
    options.Connections = 8;
    options.ConnectionsPerAddress = 4;
    StartDoor();
    httplib::Client c = Browser();
    auto maker = Login(c, "maker");
    ASSERT_EQ(maker->status, 200) << maker->body;
    // More connections trickling their headers than the door has threads, from one address, and
    // two that send nothing from another.
    std::vector<int> trickling, idle;
    for (int i = 0; i < 12; ++i) {
        trickling.push_back(ConnectFrom("127.0.0.2", door->Port()));
        ASSERT_GE(trickling.back(), 0);
        // A request line without the blank line that ends the headers keeps the server waiting for
        // more.
        SendText(trickling.back(), "GET /api/session HTTP/1.1\r\n");
    }
    for (int i = 0; i < 2; ++i) idle.push_back(ConnectFrom("127.0.0.3", door->Port()));
    auto trickle = [&trickling] {
        for (int s : trickling) SendText(s, "X: y\r\n");
    };
    {
        // They trickle all the while the operator calls, each call on a connection of its own.
        std::jthread trickler([&](std::stop_token stop) {
            while (!stop.stop_requested()) {
                trickle();
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
        });
        // A new client per call means that each call must be accepted afresh. A stalled door would
        // give an empty result after 30 s, which the first check catches.
        for (int i = 0; i < 10; ++i) {
            httplib::Client call = Browser();
            call.set_read_timeout(std::chrono::seconds(30));
            auto r = call.Get("/api/snapshot", Cookie(maker));
            ASSERT_TRUE(r) << i;
            EXPECT_EQ(r->status, 200) << i;
        }
    }
    // Those beyond the bound per address were refused at once, in so many words.
    int refused = 0;
    for (int s : trickling) {
        bool ended = false;
        std::string got;
        // Waits up to 2 s per socket for an answer. A connection that was accepted normally stays
        // silent, so its wait ends with nothing received and it is not counted.
        for (int i = 0; i < 100 && got.empty() && !ended; ++i) {
            got = ReceivedSoFar(s, ended);
            if (got.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (got.rfind("HTTP/1.1 503", 0) == 0) {
            EXPECT_NE(got.find("前门繁忙，请稍后再试"), std::string::npos) << got;
            ++refused;
        }
    }
    // Twelve connections less the four allowed per address.
    EXPECT_EQ(refused, 8);
    EXPECT_NE(LogText().find("503 connection 127.0.0.2 前门繁忙"), std::string::npos);
    // The others are let go at the header deadline, however long they trickle.
    std::vector<int> slow = idle;
    slow.insert(slow.end(), trickling.begin(), trickling.end());
    EXPECT_TRUE(Eventually([&] {
        // Sending goes on in each round, so the connections are not let go merely for having
        // fallen silent.
        trickle();
        bool all = true;
        for (int& s : slow)
            if (s >= 0 && Closed(s)) {
                ::close(s);
                // Marks the socket as done, so later rounds neither test nor close it again.
                s = -1;
            } else if (s >= 0) {
                all = false;
            }
        return all;
    }));
    // The trickling address is served again once its connections are gone.
    httplib::Client again("127.0.0.1", door->Port());
    again.set_interface("127.0.0.2");
    EXPECT_TRUE(Eventually([&] {
        // A connection that is refused or cut off may give no result at all, so r is tested before
        // its status.
        auto r = again.Get("/api/snapshot", Cookie(maker));
        return r && r->status == 200;
    }));
}

TEST_F(DoorTest, StoppingTheDoorEndsEveryHost) {
    StartDoor();
    httplib::Client c = Browser();
    ASSERT_EQ(Login(c, "maker")->status, 200);
    ASSERT_EQ(Login(c, "checker")->status, 200);
    // Both numbers are needed after Stop, when HostOf can no longer supply them.
    const pid_t a = *door->HostOf("maker"), b = *door->HostOf("checker");
    door->Stop();
    // There is no polling here on purpose: the hosts must already be gone when Stop returns.
    EXPECT_FALSE(Alive(a));
    EXPECT_FALSE(Alive(b));
    EXPECT_EQ(door->SessionCount(), 0u);
}

}  // namespace
