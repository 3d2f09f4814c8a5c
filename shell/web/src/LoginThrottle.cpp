/*
 * Counts failed log-ins under the code and, separately, under the address, and answers how long a
 * caller must still wait. Wait only reports the time and does not block; Failed lengthens both
 * waits and Succeeded erases both entries. These three take the mutex, which Remaining and Count
 * need held.
 */
#include "web/LoginThrottle.h"

#include <algorithm>

namespace {
// Beyond this many remembered keys a sweep drops the forgotten ones, so that a flood of made-up codes
// cannot grow the maps without bound.
constexpr std::size_t kSweepAbove = 4096;
}  // namespace

LoginThrottle::LoginThrottle(std::chrono::milliseconds firstDelay, std::chrono::milliseconds maxDelay,
                             std::chrono::milliseconds forgetAfter)
    : first_(firstDelay), max_(std::max(maxDelay, firstDelay)), forget_(forgetAfter) {}

std::chrono::milliseconds LoginThrottle::Remaining(Map& map, const std::string& key, Clock::time_point now) {
    auto it = map.find(key);
    if (it == map.end()) return std::chrono::milliseconds(0);
    if (now >= it->second.Until + forget_) {
        map.erase(it);
        return std::chrono::milliseconds(0);
    }
    // The wait is over but the entry stays, so that a further failure within the forget time still
    // doubles.
    if (now >= it->second.Until) return std::chrono::milliseconds(0);
    // Rounded up, so 0.4 ms left is answered as 1 ms and not as no wait.
    return std::chrono::ceil<std::chrono::milliseconds>(it->second.Until - now);
}

std::chrono::milliseconds LoginThrottle::Wait(const std::string& code, const std::string& address,
                                              Clock::time_point now) {
    std::lock_guard lock(mutex_);
    return std::max(Remaining(codes_, code, now), Remaining(addresses_, address, now));
}

void LoginThrottle::Count(Map& map, const std::string& key, Clock::time_point now) {
    if (map.size() > kSweepAbove)
        std::erase_if(map, [&](const auto& e) { return now >= e.second.Until + forget_; });
    Entry& e = map[key];
    if (e.Failures > 0 && now >= e.Until + forget_) e.Failures = 0;
    ++e.Failures;
    std::chrono::milliseconds delay = first_;
    // With 100 and 350 ms the third failure doubles to 400 and is cut to 350. Stopping at max_
    // also keeps a long run of failures from overflowing delay.
    for (int i = 1; i < e.Failures && delay < max_; ++i) delay *= 2;
    e.Until = now + std::min(delay, max_);
}

void LoginThrottle::Failed(const std::string& code, const std::string& address, Clock::time_point now) {
    std::lock_guard lock(mutex_);
    Count(codes_, code, now);
    Count(addresses_, address, now);
}

void LoginThrottle::Succeeded(const std::string& code, const std::string& address) {
    std::lock_guard lock(mutex_);
    codes_.erase(code);
    addresses_.erase(address);
}
