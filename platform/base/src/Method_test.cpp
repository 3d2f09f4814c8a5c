/*
 * Checks method handlers that pair an object with a member function: when two compare equal, what
 * calling an empty one does, and how they are taken apart and rebuilt.
 */
#include "base/Method.h"

#include <gtest/gtest.h>

#include "base/Exceptions.h"
#include "base/Object.h"

namespace {
struct Handler : TObject {
    int clicks = 0;
    void Click(TObject*) { ++clicks; }
    void Other(TObject*) { clicks += 10; }
    int Twice(int x) { return 2 * x; }
};
}  // namespace

TEST(Method, IdentityIsObjectAndMember) {
    Handler h1, h2;
    TNotifyEvent a = MakeMethod<&Handler::Click>(&h1);
    TNotifyEvent b = MakeMethod<&Handler::Click>(&h1);
    TNotifyEvent c = MakeMethod<&Handler::Click>(&h2);
    TNotifyEvent d = MakeMethod<&Handler::Other>(&h1);
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(a == c);
    EXPECT_FALSE(a == d);
    a(nullptr);
    d(nullptr);
    // One Click adds 1 and one Other adds 10, both on h1.
    EXPECT_EQ(h1.clicks, 11);
    EXPECT_EQ(h1.ClassName(), "(anonymous namespace)::Handler");
}

TEST(Method, EmptyAndFunctionHandlers) {
    TNotifyEvent none;
    EXPECT_FALSE(none);
    EXPECT_TRUE(none == nullptr);
    EXPECT_THROW(none(nullptr), Exception);
    int calls = 0;
    auto f = TNotifyEvent::From([&](TObject*) { ++calls; });
    auto g = f;
    EXPECT_TRUE(f == g);
    // Copies of one From result are equal, but a second From with the same lambda text is a
    // different handler.
    EXPECT_FALSE(f == TNotifyEvent::From([&](TObject*) { ++calls; }));
    g(nullptr);
    EXPECT_EQ(calls, 1);
    Handler h;
    auto twice = MakeMethod<&Handler::Twice>(&h);
    // The code and data pointers are enough to rebuild a handler that equals the original.
    auto raw = TMethod<int(int)>::FromRaw(twice.Code(), twice.Data());
    EXPECT_EQ(raw(21), 42);
    EXPECT_TRUE(raw == twice);
}
