/*
 * Turns rowset XML into a Recordset and a Recordset back into rowset XML. For reading, a pull
 * scanner walks the text once: elements outside the rows go into a small pugixml tree, from which
 * the schema is taken, while the attributes of each row go straight into the recordset's columns
 * through an appender. Rows that come before a usable schema are scanned past and read in a second
 * pass, and row errors are held back until the whole text has proved well-formed. For writing, a
 * writer puts the schema into one string at construction, then takes one Add call per column in
 * column order, EndRow after each row and Finish once at the end.
 */
#include "data/RowsetXml.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <pugixml.hpp>
#include <unordered_map>
#include <unordered_set>

#include "RecordsetData.h"
#include "RowsetXmlRead.h"
#include "base/Exceptions.h"
#include "base/Numbers.h"

namespace {

using rowset_xml::EqualsNoCase;
using rowset_xml::Fail;
using rowset_xml::IsGuid;
using rowset_xml::IsUtf8;
using rowset_xml::Ns;
using rowset_xml::NsScope;
using rowset_xml::QName;
using rowset_xml::Quote;
using rowset_xml::ScopeGuard;

// ---------------------------------------------------------------------------------------------------------
// Scanning

// Only attribute values matter: references decoded and literal white space made blanks (CR LF as one), as
// XML has it. Comments, processing instructions, the declaration and text are of no use here.
constexpr unsigned kParseOptions = pugi::parse_escapes | pugi::parse_wconv_attribute;

// The text is not well-formed; the message is pugixml's, which judges it the same way.
struct Malformed {
    // Byte offset from the start of the text, a byte order mark included. It reaches the message
    // when pugixml's own parse of the same text reports no error.
    std::size_t offset;
};

// Lookup tables indexed by byte. Bytes from 0x80 up count as letters, so UTF-8 names pass without
// being decoded. NUL is in none of the classes, which is what stops the scanning loops at the end
// of the text.
struct CharClasses {
    std::array<bool, 256> space{}, start{}, symbol{};
    CharClasses() {
        for (unsigned char c : {' ', '\t', '\n', '\r'}) space[c] = true;
        for (int c = 0; c < 256; ++c) {
            bool letter =
                (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':' || c >= 0x80;
            start[static_cast<std::size_t>(c)] = letter;
            symbol[static_cast<std::size_t>(c)] = letter || (c >= '0' && c <= '9') || c == '-' || c == '.';
        }
    }
};
const CharClasses kChars;

// The cast matters here and in the two functions below: where char is signed, a UTF-8 byte would
// otherwise become a negative index.
inline bool IsSpace(char c) {
    return kChars.space[static_cast<unsigned char>(c)];
}
inline bool IsStart(char c) {
    return kChars.start[static_cast<unsigned char>(c)];
}
inline bool IsSymbol(char c) {
    return kChars.symbol[static_cast<unsigned char>(c)];
}

// The first byte from s on, before end, that may end or change an attribute value: a quote, '&', TAB,
// LF, CR or NUL, all of them below 0x28 (as are the blank and a few other marks, which the caller passes
// over); end when there is none. Eight bytes at a time: the lowest flagged byte of a word is exact.
inline const char* NextLow(const char* s, const char* end) {
    // Taking the lowest set bit as the first byte in memory holds just on little-endian machines.
    static_assert(std::endian::native == std::endian::little);
    // One byte pattern repeated eight times: kOnes times 0x28 puts the limit into every byte, and
    // kHighs picks out the top bits.
    constexpr std::uint64_t kOnes = 0x0101010101010101ULL, kHighs = 0x8080808080808080ULL;
    for (; end - s >= 8; s += 8) {
        std::uint64_t w;
        std::memcpy(&w, s, 8);
        // Subtracting 0x28 sets the top bit of a smaller byte, and ~w drops bytes that had it set
        // already (UTF-8). A borrow can spoil just the bytes above a truly low one, so the lowest
        // flag is right. For "ab&" and five letters, '&' (0x26) becomes 0xFE, bit 23 is the lowest
        // flag, and 23 / 8 gives byte 2.
        if (const std::uint64_t low = (w - kOnes * 0x28) & ~w & kHighs)
            return s + std::countr_zero(low) / 8;
    }
    while (s < end && static_cast<unsigned char>(*s) >= 0x28) ++s;
    // Fewer than eight bytes were left, so the tail went byte by byte; a word read there would run
    // past the end.
    return s;
}

// The end of the run of name characters from s on, before end: four bytes a step while four are left.
inline const char* SymbolsEnd(const char* s, const char* end) {
    // A NUL is no name character, so a run also stops at a NUL inside the text.
    const auto sym = [](char c) { return kChars.symbol[static_cast<unsigned char>(c)]; };
    while (end - s >= 4 && sym(s[0]) && sym(s[1]) && sym(s[2]) && sym(s[3])) s += 4;
    while (s < end && sym(*s)) ++s;
    return s;
}

// An attribute as written.
struct RawAttr {
    // Both views point into the scanned text and stay good as long as it does. The RawAttr itself
    // lives in the scanner's vector and goes at the next start tag.
    std::string_view name;
    std::string_view raw;  // between the quotes
    bool plain;            // neither a reference nor white space to convert: raw is the value
};

// A pull scanner over the elements of a text that accepts and refuses exactly what pugixml's parser does
// with the options above: the same grammar, the same leniency (a '<' in a value, an attribute twice, text
// outside the root), a NUL taken for the end of the text as pugixml takes it. Text, comments, CDATA,
// processing instructions and the doctype are passed over. Nothing is copied; names and values are views
// into the text.
class Scanner {
  public:
    // An element written as <name/> gives one Start and no End. Done comes once every element is
    // closed and at least one was seen.
    enum class Token { Start, End, Done };

    explicit Scanner(std::string_view text) : begin_(text.data()), p_(text.data()) {
        if (text.empty()) {
            // An empty text is just noted here; the first call to Next reports it as malformed.
            emptyText_ = true;
            return;
        }
        end_ = text.data() + text.size();
        // The byte order mark is skipped but begin_ stays before it, so offsets and Position count
        // its three bytes.
        if (At(p_) == '\xef' && At(p_ + 1) == '\xbb' && At(p_ + 2) == '\xbf') p_ += 3;
    }
    // Resumes at pos inside the open elements named, over a part of the text already scanned once.
    Scanner(std::string_view text, std::size_t pos, std::vector<std::string_view> open) : Scanner(text) {
        // Overrides the start the other constructor chose. The names in open must be spelled as in
        // the text, since coming end tags are compared with them, and their views must outlive the
        // scanner.
        p_ = text.data() + pos;
        open_ = std::move(open);
        sawElement_ = true;
    }

    Token Next();
    std::string_view Name() const { return name_; }
    bool Empty() const { return empty_; }  // the Start was <name .../>
    // Valid until the next start tag is scanned, which clears and refills the vector.
    const std::vector<RawAttr>& Attributes() const { return attrs_; }
    std::size_t Depth() const { return open_.size(); }  // elements open after the token
    // The offset just past the last token, which is where a second scanner can resume.
    std::size_t Position() const { return static_cast<std::size_t>(p_ - begin_); }
    // After a Start that is not empty: everything up to and including its end tag.
    void SkipContent() {
        // The element itself is counted in this depth, so the loop ends when its own end tag is
        // popped: entered at 3, it stops at 2. A text that ends too early cannot loop forever, as
        // Next throws while elements are open.
        const std::size_t depth = open_.size();
        while (open_.size() >= depth) Next();
    }

  private:
    // pugixml reads a copy of the text with a NUL after it, and takes any NUL for the end.
    char At(const char* p) const { return p < end_ ? *p : '\0'; }
    // Malformed is a plain struct and not an Exception, so it passes through the handlers for row
    // and schema errors up to ReadRowsetXml.
    [[noreturn]] void Bad(const char* at) const { throw Malformed{static_cast<std::size_t>(at - begin_)}; }
    bool Tag(const char*& s, Token& t);
    const char* DoctypeGroup(const char* s);
    const char* DoctypeIgnore(const char* s);
    const char* DoctypePrimitive(const char* s);

    const char* begin_;
    const char* p_;
    const char* end_ = nullptr;
    bool emptyText_ = false;
    bool sawElement_ = false;
    // Names of the elements whose end tags are still to come, outermost first, as views.
    std::vector<std::string_view> open_;
    std::string_view name_;
    bool empty_ = false;
    std::vector<RawAttr> attrs_;
};

// Moves to the next start or end tag. The work is done on a local pointer, and p_ follows once a
// token is complete or the end is reached. Calling it again after Done gives Done again.
Scanner::Token Scanner::Next() {
    if (emptyText_) Bad(begin_);
    const char* s = p_;
    for (;;) {
        char c = At(s);
        if (c == '\0') break;
        if (c != '<') {
            const char* mark = s;
            while (IsSpace(At(s))) ++s;
            // The loop starts over with s at the '<' or at the end, and the tests at its top
            // decide.
            if (At(s) == '<' || At(s) == '\0') continue;  // white space only
            s = mark;
            while (s < end_ && *s != '<' && *s != '\0') ++s;
            // Text after the last tag is let through here; the check on open elements below still
            // applies.
            if (At(s) == '\0') break;
        }
        ++s;  // past '<'
        Token t;
        // False means a comment, CDATA section, processing instruction or doctype was passed over,
        // so the search goes on behind it.
        if (Tag(s, t)) {
            p_ = s;
            return t;
        }
    }
    p_ = s;
    // Refuses a text that ends inside an element, and one that holds no element at all.
    if (!open_.empty() || !sawElement_) Bad(s);
    return Token::Done;
}

// Reads the markup after a '<', with s at the first character behind it, and leaves s just past
// it. For a start or end tag it sets t and answers true; for markup of no interest it answers
// false with t unset. Anything else throws.
bool Scanner::Tag(const char*& s, Token& t) {
    const char c = At(s);
    if (IsStart(c)) {
        const char* nameBegin = s;
        s = SymbolsEnd(s, end_);
        name_ = std::string_view(nameBegin, static_cast<std::size_t>(s - nameBegin));
        // The character after the name is stepped over before it is judged, so for a plain <a>
        // nothing more remains to be done.
        const char ch = At(s);
        ++s;
        // From here on, pointers to the previous tag's attributes are dead; a row must be stored
        // before the scanner moves on.
        attrs_.clear();
        empty_ = false;
        if (ch == '>') {
        } else if (IsSpace(ch)) {
            for (;;) {
                while (IsSpace(At(s))) ++s;
                const char d = At(s);
                if (IsStart(d)) {
                    const char* an = s;
                    s = SymbolsEnd(s, end_);
                    const std::string_view attrName(an, static_cast<std::size_t>(s - an));
                    char e = At(s);
                    ++s;
                    // Blanks are allowed on both sides of the '=', so the character that counts is
                    // the first one behind them.
                    if (IsSpace(e)) {
                        while (IsSpace(At(s))) ++s;
                        e = At(s);
                        ++s;
                    }
                    if (e != '=') Bad(s);
                    while (IsSpace(At(s))) ++s;
                    const char q = At(s);
                    if (q != '"' && q != '\'') Bad(s);
                    ++s;
                    const char* v = s;
                    bool plain = true;
                    for (;;) {
                        // NextLow also stops at bytes of no meaning here, such as a blank or the
                        // other kind of quote; those are stepped over and the search resumes. '<'
                        // is 0x3C, above its limit, so it passes as ordinary text.
                        s = NextLow(s, end_);
                        const char x = At(s);
                        if (x == q) break;
                        // The end came before the closing quote; the offset given is where the
                        // value began.
                        if (x == '\0') Bad(v);
                        // Marks the value for Decode. Values without these characters are later
                        // used as they stand, with no copy.
                        if (x == '&' || x == '\t' || x == '\n' || x == '\r') plain = false;
                        ++s;
                    }
                    attrs_.push_back({attrName, std::string_view(v, static_cast<std::size_t>(s - v)), plain});
                    ++s;
                    // A name right behind a closing quote is refused: a="1"b="2" fails, while
                    // a="1"/> passes.
                    if (IsStart(At(s))) Bad(s);
                } else if (d == '/') {
                    ++s;
                    if (At(s) == '>') {
                        ++s;
                        empty_ = true;
                        break;
                    }
                    Bad(s);
                } else if (d == '>') {
                    ++s;
                    break;
                } else {
                    Bad(s);
                }
            }
        } else if (ch == '/') {
            // The '/' is already behind s, and nothing may stand between it and the '>'.
            if (At(s) != '>') Bad(s);
            empty_ = true;
            ++s;
        } else {
            Bad(s);
        }
        if (open_.empty()) sawElement_ = true;
        // An empty element is not pushed, as no end tag will come to pop it.
        if (!empty_) open_.push_back(name_);
        t = Token::Start;
        return true;
    }
    if (c == '/') {
        ++s;
        if (open_.empty()) Bad(s);
        const std::string_view want = open_.back();
        std::size_t i = 0;
        // The name is compared while it is read. With "row" open, </rows> fails inside the loop at
        // its fourth character, and </ro> fails at the length test after it.
        for (; IsSymbol(At(s)); ++s, ++i)
            if (i >= want.size() || *s != want[i]) Bad(s);
        if (i < want.size()) Bad(s);
        open_.pop_back();
        while (IsSpace(At(s))) ++s;
        if (At(s) != '>') Bad(s);
        ++s;
        t = Token::End;
        return true;
    }
    // The XML declaration comes this way too, as its target is a name like any other.
    if (c == '?') {
        ++s;
        if (!IsStart(At(s))) Bad(s);
        while (IsSymbol(At(s))) ++s;
        if (At(s) == '\0') Bad(s);
        while (At(s) != '\0' && !(*s == '?' && At(s + 1) == '>')) ++s;
        if (At(s) == '\0') Bad(s);
        s += 2;
        return false;
    }
    if (c == '!') {
        ++s;
        const char d = At(s);
        if (d == '-') {
            ++s;
            if (At(s) != '-') Bad(s);
            ++s;
            while (At(s) != '\0' && !(*s == '-' && At(s + 1) == '-' && At(s + 2) == '>')) ++s;
            if (At(s) == '\0') Bad(s);
            s += 3;
        } else if (d == '[') {
            // s stands at the '[' and moves before each comparison, so it ends on the last '[' of
            // the opening.
            for (const char* k = "CDATA["; *k != '\0'; ++k)
                if (At(++s) != *k) Bad(s);
            ++s;
            while (At(s) != '\0' && !(*s == ']' && At(s + 1) == ']' && At(s + 2) == '>')) ++s;
            if (At(s) == '\0') Bad(s);
            s += 3;
        } else if (d == 'D' && At(s + 1) == 'O' && At(s + 2) == 'C' && At(s + 3) == 'T' && At(s + 4) == 'Y' &&
                   At(s + 5) == 'P' && At(s + 6) == 'E') {
            // Steps back to the '<', as DoctypeGroup skips the "<!" itself. A doctype inside an
            // element is refused.
            s -= 2;
            if (!open_.empty()) Bad(s);
            s = DoctypeGroup(s);
            if (At(s) != '\0') ++s;
        } else {
            Bad(s);
        }
        return false;
    }
    Bad(s);
}

// Finds the '>' that closes the doctype and answers its position, not the one after it. In
// <!DOCTYPE a [<!ENTITY b "c">]> the inner "<!" raises depth to 1, the quoted part is passed as a
// whole, the first '>' lowers depth to 0 and the second one ends the search.
const char* Scanner::DoctypeGroup(const char* s) {
    std::size_t depth = 0;
    s += 2;
    while (At(s) != '\0') {
        // A "<!-" is left out here so that comments reach DoctypePrimitive; counted as a
        // declaration, a '>' inside the comment would upset the depth.
        if (*s == '<' && At(s + 1) == '!' && At(s + 2) != '-') {
            if (At(s + 2) == '[') {
                s = DoctypeIgnore(s);
            } else {
                s += 2;
                ++depth;
            }
        } else if (*s == '<' || *s == '"' || *s == '\'') {
            s = DoctypePrimitive(s);
        } else if (*s == '>') {
            if (depth == 0) return s;
            --depth;
            ++s;
        } else {
            ++s;
        }
    }
    Bad(s);
}

// Passes a "<![" section of the doctype, nested ones included, and answers the position behind its
// "]]>". Quotes have no meaning inside it.
const char* Scanner::DoctypeIgnore(const char* s) {
    std::size_t depth = 0;
    s += 3;
    while (At(s) != '\0') {
        if (*s == '<' && At(s + 1) == '!' && At(s + 2) == '[') {
            s += 3;
            ++depth;
        } else if (*s == ']' && At(s + 1) == ']' && At(s + 2) == '>') {
            s += 3;
            if (depth == 0) return s;
            --depth;
        } else {
            ++s;
        }
    }
    Bad(s);
}

// Passes one unit whose content must not be read as markup: a quoted text, a processing
// instruction or a comment. Answers the position behind it; any other '<' is refused.
const char* Scanner::DoctypePrimitive(const char* s) {
    if (*s == '"' || *s == '\'') {
        const char q = *s++;
        while (At(s) != '\0' && *s != q) ++s;
        if (At(s) == '\0') Bad(s);
        return s + 1;
    }
    if (*s == '<' && At(s + 1) == '?') {
        s += 2;
        while (At(s) != '\0' && !(*s == '?' && At(s + 1) == '>')) ++s;
        if (At(s) == '\0') Bad(s);
        return s + 2;
    }
    if (*s == '<' && At(s + 1) == '!' && At(s + 2) == '-' && At(s + 3) == '-') {
        s += 4;
        while (At(s) != '\0' && !(*s == '-' && At(s + 1) == '-' && At(s + 2) == '>')) ++s;
        if (At(s) == '\0') Bad(s);
        return s + 3;
    }
    Bad(s);
}

// Appends the UTF-8 form pugixml gives a character reference, for any number it was given.
void AppendReference(String& out, std::uint32_t ch) {
    if (ch < 0x80) {
        out += static_cast<char>(ch);
    } else if (ch < 0x800) {
        // Two bytes up to 0x7FF: 0xE9 gives 0xC0 | 3 = 0xC3 and 0x80 | 0x29 = 0xA9. The longer
        // forms split six bits at a time in the same way. Surrogate numbers take the three-byte
        // form one by one and are not paired.
        out += static_cast<char>(0xC0 | (ch >> 6));
        out += static_cast<char>(0x80 | (ch & 0x3F));
    } else if (ch < 0x10000) {
        out += static_cast<char>(0xE0 | (ch >> 12));
        out += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (ch & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (ch >> 18));
        out += static_cast<char>(0x80 | ((ch >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (ch & 0x3F));
    }
}

// The reference at raw[i] ('&'): its character appended, or, when it is none pugixml knows, its text as
// written. Answers where reading goes on.
std::size_t DecodeReference(std::string_view raw, std::size_t i, String& out) {
    // Reads NUL beyond the end, so a reference cut off by the end of the value matches nothing and
    // falls out through keep.
    auto at = [&](std::size_t k) { return k < raw.size() ? raw[k] : '\0'; };
    // Copies from the '&' up to, but not including, the character that broke the match, and
    // reading resumes there. For "&amx;" that copies "&am" and goes on at 'x', so nothing is lost
    // or doubled.
    auto keep = [&](std::size_t upto) {
        upto = std::min(upto, raw.size());
        out.append(raw.substr(i, upto - i));
        return upto;
    };
    std::size_t k = i + 1;
    switch (at(k)) {
        case '#': {
            // Unsigned arithmetic that wraps without an error: &#4294967361; is 2^32 + 65 and
            // comes out as 'A'.
            std::uint32_t code = 0;
            if (at(k + 1) == 'x') {
                k += 2;
                // A reference without digits stays as text; the loop below would otherwise take it
                // for number 0.
                if (at(k) == ';') return keep(k);
                for (char ch = at(k);; ch = at(++k)) {
                    if (ch >= '0' && ch <= '9') {
                        code = 16 * code + static_cast<std::uint32_t>(ch - '0');
                    } else if ((ch | ' ') >= 'a' && (ch | ' ') <= 'f') {
                        // Setting the 0x20 bit folds upper case to lower, so 'F' counts as 15 and
                        // &#x1F; makes 16 * 1 + 15 = 31.
                        code = 16 * code + static_cast<std::uint32_t>((ch | ' ') - 'a' + 10);
                    } else if (ch == ';') {
                        break;
                    } else {
                        return keep(k);
                    }
                }
            } else {
                ++k;
                if (at(k) == ';') return keep(k);
                for (char ch = at(k);; ch = at(++k)) {
                    if (ch >= '0' && ch <= '9') {
                        code = 10 * code + static_cast<std::uint32_t>(ch - '0');
                    } else if (ch == ';') {
                        break;
                    } else {
                        return keep(k);
                    }
                }
            }
            AppendReference(out, code);
            return k + 1;
        }
        case 'a':
            ++k;
            // &amp; and &apos; share their first letter. Each chain of comparisons stops with k on
            // the first character that differs, which is what keep below needs.
            if (at(k) == 'm') {
                if (at(++k) == 'p' && at(++k) == ';') {
                    out += '&';
                    return k + 1;
                }
            } else if (at(k) == 'p') {
                if (at(++k) == 'o' && at(++k) == 's' && at(++k) == ';') {
                    out += '\'';
                    return k + 1;
                }
            }
            break;
        case 'g':
            if (at(++k) == 't' && at(++k) == ';') {
                out += '>';
                return k + 1;
            }
            break;
        case 'l':
            if (at(++k) == 't' && at(++k) == ';') {
                out += '<';
                return k + 1;
            }
            break;
        case 'q':
            if (at(++k) == 'u' && at(++k) == 'o' && at(++k) == 't' && at(++k) == ';') {
                out += '"';
                return k + 1;
            }
            break;
        default:
            break;
    }
    return keep(k);
}

// The value of an attribute as pugixml gives it: references decoded, TAB, LF, CR and CR LF as one blank,
// and ending at the first NUL a reference made.
std::string_view Decode(std::string_view raw, String& out) {
    // The view answered points into out and is good until out is used again.
    out.clear();
    for (std::size_t i = 0; i < raw.size();) {
        const char c = raw[i];
        if (c == '&') {
            // A reference to TAB, CR or LF yields the character itself, as just the literal ones
            // are turned into blanks. The writer relies on this to carry line breaks through an
            // attribute.
            i = DecodeReference(raw, i, out);
        } else if (c == '\t' || c == '\n') {
            out += ' ';
            ++i;
        } else if (c == '\r') {
            out += ' ';
            ++i;
            if (i < raw.size() && raw[i] == '\n') ++i;
        } else {
            out += c;
            ++i;
        }
    }
    const std::size_t nul = out.find('\0');
    if (nul != String::npos) out.resize(nul);
    return out;
}

// The result points either into the text or into scratch, so two values decoded with the same
// scratch cannot be held at once.
std::string_view ValueOf(const RawAttr& a, String& scratch) {
    return a.plain ? a.raw : Decode(a.raw, scratch);
}

// To be called before the element's own name is resolved, because an element may declare the
// prefix it uses. Callers create a ScopeGuard on the scope just before.
void Declare(NsScope& scope, const std::vector<RawAttr>& attrs, String& scratch) {
    for (const RawAttr& a : attrs)
        if (rowset_xml::IsDeclaration(a.name)) scope.Declare(a.name, ValueOf(a, scratch));
}

// Tells whether a row's name can be taken as known for the rows after it.
bool Declares(const std::vector<RawAttr>& attrs) {
    for (const RawAttr& a : attrs)
        if (rowset_xml::IsDeclaration(a.name)) return true;
    return false;
}

// ---------------------------------------------------------------------------------------------------------
// Reading

// The rows under rs:data, from the scanner into the recordset's columns. Any error names the row.
class RowStreamer {
  public:
    // Keeps references to the schema and the scope, and views of the schema's attribute names;
    // both must stay in place while rows are read. The loop also adds up about how many bytes a
    // row takes in storage, for the limit in Reserve.
    RowStreamer(const rowset_xml::Schema& schema, Recordset& rs, NsScope& scope, std::size_t textSize)
        : schema_(schema),
          scope_(scope),
          app_(rs),
          values_(schema.columns.size(), nullptr),
          textSize_(textSize) {
        for (std::size_t i = 0; i < schema.columns.size(); ++i) {
            names_.push_back(schema.columns[i].attrName);
            byName_.emplace(names_.back(), static_cast<int>(i));
            types_.push_back(schema.columns[i].info.Type);
            switch (recordset_detail::StorageOf(types_.back())) {
                case recordset_detail::Storage::I16:
                    rowBytes_ += 2;
                    break;
                case recordset_detail::Storage::U8:
                    rowBytes_ += 1;
                    break;
                case recordset_detail::Storage::I32:
                case recordset_detail::Storage::F32:
                    rowBytes_ += 4;
                    break;
                default:
                    rowBytes_ += 8;
            }
        }
        // Also keeps the sum above zero when there are no columns, so Reserve can divide by it.
        rowBytes_ += 8;  // the view's two entries
    }

    // From just after rs:data's start tag to its end tag.
    void ReadData(Scanner& sc) {
        start_ = sc.Position();
        // Nearly every element is a row named as the first one is; those skip the namespace lookup unless
        // they declare a namespace themselves.
        std::string_view rowQName;
        for (;;) {
            // Row content and the other sections are consumed to their end tags below, so an End
            // seen here is that of rs:data itself.
            if (sc.Next() != Scanner::Token::Start) return;
            const std::string_view name = sc.Name();
            const bool empty = sc.Empty();
            // When Row answers false it has stored nothing and not counted the row, so the same
            // element can go through the full lookup below.
            if (!rowQName.empty() && name == rowQName && Row(sc.Attributes(), true)) {
                if (!empty) sc.SkipContent();
                // Rows are counted one by one, so this estimate is made at most once.
                if (row_ == kEstimateAfter) Reserve(sc);
                continue;
            }
            ScopeGuard g(scope_);
            Declare(scope_, sc.Attributes(), decoded_);
            QName q = scope_.Element(name);
            if (q.ns == Ns::Row && q.local == schema_.rowName) {
                Row(sc.Attributes(), false);
                // A row with declarations of its own may have its prefix from them, and then its
                // name says nothing about the next element spelled the same.
                if (!Declares(sc.Attributes())) rowQName = name;
                if (!empty) sc.SkipContent();
            } else {
                Section(sc, q, empty);
            }
        }
    }

    void Finish() { app_.Finish(); }

  private:
    // The average row length is taken over this many rows; a text with fewer reserves nothing.
    static constexpr std::size_t kEstimateAfter = 64;

    // Room for the rows the rest of the text holds if they are like the first ones, but never more than
    // the rest of the text is long: a text cannot make the reader reserve more than its own size.
    void Reserve(const Scanner& sc) {
        // Bytes taken by the rows so far, tags and white space between them included.
        const std::size_t used = sc.Position() - start_;
        const std::size_t rest = textSize_ - sc.Position();
        if (used == 0) return;
        // If 64 rows took 6400 bytes, a row counts as 101, and 1010000 bytes left give 10000 more
        // rows, or 10625 with the sixteenth added. At 24 stored bytes a row, the next limit would
        // be 42083, so 10625 stands.
        std::size_t more = rest / (used / row_ + 1);
        more += more / 16;
        more = std::min(more, rest / rowBytes_);
        // Keeps the total number of rows asked for within a 32-bit signed integer.
        more = std::min<std::size_t>(more, std::numeric_limits<std::int32_t>::max() - row_);
        app_.Reserve(row_ + more);
    }

    // Handles a child of rs:data that is not a row. Rows inside rs:insert are read like the
    // others, its remaining children are passed over, and an element of any other kind is an
    // error.
    void Section(Scanner& sc, QName q, bool empty) {
        if (q.ns == Ns::Rowset && q.local == "insert") {
            if (empty) return;
            // Each child is consumed whole, so the loop ends at the end tag of rs:insert.
            while (sc.Next() == Scanner::Token::Start) {
                const bool childEmpty = sc.Empty();
                ScopeGuard g(scope_);
                Declare(scope_, sc.Attributes(), decoded_);
                QName rq = scope_.Element(sc.Name());
                if (rq.ns == Ns::Row && rq.local == schema_.rowName) Row(sc.Attributes(), false);
                if (!childEmpty) sc.SkipContent();
            }
        } else if (q.ns == Ns::Rowset && (q.local == "update" || q.local == "delete")) {
            // Pending changes of a batch: not applied.
            if (!empty) sc.SkipContent();
        } else {
            Fail("unexpected element " + Quote(sc.Name()) + " among the rows");
        }
    }

    // Attributes mostly follow column order, so the column after the last match is tried before
    // the map. With columns a, b, c and a row giving a and c, the guess after a is b, which fails,
    // and the map finds c. Answers -1 for a name that is no column.
    int Match(std::string_view name) const {
        const std::size_t guess = next_ < names_.size() ? next_ : 0;
        if (!names_.empty() && names_[guess] == name) return static_cast<int>(guess);
        auto it = byName_.find(name);
        return it == byName_.end() ? -1 : it->second;
    }

    // quick: the element was taken for a row by its name alone; answers false, having stored nothing,
    // when it declares a namespace, which may change what the name means.
    bool Row(const std::vector<RawAttr>& attrs, bool quick) {
        // Works in two steps: attributes are first sorted into one slot per column, then the cells
        // are stored in column order, whatever order the text has. Between rows every slot is
        // null.
        next_ = 0;
        for (const RawAttr& a : attrs) {
            if (quick && rowset_xml::IsDeclaration(a.name)) {
                // Attributes before the declaration may have filled slots already; left there,
                // they would look like duplicates when the row is read again.
                std::fill(values_.begin(), values_.end(), nullptr);
                return false;
            }
            const int c = Match(a.name);
            // Attributes that belong to no column are ignored, namespace declarations among them.
            if (c < 0) continue;
            const std::size_t ci = static_cast<std::size_t>(c);
            // The scanner lets an attribute appear twice, so the check is made here. The row is
            // not counted yet, hence row_ + 1 in the message.
            if (values_[ci] != nullptr) {
                Fail("row " + std::to_string(row_ + 1) + " gives column " +
                     Quote(schema_.columns[ci].info.Name) + " twice");
            }
            values_[ci] = &a;
            next_ = ci + 1;
        }
        // Counted before the cells are stored, so that Where gives the number of this row,
        // starting from 1.
        ++row_;
        app_.NewRow();
        Sink sink{app_};
        for (std::size_t c = 0; c < values_.size(); ++c) {
            const RawAttr* a = values_[c];
            // No attribute: the cell stays as NewRow left it. The writer expresses a null in the
            // same way.
            if (a == nullptr) continue;
            // Emptied as it is used, which leaves all slots null for the next row.
            values_[c] = nullptr;
            // v may point into decoded_, so StoreCell is given scratch_ as its working space;
            // sharing one buffer would overwrite the value while it is read.
            const std::string_view v = ValueOf(*a, decoded_);
            bool stored = false;
            try {
                // An exception from the conversion is caught so that the message can name the row
                // and the column; a false answer becomes an error below.
                stored = rowset_xml::StoreCell(types_[c], v, sink, static_cast<int>(c), scratch_);
            } catch (const Exception& e) {
                Fail(Where(c) + e.Message());
            }
            if (!stored)
                Fail(Where(c) + Quote(v) + " is not a valid " + ColumnTypeName(types_[c]) + " value");
        }
        return true;
    }

    String Where(std::size_t c) const { return rowset_xml::CellWhere(row_, schema_.columns[c].info.Name); }

    // The target StoreCell writes to. It maps kinds of value to storage: a currency goes in as its
    // raw integer, scaled by 10000, and a date as its floating-point day number.
    struct Sink {
        recordset_detail::Appender& app;
        void Int(int c, std::int64_t v) { app.Int(c, v); }
        void Double(int c, double v) { app.Float(c, v); }
        void Currency(int c, ::Currency v) { app.Int(c, v.Raw); }
        void Date(int c, TDateTime v) { app.Float(c, v.Value); }
        void Text(int c, std::string_view v) { app.Text(c, v); }
    };

    const rowset_xml::Schema& schema_;
    NsScope& scope_;
    recordset_detail::Appender app_;
    // One slot per column, pointing at the current row's attribute or null.
    std::vector<const RawAttr*> values_;
    std::vector<std::string_view> names_;
    std::vector<ColumnType> types_;
    std::unordered_map<std::string_view, int> byName_;
    // The column expected for the next attribute: one past the last match, and back to the first
    // when that was the last column.
    std::size_t next_ = 0;
    std::size_t row_ = 0;
    std::size_t start_ = 0;
    std::size_t textSize_;
    std::size_t rowBytes_ = 0;
    String decoded_;
    String scratch_;
};

// The elements of the text other than the rows, as a small tree for the schema and the checks of the
// document's parts, and the rows read straight from the text.
class StreamingReader {
  public:
    // The text must outlive the reader, as the scanner keeps views into it. Read is meant to run
    // once, since it uses up the scanner.
    explicit StreamingReader(std::string_view text) : text_(text), sc_(text) {}

    // Scans the whole text first, so malformed XML anywhere is reported ahead of all else. Then
    // the parts and the schema are checked on the finished tree, and errors in the rows come last.
    RecordsetPtr Read() {
        std::vector<pugi::xml_node> open;  // the tree's elements whose end tags are still to come
        bool haveRoot = false;
        for (;;) {
            const Scanner::Token t = sc_.Next();
            if (t == Scanner::Token::Done) break;
            if (t == Scanner::Token::End) {
                // Whatever was skipped or read as rows took its own end tag along, so an End here
                // matches the last element in open.
                open.pop_back();
                continue;
            }
            const bool empty = sc_.Empty();
            if (open.empty()) {
                // A top-level element: the first is the root; pugixml reads any others, and so they are
                // scanned, but nothing looks at them.
                if (haveRoot) {
                    if (!empty) sc_.SkipContent();
                    continue;
                }
                haveRoot = true;
                pugi::xml_node root = Append(head_);
                if (!empty) open.push_back(root);
                continue;
            }
            pugi::xml_node node = Append(open.back());
            // Just direct children of the root are looked at. Data consumes the end tag as well,
            // so the node is not pushed.
            if (open.size() == 1 && IsData(node)) {
                Data(node, empty);
                continue;
            }
            if (!empty) open.push_back(node);
        }

        NsScope scope;
        rowset_xml::Parts parts = rowset_xml::FindParts(head_, scope);
        rowset_xml::Schema schema = rowset_xml::ReadSchema(parts.schema, scope);
        RecordsetPtr rs = rowset_xml::CreateRecordset(schema);
        // Rows read early count when the finished tree still leads to the same two nodes. Had
        // later elements changed the choice, they would have been read against the wrong schema.
        if (early_ && early_->data == parts.data && early_->schema == parts.schema) {
            // The error found while reading the rows is raised now that everything ranking before
            // it has passed.
            if (early_->error) Fail(*early_->error);
            return early_->rs;
        }
        // The rows came before the schema: a second pass over them.
        ScopeGuard gd(scope, parts.data);
        RowStreamer rows(schema, *rs, scope, text_.size());
        // Unset when the first rs:data was empty or there was none; the recordset then gets no
        // rows.
        if (dataContent_) {
            // Starts right behind the start tag of rs:data, with the root and rs:data given as
            // open so that their end tags are accepted. The names come from the tree, which holds
            // them as written, prefix included.
            Scanner again(text_, *dataContent_, {parts.root.name(), parts.data.name()});
            rows.ReadData(again);
        }
        rows.Finish();
        return rs;
    }

  private:
    // The element just scanned, appended to parent in the tree with its attribute values decoded.
    pugi::xml_node Append(pugi::xml_node parent) {
        // The views have no NUL behind them, and pugixml takes C strings here, hence the copies.
        pugi::xml_node n = parent.append_child(String(sc_.Name()).c_str());
        for (const RawAttr& a : sc_.Attributes()) {
            const std::string_view v = ValueOf(a, decoded_);
            n.append_attribute(String(a.name).c_str()).set_value(String(v).c_str());
        }
        return n;
    }

    // Whether a child of the root is rs:data; one whose name does not resolve is not (the checks of the
    // parts will say why).
    bool IsData(pugi::xml_node child) const {
        try {
            // A scope of its own, filled with the declarations of the root and of the child, as
            // the prefix may be declared on either.
            NsScope scope;
            scope.Push(head_.document_element());
            ScopeGuard g(scope, child);
            QName q = scope.Element(child.name());
            return q.ns == Ns::Rowset && q.local == "data";
        } catch (const rowset_xml::ReadError&) {
            return false;
        }
    }

    // rs:data with content. The first one is read as it goes when the parts before it already make a
    // document with a schema; its error, if any, waits until the rest of the text has been judged, as
    // what comes later may be the first thing wrong. Other cases are scanned now and read later.
    void Data(pugi::xml_node data, bool empty) {
        // Counted before the content is looked at, so just the first rs:data can supply rows, even
        // when it is empty.
        if (++dataCount_ > 1 || empty) {
            if (!empty) sc_.SkipContent();
            return;
        }
        // Recorded before anything is tried, so the second pass can find the rows if reading them
        // now is not possible.
        dataContent_ = sc_.Position();
        Early early;
        // Optionals, so that both can be made inside the try block and still outlive it; the
        // RowStreamer below keeps references to them.
        std::optional<NsScope> scope;
        std::optional<rowset_xml::Schema> schema;
        try {
            scope.emplace();
            rowset_xml::Parts parts = rowset_xml::FindParts(head_, *scope);
            schema = rowset_xml::ReadSchema(parts.schema, *scope);
            early.rs = rowset_xml::CreateRecordset(*schema);
            early.schema = parts.schema;
            early.data = data;
            // Brings in the declarations on rs:data itself, on which the names of the rows may
            // depend.
            scope->Push(data);
        } catch (const rowset_xml::ReadError&) {
            // No usable schema so far. That is no error yet, as one may follow the rows; Read
            // makes the same checks again on the whole tree.
            sc_.SkipContent();
            return;
        } catch (const Exception&) {
            sc_.SkipContent();
            return;
        }
        // Counts rs:data itself, so that after an error its end tag can be found from any depth.
        const std::size_t depth = sc_.Depth();
        RowStreamer rows(*schema, *early.rs, *scope, text_.size());
        try {
            rows.ReadData(sc_);
            rows.Finish();
        } catch (const rowset_xml::ReadError& e) {
            early.error = e.message;
        } catch (const Exception& e) {
            early.error = e.Message();
        }
        if (early.error) {
            // The half-filled recordset is dropped, and the rest of rs:data is scanned so that
            // scanner and tree are in step again. If its end tag was already read when the error
            // came, the loop does nothing.
            early.rs.reset();
            while (sc_.Depth() >= depth) sc_.Next();
        }
        early_ = std::move(early);
    }

    // The outcome of reading rows during the first pass: a recordset or an error, with the two
    // tree nodes it was based on.
    struct Early {
        RecordsetPtr rs;
        pugi::xml_node schema, data;
        std::optional<String> error;
    };

    std::string_view text_;
    Scanner sc_;
    // Everything except the content of rs:data and any top-level elements after the root.
    pugi::xml_document head_;
    String decoded_;
    int dataCount_ = 0;
    // Offset of the first rs:data's content; unset when it has none.
    std::optional<std::size_t> dataContent_;
    std::optional<Early> early_;
};

// Parses the text a second time, with pugixml, just to get its description and offset. This
// happens on failure alone, so a good text is not parsed twice. Both ways out throw.
[[noreturn]] void FailMalformed(std::string_view utf8, const Malformed& m) {
    pugi::xml_document doc;
    pugi::xml_parse_result parsed =
        doc.load_buffer(utf8.data(), utf8.size(), kParseOptions, pugi::encoding_utf8);
    if (!parsed)
        Fail("not well-formed XML at offset " + std::to_string(parsed.offset) + ": " + parsed.description());
    Fail("not well-formed XML at offset " + std::to_string(m.offset));
}

// ---------------------------------------------------------------------------------------------------------
// Writing

// XML 1.0 Name characters, without the colon (which would make the name a qualified one).
bool IsNameStart(char32_t c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || (c >= 0xC0 && c <= 0xD6) ||
           (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) || (c >= 0x370 && c <= 0x37D) ||
           (c >= 0x37F && c <= 0x1FFF) || (c >= 0x200C && c <= 0x200D) || (c >= 0x2070 && c <= 0x218F) ||
           (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) || (c >= 0xF900 && c <= 0xFDCF) ||
           (c >= 0xFDF0 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0xEFFFF);
}

bool IsNameChar(char32_t c) {
    return IsNameStart(c) || c == '-' || c == '.' || (c >= '0' && c <= '9') || c == 0xB7 ||
           (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
}

// Decodes valid UTF-8 (recordset texts are); answers false at anything else.
bool NextCodePoint(std::string_view s, std::size_t& i, char32_t& out) {
    // i must be below the size. On failure i and out are left as they were.
    unsigned char b = static_cast<unsigned char>(s[i]);
    // The top bits of the first byte give the length: 0xC3 >> 5 is 6, so two bytes, while a stray
    // continuation byte gives 0 and fails. For C3 A9 the first byte leaves 3, and 3 << 6 | 0x29
    // makes 0xE9.
    int len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    if (len == 0 || i + static_cast<std::size_t>(len) > s.size()) return false;
    char32_t c = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
    for (int k = 1; k < len; ++k) {
        unsigned char t = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
        if ((t & 0xC0) != 0x80) return false;
        c = (c << 6) | (t & 0x3F);
    }
    i += static_cast<std::size_t>(len);
    out = c;
    return true;
}

// Whether a column name can serve as an attribute name unchanged. A blank, a colon or a leading
// digit rules it out, and the column is then written under an alias.
bool IsPlainName(std::string_view name) {
    if (name.empty()) return false;
    // Names beginning with "xml" are reserved; "xmlns" would even read as a namespace declaration.
    if (name.size() >= 3 && EqualsNoCase(name.substr(0, 3), "xml")) return false;
    std::size_t i = 0;
    bool first = true;
    while (i < name.size()) {
        char32_t c = 0;
        if (!NextCodePoint(name, i, c)) return false;
        if (!(first ? IsNameStart(c) : IsNameChar(c))) return false;
        first = false;
    }
    return true;
}

void AppendEscaped(String& out, std::string_view v) {
    // 1: needs a reference.
    static constexpr auto kTable = [] {
        std::array<bool, 256> t{};
        for (int c = 0; c < 0x20; ++c) t[static_cast<std::size_t>(c)] = true;
        t['&'] = t['<'] = t['>'] = t['"'] = true;
        return t;
    }();
    // Start of the stretch not copied yet. Plain characters go out in whole runs, and just the
    // special ones cost a separate step.
    std::size_t run = 0;
    for (std::size_t i = 0; i < v.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(v[i]);
        if (!kTable[c]) continue;
        out.append(v.data() + run, i - run);
        run = i + 1;
        switch (c) {
            case '&':
                out.append("&amp;");
                break;
            case '<':
                out.append("&lt;");
                break;
            case '>':
                out.append("&gt;");
                break;
            case '"':
                out.append("&quot;");
                break;
            case 0:
                // A reference to it would not help, as the reader ends a value at the first NUL.
                throw EConvertError("a text holding a NUL character cannot be written as rowset XML");
            default: {
                // CR, LF and TAB would be turned into blanks as plain characters; other control
                // characters go the same way, which this reader takes back.
                static constexpr char kHex[] = "0123456789ABCDEF";
                out.append("&#x");
                // No leading zero: TAB becomes &#x9; and 0x1F becomes &#x1F;.
                if (c >= 16) out += kHex[c >> 4];
                out += kHex[c & 15];
                out += ';';
            }
        }
    }
    out.append(v.data() + run, v.size() - run);
}

// The dt:type of a column. Currency and Numeric share "number", and String and WString share
// "string"; DbType supplies what tells them apart.
const char* DtType(ColumnType t) {
    switch (t) {
        case ColumnType::SmallInt:
            return "i2";
        case ColumnType::Integer:
            return "int";
        case ColumnType::BigInt:
            return "i8";
        case ColumnType::UnsignedTinyInt:
            return "ui1";
        case ColumnType::Boolean:
            return "boolean";
        case ColumnType::Single:
            return "r4";
        case ColumnType::Double:
            return "float";
        case ColumnType::Currency:
        case ColumnType::Numeric:
            return "number";
        case ColumnType::DateTime:
            return "dateTime";
        case ColumnType::String:
        case ColumnType::WString:
            return "string";
        case ColumnType::Guid:
            return "uuid";
        case ColumnType::Binary:
            return "bin.hex";
    }
    return "string";
}

// Null means the column gets no rs:dbtype.
const char* DbType(ColumnType t) {
    switch (t) {
        case ColumnType::Currency:
            return "currency";
        case ColumnType::Numeric:
            return "numeric";
        case ColumnType::DateTime:
            return "variantdate";
        case ColumnType::String:
            return "str";
        default:
            return nullptr;
    }
}

bool IsIntegral(ColumnType t) {
    return t == ColumnType::SmallInt || t == ColumnType::Integer || t == ColumnType::BigInt ||
           t == ColumnType::UnsignedTinyInt;
}

// Meant for the integral types. BigInt takes the default, as it holds every 64-bit value.
bool InRange(ColumnType t, std::int64_t v) {
    switch (t) {
        case ColumnType::SmallInt:
            return v >= -32768 && v <= 32767;
        case ColumnType::Integer:
            return v >= std::numeric_limits<std::int32_t>::min() &&
                   v <= std::numeric_limits<std::int32_t>::max();
        case ColumnType::UnsignedTinyInt:
            return v >= 0 && v <= 255;
        default:
            return true;
    }
}

}  // namespace

RecordsetPtr ReadRowsetXml(std::string_view utf8, String* error) {
    return rowset_xml::Guarded(
        [&]() -> RecordsetPtr {
            try {
                return StreamingReader(utf8).Read();
            } catch (const Malformed& m) {
                // Turned into an ordinary failure inside the guarded function, since Malformed
                // itself is not an Exception.
                FailMalformed(utf8, m);
            }
        },
        error);
}

// Writes everything up to the opening tag of rs:data and prepares for each column the text that
// comes before its values.
RowsetXmlWriter::RowsetXmlWriter(const std::vector<ColumnInfo>& columns) {
    out_.reserve(512 + columns.size() * 160);
    out_.append(
        "<xml xmlns:s=\"uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882\"\n"
        "\txmlns:dt=\"uuid:C2F41010-65B3-11d1-A29F-00AA00C14882\"\n"
        "\txmlns:rs=\"urn:schemas-microsoft-com:rowset\"\n"
        "\txmlns:z=\"#RowsetSchema\">\n"
        "<s:Schema id=\"RowsetSchema\">\n"
        "\t<s:ElementType name=\"row\" content=\"eltOnly\">\n");
    // Plain names first, so that an alias never takes a name a column has.
    std::unordered_set<String> used;
    std::vector<bool> plain(columns.size());
    for (std::size_t i = 0; i < columns.size(); ++i) {
        plain[i] = IsPlainName(columns[i].Name);
        // All plain names must be in the set before the first alias is made, as a column further
        // on may have the very name an alias would take.
        if (plain[i]) used.insert(columns[i].Name);
    }
    char buf[32];
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const ColumnInfo& c = columns[i];
        String attr = c.Name;
        if (!plain[i]) {
            // The alias is "c" and the column's number, lengthened until it is free. With columns
            // "c2" and "my col", the second would be c2, finds it taken and becomes c2_.
            attr = "c" + std::to_string(i + 1);
            while (!used.insert(attr).second) attr += '_';
        }
        auto num = [&](int v) {
            auto r = std::to_chars(buf, buf + sizeof buf, v);
            out_.append(buf, r.ptr);
        };
        out_.append("\t\t<s:AttributeType name=\"");
        AppendEscaped(out_, attr);
        out_ += '"';
        if (!plain[i]) {
            // The real name of an aliased column, escaped because it may hold any character.
            out_.append(" rs:name=\"");
            AppendEscaped(out_, c.Name);
            out_ += '"';
        }
        out_.append(" rs:number=\"");
        num(static_cast<int>(i + 1));
        out_ += '"';
        if (c.Nullable) out_.append(" rs:nullable=\"true\"");
        if (c.Hidden) out_.append(" rs:hidden=\"true\"");
        if (c.KeyColumn) out_.append(" rs:keycolumn=\"true\"");
        out_.append(">\n\t\t\t<s:datatype dt:type=\"").append(DtType(c.Type)).append("\"");
        if (const char* db = DbType(c.Type)) out_.append(" rs:dbtype=\"").append(db).append("\"");
        if (c.DefinedSize > 0) {
            out_.append(" dt:maxLength=\"");
            num(c.DefinedSize);
            out_ += '"';
        }
        // A Numeric column states its precision and scale even when they are 0; the other types do
        // so when they are set.
        if (c.Type == ColumnType::Numeric || c.Precision != 0) {
            out_.append(" rs:precision=\"");
            num(c.Precision);
            out_ += '"';
        }
        if (c.Type == ColumnType::Numeric || c.NumericScale != 0) {
            out_.append(" rs:scale=\"");
            num(c.NumericScale);
            out_ += '"';
        }
        if (c.FixedLength) out_.append(" rs:fixedlength=\"true\"");
        if (c.LongData) out_.append(" rs:long=\"true\"");
        if (!c.Nullable) out_.append(" rs:maybenull=\"false\"");
        out_.append("/>\n\t\t</s:AttributeType>\n");

        // Holds the blank, the name, the equals sign and the opening quote, so a cell costs one
        // append before its value. The closing quote is added by the Add methods.
        String prefix = " ";
        prefix += attr;  // plain names and aliases need no escaping
        prefix += "=\"";
        columns_.push_back(Column{c.Type, std::move(prefix), c.Name});
    }
    out_.append("\t\t<s:extends type=\"rs:rowbase\"/>\n\t</s:ElementType>\n</s:Schema>\n<rs:data>\n");
    // Where the rows begin, so that ReserveRows can average over them without the header.
    dataStart_ = out_.size();
}

// Uses the average length of the rows written so far, or a guess of 16 bytes and 16 a column when
// there are none. 16 rows in 3200 bytes give 201 a row; for 1000 rows that reserves 201000 + 25125
// + 32 more bytes. A wrong guess costs at most memory or a reallocation.
void RowsetXmlWriter::ReserveRows(std::size_t rows) {
    std::size_t perRow = rows_ > 0 ? (out_.size() - dataStart_) / rows_ + 1 : 16 + columns_.size() * 16;
    out_.reserve(out_.size() + rows * perRow + rows * perRow / 8 + 32);
}

// Every Add method starts here: it checks the state, opens the row at its first value and takes
// the next column. The column counts as taken even if the value is then refused.
RowsetXmlWriter::Column& RowsetXmlWriter::Next() {
    if (finished_) throw EConvertError("the rowset XML writer has finished");
    if (column_ == columns_.size())
        throw EConvertError("row " + std::to_string(rows_ + 1) + " has more than " +
                            std::to_string(columns_.size()) + " values");
    if (!rowOpen_) {
        out_.append("\t<z:row");
        rowOpen_ = true;
    }
    return columns_[column_++];
}

void RowsetXmlWriter::PutInteger(std::int64_t v) {
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    out_.append(buf, r.ptr);
}

// to_chars without a precision writes the shortest text that reads back as the same number, and it
// ignores the locale.
void RowsetXmlWriter::PutDouble(double v) {
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    out_.append(buf, r.ptr);
}

// Has its own float overload because the shortest text depends on the type: 0.1f is written as
// 0.1, where its double value would give 0.10000000149011612.
void RowsetXmlWriter::PutSingle(float v) {
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    out_.append(buf, r.ptr);
}

void RowsetXmlWriter::PutCurrency(Currency v) {
    // Four decimals at most, trailing zeros dropped; exact, unlike a trip through a double.
    std::uint64_t mag = v.Raw < 0 ? 0 - static_cast<std::uint64_t>(v.Raw) : static_cast<std::uint64_t>(v.Raw);
    if (v.Raw < 0) out_ += '-';
    char buf[24];
    // The magnitude is unsigned because the lowest raw value has no positive counterpart in 64
    // signed bits.
    auto r = std::to_chars(buf, buf + sizeof buf, mag / 10000);
    out_.append(buf, r.ptr);
    unsigned frac = static_cast<unsigned>(mag % 10000);
    if (frac != 0) {
        // A raw value of 12500 gives 1 and a fraction of 2500; dropping the zeros leaves 1.25. The
        // loop below ends because the fraction is not 0, so one digit differs from '0'.
        char f[5] = {static_cast<char>('0' + frac / 1000), static_cast<char>('0' + frac / 100 % 10),
                     static_cast<char>('0' + frac / 10 % 10), static_cast<char>('0' + frac % 10), 0};
        int len = 4;
        while (f[len - 1] == '0') --len;
        out_ += '.';
        out_.append(f, static_cast<std::size_t>(len));
    }
}

void RowsetXmlWriter::PutEscaped(std::string_view v) {
    AppendEscaped(out_, v);
}

void RowsetXmlWriter::PutDate(const Column& c, TDateTime d) {
    // DateTimeToIso's form, without its format interpreter: dates are a good part of most rowsets.
    // Years 1..9999 only, as the four-digit form can say no more; the range check keeps the decoding sane.
    if (!(d.Value >= -693594.0 && d.Value < 2958467.0)) {
        // The test is written as a negated range so that NaN, for which both comparisons are
        // false, is refused as well.
        throw EConvertError("column '" + c.name + "' cannot take the date value " + FloatToStr(d.Value));
    }
    int y = 0, mo = 0, day = 0, h = 0, mi = 0, sec = 0, ms = 0;
    DecodeDate(d, y, mo, day);
    DecodeTime(d, h, mi, sec, ms);
    if (y < 1 || y > 9999)
        throw EConvertError("column '" + c.name + "' cannot take a date in the year " + std::to_string(y));
    // The year is split in two, so all seven parts have two digits. A separator comes before each
    // part from the month on: 20, 24, 3, 5, 7, 8, 9 becomes 2024-03-05T07:08:09. With milliseconds
    // that makes 23 characters, which fit into buf.
    const int parts[] = {y / 100, y % 100, mo, day, h, mi, sec};
    const char separators[] = "--T::";
    char buf[24];
    int at = 0;
    for (int i = 0; i < 7; ++i) {
        if (i >= 2) buf[at++] = separators[i - 2];
        buf[at++] = static_cast<char>('0' + parts[i] / 10);
        buf[at++] = static_cast<char>('0' + parts[i] % 10);
    }
    // Three digits when there are any, so 50 ms is .050 and not .50.
    if (ms != 0) {
        buf[at++] = '.';
        buf[at++] = static_cast<char>('0' + ms / 100);
        buf[at++] = static_cast<char>('0' + ms / 10 % 10);
        buf[at++] = static_cast<char>('0' + ms % 10);
    }
    out_.append(buf, static_cast<std::size_t>(at));
}

// A null is written as nothing at all: the column is taken and its attribute left out, which is
// how it differs from an empty text.
void RowsetXmlWriter::AddNull() {
    Next();
}

namespace {
[[noreturn]] void Mismatch(const String& column, const char* what) {
    throw EConvertError(String("column '") + column + "' cannot take " + what);
}
}  // namespace

// Accepts the integral types, Boolean, the floating-point types, Numeric and Currency. Very large
// values lose digits in the floating-point branches: a float is exact up to 2^24, a double up to
// 2^53.
void RowsetXmlWriter::AddInt(std::int64_t v) {
    Column& c = Next();
    if (IsIntegral(c.type)) {
        if (!InRange(c.type, v)) Mismatch(c.name, ("the value " + std::to_string(v)).c_str());
        Put(c.prefix);
        PutInteger(v);
    } else if (c.type == ColumnType::Boolean) {
        Put(c.prefix);
        Put(v != 0 ? "True" : "False");
    } else if (c.type == ColumnType::Single) {
        Put(c.prefix);
        PutSingle(static_cast<float>(v));
    } else if (c.type == ColumnType::Double || c.type == ColumnType::Numeric) {
        Put(c.prefix);
        PutDouble(static_cast<double>(v));
    } else if (c.type == ColumnType::Currency) {
        // The limit is 922337203685477, so multiplying by 10000 cannot overflow.
        constexpr std::int64_t kLimit = std::numeric_limits<std::int64_t>::max() / 10000;
        if (v > kLimit || v < -kLimit) Mismatch(c.name, ("the value " + std::to_string(v)).c_str());
        Put(c.prefix);
        PutCurrency(Currency{v * 10000});
    } else {
        Mismatch(c.name, "an integer");
    }
    // Closes the value for all branches; the refused ones have thrown before this.
    out_ += '"';
}

void RowsetXmlWriter::AddDouble(double v) {
    Column& c = Next();
    switch (c.type) {
        case ColumnType::Single:
            Put(c.prefix);
            PutSingle(static_cast<float>(v));
            break;
        case ColumnType::Double:
        case ColumnType::Numeric:
            Put(c.prefix);
            PutDouble(v);
            break;
        case ColumnType::DateTime:
            Put(c.prefix);
            PutDate(c, TDateTime(v));
            break;
        case ColumnType::Currency:
            Put(c.prefix);
            PutCurrency(Currency::FromDouble(v));
            break;
        case ColumnType::Boolean:
            Put(c.prefix);
            Put(v != 0 ? "True" : "False");
            break;
        default: {
            // An integral column takes whole numbers, so 3.0 passes and 3.5 does not. NaN fails
            // the comparison with its own truncation, and infinity fails the bounds. These lie
            // inside the 64-bit range and are tested before the cast, which would be undefined
            // beyond it.
            if (!IsIntegral(c.type) || !(v == std::trunc(v)) || v < -9.2e18 || v > 9.2e18 ||
                !InRange(c.type, static_cast<std::int64_t>(v)))
                Mismatch(c.name, "a fractional or out-of-range number");
            Put(c.prefix);
            PutInteger(static_cast<std::int64_t>(v));
        }
    }
    out_ += '"';
}

// Integral columns are refused even for whole amounts.
void RowsetXmlWriter::AddCurrency(Currency v) {
    Column& c = Next();
    if (c.type == ColumnType::Currency) {
        Put(c.prefix);
        PutCurrency(v);
    } else if (c.type == ColumnType::Double || c.type == ColumnType::Numeric) {
        Put(c.prefix);
        PutDouble(v.ToDouble());
    } else if (c.type == ColumnType::Single) {
        Put(c.prefix);
        PutSingle(static_cast<float>(v.ToDouble()));
    } else {
        Mismatch(c.name, "a currency value");
    }
    out_ += '"';
}

// Takes DateTime columns alone, although AddDouble accepts a day number for one.
void RowsetXmlWriter::AddDate(TDateTime v) {
    Column& c = Next();
    if (c.type != ColumnType::DateTime) Mismatch(c.name, "a date");
    Put(c.prefix);
    PutDate(c, v);
    out_ += '"';
}

void RowsetXmlWriter::AddBoolean(bool v) {
    Column& c = Next();
    if (c.type == ColumnType::Boolean) {
        Put(c.prefix);
        Put(v ? "True" : "False");
    } else if (IsIntegral(c.type)) {
        Put(c.prefix);
        // Digits and not words, as the column's declared type is a number.
        Put(v ? "1" : "0");
    } else {
        Mismatch(c.name, "a boolean");
    }
    out_ += '"';
}

void RowsetXmlWriter::AddText(std::string_view v) {
    Column& c = Next();
    switch (c.type) {
        case ColumnType::String:
        case ColumnType::WString:
            // Checked before anything of the value is written, since bytes that are not UTF-8
            // would make the whole document unreadable.
            if (!IsUtf8(v)) Mismatch(c.name, "a text that is not valid UTF-8");
            Put(c.prefix);
            PutEscaped(v);
            break;
        case ColumnType::Guid:
            if (!IsGuid(v)) Mismatch(c.name, ("the text " + Quote(v) + ", which is not a GUID").c_str());
            Put(c.prefix);
            // Written without escaping, as IsGuid has just accepted it.
            Put(v);
            break;
        case ColumnType::Binary: {
            static constexpr char kHex[] = "0123456789abcdef";
            Put(c.prefix);
            // Each byte becomes two digits, 0x1F giving 1f. The string is lengthened once and then
            // filled in place.
            std::size_t at = out_.size();
            out_.resize(at + v.size() * 2);
            for (unsigned char b : v) {
                out_[at++] = kHex[b >> 4];
                out_[at++] = kHex[b & 15];
            }
            break;
        }
        default:
            Mismatch(c.name, "a text");
    }
    out_ += '"';
}

// Demands one Add call for each column, nulls included; a short row throws and stays open.
void RowsetXmlWriter::EndRow() {
    if (finished_) throw EConvertError("the rowset XML writer has finished");
    if (column_ != columns_.size())
        throw EConvertError("row " + std::to_string(rows_ + 1) + " has " + std::to_string(column_) +
                            " values for " + std::to_string(columns_.size()) + " columns");
    // Without columns no Add call has opened the tag, so it is written here.
    if (!rowOpen_) out_.append("\t<z:row");
    out_.append("/>\n");
    rowOpen_ = false;
    column_ = 0;
    ++rows_;
}

String RowsetXmlWriter::Finish() {
    if (finished_) throw EConvertError("the rowset XML writer has finished");
    // A row is under way once a value was taken; without columns this cannot happen.
    if (column_ != 0) throw EConvertError("the last row is not ended");
    // Set before the string is moved out, so that later calls throw and do not touch an emptied
    // buffer.
    finished_ = true;
    out_.append("</rs:data>\n</xml>\n");
    return std::move(out_);
}

// Walks the recordset from first to last row with its own cursor, which is why the position is
// saved first and restored on every way out.
String WriteRowsetXml(Recordset& rs) {
    std::vector<ColumnInfo> columns;
    const int n = rs.ColumnCount();
    columns.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) columns.push_back(rs.Column(i));
    RowsetXmlWriter w(columns);

    // Put the cursor back where it was, even when a value cannot be written.
    struct Restore {
        Recordset& rs;
        // rs is declared before these, so it is bound by the time they read through it.
        bool bof = rs.Bof(), eof = rs.Eof();
        std::optional<std::uint32_t> bookmark;
        explicit Restore(Recordset& r) : rs(r) {
            if (!bof && !eof) {
                try {
                    // If no bookmark can be had, the destructor finds neither a bookmark nor an
                    // end and leaves the cursor where the loop left it.
                    bookmark = rs.Bookmark();
                } catch (const Exception&) {
                }
            }
        }
        // Must not let an exception out: it may run while one from the writing is under way, and
        // that would end the program.
        ~Restore() {
            try {
                if (bookmark) {
                    rs.SetBookmark(*bookmark);
                } else if (rs.RecordCount() > 0 && (eof || bof)) {
                    // Being past the last row is reached by going to the last one and a step
                    // further; before the first likewise. In an empty recordset there is nowhere
                    // to move, hence the count above.
                    if (eof) {
                        rs.MoveLast();
                        rs.MoveNext();
                    } else {
                        rs.MoveFirst();
                        rs.MovePrevious();
                    }
                }
            } catch (const Exception&) {
                // The row it was on has been deleted since: it cannot be current again.
            }
        }
    } restore(rs);

    // Serves the size estimate alone; the loop itself goes by Eof.
    const std::size_t total = static_cast<std::size_t>(rs.RecordCount());
    std::size_t written = 0;
    for (rs.MoveFirst(); !rs.Eof(); rs.MoveNext()) {
        // After 16 rows their average length is known, and room for the rest is reserved in one
        // step.
        if (written == 16 && total > 16) w.ReserveRows(total - 16);
        for (int i = 0; i < n; ++i) {
            // Asked before the typed getters, so that a null is not written as a zero or an empty
            // text.
            if (rs.IsNull(i)) {
                w.AddNull();
                continue;
            }
            switch (columns[static_cast<std::size_t>(i)].Type) {
                case ColumnType::SmallInt:
                case ColumnType::Integer:
                case ColumnType::BigInt:
                case ColumnType::UnsignedTinyInt:
                    w.AddInt(rs.GetInt(i));
                    break;
                case ColumnType::Boolean:
                    w.AddBoolean(rs.GetInt(i) != 0);
                    break;
                case ColumnType::Single:
                case ColumnType::Double:
                case ColumnType::Numeric:
                    w.AddDouble(rs.GetDouble(i));
                    break;
                case ColumnType::Currency:
                    // Passed on as a currency and not as a double, so its four decimals are
                    // written exactly.
                    w.AddCurrency(rs.Value(i).AsCurrency());
                    break;
                case ColumnType::DateTime:
                    w.AddDate(rs.GetDate(i));
                    break;
                case ColumnType::String:
                case ColumnType::WString:
                case ColumnType::Guid:
                case ColumnType::Binary:
                    w.AddText(rs.GetText(i));
                    break;
            }
        }
        w.EndRow();
        ++written;
    }
    return w.Finish();
}
