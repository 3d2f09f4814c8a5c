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
    SessionStore store(std::chrono::minutes(10));
    auto t0 = SessionStore::Clock::now();
    WebSession s = store.Create(Op("maker"), t0);
    EXPECT_TRUE(store.Find(s.Id, t0 + std::chrono::minutes(9)));
    // The last use counts, not the log-in.
    EXPECT_TRUE(store.Find(s.Id, t0 + std::chrono::minutes(18)));
    EXPECT_FALSE(store.Find(s.Id, t0 + std::chrono::minutes(29)));
    EXPECT_FALSE(store.Find(s.Id, t0 + std::chrono::minutes(19)));  // removed once expired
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
    for (const Case& c : cases) EXPECT_EQ(SessionStore::CookieValue(c.header, "kxsid"), c.value) << c.header;
}

}  // namespace
