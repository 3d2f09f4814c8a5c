#pragma once
// Browser sessions of the shell. One operator drives the screens at a time: a log-in ends every
// other session. Identifiers and cross-site tokens are 256-bit random values, compared in constant
// time; they are never logged.
#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "service/BusinessService.h"

struct WebSession {
    std::string Id;
    std::string CsrfToken;
    ServiceSession Operator;
    std::chrono::steady_clock::time_point LastSeen;
};

class SessionStore {
  public:
    using Clock = std::chrono::steady_clock;
    explicit SessionStore(std::chrono::minutes idleLimit = std::chrono::minutes(480));

    // A new session for the operator; the previous ones end.
    WebSession Create(const ServiceSession& op, Clock::time_point now = Clock::now());
    // The live session with this identifier (touched), nothing when unknown or idle too long.
    std::optional<WebSession> Find(const std::string& id, Clock::time_point now = Clock::now());
    // True when token is the session's cross-site token.
    bool CheckCsrf(const WebSession& session, const std::string& token) const;
    void Remove(const std::string& id);
    bool Empty() const;

    // "name=value" of a Cookie header, empty when absent.
    static std::string CookieValue(const std::string& cookieHeader, const std::string& name);
    // Hex text of n random bytes from the kernel; throws Exception when none are to be had.
    static std::string RandomToken(std::size_t bytes = 32);
    static bool ConstantTimeEquals(const std::string& a, const std::string& b);

  private:
    mutable std::mutex mutex_;
    std::chrono::minutes idleLimit_;
    std::unordered_map<std::string, WebSession> sessions_;
};
