/*
 * Checks the date functions against fixed day numbers and texts, mostly in both directions. Tables
 * of cases cover the calendar limits, the days around the 1899-12-30 epoch and times that round to
 * midnight. Where a Try function must fail, several tests preload its result with 7 to show that
 * it is left alone. The formatting and parsing tests fix which patterns and texts are accepted, so
 * a change to either shows up here first.
 */
#include "base/DateTime.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>

#include "base/Exceptions.h"

namespace {

// Plain aggregates, so the case tables below can list dates and times in braces.
struct Ymd {
    int y, m, d;
};

struct Hms {
    int h, n, s, z;
};

Ymd DateParts(TDateTime d) {
    Ymd r{};
    // DecodeDate hands back its fields through references; returning them as one struct lets a
    // test compare them by name.
    DecodeDate(d, r.y, r.m, r.d);
    return r;
}

Hms TimeParts(TDateTime d) {
    Hms r{};
    DecodeTime(d, r.h, r.n, r.s, r.z);
    return r;
}

TEST(DateTime, EncodesDaysFromTheEpoch) {
    // The pairs sit where a calendar slip would show: both sides of the epoch, the first and last
    // valid dates, and century years. 1900-02-28 is 60 and 1900-03-01 is 61, since 1900 has no
    // leap day, while 2000-02-29 and 2000-03-01 are two separate days.
    const struct {
        Ymd date;
        double value;
    } cases[] = {
        {{1899, 12, 30}, 0},      {{1899, 12, 31}, 1},     {{1899, 12, 29}, -1},   {{1900, 1, 1}, 2},
        {{1900, 2, 28}, 60},      {{1900, 3, 1}, 61},      {{2000, 2, 29}, 36585}, {{2000, 3, 1}, 36586},
        {{2012, 1, 1}, 40909},    {{2012, 12, 31}, 41274}, {{1, 1, 1}, -693593},   {{9999, 12, 31}, 2958465},
        {{1600, 2, 29}, -109512},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        // Exact comparison is sound here because whole numbers of this size have exact doubles.
        EXPECT_EQ(EncodeDate(c.date.y, c.date.m, c.date.d).Value, c.value);
        const Ymd back = DateParts(TDateTime(c.value));
        EXPECT_EQ(back.y, c.date.y);
        EXPECT_EQ(back.m, c.date.m);
        EXPECT_EQ(back.d, c.date.d);
    }
}

TEST(DateTime, RejectsDatesThatDoNotExist) {
    // Century years not divisible by 400 lose 29 February, hence 1900 and 2100. The others step
    // just past a month, a day or the year range of 1 to 9999.
    const Ymd cases[] = {{2001, 2, 29}, {1900, 2, 29}, {2100, 2, 29}, {2000, 4, 31}, {2000, 13, 1},
                         {2000, 0, 1},  {2000, 1, 0},  {2000, 1, 32}, {0, 1, 1},     {10000, 1, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.y) + "-" + std::to_string(c.m) + "-" + std::to_string(c.d));
        // A value that none of the calls would produce for these dates, so an early write to out
        // is noticed.
        TDateTime out(7);
        EXPECT_FALSE(TryEncodeDate(c.y, c.m, c.d, out));
        EXPECT_EQ(out.Value, 7);
        EXPECT_THROW(EncodeDate(c.y, c.m, c.d), EConvertError);
        EXPECT_THROW(EncodeDateTime(c.y, c.m, c.d, 0, 0, 0), EConvertError);
        EXPECT_FALSE(TryEncodeDateTime(c.y, c.m, c.d, 0, 0, 0, 0, out));
        EXPECT_EQ(out.Value, 7);
    }
}

// The date and the time at once: the value EncodeDateTime gives, the date's plus the time's, and false
// (leaving out as it was) for a time that does not exist.
TEST(DateTime, TryEncodeDateTimeIsEncodeDateTimeWithoutTheException) {
    const int times[][4] = {{0, 0, 0, 0}, {15, 0, 0, 0}, {23, 59, 59, 999}, {12, 30, 1, 500}};
    for (const Ymd d : {Ymd{1900, 1, 1}, Ymd{1899, 12, 30}, Ymd{2012, 3, 4}, Ymd{9999, 12, 31}})
        for (const auto& t : times) {
            TDateTime out;
            ASSERT_TRUE(TryEncodeDateTime(d.y, d.m, d.d, t[0], t[1], t[2], t[3], out));
            EXPECT_EQ(out.Value, EncodeDateTime(d.y, d.m, d.d, t[0], t[1], t[2], t[3]).Value);
            // The plain sum holds because these dates are on or after the epoch. A date before it
            // would fail, as its time is subtracted: 1899-12-29 at 06:00 is -1.25 and not -0.75.
            EXPECT_EQ(out.Value, EncodeDate(d.y, d.m, d.d).Value + EncodeTime(t[0], t[1], t[2], t[3]).Value);
        }
    // Each row breaks a single field and the date is valid, so the failure can come from the time
    // check alone.
    for (const auto& t : {std::array{24, 0, 0, 0}, std::array{0, 60, 0, 0}, std::array{0, 0, 60, 0},
                          std::array{0, 0, 0, 1000}, std::array{-1, 0, 0, 0}}) {
        TDateTime out(7);
        EXPECT_FALSE(TryEncodeDateTime(2012, 3, 4, t[0], t[1], t[2], t[3], out));
        EXPECT_EQ(out.Value, 7);
    }
}

TEST(DateTime, LeapYearsAndMonthLengths) {
    // 2000 and 1600 pass through the 400-year rule, 1900 and 2100 fail through the 100-year rule,
    // and 2012 and 2013 cover the ordinary case.
    EXPECT_TRUE(IsLeapYear(2000));
    EXPECT_TRUE(IsLeapYear(2012));
    EXPECT_TRUE(IsLeapYear(1600));
    EXPECT_FALSE(IsLeapYear(1900));
    EXPECT_FALSE(IsLeapYear(2100));
    EXPECT_FALSE(IsLeapYear(2013));
    const int lengths2012[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    for (int m = 1; m <= 12; ++m) EXPECT_EQ(DaysInMonth(2012, m), lengths2012[m - 1]) << m;
    EXPECT_EQ(DaysInMonth(2013, 2), 28);
    EXPECT_EQ(DaysInMonth(1900, 2), 28);
    // A month out of range must throw, not read past the table of lengths.
    EXPECT_THROW(DaysInMonth(2013, 13), EConvertError);
}

TEST(DateTime, TimeIsTheFractionOfADay) {
    const struct {
        Hms time;
        double value;
    } cases[] = {
        {{0, 0, 0, 0}, 0},     {{12, 0, 0, 0}, 0.5},           {{6, 0, 0, 0}, 0.25},
        {{18, 0, 0, 0}, 0.75}, {{0, 0, 0, 1}, 1.0 / 86400000}, {{23, 59, 59, 999}, 86399999.0 / 86400000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        // Allows a few units in the last place, because fractions such as 1/86400000 are rounded.
        // The decoded fields below must still match exactly.
        EXPECT_DOUBLE_EQ(EncodeTime(c.time.h, c.time.n, c.time.s, c.time.z).Value, c.value);
        const Hms back = TimeParts(TDateTime(c.value));
        EXPECT_EQ(back.h, c.time.h);
        EXPECT_EQ(back.n, c.time.n);
        EXPECT_EQ(back.s, c.time.s);
        EXPECT_EQ(back.z, c.time.z);
    }
    // One step outside the range for each field, plus negative values for the hour and the
    // millisecond.
    const Hms bad[] = {{24, 0, 0, 0},   {0, 60, 0, 0}, {0, 0, 60, 0},
                       {0, 0, 0, 1000}, {-1, 0, 0, 0}, {0, 0, 0, -1}};
    for (const auto& t : bad) {
        TDateTime out;
        EXPECT_FALSE(TryEncodeTime(t.h, t.n, t.s, t.z, out));
        EXPECT_THROW(EncodeTime(t.h, t.n, t.s, t.z), EConvertError);
        EXPECT_THROW(EncodeDateTime(2012, 1, 1, t.h, t.n, t.s, t.z), EConvertError);
    }
}

TEST(DateTime, EveryMillisecondSurvivesEncodeAndDecode) {
    // Added to a large day number the fraction loses bits; decoding must still round to the
    // millisecond that was encoded, on both sides of the epoch.
    for (const int year : {2012, 9999, 1899, 1}) {
        // A step of 997 ms shares no factor with 1000, so the millisecond field runs through all
        // its values while about 86,660 times are tried for each year.
        for (int ms = 0; ms < 86400000; ms += 997) {
            const int h = ms / 3600000, n = ms / 60000 % 60, s = ms / 1000 % 60, z = ms % 1000;
            const TDateTime d =
                EncodeDateTime(year, year == 1899 ? 12 : 1, year == 1899 ? 29 : 1, h, n, s, z);
            const Hms back = TimeParts(d);
            // An ASSERT stops at the first mismatch, which keeps one fault from printing thousands
            // of lines.
            ASSERT_TRUE(back.h == h && back.n == n && back.s == s && back.z == z) << year << " " << ms;
            ASSERT_EQ(DateParts(d).y, year);
        }
    }
}

TEST(DateTime, RoundingUpToMidnightMovesToTheNextDay) {
    // The gap to midnight is 0.0000000001 of a day, about 0.009 ms. That is far below half a
    // millisecond, so the time rounds to 86400000 ms and has to carry into the day.
    const TDateTime almost(40909 + 0.9999999999);  // 2012-01-01 23:59:59.99999
    EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:nn:ss.zzz", almost), "2012-01-02 00:00:00.000");
    // Before the epoch the next day is the one closer to it.
    const TDateTime beforeEpoch(-1.9999999999);  // 1899-12-29 23:59:59.99999
    EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:nn:ss.zzz", beforeEpoch), "1899-12-30 00:00:00.000");
}

TEST(DateTime, DaysBeforeTheEpochCountTheirTimeForward) {
    const TDateTime d(-1.25);
    EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:nn", d), "1899-12-29 06:00");
    EXPECT_EQ(EncodeDateTime(1899, 12, 29, 6, 0, 0).Value, -1.25);
    // 1899-12-28 is day -2, and 18:00 is 0.75 of a day, so the value is -2 - 0.75.
    EXPECT_EQ(EncodeDateTime(1899, 12, 28, 18, 0, 0).Value, -2.75);
    EXPECT_EQ(DateOf(d).Value, -1);
    EXPECT_EQ(TimeOf(d).Value, 0.25);
    // Crossing the epoch flips the sign of the fraction: the day goes from -1 to 0 and 06:00 stays
    // 06:00. The next line makes the same step back.
    EXPECT_EQ(IncDay(d).Value, 0.25);  // 1899-12-30 06:00
    EXPECT_EQ(IncDay(TDateTime(0.25), -1).Value, -1.25);
    EXPECT_EQ(IncDay(TDateTime(40909.5), 3).Value, 40912.5);
    EXPECT_EQ(DateOf(TDateTime(40909.75)).Value, 40909);
    EXPECT_EQ(TimeOf(TDateTime(40909.75)).Value, 0.75);
}

TEST(DateTime, ValuesThatNameNoDateAreRejected) {
    // The first three are not finite and 1e300 would not fit an integer. 3e6 and -7e5 are ordinary
    // numbers that lie beyond 2958465 and -693593.
    for (const double v : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                           -std::numeric_limits<double>::infinity(), 1e300, 3e6, -7e5}) {
        SCOPED_TRACE(v);
        int y, m, d;
        EXPECT_THROW(DecodeDate(TDateTime(v), y, m, d), EConvertError);
        EXPECT_THROW(DateToStr(TDateTime(v)), EConvertError);
    }
}

TEST(DateTime, FormatsEveryPattern) {
    // Month 1, day 5, hour 9, minute 7 and second 3 are all different and have one digit, so both
    // a mixed-up field and missing padding change the text.
    const TDateTime d = EncodeDateTime(2012, 1, 5, 9, 7, 3, 45);
    const std::pair<const char*, const char*> cases[] = {
        {"yyyy-mm-dd", "2012-01-05"},
        {"YYYY-MM-DD", "2012-01-05"},
        {"yy/m/d", "12/1/5"},
        {"yyyymmdd", "20120105"},
        {"dd.mm.yyyy", "05.01.2012"},
        {"hh:nn:ss.zzz", "09:07:03.045"},
        {"h:n:s", "9:7:3"},
        {"hh:mm", "09:07"},  // minutes after an hour
        {"h:m", "9:7"},
        {"mm hh mm", "01 09 07"},  // month first, minutes after the hour
        {"hh mm:ss dd mm", "09 07:03 05 01"},
        {"yyyy-mm-dd hh:mm:ss", "2012-01-05 09:07:03"},
        {"'yyyy' yyyy", "yyyy 2012"},
        {"\"hh\"hh", "hh09"},
        {"yyyy'T'hh", "2012T09"},
        {"'unclosed", "unclosed"},
        {"y", "y"},
        {"ab-c", "ab-c"},
        {"", ""},
    };
    for (const auto& [format, expected] : cases) EXPECT_EQ(FormatDateTime(format, d), expected) << format;
    // A year below 1000 is padded to four digits.
    EXPECT_EQ(FormatDateTime("yyyy-mm-dd", EncodeDate(5, 3, 7)), "0005-03-07");
    EXPECT_EQ(FormatDateTime("hh:nn", EncodeTime(23, 5, 0)), "23:05");
}

TEST(DateTime, StandardTexts) {
    const TDateTime day = EncodeDate(2012, 1, 5);
    const TDateTime withTime = EncodeDateTime(2012, 1, 5, 14, 30, 5);
    const TDateTime withMs = EncodeDateTime(2012, 1, 5, 14, 30, 5, 120);
    // The date texts expected here depend on ShortDateFormat, which DateToStr and DateTimeToStr
    // read; the ISO form does not use it.
    EXPECT_EQ(DateToStr(withTime), "2012-01-05");
    EXPECT_EQ(TimeToStr(withTime), "14:30:05");
    EXPECT_EQ(DateTimeToStr(day), "2012-01-05");
    EXPECT_EQ(DateTimeToStr(withTime), "2012-01-05 14:30:05");
    EXPECT_EQ(DateTimeToIso(day), "2012-01-05T00:00:00");
    EXPECT_EQ(DateTimeToIso(withTime), "2012-01-05T14:30:05");
    EXPECT_EQ(DateTimeToIso(withMs), "2012-01-05T14:30:05.120");
    // Equality is exact because parsing recovers the same fields and joins them with the same
    // arithmetic as EncodeDateTime.
    EXPECT_EQ(StrToDateTime(DateTimeToIso(withMs)), withMs);
}

TEST(DateTime, ParsesTheAcceptedForms) {
    const TDateTime day = EncodeDate(2012, 1, 5);
    // Covers both separators and the form without any, one-digit months and days, blanks around
    // the text, and times with and without seconds. The fraction ".5" must read as 500 ms, and a
    // trailing Z must not move the time.
    const std::pair<const char*, TDateTime> cases[] = {
        {"2012-01-05", day},
        {"2012/01/05", day},
        {"20120105", day},
        {"2012-1-5", day},
        {"  2012-01-05\t", day},
        {"2012-01-05 14:30", EncodeDateTime(2012, 1, 5, 14, 30, 0)},
        {"2012-01-05T14:30:05", EncodeDateTime(2012, 1, 5, 14, 30, 5)},
        {"2012-01-05T14:30:05Z", EncodeDateTime(2012, 1, 5, 14, 30, 5)},
        {"2012-01-05 9:30:05.5", EncodeDateTime(2012, 1, 5, 9, 30, 5, 500)},
        {"2012-01-05 09:30:05.123", EncodeDateTime(2012, 1, 5, 9, 30, 5, 123)},
        {"1899-12-29 06:00", TDateTime(-1.25)},
        {"2000-02-29", EncodeDate(2000, 2, 29)},
    };
    for (const auto& [text, expected] : cases) {
        TDateTime out;
        ASSERT_TRUE(TryStrToDateTime(text, out)) << text;
        EXPECT_EQ(out, expected) << text;
        // StrToDate is held to the same value, so the time of day must survive there too.
        EXPECT_EQ(StrToDate(text), expected) << text;
    }
}

TEST(DateTime, RejectsEverythingElse) {
    // Near misses of the accepted forms: mixed separators, too many digits, a time cut short,
    // fields one past their range and text left over at the end. The compact date is valid by
    // itself, but a compact time after it is not.
    const char* cases[] = {
        "",
        "   ",
        "2012",
        "12-01-05",
        "2012-13-01",
        "2012-02-30",
        "2001-02-29",
        "2012-01-05x",
        "2012/01-05",
        "2012-001-05",
        "201201051",
        "2012-01-05T",
        "2012-01-05T14",
        "2012-01-05 14:3",
        "2012-01-05 14:30:",
        "2012-01-05 14:30:05.",
        "2012-01-05 14:30:05.1234",
        "2012-01-05 24:00",
        "2012-01-05 14:60",
        "2012-01-05 14:30:60",
        "2012-01-05Z",
        "2012-01-05 14:30ZZ",
        "x2012-01-05",
        "2012-01-05 14:30 +08",
        "20120105T143000",
    };
    for (const char* text : cases) {
        TDateTime out(7);
        EXPECT_FALSE(TryStrToDateTime(text, out)) << text;
        EXPECT_EQ(out.Value, 7) << text;
    }
    // Caught by hand because the message is checked as well as the type; it must quote the text as
    // it was given.
    try {
        StrToDateTime("2012-02-30");
        FAIL() << "no exception";
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), "'2012-02-30' is not a valid date and time");
    }
    EXPECT_THROW(StrToDate("tomorrow"), EConvertError);
}

TEST(DateTime, NowIsTodayWithATime) {
    // Today is bracketed between two readings of the clock, so the test holds even if midnight
    // passes between the calls. It does assume that local time is not set back meanwhile.
    const TDateTime before = Now();
    const TDateTime today = Date();
    const TDateTime after = Now();
    EXPECT_EQ(today.Value, std::trunc(today.Value));
    EXPECT_GE(today, DateOf(before));
    EXPECT_LE(today, DateOf(after));
    EXPECT_LE(before, after);
    // A loose lower bound that catches a wrong base year, such as tm_year used without its 1900.
    EXPECT_GT(before.Value, EncodeDate(2020, 1, 1).Value);
}

}  // namespace
