#pragma once
// Small utilities of the host framework: a list of variants, sorting, and text helpers.
#include <algorithm>
#include <vector>

#include "base/Text.h"
#include "base/Variant.h"

// An ordered list of variants, in the order they were added. IndexOf compares by value (5 and "5" are
// different keys; texts by bytes).
class TVariantList {
  public:
    int Count() const { return static_cast<int>(items_.size()); }
    const Variant& operator[](int index) const;  // EListError out of bounds
    const Variant& Items(int index) const { return (*this)[index]; }
    int Add(const Variant& v);
    void Insert(int index, const Variant& v);  // 0..Count
    void Delete(int index);
    int IndexOf(const Variant& v) const;  // -1 when absent
    bool Remove(const Variant& v);        // the first equal item; false when none
    void Clear() { items_.clear(); }
    const std::vector<Variant>& Values() const { return items_; }
    std::vector<Variant>& Values() { return items_; }

  private:
    std::vector<Variant> items_;
};

// Stable sort with a three-way comparison (<0, 0, >0).
template <class T, class Compare>
void doListSort(std::vector<T>& items, Compare compare) {
    std::stable_sort(items.begin(), items.end(), [&](const T& a, const T& b) { return compare(a, b) < 0; });
}
void doListSort(TVariantList& list, bool descending = false);

// -1, 0 or 1 (see VarCompare); texts without regard to the case of Latin letters when asked.
int VarCompareValue(const Variant& a, const Variant& b, bool ignoreCase = false);

template <class T>
T IIF(bool condition, const T& whenTrue, const T& whenFalse) {
    return condition ? whenTrue : whenFalse;
}
inline String IIF(bool condition, const char* whenTrue, const char* whenFalse) {
    return condition ? whenTrue : whenFalse;
}

// Every occurrence of oldPattern replaced (nothing when it is empty).
String kxStrReplace(const String& s, const String& oldPattern, const String& newPattern);
// The items between delimiters as an array of texts with bounds 0..n-1; an empty text gives an empty
// array.
Variant StrToArray(const String& s, char delimiter = ',');
// A decimal number, optionally signed, with optional fraction and exponent, blanks around allowed.
bool isNumeric(const String& s);
