#include "http/GuardedServer.h"

#include <nlohmann/json.hpp>
#include <openssl/err.h>
#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// A refusal waits this long at most for a TLS handshake and for the client to read it.
constexpr milliseconds kRefusalTime{1000};
// Refusals waiting for the refusing thread; beyond them a connection is closed at once.
constexpr std::size_t kRefusalsWaiting = 64;

// Waits for events on sock until `until`; false when it passed first.
bool PollUntil(int sock, short events, Clock::time_point until) {
    for (;;) {
        const auto left = std::chrono::ceil<milliseconds>(until - Clock::now()).count();
        if (left <= 0) return false;
        pollfd p{sock, events, 0};
        const int n = ::poll(&p, 1, static_cast<int>(std::min<long long>(left, INT_MAX)));
        if (n > 0) return true;  // an error or hang-up too: the next read or write reports it
        if (n == 0 || errno != EINTR) return false;
    }
}

void AddressOf(int sock, bool peer, std::string& ip, int& port) {
    sockaddr_storage a{};
    socklen_t len = sizeof a;
    if ((peer ? ::getpeername(sock, reinterpret_cast<sockaddr*>(&a), &len)
              : ::getsockname(sock, reinterpret_cast<sockaddr*>(&a), &len)) != 0)
        return;
    char text[INET6_ADDRSTRLEN] = {};
    if (a.ss_family == AF_INET) {
        auto* v4 = reinterpret_cast<sockaddr_in*>(&a);
        ::inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text);
        port = ntohs(v4->sin_port);
    } else if (a.ss_family == AF_INET6) {
        auto* v6 = reinterpret_cast<sockaddr_in6*>(&a);
        ::inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text);
        port = ntohs(v6->sin6_port);
    }
    ip = text;
}

void SetNonBlocking(int sock) {
    const int flags = ::fcntl(sock, F_GETFL, 0);
    if (flags >= 0) ::fcntl(sock, F_SETFL, flags | O_NONBLOCK);
}

short WantOf(int sslError) {
    return sslError == SSL_ERROR_WANT_READ ? POLLIN : sslError == SSL_ERROR_WANT_WRITE ? POLLOUT : 0;
}

// One connection's stream: the (non-blocking) socket itself, or TLS over it. Reads wait no longer
// than the read deadline the server sets (for the headers, then for the body); writes no longer than
// the answer's deadline, which starts with the first write after a read; each at most ioTimeout.
class GuardedStream final : public httplib::Stream {
  public:
    GuardedStream(int sock, SSL* ssl, milliseconds ioTimeout, milliseconds answerTimeout)
        : sock_(sock), ssl_(ssl), io_(ioTimeout), answer_(answerTimeout) {}
    ~GuardedStream() override {
        Finish();
        if (ssl_) SSL_free(ssl_);
    }
    GuardedStream(const GuardedStream&) = delete;
    GuardedStream& operator=(const GuardedStream&) = delete;

    void SetReadDeadline(Clock::time_point deadline) {
        readDeadline_ = deadline;
        writing_ = timedOut_ = false;
    }

    // The TLS handshake, by the read deadline.
    bool Handshake() {
        for (;;) {
            ERR_clear_error();
            const int r = SSL_accept(ssl_);
            if (r == 1) return handshaken_ = true;
            const short want = WantOf(SSL_get_error(ssl_, r));
            if (!want || !PollUntil(sock_, want, readDeadline_)) return false;
        }
    }

    // Waits for the next request's first byte until the read deadline, looking at stop every slice.
    bool WaitForRequest(const std::function<bool()>& stop) {
        while (!stop()) {
            if (Buffered()) return true;
            if (PollUntil(sock_, POLLIN, std::min(Clock::now() + milliseconds(100), readDeadline_))) return true;
            if (Clock::now() >= readDeadline_) return false;
        }
        return false;
    }

    // Ends the sending half: a TLS close, then the socket's.
    void Finish() {
        if (finished_) return;
        finished_ = true;
        if (ssl_ && handshaken_) {
            ERR_clear_error();
            SSL_shutdown(ssl_);
        }
        ::shutdown(sock_, SHUT_WR);
    }

    // Whether a read has waited past the read deadline.
    bool TimedOut() const { return timedOut_; }

    bool is_readable() const override { return Buffered() || Wait(POLLIN, ReadUntil()); }
    bool is_writable() const override { return PollUntil(sock_, POLLOUT, WriteUntil()); }
    ssize_t read(char* ptr, size_t size) override {
        if (size == 0) return 0;
        if (off_ < len_) return TakeBuffered(ptr, size);
        if (size >= sizeof buf_) return Transfer(true, ptr, size);
        const ssize_t got = Transfer(true, buf_, sizeof buf_);
        if (got <= 0) return got;
        off_ = 0;
        len_ = static_cast<std::size_t>(got);
        return TakeBuffered(ptr, size);
    }
    ssize_t write(const char* ptr, size_t size) override { return Transfer(false, const_cast<char*>(ptr), size); }
    void get_remote_ip_and_port(std::string& ip, int& port) const override { AddressOf(sock_, true, ip, port); }
    void get_local_ip_and_port(std::string& ip, int& port) const override { AddressOf(sock_, false, ip, port); }
    socket_t socket() const override { return sock_; }

  private:
    bool Buffered() const { return off_ < len_ || (ssl_ && SSL_pending(ssl_) > 0); }
    Clock::time_point ReadUntil() const { return std::min(Clock::now() + io_, readDeadline_); }
    Clock::time_point WriteUntil() const {
        const auto now = Clock::now();
        if (!writing_) {
            writing_ = true;
            writeDeadline_ = now + answer_;
        }
        return std::min(now + io_, writeDeadline_);
    }

    // One read or write, waiting for the socket until the deadline; -1 when it passed or failed.
    ssize_t Transfer(bool reading, char* ptr, size_t size) {
        const Clock::time_point until = reading ? ReadUntil() : WriteUntil();
        for (;;) {
            short want = 0;
            if (ssl_) {
                ERR_clear_error();
                const int len = static_cast<int>(std::min<size_t>(size, INT_MAX));
                const int r = reading ? SSL_read(ssl_, ptr, len) : SSL_write(ssl_, ptr, len);
                if (r > 0) return r;
                const int e = SSL_get_error(ssl_, r);
                if (reading && e == SSL_ERROR_ZERO_RETURN) return 0;
                want = WantOf(e);
            } else {
                const ssize_t n = reading ? ::recv(sock_, ptr, size, 0) : ::send(sock_, ptr, size, MSG_NOSIGNAL);
                if (n >= 0) return n;
                if (errno == EINTR) continue;
                if (errno == EAGAIN || errno == EWOULDBLOCK) want = reading ? POLLIN : POLLOUT;
            }
            if (!want || !Wait(want, until)) return -1;
        }
    }
    bool Wait(short events, Clock::time_point until) const {
        if (PollUntil(sock_, events, until)) return true;
        if (events == POLLIN && Clock::now() >= readDeadline_) timedOut_ = true;
        return false;
    }
    ssize_t TakeBuffered(char* ptr, size_t size) {
        const std::size_t n = std::min(size, len_ - off_);
        std::memcpy(ptr, buf_ + off_, n);
        off_ += n;
        return static_cast<ssize_t>(n);
    }

    int sock_;
    SSL* ssl_;
    milliseconds io_, answer_;
    bool handshaken_ = false, finished_ = false;
    Clock::time_point readDeadline_ = Clock::time_point::max();
    mutable bool writing_ = false, timedOut_ = false;
    mutable Clock::time_point writeDeadline_;
    char buf_[4096];
    std::size_t off_ = 0, len_ = 0;
};

// A TLS session on the socket when the server speaks TLS; false when it cannot be made.
bool NewTls(SSL_CTX* ctx, int sock, SSL*& ssl) {
    ssl = nullptr;
    if (!ctx) return true;
    ssl = SSL_new(ctx);
    if (ssl && SSL_set_fd(ssl, sock) == 1) return true;
    if (ssl) SSL_free(ssl);
    ssl = nullptr;
    return false;
}

using Process = std::function<bool(httplib::Stream&, bool, bool&, const std::function<void(httplib::Request&)>&)>;

// Serves one connection's requests to its end, then closes it.
void ServeConnection(int sock, SSL_CTX* ctx, const GuardLimits& limits, const std::atomic<socket_t>& listening,
                     std::size_t keepAliveMax, const Process& process) {
    SetNonBlocking(sock);
    SSL* ssl = nullptr;
    if (NewTls(ctx, sock, ssl)) {
        GuardedStream strm(sock, ssl, limits.IoTimeout, limits.AnswerTimeout);
        strm.SetReadDeadline(Clock::now() + limits.HeaderTimeout);
        if (!ssl || strm.Handshake()) {
            const bool idleLimit = limits.IdleTimeout.count() > 0;
            for (std::size_t left = keepAliveMax; left > 0; --left) {
                const bool kept = left != keepAliveMax;
                if (kept) strm.SetReadDeadline(Clock::now() + (idleLimit ? limits.IdleTimeout : limits.HeaderTimeout));
                if (!strm.WaitForRequest([&listening] { return listening == INVALID_SOCKET; })) break;
                if (kept && idleLimit) strm.SetReadDeadline(Clock::now() + limits.HeaderTimeout);
                bool closed = false, parsed = false;
                // Called once the headers are in: the body has a deadline of its own.
                const bool ok = process(strm, left == 1, closed, [&](httplib::Request&) {
                    parsed = true;
                    strm.SetReadDeadline(Clock::now() + limits.BodyTimeout);
                });
                // A request cut at its deadline or unreadable is answered 400 by the library, which
                // would then read on; what follows on the connection is no request either.
                if (!ok || closed || !parsed || strm.TimedOut()) break;
            }
        }
    }
    ::shutdown(sock, SHUT_RDWR);
    ::close(sock);
}

// The answer to a connection beyond the limits. What the client sent is read and dropped, so that
// closing the socket does not reset the connection before the client has read the answer.
void Refuse(int sock, SSL_CTX* ctx, const GuardLimits& limits) {
    SetNonBlocking(sock);
    const Clock::time_point until = Clock::now() + std::min(limits.HeaderTimeout, kRefusalTime);
    SSL* ssl = nullptr;
    if (NewTls(ctx, sock, ssl)) {
        GuardedStream strm(sock, ssl, kRefusalTime, kRefusalTime);
        strm.SetReadDeadline(until);
        if (!ssl || strm.Handshake()) {
            const std::string body = nlohmann::json{{"error", limits.BusyMessage}}.dump();
            const std::string answer =
                "HTTP/1.1 503 Service Unavailable\r\nContent-Type: application/json; charset=utf-8\r\n"
                "Retry-After: 1\r\nCache-Control: no-store\r\nConnection: close\r\nContent-Length: " +
                std::to_string(body.size()) + "\r\n\r\n" + body;
            for (std::size_t done = 0; done < answer.size();) {
                const ssize_t n = strm.write(answer.data() + done, answer.size() - done);
                if (n <= 0) break;
                done += static_cast<std::size_t>(n);
            }
            strm.Finish();
            char buf[4096];
            for (std::size_t drained = 0; drained < (64u << 10) && PollUntil(sock, POLLIN, until);) {
                const ssize_t n = ::recv(sock, buf, sizeof buf, 0);
                if (n <= 0 && !(n < 0 && (errno == EAGAIN || errno == EINTR))) break;
                if (n > 0) drained += static_cast<std::size_t>(n);
            }
        }
    }
    ::close(sock);
}

// The connections of one server: admitted on the accepting thread to a serving thread, or refused.
class Guard {
  public:
    using Handler = std::function<void(int)>;
    Guard(const GuardLimits& limits, Handler serve, Handler refuse)
        : limits_(limits), serve_(std::move(serve)), refuse_(std::move(refuse)) {}
    ~Guard() { Shutdown(); }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;

    void Start() {
        std::lock_guard lock(mutex_);
        if (!threads_.empty()) return;
        stop_ = false;
        for (int i = 0; i < std::max(1, limits_.Connections); ++i) threads_.emplace_back([this] { Work(true); });
        threads_.emplace_back([this] { Work(false); });
    }
    // Connections already admitted are served (each ends at once: the server no longer listens).
    void Shutdown() {
        std::vector<std::thread> threads;
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
            threads.swap(threads_);
        }
        serveWake_.notify_all();
        refuseWake_.notify_all();
        for (std::thread& t : threads) t.join();
    }

    void Admit(int sock) {
        std::string address;
        int port = 0;
        AddressOf(sock, true, address, port);
        std::unique_lock lock(mutex_);
        const auto from = perAddress_.find(address);
        const int fromAddress = from == perAddress_.end() ? 0 : from->second;
        const bool serve = held_ < std::max(1, limits_.Connections) + std::max(0, limits_.Waiting) &&
                           (limits_.PerAddress <= 0 || fromAddress < limits_.PerAddress);
        if (serve) {
            ++held_;
            ++perAddress_[address];
            serving_.push_back({sock, std::move(address)});
        } else if (refusing_.size() < kRefusalsWaiting) {
            refusing_.push_back({sock, std::move(address)});
        } else {
            lock.unlock();
            ::close(sock);
            return;
        }
        lock.unlock();
        // One thread of the kind that takes it: waking them all would cost every connection a stampede.
        (serve ? serveWake_ : refuseWake_).notify_one();
    }

  private:
    struct Connection {
        int Sock;
        std::string Address;
    };

    // A serving thread's loop, or (serving false) the refusing thread's.
    void Work(bool serving) {
        std::deque<Connection>& queue = serving ? serving_ : refusing_;
        std::condition_variable& wake = serving ? serveWake_ : refuseWake_;
        std::unique_lock lock(mutex_);
        for (;;) {
            wake.wait(lock, [this, &queue] { return stop_ || !queue.empty(); });
            if (queue.empty()) return;
            Connection c = std::move(queue.front());
            queue.pop_front();
            lock.unlock();
            if (serving) {
                serve_(c.Sock);
            } else {
                if (limits_.OnRefused) limits_.OnRefused(c.Address);
                refuse_(c.Sock);
            }
            lock.lock();
            if (!serving) continue;
            --held_;
            if (auto it = perAddress_.find(c.Address); it != perAddress_.end() && --it->second <= 0)
                perAddress_.erase(it);
        }
    }

    const GuardLimits& limits_;
    Handler serve_, refuse_;
    std::mutex mutex_;
    std::condition_variable serveWake_, refuseWake_;
    std::deque<Connection> serving_, refusing_;
    std::unordered_map<std::string, int> perAddress_;
    int held_ = 0;  // served and waiting
    bool stop_ = false;
    std::vector<std::thread> threads_;
};

// The library's accept loop hands each connection to its task queue: this one admits it at once.
class AdmittingQueue final : public httplib::TaskQueue {
  public:
    explicit AdmittingQueue(Guard& guard) : guard_(guard) {}
    void enqueue(std::function<void()> fn) override { fn(); }
    void shutdown() override { guard_.Shutdown(); }

  private:
    Guard& guard_;
};

template <class Base>
class Guarded final : public Base {
  public:
    template <class... Args>
    explicit Guarded(const GuardLimits& limits, Args&&... args)
        : Base(std::forward<Args>(args)...),
          limits_(limits),
          guard_(
              limits_, [this](int sock) { Serve(sock); }, [this](int sock) { Refuse(sock, Tls(), limits_); }) {
        // What the answers announce: the idle time a kept-alive connection is given at least.
        const milliseconds idle = limits_.IdleTimeout.count() > 0 ? limits_.IdleTimeout : limits_.HeaderTimeout;
        this->set_keep_alive_timeout(std::chrono::floor<std::chrono::seconds>(idle).count());
        // Made once the socket is bound, before the first accept: the backlog is ours, not the
        // library's compiled-in one.
        this->new_task_queue = [this] {
            ::listen(this->svr_sock_, limits_.Backlog);
            guard_.Start();
            return new AdmittingQueue(guard_);
        };
    }

  private:
    // On the accepting thread (through AdmittingQueue).
    bool process_and_close_socket(socket_t sock) override {
        guard_.Admit(sock);
        return true;
    }
    void Serve(int sock) {
        ServeConnection(sock, Tls(), limits_, this->svr_sock_, this->keep_alive_max_count_,
                        [this](httplib::Stream& strm, bool last, bool& closed,
                               const std::function<void(httplib::Request&)>& setup) {
                            return this->process_request(strm, last, closed, setup);
                        });
    }
    SSL_CTX* Tls() const {
        if constexpr (std::is_same_v<Base, httplib::SSLServer>)
            return this->ssl_context();
        else
            return nullptr;
    }

    GuardLimits limits_;
    Guard guard_;
};

}  // namespace

std::unique_ptr<httplib::Server> MakeGuardedServer(const GuardLimits& limits, const std::string& certificate,
                                                   const std::string& key) {
    if (certificate.empty() && key.empty()) return std::make_unique<Guarded<httplib::Server>>(limits);
    auto server = std::make_unique<Guarded<httplib::SSLServer>>(limits, certificate.c_str(), key.c_str());
    if (!server->is_valid()) return nullptr;
    return server;
}

void SetBrowserHeaders(httplib::Server& server) {
    server.set_post_routing_handler([](const httplib::Request&, httplib::Response& res) {
        res.set_header("X-Content-Type-Options", "nosniff");
        res.set_header("Cache-Control", "no-store");
        res.set_header("Content-Security-Policy",
                       "default-src 'self'; img-src 'self' data:; style-src 'self' 'unsafe-inline'");
        res.set_header("X-Frame-Options", "DENY");
    });
}
