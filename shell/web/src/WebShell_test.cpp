/*
 * Runs a whole shell on a free local port and checks it from outside, as a browser would, through
 * HTTP statuses, headers, cookies and JSON snapshots. In most tests the UI loop runs on the test's
 * own thread while a client function sends requests from a second one. The log-in and log-out
 * handlers therefore run on the test's thread and build or hide the forms that the client then
 * sees in the snapshots. An HTTP answer is what tells the client that the work on the UI side is
 * done, so checks on shared objects follow the call that changes them. Each test works on a fresh
 * directory and database.
 */
#include "web/WebShell.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>

#include <nlohmann/json.hpp>

#include "SlowClients.h"
#include "service/DemoData.h"
#include "vcl/StdCtrls.h"

namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// Holds what a shell needs to start: a web root, a seeded database and options. The shell gets its
// own copy of the options when it is built, so a test changes them before RunWith. The service is
// passed by reference and has to outlive the shell.
class WebShellTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id keeps test programs running at the same time apart. Tests in one process
        // share the name, which is why TearDown removes the directory.
        dir = fs::temp_directory_path() / ("kx_web_test_" + std::to_string(getpid()));
        fs::create_directories(dir / "web");
        {
            std::FILE* f = std::fopen((dir / "web" / "index.html").c_str(), "w");
            std::fputs("<!doctype html><title>t</title>", f);
            std::fclose(f);
        }
        service = BusinessService::Open((dir / "db.sqlite").string());
        SeedDemoData(*service, "pw-1-long");
        // Port 0 makes Start bind any free port; the tests ask Port() for the real one afterwards.
        options.Port = 0;
        options.WebRoot = (dir / "web").string();
        options.FailedLoginDelayMs = 200;
    }
    void TearDown() override {
        // The service goes first, so that the database is let go before its directory is deleted.
        service.reset();
        fs::remove_all(dir);
    }

    // Runs the shell's UI loop here and client on another thread, then stops the shell.
    void RunWith(std::function<void(httplib::Client&)> client, WebShell::LoginHandler onLogin = {},
                 WebShell::LogoutHandler onLogout = {}) {
        WebShell shell(options, *service);
        // Starting here, before the client thread exists, makes the port known to it. Run calls
        // Start again, which returns at once because the server thread is already running.
        shell.Start();
        port = shell.Port();
        std::thread t([&] {
            httplib::Client c("127.0.0.1", shell.Port());
            c.set_read_timeout(std::chrono::seconds(30));
            client(c);
            // Run loops until this call. A failed ASSERT inside client only returns from that
            // function, so the stop is still reached.
            shell.Stop();
        });
        shell.Run(std::move(onLogin), std::move(onLogout));
        t.join();
    }

    // Keeps the name and value and drops the attributes: "kxsid=abc; Path=/; HttpOnly" gives
    // "kxsid=abc", ready to send back as a Cookie header. Without a Set-Cookie header the result
    // is empty.
    static std::string Cookie(const httplib::Result& r) {
        std::string c = r->get_header_value("Set-Cookie");
        return c.substr(0, c.find(';'));
    }

    // Sends no cookie, so the shell sees a caller from outside the running desktop, even when the
    // same client logged in before.
    static httplib::Result Login(httplib::Client& c, const std::string& code, const std::string& pw) {
        return c.Post("/api/login", json{{"code", code}, {"password", pw}}.dump(), "application/json");
    }

    fs::path dir;
    std::unique_ptr<BusinessService> service;
    WebOptions options;
    // Set by RunWith before the client thread starts, for tests that open further connections of
    // their own.
    int port = 0;
};

// Follows the waits by their numbers: the first failure costs 200 ms and the second 400 ms. All
// calls come from one address, so a failure for one code also delays the others.
TEST_F(WebShellTest, FailedLogInsAreAlikeAndTheNextAttemptWaits) {
    RunWith([&](httplib::Client& c) {
        auto wrong = Login(c, "maker", "wrong");
        ASSERT_TRUE(wrong);
        EXPECT_EQ(wrong->status, 401);
        EXPECT_FALSE(wrong->has_header("Set-Cookie"));
        // Even the right password waits now, for the code and for the address.
        for (auto code : {"maker", "checker"}) {
            // These attempts are turned away before the password is looked at. They do not count
            // as failures and so do not lengthen the wait.
            auto early = Login(c, code, "pw-1-long");
            EXPECT_EQ(early->status, 429) << code;
            // Retry-After is in whole seconds, rounded up: with 180 ms left, (180 + 999) / 1000
            // gives 1.
            EXPECT_EQ(early->get_header_value("Retry-After"), "1");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(options.FailedLoginDelayMs));
        // An unknown code answers as a wrong password does; the wait has doubled.
        auto unknown = Login(c, "nobody", "pw-1-long");
        EXPECT_EQ(unknown->status, 401);
        // Equal bodies keep a caller from finding out which operator codes exist.
        EXPECT_EQ(unknown->body, wrong->body);
        std::this_thread::sleep_for(std::chrono::milliseconds(options.FailedLoginDelayMs));
        // Only about 200 of the 400 ms have passed. The code maker failed longer ago than that, so
        // it is the address that still waits; the next sleep covers the rest.
        EXPECT_EQ(Login(c, "maker", "pw-1-long")->status, 429);
        std::this_thread::sleep_for(std::chrono::milliseconds(options.FailedLoginDelayMs));
        EXPECT_EQ(Login(c, "maker", "pw-1-long")->status, 200);
        // A code that is a number is refused while the body is checked, before any log-in is
        // tried.
        auto bad = c.Post("/api/login", "{\"code\":1}", "application/json");
        EXPECT_EQ(bad->status, 400);
    });
}

// Bodies far beyond the shell's nesting limit of 16 have to come back as plain refusals, on routes
// with and without a session. The last call shows that an event inside an array, two levels deep,
// still passes.
TEST_F(WebShellTest, DeeplyNestedBodiesAreRefusedWithoutHarm) {
    RunWith([&](httplib::Client& c) {
        auto r = Login(c, "maker", "pw-1-long");
        ASSERT_EQ(r->status, 200);
        httplib::Headers h{{"Cookie", Cookie(r)},
                           {"X-CSRF-Token", json::parse(r->body)["csrf"].get<std::string>()}};
        // Deep enough to exhaust the stack of a recursive parser, yet below the payload limit of 4
        // MiB: the arrays take 200,000 bytes and the objects 600,001. The refusal therefore comes
        // from the nesting and not from the size.
        const std::size_t depth = 100000;
        const std::string arrays = std::string(depth, '[') + std::string(depth, ']');
        std::string objects;
        for (std::size_t i = 0; i < depth; ++i) objects += "{\"a\":";
        objects += "1" + std::string(depth, '}');
        // A body refused by the parser arrives as a discarded value. The input route tests for
        // that directly, while the other two refuse it because it is not an object.
        for (const std::string& body : {arrays, objects}) {
            EXPECT_EQ(c.Post("/api/input", h, body, "application/json")->status, 400);
            EXPECT_EQ(c.Post("/api/login", body, "application/json")->status, 400);
            EXPECT_EQ(c.Post("/api/file/dismiss", h, body, "application/json")->status, 400);
        }
        // Shallow nesting is still input.
        EXPECT_EQ(c.Post("/api/input", h, json::array({json{{"type", "key"}, {"key", VK_TAB}}}).dump(),
                         "application/json")
                      ->status,
                  200);
    });
}

// The limit has to cover the headers as a whole. A limit on each read alone would start again with
// every small piece a slow client sends.
TEST_F(WebShellTest, TricklingOrIdleConnectionsAreCutAtTheHeaderDeadline) {
    options.HeaderTimeoutMs = 300;
    RunWith([&](httplib::Client& c) {
        // More trickling connections than the server has threads, and some that send nothing.
        constexpr int kTrickling = 40, kIdle = 10;
        std::vector<int> socks;
        for (int i = 0; i < kTrickling + kIdle; ++i) {
            const int s = ConnectFrom("127.0.0.1", port);
            ASSERT_GE(s, 0);
            // Only the request line goes out here. The blank line that ends the headers never
            // follows, so the request stays incomplete.
            if (i < kTrickling) SendText(s, "GET /api/session HTTP/1.1\r\n");
            socks.push_back(s);
        }
        std::vector<bool> cut(socks.size(), false);
        int open = static_cast<int>(socks.size());
        // At most 100 rounds of 100 ms, about ten seconds in all, for a deadline of 300 ms. The
        // margin is for slow machines, and the loop ends early once every connection is closed.
        for (int round = 0; round < 100 && open > 0; ++round) {
            for (std::size_t i = 0; i < socks.size(); ++i) {
                if (cut[i]) continue;
                // One more header line in each round keeps the connection active, so that it
                // cannot be taken for an idle one.
                if (static_cast<int>(i) < kTrickling) SendText(socks[i], "X: y\r\n");
                // Closed by the server, whatever it answered first.
                if (Closed(socks[i])) {
                    cut[i] = true;
                    --open;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        EXPECT_EQ(open, 0);
        // The server answers others all along.
        EXPECT_EQ(c.Get("/api/snapshot")->status, 401);
        // The server has closed its ends; these descriptors are still the test's to close.
        for (int s : socks) ::close(s);
    });
}

TEST_F(WebShellTest, OneChangeNotificationWaitsPerSession) {
    // Long enough that neither wait can end by its time out while the machine is slow.
    options.LongPollMs = 60000;
    RunWith([&](httplib::Client& c) {
        auto r = Login(c, "maker", "pw-1-long");
        ASSERT_EQ(r->status, 200);
        httplib::Headers h{{"Cookie", Cookie(r)},
                           {"X-CSRF-Token", json::parse(r->body)["csrf"].get<std::string>()}};
        // Polling from the current version makes both calls wait. With an older one they would be
        // answered at once.
        const std::uint64_t v = json::parse(c.Get("/api/snapshot", h)->body)["version"];
        const std::string path = "/api/changes?since=" + std::to_string(v);
        std::mutex m;
        std::condition_variable answered;
        std::vector<int> statuses;
        // Each poll blocks its connection, so it gets a client of its own. The statuses are stored
        // in the order in which the answers arrive, with -1 when there was none.
        auto poll = [&] {
            httplib::Client other("127.0.0.1", port);
            other.set_read_timeout(std::chrono::seconds(120));
            auto got = other.Get(path, h);
            std::lock_guard lock(m);
            statuses.push_back(got ? got->status : -1);
            answered.notify_all();
        };
        // The order in which the two arrive does not matter. The later one raises the session's
        // counter and wakes the waiting calls, and the earlier one then finds that its number is
        // no longer the latest.
        std::thread first(poll), second(poll);
        // Whichever came later waits; the other gives way to it as soon as both are in.
        {
            std::unique_lock lock(m);
            ASSERT_TRUE(answered.wait_for(lock, std::chrono::seconds(60), [&] { return !statuses.empty(); }));
            EXPECT_EQ(statuses[0], 429);
        }
        // A change (the desktop ending) answers the one still waiting.
        EXPECT_EQ(c.Post("/api/logout", h, "{}", "application/json")->status, 200);
        // After both joins nobody else touches the list, so it is read without the lock.
        first.join();
        second.join();
        ASSERT_EQ(statuses.size(), 2u);
        // This poll was authorised before the log-out removed its session, so it still answers
        // with the new version instead of a 401.
        EXPECT_EQ(statuses[1], 200);
    });
}

// Walks one desktop through its whole life: no session, log-in, guarded input, a refused stranger,
// a second tab, a change of operator and log-out. The steps build on each other, as each uses the
// cookies left by the ones before.
TEST_F(WebShellTest, SessionCookieAndTokenGuardTheApi) {
    std::vector<std::string> logins, logouts;
    RunWith(
        [&](httplib::Client& c) {
            EXPECT_EQ(c.Get("/api/snapshot")->status, 401);
            auto page = c.Get("/index.html");
            EXPECT_EQ(page->status, 200);
            // Pages and refusals alike are neither framed, cached nor sniffed.
            EXPECT_EQ(page->get_header_value("X-Frame-Options"), "DENY");
            EXPECT_EQ(c.Get("/api/snapshot")->get_header_value("X-Content-Type-Options"), "nosniff");
            auto r = Login(c, "maker", "pw-1-long");
            ASSERT_EQ(r->status, 200);
            std::string setCookie = r->get_header_value("Set-Cookie");
            EXPECT_NE(setCookie.find("HttpOnly"), std::string::npos);
            EXPECT_NE(setCookie.find("SameSite=Strict"), std::string::npos);
            const std::string csrf = json::parse(r->body)["csrf"];
            // The cookie alone is enough for reading. Changes also need the token, which the page
            // gets from the body of the log-in answer.
            httplib::Headers withCookie{{"Cookie", Cookie(r)}};
            httplib::Headers full{{"Cookie", Cookie(r)}, {"X-CSRF-Token", csrf}};

            EXPECT_EQ(c.Get("/api/snapshot", withCookie)->status, 200);
            const std::string event = json{{"type", "key"}, {"key", VK_TAB}}.dump();
            // The content type is checked before the token. This call has the right type and fails
            // on the token; the next has the token and fails on the type.
            EXPECT_EQ(c.Post("/api/input", withCookie, event, "application/json")->status, 403);
            EXPECT_EQ(c.Post("/api/input", full, event, "text/plain")->status, 415);
            EXPECT_EQ(c.Post("/api/input", full, "{not json", "application/json")->status, 400);
            EXPECT_EQ(c.Post("/api/input", full, event, "application/json")->status, 200);

            // Another operator elsewhere is told who works at the desktop; the first session goes on.
            auto refused = Login(c, "checker", "pw-1-long");
            // The password was right. The refusal comes because another operator's session is live
            // and this request did not carry that session's cookie.
            EXPECT_EQ(refused->status, 409);
            EXPECT_NE(json::parse(refused->body)["error"].get<std::string>().find("正在使用本桌面"),
                      std::string::npos);
            EXPECT_FALSE(refused->has_header("Set-Cookie"));
            EXPECT_EQ(c.Post("/api/input", full, event, "application/json")->status, 200);

            // The same operator in another tab takes the desktop over; the old page learns why.
            auto again = Login(c, "maker", "pw-1-long");
            ASSERT_EQ(again->status, 200);
            // This is the cookie of the first log-in, whose session was replaced while the desktop
            // stayed as it was.
            auto old = c.Get("/api/snapshot", withCookie);
            EXPECT_EQ(old->status, 401);
            EXPECT_NE(json::parse(old->body)["error"].get<std::string>().find("另一个页面"),
                      std::string::npos);

            // Switching operator from the desktop's own page ends it and starts the other's.
            httplib::Headers owner{{"Cookie", Cookie(again)}};
            // The cookie of the live session is what separates this call from the refused one
            // above: it lets the shell end the desktop and start the next.
            auto second =
                c.Post("/api/login", owner, json{{"code", "checker"}, {"password", "pw-1-long"}}.dump(),
                       "application/json");
            ASSERT_EQ(second->status, 200);
            EXPECT_EQ(c.Get("/api/snapshot", owner)->status, 401);
            // This route answers 200 even without a session, with a null operator and the reason
            // the last one ended, so a page can ask without running into an error.
            auto none = json::parse(c.Get("/api/session", owner)->body);
            EXPECT_TRUE(none["operator"].is_null());
            EXPECT_NE(none["ended"].get<std::string>().find("换操作员"), std::string::npos);
            // A wrong password learns nothing about who is at work.
            EXPECT_EQ(Login(c, "maker", "wrong")->status, 401);
            httplib::Headers checker{{"Cookie", Cookie(second)},
                                     {"X-CSRF-Token", json::parse(second->body)["csrf"].get<std::string>()}};
            EXPECT_EQ(c.Post("/api/logout", checker, "{}", "application/json")->status, 200);
            EXPECT_EQ(c.Get("/api/snapshot", checker)->status, 401);
        },
        [&](const ServiceSession& op) { logins.push_back(op.OperatorCode); },
        [&](const ServiceSession& op) { logouts.push_back(op.OperatorCode); });
    // Three accepted log-ins made two desktops. The second one by maker joined the running
    // desktop, so neither handler was called for it.
    EXPECT_EQ(logins, (std::vector<std::string>{"maker", "checker"}));
    EXPECT_EQ(logouts, (std::vector<std::string>{"maker", "checker"}));
}

// Checks when an answer goes out. A click that opens a dialog is answered while the dialog is
// open, and the answer to the dialog is held until the click's handler has finished.
TEST_F(WebShellTest, InputAnswersWithTheNewSnapshotAndModalDialogsDoNotHoldTheAnswer) {
    // These live outside the handler because the client function also looks at them. It does so
    // only after an HTTP answer has confirmed the work on the UI thread.
    ComponentPtr<TForm> form;
    TButton* ask = nullptr;
    TLabel* answer = nullptr;
    auto onLogin = [&](const ServiceSession&) {
        // Runs once for each desktop, so the later log-in of checker replaces this form with a new
        // one.
        form.reset(new TForm(nullptr));
        form->SetName("FrmMain");
        ask = new TButton(form.get());
        ask->SetName("BtnAsk");
        ask->SetParent(form.get());
        answer = new TLabel(form.get());
        answer->SetName("LblAnswer");
        answer->SetParent(form.get());
        ask->SetOnClick(TNotifyEvent::From([&](TObject*) {
            // Does not return until the box is answered. It runs a nested loop meanwhile, and that
            // loop is what lets the click's answer go out early.
            int a =
                Application->MessageBox("确定吗？", "提示", MB_OKCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2);
            answer->SetText(a == IDOK ? "ok" : "cancel");
        }));
        form->Show();
    };
    RunWith(
        [&](httplib::Client& c) {
            auto r = Login(c, "maker", "pw-1-long");
            ASSERT_EQ(r->status, 200);
            httplib::Headers h{{"Cookie", Cookie(r)},
                               {"X-CSRF-Token", json::parse(r->body)["csrf"].get<std::string>()}};
            json snap = json::parse(c.Get("/api/snapshot", h)->body);
            // The button was created first and is child 0; the label is child 1, which the caption
            // check below relies on.
            const std::uint64_t id = snap["forms"][0]["children"][0]["id"];
            const std::uint64_t v0 = snap["version"];

            // The click opens a message box: the answer comes back with it showing.
            auto clicked =
                c.Post("/api/input", h, json{{"type", "mouse"}, {"action", "click"}, {"id", id}}.dump(),
                       "application/json");
            ASSERT_EQ(clicked->status, 200);
            json after = json::parse(clicked->body);
            EXPECT_GT(after["version"].get<std::uint64_t>(), v0);
            ASSERT_FALSE(after["messageBox"].is_null());
            // The flags reach the page as one number: 1 for OK and Cancel, 32 for the question
            // icon and 256 for the second button as default make 289.
            EXPECT_EQ(after["messageBox"]["flags"], 289);

            // The change notification has seen it too.
            auto changes = c.Get("/api/changes?since=" + std::to_string(v0), h);
            // The version has already moved past v0, so this call returns without waiting.
            EXPECT_GT(json::parse(changes->body)["version"].get<std::uint64_t>(), v0);
            EXPECT_EQ(c.Get("/api/changes?since=x", h)->status, 400);

            // Other input waits for the box.
            auto refused =
                c.Post("/api/input", h, json{{"type", "key"}, {"key", VK_TAB}}.dump(), "application/json");
            EXPECT_EQ(refused->status, 409);

            auto answered =
                c.Post("/api/input", h,
                       json{{"type", "message"}, {"id", after["messageBox"]["id"]}, {"answer", IDOK}}.dump(),
                       "application/json");
            ASSERT_EQ(answered->status, 200);
            json last = json::parse(answered->body);
            EXPECT_TRUE(last["messageBox"].is_null());
            // The caption is set after MessageBox returns. Finding it in this same answer shows
            // that the snapshot was taken after the handler had ended.
            EXPECT_EQ(last["forms"][0]["children"][1]["caption"], "ok");

            // Log-out with the box open answers it with its Esc answer and ends the desktop.
            ASSERT_EQ(c.Post("/api/input", h, json{{"type", "mouse"}, {"action", "click"}, {"id", id}}.dump(),
                             "application/json")
                          ->status,
                      200);
            EXPECT_EQ(c.Post("/api/logout", h, "{}", "application/json")->status, 200);
            // The log-out is answered only after the dialogs have ended and the log-out handler
            // has run, so both objects can be checked from this thread.
            EXPECT_EQ(answer->Caption(), "cancel");
            EXPECT_FALSE(form->Visible());
            auto next = Login(c, "checker", "pw-1-long");
            ASSERT_EQ(next->status, 200);
            json fresh =
                json::parse(c.Get("/api/snapshot", httplib::Headers{{"Cookie", Cookie(next)}})->body);
            EXPECT_TRUE(fresh["messageBox"].is_null());
            // No modal loop of the ended desktop may be left, or the new operator's input would be
            // refused.
            EXPECT_EQ(fresh["modalDepth"], 0);
        },
        onLogin, [&](const ServiceSession&) { form->Hide(); });
}

// Uses a very small log so that a few refusals fill it, then searches the current and the older
// files together.
TEST_F(WebShellTest, RefusedCallsAreLoggedWithoutTheirBodiesAndTheLogTurnsOver) {
    options.LogFile = (dir / "web.log").string();
    options.LogMaxBytes = 300;
    options.LogKeep = 2;
    RunWith([&](httplib::Client& c) {
        EXPECT_EQ(Login(c, "maker", "secret-guess")->status, 401);
        // The log line is made from the path without its query, so this parameter must not turn up
        // in it.
        EXPECT_EQ(c.Get("/api/snapshot?x=private")->status, 401);
        for (int i = 0; i < 10; ++i) c.Get("/api/grid");
    });
    // A file that does not exist reads as empty text, so the three parts can be joined without
    // asking which of them are there.
    auto read = [](const fs::path& p) {
        std::ifstream in(p);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    std::string all = read(dir / "web.log.2") + read(dir / "web.log.1") + read(dir / "web.log");
    EXPECT_NE(all.find("401 POST /api/login"), std::string::npos);
    EXPECT_NE(all.find("操作员代码或密码不正确"), std::string::npos);
    EXPECT_NE(all.find("401 GET /api/snapshot 127.0.0.1 请先登录"), std::string::npos);
    EXPECT_EQ(all.find("secret-guess"), std::string::npos);
    EXPECT_EQ(all.find("private"), std::string::npos);
    EXPECT_TRUE(fs::exists(dir / "web.log.1"));
    EXPECT_FALSE(fs::exists(dir / "web.log.3"));
    // The 200 bytes above the limit leave room for a line that crosses it.
    EXPECT_LE(fs::file_size(dir / "web.log"), 300u + 200u);
}

TEST_F(WebShellTest, EveryErrorBoxIsLoggedOnOneLine) {
    options.LogFile = (dir / "web.log").string();
    ComponentPtr<TForm> form;
    auto onLogin = [&](const ServiceSession&) {
        form.reset(new TForm(nullptr));
        auto* fail = new TButton(form.get());
        fail->SetParent(form.get());
        fail->SetOnClick(TNotifyEvent::From([](TObject*) {
            // The line break is two characters, but the log shows one blank: the carriage return
            // before a line feed is dropped and the line feed becomes the blank.
            Application->MessageBox("无法读取列表\r\n业务服务没有应答", "读取失败", MB_OK | MB_ICONERROR);
        }));
        form->Show();
    };
    RunWith(
        [&](httplib::Client& c) {
            auto r = Login(c, "maker", "pw-1-long");
            ASSERT_EQ(r->status, 200);
            httplib::Headers h{{"Cookie", Cookie(r)},
                               {"X-CSRF-Token", json::parse(r->body)["csrf"].get<std::string>()}};
            const std::uint64_t id =
                json::parse(c.Get("/api/snapshot", h)->body)["forms"][0]["children"][0]["id"];
            c.Post("/api/input", h, json{{"type", "mouse"}, {"action", "click"}, {"id", id}}.dump(),
                   "application/json");
            json box = json::parse(c.Get("/api/snapshot", h)->body)["messageBox"];
            ASSERT_FALSE(box.is_null());
            // Answering the box lets the click's handler return before the shell is stopped.
            c.Post("/api/input", h, json{{"type", "message"}, {"id", box["id"]}, {"answer", IDOK}}.dump(),
                   "application/json");
        },
        onLogin, [&](const ServiceSession&) { form->Hide(); });
    // By now RunWith has returned and its shell is gone, so nothing more is written.
    std::ifstream in(dir / "web.log");
    const std::string log(std::istreambuf_iterator<char>(in), {});
    // The blank in front allows for what the log puts before each entry. The line break right
    // after the text proves that the message did not spread over several lines.
    EXPECT_NE(log.find(" error box 读取失败: 无法读取列表 业务服务没有应答\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("pw-1-long"), std::string::npos);
}

// A page that closes sends no log-out. The shell notices that the calls have stopped, and the
// check after each pump ends the desktop, even with a box open in a nested loop.
TEST_F(WebShellTest, AClosedPageEndsItsDesktopAndItsDialogs) {
    // Long enough that the calls made before the page goes quiet keep the session while the machine
    // is slow.
    options.SessionPresenceSeconds = 2;
    ComponentPtr<TForm> form;
    // Guards the count, which the log-out handler raises on the UI thread while the client waits
    // for it.
    std::mutex endMutex;
    std::condition_variable endedCv;
    int ended = 0;
    int boxAnswer = 0;
    auto onLogin = [&](const ServiceSession&) {
        form.reset(new TForm(nullptr));
        auto* ask = new TButton(form.get());
        ask->SetName("BtnAsk");
        ask->SetParent(form.get());
        ask->SetOnClick(TNotifyEvent::From(
            [&](TObject*) { boxAnswer = Application->MessageBox("确定吗？", "提示", MB_YESNOCANCEL); }));
        form->Show();
    };
    RunWith(
        [&](httplib::Client& c) {
            auto r = Login(c, "maker", "pw-1-long");
            ASSERT_EQ(r->status, 200);
            httplib::Headers h{{"Cookie", Cookie(r)},
                               {"X-CSRF-Token", json::parse(r->body)["csrf"].get<std::string>()}};
            json snap = json::parse(c.Get("/api/snapshot", h)->body);
            const std::uint64_t id = snap["forms"][0]["children"][0]["id"];
            ASSERT_EQ(c.Post("/api/input", h, json{{"type", "mouse"}, {"action", "click"}, {"id", id}}.dump(),
                             "application/json")
                          ->status,
                      200);
            // The last call of this session; from here on the presence limit runs down.
            EXPECT_FALSE(json::parse(c.Get("/api/snapshot", h)->body)["messageBox"].is_null());
            // The page goes away with the box open; nobody calls until the desktop has ended.
            std::unique_lock lock(endMutex);
            // The wait must not send requests, since a call with the cookie would keep the session
            // present. The 60 seconds are only an upper bound for slow machines, against a limit
            // of 2.
            EXPECT_TRUE(endedCv.wait_for(lock, std::chrono::seconds(60), [&] { return ended > 0; }));
            EXPECT_EQ(ended, 1);
            // The log-out handler takes the same mutex on the UI thread, so it is not held during
            // another request.
            lock.unlock();
            // With the old session still live, this log-in would get a 409.
            EXPECT_EQ(Login(c, "checker", "pw-1-long")->status, 200);
        },
        onLogin,
        [&](const ServiceSession&) {
            form->Hide();
            std::lock_guard lock(endMutex);
            ++ended;
            endedCv.notify_all();
        });
    // Ending the desktop answers the open box with Cancel, so the code waiting for it goes on
    // without a Yes or No from anybody.
    EXPECT_EQ(boxAnswer, IDCANCEL);
}

TEST_F(WebShellTest, StartRefusesAMissingFrontEndOrABusyPort) {
    WebOptions o = options;
    o.WebRoot = (dir / "absent").string();
    WebShell missing(o, *service);
    EXPECT_THROW(missing.Start(), Exception);

    WebShell first(options, *service);
    // Start alone is enough to occupy the port; Run is not needed. The destructor stops the server
    // and joins its thread.
    first.Start();
    WebOptions taken = options;
    taken.Port = first.Port();
    WebShell second(taken, *service);
    // The shell shares addresses but not ports, so the second bind fails while the first server
    // listens, and Start turns that into an exception.
    EXPECT_THROW(second.Start(), Exception);
}

}  // namespace

namespace {

TEST_F(WebShellTest, TheFirstAdministratorIsSetUpOnceAndLoggedIn) {
    // Only the repeated password varies, so one helper covers both the mismatch and the accepted
    // case.
    auto setup = [](httplib::Client& c, const std::string& pw2) {
        return c.Post(
            "/api/setup",
            json{{"code", "root"}, {"name", "管理员"}, {"password", "root-pass"}, {"password2", pw2}}.dump(),
            "application/json");
    };
    // A seeded database has its operators: nothing to set up.
    RunWith([&](httplib::Client& c) {
        EXPECT_EQ(json::parse(c.Get("/api/setup")->body)["needed"], false);
        auto r = setup(c, "root-pass");
        // The two passwords match here, so the refusal comes from the service, whose own message
        // is passed on to the page.
        EXPECT_EQ(r->status, 400);
        EXPECT_EQ(json::parse(r->body)["error"], "系统管理员已经设置，请登录");
    });
    service.reset();
    fs::remove(dir / "db.sqlite");
    // A new file without demo data: with no operators in it, the service reports that an
    // administrator is needed.
    service = BusinessService::Open((dir / "empty.sqlite").string());
    std::vector<std::string> logins;
    RunWith(
        [&](httplib::Client& c) {
            EXPECT_EQ(json::parse(c.Get("/api/setup")->body)["needed"], true);
            // A mismatch is refused before the service is called. Nothing is created, and the
            // later attempt can still succeed.
            EXPECT_EQ(json::parse(setup(c, "other-pass")->body)["error"], "两次输入的密码不一致");
            EXPECT_EQ(c.Post("/api/setup", "{}", "text/plain")->status, 415);
            auto r = setup(c, "root-pass");
            ASSERT_EQ(r->status, 200);
            // Setup goes on into the ordinary log-in with the same code and password, so its
            // answer already carries the session cookie.
            EXPECT_NE(r->get_header_value("Set-Cookie").find("HttpOnly"), std::string::npos);
            EXPECT_EQ(c.Get("/api/snapshot", httplib::Headers{{"Cookie", Cookie(r)}})->status, 200);
            EXPECT_EQ(json::parse(c.Get("/api/setup")->body)["needed"], false);
            EXPECT_EQ(setup(c, "root-pass")->status, 400);
        },
        [&](const ServiceSession& op) { logins.push_back(op.OperatorCode); });
    // Only the accepted setup led to a desktop; the refused ones before and after it did not.
    EXPECT_EQ(logins, std::vector<std::string>{"root"});
    // Asks the service directly, without a shell, to show that the account itself was stored with
    // its password and its rights.
    auto root = service->Login("root", "root-pass");
    ASSERT_TRUE(root);
    EXPECT_TRUE(service->IsAdministrator(*root));
}

}  // namespace

namespace {

// The front door's hand-off: the offered session goes to the caller with its token, once; a forged
// token gets nothing, and a shell without an offer has no such path.
TEST_F(WebShellTest, AHandOffIsClaimedOnceAndOnlyWithItsToken) {
    std::optional<ServiceSession> op = service->Login("maker", "pw-1-long");
    ASSERT_TRUE(op);
    WebShell shell(options, *service);
    // The offer has to be made before Start, which adds the hand-off route only when there is one.
    shell.OfferHandOff(*op, "right-token");
    shell.Start();
    {
        // Served, but the screens are not up until Run: the claim is to be made again, and it may.
        httplib::Client early("127.0.0.1", shell.Port());
        // Whether the screens are up is checked before the token is compared, so even the right
        // token does not use up the offer here.
        EXPECT_EQ(early.Post("/api/handoff", json{{"token", "right-token"}}.dump(), "application/json")->status, 503);
    }
    std::vector<std::string> desktops;
    std::thread t([&] {
        // Whatever the checks find, the shell stops, so that Run returns and the test ends.
        struct StopAtEnd {
            WebShell& shell;
            ~StopAtEnd() { shell.Stop(); }
        } stop{shell};
        httplib::Client c("127.0.0.1", shell.Port());
        c.set_read_timeout(std::chrono::seconds(30));
        auto claim = [&](const std::string& token) {
            return c.Post("/api/handoff", json{{"token", token}}.dump(), "application/json");
        };
        // This thread may ask before Run has put the screens up: the door asks again then.
        httplib::Result first = claim("wrong-token");
        // Up to 600 tries of 50 ms, about 30 seconds. Asking with the wrong token keeps the loop
        // from claiming the offer by accident.
        for (int i = 0; i < 600 && first && first->status == 503; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            first = claim("wrong-token");
        }
        ASSERT_TRUE(first);
        EXPECT_EQ(first->status, 403);
        // An empty token is still a string, so it passes the check of the body and fails in the
        // comparison.
        EXPECT_EQ(claim("")->status, 403);
        EXPECT_EQ(c.Post("/api/handoff", "token=right-token", "application/x-www-form-urlencoded")->status, 415);
        // The failed attempts above left the offer in place; only a matching token clears it.
        auto r = claim("right-token");
        ASSERT_EQ(r->status, 200);
        json body = json::parse(r->body);
        EXPECT_EQ(body["operator"]["code"], "maker");
        httplib::Headers h{{"Cookie", Cookie(r)}};
        EXPECT_EQ(c.Get("/api/snapshot", h)->status, 200);
        // The route remains after the claim, but the offer is gone, so the same token now gets 403
        // and not 404.
        EXPECT_EQ(claim("right-token")->status, 403);
    });
    shell.Run([&](const ServiceSession& s) { desktops.push_back(s.OperatorCode); });
    t.join();
    EXPECT_EQ(desktops, std::vector<std::string>{"maker"});
}

TEST_F(WebShellTest, WithoutAnOfferThereIsNoHandOff) {
    RunWith([&](httplib::Client& c) {
        // Even a well-formed claim gets 404 here, because the route was not added when the shell
        // started.
        EXPECT_EQ(c.Post("/api/handoff", json{{"token", "x"}}.dump(), "application/json")->status, 404);
    });
}

}  // namespace
