/*
 * Byte-based string helpers for trimming, case folding, comparing, searching, replacing, splitting
 * and quoting. Folding touches only the letters A-Z and a-z, so multi-byte characters pass through
 * unchanged and lengths stay the same. The public functions are thin layers over a few shared
 * pieces: the comparisons go to CompareFolded or EqualFolded, and the replace variants go to
 * StringReplace with different flags. Positions taken and returned by Pos and Copy count bytes
 * from 1, with 0 meaning not found.
 */
#include "base/StrUtils.h"

#include <algorithm>

namespace {

bool IsTrimmed(char c) {
    // The cast keeps bytes above 127 from turning negative where char is signed; they would
    // otherwise count as blanks.
    return static_cast<unsigned char>(c) <= ' ';
}

char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
char Upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// Reduces a result of any magnitude to -1, 0 or 1.
int Sign(int v) {
    return (v > 0) - (v < 0);
}

// Byte comparison with Latin letters folded to upper case, so '_' sorts after the letters as it
// does in the host's lists. Returns -1, 0 or 1.
int CompareFolded(const String& a, const String& b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const auto x = static_cast<unsigned char>(Upper(a[i]));
        const auto y = static_cast<unsigned char>(Upper(b[i]));
        if (x != y) return x < y ? -1 : 1;
    }
    // With equal common bytes the shorter string sorts first, so "ab" comes before "abc".
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

bool EqualFolded(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return Lower(x) == Lower(y); });
}

}  // namespace

String Trim(const String& s) {
    return String(TrimView(s));
}

// The result points into the caller's characters, so it must not outlive them. An all-blank input
// gives an empty view, since the second loop stops at begin.
std::string_view TrimView(std::string_view s) {
    std::size_t begin = 0, end = s.size();
    while (begin < end && IsTrimmed(s[begin])) ++begin;
    while (end > begin && IsTrimmed(s[end - 1])) --end;
    return s.substr(begin, end - begin);
}

String TrimLeft(const String& s) {
    std::size_t begin = 0;
    while (begin < s.size() && IsTrimmed(s[begin])) ++begin;
    return s.substr(begin);
}

String TrimRight(const String& s) {
    std::size_t end = s.size();
    while (end > 0 && IsTrimmed(s[end - 1])) --end;
    return s.substr(0, end);
}

String UpperCase(const String& s) {
    String out = s;
    std::transform(out.begin(), out.end(), out.begin(), Upper);
    return out;
}

String LowerCase(const String& s) {
    String out = s;
    std::transform(out.begin(), out.end(), out.begin(), Lower);
    return out;
}

int CompareStr(const String& a, const String& b) {
    return Sign(a.compare(b));
}

int CompareText(const String& a, const String& b) {
    return CompareFolded(a, b);
}

bool SameText(const String& a, const String& b) {
    return EqualFolded(a, b);
}

int Pos(const String& sub, const String& s) {
    // An empty sub counts as not found, which also makes ContainsText false for it, while
    // StartsText and EndsText accept an empty affix.
    if (sub.empty()) return 0;
    const std::size_t at = s.find(sub);
    return at == String::npos ? 0 : static_cast<int>(at) + 1;
}

bool ContainsText(const String& s, const String& sub) {
    return Pos(LowerCase(sub), LowerCase(s)) > 0;
}

bool StartsText(const String& prefix, const String& s) {
    return prefix.size() <= s.size() && EqualFolded(std::string_view(s).substr(0, prefix.size()), prefix);
}

bool EndsText(const String& suffix, const String& s) {
    return suffix.size() <= s.size() &&
           EqualFolded(std::string_view(s).substr(s.size() - suffix.size()), suffix);
}

String Copy(const String& s, int index, int count) {
    if (count <= 0) return String();
    // An index below 1 starts at the first byte without shortening count: Copy("abcdef", -5, 2)
    // gives "ab". Testing before subtracting keeps the smallest int from overflowing.
    const std::size_t start = index < 1 ? 0 : static_cast<std::size_t>(index) - 1;
    if (start >= s.size()) return String();
    return s.substr(start, static_cast<std::size_t>(count));
}

String StringReplace(const String& s, const String& oldPattern, const String& newPattern,
                     TReplaceFlags flags) {
    // An empty pattern would match at every position without moving from forward, so the loop
    // would never end.
    if (oldPattern.empty()) return s;
    const bool ignoreCase = (flags & rfIgnoreCase) != 0;
    const bool all = (flags & rfReplaceAll) != 0;
    // Case folding keeps byte lengths, so positions found in the folded copies hold in s.
    const String haystack = ignoreCase ? LowerCase(s) : String();
    const String needle = ignoreCase ? LowerCase(oldPattern) : String();
    // Without rfIgnoreCase these refer straight to the arguments, and no folded copies are needed.
    const String& searchIn = ignoreCase ? haystack : s;
    const String& searchFor = ignoreCase ? needle : oldPattern;

    String out;
    std::size_t from = 0;
    for (;;) {
        const std::size_t at = searchIn.find(searchFor, from);
        if (at == String::npos) break;
        // The text between matches comes from s rather than the folded copy, so it keeps its case.
        out.append(s, from, at - from);
        out += newPattern;
        // The search resumes behind the match in the source, so matches never overlap and inserted
        // text is not searched: "aaaa" with "aa" to "b" gives "bb".
        from = at + oldPattern.size();
        if (!all) break;
    }
    out.append(s, from, String::npos);
    return out;
}

String ReplaceAll(const String& s, const String& oldPattern, const String& newPattern) {
    return StringReplace(s, oldPattern, newPattern, rfReplaceAll);
}

String ReplaceAllText(const String& s, const String& oldPattern, const String& newPattern) {
    return StringReplace(s, oldPattern, newPattern, rfReplaceAll | rfIgnoreCase);
}

std::vector<String> SplitString(const String& s, char delimiter) {
    std::vector<String> items;
    // An empty string gives no items, whereas "," gives two empty ones.
    if (s.empty()) return items;
    std::size_t from = 0;
    for (;;) {
        const std::size_t at = s.find(delimiter, from);
        if (at == String::npos) {
            // After a trailing delimiter from equals s.size(), and substr there yields the empty
            // last item.
            items.push_back(s.substr(from));
            return items;
        }
        items.push_back(s.substr(from, at - from));
        from = at + 1;
    }
}

String QuotedStr(const String& s, char quote) {
    String out;
    out.reserve(s.size() + 2);
    out += quote;
    for (char c : s) {
        out += c;
        // A quote inside the text is doubled: it's becomes 'it''s'.
        if (c == quote) out += quote;
    }
    out += quote;
    return out;
}
