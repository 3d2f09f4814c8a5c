/*
 * Exercises the Variant list and the text helpers in one pass, with edge cases such as an empty
 * delimited text, an empty search pattern and an index one past the end.
 */
#include "kx/KxUtils.h"

#include <gtest/gtest.h>

#include "base/Exceptions.h"

namespace {

TEST(KxUtils, ListsArraysAndTexts) {
    TVariantList list;
    list.Add(Variant(3));
    list.Add(Variant("3"));
    list.Add(Variant(1));
    EXPECT_EQ(list.IndexOf(Variant("3")), 1);
    // Removes the number at index 0 and leaves the equal-looking text, so the second attempt finds
    // nothing.
    EXPECT_TRUE(list.Remove(Variant(3)));
    EXPECT_FALSE(list.Remove(Variant(3)));
    doListSort(list, true);
    ASSERT_EQ(list.Count(), 2);
    EXPECT_THROW(list[2], EListError);

    Variant a = StrToArray("a,,b", ',');
    ASSERT_EQ(a.HighBound(), 2);
    // Two delimiters in a row keep an empty item between them.
    EXPECT_EQ(a[1].AsString(), "");
    EXPECT_EQ(StrToArray("", ',').HighBound(), -1);
    EXPECT_EQ(kxStrReplace("a'b'", "'", "''"), "a''b''");
    EXPECT_EQ(kxStrReplace("abc", "", "x"), "abc");
    EXPECT_EQ(IIF(true, "1", "0"), "1");
    // Numeric order puts 2 before 10, and the result is exactly -1.
    EXPECT_EQ(VarCompareValue(Variant(2), Variant(10)), -1);
    // The whole text must be one number: 12a and 1,000 fail although they begin with digits.
    for (auto [text, numeric] : std::vector<std::pair<const char*, bool>>{{"12", true},
                                                                          {" -1.5e3 ", true},
                                                                          {"", false},
                                                                          {"1,000", false},
                                                                          {"0x10", false},
                                                                          {"12a", false}})
        EXPECT_EQ(isNumeric(text), numeric) << text;
}

}  // namespace
