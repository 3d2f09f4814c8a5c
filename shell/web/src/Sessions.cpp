/*
 * Keeps the operator's browser session, at most one at a time because Create ends the others. No
 * timer runs here: Find and Live test the time limits when called and end a session that has
 * passed one. End records the reason, which EndedReason can still give to a page holding the old
 * id. EndIfExpired and End expect the caller to hold the mutex.
 */
#include "web/Sessions.h"

#include <vector>

#include "base/Secrets.h"

SessionStore::SessionStore(std::chrono::minutes idleLimit, std::chrono::seconds presenceLimit)
    : idleLimit_(idleLimit), presenceLimit_(presenceLimit) {}

bool SessionStore::EndIfExpired(const WebSession& s, Clock::time_point now) {
    // Presence is tested first, so its reason wins when both limits have passed. A session exactly
    // at a limit is still live.
    const char* reason = now - s.LastSeen > presenceLimit_ ? "页面长时间没有连接，会话已结束"
                         : now - s.LastInput > idleLimit_  ? "长时间没有操作，会话已结束"
                                                           : nullptr;
    // The id is copied because s lives in sessions_, and End still needs the id after erasing that
    // entry.
    if (reason) End(std::string(s.Id), reason);
    return reason != nullptr;
}

void SessionStore::End(const std::string& id, const std::string& reason) {
    // Only a session still in the map leaves a reason, so ending one twice keeps the first. The 32
    // newest reasons are kept.
    if (!sessions_.erase(id)) return;
    ended_.emplace_back(id, reason);
    if (ended_.size() > 32) ended_.pop_front();
}

WebSession SessionStore::Create(const ServiceSession& op, Clock::time_point now,
                                const std::string& endedReason) {
    WebSession s{RandomToken(), RandomToken(), op, now, now};
    std::lock_guard lock(mutex_);
    // The ids are gathered first, since End erases from the map that the loop walks.
    std::vector<std::string> old;
    for (const auto& [id, _] : sessions_) old.push_back(id);
    for (const std::string& id : old) End(id, endedReason);
    sessions_.emplace(s.Id, s);
    return s;
}

std::optional<WebSession> SessionStore::Find(const std::string& id, Clock::time_point now, bool input) {
    if (id.empty()) return std::nullopt;
    std::lock_guard lock(mutex_);
    auto it = sessions_.find(id);
    if (it == sessions_.end() || EndIfExpired(it->second, now)) return std::nullopt;
    it->second.LastSeen = now;
    // A mere poll moves LastSeen only, so it keeps the page present without holding off the idle
    // limit.
    if (input) it->second.LastInput = now;
    return it->second;
}

// Leaves LastSeen alone, so that asking does not keep an absent page's session alive.
std::optional<WebSession> SessionStore::Live(Clock::time_point now) {
    std::lock_guard lock(mutex_);
    if (sessions_.empty() || EndIfExpired(sessions_.begin()->second, now)) return std::nullopt;
    return sessions_.begin()->second;
}

std::string SessionStore::EndedReason(const std::string& id) const {
    if (id.empty()) return {};
    std::lock_guard lock(mutex_);
    for (const auto& [ended, reason] : ended_)
        if (ConstantTimeEquals(ended, id)) return reason;
    return {};
}

bool SessionStore::CheckCsrf(const WebSession& session, const std::string& token) const {
    return !token.empty() && ConstantTimeEquals(session.CsrfToken, token);
}

void SessionStore::Remove(const std::string& id, const std::string& reason) {
    std::lock_guard lock(mutex_);
    End(id, reason);
}

bool SessionStore::Empty() const {
    std::lock_guard lock(mutex_);
    return sessions_.empty();
}

// The first cookie with the whole name wins. In "a=1; kxsid=abc; b=2" the second piece has its
// name at 5, its equals sign at 10 and its end at 14, so the value is the 3 characters from 11. A
// missing cookie and an empty one both answer "".
std::string SessionStore::CookieValue(const std::string& header, const std::string& name) {
    std::size_t pos = 0;
    while (pos < header.size()) {
        std::size_t end = header.find(';', pos);
        if (end == std::string::npos) end = header.size();
        std::size_t b = header.find_first_not_of(' ', pos);
        if (b < end) {
            std::size_t eq = header.find('=', b);
            if (eq < end && header.compare(b, eq - b, name) == 0 && eq - b == name.size())
                return header.substr(eq + 1, end - eq - 1);
        }
        pos = end + 1;
    }
    return {};
}

std::string SessionStore::RandomToken(std::size_t bytes) {
    return RandomHexToken(bytes);
}

bool SessionStore::ConstantTimeEquals(const std::string& a, const std::string& b) {
    return ::ConstantTimeEquals(a, b);
}
