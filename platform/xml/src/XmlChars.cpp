/*
 * Decides which code points, names and texts XML output and input may contain. IsXmlChar works on
 * a decoded code point, while the other two work on UTF-8 bytes and check the encoding first.
 */
#include "XmlChars.h"

#include <string>

namespace xmlchars {

bool IsXmlChar(std::uint32_t cp) {
    if (cp < 0x20) return cp == 0x9 || cp == 0xA || cp == 0xD;
    if (cp >= 0xD800 && cp <= 0xDFFF) return false;
    return cp != 0xFFFE && cp != 0xFFFF && cp <= 0x10FFFF;
}

bool IsXmlName(std::string_view name) {
    if (name.empty() || !IsValidUtf8(name)) return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        // Testing bytes is enough: in valid UTF-8 each byte of a character from U+0080 up is
        // itself at least 0x80.
        const auto c = static_cast<unsigned char>(name[i]);
        const bool start =
            (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':' || c >= 0x80;
        const bool later = (c >= '0' && c <= '9') || c == '.' || c == '-';
        if (!start && (i == 0 || !later)) return false;
    }
    return true;
}

String CheckChars(std::string_view text) {
    if (!IsValidUtf8(text)) return "the text is not valid UTF-8";
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        const bool control = c < 0x20 && c != '\t' && c != '\n' && c != '\r';
        // U+FFFE and U+FFFF are EF BF BE and EF BF BF.
        const bool nonChar = c == 0xEF && i + 2 < text.size() &&
                             static_cast<unsigned char>(text[i + 1]) == 0xBF &&
                             (static_cast<unsigned char>(text[i + 2]) & 0xFE) == 0xBE;
        if (control || nonChar) return "character not allowed in XML at byte offset " + std::to_string(i);
    }
    return String();
}

}  // namespace xmlchars
