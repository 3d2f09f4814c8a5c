/*
 * Common base for dialogs that show and edit the fields of a record. It moves field values into
 * controls, marks controls whose value differs from a record, asks for missing input and locks
 * controls against editing. All work on values first sorts a control into a kind and then picks
 * the matching way to read or write it, so a new type of control has to be added to that
 * classification and to each switch built on it. Controls and field names are passed as two lists
 * that belong together by position. The constructor ties the form to its resource by name, and the
 * event methods then arrange and dress the form.
 */
#include "ui/Base_DlgForm.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "base/StrUtils.h"
#include "host/kxPubUtils.h"
#include "kx/ComboBook.h"
#include "kx/ComboBoxValue.h"
#include "kx/DateTexts.h"
#include "kx/DateTimePicker.h"
#include "kx/KxUtils.h"
#include "kx/MsgBox.h"
#include "kx/PsADOData.h"
#include "rx/CurrencyEdit.h"
#include "ui/kxComboBoxValueEn.h"
#include "vcl/ComCtrls.h"
#include "vcl/Graphics.h"
#include "vcl/TypeInfo.h"

namespace {

constexpr TColor kReadOnlyColor = RGB(240, 240, 240);
// Given to a date picker that stands for no date. Once there is a date again, the empty format
// takes its place.
const char* const kEmptyFormat = "'";

// The value kinds, in the order they are recognised. The host's date controls derive from the standard
// ones here, so they are told apart first.
enum class Kind {
    HostValueCombo,
    OwnValueCombo,
    HostCombo,
    Currency,
    Edit,
    HostDate,
    HostCalendar,
    Date,
    // Controls of this kind are never loaded, never marked as different and never count as empty.
    Other
};

// A control that fits several of these casts gets the first kind that matches, so a derived class
// must be asked for before its base. With the standard calendar test moved up, the host's date
// controls would be handled as plain ones and lose their null values. A null pointer ends up as
// Other.
Kind KindOf(TControl* c) {
    if (dynamic_cast<TkxComboBoxValue*>(c)) return Kind::HostValueCombo;
    if (dynamic_cast<TkxComboBoxValueEn*>(c)) return Kind::OwnValueCombo;
    if (dynamic_cast<TkxCustomComboBox*>(c)) return Kind::HostCombo;
    if (dynamic_cast<TCurrencyEdit*>(c)) return Kind::Currency;
    if (dynamic_cast<TCustomEdit*>(c)) return Kind::Edit;
    if (dynamic_cast<TkxfDateTimePicker*>(c)) return Kind::HostDate;
    if (dynamic_cast<TkxfMonthCalendar*>(c)) return Kind::HostCalendar;
    if (dynamic_cast<TCommonCalendar*>(c)) return Kind::Date;
    return Kind::Other;
}

// The value text of the kinds that hold text.
String ValueText(TControl* c, Kind kind) {
    // The kind must come from KindOf for the same control, because the static casts rely on it
    // without a check.
    switch (kind) {
        case Kind::HostValueCombo:
            return static_cast<TkxComboBoxValue*>(c)->Value();
        case Kind::OwnValueCombo:
            return static_cast<TkxComboBoxValueEn*>(c)->Value();
        case Kind::HostCombo:
            // The code of the selected entry is the value here, not the text the box shows.
            return static_cast<TkxCustomComboBox*>(c)->SelectedCode();
        case Kind::Edit:
            return c->Text();
        default:
            return {};
    }
}

bool IsEmptyValue(TControl* c) {
    const Kind kind = KindOf(c);
    switch (kind) {
        case Kind::HostValueCombo:
        case Kind::OwnValueCombo:
        case Kind::HostCombo:
        case Kind::Edit:
            return ValueText(c, kind).empty();
        // An amount of 0 counts as not entered, so a required amount has to differ from 0.
        case Kind::Currency:
            return static_cast<TCurrencyEdit*>(c)->Value() == 0;
        case Kind::HostDate:
            return static_cast<TkxfDateTimePicker*>(c)->Value().IsNull();
        // A standard date control can express "no date" only through an unchecked check box. A
        // picker without one, or a month calendar, always holds a date and is never empty.
        case Kind::Date: {
            auto* picker = dynamic_cast<TDateTimePicker*>(c);
            return picker && picker->ShowCheckbox() && !picker->Checked();
        }
        default:
            return false;
    }
}

// Anything that is not a number counts as 0, both when loading an amount and when comparing it.
double AsNumber(const Variant& v) {
    return v.IsNumeric() ? v.AsDouble() : 0.0;
}

// A field as a date, 0 standing for null, in the host's text; Null for no date.
Variant HostDateValue(const Variant& field, bool withTime) {
    if (field.IsNull() || field.IsEmpty()) return Variant::Null();
    const TDateTime d = kxVarToDateTime(field);
    if (d.Value == 0) return Variant::Null();
    // The result has to be in the same text form as the value of the host control, since
    // MarkDifferences compares the two directly.
    return Variant(withTime ? kxTimeToStr(d) : kxDateToStr(d));
}

// A published ReadOnly property has the last word, then Enabled; the ability to take the focus
// decides only where neither is published. A control that is not read-only may therefore still be
// unable to take the focus, which is why CheckRequired asks for that separately.
bool IsReadOnlyForCheck(TWinControl* c) {
    bool readOnly = !c->CanFocus();
    if (IsPublishedProp(c, "ReadOnly"))
        readOnly = GetPropValue(c, "ReadOnly").AsBoolean();
    else if (IsPublishedProp(c, "Enabled"))
        readOnly = !c->Enabled();
    return readOnly;
}

}  // namespace

// Picks the label that names a control: among the labels of the same parent that start further
// left and overlap it in height, the one starting furthest right. For a control at left 100,
// labels at 20 and 60 on the same line both qualify and the one at 60 wins. Returns null if there
// is no parent or no such label.
TCustomLabel* FindCaptionLabel(TControl* control) {
    TWinControl* parent = control ? control->Parent() : nullptr;
    if (!parent) return nullptr;
    TCustomLabel* best = nullptr;
    for (int i = 0; i < parent->ControlCount(); ++i) {
        auto* label = dynamic_cast<TCustomLabel*>(parent->Controls(i));
        if (!label || label->Left() >= control->Left()) continue;
        // With a control from top 50 to 70, a label ending exactly at 50 still counts, while one
        // starting at 70 does not.
        if (label->Top() + label->Height() < control->Top()) continue;
        if (label->Top() >= control->Top() + control->Height()) continue;
        if (!best || label->Left() > best->Left()) best = label;
    }
    return best;
}

TBaseDialogForm::TBaseDialogForm(TComponent* owner) : TForm(owner) {
    // Class registration is global, so it happens once per process, however many dialogs are made
    // and from whichever thread. It comes before UseResource, which refers to the class by its
    // registered name.
    static std::once_flag once;
    std::call_once(once, [] {
        RegisterKxControlClasses();
        RegisterClass<TBaseDialogForm>("TBaseDialogForm", "TForm");
    });
    UseResource("TBaseDialogForm");
    // These strings link methods and members to the names used in the form resource. Renaming one
    // in the code alone breaks the link.
    Handler<&TBaseDialogForm::FormCreate>("FormCreate");
    Handler<&TBaseDialogForm::FormShow>("FormShow");
    Handler<&TBaseDialogForm::FormKeyPress>("FormKeyPress");
    Publish(PanelFoot, "PanelFoot");
    Publish(BBtnOK, "BBtnOK");
    Publish(BBtnCancel, "BBtnCancel");
    Publish(PanelHead, "PanelHead");
    Publish(ImageTool, "ImageTool");
    Publish(LabelTitle, "LabelTitle");
    Publish(LabelDesc, "LabelDesc");
    Publish(imgbg, "imgbg");
    Publish(Bevel1, "Bevel1");
    Publish(Bevel2, "Bevel2");
    Publish(lblSubTitleBottomLine, "lblSubTitleBottomLine");
}

void TBaseDialogForm::FormCreate(TObject*) {
    // A picture that is already there is kept; the stock one is only a fallback.
    if (ImageTool->Picture()->Empty()) {
        ImageTool->SetBounds(10, 3, 40, 32);
        ImageTool->Picture()->LoadFromResourceName("MAP_TOOLS");
        ImageTool->SetStretch(true);
        ImageTool->SetTransparent(true);
    }
    SortTabOrder();
    ApplyDialogSkin(this, 0);
}

// Runs after creation, so it overrides any visibility these four were given earlier, including
// that of the picture FormCreate has just set up.
void TBaseDialogForm::FormShow(TObject*) {
    LabelTitle->SetVisible(false);
    ImageTool->SetVisible(false);
    Bevel1->SetVisible(false);
    Bevel2->SetVisible(false);
}

// Makes the Tab key follow the layout from top to bottom and, on equal height, from left to right.
// Only direct children of the form are sorted, not the contents of panels. Tops are compared
// exactly, so a control one pixel lower comes after everything in the line above it.
void TBaseDialogForm::SortTabOrder() {
    std::vector<TWinControl*> children;
    for (int i = 0; i < ControlCount(); ++i)
        if (auto* w = dynamic_cast<TWinControl*>(Controls(i))) children.push_back(w);
    if (children.size() < 2) return;
    // The stable sort keeps the existing order of controls at the very same position.
    std::stable_sort(children.begin(), children.end(), [](const TWinControl* a, const TWinControl* b) {
        if (a->Top() != b->Top()) return a->Top() < b->Top();
        return a->Left() < b->Left();
    });
    for (std::size_t i = 0; i < children.size(); ++i) children[i]->SetTabOrder(static_cast<int>(i));
}

// Works in both directions and ignores a null control. Unlocking sets the window colour, not the
// colour the control had before it was locked.
void TBaseDialogForm::SetControlReadOnly(TControl* control, bool readOnly) {
    if (!control) return;
    if (auto* w = dynamic_cast<TWinControl*>(control)) w->SetTabStop(!readOnly);
    if (IsPublishedProp(control, "ReadOnly")) SetPropValue(control, "ReadOnly", Variant(readOnly));
    // Panels are left out so that their background does not change along with the input fields.
    if (!dynamic_cast<TCustomPanel*>(control) && IsPublishedProp(control, "Color"))
        control->SetColor(readOnly ? kReadOnlyColor : clWindow);
    // Buttons are disabled instead, so that they cannot be pressed.
    if (dynamic_cast<TSpeedButton*>(control) || dynamic_cast<TButton*>(control))
        control->SetEnabled(!readOnly);
}

void TBaseDialogForm::SetControlsReadOnly(const std::vector<TControl*>& controls, bool readOnly) {
    for (TControl* c : controls) SetControlReadOnly(c, readOnly);
}

void TBaseDialogForm::SetAllReadOnly() {
    // An explicit stack takes the place of recursion and reaches controls at any depth.
    std::vector<TWinControl*> stack{this};
    while (!stack.empty()) {
        TWinControl* parent = stack.back();
        stack.pop_back();
        // Children are pushed in reverse so that they are visited in their order.
        for (int i = parent->ControlCount() - 1; i >= 0; --i) {
            auto* w = dynamic_cast<TWinControl*>(parent->Controls(i));
            // Head and foot panel are skipped together with all they contain, since they are not
            // pushed. Labels and other controls without a window are passed over as well.
            if (!w || w == PanelHead || w == PanelFoot) continue;
            // A group box is not changed itself, but it is still pushed so that its contents get
            // locked.
            if (!dynamic_cast<TCustomGroupBox*>(w)) SetControlReadOnly(w, true);
            stack.push_back(w);
        }
    }
}

// Stops at the first empty control, puts the focus there, names it in a message and returns false;
// later controls are not looked at. Read-only controls are skipped because the user could not fill
// them in.
bool TBaseDialogForm::CheckRequired(const std::vector<TControl*>& controls) {
    for (TControl* c : controls) {
        auto* w = dynamic_cast<TWinControl*>(c);
        if (!w || IsReadOnlyForCheck(w) || !IsEmptyValue(w)) continue;
        if (!w->CanFocus()) continue;
        w->SetFocus();
        TCustomLabel* label = FindCaptionLabel(w);
        // Without a label beside it, the control's hint supplies the name.
        String name = Trim(label ? label->Caption() : w->Hint());
        // Removes the full-width star from the caption, so that "＊名称" is asked for as 名称.
        name = ReplaceAll(name, "＊", "");
        kxMsgBox("请输入『" + name + "』", "提示", MB_ICONWARNING);
        return false;
    }
    return true;
}

void TBaseDialogForm::LoadFields(const RecordsetPtr& rs, const std::vector<TControl*>& controls,
                                 const std::vector<Variant>& names) {
    TpsADOData data(rs);
    // Surplus entries in the longer list are ignored.
    const std::size_t count = std::min(controls.size(), names.size());
    for (std::size_t i = 0; i < count; ++i) {
        auto* w = dynamic_cast<TWinControl*>(controls[i]);
        if (!w) continue;
        const String name = names[i].AsString();
        // If the column is missing, the message appears and the control is then loaded as if the
        // field were null, so it does not keep a value from an earlier record.
        Variant value = Variant::Null();
        if (rs->FindColumn(name) < 0)
            kxMsgBox("未找到字段『" + name + "』", "错误", MB_ICONERROR);
        else
            value = data.GetFieldValue(name);
        switch (KindOf(w)) {
            case Kind::HostValueCombo:
                static_cast<TkxComboBoxValue*>(w)->SetValue(value.AsString());
                break;
            case Kind::OwnValueCombo:
                static_cast<TkxComboBoxValueEn*>(w)->SetValue(value.AsString());
                break;
            case Kind::HostCombo:
                static_cast<TkxCustomComboBox*>(w)->SelectByCode(value.AsString());
                break;
            case Kind::Currency:
                static_cast<TCurrencyEdit*>(w)->SetValue(AsNumber(value));
                break;
            case Kind::Edit:
                w->SetText(value.AsString());
                break;
            case Kind::HostDate:
                static_cast<TkxfDateTimePicker*>(w)->SetValue(value);
                break;
            case Kind::HostCalendar:
                static_cast<TkxfMonthCalendar*>(w)->SetValue(value);
                break;
            case Kind::Date: {
                auto* calendar = static_cast<TCommonCalendar*>(w);
                const bool null = value.IsNull() || value.IsEmpty();
                // A null field leaves the stored date as it is, because the control has no null of
                // its own; the check box and the format below show that there is none.
                if (!null) calendar->SetDateTime(value.AsDateTime());
                if (auto* picker = dynamic_cast<TDateTimePicker*>(w)) {
                    if (picker->ShowCheckbox()) picker->SetChecked(!null);
                    picker->SetFormat(null ? kEmptyFormat : "");
                    // A change handler that is already set stays in place. Otherwise
                    // DateFormatChange makes the date readable again as soon as the user checks
                    // the picker.
                    if (!picker->OnChange())
                        picker->SetOnChange(TNotifyEvent::Of<&TBaseDialogForm::DateFormatChange>(this));
                }
                break;
            }
            case Kind::Other:
                break;
        }
    }
}

void TBaseDialogForm::DateFormatChange(TObject* Sender) {
    if (auto* picker = dynamic_cast<TDateTimePicker*>(Sender))
        picker->SetFormat(picker->Checked() ? "" : kEmptyFormat);
}

// Compares each control with its field and turns the differing control and its label red. Nothing
// is set back when they are equal, so marks from an earlier call remain. A missing column is
// reported and its control left unmarked.
void TBaseDialogForm::MarkDifferences(const RecordsetPtr& rs, const std::vector<TControl*>& controls,
                                      const std::vector<Variant>& names) {
    TpsADOData data(rs);
    const std::size_t count = std::min(controls.size(), names.size());
    for (std::size_t i = 0; i < count; ++i) {
        auto* w = dynamic_cast<TWinControl*>(controls[i]);
        if (!w) continue;
        const String name = names[i].AsString();
        if (rs->FindColumn(name) < 0) {
            kxMsgBox("未找到字段『" + name + "』", "错误", MB_ICONERROR);
            continue;
        }
        const Variant field = data.GetFieldValue(name);
        bool equal = true;
        const Kind kind = KindOf(w);
        switch (kind) {
            case Kind::HostValueCombo:
            case Kind::OwnValueCombo:
            case Kind::HostCombo:
            case Kind::Edit:
                equal = field.AsString() == ValueText(w, kind);
                break;
            case Kind::Currency: {
                const double a = AsNumber(field), b = static_cast<TCurrencyEdit*>(w)->Value();
                // The tolerance grows with the amounts, so rounding in the last digits is not
                // taken for a change: about 0.001 for 1,000,000, but never less than 1e-9 for
                // amounts below 1.
                equal = std::abs(a - b) <= 1e-9 * std::max({1.0, std::abs(a), std::abs(b)});
                break;
            }
            case Kind::Date: {
                auto* calendar = static_cast<TCommonCalendar*>(w);
                auto* picker = dynamic_cast<TDateTimePicker*>(w);
                // A null field matches an unchecked picker, and also any control that has no way
                // to show "no date". A field with a date must match exactly, including its time
                // part.
                if (field.IsNull() || field.IsEmpty())
                    equal = !picker || !picker->ShowCheckbox() || !picker->Checked();
                else
                    equal = field.AsDateTime().Value == calendar->DateTime().Value;
                break;
            }
            case Kind::HostDate: {
                auto* picker = static_cast<TkxfDateTimePicker*>(w);
                // A time picker is compared by time and any other host picker by date, so the part
                // it does not show cannot cause a difference.
                equal =
                    VarCompareValue(HostDateValue(field, picker->Kind() == dtkTime), picker->Value()) == 0;
                break;
            }
            case Kind::HostCalendar:
                equal = VarCompareValue(HostDateValue(field, false),
                                        static_cast<TkxfMonthCalendar*>(w)->Value()) == 0;
                break;
            case Kind::Other:
                break;
        }
        if (equal) continue;
        if (IsPublishedProp(w, "Font")) w->Font()->SetColor(clRed);
        if (TCustomLabel* label = FindCaptionLabel(w)) label->Font()->SetColor(clRed);
    }
}

// In a dialog, Enter moves on to the next control like Tab. MDI children and forms with another
// border style keep their normal handling, and so does a memo that takes line breaks itself.
void TBaseDialogForm::FormKeyPress(TObject*, Char& Key) {
    TWinControl* focused = ActiveControl();
    if (Key == '\r') {
        if (FormStyle() == fsMDIChild || BorderStyle() != bsDialog) return;
        if (auto* memo = dynamic_cast<TCustomMemo*>(focused); memo && memo->WantReturns()) return;
        SelectNext(focused, true, true);
        // Clearing the key keeps the control from handling the same Enter as well.
        Key = 0;
        return;
    }
    // These five characters cannot be typed into a plain edit; the key is dropped before the
    // control sees it. Memos and other kinds of control still accept them.
    if (dynamic_cast<TEdit*>(focused) &&
        (Key == '"' || Key == '&' || Key == '\'' || Key == '<' || Key == '>'))
        Key = 0;
}
