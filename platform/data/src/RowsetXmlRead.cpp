/*
 * Turns the text of an XML rowset into column definitions and typed values. FindParts checks the
 * root element and locates the schema and data elements, ReadSchema builds the ordered column list
 * from the first, and CreateRecordset makes a recordset from that list. Names are resolved through
 * NsScope, a stack of namespace declarations, so an element's own declarations must be in scope
 * before its name or attributes are looked up. Structural errors leave through Fail as an
 * exception, while the value parsers answer false and let the caller word the message.
 */
#include "RowsetXmlRead.h"

#include <charconv>
#include <cstdint>
#include <unordered_set>

#include "base/Numbers.h"

namespace rowset_xml {

namespace {
// Documents choose their own prefixes, so elements are recognised by these URIs alone, compared
// byte for byte.
constexpr std::string_view kNsSchema = "uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882";
constexpr std::string_view kNsDataType = "uuid:C2F41010-65B3-11d1-A29F-00AA00C14882";
constexpr std::string_view kNsRowset = "urn:schemas-microsoft-com:rowset";
constexpr std::string_view kNsRow = "#RowsetSchema";
constexpr std::string_view kNsXml = "http://www.w3.org/XML/1998/namespace";
}  // namespace

// ---------------------------------------------------------------------------------------------------------
// Reading

[[noreturn]] void Fail(String message) {
    // Never returning lets functions such as TypeOf and Resolve end in a call to Fail without a
    // return value.
    throw ReadError{std::move(message)};
}

// A value as it appears in a message: bounded, so a megabyte of junk does not become the message.
String Quote(std::string_view v) {
    // Counted in bytes, not characters.
    constexpr std::size_t kShown = 40;
    String s = "'";
    if (v.size() <= kShown) {
        s.append(v);
    } else {
        // Steps back while the byte at the cut is a UTF-8 continuation byte, so no character is
        // split. With a two-byte character at bytes 39 and 40, the cut moves from 40 to 39 and the
        // whole character is left out. Reading v[cut] is in range because v is longer than 40
        // here.
        std::size_t cut = kShown;
        while (cut > 0 && (static_cast<unsigned char>(v[cut]) & 0xC0) == 0x80) --cut;
        s.append(v.substr(0, cut)).append("...");
    }
    // The message may be shown or converted to UTF-16: nothing in it may be invalid.
    bool valid = IsValidUtf8(std::string_view(s).substr(1));
    // Starts after the opening quote. Control bytes are replaced in any case, bytes from 0x80 up
    // only when the text is invalid, so one bad byte costs all the non-ASCII characters of the
    // excerpt but valid names stay readable.
    for (std::size_t i = 1; i < s.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c < 0x20 || c == 0x7F || (!valid && c >= 0x80)) s[i] = '?';
    }
    s += '\'';
    return s;
}

// An unknown URI is no error: it maps to Other, which matches none of the namespaces the readers
// test for.
Ns NsOf(std::string_view uri) {
    if (uri == kNsSchema) return Ns::Schema;
    if (uri == kNsDataType) return Ns::DataType;
    if (uri == kNsRowset) return Ns::Rowset;
    if (uri == kNsRow) return Ns::Row;
    if (uri == kNsXml) return Ns::Xml;
    return Ns::Other;
}

// Folds ASCII letters only, independent of the locale; other bytes must be identical.
bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// Surrounding blanks are not trimmed, and out is left alone when the answer is false.
bool ParseBool(std::string_view v, bool& out) {
    if (v == "1" || EqualsNoCase(v, "true")) {
        out = true;
        return true;
    }
    if (v == "0" || EqualsNoCase(v, "false")) {
        out = false;
        return true;
    }
    return false;
}

bool ParseInt64(std::string_view v, std::int64_t& out) {
    // from_chars takes a '-' but no '+', so the plus is removed by hand. The second test is needed
    // because "+-5" would otherwise be read as -5.
    if (!v.empty() && v[0] == '+') {
        v.remove_prefix(1);
        if (!v.empty() && v[0] == '-') return false;
    }
    if (v.empty()) return false;
    auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), out);
    // Success alone is not enough: for "12a" from_chars stops happily at the 'a', so the end
    // pointer must also have reached the end of the text.
    return ec == std::errc() && p == v.data() + v.size();
}

// A number with an optional sign and exponent; a '+' must be followed by a digit or the point.
template <class T>
bool ParseFloating(std::string_view v, T& out) {
    if (!v.empty() && v[0] == '+') {
        v.remove_prefix(1);
        if (v.empty() || !((v[0] >= '0' && v[0] <= '9') || v[0] == '.')) return false;
    }
    if (v.empty()) return false;
    auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), out, std::chars_format::general);
    return ec == std::errc() && p == v.data() + v.size();
}

// Most numbers of a list are an optional '-', up to 15 digits and a point among them (not first or
// last), nothing else. Such a number is the integer of its digits over a power of ten, both exact in a
// double, and the one division rounds the quotient correctly, as from_chars does: the same double.
bool ParseDouble(std::string_view v, double& out) {
    // The index is the number of digits after the point, at most 14 because at least one of the 15
    // digits stands before it.
    static constexpr double kPow10[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                        1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    const bool negative = !v.empty() && v[0] == '-';
    std::uint64_t mantissa = 0;
    int digits = 0;
    int point = -1;  // digits before the point
    for (std::size_t i = negative ? 1 : 0; i < v.size(); ++i) {
        const char c = v[i];
        if (c >= '0' && c <= '9') {
            // Fifteen digits stay below 2^53 and are exact in a double; a sixteenth might not be.
            // Leading zeros count too, which merely sends such a text the slower way.
            if (++digits > 15) return ParseFloating(v, out);
            mantissa = mantissa * 10 + static_cast<std::uint64_t>(c - '0');
        } else if (c == '.' && point < 0 && digits > 0) {
            // For "12.50" point becomes 2 and digits ends at 4, so the result is 1250 / 10^2 =
            // 12.5.
            point = digits;
        } else {
            return ParseFloating(v, out);
        }
    }
    // Covers the empty text, a lone "-" and a trailing point as in "12.", all left for from_chars
    // to judge.
    if (digits == 0 || point == digits) return ParseFloating(v, out);
    const double magnitude = static_cast<double>(mantissa) / kPow10[point < 0 ? 0 : digits - point];
    // Negating after the division keeps the sign of zero: "-0" gives -0.0.
    out = negative ? -magnitude : magnitude;
    return true;
}
bool ParseFloat(std::string_view v, float& out) {
    // Parsed directly as a float, since going through a double could round twice.
    return ParseFloating(v, out);
}

// Exact decimal to currency (value * 10000), rounding half away from zero past the fourth decimal, so
// that large amounts do not pass through a double.
bool ParseCurrency(std::string_view v, std::int64_t& raw) {
    using i128 = __int128;
    // The text is collected as mant * 10^exp and then scaled by four more decimals. For "-1.23455"
    // mant is 123455 and exp is -5, so shift is -1; dividing by 10 gives 12345 remainder 5, which
    // rounds to 12346, and the sign makes it -12346.
    std::size_t i = 0;
    bool neg = false;
    if (i < v.size() && (v[i] == '+' || v[i] == '-')) neg = v[i++] == '-';
    // A digit is appended only while mant is below this cap, so mant stays under 1e31 and has
    // ample room in 128 bits.
    constexpr i128 kCap = static_cast<i128>(1000000000000000000LL) * 1000000000000LL;  // 1e30
    i128 mant = 0;
    long long exp = 0;
    bool digits = false;
    for (; i < v.size() && v[i] >= '0' && v[i] <= '9'; ++i) {
        digits = true;
        // Integer digits past the cap are dropped, but each raises exp so the magnitude is kept.
        if (mant < kCap)
            mant = mant * 10 + (v[i] - '0');
        else
            ++exp;
    }
    if (i < v.size() && v[i] == '.') {
        for (++i; i < v.size() && v[i] >= '0' && v[i] <= '9'; ++i) {
            digits = true;
            // Digits past the thirtieth cannot move a value in range across a rounding tie.
            if (mant < kCap) {
                mant = mant * 10 + (v[i] - '0');
                --exp;
            }
        }
    }
    // One digit on either side of the point is enough: "5." and ".5" pass, "." and "-" do not.
    if (!digits) return false;
    if (i < v.size() && (v[i] == 'e' || v[i] == 'E')) {
        ++i;
        bool eneg = false;
        if (i < v.size() && (v[i] == '+' || v[i] == '-')) eneg = v[i++] == '-';
        if (i == v.size()) return false;
        long long e = 0;
        // The exponent stops growing after six digits, so it cannot overflow, yet its remaining
        // digits are still consumed and the end check below holds.
        for (; i < v.size() && v[i] >= '0' && v[i] <= '9'; ++i)
            if (e < 100000) e = e * 10 + (v[i] - '0');
        exp += eneg ? -e : e;
    }
    if (i != v.size()) return false;
    long long shift = exp + 4;
    constexpr i128 kMax = std::numeric_limits<std::int64_t>::max();
    // Zero must leave here: multiplying it never trips the range check, so a large exponent would
    // run the scaling loop to its full length.
    if (mant == 0) {
        raw = 0;
        return true;
    }
    // The limit is kMax + 1 because the most negative value has that magnitude; the check after
    // the sign is applied refuses it for positive amounts. A non-zero mant passes the limit within
    // about twenty steps, whatever the exponent.
    if (shift >= 0) {
        for (long long k = 0; k < shift; ++k) {
            mant *= 10;
            if (mant > kMax + 1) return false;
        }
    } else {
        i128 div = 1;
        long long k = 0;
        // Stops as soon as div exceeds mant, which keeps div within 128 bits. If steps are still
        // left, the true divisor is more than ten times mant and the result rounds to zero. If
        // none are left, the remainder decides: "0.00005" has mant 5 and div 10, and becomes 1.
        for (; k < -shift && div <= mant; ++k) div *= 10;
        if (k < -shift) {
            mant = 0;  // smaller than half a unit of the last place
        } else {
            i128 q = mant / div;
            i128 r = mant % div;
            // Works on the magnitude, before the sign is applied, which is what makes ties go away
            // from zero in both directions.
            if (r * 2 >= div) ++q;
            mant = q;
        }
    }
    if (neg) mant = -mant;
    if (mant > kMax || mant < -kMax - 1) return false;
    raw = static_cast<std::int64_t>(mant);
    return true;
}

// The caller guarantees n readable characters. A result of -1 marks a non-digit and cannot be
// mistaken for a number, as no sign is accepted.
inline int Digits(const char* p, int n) {
    int v = 0;
    for (int i = 0; i < n; ++i) {
        if (p[i] < '0' || p[i] > '9') return -1;
        v = v * 10 + (p[i] - '0');
    }
    return v;
}

// The form every writer uses (yyyy-mm-dd[Thh:mm:ss]) directly; anything else through TryStrToDateTime.
bool ParseDate(std::string_view v, TDateTime& out, String& scratch) {
    // The length test must come first, since the fixed positions are read without further checks.
    if ((v.size() == 10 || v.size() == 19) && v[4] == '-' && v[7] == '-') {
        int y = Digits(v.data(), 4), m = Digits(v.data() + 5, 2), d = Digits(v.data() + 8, 2);
        // A bad digit in the year gives -1 and fails the same test as a year before 1900; both go
        // on to the general parser. Month and day are checked here only for being digits:
        // "2024-13-01" is turned over to TryEncodeDate, whose answer is final.
        if (y >= 1900 && m >= 0 && d >= 0) {
            if (v.size() == 10) return TryEncodeDate(y, m, d, out);
            if (v[10] == 'T' && v[13] == ':' && v[16] == ':') {
                int h = Digits(v.data() + 11, 2), n = Digits(v.data() + 14, 2), s = Digits(v.data() + 17, 2);
                return h >= 0 && n >= 0 && s >= 0 && TryEncodeDateTime(y, m, d, h, n, s, 0, out);
            }
        }
    }
    // The general parser is given a String, so the caller lends a buffer whose capacity can be
    // reused from cell to cell.
    scratch.assign(v);
    return TryStrToDateTime(scratch, out);
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Two digits make one byte: "4a6F" becomes 0x4A 0x6F, and an empty text an empty value. On a bad
// digit out has already been resized and partly written, so it must not be used after false.
bool ParseHex(std::string_view v, String& out) {
    if (v.size() % 2 != 0) return false;
    out.resize(v.size() / 2);
    for (std::size_t i = 0; i < out.size(); ++i) {
        int hi = HexValue(v[2 * i]), lo = HexValue(v[2 * i + 1]);
        if (hi < 0 || lo < 0) return false;
        out[i] = static_cast<char>(hi * 16 + lo);
    }
    return true;
}

// 8-4-4-4-12 hex digits, optionally in braces.
bool IsGuid(std::string_view v) {
    // 38 is the 36 characters of the bare form plus both braces; a single brace is refused.
    if (v.size() == 38) {
        if (v.front() != '{' || v.back() != '}') return false;
        v = v.substr(1, 36);
    }
    if (v.size() != 36) return false;
    for (std::size_t i = 0; i < v.size(); ++i) {
        // The dashes follow from the group lengths: 8, then 8+1+4 = 13, 18 and 23.
        bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? v[i] != '-' : HexValue(v[i]) < 0) return false;
    }
    return true;
}

// Pure ASCII is always valid, so the full check runs only once a high byte is met, and then over
// the whole text.
bool IsUtf8(std::string_view v) {
    for (char c : v)
        if (static_cast<unsigned char>(c) >= 0x80) return IsValidUtf8(v);
    return true;
}

int ParseSchemaInt(std::string_view attr, std::string_view v, long long lo, long long hi, bool clamp) {
    long long n = 0;
    auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
    // An overflowing number still counts as well formed, because from_chars consumes all its
    // digits; it is thus not reported as something other than a whole number.
    bool syntax =
        !v.empty() && p == v.data() + v.size() && (ec == std::errc() || ec == std::errc::result_out_of_range);
    if (!syntax) Fail(String(attr) + "=" + Quote(v) + " is not a whole number");
    if (ec == std::errc::result_out_of_range || n < lo || n > hi) {
        if (clamp && n > hi && v[0] != '-') return static_cast<int>(hi);
        Fail(String(attr) + "=" + Quote(v) + " is out of range");
    }
    return static_cast<int>(n);
}

// Unlike ParseBool, a bad value here ends the reading, with the attribute named in the message.
bool ParseSchemaBool(std::string_view attr, std::string_view v) {
    bool b = false;
    if (!ParseBool(v, b)) Fail(String(attr) + "=" + Quote(v) + " is not true or false");
    return b;
}

// Attributes of s:AttributeType and of its s:datatype are read alike: either may carry the type.
void ReadColumnAttributes(pugi::xml_node e, const NsScope& scope, ColumnDraft& c, bool& maybeNullFalse,
                          bool& nullableFalse) {
    // ReadColumn calls this for the s:AttributeType first and then for its s:datatype, on the same
    // draft, so where both give a value the s:datatype wins. Attributes not listed are ignored,
    // but one with an undeclared prefix fails in scope.Attribute.
    for (pugi::xml_attribute a = e.first_attribute(); a; a = a.next_attribute()) {
        QName q = scope.Attribute(a.name());
        std::string_view v = a.value();
        // An attribute without a prefix belongs to no namespace, even where a default one is
        // declared.
        if (q.ns == Ns::None) {
            if (q.local == "name") c.attrName = v;
        } else if (q.ns == Ns::DataType) {
            if (q.local == "type")
                c.dtType = v;
            else if (q.local == "maxLength")
                c.info.DefinedSize =
                    ParseSchemaInt("dt:maxLength", v, 0, std::numeric_limits<int>::max(), true);
        } else if (q.ns == Ns::Rowset) {
            // rs:number starts at 1, which leaves 0 free for ReadColumn to recognise a column that
            // gave none.
            if (q.local == "name")
                c.realName = v;
            else if (q.local == "number")
                c.number = ParseSchemaInt("rs:number", v, 1, kMaxColumns, false);
            else if (q.local == "dbtype")
                c.dbType = v;
            else if (q.local == "precision")
                c.info.Precision = ParseSchemaInt("rs:precision", v, 0, 255, false);
            else if (q.local == "scale")
                c.info.NumericScale = ParseSchemaInt("rs:scale", v, 0, 255, false);
            else if (q.local == "maybenull")
                maybeNullFalse = !ParseSchemaBool("rs:maybenull", v);
            else if (q.local == "nullable")
                nullableFalse = !ParseSchemaBool("rs:nullable", v);
            else if (q.local == "hidden")
                c.info.Hidden = ParseSchemaBool("rs:hidden", v);
            else if (q.local == "keycolumn")
                c.info.KeyColumn = ParseSchemaBool("rs:keycolumn", v);
            else if (q.local == "long")
                c.info.LongData = ParseSchemaBool("rs:long", v);
            else if (q.local == "fixedlength")
                c.info.FixedLength = ParseSchemaBool("rs:fixedlength", v);
        }
    }
}

// Needs the draft complete from both elements. Names are matched exactly, including case, and a
// column without a type is text. Unsigned types go to a wider signed one, as ui2 reaches 65535 and
// would not fit SmallInt. The dbtype matters only for "number" and "string".
ColumnType TypeOf(const ColumnDraft& c) {
    const String& t = c.dtType;
    const String& db = c.dbType;
    if (t.empty()) return ColumnType::WString;
    if (t == "int" || t == "i4" || t == "ui2") return ColumnType::Integer;
    if (t == "i2" || t == "i1") return ColumnType::SmallInt;
    if (t == "ui1") return ColumnType::UnsignedTinyInt;
    if (t == "i8" || t == "ui4") return ColumnType::BigInt;
    if (t == "float" || t == "r8") return ColumnType::Double;
    if (t == "r4") return ColumnType::Single;
    if (t == "number") return db == "currency" ? ColumnType::Currency : ColumnType::Numeric;
    if (t == "fixed.14.4") return ColumnType::Currency;
    if (t == "dateTime" || t == "dateTime.tz" || t == "date") return ColumnType::DateTime;
    if (t == "boolean") return ColumnType::Boolean;
    if (t == "uuid") return ColumnType::Guid;
    if (t == "string") return db == "str" ? ColumnType::String : ColumnType::WString;
    if (t == "bin.hex") return ColumnType::Binary;
    Fail("column '" + (c.realName.empty() ? c.attrName : c.realName) +
         "' has the unknown type dt:type=" + Quote(t));
}

// position is the column's place among the s:AttributeType elements, counted from 1.
ColumnDraft ReadColumn(pugi::xml_node at, NsScope& scope, std::size_t position) {
    ScopeGuard g(scope, at);
    ColumnDraft c;
    bool maybeNullFalse = false, nullableFalse = false;
    ReadColumnAttributes(at, scope, c, maybeNullFalse, nullableFalse);
    bool typed = false;
    for (pugi::xml_node d = at.first_child(); d; d = d.next_sibling()) {
        if (d.type() != pugi::node_element) continue;
        ScopeGuard gd(scope, d);
        QName q = scope.Element(d.name());
        // Other children are passed over, though their prefixes must still resolve.
        if (q.ns != Ns::Schema || q.local != "datatype") continue;
        if (typed) Fail("column " + Quote(c.attrName) + " has more than one s:datatype");
        typed = true;
        ReadColumnAttributes(d, scope, c, maybeNullFalse, nullableFalse);
    }
    if (c.attrName.empty()) Fail("s:AttributeType number " + std::to_string(position) + " has no name");
    // The default is the column's own place, so mixing numbered and unnumbered columns can clash:
    // if the first says 2 and the second says nothing, both hold 2 and ReadSchema refuses them.
    if (c.number == 0) c.number = static_cast<int>(position);
    // rs:name carries the real name when it differs from the attribute name, for instance because
    // it holds a blank, which XML does not allow in an attribute name.
    c.info.Name = c.realName.empty() ? c.attrName : c.realName;
    // Must precede TypeOf, which puts the column name into its message without passing it through
    // Quote.
    if (!IsUtf8(c.info.Name) || !IsUtf8(c.attrName)) Fail("a column name is not valid UTF-8");
    c.info.Type = TypeOf(c);
    // A column is nullable unless one of the two attributes says false; giving neither leaves it
    // nullable.
    c.info.Nullable = !(maybeNullFalse || nullableFalse);
    return c;
}

// Expects the declarations of the elements around the schema to be in scope already, and adds the
// schema's own. The columns come back in rs:number order with unique attribute names.
Schema ReadSchema(pugi::xml_node schema, NsScope& scope) {
    ScopeGuard g(scope, schema);
    pugi::xml_node elementType;
    for (pugi::xml_node e = schema.first_child(); e; e = e.next_sibling()) {
        if (e.type() != pugi::node_element) continue;
        ScopeGuard ge(scope, e);
        QName q = scope.Element(e.name());
        if (q.ns != Ns::Schema || q.local != "ElementType") continue;
        if (elementType) Fail("the schema has more than one s:ElementType");
        elementType = e;
    }
    if (!elementType) Fail("the schema has no s:ElementType");

    // The guard of the search loop has ended with its iteration, so the declarations on the
    // s:ElementType are brought into scope again for its children.
    ScopeGuard ge(scope, elementType);
    Schema out;
    if (pugi::xml_attribute n = elementType.attribute("name")) out.rowName = n.value();
    std::vector<ColumnDraft> drafts;
    for (pugi::xml_node at = elementType.first_child(); at; at = at.next_sibling()) {
        if (at.type() != pugi::node_element) continue;
        QName q;
        {
            // Held just long enough to resolve the name, since ReadColumn opens its own scope for
            // the same element.
            ScopeGuard ga(scope, at);
            q = scope.Element(at.name());
        }
        if (q.ns != Ns::Schema || q.local != "AttributeType") continue;
        if (drafts.size() == kMaxColumns)
            Fail("the schema has more than " + std::to_string(kMaxColumns) + " columns");
        drafts.push_back(ReadColumn(at, scope, drafts.size() + 1));
    }
    // rs:number must be a permutation of 1..n: the order of the columns, with neither gaps nor repeats.
    std::vector<int> slot(drafts.size(), -1);
    // slot maps each number to the draft that claims it. Numbers 2, 3, 1 give slot {2, 0, 1}, so
    // the third draft becomes the first column. As n numbers within 1..n without repeats fill
    // every slot, no -1 is left when the drafts are moved.
    for (std::size_t i = 0; i < drafts.size(); ++i) {
        std::size_t n = static_cast<std::size_t>(drafts[i].number);
        if (n > drafts.size())
            Fail("column " + Quote(drafts[i].info.Name) + " has rs:number " + std::to_string(n) +
                 " but there are " + std::to_string(drafts.size()) + " columns");
        if (slot[n - 1] >= 0)
            Fail("columns " + Quote(drafts[static_cast<std::size_t>(slot[n - 1])].info.Name) + " and " +
                 Quote(drafts[i].info.Name) + " have the same rs:number " + std::to_string(n));
        slot[n - 1] = static_cast<int>(i);
    }
    out.columns.reserve(drafts.size());
    for (int i : slot) out.columns.push_back(std::move(drafts[static_cast<std::size_t>(i)]));
    // The set holds views into out.columns, so it is filled only after the columns have reached
    // their final place. Uniqueness matters because row attributes are matched to columns by this
    // name.
    std::unordered_set<std::string_view> names;
    for (const ColumnDraft& c : out.columns)
        if (!names.insert(c.attrName).second)
            Fail("two columns have the attribute name " + Quote(c.attrName));
    return out;
}

// May be given any attribute; those that declare no namespace are ignored.
void NsScope::Declare(std::string_view n, std::string_view uri) {
    if (!IsDeclaration(n)) return;
    // Five characters can only be a plain "xmlns", the default namespace, which is stored with an
    // empty prefix.
    if (n.size() == 5) {
        decls_.push_back({std::string_view(), NsOf(uri)});
        return;
    }
    // Skips the six characters of "xmlns:".
    std::string_view prefix = n.substr(6);
    if (prefix.empty()) Fail("an empty namespace prefix is declared");
    if (uri.empty()) Fail("namespace prefix " + Quote(prefix) + " is bound to no URI");
    decls_.push_back({prefix, NsOf(uri)});
}

// Both searches run from the newest declaration to the oldest, so an inner element's declaration
// hides an outer one of the same prefix.
QName NsScope::Resolve(std::string_view q, bool element) const {
    std::size_t colon = q.find(':');
    if (colon == std::string_view::npos) {
        // The default namespace applies to elements only.
        if (!element) return {Ns::None, q};
        for (auto it = decls_.rbegin(); it != decls_.rend(); ++it)
            if (it->prefix.empty()) return {it->ns, q};
        return {Ns::None, q};
    }
    std::string_view prefix = q.substr(0, colon);
    std::string_view local = q.substr(colon + 1);
    // These two prefixes are fixed by XML itself and need no declaration.
    if (prefix == "xmlns") return {Ns::Xmlns, local};
    if (prefix == "xml") return {Ns::Xml, local};
    for (auto it = decls_.rbegin(); it != decls_.rend(); ++it)
        if (!it->prefix.empty() && it->prefix == prefix) return {it->ns, local};
    Fail("namespace prefix " + Quote(prefix) + " of " + Quote(q) + " is not declared");
}

// The nodes returned are handles into doc, which must outlive them.
Parts FindParts(const pugi::xml_document& doc, NsScope& scope) {
    Parts p;
    p.root = doc.document_element();
    if (!p.root) Fail("the text holds no element");
    // Pushed without a guard on purpose of the result: the root's declarations are still in scope
    // on return, where the schema and the rows need them to resolve their prefixes.
    scope.Push(p.root);
    QName rq = scope.Element(p.root.name());
    if (rq.local != "xml") Fail("the root element is " + Quote(p.root.name()) + ", not xml");
    for (pugi::xml_node e = p.root.first_child(); e; e = e.next_sibling()) {
        if (e.type() != pugi::node_element) continue;
        // Ends with each iteration, so whoever reads the schema or data element later must bring
        // that element's own declarations into scope again.
        ScopeGuard ge(scope, e);
        QName q = scope.Element(e.name());
        if (q.ns == Ns::Schema && q.local == "Schema") {
            if (p.schema) Fail("the document has more than one s:Schema");
            p.schema = e;
        } else if (q.ns == Ns::Rowset && q.local == "data") {
            if (p.data) Fail("the document has more than one rs:data");
            p.data = e;
        }
    }
    if (!p.schema) Fail("the document has no s:Schema");
    if (!p.data) Fail("the document has no rs:data");
    return p;
}

// Keeps the order of schema.columns, so an index into the schema is also the index of the
// recordset's column. The infos are copied, leaving the schema intact for reading the rows.
RecordsetPtr CreateRecordset(const Schema& schema) {
    std::vector<ColumnInfo> infos;
    infos.reserve(schema.columns.size());
    for (const ColumnDraft& c : schema.columns) infos.push_back(c.info);
    return Recordset::Create(std::move(infos));
}

// The row is counted from 1, as the tree reader passes it after advancing its counter. The result
// ends in a colon and a blank, ready for the reason to be appended.
String CellWhere(std::size_t row, const String& column) {
    return "row " + std::to_string(row) + ", column " + Quote(column) + ": ";
}

}  // namespace rowset_xml
