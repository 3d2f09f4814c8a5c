#pragma once
// Slows password guessing without holding a server thread: after a failed log-in the operator code and
// the address it came from are refused for a while, the wait doubling with each further failure (up to
// a limit). A success clears both; a quiet spell forgets them.
#include <chrono>
#include <mutex>
#include <string>
#include <unordered_map>

class LoginThrottle {
  public:
    using Clock = std::chrono::steady_clock;
    explicit LoginThrottle(std::chrono::milliseconds firstDelay = std::chrono::seconds(1),
                           std::chrono::milliseconds maxDelay = std::chrono::minutes(2),
                           std::chrono::milliseconds forgetAfter = std::chrono::minutes(15));

    // How long an attempt for code from address must still wait; zero when it may go ahead.
    std::chrono::milliseconds Wait(const std::string& code, const std::string& address,
                                   Clock::time_point now = Clock::now());
    void Failed(const std::string& code, const std::string& address, Clock::time_point now = Clock::now());
    void Succeeded(const std::string& code, const std::string& address);

  private:
    struct Entry {
        int Failures = 0;
        Clock::time_point Until;
    };
    using Map = std::unordered_map<std::string, Entry>;
    std::chrono::milliseconds Remaining(Map& map, const std::string& key, Clock::time_point now);
    void Count(Map& map, const std::string& key, Clock::time_point now);

    std::mutex mutex_;
    std::chrono::milliseconds first_, max_, forget_;
    Map codes_, addresses_;
};
