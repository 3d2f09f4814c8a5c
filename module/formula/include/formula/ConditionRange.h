#pragma once
// The condition range of an accrual method: "(D, 2000)", "[2000, 4000]", "(4000, 8000]", "(8000, X]".
// "(" and ")" exclude their bound, "[" and "]" include it; "D" as the lower bound and "X" as the upper
// bound (either case) leave that side open. A bound is a decimal number with an optional sign and "."
// as the point (an exponent is read too: normalised texts of tiny values carry one); blanks around the
// bounds and blanks and control characters around the text are ignored.
#include "base/Text.h"

struct TConditionRange {
    bool LowerIncluded = false;
    bool UpperIncluded = false;
    bool LowerOpen = false;  // "D"
    bool UpperOpen = false;  // "X"
    double Lower = 0;        // 0 when open
    double Upper = 0;
    String LowerText;  // "D", or the bound's normalised number text (FloatToStr)
    String UpperText;  // "X", or the bound's normalised number text
};

enum class TRangeCheck {
    Ok,
    Syntax,     // not a range of the form above, or its upper bound does not lie above its lower bound
    Precision,  // a bound's normalised text is longer than 13 characters
};

// Reads text into range (left as it was unless Ok). Equal bounds are accepted only as "(a, a]".
TRangeCheck ParseConditionRange(const String& text, TConditionRange& range);
