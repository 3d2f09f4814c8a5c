#pragma once
// The front door's table of operator sessions: each one browser session of one operator, served by a
// host process of its own. One session per operator: a second log-in of the same operator takes the
// session over (the earlier page learns why). A log-in first reserves its operator's place, so that
// the limit on sessions holds while host processes start. Identifiers are 256-bit random values,
// compared in constant time and never logged.
#include <chrono>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include <sys/types.h>

#include "service/ServiceApi.h"

struct DoorSession {
    std::string Id;  // the browser's cookie
    ServiceSession Operator;
    pid_t Pid = 0;
    int HostPort = 0;
    std::string HostCookie, HostCsrf;  // the host's own session of this operator
    std::chrono::steady_clock::time_point LastSeen;   // any call of its page
    std::chrono::steady_clock::time_point LastInput;  // the operator's own calls
};

class DoorSessions {
  public:
    using Clock = std::chrono::steady_clock;
    DoorSessions(std::size_t maxSessions, std::chrono::minutes idleLimit, std::chrono::seconds presenceLimit);

    enum class Admit { Reserved, TakeOver, Starting, Full };
    // Before a log-in's host starts: TakeOver when the operator has a live session (Find it by
    // ByOperator), Starting when another log-in of his is starting one, Full at the limit; else the
    // place is reserved until Commit or Release.
    Admit Reserve(const std::string& operatorCode);
    void Release(const std::string& operatorCode);
    // The reserved place becomes the live session s (its Id is made here); answers it.
    DoorSession Commit(DoorSession s, Clock::time_point now = Clock::now());
    // The operator's live session under a new identifier; the old one ends with reason.
    std::optional<DoorSession> TakeOver(const std::string& operatorCode, Clock::time_point now = Clock::now(),
                                        const std::string& reason = "已在另一个页面登录，本页面的会话已结束");

    // The live session with this identifier, touched; nothing when unknown or ended.
    std::optional<DoorSession> Find(const std::string& id, Clock::time_point now = Clock::now(),
                                    bool input = false);
    std::optional<DoorSession> ByOperator(const std::string& operatorCode) const;
    std::optional<DoorSession> ByPid(pid_t pid) const;
    // Ends the session (its page then learns reason); answers what it was, to stop its host.
    std::optional<DoorSession> End(const std::string& id, const std::string& reason);
    // Ends the sessions idle or absent too long and answers them.
    std::vector<DoorSession> EndExpired(Clock::time_point now = Clock::now());
    std::vector<DoorSession> EndAll(const std::string& reason);
    std::vector<DoorSession> All() const;
    // Why the session with this identifier ended ("" when unknown or live).
    std::string EndedReason(const std::string& id) const;
    std::size_t Count() const;  // live and starting

  private:
    void Ended(const std::string& id, const std::string& reason);  // under the lock

    mutable std::mutex mutex_;
    std::size_t max_;
    std::chrono::minutes idle_;
    std::chrono::seconds presence_;
    std::unordered_map<std::string, DoorSession> live_;
    std::set<std::string> starting_;  // operator codes
    std::deque<std::pair<std::string, std::string>> ended_;
};
