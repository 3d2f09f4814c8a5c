/*
 * Drives the input routing the way a user would, with mouse, keys, typing and clipboard, and
 * checks which control reacts and in what order. The fixture builds a form holding a text box, a
 * default button and a cancel button, whose clicks are written to a shared log. The form is not
 * shown during set-up: a test arranges menus, actions or handlers, shows the form, sends input and
 * compares the log, the text and the focus. Small control classes supply the behaviour that the
 * routing asks controls for.
 */
#include "vcl/Input.h"

#include <gtest/gtest.h>

#include "vcl/ActnList.h"
#include "vcl/Forms.h"
#include "vcl/Menus.h"
#include "vcl/TestHost.h"

namespace {

// Stand-ins for the standard controls with just the input behaviour the routing relies on.
class TKeyButton : public TWinControl {
  public:
    explicit TKeyButton(TComponent* owner) : TWinControl(owner) { SetTabStop(true); }
    bool isDefault = false, isCancel = false;
    TModalResult modalResult = mrNone;
    bool FocusOnClick() const override { return true; }
    // Returning true claims the key. Enter belongs to the focused button, or to the default one
    // while no button of this kind has the focus; Esc belongs to the cancel button wherever the
    // focus is.
    bool DialogKey(Word key, TShiftState shift) override {
        TCustomForm* f = ParentForm();
        bool focusedButton = f && dynamic_cast<TKeyButton*>(f->ActiveControl());
        bool active = Focused() || (isDefault && !focusedButton);
        // Modifiers rule the key out, so Shift+Enter presses nothing. CanFocus keeps a disabled or
        // hidden button from being pressed by a key.
        if (shift == 0 && ((key == VK_RETURN && active) || (key == VK_ESCAPE && isCancel)) && CanFocus()) {
            Click();
            return true;
        }
        return false;
    }
    void Click() override {
        // Set before the inherited click, so the form already has its result when the click is
        // processed.
        if (modalResult != mrNone)
            if (TCustomForm* f = ParentForm()) f->SetModalResult(modalResult);
        TWinControl::Click();
    }
};

class TTextBox : public TWinControl {
  public:
    explicit TTextBox(TComponent* owner) : TWinControl(owner) { SetTabStop(true); }
    bool wantReturns = false;
    bool FocusOnClick() const override { return true; }
    // Arrows are kept at all times. With wantReturns the box claims all keys, so the routing
    // offers Tab, Enter and Esc to it and not to the form's dialog handling.
    unsigned DlgCode() const override {
        return dlgcWantArrows | (wantReturns ? unsigned(dlgcWantAllKeys) : 0u);
    }
    bool InsertText(const String& t) override {
        // Enter arrives as a carriage return and is stored as a line feed, or refused when returns
        // are not wanted. Esc and Tab are accepted but leave no text.
        if (t == "\r") {
            if (!wantReturns) return false;
            SetText(Text() + "\n");
        } else if (t != "\x1b" && t != "\t") {
            SetText(Text() + t);
        }
        return true;
    }
    // The clipboard text goes in as one piece, so a pasted tab inside longer text is kept.
    bool PasteFromClipboard() override { return InsertText(Clipboard()->AsText()); }
};

struct Log {
    std::vector<String> lines;
    // The event holds a copy of the text but the address of this Log, so the Log must stay where
    // it is while the event can still fire.
    TNotifyEvent Note(const String& s) {
        return TNotifyEvent::From([this, s](TObject*) { lines.push_back(s); });
    }
};

class InputTest : public ::testing::Test {
  protected:
    void SetUp() override {
        form.reset(new TForm(nullptr));
        form->SetName("FrmTest");
        // The order of creation is also the tab order that the Tab tests count on: edit, ok,
        // cancel.
        edit = Add<TTextBox>("edit");
        ok = Add<TKeyButton>("ok");
        ok->isDefault = true;
        ok->modalResult = mrOk;
        cancel = Add<TKeyButton>("cancel");
        cancel->isCancel = true;
        cancel->modalResult = mrCancel;
        ok->SetOnClick(log.Note("ok"));
        cancel->SetOnClick(log.Note("cancel"));
    }
    template <class T>
    T* Add(const char* name, TWinControl* parent = nullptr) {
        // The form is the owner whatever the parent is, so a control placed in a panel or another
        // window still belongs to the form.
        auto* c = new T(form.get());
        c->SetName(name);
        c->SetParent(parent ? parent : form.get());
        c->SetBounds(0, 0, 80, 20);
        return c;
    }
    // Logs its own name when executed, which shows which of several actions with the same shortcut
    // was chosen.
    TAction* AddAction(TActionList* list, const char* name, TShortCut sc) {
        auto* a = new TAction(form.get());
        a->SetName(name);
        a->SetShortCut(sc);
        a->SetActionList(list);
        a->SetOnExecute(log.Note(name));
        return a;
    }
    ComponentPtr<TForm> form;
    TTextBox* edit = nullptr;
    TKeyButton* ok = nullptr;
    TKeyButton* cancel = nullptr;
    Log log;
};

TEST_F(InputTest, EnterAndEscGoToTheDefaultAndCancelButtons) {
    form->Show();
    edit->SetFocus();
    // The box does not claim all keys, so Enter is offered to the dialog handling, and the default
    // button takes it because no button has the focus.
    EXPECT_TRUE(Input::Key(VK_RETURN));
    EXPECT_EQ(log.lines, (std::vector<String>{"ok"}));
    EXPECT_EQ(edit->Text(), "");  // the key was consumed: no character follows
    Input::Key(VK_ESCAPE);
    EXPECT_EQ(log.lines, (std::vector<String>{"ok", "cancel"}));
    // A focused button takes Enter itself, even when it is not the default.
    cancel->SetFocus();
    log.lines.clear();
    Input::Key(VK_RETURN);
    EXPECT_EQ(log.lines, (std::vector<String>{"cancel"}));
    // A disabled default button does nothing; the character reaches the control then.
    edit->SetFocus();
    ok->SetEnabled(false);
    log.lines.clear();
    Input::Key(VK_RETURN);
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(InputTest, AControlThatWantsReturnsKeepsEnter) {
    // Now Enter skips the dialog handling: the default button stays quiet and the character goes
    // into the box as a line feed.
    edit->wantReturns = true;
    form->Show();
    edit->SetFocus();
    Input::Key(VK_RETURN);
    EXPECT_TRUE(log.lines.empty());
    EXPECT_EQ(edit->Text(), "\n");
}

TEST_F(InputTest, KeyPreviewSeesKeysFirstAndCanSwallowThem) {
    form->SetKeyPreview(true);
    std::vector<String> seen;
    // The key is passed by reference; setting it to 0 is how a handler swallows it.
    form->SetOnKeyPress(TKeyPressEvent::From([&](TObject*, Char& k) {
        seen.push_back("form");
        if (k == '&') k = 0;  // swallowed before the control sees it
    }));
    edit->SetOnKeyPress(TKeyPressEvent::From([&](TObject*, Char&) { seen.push_back("edit"); }));
    form->SetOnKeyDown(TKeyEvent::From([&](TObject*, Word& k, TShiftState) {
        seen.push_back("form down");
        if (k == VK_F2) k = 0;
    }));
    edit->SetOnKeyDown(TKeyEvent::From([&](TObject*, Word&, TShiftState) { seen.push_back("edit down"); }));
    form->Show();
    ASSERT_TRUE(Input::TypeText(edit, "a&b"));
    EXPECT_EQ(edit->Text(), "ab");
    // Both "a" and "b" visit form and box, "&" stops at the form: 2 + 1 + 2 entries. TypeText
    // sends characters without key-down events, so "form down" is absent.
    EXPECT_EQ(seen, (std::vector<String>{"form", "edit", "form", "form", "edit"}));
    seen.clear();
    Input::KeyDown(VK_F2);
    Input::KeyDown(VK_F3);
    // F2 is zeroed by the form and never reaches the box; F3 passes through both.
    EXPECT_EQ(seen, (std::vector<String>{"form down", "form down", "edit down"}));
    // Without key preview the form hears nothing.
    form->SetKeyPreview(false);
    seen.clear();
    Input::TypeText(edit, "c");
    EXPECT_EQ(seen, (std::vector<String>{"edit"}));
}

TEST_F(InputTest, ShortcutsGoToPopupMenusThenActionListsInOrder) {
    const TShortCut ctrlA = ShortCut('A', ssCtrl);
    auto* list1 = new TActionList(form.get());
    auto* list2 = new TActionList(form.get());
    TAction* first = AddAction(list1, "first", ctrlA);
    AddAction(list2, "second", ctrlA);
    form->Show();
    edit->SetFocus();

    Input::Key('A', ssCtrl);
    EXPECT_EQ(log.lines, (std::vector<String>{"first"}));
    // A shortcut consumes the key, so no control character follows into the box.
    EXPECT_EQ(edit->Text(), "");

    // A disabled action (its update disables it) passes the shortcut on to the next list.
    log.lines.clear();
    // The update handler runs while the shortcut is being looked up, so an action enabled until
    // then can still drop out in favour of the second list.
    first->SetOnUpdate(TNotifyEvent::From([first](TObject*) { first->SetEnabled(false); }));
    Input::Key('A', ssCtrl);
    EXPECT_EQ(log.lines, (std::vector<String>{"second"}));

    // The focused control's pop-up menu (or its parent's) comes before the form's action lists.
    auto* pm = new TPopupMenu(form.get());
    auto* item = new TMenuItem(form.get());
    item->SetShortCut(ctrlA);
    item->SetOnClick(log.Note("menu"));
    pm->Items()->Add(item);
    // The menu hangs on the form, not on the box: the search climbs from the focused control
    // through its parents and finds it there.
    form->SetPopupMenu(pm);
    log.lines.clear();
    Input::Key('A', ssCtrl);
    EXPECT_EQ(log.lines, (std::vector<String>{"menu"}));
}

TEST_F(InputTest, KeyStrokesGiveTheCharactersTheKeyboardWould) {
    std::vector<Char> chars;
    // Records what reaches the box as a character, whatever the box then does with it.
    edit->SetOnKeyPress(TKeyPressEvent::From([&](TObject*, Char& k) { chars.push_back(k); }));
    form->Show();
    edit->SetFocus();
    struct Case {
        Word key;
        TShiftState shift;
        Char expected;  // 0: no character
    };
    // Ctrl with a letter gives its place in the alphabet, so C is 3. Alt gives no character, nor
    // do keys such as F5 and Delete.
    const Case cases[] = {
        {'A', 0, 'a'},   {'A', ssShift, 'A'}, {'7', 0, '7'}, {'C', ssCtrl, 3},  {'X', ssAlt, 0},
        {VK_BACK, 0, 8}, {VK_SPACE, 0, ' '},  {VK_F5, 0, 0}, {VK_DELETE, 0, 0},
    };
    for (const Case& c : cases) {
        chars.clear();
        Input::Key(c.key, c.shift);
        if (c.expected)
            EXPECT_EQ(chars, (std::vector<Char>{c.expected})) << c.key;
        else
            EXPECT_TRUE(chars.empty()) << c.key;
    }
}

TEST_F(InputTest, TabMovesThroughTheTabOrder) {
    form->Show();
    edit->SetFocus();
    Input::Key(VK_TAB);
    EXPECT_TRUE(ok->Focused());
    Input::Key(VK_TAB, ssShift);
    EXPECT_TRUE(edit->Focused());
    // Tab was consumed as a dialog key both times, so no tab character was typed.
    EXPECT_EQ(edit->Text(), "");
}

// The form lends a panel of its own to a main window that shows it: Tab goes round through the form's
// controls and the panel's, bringing the window of each to the front; the main window's own controls
// keep their order around the panel.
TEST_F(InputTest, TabGoesRoundThroughAPartLentToAnotherWindow) {
    ComponentPtr<TForm> main(new TForm(nullptr));
    auto* picker = new TTextBox(main.get());
    picker->SetName("picker");
    picker->SetParent(main.get());
    // Owned by the form but parented to the main window, which makes it a part that can be lent.
    auto* part = new TWinControl(form.get());
    part->SetParent(main.get());
    auto* tree = Add<TTextBox>("tree", part);
    auto* tree2 = Add<TTextBox>("tree2", part);
    tree->SetParent(part);
    tree2->SetParent(part);
    main->Show();
    form->SetLentPart(part);
    form->Show();
    cancel->SetFocus();
    struct Step { TShiftState shift; TWinControl* focused; TCustomForm* active; };
    // Starting from cancel, the form's last stop, Tab runs through the panel and wraps to edit;
    // Shift+Tab retraces that path. The last step, cancel to ok, stays within the form.
    const std::vector<Step> steps = {
        {0, tree, main.get()},       {0, tree2, main.get()},       {0, edit, form.get()},
        {ssShift, tree2, main.get()}, {ssShift, tree, main.get()}, {ssShift, cancel, form.get()},
        {ssShift, ok, form.get()},
    };
    for (std::size_t i = 0; i < steps.size(); ++i) {
        Input::Key(VK_TAB, steps[i].shift);
        EXPECT_TRUE(steps[i].active->Active()) << i;
        EXPECT_TRUE(steps[i].focused->Focused()) << i << " " << Screen->ActiveControl()->Name();
    }
    // The main window's own control goes on to the panel as before, and the panel back to the form.
    picker->SetFocus();
    main->Activate();
    // The picker is the main window's first stop, so going backwards wraps to the last one, tree2.
    Input::Key(VK_TAB, ssShift);
    EXPECT_TRUE(tree2->Focused());
    // A part with one tab stop hands Tab straight back.
    tree2->SetVisible(false);
    Input::Key(VK_TAB, ssShift);
    EXPECT_TRUE(tree->Focused());
    Input::Key(VK_TAB);
    EXPECT_TRUE(edit->Focused());
    EXPECT_TRUE(form->Active());
    // Without a focusable part the form keeps Tab to itself; a freed part is forgotten.
    form->Activate();
    cancel->SetFocus();
    // With the whole panel hidden, Tab from cancel wraps to edit without leaving the form.
    part->SetVisible(false);
    Input::Key(VK_TAB);
    EXPECT_TRUE(edit->Focused());
    // Freed directly, ahead of its owner; the form must drop its pointer, or the next Tab would
    // follow a dead one.
    delete part;
    EXPECT_EQ(form->LentPart(), nullptr);
    cancel->SetFocus();
    Input::Key(VK_TAB);
    EXPECT_TRUE(edit->Focused());
}

TEST_F(InputTest, MouseInputReachesOnlyUsableControlsAndFocusesThem) {
    form->Show();
    EXPECT_TRUE(Input::Click(cancel));
    EXPECT_TRUE(cancel->Focused());
    EXPECT_EQ(log.lines, (std::vector<String>{"cancel"}));
    cancel->SetEnabled(false);
    // A refused click returns false and leaves no entry in the log, which is why the single
    // "cancel" is still alone at the end.
    EXPECT_FALSE(Input::Click(cancel));
    ok->SetVisible(false);
    EXPECT_FALSE(Input::Click(ok));
    EXPECT_EQ(log.lines, (std::vector<String>{"cancel"}));
    // A hidden form takes no input at all.
    form->Hide();
    EXPECT_FALSE(Input::TypeText(edit, "x"));
}

TEST_F(InputTest, APressOnAnotherWindowActivatesItFirst) {
    form->Show();
    ComponentPtr<TForm> other(new TForm(nullptr));
    auto* otherBox = new TTextBox(other.get());
    otherBox->SetParent(other.get());
    other->Show();
    // The window shown last is the active one, so the click below has to bring the first form
    // back. Neither form is modal, which would block input to the other.
    ASSERT_TRUE(other->Active());
    EXPECT_TRUE(Input::Click(cancel));
    EXPECT_TRUE(form->Active());
    EXPECT_TRUE(cancel->Focused());
    EXPECT_EQ(log.lines, (std::vector<String>{"cancel"}));
    // Typing into the other window's box brings it back, and the keys follow.
    EXPECT_TRUE(Input::TypeText(otherBox, "ab"));
    EXPECT_TRUE(other->Active());
    EXPECT_EQ(otherBox->Text(), "ab");
    // KeyPress names no control: it goes to the focused control of the active form, so "c" lands
    // after "ab".
    EXPECT_TRUE(Input::KeyPress('c'));
    EXPECT_EQ(otherBox->Text(), "abc");
}

TEST_F(InputTest, DoubleClickSequence) {
    form->Show();
    std::vector<String> seen;
    edit->SetOnMouseDown(TMouseEvent::From([&](TObject*, TMouseButton, TShiftState s, int, int) {
        seen.push_back(s & ssDouble ? "down2" : "down");
    }));
    edit->SetOnMouseUp(
        TMouseEvent::From([&](TObject*, TMouseButton, TShiftState, int, int) { seen.push_back("up"); }));
    edit->SetOnClick(TNotifyEvent::From([&](TObject*) { seen.push_back("click"); }));
    edit->SetOnDblClick(TNotifyEvent::From([&](TObject*) { seen.push_back("dbl"); }));
    Input::DblClick(edit);
    // The second press carries the double flag and is followed by the double-click event, not by
    // another click; the last release comes after it.
    EXPECT_EQ(seen, (std::vector<String>{"down", "up", "click", "down2", "dbl", "up"}));
}

TEST_F(InputTest, RightClickOpensTheNearestPopupMenu) {
    auto* pm = new TPopupMenu(form.get());
    auto* item = new TMenuItem(form.get());
    item->SetCaption("&Open");
    item->SetOnClick(log.Note("open"));
    pm->Items()->Add(item);
    int popups = 0;
    pm->SetOnPopup(TNotifyEvent::From([&](TObject*) { ++popups; }));
    auto* panel = Add<TWinControl>("panel");
    panel->SetPopupMenu(pm);
    panel->SetBounds(50, 60, 100, 100);
    auto* inner = Add<TTextBox>("inner", panel);
    inner->SetBounds(5, 5, 10, 10);
    form->Show();
    // The menu opens on the release. The inner box has none, so the parent's is used.
    Input::RightClick(inner, 2, 3);
    EXPECT_EQ(popups, 1);
    ASSERT_EQ(TPopupMenu::Current(), pm);
    // The component is the control that was clicked, not the panel that owns the menu.
    EXPECT_EQ(pm->PopupComponent(), inner);
    // The x position adds up the offsets: 50 for the panel, 5 for the box and 2 for the point
    // inside it.
    EXPECT_EQ(pm->PopupX(), form->Left() + 50 + 5 + 2);
    EXPECT_EQ(pm->Items()->Find("Open"), item);  // accelerator marks ignored
    // Choosing an item closes the open menu before the click is delivered.
    Input::ChooseMenuItem(item);
    EXPECT_EQ(TPopupMenu::Current(), nullptr);
    EXPECT_EQ(log.lines, (std::vector<String>{"open"}));
}

TEST_F(InputTest, PasteGoesThroughTheClipboard) {
    form->Show();
    EXPECT_TRUE(Input::Paste(edit, "中文"));
    EXPECT_EQ(edit->Text(), "中文");
    // The text is put on the clipboard first and read back by the control, so it remains there
    // afterwards.
    EXPECT_EQ(Clipboard()->AsText(), "中文");
    EXPECT_TRUE(edit->Focused());
    // A control without editing hooks reports that it took nothing.
    EXPECT_FALSE(Input::Paste(ok, "x"));
    EXPECT_FALSE(Input::ChooseItem(edit, 0));
}

}  // namespace
