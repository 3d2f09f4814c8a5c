#include "door/Door.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <signal.h>
#include <sys/socket.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "base/Exceptions.h"
#include "base/LogFile.h"
#include "door/DoorSessions.h"
#include "door/HostProcess.h"
#include "http/GuardedServer.h"
#include "http/JsonAnswer.h"
#include "server/ServiceServer.h"
#include "service/JsonBody.h"
#include "web/LoginThrottle.h"
#include "web/Sessions.h"

#ifndef KX_WEB_DEFAULT_ROOT
#define KX_WEB_DEFAULT_ROOT "web"
#endif

using nlohmann::json;

namespace {

constexpr const char* kCookie = "kxdoor";
using kxhttp::Answer;
using kxhttp::Error;
constexpr int kMaxJsonDepth = 16;
constexpr const char* kHostDied = "桌面进程意外退出，会话已结束，请重新登录";
constexpr const char* kBusy = "前门繁忙，请稍后再试";

std::string DoorCookie(const std::string& value, bool clear, bool secure) {
    std::string c = std::string(kCookie) + "=" + value + "; Path=/; HttpOnly; SameSite=Strict";
    if (secure) c += "; Secure";
    if (clear) c += "; Max-Age=0";
    return c;
}

// Changes come as JSON from our own page: a cross-site form cannot send that content type.
bool JsonRequest(const httplib::Request& req, httplib::Response& res) {
    if (req.get_header_value("Content-Type").rfind("application/json", 0) == 0) return true;
    Error(res, 415, "请求应为 JSON");
    return false;
}

// An operator code as a folder name: its bytes in hex, so that no code can name another path.
std::string FolderName(const std::string& code) {
    static const char kHex[] = "0123456789abcdef";
    std::string out = "op-";
    for (unsigned char c : code) {
        out += kHex[c >> 4];
        out += kHex[c & 15];
    }
    return out;
}

std::string ErrorText(const std::string& body) {
    json j = json::parse(body, nullptr, false);
    return j.is_object() && j.contains("error") && j["error"].is_string() ? j["error"].get<std::string>()
                                                                           : std::string();
}

// Kept-alive connections to the hosts, a few per host: a forwarded call takes one, or opens one, and
// gives it back. One left idle longer than kKeptIdle is dropped, well before the host's own deadline
// for an idle connection (5 s) closes it on its side.
class HostConnections {
  public:
    using Clock = std::chrono::steady_clock;
    static constexpr auto kKeptIdle = std::chrono::seconds(2);
    static constexpr std::size_t kKeptPerHost = 8;

    // A kept connection to the host on port when there is one (reused: true), else a new client.
    std::unique_ptr<httplib::Client> Take(int port, bool& reused) {
        {
            std::lock_guard lock(mutex_);
            auto& kept = idle_[port];
            const auto now = Clock::now();
            while (!kept.empty()) {
                Idle last = std::move(kept.back());
                kept.pop_back();
                if (now - last.Since < kKeptIdle) {
                    reused = true;
                    return std::move(last.Client);
                }
            }
        }
        reused = false;
        return Open(port);
    }
    static std::unique_ptr<httplib::Client> Open(int port) {
        auto client = std::make_unique<httplib::Client>("127.0.0.1", port);
        client->set_keep_alive(true);
        client->set_connection_timeout(5);
        // Longer than the host's change poll and its wait for a busy screen.
        client->set_read_timeout(120);
        client->set_write_timeout(10);
        client->set_tcp_nodelay(true);
        return client;
    }
    void Give(int port, std::unique_ptr<httplib::Client> client) {
        std::lock_guard lock(mutex_);
        auto& kept = idle_[port];
        if (kept.size() < kKeptPerHost) kept.push_back({std::move(client), Clock::now()});
    }
    // The host on port has ended.
    void Forget(int port) {
        std::lock_guard lock(mutex_);
        idle_.erase(port);
    }

  private:
    struct Idle {
        std::unique_ptr<httplib::Client> Client;
        Clock::time_point Since;
    };
    std::mutex mutex_;
    std::unordered_map<int, std::vector<Idle>> idle_;
};

}  // namespace

struct Door::Impl {
    // A host being stopped: killed when its grace has passed; its service session ends once it has.
    struct Stopping {
        pid_t Pid;
        ServiceSession Operator;
        std::chrono::steady_clock::time_point KillAt;
        bool Killed = false;
    };

    DoorOptions options;
    ServiceApi& service;
    DoorSessions sessions;
    LoginThrottle throttle;
    HostConnections hosts;
    std::unique_ptr<httplib::Server> server;  // made by Start: HTTPS with a certificate
    std::thread serverThread, monitorThread;
    std::mutex monitorMutex;
    std::condition_variable monitorWake;
    bool stopping = false;  // under monitorMutex
    std::vector<Stopping> retiring;  // under monitorMutex
    int port = 0;
    bool tls = false;
    std::string url;
    TLogFile log;

    Impl(DoorOptions o, ServiceApi& s)
        : options(std::move(o)),
          service(s),
          sessions(options.MaxSessions, std::chrono::minutes(options.SessionIdleMinutes),
                   std::chrono::seconds(options.SessionPresenceSeconds)),
          throttle(std::chrono::milliseconds(options.FailedLoginDelayMs),
                   std::chrono::milliseconds(options.MaxLoginDelayMs)),
          log(options.LogFile) {}

    void LogOutQuietly(const ServiceSession& op) {
        try {
            service.Logout(op);
        } catch (const std::exception&) {
            // An unreachable server ends the token at its own expiry.
        }
    }

    // An ended session's host: a clean stop now, a kill after the grace period.
    void Retire(const DoorSession& s) {
        hosts.Forget(s.HostPort);
        std::cout << "会话结束: 操作员 " << s.Operator.OperatorCode << " 桌面进程 " << s.Pid << std::endl;
        if (s.Pid > 0) ::kill(s.Pid, SIGTERM);
        std::lock_guard lock(monitorMutex);
        retiring.push_back({s.Pid, s.Operator,
                            std::chrono::steady_clock::now() + std::chrono::seconds(options.StopGraceSeconds)});
        monitorWake.notify_all();
    }

    void EndSession(const std::string& id, const std::string& reason) {
        if (auto s = sessions.End(id, reason)) Retire(*s);
    }

    // A host that ended by itself: its session ends, the others go on.
    void HostDied(const DoorSession& s) {
        if (auto ended = sessions.End(s.Id, kHostDied)) {
            WriteLog("host " + std::to_string(s.Pid) + " of " + s.Operator.OperatorCode + " ended");
            Retire(*ended);
        }
    }

    // Every so often: hosts that died end their sessions, expired sessions end, stopped hosts are
    // reaped (killed past their grace) and their service sessions end.
    void Monitor() {
        std::unique_lock lock(monitorMutex);
        while (!stopping) {
            monitorWake.wait_for(lock, std::chrono::milliseconds(200));
            lock.unlock();
            for (const DoorSession& s : sessions.All())
                if (Reap(s.Pid)) HostDied(s);
            for (const DoorSession& s : sessions.EndExpired()) Retire(s);
            lock.lock();
            SweepRetiring(false);
        }
    }

    // Under monitorMutex. force: kill every host still running.
    void SweepRetiring(bool force) {
        const auto now = std::chrono::steady_clock::now();
        for (auto it = retiring.begin(); it != retiring.end();) {
            if (Reap(it->Pid)) {
                LogOutQuietly(it->Operator);
                it = retiring.erase(it);
                continue;
            }
            if (!it->Killed && (force || now >= it->KillAt)) {
                ::kill(it->Pid, SIGKILL);
                it->Killed = true;
            }
            ++it;
        }
    }

    void WriteLog(const std::string& line) { log.Write(line); }

    json LoginAnswer(const DoorSession& s) const {
        return {{"operator", {{"code", s.Operator.OperatorCode}, {"name", s.Operator.OperatorName}}},
                {"csrf", s.HostCsrf}};
    }

    void LogIn(const httplib::Request& req, httplib::Response& res, const std::string& code,
               const std::string& password);
    void Forward(const httplib::Request& req, httplib::Response& res);
    void Routes();
};

void Door::Impl::LogIn(const httplib::Request& req, httplib::Response& res, const std::string& code,
                       const std::string& password) {
    // Refused before the password is looked at.
    if (auto wait = throttle.Wait(code, req.remote_addr); wait.count() > 0) {
        const long long seconds = (wait.count() + 999) / 1000;
        res.set_header("Retry-After", std::to_string(seconds));
        return Error(res, 429, "登录失败次数过多，请 " + std::to_string(seconds) + " 秒后再试");
    }
    std::optional<ServiceSession> op;
    try {
        op = service.Login(code, password);
    } catch (const std::exception& e) {
        return Error(res, 503, e.what());
    }
    if (!op) {
        // The answer names neither half; the next attempt for the code or from the address waits.
        throttle.Failed(code, req.remote_addr);
        return Error(res, 401, "操作员代码或密码不正确");
    }
    throttle.Succeeded(code, req.remote_addr);
    const std::optional<DoorSession> caller =
        sessions.Find(SessionStore::CookieValue(req.get_header_value("Cookie"), kCookie));
    std::optional<DoorSession> made;
    switch (sessions.Reserve(op->OperatorCode)) {
        case DoorSessions::Admit::TakeOver:
            // The same operator again (another tab, another browser): his desktop as it stands, with the
            // service session it has.
            LogOutQuietly(*op);
            made = sessions.TakeOver(op->OperatorCode);
            if (!made) return Error(res, 409, "该操作员的会话刚刚结束，请再登录一次");
            break;
        case DoorSessions::Admit::Starting:
            LogOutQuietly(*op);
            return Error(res, 409, "该操作员正在另一个页面登录，请稍候再试");
        case DoorSessions::Admit::Full:
            LogOutQuietly(*op);
            return Error(res, 503, "同时登录的操作员已达上限（" + std::to_string(options.MaxSessions) +
                                       " 个），请稍后再试");
        case DoorSessions::Admit::Reserved: {
            HostStart start;
            start.Program = options.HostProgram;
            start.Folder = (std::filesystem::path(options.DataFolder) / "hosts" / FolderName(op->OperatorCode))
                               .string();
            start.Service = options.Service;
            start.StartLimit = std::chrono::seconds(options.HostStartSeconds);
            HostSession host;
            try {
                host = StartHost(start, *op);
            } catch (const std::exception& e) {
                sessions.Release(op->OperatorCode);
                LogOutQuietly(*op);
                return Error(res, 503, e.what());
            }
            DoorSession s;
            s.Operator = *op;
            s.Pid = host.Pid;
            s.HostPort = host.Port;
            s.HostCookie = host.Cookie;
            s.HostCsrf = host.Csrf;
            made = sessions.Commit(std::move(s));
            std::cout << "会话开始: 操作员 " << op->OperatorCode << " 桌面进程 " << host.Pid << " 端口 "
                      << host.Port << std::endl;
            break;
        }
    }
    // A switch of operator in one browser: the earlier operator's desktop ends.
    if (caller && caller->Operator.OperatorCode != op->OperatorCode)
        EndSession(caller->Id, "已换操作员登录，本页面的会话已结束");
    res.set_header("Set-Cookie", DoorCookie(made->Id, false, tls));
    Answer(res, 200, LoginAnswer(*made));
}

// The request of a session's page to its host, and the host's answer back. The host's own cookie
// stays between the two; the page's cross-site token goes through for the host to check.
void Door::Impl::Forward(const httplib::Request& req, httplib::Response& res) {
    const std::string id = SessionStore::CookieValue(req.get_header_value("Cookie"), kCookie);
    const bool poll = req.path == "/api/changes" || req.path == "/api/session" || req.path == "/api/snapshot";
    std::optional<DoorSession> s = sessions.Find(id, DoorSessions::Clock::now(), !poll);
    if (!s) {
        if (req.path == "/api/session") {
            std::string why = sessions.EndedReason(id);
            return Answer(res, 200, {{"operator", nullptr}, {"ended", why.empty() ? json(nullptr) : json(why)}});
        }
        std::string why = sessions.EndedReason(id);
        return Error(res, 401, why.empty() ? "请先登录" : why);
    }
    httplib::Headers headers = {{"Cookie", std::string(kHostCookie) + "=" + s->HostCookie}};
    if (req.has_header("X-CSRF-Token")) headers.emplace("X-CSRF-Token", req.get_header_value("X-CSRF-Token"));
    const std::string target = req.target.empty() ? req.path : req.target;
    bool reused = false;
    std::unique_ptr<httplib::Client> client = hosts.Take(s->HostPort, reused);
    auto send = [&] {
        return req.method == "POST" ? client->Post(target, headers, req.body, req.get_header_value("Content-Type"))
                                    : client->Get(target, headers);
    };
    httplib::Result r = send();
    // A kept connection the host has just closed: a read goes again on a new one (a change never,
    // as the host may have taken it).
    if (!r && reused && req.method != "POST") {
        client = HostConnections::Open(s->HostPort);
        r = send();
    }
    if (r) hosts.Give(s->HostPort, std::move(client));
    if (!r) {
        if (Reap(s->Pid)) {
            HostDied(*s);
            return Error(res, 401, kHostDied);
        }
        return Error(res, 502, "桌面进程没有应答，请稍后再试");
    }
    // The host's session ended (its idle limit, its page gone): so does the door's, and its host.
    if (r->status == 401) {
        const std::string why = ErrorText(r->body);
        EndSession(s->Id, why.empty() ? "会话已结束，请重新登录" : why);
    } else if (req.path == "/api/session" && r->status == 200) {
        json body = json::parse(r->body, nullptr, false);
        if (body.is_object() && body.contains("operator") && body["operator"].is_null()) {
            const std::string why = body.contains("ended") && body["ended"].is_string()
                                        ? body["ended"].get<std::string>()
                                        : "会话已结束，请重新登录";
            EndSession(s->Id, why);
            return Answer(res, 200, {{"operator", nullptr}, {"ended", why}});
        }
    }
    res.status = r->status;
    for (const char* name : {"Content-Disposition", "Retry-After"})
        if (r->has_header(name)) res.set_header(name, r->get_header_value(name));
    res.set_content(r->body, r->get_header_value("Content-Type"));
}

void Door::Impl::Routes() {
    SetBrowserHeaders(*server);

    server->Post("/api/login", [this](const httplib::Request& req, httplib::Response& res) {
        if (!JsonRequest(req, res)) return;
        json body = ParseJsonBody(req.body, kMaxJsonDepth);
        if (!body.is_object() || !body.contains("code") || !body.contains("password") ||
            !body["code"].is_string() || !body["password"].is_string())
            return Error(res, 400, "请输入操作员代码和密码");
        LogIn(req, res, body["code"], body["password"]);
    });

    // A service without operators: the first administrator is set up from the page, then logged in.
    server->Get("/api/setup", [this](const httplib::Request&, httplib::Response& res) {
        try {
            Answer(res, 200, {{"needed", service.NeedsAdministrator()}});
        } catch (const std::exception& e) {
            Error(res, 503, e.what());
        }
    });
    server->Post("/api/setup", [this](const httplib::Request& req, httplib::Response& res) {
        if (!JsonRequest(req, res)) return;
        json body = ParseJsonBody(req.body, kMaxJsonDepth);
        for (const char* field : {"code", "name", "password", "password2"})
            if (!body.is_object() || !body.contains(field) || !body[field].is_string())
                return Error(res, 400, "请填写管理员代码、姓名和两次密码");
        const std::string code = body["code"], password = body["password"];
        if (password != body["password2"].get<std::string>()) return Error(res, 400, "两次输入的密码不一致");
        try {
            ServiceAnswer made = service.CreateFirstAdministrator(code, body["name"], password);
            if (made.Status < 0) return Error(res, 400, made.Error);
        } catch (const std::exception& e) {
            return Error(res, 503, e.what());
        }
        LogIn(req, res, code, password);
    });

    // Log-out: the host ends its desktop (its dialogs answered), then the door ends the host.
    server->Post("/api/logout", [this](const httplib::Request& req, httplib::Response& res) {
        Forward(req, res);
        if (res.status != 200) return;
        EndSession(SessionStore::CookieValue(req.get_header_value("Cookie"), kCookie), "已退出登录");
        res.set_header("Set-Cookie", DoorCookie("", true, tls));
    });
    // The hand-off is the door's business with its hosts, never a page's.
    server->Post("/api/handoff", [](const httplib::Request&, httplib::Response& res) {
        Error(res, 404, "没有这个接口");
    });
    server->Get(R"(/api/.*)", [this](const httplib::Request& req, httplib::Response& res) { Forward(req, res); });
    server->Post(R"(/api/.*)", [this](const httplib::Request& req, httplib::Response& res) { Forward(req, res); });

    server->set_logger([this](const httplib::Request& req, const httplib::Response& res) {
        if (res.status < 400) return;
        const std::string error = ErrorText(res.body);
        WriteLog(std::to_string(res.status) + " " + req.method + " " + req.path + " " + req.remote_addr +
                 (error.empty() ? "" : " " + error));
    });
    server->set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
        Error(res, 500, "服务器内部错误");
    });
}

Door::Door(DoorOptions options, ServiceApi& service) : impl_(std::make_unique<Impl>(std::move(options), service)) {}

Door::~Door() {
    Stop();
}

std::string Door::Start() {
    Impl& d = *impl_;
    if (d.serverThread.joinable()) return d.url;
    if (d.options.HostProgram.empty() || !std::filesystem::exists(d.options.HostProgram))
        throw Exception("找不到桌面进程的程序 " + d.options.HostProgram);
    const DoorOptions& o = d.options;
    const bool tls = !o.Certificate.empty() || !o.Key.empty();
    if (tls && (o.Certificate.empty() || o.Key.empty()))
        throw Exception("TLS 需要同时配置证书（Certificate）和私钥（Key）");
    // Operators' passwords come through the door: in the clear only on this machine, unless asked.
    if (!tls && !o.Insecure && !IsLoopbackAddress(o.Address))
        throw Exception("未配置 TLS 证书时只在本机地址上服务；在 " + o.Address +
                        " 上以明文服务需要 --insecure（口令将不加密地经过网络）");
    GuardLimits limits;
    limits.HeaderTimeout = std::chrono::milliseconds(o.HeaderTimeoutMs);
    limits.BodyTimeout = std::chrono::milliseconds(o.BodyTimeoutMs);
    limits.AnswerTimeout = std::chrono::milliseconds(o.AnswerTimeoutMs);
    limits.IoTimeout = std::chrono::milliseconds(o.IoTimeoutMs);
    limits.Connections = std::max(4, o.Connections);
    limits.Waiting = o.ConnectionsWaiting;
    limits.PerAddress = o.ConnectionsPerAddress;
    limits.BusyMessage = kBusy;
    limits.OnRefused = [&d](const std::string& address) { d.WriteLog("503 connection " + address + " " + kBusy); };
    d.server = MakeGuardedServer(limits, o.Certificate, o.Key);
    if (!d.server) throw Exception("无法载入 TLS 证书或私钥：" + o.Certificate + "，" + o.Key);
    d.tls = tls;
    std::string root = d.options.WebRoot.empty() ? std::string(KX_WEB_DEFAULT_ROOT) : d.options.WebRoot;
    if (!std::filesystem::is_directory(root) || !d.server->set_mount_point("/", root))
        throw Exception("找不到网页文件目录 " + root);
    d.Routes();
    d.server->set_payload_max_length(d.options.MaxRequestBytes);
    d.server->set_tcp_nodelay(true);
    // An idle kept-alive connection ends at the header deadline anyway: many calls may share one.
    d.server->set_keep_alive_max_count(1000);
    // Without SO_REUSEPORT a second door on the same port fails to start instead of sharing it.
    d.server->set_socket_options([](int sock) {
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
    });
    d.port = d.options.Port == 0
                 ? d.server->bind_to_any_port(d.options.Address)
                 : (d.server->bind_to_port(d.options.Address, d.options.Port) ? d.options.Port : -1);
    if (d.port <= 0)
        throw Exception("无法在 " + d.options.Address + ":" + std::to_string(d.options.Port) + " 上监听");
    d.serverThread = std::thread([&d] { d.server->listen_after_bind(); });
    d.monitorThread = std::thread([&d] { d.Monitor(); });
    for (int i = 0; i < 5000 && !d.server->is_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const bool v6 = d.options.Address.find(':') != std::string::npos;
    d.url = std::string(tls ? "https://" : "http://") + (v6 ? "[" + d.options.Address + "]" : d.options.Address) + ":" + std::to_string(d.port) +
            "/";
    return d.url;
}

void Door::Stop() {
    Impl& d = *impl_;
    if (d.server) d.server->stop();
    if (d.serverThread.joinable()) d.serverThread.join();
    {
        std::lock_guard lock(d.monitorMutex);
        d.stopping = true;
        d.monitorWake.notify_all();
    }
    if (d.monitorThread.joinable()) d.monitorThread.join();
    for (const DoorSession& s : d.sessions.EndAll("前门已停止，会话已结束")) d.Retire(s);
    std::unique_lock lock(d.monitorMutex);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(d.options.StopGraceSeconds);
    while (!d.retiring.empty()) {
        d.SweepRetiring(std::chrono::steady_clock::now() >= until);
        if (d.retiring.empty()) break;
        lock.unlock();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        lock.lock();
    }
}

int Door::Port() const {
    return impl_->port;
}

std::size_t Door::SessionCount() const {
    return impl_->sessions.Count();
}

std::optional<pid_t> Door::HostOf(const std::string& operatorCode) const {
    if (auto s = impl_->sessions.ByOperator(operatorCode)) return s->Pid;
    return std::nullopt;
}
