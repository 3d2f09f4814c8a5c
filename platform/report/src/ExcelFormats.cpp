/*
 * Translates display formats for numbers and dates into the format codes a workbook stores. Both
 * translators read from left to right and collect literal text in a buffer, which is written in
 * double quotes just before the next format code, so neighbouring literal characters share one
 * pair of quotes. Number formats are first split at their semicolons and translated section by
 * section; date formats are taken as runs of one repeated letter. Nothing is kept between calls.
 */
#include <cctype>
#include <vector>

#include "report/Workbook.h"

namespace {

// Splits a format into its ";" sections, leaving quoted text whole.
std::vector<String> Sections(const String& format) {
    // Starting with one empty section means a trailing ";" leaves an empty last entry: "0.00;"
    // gives "0.00" and "".
    std::vector<String> out(1);
    char quote = 0;
    for (char c : format) {
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == '\'' || c == '"') {
            quote = c;
        } else if (c == ';') {
            out.emplace_back();
            continue;
        }
        // Quote marks are kept with their text, because NumberSection needs them to tell literals
        // from placeholders.
        out.back() += c;
    }
    return out;
}

// Literal text for the workbook: in double quotes, which the workbook's formats cannot escape.
void AppendLiteral(String& out, const String& text) {
    if (text.empty()) return;
    out += '"';
    for (char c : text)
        if (c != '"') out += c;
    out += '"';
}

// Characters that stand for themselves in a workbook number format without quoting.
bool PlainInNumberFormat(char c) {
    return c == ' ' || c == '-' || c == '+' || c == '(' || c == ')' || c == '$';
}

// Integer placeholders are counted, not copied. For "0,0.0" there are two required digits and
// grouping, so "##00" is built, split into "#,#00" and inserted before ".0".
String NumberSection(const String& section) {
    // The integer placeholders are gathered and written again where the first one stood, with the
    // grouping the workbook understands ("#,##0"): our formats group for a "," anywhere in a section,
    // the workbook only for one between placeholders, and scales by 1000 for one after them.
    bool grouping = false;
    char quote = 0;
    for (char c : section) {
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == '\'' || c == '"') {
            quote = c;
        } else if (c == ',') {
            grouping = true;
        }
    }
    String out, literal;
    int integerDigits = 0, minDigits = 0;
    bool sawZero = false, pointSeen = false, exponent = false;
    // An offset into out, not into section. It stays valid because out is only appended to until
    // the digits are inserted.
    std::size_t integerAt = String::npos;
    auto flush = [&] {
        AppendLiteral(out, literal);
        literal.clear();
    };
    for (std::size_t i = 0; i < section.size(); ++i) {
        const char c = section[i];
        if (c == '\'' || c == '"') {
            std::size_t end = section.find(c, i + 1);
            if (end == String::npos) end = section.size();
            literal += section.substr(i + 1, end - i - 1);
            i = end;
        } else if ((c == '0' || c == '#') && !pointSeen && !exponent) {
            // Earlier text has to go out first, or the recorded position would put the digits in
            // front of it.
            flush();
            if (integerAt == String::npos) integerAt = out.size();
            ++integerDigits;
            if (c == '0') sawZero = true;
            // From the first "0" on, a "#" counts as a required digit too: "#0#" requires two.
            if (sawZero) ++minDigits;
        } else if (c == '0' || c == '#') {
            flush();
            out += c;
        } else if (c == '.' && !pointSeen && !exponent) {
            flush();
            pointSeen = true;
            out += '.';
        } else if (c == ',') {
            // grouping, handled with the integer digits
        } else if ((c == 'E' || c == 'e') && i + 1 < section.size() &&
                   (section[i + 1] == '+' || section[i + 1] == '-')) {
            // An E without a sign after it is plain text. The sign is consumed here, and later
            // digits are copied as they stand instead of joining the integer count.
            flush();
            exponent = true;
            out += 'E';
            out += section[++i];
        } else if (PlainInNumberFormat(c) || static_cast<unsigned char>(c) >= 0x80) {
            if (static_cast<unsigned char>(c) >= 0x80) {
                // These bytes belong to multi-byte characters, so they are gathered to keep a
                // character whole inside one pair of quotes.
                literal += c;
            } else {
                flush();
                out += c;
            }
        } else {
            // A "%" ends up here and is quoted, so the workbook shows the sign without multiplying
            // the value by 100.
            literal += c;
        }
    }
    flush();
    if (integerDigits > 0 || grouping) {
        String digits;
        if (grouping) {
            // Four positions are the fewest that leave a digit before the comma. With one required
            // digit they become "###0", then "#,##0".
            const int width = std::max(minDigits, 4);
            for (int k = 0; k < width; ++k) digits += k < width - minDigits ? '#' : '0';
            digits.insert(digits.size() - 3, ",");
        } else {
            digits = minDigits > 0 ? String(static_cast<std::size_t>(minDigits), '0') : String("#");
        }
        // A comma without integer placeholders still asks for digits, and they go to the front:
        // ",.00" becomes "#,###.00".
        if (integerAt == String::npos) integerAt = 0;
        out.insert(integerAt, digits);
    }
    return out;
}

}  // namespace

String ExcelNumberFormat(const String& displayFormat) {
    if (displayFormat.empty()) return {};
    std::vector<String> sections = Sections(displayFormat);
    // The sections kept are positive, negative and zero; a workbook reads a fourth one as its
    // format for text.
    if (sections.size() > 3) sections.resize(3);
    std::vector<String> out;
    for (const String& s : sections) out.push_back(s.empty() ? String() : NumberSection(s));
    // An empty negative or zero section means the first one (with its minus for negatives); the
    // workbook would show nothing for it.
    if (out.size() >= 2 && out[1].empty()) out[1] = "-" + out[0];
    if (out.size() == 3 && out[2].empty()) out[2] = out[0];
    String joined;
    for (std::size_t i = 0; i < out.size(); ++i) joined += (i ? ";" : "") + out[i];
    return joined;
}

String ExcelDateFormat(const String& dateFormat) {
    String out, literal;
    auto flush = [&] {
        AppendLiteral(out, literal);
        literal.clear();
    };
    // The word must be given in lower case, since only the format's side is folded.
    auto starts = [&](std::size_t i, const char* word) {
        for (std::size_t k = 0; word[k]; ++k)
            if (i + k >= dateFormat.size() ||
                std::tolower(static_cast<unsigned char>(dateFormat[i + k])) != word[k])
                return false;
        return true;
    };
    auto run = [&](std::size_t i) {
        std::size_t n = 1;
        const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(dateFormat[i])));
        while (i + n < dateFormat.size() &&
               std::tolower(static_cast<unsigned char>(dateFormat[i + n])) == lower)
            ++n;
        return n;
    };
    for (std::size_t i = 0; i < dateFormat.size();) {
        const char c = dateFormat[i];
        const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (c == '\'' || c == '"') {
            std::size_t end = dateFormat.find(c, i + 1);
            if (end == String::npos) end = dateFormat.size();
            literal += dateFormat.substr(i + 1, end - i - 1);
            i = end + 1;
            continue;
        }
        // Tested before the letter runs, otherwise the "m" in "am/pm" would be taken for a month.
        if (starts(i, "am/pm") || starts(i, "a/p") || starts(i, "ampm")) {
            flush();
            const bool ampm = starts(i, "ampm");
            out += starts(i, "a/p") ? "A/P" : "AM/PM";
            i += ampm ? 4 : (starts(i, "a/p") ? 3 : 5);
            continue;
        }
        const std::size_t n = run(i);
        switch (lower) {
            case 'y':
                flush();
                out += n <= 2 ? "yy" : "yyyy";
                break;
            case 'm':
            case 'h':
            case 's':
                flush();
                out += String(std::min<std::size_t>(n, lower == 'm' ? 4 : 2), lower);
                break;
            case 'n':  // minutes
                flush();
                // Workbook formats use "m" for months and minutes alike and tell them apart by a
                // neighbouring hour or second, so "hh:nn" becomes "hh:mm".
                out += n >= 2 ? "mm" : "m";
                break;
            case 'd':
                flush();
                // One to four letters keep their count; five stand for the short date and six or
                // more for the long one.
                if (n == 5)
                    out += "yyyy-mm-dd";
                else if (n >= 6)
                    out += "yyyy\"年\"m\"月\"d\"日\"";
                else
                    out += String(n, 'd');
                break;
            case 'z':  // milliseconds, after the seconds' point
                flush();
                out += n >= 3 ? "000" : "0";
                break;
            case 'c':
                flush();
                out += "yyyy-mm-dd hh:mm:ss";
                break;
            case 't':
                flush();
                out += n >= 2 ? "hh:mm:ss" : "hh:mm";
                break;
            case '/':
            case ':':
            case '-':
            case '.':
            case ' ':
                flush();
                out += String(n, c);
                break;
            default:
                // The run is copied in its original case. Multi-byte characters arrive here byte
                // by byte and are whole again in the buffer by the next flush.
                literal += dateFormat.substr(i, n);
                break;
        }
        i += n;
    }
    flush();
    return out;
}
