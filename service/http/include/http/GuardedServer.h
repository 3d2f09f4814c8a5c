#pragma once
// The library's HTTP (or HTTPS) server made to stand up to slow and idle clients. Each connection is
// served on a thread of its own; on top of a timeout for each read and write it has
//   - a deadline for a request's line and headers (a new connection's TLS handshake included, and the
//     idle time of a kept-alive connection unless it has an idle limit of its own), one for the
//     request's body and one for writing the whole answer, so that a client that trickles its request,
//     sends nothing or never reads its answer gives its thread back;
//   - each answer's "Keep-Alive: timeout=N" telling the client how long (whole seconds, rounded down)
//     the server keeps an idle connection, so that it does not send on one about to be closed;
//   - a bound on the connections served at once (threads), waiting for a thread, and from one client
//     address; a connection beyond them gets "503" with Retry-After and the JSON body
//     {"error": BusyMessage} from a thread of its own, so that refusals never take a serving thread
//     (while 64 refusals are pending a further connection is closed unanswered).
//
//   GuardLimits limits;
//   limits.Connections = 64;
//   std::unique_ptr<httplib::Server> server = MakeGuardedServer(limits);  // (limits, cert, key): HTTPS
//   server->Get("/", ...);
//   server->bind_to_any_port("127.0.0.1");
//   server->listen_after_bind();
#include <httplib.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

struct GuardLimits {
    std::chrono::milliseconds HeaderTimeout{5000};
    std::chrono::milliseconds BodyTimeout{30000};
    std::chrono::milliseconds AnswerTimeout{120000};
    std::chrono::milliseconds IoTimeout{5000};  // each read and write
    // How long a kept-alive connection waits for its next request, whose line and headers then have
    // HeaderTimeout from their first byte; 0: the wait counts within HeaderTimeout from the last answer.
    std::chrono::milliseconds IdleTimeout{0};
    int Connections = 64;   // served at once, each on a thread of its own
    int Waiting = 256;      // accepted and waiting for a thread
    int PerAddress = 0;     // served or waiting from one client address; 0: no bound of its own
    int Backlog = 512;      // connections the kernel keeps until they are accepted
    std::string BusyMessage = "服务器繁忙，请稍后再试";
    // Called with the client's address for each refused connection (on the refusing thread).
    std::function<void(const std::string& address)> OnRefused;
};

// HTTPS when certificate and key (PEM files) are given; nullptr when they cannot be loaded.
std::unique_ptr<httplib::Server> MakeGuardedServer(const GuardLimits& limits, const std::string& certificate = "",
                                                   const std::string& key = "");

// The headers every answer of a page's server carries: no sniffing, no caching, no frames, and
// scripts and styles from the server itself only.
void SetBrowserHeaders(httplib::Server& server);
