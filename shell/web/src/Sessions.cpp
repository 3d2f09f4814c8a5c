#include "web/Sessions.h"

#include <sys/random.h>

#include <cerrno>

#include "base/Exceptions.h"

SessionStore::SessionStore(std::chrono::minutes idleLimit) : idleLimit_(idleLimit) {}

WebSession SessionStore::Create(const ServiceSession& op, Clock::time_point now) {
    WebSession s{RandomToken(), RandomToken(), op, now};
    std::lock_guard lock(mutex_);
    sessions_.clear();
    sessions_.emplace(s.Id, s);
    return s;
}

std::optional<WebSession> SessionStore::Find(const std::string& id, Clock::time_point now) {
    if (id.empty()) return std::nullopt;
    std::lock_guard lock(mutex_);
    auto it = sessions_.find(id);
    if (it == sessions_.end()) return std::nullopt;
    if (now - it->second.LastSeen > idleLimit_) {
        sessions_.erase(it);
        return std::nullopt;
    }
    it->second.LastSeen = now;
    return it->second;
}

bool SessionStore::CheckCsrf(const WebSession& session, const std::string& token) const {
    return !token.empty() && ConstantTimeEquals(session.CsrfToken, token);
}

void SessionStore::Remove(const std::string& id) {
    std::lock_guard lock(mutex_);
    sessions_.erase(id);
}

bool SessionStore::Empty() const {
    std::lock_guard lock(mutex_);
    return sessions_.empty();
}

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
    std::string raw(bytes, '\0');
    std::size_t got = 0;
    while (got < bytes) {
        ssize_t n = getrandom(raw.data() + got, bytes - got, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw Exception("无法取得随机数");
        }
        got += static_cast<std::size_t>(n);
    }
    static const char* kHex = "0123456789abcdef";
    std::string out;
    out.reserve(bytes * 2);
    for (unsigned char c : raw) {
        out.push_back(kHex[c >> 4]);
        out.push_back(kHex[c & 15]);
    }
    return out;
}

bool SessionStore::ConstantTimeEquals(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    unsigned char diff = 0;
    for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}
