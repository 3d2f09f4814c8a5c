/*
 * Checks the string helpers mostly through tables of inputs and expected results. The cases
 * concentrate on edges: empty strings, out-of-range positions, control codes, and bytes of
 * multi-byte characters that must come through unchanged. Where two functions should agree, such
 * as CompareText and SameText, one table drives both.
 */
#include "base/StrUtils.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

// UTF-8 for the two characters of "Chinese": six bytes.
const String kZhongWen = "\xE4\xB8\xAD\xE6\x96\x87";

TEST(StrUtils, TrimRemovesControlCodesAndBlanksOnly) {
    // The explicit length is needed because the text begins with a NUL, which would otherwise end
    // it at once.
    const String padded = String("\0\t \n", 4) + "a b" + " \r\x1F";
    EXPECT_EQ(Trim(padded), "a b");
    EXPECT_EQ(TrimLeft(padded), "a b \r\x1F");
    EXPECT_EQ(TrimRight(padded), String("\0\t \n", 4) + "a b");
    EXPECT_EQ(Trim("   "), "");
    EXPECT_EQ(Trim(""), "");
    // Bytes of multi-byte characters are above 127 and stay.
    EXPECT_EQ(Trim(" " + kZhongWen + " "), kZhongWen);
    // The literal is split after \x7F because the following a is a hex digit and would be read as
    // part of the escape. Both 0x7F and 0xA0 lie above the blank, so they stay.
    EXPECT_EQ(Trim("\x7F"
                   "a\xA0"),
              "\x7F"
              "a\xA0");
}

TEST(StrUtils, CaseTouchesLatinLettersOnly) {
    // The characters @ [ ` { sit directly next to the letter ranges in ASCII, so a range check
    // that is off by one would alter them.
    EXPECT_EQ(UpperCase("abc xyz 09 [`{@] " + kZhongWen), "ABC XYZ 09 [`{@] " + kZhongWen);
    EXPECT_EQ(LowerCase("ABC XYZ 09 [`{@] \xC3\x89"), "abc xyz 09 [`{@] \xC3\x89");
}

TEST(StrUtils, Comparisons) {
    // The str column is the expected CompareStr result and text the CompareText one. They part
    // where folding moves a letter past a symbol: '[' is 0x5B, below 'a' at 0x61 but above 'A' at
    // 0x41, so "[" against "a" gives -1 and 1.
    const struct {
        const char* a;
        const char* b;
        int str;
        int text;
    } cases[] = {
        {"abc", "abc", 0, 0},      {"abc", "ABC", 1, 0}, {"abc", "abd", -1, -1}, {"ab", "abc", -1, -1},
        {"abc", "ab", 1, 1},       {"", "", 0, 0},       {"", "a", -1, -1},      {"a", "\xE4", -1, -1},
        {"[", "a", -1, 1},         {"[", "A", 1, 1},     {"a_b", "AB", 1, 1},    {"a_b", "ac", -1, 1},
        {"Zebra", "apple", -1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(String(c.a) + " | " + c.b);
        EXPECT_EQ(CompareStr(c.a, c.b), c.str);
        EXPECT_EQ(CompareText(c.a, c.b), c.text);
        // SameText folds to lower case and CompareText to upper case, so this checks that they
        // agree on equality.
        EXPECT_EQ(SameText(c.a, c.b), c.text == 0);
    }
}

TEST(StrUtils, PosIsOneBasedOnBytes) {
    EXPECT_EQ(Pos("b", "abcb"), 2);
    EXPECT_EQ(Pos("abc", "abc"), 1);
    EXPECT_EQ(Pos("x", "abc"), 0);
    EXPECT_EQ(Pos("", "abc"), 0);
    EXPECT_EQ(Pos("abcd", "abc"), 0);
    EXPECT_EQ(Pos("B", "abc"), 0);
    // The two characters take six bytes, so x is at byte 7 rather than at character 3.
    EXPECT_EQ(Pos("x", kZhongWen + "x"), 7);
}

TEST(StrUtils, TextTestsIgnoreCase) {
    EXPECT_TRUE(ContainsText("Hello World", "o w"));
    EXPECT_FALSE(ContainsText("Hello", "xyz"));
    // An empty search text is not contained in anything, yet below it is accepted as a prefix and
    // as a suffix.
    EXPECT_FALSE(ContainsText("Hello", ""));
    EXPECT_TRUE(StartsText("he", "Hello"));
    EXPECT_TRUE(StartsText("", "Hello"));
    EXPECT_FALSE(StartsText("Hello!", "Hello"));
    EXPECT_FALSE(StartsText("el", "Hello"));
    EXPECT_TRUE(EndsText("LLO", "Hello"));
    EXPECT_TRUE(EndsText("", "Hello"));
    EXPECT_FALSE(EndsText("xHello", "Hello"));
    EXPECT_FALSE(EndsText("ell", "Hello"));
    EXPECT_TRUE(EndsText(kZhongWen, "A" + kZhongWen));
}

TEST(StrUtils, CopyClamps) {
    // The extreme ints check that neither the index subtraction nor start plus count overflows; a
    // count past the end takes what is left.
    const struct {
        int index, count;
        const char* expected;
    } cases[] = {
        {1, 3, "abc"},     {2, 2, "bc"},           {0, 2, "ab"},
        {-5, 2, "ab"},     {4, 100, "def"},        {6, 1, "f"},
        {7, 1, ""},        {100, 1, ""},           {1, 0, ""},
        {1, -1, ""},       {1, INT_MAX, "abcdef"}, {INT_MAX, INT_MAX, ""},
        {INT_MIN, 1, "a"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Copy("abcdef", c.index, c.count), c.expected) << c.index << ", " << c.count;
    }
    EXPECT_EQ(Copy("", 1, 1), "");
    // Bytes 4 to 6 are exactly the second character; a different index or count would cut a
    // character apart.
    EXPECT_EQ(Copy(kZhongWen, 4, 3), "\xE6\x96\x87");
}

TEST(StrUtils, Replacing) {
    // Without rfReplaceAll only the first match changes, and with rfIgnoreCase alone that is the
    // first match in any case, so "Foo" is the one replaced.
    const struct {
        const char* s;
        const char* from;
        const char* to;
        TReplaceFlags flags;
        const char* expected;
    } cases[] = {
        {"a-b-c", "-", "+", 0, "a+b-c"},
        {"a-b-c", "-", "+", rfReplaceAll, "a+b+c"},
        {"a-b-c", "-", "", rfReplaceAll, "abc"},
        {"aaaa", "aa", "b", rfReplaceAll, "bb"},     // no overlapping matches
        {"aaa", "a", "aa", rfReplaceAll, "aaaaaa"},  // replacements are not searched again
        {"Foo foo FOO", "foo", "x", rfReplaceAll, "Foo x FOO"},
        {"Foo foo FOO", "foo", "x", rfReplaceAll | rfIgnoreCase, "x x x"},
        {"Foo foo FOO", "FOO", "x", rfIgnoreCase, "x foo FOO"},
        {"abc", "", "x", rfReplaceAll, "abc"},
        {"", "a", "x", rfReplaceAll, ""},
        {"abc", "abcd", "x", rfReplaceAll, "abc"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(StringReplace(c.s, c.from, c.to, c.flags), c.expected) << c.s << " " << c.from;
    }
    EXPECT_EQ(ReplaceAll("x.y.z", ".", "::"), "x::y::z");
    // The existing FROM matches too and is replaced by itself; only the last word visibly changes.
    EXPECT_EQ(ReplaceAllText("Select * FROM t from", "from", "FROM"), "Select * FROM t FROM");
}

TEST(StrUtils, ReplaceAllIsLinearOnLongTexts) {
    // A quadratic rebuild would take minutes here under the sanitizers.
    String s;
    for (int i = 0; i < 200000; ++i) s += "ab,";
    const String out = ReplaceAll(s, ",", ";;");
    // Each of the 200000 commas becomes two bytes, so the 600000 bytes grow to 800000.
    ASSERT_EQ(out.size(), s.size() + 200000);
    EXPECT_EQ(out.substr(0, 8), "ab;;ab;;");
    EXPECT_EQ(Pos(",", out), 0);
}

TEST(StrUtils, SplitKeepsEmptyItems) {
    // An item is expected on both sides of every delimiter, even at the ends; only the empty
    // string has no items.
    const struct {
        const char* s;
        std::vector<String> items;
    } cases[] = {
        {"a,b,c", {"a", "b", "c"}},
        {"a,,b", {"a", "", "b"}},
        {"a,", {"a", ""}},
        {",a", {"", "a"}},
        {",", {"", ""}},
        {"abc", {"abc"}},
        {"", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(SplitString(c.s, ','), c.items) << c.s;
    EXPECT_EQ(SplitString("a;b,c", ';'), (std::vector<String>{"a", "b,c"}));
}

TEST(StrUtils, QuotedStrDoublesTheQuote) {
    EXPECT_EQ(QuotedStr("it's"), "'it''s'");
    EXPECT_EQ(QuotedStr(""), "''");
    // Two quotes double to four, and the enclosing pair makes six.
    EXPECT_EQ(QuotedStr("''"), "''''''");
    EXPECT_EQ(QuotedStr("say \"hi\"", '"'), "\"say \"\"hi\"\"\"");
    // Only the chosen quote character is doubled, so the apostrophe stays single here.
    EXPECT_EQ(QuotedStr("it's", '"'), "\"it's\"");
}

}  // namespace
