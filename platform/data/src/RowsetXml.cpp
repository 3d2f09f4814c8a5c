#include "data/RowsetXml.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <optional>
#include <pugixml.hpp>
#include <unordered_map>
#include <unordered_set>

#include "base/Exceptions.h"
#include "base/Numbers.h"

namespace {

constexpr std::string_view kNsSchema = "uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882";
constexpr std::string_view kNsDataType = "uuid:C2F41010-65B3-11d1-A29F-00AA00C14882";
constexpr std::string_view kNsRowset = "urn:schemas-microsoft-com:rowset";
constexpr std::string_view kNsRow = "#RowsetSchema";
constexpr std::string_view kNsXml = "http://www.w3.org/XML/1998/namespace";

// The cap keeps a hostile schema from sizing the per-row tables; real rowsets stay far below it.
constexpr std::size_t kMaxColumns = 4096;

// ---------------------------------------------------------------------------------------------------------
// Reading

struct ReadError {
    String message;
};

[[noreturn]] void Fail(String message) {
    throw ReadError{std::move(message)};
}

// A value as it appears in a message: bounded, so a megabyte of junk does not become the message.
String Quote(std::string_view v) {
    constexpr std::size_t kShown = 40;
    String s = "'";
    if (v.size() <= kShown) {
        s.append(v);
    } else {
        std::size_t cut = kShown;
        while (cut > 0 && (static_cast<unsigned char>(v[cut]) & 0xC0) == 0x80) --cut;
        s.append(v.substr(0, cut)).append("...");
    }
    // The message may be shown or converted to UTF-16: nothing in it may be invalid.
    bool valid = IsValidUtf8(std::string_view(s).substr(1));
    for (std::size_t i = 1; i < s.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c < 0x20 || c == 0x7F || (!valid && c >= 0x80)) s[i] = '?';
    }
    s += '\'';
    return s;
}

enum class Ns : std::uint8_t { None, Schema, DataType, Rowset, Row, Xmlns, Xml, Other };

Ns NsOf(std::string_view uri) {
    if (uri == kNsSchema) return Ns::Schema;
    if (uri == kNsDataType) return Ns::DataType;
    if (uri == kNsRowset) return Ns::Rowset;
    if (uri == kNsRow) return Ns::Row;
    if (uri == kNsXml) return Ns::Xml;
    return Ns::Other;
}

struct QName {
    Ns ns;
    std::string_view local;
};

// Namespace declarations in scope along the path from the root to the element being read. The schema is a
// handful of levels deep and rows rarely declare anything, so a flat list searched backwards is enough.
class NsScope {
  public:
    // Adds the declarations of e; answers the mark to pop back to.
    std::size_t Push(pugi::xml_node e) {
        std::size_t mark = decls_.size();
        for (pugi::xml_attribute a = e.first_attribute(); a; a = a.next_attribute()) {
            const char* n = a.name();
            if (std::strncmp(n, "xmlns", 5) != 0) continue;
            if (n[5] == '\0') {
                decls_.push_back({std::string_view(), NsOf(a.value())});
            } else if (n[5] == ':') {
                std::string_view prefix(n + 6);
                if (prefix.empty()) Fail("an empty namespace prefix is declared");
                std::string_view uri(a.value());
                if (uri.empty()) Fail("namespace prefix " + Quote(prefix) + " is bound to no URI");
                decls_.push_back({prefix, NsOf(uri)});
            }
        }
        return mark;
    }
    void Pop(std::size_t mark) { decls_.resize(mark); }

    static bool Declares(pugi::xml_node e) {
        for (pugi::xml_attribute a = e.first_attribute(); a; a = a.next_attribute()) {
            const char* n = a.name();
            if (std::strncmp(n, "xmlns", 5) == 0 && (n[5] == '\0' || n[5] == ':')) return true;
        }
        return false;
    }

    QName Element(const char* qname) const { return Resolve(qname, true); }
    QName Attribute(const char* qname) const { return Resolve(qname, false); }

  private:
    struct Decl {
        std::string_view prefix;
        Ns ns;
    };
    QName Resolve(const char* qname, bool element) const {
        std::string_view q(qname);
        std::size_t colon = q.find(':');
        if (colon == std::string_view::npos) {
            if (!element) return {Ns::None, q};
            for (auto it = decls_.rbegin(); it != decls_.rend(); ++it)
                if (it->prefix.empty()) return {it->ns, q};
            return {Ns::None, q};
        }
        std::string_view prefix = q.substr(0, colon);
        std::string_view local = q.substr(colon + 1);
        if (prefix == "xmlns") return {Ns::Xmlns, local};
        if (prefix == "xml") return {Ns::Xml, local};
        for (auto it = decls_.rbegin(); it != decls_.rend(); ++it)
            if (!it->prefix.empty() && it->prefix == prefix) return {it->ns, local};
        Fail("namespace prefix " + Quote(prefix) + " of " + Quote(q) + " is not declared");
    }
    std::vector<Decl> decls_;
};

class ScopeGuard {
  public:
    ScopeGuard(NsScope& scope, pugi::xml_node e) : scope_(scope), mark_(scope.Push(e)) {}
    ~ScopeGuard() { scope_.Pop(mark_); }
    ScopeGuard(const ScopeGuard&) = delete;
    ScopeGuard& operator=(const ScopeGuard&) = delete;

  private:
    NsScope& scope_;
    std::size_t mark_;
};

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
    if (!v.empty() && v[0] == '+') {
        v.remove_prefix(1);
        if (!v.empty() && v[0] == '-') return false;
    }
    if (v.empty()) return false;
    auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), out);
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

bool ParseDouble(std::string_view v, double& out) {
    return ParseFloating(v, out);
}
bool ParseFloat(std::string_view v, float& out) {
    return ParseFloating(v, out);
}

// Exact decimal to currency (value * 10000), rounding half away from zero past the fourth decimal, so
// that large amounts do not pass through a double.
bool ParseCurrency(std::string_view v, std::int64_t& raw) {
    using i128 = __int128;
    std::size_t i = 0;
    bool neg = false;
    if (i < v.size() && (v[i] == '+' || v[i] == '-')) neg = v[i++] == '-';
    constexpr i128 kCap = static_cast<i128>(1000000000000000000LL) * 1000000000000LL;  // 1e30
    i128 mant = 0;
    long long exp = 0;
    bool digits = false;
    for (; i < v.size() && v[i] >= '0' && v[i] <= '9'; ++i) {
        digits = true;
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
    if (!digits) return false;
    if (i < v.size() && (v[i] == 'e' || v[i] == 'E')) {
        ++i;
        bool eneg = false;
        if (i < v.size() && (v[i] == '+' || v[i] == '-')) eneg = v[i++] == '-';
        if (i == v.size()) return false;
        long long e = 0;
        for (; i < v.size() && v[i] >= '0' && v[i] <= '9'; ++i)
            if (e < 100000) e = e * 10 + (v[i] - '0');
        exp += eneg ? -e : e;
    }
    if (i != v.size()) return false;
    long long shift = exp + 4;
    constexpr i128 kMax = std::numeric_limits<std::int64_t>::max();
    if (mant == 0) {
        raw = 0;
        return true;
    }
    if (shift >= 0) {
        for (long long k = 0; k < shift; ++k) {
            mant *= 10;
            if (mant > kMax + 1) return false;
        }
    } else {
        i128 div = 1;
        long long k = 0;
        for (; k < -shift && div <= mant; ++k) div *= 10;
        if (k < -shift) {
            mant = 0;  // smaller than half a unit of the last place
        } else {
            i128 q = mant / div;
            i128 r = mant % div;
            if (r * 2 >= div) ++q;
            mant = q;
        }
    }
    if (neg) mant = -mant;
    if (mant > kMax || mant < -kMax - 1) return false;
    raw = static_cast<std::int64_t>(mant);
    return true;
}

int Digits(const char* p, int n) {
    int v = 0;
    for (int i = 0; i < n; ++i) {
        if (p[i] < '0' || p[i] > '9') return -1;
        v = v * 10 + (p[i] - '0');
    }
    return v;
}

// The form every writer uses (yyyy-mm-dd[Thh:mm:ss]) directly; anything else through TryStrToDateTime.
bool ParseDate(std::string_view v, TDateTime& out, String& scratch) {
    if ((v.size() == 10 || v.size() == 19) && v[4] == '-' && v[7] == '-') {
        int y = Digits(v.data(), 4), m = Digits(v.data() + 5, 2), d = Digits(v.data() + 8, 2);
        if (y >= 1900 && m >= 0 && d >= 0) {
            TDateTime date;
            if (!TryEncodeDate(y, m, d, date)) return false;
            if (v.size() == 10) {
                out = date;
                return true;
            }
            if (v[10] == 'T' && v[13] == ':' && v[16] == ':') {
                int h = Digits(v.data() + 11, 2), n = Digits(v.data() + 14, 2), s = Digits(v.data() + 17, 2);
                TDateTime time;
                if (h < 0 || n < 0 || s < 0 || !TryEncodeTime(h, n, s, 0, time)) return false;
                out = TDateTime(date.Value + time.Value);
                return true;
            }
        }
    }
    scratch.assign(v);
    return TryStrToDateTime(scratch, out);
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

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
    if (v.size() == 38) {
        if (v.front() != '{' || v.back() != '}') return false;
        v = v.substr(1, 36);
    }
    if (v.size() != 36) return false;
    for (std::size_t i = 0; i < v.size(); ++i) {
        bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? v[i] != '-' : HexValue(v[i]) < 0) return false;
    }
    return true;
}

bool IsUtf8(std::string_view v) {
    for (char c : v)
        if (static_cast<unsigned char>(c) >= 0x80) return IsValidUtf8(v);
    return true;
}

// What the schema says of one column, before the type is settled.
struct ColumnDraft {
    ColumnInfo info;
    String attrName;  // the name rows use
    String realName;  // rs:name, when given
    String dtType;
    String dbType;
    int number = 0;  // rs:number; 0 while absent
};

int ParseSchemaInt(std::string_view attr, std::string_view v, long long lo, long long hi, bool clamp) {
    long long n = 0;
    auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
    bool syntax =
        !v.empty() && p == v.data() + v.size() && (ec == std::errc() || ec == std::errc::result_out_of_range);
    if (!syntax) Fail(String(attr) + "=" + Quote(v) + " is not a whole number");
    if (ec == std::errc::result_out_of_range || n < lo || n > hi) {
        if (clamp && n > hi && v[0] != '-') return static_cast<int>(hi);
        Fail(String(attr) + "=" + Quote(v) + " is out of range");
    }
    return static_cast<int>(n);
}

bool ParseSchemaBool(std::string_view attr, std::string_view v) {
    bool b = false;
    if (!ParseBool(v, b)) Fail(String(attr) + "=" + Quote(v) + " is not true or false");
    return b;
}

// Attributes of s:AttributeType and of its s:datatype are read alike: either may carry the type.
void ReadColumnAttributes(pugi::xml_node e, const NsScope& scope, ColumnDraft& c, bool& maybeNullFalse,
                          bool& nullableFalse) {
    for (pugi::xml_attribute a = e.first_attribute(); a; a = a.next_attribute()) {
        QName q = scope.Attribute(a.name());
        std::string_view v = a.value();
        if (q.ns == Ns::None) {
            if (q.local == "name") c.attrName = v;
        } else if (q.ns == Ns::DataType) {
            if (q.local == "type")
                c.dtType = v;
            else if (q.local == "maxLength")
                c.info.DefinedSize =
                    ParseSchemaInt("dt:maxLength", v, 0, std::numeric_limits<int>::max(), true);
        } else if (q.ns == Ns::Rowset) {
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

struct Schema {
    std::vector<ColumnDraft> columns;  // in rs:number order
    String rowName = "row";
};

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
        if (q.ns != Ns::Schema || q.local != "datatype") continue;
        if (typed) Fail("column " + Quote(c.attrName) + " has more than one s:datatype");
        typed = true;
        ReadColumnAttributes(d, scope, c, maybeNullFalse, nullableFalse);
    }
    if (c.attrName.empty()) Fail("s:AttributeType number " + std::to_string(position) + " has no name");
    if (c.number == 0) c.number = static_cast<int>(position);
    c.info.Name = c.realName.empty() ? c.attrName : c.realName;
    if (!IsUtf8(c.info.Name) || !IsUtf8(c.attrName)) Fail("a column name is not valid UTF-8");
    c.info.Type = TypeOf(c);
    c.info.Nullable = !(maybeNullFalse || nullableFalse);
    return c;
}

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

    ScopeGuard ge(scope, elementType);
    Schema out;
    if (pugi::xml_attribute n = elementType.attribute("name")) out.rowName = n.value();
    std::vector<ColumnDraft> drafts;
    for (pugi::xml_node at = elementType.first_child(); at; at = at.next_sibling()) {
        if (at.type() != pugi::node_element) continue;
        QName q;
        {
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
    std::unordered_set<std::string_view> names;
    for (const ColumnDraft& c : out.columns)
        if (!names.insert(c.attrName).second)
            Fail("two columns have the attribute name " + Quote(c.attrName));
    return out;
}

class RowReader {
  public:
    RowReader(const Schema& schema, Recordset& rs, NsScope& scope)
        : schema_(schema), rs_(rs), scope_(scope), values_(schema.columns.size(), nullptr) {
        names_.reserve(schema.columns.size());
        for (std::size_t i = 0; i < schema.columns.size(); ++i) {
            names_.push_back(schema.columns[i].attrName.c_str());
            byName_.emplace(schema.columns[i].attrName, static_cast<int>(i));
            types_.push_back(schema.columns[i].info.Type);
        }
    }

    // The elements under rs:data: the rows, near enough for Reserve.
    static std::size_t CountRows(pugi::xml_node data) {
        std::size_t n = 0;
        for (pugi::xml_node e = data.first_child(); e; e = e.next_sibling())
            n += e.type() == pugi::node_element;
        return n;
    }

    void ReadData(pugi::xml_node data) {
        // Nearly every element is a row named as the first one is; those skip the namespace lookup unless
        // they declare a namespace themselves.
        String rowQName;
        for (pugi::xml_node e = data.first_child(); e; e = e.next_sibling()) {
            if (e.type() != pugi::node_element) continue;
            const char* name = e.name();
            if (!rowQName.empty() && SameName(name, rowQName.c_str()) && Row(e, true)) continue;
            ScopeGuard g(scope_, e);
            QName q = scope_.Element(name);
            if (q.ns == Ns::Row && q.local == schema_.rowName) {
                Row(e, false);
                if (!NsScope::Declares(e)) rowQName = name;
            } else {
                Section(e, q);
            }
        }
    }

  private:
    void Section(pugi::xml_node e, QName q) {
        if (q.ns == Ns::Rowset && q.local == "insert") {
            for (pugi::xml_node r = e.first_child(); r; r = r.next_sibling()) {
                if (r.type() != pugi::node_element) continue;
                ScopeGuard g(scope_, r);
                QName rq = scope_.Element(r.name());
                if (rq.ns == Ns::Row && rq.local == schema_.rowName) Row(r, false);
            }
        } else if (q.ns == Ns::Rowset && (q.local == "update" || q.local == "delete")) {
            // Pending changes of a batch: not applied.
        } else {
            Fail("unexpected element " + Quote(e.name()) + " among the rows");
        }
    }

    static bool IsDeclaration(const char* n) {
        return n[0] == 'x' && std::strncmp(n, "xmlns", 5) == 0 && (n[5] == '\0' || n[5] == ':');
    }

    // Names are short: a plain loop beats a call to strcmp.
    static bool SameName(const char* a, const char* b) {
        while (*a != '\0' && *a == *b) ++a, ++b;
        return *a == *b;
    }

    int Match(const char* name) {
        std::size_t guess = next_ < names_.size() ? next_ : 0;
        if (!names_.empty() && SameName(names_[guess], name)) return static_cast<int>(guess);
        auto it = byName_.find(std::string_view(name));
        return it == byName_.end() ? -1 : it->second;
    }

    // quick: the element was taken for a row by its name alone; answers false, having stored nothing,
    // when it declares a namespace, which may change what the name means.
    bool Row(pugi::xml_node e, bool quick) {
        next_ = 0;
        for (pugi::xml_attribute a = e.first_attribute(); a; a = a.next_attribute()) {
            const char* name = a.name();
            if (quick && IsDeclaration(name)) {
                std::fill(values_.begin(), values_.end(), nullptr);
                return false;
            }
            int c = Match(name);
            if (c < 0) continue;
            std::size_t ci = static_cast<std::size_t>(c);
            if (values_[ci] != nullptr) {
                Fail("row " + std::to_string(row_ + 1) + " gives column " +
                     Quote(schema_.columns[ci].info.Name) + " twice");
            }
            values_[ci] = a.value();
            next_ = ci + 1;
        }
        ++row_;
        rs_.AddRow();
        for (std::size_t c = 0; c < values_.size(); ++c) {
            const char* v = values_[c];
            if (v == nullptr) continue;
            values_[c] = nullptr;
            bool stored = false;
            try {
                stored = Store(static_cast<int>(c), v);
            } catch (const Exception& e) {
                Fail(Where(c) + e.Message());
            }
            if (!stored)
                Fail(Where(c) + Quote(v) + " is not a valid " + ColumnTypeName(types_[c]) + " value");
        }
        return true;
    }

    String Where(std::size_t c) const {
        return "row " + std::to_string(row_) + ", column " + Quote(schema_.columns[c].info.Name) + ": ";
    }

    bool Store(int c, std::string_view v) {
        switch (types_[static_cast<std::size_t>(c)]) {
            case ColumnType::SmallInt:
                return StoreInt(c, v, -32768, 32767);
            case ColumnType::Integer:
                return StoreInt(c, v, std::numeric_limits<std::int32_t>::min(),
                                std::numeric_limits<std::int32_t>::max());
            case ColumnType::BigInt:
                return StoreInt(c, v, std::numeric_limits<std::int64_t>::min(),
                                std::numeric_limits<std::int64_t>::max());
            case ColumnType::UnsignedTinyInt:
                return StoreInt(c, v, 0, 255);
            case ColumnType::Boolean: {
                bool b = false;
                if (!ParseBool(v, b)) return false;
                rs_.SetInt(c, b ? 1 : 0);
                return true;
            }
            case ColumnType::Single: {
                float f = 0;
                if (!ParseFloat(v, f)) return false;
                rs_.SetDouble(c, f);
                return true;
            }
            case ColumnType::Double:
            case ColumnType::Numeric: {
                double d = 0;
                if (!ParseDouble(v, d)) return false;
                rs_.SetDouble(c, d);
                return true;
            }
            case ColumnType::Currency: {
                Currency m;
                if (!ParseCurrency(v, m.Raw)) return false;
                rs_.SetCurrency(c, m);
                return true;
            }
            case ColumnType::DateTime: {
                TDateTime d;
                if (!ParseDate(v, d, scratch_)) return false;
                rs_.SetDate(c, d);
                return true;
            }
            case ColumnType::String:
            case ColumnType::WString:  // the recordset checks the UTF-8
                rs_.SetText(c, v);
                return true;
            case ColumnType::Guid:
                if (!IsGuid(v)) return false;
                rs_.SetText(c, v);
                return true;
            case ColumnType::Binary:
                if (!ParseHex(v, scratch_)) return false;
                rs_.SetText(c, scratch_);
                return true;
        }
        return false;
    }

    bool StoreInt(int c, std::string_view v, std::int64_t lo, std::int64_t hi) {
        std::int64_t n = 0;
        if (!ParseInt64(v, n) || n < lo || n > hi) return false;
        rs_.SetInt(c, n);
        return true;
    }

    const Schema& schema_;
    Recordset& rs_;
    NsScope& scope_;
    std::vector<const char*> values_;
    std::vector<const char*> names_;
    std::vector<ColumnType> types_;
    std::unordered_map<std::string_view, int> byName_;
    std::size_t next_ = 0;
    std::size_t row_ = 0;
    String scratch_;
};

RecordsetPtr Read(std::string_view utf8) {
    pugi::xml_document doc;
    // Only attribute values matter: references decoded and literal white space made blanks (CR LF as one),
    // as XML has it. Comments, processing instructions, the declaration and text are of no use here.
    constexpr unsigned kOptions = pugi::parse_escapes | pugi::parse_wconv_attribute;
    pugi::xml_parse_result parsed = doc.load_buffer(utf8.data(), utf8.size(), kOptions, pugi::encoding_utf8);
    if (!parsed)
        Fail("not well-formed XML at offset " + std::to_string(parsed.offset) + ": " + parsed.description());

    pugi::xml_node root = doc.document_element();
    if (!root) Fail("the text holds no element");
    NsScope scope;
    ScopeGuard g(scope, root);
    QName rq = scope.Element(root.name());
    if (rq.local != "xml") Fail("the root element is " + Quote(root.name()) + ", not xml");

    pugi::xml_node schemaNode, dataNode;
    for (pugi::xml_node e = root.first_child(); e; e = e.next_sibling()) {
        if (e.type() != pugi::node_element) continue;
        ScopeGuard ge(scope, e);
        QName q = scope.Element(e.name());
        if (q.ns == Ns::Schema && q.local == "Schema") {
            if (schemaNode) Fail("the document has more than one s:Schema");
            schemaNode = e;
        } else if (q.ns == Ns::Rowset && q.local == "data") {
            if (dataNode) Fail("the document has more than one rs:data");
            dataNode = e;
        }
    }
    if (!schemaNode) Fail("the document has no s:Schema");
    if (!dataNode) Fail("the document has no rs:data");

    Schema schema = ReadSchema(schemaNode, scope);
    std::vector<ColumnInfo> infos;
    infos.reserve(schema.columns.size());
    for (const ColumnDraft& c : schema.columns) infos.push_back(c.info);
    RecordsetPtr rs = Recordset::Create(std::move(infos));

    ScopeGuard gd(scope, dataNode);
    RowReader rows(schema, *rs, scope);
    rs->Reserve(RowReader::CountRows(dataNode));
    rows.ReadData(dataNode);
    if (rs->RecordCount() > 0) rs->MoveFirst();
    return rs;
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
    unsigned char b = static_cast<unsigned char>(s[i]);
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
                throw EConvertError("a text holding a NUL character cannot be written as rowset XML");
            default: {
                // CR, LF and TAB would be turned into blanks as plain characters; other control
                // characters go the same way, which this reader takes back.
                static constexpr char kHex[] = "0123456789ABCDEF";
                out.append("&#x");
                if (c >= 16) out += kHex[c >> 4];
                out += kHex[c & 15];
                out += ';';
            }
        }
    }
    out.append(v.data() + run, v.size() - run);
}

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
    String why;
    try {
        return Read(utf8);
    } catch (const ReadError& e) {
        why = e.message;
    } catch (const Exception& e) {
        why = e.Message();
    } catch (const std::bad_alloc&) {
        why = "out of memory";
    }
    if (error != nullptr) *error = "invalid rowset XML: " + why;
    return nullptr;
}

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
        if (plain[i]) used.insert(columns[i].Name);
    }
    char buf[32];
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const ColumnInfo& c = columns[i];
        String attr = c.Name;
        if (!plain[i]) {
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

        String prefix = " ";
        prefix += attr;  // plain names and aliases need no escaping
        prefix += "=\"";
        columns_.push_back(Column{c.Type, std::move(prefix), c.Name});
    }
    out_.append("\t\t<s:extends type=\"rs:rowbase\"/>\n\t</s:ElementType>\n</s:Schema>\n<rs:data>\n");
    dataStart_ = out_.size();
}

void RowsetXmlWriter::ReserveRows(std::size_t rows) {
    std::size_t perRow = rows_ > 0 ? (out_.size() - dataStart_) / rows_ + 1 : 16 + columns_.size() * 16;
    out_.reserve(out_.size() + rows * perRow + rows * perRow / 8 + 32);
}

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

void RowsetXmlWriter::PutDouble(double v) {
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    out_.append(buf, r.ptr);
}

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
    auto r = std::to_chars(buf, buf + sizeof buf, mag / 10000);
    out_.append(buf, r.ptr);
    unsigned frac = static_cast<unsigned>(mag % 10000);
    if (frac != 0) {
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
        throw EConvertError("column '" + c.name + "' cannot take the date value " + FloatToStr(d.Value));
    }
    int y = 0, mo = 0, day = 0, h = 0, mi = 0, sec = 0, ms = 0;
    DecodeDate(d, y, mo, day);
    DecodeTime(d, h, mi, sec, ms);
    if (y < 1 || y > 9999)
        throw EConvertError("column '" + c.name + "' cannot take a date in the year " + std::to_string(y));
    const int parts[] = {y / 100, y % 100, mo, day, h, mi, sec};
    const char separators[] = "--T::";
    char buf[24];
    int at = 0;
    for (int i = 0; i < 7; ++i) {
        if (i >= 2) buf[at++] = separators[i - 2];
        buf[at++] = static_cast<char>('0' + parts[i] / 10);
        buf[at++] = static_cast<char>('0' + parts[i] % 10);
    }
    if (ms != 0) {
        buf[at++] = '.';
        buf[at++] = static_cast<char>('0' + ms / 100);
        buf[at++] = static_cast<char>('0' + ms / 10 % 10);
        buf[at++] = static_cast<char>('0' + ms % 10);
    }
    out_.append(buf, static_cast<std::size_t>(at));
}

void RowsetXmlWriter::AddNull() {
    Next();
}

namespace {
[[noreturn]] void Mismatch(const String& column, const char* what) {
    throw EConvertError(String("column '") + column + "' cannot take " + what);
}
}  // namespace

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
        constexpr std::int64_t kLimit = std::numeric_limits<std::int64_t>::max() / 10000;
        if (v > kLimit || v < -kLimit) Mismatch(c.name, ("the value " + std::to_string(v)).c_str());
        Put(c.prefix);
        PutCurrency(Currency{v * 10000});
    } else {
        Mismatch(c.name, "an integer");
    }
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
            if (!IsIntegral(c.type) || !(v == std::trunc(v)) || v < -9.2e18 || v > 9.2e18 ||
                !InRange(c.type, static_cast<std::int64_t>(v)))
                Mismatch(c.name, "a fractional or out-of-range number");
            Put(c.prefix);
            PutInteger(static_cast<std::int64_t>(v));
        }
    }
    out_ += '"';
}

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
            if (!IsUtf8(v)) Mismatch(c.name, "a text that is not valid UTF-8");
            Put(c.prefix);
            PutEscaped(v);
            break;
        case ColumnType::Guid:
            if (!IsGuid(v)) Mismatch(c.name, ("the text " + Quote(v) + ", which is not a GUID").c_str());
            Put(c.prefix);
            Put(v);
            break;
        case ColumnType::Binary: {
            static constexpr char kHex[] = "0123456789abcdef";
            Put(c.prefix);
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

void RowsetXmlWriter::EndRow() {
    if (finished_) throw EConvertError("the rowset XML writer has finished");
    if (column_ != columns_.size())
        throw EConvertError("row " + std::to_string(rows_ + 1) + " has " + std::to_string(column_) +
                            " values for " + std::to_string(columns_.size()) + " columns");
    if (!rowOpen_) out_.append("\t<z:row");
    out_.append("/>\n");
    rowOpen_ = false;
    column_ = 0;
    ++rows_;
}

String RowsetXmlWriter::Finish() {
    if (finished_) throw EConvertError("the rowset XML writer has finished");
    if (column_ != 0) throw EConvertError("the last row is not ended");
    finished_ = true;
    out_.append("</rs:data>\n</xml>\n");
    return std::move(out_);
}

String WriteRowsetXml(Recordset& rs) {
    std::vector<ColumnInfo> columns;
    const int n = rs.ColumnCount();
    columns.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) columns.push_back(rs.Column(i));
    RowsetXmlWriter w(columns);

    // Put the cursor back where it was, even when a value cannot be written.
    struct Restore {
        Recordset& rs;
        bool bof = rs.Bof(), eof = rs.Eof();
        std::optional<std::uint32_t> bookmark;
        explicit Restore(Recordset& r) : rs(r) {
            if (!bof && !eof) {
                try {
                    bookmark = rs.Bookmark();
                } catch (const Exception&) {
                }
            }
        }
        ~Restore() {
            try {
                if (bookmark) {
                    rs.SetBookmark(*bookmark);
                } else if (rs.RecordCount() > 0 && (eof || bof)) {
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

    const std::size_t total = static_cast<std::size_t>(rs.RecordCount());
    std::size_t written = 0;
    for (rs.MoveFirst(); !rs.Eof(); rs.MoveNext()) {
        if (written == 16 && total > 16) w.ReserveRows(total - 16);
        for (int i = 0; i < n; ++i) {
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
