#include "base/Text.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "base/Exceptions.h"

namespace {

// Runs f and returns the EConvertError message it throws, or "" when it does not throw.
template <typename F>
std::string ErrorOf(F f) {
    try {
        f();
    } catch (const EConvertError& e) {
        return e.Message();
    }
    return "";
}

struct UnicodeCase {
    const char* utf8;
    std::u16string utf16;
};

TEST(Utf, RoundTripsEveryEncodingLength) {
    const UnicodeCase cases[] = {
        {"", u""},
        {"abc", u"abc"},
        {"\x7F", u"\u007F"},
        {"\xC2\x80", u"\u0080"},
        {"\xDF\xBF", u"\u07FF"},
        {"\xE0\xA0\x80", u"\u0800"},
        {"\xE4\xB8\xAD\xE6\x96\x87", u"\u4E2D\u6587"},
        {"\xED\x9F\xBF", u"\uD7FF"},
        {"\xEE\x80\x80", u"\uE000"},
        {"\xEF\xBF\xBF", u"\uFFFF"},
        {"\xF0\x90\x80\x80", {0xD800, 0xDC00}},
        {"a\xF0\x9F\x98\x80z", {u'a', 0xD83D, 0xDE00, u'z'}},
        {"ab\xE4\xB8\xAD" "cd\xC2\x80" "e", u"ab\u4E2Dcd\u0080e"},
        {"\xF4\x8F\xBF\xBF", {0xDBFF, 0xDFFF}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.utf8);
        EXPECT_TRUE(IsValidUtf8(c.utf8));
        EXPECT_EQ(Utf8ToUtf16(c.utf8), c.utf16);
        EXPECT_EQ(Utf16ToUtf8(c.utf16), c.utf8);
    }
    // An embedded NUL is an ordinary character.
    const std::string withNul("a\0b", 3);
    EXPECT_EQ(Utf16ToUtf8(Utf8ToUtf16(withNul)), withNul);
}

struct BadUtf8 {
    std::string bytes;
    std::size_t offset;
    const char* why;
};

TEST(Utf, RejectsMalformedUtf8AtItsOffset) {
    const BadUtf8 cases[] = {
        {"ab\xC0\x80", 2, "overlong NUL"},
        {"ab\xC1\xBF", 2, "overlong two-byte"},
        {"ab\xE0\x9F\xBF", 2, "overlong three-byte"},
        {"ab\xF0\x8F\xBF\xBF", 2, "overlong four-byte"},
        {"ab\xED\xA0\x80", 2, "high surrogate"},
        {"ab\xED\xBF\xBF", 2, "low surrogate"},
        {"ab\xF4\x90\x80\x80", 2, "beyond U+10FFFF"},
        {"ab\xF5\x80\x80\x80", 2, "lead byte F5"},
        {"ab\xFF", 2, "byte FF"},
        {"ab\x80", 2, "stray continuation"},
        {"ab\xE4\xB8", 2, "truncated at the end"},
        {"ab\xE4\x41\x41", 2, "ASCII where a continuation belongs"},
        {"ab\xE4\xB8\xC0", 2, "a lead byte where the last continuation belongs"},
        {"\xE4\xB8\xAD\xE4\xB8", 3, "after a valid character"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_FALSE(IsValidUtf8(c.bytes));
        const std::string expected = "offset " + std::to_string(c.offset);
        EXPECT_NE(ErrorOf([&] { Utf8ToUtf16(c.bytes); }).find(expected), std::string::npos);
        EXPECT_NE(ErrorOf([&] { Utf8ToGbk(c.bytes); }).find(expected), std::string::npos);
        EXPECT_THROW(GbkLength(c.bytes), EConvertError);
    }
}

TEST(Utf, RejectsUnpairedSurrogatesAtTheirOffset) {
    const std::pair<std::u16string, std::size_t> cases[] = {
        {{u'a', 0xD800}, 1},          // high at the end
        {{u'a', 0xD800, u'b'}, 1},    // high followed by a non-surrogate
        {{u'a', 0xD800, 0xD800}, 1},  // high followed by high
        {{u'a', u'b', 0xDC00}, 2},    // low alone
        {{0xD83D, 0xDE00, 0xDE00}, 2},
    };
    for (const auto& [units, offset] : cases) {
        SCOPED_TRACE(offset);
        const std::string message = ErrorOf([&] { Utf16ToUtf8(units); });
        EXPECT_NE(message.find("offset " + std::to_string(offset)), std::string::npos) << message;
    }
}

TEST(Gbk, ConvertsCommonAndNonGbkCharacters) {
    const std::pair<std::string, std::string> cases[] = {
        {"abc", "abc"},
        {"\xE4\xB8\xAD\xE6\x96\x87", "\xD6\xD0\xCE\xC4"},  // two GBK characters
        {"\xE2\x82\xAC", "\xA2\xE3"},                      // euro sign
        {"\xC2\xA9", "\x81\x30\x84\x38"},                  // not in GBK: four bytes
        {"x\xF0\x9F\x98\x80y", "x\x94\x39\xFC\x36y"},      // beyond the BMP
        {std::string("a\0b", 3), std::string("a\0b", 3)},
    };
    for (const auto& [utf8, gbk] : cases) {
        SCOPED_TRACE(utf8);
        EXPECT_EQ(Utf8ToGbk(utf8), gbk);
        EXPECT_EQ(GbkToUtf8(gbk), utf8);
        EXPECT_EQ(GbkLength(utf8), gbk.size());
    }
}

// Mixed runs of ASCII and code page 936, and malformed sequences named at their byte offset: a bad trail
// byte, a lone or truncated lead at the end, a truncated four-byte sequence, bytes 80 and FF.
TEST(Gbk, MixedTextAndMalformedSequencesAtTheirOffset) {
    const std::string mixed = "<z:row a=\"\xD6\xD0\" b='x\x81\x30\x84\x38y'/>\xCE\xC4\n";
    EXPECT_EQ(Utf8ToGbk(GbkToUtf8(mixed)), mixed);
    EXPECT_EQ(GbkToUtf8(mixed), "<z:row a=\"\xE4\xB8\xAD\" b='x\xC2\xA9y'/>\xE6\x96\x87\n");
    const std::pair<std::string, std::size_t> bad[] = {
        {"ab\xD6\xD0"
         "cd\x81\x20",
         6},
        {"ab\x81", 2},
        {"\xD6\xD0\xCE", 2},
        {"ab\x81\x30\x81", 2},
        {"abc\x80"
         "def",
         3},
        {"\xD6\xD0x\xFF", 3},
    };
    for (const auto& [bytes, offset] : bad) {
        SCOPED_TRACE(offset);
        const std::string message = ErrorOf([&] { GbkToUtf8(bytes); });
        EXPECT_NE(message.find("offset " + std::to_string(offset)), std::string::npos) << message;
    }
}

TEST(Gbk, LengthCountsBytesPerCharacterKind) {
    EXPECT_EQ(GbkLength(""), 0u);
    EXPECT_EQ(GbkLength("abc"), 3u);
    EXPECT_EQ(GbkLength("a\xE4\xB8\xAD\xF0\x9F\x98\x80"), 1u + 2u + 4u);
}

TEST(Gbk, EveryDoubleByteGbkCodeSurvivesTheRoundTrip) {
    // The whole two-byte area: lead 81..FE, trail 40..7E and 80..FE.
    std::string all;
    for (int lead = 0x81; lead <= 0xFE; ++lead) {
        for (int trail = 0x40; trail <= 0xFE; ++trail) {
            if (trail == 0x7F) continue;
            all += static_cast<char>(lead);
            all += static_cast<char>(trail);
        }
    }
    const String utf8 = GbkToUtf8(all);
    EXPECT_TRUE(IsValidUtf8(utf8));
    EXPECT_EQ(Utf8ToGbk(utf8), all);
    EXPECT_EQ(GbkLength(utf8), all.size());
}

TEST(Gbk, RejectsInvalidBytesAtTheirOffset) {
    const std::pair<std::string, std::size_t> cases[] = {
        {"ab\x80", 2},               // 80 is no lead byte
        {"ab\xFF", 2},               // neither is FF
        {"ab\xD6", 2},               // lead byte at the end
        {"\xD6\xD0\xD6\x20", 2},     // trail byte out of range
        {"\xD6\xD0\x81\x30\x81", 2}  // four-byte form cut short
    };
    for (const auto& [bytes, offset] : cases) {
        SCOPED_TRACE(offset);
        const std::string message = ErrorOf([&] { GbkToUtf8(bytes); });
        EXPECT_NE(message.find("offset " + std::to_string(offset)), std::string::npos) << message;
    }
}

TEST(Gbk, LongTextsAreConvertedWhole) {
    // Each character grows from two bytes to four, past any first guess of the output size.
    std::string utf8;
    for (int i = 0; i < 50000; ++i) utf8 += "\xC2\xA9";
    const AnsiString gbk = Utf8ToGbk(utf8);
    ASSERT_EQ(gbk.size(), 200000u);
    EXPECT_EQ(gbk.substr(gbk.size() - 4), "\x81\x30\x84\x38");
    EXPECT_EQ(GbkToUtf8(gbk), utf8);
}

// ASCII runs are found thirty-two bytes and then a word at a time: characters of each kind, and
// malformed bytes, at every place in the first words and after long runs of ASCII.
TEST(Gbk, CharactersAndMalformedBytesAtEveryWordAndBlockPosition) {
    std::vector<std::size_t> places;
    for (std::size_t p = 0; p < 24; ++p) places.push_back(p);
    for (std::size_t edge = 4096; edge <= 65536; edge *= 2)
        for (std::size_t p = edge - 10; p < edge + 3; ++p) places.push_back(p);
    // Two-byte codes from three and two UTF-8 bytes, four-byte codes from two and four.
    const char* const kinds[] = {"\xE4\xB8\xAD", "\xD0\x90", "\xC2\xA9", "\xF0\x9F\x98\x80"};
    for (const char* kind : kinds) {
        const std::string ch = kind;
        const AnsiString code = Utf8ToGbk(ch);
        ASSERT_GE(code.size(), 2u);
        for (std::size_t p : places) {
            SCOPED_TRACE(std::to_string(p) + " " + ch);
            const std::string before(p, 'a'), after = "z\"0123456789";
            const std::string utf8 = before + ch + after + ch;
            const AnsiString gbk = before + code + after + code;
            ASSERT_EQ(Utf8ToGbk(utf8), gbk);
            ASSERT_EQ(GbkToUtf8(gbk), utf8);
        }
    }
    for (std::size_t p : places) {
        SCOPED_TRACE(p);
        const std::string before(p, 'a');
        const std::string at = " offset " + std::to_string(p);
        for (const std::string& message :
             {ErrorOf([&] { Utf8ToGbk(before + "\xFF" + "0123456789"); }),
              ErrorOf([&] { Utf8ToGbk(before + "\xE4\xB8"); }),
              ErrorOf([&] { GbkToUtf8(before + "\x80" + "0123456789"); }), ErrorOf([&] { GbkToUtf8(before + "\xD6"); })})
            EXPECT_TRUE(message.ends_with(at)) << message;
    }
}

TEST(Gbk, ConvertsOnSeveralThreadsAtOnce) {
    const std::string utf8 = "\xE4\xB8\xAD\xE6\x96\x87 \xC2\xA9 x";
    const std::string gbk = Utf8ToGbk(utf8);
    std::vector<std::thread> threads;
    std::vector<int> failures(4, 0);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 2000; ++i) {
                if (Utf8ToGbk(utf8) != gbk || GbkToUtf8(gbk) != utf8) ++failures[t];
                // A failed conversion must not leave state behind for the next one.
                try {
                    GbkToUtf8("\xD6");
                    ++failures[t];
                } catch (const EConvertError&) {
                }
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(failures, std::vector<int>(4, 0));
}

TEST(Text, HeadTakesWholeLinesUpToALimitAndCutsOnlyBetweenCodePoints) {
    const struct {
        const char* text;
        std::size_t lines, bytes;
        const char* head;
    } cases[] = {
        {"a\r\nb\r\nc\r\n", 2, 100, "a\r\nb\r\n"},
        {"a\nb", 5, 100, "a\nb"},
        {"a\nb\n", 0, 100, ""},
        {"证券\n", 1, 4, "证"},  // three bytes a character: the fourth byte would split the second
        {"证券\n", 1, 2, ""},
        {"", 3, 3, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(TextHead(c.text, c.lines, c.bytes), c.head) << c.text;
}

}  // namespace
