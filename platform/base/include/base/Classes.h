#pragma once
// TComponent: the ownership model of the form framework. An owner frees the components created with it;
// names are unique among the components of one owner (without regard to case; any number may be empty).
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "base/Object.h"
#include "base/Text.h"

enum TComponentStateFlag : unsigned {
    csLoading = 1,
    csReading = 2,
    csDestroying = 4,
    csDesigning = 8,
};
using TComponentState = unsigned;

enum class TOperation { opInsert, opRemove };

class TComponent : public TObject {
  public:
    explicit TComponent(TComponent* owner);
    ~TComponent() override;
    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;

    // Frees c: marks it and everything it owns as destroying, frees what it owns (last created first)
    // while c is still whole, then deletes c. Prefer it (or ComponentPtr) to a plain delete, so that
    // handlers of owned components still see a complete owner.
    static void Free(TComponent* c);

    TComponent* Owner() const { return owner_; }
    const String& Name() const { return name_; }
    // EComponentError for a name that is not an identifier or that a sibling already has.
    virtual void SetName(const String& name);
    std::intptr_t Tag() const { return tag_; }
    void SetTag(std::intptr_t tag) { tag_ = tag; }

    int ComponentCount() const { return static_cast<int>(components_.size()); }
    TComponent* Components(int index) const;  // EListError out of bounds
    const std::vector<TComponent*>& ComponentList() const { return components_; }
    TComponent* FindComponent(const String& name) const;  // direct children only; nullptr when absent
    int ComponentIndex() const;                           // position in the owner's list, -1 without owner
    void InsertComponent(TComponent* c);                  // takes ownership (c leaves its old owner)
    void RemoveComponent(TComponent* c);                  // gives up ownership without freeing
    void DestroyComponents();

    TComponentState ComponentState() const { return state_; }
    bool IsLoading() const { return state_ & csLoading; }
    bool IsDestroying() const { return state_ & csDestroying; }
    void SetLoading(bool loading);  // leaving the loading state calls Loaded()

    // Asks to be told (Notification with opRemove) when other is freed; mutual and idempotent.
    void FreeNotification(TComponent* other);
    void RemoveFreeNotification(TComponent* other);

  protected:
    // Called on the owner when a component is inserted or removed, and on free-notification partners
    // when one is freed.
    virtual void Notification(TComponent* component, TOperation operation);
    virtual void Loaded();
    // Runs first when Free() starts (csDestroying already set), while everything owned is still
    // whole: forms fire OnDestroy here. Not reached by a plain delete.
    virtual void BeforeDestruction() {}

  private:
    // Free-notification partners in the order they were added. Removal leaves a hole instead of
    // shifting the rest, and a list grown long gets an index by pointer: a component that many others
    // watch (an action list, an image list) would otherwise be searched once per partner.
    class Partners {
      public:
        bool Contains(TComponent* c) const;
        void Add(TComponent* c);
        void Remove(TComponent* c);
        // The partners in order; the list is empty afterwards.
        std::vector<TComponent*> Take();

      private:
        static constexpr std::size_t kIndexFrom = 16;
        std::vector<TComponent*> items_;  // nullptr for a removed partner
        std::size_t holes_ = 0;
        std::unordered_map<TComponent*, std::size_t> index_;  // kept once items_ reaches kIndexFrom
    };

    void BeginDestroy();
    void ValidateName(const String& name) const;

    TComponent* owner_ = nullptr;
    String name_;
    std::intptr_t tag_ = 0;
    TComponentState state_ = 0;
    std::vector<TComponent*> components_;
    // Owned components by their name in capitals, so lookups and renames do not scan the siblings.
    std::unordered_map<String, TComponent*> names_;
    Partners freeNotifies_;
};

struct ComponentDeleter {
    void operator()(TComponent* c) const { TComponent::Free(c); }
};
template <class T>
using ComponentPtr = std::unique_ptr<T, ComponentDeleter>;

// True for a valid component name: a letter or '_' followed by letters, digits or '_'.
bool IsValidIdent(const String& name);
