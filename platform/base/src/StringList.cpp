/*
 * Implements a list of strings with change events, a sort that can be put off, and conversion to
 * and from delimited text and lines. A changing method settles a pending sort where positions
 * matter, returns silently if nothing would differ, then calls Changing, edits items_ and calls
 * Changed. The handler in Changing may throw, so the edit has to come after it. sortEnd_ is the
 * length of the front part awaiting a sort, and sortedHead_ the length of the front part known to
 * be in order, which each edit must keep truthful.
 */
#include "base/StringList.h"

#include <algorithm>
#include <string>
#include <utility>

#include "base/Exceptions.h"
#include "base/StrUtils.h"

namespace {

bool IsBlank(char c) {
    const auto u = static_cast<unsigned char>(c);
    // NUL is not a blank here, unlike in Trim, so it can be part of an unquoted item.
    return u >= 1 && u <= 32;
}

}  // namespace

// The comma expression settles the other list before its items are copied, so the copy starts in
// sorted order. Event handlers are not carried over.
TStringList::TStringList(const TStringList& other) : TObject(other), items_((other.Settle(), other.items_)) {
    CopySettings(other);
}

TStringList& TStringList::operator=(const TStringList& other) {
    Assign(other);
    return *this;
}

void TStringList::CopySettings(const TStringList& other) {
    SetCaseSensitive(other.caseSensitive_);
    delimiter_ = other.delimiter_;
    quoteChar_ = other.quoteChar_;
    strictDelimiter_ = other.strictDelimiter_;
}

void TStringList::CheckIndex(int index) const {
    if (index < 0 || index >= Count())
        throw EListError("List index out of bounds (" + std::to_string(index) + ")");
}

const String& TStringList::operator[](int index) const {
    CheckIndex(index);
    Settle();
    return items_[static_cast<std::size_t>(index)];
}

void TStringList::SetStrings(int index, const String& value) {
    CheckIndex(index);
    Settle();
    auto& item = items_[static_cast<std::size_t>(index)];
    if (item == value) return;
    Changing();
    item = value;
    // Items before the index are untouched, so at most that many are still known to be sorted.
    sortedHead_ = std::min(sortedHead_, static_cast<std::size_t>(index));
    Changed();
}

int TStringList::Add(const String& s) {
    Insert(Count(), s);
    return Count() - 1;
}

void TStringList::Insert(int index, const String& s) {
    if (index < 0 || index > Count())
        throw EListError("List index out of bounds (" + std::to_string(index) + ")");
    // An item appended goes after the ones a pending sort takes.
    if (index < Count()) Settle();
    Changing();
    items_.insert(items_.begin() + index, s);
    sortedHead_ = std::min(sortedHead_, static_cast<std::size_t>(index));
    // Has to follow Changing, which resets inserted_ to -1.
    inserted_ = index;
    Changed();
}

void TStringList::Delete(int index) {
    CheckIndex(index);
    Settle();
    Changing();
    items_.erase(items_.begin() + index);
    // Removing an item from a sorted run leaves the run sorted but one shorter; an item behind it
    // does not affect the run.
    if (static_cast<std::size_t>(index) < sortedHead_) --sortedHead_;
    Changed();
}

void TStringList::Clear() {
    sortEnd_ = 0;
    if (items_.empty()) return;
    Changing();
    items_.clear();
    sortedHead_ = 0;
    Changed();
}

void TStringList::Assign(const TStringList& other) {
    if (&other == this) return;
    Settle();
    other.Settle();
    // The settings are taken over even if the texts turn out equal and the method returns early.
    CopySettings(other);
    if (items_ == other.items_) return;
    Changing();
    items_ = other.items_;
    sortedHead_ = 0;
    Changed();
}

bool TStringList::SameItem(const String& a, const String& b) const {
    return caseSensitive_ ? a == b : SameText(a, b);
}

int TStringList::IndexOf(const String& s) const {
    Settle();
    for (int i = 0; i < Count(); ++i)
        if (SameItem(items_[static_cast<std::size_t>(i)], s)) return i;
    return -1;
}

void TStringList::Exchange(int a, int b) {
    CheckIndex(a);
    CheckIndex(b);
    Settle();
    // Swapping equal texts would change nothing, so no events fire.
    if (items_[static_cast<std::size_t>(a)] == items_[static_cast<std::size_t>(b)]) return;
    Changing();
    std::swap(items_[static_cast<std::size_t>(a)], items_[static_cast<std::size_t>(b)]);
    sortedHead_ = std::min(sortedHead_, static_cast<std::size_t>(std::min(a, b)));
    Changed();
}

bool TStringList::Less(const String& a, const String& b) const {
    return (caseSensitive_ ? CompareStr(a, b) : CompareText(a, b)) < 0;
}

// The stable sort of the whole list: its sorted head stays, the rest goes in after the head's equals,
// a few items each by a binary search, more of them sorted and merged in.
void TStringList::SortPending() const {
    const auto less = [this](const String& a, const String& b) { return Less(a, b); };
    const auto begin = items_.begin(), end = items_.begin() + static_cast<std::ptrdiff_t>(sortEnd_);
    const std::size_t known = std::min(sortedHead_, sortEnd_);
    // The scan starts at the last item known to be in order, so that its pair with the next one is
    // checked too. It may extend the head beyond what was recorded.
    const auto head =
        std::is_sorted_until(begin + static_cast<std::ptrdiff_t>(known > 0 ? known - 1 : 0), end, less);
    if (end - head <= 8) {
        for (auto it = head; it != end; ++it) {
            // upper_bound lands behind equal items, which keeps the sort stable.
            const auto at = std::upper_bound(begin, it, *it, less);
            String item = std::move(*it);
            std::move_backward(at, it, it + 1);
            *at = std::move(item);
        }
    } else {
        // Both steps are stable, and the merge puts the head's items before equal ones from the
        // tail.
        std::stable_sort(head, end, less);
        std::inplace_merge(begin, head, end, less);
    }
    sortEnd_ = 0;
    sortedHead_ = std::max(sortedHead_, static_cast<std::size_t>(end - begin));
}

void TStringList::Sort() {
    Settle();
    const auto less = [this](const String& a, const String& b) { return Less(a, b); };
    // A list already in order fires no events, but the finding is recorded for a later pending
    // sort.
    if (std::is_sorted(items_.begin(), items_.end(), less)) {
        sortedHead_ = items_.size();
        return;
    }
    Changing();
    std::stable_sort(items_.begin(), items_.end(), less);
    sortedHead_ = items_.size();
    Changed();
}

String TStringList::JoinDelimited(char delimiter, char quote) const {
    Settle();
    // A lone empty item needs quotes, because empty text would be read back as no items.
    if (items_.size() == 1 && items_[0].empty()) return String(2, quote);
    String out;
    for (std::size_t i = 0; i < items_.size(); ++i) {
        const String& s = items_[i];
        if (i > 0) out += delimiter;
        // Blanks force quotes only in non-strict mode, where they would end an item when split.
        // The item e"f comes out as "e""f".
        const bool needsQuotes = std::any_of(s.begin(), s.end(), [&](char c) {
            return c == quote || c == delimiter || (!strictDelimiter_ && IsBlank(c));
        });
        if (!needsQuotes) {
            out += s;
            continue;
        }
        out += quote;
        for (char c : s) {
            if (c == quote) out += quote;
            out += c;
        }
        out += quote;
    }
    return out;
}

// Parses into a separate vector first, so that text giving the same items fires no events. In
// non-strict mode a blank also ends an unquoted item: "a b,c" gives a, b and c.
void TStringList::SplitDelimited(const String& text, char delimiter, char quote) {
    std::vector<String> items;
    const std::size_t n = text.size();
    std::size_t p = 0;
    const auto skipBlanks = [&] {
        if (!strictDelimiter_)
            while (p < n && IsBlank(text[p])) ++p;
    };
    skipBlanks();
    while (p < n) {
        String item;
        if (text[p] == quote) {
            ++p;
            while (p < n) {
                if (text[p] == quote) {
                    // A doubled quote stands for one quote character; a single one closes the
                    // item. If none closes it, the item runs to the end of the text.
                    if (p + 1 < n && text[p + 1] == quote) {
                        item += quote;
                        p += 2;
                        continue;
                    }
                    ++p;
                    break;
                }
                item += text[p++];
            }
        } else {
            const std::size_t start = p;
            while (p < n && text[p] != delimiter && (strictDelimiter_ || !IsBlank(text[p]))) ++p;
            item.assign(text, start, p - start);
        }
        items.push_back(std::move(item));
        skipBlanks();
        if (p < n && text[p] == delimiter) {
            // A delimiter as the very last character adds an empty item, since the loop ends
            // before it could read one.
            if (p + 1 == n) items.emplace_back();
            ++p;
            skipBlanks();
        }
    }
    Settle();
    if (items == items_) return;
    Changing();
    items_ = std::move(items);
    sortedHead_ = 0;
    Changed();
}

String TStringList::DelimitedText() const {
    return JoinDelimited(delimiter_, quoteChar_);
}

void TStringList::SetDelimitedText(const String& text) {
    SplitDelimited(text, delimiter_, quoteChar_);
}

String TStringList::CommaText() const {
    return JoinDelimited(',', '"');
}

void TStringList::SetCommaText(const String& text) {
    SplitDelimited(text, ',', '"');
}

String TStringList::Text() const {
    Settle();
    String out;
    for (const auto& s : items_) {
        out += s;
        // The last line gets a break as well, so text without a final break comes back with one.
        out += "\r\n";
    }
    return out;
}

void TStringList::SetText(const String& text) {
    std::vector<String> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r' && text[i] != '\n') continue;
        lines.emplace_back(text, start, i - start);
        // CR followed by LF is one break; either alone is also one.
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        start = i + 1;
    }
    // Text ending in a break adds no further empty line: "a\r\n" is one item.
    if (start < text.size()) lines.emplace_back(text, start);
    Settle();
    if (lines == items_) return;
    Changing();
    items_ = std::move(lines);
    sortedHead_ = 0;
    Changed();
}

String TStringList::Names(int index) const {
    const String& s = (*this)[index];
    // Only the first '=' separates, so for "Title=a=b" the value is "a=b".
    const auto eq = s.find('=');
    return eq == String::npos ? String() : s.substr(0, eq);
}

String TStringList::ValueFromIndex(int index) const {
    const String& s = (*this)[index];
    const auto eq = s.find('=');
    return eq == String::npos ? String() : s.substr(eq + 1);
}

// A missing name and an empty value both give an empty string; IndexOfName tells them apart.
String TStringList::Values(const String& name) const {
    const int i = IndexOfName(name);
    return i < 0 ? String() : ValueFromIndex(i);
}

int TStringList::IndexOfName(const String& name) const {
    Settle();
    for (int i = 0; i < Count(); ++i) {
        const String& s = items_[static_cast<std::size_t>(i)];
        const auto eq = s.find('=');
        // Items without '=' have no name and are skipped, while "=x" is found under the empty
        // name.
        if (eq != String::npos && SameItem(s.substr(0, eq), name)) return i;
    }
    return -1;
}

void TStringList::BeginUpdate() {
    ++updateCount_;
}

void TStringList::EndUpdate() {
    if (updateCount_ == 0) throw EListError("EndUpdate without BeginUpdate");
    if (--updateCount_ > 0 || !changedInUpdate_) return;
    // Cleared before the handler runs, so an update begun inside it starts afresh.
    changedInUpdate_ = false;
    Notify();
}

void TStringList::Changing() {
    // Counted before the handler can throw and even when no event fires, so refused and gathered
    // changes count too.
    ++pendingChanges_;
    inserted_ = -1;
    // Within an update only the first accepted change calls OnChanging.
    if (updateCount_ > 0 && changedInUpdate_) return;
    if (OnChanging) OnChanging(this);
    // Set only once the handler let the change go ahead, so a refused change is not reported later.
    if (updateCount_ > 0) changedInUpdate_ = true;
}

void TStringList::Changed() {
    if (updateCount_ == 0) Notify();
}

void TStringList::Notify() {
    // The count is handed over and reset before OnChange runs, so the handler can see it and
    // changes it makes itself are counted anew.
    notifiedChanges_ = pendingChanges_;
    pendingChanges_ = 0;
    if (OnChange) OnChange(this);
}
