/*
 * Exercises the base dialog form by placing controls at chosen coordinates, calling one of its
 * helpers and checking what became of the controls. The fixture builds a fresh main form and
 * dialog for each test and drives them through a scripted host. Message boxes must be announced to
 * that host before the call that raises them, and teardown fails on problems the host has
 * collected. The loading and difference tests share a one-row record whose last two columns are
 * null, so both filled and null fields reach the controls.
 */
#include "ui/Base_DlgForm.h"

#include <gtest/gtest.h>

#include "base/DateTime.h"
#include "kx/DateTimePicker.h"
#include "rx/CurrencyEdit.h"
#include "vcl/ComCtrls.h"
#include "vcl/Input.h"
#include "vcl/TestHost.h"

namespace {

template <class T>
T* Place(TWinControl* parent, int left, int top, int width = 100, int height = 21) {
    // A control placed inside a panel gets the panel's owner, not the panel itself; a parent
    // without an owner owns the control directly.
    T* c = new T(parent->Owner() ? parent->Owner() : parent);
    c->SetParent(parent);
    c->SetBounds(left, top, width, height);
    return c;
}

TLabel* Caption(TWinControl* parent, const String& text, int left, int top) {
    // The height of 12 is part of the arithmetic in the overlap cases below: a label at top 38
    // ends at 50.
    TLabel* l = Place<TLabel>(parent, left, top, 60, 12);
    l->SetCaption(text);
    return l;
}

class DialogTest : public ::testing::Test {
  protected:
    void SetUp() override {
        main.reset(new TForm(nullptr));
        main->SetBounds(0, 0, 800, 600);
        Application->SetMainForm(main.get());
        main->Show();
        dlg.reset(NewComponent<TBaseDialogForm>(main.get()));
    }
    void TearDown() override {
        // The dialog goes while the main form passed to it at creation still exists; the main form
        // itself is released later, with the fixture's members.
        dlg.reset();
        Application->SetMainForm(nullptr);
        // The text after << is evaluated only when the expectation fails, so element 0 is not read
        // from an empty list.
        EXPECT_TRUE(host.Problems().empty()) << host.Problems()[0];
    }
    // Declared first and therefore destroyed last: the host outlives both forms.
    TScriptedHost host;
    ComponentPtr<TForm> main;
    ComponentPtr<TBaseDialogForm> dlg;
};

TEST_F(DialogTest, BuildsTheFrameFromItsResource) {
    EXPECT_EQ(dlg->ClientWidth(), 429);
    EXPECT_EQ(dlg->ClientHeight(), 322);
    EXPECT_EQ(dlg->BorderStyle(), bsDialog);
    EXPECT_EQ(dlg->BBtnOK->Caption(), "确定");
    EXPECT_EQ(dlg->BBtnOK->ModalResult(), mrNone);
    EXPECT_EQ(dlg->BBtnCancel->Caption(), "取消");
    EXPECT_TRUE(dlg->BBtnCancel->Cancel());
    EXPECT_EQ(dlg->BBtnCancel->ModalResult(), mrCancel);
    EXPECT_EQ(dlg->PanelFoot->Height(), 41);
    EXPECT_EQ(dlg->PanelHead->Height(), 25);
    EXPECT_EQ(dlg->LabelDesc->Left(), 56);
    // The header icon came from the module's bitmap.
    EXPECT_EQ(dlg->ImageTool->Picture()->ResourceName(), "MAP_TOOLS");
    EXPECT_EQ(dlg->ImageTool->Picture()->Width(), 32);
    EXPECT_TRUE(dlg->ImageTool->Stretch());
    EXPECT_TRUE(dlg->ImageTool->Transparent());
    // Made visible on purpose, so the check after Show proves that showing the dialog hides the
    // title label.
    dlg->LabelTitle->SetVisible(true);
    dlg->Show();
    EXPECT_FALSE(dlg->LabelTitle->Visible());
    EXPECT_FALSE(dlg->ImageTool->Visible());
    EXPECT_FALSE(dlg->Bevel1->Visible());
    dlg->Hide();
}

TEST_F(DialogTest, CaptionLabelIsTheNearestOverlappingLabelToTheLeft) {
    TPanel* p = Place<TPanel>(dlg.get(), 0, 30, 400, 200);
    TEdit* edit = Place<TEdit>(p, 100, 50, 100, 20);  // spans 50..70
    struct Case {
        int left, top;
        bool found;
    };
    // The edit covers 50 up to but not including 70. A label touching its top counts (38 + 12 =
    // 50) while one ending at 49 does not, and a label starting at 69 counts while one starting at
    // 70 does not.
    const Case cases[] = {
        {10, 50, true},    // same top
        {10, 38, true},    // bottom (38 + 12) touches the top
        {10, 37, false},   // ends above
        {10, 69, true},    // starts inside
        {10, 70, false},   // starts below
        {100, 50, false},  // not to the left
    };
    for (const Case& c : cases) {
        TLabel* l = Caption(p, "x", c.left, c.top);
        EXPECT_EQ(FindCaptionLabel(edit) == l, c.found) << c.left << "," << c.top;
        // Freed before the next case, or a label left from an earlier row could be the one found.
        TComponent::Free(l);
    }
    TLabel* far = Caption(p, "far", 5, 50);
    TLabel* near = Caption(p, "near", 40, 52);
    // On screen this label lines up with the edit, since the panel's top 30 plus the edit's 50
    // gives 80, and its left of 90 is nearer than 40. It must still lose, because its parent is
    // the dialog and not the panel.
    Caption(dlg.get(), "other parent", 90, 80);
    EXPECT_EQ(FindCaptionLabel(edit), near);
    TComponent::Free(near);
    EXPECT_EQ(FindCaptionLabel(edit), far);
}

TEST_F(DialogTest, SortTabOrderGoesByTopThenLeftAndKeepsPanelContents) {
    // Created in the order c, a, b, which differs from the expected b, a, c, so creation order
    // alone cannot pass the test.
    TEdit* c = Place<TEdit>(dlg.get(), 200, 60);
    TEdit* a = Place<TEdit>(dlg.get(), 10, 60);
    TEdit* b = Place<TEdit>(dlg.get(), 300, 40);
    TEdit* inFoot = Place<TEdit>(dlg->PanelFoot, 0, 0);
    inFoot->SetTabOrder(0);
    dlg->SortTabOrder();
    // Header at 0, then b (top 40), a and c (top 60, left to right), the footer at the bottom.
    EXPECT_EQ(dlg->PanelHead->TabOrder(), 0);
    EXPECT_EQ(b->TabOrder(), 1);
    EXPECT_EQ(a->TabOrder(), 2);
    EXPECT_EQ(c->TabOrder(), 3);
    EXPECT_EQ(dlg->PanelFoot->TabOrder(), 4);
    EXPECT_EQ(inFoot->TabOrder(), 0);
}

TEST_F(DialogTest, ReadOnlySwitchAndAllReadOnly) {
    TGroupBox* box = Place<TGroupBox>(dlg.get(), 10, 40, 300, 200);
    TEdit* edit = Place<TEdit>(box, 80, 20);
    TButton* button = Place<TButton>(box, 80, 50);
    TPanel* panel = Place<TPanel>(dlg.get(), 10, 250, 100, 20);
    const TColor panelColor = panel->Color();
    // Turned on beforehand, so that the later check would notice if the group box were treated
    // like the edit inside it.
    box->SetTabStop(true);
    const TColor boxColor = box->Color();
    dlg->SetAllReadOnly();
    EXPECT_TRUE(edit->ReadOnly());
    EXPECT_FALSE(edit->TabStop());
    EXPECT_EQ(edit->Color(), RGB(240, 240, 240));
    EXPECT_FALSE(button->Enabled());
    EXPECT_EQ(panel->Color(), panelColor);
    EXPECT_TRUE(box->TabStop());  // the group box itself stays as it was
    EXPECT_EQ(box->Color(), boxColor);
    EXPECT_TRUE(dlg->BBtnOK->Enabled());
    EXPECT_TRUE(dlg->BBtnCancel->Enabled());

    dlg->SetControlsReadOnly({edit, button}, false);
    EXPECT_FALSE(edit->ReadOnly());
    EXPECT_TRUE(edit->TabStop());
    EXPECT_EQ(edit->Color(), clWindow);
    EXPECT_TRUE(button->Enabled());
}

TEST_F(DialogTest, CheckRequiredNamesTheFirstEmptyControl) {
    TCurrencyEdit* days = Place<TCurrencyEdit>(dlg.get(), 100, 40);
    // The blanks and the full-width star around the caption have to be gone from the message,
    // which names the field as 计提天数 alone.
    Caption(dlg.get(), " ＊计提天数 ", 10, 44);
    TEdit* hinted = Place<TEdit>(dlg.get(), 100, 80);
    hinted->SetHint("代码");
    TEdit* bare = Place<TEdit>(dlg.get(), 100, 120);
    TEdit* locked = Place<TEdit>(dlg.get(), 100, 160);
    locked->SetReadOnly(true);
    // The dialog has to be showing for the focus checks in the loop to hold.
    dlg->Show();

    struct Case {
        std::vector<TControl*> controls;
        const char* message;  // nullptr: nothing is missing
        TWinControl* focused;
    };
    // The name in the message comes from the label to the left, else from the hint, else it stays
    // empty. In the first case the read-only edit is passed over although it is empty, so the
    // message names the second control.
    const Case cases[] = {
        {{locked, days}, "请输入『计提天数』", days},
        {{hinted}, "请输入『代码』", hinted},
        {{bare}, "请输入『』", bare},
        {{locked}, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        if (c.message) host.ExpectMessage(c.message, "提示", MB_ICONWARNING);
        EXPECT_EQ(dlg->CheckRequired(c.controls), c.message == nullptr);
        if (c.focused) {
            EXPECT_TRUE(c.focused->Focused());
        }
    }
    days->SetValue(3);
    hinted->SetText("a");
    bare->SetText("b");
    EXPECT_TRUE(dlg->CheckRequired({locked, days, hinted, bare}));
    dlg->Hide();
}

RecordsetPtr Record() {
    RecordsetPtr rs = Recordset::Create({{"vc_name", ColumnType::WString},
                                         {"en_rate", ColumnType::Double},
                                         {"d_ksrq", ColumnType::DateTime},
                                         {"d_jsrq", ColumnType::DateTime},
                                         {"vc_memo", ColumnType::WString}});
    // The numbers in the calls below are column positions in the list above: 2 is d_ksrq, and the
    // nulls at 3 and 4 are d_jsrq and vc_memo.
    rs->AddRow();
    rs->SetText(0, "名称");
    rs->SetDouble(1, 2.5);
    rs->SetDate(2, EncodeDate(2026, 1, 2));
    rs->SetNull(3);
    rs->SetNull(4);
    return rs;
}

TEST_F(DialogTest, LoadFieldsWritesEveryKindAndReportsMissingFields) {
    TEdit* name = Place<TEdit>(dlg.get(), 100, 40);
    TCurrencyEdit* rate = Place<TCurrencyEdit>(dlg.get(), 100, 70);
    TCurrencyEdit* fromText = Place<TCurrencyEdit>(dlg.get(), 100, 100);
    TDateTimePicker* begin = Place<TDateTimePicker>(dlg.get(), 100, 130);
    TDateTimePicker* end = Place<TDateTimePicker>(dlg.get(), 100, 160);
    begin->SetShowCheckbox(true);
    end->SetShowCheckbox(true);
    // Starts checked, so the null d_jsrq has to clear the box; "old" and 9 below likewise must be
    // overwritten by the load.
    end->SetChecked(true);
    TEdit* missing = Place<TEdit>(dlg.get(), 100, 190);
    missing->SetText("old");
    fromText->SetValue(9);

    host.ExpectMessage("未找到字段『vc_none』", "错误", MB_ICONERROR);
    dlg->LoadFields(Record(), {name, rate, fromText, begin, end, missing},
                    {Variant("vc_name"), Variant("en_rate"), Variant("vc_name"), Variant("d_ksrq"),
                     Variant("d_jsrq"), Variant("vc_none")});
    EXPECT_EQ(name->Text(), "名称");
    EXPECT_DOUBLE_EQ(rate->Value(), 2.5);
    EXPECT_DOUBLE_EQ(fromText->Value(), 0);  // a text is no number
    EXPECT_TRUE(begin->Checked());
    EXPECT_EQ(begin->DateTime().Value, EncodeDate(2026, 1, 2).Value);
    EXPECT_EQ(begin->Format(), "");
    EXPECT_FALSE(end->Checked());
    EXPECT_EQ(end->Format(), "'");
    EXPECT_EQ(missing->Text(), "");

    // The installed handler follows the check box.
    dlg->Show();
    Input::SetChecked(end, true);
    EXPECT_EQ(end->Format(), "");
    Input::SetChecked(end, false);
    EXPECT_EQ(end->Format(), "'");
    dlg->Hide();
}

TEST_F(DialogTest, MarkDifferencesColoursChangedControlsAndTheirLabels) {
    TEdit* name = Place<TEdit>(dlg.get(), 100, 40);
    TLabel* nameLabel = Caption(dlg.get(), "名称", 10, 42);
    TCurrencyEdit* rate = Place<TCurrencyEdit>(dlg.get(), 100, 70);
    TDateTimePicker* begin = Place<TDateTimePicker>(dlg.get(), 100, 130);
    TDateTimePicker* end = Place<TDateTimePicker>(dlg.get(), 100, 160);
    TLabel* endLabel = Caption(dlg.get(), "＊结束日期", 10, 162);
    TkxfDateTimePicker* hostDate = Place<TkxfDateTimePicker>(dlg.get(), 100, 190);
    end->SetShowCheckbox(true);
    const std::vector<TControl*> controls{name, rate, begin, end, hostDate};
    const std::vector<Variant> names{Variant("vc_name"), Variant("en_rate"), Variant("d_ksrq"),
                                     Variant("d_jsrq"), Variant("d_ksrq")};
    // The record stays unchanged through the test and serves as the old version, while edits to
    // the controls play the new one.
    RecordsetPtr rs = Record();
    dlg->LoadFields(rs, controls, names);
    const TColor normal = name->Font()->Color();

    // The current version: the end date was set.
    end->SetChecked(true);
    end->SetDateTime(EncodeDate(2026, 12, 31));
    // Differs from the stored 2.5 by about 1e-13, which must count as equal.
    rate->SetValue(2.5000000000001);  // within resolution
    dlg->MarkDifferences(rs, controls, names);
    EXPECT_EQ(end->Font()->Color(), clRed);
    EXPECT_EQ(endLabel->Font()->Color(), clRed);
    EXPECT_EQ(name->Font()->Color(), normal);
    EXPECT_EQ(nameLabel->Font()->Color(), normal);
    EXPECT_EQ(rate->Font()->Color(), normal);
    EXPECT_EQ(begin->Font()->Color(), normal);
    EXPECT_EQ(hostDate->Font()->Color(), normal);

    name->SetText("名称2");
    // The record holds 2 January 2026 for this field, so a null in the control is a difference
    // too.
    hostDate->SetValue(Variant::Null());
    dlg->MarkDifferences(rs, controls, names);
    EXPECT_EQ(name->Font()->Color(), clRed);
    EXPECT_EQ(nameLabel->Font()->Color(), clRed);
    EXPECT_EQ(hostDate->Font()->Color(), clRed);
}

TEST_F(DialogTest, KeyPressMovesOnWithEnterAndKeepsMarkupCharactersOutOfEdits) {
    TEdit* first = Place<TEdit>(dlg.get(), 100, 40);
    TEdit* second = Place<TEdit>(dlg.get(), 100, 70);
    TMemo* memo = Place<TMemo>(dlg.get(), 100, 100, 100, 60);
    memo->SetWantReturns(true);
    // Gives the tab order by position, tops 40, 70 and 100, so Enter in the first edit has to lead
    // to the second.
    dlg->SortTabOrder();
    // With key preview on, the form's handler sees a character before the focused control does and
    // can swallow it.
    dlg->SetKeyPreview(true);
    dlg->SetOnKeyPress(TKeyPressEvent::Of<&TBaseDialogForm::FormKeyPress>(dlg.get()));
    dlg->Show();
    Input::TypeText(first, "a\"&'<>b");
    EXPECT_EQ(first->Text(), "ab");
    Input::KeyPress('\r');
    EXPECT_TRUE(second->Focused());
    Input::TypeText(memo, "x&y");
    EXPECT_EQ(memo->Text(), "x&y");
    // The memo wants returns, so Enter stays with it instead of moving the focus on.
    Input::KeyPress('\r');
    EXPECT_TRUE(memo->Focused());
    dlg->Hide();
}

}  // namespace
