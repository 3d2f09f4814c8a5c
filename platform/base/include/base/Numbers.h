#pragma once
// Number texts. "." is the decimal separator and "," the thousands separator.
#include <cstdint>

#include "base/Text.h"

// The display-format language: "0" and "#" digit placeholders, "." decimal point, "," anywhere for
// thousands grouping, E+ E- e+ e- exponents, up to three ";" sections (positive; negative; zero),
// quoted literals. An empty format gives FloatToStr. Digits are those of FloatToStr (15 significant),
// rounded half away from zero. The zero section applies when the value shows as zero.
String FormatFloat(const String& format, double value);
// General form: shortest text with at most 15 significant digits, no trailing zeros; exponent form
// (1E-5, 1E20) only below 1E-4 in magnitude or with more than 15 integer digits. NAN, INF, -INF.
String FloatToStr(double value);
String IntToStr(std::int64_t value);

// Strict conversions: optional blanks around an optional sign and the digits, nothing else.
// Floats accept a decimal point and an exponent; no grouping separators.
bool TryStrToInt(const String& text, int& out);
bool TryStrToInt64(const String& text, std::int64_t& out);
bool TryStrToFloat(const String& text, double& out);
int StrToInt(const String& text);             // EConvertError "'x' is not a valid integer value"
std::int64_t StrToInt64(const String& text);  // EConvertError
double StrToFloat(const String& text);        // EConvertError "'x' is not a valid floating point value"
int StrToIntDef(const String& text, int def);
double StrToFloatDef(const String& text, double def);
// Rounds half away from zero at the given number of decimals (negative: tens, hundreds...), on the
// decimal value of the number as FloatToStr writes it, so 2.675 gives 2.68.
double RoundTo(double value, int decimals);
