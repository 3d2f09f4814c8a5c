#include "client/RemoteService.h"

#include <httplib.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>

#include "base/Exceptions.h"

using nlohmann::json;

namespace {

using SteadyClock = std::chrono::steady_clock;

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

// Why a connect failed (its errno), as the operator reads it.
std::string ConnectReason(int error) {
    switch (error) {
        case ECONNREFUSED:
            return TransportReason(httplib::Error::Connection);
        case ETIMEDOUT:
            return TransportReason(httplib::Error::ConnectionTimeout);
        case EHOSTUNREACH:
        case ENETUNREACH:
        case EHOSTDOWN:
        case ENETDOWN:
            return "没有到服务器的网络路由";
        default:
            return std::string("无法建立连接：") + std::strerror(error);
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

// Waits for events on sock until `until`; false when it passed first.
bool PollUntil(int sock, short events, SteadyClock::time_point until) {
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - SteadyClock::now()).count();
        if (left <= 0) return false;
        pollfd p{sock, events, 0};
        const int n = ::poll(&p, 1, static_cast<int>(std::min<long long>(left, INT_MAX)));
        if (n > 0) return true;
        if (n == 0 || errno != EINTR) return false;
    }
}

// A socket connected to host:port within timeoutMs, its addresses tried in turn, each prepared before
// it connects; otherwise -1, with the cause for the operator in `failure` and timedOut set when the
// time ran out.
int ConnectTo(const std::string& host, int port, int timeoutMs, const std::function<void(int)>& prepare,
              std::string& failure, bool& timedOut) {
    timedOut = false;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0 || !found) {
        failure = "无法解析服务器名称";
        return -1;
    }
    const auto until = SteadyClock::now() + std::chrono::milliseconds(timeoutMs);
    int error = ECONNREFUSED;
    int sock = -1;
    for (addrinfo* a = found; a && sock < 0; a = a->ai_next) {
        const int s = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
        if (s < 0) {
            error = errno;
            continue;
        }
        prepare(s);
        int result = ::connect(s, a->ai_addr, a->ai_addrlen) == 0 ? 0 : errno;
        if (result == EINPROGRESS) {
            if (!PollUntil(s, POLLOUT, until)) {
                ::close(s);
                timedOut = true;
                break;
            }
            socklen_t len = sizeof result;
            if (::getsockopt(s, SOL_SOCKET, SO_ERROR, &result, &len) != 0) result = errno;
        }
        if (result == 0) {
            ::fcntl(s, F_SETFL, ::fcntl(s, F_GETFL, 0) & ~O_NONBLOCK);
            sock = s;
        } else {
            error = result;
            ::close(s);
        }
    }
    ::freeaddrinfo(found);
    if (sock < 0) failure = timedOut ? TransportReason(httplib::Error::ConnectionTimeout) : ConnectReason(error);
    return sock;
}

// The seconds of "Keep-Alive: timeout=N, ..." in milliseconds; -1 without it.
long long KeepAliveMs(const std::string& header) {
    const auto at = header.find("timeout=");
    if (at == std::string::npos) return -1;
    const char* digits = header.c_str() + at + 8;
    char* end = nullptr;
    errno = 0;
    const long long seconds = std::strtoll(digits, &end, 10);
    if (end == digits || errno != 0 || seconds < 0 || seconds > 86400) return -1;
    return seconds * 1000;
}

// What RemoteService needs of the library's client beyond what it offers: a connect that tells why it
// failed, and a look at the kept connection before a request goes out on it.
class KeptConnection {
  public:
    virtual ~KeptConnection() = default;
    virtual httplib::ClientImpl& Http() = 0;
    // Closes the kept connection when the server has closed it, or when `stale` (the server is about
    // to), so that the request that follows goes out on a new one. An idle connection has nothing
    // to read: a close (TCP's or TLS's) or a reset is all that can be waiting on it.
    virtual void Freshen(bool stale) = 0;
    // Why a connect failed, set by the connect (the caller clears it before a request).
    std::string ConnectFailure;
};

template <class Base>
class Connection final : public Base, public KeptConnection {
  public:
    explicit Connection(const RemoteServiceOptions& o) : Base(o.Address, o.Port), options_(o) {}
    httplib::ClientImpl& Http() override { return *this; }
    void Freshen(bool stale) override {
        if (!this->socket_.is_open()) return;
        pollfd p{this->socket_.sock, POLLIN, 0};
        if (stale || ::poll(&p, 1, 0) != 0) this->stop();
    }

  private:
    // The library's connect, made by hand for the cause of a failure (its errno).
    bool create_and_connect_socket(httplib::ClientImpl::Socket& socket, httplib::Error& error) override {
        if (!this->is_valid()) {
            error = httplib::Error::SSLConnection;
            return false;
        }
        bool timedOut = false;
        const int sock = ConnectTo(
            options_.Address, options_.Port, options_.ConnectTimeoutMs,
            [this](int s) {
                const int yes = 1;
                ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
                if (options_.LinkTimeoutMs > 0) WatchLink(s, options_.LinkTimeoutMs);
            },
            ConnectFailure, timedOut);
        if (sock < 0) {
            error = timedOut ? httplib::Error::ConnectionTimeout : httplib::Error::Connection;
            return false;
        }
        // As the library's own connect leaves it: blocking, each read and write bounded.
        const timeval io{options_.ReadTimeoutMs / 1000, (options_.ReadTimeoutMs % 1000) * 1000};
        ::setsockopt(sock, SOL_SOCKET, SO_RCVTIMEO, &io, sizeof io);
        ::setsockopt(sock, SOL_SOCKET, SO_SNDTIMEO, &io, sizeof io);
        socket.sock = sock;
        return true;
    }

    RemoteServiceOptions options_;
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
// A kept connection is given up this long (at most half the time) before the server's announced idle
// limit: the server counts from the moment it sent its answer, and a request must be there before it
// stops waiting.
constexpr long long kIdleMarginMs = 1000;

struct RemoteService::Impl {
    RemoteServiceOptions options;
    std::mutex mutex;  // the library's client keeps one connection
    std::unique_ptr<KeptConnection> connection;
    httplib::ClientImpl* client = nullptr;
    // When the kept connection's last answer came, and how long the server keeps it idle (-1: unknown).
    SteadyClock::time_point lastAnswer;
    long long keepAliveMs = -1;

    ~Impl() {
        PipeSignalBlocked quiet;  // the TLS close notice on a dead connection
        connection.reset();
    }

    explicit Impl(RemoteServiceOptions o) : options(std::move(o)) {
        if (options.Tls) {
            auto ssl = std::make_unique<Connection<httplib::SSLClient>>(options);
            if (!options.CaFile.empty()) ssl->set_ca_cert_path(options.CaFile.c_str());
            ssl->enable_server_certificate_verification(true);
            connection = std::move(ssl);
        } else {
            connection = std::make_unique<Connection<httplib::ClientImpl>>(options);
        }
        client = &connection->Http();
        client->set_connection_timeout(options.ConnectTimeoutMs / 1000,
                                       (options.ConnectTimeoutMs % 1000) * 1000);
        client->set_read_timeout(options.ReadTimeoutMs / 1000, (options.ReadTimeoutMs % 1000) * 1000);
        client->set_write_timeout(options.ReadTimeoutMs / 1000, (options.ReadTimeoutMs % 1000) * 1000);
        client->set_keep_alive(true);
    }

    std::string Where() const { return options.Address + ":" + std::to_string(options.Port); }

    std::string Unreachable(const std::string& reason) const {
        return "无法连接业务服务 " + Where() + "（" + reason + "），请检查网络或联系系统管理员";
    }

    // Whether the kept connection has been idle for about as long as the server keeps one.
    bool Stale() const {
        if (keepAliveMs < 0) return false;
        const long long margin = std::min(kIdleMarginMs, keepAliveMs / 2);
        return SteadyClock::now() - lastAnswer >= std::chrono::milliseconds(keepAliveMs - margin);
    }

    // One request. A kept connection that the server has closed, or is about to close, is not used. A
    // request that got no answer is sent once more when that failure came at once (never after a
    // timeout), and either it was not written (no connection, or a failed write: the server cannot
    // have taken it) or it is safe to repeat (a read, a log-in). A change that may have reached the
    // server is never sent again: its answer alone may have been lost.
    Outcome Post(const char* path, const json& body, const std::string& token, bool safe) {
        const std::string text = body.dump();
        httplib::Headers headers;
        if (!token.empty()) headers.emplace("Authorization", "Bearer " + token);
        Outcome out;
        for (int attempt = 0; attempt < 2; ++attempt) {
            const auto started = SteadyClock::now();
            std::unique_lock lock(mutex);
            std::string connectFailure;
            httplib::Result r = [&] {
                PipeSignalBlocked quiet;
                connection->Freshen(Stale());
                connection->ConnectFailure.clear();
                httplib::Result result = client->Post(path, headers, text, "application/json");
                connectFailure = connection->ConnectFailure;
                return result;
            }();
            if (r) {
                lastAnswer = SteadyClock::now();
                keepAliveMs = KeepAliveMs(r->get_header_value("Keep-Alive"));
            }
            lock.unlock();
            if (!r) {
                const httplib::Error e = r.error();
                const bool connecting = e == httplib::Error::Connection || e == httplib::Error::ConnectionTimeout;
                out.Reason = connecting && !connectFailure.empty() ? connectFailure : TransportReason(e);
                const bool unsent = connecting || e == httplib::Error::Write;
                if (!(safe || unsent) || SteadyClock::now() - started > kQuickFailure) break;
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
