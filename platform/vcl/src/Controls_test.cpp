/*
 * Tests layout, stacking, ownership, focus and tab order on small trees of bare TWinControl
 * objects. Layout tests use a parent without a form, while focus and tab tests need a TForm that
 * has been shown, because CanFocus refuses otherwise. ComponentPtr holds the root, and the
 * controls below are created with an owner that frees them, so the tests delete none of them by
 * hand. Expected positions follow from the sizes given at creation and are compared as whole
 * rectangles.
 */
#include "vcl/Controls.h"

#include <gtest/gtest.h>

#include "vcl/Forms.h"

namespace {

// Compared as one value, so a failed check shows the four numbers together.
struct Bounds {
    int l, t, w, h;
    friend bool operator==(const Bounds&, const Bounds&) = default;
};
Bounds Of(const TControl* c) {
    return {c->Left(), c->Top(), c->Width(), c->Height()};
}
// Lets the test framework print rectangles in readable form; it is found because it shares the
// namespace of Bounds.
std::ostream& operator<<(std::ostream& os, const Bounds& b) {
    return os << "(" << b.l << "," << b.t << "," << b.w << "," << b.h << ")";
}

// The parent is also the owner and frees the child. Bounds are set before the alignment, because
// the layout sorts by the position it finds.
TWinControl* Child(TWinControl* parent, TAlign align, int l, int t, int w, int h) {
    auto* c = new TWinControl(parent);
    c->SetBounds(l, t, w, h);
    c->SetParent(parent);
    c->SetAlign(align);
    return c;
}

TEST(Align, SidesThenClientInTheFrameworksOrder) {
    ComponentPtr<TWinControl> p(new TWinControl(nullptr));
    p->SetBounds(0, 0, 400, 300);
    // Created in an order that differs from the layout order: client first, then the sides; laid out
    // together, as after loading, so each side's controls go by their designed positions.
    p->DisableAlign();
    TWinControl* client = Child(p.get(), alClient, 0, 0, 10, 10);
    TWinControl* left = Child(p.get(), alLeft, 0, 0, 50, 10);
    TWinControl* bottom = Child(p.get(), alBottom, 0, 0, 10, 40);
    TWinControl* top2 = Child(p.get(), alTop, 0, 100, 10, 20);  // lower of the two tops
    TWinControl* top1 = Child(p.get(), alTop, 0, 5, 10, 30);
    TWinControl* right = Child(p.get(), alRight, 0, 0, 60, 10);
    p->EnableAlign();

    // The tops take 30 + 20, so the middle starts at 50; the bottom takes 40 of 300, so it ends at
    // 260, leaving 210. The right side starts at 400 - 60 = 340, and the client keeps 340 - 50 =
    // 290 in width.
    EXPECT_EQ(Of(top1), (Bounds{0, 0, 400, 30}));
    EXPECT_EQ(Of(top2), (Bounds{0, 30, 400, 20}));
    EXPECT_EQ(Of(bottom), (Bounds{0, 260, 400, 40}));
    EXPECT_EQ(Of(left), (Bounds{0, 50, 50, 210}));
    EXPECT_EQ(Of(right), (Bounds{340, 50, 60, 210}));
    EXPECT_EQ(Of(client), (Bounds{50, 50, 290, 210}));

    // Hiding a side gives its room to the client; resizing the parent re-lays out everything.
    left->SetVisible(false);
    EXPECT_EQ(Of(client), (Bounds{0, 50, 340, 210}));
    p->SetBounds(0, 0, 500, 400);
    EXPECT_EQ(Of(bottom), (Bounds{0, 360, 500, 40}));
    // The width is 500 - 60 for the right side alone, and the height is 360 - 50.
    EXPECT_EQ(Of(client), (Bounds{0, 50, 440, 310}));
}

// The parent grows by 100 and 50. A control without anchors moves by half of that, from (10,20) to
// (60,45), while one with both pairs grows from 30x40 to 130x90.
TEST(Anchors, MoveOrStretchWithTheParent) {
    ComponentPtr<TWinControl> p(new TWinControl(nullptr));
    p->SetBounds(0, 0, 400, 300);
    struct Case {
        TAnchors anchors;
        Bounds after;
    };
    const Case cases[] = {
        {akLeft | akTop, {10, 20, 30, 40}},
        {akRight | akTop, {110, 20, 30, 40}},                      // keeps its distance to the right
        {akLeft | akRight | akTop | akBottom, {10, 20, 130, 90}},  // stretches both ways
        {akBottom | akLeft, {10, 70, 30, 40}},
        {0, {60, 45, 30, 40}},  // no anchors: keeps its relative centre
    };
    std::vector<TWinControl*> kids;
    for (const Case& c : cases) {
        TWinControl* k = Child(p.get(), alNone, 10, 20, 30, 40);
        k->SetAnchors(c.anchors);
        kids.push_back(k);
    }
    p->SetBounds(0, 0, 500, 350);
    for (std::size_t i = 0; i < kids.size(); ++i) EXPECT_EQ(Of(kids[i]), cases[i].after) << "case " << i;
}

// ControlList runs from back to front: [a,b,c] becomes [b,c,a], then [c,b,a].
TEST(ZOrder, BringToFrontAndSendToBack) {
    ComponentPtr<TWinControl> p(new TWinControl(nullptr));
    TWinControl* a = Child(p.get(), alNone, 0, 0, 1, 1);
    TWinControl* b = Child(p.get(), alNone, 0, 0, 1, 1);
    TWinControl* c = Child(p.get(), alNone, 0, 0, 1, 1);
    a->BringToFront();
    EXPECT_EQ(p->ControlList(), (std::vector<TControl*>{b, c, a}));
    c->SendToBack();
    EXPECT_EQ(p->ControlList(), (std::vector<TControl*>{c, b, a}));
}

// Owner and parent differ here: the form owns both controls, but inner sits on the panel.
// Ownership decides who frees a control, the parent only where it is placed.
TEST(Ownership, FreeingTheOwnerFreesControlsAndUnlinksParents) {
    ComponentPtr<TForm> owner(new TForm(nullptr));
    auto* panel = new TWinControl(owner.get());
    panel->SetParent(owner.get());
    auto* inner = new TWinControl(owner.get());
    inner->SetParent(panel);
    // Freeing the panel alone leaves the inner control (owned by the form) without a parent.
    TComponent::Free(panel);
    EXPECT_EQ(inner->Parent(), nullptr);
    // Just inner is left, as the freed panel has also gone from the form's component list.
    EXPECT_EQ(owner->ComponentCount(), 1);
    // The remaining children go with the form; ASan checks nothing is left dangling.
    inner->SetParent(owner.get());
}

TEST(Focus, CanFocusNeedsAShowingFormAndAVisibleEnabledChain) {
    ComponentPtr<TForm> f(new TForm(nullptr));
    auto* panel = new TWinControl(f.get());
    panel->SetParent(f.get());
    auto* edit = new TWinControl(f.get());
    edit->SetParent(panel);
    EXPECT_FALSE(edit->CanFocus());  // form not shown
    f->Show();
    EXPECT_TRUE(edit->CanFocus());
    // The edit's own flag stays on; the disabled container above it is what blocks the focus.
    panel->SetEnabled(false);
    EXPECT_FALSE(edit->CanFocus());
    EXPECT_THROW(edit->SetFocus(), EInvalidOperation);
    panel->SetEnabled(true);
    edit->SetFocus();
    EXPECT_TRUE(edit->Focused());
    // Hiding the container takes the focus away.
    panel->SetVisible(false);
    EXPECT_EQ(f->ActiveControl(), nullptr);
    EXPECT_FALSE(edit->Focused());
}

// Moving between siblings leaves their container alone. Moving to another container exits from the
// inside out and enters from the outside in, stopping at the form that both share.
TEST(Focus, EnterAndExitRunUpAndDownToTheCommonParent) {
    ComponentPtr<TForm> f(new TForm(nullptr));
    std::vector<String> log;
    auto make = [&](TWinControl* parent, const char* name) {
        auto* c = new TWinControl(f.get());
        c->SetName(name);
        c->SetParent(parent);
        // The handler captures c by value, since the local pointer is gone once make returns.
        c->SetOnEnter(TNotifyEvent::From([&log, c](TObject*) { log.push_back("enter " + c->Name()); }));
        c->SetOnExit(TNotifyEvent::From([&log, c](TObject*) { log.push_back("exit " + c->Name()); }));
        return c;
    };
    TWinControl* g1 = make(f.get(), "g1");
    TWinControl* a = make(g1, "a");
    TWinControl* b = make(g1, "b");
    TWinControl* g2 = make(f.get(), "g2");
    TWinControl* c = make(g2, "c");
    f->Show();
    a->SetFocus();
    // Drops the entries from the first SetFocus, so the log holds just the move under test.
    log.clear();
    b->SetFocus();
    EXPECT_EQ(log, (std::vector<String>{"exit a", "enter b"}));
    log.clear();
    c->SetFocus();
    EXPECT_EQ(log, (std::vector<String>{"exit b", "exit g1", "enter g2", "enter c"}));
}

// The walk gives last, first, group, inner, disabled. Forward from inner (3) comes disabled (4),
// which is refused, then 5 % 5 = 0, which is last. Backward from last the search goes to 4 and
// then to inner at 3.
TEST(TabOrder, SelectNextWalksContainersDepthFirstAndWraps) {
    ComponentPtr<TForm> f(new TForm(nullptr));
    auto make = [&](TWinControl* parent, bool tabStop) {
        auto* c = new TWinControl(f.get());
        c->SetParent(parent);
        c->SetTabStop(tabStop);
        return c;
    };
    TWinControl* first = make(f.get(), true);
    TWinControl* group = make(f.get(), false);
    TWinControl* inner = make(group, true);
    TWinControl* last = make(f.get(), true);
    TWinControl* disabled = make(f.get(), true);
    disabled->SetEnabled(false);
    last->SetTabOrder(0);  // now: last, first, group(inner)
    f->Show();
    EXPECT_EQ(f->FindNextControl(last, true, true), first);
    EXPECT_EQ(f->FindNextControl(first, true, true), inner);
    EXPECT_EQ(f->FindNextControl(inner, true, true), last);  // skips the disabled one and wraps
    EXPECT_EQ(f->FindNextControl(last, false, true), inner);
    EXPECT_EQ(f->FindNextControl(first, true, false), group);  // without the TabStop test
}

}  // namespace
