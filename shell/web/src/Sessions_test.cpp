/*
 * Checks the single live session of SessionStore, its two time limits, the recorded reasons, the
 * token checks and the cookie parsing. The expiry tests pass their own times in, so nothing waits.
 */
#include "web/Sessions.h"

#include <gtest/gtest.h>

#include <set>

namespace {

ServiceSession Op(const char* code) {
    return {1, code, "名字"};
}

TEST(SessionStore, LogInEndsEveryOtherSession) {
    SessionStore store;
    WebSession a = store.Create(Op("maker"));
    WebSession b = store.Create(Op("checker"));
    EXPECT_FALSE(store.Find(a.Id));
    ASSERT_TRUE(store.Find(b.Id));
    EXPECT_EQ(store.Find(b.Id)->Operator.OperatorCode, "checker");
    store.Remove(b.Id);
    EXPECT_FALSE(store.Find(b.Id));
    EXPECT_TRUE(store.Empty());
}

TEST(SessionStore, IdleSessionsExpireAndUseKeepsThemAlive) {
    // The presence limit of an hour stays out of the way, so only the 10 minute idle limit can end
    // this session.
    SessionStore store(std::chrono::minutes(10), std::chrono::hours(1));
    auto t0 = SessionStore::Clock::now();
    WebSession s = store.Create(Op("maker"), t0);
    EXPECT_TRUE(store.Find(s.Id, t0 + std::chrono::minutes(9), true));
    // The last use counts, not the log-in; a mere poll is no use.
    EXPECT_TRUE(store.Find(s.Id, t0 + std::chrono::minutes(18)));
    // The last input was at minute 9, so minute 20 is 11 minutes idle; the poll at 18 did not
    // count.
    EXPECT_FALSE(store.Find(s.Id, t0 + std::chrono::minutes(20)));
    // Ten minutes idle would still be within the limit, so only the earlier removal explains this
    // miss.
    EXPECT_FALSE(store.Find(s.Id, t0 + std::chrono::minutes(19)));  // removed once expired
    EXPECT_EQ(store.EndedReason(s.Id), "长时间没有操作，会话已结束");
}

TEST(SessionStore, AnAbsentPageEndsItsSessionAndEndedPagesLearnWhy) {
    SessionStore store(std::chrono::minutes(480), std::chrono::seconds(60));
    auto t0 = SessionStore::Clock::now();
    WebSession s = store.Create(Op("maker"), t0);
    // The change poll keeps an open page present without counting as the operator's activity.
    EXPECT_TRUE(store.Find(s.Id, t0 + std::chrono::seconds(50)));
    // This is 50 seconds after the last poll. Live does not move LastSeen, so at 111 the gap is 61
    // seconds and passes the limit of 60.
    EXPECT_TRUE(store.Live(t0 + std::chrono::seconds(100)));
    EXPECT_FALSE(store.Live(t0 + std::chrono::seconds(111)));
    EXPECT_FALSE(store.Find(s.Id, t0 + std::chrono::seconds(112)));
    EXPECT_EQ(store.EndedReason(s.Id), "页面长时间没有连接，会话已结束");

    WebSession a = store.Create(Op("maker"), t0);
    WebSession b = store.Create(Op("maker"), t0, "已换操作员登录");
    EXPECT_EQ(store.EndedReason(a.Id), "已换操作员登录");
    store.Remove(b.Id);
    // Remove was given no reason above, so this is its default text.
    EXPECT_EQ(store.EndedReason(b.Id), "已退出登录");
    EXPECT_EQ(store.EndedReason("unknown"), "");
    EXPECT_EQ(store.EndedReason(""), "");
}

TEST(SessionStore, TokensAreLongDistinctAndCheckedExactly) {
    SessionStore store;
    WebSession s = store.Create(Op("maker"));
    EXPECT_EQ(s.Id.size(), 64u);
    EXPECT_NE(s.Id, s.CsrfToken);
    std::set<std::string> seen;
    for (int i = 0; i < 100; ++i) seen.insert(SessionStore::RandomToken());
    EXPECT_EQ(seen.size(), 100u);
    EXPECT_TRUE(store.CheckCsrf(s, s.CsrfToken));
    EXPECT_FALSE(store.CheckCsrf(s, ""));
    // A token one character short fails, and so does the session id below, which has the right
    // length but another value.
    EXPECT_FALSE(store.CheckCsrf(s, s.CsrfToken.substr(1)));
    EXPECT_FALSE(store.CheckCsrf(s, s.Id));
    EXPECT_FALSE(store.Find(""));
}

TEST(SessionStore, CookieValueFindsTheWholeName) {
    struct Case {
        const char* header;
        const char* value;
    } cases[] = {
        {"kxsid=abc", "abc"},
        {"a=1; kxsid=abc; b=2", "abc"},
        {"xkxsid=bad; kxsid=good", "good"},
        {"kxsidx=bad", ""},
        {"kxsid=", ""},
        {"", ""},
        {";;; kxsid=v;", "v"},
    };
    // A longer name, as in xkxsid or kxsidx, must not match, and stray semicolons are skipped. The
    // header is printed on failure to tell which case broke.
    for (const Case& c : cases) EXPECT_EQ(SessionStore::CookieValue(c.header, "kxsid"), c.value) << c.header;
}

}  // namespace
