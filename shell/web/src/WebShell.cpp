#include "web/WebShell.h"

#include <httplib.h>

#include <sys/socket.h>

#include <filesystem>
#include <future>

#include "web/Sessions.h"
#include "web/WebUi.h"

using nlohmann::json;

#ifndef KX_WEB_DEFAULT_ROOT
#define KX_WEB_DEFAULT_ROOT "web"
#endif

namespace {

constexpr const char* kCookie = "kxsid";
constexpr const char* kJson = "application/json; charset=utf-8";

void Answer(httplib::Response& res, int status, const json& body) {
    res.status = status;
    res.set_content(body.dump(), kJson);
}

void Error(httplib::Response& res, int status, const std::string& message) {
    Answer(res, status, json{{"error", message}});
}

std::string SessionCookie(const std::string& value, bool clear) {
    std::string c = std::string(kCookie) + "=" + value + "; Path=/; HttpOnly; SameSite=Strict";
    if (clear) c += "; Max-Age=0";
    return c;
}

json OperatorJson(const ServiceSession& op) {
    return {{"code", op.OperatorCode}, {"name", op.OperatorName}};
}

}  // namespace

struct WebShell::Impl {
    WebOptions options;
    BusinessService& service;
    SessionStore sessions;
    UiQueue queue;
    Publisher publisher;
    httplib::Server server;
    std::thread serverThread;
    std::atomic<bool> stop{false};
    int port = 0;
    std::string url;
    // Set by Run; read on the UI thread only.
    std::atomic<WebUi*> ui{nullptr};
    LoginHandler onLogin;
    LogoutHandler onLogout;
    std::optional<ServiceSession> current;  // UI thread

    Impl(WebOptions o, BusinessService& s)
        : options(std::move(o)), service(s), sessions(std::chrono::minutes(options.SessionIdleMinutes)) {}

    std::chrono::milliseconds UiTimeout() const { return std::chrono::milliseconds(options.UiTimeoutMs); }

    // The caller's session; answers 401 (or 403 for a missing cross-site token on a change) otherwise.
    std::optional<WebSession> Authorise(const httplib::Request& req, httplib::Response& res, bool change) {
        std::optional<WebSession> s =
            sessions.Find(SessionStore::CookieValue(req.get_header_value("Cookie"), kCookie));
        if (!s) {
            Error(res, 401, "请先登录");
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

    // Runs f on the UI thread and answers what it returns, or 200 with an empty body once f starts a
    // nested loop (its dialog then waits for further input); 503 when the UI thread is busy beyond
    // the limit or shutting down.
    template <class F>
    bool OnUi(httplib::Response& res, F f) {
        using Result = std::pair<int, json>;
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
            Result r;
            try {
                r = f();
            } catch (const EWebInput& e) {
                r = {400, json{{"error", e.Message()}}};
            } catch (const EWebRefused& e) {
                r = {409, json{{"error", e.Message()}}};
            } catch (const std::exception& e) {
                r = {500, json{{"error", e.what()}}};
            }
            if (r.first == 200 && r.second.empty()) {
                target->Reply();
                return;
            }
            target->SetReply(nullptr);
            target->PublishNow();
            state->Set(std::move(r));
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

    void Routes();
};

void WebShell::Impl::Routes() {
    server.set_post_routing_handler([](const httplib::Request&, httplib::Response& res) {
        res.set_header("X-Content-Type-Options", "nosniff");
        res.set_header("Cache-Control", "no-store");
        res.set_header("Content-Security-Policy",
                       "default-src 'self'; img-src 'self' data:; style-src 'self' 'unsafe-inline'");
        res.set_header("X-Frame-Options", "DENY");
    });

    server.Get("/api/session", [this](const httplib::Request& req, httplib::Response& res) {
        if (auto s = Authorise(req, res, false))
            Answer(res, 200, {{"operator", OperatorJson(s->Operator)}, {"csrf", s->CsrfToken}});
    });

    server.Post("/api/login", [this](const httplib::Request& req, httplib::Response& res) {
        if (!CheckChange(req, res, nullptr)) return;
        json body = json::parse(req.body, nullptr, false);
        if (!body.is_object() || !body.contains("code") || !body.contains("password") ||
            !body["code"].is_string() || !body["password"].is_string())
            return Error(res, 400, "请输入操作员代码和密码");
        const std::string code = body["code"], password = body["password"];
        // The work may outlive this handler when the UI thread is slow: it owns what it uses.
        auto made = std::make_shared<std::optional<WebSession>>();
        bool ok = OnUi(res, [this, code, password, made]() -> std::pair<int, json> {
            if (ui.load()->ModalDepth() > 0) return {409, {{"error", "请先关闭打开的对话框"}}};
            std::optional<ServiceSession> op = service.Login(code, password);
            if (!op) return {401, {{"error", "操作员代码或密码不正确"}}};
            if (current && onLogout) onLogout(*current);
            *made = sessions.Create(*op);
            current = *op;
            ui.load()->SetOperatorName(op->OperatorName);
            if (onLogin) onLogin(*op);
            ui.load()->PublishNow();
            return {200, {{"operator", OperatorJson(*op)}, {"csrf", (*made)->CsrfToken}}};
        });
        if (ok && *made) {
            res.set_header("Set-Cookie", SessionCookie((*made)->Id, false));
        } else if (res.status == 401) {
            // Slow failures make guessing expensive; the answer names neither half.
            std::this_thread::sleep_for(std::chrono::milliseconds(options.FailedLoginDelayMs));
        }
    });

    server.Post("/api/logout", [this](const httplib::Request& req, httplib::Response& res) {
        auto s = Authorise(req, res, true);
        if (!s) return;
        bool ok = OnUi(res, [this, id = s->Id]() -> std::pair<int, json> {
            if (ui.load()->ModalDepth() > 0) return {409, {{"error", "请先关闭打开的对话框"}}};
            if (current && onLogout) onLogout(*current);
            current.reset();
            sessions.Remove(id);
            ui.load()->SetOperatorName({});
            ui.load()->PublishNow();
            return {200, json::object()};
        });
        if (ok) res.set_header("Set-Cookie", SessionCookie("", true));
    });

    server.Get("/api/snapshot", [this](const httplib::Request& req, httplib::Response& res) {
        if (!Authorise(req, res, false)) return;
        res.set_content(publisher.Current(), kJson);
    });

    server.Get("/api/changes", [this](const httplib::Request& req, httplib::Response& res) {
        if (!Authorise(req, res, false)) return;
        std::uint64_t since = 0;
        try {
            since = std::stoull(req.get_param_value("since"));
        } catch (const std::exception&) {
            return Error(res, 400, "since 应为版本号");
        }
        std::uint64_t v = publisher.WaitForChange(since, std::chrono::seconds(20));
        Answer(res, 200, {{"version", v}});
    });

    server.Post("/api/input", [this](const httplib::Request& req, httplib::Response& res) {
        if (!Authorise(req, res, true)) return;
        json body = json::parse(req.body, nullptr, false);
        if (body.is_discarded()) return Error(res, 400, "输入不是有效的 JSON");
        json events = body.is_array() ? body : json::array({body});
        if (events.size() > 1000) return Error(res, 400, "一次输入太多");
        bool ok = OnUi(res, [this, events = std::move(events)]() -> std::pair<int, json> {
            for (const json& e : events) ui.load()->Apply(e);
            return {200, json::object()};
        });
        // The answer is the snapshot after the input, with its version.
        if (ok) res.set_content(publisher.Current(), kJson);
    });

    server.Get("/api/grid", [this](const httplib::Request& req, httplib::Response& res) {
        if (!Authorise(req, res, false)) return;
        std::uint64_t id = 0;
        int first = 0, count = 0;
        try {
            id = std::stoull(req.get_param_value("id"));
            first = std::stoi(req.get_param_value("first"));
            count = std::stoi(req.get_param_value("count"));
        } catch (const std::exception&) {
            return Error(res, 400, "id、first、count 应为数字");
        }
        OnUi(res, [this, id, first, count]() -> std::pair<int, json> {
            return {200, ui.load()->GridWindow(id, first, count)};
        });
    });

    server.set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
        Error(res, 500, "服务器内部错误");
    });
}

WebShell::WebShell(WebOptions options, BusinessService& service)
    : impl_(std::make_unique<Impl>(std::move(options), service)) {}

WebShell::~WebShell() {
    Stop();
    impl_->server.stop();
    if (impl_->serverThread.joinable()) impl_->serverThread.join();
}

std::string WebShell::Start() {
    Impl& d = *impl_;
    if (d.serverThread.joinable()) return d.url;
    std::string root = d.options.WebRoot.empty() ? std::string(KX_WEB_DEFAULT_ROOT) : d.options.WebRoot;
    if (!std::filesystem::is_directory(root)) throw Exception("找不到网页文件目录 " + root);
    d.Routes();
    if (!d.server.set_mount_point("/", root)) throw Exception("找不到网页文件目录 " + root);
    d.server.set_payload_max_length(4 * 1024 * 1024);
    // The library's default also sets SO_REUSEPORT, with which a second shell on the same port would
    // silently share the connections instead of failing to start.
    d.server.set_socket_options([](int sock) {
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
    });
    d.server.new_task_queue = [] { return new httplib::ThreadPool(16); };
    d.port = d.options.Port == 0
                 ? d.server.bind_to_any_port(d.options.Address)
                 : (d.server.bind_to_port(d.options.Address, d.options.Port) ? d.options.Port : -1);
    if (d.port <= 0)
        throw Exception("无法在 " + d.options.Address + ":" + std::to_string(d.options.Port) + " 上监听");
    d.serverThread = std::thread([&d] { d.server.listen_after_bind(); });
    // A stop before the loop runs would be lost and leave the loop running.
    for (int i = 0; i < 5000 && !d.server.is_running(); ++i)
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
    ui.PublishNow();
    while (!d.stop) {
        ui.Pump(std::chrono::milliseconds(200));
        if (d.stop) ui.RequestStop();
    }
    ui.RequestStop();
    d.queue.Close();
    d.publisher.WakeAll();
    d.server.stop();
    if (d.serverThread.joinable()) d.serverThread.join();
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

int WebShell::Port() const {
    return impl_->port;
}
