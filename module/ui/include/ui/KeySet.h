#pragma once
// KeySet: record keys in the order they were added, with membership, adding and removing one key in
// constant time. Two keys are the same when KeyText gives them the same text: numbers by value whatever
// their type, texts by bytes (or by Latin letters without case when the set ignores case), arrays element
// by element. Equal keys may be added more than once; removing takes the earliest of them.
//
// A set whose keys are all integers of one variant type (smallint, integer or int64) keeps them as
// plain 64-bit integers: a million of them take 8 MB instead of a million variants, and the variants
// are made only when Values() is asked for. A key of another type turns the set into variants.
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

    // The integer form. IntegerType() is the variant type of the keys (varSmallint, varInteger or
    // varInt64) while the set keeps them as integers, varEmpty otherwise.
    std::uint16_t IntegerType() const { return intType_; }
    // Replaces the keys by integers of the variant type type (one of the three), in their order; gives
    // back the memory that held the old integers (empty, with its capacity).
    std::vector<std::int64_t> AssignIntegers(std::vector<std::int64_t> keys, std::uint16_t type);
    // As ReleaseStorage, for the integers.
    std::vector<std::int64_t> ReleaseIntegerStorage();
    // As IndexOf for an integer key of any type.
    int IndexOfInteger(std::int64_t key) const;
    // The keys as integers in the order they were added; only while IntegerType() is not varEmpty.
    const std::vector<std::int64_t>& Integers() const;
    // The variant of type type (as IntegerType) holding value.
    static Variant IntegerKey(std::int64_t value, std::uint16_t type);

  private:
    struct Slot {
        std::uint32_t pos1 = 0;  // position in the keys plus one; 0 for a free slot
        std::uint32_t hash = 0;
    };
    std::uint32_t Hash(const Variant& key) const;
    bool Same(const Variant& a, const Variant& b) const;
    // The slot of the earliest live key equal to key, -1 when none.
    long FindSlot(const Variant& key) const;
    long FindIntegerSlot(std::int64_t key) const;
    // The slot of the key at pos of the keys.
    std::size_t SlotOf(std::size_t pos) const;
    void Place(std::uint32_t pos1, std::uint32_t hash);
    // Places keys 1..n into the emptied table, hashAt(i) giving the hash of key i (0-based).
    template <class HashAt>
    void PlaceAll(std::size_t n, HashAt hashAt);
    void EraseSlot(std::size_t slot);
    void Rehash(std::size_t capacity);
    void Reserve(std::size_t keys);
    // A table for keys at a load of at most one half, made of the memory of the last one where it
    // suffices; its slots are left for PlaceAll to empty.
    void TakeTable(std::size_t keys);
    // Indexes the integers by their offset from the smallest when they are dense enough and without
    // equals; false (the table untouched) otherwise.
    bool PlaceDense();
    // From the offset index to a hash table of the same keys.
    void LeaveDense();
    void Compact() const;
    std::size_t Size() const { return intType_ == varEmpty ? keys_.size() : ints_.size(); }
    // Turns the integers into variants (holes stay holes).
    void MakeVariants();
    void Changed() { shownStale_ = true; }

    bool ignoreCase_;
    // Removed keys leave holes until the next compaction, so a removal does not shift the rest. The keys
    // are either keys_ or, while intType_ is not varEmpty, ints_.
    mutable std::vector<Variant> keys_;
    mutable std::vector<std::int64_t> ints_;
    std::uint16_t intType_ = varEmpty;
    mutable std::vector<bool> live_;
    // A hash table with linear probing, or while dense_ the offset index: the slot of integer key k is
    // k - denseBase_.
    mutable std::vector<Slot> slots_;
    bool dense_ = false;
    std::int64_t denseBase_ = 0;
    std::size_t count_ = 0;
    mutable std::size_t holes_ = 0;
    // No live key stands before this position.
    mutable std::size_t firstLive_ = 0;
    // The integers as variants, made when Values() or First() asks for them after a change.
    mutable std::vector<Variant> shown_;
    mutable bool shownStale_ = true;
    mutable Variant first_;
    // The entries of PlaceAll grouped by the part of the table they go to; kept for the memory.
    std::vector<Slot> scratch_;
    // The memory of the table Clear emptied.
    std::vector<Slot> spareSlots_;
};
