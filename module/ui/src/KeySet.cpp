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

constexpr std::uint64_t SeedOf(Kind kind) {
    return static_cast<std::uint64_t>(kind) * 0x9e3779b97f4a7c15ULL;
}

// The hash of an integral number, whatever the type of the variant holding it.
std::uint32_t HashInteger(std::int64_t i) {
    return static_cast<std::uint32_t>(Mix(SeedOf(Kind::Number) ^ static_cast<std::uint64_t>(i)));
}

bool IsIntegerType(std::uint16_t type) {
    return type == varSmallint || type == varInteger || type == varInt64;
}

std::uint64_t HashOf(const Variant& v, bool ignoreCase) {
    const Canon c = CanonOf(v);
    const std::uint64_t seed = SeedOf(c.kind);
    switch (c.kind) {
        case Kind::Number:
            return HashInteger(c.i);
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

Variant KeySet::IntegerKey(std::int64_t value, std::uint16_t type) {
    switch (type) {
        case varSmallint:
            return Variant(static_cast<std::int16_t>(value));
        case varInteger:
            return Variant(static_cast<int>(value));
        default:
            return Variant(static_cast<long long>(value));
    }
}

std::uint32_t KeySet::Hash(const Variant& key) const {
    return static_cast<std::uint32_t>(HashOf(key, ignoreCase_));
}

bool KeySet::Same(const Variant& a, const Variant& b) const {
    return SameKey(a, b, ignoreCase_);
}

long KeySet::FindSlot(const Variant& key) const {
    if (count_ == 0) return -1;
    if (intType_ != varEmpty) {
        // Every key is an integral number: only another one can be the same.
        const Canon c = CanonOf(key);
        return c.kind == Kind::Number ? FindIntegerSlot(c.i) : -1;
    }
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

long KeySet::FindIntegerSlot(std::int64_t key) const {
    if (count_ == 0) return -1;
    if (dense_) {
        const std::uint64_t at = static_cast<std::uint64_t>(key) - static_cast<std::uint64_t>(denseBase_);
        return at < slots_.size() && slots_[at].pos1 != 0 ? static_cast<long>(at) : -1;
    }
    const std::uint32_t h = HashInteger(key);
    const std::size_t mask = slots_.size() - 1;
    long best = -1;
    for (std::size_t i = h & mask; slots_[i].pos1 != 0; i = (i + 1) & mask) {
        const Slot& s = slots_[i];
        if (s.hash != h || ints_[s.pos1 - 1] != key) continue;
        if (best < 0 || s.pos1 < slots_[static_cast<std::size_t>(best)].pos1) best = static_cast<long>(i);
    }
    return best;
}

int KeySet::IndexOf(const Variant& key) const {
    Compact();
    const long slot = FindSlot(key);
    return slot < 0 ? -1 : static_cast<int>(slots_[static_cast<std::size_t>(slot)].pos1 - 1);
}

int KeySet::IndexOfInteger(std::int64_t key) const {
    if (intType_ == varEmpty) return IndexOf(Variant(static_cast<long long>(key)));
    Compact();
    const long slot = FindIntegerSlot(key);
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
    if (dense_) {
        slots_[i] = {};
        return;
    }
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
        if (spareSlots_.capacity() >= capacity) slots_.swap(spareSlots_);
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
    if (dense_) return;  // the table covers the range of the keys, whatever their number
    std::size_t capacity = slots_.empty() ? 16 : slots_.size();
    while (capacity < 2 * keys) capacity *= 2;
    if (capacity != slots_.size()) Rehash(capacity);
}

void KeySet::MakeVariants() {
    if (intType_ == varEmpty) return;
    LeaveDense();
    keys_.clear();
    keys_.reserve(ints_.size());
    for (std::size_t i = 0; i < ints_.size(); ++i)
        keys_.push_back(live_[i] ? IntegerKey(ints_[i], intType_) : Variant());
    ints_.clear();
    intType_ = varEmpty;
    Changed();
}

void KeySet::Add(const Variant& key) {
    const std::uint16_t type = key.Type();
    if (Size() == 0)
        intType_ = IsIntegerType(type) ? type : std::uint16_t{varEmpty};
    else if (intType_ != varEmpty && type != intType_)
        MakeVariants();
    if (dense_) {
        // A key outside the range, or one already there (equal keys share a slot only in a hash
        // table), turns the table into a hash table.
        const long at = FindIntegerSlot(key.AsInt64());
        const std::uint64_t off =
            static_cast<std::uint64_t>(key.AsInt64()) - static_cast<std::uint64_t>(denseBase_);
        if (at >= 0 || off >= slots_.size()) {
            LeaveDense();
        } else {
            ints_.push_back(key.AsInt64());
            live_.push_back(true);
            ++count_;
            slots_[off] = {static_cast<std::uint32_t>(Size()), 0};
            Changed();
            return;
        }
    }
    Reserve(Size() + 1);
    std::uint32_t hash;
    if (intType_ != varEmpty) {
        ints_.push_back(key.AsInt64());
        hash = HashInteger(ints_.back());
    } else {
        keys_.push_back(key);
        hash = Hash(key);
    }
    live_.push_back(true);
    ++count_;
    Place(static_cast<std::uint32_t>(Size()), hash);
    Changed();
}

bool KeySet::Remove(const Variant& key) {
    const long slot = FindSlot(key);
    if (slot < 0) return false;
    const std::size_t pos = slots_[static_cast<std::size_t>(slot)].pos1 - 1;
    EraseSlot(static_cast<std::size_t>(slot));
    if (intType_ == varEmpty) keys_[pos] = Variant();
    live_[pos] = false;
    --count_;
    ++holes_;
    Changed();
    if (count_ == 0) {
        Clear();
    } else if (holes_ > count_ && holes_ > 64) {
        Compact();
    }
    return true;
}

void KeySet::Clear() {
    keys_.clear();
    ints_.clear();
    intType_ = varEmpty;
    live_.clear();
    dense_ = false;
    // The table's memory is kept for the next Assign or growth; what it holds is of no account.
    if (slots_.capacity() > spareSlots_.capacity()) spareSlots_.swap(slots_);
    slots_ = {};
    count_ = holes_ = firstLive_ = 0;
    Changed();
}

void KeySet::TakeTable(std::size_t keys) {
    std::size_t capacity = 16;
    while (capacity < 2 * keys) capacity *= 2;
    if (slots_.empty() && spareSlots_.capacity() >= capacity) slots_.swap(spareSlots_);
    slots_.resize(capacity);
}

std::vector<Variant> KeySet::Assign(std::vector<Variant> keys) {
    Clear();
    keys_.swap(keys);
    live_.assign(keys_.size(), true);
    count_ = keys_.size();
    TakeTable(keys_.size());
    std::vector<std::uint32_t> hashes(keys_.size());
    for (std::size_t i = 0; i < keys_.size(); ++i) hashes[i] = Hash(keys_[i]);
    PlaceAll(keys_.size(), [&](std::size_t i) { return hashes[i]; });
    return keys;
}

// A large table misses the cache on nearly every slot when keys are placed in their own order. The
// entries are first grouped by the part of the table their home slot lies in (one counting pass and
// one scattering pass, both sequential), then placed a part at a time, each part emptied just before
// and small enough to stay in the cache. Linear probing finds every key whatever order they were
// placed in.
template <class HashAt>
void KeySet::PlaceAll(std::size_t n, HashAt hashAt) {
    const std::size_t size = slots_.size();
    constexpr std::size_t kPartBits = 8;
    constexpr std::size_t kParts = std::size_t{1} << kPartBits;
    constexpr std::size_t kSmall = std::size_t{1} << 16;  // slots: 512 KB
    if (size <= kSmall) {
        std::fill(slots_.begin(), slots_.end(), Slot{});
        for (std::size_t i = 0; i < n; ++i) Place(static_cast<std::uint32_t>(i + 1), hashAt(i));
        return;
    }
    const int shift = std::countr_zero(size) - static_cast<int>(kPartBits);
    const std::size_t mask = size - 1, partSize = size >> kPartBits;
    std::size_t start[kParts + 1] = {};
    for (std::size_t i = 0; i < n; ++i) ++start[((hashAt(i) & mask) >> shift) + 1];
    for (std::size_t p = 1; p <= kParts; ++p) start[p] += start[p - 1];
    scratch_.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint32_t h = hashAt(i);
        scratch_[start[(h & mask) >> shift]++] = {static_cast<std::uint32_t>(i + 1), h};
    }
    // Now start[p] is where part p ends. Slots before zeroed are empty or placed; a probe that runs
    // past them (into the next part, rarely further) empties more first.
    std::size_t zeroed = 0;
    const auto zeroTo = [&](std::size_t end) {
        if (end <= zeroed) return;
        std::fill(slots_.begin() + static_cast<std::ptrdiff_t>(zeroed),
                  slots_.begin() + static_cast<std::ptrdiff_t>(end), Slot{});
        zeroed = end;
    };
    std::size_t e = 0;
    for (std::size_t p = 0; p < kParts; ++p) {
        zeroTo(std::min(size, (p + 2) * partSize));
        for (; e < start[p]; ++e) {
            const Slot& entry = scratch_[e];
            std::size_t i = entry.hash & mask;
            for (;;) {
                if (i >= zeroed) zeroTo(std::min(size, i + partSize));
                if (slots_[i].pos1 == 0) break;
                i = (i + 1) & mask;
            }
            slots_[i] = entry;
        }
    }
    zeroTo(size);
}

std::vector<std::int64_t> KeySet::AssignIntegers(std::vector<std::int64_t> keys, std::uint16_t type) {
    Clear();
    intType_ = IsIntegerType(type) ? type : std::uint16_t{varInt64};
    ints_.swap(keys);
    const std::size_t n = ints_.size();
    live_.assign(n, true);
    count_ = n;
    if (!PlaceDense()) {
        TakeTable(n);
        // An integer's hash is cheap enough to work out twice instead of keeping them all.
        PlaceAll(n, [&](std::size_t i) { return HashInteger(ints_[i]); });
    }
    return keys;
}

// Keys that fill at least half of the range between the smallest and the largest (record IDs, as a
// rule) are indexed by their offset in it: no hash, no probing, and a walk in key order writes the
// table in order.
bool KeySet::PlaceDense() {
    const std::size_t n = ints_.size();
    if (n == 0) return false;
    std::int64_t lo = ints_[0], hi = ints_[0];
    bool ascending = true;
    for (std::size_t i = 1; i < n; ++i) {
        const std::int64_t k = ints_[i];
        ascending = ascending && k > ints_[i - 1];
        lo = std::min(lo, k);
        hi = std::max(hi, k);
    }
    const std::uint64_t range = static_cast<std::uint64_t>(hi) - static_cast<std::uint64_t>(lo) + 1;
    if (range == 0 || range > 2 * static_cast<std::uint64_t>(n)) return false;
    if (spareSlots_.capacity() >= range) slots_.swap(spareSlots_);
    denseBase_ = lo;
    if (ascending) {
        // Keys in order (the common case: rows in the order of their IDs) write the table once, in
        // order, the gaps between them emptied on the way.
        slots_.resize(static_cast<std::size_t>(range));
        std::size_t next = 0;
        for (std::size_t i = 0; i < n; ++i) {
            const auto at = static_cast<std::size_t>(static_cast<std::uint64_t>(ints_[i]) -
                                                     static_cast<std::uint64_t>(denseBase_));
            std::fill(slots_.begin() + static_cast<std::ptrdiff_t>(next),
                      slots_.begin() + static_cast<std::ptrdiff_t>(at), Slot{});
            slots_[at] = {static_cast<std::uint32_t>(i + 1), 0};
            next = at + 1;
        }
        dense_ = true;
        return true;
    }
    slots_.assign(static_cast<std::size_t>(range), {});
    for (std::size_t i = 0; i < n; ++i) {
        Slot& slot = slots_[static_cast<std::size_t>(static_cast<std::uint64_t>(ints_[i]) -
                                                     static_cast<std::uint64_t>(denseBase_))];
        if (slot.pos1 != 0) {
            // Equal keys: a hash table keeps them all.
            spareSlots_.swap(slots_);
            slots_ = {};
            return false;
        }
        slot = {static_cast<std::uint32_t>(i + 1), 0};
    }
    dense_ = true;
    return true;
}

void KeySet::LeaveDense() {
    if (!dense_) return;
    Compact();
    dense_ = false;
    spareSlots_.swap(slots_);
    slots_ = {};
    TakeTable(ints_.size());
    PlaceAll(ints_.size(), [&](std::size_t i) { return HashInteger(ints_[i]); });
}

std::size_t KeySet::SlotOf(std::size_t pos) const {
    const std::size_t mask = slots_.size() - 1;
    if (dense_)
        return static_cast<std::size_t>(static_cast<std::uint64_t>(ints_[pos]) -
                                        static_cast<std::uint64_t>(denseBase_));
    std::size_t i = (intType_ != varEmpty ? HashInteger(ints_[pos]) : Hash(keys_[pos])) & mask;
    while (slots_[i].pos1 != pos + 1) i = (i + 1) & mask;
    return i;
}

void KeySet::RemoveFlagged(const std::vector<bool>& drop) {
    Compact();
    const std::size_t n = std::min(drop.size(), Size());
    const auto dropped = static_cast<std::size_t>(std::count(drop.begin(), drop.begin() + n, true));
    if (dropped == 0) return;
    if (dropped * 4 > count_) {
        // Most keys go: building anew from the rest hashes fewer keys than erasing them one by one.
        if (intType_ != varEmpty) {
            std::vector<std::int64_t> kept;
            kept.reserve(count_ - dropped);
            for (std::size_t i = 0; i < ints_.size(); ++i)
                if (i >= n || !drop[i]) kept.push_back(ints_[i]);
            AssignIntegers(std::move(kept), intType_);
            return;
        }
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
        if (intType_ == varEmpty) keys_[i] = Variant();
        live_[i] = false;
        --count_;
        ++holes_;
    }
    Changed();
    Compact();
}

// Moves the live keys together and renumbers the slots in place: no key is hashed again.
void KeySet::Compact() const {
    if (holes_ == 0) return;
    const std::size_t size = Size();
    std::vector<std::uint32_t> moved(size + 1, 0);
    std::size_t n = 0;
    for (std::size_t i = 0; i < size; ++i) {
        if (!live_[i]) continue;
        if (n != i) {
            if (intType_ != varEmpty)
                ints_[n] = ints_[i];
            else
                keys_[n] = std::move(keys_[i]);
        }
        moved[i + 1] = static_cast<std::uint32_t>(++n);
    }
    if (intType_ != varEmpty)
        ints_.resize(n);
    else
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

std::vector<std::int64_t> KeySet::ReleaseIntegerStorage() {
    Clear();
    std::vector<std::int64_t> storage;
    storage.swap(ints_);
    return storage;
}

const Variant& KeySet::First() const {
    while (!live_[firstLive_]) ++firstLive_;
    if (intType_ == varEmpty) return keys_[firstLive_];
    first_ = IntegerKey(ints_[firstLive_], intType_);
    return first_;
}

const std::vector<Variant>& KeySet::Values() const {
    Compact();
    if (intType_ == varEmpty) return keys_;
    if (shownStale_) {
        shown_.clear();
        shown_.reserve(ints_.size());
        for (std::int64_t v : ints_) shown_.push_back(IntegerKey(v, intType_));
        shownStale_ = false;
    }
    return shown_;
}

const std::vector<std::int64_t>& KeySet::Integers() const {
    Compact();
    return ints_;
}
