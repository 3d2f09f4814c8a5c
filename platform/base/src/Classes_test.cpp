#include "base/Classes.h"

#include <gtest/gtest.h>

#include <vector>

#include "base/Exceptions.h"

namespace {

// Records which components it hears being removed and when it is freed.
class Probe : public TComponent {
  public:
    Probe(TComponent* owner, std::vector<String>* log, String name = "") : TComponent(owner), log_(log) {
        if (!name.empty()) SetName(name);
    }
    ~Probe() override { log_->push_back("free " + Name()); }
    std::vector<String> removed;

  protected:
    void Notification(TComponent* c, TOperation op) override {
        // The component is whole when its removal is announced: its class name is still its own.
        if (op == TOperation::opRemove) removed.push_back(c->Name() + ":" + c->ClassName());
    }

  private:
    std::vector<String>* log_;
};

}  // namespace

TEST(Component, OwnerFreesOwnedLastFirstAndIsWholeMeanwhile) {
    std::vector<String> log;
    auto* root = new Probe(nullptr, &log, "Root");
    new Probe(root, &log, "A");
    auto* b = new Probe(root, &log, "B");
    new Probe(b, &log, "B1");
    EXPECT_EQ(root->ComponentCount(), 2);
    TComponent::Free(root);
    EXPECT_EQ(log, (std::vector<String>{"free B1", "free B", "free A", "free Root"}));
}

TEST(Component, NamesAreUniqueAmongSiblingsWithoutCase) {
    std::vector<String> log;
    ComponentPtr<Probe> root(new Probe(nullptr, &log));
    auto* a = new Probe(root.get(), &log, "Button1");
    new Probe(root.get(), &log);
    new Probe(root.get(), &log);  // any number of empty names
    EXPECT_THROW(new Probe(root.get(), &log, "BUTTON1"), EComponentError);
    EXPECT_EQ(root->ComponentCount(), 3);  // the refused one was freed by the exception unwinding
    EXPECT_THROW(a->SetName("1abc"), EComponentError);
    EXPECT_THROW(a->SetName("a b"), EComponentError);
    EXPECT_EQ(root->FindComponent("button1"), a);
    EXPECT_EQ(root->FindComponent(""), nullptr);
    a->SetName("Other");
    EXPECT_EQ(root->FindComponent("OTHER"), a);
    EXPECT_EQ(root->FindComponent("Button1"), nullptr);
    new Probe(root.get(), &log, "Button1");  // the old name is free again
    a->SetName("");
    EXPECT_EQ(root->FindComponent("Other"), nullptr);
    TComponent::Free(root->FindComponent("button1"));
    EXPECT_EQ(root->FindComponent("Button1"), nullptr);
}

TEST(Component, FreeNotificationReachesPartnersBothWays) {
    std::vector<String> log;
    ComponentPtr<Probe> a(new Probe(nullptr, &log, "A"));
    auto* b = new Probe(nullptr, &log, "B");
    a->FreeNotification(b);
    a->FreeNotification(b);  // idempotent
    TComponent::Free(b);
    EXPECT_EQ(a->removed, (std::vector<String>{"B:(anonymous namespace)::Probe"}));
    auto* c = new Probe(nullptr, &log, "C");
    c->FreeNotification(a.get());
    a.reset();
    EXPECT_EQ(c->removed.size(), 1u);
    TComponent::Free(c);
}

// A component watched by many (past the size where its partners are indexed): partners that leave
// or stop watching are dropped, and the rest hear of its end in the order they started watching.
TEST(Component, ManyPartnersHearOfTheEndInOrder) {
    std::vector<String> log;
    auto* hub = new Probe(nullptr, &log, "Hub");
    std::vector<ComponentPtr<Probe>> partners;
    for (int i = 0; i < 60; ++i) {
        partners.emplace_back(new Probe(nullptr, &log, "P" + std::to_string(i)));
        partners.back()->FreeNotification(hub);
        hub->FreeNotification(partners.back().get());  // idempotent from either side
    }
    for (int i = 0; i < 60; i += 3) partners[static_cast<std::size_t>(i)].reset();
    for (int i = 1; i < 60; i += 3) partners[static_cast<std::size_t>(i)]->RemoveFreeNotification(hub);
    partners[2]->FreeNotification(hub);  // still watching: stays in its place
    EXPECT_EQ(hub->removed.size(), 20u);
    TComponent::Free(hub);
    for (int i = 0; i < 60; ++i) {
        if (i % 3 == 0) continue;
        const auto& heard = partners[static_cast<std::size_t>(i)]->removed;
        EXPECT_EQ(heard.size(), i % 3 == 2 ? 1u : 0u) << i;
    }
    // The order: partners that record their number, every other one stopping to watch.
    std::vector<int> order;
    struct Seq : TComponent {
        Seq(std::vector<int>* o, int n) : TComponent(nullptr), order(o), n(n) {}
        void Notification(TComponent*, TOperation op) override {
            if (op == TOperation::opRemove) order->push_back(n);
        }
        std::vector<int>* order;
        int n;
    };
    auto* hub2 = new Probe(nullptr, &log, "Hub2");
    std::vector<ComponentPtr<Seq>> seqs;
    for (int i = 0; i < 40; ++i) {
        seqs.emplace_back(new Seq(&order, i));
        seqs.back()->FreeNotification(hub2);
    }
    for (int i = 0; i < 40; i += 2) seqs[static_cast<std::size_t>(i)]->RemoveFreeNotification(hub2);
    TComponent::Free(hub2);
    std::vector<int> odd;
    for (int i = 1; i < 40; i += 2) odd.push_back(i);
    EXPECT_EQ(order, odd);
}

TEST(Component, OwnerHearsRemovalAndStateIsDestroying) {
    std::vector<String> log;
    ComponentPtr<Probe> root(new Probe(nullptr, &log, "Root"));
    auto* a = new Probe(root.get(), &log, "A");
    EXPECT_FALSE(a->IsDestroying());
    TComponent::Free(a);
    EXPECT_EQ(root->ComponentCount(), 0);
    ASSERT_EQ(root->removed.size(), 1u);
    EXPECT_EQ(root->removed[0], "A:(anonymous namespace)::Probe");
}
