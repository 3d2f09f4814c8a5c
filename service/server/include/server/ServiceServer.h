#pragma once
// The business service as a server: one HTTP (or HTTPS) request per call, JSON in and out.
//
//   POST /api/login {"code","password"}          -> {"token","operator":{"id","code","name"}}
//   POST /api/logout                              -> {}
//   POST /api/call {"method","params"}            -> {"status","result","error"}
//   POST /api/account-sets {"type"}               -> {"value":[{"code","name","type","rights"}]}
//   POST /api/account-set-rights {"accountSet"}   -> {"value":n}
//   POST /api/function-rights {"function"}        -> {"value":n}
//   POST /api/dictionary {"name"}                 -> {"value":[{"key","label"}]}
//   POST /api/is-administrator                    -> {"value":bool}
//   POST /api/database-date, /api/needs-administrator, /api/has-enabled-administrator -> {"value":...}
//   POST /api/create-first-administrator {"code","name","password"} -> {"status","error"}
//
// Calls after log-in carry "Authorization: Bearer <token>". A refused call answers its HTTP status and
// {"error": text}: 400 a body that is not a JSON object of the expected fields or nests too deep, 401 an
// unknown, ended or expired token (or a failed log-in), 404 an unknown path, 413 a body over the limit,
// 429 too many calls of a session, or of an address without one (Retry-After tells when to try again).
// A business method's own refusal is a 200 answer with its negative status.
//
// Sessions live in the store (only a hash of each token), so they outlive the server's process and every
// server on one store shares them.
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "service/BusinessService.h"

struct ServiceServerOptions {
    std::string Address = "127.0.0.1";
    int Port = 7070;  // 0: any free port
    // PEM files; with both the server speaks TLS only.
    std::string Certificate, Key;
    // Plain HTTP on an address other than loopback; refused unless set.
    bool Insecure = false;
    int Workers = 8;  // service objects on the store; a call waits for a free one
    // Connections served at once, each on a thread of its own while it is open (a shell keeps its
    // connection open between calls, so fewer threads than shells would leave shells waiting), and
    // accepted ones waiting for a thread; a connection beyond both is answered 503 "服务器繁忙，请稍后再试".
    int Connections = 64;
    int ConnectionsWaiting = 256;
    // Against slow and idle clients, so that none holds a thread for long: a request's line and headers
    // must arrive within HeaderTimeout (a new connection's TLS handshake included), its body within
    // BodyTimeout, and the answer be taken within AnswerTimeout; each read and write waits at most
    // IoTimeout. A kept-alive connection is closed after IdleTimeout without a request (each answer's
    // Keep-Alive header tells the client so).
    std::chrono::milliseconds HeaderTimeout{5000}, BodyTimeout{30000}, AnswerTimeout{120000};
    std::chrono::milliseconds IdleTimeout{5000}, IoTimeout{10000};
    std::size_t MaxRequestBytes = 8u << 20;
    int MaxJsonDepth = 8;
    // A session ends after this long without a call, and this long after its log-in in any case.
    std::chrono::seconds SessionIdle = std::chrono::hours(8);
    std::chrono::seconds SessionMax = std::chrono::hours(16);
    // Token buckets: each may make Burst calls at once, refilled at the rate per minute. A call of a live
    // session counts against its session's bucket only; every other call (log-ins, unknown or expired
    // tokens, the calls that need no session, bodies that are not JSON objects) against its address's.
    int TokenBurst = 200, TokenPerMinute = 1200;
    int AddressBurst = 1000, AddressPerMinute = 6000;
    int LoginBurst = 10, LoginPerMinute = 30;  // log-in attempts per address
    // A line per refused or failed call (no parameter text, password or token); empty: standard error.
    std::string LogFile;
    std::size_t LogMaxBytes = 1 << 20;
    // The clock of sessions and buckets (tests move it on); the sessions' times are stored, so it is the
    // wall clock.
    std::function<std::chrono::system_clock::time_point()> Now;
};

class ServiceServer {
  public:
    // Opens one service object on the store; called for each worker when the server starts.
    using StoreOpener = std::function<std::unique_ptr<BusinessService>()>;

    ServiceServer(ServiceServerOptions options, StoreOpener open);
    ~ServiceServer();
    ServiceServer(const ServiceServer&) = delete;
    ServiceServer& operator=(const ServiceServer&) = delete;

    // Opens the store, binds and serves on a thread of its own; answers the port. Throws Exception when
    // the store cannot be opened, the address cannot be bound, the certificate cannot be loaded, or plain
    // HTTP is asked on an address other than loopback without Insecure.
    int Start();
    // Stops serving (from any thread but a signal handler's); the sessions stay in the store, so Start
    // (or another server on the store) serves them again.
    void Stop();
    int Port() const;
    bool Tls() const;

    struct Impl;

  private:
    std::unique_ptr<Impl> impl_;
};

// True for an address that only this machine reaches (127.0.0.0/8, ::1, localhost).
bool IsLoopbackAddress(const std::string& address);
