/*
 * A range-checked list of Variants, with free helpers that compare, sort, split and test values.
 * Searching uses the Variant's own equality, while sorting and VarCompareValue go through
 * VarCompare.
 */
#include "kx/KxUtils.h"

#include "base/Exceptions.h"
#include "base/Numbers.h"
#include "base/StrUtils.h"

const Variant& TVariantList::operator[](int index) const {
    if (index < 0 || index >= Count()) throw EListError("列表索引越界 (" + std::to_string(index) + ")");
    return items_[static_cast<std::size_t>(index)];
}

int TVariantList::Add(const Variant& v) {
    items_.push_back(v);
    return Count() - 1;
}

void TVariantList::Insert(int index, const Variant& v) {
    // An index equal to Count is allowed and appends.
    if (index < 0 || index > Count()) throw EListError("列表索引越界 (" + std::to_string(index) + ")");
    items_.insert(items_.begin() + index, v);
}

// Indexing first borrows the range check of operator[], so a bad index throws before erase sees
// it.
void TVariantList::Delete(int index) {
    (void)(*this)[index];
    items_.erase(items_.begin() + index);
}

int TVariantList::IndexOf(const Variant& v) const {
    for (std::size_t i = 0; i < items_.size(); ++i)
        if (items_[i] == v) return static_cast<int>(i);
    return -1;
}

// Takes out the first equal item only; later duplicates stay.
bool TVariantList::Remove(const Variant& v) {
    int i = IndexOf(v);
    if (i < 0) return false;
    Delete(i);
    return true;
}

void doListSort(TVariantList& list, bool descending) {
    // Descending order negates the comparison, so one sort serves both directions.
    doListSort(list.Values(), [descending](const Variant& a, const Variant& b) {
        int c = VarCompare(a, b);
        return descending ? -c : c;
    });
}

int VarCompareValue(const Variant& a, const Variant& b, bool ignoreCase) {
    int c = VarCompare(a, b, ignoreCase);
    // Reduces the result to its sign: -1, 0 or 1.
    return (c > 0) - (c < 0);
}

String kxStrReplace(const String& s, const String& oldPattern, const String& newPattern) {
    // An empty pattern has no place to match, so the text is returned as it is.
    if (oldPattern.empty()) return s;
    return ReplaceAll(s, oldPattern, newPattern);
}

Variant StrToArray(const String& s, char delimiter) {
    std::vector<Variant> items;
    for (String& item : SplitString(s, delimiter)) items.emplace_back(std::move(item));
    return Variant::ArrayOf(std::move(items));
}

bool isNumeric(const String& s) {
    // Only the success of the conversion matters; the number is thrown away.
    double d;
    return TryStrToFloat(s, d);
}
