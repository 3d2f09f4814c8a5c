/*
 * Keeps a tree of components in which an owner frees what it owns, finds it by name without regard
 * to case, and hears when a component joins or leaves. The link is held from both ends,
 * components_ and names_ in the owner and owner_ in the child, and InsertComponent and
 * RemoveComponent change them together. Free ends a component in order: BeginDestroy tells the
 * partners and frees the children, the owner is told, then the object is deleted. Components not
 * tied by ownership can watch each other through FreeNotification.
 */
#include "base/Classes.h"

#include <algorithm>

#include "base/Exceptions.h"
#include "base/StrUtils.h"

bool IsValidIdent(const String& name) {
    if (name.empty()) return false;
    // Plain ASCII ranges, so the bytes of a multi-byte UTF-8 character fail and such a name is
    // refused whatever the locale.
    auto alpha = [](unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; };
    if (!alpha(static_cast<unsigned char>(name[0]))) return false;
    return std::all_of(name.begin() + 1, name.end(), [&](char ch) {
        auto c = static_cast<unsigned char>(ch);
        return alpha(c) || (c >= '0' && c <= '9');
    });
}

TComponent::TComponent(TComponent* owner) {
    // The name is still empty here, so no duplicate can be found, and the owner's opInsert
    // notification runs before the derived constructors have.
    if (owner) owner->InsertComponent(this);
}

TComponent::~TComponent() {
    // Does nothing after Free, which has already set csDestroying and cleared owner_. For an
    // object destroyed directly, the virtual calls made from here no longer reach derived
    // overrides.
    BeginDestroy();
    if (owner_) owner_->RemoveComponent(this);
}

void TComponent::Free(TComponent* c) {
    if (!c) return;
    // Must come before delete, while BeforeDestruction and Notification still dispatch to the
    // derived class.
    c->BeginDestroy();
    // The owner hears of the removal while c is still whole.
    if (c->owner_) c->owner_->RemoveComponent(c);
    delete c;
}

void TComponent::BeginDestroy() {
    if (state_ & csDestroying) return;
    state_ |= csDestroying;
    BeforeDestruction();
    // Partners learn of the end first, so none of them keeps a pointer into a half-freed component.
    for (TComponent* p : freeNotifies_.Take()) {
        p->freeNotifies_.Remove(this);
        p->Notification(this, TOperation::opRemove);
    }
    DestroyComponents();
}

void TComponent::DestroyComponents() {
    // The back is read afresh on each pass, since freeing one component may run handlers that
    // change the list.
    while (!components_.empty()) {
        TComponent* c = components_.back();
        // Free() unlinks c from this owner through RemoveComponent in its destructor.
        Free(c);
        if (!components_.empty() && components_.back() == c) components_.pop_back();
    }
}

TComponent* TComponent::Components(int index) const {
    if (index < 0 || index >= ComponentCount())
        throw EListError("组件索引越界 (" + std::to_string(index) + ")");
    return components_[static_cast<std::size_t>(index)];
}

TComponent* TComponent::FindComponent(const String& name) const {
    if (name.empty()) return nullptr;
    auto it = names_.find(UpperCase(name));
    return it == names_.end() ? nullptr : it->second;
}

int TComponent::ComponentIndex() const {
    if (!owner_) return -1;
    const auto& list = owner_->components_;
    auto it = std::find(list.begin(), list.end(), this);
    return it == list.end() ? -1 : static_cast<int>(it - list.begin());
}

void TComponent::ValidateName(const String& name) const {
    if (name.empty()) return;
    if (!IsValidIdent(name)) throw EComponentError("“" + name + "”不是有效的组件名称");
    if (owner_) {
        TComponent* other = owner_->FindComponent(name);
        // Finding itself is allowed, so "abc" can be renamed to "ABC".
        if (other && other != this) throw EComponentError("名为“" + name + "”的组件已经存在");
    }
}

void TComponent::SetName(const String& name) {
    if (name == name_) return;
    // Throws before anything is changed, so a refused name leaves the old one registered.
    ValidateName(name);
    if (owner_) {
        // Erase before insert: for "abc" to "ABC" both keys are equal, and the other order would
        // drop the new entry.
        if (!name_.empty()) owner_->names_.erase(UpperCase(name_));
        if (!name.empty()) owner_->names_[UpperCase(name)] = this;
    }
    name_ = name;
}

void TComponent::InsertComponent(TComponent* c) {
    if (!c || c->owner_ == this) return;
    // Checked before the component leaves its former owner, so a clash leaves both owners as they
    // were.
    if (!c->name_.empty() && FindComponent(c->name_))
        throw EComponentError("名为“" + c->name_ + "”的组件已经存在");
    if (c->owner_) c->owner_->RemoveComponent(c);
    components_.push_back(c);
    if (!c->name_.empty()) names_[UpperCase(c->name_)] = c;
    c->owner_ = this;
    Notification(c, TOperation::opInsert);
}

void TComponent::RemoveComponent(TComponent* c) {
    if (!c || c->owner_ != this) return;
    // Components mostly leave last created first: search from the back.
    auto it = std::find(components_.rbegin(), components_.rend(), c);
    // A reverse iterator's base() points one past its element, hence the step forward before
    // converting.
    if (it != components_.rend()) components_.erase(std::next(it).base());
    if (!c->name_.empty()) names_.erase(UpperCase(c->name_));
    c->owner_ = nullptr;
    Notification(c, TOperation::opRemove);
}

void TComponent::SetLoading(bool loading) {
    bool was = IsLoading();
    if (loading)
        state_ |= csLoading;
    else
        state_ &= ~static_cast<unsigned>(csLoading);
    // Loaded runs on the change from loading to not loading, with the flag already cleared;
    // repeated SetLoading(false) calls do not run it again.
    if (was && !loading) Loaded();
}

void TComponent::FreeNotification(TComponent* other) {
    if (!other || other == this) return;
    // Both sides record the link, so whichever component ends first can tell the other.
    if (!freeNotifies_.Contains(other)) freeNotifies_.Add(other);
    if (!other->freeNotifies_.Contains(this)) other->freeNotifies_.Add(this);
}

void TComponent::RemoveFreeNotification(TComponent* other) {
    if (!other) return;
    freeNotifies_.Remove(other);
    other->freeNotifies_.Remove(this);
}

bool TComponent::Partners::Contains(TComponent* c) const {
    if (items_.size() >= kIndexFrom) return index_.count(c) != 0;
    return std::find(items_.begin(), items_.end(), c) != items_.end();
}

// The caller has checked for duplicates. Below kIndexFrom slots a linear search serves; on
// reaching it the whole list is indexed, and later additions are indexed one by one.
void TComponent::Partners::Add(TComponent* c) {
    items_.push_back(c);
    if (items_.size() > kIndexFrom) {
        index_.emplace(c, items_.size() - 1);
    } else if (items_.size() == kIndexFrom) {
        for (std::size_t i = 0; i < items_.size(); ++i)
            if (items_[i]) index_.emplace(items_[i], i);
    }
}

void TComponent::Partners::Remove(TComponent* c) {
    if (items_.size() < kIndexFrom) {
        auto it = std::find(items_.begin(), items_.end(), c);
        if (it != items_.end()) items_.erase(it);
        return;
    }
    auto it = index_.find(c);
    if (it == index_.end()) return;
    // The slot is blanked rather than erased, which keeps the indexed positions of the others
    // valid and the order of notification intact.
    items_[it->second] = nullptr;
    index_.erase(it);
    // With 40 indexed slots the 21st removal makes 42 > 40 and leaves 19 partners; the index is
    // rebuilt if that still reaches kIndexFrom, otherwise searches are linear again.
    if (++holes_ * 2 > items_.size()) {
        // Mostly holes: close them up and renumber.
        std::erase(items_, nullptr);
        holes_ = 0;
        index_.clear();
        if (items_.size() >= kIndexFrom)
            for (std::size_t i = 0; i < items_.size(); ++i) index_.emplace(items_[i], i);
    }
}

std::vector<TComponent*> TComponent::Partners::Take() {
    std::vector<TComponent*> out;
    out.swap(items_);
    if (holes_) std::erase(out, nullptr);
    holes_ = 0;
    index_.clear();
    return out;
}

void TComponent::Notification(TComponent*, TOperation) {}
void TComponent::Loaded() {}
