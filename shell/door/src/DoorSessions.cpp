/*
 * Keeps the door's sessions in memory behind one mutex: codes whose log-in is still starting, live
 * sessions by identifier, and a bounded list of ended identifiers with their reasons. A log-in
 * begins with Reserve and then goes to Commit, or to Release if it fails; a code that is already
 * live goes through TakeOver instead. Every removal from the live map records a reason, so
 * EndedReason can later tell a page why its identifier stopped working. Sessions are handed out by
 * value, so a caller's changes do not reach the stored one.
 */
#include "door/DoorSessions.h"

#include "base/Secrets.h"

DoorSessions::DoorSessions(std::size_t maxSessions, std::chrono::minutes idleLimit,
                           std::chrono::seconds presenceLimit)
    : max_(maxSessions), idle_(idleLimit), presence_(presenceLimit) {}

// The caller must already hold mutex_. With max_ at 2 the list keeps up to 40 entries, and the
// 41st pushes out the oldest.
void DoorSessions::Ended(const std::string& id, const std::string& reason) {
    ended_.emplace_back(id, reason);
    // Enough for the pages of the sessions that ended lately; older ones are told to log in.
    if (ended_.size() > 4 * max_ + 32) ended_.pop_front();
}

// The order of the checks matters: with max_ at 1 and that place held by this same code, the
// answer is TakeOver, not Full.
DoorSessions::Admit DoorSessions::Reserve(const std::string& code) {
    std::lock_guard lock(mutex_);
    for (const auto& [_, s] : live_)
        if (s.Operator.OperatorCode == code) return Admit::TakeOver;
    if (starting_.count(code)) return Admit::Starting;
    if (live_.size() + starting_.size() >= max_) return Admit::Full;
    starting_.insert(code);
    return Admit::Reserved;
}

void DoorSessions::Release(const std::string& code) {
    std::lock_guard lock(mutex_);
    starting_.erase(code);
}

DoorSession DoorSessions::Commit(DoorSession s, Clock::time_point now) {
    s.Id = RandomHexToken();
    s.LastSeen = s.LastInput = now;
    std::lock_guard lock(mutex_);
    // The place moves from starting to live under one lock, so Count and the limit never see it
    // twice or see it free.
    starting_.erase(s.Operator.OperatorCode);
    live_.emplace(s.Id, s);
    return s;
}

std::optional<DoorSession> DoorSessions::TakeOver(const std::string& code, Clock::time_point now,
                                                  const std::string& reason) {
    std::lock_guard lock(mutex_);
    for (auto it = live_.begin(); it != live_.end(); ++it) {
        if (it->second.Operator.OperatorCode != code) continue;
        DoorSession s = std::move(it->second);
        live_.erase(it);
        // The old identifier must be recorded before the new token overwrites it.
        Ended(s.Id, reason);
        s.Id = RandomHexToken();
        s.LastSeen = s.LastInput = now;
        live_.emplace(s.Id, s);
        return s;
    }
    return std::nullopt;
}

std::optional<DoorSession> DoorSessions::Find(const std::string& id, Clock::time_point now, bool input) {
    if (id.empty()) return std::nullopt;
    std::lock_guard lock(mutex_);
    auto it = live_.find(id);
    if (it == live_.end()) return std::nullopt;
    it->second.LastSeen = now;
    // A call that is not input keeps the page present but leaves the idle clock running.
    if (input) it->second.LastInput = now;
    return it->second;
}

std::optional<DoorSession> DoorSessions::ByOperator(const std::string& code) const {
    std::lock_guard lock(mutex_);
    for (const auto& [_, s] : live_)
        if (s.Operator.OperatorCode == code) return s;
    return std::nullopt;
}

std::optional<DoorSession> DoorSessions::ByPid(pid_t pid) const {
    std::lock_guard lock(mutex_);
    for (const auto& [_, s] : live_)
        if (s.Pid == pid) return s;
    return std::nullopt;
}

std::optional<DoorSession> DoorSessions::End(const std::string& id, const std::string& reason) {
    std::lock_guard lock(mutex_);
    auto it = live_.find(id);
    if (it == live_.end()) return std::nullopt;
    DoorSession s = std::move(it->second);
    live_.erase(it);
    Ended(id, reason);
    return s;
}

std::vector<DoorSession> DoorSessions::EndExpired(Clock::time_point now) {
    std::lock_guard lock(mutex_);
    std::vector<DoorSession> out;
    for (auto it = live_.begin(); it != live_.end();) {
        // Absence is tested first, so it gives the reason when both limits have passed. An age
        // exactly equal to a limit does not end the session yet.
        const char* reason = now - it->second.LastSeen > presence_ ? "页面长时间没有连接，会话已结束"
                             : now - it->second.LastInput > idle_  ? "长时间没有操作，会话已结束"
                                                                   : nullptr;
        if (!reason) {
            ++it;
            continue;
        }
        // The key must be read before erase invalidates the iterator.
        Ended(it->first, reason);
        out.push_back(std::move(it->second));
        it = live_.erase(it);
    }
    return out;
}

std::vector<DoorSession> DoorSessions::EndAll(const std::string& reason) {
    std::lock_guard lock(mutex_);
    std::vector<DoorSession> out;
    for (auto& [id, s] : live_) {
        Ended(id, reason);
        out.push_back(std::move(s));
    }
    live_.clear();
    return out;
}

std::string DoorSessions::EndedReason(const std::string& id) const {
    if (id.empty()) return {};
    std::lock_guard lock(mutex_);
    for (const auto& [ended, reason] : ended_)
        if (ConstantTimeEquals(ended, id)) return reason;
    return {};
}

std::size_t DoorSessions::Count() const {
    std::lock_guard lock(mutex_);
    return live_.size() + starting_.size();
}

std::vector<DoorSession> DoorSessions::All() const {
    std::lock_guard lock(mutex_);
    std::vector<DoorSession> out;
    for (const auto& [_, s] : live_) out.push_back(s);
    return out;
}
