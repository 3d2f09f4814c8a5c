#include "web/WebShell.h"

#include <httplib.h>

#include <sys/socket.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <unordered_map>

#include "base/LogFile.h"
#include "http/GuardedServer.h"
#include "http/JsonAnswer.h"
#include "service/JsonBody.h"
#include "web/LoginThrottle.h"
#include "web/Sessions.h"
#include "web/WebFiles.h"
#include "web/WebUi.h"

using nlohmann::json;

#ifndef KX_WEB_DEFAULT_ROOT
#define KX_WEB_DEFAULT_ROOT "web"
#endif

namespace {

constexpr const char* kCookie = "kxsid";
using kxhttp::Answer;
using kxhttp::Error;
constexpr const char* kJson = kxhttp::kJsonType;

std::string SessionCookie(const std::string& value, bool clear) {
    std::string c = std::string(kCookie) + "=" + value + "; Path=/; HttpOnly; SameSite=Strict";
    if (clear) c += "; Max-Age=0";
    return c;
}

json OperatorJson(const ServiceSession& op) {
    return {{"code", op.OperatorCode}, {"name", op.OperatorName}};
}

// A text for one line of the log: line breaks and tabs as blanks, at most limit bytes (whole
// characters), "…" when cut.
std::string OneLogLine(const std::string& text, std::size_t limit) {
    std::string out;
    out.reserve(std::min(text.size(), limit));
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        out += c == '\r' || c == '\n' || c == '\t' ? ' ' : c;
    }
    if (out.size() <= limit) return out;
    std::size_t cut = limit;
    while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80) --cut;
    return out.substr(0, cut) + "…";
}

// Nothing the page sends nests deeper; a deeper document is refused while it is parsed, before it is
// built (building, copying and freeing nested values recurse).
constexpr int kMaxJsonDepth = 16;

// The request body as JSON; discarded when it is not JSON or nests too deep.
json ParseBody(const std::string& body) {
    return ParseJsonBody(body, kMaxJsonDepth);
}

}  // namespace

struct WebShell::Impl {
    WebOptions options;
    ServiceApi& service;
    SessionStore sessions;
    UiQueue queue;
    Publisher publisher;
    LoginThrottle throttle;
    std::unique_ptr<httplib::Server> server;
    // The latest change notification of each session: an earlier one still waiting gives way to it.
    std::mutex pollMutex;
    std::unordered_map<std::string, std::shared_ptr<std::atomic<std::uint64_t>>> polls;
    std::thread serverThread;
    std::atomic<bool> stop{false};
    int port = 0;
    std::string url;
    // Set by Run; read on the UI thread only.
    std::atomic<WebUi*> ui{nullptr};
    LoginHandler onLogin;
    LogoutHandler onLogout;
    std::optional<ServiceSession> current;  // UI thread
    WebFiles files;

    bool ending = false;  // UI thread: a desktop is being ended

    Impl(WebOptions o, ServiceApi& s)
        : options(std::move(o)),
          service(s),
          sessions(std::chrono::minutes(options.SessionIdleMinutes),
                   std::chrono::seconds(options.SessionPresenceSeconds)),
          throttle(std::chrono::milliseconds(options.FailedLoginDelayMs),
                   std::chrono::milliseconds(options.MaxLoginDelayMs)),
          server(MakeGuardedServer(Limits(options))) {}

    static GuardLimits Limits(const WebOptions& o) {
        GuardLimits l;
        l.HeaderTimeout = std::chrono::milliseconds(o.HeaderTimeoutMs);
        l.IoTimeout = std::chrono::milliseconds(o.ReadTimeoutMs);
        l.Connections = std::max(2, o.Workers);
        l.Backlog = o.Backlog;
        return l;
    }

    std::chrono::milliseconds UiTimeout() const { return std::chrono::milliseconds(options.UiTimeoutMs); }
    // Short enough that an open page calls again well within the presence limit.
    std::chrono::milliseconds LongPollWait() const {
        return std::min(std::chrono::milliseconds(options.LongPollMs),
                        std::chrono::milliseconds(std::max(1000, options.SessionPresenceSeconds * 1000 / 3)));
    }

    // The caller's session; answers 401 (or 403 for a missing cross-site token on a change) otherwise.
    // activity: the call is the operator's doing (not the page's change poll).
    std::optional<WebSession> Authorise(const httplib::Request& req, httplib::Response& res, bool change,
                                        bool activity = false) {
        const std::string id = SessionStore::CookieValue(req.get_header_value("Cookie"), kCookie);
        std::optional<WebSession> s = sessions.Find(id, SessionStore::Clock::now(), activity || change);
        if (!s) {
            std::string why = sessions.EndedReason(id);
            Error(res, 401, why.empty() ? "请先登录" : why);
            return std::nullopt;
        }
        if (change && !CheckChange(req, res, &*s)) return std::nullopt;
        return s;
    }

    // Changes come as JSON from our own page: a cross-site form can send neither the content type
    // nor the token header.
    static bool CheckChange(const httplib::Request& req, httplib::Response& res, const WebSession* s) {
        if (req.get_header_value("Content-Type").rfind("application/json", 0) != 0) {
            Error(res, 415, "请求应为 JSON");
            return false;
        }
        if (s && !SessionStore::ConstantTimeEquals(s->CsrfToken, req.get_header_value("X-CSRF-Token"))) {
            Error(res, 403, "跨站请求令牌无效");
            return false;
        }
        return true;
    }

    using Result = std::pair<int, json>;
    using Finish = std::function<void(Result)>;

    // Runs f on the UI thread and answers what it returns, or 200 with an empty body once f starts a
    // nested loop (its dialog then waits for further input); 503 when the UI thread is busy beyond
    // the limit or shutting down. An f that takes a Finish may answer later through it, returning
    // nothing (the work waits for the open dialogs to end).
    template <class F>
    bool OnUi(httplib::Response& res, F f) {
        struct State {
            std::promise<Result> promise;
            std::atomic<bool> answered{false};
            void Set(Result r) {
                if (!answered.exchange(true)) promise.set_value(std::move(r));
            }
        };
        WebUi* target = ui;
        if (!target) {
            Error(res, 503, "界面尚未启动");
            return false;
        }
        auto state = std::make_shared<State>();
        std::future<Result> future = state->promise.get_future();
        queue.Post([state, target, f = std::move(f)]() mutable {
            // The plain answer (the snapshot after the work) goes out through the UI's reply, which a
            // nested loop may send early and a message box answer may hold until its handler ends.
            target->SetReply([state] { state->Set({200, json::object()}); });
            std::optional<Result> r;
            try {
                if constexpr (std::is_invocable_v<F&, Finish>) {
                    r = f(Finish([state, target](Result done) {
                        target->PublishNow();
                        state->Set(std::move(done));
                    }));
                } else {
                    r = f();
                }
            } catch (const EWebInput& e) {
                r = Result{400, json{{"error", e.Message()}}};
            } catch (const EWebRefused& e) {
                r = Result{409, json{{"error", e.Message()}}};
            } catch (const std::exception& e) {
                r = Result{500, json{{"error", e.what()}}};
            }
            if (!r) {
                target->SetReply(nullptr);
                return;
            }
            // The answer goes out after the pump's publish, unless a nested loop already sent it.
            if (r->first != 200 || !r->second.empty())
                target->SetReply([state, r = std::move(*r)]() mutable { state->Set(std::move(r)); });
            target->ReplyAfterPump();
        });
        if (future.wait_for(UiTimeout()) != std::future_status::ready) {
            Error(res, 503, "界面正忙，请稍后再试");
            return false;
        }
        try {
            Result r = future.get();
            Answer(res, r.first, r.second);
            return r.first == 200;
        } catch (const std::exception&) {
            Error(res, 503, "界面已经关闭");
            return false;
        }
    }

    // UI thread: closes the open dialogs, then the desktop of the current operator, then runs then.
    void EndDesktop(std::function<void()> then) {
        ending = true;
        ui.load()->AfterDialogs([this, then = std::move(then)] {
            if (current) {
                if (onLogout) onLogout(*current);
                current.reset();
                // Frees the released forms now, so that the next desktop can use their names.
                Application->ProcessMessages();
            }
            ui.load()->SetOperatorName({});
            ui.load()->SetDesktopInfo({}, {});
            ending = false;
            if (then) then();
            ui.load()->PublishNow();
        });
    }

    // UI thread, after every pump: a desktop whose session expired ends.
    void CheckSession() {
        if (current && !ending && !sessions.Live()) EndDesktop({});
    }

    json LoginAnswer(const WebSession& s) const {
        return {{"operator", OperatorJson(s.Operator)}, {"csrf", s.CsrfToken}};
    }

    // UI thread: a new desktop for op; the switching operator's own ends first, its dialogs included.
    void StartDesktop(const ServiceSession& op, std::shared_ptr<std::optional<WebSession>> made,
                      Finish finish) {
        EndDesktop([this, op, made, finish = std::move(finish)] {
            *made = sessions.Create(op, SessionStore::Clock::now(), "已换操作员登录，本页面的会话已结束");
            files.SetSession(op.OperatorCode);
            current = op;
            ui.load()->SetOperatorName(op.OperatorName);
            if (onLogin) onLogin(op);
            finish({200, LoginAnswer(**made)});
        });
    }

    // The front door's offer: the session and its one-time token, cleared once claimed.
    std::mutex handOffMutex;
    std::optional<ServiceSession> handOff;
    std::string handOffToken;

    void HandOffRoute();

    // Logs the operator in on the UI thread and answers the session; failures count for the throttle.
    void LogIn(const httplib::Request& req, httplib::Response& res, const std::string& code,
               const std::string& password) {
        // Refused before the password is looked at, and without holding this thread.
        if (auto wait = throttle.Wait(code, req.remote_addr); wait.count() > 0) {
            const long long seconds = (wait.count() + 999) / 1000;
            res.set_header("Retry-After", std::to_string(seconds));
            return Error(res, 429, "登录失败次数过多，请 " + std::to_string(seconds) + " 秒后再试");
        }
        const std::string caller = SessionStore::CookieValue(req.get_header_value("Cookie"), kCookie);
        // The work may outlive this handler when the UI thread is slow: it owns what it uses.
        auto made = std::make_shared<std::optional<WebSession>>();
        bool ok = OnUi(res, [this, code, password, caller, made](Finish finish) -> std::optional<Result> {
            std::optional<ServiceSession> op = service.Login(code, password);
            if (!op) return Result{401, {{"error", "操作员代码或密码不正确"}}};
            std::optional<WebSession> live = sessions.Live();
            if (live && current && live->Operator.OperatorCode == op->OperatorCode) {
                // The same operator again (another tab, a reopened page): the desktop stays as it is,
                // with the service session it has.
                try {
                    service.Logout(*op);
                } catch (const std::exception&) {
                }
                *made = sessions.Create(live->Operator);
                return Result{200, LoginAnswer(**made)};
            }
            if (live && live->Id != caller)
                return Result{
                    409,
                    {{"error",
                      "操作员“" + live->Operator.OperatorName +
                          "”正在使用本桌面。一个桌面同时只供一位操作员使用，请在对方退出登录后再登录" +
                          "（关闭的页面约 " + std::to_string(options.SessionPresenceSeconds) +
                          " 秒后自动退出登录）。"}}};
            StartDesktop(*op, made, std::move(finish));
            return std::nullopt;
        });
        if (ok && *made) {
            throttle.Succeeded(code, req.remote_addr);
            res.set_header("Set-Cookie", SessionCookie((*made)->Id, false));
        } else if (res.status == 401) {
            // The answer names neither half; the next attempt for the code or from the address waits.
            throttle.Failed(code, req.remote_addr);
        }
    }

    TLogFile log{options.LogFile, options.LogMaxBytes, options.LogKeep};
    void WriteLog(const std::string& line) { log.Write(line); }

    void Routes();
    void FileRoutes();
};

// The files the screens wrote: a workbook downloads once, a print document shows page by page and
// opens whole for printing until its preview closes.
void WebShell::Impl::FileRoutes() {
    server->Get("/api/file", [this](const httplib::Request& req, httplib::Response& res) {
        auto s = Authorise(req, res, false);
        if (!s) return;
        auto file = files.Take(s->Operator.OperatorCode, req.get_param_value("id"));
        if (!file) return Error(res, 404, "文件已取走或已关闭");
        res.set_header("Content-Disposition", ContentDisposition(file->Name, req.has_param("view")));
        res.set_content(std::move(file->Body), file->MimeType);
    });
    server->Get("/api/file/page", [this](const httplib::Request& req, httplib::Response& res) {
        auto s = Authorise(req, res, false);
        if (!s) return;
        int page = 0;
        try {
            page = std::stoi(req.get_param_value("page"));
        } catch (const std::exception&) {
            return Error(res, 400, "page 应为页码");
        }
        auto png = files.Page(s->Operator.OperatorCode, req.get_param_value("id"), page);
        if (!png) return Error(res, 404, "没有这一页");
        res.set_content(std::move(*png), "image/png");
    });
    server->Post("/api/file/dismiss", [this](const httplib::Request& req, httplib::Response& res) {
        auto s = Authorise(req, res, true);
        if (!s) return;
        json body = ParseBody(req.body);
        if (!body.is_object() || !body.contains("id") || !body["id"].is_string())
            return Error(res, 400, "请指明文件");
        files.Dismiss(s->Operator.OperatorCode, body["id"]);
        // The page learns of the change through the snapshot.
        OnUi(res, [this]() -> std::pair<int, json> {
            ui.load()->PublishNow();
            return {200, json::object()};
        });
    });
}

// Only a caller on this machine that knows the token gets the session, and only once.
void WebShell::Impl::HandOffRoute() {
    server->Post("/api/handoff", [this](const httplib::Request& req, httplib::Response& res) {
        if (!CheckChange(req, res, nullptr)) return;
        const std::string& from = req.remote_addr;
        if (from.rfind("127.", 0) != 0 && from != "::1" && from != "::ffff:127.0.0.1")
            return Error(res, 403, "交接只接受本机的前门");
        json body = ParseBody(req.body);
        if (!body.is_object() || !body.contains("token") || !body["token"].is_string())
            return Error(res, 400, "请给出交接令牌");
        // Between Start and Run the screens are not up yet: the door asks again, the offer stands.
        if (!ui.load()) return Error(res, 503, "界面尚未启动");
        std::optional<ServiceSession> op;
        {
            std::lock_guard lock(handOffMutex);
            if (handOff && SessionStore::ConstantTimeEquals(handOffToken, body["token"].get<std::string>())) {
                op = std::move(handOff);
                handOff.reset();
                handOffToken.clear();
            }
        }
        if (!op) return Error(res, 403, "交接令牌无效或已用过");
        auto made = std::make_shared<std::optional<WebSession>>();
        bool ok = OnUi(res, [this, op = *op, made](Finish finish) -> std::optional<Result> {
            StartDesktop(op, made, std::move(finish));
            return std::nullopt;
        });
        if (ok && *made) res.set_header("Set-Cookie", SessionCookie((*made)->Id, false));
    });
}

void WebShell::Impl::Routes() {
    SetBrowserHeaders(*server);

    // A page without a session learns so without an error (and why its last one ended).
    server->Get("/api/session", [this](const httplib::Request& req, httplib::Response& res) {
        const std::string id = SessionStore::CookieValue(req.get_header_value("Cookie"), kCookie);
        if (auto s = sessions.Find(id)) return Answer(res, 200, LoginAnswer(*s));
        std::string why = sessions.EndedReason(id);
        Answer(res, 200, {{"operator", nullptr}, {"ended", why.empty() ? json(nullptr) : json(why)}});
    });

    server->Post("/api/login", [this](const httplib::Request& req, httplib::Response& res) {
        if (!CheckChange(req, res, nullptr)) return;
        json body = ParseBody(req.body);
        if (!body.is_object() || !body.contains("code") || !body.contains("password") ||
            !body["code"].is_string() || !body["password"].is_string())
            return Error(res, 400, "请输入操作员代码和密码");
        LogIn(req, res, body["code"], body["password"]);
    });

    // A database without operators: the first administrator is set up from the page, then logged in.
    server->Get("/api/setup", [this](const httplib::Request&, httplib::Response& res) {
        Answer(res, 200, {{"needed", service.NeedsAdministrator()}});
    });

    server->Post("/api/setup", [this](const httplib::Request& req, httplib::Response& res) {
        if (!CheckChange(req, res, nullptr)) return;
        json body = ParseBody(req.body);
        for (const char* field : {"code", "name", "password", "password2"})
            if (!body.is_object() || !body.contains(field) || !body[field].is_string())
                return Error(res, 400, "请填写管理员代码、姓名和两次密码");
        const std::string code = body["code"], password = body["password"];
        if (password != body["password2"].get<std::string>()) return Error(res, 400, "两次输入的密码不一致");
        ServiceAnswer made = service.CreateFirstAdministrator(code, body["name"], password);
        if (made.Status < 0) return Error(res, 400, made.Error);
        LogIn(req, res, code, password);
    });

    server->Post("/api/logout", [this](const httplib::Request& req, httplib::Response& res) {
        auto s = Authorise(req, res, true);
        if (!s) return;
        bool ok = OnUi(res, [this, id = s->Id](Finish finish) -> std::optional<Result> {
            sessions.Remove(id);
            files.SetSession({});
            EndDesktop([finish] { finish({200, json::object()}); });
            return std::nullopt;
        });
        if (ok) res.set_header("Set-Cookie", SessionCookie("", true));
    });

    server->Get("/api/snapshot", [this](const httplib::Request& req, httplib::Response& res) {
        if (!Authorise(req, res, false)) return;
        res.set_content(publisher.Current(), kJson);
    });

    server->Get("/api/changes", [this](const httplib::Request& req, httplib::Response& res) {
        auto s = Authorise(req, res, false);
        if (!s) return;
        std::uint64_t since = 0;
        try {
            since = std::stoull(req.get_param_value("since"));
        } catch (const std::exception&) {
            return Error(res, 400, "since 应为版本号");
        }
        // One waiting notification per session: a page that polls again (reloaded, or a second tab)
        // ends the earlier wait, so that pending polls cannot take every server thread.
        std::shared_ptr<std::atomic<std::uint64_t>> latest;
        std::uint64_t mine = 0;
        {
            std::lock_guard lock(pollMutex);
            std::erase_if(polls,
                          [&](const auto& p) { return p.second.use_count() == 1 && p.first != s->Id; });
            auto& slot = polls[s->Id];
            if (!slot) slot = std::make_shared<std::atomic<std::uint64_t>>(0);
            latest = slot;
            mine = ++*latest;
        }
        publisher.Wake();
        bool superseded = false;
        std::uint64_t v = publisher.WaitForChange(since, LongPollWait(),
                                                  [&] { return superseded = latest->load() != mine; });
        if (superseded) return Error(res, 429, "另一个页面正在等待这个会话的更新");
        Answer(res, 200, {{"version", v}});
    });

    server->Post("/api/input", [this](const httplib::Request& req, httplib::Response& res) {
        if (!Authorise(req, res, true, true)) return;
        json body = ParseBody(req.body);
        if (body.is_discarded()) return Error(res, 400, "输入不是有效的 JSON");
        json events = json::array();
        if (body.is_array())
            events = std::move(body);
        else
            events.push_back(std::move(body));
        if (events.size() > 1000) return Error(res, 400, "一次输入太多");
        bool ok = OnUi(res, [this, events = std::move(events)]() -> std::pair<int, json> {
            for (const json& e : events) ui.load()->Apply(e);
            return {200, json::object()};
        });
        // The answer is the snapshot after the input, with its version.
        if (ok) res.set_content(publisher.Current(), kJson);
    });

    FileRoutes();
    {
        std::lock_guard lock(handOffMutex);
        if (handOff) HandOffRoute();
    }

    server->Get("/api/grid", [this](const httplib::Request& req, httplib::Response& res) {
        if (!Authorise(req, res, false, true)) return;
        std::uint64_t id = 0;
        int first = 0, count = 0;
        try {
            id = std::stoull(req.get_param_value("id"));
            first = std::stoi(req.get_param_value("first"));
            count = std::stoi(req.get_param_value("count"));
        } catch (const std::exception&) {
            return Error(res, 400, "id、first、count 应为数字");
        }
        // The window's text is the answer, as the snapshot is the answer of an input.
        auto window = std::make_shared<std::string>();
        bool ok = OnUi(res, [this, id, first, count, window]() -> std::pair<int, json> {
            *window = ui.load()->GridWindow(id, first, count);
            return {200, json::object()};
        });
        if (ok) res.set_content(*window, kJson);
    });

    if (!options.LogFile.empty())
        server->set_logger([this](const httplib::Request& req, const httplib::Response& res) {
            if (res.status < 400) return;
            std::string error;
            json body = json::parse(res.body, nullptr, false);
            if (body.is_object() && body.contains("error") && body["error"].is_string())
                error = body["error"];
            WriteLog(std::to_string(res.status) + " " + req.method + " " + req.path + " " + req.remote_addr +
                     (error.empty() ? "" : " " + error));
        });

    server->set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
        Error(res, 500, "服务器内部错误");
    });
}

WebShell::WebShell(WebOptions options, ServiceApi& service)
    : impl_(std::make_unique<Impl>(std::move(options), service)) {}

WebShell::~WebShell() {
    Stop();
    impl_->server->stop();
    if (impl_->serverThread.joinable()) impl_->serverThread.join();
}

std::string WebShell::Start() {
    Impl& d = *impl_;
    if (d.serverThread.joinable()) return d.url;
    std::string root = d.options.WebRoot.empty() ? std::string(KX_WEB_DEFAULT_ROOT) : d.options.WebRoot;
    if (!std::filesystem::is_directory(root)) throw Exception("找不到网页文件目录 " + root);
    d.Routes();
    if (!d.server->set_mount_point("/", root)) throw Exception("找不到网页文件目录 " + root);
    d.server->set_payload_max_length(4 * 1024 * 1024);
    // The library's default also sets SO_REUSEPORT, with which a second shell on the same port would
    // silently share the connections instead of failing to start. Without TCP_NODELAY (which accepted
    // sockets inherit from the listening one) an answer's last segment waits for the browser's delayed
    // acknowledgement, some 40 ms per answer larger than a segment.
    d.server->set_tcp_nodelay(true);
    d.server->set_socket_options([](int sock) {
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
    });
    // An idle kept-alive connection ends at the header deadline anyway: many calls may share one.
    d.server->set_keep_alive_max_count(1000);
    d.port = d.options.Port == 0
                 ? d.server->bind_to_any_port(d.options.Address)
                 : (d.server->bind_to_port(d.options.Address, d.options.Port) ? d.options.Port : -1);
    if (d.port <= 0)
        throw Exception("无法在 " + d.options.Address + ":" + std::to_string(d.options.Port) + " 上监听");
    d.serverThread = std::thread([&d] { d.server->listen_after_bind(); });
    // A stop before the loop runs would be lost and leave the loop running.
    for (int i = 0; i < 5000 && !d.server->is_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const bool v6 = d.options.Address.find(':') != std::string::npos;
    d.url = "http://" + (v6 ? "[" + d.options.Address + "]" : d.options.Address) + ":" +
            std::to_string(d.port) + "/";
    return d.url;
}

void WebShell::Run(LoginHandler onLogin, LogoutHandler onLogout) {
    Impl& d = *impl_;
    Start();
    WebUi ui(d.queue, d.publisher);
    d.onLogin = std::move(onLogin);
    d.onLogout = std::move(onLogout);
    d.ui = &ui;
    ui.SetOnPump([&d] { d.CheckSession(); });
    if (!d.options.LogFile.empty())
        ui.SetOnErrorBox([&d](const String& title, const String& text) {
            d.WriteLog("error box " + OneLogLine(title, 80) + ": " + OneLogLine(text, 400));
        });
    // Exports and print documents go to the browser of the operator whose desktop made them.
    ui.SetFiles(&d.files);
    IReportOutput* previousOutput = ReportOutput();
    SetReportOutput(&d.files);
    ui.PublishNow();
    while (!d.stop) {
        ui.Pump(std::chrono::milliseconds(200));
        if (d.stop) ui.RequestStop();
    }
    ui.RequestStop();
    d.queue.Close();
    d.publisher.WakeAll();
    d.server->stop();
    if (d.serverThread.joinable()) d.serverThread.join();
    SetReportOutput(previousOutput);
    d.ui = nullptr;
}

void WebShell::Stop() {
    impl_->stop = true;
    // Wakes whichever loop runs, nested ones included, so that they end too.
    Impl* d = impl_.get();
    d->queue.Post([d] {
        if (d->ui) d->ui.load()->RequestStop();
    });
}

void WebShell::SetDesktopInfo(const std::string& accountSet, const std::string& accountDate) {
    if (WebUi* ui = impl_->ui) ui->SetDesktopInfo(accountSet, accountDate);
}

void WebShell::OfferHandOff(const ServiceSession& op, const std::string& token) {
    if (token.empty()) throw Exception("交接令牌不能为空");
    std::lock_guard lock(impl_->handOffMutex);
    impl_->handOff = op;
    impl_->handOffToken = token;
}

int WebShell::Port() const {
    return impl_->port;
}
