#pragma once
#include <string_view>
// String helpers. Positions are 1-based byte offsets into the UTF-8 text; case rules touch Latin
// letters a-z only.
#include <cstddef>
#include <vector>

#include "base/Text.h"

String Trim(const String& s);                   // removes characters with codes 0 to 32 at both ends
std::string_view TrimView(std::string_view s);  // the same without a copy
String TrimLeft(const String& s);
String TrimRight(const String& s);
String UpperCase(const String& s);
String LowerCase(const String& s);
int CompareStr(const String& a, const String& b);   // <0, 0, >0 by bytes
int CompareText(const String& a, const String& b);  // as CompareStr, Latin letters without case
bool SameText(const String& a, const String& b);
int Pos(const String& sub, const String& s);             // 1-based, 0 when absent or sub is empty
bool ContainsText(const String& s, const String& sub);   // false for an empty sub, as Pos
bool StartsText(const String& prefix, const String& s);  // true for an empty prefix
bool EndsText(const String& suffix, const String& s);
// 1-based; an index below 1 counts as 1, a count past the end takes the rest, count <= 0 gives "".
String Copy(const String& s, int index, int count);

enum TReplaceFlag : unsigned { rfReplaceAll = 1, rfIgnoreCase = 2 };
using TReplaceFlags = unsigned;
String StringReplace(const String& s, const String& oldPattern, const String& newPattern,
                     TReplaceFlags flags);
String ReplaceAll(const String& s, const String& oldPattern, const String& newPattern);
String ReplaceAllText(const String& s, const String& oldPattern, const String& newPattern);  // no case
// Plain split, empty items kept ("a,,b" gives 3 items, "a," 2); an empty text gives no item.
std::vector<String> SplitString(const String& s, char delimiter);
String QuotedStr(const String& s, char quote = '\'');  // 'it''s'
