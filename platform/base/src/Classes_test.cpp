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
