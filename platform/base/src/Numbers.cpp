/*
 * Converts numbers to text and back, and rounds on decimal digits instead of binary fractions.
 * Doubles pass through ToDecimal, which gives a short digit string and a power of ten; RoundAt
 * then cuts that string for FloatToStr, FormatFloat and RoundTo alike. FormatFloat splits its
 * format into sections, picks one by sign, measures it with Analyze and fills it in RenderSection.
 * In the other direction the text is first checked against a strict grammar and then handed to
 * from_chars, and the throwing and defaulting readers are built on the Try functions.
 */
#include "base/Numbers.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <system_error>
#include <vector>

#include "base/Exceptions.h"

namespace {

// Number texts show at most this many significant digits, so 0.1 + 0.2 reads 0.3.
constexpr int kPrecision = 15;

// A non-negative decimal 0.d1d2d3... x 10^exp. digits has no leading or trailing zeros; it is empty
// for zero.
struct Decimal {
    // 250 is held as "25" with exp 3, and 0.05 as "5" with exp -1.
    std::string digits;
    int exp = 0;
};

void StripTrailingZeros(std::string& s) {
    while (!s.empty() && s.back() == '0') s.pop_back();
}

// Keeps the first `keep` digits, rounding half away from zero on the decimal digits.
void RoundAt(Decimal& d, long keep) {
    // Short digit strings are left as they are, not padded. The cast to a signed type matters,
    // since keep can be negative.
    if (static_cast<long>(d.digits.size()) <= keep) return;
    // The rounding place lies more than one position left of the first digit, so the value is
    // below half a unit and becomes zero. With keep 0 the first digit still decides: 0.5 to no
    // decimals gives 1.
    if (keep < 0) {
        d.digits.clear();
        return;
    }
    const bool up = d.digits[static_cast<std::size_t>(keep)] >= '5';
    d.digits.resize(static_cast<std::size_t>(keep));
    // Trailing nines turn into zeros, which are not stored, so they are dropped and the digit
    // before them goes up.
    if (up) {
        while (!d.digits.empty() && d.digits.back() == '9') d.digits.pop_back();
        // All kept digits were nines and the carry makes a new leading digit: 9.95 to two digits
        // goes from "995" with exp 1 to "1" with exp 2, which is 10.
        if (d.digits.empty()) {
            d.digits = "1";
            ++d.exp;
        } else {
            ++d.digits.back();
        }
    }
    // Cutting can expose zeros, as in "1004" cut to "100", and the digits must end in a nonzero
    // one.
    StripTrailingZeros(d.digits);
}

// The magnitude of a finite double as the shortest text that reads back to it, then cut to the
// display precision.
Decimal ToDecimal(double v) {
    // Ample for the shortest scientific form of a double, which has at most 17 significant digits,
    // so the result code is not checked.
    char buf[64];
    // The sign is dropped here, and callers put it back themselves. 1234 gives "1.234e+03".
    const auto r = std::to_chars(buf, buf + sizeof buf, std::fabs(v), std::chars_format::scientific);
    const std::string_view text(buf, static_cast<std::size_t>(r.ptr - buf));
    const std::size_t e = text.find('e');
    Decimal d;
    for (std::size_t i = 0; i < e; ++i) {
        if (text[i] != '.') d.digits += text[i];
    }
    int exponent = 0;
    // from_chars reads a '-' but not a '+', so a plus is skipped along with the 'e' and a minus is
    // left in.
    std::from_chars(text.data() + e + (text[e + 1] == '+' ? 2 : 1), text.data() + text.size(), exponent);
    // Scientific form has one digit before the point and Decimal has none, hence one more:
    // 1.234e+03 becomes "1234" with exp 4.
    d.exp = exponent + 1;
    StripTrailingZeros(d.digits);
    // Zero loses its only digit to the stripping; a fixed exponent gives it one form.
    if (d.digits.empty()) d.exp = 0;
    RoundAt(d, kPrecision);
    return d;
}

std::string NonFinite(double v) {
    // NaN has to be tested first, because comparing it with 0 is false and it would come out as
    // INF.
    if (std::isnan(v)) return "NAN";
    return v < 0 ? "-INF" : "INF";
}

// ---- FormatFloat ----

// The layout of one section of a display format, gathered before anything is written.
struct Layout {
    // For "#,##0.0#" the fields are intCount 4, minInt 1, fracCount 2, minFrac 1 and grouping
    // true.
    int intCount = 0;   // digit placeholders before the decimal point
    int minInt = 0;     // integer digits always shown: from the leftmost '0' on
    int fracCount = 0;  // placeholders after the decimal point
    int minFrac = 0;    // fraction digits always shown: up to the rightmost '0'
    bool grouping = false;
    bool scientific = false;
};

// An E without a sign after it is ordinary text, so "0.0E" is not scientific.
bool IsExponentAt(const std::string& s, std::size_t i) {
    return (s[i] == 'E' || s[i] == 'e') && i + 1 < s.size() && (s[i + 1] == '+' || s[i + 1] == '-');
}

// Length of the exponent token at i: the letter, the sign and up to four zeros.
std::size_t ExponentLength(const std::string& s, std::size_t i) {
    // Starts past the letter and the sign; the limit of 6 leaves room for four zeros, and further
    // zeros become literal text.
    std::size_t n = 2;
    while (n < 6 && i + n < s.size() && s[i + n] == '0') ++n;
    return n;
}

// Index just past the quoted text that opens at i (an unclosed quote runs to the end).
std::size_t QuoteEnd(const std::string& s, std::size_t i) {
    // Only the same quote character closes the text, so a double quote may stand inside single
    // quotes.
    const std::size_t close = s.find(s[i], i + 1);
    return close == std::string::npos ? s.size() : close + 1;
}

// A separate pass is needed because the first placeholder written already depends on how many
// follow. It must skip quotes and recognise the exponent just as RenderSection does, or the counts
// would not match the placeholders met there.
Layout Analyze(const std::string& section) {
    Layout l;
    bool point = false;
    int firstIntZero = -1, lastFracZero = -1;
    for (std::size_t i = 0; i < section.size();) {
        const char c = section[i];
        if (c == '\'' || c == '"') {
            i = QuoteEnd(section, i);
            continue;
        }
        if (IsExponentAt(section, i)) {
            l.scientific = true;
            break;  // what follows the exponent is literal text
        }
        if (c == '0' || c == '#') {
            if (point) {
                if (c == '0') lastFracZero = l.fracCount;
                ++l.fracCount;
            } else {
                if (c == '0' && firstIntZero < 0) firstIntZero = l.intCount;
                ++l.intCount;
            }
        } else if (c == '.') {
            point = true;
        } else if (c == ',') {
            l.grouping = true;
        }
        ++i;
    }
    // In "#0" the first zero has index 1 of 2, so one digit is forced; in "0#" it has index 0, so
    // both are.
    l.minInt = firstIntZero < 0 ? 0 : l.intCount - firstIntZero;
    l.minFrac = lastFracZero + 1;
    return l;
}

// The zero flag travels with the text so that FormatFloat can choose the third section by what is
// shown, not by the exact value.
struct Rendered {
    std::string text;
    bool zero = false;  // the value shows as zero at this section's precision
};

// Formats a non-negative value with one section.
Rendered RenderSection(const std::string& section, double value) {
    const Layout l = Analyze(section);
    Decimal x = ToDecimal(value);
    std::string intDigits, fracDigits;
    int exponent = 0;
    if (l.scientific) {
        const int significant = std::max(l.intCount + l.fracCount, 1);
        RoundAt(x, significant);
        // The integer placeholders set how many digits stand before the point: 1234 in "00.00E+00"
        // has exp 4 and two placeholders, so the exponent is 2 and the text 12.34E+02.
        exponent = x.digits.empty() ? 0 : x.exp - l.intCount;
        std::string mantissa = x.digits;
        // Pads with zeros so that both substr calls stay inside the string.
        mantissa.resize(static_cast<std::size_t>(std::max(significant, l.intCount)), '0');
        intDigits = mantissa.substr(0, static_cast<std::size_t>(l.intCount));
        fracDigits =
            mantissa.substr(static_cast<std::size_t>(l.intCount), static_cast<std::size_t>(l.fracCount));
        // This matters for zero, whose mantissa is all zeros: find_first_not_of gives npos, min
        // turns that into the full length, and minInt later restores the forced digits.
        intDigits.erase(0, std::min(intDigits.find_first_not_of('0'), intDigits.size()));
    } else {
        // Keeps the integer digits plus the shown decimals. 2.675 with two decimals keeps 1 + 2
        // digits, so "2675" becomes "268".
        RoundAt(x, static_cast<long>(x.exp) + l.fracCount);
        const long n = static_cast<long>(x.digits.size());
        // Places beyond the stored digits are zeros: 1e20 stores one digit and needs twenty zeros
        // after it.
        for (long i = 0; i < x.exp; ++i) intDigits += i < n ? x.digits[static_cast<std::size_t>(i)] : '0';
        for (long j = 0; j < l.fracCount; ++j) {
            // The index is negative for zeros right after the point: 0.05 has exp -1, so j 0 gives
            // index -1 and writes '0', and j 1 gives the '5'.
            const long i = x.exp + j;
            fracDigits += i >= 0 && i < n ? x.digits[static_cast<std::size_t>(i)] : '0';
        }
    }
    while (static_cast<int>(fracDigits.size()) > l.minFrac && fracDigits.back() == '0') fracDigits.pop_back();
    if (static_cast<int>(intDigits.size()) < l.minInt) intDigits.insert(0, l.minInt - intDigits.size(), '0');

    Rendered out;
    // Read after rounding, so 0.001 counts as zero under "0.00".
    out.zero = x.digits.empty();
    const bool group = l.grouping && !l.scientific;
    const int len = static_cast<int>(intDigits.size());
    // Writes the integer digit whose place, counted from the right, is `place`.
    const auto putDigit = [&](int place) {
        out.text += intDigits[static_cast<std::size_t>(len - 1 - place)];
        // A comma follows a digit whose place is a multiple of three, so grouping ignores where
        // the format put its commas. In 1,234,567 these are places 6 and 3.
        if (group && place > 0 && place % 3 == 0) out.text += ',';
    };
    const auto putLeadingDigits = [&](int fromPlace) {
        for (int place = len - 1; place >= fromPlace; --place) putDigit(place);
    };

    int intSeen = 0, fracSeen = 0;
    bool point = false, afterExponent = false;
    for (std::size_t i = 0; i < section.size();) {
        const char c = section[i];
        if (c == '\'' || c == '"') {
            // The text is copied without its quotes. For an unclosed quote, i ends one past the
            // size, which still stops the loop.
            const std::size_t close = section.find(c, i + 1);
            const std::size_t end = close == std::string::npos ? section.size() : close;
            out.text.append(section, i + 1, end - i - 1);
            i = end + 1;
            continue;
        }
        if (l.scientific && !afterExponent && IsExponentAt(section, i)) {
            const std::size_t tokenLen = ExponentLength(section, i);
            out.text += c;
            // A minus is written whichever sign the format has, a plus only when the format asks
            // for it.
            if (exponent < 0) {
                out.text += '-';
            } else if (section[i + 1] == '+') {
                out.text += '+';
            }
            std::string digits = std::to_string(std::abs(exponent));
            // The zeros in the token give the least width, and without zeros one digit is still
            // written: 3 is "03" under "E+00" and "3" under "E+".
            const std::size_t width = std::max<std::size_t>(tokenLen - 2, 1);
            if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
            out.text += digits;
            i += tokenLen;
            afterExponent = true;
            continue;
        }
        if (afterExponent) {
            out.text += c;
        } else if ((c == '0' || c == '#') && !point) {
            const int place = l.intCount - 1 - intSeen;
            // The first integer placeholder also takes the digits that have no placeholder of
            // their own, so "000" shows 12345 in full.
            if (intSeen == 0) putLeadingDigits(l.intCount);
            // A place beyond the number's length belongs to an unneeded '#' and writes nothing;
            // forced zeros are already part of intDigits.
            if (place < len) putDigit(place);
            ++intSeen;
        } else if ((c == '0' || c == '#') && point) {
            // Optional trailing zeros were removed beforehand, so the last placeholders may have
            // no digit left.
            if (fracSeen < static_cast<int>(fracDigits.size()))
                out.text += fracDigits[static_cast<std::size_t>(fracSeen)];
            ++fracSeen;
        } else if (c == '.' && !point) {
            point = true;
            // With no placeholder before the point, as in ".00", the integer digits are written
            // here; otherwise 1234.5 would lose its 1234.
            if (l.intCount == 0) putLeadingDigits(0);
            // The point goes when no decimals remain, so "#.##" shows 1234 without a trailing
            // point.
            if (!fracDigits.empty()) out.text += '.';
        } else if (c != ',') {
            out.text += c;
        }
        ++i;
    }
    return out;
}

std::vector<std::string> SplitSections(const std::string& format) {
    // Starts with one empty section, so index 0 exists even for a format of ";" alone.
    std::vector<std::string> sections(1);
    for (std::size_t i = 0; i < format.size();) {
        const char c = format[i];
        if (c == '\'' || c == '"') {
            const std::size_t end = QuoteEnd(format, i);
            // The quotes stay in, so that RenderSection still sees the text as literal.
            sections.back().append(format, i, end - i);
            i = end;
            continue;
        }
        if (c == ';') {
            if (sections.size() == 3) break;  // a fourth section is ignored
            sections.emplace_back();
        } else {
            sections.back() += c;
        }
        ++i;
    }
    return sections;
}

// ---- Parsing ----

bool IsBlank(char c) {
    // Covers the space and the control characters. Without the cast, bytes of UTF-8 letters could
    // be negative where char is signed and would be trimmed as blanks.
    return static_cast<unsigned char>(c) <= ' ';
}

std::string_view TrimBlanks(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// The text of a number in the form from_chars reads: no '+', nothing around it.
bool IntegerText(const String& text, std::string& out) {
    std::string_view s = TrimBlanks(text);
    out.clear();
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        if (s.front() == '-') out += '-';
        s.remove_prefix(1);
    }
    // A second sign, a separator or an inner blank fails the digit test here, as does a sign
    // standing alone.
    if (s.empty() || !std::all_of(s.begin(), s.end(), IsDigit)) return false;
    out.append(s);
    return true;
}

// Also gives the decimal order of the first significant digit (0.1 has order 0, 1 has order 1), so
// that a value out of range can be told too large from too small.
bool FloatText(const String& text, std::string& out, long& order) {
    std::string_view s = TrimBlanks(text);
    out.clear();
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        if (s[i] == '-') out += '-';
        ++i;
    }
    const std::size_t start = i;
    // Counts the digits on both sides of the point, so ".5" and "5." pass and "." does not.
    std::size_t digits = 0;
    long intOrder = 0, leadingZeros = 0;
    bool significant = false;
    while (i < s.size() && IsDigit(s[i])) {
        significant = significant || s[i] != '0';
        if (significant) ++intOrder;
        ++i, ++digits;
    }
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && IsDigit(s[i])) {
            if (!significant && s[i] == '0') ++leadingZeros;
            significant = significant || s[i] != '0';
            ++i, ++digits;
        }
    }
    if (digits == 0) return false;
    long exponent = 0;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        bool negativeExponent = false;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) negativeExponent = s[i++] == '-';
        const std::size_t expStart = i;
        // The cap keeps a long run of exponent digits from overflowing the long.
        for (; i < s.size() && IsDigit(s[i]); ++i)
            exponent = std::min(exponent * 10 + (s[i] - '0'), 1000000L);
        if (i == expStart) return false;
        if (negativeExponent) exponent = -exponent;
    }
    if (i != s.size()) return false;
    // For 0.000001e-320 there are five zeros after the point, so the order is -5 - 320 = -325.
    order = (intOrder > 0 ? intOrder : -leadingZeros) + exponent;
    out.append(s.substr(start));
    return true;
}

}  // namespace

String FloatToStr(double value) {
    if (!std::isfinite(value)) return NonFinite(value);
    const Decimal d = ToDecimal(value);
    // Negative zero ends here too and shows without a sign.
    if (d.digits.empty()) return "0";
    std::string out = value < 0 ? "-" : "";
    const int n = static_cast<int>(d.digits.size());
    // Fixed notation from 0.00001 (0.1E-4) up to 15 integer digits, exponent form outside.
    if (d.exp > kPrecision || d.exp < -4) {
        // One digit moves before the point, so the printed exponent is one less than exp: "15"
        // with exp 21 gives 1.5E20.
        out += d.digits[0];
        if (n > 1) out += "." + d.digits.substr(1);
        out += "E" + std::to_string(d.exp - 1);
    } else if (d.exp <= 0) {
        // 0.0001 is "1" with exp -3, so three zeros go between the point and the digit.
        out += "0." + std::string(static_cast<std::size_t>(-d.exp), '0') + d.digits;
    } else {
        // The point falls inside or behind the digits: "1225" with exp 2 gives 12.25, and "2" with
        // exp 4 gets three zeros and gives 2000.
        out += d.digits.substr(0, static_cast<std::size_t>(std::min(n, d.exp)));
        if (n < d.exp) out.append(static_cast<std::size_t>(d.exp - n), '0');
        if (n > d.exp) out += "." + d.digits.substr(static_cast<std::size_t>(d.exp));
    }
    return out;
}

String FormatFloat(const String& format, double value) {
    if (format.empty()) return FloatToStr(value);
    if (!std::isfinite(value)) return NonFinite(value);
    const std::vector<std::string> sections = SplitSections(format);
    const bool negative = value < 0;
    std::size_t index = 0;
    bool minus = false;
    if (negative) {
        if (sections.size() >= 2 && !sections[1].empty()) {
            index = 1;
        } else {
            minus = true;  // the first section stands for negative values too
        }
    }
    Rendered r = RenderSection(sections[index], std::fabs(value));
    // Whether the value shows as zero is known only after the first rendering. Clearing minus
    // matters when the second section is empty: -0.001 under "#,##0.00;;Zero" must give Zero, not
    // -Zero.
    if (r.zero && sections.size() >= 3 && !sections[2].empty()) {
        r = RenderSection(sections[2], 0.0);
        minus = false;
    }
    return minus ? "-" + r.text : r.text;
}

String IntToStr(std::int64_t value) {
    return std::to_string(value);
}

// The target is written only on success, so a caller's value survives bad text.
bool TryStrToInt64(const String& text, std::int64_t& out) {
    std::string digits;
    if (!IntegerText(text, digits)) return false;
    std::int64_t v = 0;
    const auto r = std::from_chars(digits.data(), digits.data() + digits.size(), v);
    if (r.ec != std::errc() || r.ptr != digits.data() + digits.size()) return false;
    out = v;
    return true;
}

bool TryStrToInt(const String& text, int& out) {
    // Parses in 64 bits and then checks the range, so 2147483648 is refused instead of wrapping.
    // The short circuit keeps v from being read after a failed parse.
    std::int64_t v;
    if (!TryStrToInt64(text, v) || v < std::numeric_limits<int>::min() ||
        v > std::numeric_limits<int>::max()) {
        return false;
    }
    out = static_cast<int>(v);
    return true;
}

bool TryStrToFloat(const String& text, double& out) {
    std::string number;
    long order = 0;
    if (!FloatText(text, number, order)) return false;
    double v = 0;
    const char* end = number.data() + number.size();
    const auto r = std::from_chars(number.data(), end, v);
    if (r.ptr != end) return false;
    // from_chars reports too large and too small alike and leaves v unset, so the order tells them
    // apart: 1e400 has order 401 and fails, 1e-400 has order -399 and becomes a signed zero.
    if (r.ec == std::errc::result_out_of_range) {
        if (order > 0) return false;             // too large for a double
        v = number.front() == '-' ? -0.0 : 0.0;  // too small: reads as zero
    } else if (r.ec != std::errc()) {
        return false;
    }
    out = v;
    return true;
}

int StrToInt(const String& text) {
    int v;
    if (!TryStrToInt(text, v)) throw EConvertError("'" + text + "' is not a valid integer value");
    return v;
}

std::int64_t StrToInt64(const String& text) {
    std::int64_t v;
    if (!TryStrToInt64(text, v)) throw EConvertError("'" + text + "' is not a valid integer value");
    return v;
}

double StrToFloat(const String& text) {
    double v;
    if (!TryStrToFloat(text, v)) throw EConvertError("'" + text + "' is not a valid floating point value");
    return v;
}

int StrToIntDef(const String& text, int def) {
    int v;
    return TryStrToInt(text, v) ? v : def;
}

double StrToFloatDef(const String& text, double def) {
    double v;
    return TryStrToFloat(text, v) ? v : def;
}

double RoundTo(double value, int decimals) {
    if (!std::isfinite(value)) return value;
    Decimal d = ToDecimal(value);
    // Negative decimals round left of the point: 1250 at -2 has exp 4 and keeps 2 digits, "125"
    // becomes "13", which is 1300. The clamp lies beyond the range of a double, so it does not
    // change the result.
    RoundAt(d, static_cast<long>(d.exp) + std::clamp(decimals, -400, 400));
    // A negative value that rounds away gives plain 0.0, not negative zero.
    if (d.digits.empty()) return 0.0;
    // Parsing the rounded digits gives the double nearest to that decimal, where scaling by a
    // power of ten could add an error of its own.
    const std::string text = (value < 0 ? "-0." : "0.") + d.digits + "e" + std::to_string(d.exp);
    double out = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), out);
    if (r.ec != std::errc()) return value;  // rounding up past the largest double
    return out;
}
