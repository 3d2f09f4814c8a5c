#pragma once
// Text types and the conversions at the boundaries. Inside the system every text is UTF-8.
#include <cstddef>
#include <string>
#include <string_view>

using String = std::string;         // UTF-8
using WideString = std::u16string;  // UTF-16, only where an interface names it
using AnsiString = std::string;     // bytes in code page 936 (GB18030, a superset of GBK)

// Each conversion throws EConvertError naming the offset of the first invalid unit; nothing is dropped.
WideString Utf8ToUtf16(std::string_view utf8);
String Utf16ToUtf8(std::u16string_view utf16);
AnsiString Utf8ToGbk(std::string_view utf8);
String GbkToUtf8(std::string_view gbk);
bool IsValidUtf8(std::string_view text);
// Decodes the code point starting at text[i] and advances i past it; false, leaving i as it was, when
// the bytes there are not the shortest encoding of a scalar value (i must be below text.size()).
bool DecodeUtf8(std::string_view text, std::size_t& i, char32_t& cp);
// Appends the UTF-8 encoding of a scalar value.
void AppendUtf8(String& out, char32_t cp);
// Length of a UTF-8 text once written in code page 936, in bytes.
std::size_t GbkLength(std::string_view utf8);
// The text's first lines (each with its line break), at most maxBytes of them, cut at a code point
// boundary; the whole text when it is shorter.
String TextHead(std::string_view text, std::size_t maxLines, std::size_t maxBytes);
