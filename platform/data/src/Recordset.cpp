/*
 * Implements an in-memory table whose typed columns are shared by several cursors, each with its
 * own ordered and filtered list of rows. A row keeps its number for good: deleting it only sets a
 * bit, and its cells stay in the columns. A cursor maps slots to rows and back, and Sync brings
 * that map up to date with appends and deletions made through other cursors, so it must run before
 * the map is used. Value checks and conversions sit in the Store functions. Filtering and sorting
 * compute a fresh row list, hand it to Rebuild and then place the cursor again.
 */
#include "data/Recordset.h"

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

#include "RecordsetData.h"
#include "RecordsetFilter.h"
#include "base/DateTime.h"
#include "base/Exceptions.h"
#include "base/Numbers.h"
#include "base/StrUtils.h"

using recordset_detail::ColumnStore;
using recordset_detail::Storage;

namespace recordset_detail {

// Several column types share one storage, so code that switches on storage alone cannot tell them
// apart. BigInt and Currency both use I64, but a currency cell holds ten-thousandths, which is why
// callers also ask IsCurrency. Boolean shares U8 with UnsignedTinyInt in the same way. A value
// outside the enumeration throws, which stops Create from building a column without storage.
Storage StorageOf(ColumnType type) {
    switch (type) {
        case ColumnType::SmallInt:
            return Storage::I16;
        case ColumnType::Integer:
            return Storage::I32;
        case ColumnType::BigInt:
        case ColumnType::Currency:
            return Storage::I64;
        case ColumnType::UnsignedTinyInt:
        case ColumnType::Boolean:
            return Storage::U8;
        case ColumnType::Single:
            return Storage::F32;
        case ColumnType::Double:
        case ColumnType::Numeric:
        case ColumnType::DateTime:
            return Storage::F64;
        case ColumnType::String:
        case ColumnType::WString:
        case ColumnType::Guid:
        case ColumnType::Binary:
            return Storage::Text;
    }
    throw ERecordsetError("Unknown column type " + std::to_string(static_cast<int>(type)));
}

}  // namespace recordset_detail

// Falls back to a text where StorageOf throws, so ColumnLabel can call it while an error message
// is being put together.
const char* ColumnTypeName(ColumnType type) {
    switch (type) {
        case ColumnType::SmallInt:
            return "SmallInt";
        case ColumnType::Integer:
            return "Integer";
        case ColumnType::BigInt:
            return "BigInt";
        case ColumnType::UnsignedTinyInt:
            return "UnsignedTinyInt";
        case ColumnType::Boolean:
            return "Boolean";
        case ColumnType::Single:
            return "Single";
        case ColumnType::Double:
            return "Double";
        case ColumnType::Currency:
            return "Currency";
        case ColumnType::Numeric:
            return "Numeric";
        case ColumnType::DateTime:
            return "DateTime";
        case ColumnType::String:
            return "String";
        case ColumnType::WString:
            return "WString";
        case ColumnType::Guid:
            return "Guid";
        case ColumnType::Binary:
            return "Binary";
    }
    return "unknown";
}

namespace {

// Cannot clash with a real row or slot number, because kMaxRows keeps both below 2^31.
constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();
// The signed 32-bit limit lets live counts and ranks be held in std::int32_t and returned as int
// by RecordCount and AbsolutePosition.
constexpr std::uint32_t kMaxRows = std::numeric_limits<std::int32_t>::max();

// Folds A to Z only and leaves other bytes alone, so UTF-8 sequences survive. Column names that
// differ only in the case of other letters therefore count as different names.
String LowerLatin(std::string_view s) {
    String out(s);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

String Quoted(std::string_view s) {
    String out;
    out.reserve(s.size() + 2);
    out.append(1, '\'').append(s).append(1, '\'');
    return out;
}

// Counts over entries: prefix sums and "entry holding the k-th unit" in O(log n).
class Fenwick {
  public:
    std::size_t Size() const { return tree_.empty() ? 0 : tree_.size() - 1; }
    std::int32_t Total() const { return total_; }
    void PushBack(std::int32_t value) {
        // The tree is 1-based: node 0 is a dummy that holds 0, which is why Size is one less than
        // the vector's length.
        if (tree_.empty()) tree_.push_back(0);
        const std::size_t i = tree_.size();
        // The lowest set bit of i is the number of entries node i covers. For i = 6 it is 2, so
        // the node covers the fifth and sixth entries: the new value plus Prefix(5) - Prefix(4),
        // which is the fifth entry alone.
        const std::size_t low = i & (~i + 1);
        tree_.push_back(value + Prefix(i - 1) - Prefix(i - low));
        total_ += value;
    }
    void Add(std::size_t entry, std::int32_t delta) {
        // Going up adds the lowest set bit each time, which visits exactly the nodes whose range
        // includes the entry. For entry 4 in a tree of eight these are nodes 5, 6 and 8.
        for (std::size_t i = entry + 1; i < tree_.size(); i += i & (~i + 1)) tree_[i] += delta;
        total_ += delta;
    }
    // Sum over the first `count` entries.
    std::int32_t Prefix(std::size_t count) const {
        std::int32_t sum = 0;
        for (std::size_t i = count; i > 0; i -= i & (~i + 1)) sum += tree_[i];
        return sum;
    }
    // The entry holding the k-th unit, k in 1..Total(); k becomes its rank inside that entry.
    std::size_t FindKth(std::int32_t& k) const {
        // Walks down by powers of two, skipping a node's whole range while it holds fewer than k
        // units. With counts 3, 0, 2 and k = 4, step 2 sees tree_[2] = 3 < 4, so pos becomes 2 and
        // k becomes 1; step 1 sees tree_[3] = 2 and stays, giving entry 2 with rank 1. The strict
        // comparison keeps the walk from ending on an entry with count zero.
        const std::size_t n = Size();
        std::size_t pos = 0;
        for (std::size_t step = std::bit_floor(n); step > 0; step >>= 1) {
            if (pos + step <= n && tree_[pos + step] < k) {
                pos += step;
                k -= tree_[pos];
            }
        }
        return pos;
    }
    // Builds the tree over count(entry) for entries 0..n-1 in O(n).
    template <class Count>
    void Assign(std::size_t n, Count count) {
        // First the running prefix sums, then each node as the difference of two of them: from the
        // top down, so that the lower prefix a node needs is still unchanged.
        tree_.resize(n + 1);
        tree_[0] = 0;
        std::int32_t sum = 0;
        for (std::size_t i = 1; i <= n; ++i) {
            sum += count(i - 1);
            tree_[i] = sum;
        }
        total_ = sum;
        // Clearing the lowest set bit of i gives the prefix just before the node's range. For
        // counts 1, 2, 3, 4 the prefix sums 1, 3, 6, 10 turn into nodes 1, 3, 3, 10.
        for (std::size_t i = n; i > 0; --i) tree_[i] -= tree_[i & (i - 1)];
    }

  private:
    std::vector<std::int32_t> tree_;
    std::int32_t total_ = 0;
};

// The position of the k-th set bit of word, k in 1..popcount(word).
unsigned SelectBit(std::uint64_t word, std::int32_t k) {
    unsigned base = 0;
    // Skips whole bytes until the wanted bit lies in the low one. It ends only because k is at
    // most the number of set bits. For word 0x0501 and k = 3, the low byte holds one bit, so k
    // becomes 2 and base 8.
    for (;; base += 8, word >>= 8) {
        const auto here = static_cast<std::int32_t>(std::popcount(word & 0xFF));
        if (k <= here) break;
        k -= here;
    }
    // Drops the k - 1 lower set bits so that the wanted one is the lowest. Continuing with 0x05
    // and k = 2, one bit is cleared, 0x04 remains, and the result is 8 + 2 = 10.
    for (; k > 1; --k) word &= word - 1;
    return base + static_cast<unsigned>(std::countr_zero(word));
}

// Which slots of a view hold a live row: a bit per slot, and the live counts of blocks of 64 slots in a
// Fenwick tree, so that positions are found in O(log n) and rebuilding after a batch of deletions is a
// pass over words (over slots where a view's order is not the rows' own).
class LiveCounts {
  public:
    std::int32_t Total() const { return blocks_.Total(); }
    void AssignOnes(std::size_t n) {
        AssignWords(n, [](std::size_t) { return ~std::uint64_t{0}; });
    }
    // word(w) gives the bits of slots 64w..64w+63; bits past n are ignored.
    template <class Word>
    void AssignWords(std::size_t n, Word word) {
        size_ = n;
        bits_.resize((n + 63) / 64);
        for (std::size_t w = 0; w < bits_.size(); ++w) bits_[w] = word(w);
        // The tail bits must be zero because popcount is taken over whole words; leftover ones
        // would raise the total and let FindKth return a slot past the end. For n = 70 the second
        // word keeps its low six bits. With n = 0 there is no word, and the condition also keeps
        // back() from being called.
        if (n % 64 != 0) bits_.back() &= (std::uint64_t{1} << (n % 64)) - 1;
        blocks_.Assign(bits_.size(),
                       [&](std::size_t w) { return static_cast<std::int32_t>(std::popcount(bits_[w])); });
    }
    template <class Live>
    void Assign(std::size_t n, Live live) {
        AssignWords(n, [&](std::size_t w) {
            std::uint64_t bits = 0;
            const std::size_t end = std::min(n, 64 * w + 64);
            for (std::size_t s = 64 * w; s < end; ++s) bits |= std::uint64_t{live(s) ? 1u : 0u} << (s % 64);
            return bits;
        });
    }
    void PushBack(bool live) {
        // The size being a multiple of 64 means the last word is full, or that there is none yet,
        // so a new word and its tree entry are opened together. The two must stay the same length
        // for FindKth to use a block number as an index into bits_.
        if (size_ % 64 == 0) {
            bits_.push_back(0);
            blocks_.PushBack(0);
        }
        if (live) {
            bits_.back() |= std::uint64_t{1} << (size_ % 64);
            blocks_.Add(size_ / 64, 1);
        }
        ++size_;
    }
    void Remove(std::size_t slot) {
        const std::uint64_t bit = std::uint64_t{1} << (slot % 64);
        // Clearing a bit that is already clear must not lower the block count a second time, or
        // ranks and totals would drift from the bits.
        if ((bits_[slot / 64] & bit) == 0) return;
        bits_[slot / 64] &= ~bit;
        blocks_.Add(slot / 64, -1);
    }
    // Live slots among the first `count`.
    std::int32_t Prefix(std::size_t count) const {
        // Full blocks come from the tree and the rest from one partial word: for count = 70 that
        // is the first block plus the low six bits of word 1. When count is a multiple of 64 the
        // word is not read, since it may lie past the end.
        std::int32_t sum = blocks_.Prefix(count / 64);
        if (count % 64 != 0)
            sum += static_cast<std::int32_t>(
                std::popcount(bits_[count / 64] & ((std::uint64_t{1} << (count % 64)) - 1)));
        return sum;
    }
    // Slot of the k-th live entry, k in 1..Total().
    std::size_t FindKth(std::int32_t k) const {
        // The tree changes k into the rank inside the block it returns, and SelectBit needs
        // exactly that rank, so the two calls cannot be reordered.
        const std::size_t block = blocks_.FindKth(k);
        return 64 * block + SelectBit(bits_[block], k);
    }

  private:
    std::vector<std::uint64_t> bits_;
    Fenwick blocks_;
    std::size_t size_ = 0;
};

struct SortKey {
    int col = 0;
    bool descending = false;
};

// Order-preserving 64-bit image of a cell: integers and floats by value, texts by their first eight bytes
// (ties between texts are settled on the whole text).
std::uint64_t DoubleKey(double d) {
    if (d == 0) d = 0;  // -0.0 sorts with 0.0
    const auto bits = std::bit_cast<std::uint64_t>(d);
    constexpr std::uint64_t kSign = std::uint64_t{1} << 63;
    // Makes unsigned comparison follow numeric order. Positive numbers get the top bit set and so
    // land above the negatives; negatives are inverted because a larger magnitude must sort lower.
    // -2.0 becomes 0x3FFFFFFFFFFFFFFF, -1.0 becomes 0x400FFFFFFFFFFFFF and 1.0 becomes
    // 0xBFF0000000000000.
    return (bits & kSign) != 0 ? ~bits : bits | kSign;
}

std::uint64_t OrderKey(const ColumnStore& c, std::uint32_t row) {
    switch (c.storage) {
        case Storage::F32:
            return DoubleKey(c.f32[row]);
        case Storage::F64:
            return DoubleKey(c.f64[row]);
        case Storage::Text: {
            const std::string_view t = c.Text(row);
            std::uint64_t k = 0;
            // The first byte goes to the top, so comparing keys compares bytes from left to right;
            // "ab" gives 0x6162000000000000. The cast to unsigned char keeps bytes from 0x80 up
            // above ASCII, in agreement with string_view::compare, which settles the ties. Missing
            // bytes count as zero, so a prefix never sorts after the longer text.
            for (std::size_t i = 0; i < 8; ++i)
                k = (k << 8) | (i < t.size() ? static_cast<unsigned char>(t[i]) : 0u);
            return k;
        }
        default:
            // Flipping the sign bit maps signed order to unsigned order: -1 becomes
            // 0x7FFFFFFFFFFFFFFF and 0 becomes 0x8000000000000000.
            return static_cast<std::uint64_t>(c.Int(row)) ^ (std::uint64_t{1} << 63);
    }
}

struct PreparedKey {
    const ColumnStore* col = nullptr;
    bool descending = false;
    // Indexed by row number, not by position in the list being sorted, so CompareKeyed can look it
    // up from the row alone.
    std::vector<std::uint64_t> order;  // by row; only for the keys after the first
};

// Nulls first; texts by bytes, numbers by value.
int CompareKeyed(const ColumnStore& c, std::uint64_t ka, std::uint64_t kb, std::uint32_t a, std::uint32_t b) {
    const bool na = c.IsNull(a);
    const bool nb = c.IsNull(b);
    // Nulls must be settled before the keys are looked at, because a null cell still has a key
    // made from whatever value its slot in the column holds.
    if (na || nb) return na == nb ? 0 : (na ? -1 : 1);
    if (ka != kb) return ka < kb ? -1 : 1;
    // For numbers an equal key means an equal value. For texts it only means that the first eight
    // bytes agree, so the whole texts have to be compared.
    if (c.storage != Storage::Text) return 0;
    const int r = c.Text(a).compare(c.Text(b));
    return r < 0 ? -1 : r > 0 ? 1 : 0;
}

void SortRows(const RecordsetData& data, std::vector<std::uint32_t>& rows, const std::vector<SortKey>& keys) {
    // Without keys the rows go back to their own order, which is how SetSort with a blank text
    // undoes an earlier sort.
    if (keys.empty()) {
        std::sort(rows.begin(), rows.end());
        return;
    }
    std::vector<PreparedKey> prepared(keys.size());
    for (std::size_t k = 0; k < keys.size(); ++k) {
        prepared[k].col = &data.columns[keys[k].col];
        prepared[k].descending = keys[k].descending;
        if (k == 0) continue;
        // Sized for every row of the table so that it can be indexed by row number, but filled
        // only for the rows being sorted.
        prepared[k].order.resize(data.rowCount);
        for (const std::uint32_t r : rows) prepared[k].order[r] = OrderKey(*prepared[k].col, r);
    }
    // The first key travels with the row, with its null flag and, for texts of up to eight bytes, the
    // length, so the common one-column sort touches no other memory.
    struct Entry {
        std::uint64_t key;
        std::uint32_t row;
        bool null;
        std::uint8_t shortLength;  // 9: longer than the key holds
    };
    std::vector<Entry> entries(rows.size());
    const ColumnStore& first = *prepared[0].col;
    const bool firstIsText = first.storage == Storage::Text;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const std::uint32_t r = rows[i];
        // The length is capped at 9 so that it fits in one byte; 9 stands for any text that may
        // have bytes beyond the key. "ab" and "ab" followed by a zero byte share a key, and their
        // lengths 2 and 3 tell them apart without reading the arena.
        const std::uint32_t len = firstIsText ? first.length[r] : 0;
        entries[i] = {OrderKey(first, r), r, first.IsNull(r),
                      static_cast<std::uint8_t>(std::min<std::uint32_t>(len, 9))};
    }
    const auto compareFirst = [&](const Entry& x, const Entry& y) {
        if (x.null || y.null) return x.null == y.null ? 0 : (x.null ? -1 : 1);
        if (x.key != y.key) return x.key < y.key ? -1 : 1;
        if (!firstIsText) return 0;
        // Equal keys of texts that fit in them differ only in length: the shorter is a prefix.
        if (x.shortLength <= 8 && y.shortLength <= 8) return static_cast<int>(x.shortLength) - y.shortLength;
        const int r = first.Text(x.row).compare(first.Text(y.row));
        return r < 0 ? -1 : r > 0 ? 1 : 0;
    };
    // Ties fall back to the row number, which makes the order stable with respect to the rows.
    std::sort(entries.begin(), entries.end(), [&](const Entry& x, const Entry& y) {
        int r = compareFirst(x, y);
        // Descending reverses the whole comparison, nulls included, so nulls come last there. The
        // final tie on row numbers is not reversed, so equal rows keep ascending row order in both
        // directions.
        if (r != 0) return prepared[0].descending ? r > 0 : r < 0;
        for (std::size_t k = 1; k < prepared.size(); ++k) {
            const PreparedKey& p = prepared[k];
            r = CompareKeyed(*p.col, p.order[x.row], p.order[y.row], x.row, y.row);
            if (r != 0) return p.descending ? r > 0 : r < 0;
        }
        return x.row < y.row;
    });
    for (std::size_t i = 0; i < rows.size(); ++i) rows[i] = entries[i].row;
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// "F1 ASC, [F 2] DESC"; "" gives no keys.
std::vector<SortKey> ParseSort(const String& text, const RecordsetData& data) {
    std::vector<SortKey> keys;
    const auto fail = [&](const String& what, std::size_t at) {
        // Offsets are counted from zero in the parser and reported from one.
        throw ERecordsetError("Sort \"" + text + "\": " + what + " at position " + std::to_string(at + 1));
    };
    std::size_t i = 0;
    const std::size_t n = text.size();
    const auto skipBlanks = [&] {
        while (i < n && IsBlank(text[i])) ++i;
    };
    skipBlanks();
    // Only a wholly blank text may have no keys. After a comma the loop runs again and insists on
    // a name, so "F1," fails with "field name expected".
    if (i == n) return keys;
    for (;;) {
        skipBlanks();
        const std::size_t nameAt = i;
        String name;
        // Brackets let a field name contain blanks or commas, which would otherwise end it. There
        // is no escape for a closing bracket: the first one ends the name.
        if (i < n && text[i] == '[') {
            const std::size_t close = text.find(']', i + 1);
            if (close == String::npos) fail("unterminated [field name]", i);
            name = text.substr(i + 1, close - i - 1);
            i = close + 1;
        } else {
            while (i < n && !IsBlank(text[i]) && text[i] != ',') ++i;
            name = text.substr(nameAt, i - nameAt);
        }
        if (name.empty()) fail("field name expected", nameAt);
        const int col = data.FindColumn(name);
        if (col < 0) fail("unknown field " + Quoted(name), nameAt);
        SortKey key{col, false};
        skipBlanks();
        if (i < n && text[i] != ',') {
            const std::size_t wordAt = i;
            while (i < n && !IsBlank(text[i]) && text[i] != ',') ++i;
            const String word = LowerLatin(std::string_view(text).substr(wordAt, i - wordAt));
            if (word == "desc") {
                key.descending = true;
            } else if (word != "asc") {
                fail("ASC or DESC expected instead of " + Quoted(text.substr(wordAt, i - wordAt)), wordAt);
            }
            skipBlanks();
        }
        keys.push_back(key);
        if (i == n) break;
        // Reached when something follows the direction word, as in "F1 DESC F2"; a bare second
        // word has already been taken as the direction and checked above.
        if (text[i] != ',') fail("',' expected", i);
        ++i;
    }
    return keys;
}

// Decimal text to currency raw (four decimals, half away from zero) without going through a double.
bool ParseCurrencyExact(std::string_view s, std::int64_t& raw) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    std::size_t i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    constexpr std::int64_t kLimit = std::numeric_limits<std::int64_t>::max();
    std::int64_t units = 0;
    bool digits = false;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
        digits = true;
        // Tests before multiplying, so units never overflows. Giving up here makes the function
        // return false with raw untouched, and the caller then tries another parser.
        if (units > (kLimit - (s[i] - '0')) / 10) return false;
        units = units * 10 + (s[i] - '0');
    }
    std::int64_t frac = 0;
    int fracDigits = 0;
    bool roundUp = false;
    if (i < s.size() && s[i] == '.') {
        ++i;
        for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
            digits = true;
            if (fracDigits < 4) {
                frac = frac * 10 + (s[i] - '0');
                // fracDigits stops at 5: the first four digits are kept, the fifth decides the
                // rounding and later ones are only checked to be digits. "1.23455" gives 2345 with
                // roundUp set, so raw becomes 12346.
                ++fracDigits;
            } else if (fracDigits == 4) {
                roundUp = s[i] >= '5';
                ++fracDigits;
            }
        }
    }
    // The whole text must be used up and hold at least one digit. A form such as "1e3" is refused
    // here, and SetText then reads it as a floating-point number.
    if (!digits || i != s.size()) return false;
    // Scales a short fraction to four decimals: "1.5" has frac 5 and one digit, so it becomes 5000
    // and raw 15000.
    for (int d = std::min(fracDigits, 4); d < 4; ++d) frac *= 10;
    // May bring frac to 10000, as with "0.99999". That needs no special carry, because units *
    // 10000 + 10000 is already the next whole unit. The sign is applied last, which makes the
    // rounding go away from zero for negatives too.
    frac += roundUp ? 1 : 0;
    if (units > (kLimit - frac) / 10000) return false;
    raw = units * 10000 + frac;
    if (negative) raw = -raw;
    return true;
}

}  // namespace

// ---- RecordsetData ----

int RecordsetData::FindColumn(std::string_view name) const {
    // Create stores the names lowered, so the lookup has to lower its argument in the same way.
    const auto it = byName.find(LowerLatin(name));
    return it == byName.end() ? -1 : it->second;
}

// The variant's type follows the declared column type, not the storage. That is what separates
// Currency from BigInt and DateTime from Double, and what makes an UnsignedTinyInt cell come out
// as a 16-bit integer. Binary is marked varString, while the other text types are marked
// varOleStr. The caller must pass a valid column and row.
Variant RecordsetData::CellValue(int col, std::uint32_t row) const {
    const ColumnStore& c = columns[col];
    if (c.IsNull(row)) return Variant::Null();
    switch (c.info.Type) {
        case ColumnType::SmallInt:
            return Variant(c.i16[row]);
        case ColumnType::Integer:
            return Variant(static_cast<int>(c.i32[row]));
        case ColumnType::BigInt:
            return Variant(static_cast<long long>(c.i64[row]));
        case ColumnType::UnsignedTinyInt:
            return Variant(static_cast<std::int16_t>(c.u8[row]));
        case ColumnType::Boolean:
            return Variant(c.u8[row] != 0);
        case ColumnType::Single:
            return Variant(c.f32[row]);
        case ColumnType::Double:
        case ColumnType::Numeric:
            return Variant(c.f64[row]);
        case ColumnType::Currency:
            return Variant(Currency{c.i64[row]});
        case ColumnType::DateTime:
            return Variant(TDateTime(c.f64[row]));
        case ColumnType::String:
        case ColumnType::WString:
        case ColumnType::Guid:
            return Variant::TextOf(String(c.Text(row)), varOleStr);
        case ColumnType::Binary:
            return Variant::TextOf(String(c.Text(row)), varString);
    }
    return Variant::Null();
}

// ---- the view ----

struct Recordset::View {
    // On says only that slot is meaningful, not that its row is live. When the current row is
    // deleted the cursor stays on its slot, so that the next move can start from there.
    enum class Where : std::uint8_t { Bof, On, Eof };
    std::vector<std::uint32_t> rows;    // slot -> row, in filtered and sorted order
    std::vector<std::uint32_t> slotOf;  // row -> slot, kNone when the row is not in this view
    LiveCounts live;                    // the slots whose row is not deleted
    std::uint32_t rowsSeen = 0;         // rows of the shared data this view has looked at
    std::size_t logSeen = 0;            // entries of the delete log applied
    std::uint64_t batchesSeen = 0;      // batches of deletions (not in the log) the counts include
    bool identity = false;              // rows[s] == s for every slot: the rows' own order, all of them
    Where where = Where::Bof;
    std::uint32_t slot = 0;  // meaningful when where == On
    String filterText;
    std::optional<recordset_detail::Filter> filter;
    String sortText;
    std::vector<SortKey> sortKeys;

    bool SlotLive(const RecordsetData& d, std::size_t s) const { return !d.IsDeleted(rows[s]); }
};

// Starts with every live row in row order, with no filter and no sort, and the cursor on the first
// row or at EOF when there is none. Clone uses this too, so a clone takes over neither the filter,
// the sort nor the position of its source.
Recordset::Recordset(std::shared_ptr<RecordsetData> data, bool readOnly)
    : data_(std::move(data)), view_(std::make_unique<View>()), readOnly_(readOnly) {
    View& v = *view_;
    const RecordsetData& d = *data_;
    // This is an upper bound, since rows deleted in batches are not in the log.
    v.rows.reserve(d.rowCount - d.deleteLog.size());
    v.slotOf.assign(d.rowCount, kNone);
    for (std::uint32_t r = 0; r < d.rowCount; ++r) {
        if (d.IsDeleted(r)) continue;
        v.slotOf[r] = static_cast<std::uint32_t>(v.rows.size());
        v.rows.push_back(r);
    }
    v.live.AssignOnes(v.rows.size());
    v.rowsSeen = d.rowCount;
    v.logSeen = d.deleteLog.size();
    v.batchesSeen = d.deleteBatches;
    // Holds only if no row was left out. Rows deleted later do not change it: they keep their slot
    // and only lose their live bit.
    v.identity = v.rows.size() == d.rowCount;
    if (v.rows.empty()) {
        v.where = View::Where::Eof;
    } else {
        v.where = View::Where::On;
        v.slot = 0;
    }
}

Recordset::~Recordset() = default;

std::shared_ptr<Recordset> Recordset::Create(std::vector<ColumnInfo> columns) {
    auto data = std::make_shared<RecordsetData>();
    data->columns.reserve(columns.size());
    for (std::size_t i = 0; i < columns.size(); ++i) {
        ColumnInfo& info = columns[i];
        if (info.Name.empty()) throw ERecordsetError("Column " + std::to_string(i + 1) + " has no name");
        // Names are compared after lowering, so "Id" and "ID" collide. The stored index is the
        // column's position, which stays fixed because columns are added nowhere else here.
        if (!data->byName.emplace(LowerLatin(info.Name), static_cast<int>(i)).second) {
            throw ERecordsetError("Duplicate column name " + Quoted(info.Name));
        }
        ColumnStore store;
        store.storage = recordset_detail::StorageOf(info.Type);
        store.info = std::move(info);
        data->columns.push_back(std::move(store));
    }
    return std::shared_ptr<Recordset>(new Recordset(std::move(data), false));
}

// Brings the view up to date with rows appended and deleted through other cursors. A view without a
// filter takes appended rows at its end; a filtered one leaves them out until its filter is set again.
void Recordset::Sync() const {
    View& v = *view_;
    const RecordsetData& d = *data_;
    // Appended rows are taken in before the log is replayed, because the log may name them and
    // slotOf must already be long enough to be indexed by their numbers.
    if (v.rowsSeen < d.rowCount) {
        const bool take = !v.filter.has_value();
        v.identity = v.identity && take;
        // A row that was appended and deleted since the last call is first added as live; the
        // rebuild or the log replay below then clears it.
        for (std::uint32_t r = v.rowsSeen; r < d.rowCount; ++r) {
            if (take) {
                v.slotOf.push_back(static_cast<std::uint32_t>(v.rows.size()));
                v.rows.push_back(r);
                v.live.PushBack(true);
            } else {
                v.slotOf.push_back(kNone);
            }
        }
        v.rowsSeen = d.rowCount;
    }
    // Many deletions at once (a batch) cost less as one rebuild of the counts than as updates.
    if (v.batchesSeen != d.deleteBatches || (d.deleteLog.size() - v.logSeen) * 8 > v.rows.size()) {
        if (v.identity) {
            // In an identity view slot and row numbers agree, so a word of live bits is the
            // inverted word of deleted bits. Ones past the last row are masked off by AssignWords.
            v.live.AssignWords(v.rows.size(), [&](std::size_t w) { return ~d.deleted[w]; });
        } else {
            v.live.Assign(v.rows.size(), [&](std::size_t s) { return v.SlotLive(d, s); });
        }
        // The rebuild read the deleted bits, which already include every logged row, so the log
        // counts as applied and the loop below has nothing to do.
        v.logSeen = d.deleteLog.size();
        v.batchesSeen = d.deleteBatches;
    }
    for (; v.logSeen < d.deleteLog.size(); ++v.logSeen) {
        // Rows that the filter left out have no slot, and their deletion does not touch this
        // view's counts.
        const std::uint32_t s = v.slotOf[d.deleteLog[v.logSeen]];
        if (s != kNone) v.live.Remove(s);
    }
}

// ---- columns ----

int Recordset::ColumnCount() const {
    return static_cast<int>(data_->columns.size());
}

const ColumnInfo& Recordset::Column(int index) const {
    return data_->columns[CheckColumn(index)].info;
}

int Recordset::FindColumn(std::string_view name) const {
    return data_->FindColumn(name);
}

int Recordset::ColumnIndex(std::string_view name) const {
    const int col = data_->FindColumn(name);
    if (col < 0) throw ERecordsetError("Column " + Quoted(name) + " not found");
    return col;
}

// Returns the index it was given so that the check can be written inside an indexing expression.
int Recordset::CheckColumn(int col) const {
    if (col < 0 || col >= ColumnCount()) {
        throw ERecordsetError("Column index " + std::to_string(col) + " out of range (0.." +
                              std::to_string(ColumnCount() - 1) + ")");
    }
    return col;
}

// ---- appending and changing ----

void Recordset::CheckWritable() const {
    if (readOnly_) throw ERecordsetError("The recordset is read-only");
}

namespace {
// Appends a row of nulls to the shared rows; answers its index.
std::uint32_t AppendNullRow(RecordsetData& d) {
    // Checked before any column grows, so a refusal leaves all columns at the same length.
    if (d.rowCount >= kMaxRows) throw ERecordsetError("Too many rows");
    const std::uint32_t row = d.rowCount;
    // The null and deleted bitmaps hold 64 rows per word, so rows 0, 64, 128 and so on need a new
    // one.
    const bool newWord = (row & 63) == 0;
    for (ColumnStore& c : d.columns) {
        switch (c.storage) {
            case Storage::I16:
                c.i16.push_back(0);
                break;
            case Storage::U8:
                c.u8.push_back(0);
                break;
            case Storage::I32:
                c.i32.push_back(0);
                break;
            case Storage::I64:
                c.i64.push_back(0);
                break;
            case Storage::F32:
                c.f32.push_back(0);
                break;
            case Storage::F64:
                c.f64.push_back(0);
                break;
            case Storage::Text:
                c.offset.push_back(0);
                c.length.push_back(0);
                break;
        }
        if (newWord) c.nulls.push_back(0);
        // The zeros pushed above are only placeholders; the cell reads as null until a Store
        // function clears this bit.
        recordset_detail::SetBit(c.nulls, row, true);
    }
    if (newWord) d.deleted.push_back(0);
    d.rowCount = row + 1;
    return row;
}
}  // namespace

// Sync runs first so that rows appended through other cursors get their slots before the new one.
// The row joins this view at the end whatever the filter or sort says, and becomes current so that
// the setters write to it. It takes its sorted place, or is filtered out, only when SetSort or
// SetFilter runs again.
void Recordset::AddRow() {
    CheckWritable();
    Sync();
    const std::uint32_t row = AppendNullRow(*data_);
    View& v = *view_;
    // The new slot equals the new row number only if the view already held every earlier row.
    v.identity = v.identity && v.rows.size() == row;
    v.slotOf.push_back(static_cast<std::uint32_t>(v.rows.size()));
    v.rows.push_back(row);
    v.live.PushBack(true);
    // Marks the row as seen; otherwise the next Sync would add it a second time.
    v.rowsSeen = data_->rowCount;
    v.where = View::Where::On;
    v.slot = static_cast<std::uint32_t>(v.rows.size() - 1);
}

// The argument is the total number of rows, not the number to add. It covers cells, bitmaps and
// this cursor's own map, but not the bytes of texts, whose size is not known here.
void Recordset::Reserve(std::size_t rows) {
    if (rows > kMaxRows) throw ERecordsetError("Too many rows");
    RecordsetData& d = *data_;
    const std::size_t words = (rows + 63) / 64;
    for (ColumnStore& c : d.columns) {
        switch (c.storage) {
            case Storage::I16:
                c.i16.reserve(rows);
                break;
            case Storage::U8:
                c.u8.reserve(rows);
                break;
            case Storage::I32:
                c.i32.reserve(rows);
                break;
            case Storage::I64:
                c.i64.reserve(rows);
                break;
            case Storage::F32:
                c.f32.reserve(rows);
                break;
            case Storage::F64:
                c.f64.reserve(rows);
                break;
            case Storage::Text:
                c.offset.reserve(rows);
                c.length.reserve(rows);
                break;
        }
        c.nulls.reserve(words);
    }
    d.deleted.reserve(words);
    View& v = *view_;
    v.rows.reserve(rows);
    v.slotOf.reserve(rows);
}

// The common gate for reading and writing a cell. Besides BOF and EOF it refuses a row that was
// deleted while current, possibly through another cursor, until the cursor has been moved.
std::uint32_t Recordset::CurrentRow() const {
    Sync();
    const View& v = *view_;
    if (v.where != View::Where::On) {
        throw ERecordsetError(v.where == View::Where::Bof ? "No current row: the recordset is at BOF"
                                                          : "No current row: the recordset is at EOF");
    }
    const std::uint32_t row = v.rows[v.slot];
    if (data_->IsDeleted(row)) throw ERecordsetError("The current row has been deleted");
    return row;
}

// Checks the right to write, then the column, then the position, and gives the row back through
// the argument. A setter that gets past this call has a valid cell, so only the value itself can
// still be refused.
ColumnStore& Recordset::WritableCell(int col, std::uint32_t& row) {
    CheckWritable();
    CheckColumn(col);
    row = CurrentRow();
    return data_->columns[col];
}

namespace {

String ColumnLabel(const ColumnStore& c) {
    return "column " + Quoted(c.info.Name) + " (" + ColumnTypeName(c.info.Type) + ")";
}

[[noreturn]] void RangeError(const ColumnStore& c, const String& value) {
    throw EConvertError(value + " is out of range for " + ColumnLabel(c));
}

void StoreText(ColumnStore& c, std::uint32_t row, std::string_view v) {
    if (c.info.Type != ColumnType::Binary && !IsValidUtf8(v)) {
        throw EConvertError("Invalid UTF-8 text for " + ColumnLabel(c));
    }
    // The length kept for a row is also the room it may reuse, and the room shrinks with it: after
    // ten bytes are replaced by four, a text of eight goes to the end of the arena. A new row has
    // length 0, so its first non-empty text is appended. SetNull leaves the length alone, so a
    // cleared cell can reuse its old bytes.
    if (v.size() <= c.length[row]) {
        // Rewrites in place when the new text fits in the old slice, so edits do not grow the arena.
        std::copy(v.begin(), v.end(), c.arena.begin() + c.offset[row]);
    } else {
        // Offsets are 32-bit, so the arena may not grow past what they can address. The test comes
        // before offset and length change, which leaves the old text whole on failure.
        if (c.arena.size() + v.size() > std::numeric_limits<std::uint32_t>::max()) {
            throw ERecordsetError("Texts of " + ColumnLabel(c) + " exceed 4 GiB");
        }
        c.offset[row] = static_cast<std::uint32_t>(c.arena.size());
        c.arena.append(v);
    }
    c.length[row] = static_cast<std::uint32_t>(v.size());
    recordset_detail::SetBit(c.nulls, row, false);
}

// Each range test comes before the write, so a refused value leaves the cell and its null bit as
// they were.
void StoreInt(ColumnStore& c, std::uint32_t row, std::int64_t v) {
    switch (c.storage) {
        case Storage::I16:
            if (v < std::numeric_limits<std::int16_t>::min() ||
                v > std::numeric_limits<std::int16_t>::max()) {
                RangeError(c, IntToStr(v));
            }
            c.i16[row] = static_cast<std::int16_t>(v);
            break;
        case Storage::U8:
            if (c.info.Type == ColumnType::Boolean) {
                c.u8[row] = v != 0 ? 1 : 0;
            } else {
                if (v < 0 || v > 255) RangeError(c, IntToStr(v));
                c.u8[row] = static_cast<std::uint8_t>(v);
            }
            break;
        case Storage::I32:
            if (v < std::numeric_limits<std::int32_t>::min() ||
                v > std::numeric_limits<std::int32_t>::max()) {
                RangeError(c, IntToStr(v));
            }
            c.i32[row] = static_cast<std::int32_t>(v);
            break;
        case Storage::I64:
            if (c.IsCurrency()) {
                // Currency is kept in ten-thousandths, so a whole number must leave room for the
                // factor: the limit is 922337203685477, and 5 is stored as 50000.
                constexpr std::int64_t kMaxUnits = std::numeric_limits<std::int64_t>::max() / 10000;
                if (v > kMaxUnits || v < -kMaxUnits) RangeError(c, IntToStr(v));
                c.i64[row] = v * 10000;
            } else {
                c.i64[row] = v;
            }
            break;
        case Storage::F32:
            c.f32[row] = static_cast<float>(v);
            break;
        case Storage::F64:
            c.f64[row] = static_cast<double>(v);
            break;
        case Storage::Text:
            StoreText(c, row, IntToStr(v));
            return;
    }
    recordset_detail::SetBit(c.nulls, row, false);
}

void StoreDouble(ColumnStore& c, std::uint32_t row, double v) {
    // NaN has no place in an order, and SameNumber would report it equal to any number, so it is
    // kept out of the columns.
    if (std::isnan(v)) throw EConvertError("NaN cannot be stored in " + ColumnLabel(c));
    switch (c.storage) {
        case Storage::I16:
        case Storage::I32:
        case Storage::I64:
        case Storage::U8: {
            if (c.IsCurrency()) {
                c.i64[row] = Currency::FromDouble(v).Raw;
                break;
            }
            if (c.info.Type == ColumnType::Boolean) {
                c.u8[row] = v != 0 ? 1 : 0;
                break;
            }
            // 2^63 is exactly representable; anything at or beyond it does not fit.
            if (v != std::trunc(v) || !(std::fabs(v) < 9223372036854775808.0)) {
                // Infinities end here too: they equal their own truncation but fail the size test.
                // A whole number that passes may still be too large for the column; 300 in an
                // UnsignedTinyInt column is refused by StoreInt afterwards.
                throw EConvertError(FloatToStr(v) + " is not a whole number for " + ColumnLabel(c));
            }
            StoreInt(c, row, static_cast<std::int64_t>(v));
            return;
        }
        case Storage::F32:
            // A finite number too large for a float is refused instead of turning into infinity,
            // while an infinity given as such is stored.
            if (std::isfinite(v) && std::fabs(v) > FLT_MAX) RangeError(c, FloatToStr(v));
            c.f32[row] = static_cast<float>(v);
            break;
        case Storage::F64:
            c.f64[row] = v;
            break;
        case Storage::Text:
            StoreText(c, row, FloatToStr(v));
            return;
    }
    recordset_detail::SetBit(c.nulls, row, false);
}

}  // namespace

// ---- bulk appending ----

namespace recordset_detail {

// Keeps references into the recordset's shared data, so the recordset must outlive the appender.
// NewRow and the cell methods work on that data alone and do not touch the cursor; Finish sets the
// view up at the end.
Appender::Appender(Recordset& rs)
    : rs_(rs), data_(*rs.data_), columns_(data_.columns), rowCount_(data_.rowCount) {}

void Appender::Reserve(std::size_t rows) {
    rs_.Reserve(rows);
}

void Appender::NewRow() {
    AppendNullRow(data_);
}

// Writes to the row NewRow added last, so there must be one. The value is narrowed without a range
// check and must already fit the column. A currency column takes it as ten-thousandths: 15000
// means 1.5 here, while StoreInt would read it as fifteen thousand whole units.
void Appender::Int(int col, std::int64_t v) {
    ColumnStore& c = columns_[static_cast<std::size_t>(col)];
    const std::uint32_t row = rowCount_ - 1;
    switch (c.storage) {
        case Storage::I16:
            c.i16[row] = static_cast<std::int16_t>(v);
            break;
        case Storage::U8:
            c.u8[row] = static_cast<std::uint8_t>(v);
            break;
        case Storage::I32:
            c.i32[row] = static_cast<std::int32_t>(v);
            break;
        case Storage::I64:
            c.i64[row] = v;
            break;
        default:
            StoreInt(c, row, v);
            return;
    }
    SetBit(c.nulls, row, false);
}

void Appender::Float(int col, double v) {
    ColumnStore& c = columns_[static_cast<std::size_t>(col)];
    const std::uint32_t row = rowCount_ - 1;
    // Only the plain double case is written directly. NaN goes to StoreDouble to be refused there,
    // and other storages go there to be converted and checked.
    if (c.storage == Storage::F64 && !std::isnan(v)) {
        c.f64[row] = v;
        SetBit(c.nulls, row, false);
    } else {
        StoreDouble(c, row, v);
    }
}

void Appender::Text(int col, std::string_view v) {
    StoreText(columns_[static_cast<std::size_t>(col)], rowCount_ - 1, v);
}

// Builds the identity view in one pass and puts the cursor on the first row, or at EOF if there is
// none. It marks every row live and maps each slot to the same row, so it suits a recordset that
// has no deletions, filter or sort yet.
void Appender::Finish() {
    Recordset::View& v = *rs_.view_;
    const std::uint32_t n = rowCount_;
    v.rows.resize(n);
    v.slotOf.resize(n);
    for (std::uint32_t r = 0; r < n; ++r) v.rows[r] = v.slotOf[r] = r;
    v.live.AssignOnes(n);
    v.rowsSeen = n;
    v.identity = true;
    v.where = n > 0 ? Recordset::View::Where::On : Recordset::View::Where::Eof;
    v.slot = 0;
}

}  // namespace recordset_detail

void Recordset::SetNull(int col) {
    std::uint32_t row = 0;
    ColumnStore& c = WritableCell(col, row);
    // Only the bit changes; the old value stays in the column. Code that reads cells directly must
    // therefore test the null bit as well.
    recordset_detail::SetBit(c.nulls, row, true);
}

void Recordset::SetInt(int col, std::int64_t v) {
    std::uint32_t row = 0;
    ColumnStore& c = WritableCell(col, row);
    StoreInt(c, row, v);
}

void Recordset::SetDouble(int col, double v) {
    std::uint32_t row = 0;
    ColumnStore& c = WritableCell(col, row);
    StoreDouble(c, row, v);
}

void Recordset::SetCurrency(int col, Currency v) {
    std::uint32_t row = 0;
    ColumnStore& c = WritableCell(col, row);
    switch (c.storage) {
        case Storage::I64:
            if (c.IsCurrency()) {
                c.i64[row] = v.Raw;
                recordset_detail::SetBit(c.nulls, row, false);
                return;
            }
            [[fallthrough]];
        case Storage::I16:
        case Storage::U8:
        case Storage::I32:
            // The raw value is in ten-thousandths, so a remainder means a fractional part: 1.5 has
            // raw 15000 and is refused for an integer column, while 2 has raw 20000 and is stored
            // as 2.
            if (c.info.Type != ColumnType::Boolean && v.Raw % 10000 != 0) {
                throw EConvertError(FloatToStr(v.ToDouble()) + " is not a whole number for " +
                                    ColumnLabel(c));
            }
            if (c.info.Type == ColumnType::Boolean) {
                // Tests the raw value without dividing: 0.5 has raw 5000 and must count as true,
                // while the integer division used for the other types would make it 0.
                StoreInt(c, row, v.Raw != 0);
            } else {
                StoreInt(c, row, v.Raw / 10000);
            }
            return;
        default:
            StoreDouble(c, row, v.ToDouble());
            return;
    }
}

void Recordset::SetDate(int col, TDateTime v) {
    std::uint32_t row = 0;
    ColumnStore& c = WritableCell(col, row);
    if (c.storage == Storage::Text) {
        StoreText(c, row, DateTimeToStr(v));
    } else {
        StoreDouble(c, row, v.Value);
    }
}

// Text columns take the bytes as they are. For other columns the text is parsed by column type and
// passed to StoreInt or StoreDouble for the range checks. A text that cannot be parsed raises
// EConvertError before the cell is touched.
void Recordset::SetText(int col, std::string_view v) {
    std::uint32_t row = 0;
    ColumnStore& c = WritableCell(col, row);
    if (c.storage == Storage::Text) {
        StoreText(c, row, v);
        return;
    }
    const String text(v);  // the parsers below take a String
    const auto bad = [&]() -> EConvertError {
        return EConvertError(Quoted(v) + " is not a valid value for " + ColumnLabel(c));
    };
    switch (c.info.Type) {
        case ColumnType::String:
        case ColumnType::WString:
        case ColumnType::Guid:
        case ColumnType::Binary:
            StoreText(c, row, v);
            return;
        case ColumnType::Boolean: {
            const String lower = LowerLatin(Trim(text));
            double d = 0;
            // The two words are accepted in any letter case and with blanks around them; otherwise
            // a number is expected, and any value but zero means true.
            if (lower == "true") {
                StoreInt(c, row, 1);
            } else if (lower == "false") {
                StoreInt(c, row, 0);
            } else if (TryStrToFloat(text, d)) {
                StoreInt(c, row, d != 0);
            } else {
                throw bad();
            }
            return;
        }
        case ColumnType::Currency: {
            std::int64_t raw = 0;
            double d = 0;
            // The exact parser goes first because a double cannot hold every amount with four
            // decimals. What it refuses, such as an exponent or too large a number, gets a second
            // chance as a floating-point number.
            if (ParseCurrencyExact(v, raw)) {
                c.i64[row] = raw;
                recordset_detail::SetBit(c.nulls, row, false);
            } else if (TryStrToFloat(text, d)) {
                StoreDouble(c, row, d);
            } else {
                throw bad();
            }
            return;
        }
        case ColumnType::DateTime: {
            TDateTime d;
            if (!TryStrToDateTime(text, d)) throw bad();
            StoreDouble(c, row, d.Value);
            return;
        }
        default:
            break;
    }
    std::int64_t i = 0;
    double d = 0;
    // Integers are tried first so that values beyond 2^53 keep all their digits. A text such as
    // "3.0" falls through to the double branch, where StoreDouble accepts it because it is whole.
    // Columns stored as floats go straight to that branch.
    if (c.storage != Storage::F32 && c.storage != Storage::F64 && TryStrToInt64(text, i)) {
        StoreInt(c, row, i);
    } else if (TryStrToFloat(text, d)) {
        StoreDouble(c, row, d);
    } else {
        throw bad();
    }
}

// The column's type decides how the variant is read, so one variant may be stored differently in
// two columns. Null and empty variants both become null. The checks at the top guard the direct
// column access below; the setters check the position.
void Recordset::SetValue(int col, const Variant& v) {
    CheckWritable();
    CheckColumn(col);
    if (v.IsNull() || v.IsEmpty()) {
        SetNull(col);
        return;
    }
    const ColumnStore& c = data_->columns[col];
    switch (c.info.Type) {
        case ColumnType::Boolean:
            SetInt(col, v.AsBoolean() ? 1 : 0);
            return;
        case ColumnType::SmallInt:
        case ColumnType::Integer:
        case ColumnType::BigInt:
        case ColumnType::UnsignedTinyInt:
            SetInt(col, v.AsInt64());
            return;
        case ColumnType::Currency:
            SetCurrency(col, v.AsCurrency());
            return;
        case ColumnType::Single:
        case ColumnType::Double:
        case ColumnType::Numeric:
            SetDouble(col, v.AsDouble());
            return;
        case ColumnType::DateTime:
            SetDate(col, v.AsDateTime());
            return;
        case ColumnType::String:
        case ColumnType::WString:
        case ColumnType::Guid:
        case ColumnType::Binary:
            SetText(col, v.AsString());
            return;
    }
}

// ---- cursor ----

namespace {
// Whether deleting this many rows at once is a batch: not logged row by row, but taken by every view as
// one rebuild of its counts from the deleted bits, which then costs less than the updates.
bool IsBatch(const RecordsetData& d, std::size_t rows) {
    // In a table of 1000 rows, deleting 125 is still logged and deleting 126 is a batch. Sync uses
    // the same factor of eight for log entries that have piled up.
    return rows * 8 > d.rowCount;
}
}  // namespace

bool Recordset::Bof() const {
    Sync();
    const View& v = *view_;
    // With no live rows both Bof and Eof answer true, whichever end the cursor is at. A cursor
    // still standing on a deleted row answers false to both, even if that was the last live row.
    return v.where == View::Where::Bof || (v.where != View::Where::On && v.live.Total() == 0);
}

bool Recordset::Eof() const {
    Sync();
    const View& v = *view_;
    return v.where == View::Where::Eof || (v.where != View::Where::On && v.live.Total() == 0);
}

namespace {
// The number of neighbouring slots a single step looks at before it turns to the live counts.
constexpr std::size_t kStepScan = 16;
}  // namespace

// Takes a 1-based rank among live rows; 0 means before the first, and anything above the total
// means after the last. The counts must be current, so callers run Sync first.
void Recordset::MoveToRank(std::int32_t rank) {
    View& v = *view_;
    if (rank < 1) {
        v.where = View::Where::Bof;
    } else if (rank > v.live.Total()) {
        v.where = View::Where::Eof;
    } else {
        v.where = View::Where::On;
        v.slot = static_cast<std::uint32_t>(v.live.FindKth(rank));
    }
}

void Recordset::MoveFirst() {
    Sync();
    // In a view without live rows the rank lies above the total of 0, so the cursor goes to EOF.
    MoveToRank(view_->live.Total() == 0 ? 2 : 1);
}

void Recordset::MoveLast() {
    Sync();
    const std::int32_t total = view_->live.Total();
    // Passing a total of 0 straight on would put the cursor at BOF; rank 1 puts it at EOF, as
    // MoveFirst does on an empty view.
    MoveToRank(total == 0 ? 1 : total);
}

void Recordset::MoveNext() {
    Sync();
    View& v = *view_;
    // This also catches an empty view whose cursor is at BOF, since Eof is true there as well.
    if (Eof()) throw ERecordsetError("MoveNext at EOF");
    switch (v.where) {
        case View::Where::Eof:
            return;
        case View::Where::Bof:
            MoveToRank(1);
            return;
        case View::Where::On: {
            // Stepping is the common walk: look at the next few slots before asking the tree, so a scan
            // costs O(1) per row unless long runs of rows were deleted.
            const std::size_t end = std::min(v.rows.size(), static_cast<std::size_t>(v.slot) + 1 + kStepScan);
            for (std::size_t s = v.slot + 1; s < end; ++s) {
                if (v.SlotLive(*data_, s)) {
                    v.slot = static_cast<std::uint32_t>(s);
                    return;
                }
            }
            // The scan got to the end of the view without meeting a live slot, so there is no next
            // row.
            if (end == v.rows.size()) {
                v.where = View::Where::Eof;
                return;
            }
            // Prefix counts the live slots up to and including the current one, so the next live
            // row has that rank plus one. This holds for a deleted current row too: with slots 0
            // to 2 live, the cursor on deleted slot 3 and the next live slot at 41, Prefix(4) is 3
            // and rank 4 is slot 41.
            MoveToRank(v.live.Prefix(v.slot + 1) + 1);
            return;
        }
    }
}

void Recordset::MovePrevious() {
    Sync();
    View& v = *view_;
    if (Bof()) throw ERecordsetError("MovePrevious at BOF");
    switch (v.where) {
        case View::Where::Bof:
            return;
        case View::Where::Eof:
            MoveToRank(v.live.Total());
            return;
        case View::Where::On: {
            // The unsigned subtraction would wrap near the start, so the lower end is clamped to
            // 0. Below, s is always one above the slot being tested, which lets the loop cover
            // slot 0 without going negative.
            const std::size_t stop = v.slot > kStepScan ? v.slot - kStepScan : 0;
            for (std::size_t s = v.slot; s > stop; --s) {
                if (v.SlotLive(*data_, s - 1)) {
                    v.slot = static_cast<std::uint32_t>(s - 1);
                    return;
                }
            }
            if (stop == 0) {
                v.where = View::Where::Bof;
                return;
            }
            // The number of live slots before the current one is the rank of the previous live
            // row. If it is 0, MoveToRank goes to BOF.
            MoveToRank(v.live.Prefix(v.slot));
            return;
        }
    }
}

int Recordset::RecordCount() const {
    Sync();
    return view_->live.Total();
}

int Recordset::AbsolutePosition() const {
    Sync();
    const View& v = *view_;
    // A deleted current row has no position, so the answer is 0, as at BOF and EOF.
    if (v.where != View::Where::On || !v.SlotLive(*data_, v.slot)) return 0;
    return v.live.Prefix(v.slot + 1);
}

void Recordset::SetAbsolutePosition(int position) {
    Sync();
    if (position < 1 || position > view_->live.Total()) {
        throw ERecordsetError("Position " + std::to_string(position) + " out of range (1.." +
                              std::to_string(view_->live.Total()) + ")");
    }
    MoveToRank(position);
}

// A bookmark is the row number plus one, which leaves 0 free to mean "no row" in FirstMatch and
// NextLiveBookmark. It names the row and not its slot, so it survives sorting and filtering and is
// valid in clones of the same data.
std::uint32_t Recordset::Bookmark() const {
    return CurrentRow() + 1;
}

void Recordset::SetBookmark(std::uint32_t bookmark) {
    Sync();
    const RecordsetData& d = *data_;
    View& v = *view_;
    if (bookmark == 0 || bookmark > d.rowCount) {
        throw ERecordsetError("Invalid bookmark " + std::to_string(bookmark));
    }
    const std::uint32_t row = bookmark - 1;
    if (d.IsDeleted(row)) throw ERecordsetError("The bookmarked row has been deleted");
    // The row exists but has no slot here, because the filter left it out or because it was
    // deleted before the view was last built.
    if (v.slotOf[row] == kNone) throw ERecordsetError("The bookmarked row is not in the current view");
    v.where = View::Where::On;
    v.slot = v.slotOf[row];
}

// ---- values ----

const ColumnStore& Recordset::ReadCell(int col, std::uint32_t& row) const {
    CheckColumn(col);
    row = CurrentRow();
    return data_->columns[col];
}

bool Recordset::IsNull(int col) const {
    std::uint32_t row = 0;
    const ColumnStore& c = ReadCell(col, row);
    return c.IsNull(row);
}

Variant Recordset::Value(int col) const {
    std::uint32_t row = 0;
    ReadCell(col, row);
    return data_->CellValue(col, row);
}

Variant Recordset::Value(std::string_view name) const {
    return Value(ColumnIndex(name));
}

std::int64_t Recordset::GetInt(int col) const {
    std::uint32_t row = 0;
    const ColumnStore& c = ReadCell(col, row);
    // Currency is refused although it is stored as an integer, because its raw value is scaled by
    // 10000. Boolean columns are let through.
    if (c.storage == Storage::Text || c.storage == Storage::F32 || c.storage == Storage::F64 ||
        c.IsCurrency()) {
        throw ERecordsetError(ColumnLabel(c) + " is not an integer column");
    }
    // Null reads as 0 here and in GetDouble, and as an empty text in GetText; a caller that must
    // tell the difference asks IsNull first.
    return c.IsNull(row) ? 0 : c.Int(row);
}

double Recordset::GetDouble(int col) const {
    std::uint32_t row = 0;
    const ColumnStore& c = ReadCell(col, row);
    if (c.storage == Storage::Text) throw ERecordsetError(ColumnLabel(c) + " is not a numeric column");
    if (c.IsNull(row)) return 0;
    switch (c.storage) {
        case Storage::F32:
            return c.f32[row];
        case Storage::F64:
            return c.f64[row];
        default:
            return c.IsCurrency() ? Currency{c.i64[row]}.ToDouble() : static_cast<double>(c.Int(row));
    }
}

// The result refers to bytes kept by the column, not to a copy. Storing a text in that column may
// overwrite them or move the arena, so the view should not be held across writes.
std::string_view Recordset::GetText(int col) const {
    std::uint32_t row = 0;
    const ColumnStore& c = ReadCell(col, row);
    if (c.storage != Storage::Text) throw ERecordsetError(ColumnLabel(c) + " is not a text column");
    return c.IsNull(row) ? std::string_view() : c.Text(row);
}

TDateTime Recordset::GetDate(int col) const {
    std::uint32_t row = 0;
    const ColumnStore& c = ReadCell(col, row);
    if (c.info.Type != ColumnType::DateTime) throw ERecordsetError(ColumnLabel(c) + " is not a date column");
    return c.IsNull(row) ? TDateTime() : TDateTime(c.f64[row]);
}

// ---- filter, sort, clone, find, delete ----

const String& Recordset::Filter() const {
    return view_->filterText;
}

const String& Recordset::Sort() const {
    return view_->sortText;
}

bool Recordset::ReadOnly() const {
    return readOnly_;
}

// Installs a new slot order. The list must hold only live rows, each once, because every slot is
// marked live and the log and batch counters are set as fully applied. The cursor is left alone,
// and its old slot means nothing in the new order, so the caller must place it afterwards.
void Recordset::Rebuild(std::vector<std::uint32_t> rows) {
    View& v = *view_;
    const RecordsetData& d = *data_;
    v.slotOf.assign(d.rowCount, kNone);
    for (std::size_t s = 0; s < rows.size(); ++s) v.slotOf[rows[s]] = static_cast<std::uint32_t>(s);
    // Rows are distinct, so a full count in ascending order can only be 0, 1, 2 and so on.
    v.identity = rows.size() == d.rowCount && std::is_sorted(rows.begin(), rows.end());
    v.rows = std::move(rows);
    v.live.AssignOnes(v.rows.size());
    v.rowsSeen = d.rowCount;
    v.logSeen = d.deleteLog.size();
    v.batchesSeen = d.deleteBatches;
}

// Always selects from all rows of the shared data, not from the current view, so a new filter
// replaces the old one, and rows appended since are considered. The text is parsed before anything
// changes; a bad filter throws and leaves the view as it was. The cursor ends on the first row.
void Recordset::SetFilter(const String& filter) {
    Sync();
    const RecordsetData& d = *data_;
    std::optional<recordset_detail::Filter> compiled;
    if (!Trim(filter).empty()) compiled = recordset_detail::Filter::Parse(filter, d, "Filter");
    std::vector<std::uint32_t> rows;
    rows.reserve(d.rowCount);
    std::vector<std::uint8_t> match;
    if (compiled) {
        compiled->MatchAll(d, match);
    } else {
        match.assign(d.rowCount, 1);
    }
    // Sixty-four rows at a time: their match bytes gathered into one word with the deleted ones
    // cleared, then one entry per set bit.
    for (std::uint32_t base = 0; base < d.rowCount; base += 64) {
        const std::uint32_t n = std::min<std::uint32_t>(64, d.rowCount - base);
        std::uint64_t bits = 0;
        if (n == 64) {
            for (std::uint32_t k = 0; k < 8; ++k) {
                std::uint64_t eight;
                // With little-endian loading, match byte j sits at bit 8j, and the multiplier's
                // set bit 56 - 7j moves it to bit 56 + j. Bytes 1, 0, 1 followed by five zeros
                // thus give 0b101.
                std::memcpy(&eight, match.data() + base + 8 * k, 8);
                // Bytes of 0 or 1: the multiply gathers their low bits into the top byte, in order.
                bits |= ((eight * 0x0102040810204080ULL) >> 56) << (8 * k);
            }
        } else {
            for (std::uint32_t k = 0; k < n; ++k) bits |= std::uint64_t{match[base + k] != 0} << k;
        }
        // MatchAll's bytes alone do not decide; rows already deleted have to go, since Rebuild
        // marks every row it is given as live.
        bits &= ~d.deleted[base / 64];
        for (; bits != 0; bits &= bits - 1)
            rows.push_back(base + static_cast<std::uint32_t>(std::countr_zero(bits)));
    }
    // The sort outlives a change of filter. Without keys nothing needs doing, because the loop
    // above delivers rows in ascending order.
    if (!view_->sortKeys.empty()) SortRows(d, rows, view_->sortKeys);
    Rebuild(std::move(rows));
    view_->filter = std::move(compiled);
    view_->filterText = filter;
    MoveFirst();
}

// The current row stays current when it is still live; otherwise the cursor goes to the first row.
void Recordset::SetSort(const String& sort) {
    Sync();
    const RecordsetData& d = *data_;
    // Parsed before the view is touched, so a bad sort text leaves order and cursor unchanged.
    std::vector<SortKey> keys = ParseSort(sort, d);
    View& v = *view_;
    // Remembered as a row number because slot numbers change with the new order; slotOf translates
    // it back after Rebuild.
    std::uint32_t current = kNone;
    if (v.where == View::Where::On && v.SlotLive(d, v.slot)) current = v.rows[v.slot];
    std::vector<std::uint32_t> rows;
    rows.reserve(v.live.Total());
    // Starts from the rows already in the view, so the filter's choice is kept without running it
    // again, and deleted rows lose their slots.
    for (const std::uint32_t r : v.rows) {
        if (!d.IsDeleted(r)) rows.push_back(r);
    }
    SortRows(d, rows, keys);
    Rebuild(std::move(rows));
    v.sortKeys = std::move(keys);
    v.sortText = sort;
    if (current != kNone) {
        v.where = View::Where::On;
        v.slot = v.slotOf[current];
    } else {
        MoveFirst();
    }
}

// The clone shares the rows, so appends, edits and deletions through either are seen by both,
// while cursor, filter and sort are separate. A read-only recordset cannot hand out a writable
// clone.
std::shared_ptr<Recordset> Recordset::Clone(bool readOnly) {
    return std::shared_ptr<Recordset>(new Recordset(data_, readOnly_ || readOnly));
}

// Searches from the current row in view order and leaves the cursor on the match; a miss puts it
// at EOF going forward and at BOF going backward. With skip 0 the current row itself is tested, so
// finding the next match takes a skip of 1.
bool Recordset::Find(const String& criteria, int skip, SearchDirection direction) {
    Sync();
    const RecordsetData& d = *data_;
    const recordset_detail::Filter clause = recordset_detail::Filter::Parse(criteria, d, "Find criteria");
    if (!clause.IsSingleClause())
        throw ERecordsetError("Find criteria \"" + criteria + "\" must be one clause");
    if (skip < 0) throw ERecordsetError("Find: negative skip " + std::to_string(skip));
    View& v = *view_;
    const std::int32_t total = v.live.Total();
    const bool forward = direction == SearchDirection::Forward;
    // The rank (1-based among live rows) where the search starts; a deleted current row counts as the
    // live row it would move to.
    std::int64_t start = 0;
    switch (v.where) {
        case View::Where::Bof:
            start = forward ? 1 : 0;
            break;
        case View::Where::Eof:
            start = forward ? total + 1 : total;
            break;
        case View::Where::On: {
            const std::int32_t before = v.live.Prefix(v.slot);
            // For a live current row the start is its own rank in both directions. For a deleted
            // one, before + 1 is the rank of the next live row, and before that of the previous
            // one.
            start = v.SlotLive(d, v.slot) ? before + 1 : (forward ? before + 1 : before);
            break;
        }
    }
    // Done in 64 bits, since a large skip added to a rank could overflow 32.
    start += forward ? skip : -static_cast<std::int64_t>(skip);
    if (forward) {
        if (start >= 1 && start <= total) {
            // Only the starting slot comes from the counts; from there each slot is visited, so
            // deleted rows must be tested for in the loop.
            for (std::size_t s = v.live.FindKth(static_cast<std::int32_t>(start)); s < v.rows.size(); ++s) {
                const std::uint32_t r = v.rows[s];
                if (!d.IsDeleted(r) && clause.Matches(d, r)) {
                    v.where = View::Where::On;
                    v.slot = static_cast<std::uint32_t>(s);
                    return true;
                }
            }
        }
        v.where = View::Where::Eof;
        return false;
    }
    if (start >= 1 && start <= total) {
        // Counts down with an unsigned index: it starts one above the first slot, and the test
        // lowers it before the body runs, so slot 0 is still visited.
        for (std::size_t s = v.live.FindKth(static_cast<std::int32_t>(start)) + 1; s-- > 0;) {
            const std::uint32_t r = v.rows[s];
            if (!d.IsDeleted(r) && clause.Matches(d, r)) {
                v.where = View::Where::On;
                v.slot = static_cast<std::uint32_t>(s);
                return true;
            }
        }
    }
    v.where = View::Where::Bof;
    return false;
}

bool KeyTextMatches(std::string_view cell, std::string_view key, bool prefix, bool ignoreCase) {
    // Lengths are compared first, which also guarantees that the loop below stays inside the cell.
    // An empty key with prefix set matches any text.
    if (prefix ? cell.size() < key.size() : cell.size() != key.size()) return false;
    if (!ignoreCase) return cell.substr(0, key.size()) == key;
    const auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    for (std::size_t i = 0; i < key.size(); ++i)
        if (fold(cell[i]) != fold(key[i])) return false;
    return true;
}

namespace {

// A key of FirstMatch prepared for its column: integers compared as integers and other numbers as
// doubles, as VarCompare compares them; texts by KeyTextMatches; the rest through VarCompare.
struct KeyTest {
    enum class Kind : std::uint8_t { Null, Integer, Number, Text, Value };
    // Value is the general case, which remains when PrepareKey finds no direct comparison for the
    // column and key.
    Kind kind = Kind::Value;
    int col = 0;
    const ColumnStore* c = nullptr;
    std::int64_t integer = 0;
    double number = 0;
    String text;
    bool prefix = false;
    bool ignoreCase = false;
    // Points into the caller's keys, so a KeyTest must not outlive them.
    const Variant* value = nullptr;
};

bool IsIntegerVariant(const Variant& v) {
    const std::uint16_t t = v.Type();
    return t == varSmallint || t == varInteger || t == varInt64 || t == varBoolean;
}

bool IsIntegerStorage(const ColumnStore& c) {
    return (c.storage == Storage::I16 || c.storage == Storage::U8 || c.storage == Storage::I32 ||
            c.storage == Storage::I64) &&
           !c.IsCurrency();
}

// Picks the cheapest comparison that fits the key and column, and expects a checked column index.
// Null is tested first because it applies to any column. Binary columns, text keys on number
// columns, arrays and objects keep the general kind.
KeyTest PrepareKey(const RecordsetData& d, const Recordset::CellKey& key) {
    KeyTest t;
    t.col = key.Column;
    t.c = &d.columns[static_cast<std::size_t>(key.Column)];
    t.value = &key.Value;
    const ColumnStore& c = *t.c;
    const Variant& v = key.Value;
    if (v.IsNull() || v.IsEmpty()) {
        t.kind = KeyTest::Kind::Null;
    } else if (c.storage == Storage::Text && c.info.Type != ColumnType::Binary) {
        t.kind = KeyTest::Kind::Text;
        t.text = VarToStr(v);
        t.prefix = key.Prefix;
        t.ignoreCase = key.IgnoreCase;
    } else if (c.storage != Storage::Text && !v.IsText() && !v.IsArray() && !v.IsObject()) {
        // Both sides have to be integers for this. Otherwise both become doubles, which is how a
        // currency cell or a fractional key is handled.
        if (IsIntegerStorage(c) && IsIntegerVariant(v)) {
            t.kind = KeyTest::Kind::Integer;
            t.integer = v.AsInt64();
        } else {
            t.kind = KeyTest::Kind::Number;
            t.number = v.AsDouble();
        }
    }
    return t;
}

// VarCompare's equality of two doubles: neither below the other.
bool SameNumber(double x, double y) {
    return !(x < y) && !(x > y);
}

bool CellMatches(const RecordsetData& d, const KeyTest& t, std::uint32_t row) {
    const ColumnStore& c = *t.c;
    // A null cell matches only a null key, so the comparisons below never see one.
    if (c.IsNull(row)) return t.kind == KeyTest::Kind::Null;
    switch (t.kind) {
        case KeyTest::Kind::Null:
            return false;
        case KeyTest::Kind::Integer:
            return c.Int(row) == t.integer;
        case KeyTest::Kind::Number:
            return SameNumber(c.Number(row), t.number);
        case KeyTest::Kind::Text:
            return KeyTextMatches(c.Text(row), t.text, t.prefix, t.ignoreCase);
        case KeyTest::Kind::Value:
            break;
    }
    return VarCompare(d.CellValue(t.col, row), *t.value) == 0;
}

// The first slot from `from` on whose row is live and passes test; rows.size() when none.
template <class Test>
std::size_t ScanSlots(const std::vector<std::uint32_t>& rows, const RecordsetData& d, std::size_t from,
                      Test test) {
    for (std::size_t s = from; s < rows.size(); ++s) {
        const std::uint32_t r = rows[s];
        // The test also runs on deleted rows, which is harmless because their cells are still in
        // the columns; a row counts only if both conditions hold.
        if (test(r) && !d.IsDeleted(r)) return s;
    }
    return rows.size();
}

// ScanSlots for one key, reading its column in its own type.
std::size_t NextMatch(const std::vector<std::uint32_t>& rows, const RecordsetData& d, const KeyTest& t,
                      std::size_t from) {
    const ColumnStore& c = *t.c;
    const std::uint64_t* nulls = c.nulls.data();
    const auto notNull = [nulls](std::uint32_t r) { return ((nulls[r / 64] >> (r % 64)) & 1) == 0; };
    const auto equal = [&](const auto* cells) {
        // The null test is needed for correctness: a null cell holds a zero or an old value, and a
        // key of 0 would otherwise match a row that was never filled in.
        return ScanSlots(rows, d, from, [&](std::uint32_t r) { return cells[r] == t.integer && notNull(r); });
    };
    const auto same = [&](const auto* cells) {
        return ScanSlots(rows, d, from, [&](std::uint32_t r) {
            return SameNumber(static_cast<double>(cells[r]), t.number) && notNull(r);
        });
    };
    switch (t.kind) {
        case KeyTest::Kind::Integer:
            switch (c.storage) {
                case Storage::I16:
                    return equal(c.i16.data());
                case Storage::U8:
                    return equal(c.u8.data());
                case Storage::I32:
                    return equal(c.i32.data());
                default:
                    return equal(c.i64.data());
            }
        case KeyTest::Kind::Number:
            switch (c.storage) {
                case Storage::I16:
                    return same(c.i16.data());
                case Storage::U8:
                    return same(c.u8.data());
                case Storage::I32:
                    return same(c.i32.data());
                case Storage::F32:
                    return same(c.f32.data());
                case Storage::F64:
                    return same(c.f64.data());
                default:
                    // Currency cells are scaled and cannot be compared raw, so they leave the
                    // switch for the general scan at the end, where CellMatches asks the column
                    // for the number.
                    if (!c.IsCurrency()) return same(c.i64.data());
                    break;
            }
            break;
        case KeyTest::Kind::Text:
            return ScanSlots(rows, d, from, [&](std::uint32_t r) {
                // A cell shorter than the key cannot match, with or without prefix, so the length
                // rules out rows before their text is read.
                return c.length[r] >= t.text.size() && notNull(r) &&
                       KeyTextMatches(c.Text(r), t.text, t.prefix, t.ignoreCase);
            });
        default:
            break;
    }
    return ScanSlots(rows, d, from, [&](std::uint32_t r) { return CellMatches(d, t, r); });
}

}  // namespace

// Returns the bookmark of the first live row, in view order, that matches all keys, or 0 if there
// is none. The cursor does not move. All keys are checked and prepared before the scan starts, so
// a bad column index throws whatever the rows hold.
std::uint32_t Recordset::FirstMatch(std::span<const CellKey> keys) const {
    Sync();
    const RecordsetData& d = *data_;
    if (keys.empty()) throw ERecordsetError("FirstMatch: no keys given");
    std::vector<KeyTest> tests;
    tests.reserve(keys.size());
    for (const CellKey& key : keys) {
        CheckColumn(key.Column);
        tests.push_back(PrepareKey(d, key));
    }
    // The first key picks the candidates column at a time; the others are checked on those only.
    const std::vector<std::uint32_t>& rows = view_->rows;
    for (std::size_t s = NextMatch(rows, d, tests[0], 0); s < rows.size(); s = NextMatch(rows, d, tests[0], s + 1)) {
        const std::uint32_t r = rows[s];
        bool all = true;
        for (std::size_t k = 1; k < tests.size() && all; ++k) all = CellMatches(d, tests[k], r);
        if (all) return r + 1;
    }
    return 0;
}

// CurrentRow throws if the row is already deleted, so a row enters the log once. The bit and the
// log entry belong together: the bit answers IsDeleted, and the entry tells other cursors to lower
// their counts. The cursor stays on the slot, and MoveNext or MovePrevious goes on from there.
void Recordset::Delete() {
    CheckWritable();
    const std::uint32_t row = CurrentRow();
    RecordsetData& d = *data_;
    recordset_detail::SetBit(d.deleted, row, true);
    d.deleteLog.push_back(row);
    Sync();
}

std::vector<std::uint32_t> Recordset::ViewBookmarks() const {
    std::vector<std::uint32_t> out;
    ViewBookmarks(out);
    return out;
}

void Recordset::ViewBookmarks(std::vector<std::uint32_t>& out) const {
    Sync();
    const View& v = *view_;
    const RecordsetData& d = *data_;
    out.resize(v.rows.size());
    std::size_t n = 0;
    for (std::uint32_t row : v.rows) {
        // Written for every row, but n advances only past live ones, so the next row overwrites a
        // deleted one. n never gets ahead of the loop, which keeps the write inside the vector.
        out[n] = row + 1;
        n += !d.IsDeleted(row);
    }
    out.resize(n);
}

// Goes by row number and ignores the filter and sort. Bookmark b names row b - 1, so starting at
// row b means "after this one", and passing 0 starts with the first row.
std::uint32_t Recordset::NextLiveBookmark(std::uint32_t bookmark) const {
    const RecordsetData& d = *data_;
    for (std::uint32_t row = bookmark; row < d.rowCount; ++row)
        if (!d.IsDeleted(row)) return row + 1;
    return 0;
}

namespace {
template <class T>
bool GatherCells(const T* cells, const std::uint64_t* nulls, std::span<const std::uint32_t> bookmarks,
                 std::int64_t* out) {
    // Nulls are collected over the whole run and tested once at the end. On a false result the
    // output holds the raw cells of null rows too and should not be used. Each bookmark must name
    // an existing row; deleted ones are not skipped.
    std::uint64_t anyNull = 0;
    for (std::size_t i = 0; i < bookmarks.size(); ++i) {
        const std::uint32_t row = bookmarks[i] - 1;
        anyNull |= nulls[row / 64] >> (row % 64);
        out[i] = cells[row];
    }
    // Bit 0 of each shifted word is its row's null bit.
    return !(anyNull & 1);
}
}  // namespace

namespace {
// Rows from slot on (the live ones) until out holds count cells.
template <class T>
bool GatherViewCells(const T* cells, const std::uint64_t* nulls, const RecordsetData& d,
                     const std::vector<std::uint32_t>& rows, std::size_t slot, std::size_t count,
                     std::vector<std::int64_t>& out) {
    out.resize(count);
    std::uint64_t anyNull = 0;
    std::size_t n = 0;
    for (; n < count && slot < rows.size(); ++slot) {
        const std::uint32_t row = rows[slot];
        // Kept as 0 or 1 so that it can both mask the null bit and advance n. A deleted row's cell
        // is written and then overwritten by the next one, or cut off by the final resize.
        const std::uint64_t live = !d.IsDeleted(row);
        out[n] = cells[row];
        // Bit 0 of the shifted word is the row's null bit; a deleted row's does not count.
        anyNull |= (nulls[row / 64] >> (row % 64)) & live;
        n += live;
    }
    out.resize(n);
    return !anyNull;
}
}  // namespace

template <class F>
bool Recordset::IntCells::WithCells(F f) const {
    switch (width_) {
        case 1:
            return f(static_cast<const std::uint8_t*>(cells_));
        case 2:
            return f(static_cast<const std::int16_t*>(cells_));
        case 4:
            return f(static_cast<const std::int32_t*>(cells_));
        default:
            return f(static_cast<const std::int64_t*>(cells_));
    }
}

// Reads the cells at positions lo to hi of the view, counted from 1 and cut to what exists: lo = 0
// and hi = 10 over four live rows read positions 1 to 4. An empty range succeeds with an empty
// result. A null among the cells gives false and an empty result, so the caller can fall back to
// reading cell by cell.
bool Recordset::GatherIntegers(int col, int lo, int hi, std::vector<std::int64_t>& out) const {
    const IntCells cells = IntColumn(col);
    Sync();
    const View& v = *view_;
    out.clear();
    const std::int64_t total = v.live.Total();
    const std::int64_t first = std::max(lo, 1), last = std::min<std::int64_t>(hi, total);
    if (first > last) return true;
    const auto count = static_cast<std::size_t>(last - first + 1);
    // Without deleted rows in the view, position p is slot p - 1.
    const std::size_t slot = static_cast<std::size_t>(total) == v.rows.size()
                                 ? static_cast<std::size_t>(first - 1)
                                 : v.live.FindKth(static_cast<std::int32_t>(first));
    const bool whole = cells.WithCells([&](const auto* column) {
        return GatherViewCells(column, cells.nulls_, *data_, v.rows, slot, count, out);
    });
    if (!whole) out.clear();
    return whole;
}

bool Recordset::IntCells::Gather(std::span<const std::uint32_t> bookmarks, std::int64_t* out) const {
    return WithCells([&](const auto* column) { return GatherCells(column, nulls_, bookmarks, out); });
}

// Reads a cell without moving the cursor and whether or not the row is in this view. For bookmark
// 0 the subtraction wraps, but the test for 0 comes before the row is used.
Variant Recordset::ValueAt(std::uint32_t bookmark, int col) const {
    CheckColumn(col);
    const RecordsetData& d = *data_;
    const std::uint32_t row = bookmark - 1;
    if (bookmark == 0 || row >= d.rowCount || d.IsDeleted(row))
        throw ERecordsetError("Bookmark " + std::to_string(bookmark) + " names no live row");
    return d.CellValue(col, row);
}

// Hands out bare pointers into the column. Appending a row may move the vectors, so the result is
// good only until the table grows. Boolean is refused here although GetInt accepts it.
Recordset::IntCells Recordset::IntColumn(int col) const {
    const ColumnStore& c = data_->columns[CheckColumn(col)];
    IntCells cells;
    cells.nulls_ = c.nulls.data();
    switch (c.info.Type) {
        case ColumnType::SmallInt:
            cells.cells_ = c.i16.data();
            cells.width_ = 2;
            break;
        case ColumnType::Integer:
            cells.cells_ = c.i32.data();
            cells.width_ = 4;
            break;
        case ColumnType::BigInt:
            cells.cells_ = c.i64.data();
            cells.width_ = 8;
            break;
        case ColumnType::UnsignedTinyInt:
            cells.cells_ = c.u8.data();
            cells.width_ = 1;
            break;
        default:
            throw ERecordsetError(ColumnLabel(c) + " is not an integer column");
    }
    return cells;
}

// Like IntColumn, this gives bare pointers; storing a text can move the arena even when no row is
// added, so they must be fetched again after such a write.
Recordset::TextCells Recordset::TextColumn(int col) const {
    const ColumnStore& c = data_->columns[CheckColumn(col)];
    if (c.storage != Storage::Text) throw ERecordsetError(ColumnLabel(c) + " is not a text column");
    TextCells cells;
    cells.offset_ = c.offset.data();
    cells.length_ = c.length.data();
    cells.arena_ = c.arena.data();
    cells.nulls_ = c.nulls.data();
    return cells;
}

void Recordset::DeleteRows(std::span<const std::uint32_t> bookmarks) {
    CheckWritable();
    Sync();
    RecordsetData& d = *data_;
    // All bookmarks are checked before the first bit is set, so a bad one throws with nothing
    // deleted.
    for (std::uint32_t bookmark : bookmarks) {
        const std::uint32_t row = bookmark - 1;
        if (bookmark == 0 || row >= d.rowCount || d.IsDeleted(row))
            throw ERecordsetError("Bookmark " + std::to_string(bookmark) + " names no live row");
    }
    const bool batch = IsBatch(d, bookmarks.size());
    if (!batch) d.deleteLog.reserve(d.deleteLog.size() + bookmarks.size());
    for (std::uint32_t bookmark : bookmarks) {
        const std::uint32_t row = bookmark - 1;
        // The check above passes a repeated bookmark, since no bit was set yet. Skipping it here
        // keeps a row from being logged twice.
        if (d.IsDeleted(row)) continue;  // named twice
        recordset_detail::SetBit(d.deleted, row, true);
        if (!batch) d.deleteLog.push_back(row);
    }
    // The changed number is what makes each cursor rebuild its counts at its next Sync; the
    // deletions are not recorded in the log.
    if (batch) ++d.deleteBatches;
    Sync();
}

// Gives one bit per row number, not per slot, in the form DeleteMarkedRows takes, so the rows of a
// filtered view can be marked here and deleted there.
Recordset::RowMarks Recordset::ViewRowMarks() const {
    Sync();
    const View& v = *view_;
    const RecordsetData& d = *data_;
    RowMarks marks(d.deleted.size(), 0);
    if (v.identity) {
        for (std::size_t w = 0; w < marks.size(); ++w) marks[w] = ~d.deleted[w];
        // Inverting the deleted bits also sets those past the last row; they are cleared because
        // DeleteMarkedRows would reject them as rows that do not exist.
        if (d.rowCount % 64 != 0) marks.back() &= (std::uint64_t{1} << (d.rowCount % 64)) - 1;
    } else {
        for (const std::uint32_t row : v.rows)
            if (!d.IsDeleted(row)) marks[row / 64] |= std::uint64_t{1} << (row % 64);
    }
    return marks;
}

void Recordset::DeleteMarkedRows(const RowMarks& marks) {
    CheckWritable();
    Sync();
    RecordsetData& d = *data_;
    std::size_t count = 0;
    for (std::size_t w = 0; w < marks.size(); ++w) {
        std::uint64_t valid = 0;
        if (w < d.deleted.size()) {
            // The last word may be only partly used: with 100 rows, word 1 has 36 and valid covers
            // its low 36 bits. The full word is a separate case because shifting a 64-bit value by
            // 64 is undefined.
            const std::uint32_t rowsHere = std::min<std::uint32_t>(64, d.rowCount - 64 * static_cast<std::uint32_t>(w));
            valid = rowsHere == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << rowsHere) - 1;
            valid &= ~d.deleted[w];
        }
        // A mark on a missing or deleted row stops the call before any deletion; the lowest such
        // bit gives the bookmark for the message. Word 1 with bit 5 set names bookmark 70.
        if (const std::uint64_t bad = marks[w] & ~valid) {
            const std::uint64_t bookmark = 64 * w + static_cast<std::uint64_t>(std::countr_zero(bad)) + 1;
            throw ERecordsetError("Bookmark " + std::to_string(bookmark) + " names no live row");
        }
        count += static_cast<std::size_t>(std::popcount(marks[w]));
    }
    if (count == 0) return;
    if (IsBatch(d, count)) {
        for (std::size_t w = 0; w < marks.size(); ++w) d.deleted[w] |= marks[w];
        ++d.deleteBatches;
    } else {
        for (std::size_t w = 0; w < marks.size(); ++w) {
            // Takes the set bits from the lowest up, so rows enter the log in ascending order,
            // each once.
            for (std::uint64_t bits = marks[w]; bits != 0; bits &= bits - 1) {
                const auto row = static_cast<std::uint32_t>(64 * w) + static_cast<std::uint32_t>(std::countr_zero(bits));
                recordset_detail::SetBit(d.deleted, row, true);
                d.deleteLog.push_back(row);
            }
        }
    }
    Sync();
}

// The row at a 1-based position of the view, found through the live counts without moving the
// cursor.
std::uint32_t Recordset::BookmarkAt(int position) const {
    Sync();
    const View& v = *view_;
    if (position < 1 || position > v.live.Total()) {
        throw ERecordsetError("Position " + std::to_string(position) + " out of range (1.." +
                              std::to_string(v.live.Total()) + ")");
    }
    return v.rows[v.live.FindKth(position)] + 1;
}

// Counts reserved capacity, not just what is in use. It covers the shared data and not this
// cursor's own map, so a recordset and its clones report the same bytes, and their figures should
// not be added up.
std::size_t Recordset::MemoryUsage() const {
    const RecordsetData& d = *data_;
    std::size_t bytes =
        d.deleted.capacity() * sizeof(std::uint64_t) + d.deleteLog.capacity() * sizeof(std::uint32_t);
    for (const ColumnStore& c : d.columns) {
        bytes += c.i16.capacity() * sizeof(std::int16_t) + c.u8.capacity() +
                 c.i32.capacity() * sizeof(std::int32_t) + c.i64.capacity() * sizeof(std::int64_t) +
                 c.f32.capacity() * sizeof(float) + c.f64.capacity() * sizeof(double) +
                 c.offset.capacity() * sizeof(std::uint32_t) + c.length.capacity() * sizeof(std::uint32_t) +
                 c.arena.capacity() + c.nulls.capacity() * sizeof(std::uint64_t);
    }
    return bytes;
}
