#pragma once
// KeySet: record keys in the order they were added, with membership, adding and removing one key in
// constant time. Two keys are the same when KeyText gives them the same text: numbers by value whatever
// their type, texts by bytes (or by Latin letters without case when the set ignores case), arrays element
// by element. Equal keys may be added more than once; removing takes the earliest of them.
#include <cstdint>
#include <vector>

#include "base/Variant.h"

class KeySet {
  public:
    explicit KeySet(bool ignoreCase = false) : ignoreCase_(ignoreCase) {}

    int Count() const { return static_cast<int>(count_); }
    bool Contains(const Variant& key) const { return FindSlot(key) >= 0; }
    // The index in Values() of the earliest key equal to key, -1 when there is none.
    int IndexOf(const Variant& key) const;
    void Add(const Variant& key);
    // False when no key is equal to key.
    bool Remove(const Variant& key);
    void Clear();
    // Replaces the keys by keys, in their order; gives back the memory that held the old ones (an
    // empty vector with its capacity).
    std::vector<Variant> Assign(std::vector<Variant> keys);
    // Removes the keys whose flag in drop (indexed as Values()) is set.
    void RemoveFlagged(const std::vector<bool>& drop);
    // The keys in the order they were added.
    const std::vector<Variant>& Values() const;
    // The earliest key; Count() must not be 0.
    const Variant& First() const;
    // Empties the set and hands out the memory that held its keys (an empty vector with its
    // capacity), for the caller to fill and Assign back.
    std::vector<Variant> ReleaseStorage();

  private:
    struct Slot {
        std::uint32_t pos1 = 0;  // position in keys_ plus one; 0 for a free slot
        std::uint32_t hash = 0;
    };
    std::uint32_t Hash(const Variant& key) const;
    bool Same(const Variant& a, const Variant& b) const;
    // The slot of the earliest live key equal to key, -1 when none.
    long FindSlot(const Variant& key) const;
    // The slot of the key at pos of keys_.
    std::size_t SlotOf(std::size_t pos) const;
    void Place(std::uint32_t pos1, std::uint32_t hash);
    void EraseSlot(std::size_t slot);
    void Rehash(std::size_t capacity);
    void Reserve(std::size_t keys);
    void Compact() const;

    bool ignoreCase_;
    // Removed keys leave holes until the next compaction, so a removal does not shift the rest.
    mutable std::vector<Variant> keys_;
    mutable std::vector<bool> live_;
    mutable std::vector<Slot> slots_;
    std::size_t count_ = 0;
    mutable std::size_t holes_ = 0;
    // No live key stands before this position.
    mutable std::size_t firstLive_ = 0;
};
