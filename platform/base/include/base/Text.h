#pragma once
// Text types and the conversions at the boundaries. Inside the system every text is UTF-8.
#include <cstddef>
#include <string>
#include <string_view>

using String = std::string;           // UTF-8
using WideString = std::u16string;    // UTF-16, only where an interface names it
using AnsiString = std::string;       // bytes in code page 936 (GB18030, a superset of GBK)

// Each conversion throws EConvertError naming the offset of the first invalid unit; nothing is dropped.
WideString Utf8ToUtf16(std::string_view utf8);
String Utf16ToUtf8(std::u16string_view utf16);
AnsiString Utf8ToGbk(std::string_view utf8);
String GbkToUtf8(std::string_view gbk);
bool IsValidUtf8(std::string_view text);
// Length of a UTF-8 text once written in code page 936, in bytes.
std::size_t GbkLength(std::string_view utf8);
