/*
 * Checks the order in which UiQueue runs work, its nested calls, its waiting for another thread
 * and its closing.
 */
#include "web/UiQueue.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;

TEST(UiQueue, RunsInOrderAndLeavesLaterWorkForTheNextCall) {
    UiQueue q;
    std::string log;
    q.Post([&] {
        log += "a";
        // Posted while the batch of two runs, so it falls to the next call. Posting from inside an
        // item works because the queue runs items unlocked.
        q.Post([&] { log += "c"; });
    });
    q.Post([&] { log += "b"; });
    EXPECT_EQ(q.RunPending(0ms), 2);
    EXPECT_EQ(log, "ab");
    EXPECT_EQ(q.RunPending(0ms), 1);
    EXPECT_EQ(log, "abc");
}

TEST(UiQueue, NestedLoopRunsTheItemsBehindTheOneThatStartedIt) {
    UiQueue q;
    std::string log;
    q.Post([&] {
        log += "[";
        // The inner call takes x; the outer one then finds the queue empty and stops, though it
        // had counted two items.
        q.RunPending(0ms);  // a modal loop inside a handler
        log += "]";
    });
    q.Post([&] { log += "x"; });
    q.RunPending(0ms);
    EXPECT_EQ(log, "[x]");
}

TEST(UiQueue, WaitsForWorkFromAnotherThread) {
    UiQueue q;
    bool ran = false;
    std::thread t([&] {
        std::this_thread::sleep_for(20ms);
        q.Post([&] { ran = true; });
    });
    // RunPending answers 0 when its wait runs out, so a slow thread only means another round.
    int n = 0;
    while (n == 0) n = q.RunPending(5s);
    t.join();
    EXPECT_TRUE(ran);
}

TEST(UiQueue, ClosedQueueDropsWork) {
    UiQueue q;
    bool ran = false;
    q.Post([&] { ran = true; });
    q.Close();
    q.Post([&] { ran = true; });
    EXPECT_EQ(q.RunPending(1s), 0);
    EXPECT_FALSE(ran);
    EXPECT_TRUE(q.Closed());
}

}  // namespace
