/*
 * Converts between calendar fields, text and a date value held as a double, whose whole part
 * counts days from 1899-12-30 and whose fraction is the time of day. Decoding and formatting go
 * through Split, which turns the double into a day number and integer milliseconds, and values
 * with a time part are built by Join, its inverse. The two must change together, since they share
 * the rule for the sign of the fraction before the epoch. Fields are checked by ValidDate and
 * ValidTime before any arithmetic, and the throwing functions are built on the Try functions or
 * share their checks.
 */
#include "base/DateTime.h"

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ctime>

#include "base/Exceptions.h"

namespace {

constexpr std::int64_t kMsPerDay = 86400000;
// Day numbers of 0001-01-01 and 9999-12-31; values outside them name no date.
constexpr std::int64_t kMinDay = -693593;
constexpr std::int64_t kMaxDay = 2958465;

// Days from 1970-01-01 in the proleptic Gregorian calendar, counted in 400-year eras.
constexpr std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    // January and February count as months of the year before, so a leap day falls at the end of
    // the shifted year and the month formula needs no leap case.
    y -= m <= 2;
    // Division truncates toward zero, so negative years are shifted by 399 first to round the era
    // down.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // From March on, month lengths repeat in groups of five months with 153 days. For April the
    // shifted month is 1 and (153 + 2) / 5 gives 31, the days of March before it.
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // An era has 146097 days, and 719468 moves day 0 from 0000-03-01 to 1970-01-01. For 2000-03-01
    // the era is 5 and the day of era 0, so the result is 730485 - 719468 = 11017.
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// Inverse of DaysFromCivil, using the same eras and years that start in March. It checks nothing,
// so callers pass days that Split has let through.
constexpr void CivilFromDays(std::int64_t z, int& year, int& month, int& day) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // Takes the leap days out before dividing by 365. On the last day of an era, 146096, this
    // gives (146096 - 100 + 4 - 1) / 365 = 399; without the last term it would be 400, a year past
    // the era.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    // January and February belong to the next calendar year, which undoes the shift made in
    // DaysFromCivil.
    year = static_cast<int>(static_cast<std::int64_t>(yoe) + era * 400 + (month <= 2));
}

// Works out to -25569. Adding it to a day number gives days from 1970, and subtracting it goes the
// other way.
constexpr std::int64_t kEpoch = DaysFromCivil(1899, 12, 30);

// A date value split into its calendar day and the time of day in milliseconds. For days before
// the epoch the fraction is the time of day all the same, so -1.25 is day -1 at 06:00.
struct Parts {
    std::int64_t day;
    std::int64_t ms;
};

// Throws EConvertError for a value that is not finite or lies outside the calendar, so the
// decoding functions need no range check of their own.
Parts Split(TDateTime d) {
    const double v = d.Value;
    // Tested before the cast below, because converting NaN or a huge double to an integer is
    // undefined. The extra day leaves room for the time of day at both ends: 2958465.75 is still
    // 9999-12-31 at 18:00.
    if (!std::isfinite(v) || v < static_cast<double>(kMinDay) - 1 || v > static_cast<double>(kMaxDay) + 1) {
        throw EConvertError("Invalid date value " + std::to_string(v));
    }
    const double whole = std::trunc(v);
    // Rounds instead of truncating because most millisecond fractions have no exact double. Near
    // day 2958465 neighbouring doubles are about 0.04 ms apart, so rounding still finds the
    // millisecond that was stored.
    Parts p{static_cast<std::int64_t>(whole), std::llround(std::fabs(v - whole) * kMsPerDay)};
    if (p.ms >= kMsPerDay) {  // rounded up to midnight: the next calendar day
        p.ms -= kMsPerDay;
        p.day += 1;
    }
    return p;
}

TDateTime Join(std::int64_t day, std::int64_t ms) {
    const double fraction = static_cast<double>(ms) / kMsPerDay;
    // Before the epoch the fraction is taken away from the day, as Split expects: day -1 with
    // 21600000 ms becomes -1.25. Adding it would give -0.75, which Split reads as day 0.
    return TDateTime(day < 0 ? static_cast<double>(day) - fraction : static_cast<double>(day) + fraction);
}

bool ValidDate(int year, int month, int day) {
    // The month is tested before DaysInMonth is reached, because that function throws on a bad
    // month and the Try functions must return false instead.
    return year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 &&
           day <= DaysInMonth(year, month);
}

bool ValidTime(int hour, int minute, int second, int msec) {
    return hour >= 0 && hour < 24 && minute >= 0 && minute < 60 && second >= 0 && second < 60 && msec >= 0 &&
           msec < 1000;
}

// Expects fields that passed ValidDate, as the casts would turn a negative month or day into a
// huge number.
std::int64_t DayNumber(int year, int month, int day) {
    return DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) - kEpoch;
}

std::int64_t TimeMs(int hour, int minute, int second, int msec) {
    return ((hour * 60LL + minute) * 60 + second) * 1000 + msec;
}

void AppendNumber(String& out, int value, int width) {
    // Room for any int with its sign. The width is a minimum, so a longer number is written in
    // full.
    char buf[16];
    std::snprintf(buf, sizeof buf, "%0*d", width, value);
    out += buf;
}

char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Counts how many times the letter at format[i] repeats, case-insensitively.
std::size_t RunLength(const String& format, std::size_t i) {
    // The character at i counts itself, so the result is at least 1 and i must be inside the
    // format.
    std::size_t n = 1;
    while (i + n < format.size() && Lower(format[i + n]) == Lower(format[i])) ++n;
    return n;
}

// A small cursor over the text being parsed.
struct Scanner {
    // Held by reference, so the string must outlive the scanner.
    const String& text;
    std::size_t pos = 0;

    bool AtEnd() const { return pos == text.size(); }
    bool Accept(char c) {
        if (pos < text.size() && text[pos] == c) {
            ++pos;
            return true;
        }
        return false;
    }
    // Reads between minDigits and maxDigits decimal digits.
    bool Number(int minDigits, int maxDigits, int& value, int* digitsRead = nullptr) {
        // Digits stay consumed even when there are too few, so a caller gives up on false instead
        // of trying another form from the same place. A digit beyond maxDigits is left for the
        // next step to accept or refuse.
        int n = 0;
        value = 0;
        while (n < maxDigits && pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
            value = value * 10 + (text[pos] - '0');
            ++pos;
            ++n;
        }
        if (digitsRead) *digitsRead = n;
        return n >= minDigits;
    }
    bool NextIsDigit() const { return pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; }
};

bool IsBlank(char c) {
    // The cast keeps bytes above 127, which may be negative as char, from counting as blank.
    // Control characters do count, tabs and line breaks among them.
    return static_cast<unsigned char>(c) <= ' ';
}

}  // namespace

bool IsLeapYear(int year) {
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

int DaysInMonth(int year, int month) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Must come before the table lookup, which would otherwise read outside the array.
    if (month < 1 || month > 12) throw EConvertError("Invalid month " + std::to_string(month));
    return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

bool TryEncodeDate(int year, int month, int day, TDateTime& out) {
    // A false result leaves out untouched, and the other Try functions here keep the same rule.
    if (!ValidDate(year, month, day)) return false;
    out = TDateTime(static_cast<double>(DayNumber(year, month, day)));
    return true;
}

bool TryEncodeTime(int hour, int minute, int second, int msec, TDateTime& out) {
    if (!ValidTime(hour, minute, second, msec)) return false;
    out = Join(0, TimeMs(hour, minute, second, msec));
    return true;
}

bool TryEncodeDateTime(int year, int month, int day, int hour, int minute, int second, int msec,
                       TDateTime& out) {
    if (!ValidDate(year, month, day) || !ValidTime(hour, minute, second, msec)) return false;
    out = Join(DayNumber(year, month, day), TimeMs(hour, minute, second, msec));
    return true;
}

TDateTime EncodeDate(int year, int month, int day) {
    TDateTime d;
    if (!TryEncodeDate(year, month, day, d)) {
        throw EConvertError("Invalid date " + std::to_string(year) + "-" + std::to_string(month) + "-" +
                            std::to_string(day));
    }
    return d;
}

TDateTime EncodeTime(int hour, int minute, int second, int msec) {
    TDateTime t;
    if (!TryEncodeTime(hour, minute, second, msec, t)) {
        throw EConvertError("Invalid time " + std::to_string(hour) + ":" + std::to_string(minute) + ":" +
                            std::to_string(second) + "." + std::to_string(msec));
    }
    return t;
}

TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second, int msec) {
    // The value is a whole number, so the cast loses nothing. With a bad date and a bad time, the
    // exception is the one for the date.
    const std::int64_t dayNumber = static_cast<std::int64_t>(EncodeDate(year, month, day).Value);
    EncodeTime(hour, minute, second, msec);  // validates
    // Joined from day and milliseconds rather than by adding the two values, which would be wrong
    // before the epoch.
    return Join(dayNumber, TimeMs(hour, minute, second, msec));
}

void DecodeDate(TDateTime d, int& year, int& month, int& day) {
    CivilFromDays(Split(d).day + kEpoch, year, month, day);
}

void DecodeTime(TDateTime d, int& hour, int& minute, int& second, int& msec) {
    // Peels units off from the smallest up: 86399999 gives 999 ms, 59 s, 59 min and leaves 23
    // hours.
    std::int64_t ms = Split(d).ms;
    msec = static_cast<int>(ms % 1000);
    ms /= 1000;
    second = static_cast<int>(ms % 60);
    ms /= 60;
    minute = static_cast<int>(ms % 60);
    hour = static_cast<int>(ms / 60);
}

TDateTime DateOf(TDateTime d) {
    return TDateTime(static_cast<double>(Split(d).day));
}

TDateTime TimeOf(TDateTime d) {
    return Join(0, Split(d).ms);
}

TDateTime IncDay(TDateTime d, int days) {
    // Moves the day number and keeps the time of day. One day after -1.25 is 0.25, while plain
    // addition would give -0.25. A negative count goes back, and the result is not range-checked
    // until something splits it.
    const Parts p = Split(d);
    return Join(p.day + days, p.ms);
}

TDateTime Now() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t t = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&t, &local);
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    // The tm fields count years from 1900 and months from 0. A leap second, reported as 60, is
    // written as 59 because ValidTime refuses 60, and the remainder of a time before 1970 is
    // lifted into 0 to 999.
    return EncodeDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                          local.tm_sec > 59 ? 59 : local.tm_sec, static_cast<int>(ms < 0 ? ms + 1000 : ms));
}

TDateTime Date() {
    return DateOf(Now());
}

String FormatDateTime(const String& format, TDateTime d) {
    const Parts p = Split(d);
    int year, month, day;
    CivilFromDays(p.day + kEpoch, year, month, day);
    const int msec = static_cast<int>(p.ms % 1000);
    const int second = static_cast<int>(p.ms / 1000 % 60);
    const int minute = static_cast<int>(p.ms / 60000 % 60);
    const int hour = static_cast<int>(p.ms / 3600000);

    String out;
    // Quoted text and separators leave this flag alone, so the colon in "hh:mm" does not break the
    // link. Other date or time tokens clear it.
    bool afterHour = false;  // "m" right after an hour token means minutes
    for (std::size_t i = 0; i < format.size();) {
        const char c = format[i];
        if (c == '\'' || c == '"') {
            const std::size_t close = format.find(c, i + 1);
            // A quote without its partner runs to the end of the format. The other kind of quote
            // inside is plain text.
            const std::size_t end = close == String::npos ? format.size() : close;
            out.append(format, i + 1, end - i - 1);
            i = end == format.size() ? end : end + 1;
            continue;
        }
        const std::size_t run = RunLength(format, i);
        switch (Lower(c)) {
            case 'y':
                // Takes four letters, then two, and copies a lone one as text, so "yyy" in 2012
                // gives "12y".
                if (run >= 4) {
                    AppendNumber(out, year, 4);
                    i += 4;
                } else if (run >= 2) {
                    AppendNumber(out, year % 100, 2);
                    i += 2;
                } else {
                    out += c;
                    i += 1;
                }
                afterHour = false;
                continue;
            case 'm': {
                const int width = run >= 2 ? 2 : 1;
                AppendNumber(out, afterHour ? minute : month, width);
                i += width;
                afterHour = false;
                continue;
            }
            case 'd':
            case 'h':
            case 'n':
            case 's': {
                const int width = run >= 2 ? 2 : 1;
                const char k = Lower(c);
                AppendNumber(out, k == 'd' ? day : k == 'h' ? hour : k == 'n' ? minute : second, width);
                i += width;
                afterHour = k == 'h';
                continue;
            }
            case 'z':
                if (run >= 3) {
                    AppendNumber(out, msec, 3);
                    i += 3;
                } else {
                    AppendNumber(out, msec, 1);
                    i += 1;
                }
                afterHour = false;
                continue;
            default:
                out += c;
                ++i;
        }
    }
    return out;
}

String DateToStr(TDateTime d) {
    return FormatDateTime(ShortDateFormat, d);
}

String TimeToStr(TDateTime d) {
    return FormatDateTime("hh:nn:ss", d);
}

String DateTimeToStr(TDateTime d) {
    // Tests the rounded milliseconds, so a value a hair before midnight is also written as a bare
    // date, that of the next day.
    if (Split(d).ms == 0) return DateToStr(d);
    return FormatDateTime(String(ShortDateFormat) + " hh:nn:ss", d);
}

String DateTimeToIso(TDateTime d) {
    return FormatDateTime(Split(d).ms % 1000 == 0 ? "yyyy-mm-dd'T'hh:nn:ss" : "yyyy-mm-dd'T'hh:nn:ss.zzz", d);
}

bool TryStrToDateTime(const String& text, TDateTime& out) {
    std::size_t begin = 0, end = text.size();
    while (begin < end && IsBlank(text[begin])) ++begin;
    while (end > begin && IsBlank(text[end - 1])) --end;
    const String body = text.substr(begin, end - begin);
    Scanner s{body};

    int year, month, day;
    // Number sets its result even when it fails, so the fields left uninitialised above are not
    // read before they have a value.
    if (!s.Number(4, 4, year)) return false;
    if (s.Accept('-') || s.Accept('/')) {
        // The second separator must equal the first, so "2012/01-05" is refused. Without
        // separators both month and day need two digits.
        const char sep = body[s.pos - 1];
        if (!s.Number(1, 2, month) || !s.Accept(sep) || !s.Number(1, 2, day)) return false;
    } else if (!s.Number(2, 2, month) || !s.Number(2, 2, day)) {
        return false;
    }
    if (!ValidDate(year, month, day)) return false;

    int hour = 0, minute = 0, second = 0, msec = 0;
    if (!s.AtEnd()) {
        if (s.Accept('T') || s.Accept('t')) {
        } else if (IsBlank(body[s.pos])) {
            while (!s.AtEnd() && IsBlank(body[s.pos])) ++s.pos;
        } else {
            return false;
        }
        if (!s.Number(1, 2, hour) || !s.Accept(':') || !s.Number(2, 2, minute)) return false;
        if (s.Accept(':')) {
            if (!s.Number(2, 2, second)) return false;
            if (s.Accept('.')) {
                int digits = 0;
                if (!s.Number(1, 3, msec, &digits) || s.NextIsDigit()) return false;
                // Scales a short fraction to milliseconds: ".5" reads as 5 with one digit and
                // becomes 500. A fourth digit has already been refused above.
                for (; digits < 3; ++digits) msec *= 10;
            }
        }
        // The marker is accepted but shifts nothing; the time is taken as written.
        if (!s.Accept('Z')) s.Accept('z');
        // Number limits the count of digits and not their value, so 24:00 or 14:60 gets this far
        // and is stopped here.
        if (!s.AtEnd() || !ValidTime(hour, minute, second, msec)) return false;
    }
    out = Join(DayNumber(year, month, day), TimeMs(hour, minute, second, msec));
    return true;
}

TDateTime StrToDateTime(const String& text) {
    TDateTime d;
    if (!TryStrToDateTime(text, d)) throw EConvertError("'" + text + "' is not a valid date and time");
    return d;
}

TDateTime StrToDate(const String& text) {
    TDateTime d;
    // Uses the full parser, so a time in the text is accepted and stays in the result.
    if (!TryStrToDateTime(text, d)) throw EConvertError("'" + text + "' is not a valid date");
    return d;
}
