#pragma once
// The front door: one address that many operators use at once. It serves the log-in page, checks the
// operator's code and password at the business service, starts a host process (kxhost) for each
// operator session, hands the session over to it, and forwards that session's requests to it by the
// door's session cookie. Log-out, expiry and the door's stop end the host process; a host process that
// dies ends its own session only, and its page is told so.
//
//   Door door(options, service);
//   std::cout << door.Start() << "\n";
//   ...                        // until a signal
//   door.Stop();               // ends every session and its host
#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include <sys/types.h>

#include "client/RemoteService.h"
#include "service/ServiceApi.h"

struct DoorOptions {
    std::string Address = "127.0.0.1";
    int Port = 8080;       // 0: any free port
    // PEM files; with both the door speaks HTTPS only.
    std::string Certificate, Key;
    // Plain HTTP on an address other than loopback; refused unless set.
    bool Insecure = false;
    std::string WebRoot;   // the front end's folder; empty: the source tree's web/
    std::string DataFolder;  // each operator's host folder lives under hosts/ in it
    std::string HostProgram;  // the kxhost executable
    RemoteServiceOptions Service;  // the business service the hosts use
    std::size_t MaxSessions = 20;
    int SessionIdleMinutes = 480;
    // A session whose page has not called for this long ends (its tab was closed).
    int SessionPresenceSeconds = 90;
    int HostStartSeconds = 60;
    int StopGraceSeconds = 10;  // a host's clean stop, before it is killed
    int FailedLoginDelayMs = 1000;
    int MaxLoginDelayMs = 120000;
    // Connections served at once, each on a thread of its own (a page's change poll holds one while
    // it waits), accepted and waiting for a thread, and from one client address; a connection beyond
    // them is answered 503 at once.
    int Connections = 64;
    int ConnectionsWaiting = 64;
    int ConnectionsPerAddress = 32;
    // A request's line and headers (the idle time of a kept-alive connection included), its body, and
    // the writing of its answer each end at their deadline; each read and write waits at most IoTimeoutMs.
    int HeaderTimeoutMs = 5000;
    int BodyTimeoutMs = 30000;
    int AnswerTimeoutMs = 120000;
    int IoTimeoutMs = 5000;
    std::size_t MaxRequestBytes = 4u << 20;
    // A line per refused or failed call (status, method, path, address, reason; never a body).
    std::string LogFile;
};

class Door {
  public:
    // service: for the log-in (and the first administrator's setup); the hosts get each log-in's
    // session from it.
    Door(DoorOptions options, ServiceApi& service);
    ~Door();
    Door(const Door&) = delete;
    Door& operator=(const Door&) = delete;

    // Binds and serves; answers the address to open. Throws Exception when it cannot, when the
    // certificate cannot be loaded, or when plain HTTP is asked on an address other than loopback
    // without Insecure.
    std::string Start();
    // Stops serving and ends every session and its host.
    void Stop();
    int Port() const;
    std::size_t SessionCount() const;  // live and starting
    // The host process of the operator's live session.
    std::optional<pid_t> HostOf(const std::string& operatorCode) const;

    struct Impl;

  private:
    std::unique_ptr<Impl> impl_;
};
