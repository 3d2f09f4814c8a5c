/*
 * Keeps the tree of controls and what follows from it: inherited font and colour, layout, tab
 * order, focus and messages. A TWinControl lists its children twice, in controls_ for stacking and
 * layout and in tabList_ for keyboard order; SetParent goes through InsertControl and
 * RemoveControl, which keep both lists and parent_ in step. A change of bounds, alignment or
 * visibility goes up to the parent's Realign, which comes back down through SetBounds, with
 * aligning_ stopping the loop. Messages find their control by handle in a map that the TWinControl
 * constructor and destructor maintain.
 */
#include "vcl/Controls.h"
#include "vcl/SnapshotText.h"

#include <algorithm>
#include <atomic>
#include <unordered_map>

#include "base/Exceptions.h"
#include "vcl/Forms.h"
#include "vcl/Menus.h"

namespace {
std::uint64_t NextId() {
    static std::uint64_t next = 0;
    return ++next;
}
// Holds plain pointers and owns nothing. The map is created on first use, so it exists before the
// first control registers itself.
std::unordered_map<HWND, TWinControl*>& Handles() {
    static std::unordered_map<HWND, TWinControl*> map;
    return map;
}
// The counter moves before it is returned: the first handle is 0x10004, the next 0x10008.
HWND NextHandle() {
    static HWND next = 0x10000;
    next += 4;
    return next;
}
}  // namespace

// The key sits in the low byte and the modifiers are flags or-ed on top, so key bits above 0xFF
// are dropped: 0x170 is stored as 0x70.
TShortCut ShortCut(Word key, TShiftState shift) {
    TShortCut s = key & 0xFF;
    if (shift & ssShift) s |= scShift;
    if (shift & ssCtrl) s |= scCtrl;
    if (shift & ssAlt) s |= scAlt;
    return s;
}

// ---- TControl ----------------------------------------------------------------------------------------

TControl::TControl(TComponent* owner) : TComponent(owner), id_(NextId()), font_(std::make_unique<TFont>()) {
    font_->OnChange = TNotifyEvent::Of<&TControl::FontChanged>(this);
}

// Unlinks from both sides that hold a pointer to this control. Notification clears action_ when
// the action is freed first, so a non-null pointer here still has a client to remove.
TControl::~TControl() {
    if (action_) action_->RemoveClient(this);
    if (parent_) parent_->RemoveControl(this);
}

// A change that arrives while settingParentFont_ is set was copied from the parent and leaves
// parentFont_ on; other changes make the font the control's own. The children are told in both
// cases, which is how a font travels down the tree.
void TControl::FontChanged(TObject*) {
    if (!settingParentFont_) parentFont_ = false;
    if (auto* w = dynamic_cast<TWinControl*>(this))
        for (TControl* c : w->controls_) c->ParentFontChanged();
}

// Copies the parent's font inside the settingParentFont_ bracket. Without it FontChanged would
// take the copy for a change of the control's own and cut the link to the parent.
void TControl::ParentFontChanged() {
    if (!parentFont_ || !parent_) return;
    settingParentFont_ = true;
    font_->Assign(*parent_->Font());
    settingParentFont_ = false;
}

// Writes color_ directly, because SetColor would turn parentColor_ off.
void TControl::ParentColorChanged() {
    if (parentColor_ && parent_) color_ = parent_->Color();
}

void TControl::SetParentFont(bool v) {
    parentFont_ = v;
    if (v) ParentFontChanged();
}

// Setting a colour ends inheritance even when the value is the same as before, so the flag is
// cleared ahead of the equality test.
void TControl::SetColor(TColor v) {
    parentColor_ = false;
    if (color_ == v) return;
    color_ = v;
    if (auto* w = dynamic_cast<TWinControl*>(this))
        for (TControl* c : w->controls_) c->ParentColorChanged();
}

void TControl::SetParentColor(bool v) {
    parentColor_ = v;
    if (v) ParentColorChanged();
}

void TControl::SetShowHint(bool v) {
    showHint_ = v;
    parentShowHint_ = false;
}

void TControl::SetParentShowHint(bool v) {
    parentShowHint_ = v;
    if (v && parent_) showHint_ = parent_->ShowHint();
}

// The cycle checks come before the unlinking, so a refused parent leaves the control where it was.
// A null parent just takes it out of the tree.
void TControl::SetParent(TWinControl* parent) {
    if (parent == parent_) return;
    if (parent == this) throw EInvalidOperation("控件不能成为自身的父控件");
    // Climbs from the new parent to the root. Meeting this control on the way would close a loop,
    // and the walks along parent_ would not end.
    if (auto* self = dynamic_cast<TWinControl*>(this); self && parent && self->ContainsControl(parent))
        throw EInvalidOperation("控件不能成为其子控件的子控件");
    if (parent_) parent_->RemoveControl(this);
    if (parent) parent->InsertControl(this);
}

// The new values are stored before RequestAlign, since the parent's layout reads them and may call
// back here with other bounds. Negative sizes become 0, and unchanged bounds return early without
// layout or OnResize.
void TControl::SetBounds(int left, int top, int width, int height) {
    if (width < 0) width = 0;
    if (height < 0) height = 0;
    if (left == left_ && top == top_ && width == width_ && height == height_) return;
    bool resized = width != width_ || height != height_;
    left_ = left;
    top_ = top;
    width_ = width;
    height_ = height;
    RequestAlign();
    if (resized) Resize();
}

void TControl::Resize() {
    if (onResize_ && !IsLoading()) onResize_(this);
}

void TControl::RequestAlign() {
    if (parent_ && align_ != alNone) parent_->Realign();
}

// Adds up offsets as far as the nearest form but leaves out the form's own position. Point (1,1)
// in a control at (10,5) on a panel at (20,30) gives (31,36).
TPoint TControl::ClientToForm(TPoint p) const {
    for (const TControl* c = this; c && !dynamic_cast<const TCustomForm*>(c); c = c->parent_) {
        p.X += c->left_;
        p.Y += c->top_;
    }
    return p;
}

// Also adds the position of the root. With the form of the example above at (100,200), the same
// point gives (131,236).
TPoint TControl::ClientToScreen(TPoint p) const {
    for (const TControl* c = this; c; c = c->parent_) {
        p.X += c->left_;
        p.Y += c->top_;
    }
    return p;
}

void TControl::SetAlign(TAlign v) {
    if (v == align_) return;
    align_ = v;
    if (parent_) parent_->Realign();
}

// The focus leaves a hidden subtree before the parent lays out its remaining aligned controls,
// which take over the freed room.
void TControl::SetVisible(bool v) {
    if (v == visible_) return;
    visible_ = v;
    if (!v)
        if (TCustomForm* f = ParentForm()) f->DefocusIfInside(this);
    if (parent_ && align_ != alNone) parent_->Realign();
}

// The nearest form ends the walk, so what lies above it is not looked at. A chain without a form
// counts as showing if its controls are visible.
bool TControl::Showing() const {
    for (const TControl* c = this; c; c = c->parent_) {
        if (!c->visible_) return false;
        if (dynamic_cast<const TCustomForm*>(c)) return true;
    }
    return true;
}

void TControl::SetEnabled(bool v) {
    if (v == enabled_) return;
    enabled_ = v;
    if (!v)
        if (TCustomForm* f = ParentForm()) f->DefocusIfInside(this);
}

void TControl::SetText(const String& v) {
    text_ = v;
}

// The free notification lets Notification clear the pointer when the menu is destroyed before this
// control.
void TControl::SetPopupMenu(TPopupMenu* menu) {
    if (menu == popupMenu_) return;
    if (popupMenu_) RemoveFreeNotification(popupMenu_);
    popupMenu_ = menu;
    if (menu) FreeNotification(menu);
}

// The old action is fully detached before the new one is stored. A TCustomAction passes on its
// current state at once, so the control need not wait for the action's next change.
void TControl::SetAction(TBasicAction* action) {
    if (action == action_) return;
    if (action_) {
        action_->RemoveClient(this);
        RemoveFreeNotification(action_);
    }
    action_ = action;
    if (action) {
        FreeNotification(action);
        action->AddClient(this);
        if (auto* a = dynamic_cast<TCustomAction*>(action)) ActionChanged(a);
    }
}

// Enabled and Visible go through their setters, so an action that turns off also takes away the
// focus and triggers the layout.
void TControl::ActionChanged(TCustomAction* action) {
    SetText(action->Caption());
    hint_ = action->Hint();
    SetEnabled(action->Enabled());
    SetVisible(action->Visible());
}

void TControl::InitiateAction() {
    if (action_) action_->Update();
}

// Clears pointers to components that are being freed. Other operations leave them alone.
void TControl::Notification(TComponent* component, TOperation operation) {
    TComponent::Notification(component, operation);
    if (operation != TOperation::opRemove) return;
    if (component == popupMenu_) popupMenu_ = nullptr;
    if (component == action_) {
        action_ = nullptr;
    }
}

void TControl::Loaded() {
    TComponent::Loaded();
    if (parentFont_) ParentFontChanged();
    if (parentColor_) ParentColorChanged();
}

void TControl::SetZOrder(bool topMost) {
    if (parent_) parent_->SetZOrderOf(this, topMost);
}

// Result starts at 0, so a message that no handler takes returns 0.
std::intptr_t TControl::Perform(unsigned msg, std::intptr_t wParam, std::intptr_t lParam) {
    TMessage m{msg, wParam, lParam, 0};
    WndProc(m);
    return m.Result;
}

void TControl::WndProc(TMessage&) {}

void TControl::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    if (onMouseDown_) onMouseDown_(this, button, shift, x, y);
}
void TControl::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
    if (onMouseUp_) onMouseUp_(this, button, shift, x, y);
}
void TControl::MouseMove(TShiftState shift, int x, int y) {
    if (onMouseMove_) onMouseMove_(this, shift, x, y);
}

// When OnClick equals the action's OnExecute, the click goes through Execute rather than calling
// the handler directly.
void TControl::Click() {
    // An OnClick that is not the action's own handler takes precedence over the action.
    if (onClick_ && action_ && !(onClick_ == action_->OnExecute()))
        onClick_(this);
    else if (action_)
        action_->Execute();
    else if (onClick_)
        onClick_(this);
}

void TControl::DblClick() {
    if (onDblClick_) onDblClick_(this);
}

bool TControl::DialogKey(Word, TShiftState) {
    return false;
}
bool TControl::InsertText(const String&) {
    return false;
}
bool TControl::PasteFromClipboard() {
    return false;
}
bool TControl::CutToClipboard() {
    return false;
}
bool TControl::ChooseItem(int) {
    return false;
}
bool TControl::ChooseFile(const String&, std::int64_t, const std::string&) {
    return false;
}
bool TControl::SetCheckedByUser(bool) {
    return false;
}
void TControl::DescribeSnapshot(SnapshotMembers&) const {}

// Climbs to the root and returns null if that is not a form. For a form placed inside another form
// this gives the outer one, unlike Showing and ClientToForm, which stop at the nearest.
TCustomForm* TControl::ParentForm() const {
    const TControl* c = this;
    while (c->parent_) c = c->parent_;
    return dynamic_cast<TCustomForm*>(const_cast<TControl*>(c));
}

// ---- TWinControl -------------------------------------------------------------------------------------

TWinControl::TWinControl(TComponent* owner) : TControl(owner), handle_(NextHandle()) {
    Handles()[handle_] = this;
}

// The handle goes first, so FindControl no longer returns this control while its children are
// being detached. RemoveControl shortens controls_ on each pass, which ends the loop.
TWinControl::~TWinControl() {
    Handles().erase(handle_);
    // Children not owned through this control (owned by the form) only lose their parent.
    while (!controls_.empty()) RemoveControl(controls_.back());
}

TControl* TWinControl::Controls(int index) const {
    if (index < 0 || index >= ControlCount())
        throw EListError("控件索引越界 (" + std::to_string(index) + ")");
    return controls_[static_cast<std::size_t>(index)];
}

bool TWinControl::ContainsControl(const TControl* control) const {
    for (const TControl* c = control; c; c = c->parent_)
        if (c == this) return true;
    return false;
}

// parent_ must be set first, because the font and colour calls do nothing without it. The newcomer
// goes to the end of both lists: on top of its siblings and last in tab order.
void TWinControl::InsertControl(TControl* control) {
    control->parent_ = this;
    controls_.push_back(control);
    if (auto* w = dynamic_cast<TWinControl*>(control)) tabList_.push_back(w);
    control->ParentFontChanged();
    control->ParentColorChanged();
    if (control->parentShowHint_) control->showHint_ = ShowHint();
    if (control->align_ != alNone) Realign();
}

void TWinControl::RemoveControl(TControl* control) {
    // Searched from the back: an owner frees its controls last created first.
    auto it = std::find(controls_.rbegin(), controls_.rend(), control);
    if (it == controls_.rend()) return;
    // The focus is dropped while the control is still linked; once parent_ is cleared, its chain
    // no longer leads to the form.
    if (TCustomForm* f = ParentForm()) f->DefocusIfInside(control);
    // A reverse iterator's base() lies one element further on, so std::next(it).base() is the
    // element found. For the last of three, it.base() is end() and std::next(it).base() is index
    // 2.
    controls_.erase(std::next(it).base());
    auto tab = std::find(tabList_.rbegin(), tabList_.rend(), control);
    if (tab != tabList_.rend()) tabList_.erase(std::next(tab).base());
    control->parent_ = nullptr;
    // The gap is closed only if neither this container nor its owner is being destroyed; a layout
    // then would be work on controls about to go.
    if (control->align_ != alNone && !IsDestroying() && !(Owner() && Owner()->IsDestroying())) Realign();
}

int TWinControl::TabOrder() const {
    if (!Parent()) return -1;
    const auto& list = Parent()->tabList_;
    auto it = std::find(list.begin(), list.end(), this);
    return it == list.end() ? -1 : static_cast<int>(it - list.begin());
}

// During loading the siblings may not be there yet and a position would be clamped too low, so it
// is kept for FixupTabList.
void TWinControl::SetTabOrder(int order) {
    if (IsLoading()) {
        pendingTabOrder_ = order;
        return;
    }
    if (Parent()) Parent()->MoveInTabList(this, order);
}

// The limit is taken after the removal, so the highest valid order is the last place. In [a,b,c],
// moving a to 2 gives [b,c,a], and an order of 5 does the same.
void TWinControl::MoveInTabList(TWinControl* child, int order) {
    auto it = std::find(tabList_.begin(), tabList_.end(), child);
    if (it == tabList_.end()) return;
    tabList_.erase(it);
    if (order < 0) order = 0;
    if (order > static_cast<int>(tabList_.size())) order = static_cast<int>(tabList_.size());
    tabList_.insert(tabList_.begin() + order, child);
}

// Takes each pending order once: -1 means none, and a second call finds nothing to do. For a:2,
// b:0, c:1 the moves run b, c, a, and the list goes [b,a,c], [b,c,a], [b,c,a].
void TWinControl::FixupTabList() {
    // Orders read from a resource, applied from the lowest up: each control moves to its position,
    // which leaves the positions already given in place.
    std::vector<std::pair<int, TWinControl*>> ordered;
    for (TWinControl* c : tabList_)
        if (c->pendingTabOrder_ >= 0) ordered.emplace_back(c->pendingTabOrder_, c), c->pendingTabOrder_ = -1;
    if (ordered.empty()) return;
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto& [order, c] : ordered) MoveInTabList(c, order);
}

// Lists the descendants without this control itself. Hidden, disabled and non-tab-stop controls
// are included; FindNextControl filters them.
std::vector<TWinControl*> TWinControl::TabOrderList() const {
    std::vector<TWinControl*> out;
    std::vector<const TWinControl*> stack;
    // Iterative depth-first walk: a container's children come right after it.
    std::function<void(const TWinControl*)> walk = [&](const TWinControl* w) {
        for (TWinControl* c : w->tabList_) {
            out.push_back(c);
            walk(c);
        }
    };
    walk(this);
    return out;
}

// The form is tested apart from the chain, as the loop stops before reaching it. One hidden or
// disabled container on the way is enough to refuse.
bool TWinControl::CanFocus() const {
    TCustomForm* form = ParentForm();
    if (!form || !form->Visible() || !form->Enabled()) return false;
    for (const TControl* c = this; c && c != form; c = c->Parent())
        if (!c->Visible() || !c->Enabled()) return false;
    return true;
}

void TWinControl::SetFocus() {
    TCustomForm* form = ParentForm();
    if (!CanFocus() || !form) throw EInvalidOperation("无法聚焦一个禁用或不可见的窗口");
    form->FocusControl(this);
}

// Being the form's active control is not enough: the form has to be active too.
bool TWinControl::Focused() const {
    TCustomForm* form = ParentForm();
    return form && form->Active() && form->ActiveControl() == this;
}

// Walks the flat list as a ring, from the neighbour of current. It returns null when no other
// control qualifies, so a sole candidate that is already current is not returned.
TWinControl* TWinControl::FindNextControl(TWinControl* current, bool goForward, bool checkTabStop) const {
    std::vector<TWinControl*> list = TabOrderList();
    if (list.empty()) return nullptr;
    auto n = static_cast<int>(list.size());
    int start = -1;
    if (current) {
        auto it = std::find(list.begin(), list.end(), current);
        if (it != list.end()) start = static_cast<int>(it - list.begin());
    }
    // Without a known current, the start is placed so that the first step lands on index 0 going
    // forward or on n - 1 going back.
    if (start < 0) start = goForward ? n - 1 : 0;
    for (int step = 1; step <= n; ++step) {
        // The second modulo brings negative remainders back into range: with n = 4, stepping back
        // from 0 gives -1 % 4 = -1, then -1 + 4 = 3.
        int i = ((goForward ? start + step : start - step) % n + n) % n;
        TWinControl* c = list[static_cast<std::size_t>(i)];
        if (c == current) continue;
        if (c->CanFocus() && (!checkTabStop || c->TabStop())) return c;
    }
    return nullptr;
}

void TWinControl::SelectNext(TWinControl* current, bool goForward, bool checkTabStop) {
    if (TWinControl* next = FindNextControl(current, goForward, checkTabStop)) next->SetFocus();
}

// Disabling nests, so the layout waits for the outermost call and runs only if one was asked for
// meanwhile. Calls at a count of 0 do nothing.
void TWinControl::EnableAlign() {
    if (alignDisabled_ > 0 && --alignDisabled_ == 0 && alignPending_) Realign();
}

// Requests made while layout is off are remembered in alignPending_. Requests that come back from
// the children during a pass are dropped, since that pass is already placing them.
void TWinControl::Realign() {
    if (alignDisabled_ > 0 || IsLoading() || IsDestroying()) {
        alignPending_ = true;
        return;
    }
    if (aligning_) return;
    alignPending_ = false;
    aligning_ = true;
    TRect rect{0, 0, ClientWidth(), ClientHeight()};
    try {
        AlignControls(rect);
    } catch (...) {
        // Without this reset, an exception from a resize handler would leave later Realign calls
        // returning at once.
        aligning_ = false;
        throw;
    }
    aligning_ = false;
}

// Sides are cut from the rectangle in a fixed order, so tops and bottoms get the full width, and
// left and right share the height that remains. Several alClient controls get the same rectangle,
// as nothing is deducted for them.
void TWinControl::AlignControls(TRect& rect) {
    for (TAlign align : {alTop, alBottom, alLeft, alRight, alClient}) {
        std::vector<TControl*> list;
        for (TControl* c : controls_)
            if (c->align_ == align && c->visible_) list.push_back(c);
        // The framework places each side's controls by their current position, nearest the edge first.
        std::stable_sort(list.begin(), list.end(), [align](TControl* a, TControl* b) {
            switch (align) {
                case alTop:
                    return a->top_ < b->top_;
                case alBottom:
                    return a->top_ + a->height_ > b->top_ + b->height_;
                case alLeft:
                    return a->left_ < b->left_;
                case alRight:
                    return a->left_ + a->width_ > b->left_ + b->width_;
                default:
                    return false;
            }
        });
        for (TControl* c : list) {
            // Sides that need more room than there is would give a negative extent, so it is held
            // at 0.
            int w = std::max(0, rect.Width()), h = std::max(0, rect.Height());
            switch (align) {
                case alTop:
                    c->SetBounds(rect.Left, rect.Top, w, c->height_);
                    // The height is read again after SetBounds, so the rectangle shrinks by what
                    // the control really took.
                    rect.Top += c->height_;
                    break;
                case alBottom:
                    c->SetBounds(rect.Left, rect.Bottom - c->height_, w, c->height_);
                    rect.Bottom -= c->height_;
                    break;
                case alLeft:
                    c->SetBounds(rect.Left, rect.Top, c->width_, h);
                    rect.Left += c->width_;
                    break;
                case alRight:
                    c->SetBounds(rect.Right - c->width_, rect.Top, c->width_, h);
                    rect.Right -= c->width_;
                    break;
                default:
                    c->SetBounds(rect.Left, rect.Top, w, h);
                    break;
            }
        }
    }
}

// Both anchors stretch, the far one alone moves, the near one alone stays, and none moves by half.
// With dx = 100, a control at 10 of width 30 becomes 10/130, 110/30, 10/30 or 60/30. Aligned
// children are left to Realign.
void TWinControl::AnchorChildren(int oldWidth, int oldHeight) {
    int dx = ClientWidth() - oldWidth, dy = ClientHeight() - oldHeight;
    if (dx == 0 && dy == 0) return;
    for (TControl* c : controls_) {
        if (c->align_ != alNone) continue;
        int l = c->left_, t = c->top_, w = c->width_, h = c->height_;
        TAnchors a = c->anchors_;
        if ((a & akLeft) && (a & akRight))
            w += dx;
        else if (a & akRight)
            l += dx;
        else if (!(a & akLeft))
            l += dx / 2;
        if ((a & akTop) && (a & akBottom))
            h += dy;
        else if (a & akBottom)
            t += dy;
        else if (!(a & akTop))
            t += dy / 2;
        c->SetBounds(l, t, w, h);
    }
}

// The old client size has to be read before the base class changes it. Anchors are skipped while
// loading, so children keep the positions they were given; aligned children follow in Realign.
void TWinControl::SetBounds(int left, int top, int width, int height) {
    int oldW = ClientWidth(), oldH = ClientHeight();
    TControl::SetBounds(left, top, width, height);
    if (ClientWidth() == oldW && ClientHeight() == oldH) return;
    if (!IsLoading()) AnchorChildren(oldW, oldH);
    Realign();
}

void TWinControl::SetZOrder(bool topMost) {
    TControl::SetZOrder(topMost);
}

// The end of controls_ is the top of the stacking order and the beginning is the bottom. The tab
// order is not touched.
void TWinControl::SetZOrderOf(TControl* child, bool topMost) {
    auto it = std::find(controls_.begin(), controls_.end(), child);
    if (it == controls_.end()) return;
    controls_.erase(it);
    if (topMost)
        controls_.push_back(child);
    else
        controls_.insert(controls_.begin(), child);
}

void TWinControl::MoveControlTo(TControl* child, int index) {
    auto it = std::find(controls_.begin(), controls_.end(), child);
    if (it == controls_.end()) return;
    controls_.erase(it);
    index = std::clamp(index, 0, static_cast<int>(controls_.size()));
    controls_.insert(controls_.begin() + index, child);
}

void TWinControl::KeyDown(Word& key, TShiftState shift) {
    if (onKeyDown_) onKeyDown_(this, key, shift);
}
void TWinControl::KeyUp(Word& key, TShiftState shift) {
    if (onKeyUp_) onKeyUp_(this, key, shift);
}
void TWinControl::KeyPress(Char& key) {
    if (onKeyPress_) onKeyPress_(this, key);
}
void TWinControl::DoEnter() {
    if (onEnter_) onEnter_(this);
}
void TWinControl::DoExit() {
    if (onExit_) onExit_(this);
}

// An empty handler removes the entry, which gives the message back to the default handling.
void TWinControl::SetMessageHandler(unsigned msg, TMessageHandler handler) {
    if (handler)
        messageHandlers_[msg] = std::move(handler);
    else
        messageHandlers_.erase(msg);
}

// A registered handler replaces the default handling altogether; TControl::WndProc is not called
// after it.
void TWinControl::WndProc(TMessage& message) {
    auto it = messageHandlers_.find(message.Msg);
    if (it != messageHandlers_.end()) {
        TMessageHandler handler = it->second;  // the handler may replace itself
        handler(message);
        return;
    }
    TControl::WndProc(message);
}

void TWinControl::Notification(TComponent* component, TOperation operation) {
    TControl::Notification(component, operation);
}

// The parent's list is fixed as well as this one, since this control's own pending order belongs
// to the parent. Realign then makes up for the layouts held back during loading.
void TWinControl::Loaded() {
    TControl::Loaded();
    if (Parent()) Parent()->FixupTabList();
    FixupTabList();
    Realign();
}

void TWinControl::ParentFontChanged() {
    TControl::ParentFontChanged();
}

// Passes the colour on only if it changed, so a subtree below a control with its own colour is not
// visited.
void TWinControl::ParentColorChanged() {
    TColor before = Color();
    TControl::ParentColorChanged();
    if (Color() != before)
        for (TControl* c : controls_) c->ParentColorChanged();
}

TWinControl* FindControl(HWND handle) {
    auto it = Handles().find(handle);
    return it == Handles().end() ? nullptr : it->second;
}

// Runs the handler before returning. An unknown handle gives 0, which can't be told apart from a
// handler's result of 0.
std::intptr_t SendMessage(HWND handle, unsigned msg, std::intptr_t wParam, std::intptr_t lParam) {
    TWinControl* c = FindControl(handle);
    return c ? c->Perform(msg, wParam, lParam) : 0;
}

// True means that the message was queued, not that it was handled. The lambda captures the handle
// rather than the pointer, so a control freed meanwhile is simply not found.
bool PostMessage(HWND handle, unsigned msg, std::intptr_t wParam, std::intptr_t lParam) {
    if (!FindControl(handle)) return false;
    // The control may be gone by the time the queue runs: look it up again then.
    Application->Post([=] {
        if (TWinControl* c = FindControl(handle)) c->Perform(msg, wParam, lParam);
    });
    return true;
}
