#pragma once
// Character rules of XML 1.0 shared by the document and template code.
#include <cstdint>
#include <string_view>

#include "base/Text.h"

namespace xmlchars {

// TAB, LF, CR and the code points from U+0020 up, without surrogates, U+FFFE and U+FFFF.
bool IsXmlChar(std::uint32_t cp);
// Letters, digits and . - _ : with anything from U+0080 up; not starting with a digit, '.' or '-'.
bool IsXmlName(std::string_view name);
// Empty when text is valid UTF-8 holding only XML characters, else the reason with the byte offset.
String CheckChars(std::string_view text);

}  // namespace xmlchars
