#include "vcl/StdCtrls.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "base/StrUtils.h"
#include "vcl/Forms.h"
#include "vcl/Input.h"
#include "vcl/TestHost.h"

namespace {

struct EventLog {
    std::vector<String> lines;
    TNotifyEvent Note(const String& what) {
        return TNotifyEvent::From([this, what](TObject*) { lines.push_back(what); });
    }
};

class StdCtrlsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        form.reset(new TForm(nullptr));
        form->SetBounds(0, 0, 400, 300);
        form->Show();
    }
    template <class T>
    T* Add(TWinControl* parent = nullptr) {
        auto* c = new T(form.get());
        c->SetParent(parent ? parent : form.get());
        return c;
    }
    ComponentPtr<TForm> form;
    EventLog log;
};

// ---- Edits -------------------------------------------------------------------------------------------

TEST_F(StdCtrlsTest, EditChangeFiresOnEveryTextChangeButNotForTheSameText) {
    auto* e = Add<TEdit>();
    int changes = 0;
    e->SetOnChange(TNotifyEvent::From([&](TObject*) { ++changes; }));
    e->SetText("abc");
    EXPECT_EQ(changes, 1);
    e->SetText("abc");
    EXPECT_EQ(changes, 1);
    EXPECT_FALSE(e->Modified());  // programmatic text is no user edit

    e->SetText({});
    changes = 0;
    ASSERT_TRUE(Input::TypeText(e, "中a"));
    EXPECT_EQ(e->Text(), "中a");
    EXPECT_EQ(changes, 2);
    EXPECT_TRUE(e->Modified());
    EXPECT_EQ(e->SelStart(), 2);  // in characters, not bytes
}

TEST_F(StdCtrlsTest, EditUserInputHonoursReadOnlyAndMaxLength) {
    struct Case {
        const char* name;
        bool readOnly;
        int maxLength;
        const char* start;
        int selStart, selLength;
        enum { Type, Paste, Cut } op;
        const char* input;
        const char* expected;
        const char* clipboardAfter;
    };
    const Case cases[] = {
        {"typing appends at the caret", false, 0, "ab", 1, 0, Case::Type, "X", "aXb", "-"},
        {"typing replaces the selection", false, 0, "abcd", 1, 2, Case::Type, "X", "aXd", "-"},
        {"max length counts characters", false, 3, "中文", 2, 0, Case::Type, "字x", "中文字", "-"},
        {"full edit refuses typing", false, 2, "中文", 2, 0, Case::Type, "x", "中文", "-"},
        {"a selection makes room", false, 2, "中文", 0, 1, Case::Type, "x", "x文", "-"},
        {"paste is cut to the room left", false, 4, "ab", 2, 0, Case::Paste, "一二三", "ab一二", "一二三"},
        {"paste keeps the first line", false, 0, "", 0, 0, Case::Paste, "one\r\ntwo", "one", "one\r\ntwo"},
        {"read-only refuses typing", true, 0, "ab", 2, 0, Case::Type, "x", "ab", "-"},
        {"read-only refuses paste", true, 0, "ab", 0, 2, Case::Paste, "zz", "ab", "zz"},
        {"read-only refuses cut", true, 0, "abc", 0, 2, Case::Cut, "", "abc", "-"},
        {"cut removes and copies", false, 0, "abc", 1, 2, Case::Cut, "", "a", "bc"},
        {"backspace removes the character before", false, 0, "中文", 2, 0, Case::Type, "\b", "中", "-"},
        {"backspace removes the selection", false, 0, "abcd", 1, 2, Case::Type, "\b", "ad", "-"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* e = Add<TEdit>();
        e->SetText(c.start);
        e->SetReadOnly(c.readOnly);
        e->SetMaxLength(c.maxLength);
        e->SetAutoSelect(false);
        ASSERT_TRUE(e->CanFocus());
        e->SetFocus();
        e->SetSelStart(c.selStart);
        e->SetSelLength(c.selLength);
        Clipboard()->SetAsText("-");
        switch (c.op) {
            case Case::Type:
                Input::TypeText(e, c.input);
                break;
            case Case::Paste:
                Input::Paste(e, c.input);
                break;
            case Case::Cut:
                Input::Cut(e);
                break;
        }
        EXPECT_EQ(e->Text(), c.expected);
        EXPECT_EQ(Clipboard()->AsText(), c.clipboardAfter);
    }
}

// Typing keeps its place across caret moves, backspaces, code changes of the text and the length limit.
TEST_F(StdCtrlsTest, TypingFollowsTheCaretThroughMovesAndChanges) {
    auto* e = Add<TEdit>();
    e->SetMaxLength(5);
    e->SetAutoSelect(false);
    e->SetFocus();
    int changes = 0;
    e->SetOnChange(TNotifyEvent::From([&](TObject*) { ++changes; }));
    Input::TypeText(e, "ab");
    Input::Key(VK_HOME);
    Input::TypeText(e, "中");
    EXPECT_EQ(e->Text(), "中ab");
    EXPECT_EQ(e->SelStart(), 1);
    Input::Key(VK_END);
    Input::TypeText(e, "cde");
    EXPECT_EQ(e->Text(), "中abcd");
    Input::TypeText(e, "\bx");
    EXPECT_EQ(e->Text(), "中abcx");
    e->SetText("文字");
    e->SetSelStart(1);
    Input::TypeText(e, "z");
    EXPECT_EQ(e->Text(), "文z字");
    EXPECT_EQ(e->SelStart(), 2);
    EXPECT_EQ(changes, 9);
}

TEST_F(StdCtrlsTest, ReadOnlyEditStillSelectsAndCopies) {
    auto* e = Add<TEdit>();
    e->SetText("账套代码");
    e->SetReadOnly(true);
    e->SetFocus();
    e->SetSelStart(0);
    Input::Key(VK_RIGHT, ssShift);
    Input::Key(VK_RIGHT, ssShift);
    EXPECT_EQ(e->SelText(), "账套");
    Input::KeyDown('C', ssCtrl);
    EXPECT_EQ(Clipboard()->AsText(), "账套");
    Input::Key(VK_DELETE);
    EXPECT_EQ(e->Text(), "账套代码");
}

// Shift with a caret key moves the caret end of the selection and keeps the other where it began.
TEST_F(StdCtrlsTest, ShiftWithCaretKeysExtendsAndShrinksFromTheAnchor) {
    auto* e = Add<TEdit>();
    e->SetText("abcdef");
    e->SetFocus();
    struct Step {
        Word key;
        const char* selected;
    } steps[] = {{VK_LEFT, "f"},      {VK_LEFT, "ef"},     {VK_LEFT, "def"}, {VK_RIGHT, "ef"},
                 {VK_HOME, "abcdef"}, {VK_RIGHT, "bcdef"}, {VK_END, ""},     {VK_LEFT, "f"}};
    e->SetSelStart(6);
    for (const Step& s : steps) {
        Input::Key(s.key, ssShift);
        EXPECT_EQ(e->SelText(), s.selected);
    }
    // Rightwards from the middle, then back past the anchor.
    e->SetSelStart(2);
    Input::Key(VK_RIGHT, ssShift);
    Input::Key(VK_RIGHT, ssShift);
    EXPECT_EQ(e->SelText(), "cd");
    Input::Key(VK_LEFT, ssShift);
    Input::Key(VK_LEFT, ssShift);
    Input::Key(VK_LEFT, ssShift);
    EXPECT_EQ(e->SelText(), "b");
    EXPECT_EQ(e->SelStart(), 1);
    Input::TypeText(e, "X");
    EXPECT_EQ(e->Text(), "aXcdef");
}

TEST_F(StdCtrlsTest, EditKeysDeleteAndMoveTheCaret) {
    auto* e = Add<TEdit>();
    e->SetText("abc");
    e->SetFocus();
    Input::Key(VK_HOME);
    Input::Key(VK_DELETE);
    EXPECT_EQ(e->Text(), "bc");
    Input::Key(VK_END);
    Input::Key(VK_BACK);
    EXPECT_EQ(e->Text(), "b");
    Input::Key(VK_BACK);
    Input::Key(VK_BACK);  // nothing left: no change, no crash
    EXPECT_EQ(e->Text(), "");
    // Ctrl+A selects the whole text, which the next typing replaces.
    e->SetText("账套代码");
    Input::Key('A', ssCtrl);
    EXPECT_EQ(e->SelText(), "账套代码");
    Input::KeyPress('x');
    EXPECT_EQ(e->Text(), "x");
}

TEST_F(StdCtrlsTest, TabbingIntoAnAutoSelectEditSelectsItsText) {
    auto* first = Add<TButton>();
    auto* e = Add<TEdit>();
    e->SetText("old");
    first->SetFocus();
    Input::Key(VK_TAB);
    ASSERT_TRUE(e->Focused());
    EXPECT_EQ(e->SelLength(), 3);
    Input::TypeText(e, "new");
    EXPECT_EQ(e->Text(), "new");
}

// ---- Memos -------------------------------------------------------------------------------------------

TEST_F(StdCtrlsTest, MemoLinesAndTextStayInStep) {
    auto* m = Add<TMemo>();
    int changes = 0;
    m->SetOnChange(TNotifyEvent::From([&](TObject*) { ++changes; }));
    m->Lines()->Add("one");
    m->Lines()->Add("two");
    EXPECT_EQ(m->Text(), "one\r\ntwo\r\n");
    EXPECT_EQ(changes, 2);
    m->SetText("a\r\nb\nc");
    EXPECT_EQ(m->Lines()->Count(), 3);
    EXPECT_EQ((*m->Lines())[2], "c");
}

// Home and End go to the caret's line start and end, Ctrl+Home and Ctrl+End to the text's.
TEST_F(StdCtrlsTest, MemoHomeAndEndKeepToTheCaretsLine) {
    auto* m = Add<TMemo>();
    m->SetText("ab\r\n基金cd\r\nef");
    m->SetFocus();
    struct Case {
        int caret;
        Word key;
        TShiftState shift;
        const char* selected;
    } cases[] = {
        {8, VK_HOME, ssShift, "基金cd"},
        {7, VK_HOME, ssShift, "基金c"},
        {5, VK_END, ssShift, "金cd"},
        {5, VK_HOME, ssShift, "基"},
        {1, VK_END, ssShift, "b"},
        {12, VK_HOME, ssShift, "ef"},
        {4, VK_HOME, ssShift, ""},
        {5, VK_HOME, ssShift | ssCtrl, "ab\r\n基"},
        {5, VK_END, ssShift | ssCtrl, "金cd\r\nef"},
    };
    for (const Case& c : cases) {
        m->SetSelStart(c.caret);
        m->SetSelLength(0);
        Input::Key(c.key, c.shift);
        EXPECT_EQ(m->SelText(), c.selected) << c.caret << " " << c.key;
    }
    m->SetSelStart(6);
    Input::Key(VK_HOME);
    EXPECT_EQ(m->SelStart(), 4);
    Input::Key(VK_END);
    EXPECT_EQ(m->SelStart(), 8);
}

TEST_F(StdCtrlsTest, MemoEnterTypesALineBreakOnlyWhenItWantsReturns) {
    auto* ok = Add<TButton>();
    ok->SetDefault(true);
    ok->SetOnClick(log.Note("ok"));
    auto* m = Add<TMemo>();
    m->SetFocus();
    Input::TypeText(m, "a");
    Input::Key(VK_RETURN);
    Input::TypeText(m, "b");
    EXPECT_EQ(m->Text(), "a\r\nb");
    EXPECT_TRUE(log.lines.empty());
    Input::Key(VK_BACK);
    Input::Key(VK_BACK);  // the line break goes as one
    EXPECT_EQ(m->Text(), "a");

    m->SetWantReturns(false);
    Input::Key(VK_RETURN);
    EXPECT_EQ(log.lines, (std::vector<String>{"ok"}));
    EXPECT_EQ(m->Text(), "a");
    // Without a default button the character reaches the memo, which drops it.
    ok->SetDefault(false);
    m->SetFocus();
    Input::Key(VK_RETURN);
    EXPECT_EQ(m->Text(), "a");
}

TEST_F(StdCtrlsTest, MemoTabMovesOnUnlessItWantsTabs) {
    auto* m = Add<TMemo>();
    auto* next = Add<TEdit>();
    m->SetFocus();
    Input::Key(VK_TAB);
    EXPECT_TRUE(next->Focused());
    EXPECT_EQ(next->Text(), "");
    EXPECT_EQ(m->Text(), "");
    m->SetWantTabs(true);
    m->SetFocus();
    Input::Key(VK_TAB);
    EXPECT_TRUE(m->Focused());
    EXPECT_EQ(m->Text(), "\t");
}

TEST_F(StdCtrlsTest, MemoMaxLengthCountsTheLineBreakAsTwo) {
    auto* m = Add<TMemo>();
    m->SetMaxLength(4);
    m->SetFocus();
    Input::TypeText(m, "ab\rcd");
    EXPECT_EQ(m->Text(), "ab\r\n");
}

// ---- Buttons -----------------------------------------------------------------------------------------

TEST_F(StdCtrlsTest, DefaultAndCancelButtonsAnswerEnterAndEscWithTheirModalResult) {
    auto* e = Add<TEdit>();
    auto* ok = Add<TButton>();
    ok->SetDefault(true);
    ok->SetModalResult(mrOk);
    ok->SetOnClick(log.Note("ok"));
    auto* cancel = Add<TButton>();
    cancel->SetCancel(true);
    cancel->SetModalResult(mrCancel);
    cancel->SetOnClick(log.Note("cancel"));

    e->SetFocus();
    Input::Key(VK_RETURN);
    EXPECT_EQ(form->ModalResult(), mrOk);
    Input::Key(VK_ESCAPE);
    EXPECT_EQ(form->ModalResult(), mrCancel);
    // A focused button takes Enter itself; the default one stays out.
    cancel->SetFocus();
    Input::Key(VK_RETURN);
    // Enter with a modifier is no dialog key.
    e->SetFocus();
    Input::Key(VK_RETURN, ssCtrl);
    EXPECT_EQ(log.lines, (std::vector<String>{"ok", "cancel", "cancel"}));
    // Space clicks a focused button.
    ok->SetFocus();
    Input::Key(VK_SPACE);
    EXPECT_EQ(log.lines.back(), "ok");
}

TEST_F(StdCtrlsTest, AHiddenDefaultButtonLeavesEnterAlone) {
    auto* e = Add<TEdit>();
    auto* ok = Add<TButton>();
    ok->SetDefault(true);
    ok->SetOnClick(log.Note("ok"));
    ok->SetVisible(false);
    e->SetFocus();
    Input::Key(VK_RETURN);
    EXPECT_TRUE(log.lines.empty());
}

// ---- Check boxes and radio buttons -------------------------------------------------------------------

TEST_F(StdCtrlsTest, CheckBoxClickTogglesAndEveryChangeFiresOnClick) {
    auto* c = Add<TCheckBox>();
    int clicks = 0;
    c->SetOnClick(TNotifyEvent::From([&](TObject*) { ++clicks; }));
    Input::Click(c);
    EXPECT_TRUE(c->Checked());
    EXPECT_EQ(clicks, 1);
    Input::Click(c);
    EXPECT_FALSE(c->Checked());
    EXPECT_EQ(clicks, 2);
    // Setting Checked runs the click handler as the user's click does; the same value runs nothing.
    c->SetChecked(true);
    c->SetChecked(true);
    EXPECT_EQ(clicks, 3);
    EXPECT_TRUE(Input::SetChecked(c, true));
    EXPECT_EQ(clicks, 3);
    c->SetAllowGrayed(true);
    Input::Click(c);
    EXPECT_EQ(c->State(), cbGrayed);
    EXPECT_FALSE(c->Checked());
}

TEST_F(StdCtrlsTest, DisabledCheckBoxTakesNoClick) {
    auto* c = Add<TCheckBox>();
    c->SetEnabled(false);
    EXPECT_FALSE(Input::Click(c));
    EXPECT_FALSE(Input::SetChecked(c, true));
    EXPECT_FALSE(c->Checked());
}

TEST_F(StdCtrlsTest, RadioButtonsAreExclusiveWithinTheirParent) {
    auto* panel = Add<TGroupBox>();
    auto* a = Add<TRadioButton>(panel);
    auto* b = Add<TRadioButton>(panel);
    auto* other = Add<TRadioButton>();  // another parent: another group
    auto* box = Add<TCheckBox>(panel);
    other->SetChecked(true);
    box->SetChecked(true);
    int clicks = 0;
    b->SetOnClick(TNotifyEvent::From([&](TObject*) { ++clicks; }));

    a->SetChecked(true);
    Input::Click(b);
    EXPECT_FALSE(a->Checked());
    EXPECT_TRUE(b->Checked());
    EXPECT_TRUE(other->Checked());
    EXPECT_TRUE(box->Checked());
    EXPECT_EQ(clicks, 1);
    // The checked one is the group's tab stop.
    EXPECT_TRUE(b->TabStop());
    EXPECT_FALSE(a->TabStop());

    // Clicking a checked radio button changes nothing and fires nothing; the user cannot uncheck it.
    Input::Click(b);
    EXPECT_FALSE(Input::SetChecked(b, false));
    EXPECT_TRUE(b->Checked());
    EXPECT_EQ(clicks, 1);
}

TEST_F(StdCtrlsTest, ArrowKeysMoveThroughRadioButtonsCheckingEach) {
    auto* panel = Add<TGroupBox>();
    auto* a = Add<TRadioButton>(panel);
    auto* b = Add<TRadioButton>(panel);
    a->SetBounds(10, 10, 100, 17);
    b->SetBounds(120, 10, 100, 17);
    b->SetChecked(true);
    std::vector<String> clicks;
    a->SetOnClick(TNotifyEvent::From([&](TObject*) { clicks.push_back("a"); }));
    b->SetOnClick(TNotifyEvent::From([&](TObject*) { clicks.push_back("b"); }));
    b->SetFocus();
    Input::Key(VK_LEFT);
    EXPECT_TRUE(a->Focused());
    EXPECT_TRUE(a->Checked());
    EXPECT_FALSE(b->Checked());
    Input::Key(VK_DOWN);
    EXPECT_TRUE(b->Focused());
    EXPECT_TRUE(b->Checked());
    EXPECT_EQ(clicks, (std::vector<String>{"a", "b"}));
}

// ---- Combo boxes -------------------------------------------------------------------------------------

class ComboTest : public StdCtrlsTest {
  protected:
    TComboBox* MakeCombo(TComboBoxStyle style) {
        auto* c = Add<TComboBox>();
        c->SetStyle(style);
        c->Items()->SetCommaText("北京,上海,Beijing,广州");
        c->SetOnChange(log.Note("change"));
        c->SetOnClick(log.Note("click"));
        c->SetOnDropDown(log.Note("dropdown"));
        c->SetOnCloseUp(log.Note("closeup"));
        return c;
    }
};

TEST_F(ComboTest, ProgrammaticItemIndexFiresNothingAndListTextFollowsIt) {
    for (TComboBoxStyle style : {csDropDown, csDropDownList, csOwnerDrawFixed}) {
        SCOPED_TRACE(style);
        log.lines.clear();
        auto* c = MakeCombo(style);
        c->SetItemIndex(1);
        EXPECT_EQ(c->Text(), "上海");
        c->SetItemIndex(9);  // out of range: nothing selected
        EXPECT_EQ(c->ItemIndex(), -1);
        EXPECT_EQ(c->Text(), "");
        EXPECT_TRUE(log.lines.empty());
    }
    // A list style selects by text (without regard to case); an editable one only shows it.
    auto* list = MakeCombo(csDropDownList);
    list->SetText("BEIJING");
    EXPECT_EQ(list->ItemIndex(), 2);
    EXPECT_EQ(list->Text(), "Beijing");
    list->SetText("nowhere");
    EXPECT_EQ(list->ItemIndex(), -1);
    EXPECT_EQ(list->Text(), "");
    auto* edit = MakeCombo(csDropDown);
    edit->SetItemIndex(0);
    edit->SetText("nowhere");
    EXPECT_EQ(edit->Text(), "nowhere");
    EXPECT_EQ(edit->ItemIndex(), 0);
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(ComboTest, UsersChoiceRunsClickThenChangeThenCloseUp) {
    auto* c = MakeCombo(csDropDownList);
    std::vector<String> seen;
    c->SetOnChange(TNotifyEvent::From(
        [&](TObject*) { seen.push_back("change:" + std::to_string(c->ItemIndex()) + ":" + c->Text()); }));
    c->SetOnClick(TNotifyEvent::From([&](TObject*) { seen.push_back("click:" + c->Text()); }));
    Input::Click(c);  // opens the list; a press is no click
    ASSERT_TRUE(c->DroppedDown());
    EXPECT_EQ(log.lines, (std::vector<String>{"dropdown"}));
    ASSERT_TRUE(Input::ChooseItem(c, 3));
    EXPECT_EQ(seen, (std::vector<String>{"click:广州", "change:3:广州"}));
    EXPECT_EQ(log.lines, (std::vector<String>{"dropdown", "closeup"}));
    EXPECT_FALSE(c->DroppedDown());

    // Choosing the selected item again changes nothing; out of range is refused.
    seen.clear();
    EXPECT_TRUE(Input::ChooseItem(c, 3));
    EXPECT_FALSE(Input::ChooseItem(c, 4));
    EXPECT_TRUE(seen.empty());

    // OnSelect takes the place of OnChange for a choice.
    c->SetOnSelect(TNotifyEvent::From([&](TObject*) { seen.push_back("select"); }));
    Input::ChooseItem(c, 0);
    EXPECT_EQ(seen, (std::vector<String>{"click:北京", "select"}));
}

TEST_F(ComboTest, AChoiceOnAnInactiveFormActivatesItUnlessAModalFormBlocksIt) {
    auto* c = MakeCombo(csDropDownList);
    int activations = 0;
    form->SetOnActivate(TNotifyEvent::From([&](TObject*) { ++activations; }));
    ComponentPtr<TForm> other(new TForm(nullptr));
    auto* otherEdit = new TEdit(other.get());
    otherEdit->SetParent(other.get());
    other->Show();
    ASSERT_TRUE(other->Active());
    ASSERT_FALSE(form->Active());

    // A choice in the window behind brings it to the front with the focus in the combo box.
    ASSERT_TRUE(Input::ChooseItem(c, 1));
    EXPECT_TRUE(form->Active());
    EXPECT_TRUE(c->Focused());
    EXPECT_EQ(activations, 1);
    EXPECT_EQ(c->ItemIndex(), 1);
    EXPECT_EQ(c->Text(), "上海");
    EXPECT_EQ(log.lines, (std::vector<String>{"click", "change"}));

    // A modal dialog blocks the forms beneath it: no choice there and no activation.
    other->Show();
    ASSERT_TRUE(other->Active());
    log.lines.clear();
    TScriptedHost host;
    ComponentPtr<TForm> dialog(new TForm(nullptr));
    host.ExpectDialog("TForm", [&](TCustomForm& d) {
        EXPECT_FALSE(Input::ChooseItem(c, 2));
        EXPECT_TRUE(d.Active());
        d.SetModalResult(mrCancel);
    });
    EXPECT_EQ(dialog->ShowModal(), mrCancel);
    EXPECT_TRUE(host.Problems().empty());
    EXPECT_EQ(c->ItemIndex(), 1);
    EXPECT_TRUE(log.lines.empty());
    EXPECT_EQ(activations, 1);
    EXPECT_TRUE(other->Active());
}

TEST_F(ComboTest, KeysOpenCloseAndMoveTheSelection) {
    auto* ok = Add<TButton>();
    ok->SetDefault(true);
    ok->SetOnClick(log.Note("ok"));
    auto* c = MakeCombo(csDropDownList);
    c->SetFocus();
    Input::Key(VK_DOWN);
    EXPECT_EQ(c->ItemIndex(), 0);
    EXPECT_EQ(log.lines, (std::vector<String>{"click", "change"}));
    log.lines.clear();
    Input::Key(VK_F4);
    EXPECT_TRUE(c->DroppedDown());
    // The open list takes Enter: the default button stays out.
    Input::Key(VK_RETURN);
    EXPECT_FALSE(c->DroppedDown());
    EXPECT_EQ(log.lines, (std::vector<String>{"dropdown", "closeup"}));
    log.lines.clear();
    Input::Key(VK_RETURN);
    EXPECT_EQ(log.lines, (std::vector<String>{"ok"}));
    // Alt+Down opens; End goes to the last item; Up at the top stays there.
    log.lines.clear();
    Input::Key(VK_DOWN, ssAlt);
    EXPECT_TRUE(c->DroppedDown());
    Input::Key(VK_ESCAPE);
    Input::Key(VK_END);
    EXPECT_EQ(c->ItemIndex(), 3);
    Input::Key(VK_HOME);
    Input::Key(VK_UP);
    EXPECT_EQ(c->ItemIndex(), 0);
    // Tab closes an open list and still moves the focus on.
    Input::Key(VK_F4);
    Input::Key(VK_TAB);
    EXPECT_FALSE(c->DroppedDown());
    EXPECT_TRUE(ok->Focused());
}

TEST_F(ComboTest, TypingByStyle) {
    // A drop-down edits its text and fires the change step for every edit; ItemIndex stays.
    auto* d = MakeCombo(csDropDown);
    d->SetItemIndex(0);
    d->SetFocus();
    d->SetSelStart(2);
    Input::TypeText(d, "市");
    EXPECT_EQ(d->Text(), "北京市");
    EXPECT_EQ(d->ItemIndex(), 0);
    EXPECT_EQ(log.lines, (std::vector<String>{"change"}));
    d->SetMaxLength(3);
    Input::TypeText(d, "x");
    EXPECT_EQ(d->Text(), "北京市");

    // A list style chooses the next item that starts with the typed character.
    log.lines.clear();
    auto* l = MakeCombo(csDropDownList);
    l->SetFocus();
    Input::TypeText(l, "b");
    EXPECT_EQ(l->Text(), "Beijing");
    EXPECT_EQ(log.lines, (std::vector<String>{"click", "change"}));
    EXPECT_FALSE(Input::Paste(l, "上海"));
    EXPECT_EQ(l->Text(), "Beijing");

    // AutoDropDown opens the list on typing; a simple combo never drops down.
    log.lines.clear();
    auto* a = MakeCombo(csDropDown);
    a->SetAutoDropDown(true);
    Input::TypeText(a, "x");
    EXPECT_TRUE(a->DroppedDown());
    auto* s = MakeCombo(csSimple);
    s->SetDroppedDown(true);
    s->SetFocus();
    Input::Key(VK_F4);
    EXPECT_FALSE(s->DroppedDown());
}

TEST_F(ComboTest, PasteAndCutInTheEditPart) {
    auto* c = MakeCombo(csDropDown);
    c->SetFocus();
    Input::Paste(c, "一\r\n二");
    EXPECT_EQ(c->Text(), "一");
    c->SelectAll();
    EXPECT_TRUE(Input::Cut(c));
    EXPECT_EQ(c->Text(), "");
    EXPECT_EQ(Clipboard()->AsText(), "一");
    EXPECT_FALSE(Input::Cut(c));  // nothing selected
    EXPECT_EQ(log.lines, (std::vector<String>{"change", "change"}));
}

TEST_F(ComboTest, SelectionFollowsItsItemWhenTheItemsChange) {
    auto* c = MakeCombo(csDropDownList);
    c->SetItemIndex(2);
    c->Items()->Insert(0, "深圳");
    EXPECT_EQ(c->ItemIndex(), 3);
    EXPECT_EQ(c->Text(), "Beijing");
    c->Items()->Delete(3);
    EXPECT_EQ(c->ItemIndex(), -1);
    EXPECT_EQ(c->Text(), "");
    // Sorting moves the selection with its item.
    c->SetItemIndex(0);
    c->SetSorted(true);
    EXPECT_NE(c->Items()->IndexOf("深圳"), 0);
    EXPECT_EQ(c->Text(), "深圳");
    EXPECT_EQ((*c->Items())[c->ItemIndex()], "深圳");
    // Items added to a sorted list go to their places, after their equals.
    auto* sorted = MakeCombo(csDropDown);
    sorted->Items()->Clear();
    sorted->SetSorted(true);
    for (const char* item : {"m", "c", "x", "a", "C", "z", "b"}) sorted->Items()->Add(item);
    EXPECT_EQ(sorted->Items()->CommaText(), "a,b,c,C,m,x,z");
    sorted->Items()->SetCommaText("q,p,o");
    EXPECT_EQ(sorted->Items()->CommaText(), "o,p,q");
    // Changes other than one item added at the end still leave the whole list in order: an append in
    // order after an item changed in the same update, an insert in the middle, a changed item.
    sorted->Items()->BeginUpdate();
    sorted->Items()->SetStrings(0, "zz");
    sorted->Items()->Add("r");
    sorted->Items()->EndUpdate();
    EXPECT_EQ(sorted->Items()->CommaText(), "p,q,r,zz");
    sorted->Items()->Insert(1, "a");
    EXPECT_EQ(sorted->Items()->CommaText(), "a,p,q,r,zz");
    sorted->Items()->SetStrings(0, "s");
    EXPECT_EQ(sorted->Items()->CommaText(), "p,q,r,s,zz");
    sorted->Items()->Add("P");
    EXPECT_EQ(sorted->Items()->CommaText(), "p,P,q,r,s,zz");
    EXPECT_TRUE(log.lines.empty());
}

// Many items added one by one in scattered order, equal ones among them (by case), with the list read
// now and then and a selected item: every read sees the order inserting each item after its equals
// gives, and the selection stays on its item.
TEST_F(ComboTest, SortedFillKeepsTheOrderOfEqualsAndTheSelection) {
    auto* c = MakeCombo(csDropDownList);
    c->Items()->Clear();
    c->SetSorted(true);
    std::vector<String> added;
    for (int i = 0; i < 300; ++i) {
        const int k = (i * 37) % 101;
        String item = (k % 2 ? "Item" : "item") + std::to_string(k % 50);
        c->Items()->Add(item);
        added.push_back(item);
        if (i == 10) c->SetItemIndex(c->Items()->IndexOf("item20"));
        if (i % 97 == 0) {
            std::vector<String> expected = added;
            std::stable_sort(expected.begin(), expected.end(),
                             [](const String& a, const String& b) { return CompareText(a, b) < 0; });
            EXPECT_EQ(c->Items()->Items(), expected) << "after " << i + 1 << " items";
        }
    }
    std::vector<String> expected = added;
    std::stable_sort(expected.begin(), expected.end(),
                     [](const String& a, const String& b) { return CompareText(a, b) < 0; });
    for (int i = 0; i < c->Items()->Count(); ++i) ASSERT_EQ((*c->Items())[i], expected[i]) << i;
    // The copy selected was the first "item20"; later copies went after it.
    const auto first = std::find(expected.begin(), expected.end(), "item20") - expected.begin();
    EXPECT_EQ(c->ItemIndex(), first);
    EXPECT_EQ(c->Text(), "item20");
    // The selected item among equals by case: an equal one appended goes after it, a smaller one
    // before it, whichever order the list is read in.
    auto* cased = MakeCombo(csDropDown);
    cased->Items()->SetCommaText("b,B");
    cased->SetSorted(true);
    cased->SetItemIndex(1);
    const struct {
        const char* add;
        int index;
    } steps[] = {{"b", 1}, {"a", 2}, {"B", 2}, {"A", 3}, {"c", 3}};
    for (const auto& step : steps) {
        cased->Items()->Add(step.add);
        EXPECT_EQ(cased->ItemIndex(), step.index) << "after " << step.add;
    }
    EXPECT_EQ(cased->Items()->CommaText(), "a,A,b,B,b,B,c");
    EXPECT_EQ(cased->Text(), "B");
    // Unsorted again, later items stay where they are added.
    c->SetSorted(false);
    c->Items()->Add("a");
    EXPECT_EQ(c->Items()->Strings(c->Items()->Count() - 1), "a");
}

TEST_F(ComboTest, ItemTextWidthUsesTheControlsFont) {
    auto* c = MakeCombo(csDropDown);
    EXPECT_EQ(c->ItemTextWidth(2), TextWidth(*c->Font(), "Beijing"));
    c->Font()->SetStyle(fsBold);
    EXPECT_EQ(c->ItemTextWidth(2), TextWidth(*c->Font(), "Beijing"));
    EXPECT_GT(c->ItemTextWidth(0), 0);
    EXPECT_EQ(c->ItemTextWidth(-1), 0);
    EXPECT_EQ(c->ItemTextWidth(4), 0);
}

// A descendant that overrides the steps, as value combo boxes do: the steps run in the user's order.
class TStepCombo : public TComboBox {
  public:
    using TComboBox::TComboBox;
    std::vector<String> steps;
    void Click() override {
        steps.push_back("Click");
        TComboBox::Click();
    }

  protected:
    void Change() override {
        steps.push_back("Change");
        TComboBox::Change();
    }
    void DropDown() override {
        steps.push_back("DropDown");
        TComboBox::DropDown();
    }
    void CloseUp() override {
        steps.push_back("CloseUp");
        TComboBox::CloseUp();
    }
};

TEST_F(ComboTest, OverriddenStepsRunForUserActions) {
    auto* c = Add<TStepCombo>();
    c->Items()->SetCommaText("a,b");
    c->SetFocus();
    Input::Key(VK_F4);
    Input::ChooseItem(c, 1);
    Input::TypeText(c, "x");
    EXPECT_EQ(c->steps, (std::vector<String>{"DropDown", "Click", "Change", "CloseUp", "Change"}));
}

class TLockedCombo : public TComboBox {
  public:
    using TComboBox::SetEditReadOnly;
    using TComboBox::TComboBox;
    bool DropDownOnPress() const override { return !EditReadOnly(); }
};

TEST_F(ComboTest, ReadOnlyEditPartRefusesEditsButCopies) {
    auto* c = Add<TLockedCombo>();
    c->SetText("固定");
    c->SetOnChange(log.Note("change"));
    c->SetEditReadOnly(true);
    c->SetFocus();
    c->SelectAll();
    Input::TypeText(c, "x\b");
    EXPECT_FALSE(Input::Paste(c, "y"));
    EXPECT_FALSE(Input::Cut(c));
    Input::Key(VK_DELETE);
    EXPECT_EQ(c->Text(), "固定");
    Input::KeyDown('C', ssCtrl);
    EXPECT_EQ(Clipboard()->AsText(), "固定");
    Input::Key(VK_HOME);
    EXPECT_EQ(c->SelLength(), 0);
    // Its button does not open the list, and the press is still no click.
    c->SetOnClick(log.Note("click"));
    Input::Click(c, 0, c->Width() - 2, 5);
    EXPECT_FALSE(c->DroppedDown());
    EXPECT_TRUE(log.lines.empty());
}

// ---- Labels ------------------------------------------------------------------------------------------

TEST_F(StdCtrlsTest, AutoSizeLabelFitsItsTextAndRightJustifiedKeepsItsRightEdge) {
    auto* l = Add<TLabel>();
    l->SetBounds(100, 10, 50, 20);
    l->SetCaption("&Name");
    EXPECT_EQ(l->Width(), TextWidth(*l->Font(), "Name"));
    l->SetAlignment(taRightJustify);
    int right = l->Left() + l->Width();
    l->SetCaption("名称说明");
    EXPECT_EQ(l->Left() + l->Width(), right);
    EXPECT_EQ(l->Width(), TextWidth(*l->Font(), "名称说明"));
    l->SetAutoSize(false);
    l->SetBounds(0, 0, 7, 7);
    l->SetCaption("long text");
    EXPECT_EQ(l->Width(), 7);
}

TEST_F(StdCtrlsTest, AutoSizeWrappingLabelKeepsItsWidthAndGrowsToItsLines) {
    auto* l = Add<TLabel>();
    l->SetWordWrap(true);
    const int ch = TextWidth(*l->Font(), "账"), line = TextHeight(*l->Font());
    l->SetBounds(0, 10, 4 * ch, 5);
    l->SetCaption("账套");
    EXPECT_EQ(l->Width(), 4 * ch);
    EXPECT_EQ(l->Height(), line);
    l->SetCaption("约定收益率上浮比例");  // nine characters in four per line
    EXPECT_EQ(l->Height(), 3 * line);
    l->SetCaption("一\r\n二");
    EXPECT_EQ(l->Height(), 2 * line);
    EXPECT_EQ(l->Top(), 10);
}

}  // namespace
