/*
 * Keeps track of the program's forms, moves focus between and inside them, and runs dialogs,
 * shortcuts and deferred work. A form enters Screen's list in its constructor and leaves it in its
 * destructor; showing it puts it in the z-order, whose last entry is the active form. Application
 * passes modal dialogs and message boxes to an IModalHost and falls back on one that refuses.
 * Release queues a form on a shared list that ProcessMessages empties, so a form can give itself
 * up from inside its own handlers. Application and Screen have to exist before the first form is
 * built.
 */
#include "vcl/Forms.h"

#include <algorithm>
#include <cstdio>
#include <unordered_set>

#include "base/Exceptions.h"
#include "base/StrUtils.h"
#include "vcl/ExtCtrls.h"
#include "vcl/Menus.h"
#include "vcl/StdCtrls.h"

namespace {
// Without a host nothing modal can run: every request fails with what it would have shown.
class TRefusingHost : public IModalHost {
  public:
    void RunModal(TCustomForm& form) override {
        throw EInvalidOperation("没有模态宿主，无法显示对话框 " + ClassNameOf(&form) + "「" + form.Caption() +
                                "」");
    }
    int MessageBox(const String& text, const String& title, int) override {
        throw EInvalidOperation("没有模态宿主，无法显示消息框「" + title + "」: " + text);
    }
    // The wait display carries no answer, so without a host it is skipped quietly, where a dialog
    // or message box throws.
    void ShowWait(const String&) override {}
    void CloseWait() override {}
};
TRefusingHost gRefusingHost;

// Holds forms between Release and the next ProcessMessages. A function-local static is built on
// first use, so it does not depend on the order of static initialisation.
std::vector<TComponent*>& ReleasedForms() {
    static std::vector<TComponent*> list;
    return list;
}
}  // namespace

// Initialised in this order, so Screen is still null while Application is being built. Static
// initialisers in other source files may run earlier still and find both null.
TApplication* Application = new TApplication(nullptr);
TScreen* Screen = new TScreen(nullptr);

TClipboard* Clipboard() {
    static TClipboard clipboard;
    return &clipboard;
}

// ---- TGUID -------------------------------------------------------------------------------------------

TGUID TGUID::Parse(const String& text) {
    // Reads n hex digits starting at the given position, with no length check of its own, so it
    // may be called only after the layout check below. The longest group has 8 digits, which just
    // fits 32 bits.
    auto hex = [&](std::size_t at, std::size_t n) -> std::uint32_t {
        std::uint32_t v = 0;
        for (std::size_t i = at; i < at + n; ++i) {
            char c = text[i];
            int d = c >= '0' && c <= '9'   ? c - '0'
                    : c >= 'a' && c <= 'f' ? c - 'a' + 10
                    : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                           : -1;
            if (d < 0) throw EConvertError("“" + text + "”不是有效的 GUID");
            v = v * 16 + static_cast<std::uint32_t>(d);
        }
        return v;
    };
    // The length comes first, because the tests after it index fixed positions. 38 characters are
    // 32 digits, 4 dashes and 2 braces; the dashes after groups of 8, 4, 4 and 4 digits fall at 9,
    // 14, 19 and 24.
    if (text.size() != 38 || text[0] != '{' || text[37] != '}' || text[9] != '-' || text[14] != '-' ||
        text[19] != '-' || text[24] != '-')
        throw EConvertError("“" + text + "”不是有效的 GUID");
    TGUID g;
    g.D1 = hex(1, 8);
    g.D2 = static_cast<std::uint16_t>(hex(10, 4));
    g.D3 = static_cast<std::uint16_t>(hex(15, 4));
    g.D4[0] = static_cast<std::uint8_t>(hex(20, 2));
    g.D4[1] = static_cast<std::uint8_t>(hex(22, 2));
    // The last group starts at 25, so i = 5 reads characters 35 and 36, right before the closing
    // brace.
    for (int i = 0; i < 6; ++i) g.D4[2 + i] = static_cast<std::uint8_t>(hex(25 + 2 * i, 2));
    return g;
}

String TGUID::ToString() const {
    // 38 characters and the terminating zero take 39 bytes. Letters come out in upper case, so
    // text read by Parse in lower case does not come back unchanged.
    char buf[40];
    std::snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", D1, D2, D3, D4[0],
                  D4[1], D4[2], D4[3], D4[4], D4[5], D4[6], D4[7]);
    return buf;
}

// ---- TCustomForm -------------------------------------------------------------------------------------

TCustomForm::TCustomForm(TComponent* owner) : TWinControl(owner) {
    // Goes straight to TControl, past the form's own SetVisible, which would run the hide steps on
    // a form Screen does not know yet.
    TControl::SetVisible(false);
    SetBounds(0, 0, 320, 240);
    // If the constructor of a derived class throws later, the language still runs ~TCustomForm,
    // which takes this entry out again.
    Screen->AddForm(this);
}

void TCustomForm::BeforeDestruction() {
    // A form whose construction failed gets no OnDestroy, since its handler could meet members
    // that were not bound.
    if (!onDestroy_ || ConstructionFailed()) return;
    // The components are still whole here; a failing handler is reported, and the form still goes.
    try {
        onDestroy_(this);
    } catch (const std::exception& e) {
        // Reporting can throw as well, as it does with the refusing host. That second error is
        // dropped, because destruction has to go on.
        try {
            Application->HandleException(this, e);
        } catch (...) {
        }
    }
}

TCustomForm::~TCustomForm() {
    Screen->RemoveForm(this);
    // The form may have been released and then deleted by other means. Left in the queue, its
    // pointer would outlive it and ProcessMessages would free it again.
    auto& released = ReleasedForms();
    released.erase(std::remove(released.begin(), released.end(), this), released.end());
}

void TCustomForm::AfterConstruction() {
    if (onCreate_) onCreate_(this);
}

void TCustomForm::SetMenu(TMainMenu* menu) {
    // Signs off from the old menu before signing on to the new one. The notification is what lets
    // Notification clear menu_ when the menu is freed.
    if (menu_) RemoveFreeNotification(menu_);
    menu_ = menu;
    if (menu) FreeNotification(menu);
}

bool TCustomForm::Active() const {
    return Screen->ActiveForm() == this;
}

bool TCustomForm::CanFocus() const {
    return Visible() && Enabled();
}

void TCustomForm::SetActiveControl(TWinControl* control) {
    if (control == activeControl_) return;
    // A hidden or loading form just remembers the choice, without checks or events. SetVisible
    // tests it and moves the focus there when the form is shown.
    if (IsLoading() || !Visible()) {
        activeControl_ = control;
        return;
    }
    // Null passes this check: it takes the focus away, and the old control still gets its exit
    // events.
    if (control && (!ContainsControl(control) || !control->CanFocus()))
        throw EInvalidOperation("无法聚焦一个禁用或不可见的窗口");
    FocusControl(control);
}

void TCustomForm::FocusControl(TWinControl* control) {
    if (control == activeControl_) return;
    TWinControl* old = activeControl_;
    // Exit events run up from the old control to the first common parent, enter events down to the
    // new control; a handler may move the focus elsewhere, which ends this move.
    std::vector<TWinControl*> oldChain, newChain;
    // Both chains start at the control and stop below the form. Going from A to B inside one panel
    // P gives A, P and B, P: A exits, the exit loop stops at P, the enter loop skips P, and B
    // enters. P itself sees no event.
    for (TWinControl* c = old; c && c != this; c = c->Parent()) oldChain.push_back(c);
    for (TWinControl* c = control; c && c != this; c = c->Parent()) newChain.push_back(c);
    // Set before the events run, so handlers already see the new control as active, and a handler
    // that moves the focus again shows up as a difference in the checks below.
    activeControl_ = control;
    for (TWinControl* c : oldChain) {
        if (std::find(newChain.begin(), newChain.end(), c) != newChain.end()) break;
        c->DoExit();
        if (activeControl_ != control) return;
    }
    // Walked from the back, so an outer container enters before the control inside it.
    for (auto it = newChain.rbegin(); it != newChain.rend(); ++it) {
        if (std::find(oldChain.begin(), oldChain.end(), *it) != oldChain.end()) continue;
        (*it)->DoEnter();
        if (activeControl_ != control) return;
    }
}

// Clears the focus when control is the active control or contains it. No exit events run on this
// way.
void TCustomForm::DefocusIfInside(TControl* control) {
    if (!activeControl_ || !control) return;
    bool inside = activeControl_ == control;
    if (!inside)
        if (auto* w = dynamic_cast<TWinControl*>(control)) inside = w->ContainsControl(activeControl_);
    if (inside) activeControl_ = nullptr;
}

void TCustomForm::Notification(TComponent* component, TOperation operation) {
    TWinControl::Notification(component, operation);
    // Insertions need nothing here. On removal the form lets go of the pointers it keeps to the
    // component, which would dangle otherwise.
    if (operation != TOperation::opRemove) return;
    if (auto* list = dynamic_cast<TCustomActionList*>(component)) {
        auto it = std::find(actionLists_.begin(), actionLists_.end(), list);
        if (it != actionLists_.end()) actionLists_.erase(it);
    }
    if (component == menu_) menu_ = nullptr;
    if (activeControl_ && static_cast<TComponent*>(activeControl_) == component) activeControl_ = nullptr;
    if (lentPart_ && static_cast<TComponent*>(lentPart_) == component) lentPart_ = nullptr;
}

// Signs on with the part itself, so that Notification clears lentPart_ if the part is freed while
// lent. Null ends the loan.
void TCustomForm::SetLentPart(TWinControl* part) {
    if (lentPart_) lentPart_->RemoveFreeNotification(this);
    lentPart_ = part;
    if (part) part->FreeNotification(this);
}

void TCustomForm::ApplyPosition() {
    auto centreOn = [this](int l, int t, int w, int h) {
        // Keeps the size and halves the spare room: a 320 x 240 form over a 1024 x 768 area goes
        // to 352, 264. A form larger than the area starts left of it or above it.
        SetBounds(l + (w - Width()) / 2, t + (h - Height()) / 2, Width(), Height());
    };
    switch (position_) {
        case poScreenCenter:
        case poDesktopCenter:
            centreOn(0, 0, Screen->Width(), Screen->Height());
            break;
        case poMainFormCenter:
        case poOwnerFormCenter: {
            // An owner that is not a form gives null from the cast. That case, a missing main
            // form, and a form that would be centred on itself fall back to the screen.
            TCustomForm* over =
                position_ == poMainFormCenter ? Application->MainForm() : dynamic_cast<TCustomForm*>(Owner());
            if (over && over != this)
                centreOn(over->Left(), over->Top(), over->Width(), over->Height());
            else
                centreOn(0, 0, Screen->Width(), Screen->Height());
            break;
        }
        default:
            break;
    }
}

void TCustomForm::SetVisible(bool v) {
    if (v == Visible()) return;
    if (v) {
        // Applied on each change from hidden to shown, so a centred form that was moved returns to
        // the middle when shown again. It comes before OnShow, whose handler can still move the
        // form.
        ApplyPosition();
        TWinControl::SetVisible(true);
        // Has to follow the visibility change, since BringFormToFront takes in visible forms
        // alone.
        Screen->BringFormToFront(this);
        DoShow();
        // The focus goes to the chosen active control (with its enter events), or else to the first
        // control in tab order.
        if (Visible()) {
            // Taken out and cleared first: FocusControl returns at once when the target is already
            // the active control, and the enter events would not run.
            TWinControl* target = activeControl_;
            activeControl_ = nullptr;
            if (!target || !ContainsControl(target) || !target->CanFocus())
                target = FindNextControl(nullptr, true, true);
            if (target) FocusControl(target);
        }
        // OnShow or an enter handler may have brought another form forward, in which case this one
        // is not reported as activated.
        if (onActivate_ && Active()) onActivate_(this);
    } else {
        TWinControl::SetVisible(false);
        // With null nothing is brought forward; the call just drops hidden forms from the order,
        // and the next one becomes active.
        Screen->BringFormToFront(nullptr);
        DoHide();
    }
}

void TCustomForm::DoShow() {
    if (onShow_) onShow_(this);
}
void TCustomForm::DoHide() {
    if (onHide_) onHide_(this);
}

void TCustomForm::Show() {
    SetVisible(true);
    // SetVisible returns early for a form already on screen, so bringing it forward is done here
    // for that case.
    Screen->BringFormToFront(this);
}

void TCustomForm::Activate() {
    if (Active()) return;
    Show();
    if (Active() && onActivate_) onActivate_(this);
}

TModalResult TCustomForm::ShowModal() {
    if (Visible() || modal_) throw EInvalidOperation("不能将一个可见的窗口设为模态窗口");
    modal_ = true;
    // A result left from an earlier run would make ModalDone end this one at once, as it takes a
    // value other than mrNone for the end.
    modalResult_ = mrNone;
    TCursor cursor = Screen->Cursor();
    // A wait cursor set by the caller would otherwise stay over the dialog. The saved cursor comes
    // back on both ways out.
    Screen->SetCursor(crDefault);
    try {
        Show();
        Application->ModalHost().RunModal(*this);
    } catch (...) {
        modal_ = false;
        // Hides through TWinControl, past the form's own SetVisible, so OnHide does not run while
        // the exception is under way. A form already being destroyed is left alone.
        if (!IsDestroying()) TWinControl::SetVisible(false), Screen->BringFormToFront(nullptr);
        Screen->SetCursor(cursor);
        throw;
    }
    modal_ = false;
    SetVisible(false);
    Screen->SetCursor(cursor);
    return modalResult_;
}

// Tells whether the modal run may end. Once a result is set, CloseQuery and then OnClose are
// asked. A refusal from either puts the result back to mrNone, so the dialog stays open and a
// later button press can set it anew.
bool TCustomForm::ModalDone() {
    if (modalResult_ == mrNone) return false;
    TCloseAction action = caHide;
    if (CloseQuery()) {
        if (onClose_) onClose_(this, action);
    } else {
        action = caNone;
    }
    if (action == caNone) {
        modalResult_ = mrNone;
        return false;
    }
    if (action == caFree) Release();
    return true;
}

bool TCustomForm::CloseQuery() {
    bool can = true;
    if (onCloseQuery_) onCloseQuery_(this, can);
    return can;
}

void TCustomForm::Close() {
    if (modal_) {
        // During a modal run closing is no more than a cancel result. CloseQuery and OnClose are
        // then asked by ModalDone, so they do not run twice.
        modalResult_ = mrCancel;
        return;
    }
    if (!CloseQuery()) return;
    // The default differs for an MDI child, but caMinimize and caHide lead to the same Hide below.
    // OnClose can change the action, and caNone leaves the form shown.
    TCloseAction action = formStyle_ == fsMDIChild ? caMinimize : caHide;
    if (onClose_) onClose_(this, action);
    if (action == caHide || action == caMinimize)
        Hide();
    else if (action == caFree)
        Release();
}

void TCustomForm::Release() {
    auto& list = ReleasedForms();
    // The form is freed later, by ProcessMessages, so the code that called Release can still
    // finish on it. The search keeps a second call from queuing the form twice, which would free
    // it twice.
    if (std::find(list.begin(), list.end(), this) == list.end()) list.push_back(this);
    Hide();
}

void TCustomForm::AddActionList(TCustomActionList* list) {
    // Null and lists already present are ignored. IsShortCut asks the lists in the order they were
    // added, so with two equal shortcuts the earlier list wins.
    if (!list || std::find(actionLists_.begin(), actionLists_.end(), list) != actionLists_.end()) return;
    actionLists_.push_back(list);
    FreeNotification(list);
}

void TCustomForm::RemoveActionList(TCustomActionList* list) {
    auto it = std::find(actionLists_.begin(), actionLists_.end(), list);
    if (it == actionLists_.end()) return;
    actionLists_.erase(it);
    if (list->Owner() != this) RemoveFreeNotification(list);
}

bool TCustomForm::IsShortCut(TShortCut shortCut) {
    if (onShortCut_) {
        // The form's own event comes first and can claim the key, then the menu is asked, then the
        // action lists.
        TMessage msg{0, shortCut, 0, 0};
        bool handled = false;
        onShortCut_(msg, handled);
        if (handled) return true;
    }
    if (menu_ && menu_->IsShortCut(shortCut)) return true;
    // A copy: an action may reorder or change the lists while it runs.
    std::vector<TCustomActionList*> lists = actionLists_;
    // Looks each list up again in the live member before using it: asking an earlier list may have
    // removed this one, and the copy would still hold its pointer.
    for (TCustomActionList* list : lists)
        if (std::find(actionLists_.begin(), actionLists_.end(), list) != actionLists_.end() &&
            list->IsShortCut(shortCut))
            return true;
    return false;
}

namespace {
// The tab stop after (before) from in scope's tab order, and whether the move went round past the
// order's end (from being its only one: no next, gone round); from lies in scope.
std::pair<TWinControl*, bool> NextTabStop(const TWinControl* scope, TWinControl* from, bool forward) {
    TWinControl* next = scope->FindNextControl(from, forward, true);
    if (!next) return {nullptr, true};
    const std::vector<TWinControl*> list = scope->TabOrderList();
    auto at = [&list](const TWinControl* c) { return std::find(list.begin(), list.end(), c) - list.begin(); };
    // With stops A, B, C at 0, 1, 2, going forward from C finds A, and 0 <= 2 counts as gone
    // round; from A it finds B, and 1 <= 0 does not. Equal positions mean that from was found
    // again, which counts as gone round too.
    return {next, forward ? at(next) <= at(from) : at(next) >= at(from)};
}

// Focuses scope's first (last) tab stop, bringing form to the front; false when it has none.
bool FocusEnd(TCustomForm* form, const TWinControl* scope, bool forward) {
    TWinControl* target = scope->FindNextControl(nullptr, forward, true);
    if (!target) return false;
    form->Activate();
    // Activate runs event handlers, which may bring another form forward or disable the target, so
    // both are checked before the focus moves. The result is true either way, since a tab stop was
    // found.
    if (form->Active() && target->CanFocus()) target->SetFocus();
    return true;
}
}  // namespace

// True means the key was dealt with here; false lets HandleDialogKey make the ordinary move inside
// this form.
bool TCustomForm::TabAcrossWindows(bool forward) {
    if (!activeControl_) return false;
    // Tab in this form going past its end into the part it lent to another window.
    if (lentPart_ && !lentPart_->ContainsControl(activeControl_) && ContainsControl(activeControl_)) {
        TCustomForm* shown = lentPart_->ParentForm();
        // A part that sits in no form, is back in this one or cannot take the focus leaves Tab to
        // the ordinary move.
        if (!shown || shown == this || !lentPart_->CanFocus()) return false;
        // The focus crosses over just at the end of this form's tab order. Before that the result
        // is false and the next stop in the form is taken.
        return NextTabStop(this, activeControl_, forward).second && FocusEnd(shown, lentPart_, forward);
    }
    // Tab in a part another form lent to this one: through the part, then back to that form.
    for (TCustomForm* lender : Screen->FormList()) {
        TWinControl* part = lender->lentPart_;
        // Searches for the form whose lent part holds the active control, passing over a lender
        // that could not take the focus back.
        if (lender == this || !part || !part->ContainsControl(activeControl_) || !lender->CanFocus()) continue;
        auto [next, wrapped] = NextTabStop(part, activeControl_, forward);
        // Past the part's end the focus goes to the lender's first stop, or its last when going
        // backwards. When the lender has none, the lines below go round inside the part.
        if (wrapped && FocusEnd(lender, lender, forward)) return true;
        if (next) next->SetFocus();
        return true;
    }
    return false;
}

bool TCustomForm::HandleDialogKey(Word key, TShiftState shift) {
    if (key == VK_RETURN || key == VK_ESCAPE) {
        // Broadcast to every control; a default or cancel button answers.
        std::function<bool(TWinControl*)> broadcast = [&](TWinControl* w) {
            std::vector<TControl*> controls = w->ControlList();
            for (TControl* c : controls) {
                // A control is asked before its children, and the first to answer true ends the
                // walk, so of two default buttons the earlier one in this order gets the key.
                if (c->DialogKey(key, shift)) return true;
                if (auto* cw = dynamic_cast<TWinControl*>(c); cw && broadcast(cw)) return true;
            }
            return false;
        };
        return broadcast(this);
    }
    // Tab with Ctrl or Alt held is not taken; it matches nothing further down either, and the
    // method returns false.
    if (key == VK_TAB && !(shift & (ssCtrl | ssAlt))) {
        if (!TabAcrossWindows(!(shift & ssShift))) SelectNext(activeControl_, !(shift & ssShift), true);
        return true;
    }
    if ((key == VK_LEFT || key == VK_RIGHT || key == VK_UP || key == VK_DOWN) && activeControl_ &&
        activeControl_->Parent()) {
        // Remembered so that a move that went nowhere can be told from one that reached another
        // radio button; without the comparison the button left behind could be clicked.
        TWinControl* from = activeControl_;
        from->Parent()->SelectNext(from, key == VK_RIGHT || key == VK_DOWN, false);
        // The arrows move through a group of radio buttons checking the one they reach, as a click.
        if (auto* radio = dynamic_cast<TRadioButton*>(activeControl_);
            radio && radio != from && !radio->Checked())
            radio->Click();
        return true;
    }
    return false;
}

// Looks iid up among the registered pairs. A caller may pass a null object to ask just whether the
// interface exists; otherwise *object is written in both outcomes, with null when nothing matches.
// The pointer is handed over as stored, without counting a reference here.
bool TCustomForm::GetInterface(const TGUID& iid, void** object) const {
    for (const auto& [g, p] : interfaces_)
        if (g == iid) {
            if (object) *object = p;
            return true;
        }
    if (object) *object = nullptr;
    return false;
}

// ---- TCustomFrame ------------------------------------------------------------------------------------

TCustomFrame::TCustomFrame(TComponent* owner) : TWinControl(owner) {
    SetBounds(0, 0, 320, 240);
}

void TCustomFrame::SetParent(TWinControl* parent) {
    // ParentForm() gives the old form before the call to TWinControl::SetParent and the new one
    // after it, so the action lists have to leave first and join afterwards. Otherwise the old
    // form would go on answering the frame's shortcuts.
    if (TCustomForm* old = ParentForm())
        for (TCustomActionList* list : ActionLists()) old->RemoveActionList(list);
    TWinControl::SetParent(parent);
    if (TCustomForm* form = ParentForm())
        for (TCustomActionList* list : ActionLists()) form->AddActionList(list);
}

void TCustomFrame::Notification(TComponent* component, TOperation operation) {
    TWinControl::Notification(component, operation);
    // Insertions are seen by the action list itself: here the new component is not yet complete.
    if (operation != TOperation::opRemove) return;
    // The host form keeps its own pointer to the list, so it has to be told as well when the frame
    // loses one.
    if (auto* list = dynamic_cast<TCustomActionList*>(component))
        if (TCustomForm* form = ParentForm()) form->RemoveActionList(list);
}

std::vector<TCustomActionList*> TCustomFrame::ActionLists() const {
    std::vector<TCustomActionList*> out;
    for (TComponent* c : ComponentList())
        if (auto* list = dynamic_cast<TCustomActionList*>(c)) out.push_back(list);
    return out;
}

// ---- TApplication ------------------------------------------------------------------------------------

TApplication::TApplication(TComponent* owner) : TComponent(owner), handle_(0x20000) {}

TApplication::~TApplication() = default;

void TApplication::SetMainForm(TCustomForm* form) {
    // Same pattern as the form's menu: the notification lets Application forget the main form when
    // it is freed.
    if (mainForm_) RemoveFreeNotification(mainForm_);
    mainForm_ = form;
    if (form) FreeNotification(form);
}

void TApplication::Notification(TComponent* component, TOperation operation) {
    TComponent::Notification(component, operation);
    if (operation == TOperation::opRemove && component == mainForm_) mainForm_ = nullptr;
}

void TApplication::ProcessMessages() {
    // Work posted while running is left for the next call, so a handler that posts again cannot loop.
    std::deque<std::function<void()>> work;
    work.swap(posted_);
    for (auto& w : work) {
        // A std::exception from one job goes to HandleException, and once that returns the next
        // job runs.
        try {
            w();
        } catch (const std::exception& e) {
            HandleException(this, e);
        }
    }
    // Freed after the posted work, which may still refer to these forms. The swap also matters for
    // ~TCustomForm, which erases from the shared list: it cannot change the vector being walked. A
    // form released during this loop waits for the next call.
    std::vector<TComponent*> released;
    released.swap(ReleasedForms());
    for (TComponent* c : released) TComponent::Free(c);
}

void TApplication::Idle() {
    TTimer::RunDue(TTimer::Clock::now());
    // An action shared by a button and a menu item is updated once per pass; insert reports
    // whether it was new.
    std::unordered_set<TBasicAction*> done;
    auto update = [&](TBasicAction* a) {
        if (a && done.insert(a).second) a->Update();
    };
    std::function<void(TControl*)> walk = [&](TControl* c) {
        // A hidden control ends the walk for its children too, so actions used there alone are not
        // updated.
        if (!c->Visible()) return;
        update(c->Action());
        if (auto* w = dynamic_cast<TWinControl*>(c)) {
            std::vector<TControl*> children = w->ControlList();
            for (TControl* child : children) walk(child);
        }
    };
    // Unlike controls, menu items are walked whether visible or not.
    std::function<void(TMenuItem*)> walkMenu = [&](TMenuItem* item) {
        update(item->Action());
        for (TMenuItem* sub : item->ItemList()) walkMenu(sub);
    };
    // ZOrder returns a new vector, so an update handler that shows or hides a form does not
    // disturb this loop.
    for (TCustomForm* f : Screen->ZOrder()) {
        walk(f);
        if (f->Menu()) walkMenu(f->Menu()->Items());
    }
}

void TApplication::HandleException(TObject* sender, const std::exception& e) {
    // An assigned handler replaces the message box; it does not run in addition to it.
    if (onException_)
        onException_(sender, e);
    else
        ShowException(e);
}

void TApplication::ShowException(const std::exception& e) {
    String title = title_.empty() ? String("错误") : title_;
    MessageBox(e.what(), title, MB_OK | MB_ICONERROR);
}

// Gives back the previous host so the caller can restore it later. Null brings back the refusing
// host. Neither host is deleted here.
IModalHost* TApplication::SetModalHost(IModalHost* host) {
    IModalHost* old = host_;
    host_ = host;
    return old;
}

IModalHost& TApplication::ModalHost() const {
    return host_ ? *host_ : gRefusingHost;
}

int TApplication::MessageBox(const String& text, const String& title, int flags) {
    TCursor cursor = Screen->Cursor();
    Screen->SetCursor(crDefault);
    int answer;
    try {
        answer = ModalHost().MessageBox(text, title, flags);
    } catch (...) {
        // With the refusing host this is the usual way out, so the cursor has to be put back here
        // as well.
        Screen->SetCursor(cursor);
        throw;
    }
    Screen->SetCursor(cursor);
    return answer;
}

void TApplication::ShowWait(const String& text) {
    ModalHost().ShowWait(text);
}
void TApplication::CloseWait() {
    ModalHost().CloseWait();
}

// ---- TScreen -----------------------------------------------------------------------------------------

TScreen::TScreen(TComponent* owner) : TComponent(owner) {}

// Nests in scope order: an inner object saves the hourglass and puts it back, and the outer one
// then restores the cursor from before. Without a Screen both ends do nothing.
TWaitCursor::TWaitCursor() : saved_(Screen ? Screen->Cursor() : crDefault) {
    if (Screen) Screen->SetCursor(crHourGlass);
}

TWaitCursor::~TWaitCursor() {
    if (Screen) Screen->SetCursor(saved_);
}

TCustomForm* TScreen::Forms(int index) const {
    // The range is tested while index is still signed; a negative one would turn into a huge
    // position in the cast below.
    if (index < 0 || index >= FormCount()) throw EListError("窗体索引越界 (" + std::to_string(index) + ")");
    return forms_[static_cast<std::size_t>(index)];
}

void TScreen::AddForm(TCustomForm* form) {
    forms_.push_back(form);
}

void TScreen::RemoveForm(TCustomForm* form) {
    forms_.erase(std::remove(forms_.begin(), forms_.end(), form), forms_.end());
    // Called from the form's destructor, so its pointer must leave both lists, whether the form
    // was hidden first or not.
    zorder_.erase(std::remove(zorder_.begin(), zorder_.end(), form), zorder_.end());
}

void TScreen::BringFormToFront(TCustomForm* form) {
    // Hidden forms leave the order; a shown one moves to the front.
    zorder_.erase(std::remove_if(zorder_.begin(), zorder_.end(),
                                 [form](TCustomForm* f) { return f == form || !f->Visible(); }),
                  zorder_.end());
    // The back of zorder_ is the front of the screen. A form passed in while hidden has just been
    // taken out above and is not added again.
    if (form && form->Visible()) zorder_.push_back(form);
}

std::vector<TCustomForm*> TScreen::ZOrder() const {
    std::vector<TCustomForm*> out;
    // Modal forms are placed after the others, whatever order they were raised in. With M modal
    // and zorder_ holding M, A, the result is A, M, so M stays the active form although A was
    // brought forward last.
    for (TCustomForm* f : zorder_)
        if (f->Visible() && !f->Modal()) out.push_back(f);
    for (TCustomForm* f : zorder_)
        if (f->Visible() && f->Modal()) out.push_back(f);
    return out;
}

TCustomForm* TScreen::ActiveForm() const {
    std::vector<TCustomForm*> z = ZOrder();
    return z.empty() ? nullptr : z.back();
}

TWinControl* TScreen::ActiveControl() const {
    TCustomForm* f = ActiveForm();
    // Null both when no form is shown and when the active form has no focused control, so callers
    // cannot tell the two apart.
    return f ? f->ActiveControl() : nullptr;
}
