#pragma once
// The rowset reader as it was before rows were streamed: the whole text parsed by pugixml into a tree,
// then read from it one cell at a time through the recordset's Set* calls. Kept only as the reference
// the streaming reader is compared with (its differential test and the rowset fuzz target); nothing
// else uses it.
#include <algorithm>
#include <unordered_map>

#include "RowsetXmlRead.h"

namespace rowset_xml::reference {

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

    String Where(std::size_t c) const { return CellWhere(row_, schema_.columns[c].info.Name); }

    // The cells go in one at a time through the recordset's own Set* calls.
    struct Sink {
        Recordset& rs;
        void Int(int c, std::int64_t v) { rs.SetInt(c, v); }
        void Double(int c, double v) { rs.SetDouble(c, v); }
        void Currency(int c, ::Currency v) { rs.SetCurrency(c, v); }
        void Date(int c, TDateTime v) { rs.SetDate(c, v); }
        void Text(int c, std::string_view v) { rs.SetText(c, v); }
    };

    bool Store(int c, std::string_view v) {
        Sink sink{rs_};
        return StoreCell(types_[static_cast<std::size_t>(c)], v, sink, c, scratch_);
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

inline RecordsetPtr ReadDom(std::string_view utf8) {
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

// The columns with all they say and every cell with its kind, as one text: two readings of a text are
// the same when their fingerprints are. The cursor ends at EOF.
inline String Fingerprint(Recordset& rs) {
    String out;
    for (int i = 0; i < rs.ColumnCount(); ++i) {
        const ColumnInfo& c = rs.Column(i);
        out += c.Name + "|" + ColumnTypeName(c.Type) + "|" + std::to_string(c.DefinedSize) + "|" +
               std::to_string(c.Precision) + "|" + std::to_string(c.NumericScale) + "|" +
               std::to_string(c.Nullable) + std::to_string(c.Hidden) + std::to_string(c.KeyColumn) +
               std::to_string(c.LongData) + std::to_string(c.FixedLength) + "\n";
    }
    out += "rows " + std::to_string(rs.RecordCount()) + " at " + std::to_string(rs.AbsolutePosition()) + "\n";
    for (rs.MoveFirst(); !rs.Eof(); rs.MoveNext()) {
        for (int i = 0; i < rs.ColumnCount(); ++i) {
            if (rs.IsNull(i)) {
                out += "<null>";
            } else {
                const Variant v = rs.Value(i);
                out += std::to_string(VarType(v)) + ":" + VarToStr(v);
            }
            out += '\t';
        }
        out += '\n';
    }
    return out;
}

// As ReadRowsetXml, through the tree.
inline RecordsetPtr ReadRowsetXmlDom(std::string_view utf8, String* error) {
    return Guarded([&] { return ReadDom(utf8); }, error);
}

}  // namespace rowset_xml::reference
