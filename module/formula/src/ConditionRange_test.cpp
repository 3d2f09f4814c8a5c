/*
 * Checks ParseConditionRange with two tables of texts, one that must parse and one that must be
 * refused. Accepted rows are compared with each field of the result, so a row pins down how
 * brackets, markers and numbers are read as well as how a bound's text is normalised. Refused rows
 * check the kind of refusal and that the caller's range survives it. Every row parses into a fresh
 * range, so the rows do not depend on their order.
 */
#include "formula/ConditionRange.h"

#include <gtest/gtest.h>

namespace {

// One accepted text and what it must give. The open flags have no member here because the loop
// derives them from the texts "D" and "X"; an open side carries 0 as its number.
struct Accepted {
    const char* text;
    bool lowerIncluded;
    const char* lower;  // LowerText
    double min;
    const char* upper;  // UpperText
    double max;
    bool upperIncluded;
};

TEST(ConditionRange, AcceptedRangesGiveTheirBoundsAndNormalisedTexts) {
    // For "(2000.50, 3000)" the comma is the ninth character, so the lower bound is the seven
    // characters "2000.50", normalised to "2000.5"; the rest before the bracket, " 3000", is
    // trimmed to "3000".
    const Accepted cases[] = {
        {"(D, 2000)", false, "D", 0, "2000", 2000, false},
        {"[2000, 4000]", true, "2000", 2000, "4000", 4000, true},
        {"(4000, 8000]", false, "4000", 4000, "8000", 8000, true},
        {"(8000, X]", false, "8000", 8000, "X", 0, true},
        {"(8000,X]", false, "8000", 8000, "X", 0, true},
        {"(d, x)", false, "D", 0, "X", 0, false},  // markers in either case
        {"(D, X)", false, "D", 0, "X", 0, false},  // no order check with an open side
        {"(2000.50, 3000)", false, "2000.5", 2000.5, "3000", 3000, false},
        {"(-12.25, +0.5]", false, "-12.25", -12.25, "0.5", 0.5, true},
        {"[-3000, -2000)", true, "-3000", -3000, "-2000", -2000, false},
        {"( .5 , 1. )", false, "0.5", 0.5, "1", 1, false},
        {"(007, 10)", false, "7", 7, "10", 10, false},
        {"(-0, 1)", false, "0", 0, "1", 1, false},
        {" \t\r\n(1, 2)\x01 ", false, "1", 1, "2", 2, false},  // blanks and control characters around
        {"(\t1\t,\t2\t)", false, "1", 1, "2", 2, false},
        {"(2000, 2000]", false, "2000", 2000, "2000", 2000, true},  // equal bounds only in this form
        {"(0.0001, 1)", false, "0.0001", 0.0001, "1", 1, false},
        {"(-0.000001, 0)", false, "-1E-6", -0.000001, "0", 0, false},
        {"(-1E-6, 0)", false, "-1E-6", -0.000001, "0", 0, false},    // a stored range reads back
        {"(0.00001, 1)", false, "0.00001", 0.00001, "1", 1, false},  // fixed form down to 0.00001
        {"(0.000009, 1)", false, "9E-6", 0.000009, "1", 1, false},
        {"(1e3, 2.5E+3)", false, "1000", 1000, "2500", 2500, false},
        {"(123456.123456, X)", false, "123456.123456", 123456.123456, "X", 0, false},  // 13 characters
        {"(D, 1234567890123]", false, "D", 0, "1234567890123", 1234567890123.0, true},
        {"(0.1000000000000001, 1)", false, "0.1", 0.1000000000000001, "1", 1, false},  // 15 digits
    };
    for (const Accepted& c : cases) {
        // All rows share the same assertions, so the text is added to a failure message to tell
        // which row failed.
        SCOPED_TRACE(c.text);
        TConditionRange r;
        // ASSERT ends the whole test at the first refused text, since the comparisons below would
        // only look at default values.
        ASSERT_EQ(ParseConditionRange(c.text, r), TRangeCheck::Ok);
        EXPECT_EQ(r.LowerIncluded, c.lowerIncluded);
        EXPECT_EQ(r.LowerText, c.lower);
        EXPECT_EQ(r.LowerOpen, String(c.lower) == "D");
        // The comparison allows 4 units in the last place. 0.1000000000000001 is about 7 units
        // away from 0.1, so its row also proves that Lower keeps the value as read while LowerText
        // is rounded.
        EXPECT_DOUBLE_EQ(r.Lower, c.min);
        EXPECT_EQ(r.UpperText, c.upper);
        EXPECT_EQ(r.UpperOpen, String(c.upper) == "X");
        EXPECT_DOUBLE_EQ(r.Upper, c.max);
        EXPECT_EQ(r.UpperIncluded, c.upperIncluded);
    }
}

TEST(ConditionRange, RejectedFormsLeaveTheRangeAlone) {
    // In "(1,000, 2000)" the first comma leaves "1" as the lower bound and "000, 2000" as the
    // upper, which is no number. Precision is reported only for ranges that are otherwise valid,
    // because the length is checked last: "-1234567.12345" has 14 characters, one too many.
    const std::pair<String, TRangeCheck> cases[] = {
        {"", TRangeCheck::Syntax},
        {" \t ", TRangeCheck::Syntax},
        {"2000, 3000", TRangeCheck::Syntax},  // no brackets
        {"{2000, 3000)", TRangeCheck::Syntax},
        {"(2000, 3000}", TRangeCheck::Syntax},
        {"(2000, 3000", TRangeCheck::Syntax},
        {"(2000 3000)", TRangeCheck::Syntax},  // no comma
        {"(,2000)", TRangeCheck::Syntax},
        {"(2000,)", TRangeCheck::Syntax},
        {"( , 2000)", TRangeCheck::Syntax},
        {"(2000, )", TRangeCheck::Syntax},
        {"(,)", TRangeCheck::Syntax},
        {"[X, 100)", TRangeCheck::Syntax},  // each marker only on its own side
        {"(100, D)", TRangeCheck::Syntax},
        {"(x, 100)", TRangeCheck::Syntax},
        {"(100, d]", TRangeCheck::Syntax},
        {"(DD, 100)", TRangeCheck::Syntax},
        {"(1,000, 2000)", TRangeCheck::Syntax},  // no grouping: the first comma splits
        {"(1 000, 2000)", TRangeCheck::Syntax},
        {"(1e, 2000)", TRangeCheck::Syntax},
        {"(1e+, 2000)", TRangeCheck::Syntax},
        {"(e3, 2000)", TRangeCheck::Syntax},
        {"(0x10, 20)", TRangeCheck::Syntax},
        {"(--1, 2)", TRangeCheck::Syntax},
        {"(+, 2)", TRangeCheck::Syntax},
        {"(., 2)", TRangeCheck::Syntax},
        {"(1.2.3, 4)", TRangeCheck::Syntax},
        {"(1, 2, 3)", TRangeCheck::Syntax},
        {"(3000, 2000)", TRangeCheck::Syntax},
        {"[2000, 2000)", TRangeCheck::Syntax},
        {"[2000, 2000]", TRangeCheck::Syntax},
        {"(2000, 2000)", TRangeCheck::Syntax},
        {"[3000, 2000]", TRangeCheck::Syntax},
        {"(3000, 2000]", TRangeCheck::Syntax},
        {"(D, 1" + String(400, '0') + ")", TRangeCheck::Syntax},  // beyond a double
        {"(1234567.123456, X)", TRangeCheck::Precision},          // 14 characters
        {"(D, 12345678901234)", TRangeCheck::Precision},
        {"(-1234567.12345, 0)", TRangeCheck::Precision},   // the sign counts
        {"(0.0000123456789, 1)", TRangeCheck::Precision},  // 0.0000123456789: fixed form, 15 characters
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        TConditionRange r;
        // A marker text rather than the empty default, so that clearing the field would be noticed
        // as well as overwriting it.
        r.LowerText = "untouched";
        EXPECT_EQ(ParseConditionRange(text, r), expected);
        EXPECT_EQ(r.LowerText, "untouched");
    }
}

}  // namespace
