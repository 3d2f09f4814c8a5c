#include "ui/KeySet.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <string_view>

namespace {

enum class Kind : std::uint8_t { Empty, Null, Array, Text, Number, Real, Other };

struct Canon {
    Kind kind;
    std::int64_t i = 0;  // Number: the value; Real: the bits of the double
};

// Integral doubles below 1e17 are written as digits by the canonical text, as an integer is.
bool AsIntegerKey(double d) {
    return std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 1e17;
}

// Integral numbers of every type are one kind, so 5, 5.0 and a currency of 5 are the same key.
Canon CanonOf(const Variant& v) {
    if (v.IsEmpty()) return {Kind::Empty};
    if (v.IsNull()) return {Kind::Null};
    if (v.IsArray()) return {Kind::Array};
    if (v.IsText()) return {Kind::Text};
    const std::uint16_t type = v.Type() & varTypeMask;
    if (type == varInteger || type == varSmallint || type == varInt64 || type == varBoolean)
        return {Kind::Number, v.AsInt64()};
    if (v.IsNumeric() || type == varDate) {
        const double d = v.AsDouble();
        if (AsIntegerKey(d)) return {Kind::Number, static_cast<std::int64_t>(d)};
        return {Kind::Real, std::bit_cast<std::int64_t>(d)};
    }
    return {Kind::Other};
}

char Folded(char c, bool ignoreCase) {
    return ignoreCase && c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::uint64_t Mix(std::uint64_t x) {
    x ^= x >> 30;
    x *= 0xbf58476d1ce4e5b9ULL;
    x ^= x >> 27;
    x *= 0x94d049bb133111ebULL;
    return x ^ (x >> 31);
}

std::uint64_t HashBytes(std::string_view s, bool ignoreCase) {
    std::uint64_t h = 0xcbf29ce484222325ULL;
    for (char c : s) {
        h ^= static_cast<unsigned char>(Folded(c, ignoreCase));
        h *= 0x100000001b3ULL;
    }
    return h;
}

bool SameBytes(std::string_view a, std::string_view b, bool ignoreCase) {
    if (a.size() != b.size()) return false;
    if (!ignoreCase) return a == b;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (Folded(a[i], true) != Folded(b[i], true)) return false;
    return true;
}

std::uint64_t HashOf(const Variant& v, bool ignoreCase) {
    const Canon c = CanonOf(v);
    const auto seed = static_cast<std::uint64_t>(c.kind) * 0x9e3779b97f4a7c15ULL;
    switch (c.kind) {
        case Kind::Number:
        case Kind::Real:
            return Mix(seed ^ static_cast<std::uint64_t>(c.i));
        case Kind::Text:
            return Mix(seed ^ HashBytes(v.TextView(), ignoreCase));
        case Kind::Array: {
            std::uint64_t h = seed;
            for (const Variant& e : v.Elements()) h = Mix(h ^ HashOf(e, ignoreCase));
            return h;
        }
        case Kind::Other:
            return Mix(seed ^ HashBytes(VarToStr(v), false));
        default:
            return Mix(seed);
    }
}

bool SameKey(const Variant& a, const Variant& b, bool ignoreCase) {
    const Canon x = CanonOf(a), y = CanonOf(b);
    if (x.kind != y.kind) return false;
    switch (x.kind) {
        case Kind::Number:
        case Kind::Real:
            return x.i == y.i;
        case Kind::Text:
            return SameBytes(a.TextView(), b.TextView(), ignoreCase);
        case Kind::Array: {
            const auto& p = a.Elements();
            const auto& q = b.Elements();
            if (p.size() != q.size()) return false;
            for (std::size_t i = 0; i < p.size(); ++i)
                if (!SameKey(p[i], q[i], ignoreCase)) return false;
            return true;
        }
        case Kind::Other:
            return VarToStr(a) == VarToStr(b);
        default:
            return true;
    }
}

}  // namespace

std::uint32_t KeySet::Hash(const Variant& key) const {
    return static_cast<std::uint32_t>(HashOf(key, ignoreCase_));
}

bool KeySet::Same(const Variant& a, const Variant& b) const {
    return SameKey(a, b, ignoreCase_);
}

long KeySet::FindSlot(const Variant& key) const {
    if (count_ == 0) return -1;
    const std::uint32_t h = Hash(key);
    const std::size_t mask = slots_.size() - 1;
    long best = -1;
    for (std::size_t i = h & mask; slots_[i].pos1 != 0; i = (i + 1) & mask) {
        const Slot& s = slots_[i];
        if (s.hash != h || !Same(keys_[s.pos1 - 1], key)) continue;
        // Equal keys are rare; the earliest of them is the one that counts.
        if (best < 0 || s.pos1 < slots_[static_cast<std::size_t>(best)].pos1) best = static_cast<long>(i);
    }
    return best;
}

int KeySet::IndexOf(const Variant& key) const {
    Compact();
    const long slot = FindSlot(key);
    return slot < 0 ? -1 : static_cast<int>(slots_[static_cast<std::size_t>(slot)].pos1 - 1);
}

void KeySet::Place(std::uint32_t pos1, std::uint32_t hash) {
    const std::size_t mask = slots_.size() - 1;
    std::size_t i = hash & mask;
    while (slots_[i].pos1 != 0) i = (i + 1) & mask;
    slots_[i] = {pos1, hash};
}

// Linear probing without tombstones: the entries after the freed slot move back into it where their
// probe sequence allows.
void KeySet::EraseSlot(std::size_t i) {
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t j = (i + 1) & mask; slots_[j].pos1 != 0; j = (j + 1) & mask) {
        const std::size_t home = slots_[j].hash & mask;
        const bool stays = i <= j ? (i < home && home <= j) : (i < home || home <= j);
        if (stays) continue;
        slots_[i] = slots_[j];
        i = j;
    }
    slots_[i] = {};
}

void KeySet::Rehash(std::size_t capacity) {
    if (slots_.empty()) {
        // Nothing to move (a new or cleared set): the emptied table's memory is reused.
        slots_.assign(capacity, {});
        return;
    }
    std::vector<Slot> old;
    old.swap(slots_);
    slots_.assign(capacity, {});
    for (const Slot& s : old)
        if (s.pos1 != 0) Place(s.pos1, s.hash);
}

// Room for this many keys (holes included) at a load of at most one half.
void KeySet::Reserve(std::size_t keys) {
    std::size_t capacity = slots_.empty() ? 16 : slots_.size();
    while (capacity < 2 * keys) capacity *= 2;
    if (capacity != slots_.size()) Rehash(capacity);
}

void KeySet::Add(const Variant& key) {
    Reserve(keys_.size() + 1);
    keys_.push_back(key);
    live_.push_back(true);
    ++count_;
    Place(static_cast<std::uint32_t>(keys_.size()), Hash(key));
}

bool KeySet::Remove(const Variant& key) {
    const long slot = FindSlot(key);
    if (slot < 0) return false;
    const std::size_t pos = slots_[static_cast<std::size_t>(slot)].pos1 - 1;
    EraseSlot(static_cast<std::size_t>(slot));
    keys_[pos] = Variant();
    live_[pos] = false;
    --count_;
    ++holes_;
    if (count_ == 0) {
        Clear();
    } else if (holes_ > count_ && holes_ > 64) {
        Compact();
    }
    return true;
}

void KeySet::Clear() {
    keys_.clear();
    live_.clear();
    slots_.clear();
    count_ = holes_ = firstLive_ = 0;
}

std::vector<Variant> KeySet::Assign(std::vector<Variant> keys) {
    Clear();
    keys_.swap(keys);
    live_.assign(keys_.size(), true);
    count_ = keys_.size();
    Reserve(keys_.size());
    // The hashes first, then the slots with the ones a few keys ahead fetched early: a large table
    // misses the cache on nearly every slot.
    std::vector<std::uint32_t> hashes(keys_.size());
    for (std::size_t i = 0; i < keys_.size(); ++i) hashes[i] = Hash(keys_[i]);
    const std::size_t mask = slots_.size() - 1;
    constexpr std::size_t kAhead = 16;
    for (std::size_t i = 0; i < keys_.size(); ++i) {
        if (i + kAhead < keys_.size()) __builtin_prefetch(&slots_[hashes[i + kAhead] & mask], 1);
        Place(static_cast<std::uint32_t>(i + 1), hashes[i]);
    }
    return keys;
}

std::size_t KeySet::SlotOf(std::size_t pos) const {
    const std::size_t mask = slots_.size() - 1;
    std::size_t i = Hash(keys_[pos]) & mask;
    while (slots_[i].pos1 != pos + 1) i = (i + 1) & mask;
    return i;
}

void KeySet::RemoveFlagged(const std::vector<bool>& drop) {
    Compact();
    const std::size_t n = std::min(drop.size(), keys_.size());
    const auto dropped = static_cast<std::size_t>(std::count(drop.begin(), drop.begin() + n, true));
    if (dropped == 0) return;
    if (dropped * 4 > count_) {
        // Most keys go: building anew from the rest hashes fewer keys than erasing them one by one.
        std::vector<Variant> kept;
        kept.reserve(count_ - dropped);
        for (std::size_t i = 0; i < keys_.size(); ++i)
            if (i >= n || !drop[i]) kept.push_back(std::move(keys_[i]));
        Assign(std::move(kept));
        return;
    }
    for (std::size_t i = 0; i < n; ++i) {
        if (!drop[i]) continue;
        EraseSlot(SlotOf(i));
        keys_[i] = Variant();
        live_[i] = false;
        --count_;
        ++holes_;
    }
    Compact();
}

// Moves the live keys together and renumbers the slots in place: no key is hashed again.
void KeySet::Compact() const {
    if (holes_ == 0) return;
    std::vector<std::uint32_t> moved(keys_.size() + 1, 0);
    std::size_t n = 0;
    for (std::size_t i = 0; i < keys_.size(); ++i) {
        if (!live_[i]) continue;
        if (n != i) keys_[n] = std::move(keys_[i]);
        moved[i + 1] = static_cast<std::uint32_t>(++n);
    }
    keys_.resize(n);
    live_.assign(n, true);
    for (Slot& s : slots_)
        if (s.pos1 != 0) s.pos1 = moved[s.pos1];
    holes_ = 0;
    firstLive_ = 0;
}

std::vector<Variant> KeySet::ReleaseStorage() {
    Clear();
    std::vector<Variant> storage;
    storage.swap(keys_);
    return storage;
}

const Variant& KeySet::First() const {
    while (!live_[firstLive_]) ++firstLive_;
    return keys_[firstLive_];
}

const std::vector<Variant>& KeySet::Values() const {
    Compact();
    return keys_;
}
