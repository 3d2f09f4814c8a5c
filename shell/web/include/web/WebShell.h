#pragma once
// The shell's web front end: an HTTP server for the page and its JSON API, with browser sessions, and
// the UI loop on the caller's thread that applies the browser's input to the screens.
//
//   WebShell shell(options, service);
//   std::cout << "open " << shell.Start() << "\n";
//   shell.Run(onLogin, onLogout);   // returns after Stop()
#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "service/ServiceApi.h"

struct WebOptions {
    std::string Address = "127.0.0.1";
    int Port = 8080;                // 0: any free port
    std::string WebRoot;            // the front end's folder; empty: the source tree's web/
    int FailedLoginDelayMs = 1000;  // the wait after a first failed log-in; it doubles with each more
    int MaxLoginDelayMs = 120000;   // up to this
    int SessionIdleMinutes = 480;
    // A session whose page has not called for this long ends (its tab was closed); an open page's
    // change poll calls again well within it.
    int SessionPresenceSeconds = 60;
    int UiTimeoutMs = 30000;     // how long an API call waits for a busy UI thread
    int HeaderTimeoutMs = 5000;  // for a request's line and headers, idle keep-alive time included
    int ReadTimeoutMs = 5000;    // for each read of a body and each write
    int LongPollMs = 20000;      // how long a change notification waits at most
    int Workers = 32;            // server threads
    int Backlog = 512;           // connections the kernel keeps waiting for them
    // A line per refused or failed call (status, method, path without its query, the answer's own
    // error text; never a body, so no password or parameter text) goes here; empty: no log. At
    // LogMaxBytes the file moves to .1 (the older ones to .2 ... up to LogKeep).
    std::string LogFile;
    std::size_t LogMaxBytes = 1 << 20;
    int LogKeep = 3;
};

class WebShell {
  public:
    // On the UI thread: after a log-in (the operator's screens to show) and when the desktop of an
    // operator ends, by log-out, expiry or a switch to another operator, after its dialogs have been
    // closed (close that operator's screens). A host process has one desktop: while a session is live,
    // another operator's log-in is refused with a message naming the operator at work; the same
    // operator logging in again (another tab, a reopened page) takes the desktop over as it is.
    using LoginHandler = std::function<void(const ServiceSession&)>;
    using LogoutHandler = std::function<void(const ServiceSession&)>;

    WebShell(WebOptions options, ServiceApi& service);
    ~WebShell();
    WebShell(const WebShell&) = delete;
    WebShell& operator=(const WebShell&) = delete;

    // Binds and starts serving; answers the address to open ("http://127.0.0.1:8080/"). Throws
    // Exception when the address cannot be bound or the front end's folder is missing.
    std::string Start();
    // Installs the web modal host and runs the UI loop on this thread until Stop().
    void Run(LoginHandler onLogin, LogoutHandler onLogout = {});
    // From any thread (a signal handler's thread included, through a flag).
    void Stop();
    int Port() const;
    // Before Start, for a host behind the front door: the one operator session the door logged in
    // (its service token included), claimed once by POST /api/handoff {"token"} from this machine with
    // the one-time token; the claim answers as a log-in does. Without an offer there is no such path.
    void OfferHandOff(const ServiceSession& op, const std::string& token);
    // On the UI thread (in the log-in handler): the account set and accounting date the status bar shows.
    void SetDesktopInfo(const std::string& accountSet, const std::string& accountDate);

    struct Impl;

  private:
    std::unique_ptr<Impl> impl_;
};
