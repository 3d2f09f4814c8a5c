#pragma once
// The host's date texts: "yyyymmdd" for a date and "yyyymmdd hh:nn:ss" for a date with its time.
#include "base/DateTime.h"
#include "base/Text.h"
#include "base/Variant.h"

String kxDateToStr(TDateTime d);
String kxTimeToStr(TDateTime d);
// Reads yyyymmdd, yyyy-mm-dd and yyyy/mm/dd, each optionally followed by a blank or 'T' and
// hh:nn[:ss]. Anything else raises EConvertError naming the text.
TDateTime kxStrToDateTime(const String& text);
// Null and Empty give 0; texts as kxStrToDateTime; numbers as day counts; dates as they are.
TDateTime kxVarToDateTime(const Variant& v);
