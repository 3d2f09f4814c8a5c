#include "base/Text.h"

#include <iconv.h>

#include <cerrno>
#include <string>

#include "base/Exceptions.h"

namespace {

[[noreturn]] void ThrowUtf8(std::size_t offset) {
    throw EConvertError("Invalid UTF-8 sequence at byte offset " + std::to_string(offset));
}

void CheckUtf8(std::string_view text) {
    char32_t cp;
    for (std::size_t i = 0; i < text.size();) {
        if (!DecodeUtf8(text, i, cp)) ThrowUtf8(i);
    }
}

bool IsAscii(std::string_view text) {
    for (char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    }
    return true;
}

// One iconv descriptor per direction and thread, opened on first use and reset before each call.
class Converter {
  public:
    Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {
        if (cd_ == reinterpret_cast<iconv_t>(-1)) {
            throw EConvertError(std::string("Conversion from ") + from + " to " + to + " is not available");
        }
    }
    ~Converter() { iconv_close(cd_); }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    // Converts the whole input; on an invalid or incomplete sequence calls onError with its offset.
    template <typename OnError>
    std::string Run(std::string_view in, OnError onError) {
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        std::string out(in.size() + 16, '\0');
        char* src = const_cast<char*>(in.data());
        std::size_t srcLeft = in.size();
        std::size_t used = 0;
        for (;;) {
            char* dst = out.data() + used;
            std::size_t dstLeft = out.size() - used;
            const std::size_t rc = srcLeft == 0 ? iconv(cd_, nullptr, nullptr, &dst, &dstLeft)
                                                : iconv(cd_, &src, &srcLeft, &dst, &dstLeft);
            used = out.size() - dstLeft;
            if (rc != static_cast<std::size_t>(-1)) {
                if (srcLeft == 0) break;
                continue;
            }
            if (errno == E2BIG) {
                out.resize(out.size() * 2);
                continue;
            }
            onError(static_cast<std::size_t>(src - in.data()));
        }
        out.resize(used);
        return out;
    }

  private:
    iconv_t cd_;
};

Converter& ToGbk() {
    thread_local Converter c("GB18030", "UTF-8");
    return c;
}

Converter& FromGbk() {
    thread_local Converter c("UTF-8", "GB18030");
    return c;
}

}  // namespace

bool DecodeUtf8(std::string_view text, std::size_t& i, char32_t& cp) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char b0 = byte(i);
    if (b0 < 0x80) {
        cp = b0;
        ++i;
        return true;
    }
    std::size_t len;
    unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        len = 2;
        cp = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        len = 3;
        cp = b0 & 0x0F;
        if (b0 == 0xE0) lo = 0xA0;  // overlong below U+0800
        if (b0 == 0xED) hi = 0x9F;  // surrogates U+D800..U+DFFF
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        len = 4;
        cp = b0 & 0x07;
        if (b0 == 0xF0) lo = 0x90;  // overlong below U+10000
        if (b0 == 0xF4) hi = 0x8F;  // beyond U+10FFFF
    } else {
        return false;
    }
    if (text.size() - i < len) return false;
    for (std::size_t k = 1; k < len; ++k) {
        const unsigned char b = byte(i + k);
        if (k == 1 ? (b < lo || b > hi) : (b < 0x80 || b > 0xBF)) return false;
        cp = (cp << 6) | (b & 0x3F);
    }
    i += len;
    return true;
}

void AppendUtf8(String& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

bool IsValidUtf8(std::string_view text) {
    char32_t cp;
    for (std::size_t i = 0; i < text.size();) {
        if (!DecodeUtf8(text, i, cp)) return false;
    }
    return true;
}

WideString Utf8ToUtf16(std::string_view utf8) {
    WideString out;
    out.reserve(utf8.size());
    char32_t cp;
    for (std::size_t i = 0; i < utf8.size();) {
        if (!DecodeUtf8(utf8, i, cp)) ThrowUtf8(i);
        if (cp < 0x10000) {
            out += static_cast<char16_t>(cp);
        } else {
            cp -= 0x10000;
            out += static_cast<char16_t>(0xD800 | (cp >> 10));
            out += static_cast<char16_t>(0xDC00 | (cp & 0x3FF));
        }
    }
    return out;
}

String Utf16ToUtf8(std::u16string_view utf16) {
    String out;
    out.reserve(utf16.size());
    for (std::size_t i = 0; i < utf16.size(); ++i) {
        const char16_t u = utf16[i];
        char32_t cp = u;
        if (u >= 0xD800 && u <= 0xDFFF) {
            const bool paired =
                u <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 && utf16[i + 1] <= 0xDFFF;
            if (!paired) {
                throw EConvertError("Unpaired UTF-16 surrogate at unit offset " + std::to_string(i));
            }
            cp = 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
            ++i;
        }
        AppendUtf8(out, cp);
    }
    return out;
}

AnsiString Utf8ToGbk(std::string_view utf8) {
    if (IsAscii(utf8)) return AnsiString(utf8);
    // Our own check first: it is stricter than iconv's and names the offset the same way everywhere.
    CheckUtf8(utf8);
    return ToGbk().Run(utf8, [](std::size_t offset) { ThrowUtf8(offset); });
}

String GbkToUtf8(std::string_view gbk) {
    if (IsAscii(gbk)) return String(gbk);
    return FromGbk().Run(gbk, [](std::size_t offset) {
        throw EConvertError("Invalid code page 936 sequence at byte offset " + std::to_string(offset));
    });
}

std::size_t GbkLength(std::string_view utf8) {
    if (IsAscii(utf8)) return utf8.size();
    return Utf8ToGbk(utf8).size();
}
