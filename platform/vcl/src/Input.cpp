#include "vcl/Input.h"

#include <algorithm>

#include "vcl/Forms.h"
#include "vcl/Menus.h"

namespace {
// Input reaches only a control the user could see and use.
bool Reachable(const TControl* c) {
    if (!c || !c->Showing() || !c->ParentForm()) return false;
    // While a modal form is up, the forms beneath it take no input.
    TCustomForm* top = Screen->ActiveForm();
    if (top && top->Modal() && c->ParentForm() != top) return false;
    for (const TControl* p = c; p; p = p->Parent())
        if (!p->Enabled()) return false;
    return true;
}

// Input for a control of a form that is not the active one brings that form to the front first, as a
// press in another window does on a desktop; Reachable has already refused the forms beneath a modal
// one. True when the control is reachable.
bool Engage(TControl* c) {
    if (!Reachable(c)) return false;
    c->ParentForm()->Activate();
    // An activation handler may have hidden or disabled the control.
    return Reachable(c);
}

// The control that receives keys: the active form's focused control, or the form itself.
TWinControl* KeyTarget() {
    TCustomForm* form = Screen->ActiveForm();
    if (!form) return nullptr;
    TWinControl* c = form->ActiveControl();
    return c && Reachable(c) ? c : form;
}

bool Focus(TWinControl* control) {
    if (!control || !control->CanFocus()) return false;
    if (!control->Focused()) control->SetFocus();
    return control->Focused();
}

// One UTF-8 character at i (advanced); invalid bytes stand for themselves.
Char NextChar(const String& s, std::size_t& i) {
    char32_t cp = 0;
    if (DecodeUtf8(s, i, cp)) return static_cast<Char>(cp);
    return static_cast<unsigned char>(s[i++]);
}

String ToUtf8(Char cp) {
    String out;
    AppendUtf8(out, static_cast<char32_t>(cp));
    return out;
}

// A character through key preview and the control's key press; true when it survived.
bool RouteChar(TWinControl* target, Char& key) {
    TCustomForm* form = target->ParentForm();
    if (form && form != target && form->KeyPreview()) {
        form->KeyPress(key);
        if (key == 0) return false;
    }
    target->KeyPress(key);
    return key != 0;
}
// The context menu is the nearest one up the parent chain.
bool PopupAt(TControl* control, int x, int y) {
    for (TControl* c = control; c; c = c->Parent()) {
        TPopupMenu* menu = c->PopupMenu();
        if (!menu) continue;
        if (!menu->AutoPopup()) return false;
        TPoint at = control->ClientToScreen({x, y});
        menu->SetPopupComponent(control);
        menu->Popup(at.X, at.Y);
        return true;
    }
    return false;
}

enum class KeyOutcome { NoTarget, Consumed, Delivered };

// Shortcuts and dialog keys consume a key before the control sees it; then no character follows.
KeyOutcome RouteKeyDown(Word key, TShiftState shift) {
    TWinControl* target = KeyTarget();
    if (!target) return KeyOutcome::NoTarget;
    TCustomForm* form = target->ParentForm();
    TShortCut sc = ShortCut(key, shift);
    for (TControl* c = target; c; c = c->Parent())
        if (c->PopupMenu() && c->PopupMenu()->IsShortCut(sc)) return KeyOutcome::Consumed;
    if (form && form->IsShortCut(sc)) return KeyOutcome::Consumed;
    unsigned want = target->DlgCode();
    bool dialogKey = false;
    switch (key) {
        case VK_TAB:
            dialogKey = !(want & (dlgcWantTab | dlgcWantAllKeys));
            break;
        case VK_LEFT:
        case VK_RIGHT:
        case VK_UP:
        case VK_DOWN:
            dialogKey = !(want & (dlgcWantArrows | dlgcWantAllKeys)) && target != form;
            break;
        case VK_RETURN:
        case VK_ESCAPE:
            dialogKey = !(want & dlgcWantAllKeys);
            break;
        default:
            break;
    }
    if (dialogKey && form && form->HandleDialogKey(key, shift)) return KeyOutcome::Consumed;
    // Key preview, then the control. Clearing the key here stops the control's handling only: the
    // character still follows, as in the framework.
    Word k = key;
    if (form && form != target && form->KeyPreview()) {
        form->KeyDown(k, shift);
        if (k == 0) return KeyOutcome::Delivered;
    }
    target->KeyDown(k, shift);
    return KeyOutcome::Delivered;
}
}  // namespace

namespace Input {

bool MouseDown(TControl* control, TMouseButton button, TShiftState shift, int x, int y) {
    if (!Engage(control)) return false;
    if (button == TMouseButton::mbLeft)
        if (auto* w = dynamic_cast<TWinControl*>(control); w && w->FocusOnClick() && w->CanFocus()) Focus(w);
    control->MouseDown(button, shift, x, y);
    return true;
}

bool MouseUp(TControl* control, TMouseButton button, TShiftState shift, int x, int y) {
    if (!Reachable(control)) return false;
    control->MouseUp(button, shift, x, y);
    if (button == TMouseButton::mbRight) PopupAt(control, x, y);
    return true;
}

bool ContextMenu() {
    TWinControl* target = KeyTarget();
    if (!target) return false;
    return PopupAt(target, 1, std::max(1, target->Height()));
}

bool Click(TControl* control, TShiftState shift, int x, int y) {
    if (!MouseDown(control, TMouseButton::mbLeft, shift | ssLeft, x, y)) return false;
    // A handler of the press may have hidden or disabled the control: then there is no click.
    if (!MouseUp(control, TMouseButton::mbLeft, shift, x, y)) return true;
    if (Reachable(control)) control->Click();
    return true;
}

bool DblClick(TControl* control, TShiftState shift, int x, int y) {
    if (!Click(control, shift, x, y)) return false;
    if (!Reachable(control)) return true;
    control->MouseDown(TMouseButton::mbLeft, shift | ssLeft | ssDouble, x, y);
    if (Reachable(control)) control->DblClick();
    if (Reachable(control)) control->MouseUp(TMouseButton::mbLeft, shift, x, y);
    return true;
}

bool RightClick(TControl* control, int x, int y) {
    if (!MouseDown(control, TMouseButton::mbRight, ssRight, x, y)) return false;
    MouseUp(control, TMouseButton::mbRight, 0, x, y);
    return true;
}

bool KeyDown(Word key, TShiftState shift) {
    return RouteKeyDown(key, shift) != KeyOutcome::NoTarget;
}

bool KeyUp(Word key, TShiftState shift) {
    TWinControl* target = KeyTarget();
    if (!target) return false;
    TCustomForm* form = target->ParentForm();
    Word k = key;
    if (form && form != target && form->KeyPreview()) {
        form->KeyUp(k, shift);
        if (k == 0) return true;
    }
    target->KeyUp(k, shift);
    return true;
}

bool KeyPress(Char key) {
    TWinControl* target = KeyTarget();
    if (!target) return false;
    if (RouteChar(target, key)) target->InsertText(ToUtf8(key));
    return true;
}

bool Key(Word key, TShiftState shift) {
    KeyOutcome outcome = RouteKeyDown(key, shift);
    if (outcome == KeyOutcome::NoTarget) return false;
    if (outcome == KeyOutcome::Delivered && !(shift & ssAlt)) {
        // The characters a keyboard gives for the key, as the system translates it.
        Char ch = 0;
        bool ctrl = shift & ssCtrl, upper = shift & ssShift;
        if (ctrl) {
            if (key >= 'A' && key <= 'Z') ch = key - 'A' + 1;  // Ctrl+C is character 3
        } else if (key >= 'A' && key <= 'Z') {
            ch = upper ? key : key - 'A' + 'a';
        } else if (key >= '0' && key <= '9' && !upper) {
            ch = key;
        } else if (key == VK_RETURN) {
            ch = '\r';
        } else if (key == VK_ESCAPE) {
            ch = 27;
        } else if (key == VK_BACK) {
            ch = 8;
        } else if (key == VK_TAB) {
            ch = '\t';
        } else if (key == VK_SPACE) {
            ch = ' ';
        }
        if (ch) KeyPress(ch);
    }
    KeyUp(key, shift);
    return true;
}

bool TypeText(TWinControl* control, const String& text) {
    if (!Engage(control) || !Focus(control)) return false;
    for (std::size_t i = 0; i < text.size();) {
        Char ch = NextChar(text, i);
        // A handler may move the focus away while the text is typed: the rest goes where the focus is.
        TWinControl* target = KeyTarget();
        if (!target) return false;
        if (RouteChar(target, ch)) target->InsertText(ToUtf8(ch));
    }
    return true;
}

bool Paste(TWinControl* control, const String& text) {
    if (!Engage(control) || !Focus(control)) return false;
    Clipboard()->SetAsText(text);
    return control->PasteFromClipboard();
}

bool Cut(TWinControl* control) {
    if (!Engage(control) || !Focus(control)) return false;
    return control->CutToClipboard();
}

bool ChooseItem(TWinControl* control, int index) {
    if (!Engage(control) || !Focus(control)) return false;
    return control->ChooseItem(index);
}

bool ChooseFile(TWinControl* control, const String& name, std::int64_t size, const std::string& bytes) {
    if (!Engage(control) || !Focus(control)) return false;
    return control->ChooseFile(name, size, bytes);
}

bool SetChecked(TWinControl* control, bool checked) {
    if (!Engage(control)) return false;
    if (control->FocusOnClick()) Focus(control);
    return control->SetCheckedByUser(checked);
}

bool ChooseMenuItem(TMenuItem* item) {
    if (!item) return false;
    if (TPopupMenu* open = TPopupMenu::Current()) open->CloseUp();
    for (TMenuItem* p = item; p; p = p->Parent()) p->InitiateAction();
    for (TMenuItem* p = item; p && p->Parent(); p = p->Parent())
        if (!p->Visible() || !p->Enabled()) return false;
    item->Click();
    return true;
}

}  // namespace Input
