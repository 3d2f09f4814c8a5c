/*
 * Exercises the session table alone, with made-up process numbers in place of running hosts. The
 * tests walk a session through reserving, committing, being taken over, expiring and being ended,
 * and check after each step what the table admits and which reason it gives for an old identifier.
 */
#include "door/DoorSessions.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using Clock = DoorSessions::Clock;

DoorSession Of(const std::string& code, pid_t pid) {
    DoorSession s;
    s.Operator.OperatorCode = code;
    s.Pid = pid;
    return s;
}

TEST(DoorSessions, TheLimitCountsStartingLogInsAndOneOperatorHasOneSession) {
    DoorSessions t(2, 480min, 90s);
    EXPECT_EQ(t.Reserve("maker"), DoorSessions::Admit::Reserved);
    EXPECT_EQ(t.Reserve("maker"), DoorSessions::Admit::Starting);
    EXPECT_EQ(t.Reserve("checker"), DoorSessions::Admit::Reserved);
    // Two places taken while neither host runs yet.
    EXPECT_EQ(t.Reserve("viewer"), DoorSessions::Admit::Full);
    t.Release("checker");
    // The released place goes to the viewer, so the table is full again; the maker's commit below
    // still succeeds because it uses the place reserved earlier.
    EXPECT_EQ(t.Reserve("viewer"), DoorSessions::Admit::Reserved);
    DoorSession maker = t.Commit(Of("maker", 11));
    EXPECT_EQ(maker.Id.size(), 64u);
    EXPECT_EQ(t.Reserve("maker"), DoorSessions::Admit::TakeOver);
    EXPECT_EQ(t.Count(), 2u);
    EXPECT_EQ(t.ByPid(11)->Id, maker.Id);
}

TEST(DoorSessions, ATakeOverKeepsTheHostUnderANewIdentifierAndTellsTheOldPage) {
    DoorSessions t(4, 480min, 90s);
    t.Reserve("maker");
    DoorSession first = t.Commit(Of("maker", 11));
    std::optional<DoorSession> second = t.TakeOver("maker");
    ASSERT_TRUE(second);
    EXPECT_NE(second->Id, first.Id);
    EXPECT_EQ(second->Pid, 11);
    EXPECT_FALSE(t.Find(first.Id));
    EXPECT_EQ(t.EndedReason(first.Id), "已在另一个页面登录，本页面的会话已结束");
    EXPECT_TRUE(t.Find(second->Id));
    EXPECT_FALSE(t.TakeOver("checker"));
    EXPECT_EQ(t.EndedReason(second->Id), "");
    EXPECT_EQ(t.EndedReason(""), "");
}

TEST(DoorSessions, AbsentAndIdleSessionsEndWithTheirReasons) {
    DoorSessions t(4, 10min, 90s);
    // The times are passed in by hand, so eleven minutes go by without any waiting.
    const Clock::time_point t0 = Clock::now();
    t.Reserve("maker");
    t.Reserve("checker");
    DoorSession maker = t.Commit(Of("maker", 11), t0);
    DoorSession checker = t.Commit(Of("checker", 12), t0);
    // The maker's page polls but he does nothing; the checker's page is gone.
    for (auto at = t0 + 60s; at <= t0 + 11min; at += 60s) {
        ASSERT_TRUE(t.Find(maker.Id, at, false));
        std::vector<DoorSession> ended = t.EndExpired(at);
        if (at == t0 + 2min) {
            ASSERT_EQ(ended.size(), 1u);
            EXPECT_EQ(ended[0].Pid, 12);
        } else if (at == t0 + 11min) {
            ASSERT_EQ(ended.size(), 1u);
            EXPECT_EQ(ended[0].Pid, 11);
        } else {
            EXPECT_TRUE(ended.empty()) << (at - t0).count();
        }
    }
    EXPECT_EQ(t.EndedReason(checker.Id), "页面长时间没有连接，会话已结束");
    EXPECT_EQ(t.EndedReason(maker.Id), "长时间没有操作，会话已结束");
    EXPECT_EQ(t.Count(), 0u);
}

TEST(DoorSessions, AnEndedSessionIsEndedOnce) {
    DoorSessions t(4, 480min, 90s);
    t.Reserve("maker");
    DoorSession s = t.Commit(Of("maker", 11));
    EXPECT_TRUE(t.End(s.Id, "桌面进程意外退出"));
    EXPECT_FALSE(t.End(s.Id, "已退出登录"));
    // The second End finds nothing live and so must not replace the first reason.
    EXPECT_EQ(t.EndedReason(s.Id), "桌面进程意外退出");
    EXPECT_EQ(t.Reserve("maker"), DoorSessions::Admit::Reserved);
}

}  // namespace
