/*
 * Serves the business service as JSON over HTTP or TLS, with POST routes under /api. Start opens
 * the service objects into a pool, registers the routes and listens on a thread of its own; Stop
 * undoes the listening but keeps pool, limits and port for a later Start. A request passes through
 * Route, which parses the body, borrows one service object, resumes the session where one is
 * needed and runs the route's handler. Handlers refuse by throwing a Refusal, which Route turns
 * into a status, a reason and a log line. Requests run concurrently and share the limiters, the
 * pool and the log.
 */
#include "server/ServiceServer.h"

#include <httplib.h>

#include <arpa/inet.h>

#include <algorithm>
#include <condition_variable>
#include <iostream>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <vector>

#include "base/Exceptions.h"
#include "base/LogFile.h"
#include "http/GuardedServer.h"
#include "service/JsonBody.h"

using nlohmann::json;
using Clock = std::chrono::system_clock;

bool IsLoopbackAddress(const std::string& address) {
    if (address == "localhost" || address == "::1") return true;
    in_addr v4{};
    // ntohl puts the first octet in the top eight bits whatever the machine's byte order, so the
    // shift leaves 127 for 127.0.0.1.
    return inet_pton(AF_INET, address.c_str(), &v4) == 1 && (ntohl(v4.s_addr) >> 24) == 127;
}

namespace {

constexpr const char* kJson = "application/json; charset=utf-8";

// A refusal: its HTTP status and the text that tells the caller why.
struct Refusal {
    int Status;
    std::string Message;
    // 0 means that waiting does not help, and no Retry-After header is sent.
    int RetryAfterSeconds = 0;
};

// Token buckets by key: Burst calls at once, refilled at PerMinute.
class RateLimiter {
  public:
    // Both settings are raised to at least 1, so a setting of 0 does not switch the limit off but
    // gives the tightest one, and Take never divides by zero.
    RateLimiter(int burst, int perMinute)
        : burst_(std::max(1, burst)), perSecond_(std::max(1, perMinute) / 60.0) {}

    // 0 when the call may go ahead, otherwise the seconds until it may.
    int Take(const std::string& key, Clock::time_point now) {
        std::lock_guard lock(mutex_);
        if (buckets_.size() > 10000) Prune(now);
        // try_emplace leaves an existing bucket alone; a new key starts with a full one and needs
        // no refill.
        auto [it, fresh] = buckets_.try_emplace(key, Bucket{static_cast<double>(burst_), now});
        Bucket& b = it->second;
        if (!fresh) {
            // A clock set back refills nothing, and counts on from its new time.
            const double seconds = std::chrono::duration<double>(now - b.Last).count();
            // Tokens are fractions, so short gaps add up: at 30 per minute, half a second brings
            // 0.25. The cap keeps a long pause from saving up more than one burst.
            if (seconds > 0) b.Tokens = std::min<double>(burst_, b.Tokens + seconds * perSecond_);
            b.Last = now;
        }
        if (b.Tokens >= 1) {
            b.Tokens -= 1;
            return 0;
        }
        // Adding 0.999 before the cut rounds up, so the caller is not told to come back too early.
        // With 0.25 tokens at 0.5 per second, 0.75 / 0.5 = 1.5 becomes 2 seconds.
        return std::max(1, static_cast<int>((1 - b.Tokens) / perSecond_ + 0.999));
    }

  private:
    struct Bucket {
        double Tokens;
        Clock::time_point Last;
    };
    // Full buckets tell nothing: forgetting them keeps the table small.
    void Prune(Clock::time_point now) {
        for (auto it = buckets_.begin(); it != buckets_.end();) {
            const double seconds = std::chrono::duration<double>(now - it->second.Last).count();
            if (it->second.Tokens + seconds * perSecond_ >= burst_)
                it = buckets_.erase(it);
            else
                ++it;
        }
    }
    std::mutex mutex_;
    int burst_;
    double perSecond_;
    std::unordered_map<std::string, Bucket> buckets_;
};

// Service objects, one per call at a time: an object serialises its calls, several share the store.
class ServicePool {
  public:
    // The raw pointer is noted before the move empties s; moving a unique_ptr does not move the
    // object, so the pointer stays good.
    void Add(std::unique_ptr<BusinessService> s) {
        std::lock_guard lock(mutex_);
        free_.push_back(s.get());
        all_.push_back(std::move(s));
    }
    // Reads without the lock: Start asks while no server is running, so no request can be using
    // the pool.
    bool Empty() const { return all_.empty(); }

    // Lends one object to f and blocks, with no time limit, until one is free. f must not call
    // With again: with a single object it would wait for itself.
    template <class F>
    auto With(F&& f) {
        BusinessService* s;
        {
            std::unique_lock lock(mutex_);
            available_.wait(lock, [this] { return !free_.empty(); });
            s = free_.back();
            free_.pop_back();
        }
        // Gives the object back on every way out, including a Refusal thrown by f; otherwise each
        // refusal would leave the pool one object poorer.
        struct Back {
            ServicePool* pool;
            BusinessService* s;
            ~Back() {
                {
                    // The inner scope frees the mutex before the notification, so the woken thread
                    // does not run straight into a held lock.
                    std::lock_guard lock(pool->mutex_);
                    pool->free_.push_back(s);
                }
                pool->available_.notify_one();
            }
        } back{this, s};
        return f(*s);
    }

  private:
    std::mutex mutex_;
    std::condition_variable available_;
    std::vector<std::unique_ptr<BusinessService>> all_;
    std::vector<BusinessService*> free_;
};

// A request's JSON fields, each of the type asked for.
class Fields {
  public:
    // Keeps a reference, so the body must outlive this object; in Route both are locals of the
    // same call.
    explicit Fields(const json& body) : body_(body) {}
    std::string Text(const char* name) const {
        auto it = body_.find(name);
        if (it == body_.end() || !it->is_string())
            throw Refusal{400, std::string("请求缺少文本字段 ") + name};
        return it->get<std::string>();
    }
    // Absent and null both give empty text, but a value of another type is still refused, by Text.
    std::string OptionalText(const char* name) const {
        auto it = body_.find(name);
        if (it == body_.end() || it->is_null()) return {};
        return Text(name);
    }
    // Takes JSON integers alone: 1001 passes, while 1001.5 and the text "1001" are refused with
    // 400.
    std::int64_t Integer(const char* name) const {
        auto it = body_.find(name);
        if (it == body_.end() || !it->is_number_integer())
            throw Refusal{400, std::string("请求缺少整数字段 ") + name};
        return it->get<std::int64_t>();
    }

  private:
    const json& body_;
};

json OperatorJson(const ServiceSession& s) {
    return {{"id", s.OperatorId}, {"code", s.OperatorCode}, {"name", s.OperatorName}};
}

// The result travels as text, or as JSON null when the answer carries none.
json AnswerJson(const ServiceAnswer& a) {
    json result = nullptr;
    if (!a.Result.IsEmpty() && !a.Result.IsNull()) result = a.Result.AsString();
    return {{"status", a.Status}, {"result", result}, {"error", a.Error}};
}

}  // namespace

// Members are initialised in the order they are declared. The limits, limiters and log are built
// from options, which must therefore stay first.
struct ServiceServer::Impl {
    ServiceServerOptions options;
    StoreOpener open;
    BusinessService::SessionLimits sessionLimits;
    // tokenRate is keyed by session token; addressRate and loginRate are both keyed by remote
    // address but count separately.
    RateLimiter tokenRate, addressRate, loginRate;
    TLogFile log;
    ServicePool pool;
    std::unique_ptr<httplib::Server> server;
    std::thread thread;
    // 0 until the first successful Start, then kept through Stop so that a restart can bind the
    // same port.
    int port = 0;
    bool tls = false;

    Impl(ServiceServerOptions o, StoreOpener opener)
        : options(std::move(o)),
          open(std::move(opener)),
          sessionLimits{options.SessionIdle.count(), options.SessionMax.count()},
          tokenRate(options.TokenBurst, options.TokenPerMinute),
          addressRate(options.AddressBurst, options.AddressPerMinute),
          loginRate(options.LoginBurst, options.LoginPerMinute),
          log(options.LogFile, options.LogMaxBytes) {
        // A caller may supply its own clock; limiters and session times both read it, so they move
        // together.
        if (!options.Now) options.Now = [] { return Clock::now(); };
    }

    static void Send(httplib::Response& res, int status, const json& body) {
        // dump throws on text that is not valid UTF-8. For a handler's answer this happens inside
        // Route's try, so the 200 set here is replaced by a 500.
        res.status = status;
        res.set_content(body.dump(), kJson);
    }

    // What the log may hold of a call: never its body, so no parameter text, password or token.
    void Log(const httplib::Request& req, int status, const std::string& what, const std::string& error) {
        LogLine(std::to_string(status) + " " + req.path + (what.empty() ? "" : " " + what) + " " +
                req.remote_addr + " " + error);
    }
    void LogLine(const std::string& line) {
        if (options.LogFile.empty()) {
            // Requests log from several threads; the lock keeps their lines on stderr from mixing.
            std::lock_guard lock(stderrMutex);
            std::cerr << line << std::endl;
        } else {
            log.Write(line);
        }
    }
    std::mutex stderrMutex;

    void Refuse(const httplib::Request& req, httplib::Response& res, const Refusal& r,
                const std::string& what) {
        if (r.RetryAfterSeconds > 0) res.set_header("Retry-After", std::to_string(r.RetryAfterSeconds));
        Send(res, r.Status, {{"error", r.Message}});
        Log(req, r.Status, what, r.Message);
    }

    // Returns quietly when Take gives 0; otherwise the wait goes both into the message and into
    // Retry-After.
    void Limit(RateLimiter& limiter, const std::string& key, const char* what) {
        if (int wait = limiter.Take(key, options.Now()))
            throw Refusal{429, std::string(what) + "，请 " + std::to_string(wait) + " 秒后再试", wait};
    }

    std::int64_t Seconds() const {
        return std::chrono::duration_cast<std::chrono::seconds>(options.Now().time_since_epoch()).count();
    }

    // The session of the call's token, counted against that session's limit. A call without a live
    // session counts against its address's limit before it is refused.
    ServiceSession Authorise(const httplib::Request& req, BusinessService& svc) {
        static const std::string kBearer = "Bearer ";
        const std::string header = req.get_header_value("Authorization");
        // rfind from position 0 matches at the very start only. A missing header or another scheme
        // gives an empty token, which goes through the same lookup.
        const std::string token =
            header.rfind(kBearer, 0) == 0 ? header.substr(kBearer.size()) : std::string();
        ServiceSession s;
        const auto state = svc.ResumeSession(token, Seconds(), sessionLimits, s);
        if (state != BusinessService::SessionState::Live) {
            // Throws 429 in place of the 401 below once the address has used up its calls.
            LimitAddress(req);
            throw Refusal{401, state == BusinessService::SessionState::Expired ? "会话已过期，请重新登录"
                                                                               : "会话无效或已结束，请重新登录"};
        }
        // Counted only after the session proved live, so made-up tokens never get a bucket in
        // tokenRate.
        Limit(tokenRate, token, "本会话的请求过于频繁");
        return s;
    }
    void LimitAddress(const httplib::Request& req) {
        Limit(addressRate, req.remote_addr, "来自本地址的请求过于频繁");
    }

    using Handler = std::function<json(const httplib::Request&, const Fields&, const ServiceSession&,
                                       BusinessService&, std::string& what)>;

    // One route: the body as a JSON object, the limit of the call's session (or, for a route without one
    // or a body that is not an object, of its address), then the handler, on the one service object that
    // also looked the session up (a call waits for a free one once); every refusal and failure
    // answers its status and the reason, and is logged. A live session's calls do not count against their
    // address: the hosts of many operators on one machine share it.
    void Route(const char* path, bool withSession, Handler handler) {
        // The handler is copied into the lambda because it outlives this call; it runs later, on
        // the server's threads.
        server->Post(path, [this, withSession, handler](const httplib::Request& req, httplib::Response& res) {
            std::string what;
            try {
                // An empty body counts as an empty object, so routes without fields can be called
                // with nothing. A failed parse yields a discarded value, which is no object and is
                // refused below.
                json body = req.body.empty() ? json::object() : ParseJsonBody(req.body, options.MaxJsonDepth);
                if (!body.is_object()) {
                    LimitAddress(req);
                    if (body.is_discarded())
                        throw Refusal{400, "请求不是有效的JSON，或嵌套超过 " +
                                               std::to_string(options.MaxJsonDepth) + " 层"};
                    throw Refusal{400, "请求应为JSON对象"};
                }
                // Read ahead of the limits so that a 429 or 401 is logged with the method it was
                // for. The name is the caller's text, so at most 64 bytes of it are kept.
                if (auto m = body.find("method"); m != body.end() && m->is_string()) {
                    const std::string& method = m->get_ref<const std::string&>();
                    what = IsValidUtf8(method) ? method.substr(0, 64) : std::string("?");
                }
                // Counted before an object is borrowed, so a refused call does not wait for the
                // pool. Routes with a session can be judged only after the lookup, which needs the
                // object.
                if (!withSession) LimitAddress(req);
                const Fields fields(body);
                // With returns before Send runs, so the object is free again while the answer is
                // being written out as text.
                Send(res, 200, pool.With([&](BusinessService& svc) {
                    const ServiceSession session = withSession ? Authorise(req, svc) : ServiceSession();
                    return handler(req, fields, session, svc, what);
                }));
            } catch (const Refusal& r) {
                // Refusal does not derive from std::exception and needs this catch of its own.
                Refuse(req, res, r, what);
            } catch (const std::exception& e) {
                Refuse(req, res, Refusal{500, std::string("业务服务内部错误：") + e.what()}, what);
            }
        });
    }

    void Routes();
};

// Registers on the current server object. Stop destroys that object with its routes, so Start
// calls this for each new one.
void ServiceServer::Impl::Routes() {
    constexpr bool kSession = true, kOpen = false;
    using Request = const httplib::Request&;
    using Session = const ServiceSession&;
    using Service = BusinessService&;
    Route("/api/login", kOpen, [this](Request req, const Fields& f, Session, Service svc, std::string&) -> json {
        // Comes on top of the address limit in Route, and before Login, so an attempt over the
        // limit never gets its password checked.
        Limit(loginRate, req.remote_addr, "登录尝试过于频繁");
        std::optional<ServiceSession> s = svc.Login(f.Text("code"), f.Text("password"));
        if (!s) throw Refusal{401, "操作员代码或密码不正确"};
        const std::string token = svc.OpenSession(*s, Seconds(), sessionLimits);
        return {{"token", token}, {"operator", OperatorJson(*s)}};
    });
    Route("/api/logout", kSession, [](Request, const Fields&, Session s, Service svc, std::string&) -> json {
        // The route needs a live session, so logging out a second time with the same token answers
        // 401.
        svc.EndSession(s.Token);
        return json::object();
    });
    Route("/api/call", kSession,
          [this](Request req, const Fields& f, Session s, Service svc, std::string& what) -> json {
              ServiceAnswer a = svc.Call(s, f.Text("method"), f.Text("params"));
              // A negative status is the service's own refusal: it still answers HTTP 200 with the
              // error in the body, and so has to be logged here.
              if (a.Status < 0) Log(req, 200, what + " status " + std::to_string(a.Status), a.Error);
              return AnswerJson(a);
          });
    Route("/api/account-sets", kSession, [](Request, const Fields& f, Session s, Service svc, std::string&) -> json {
        json out = json::array();
        for (const AccountSetInfo& a : svc.AccountSets(s, f.OptionalText("type")))
            out.push_back({{"code", a.Code}, {"name", a.Name}, {"type", a.Type}, {"rights", a.Rights}});
        return {{"value", out}};
    });
    Route("/api/account-set-rights", kSession,
          [](Request, const Fields& f, Session s, Service svc, std::string&) -> json {
              return {{"value", svc.AccountSetRights(s, f.Integer("accountSet"))}};
          });
    Route("/api/function-rights", kSession,
          [](Request, const Fields& f, Session s, Service svc, std::string&) -> json {
              return {{"value", svc.FunctionRights(s, f.Text("function"))}};
          });
    Route("/api/dictionary", kSession, [](Request, const Fields& f, Session s, Service svc, std::string&) -> json {
        json out = json::array();
        for (const DictionaryEntry& e : svc.Dictionary(s, f.Text("name")))
            out.push_back({{"key", e.Key}, {"label", e.Label}});
        return {{"value", out}};
    });
    Route("/api/is-administrator", kSession, [](Request, const Fields&, Session s, Service svc, std::string&) -> json {
        return {{"value", svc.IsAdministrator(s)}};
    });
    Route("/api/database-date", kOpen, [](Request, const Fields&, Session, Service svc, std::string&) -> json {
        return {{"value", svc.DatabaseDate().Value}};
    });
    Route("/api/needs-administrator", kOpen, [](Request, const Fields&, Session, Service svc, std::string&) -> json {
        return {{"value", svc.NeedsAdministrator()}};
    });
    Route("/api/has-enabled-administrator", kOpen,
          [](Request, const Fields&, Session, Service svc, std::string&) -> json {
              return {{"value", svc.HasEnabledAdministrator()}};
          });
    Route("/api/create-first-administrator", kOpen,
          [this](Request req, const Fields& f, Session, Service svc, std::string&) -> json {
              // Shares its bucket with /api/login: attempts at either use up the same allowance
              // for the address.
              Limit(loginRate, req.remote_addr, "登录尝试过于频繁");
              ServiceAnswer a = svc.CreateFirstAdministrator(f.Text("code"), f.Text("name"), f.Text("password"));
              if (a.Status < 0) Log(req, 200, "status " + std::to_string(a.Status), a.Error);
              return {{"status", a.Status}, {"error", a.Error}};
          });

    // What the library answers itself (a body over the limit, an unknown path, a malformed request)
    // gets a reason too.
    server->set_error_handler(
        httplib::Server::HandlerWithResponse([this](const httplib::Request& req, httplib::Response& res) {
            // The library calls this for Route's refusals as well; those already have a body and
            // were logged by Refuse, so they are left as they are.
            if (!res.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
            const std::string message =
                res.status == 413 ? "请求超过 " + std::to_string(options.MaxRequestBytes) + " 字节的上限"
                : res.status == 404 ? "没有这个接口：" + req.path.substr(0, 64)
                                    : "请求无法处理（HTTP " + std::to_string(res.status) + "）";
            res.set_content(json{{"error", message}}.dump(), kJson);
            Log(req, res.status, "", message);
            return httplib::Server::HandlerResponse::Handled;
        }));
}

ServiceServer::ServiceServer(ServiceServerOptions options, StoreOpener open)
    : impl_(std::make_unique<Impl>(std::move(options), std::move(open))) {}

ServiceServer::~ServiceServer() {
    // A std::thread destroyed while joinable ends the process, so the listener is joined before
    // the members go.
    Stop();
}

int ServiceServer::Start() {
    Impl& m = *impl_;
    if (m.server) return m.port;
    const ServiceServerOptions& o = m.options;
    // Either setting alone asks for TLS, so a half-made configuration is an error and never falls
    // back to plain text.
    const bool tls = !o.Certificate.empty() || !o.Key.empty();
    if (tls && (o.Certificate.empty() || o.Key.empty()))
        throw Exception("TLS 需要同时配置证书（Certificate）和私钥（Key）");
    if (!tls && !o.Insecure && !IsLoopbackAddress(o.Address))
        throw Exception("未配置 TLS 证书时只在本机地址上服务；在 " + o.Address +
                        " 上以明文服务需要 --insecure（口令和会话令牌将不加密地经过网络）");
    // Filled on the first Start and reused after a Stop. At least one object is needed, or With
    // would wait for ever.
    if (m.pool.Empty())
        for (int i = 0; i < std::max(1, o.Workers); ++i) m.pool.Add(m.open());
    GuardLimits limits;
    limits.HeaderTimeout = o.HeaderTimeout;
    limits.BodyTimeout = o.BodyTimeout;
    limits.AnswerTimeout = o.AnswerTimeout;
    limits.IdleTimeout = o.IdleTimeout;
    limits.IoTimeout = o.IoTimeout;
    limits.Connections = std::max(1, o.Connections);
    limits.Waiting = std::max(0, o.ConnectionsWaiting);
    // Such a connection never reaches Route, so there is no path or method to log, just the
    // address.
    limits.OnRefused = [&m](const std::string& address) {
        m.LogLine("503 connection " + address + " " + GuardLimits().BusyMessage);
    };
    std::unique_ptr<httplib::Server> server = MakeGuardedServer(limits, o.Certificate, o.Key);
    if (!server) throw Exception("无法载入 TLS 证书或私钥：" + o.Certificate + "，" + o.Key);
    server->set_tcp_nodelay(true);  // an answer goes out whole at once, not after the peer's delayed ack
    server->set_payload_max_length(o.MaxRequestBytes);
    // An idle connection ends at IdleTimeout anyway: a shell's calls may all share one.
    server->set_keep_alive_max_count(1000);
    // Stored only once the certificate has loaded, and before Routes, which registers through
    // m.server.
    m.server = std::move(server);
    m.Routes();
    // Started again, the server listens where its clients know it.
    const int want = m.port > 0 ? m.port : o.Port;
    // Both ways of binding are brought to one form, the port or -1, for the check below.
    int port = want == 0 ? m.server->bind_to_any_port(o.Address)
                         : (m.server->bind_to_port(o.Address, want) ? want : -1);
    if (port <= 0) {
        // Without this the next Start would take the unbound server for a running one and return
        // early.
        m.server.reset();
        throw Exception("无法在 " + o.Address + ":" + std::to_string(want) + " 上监听");
    }
    m.port = port;
    m.tls = tls;
    // The port is bound before the thread starts, so a bind failure is thrown to the caller and
    // not lost in the thread. The captured pointer stays good because Stop joins before it resets
    // the server.
    m.thread = std::thread([server = m.server.get()] { server->listen_after_bind(); });
    return port;
}

// The order matters: stop makes the listener return, join waits for it, and only then may the
// server it runs on be destroyed. Calling it again, or before Start, does nothing.
void ServiceServer::Stop() {
    Impl& m = *impl_;
    if (!m.server) return;
    m.server->stop();
    if (m.thread.joinable()) m.thread.join();
    m.server.reset();
}

int ServiceServer::Port() const {
    return impl_->port;
}

bool ServiceServer::Tls() const {
    // Tells the mode of the last successful Start; false before the first, and unchanged by Stop.
    return impl_->tls;
}
