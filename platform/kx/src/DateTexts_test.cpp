/*
 * Tests the written date forms, the accepted input forms and the errors for text that is no date.
 */
#include "kx/DateTexts.h"

#include <gtest/gtest.h>

#include "base/Exceptions.h"

namespace {

TEST(DateTexts, WritesEightDigitsAndReadsTheHostForms) {
    EXPECT_EQ(kxDateToStr(EncodeDateTime(2024, 2, 29, 14, 30, 0)), "20240229");
    EXPECT_EQ(kxTimeToStr(EncodeDateTime(2024, 2, 29, 14, 30, 5)), "20240229 14:30:05");
    const std::pair<const char*, TDateTime> good[] = {
        {"20240229", EncodeDate(2024, 2, 29)},
        {"2024-02-29", EncodeDate(2024, 2, 29)},
        {"20240229 08:05", EncodeDateTime(2024, 2, 29, 8, 5, 0)},
        {"2024-02-29 08:05:09", EncodeDateTime(2024, 2, 29, 8, 5, 9)},
    };
    for (auto [text, want] : good) EXPECT_EQ(kxStrToDateTime(text), want) << text;
    // 2023 has no 29 February, and "2024022" is one digit short; both must throw, not be adjusted
    // to a nearby date.
    for (const char* bad : {"", "20230229", "2024-2-29x", "29.02.2024", "2024022"})
        EXPECT_THROW(kxStrToDateTime(bad), EConvertError) << bad;
    // Null is a missing date and gives zero, unlike the empty text above.
    EXPECT_EQ(kxVarToDateTime(Variant::Null()), TDateTime(0));
    EXPECT_EQ(kxVarToDateTime(Variant("20240301")), EncodeDate(2024, 3, 1));
    EXPECT_THROW(kxVarToDateTime(Variant("soon")), EConvertError);
}

}  // namespace
