/*
 * Turns user commands into action objects that several clients can share, and holds the image
 * lists and shortcut texts that go with them. A key press enters at IsShortCut, which picks a
 * matching enabled action and calls its Execute; that refreshes the action, updates its check
 * mark, then offers the call to the list's handler before the action's own. Property changes
 * travel the other way, from a setter through Change to the linked clients. An action and its list
 * point at each other, so the code that ends the link must clear both sides.
 */
#include "vcl/ActnList.h"

#include <algorithm>

#include "base/Exceptions.h"
#include "base/StrUtils.h"
#include "vcl/Forms.h"
#include "vcl/ImgList.h"

TBasicAction::TBasicAction(TComponent* owner) : TComponent(owner) {}
TBasicAction::~TBasicAction() = default;

// The result tells whether a handler was assigned, not what the handler achieved.
bool TBasicAction::Execute() {
    if (!onExecute_) return false;
    onExecute_(this);
    return true;
}

bool TBasicAction::Update() {
    if (!onUpdate_) return false;
    onUpdate_(this);
    return true;
}

void TBasicAction::SetOnExecute(TNotifyEvent e) {
    onExecute_ = std::move(e);
    Change();
}

// A client already linked is not added again, so it hears of each change once.
void TBasicAction::AddClient(TActionClient* client) {
    if (std::find(clients_.begin(), clients_.end(), client) == clients_.end()) clients_.push_back(client);
}

void TBasicAction::RemoveClient(TActionClient* client) {
    clients_.erase(std::remove(clients_.begin(), clients_.end(), client), clients_.end());
}

void TBasicAction::Change() {
    // Clients are told about a TCustomAction, so a change in another kind of action stops here.
    auto* self = dynamic_cast<TCustomAction*>(this);
    if (!self) return;
    // A client may unlink itself while it follows the change.
    std::vector<TActionClient*> clients = clients_;
    // Looping over the copy keeps the iterators valid, and the lookup in the live list skips a
    // client that an earlier one has unlinked. A client added meanwhile waits for the next change.
    for (TActionClient* c : clients)
        if (std::find(clients_.begin(), clients_.end(), c) != clients_.end()) c->ActionChanged(self);
}

TContainedAction::~TContainedAction() {
    SetActionList(nullptr);
}

void TContainedAction::SetActionList(TCustomActionList* list) {
    if (list == actionList_) return;
    if (actionList_) {
        // From the back: a form frees its actions last created first.
        auto& v = actionList_->actions_;
        auto it = std::find(v.rbegin(), v.rend(), this);
        // A reverse iterator's base() is one element further on, hence the std::next. In [a, b, c]
        // with b found, it.base() points at c and std::next(it).base() at b, the one to erase.
        if (it != v.rend()) v.erase(std::next(it).base());
        RemoveFreeNotification(actionList_);
    }
    actionList_ = list;
    if (list) {
        list->actions_.push_back(this);
        FreeNotification(list);
    }
}

// Position in joining order, or -1 without a list.
int TContainedAction::Index() const {
    if (!actionList_) return -1;
    const auto& v = actionList_->actions_;
    return static_cast<int>(std::find(v.begin(), v.end(), this) - v.begin());
}

bool TContainedAction::Execute() {
    if (actionList_ && actionList_->OnExecute()) {
        // Starts as false, so a list handler that leaves it alone lets the action's own handler
        // run too.
        bool handled = false;
        actionList_->OnExecute()(this, handled);
        if (handled) return true;
    }
    return TBasicAction::Execute();
}

bool TContainedAction::Update() {
    if (actionList_ && actionList_->OnUpdate()) {
        bool handled = false;
        actionList_->OnUpdate()(this, handled);
        if (handled) return true;
    }
    return TBasicAction::Update();
}

// An unchanged value returns early, so clients are notified only of real changes.
#define KX_ACTION_SETTER(Name, member)                  \
    void TCustomAction::Set##Name(decltype(member) v) { \
        if (member == v) return;                        \
        member = v;                                     \
        Change();                                       \
    }
void TCustomAction::SetCaption(const String& v) {
    if (caption_ == v) return;
    caption_ = v;
    Change();
}
void TCustomAction::SetHint(const String& v) {
    if (hint_ == v) return;
    hint_ = v;
    Change();
}
KX_ACTION_SETTER(ImageIndex, imageIndex_)
KX_ACTION_SETTER(ShortCut, shortCut_)
KX_ACTION_SETTER(Enabled, enabled_)
KX_ACTION_SETTER(Visible, visible_)
KX_ACTION_SETTER(Checked, checked_)
#undef KX_ACTION_SETTER

bool TCustomAction::Execute() {
    // The update handler may enable or disable the action, so it has to run before the test below.
    Update();
    if (!enabled_) return false;
    // In group 0 each run flips the mark. In another group a checked action stays checked when run
    // again. The mark changes before the handlers run, so they see the new state.
    if (autoCheck_ && (!checked_ || groupIndex_ == 0)) SetChecked(!checked_);
    return TContainedAction::Execute();
}

// With any other owner, or a frame that has no parent form yet, the list is not registered here.
TCustomActionList::TCustomActionList(TComponent* owner) : TComponent(owner) {
    // The owner's insertion notice came while this list was still being built, so the list joins
    // the shortcut dispatch of its form (directly, or through the frame that owns it) itself.
    if (auto* form = dynamic_cast<TCustomForm*>(owner))
        form->AddActionList(this);
    else if (auto* frame = dynamic_cast<TCustomFrame*>(owner))
        if (TCustomForm* parentForm = frame->ParentForm()) parentForm->AddActionList(this);
}

TCustomActionList::~TCustomActionList() {
    // Actions are owned by the form; they only lose their list.
    std::vector<TContainedAction*> actions = actions_;
    // SetActionList erases from actions_, so the loop needs its own copy.
    for (TContainedAction* a : actions) a->SetActionList(nullptr);
}

TContainedAction* TCustomActionList::Actions(int index) const {
    if (index < 0 || index >= ActionCount()) throw EListError("动作索引越界 (" + std::to_string(index) + ")");
    return actions_[static_cast<std::size_t>(index)];
}

void TCustomActionList::SetImages(TCustomImageList* images) {
    if (images_) RemoveFreeNotification(images_);
    images_ = images;
    if (images) FreeNotification(images);
}

bool TCustomActionList::IsShortCut(TShortCut shortCut) {
    // Zero means no shortcut; without this test it would match every action that has none.
    if (shortCut == 0) return false;
    // A copy: an action may change the list while it runs.
    std::vector<TContainedAction*> actions = actions_;
    for (TContainedAction* a : actions) {
        auto* action = dynamic_cast<TCustomAction*>(a);
        if (!action || action->ShortCut() != shortCut) continue;
        action->Update();
        // A disabled action does not use up the key: a later one with the same shortcut can still
        // take it.
        if (!action->Enabled()) continue;
        // The first enabled match ends the search, even if it returns false. Execute updates
        // again, so the update handler runs twice for one key press.
        return action->Execute();
    }
    return false;
}

// Drops pointers to a component that is going away, be it the image list or one of the actions.
void TCustomActionList::Notification(TComponent* component, TOperation operation) {
    TComponent::Notification(component, operation);
    if (operation != TOperation::opRemove) return;
    if (component == images_) images_ = nullptr;
    auto it = std::find(actions_.rbegin(), actions_.rend(), component);
    if (it != actions_.rend()) {
        (*it)->actionList_ = nullptr;
        actions_.erase(std::next(it).base());
    }
}

namespace {
using Word = std::uint16_t;
struct KeyName {
    Word key;
    const char* name;
};
const KeyName kKeyNames[] = {
    {8, "BkSp"}, {9, "Tab"},   {13, "Enter"}, {27, "Esc"},  {32, "Space"}, {33, "PgUp"}, {34, "PgDn"},
    {35, "End"}, {36, "Home"}, {37, "Left"},  {38, "Up"},   {39, "Right"}, {40, "Down"}, {45, "Ins"},
    {46, "Del"}, {112, "F1"},  {113, "F2"},   {114, "F3"},  {115, "F4"},   {116, "F5"},  {117, "F6"},
    {118, "F7"}, {119, "F8"},  {120, "F9"},   {121, "F10"}, {122, "F11"},  {123, "F12"},
};
String KeyToText(Word key) {
    // Digits and capital letters have their character code as key code. Lower-case codes do not:
    // 112 is 'p' as a character but gives "F1" from the table.
    if ((key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z')) return String(1, static_cast<char>(key));
    for (const KeyName& k : kKeyNames)
        if (k.key == key) return k.name;
    return {};
}
}  // namespace

// The low byte is the key, the modifiers are flags above it. Key 46 with scCtrl gives "Ctrl+Del";
// a key without a name gives an empty text, whatever its modifiers.
String ShortCutToText(TShortCut s) {
    String key = KeyToText(static_cast<Word>(s & 0xFF));
    if (key.empty()) return {};
    String out;
    if (s & scShift) out += "Shift+";
    if (s & scCtrl) out += "Ctrl+";
    if (s & scAlt) out += "Alt+";
    return out + key;
}

// Prefixes may come in any order and case. "ctrl+shift+a" loses both, leaving "a", which matches
// key 65. Unknown text gives 0, which IsShortCut treats as no shortcut.
TShortCut TextToShortCut(const String& text) {
    TShortCut mods = 0;
    String rest = text;
    for (;;) {
        // The size must exceed the prefix, so some key text is left after it is cut off.
        if (rest.size() > 6 && SameText(rest.substr(0, 6), "Shift+")) {
            mods |= scShift;
            rest = rest.substr(6);
        } else if (rest.size() > 5 && SameText(rest.substr(0, 5), "Ctrl+")) {
            mods |= scCtrl;
            rest = rest.substr(5);
        } else if (rest.size() > 4 && SameText(rest.substr(0, 4), "Alt+")) {
            mods |= scAlt;
            rest = rest.substr(4);
        } else {
            break;
        }
    }
    // Searching through KeyToText keeps both directions on the same names.
    for (Word k = 1; k < 256; ++k) {
        String name = KeyToText(k);
        if (!name.empty() && SameText(name, rest)) return static_cast<TShortCut>(k | mods);
    }
    return 0;
}

int TCustomImageList::Add(const TPicture& image) {
    images_.push_back(image);
    return Count() - 1;
}

const TPicture& TCustomImageList::Images(int index) const {
    if (index < 0 || index >= Count()) throw EListError("图像索引越界 (" + std::to_string(index) + ")");
    return images_[static_cast<std::size_t>(index)];
}

void TCustomImageList::Delete(int index) {
    // Called only for its range check, which throws before erase could get a bad position.
    Images(index);
    images_.erase(images_.begin() + index);
}

// Replaces the whole list with one picture, or with nothing when the data yields an empty one. The
// old images go only after SetData has returned, so they survive if it throws.
void TCustomImageList::SetBitmapData(std::vector<std::uint8_t> data) {
    TPicture p;
    p.SetData(std::move(data));
    images_.clear();
    if (!p.Empty()) images_.push_back(std::move(p));
}
