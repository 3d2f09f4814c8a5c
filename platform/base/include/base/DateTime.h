#pragma once
// Dates as the host counts them: days since 1899-12-30, the fraction being the time of day.
#include <compare>
#include <cstdint>

#include "base/Text.h"

struct TDateTime {
    double Value = 0.0;
    constexpr TDateTime() = default;
    constexpr explicit TDateTime(double v) : Value(v) {}
    friend constexpr auto operator<=>(TDateTime a, TDateTime b) = default;
    friend constexpr TDateTime operator+(TDateTime d, double days) { return TDateTime(d.Value + days); }
    friend constexpr TDateTime operator-(TDateTime d, double days) { return TDateTime(d.Value - days); }
    friend constexpr double operator-(TDateTime a, TDateTime b) { return a.Value - b.Value; }
};

// Throw EConvertError for a date or time that does not exist.
TDateTime EncodeDate(int year, int month, int day);
TDateTime EncodeTime(int hour, int minute, int second, int msec = 0);
TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second, int msec = 0);
bool TryEncodeDate(int year, int month, int day, TDateTime& out);
bool TryEncodeTime(int hour, int minute, int second, int msec, TDateTime& out);
// EncodeDateTime without the exception: false for a date or time that does not exist.
bool TryEncodeDateTime(int year, int month, int day, int hour, int minute, int second, int msec,
                       TDateTime& out);
void DecodeDate(TDateTime d, int& year, int& month, int& day);
void DecodeTime(TDateTime d, int& hour, int& minute, int& second, int& msec);
bool IsLeapYear(int year);
int DaysInMonth(int year, int month);

TDateTime DateOf(TDateTime d);   // whole days (the time of day removed)
TDateTime TimeOf(TDateTime d);   // the time of day alone
TDateTime IncDay(TDateTime d, int days = 1);
TDateTime Now();
TDateTime Date();  // today, no time

// The patterns: yyyy yy mm m dd d hh h nn n ss s zzz, "mm"/"m" right after an hour means minutes,
// text in '...' or "..." copied, any other character literal.
String FormatDateTime(const String& format, TDateTime d);

// The platform's short date format.
inline const char* const ShortDateFormat = "yyyy-mm-dd";
String DateToStr(TDateTime d);      // short date format
String TimeToStr(TDateTime d);      // hh:nn:ss
String DateTimeToStr(TDateTime d);  // date, and " hh:nn:ss" when it has a time of day

// Parse "yyyy-mm-dd", "yyyy/mm/dd" or "yyyymmdd", optionally followed by a blank or 'T' and
// "hh:nn[:ss[.zzz]]" and an optional trailing 'Z'. Surrounding blanks are allowed, nothing else.
bool TryStrToDateTime(const String& text, TDateTime& out);
TDateTime StrToDateTime(const String& text);  // EConvertError when TryStrToDateTime fails
TDateTime StrToDate(const String& text);      // as StrToDateTime; a time in the text is kept
// "yyyy-mm-ddThh:nn:ss" (no fraction when the milliseconds are 0, else ".zzz").
String DateTimeToIso(TDateTime d);
