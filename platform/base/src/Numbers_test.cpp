/*
 * Pins down the exact texts and values of the number conversions, mostly as tables of input and
 * expected result. Formatting is covered by topic: forced and optional digits, rounding, grouping,
 * literals, exponents and the choice of section. Parsing tables come in accepted and refused
 * halves, and the refused half also checks that the output variable stays untouched. Rounding
 * cases use values such as 2.675, whose binary form lies below the decimal one, so arithmetic on
 * the binary value would fail them.
 */
#include "base/Numbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "base/Exceptions.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

struct FormatCase {
    const char* format;
    double value;
    const char* expected;
};

// Adds the format and the value to the failure message, since the rows of a table share one source
// line.
void ExpectFormats(const std::vector<FormatCase>& cases) {
    for (const auto& c : cases) {
        EXPECT_EQ(FormatFloat(c.format, c.value), c.expected) << "'" << c.format << "' with " << c.value;
    }
}

TEST(FormatFloat, ReferenceTable) {
    const char* formats[] = {
        "0.00", "#,##0.00;(#,##0.00)", "#,##0.00;;Zero", "0.000E+00", ",##0.000000", ",0.00;-,0.00",
    };
    const double values[] = {1234, -1234, 0.5, 0};
    // Rows follow formats and columns follow values, so a new format needs its row at the same
    // position.
    const char* expected[][4] = {
        {"1234.00", "-1234.00", "0.50", "0.00"},
        {"1,234.00", "(1,234.00)", "0.50", "0.00"},
        {"1,234.00", "-1,234.00", "0.50", "Zero"},
        {"1.234E+03", "-1.234E+03", "5.000E-01", "0.000E+00"},
        {"1,234.000000", "-1,234.000000", "0.500000", "0.000000"},
        {"1,234.00", "-1,234.00", "0.50", "0.00"},
    };
    // The bounds 6 and 4 are the table's dimensions written out; change them along with the
    // arrays, or new entries go untested.
    for (int f = 0; f < 6; ++f) {
        for (int v = 0; v < 4; ++v) {
            EXPECT_EQ(FormatFloat(formats[f], values[v]), expected[f][v])
                << formats[f] << " with " << values[v];
        }
    }
    // Two integer placeholders take seven digits: the first writes 123456 and the second the 7,
    // with commas placed by digit count.
    EXPECT_EQ(FormatFloat("0,0.0", 1234567), "1,234,567.0");
    EXPECT_EQ(FormatFloat("00.0;(0.00)", -1.123), "(1.12)");
}

TEST(FormatFloat, OptionalAndForcedDigits) {
    // For "#.##" with 0 there is no forced digit, so the integer part, the decimals and the point
    // vanish and the text is empty. In ".5" the same rule drops the integer zero.
    ExpectFormats({
        {"#.##", 1234, "1234"},
        {"#.##", 0.5, ".5"},
        {"#.##", 0, ""},
        {"#.##", 1.999, "2"},
        {"#", 0, ""},
        {"#", 12, "12"},
        {"000", 7, "007"},
        {"000", 12345, "12345"},
        {"#0.0", 0.5, "0.5"},
        {"0#.0", 5, "05.0"},  // the leftmost 0 forces every digit after it
        {"0.0#", 1.5, "1.5"},
        {"0.0#", 1.25, "1.25"},
        {"0.0#", 1.256, "1.26"},
        {"0.#0", 1.5, "1.50"},  // the rightmost 0 forces every digit before it
        {".00", 1234.5, "1234.50"},
        {".00", 0.5, ".50"},
        {"#.00", 0.5, ".50"},
        {"0", 1e20, "100000000000000000000"},
        {"0", 123456789012345678.0, "123456789012346000"},  // 15 significant digits
        {"0.00000000000000000", 0.1 + 0.2, "0.30000000000000000"},
    });
}

TEST(FormatFloat, RoundsHalfAwayFromZeroOnTheDecimalValue) {
    // The digits come from the shortest decimal text, so 2.675 is "2675" and its last 5 rounds up.
    // In 9.995 the carry runs through the nines and adds an integer digit.
    ExpectFormats({
        {"0.00", 0.005, "0.01"},
        {"0.00", 0.004, "0.00"},
        {"0.00", 2.675, "2.68"},  // 2.67499999... in binary
        {"0.00", -2.675, "-2.68"},
        {"0.00", 1.005, "1.01"},
        {"0.00", 0.125, "0.13"},
        {"0.00", 9.995, "10.00"},
        {"0", 2.5, "3"},
        {"0", -2.5, "-3"},
        {"0", 0.4, "0"},
        {"#,##0", 999.5, "1,000"},
        {"0.00", -0.001, "-0.00"},  // one section: the sign stays although the digits are zero
        {"0", -0.4, "-0"},
        {"0.00", -0.0, "0.00"},
    });
}

TEST(FormatFloat, ThousandsGrouping) {
    // A comma in the format just switches grouping on. In "#,#,#,0" the commas stand after each
    // placeholder, yet 12345 still comes out as 12,345.
    ExpectFormats({
        {"#,##0", 0, "0"},
        {"#,##0", 123, "123"},
        {"#,##0", 1000, "1,000"},
        {"#,##0", 100000, "100,000"},
        {"#,##0", 1234567, "1,234,567"},
        {"#,##0", -1234567890, "-1,234,567,890"},
        {"0.00,", 1234, "1,234.00"},  // a comma after the point counts too
        {",#", 1234567, "1,234,567"},
        {"#,##0.00", 0.5, "0.50"},
        {"#,#,#,0", 12345, "12,345"},
    });
}

TEST(FormatFloat, LiteralsAndQuotedText) {
    // Literals keep their position among the placeholders, so "00-00" splits 1234 into 12-34. An
    // automatic minus goes before the whole section, giving -abc5 and not abc-5.
    ExpectFormats({
        {"\"$\"#,##0.00", 1234.5, "$1,234.50"},
        {"0.00\" USD\"", 1.5, "1.50 USD"},
        {"'a;b' 0", 5, "a;b 5"},  // a quoted ';' does not split sections
        {"'0.#,' 0", 5, "0.#, 5"},
        {"0 %", 5, "5 %"},
        {"abc0", -5, "-abc5"},
        {"00-00", 1234, "12-34"},
        {"0x", 3, "3x"},
        {"'unclosed 0", 3, "unclosed 0"},
        {"\"N/A\"", 3, "N/A"},
    });
}

TEST(FormatFloat, ScientificNotation) {
    // The digits shown equal the number of placeholders, with the exponent making up the rest.
    // 9.999 with three of them rounds to "1" with exp 2, and the exponent 1 gives 1.00E+01.
    ExpectFormats({
        {"0.00E+00", 1234, "1.23E+03"},
        {"0.00E-00", 1234, "1.23E03"},
        {"0.00E-00", 0.00123, "1.23E-03"},
        {"0.00E+00", -0.000123, "-1.23E-04"},
        {"0.00e+0", 1234, "1.23e+3"},
        {"0.00e-0", 1234, "1.23e3"},
        {"0.00E+0000", 1234, "1.23E+0003"},
        {"0.00E+", 1234, "1.23E+3"},
        {"0.00E+00", 1e300, "1.00E+300"},
        {"0.00E+00", 9.999, "1.00E+01"},  // rounding carries into the exponent
        {"00.00E+00", 1234, "12.34E+02"},
        {"0E+0", 5, "5E+0"},
        {"#.##E+00", 1200, "1.2E+03"},
        {"0.00E+00 \"x\"", 1234, "1.23E+03 x"},
        {"0.00E+00;(0.00E+00)", -1234, "(1.23E+03)"},
        {"0.0E", 1234, "1234.0E"},  // without a sign E is a literal
    });
}

TEST(FormatFloat, SectionChoice) {
    // The sign picks the section before rounding, so -0.4 under "0;(0)" gives (0). The zero
    // section is picked after rounding, so 0.001 at two decimals takes it and 0.005 does not.
    ExpectFormats({
        {"0;(0)", 5, "5"},
        {"0;(0)", -5, "(5)"},
        {"0;(0)", 0, "0"},
        {"0;(0)", -0.4, "(0)"},
        {"0.00;-0.00;\"zero\"", 0, "zero"},
        {"0.00;-0.00;\"zero\"", 0.001, "zero"},  // shows as zero at two decimals
        {"0.00;-0.00;\"zero\"", -0.001, "zero"},
        {"0.00;-0.00;\"zero\"", 0.005, "0.01"},
        {"0.00;(0.00);", 0, "0.00"},  // an empty zero section falls back to the first
        {"0.00;;", -2, "-2.00"},
        {"0;(0);z;w", 0, "z"},  // a fourth section is ignored
        {"0;(0);z;w", -1, "(1)"},
        {"'a;b';'c;d'", -1, "c;d"},
    });
}

TEST(FormatFloat, EmptyFormatAndSpecialValues) {
    // An empty format falls back to the general form of FloatToStr, which is why 1e20 shows an
    // exponent here but is written out in full under "0".
    EXPECT_EQ(FormatFloat("", 0.1 + 0.2), "0.3");
    EXPECT_EQ(FormatFloat("", 1e20), "1E20");
    EXPECT_EQ(FormatFloat("0.00", kNaN), "NAN");
    EXPECT_EQ(FormatFloat("0.00", kInf), "INF");
    EXPECT_EQ(FormatFloat("0.00", -kInf), "-INF");
}

TEST(FloatToStr, GeneralForm) {
    // The rows sit on both sides of each switch: 999999999999999 has 15 integer digits and stays
    // fixed while 1e15 has 16 and does not, and 0.00001 stays fixed while 0.000009 becomes 9E-6.
    // 9.999999999999999 has 16 digits and so rounds up to 10.
    const std::pair<double, const char*> cases[] = {
        {0, "0"},
        {-0.0, "0"},
        {1, "1"},
        {100, "100"},
        {2000, "2000"},
        {0.5, "0.5"},
        {-12.25, "-12.25"},
        {0.1 + 0.2, "0.3"},
        {1234567.5, "1234567.5"},
        {1.0 / 3, "0.333333333333333"},
        {2.0 / 3, "0.666666666666667"},
        {123456789.123456789, "123456789.123457"},
        {9.999999999999999, "10"},
        {999999999999999.0, "999999999999999"},
        {1e15, "1E15"},
        {1e20, "1E20"},
        {1.5e20, "1.5E20"},
        {-1.5e20, "-1.5E20"},
        {123456789012345678.0, "1.23456789012346E17"},
        {0.0001, "0.0001"},
        {0.00012345, "0.00012345"},
        {0.00001, "0.00001"},  // fixed down to 0.00001
        {-0.000012345, "-0.000012345"},
        {0.000009, "9E-6"},
        {0.0000099999, "9.9999E-6"},
        {1e-6, "1E-6"},
        {-2.5e-7, "-2.5E-7"},
        {1e-300, "1E-300"},
        {std::numeric_limits<double>::max(), "1.79769313486232E308"},
        {std::numeric_limits<double>::denorm_min(), "5E-324"},  // shortest text that reads back
        {kNaN, "NAN"},
        {kInf, "INF"},
        {-kInf, "-INF"},
    };
    for (const auto& [value, expected] : cases) EXPECT_EQ(FloatToStr(value), expected) << expected;
}

TEST(FloatToStr, TextReadsBackToTheSameFifteenDigits) {
    // Exact equality holds because these values need no more than 15 significant digits. A value
    // such as 0.1 + 0.2 would read back as 0.3, which is another double.
    for (const double v : {3.14159265358979, -0.000123456789012345, 98765.4321, 1e-5, 5e14}) {
        EXPECT_EQ(StrToFloat(FloatToStr(v)), v) << v;
    }
}

TEST(IntToStr, Values) {
    EXPECT_EQ(IntToStr(0), "0");
    EXPECT_EQ(IntToStr(-5), "-5");
    // The lowest value has no positive counterpart in 64 bits, so negating it before printing
    // would overflow.
    EXPECT_EQ(IntToStr(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808");
    EXPECT_EQ(IntToStr(std::numeric_limits<std::int64_t>::max()), "9223372036854775807");
}

TEST(StrToInt, AcceptsOnlyPlainIntegers) {
    // The last row is written as a subtraction because 2147483648 does not fit an int literal.
    // Leading zeros are plain decimal and do not mean octal.
    const std::pair<const char*, int> good[] = {
        {"0", 0},
        {"42", 42},
        {" 42 ", 42},
        {"+5", 5},
        {"-5", -5},
        {"\t7\n", 7},
        {"007", 7},
        {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},
    };
    for (const auto& [text, expected] : good) {
        int out = 0;
        EXPECT_TRUE(TryStrToInt(text, out)) << text;
        EXPECT_EQ(out, expected) << text;
        EXPECT_EQ(StrToInt(text), expected) << text;
    }
    // The last entry is a digit from another script: only ASCII 0 to 9 count. The two ten-digit
    // numbers lie one past either end of int.
    const char* bad[] = {"",     " ",   "+",   "-",   "1,000", "1e3",        "1.0",         "12a", "a12",
                         "0x10", "$10", "--5", "+-5", "5 5",   "2147483648", "-2147483649", "- 5", "١"};
    for (const char* text : bad) {
        // 99 is a marker that must survive, since a failed parse may not write to its output.
        int out = 99;
        EXPECT_FALSE(TryStrToInt(text, out)) << text;
        EXPECT_EQ(out, 99) << text;
        EXPECT_EQ(StrToIntDef(text, -1), -1) << text;
    }
    // Catches by hand instead of using EXPECT_THROW because the message is checked too; it must
    // quote the text as it was given.
    try {
        StrToInt("1,000");
        FAIL() << "no exception";
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), "'1,000' is not a valid integer value");
    }
}

TEST(StrToInt64, FullRangeAndOverflow) {
    std::int64_t out = 0;
    EXPECT_TRUE(TryStrToInt64("9223372036854775807", out));
    EXPECT_EQ(out, std::numeric_limits<std::int64_t>::max());
    EXPECT_TRUE(TryStrToInt64(" -9223372036854775808", out));
    EXPECT_EQ(out, std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(StrToInt64("+2147483648"), 2147483648LL);
    // One past the maximum still has 19 digits, so this is caught by the conversion's range check
    // and not by length.
    EXPECT_FALSE(TryStrToInt64("9223372036854775808", out));
    EXPECT_FALSE(TryStrToInt64("99999999999999999999", out));
    EXPECT_FALSE(TryStrToInt64("1e3", out));
    EXPECT_THROW(StrToInt64("x"), EConvertError);
}

TEST(StrToFloat, AcceptsOnlyPlainNumbers) {
    // Numbers too small for a double are accepted as zero. In "0.000001e-320" the exponent alone
    // would still be representable; together with the zeros after the point it is not.
    const std::pair<const char*, double> good[] = {
        {"0", 0},
        {"1.5", 1.5},
        {".5", 0.5},
        {"5.", 5},
        {"-.5", -0.5},
        {"+2.5E-3", 0.0025},
        {" 3.25 ", 3.25},
        {"1e3", 1000},
        {"1E+3", 1000},
        {"-12", -12},
        {"1E308", 1e308},
        {"1e-400", 0},
        {"0.000001e-320", 0},
        {"000.1", 0.1},
    };
    for (const auto& [text, expected] : good) {
        double out = 0;
        EXPECT_TRUE(TryStrToFloat(text, out)) << text;
        EXPECT_EQ(out, expected) << text;
        EXPECT_EQ(StrToFloat(text), expected) << text;
    }
    // inf and nan are words that from_chars itself would read, so they must be stopped by the scan
    // before it. The long digit string overflows without an exponent, which checks that integer
    // digits count toward the order.
    const char* bad[] = {
        "",
        ".",
        "e3",
        "1e",
        "1e+",
        "1,000.5",
        "1.2.3",
        "inf",
        "nan",
        "0x1p3",
        "1e400",
        "-1e400",
        "1 .5",
        "1.5f",
        "+-1",
        "1e3.5",
        "100000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
        "0000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
        "0000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
        "000000000000000000000000000000000000000000000000000000000000000000000000"};
    for (const char* text : bad) {
        double out = 99;
        EXPECT_FALSE(TryStrToFloat(text, out)) << text;
        EXPECT_EQ(out, 99) << text;
        EXPECT_EQ(StrToFloatDef(text, -1), -1) << text;
    }
    // The comma is no decimal separator here, so 1,5 is refused instead of being read as 1 or 1.5.
    try {
        StrToFloat("1,5");
        FAIL() << "no exception";
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), "'1,5' is not a valid floating point value");
    }
}

TEST(RoundTo, HalfAwayFromZeroOnTheDecimalValue) {
    // Negative decimals round to tens and hundreds: 1250 at -2 is a tie and goes up to 1300, while
    // 49 is below half of 100 and becomes 0. 1e300 has no digits past the second decimal and must
    // return unchanged.
    const struct {
        double value;
        int decimals;
        double expected;
    } cases[] = {
        {2.675, 2, 2.68},      {-2.675, 2, -2.68},  {1.005, 2, 1.01},       {0.125, 2, 0.13}, {9.995, 2, 10},
        {2.5, 0, 3},           {-2.5, 0, -3},       {2.4999, 0, 2},         {0.0049, 2, 0},   {-0.0049, 2, 0},
        {123.456, 5, 123.456}, {0.1 + 0.2, 2, 0.3}, {1234.5678, -2, 1200},  {1250, -2, 1300}, {49, -2, 0},
        {1e300, 2, 1e300},     {0, 3, 0},           {1234.5678, 1, 1234.6},
    };
    for (const auto& c : cases) {
        // Exact comparison works because the result is parsed from decimal text, as the literal
        // is. It treats 0.0 and -0.0 as equal, so the sign of a zero is not checked.
        EXPECT_EQ(RoundTo(c.value, c.decimals), c.expected) << c.value << " at " << c.decimals;
    }
    // NaN never equals itself, so it needs isnan instead of EXPECT_EQ.
    EXPECT_TRUE(std::isnan(RoundTo(kNaN, 2)));
    EXPECT_EQ(RoundTo(kInf, 2), kInf);
}

}  // namespace
