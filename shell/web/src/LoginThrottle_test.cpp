/*
 * Checks the growing waits of LoginThrottle and how they are forgotten, on made-up time points, so
 * that no test sleeps.
 */
#include "web/LoginThrottle.h"

#include <gtest/gtest.h>

namespace {

using std::chrono::milliseconds;
using Clock = LoginThrottle::Clock;

TEST(LoginThrottle, FailuresDelayTheCodeAndTheAddressWithGrowingWaits) {
    LoginThrottle t(milliseconds(100), milliseconds(350), milliseconds(10000));
    const Clock::time_point t0{};
    EXPECT_EQ(t.Wait("maker", "10.0.0.1", t0), milliseconds(0));

    // Each failure doubles the wait, up to the limit.
    const milliseconds expected[] = {milliseconds(100), milliseconds(200), milliseconds(350),
                                     milliseconds(350)};
    // Each round fails at the very moment the previous wait ends, well inside the 10 s forget
    // time, so the count keeps growing.
    Clock::time_point now = t0;
    for (milliseconds wait : expected) {
        t.Failed("maker", "10.0.0.1", now);
        EXPECT_EQ(t.Wait("maker", "10.0.0.1", now), wait);
        // The same code from elsewhere and another code from the same address wait as long.
        EXPECT_EQ(t.Wait("maker", "10.0.0.2", now), wait);
        EXPECT_EQ(t.Wait("checker", "10.0.0.1", now), wait);
        EXPECT_EQ(t.Wait("checker", "10.0.0.2", now), milliseconds(0));
        now += wait;
        EXPECT_EQ(t.Wait("maker", "10.0.0.1", now), milliseconds(0));
    }

    // A success clears the code and the address.
    t.Failed("maker", "10.0.0.1", now);
    t.Succeeded("maker", "10.0.0.1");
    EXPECT_EQ(t.Wait("maker", "10.0.0.1", now), milliseconds(0));
    t.Failed("maker", "10.0.0.1", now);
    // 100 and not 350 shows that the success reset the count, not only the wait.
    EXPECT_EQ(t.Wait("maker", "10.0.0.1", now), milliseconds(100));
}

TEST(LoginThrottle, AQuietSpellForgetsTheFailures) {
    LoginThrottle t(milliseconds(100), milliseconds(1000), milliseconds(500));
    Clock::time_point now{};
    for (int i = 0; i < 3; ++i) t.Failed("maker", "a", now);
    EXPECT_EQ(t.Wait("maker", "a", now), milliseconds(400));
    // Three failures give a wait of 400 ms; 500 ms more reaches the forget limit exactly, which
    // already counts as forgotten, so the next failure starts at 100 again.
    now += milliseconds(400 + 500);
    t.Failed("maker", "a", now);
    EXPECT_EQ(t.Wait("maker", "a", now), milliseconds(100));
}

}  // namespace
