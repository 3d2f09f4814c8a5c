#pragma once
// What reading rowset XML needs besides the scan of the text: namespaces, the schema, the parts of the
// document and the value forms of each column type. The schema and the elements around the rows are read
// from a small pugixml tree; the rows themselves never become one.
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <pugixml.hpp>
#include <string_view>
#include <vector>

#include "base/DateTime.h"
#include "base/Exceptions.h"
#include "base/Text.h"
#include "data/Recordset.h"

namespace rowset_xml {

// The cap keeps a hostile schema from sizing the per-row tables; real rowsets stay far below it.
constexpr std::size_t kMaxColumns = 4096;

// A reason for refusing the text; it becomes the message after "invalid rowset XML: ".
struct ReadError {
    String message;
};
[[noreturn]] void Fail(String message);

// A value as it appears in a message: bounded, and nothing in it invalid or a control character.
String Quote(std::string_view v);

enum class Ns : std::uint8_t { None, Schema, DataType, Rowset, Row, Xmlns, Xml, Other };
Ns NsOf(std::string_view uri);

struct QName {
    Ns ns;
    std::string_view local;
};

inline bool IsDeclaration(std::string_view attr) {
    return attr.size() >= 5 && attr.compare(0, 5, "xmlns") == 0 && (attr.size() == 5 || attr[5] == ':');
}

// Namespace declarations in scope along the path from the root to the element being read. The schema is a
// handful of levels deep and rows rarely declare anything, so a flat list searched backwards is enough.
// Prefixes are views into the text or the tree, which outlive the scope.
class NsScope {
  public:
    std::size_t Mark() const { return decls_.size(); }
    void Pop(std::size_t mark) { decls_.resize(mark); }
    // One attribute of an element: a declaration is added, anything else ignored.
    void Declare(std::string_view attr, std::string_view value);
    // Adds the declarations of e; answers the mark to pop back to.
    std::size_t Push(pugi::xml_node e) {
        std::size_t mark = Mark();
        for (pugi::xml_attribute a = e.first_attribute(); a; a = a.next_attribute())
            Declare(a.name(), a.value());
        return mark;
    }
    static bool Declares(pugi::xml_node e) {
        for (pugi::xml_attribute a = e.first_attribute(); a; a = a.next_attribute())
            if (IsDeclaration(a.name())) return true;
        return false;
    }

    QName Element(std::string_view qname) const { return Resolve(qname, true); }
    QName Attribute(std::string_view qname) const { return Resolve(qname, false); }

  private:
    struct Decl {
        std::string_view prefix;
        Ns ns;
    };
    QName Resolve(std::string_view q, bool element) const;
    std::vector<Decl> decls_;
};

class ScopeGuard {
  public:
    ScopeGuard(NsScope& scope, pugi::xml_node e) : scope_(scope), mark_(scope.Push(e)) {}
    explicit ScopeGuard(NsScope& scope) : scope_(scope), mark_(scope.Mark()) {}
    ~ScopeGuard() { scope_.Pop(mark_); }
    ScopeGuard(const ScopeGuard&) = delete;
    ScopeGuard& operator=(const ScopeGuard&) = delete;

  private:
    NsScope& scope_;
    std::size_t mark_;
};

// Value forms.
bool EqualsNoCase(std::string_view a, std::string_view b);
bool ParseBool(std::string_view v, bool& out);
bool ParseInt64(std::string_view v, std::int64_t& out);
bool ParseDouble(std::string_view v, double& out);
bool ParseFloat(std::string_view v, float& out);
bool ParseCurrency(std::string_view v, std::int64_t& raw);  // exact, value * 10000
bool ParseDate(std::string_view v, TDateTime& out, String& scratch);
bool ParseHex(std::string_view v, String& out);
bool IsGuid(std::string_view v);  // 8-4-4-4-12 hex digits, optionally in braces
bool IsUtf8(std::string_view v);

// What the schema says of one column.
struct ColumnDraft {
    ColumnInfo info;
    String attrName;  // the name rows use
    String realName;  // rs:name, when given
    String dtType;
    String dbType;
    int number = 0;  // rs:number; 0 while absent
};

struct Schema {
    std::vector<ColumnDraft> columns;  // in rs:number order
    String rowName = "row";
};

Schema ReadSchema(pugi::xml_node schema, NsScope& scope);

// The root's s:Schema and rs:data, each there once. The root's declarations stay in scope.
struct Parts {
    pugi::xml_node root, schema, data;
};
Parts FindParts(const pugi::xml_document& doc, NsScope& scope);

// An empty recordset of the schema's columns.
RecordsetPtr CreateRecordset(const Schema& schema);

// Runs read, turning what it throws into the reason in *error: "invalid rowset XML: ...".
template <class F>
RecordsetPtr Guarded(F&& read, String* error) {
    String why;
    try {
        return read();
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

// Parses v in the form of its column's type and hands the value to the sink: Int (integers in the
// column's range, booleans as 0 or 1), Double (floating and numeric), Currency, Date or Text (texts,
// guids, the bytes of a binary). False when v is not such a value.
template <class Sink>
bool StoreCell(ColumnType type, std::string_view v, Sink& sink, int c, String& scratch) {
    auto integer = [&](std::int64_t lo, std::int64_t hi) {
        std::int64_t n = 0;
        if (!ParseInt64(v, n) || n < lo || n > hi) return false;
        sink.Int(c, n);
        return true;
    };
    switch (type) {
        case ColumnType::SmallInt:
            return integer(-32768, 32767);
        case ColumnType::Integer:
            return integer(std::numeric_limits<std::int32_t>::min(),
                           std::numeric_limits<std::int32_t>::max());
        case ColumnType::BigInt:
            return integer(std::numeric_limits<std::int64_t>::min(),
                           std::numeric_limits<std::int64_t>::max());
        case ColumnType::UnsignedTinyInt:
            return integer(0, 255);
        case ColumnType::Boolean: {
            bool b = false;
            if (!ParseBool(v, b)) return false;
            sink.Int(c, b ? 1 : 0);
            return true;
        }
        case ColumnType::Single: {
            float f = 0;
            if (!ParseFloat(v, f)) return false;
            sink.Double(c, f);
            return true;
        }
        case ColumnType::Double:
        case ColumnType::Numeric: {
            double d = 0;
            if (!ParseDouble(v, d)) return false;
            sink.Double(c, d);
            return true;
        }
        case ColumnType::Currency: {
            Currency m;
            if (!ParseCurrency(v, m.Raw)) return false;
            sink.Currency(c, m);
            return true;
        }
        case ColumnType::DateTime: {
            TDateTime d;
            if (!ParseDate(v, d, scratch)) return false;
            sink.Date(c, d);
            return true;
        }
        case ColumnType::String:
        case ColumnType::WString:  // the recordset checks the UTF-8
            sink.Text(c, v);
            return true;
        case ColumnType::Guid:
            if (!IsGuid(v)) return false;
            sink.Text(c, v);
            return true;
        case ColumnType::Binary:
            if (!ParseHex(v, scratch)) return false;
            sink.Text(c, scratch);
            return true;
    }
    return false;
}

// The message prefix of a value's error: "row 3, column 'n': ".
String CellWhere(std::size_t row, const String& column);

}  // namespace rowset_xml
