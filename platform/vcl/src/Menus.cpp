/*
 * Keeps menus as trees of items under a root item that each menu creates for itself. An item can
 * follow an action: it copies the action's state when linked, and a click goes to either its own
 * handler or the action. Shortcuts and popups first walk the tree to update the actions, so that
 * enabled states are current when they are used. One file-level pointer records which popup is
 * open. References to actions, image lists and popup components are dropped through free
 * notifications when their targets go away.
 */
#include "vcl/Menus.h"

#include <algorithm>

#include "base/Exceptions.h"
#include "base/StrUtils.h"
#include "vcl/ImgList.h"

namespace {
TPopupMenu* gCurrentPopup = nullptr;
}

// Drops single ampersands and turns a doubled one into a literal: "&File" gives "File" and "A&&B"
// gives "A&B". An ampersand at the very end is dropped too.
String StripHotkey(const String& caption) {
    String out;
    out.reserve(caption.size());
    for (std::size_t i = 0; i < caption.size(); ++i) {
        if (caption[i] == '&') {
            if (i + 1 < caption.size() && caption[i + 1] == '&') {
                out += '&';
                ++i;
            }
            continue;
        }
        out += caption[i];
    }
    return out;
}

TMenuItem::TMenuItem(TComponent* owner) : TComponent(owner) {}

// Unlinks from the action and the parent first, so neither keeps a pointer to a dead item. Each
// child's parent_ is cleared before it may be freed, otherwise the child's own destructor would
// call back into Remove on this item.
TMenuItem::~TMenuItem() {
    if (action_) action_->RemoveClient(this);
    if (parent_) parent_->Remove(this);
    // Sub-items owned elsewhere (by the form) only lose their parent; those owned by nobody go with it.
    std::vector<TMenuItem*> items = items_;
    for (TMenuItem* item : items) {
        item->parent_ = nullptr;
        if (!item->Owner()) TComponent::Free(item);
    }
    items_.clear();
}

TMenuItem* TMenuItem::Items(int index) const {
    if (index < 0 || index >= Count()) throw EListError("菜单项索引越界 (" + std::to_string(index) + ")");
    return items_[static_cast<std::size_t>(index)];
}

void TMenuItem::Add(TMenuItem* item) {
    Insert(Count(), item);
}

// Both checks run before anything changes, so a throw leaves the tree as it was. The walk up the
// parents rejects putting an item under itself or one of its descendants, which would close a loop
// and make the upward walks endless.
void TMenuItem::Insert(int index, TMenuItem* item) {
    if (!item) return;
    for (const TMenuItem* p = this; p; p = p->parent_)
        if (p == item) throw EInvalidMenuOperation();
    // An item that moves within the same parent is taken out first, so one position fewer is
    // available. With A, B, C, moving A to index 2 gives B, C, A, while index 3 throws.
    int limit = Count() - (item->parent_ == this ? 1 : 0);
    if (index < 0 || index > limit) throw EListError("菜单项索引越界 (" + std::to_string(index) + ")");
    if (item->parent_) item->parent_->Remove(item);
    items_.insert(items_.begin() + index, item);
    item->parent_ = this;
}

void TMenuItem::Remove(TMenuItem* item) {
    auto it = std::find(items_.begin(), items_.end(), item);
    if (it == items_.end()) return;
    items_.erase(it);
    item->parent_ = nullptr;
}

void TMenuItem::Delete(int index) {
    TMenuItem* item = Items(index);
    Remove(item);
    TComponent::Free(item);
}

// Frees the sub-items whoever owns them, unlike the destructor, which spares those with an owner.
void TMenuItem::Clear() {
    while (!items_.empty()) Delete(Count() - 1);
}

int TMenuItem::IndexOf(const TMenuItem* item) const {
    auto it = std::find(items_.begin(), items_.end(), item);
    return it == items_.end() ? -1 : static_cast<int>(it - items_.begin());
}

// Looks at direct sub-items only and returns the first match. Hotkey marks are stripped on both
// sides, so "File" finds "&File".
TMenuItem* TMenuItem::Find(const String& caption) const {
    String wanted = StripHotkey(caption);
    for (TMenuItem* item : items_)
        if (SameText(StripHotkey(item->caption_), wanted)) return item;
    return nullptr;
}

TMenu* TMenuItem::GetParentMenu() const {
    const TMenuItem* p = this;
    while (p->parent_) p = p->parent_;
    return p->menu_;
}

// The free notification lets Notification clear action_ if the action dies first, and the client
// link is undone before the pointer changes. State is copied at once when the action is a
// TCustomAction. Passing null only unlinks: the values copied earlier stay.
void TMenuItem::SetAction(TBasicAction* action) {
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

void TMenuItem::ActionChanged(TCustomAction* a) {
    caption_ = a->Caption();
    hint_ = a->Hint();
    enabled_ = a->Enabled();
    visible_ = a->Visible();
    checked_ = a->Checked();
    imageIndex_ = a->ImageIndex();
    shortCut_ = a->ShortCut();
}

void TMenuItem::InitiateAction() {
    if (action_) action_->Update();
}

void TMenuItem::Click() {
    if (!enabled_) return;
    // The item's own handler wins only when it differs from the action's. When they are the same,
    // the click goes through Execute, so the handler is reached by way of the action.
    if (onClick_ && action_ && !(onClick_ == action_->OnExecute()))
        onClick_(this);
    else if (action_)
        action_->Execute();
    else if (onClick_)
        onClick_(this);
}

void TMenuItem::Notification(TComponent* component, TOperation operation) {
    TComponent::Notification(component, operation);
    if (operation == TOperation::opRemove && component == action_) action_ = nullptr;
}

// The root item has no owner, which is why the destructor frees it. Its menu_ is what
// GetParentMenu reads after climbing to the top.
TMenu::TMenu(TComponent* owner) : TComponent(owner), items_(new TMenuItem(nullptr)) {
    items_->menu_ = this;
}

TMenu::~TMenu() {
    TComponent::Free(items_);
}

void TMenu::SetImages(TCustomImageList* images) {
    if (images_) RemoveFreeNotification(images_);
    images_ = images;
    if (images) FreeNotification(images);
}

void TMenu::Notification(TComponent* component, TOperation operation) {
    TComponent::Notification(component, operation);
    if (operation == TOperation::opRemove && component == images_) images_ = nullptr;
}

// Depth-first search with an explicit stack. Sub-items are pushed in reverse so that they pop in
// menu order, and the first match in that order is returned. The root itself is not a candidate.
TMenuItem* TMenu::FindItemByShortCut(TShortCut shortCut) const {
    std::vector<TMenuItem*> stack{items_};
    while (!stack.empty()) {
        TMenuItem* item = stack.back();
        stack.pop_back();
        if (item != items_ && item->ShortCut() == shortCut) return item;
        for (auto it = item->ItemList().rbegin(); it != item->ItemList().rend(); ++it) stack.push_back(*it);
    }
    return nullptr;
}

bool TMenu::IsShortCut(TShortCut shortCut) {
    // Zero means no shortcut; without this test it would match an item that has none.
    if (shortCut == 0) return false;
    TMenuItem* item = FindItemByShortCut(shortCut);
    if (!item) return false;
    // Updates the item and its ancestors before Enabled is read, so the key press is judged on
    // current state. A disabled item yields false, the same answer as no match.
    for (TMenuItem* p = item; p; p = p->Parent()) p->InitiateAction();
    if (!item->Enabled()) return false;
    item->Click();
    return true;
}

TPopupMenu::TPopupMenu(TComponent* owner) : TMenu(owner) {}

// Without this the file-level pointer would outlive the popup it names.
TPopupMenu::~TPopupMenu() {
    if (gCurrentPopup == this) gCurrentPopup = nullptr;
}

TPopupMenu* TPopupMenu::Current() {
    return gCurrentPopup;
}

bool TPopupMenu::IsOpen() const {
    return gCurrentPopup == this;
}

void TPopupMenu::SetPopupComponent(TComponent* c) {
    if (popupComponent_) RemoveFreeNotification(popupComponent_);
    popupComponent_ = c;
    if (c) FreeNotification(c);
}

// Closes another open popup, then updates every item's action before the OnPopup handler runs, so
// the handler sees current states and can still change them. The popup becomes the current one
// only after the handler returns.
void TPopupMenu::Popup(int x, int y) {
    if (gCurrentPopup && gCurrentPopup != this) gCurrentPopup->CloseUp();
    popupX_ = x;
    popupY_ = y;
    std::vector<TMenuItem*> stack{Items()};
    while (!stack.empty()) {
        TMenuItem* item = stack.back();
        stack.pop_back();
        item->InitiateAction();
        for (TMenuItem* sub : item->ItemList()) stack.push_back(sub);
    }
    if (onPopup_) onPopup_(this);
    gCurrentPopup = this;
}

void TPopupMenu::CloseUp() {
    if (gCurrentPopup == this) gCurrentPopup = nullptr;
}

void TPopupMenu::Notification(TComponent* component, TOperation operation) {
    TMenu::Notification(component, operation);
    if (operation == TOperation::opRemove && component == popupComponent_) popupComponent_ = nullptr;
}
