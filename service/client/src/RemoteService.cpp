#include "client/RemoteService.h"

#include <httplib.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>

#include "base/Exceptions.h"

using nlohmann::json;

namespace {

// Why a request got no answer, as the operator reads it.
std::string TransportReason(httplib::Error e) {
    switch (e) {
        case httplib::Error::Connection:
            return "连接被拒绝或已断开";
        case httplib::Error::ConnectionTimeout:
            return "连接超时";
        case httplib::Error::Read:
            return "读取应答失败或超时";
        case httplib::Error::Write:
            return "发送请求失败";
        case httplib::Error::SSLConnection:
            return "TLS 连接失败";
        case httplib::Error::SSLLoadingCerts:
            return "无法载入 CA 证书";
        case httplib::Error::SSLServerVerification:
            return "服务器证书校验失败";
        default:
            return "网络错误（" + httplib::to_string(e) + "）";
    }
}

// A silent peer ends the connection after linkMs: keep-alive probes go out while a call waits for its
// answer (about three in linkMs), and the kernel gives the connection up once nothing it sent, request
// or probe, has been acknowledged for linkMs.
void WatchLink(int sock, int linkMs) {
    const int probe = std::max(1, linkMs / 3000);  // seconds
    const int yes = 1, count = 3;
    const unsigned timeout = static_cast<unsigned>(linkMs);
    setsockopt(sock, SOL_SOCKET, SO_KEEPALIVE, &yes, sizeof yes);
    setsockopt(sock, IPPROTO_TCP, TCP_KEEPIDLE, &probe, sizeof probe);
    setsockopt(sock, IPPROTO_TCP, TCP_KEEPINTVL, &probe, sizeof probe);
    setsockopt(sock, IPPROTO_TCP, TCP_KEEPCNT, &count, sizeof count);
    setsockopt(sock, IPPROTO_TCP, TCP_USER_TIMEOUT, &timeout, sizeof timeout);
}

// A write on a connection the peer has dropped raises SIGPIPE, which ends the process unless it is
// handled; the TLS library writes without MSG_NOSIGNAL (its close notice after a lost link among
// others). While one lives, its thread blocks the signal; at its end a SIGPIPE raised meanwhile is
// taken back, the write itself having failed with EPIPE.
class PipeSignalBlocked {
  public:
    PipeSignalBlocked() {
        sigemptyset(&pipe_);
        sigaddset(&pipe_, SIGPIPE);
        sigset_t pending;
        sigemptyset(&pending);
        wasPending_ = sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1;
        blocked_ = pthread_sigmask(SIG_BLOCK, &pipe_, &old_) == 0;
    }
    ~PipeSignalBlocked() {
        if (!blocked_) return;
        if (!wasPending_) {
            const timespec none{0, 0};
            while (sigtimedwait(&pipe_, nullptr, &none) == SIGPIPE) {
            }
        }
        pthread_sigmask(SIG_SETMASK, &old_, nullptr);
    }
    PipeSignalBlocked(const PipeSignalBlocked&) = delete;
    PipeSignalBlocked& operator=(const PipeSignalBlocked&) = delete;

  private:
    sigset_t pipe_, old_;
    bool wasPending_ = false, blocked_ = false;
};

// The outcome of one request: an answer with its status and body, or none (Reason says why).
struct Outcome {
    bool Answered = false;
    int Status = 0;
    json Body;
    std::string Reason;
};

}  // namespace

constexpr std::chrono::milliseconds kQuickFailure{1000};

struct RemoteService::Impl {
    RemoteServiceOptions options;
    std::mutex mutex;  // the library's client keeps one connection
    std::unique_ptr<httplib::ClientImpl> client;

    ~Impl() {
        PipeSignalBlocked quiet;  // the TLS close notice on a dead connection
        client.reset();
    }

    explicit Impl(RemoteServiceOptions o) : options(std::move(o)) {
        if (options.Tls) {
            auto ssl = std::make_unique<httplib::SSLClient>(options.Address, options.Port);
            if (!options.CaFile.empty()) ssl->set_ca_cert_path(options.CaFile.c_str());
            ssl->enable_server_certificate_verification(true);
            client = std::move(ssl);
        } else {
            client = std::make_unique<httplib::ClientImpl>(options.Address, options.Port);
        }
        client->set_connection_timeout(options.ConnectTimeoutMs / 1000,
                                       (options.ConnectTimeoutMs % 1000) * 1000);
        client->set_read_timeout(options.ReadTimeoutMs / 1000, (options.ReadTimeoutMs % 1000) * 1000);
        client->set_write_timeout(options.ReadTimeoutMs / 1000, (options.ReadTimeoutMs % 1000) * 1000);
        client->set_keep_alive(true);
        client->set_tcp_nodelay(true);
        if (options.LinkTimeoutMs > 0)
            client->set_socket_options([ms = options.LinkTimeoutMs](socket_t sock) { WatchLink(sock, ms); });
    }

    std::string Where() const { return options.Address + ":" + std::to_string(options.Port); }

    std::string Unreachable(const std::string& reason) const {
        return "无法连接业务服务 " + Where() + "（" + reason + "），请检查网络或联系系统管理员";
    }

    // One request; a safe one is sent once more when the first got no answer.
    Outcome Post(const char* path, const json& body, const std::string& token, bool safe) {
        const std::string text = body.dump();
        httplib::Headers headers;
        if (!token.empty()) headers.emplace("Authorization", "Bearer " + token);
        Outcome out;
        for (int attempt = 0; attempt < (safe ? 2 : 1); ++attempt) {
            const auto started = std::chrono::steady_clock::now();
            std::unique_lock lock(mutex);
            httplib::Result r = [&] {
                PipeSignalBlocked quiet;
                return client->Post(path, headers, text, "application/json");
            }();
            lock.unlock();
            if (!r) {
                out.Reason = TransportReason(r.error());
                // A connection that failed at once (one the server had closed, a refused connect) is
                // worth one more try; one that ran into a timeout would only make the operator wait twice.
                if (std::chrono::steady_clock::now() - started > kQuickFailure) break;
                continue;
            }
            out.Answered = true;
            out.Status = r->status;
            out.Body = json::parse(r->body, nullptr, false);
            return out;
        }
        return out;
    }

    // The answer's body when the server took the call; otherwise the reason, for the operator.
    json Take(const Outcome& o) const {
        if (!o.Answered) throw Exception(Unreachable(o.Reason));
        if (o.Status == 200 && o.Body.is_object()) return o.Body;
        throw Exception(Refused(o));
    }

    static std::string Refused(const Outcome& o) {
        if (o.Body.is_object() && o.Body.contains("error") && o.Body["error"].is_string())
            return o.Body["error"].get<std::string>();
        return "业务服务拒绝了请求（HTTP " + std::to_string(o.Status) + "）";
    }

    json Value(const char* path, const json& body, const std::string& token) {
        json answer = Take(Post(path, body, token, true));
        if (!answer.contains("value")) throw Exception("业务服务的应答不完整：" + std::string(path));
        return answer["value"];
    }
};

RemoteService::RemoteService(RemoteServiceOptions options)
    : impl_(std::make_unique<Impl>(std::move(options))) {}
RemoteService::~RemoteService() = default;

std::string RemoteService::Where() const {
    return impl_->Where();
}

ServiceAnswer RemoteService::Call(const ServiceSession& session, std::string_view method,
                                  std::string_view paramsUtf8) {
    if (!IsValidUtf8(method) || !IsValidUtf8(paramsUtf8))
        return ServiceAnswer{-1, Variant(), "参数文本不是有效的UTF-8编码"};
    const json body = {{"method", std::string(method)}, {"params", std::string(paramsUtf8)}};
    Outcome o = impl_->Post("/api/call", body, session.Token, IsReadOnlyMethod(method));
    if (!o.Answered) return ServiceAnswer{-1, Variant(), impl_->Unreachable(o.Reason)};
    const json& b = o.Body;
    if (o.Status != 200 || !b.is_object() || !b.contains("status") || !b["status"].is_number_integer())
        return ServiceAnswer{-1, Variant(), Impl::Refused(o)};
    ServiceAnswer a;
    a.Status = b["status"].get<int>();
    if (b.contains("result") && b["result"].is_string()) a.Result = Variant(b["result"].get<std::string>());
    if (b.contains("error") && b["error"].is_string()) a.Error = b["error"].get<std::string>();
    return a;
}

std::optional<ServiceSession> RemoteService::Login(const String& code, const String& password) {
    Outcome o = impl_->Post("/api/login", {{"code", code}, {"password", password}}, {}, true);
    if (o.Answered && o.Status == 401) return std::nullopt;
    json b = impl_->Take(o);
    try {
        const json& op = b.at("operator");
        ServiceSession s;
        s.OperatorId = op.at("id").get<std::int64_t>();
        s.OperatorCode = op.at("code").get<std::string>();
        s.OperatorName = op.at("name").get<std::string>();
        s.Token = b.at("token").get<std::string>();
        return s;
    } catch (const json::exception&) {
        throw Exception("业务服务的登录应答不完整");
    }
}

void RemoteService::Logout(const ServiceSession& session) {
    if (session.Token.empty()) return;
    Outcome o = impl_->Post("/api/logout", json::object(), session.Token, false);
    // An ended or expired session is as good as logged out.
    if (o.Answered && o.Status == 401) return;
    impl_->Take(o);
}

std::vector<AccountSetInfo> RemoteService::AccountSets(const ServiceSession& session, const String& type) {
    json v = impl_->Value("/api/account-sets", {{"type", type}}, session.Token);
    std::vector<AccountSetInfo> out;
    try {
        for (const json& a : v)
            out.push_back({a.at("code").get<std::int64_t>(), a.at("name").get<std::string>(),
                           a.at("type").get<std::string>(), a.at("rights").get<int>()});
    } catch (const json::exception&) {
        throw Exception("业务服务的账套应答不完整");
    }
    return out;
}

int RemoteService::AccountSetRights(const ServiceSession& session, std::int64_t accountSet) {
    json v = impl_->Value("/api/account-set-rights", {{"accountSet", accountSet}}, session.Token);
    if (!v.is_number_integer()) throw Exception("业务服务的权限应答不完整");
    return v.get<int>();
}

int RemoteService::FunctionRights(const ServiceSession& session, const String& function) {
    json v = impl_->Value("/api/function-rights", {{"function", function}}, session.Token);
    if (!v.is_number_integer()) throw Exception("业务服务的权限应答不完整");
    return v.get<int>();
}

std::vector<DictionaryEntry> RemoteService::Dictionary(const ServiceSession& session, const String& name) {
    json v = impl_->Value("/api/dictionary", {{"name", name}}, session.Token);
    std::vector<DictionaryEntry> out;
    try {
        for (const json& e : v)
            out.push_back({e.at("key").get<std::string>(), e.at("label").get<std::string>()});
    } catch (const json::exception&) {
        throw Exception("业务服务的字典应答不完整");
    }
    return out;
}

TDateTime RemoteService::DatabaseDate() {
    json v = impl_->Value("/api/database-date", json::object(), {});
    if (!v.is_number()) throw Exception("业务服务的日期应答不完整");
    return TDateTime(v.get<double>());
}

bool RemoteService::NeedsAdministrator() {
    json v = impl_->Value("/api/needs-administrator", json::object(), {});
    return v.is_boolean() && v.get<bool>();
}

ServiceAnswer RemoteService::CreateFirstAdministrator(const String& code, const String& name,
                                                      const String& password) {
    Outcome o = impl_->Post("/api/create-first-administrator",
                            {{"code", code}, {"name", name}, {"password", password}}, {}, false);
    if (!o.Answered) return ServiceAnswer{-1, Variant(), impl_->Unreachable(o.Reason)};
    const json& b = o.Body;
    if (o.Status != 200 || !b.is_object() || !b.contains("status") || !b["status"].is_number_integer())
        return ServiceAnswer{-1, Variant(), Impl::Refused(o)};
    return ServiceAnswer{b["status"].get<int>(), Variant(), b.value("error", std::string())};
}

bool RemoteService::IsAdministrator(const ServiceSession& session) {
    json v = impl_->Value("/api/is-administrator", json::object(), session.Token);
    return v.is_boolean() && v.get<bool>();
}

bool RemoteService::HasEnabledAdministrator() {
    json v = impl_->Value("/api/has-enabled-administrator", json::object(), {});
    return v.is_boolean() && v.get<bool>();
}
