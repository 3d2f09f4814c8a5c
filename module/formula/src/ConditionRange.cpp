#include "formula/ConditionRange.h"

#include <cmath>

#include "base/Numbers.h"
#include "base/StrUtils.h"

namespace {

constexpr std::size_t kMaxBoundText = 13;

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

std::size_t SkipDigits(const String& s, std::size_t& i) {
    const std::size_t from = i;
    while (i < s.size() && IsDigit(s[i])) ++i;
    return i - from;
}

// Optional sign, digits, optionally a point and more digits (at least one digit in all), optionally an
// exponent: the form a bound is typed in, and the form its normalised text takes for tiny or huge values,
// so that a stored range reads back.
bool IsNumberText(const String& s) {
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t digits = SkipDigits(s, i);
    if (i < s.size() && s[i] == '.') digits += SkipDigits(s, ++i);
    if (digits == 0) return false;
    if (i < s.size() && (s[i] == 'E' || s[i] == 'e')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        if (SkipDigits(s, i) == 0) return false;
    }
    return i == s.size();
}

bool IsMarker(const String& s, char upper) {
    return s.size() == 1 && (s[0] == upper || s[0] == upper - 'A' + 'a');
}

struct Bound {
    bool open = false;
    double value = 0;
    String text;
};

// The bound text between the brackets and the comma; marker is the one that opens this side, other the
// one that belongs to the other side and is refused here.
bool ReadBound(const String& raw, char marker, char other, Bound& out) {
    const String s = Trim(raw);
    if (IsMarker(s, other)) return false;
    if (IsMarker(s, marker)) {
        out = {true, 0, String(1, marker)};
        return true;
    }
    double v = 0;
    if (!IsNumberText(s) || !TryStrToFloat(s, v) || !std::isfinite(v)) return false;
    out = {false, v, FloatToStr(v)};
    return true;
}

}  // namespace

TRangeCheck ParseConditionRange(const String& text, TConditionRange& range) {
    const String s = Trim(text);
    const std::size_t n = s.size();
    if (n == 0) return TRangeCheck::Syntax;
    if (s[0] != '(' && s[0] != '[') return TRangeCheck::Syntax;
    const bool lowerIncluded = s[0] == '[';
    // Positions count from 1 as the rules are written: at least one character between the opening
    // bracket and the comma, and one between the comma and the closing bracket.
    const std::size_t comma = s.find(',');
    if (comma == String::npos) return TRangeCheck::Syntax;
    const std::size_t p = comma + 1;
    if (p < 3 || n < p + 2) return TRangeCheck::Syntax;
    Bound lower, upper;
    if (!ReadBound(s.substr(1, p - 2), 'D', 'X', lower)) return TRangeCheck::Syntax;
    if (!ReadBound(s.substr(p, n - 1 - p), 'X', 'D', upper)) return TRangeCheck::Syntax;
    const char last = s[n - 1];
    if (last != ')' && last != ']') return TRangeCheck::Syntax;
    const bool upperIncluded = last == ']';
    if (!lower.open && !upper.open) {
        // Equal bounds pass only as (a, a], as the range has always been accepted in that form.
        const bool equalAllowed = !lowerIncluded && upperIncluded;
        if (equalAllowed ? upper.value < lower.value : upper.value <= lower.value) return TRangeCheck::Syntax;
    }
    const String lowerDigits = lower.open ? String("0") : lower.text;
    const String upperDigits = upper.open ? String("0") : upper.text;
    if (lowerDigits.size() > kMaxBoundText || upperDigits.size() > kMaxBoundText)
        return TRangeCheck::Precision;
    range.LowerIncluded = lowerIncluded;
    range.UpperIncluded = upperIncluded;
    range.LowerOpen = lower.open;
    range.UpperOpen = upper.open;
    range.Lower = lower.value;
    range.Upper = upper.value;
    range.LowerText = lower.text;
    range.UpperText = upper.text;
    return TRangeCheck::Ok;
}
