#pragma once
// The functions of the host libraries (kxCommon, kxSkin) as the module looks them up at run time. Both
// sides link the same platform libraries, so the platform's types cross the boundary.
#include "base/StringList.h"
#include "base/Text.h"
#include "base/Variant.h"

class TCustomForm;

// kxCommon: fills keys and labels from a host dictionary; the number of entries, 0 when none or failed.
using TFillDictionaryToItems = int (*)(const String& name, TStringList* keys, TStringList* labels);
// kxCommon: the database's date and time as a day count.
using TGetDatabaseDate = double (*)();
// kxCommon: the expression editor; readOnly "1" or "". Above 0: result holds the new expression.
using TEditExpression = int (*)(const WideString& readOnly, const WideString& params, Variant& result,
                                WideString& error);
// kxSkin: gives a dialog the host's look.
using TSkinDialogForm = void (*)(TCustomForm* form, int flag);

inline constexpr const char* kKxCommonLib = "kxCommon.dll";
inline constexpr const char* kKxSkinLib = "kxSkin.dll";
