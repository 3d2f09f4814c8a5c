// The condition range of an accrual method: any text is accepted or refused without a crash, and an
// accepted range reads back the same from its normalised bounds.
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "formula/ConditionRange.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const String text(reinterpret_cast<const char*>(data), size);
    TConditionRange r;
    if (ParseConditionRange(text, r) != TRangeCheck::Ok) return 0;
    if (r.LowerText.size() > 13 || r.UpperText.size() > 13) std::abort();
    if (!std::isfinite(r.Lower) || !std::isfinite(r.Upper)) std::abort();
    if (r.LowerOpen != (r.LowerText == "D") || r.UpperOpen != (r.UpperText == "X")) std::abort();
    const String again = String(r.LowerIncluded ? "[" : "(") + r.LowerText + ", " + r.UpperText +
                         (r.UpperIncluded ? "]" : ")");
    TConditionRange back;
    if (ParseConditionRange(again, back) != TRangeCheck::Ok) std::abort();
    if (back.LowerText != r.LowerText || back.UpperText != r.UpperText) std::abort();
    return 0;
}
