/*
 * Exercises the date-time picker, tree view and tool bar through two routes: property setters
 * called from code, and the Input helpers that act as the user. The difference matters because
 * several events fire for one route and not the other. A fresh form per test owns the controls,
 * and a second fixture adds a small tree whose handlers append to a shared log. Tests clear that
 * log before the step they measure, so the expected lists hold only that step's events, in firing
 * order.
 */
#include "vcl/ComCtrls.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "vcl/ActnList.h"
#include "vcl/Forms.h"
#include "vcl/Input.h"
#include "vcl/SnapshotText.h"

namespace {

class ComCtrlsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        form.reset(new TForm(nullptr));
        form->SetBounds(0, 0, 400, 300);
        form->Show();
    }
    template <class T>
    T* Add(TWinControl* parent = nullptr) {
        // The form is the owner whatever the parent is, so tests never delete what they get here.
        // The parent only decides which control it sits in.
        auto* c = new T(form.get());
        c->SetParent(parent ? parent : form.get());
        return c;
    }
    ComponentPtr<TForm> form;
    std::vector<String> log;
};

// ---- Date-time picker --------------------------------------------------------------------------------

TEST_F(ComCtrlsTest, PickerCheckBoxChangesByTheUserFireOnChangeOnly) {
    auto* p = Add<TDateTimePicker>();
    int changes = 0;
    p->SetOnChange(TNotifyEvent::From([&](TObject*) { ++changes; }));
    // Without a check box the picker counts as checked and the user cannot uncheck it.
    p->SetChecked(false);
    EXPECT_TRUE(p->Checked());
    EXPECT_FALSE(Input::SetChecked(p, false));

    p->SetShowCheckbox(true);
    // While the box was hidden Checked() answered true; once shown, the picker reads as unchecked
    // until SetChecked(true).
    EXPECT_FALSE(p->Checked());
    p->SetChecked(true);
    p->SetDateTime(EncodeDate(2024, 2, 29));
    // Setting the check state and the date from code are both silent, so the counter still stands
    // at zero before the first user action.
    EXPECT_EQ(changes, 0);
    EXPECT_TRUE(Input::SetChecked(p, false));
    EXPECT_FALSE(p->Checked());
    EXPECT_EQ(changes, 1);
    // Unchecking an unchecked box still returns true, meaning the input was accepted, but nothing
    // changed and so no event follows.
    EXPECT_TRUE(Input::SetChecked(p, false));
    EXPECT_EQ(changes, 1);
    p->SetFocus();
    Input::Key(VK_SPACE);
    EXPECT_TRUE(p->Checked());
    EXPECT_EQ(changes, 2);
    // Picking a date checks the box.
    Input::SetChecked(p, false);
    p->UserSetDateTime(EncodeDate(2024, 3, 1));
    EXPECT_TRUE(p->Checked());
    // The count goes from 2 to 3 for the uncheck, then to 4 for the picked date. Picking a date
    // and the check it causes raise one event together, not two.
    EXPECT_EQ(changes, 4);
}

TEST_F(ComCtrlsTest, PickerDateAndTimeKeepEachOtherAndFormatShowsTheBox) {
    auto* p = Add<TDateTimePicker>();
    p->SetDateTime(EncodeDateTime(2024, 5, 6, 7, 8, 9));
    // SetDate replaces only the day part and SetTime only the time part: 07:08:09 survives the new
    // date, and 2025-01-02 survives the new time.
    p->SetDate(EncodeDate(2025, 1, 2).Value);
    EXPECT_EQ(p->DateTime(), EncodeDateTime(2025, 1, 2, 7, 8, 9));
    p->SetTime(EncodeTime(23, 0, 0).Value);
    EXPECT_EQ(p->DateTime(), EncodeDateTime(2025, 1, 2, 23, 0, 0));
    EXPECT_EQ(p->DisplayText(), "2025-01-02");
    // A lone quote opens a literal that never closes; the picker must cope with it and shows empty
    // text.
    p->SetFormat("'");
    EXPECT_EQ(p->DisplayText(), "");
    p->SetFormat({});
    p->SetKind(dtkTime);
    EXPECT_EQ(p->DisplayText(), "23:00:00");
}

// ---- Tree view ---------------------------------------------------------------------------------------

class TreeTest : public ComCtrlsTest {
  protected:
    // Builds A with children A1 and A2, then B with child B1: five nodes, with nothing expanded
    // yet. The base SetUp must run first because Add needs the form.
    void SetUp() override {
        ComCtrlsTest::SetUp();
        tree = Add<TTreeView>();
        tree->SetBounds(0, 0, 200, 200);
        TTreeNodes* n = tree->Items();
        a = n->Add(nullptr, "A");
        a1 = n->AddChild(a, "A1");
        a2 = n->AddChild(a, "A2");
        b = n->Add(a, "B");
        b1 = n->AddChild(b, "B1");
        tree->SetOnChanging(TTVChangingEvent::From([this](TObject*, TTreeNode* node, bool& allow) {
            log.push_back("changing:" + (node ? node->Text() : String("-")));
            // The flag is read when the event fires, so a test can switch vetoing on and off
            // without installing a new handler.
            allow = !veto;
        }));
        tree->SetOnChange(TTVChangedEvent::From([this](TObject*, TTreeNode* node) {
            log.push_back("change:" + (node ? node->Text() : String("-")));
        }));
    }
    TTreeView* tree = nullptr;
    // Plain pointers to nodes the tree owns. After a test deletes a node or its parent, the
    // matching pointer must not be used again.
    TTreeNode *a = nullptr, *a1 = nullptr, *a2 = nullptr, *b = nullptr, *b1 = nullptr;
    bool veto = false;
};

TEST_F(TreeTest, NodesKeepTheirOrderIndexAndLevel) {
    TTreeNode* first = tree->Items()->AddChildFirst(a, "A0");
    TTreeNode* before = tree->Items()->Insert(b, "AB");
    // Five nodes from the fixture plus two added here give valid indexes 0 to 6, which is why
    // Item(7) throws below.
    ASSERT_EQ(tree->Items()->Count(), 7);
    std::vector<String> order;
    for (int i = 0; i < tree->Items()->Count(); ++i) order.push_back(tree->Items()->Item(i)->Text());
    EXPECT_EQ(order, (std::vector<String>{"A", "A0", "A1", "A2", "AB", "B", "B1"}));
    // Index counts among siblings from zero (A0, A1, A2), while AbsoluteIndex counts the whole
    // tree in order, so A in front makes it 3.
    EXPECT_EQ(a2->Index(), 2);
    EXPECT_EQ(a2->AbsoluteIndex(), 3);
    EXPECT_EQ(first->GetNextSibling(), a1);
    EXPECT_EQ(before->GetNextSibling(), b);
    EXPECT_EQ(b1->Level(), 1);
    // GetNext walks parent before children: A2 has neither a child nor a later sibling, so the
    // walk climbs to A's next sibling, AB.
    EXPECT_EQ(a2->GetNext(), before);
    EXPECT_TRUE(b1->HasAsParent(b));
    EXPECT_THROW(tree->Items()->Item(7), EListError);

    // Another tree's node is refused as a sibling or parent.
    auto* other = Add<TTreeView>();
    EXPECT_THROW(other->Items()->AddChild(a, "x"), EInvalidOperation);
    EXPECT_THROW(other->SetSelected(a), EInvalidOperation);
}

// Items by absolute index against a walk in tree order, after every kind of edit made while the
// order is already in use.
TEST_F(TreeTest, AbsoluteOrderStaysRightAcrossEdits) {
    TTreeNodes* n = tree->Items();
    // A failed ASSERT inside the lambda leaves only the lambda, so later steps still run; the
    // trace names the step that failed.
    auto check = [&](const char* step) {
        SCOPED_TRACE(step);
        int i = 0;
        for (TTreeNode* node = n->GetFirstNode(); node; node = node->GetNext(), ++i) {
            // Stops the walk if the links yield more nodes than Count reports; the comparison
            // after the loop catches the opposite case.
            ASSERT_LT(i, n->Count());
            EXPECT_EQ(n->Item(i), node);
            EXPECT_EQ(node->AbsoluteIndex(), i);
        }
        EXPECT_EQ(i, n->Count());
    };
    check("built");
    n->AddChildFirst(a, "A0");
    check("first child");
    n->AddChild(a2, "A2a");
    check("child of a last child");
    n->Insert(b, "AB");
    check("inserted before a root");
    n->AddChild(b1, "B1a");
    check("at the very end");
    n->AddFirst(a, "Z");
    check("first root");
    // Takes A2a along with A2, so the count drops from ten to eight. The pointer a2 is dead from
    // here on.
    a2->Delete();
    check("subtree in the middle");
    n->Item(n->Count() - 1)->Delete();
    check("last node");
    a->DeleteChildren();
    check("children");
    n->Clear();
    check("cleared");
    n->Add(nullptr, "again");
    check("refilled");
}

TEST_F(TreeTest, OnChangingVetoesSelectionFromCodeKeysAndMouse) {
    tree->SetSelected(a);
    EXPECT_EQ(log, (std::vector<String>{"changing:A", "change:A"}));
    log.clear();
    veto = true;
    tree->SetSelected(b);
    tree->SetFocus();
    // A is collapsed, so the next visible row below it is B, not A1.
    Input::Key(VK_DOWN);
    Input::Click(tree, 0, 50, tree->ItemHeight() + 1);  // the row of B
    EXPECT_EQ(tree->Selected(), a);
    // One refused request each from code, key and mouse, and no change entry, since OnChange
    // follows only an allowed request.
    EXPECT_EQ(log, (std::vector<String>{"changing:B", "changing:B", "changing:B"}));
    EXPECT_FALSE(b->Selected());

    log.clear();
    veto = false;
    Input::Key(VK_DOWN);
    EXPECT_EQ(tree->Selected(), b);
    EXPECT_EQ(log, (std::vector<String>{"changing:B", "change:B"}));
    // Selecting again the selected node asks nothing.
    log.clear();
    b->SetSelected(true);
    EXPECT_TRUE(log.empty());
}

TEST_F(TreeTest, SelectingMakesTheNodeVisibleAndKeysFollowTheVisibleRows) {
    tree->SetSelected(b1);
    // Selecting a hidden node expands its ancestors so that it can be seen; A is not an ancestor
    // of B1 and stays collapsed.
    EXPECT_TRUE(b->Expanded());
    EXPECT_TRUE(b1->IsVisible());
    EXPECT_FALSE(a->Expanded());
    tree->SetFocus();
    Input::Key(VK_UP);
    EXPECT_EQ(tree->Selected(), b);
    Input::Key(VK_UP);
    EXPECT_EQ(tree->Selected(), a);  // A's children are hidden
    // The right key first expands a collapsed node and only on the next press steps to its first
    // child. The left key on a leaf goes to its parent.
    Input::Key(VK_RIGHT);
    EXPECT_TRUE(a->Expanded());
    Input::Key(VK_RIGHT);
    EXPECT_EQ(tree->Selected(), a1);
    Input::Key(VK_LEFT);
    EXPECT_EQ(tree->Selected(), a);
    // With A expanded the rows are A, A1, A2, so row 2 starts at twice the item height.
    EXPECT_EQ(tree->GetNodeAt(0, 2 * tree->ItemHeight()), a2);
}

TEST_F(TreeTest, CollapsingAsksOnCollapsingAndPullsTheSelectionUp) {
    bool allowCollapse = false;
    tree->SetOnCollapsing(TTVCollapsingEvent::From([&](TObject*, TTreeNode* node, bool& allow) {
        log.push_back("collapsing:" + node->Text());
        allow = allowCollapse;
    }));
    tree->FullExpand();
    EXPECT_TRUE(a->Expanded() && b->Expanded());
    tree->SetSelected(a2);
    log.clear();
    a->Collapse(false);
    EXPECT_TRUE(a->Expanded());
    EXPECT_EQ(tree->Selected(), a2);
    allowCollapse = true;
    a->Collapse(false);
    EXPECT_FALSE(a->Expanded());
    EXPECT_EQ(tree->Selected(), a);
    // The first entry is the refused attempt, which moved nothing. In the second, the selection
    // would be hidden, so it moves to A through the usual OnChanging and OnChange pair.
    EXPECT_EQ(log, (std::vector<String>{"collapsing:A", "collapsing:A", "changing:A", "change:A"}));
    // A node without children does not expand.
    a1->Expand(false);
    EXPECT_FALSE(a1->Expanded());
}

TEST_F(TreeTest, DeletingTheSelectedNodeMovesTheSelectionAndClearingDropsIt) {
    std::vector<String> deleted;
    tree->SetOnDeletion(
        TTVExpandedEvent::From([&](TObject*, TTreeNode* n) { deleted.push_back(n->Text()); }));
    tree->SetSelected(a1);
    log.clear();
    a1->Delete();
    EXPECT_EQ(tree->Selected(), a2);
    // A deletion cannot be vetoed by the selection handler: only OnChange is raised when the
    // selection moves to the next sibling.
    EXPECT_EQ(log, (std::vector<String>{"change:A2"}));
    EXPECT_EQ(tree->Items()->Count(), 4);
    EXPECT_EQ(a2->Index(), 0);

    // Removing a subtree that holds the selection moves it off the subtree.
    log.clear();
    a->Delete();
    EXPECT_EQ(tree->Selected(), b);
    // Children are reported before their parent. A1 comes from the earlier deletion, then A2 and A
    // from this one.
    EXPECT_EQ(deleted, (std::vector<String>{"A1", "A2", "A"}));
    EXPECT_EQ(tree->Items()->Count(), 2);
    EXPECT_EQ(tree->Items()->Item(0), b);

    log.clear();
    tree->Items()->Clear();
    EXPECT_EQ(tree->Selected(), nullptr);
    EXPECT_EQ(tree->Items()->Count(), 0);
    EXPECT_TRUE(log.empty());
}

class TDataNode : public TTreeNode {
  public:
    using TTreeNode::TTreeNode;
    // A non-zero default lets the test see that the derived constructor really ran.
    int code = 7;
};

TEST_F(TreeTest, NodeClassIsChosenPerTree) {
    auto* custom = Add<TTreeView>();
    custom->SetNodeClass<TDataNode>();
    // A null parent makes a root node. The address of veto is merely a distinct pointer to compare
    // with what Data() returns.
    TTreeNode* n = custom->Items()->AddChildObject(nullptr, "x", &veto);
    auto* d = dynamic_cast<TDataNode*>(n);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->code, 7);
    EXPECT_EQ(n->Data(), &veto);
    EXPECT_EQ(dynamic_cast<TDataNode*>(a), nullptr);
}

TEST_F(TreeTest, SnapshotDescribesNodesWithoutChangingThem) {
    a->SetImageIndex(3);
    a->SetSelectedIndex(4);
    tree->SetSelected(a1);
    SnapshotMembers members;
    tree->DescribeSnapshot(members);
    nlohmann::json out = members.Json();
    // Only the two roots sit at the top level; deeper nodes are nested under "children". The
    // assertion guards the indexing that follows.
    ASSERT_EQ(out["nodes"].size(), 2u);
    const auto& ja = out["nodes"][0];
    EXPECT_EQ(ja["text"], "A");
    EXPECT_EQ(ja["imageIndex"], 3);
    EXPECT_EQ(ja["selectedIndex"], 4);
    // A is expanded because selecting A1 opened it, while B must still be collapsed after the
    // snapshot.
    EXPECT_EQ(ja["expanded"], true);
    EXPECT_EQ(ja["children"][0]["selected"], true);
    EXPECT_EQ(out["selectedId"], a1->Id());
    EXPECT_EQ(tree->Items()->FindById(a1->Id()), a1);
    EXPECT_FALSE(b->Expanded());
}

// ---- Tool bar ----------------------------------------------------------------------------------------

TEST_F(ComCtrlsTest, ToolBarLaysOutItsButtonsInOrder) {
    auto* bar = Add<TToolBar>();
    bar->SetButtonWidth(30);
    auto button = [&](int left, TToolButtonStyle style) {
        auto* b = new TToolButton(form.get());
        // The left position is set before the parent because it decides the button's place in the
        // bar: the button created second, at 0, becomes Buttons(0).
        b->SetLeft(left);
        b->SetParent(bar);
        b->SetStyle(style);
        return b;
    };
    TToolButton* second = button(100, tbsDropDown);
    TToolButton* first = button(0, tbsButton);
    TToolButton* sep = button(200, tbsSeparator);
    TToolButton* last = button(300, tbsCheck);
    ASSERT_EQ(bar->ButtonCount(), 4);
    EXPECT_EQ(bar->Buttons(0), first);
    EXPECT_EQ(bar->Buttons(1), second);
    EXPECT_EQ(second->Left(), 30);
    EXPECT_EQ(second->Width(), 30 + TToolButton::kDropDownArrowWidth);
    // The plain button takes 30 and the drop-down one 30 plus its arrow, so the separator starts
    // at 60 plus the arrow. Its own width is 8.
    EXPECT_EQ(sep->Left(), 60 + TToolButton::kDropDownArrowWidth);
    EXPECT_EQ(last->Left(), sep->Left() + 8);
    // Hiding or freeing a button closes the gap.
    second->SetVisible(false);
    bar->ArrangeButtons();
    EXPECT_EQ(sep->Left(), 30);
    TComponent::Free(first);
    // Four buttons less the freed one: the hidden button still counts, though it takes no space,
    // so the separator moves to 0.
    ASSERT_EQ(bar->ButtonCount(), 3);
    EXPECT_EQ(sep->Left(), 0);
}

TEST_F(ComCtrlsTest, ToolButtonCheckGroupsAndTheAction) {
    auto* bar = Add<TToolBar>();
    std::vector<TToolButton*> b;
    for (int i = 0; i < 3; ++i) {
        auto* t = new TToolButton(form.get());
        t->SetLeft(i * 50);
        t->SetParent(bar);
        t->SetStyle(tbsCheck);
        // Neighbouring grouped check buttons act as one set, where pressing one releases the
        // others.
        t->SetGrouped(true);
        b.push_back(t);
    }
    int clicks = 0;
    b[1]->SetOnClick(TNotifyEvent::From([&](TObject*) { ++clicks; }));
    Input::Click(b[0]);
    Input::Click(b[1]);
    EXPECT_FALSE(b[0]->Down());
    EXPECT_TRUE(b[1]->Down());
    Input::Click(b[1]);  // the last one down stays down without AllowAllUp
    EXPECT_TRUE(b[1]->Down());
    // The second click left the button down but still raised OnClick, so the event reports clicks
    // rather than changes of state.
    EXPECT_EQ(clicks, 2);

    auto* action = new TAction(form.get());
    action->SetImageIndex(5);
    b[2]->SetAction(action);
    // Checking the action after linking it shows that later changes reach the button, and that the
    // group rule applies to them too: the middle button is released.
    action->SetChecked(true);
    EXPECT_TRUE(b[2]->Down());
    EXPECT_FALSE(b[1]->Down());
    EXPECT_EQ(b[2]->ImageIndex(), 5);
}

TEST_F(ComCtrlsTest, DropDownArrowOpensTheMenuInsteadOfClicking) {
    auto* bar = Add<TToolBar>();
    auto* t = new TToolButton(form.get());
    t->SetParent(bar);
    t->SetStyle(tbsDropDown);
    auto* menu = new TPopupMenu(form.get());
    int popups = 0, clicks = 0;
    menu->SetOnPopup(TNotifyEvent::From([&](TObject*) { ++popups; }));
    t->SetDropdownMenu(menu);
    t->SetOnClick(TNotifyEvent::From([&](TObject*) { ++clicks; }));
    // Two pixels inside the right edge falls on the arrow; the later click at x = 2 falls on the
    // button's body.
    Input::Click(t, 0, t->Width() - 2, 5);
    EXPECT_EQ(popups, 1);
    EXPECT_EQ(clicks, 0);
    // Closes the popup if it is still open, so that the next click is tested with no menu showing.
    if (TPopupMenu::Current()) TPopupMenu::Current()->CloseUp();
    Input::Click(t, 0, 2, 5);
    EXPECT_EQ(popups, 1);
    EXPECT_EQ(clicks, 1);
    // The menu may go before the button.
    TComponent::Free(menu);
    // The button drops its reference when the menu is destroyed, so no dangling pointer is left
    // behind.
    EXPECT_EQ(t->DropdownMenu(), nullptr);
}

}  // namespace
