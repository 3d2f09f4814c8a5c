#include "base/Text.h"

#include <iconv.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "base/Exceptions.h"

namespace {

[[noreturn]] void ThrowUtf8(std::size_t offset) {
    throw EConvertError("Invalid UTF-8 sequence at byte offset " + std::to_string(offset));
}

constexpr std::uint64_t kHigh = 0x8080808080808080ULL;

// The end of the run of ASCII bytes starting at i: thirty-two bytes at a time, then a word, then the
// first high bit of that word.
std::size_t AsciiRunEnd(std::string_view text, std::size_t i) {
    const char* p = text.data();
    const std::size_t n = text.size();
    for (; i + 32 <= n; i += 32) {
        std::uint64_t w[4];
        std::memcpy(w, p + i, 32);
        if (((w[0] | w[1] | w[2] | w[3]) & kHigh) != 0) break;
    }
    for (; i + 8 <= n; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, p + i, 8);
        if (const std::uint64_t high = word & kHigh) return i + static_cast<std::size_t>(std::countr_zero(high)) / 8;
    }
    while (i < n && static_cast<unsigned char>(p[i]) < 0x80) ++i;
    return i;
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

// The two-byte area of code page 936 both ways, read from iconv once: lead 81..FE, trail 40..FE without
// 7F. Characters outside it (four-byte sequences) and malformed bytes still go through iconv.
class DoubleByteTable {
  public:
    static const DoubleByteTable& Get() {
        static const DoubleByteTable table;
        return table;
    }
    // By code point below U+10000: the two bytes of its code as they stand in memory (lead first), 0
    // when it has none.
    const std::uint16_t* EncodeTable() const { return encode_.data(); }
    // The character's UTF-8 bytes, first in memory, in the low three bytes of an entry whose top byte
    // counts them; null when the bytes are no two-byte code.
    const std::uint32_t* Decode(unsigned char lead, unsigned char trail) const {
        if (lead < 0x81 || lead > 0xFE || trail < 0x40 || trail > 0xFE || trail == 0x7F) return nullptr;
        const std::uint32_t* entry = &decode_[(lead - 0x81) * kTrails + (trail - 0x40)];
        return *entry != 0 ? entry : nullptr;
    }

  private:
    static constexpr int kTrails = 0xFE - 0x40 + 1;
    DoubleByteTable() : encode_(0x10000, 0), decode_(126 * kTrails, 0) {
        std::string all;
        std::vector<std::uint16_t> codes;
        for (int lead = 0x81; lead <= 0xFE; ++lead) {
            for (int trail = 0x40; trail <= 0xFE; ++trail) {
                if (trail == 0x7F) continue;
                all += static_cast<char>(lead);
                all += static_cast<char>(trail);
                codes.push_back(static_cast<std::uint16_t>(lead << 8 | trail));
            }
        }
        std::string utf8;
        try {
            utf8 = FromGbk().Run(all, [](std::size_t) -> void { throw EConvertError("no table"); });
        } catch (const EConvertError&) {
            return;  // everything goes through iconv
        }
        std::vector<char32_t> points;
        for (std::size_t i = 0; i < utf8.size();) {
            char32_t cp = 0;
            if (!DecodeUtf8(utf8, i, cp)) return;
            points.push_back(cp);
        }
        if (points.size() != codes.size()) return;
        for (std::size_t k = 0; k < codes.size(); ++k) {
            const char32_t cp = points[k];
            if (cp < 0x80 || cp >= 0x10000) continue;
            // Two-byte codes stand for characters from U+0080 to U+FFFF: two or three UTF-8 bytes.
            std::string bytes;
            AppendUtf8(bytes, cp);
            std::uint32_t packed = static_cast<std::uint32_t>(bytes.size()) << 24;
            for (std::size_t b = 0; b < bytes.size(); ++b)
                packed |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[b])) << (8 * b);
            decode_[((codes[k] >> 8) - 0x81) * kTrails + ((codes[k] & 0xFF) - 0x40)] = packed;
            const unsigned char two[2] = {static_cast<unsigned char>(codes[k] >> 8),
                                          static_cast<unsigned char>(codes[k] & 0xFF)};
            std::uint16_t ready;
            std::memcpy(&ready, two, 2);
            if (encode_[cp] == 0) encode_[cp] = ready;
        }
    }
    std::vector<std::uint16_t> encode_;
    std::vector<std::uint32_t> decode_;
};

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
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    char32_t cp;
    for (std::size_t i = AsciiRunEnd(text, 0); i < n;) {
        const unsigned char b0 = s[i];
        if (b0 < 0x80) {
            i = AsciiRunEnd(text, i);
        } else if (b0 >= 0xE1 && b0 <= 0xEF && b0 != 0xED && n - i >= 3 && (s[i + 1] & 0xC0) == 0x80 &&
                   (s[i + 2] & 0xC0) == 0x80) {
            // Most characters of Chinese texts: three bytes of U+1000..U+CFFF or U+E000..U+FFFF, where
            // any two continuation bytes make a valid character.
            i += 3;
        } else if (!DecodeUtf8(text, i, cp)) {
            return false;
        }
    }
    return true;
}

// Both directions widen or narrow runs of ASCII unit by unit without decoding; only the rest is decoded.
WideString Utf8ToUtf16(std::string_view utf8) {
    WideString out;
    out.resize(utf8.size());
    char16_t* w = out.data();
    char32_t cp;
    for (std::size_t i = 0; i < utf8.size();) {
        if (static_cast<unsigned char>(utf8[i]) < 0x80) {
            const std::size_t end = AsciiRunEnd(utf8, i);
            for (; i < end; ++i) *w++ = static_cast<char16_t>(utf8[i]);
            continue;
        }
        if (!DecodeUtf8(utf8, i, cp)) ThrowUtf8(i);
        if (cp < 0x10000) {
            *w++ = static_cast<char16_t>(cp);
        } else {
            cp -= 0x10000;
            *w++ = static_cast<char16_t>(0xD800 | (cp >> 10));
            *w++ = static_cast<char16_t>(0xDC00 | (cp & 0x3FF));
        }
    }
    out.resize(static_cast<std::size_t>(w - out.data()));
    return out;
}

String Utf16ToUtf8(std::u16string_view utf16) {
    String out;
    out.reserve(utf16.size());
    for (std::size_t i = 0; i < utf16.size(); ++i) {
        if (utf16[i] < 0x80) {
            std::size_t end = i;
            while (end < utf16.size() && utf16[end] < 0x80) ++end;
            const std::size_t at = out.size();
            out.resize(at + (end - i));
            for (char* p = out.data() + at; i < end; ++i) *p++ = static_cast<char>(utf16[i]);
            if (i == utf16.size()) break;
        }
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

// ASCII is copied a run at a time and the two-byte area looked up; only the rest (four-byte sequences,
// malformed bytes) goes through iconv, one character at a time, with offsets into the whole text. The
// bytes of a looked-up code are appended from the table itself, not from a copy just made of them.
AnsiString Utf8ToGbk(std::string_view utf8) {
    const std::size_t n = utf8.size();
    std::size_t i = AsciiRunEnd(utf8, 0);
    if (i == n) return AnsiString(utf8);
    const std::uint16_t* encode = DoubleByteTable::Get().EncodeTable();
    const auto* s = reinterpret_cast<const unsigned char*>(utf8.data());
    // A character looked up takes no more bytes in code page 936 than in UTF-8; one through iconv may
    // (U+0080 takes four).
    AnsiString out;
    out.reserve(n);
    out.append(utf8.data(), i);
    while (i < n) {
        if (s[i] < 0x80) {
            const std::size_t end = AsciiRunEnd(utf8, i);
            out.append(utf8.data() + i, end - i);
            i = end;
            continue;
        }
        // Most characters of Chinese texts: three bytes of U+1000..U+CFFF or U+E000..U+FFFF.
        const unsigned char b0 = s[i];
        if (b0 >= 0xE1 && b0 <= 0xEF && b0 != 0xED && n - i >= 3 && (s[i + 1] & 0xC0) == 0x80 &&
            (s[i + 2] & 0xC0) == 0x80) {
            const char32_t cp = (static_cast<char32_t>(b0 & 0x0F) << 12) |
                                (static_cast<char32_t>(s[i + 1] & 0x3F) << 6) | (s[i + 2] & 0x3F);
            if (encode[cp] != 0) {
                out.append(reinterpret_cast<const char*>(encode + cp), 2);
                i += 3;
                continue;
            }
        }
        // Our own check, stricter than iconv's and naming the offset the same way everywhere; iconv
        // then meets only valid characters, every one of which code page 936 (GB18030) can write. (i
        // itself is not handed out by reference, which would keep it in memory.)
        const std::size_t start = i;
        std::size_t next = i;
        char32_t cp = 0;
        if (!DecodeUtf8(utf8, next, cp)) ThrowUtf8(start);
        i = next;
        if (cp < 0x10000 && encode[cp] != 0) {
            out.append(reinterpret_cast<const char*>(encode + cp), 2);
        } else {
            out += ToGbk().Run(utf8.substr(start, i - start), [&](std::size_t at) { ThrowUtf8(start + at); });
        }
    }
    return out;
}

String GbkToUtf8(std::string_view gbk) {
    const std::size_t n = gbk.size();
    std::size_t i = AsciiRunEnd(gbk, 0);
    if (i == n) return String(gbk);
    const DoubleByteTable& table = DoubleByteTable::Get();
    const auto* s = reinterpret_cast<const unsigned char*>(gbk.data());
    // A two-byte code becomes at most three bytes of UTF-8.
    String out;
    out.reserve(n + n / 2 + 4);
    out.append(gbk.data(), i);
    while (i < n) {
        if (s[i] < 0x80) {
            const std::size_t end = AsciiRunEnd(gbk, i);
            out.append(gbk.data() + i, end - i);
            i = end;
            continue;
        }
        if (i + 1 < n) {
            if (const std::uint32_t* utf8 = table.Decode(s[i], s[i + 1])) {
                // Two or three bytes: each length a copy of its own size, which needs no call.
                if (*utf8 >> 24 == 3)
                    out.append(reinterpret_cast<const char*>(utf8), 3);
                else
                    out.append(reinterpret_cast<const char*>(utf8), 2);
                i += 2;
                continue;
            }
        }
        // A four-byte sequence when the second byte is a digit; anything else is malformed and iconv
        // names it.
        std::size_t length = 1;
        if (s[i] >= 0x81 && s[i] <= 0xFE && i + 1 < n) length = s[i + 1] >= 0x30 && s[i + 1] <= 0x39 ? 4 : 2;
        length = std::min(length, n - i);
        const std::size_t start = i;
        out += FromGbk().Run(gbk.substr(start, length), [&](std::size_t at) {
            throw EConvertError("Invalid code page 936 sequence at byte offset " + std::to_string(start + at));
        });
        i += length;
    }
    return out;
}

std::size_t GbkLength(std::string_view utf8) {
    if (AsciiRunEnd(utf8, 0) == utf8.size()) return utf8.size();
    return Utf8ToGbk(utf8).size();
}

String TextHead(std::string_view text, std::size_t maxLines, std::size_t maxBytes) {
    std::size_t end = 0;
    for (std::size_t line = 0; line < maxLines && end < text.size(); ++line) {
        const std::size_t lf = text.find('\n', end);
        end = lf == std::string_view::npos ? text.size() : lf + 1;
    }
    if (end > maxBytes) {
        end = maxBytes;
        while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    }
    return String(text.substr(0, end));
}
