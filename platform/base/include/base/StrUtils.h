#pragma once
// String helpers. Positions are 1-based byte offsets into the UTF-8 text; case rules touch Latin
// letters a-z only.
#include <cstddef>
#include <vector>

#include "base/Text.h"

String Trim(const String& s);       // removes characters with codes 0 to 32 at both ends
String TrimLeft(const String& s);
String TrimRight(const String& s);
String UpperCase(const String& s);
String LowerCase(const String& s);
int CompareStr(const String& a, const String& b);   // <0, 0, >0 by bytes
int CompareText(const String& a, const String& b);  // as CompareStr, Latin letters without case
bool SameText(const String& a, const String& b);
int Pos(const String& sub, const String& s);        // 1-based, 0 when absent or sub is empty
bool ContainsText(const String& s, const String& sub);
bool StartsText(const String& prefix, const String& s);
bool EndsText(const String& suffix, const String& s);
String Copy(const String& s, int index, int count);  // 1-based; clamps like the original

enum TReplaceFlag : unsigned { rfReplaceAll = 1, rfIgnoreCase = 2 };
using TReplaceFlags = unsigned;
String StringReplace(const String& s, const String& oldPattern, const String& newPattern, TReplaceFlags flags);
String ReplaceAll(const String& s, const String& oldPattern, const String& newPattern);
String ReplaceAllText(const String& s, const String& oldPattern, const String& newPattern);  // no case
std::vector<String> SplitString(const String& s, char delimiter);  // plain split, empty items kept
String QuotedStr(const String& s, char quote = '\'');  // 'it''s'
