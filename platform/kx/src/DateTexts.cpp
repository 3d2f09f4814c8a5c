/*
 * Writes dates as compact text and reads them back from text or variants, throwing EConvertError
 * on text that is no date.
 */
#include "kx/DateTexts.h"

#include "base/Exceptions.h"

String kxDateToStr(TDateTime d) {
    return FormatDateTime("yyyymmdd", d);
}

String kxTimeToStr(TDateTime d) {
    return FormatDateTime("yyyymmdd hh:nn:ss", d);
}

TDateTime kxStrToDateTime(const String& text) {
    TDateTime d;
    if (!TryStrToDateTime(text, d)) throw EConvertError("'" + text + "' 不是有效的日期");
    return d;
}

TDateTime kxVarToDateTime(const Variant& v) {
    // Null gives the zero date, but empty text throws.
    if (v.IsNull() || v.IsEmpty()) return TDateTime(0);
    if (v.IsText()) return kxStrToDateTime(v.AsString());
    return v.AsDateTime();
}
