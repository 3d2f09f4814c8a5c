#pragma once
// Browser sessions of the shell. A host process has one desktop, so one session is live at a time:
// a log-in replaces it. A session ends when its page stops calling (the tab was closed: the page's
// change poll keeps an open tab present) or when its operator does nothing for the idle limit.
// Identifiers and cross-site tokens are 256-bit random values, compared in constant time; they are
// never logged.
#include <chrono>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "service/ServiceApi.h"

struct WebSession {
    std::string Id;
    std::string CsrfToken;
    ServiceSession Operator;
    std::chrono::steady_clock::time_point LastSeen;   // any call of its page
    std::chrono::steady_clock::time_point LastInput;  // the operator's own actions
};

class SessionStore {
  public:
    using Clock = std::chrono::steady_clock;
    explicit SessionStore(std::chrono::minutes idleLimit = std::chrono::minutes(480),
                          std::chrono::seconds presenceLimit = std::chrono::seconds(90));

    // A new session for the operator; the previous one ends, and its page learns why.
    WebSession Create(const ServiceSession& op, Clock::time_point now = Clock::now(),
                      const std::string& endedReason = "已在另一个页面登录，本页面的会话已结束");
    // The live session with this identifier, touched (input: also the operator's activity); nothing
    // when unknown, absent or idle too long.
    std::optional<WebSession> Find(const std::string& id, Clock::time_point now = Clock::now(),
                                   bool input = false);
    // The live session, if any (an expired one ends here).
    std::optional<WebSession> Live(Clock::time_point now = Clock::now());
    // Why the session with this identifier ended ("" when it never existed or is live).
    std::string EndedReason(const std::string& id) const;
    // True when token is the session's cross-site token.
    bool CheckCsrf(const WebSession& session, const std::string& token) const;
    void Remove(const std::string& id, const std::string& reason = "已退出登录");
    bool Empty() const;

    // "name=value" of a Cookie header, empty when absent.
    static std::string CookieValue(const std::string& cookieHeader, const std::string& name);
    // Hex text of n random bytes from the kernel; throws Exception when none are to be had.
    static std::string RandomToken(std::size_t bytes = 32);
    static bool ConstantTimeEquals(const std::string& a, const std::string& b);

  private:
    // Under the lock.
    bool EndIfExpired(const WebSession& s, Clock::time_point now);
    void End(const std::string& id, const std::string& reason);

    mutable std::mutex mutex_;
    std::chrono::minutes idleLimit_;
    std::chrono::seconds presenceLimit_;
    std::unordered_map<std::string, WebSession> sessions_;
    // The last few ended sessions and why, so that their pages can say so.
    std::deque<std::pair<std::string, std::string>> ended_;
};
