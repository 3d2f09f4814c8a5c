/*
 * Finds recordset rows by key values and reads fields from the current row. KeyOf encodes the
 * wanted values and RowKey a row's fields into the same byte format, so a match is plain string
 * equality. Locate on the index fields uses a map from key to bookmark, built on first use and
 * discarded when the recordset or the fields change; on other fields it walks the rows. A walk
 * that fails returns the cursor to the row it came from.
 */
#include "kx/PsADOData.h"

#include <cmath>

#include "base/Exceptions.h"
#include "base/Numbers.h"
#include "base/StrUtils.h"

namespace {

// The column, not the value passed in, decides the kind, so the text 9 and the number 9 give the
// same key on an integer column.
enum class KeyKind { Integer, Float, Date, Text };

KeyKind KindOf(ColumnType t) {
    switch (t) {
        case ColumnType::SmallInt:
        case ColumnType::Integer:
        case ColumnType::BigInt:
        case ColumnType::UnsignedTinyInt:
        case ColumnType::Boolean:
            return KeyKind::Integer;
        case ColumnType::Single:
        case ColumnType::Double:
        case ColumnType::Currency:
        case ColumnType::Numeric:
            return KeyKind::Float;
        case ColumnType::DateTime:
            return KeyKind::Date;
        // Types not listed above are compared as text.
        default:
            return KeyKind::Text;
    }
}

// One part of a key: a kind letter, then the value's text, then a separator that no text holds alone.
void AppendPart(String& key, char kind, std::string_view text) {
    key += kind;
    key += text;
    key += '\x1f';
}

void AppendDouble(String& key, char kind, double v) {
    if (v == 0) v = 0;  // -0 and 0 are one key
    key += kind;
    // The eight raw bytes go into the key, so numbers match only when exactly equal, with no
    // rounding through text.
    key.append(reinterpret_cast<const char*>(&v), sizeof v);
    key += '\x1f';
}

}  // namespace

void TpsADOData::SetRecordset(RecordsetPtr rs) {
    rs_ = std::move(rs);
    indexBuilt_ = false;
    index_.clear();
    indexCols_.clear();
    // The field names outlive a change of recordset, so their column numbers are looked up again
    // in the new one.
    if (rs_ && !indexText_.empty()) indexCols_ = ResolveFields(indexText_);
}

void TpsADOData::SetIndexFields(const String& fields) {
    std::vector<int> cols;
    // Resolving comes before any member is assigned: an unknown name throws and leaves the
    // previous index in force.
    if (rs_ && !fields.empty()) cols = ResolveFields(fields);
    indexText_ = fields;
    indexCols_ = std::move(cols);
    indexBuilt_ = false;
    index_.clear();
}

std::vector<int> TpsADOData::ResolveFields(const String& fields) const {
    std::vector<int> cols;
    for (const String& name : SplitString(fields, ';')) {
        String n = Trim(name);
        // Blank parts are skipped, so a trailing semicolon does no harm; a list with nothing but
        // blanks throws below.
        if (n.empty()) continue;
        cols.push_back(rs_->ColumnIndex(n));
    }
    if (cols.empty()) throw ERecordsetError("没有指定索引字段");
    return cols;
}

// Returns false when no row could match, which callers treat as not found. An array must supply
// one value per column, and a single value fits only a single column.
bool TpsADOData::KeyOf(const std::vector<int>& cols, const Variant& values, String& key) const {
    key.clear();
    const bool many = values.IsArray();
    if (many && values.HighBound() - values.LowBound() + 1 != static_cast<int>(cols.size())) return false;
    if (!many && cols.size() != 1) return false;
    for (std::size_t i = 0; i < cols.size(); ++i) {
        // Counts from the array's own low bound, which need not be zero.
        const Variant& v = many ? values[values.LowBound() + static_cast<int>(i)] : values;
        if (v.IsNull() || v.IsEmpty()) {
            // RowKey writes the same part for a null field, so a Null key value finds rows where
            // the field is null.
            AppendPart(key, 'N', {});
            continue;
        }
        try {
            switch (KindOf(rs_->Column(cols[i]).Type)) {
                case KeyKind::Integer: {
                    double d = v.AsDouble();
                    // A fraction such as 5.5 would otherwise be turned into an integer and could
                    // find the wrong row.
                    if (d != std::floor(d)) return false;
                    AppendPart(key, 'I', IntToStr(v.AsInt64()));
                    break;
                }
                case KeyKind::Float:
                    AppendDouble(key, 'F', v.AsDouble());
                    break;
                case KeyKind::Date:
                    AppendDouble(key, 'D', v.AsDateTime().Value);
                    break;
                case KeyKind::Text:
                    AppendPart(key, 'T', v.AsString());
                    break;
            }
        } catch (const EConvertError&) {
            return false;  // a value that no row of the column can hold
        }
    }
    return true;
}

// Must stay in step with KeyOf, letter for letter and in the same conversions; any difference
// makes existing rows impossible to find.
String TpsADOData::RowKey(const std::vector<int>& cols) const {
    String key;
    for (int c : cols) {
        if (rs_->IsNull(c)) {
            AppendPart(key, 'N', {});
            continue;
        }
        switch (KindOf(rs_->Column(c).Type)) {
            case KeyKind::Integer:
                AppendPart(key, 'I', IntToStr(rs_->GetInt(c)));
                break;
            case KeyKind::Float:
                AppendDouble(key, 'F', rs_->GetDouble(c));
                break;
            case KeyKind::Date:
                AppendDouble(key, 'D', rs_->GetDate(c).Value);
                break;
            case KeyKind::Text:
                AppendPart(key, 'T', rs_->GetText(c));
                break;
        }
    }
    return key;
}

void TpsADOData::BuildIndex() {
    index_.clear();
    index_.reserve(static_cast<std::size_t>(rs_->RecordCount()));
    // A bookmark can be taken only on a real row, so the position is remembered only if there is
    // one.
    const bool hadRow = !rs_->Bof() && !rs_->Eof() && rs_->AbsolutePosition() > 0;
    const std::uint32_t here = hadRow ? rs_->Bookmark() : 0;
    if (rs_->RecordCount() > 0) {
        // emplace does not replace an existing key, so of several rows with the same key the first
        // one is kept.
        for (rs_->MoveFirst(); !rs_->Eof(); rs_->MoveNext())
            index_.emplace(RowKey(indexCols_), rs_->Bookmark());
    }
    // Building must not move the cursor the caller sees, since the search that follows may still
    // miss.
    if (hadRow) rs_->SetBookmark(here);
    indexBuilt_ = true;
}

bool TpsADOData::Locate(const Variant& keyValues) {
    if (!rs_) throw EDatabaseError("没有记录集");
    if (indexCols_.empty()) throw EDatabaseError("没有设置索引字段");
    // Built on the first search, so setting fields that are never searched costs no pass over the
    // rows.
    if (!indexBuilt_) BuildIndex();
    String key;
    if (!KeyOf(indexCols_, keyValues, key)) return false;
    auto it = index_.find(key);
    if (it == index_.end()) return false;
    try {
        rs_->SetBookmark(it->second);
    } catch (const ERecordsetError&) {
        // The row was deleted or left the view since the index was built: build it anew once.
        BuildIndex();
        it = index_.find(key);
        if (it == index_.end()) return false;
        // Not guarded again: the bookmark comes from the index just rebuilt, so a second failure
        // is passed on to the caller.
        rs_->SetBookmark(it->second);
    }
    return true;
}

bool TpsADOData::Locate(const String& fields, const Variant& keyValues) {
    if (!rs_) throw EDatabaseError("没有记录集");
    std::vector<int> cols = ResolveFields(fields);
    // The resolved columns are compared, so spacing or blank parts in the names do not matter, but
    // their order does.
    if (cols == indexCols_) return Locate(keyValues);
    String key;
    // Rejecting the key first avoids walking the rows for a value that cannot occur.
    if (!KeyOf(cols, keyValues, key) || rs_->RecordCount() == 0) return false;
    const bool hadRow = !rs_->Bof() && !rs_->Eof() && rs_->AbsolutePosition() > 0;
    const std::uint32_t here = hadRow ? rs_->Bookmark() : 0;
    // A match returns at once and leaves the cursor on the first such row.
    for (rs_->MoveFirst(); !rs_->Eof(); rs_->MoveNext())
        if (RowKey(cols) == key) return true;
    if (hadRow) rs_->SetBookmark(here);
    return false;
}

Variant TpsADOData::GetFieldValue(const String& field) const {
    if (!rs_) throw EDatabaseError("没有记录集");
    // FindColumn reports an unknown name as a negative number, which becomes an error naming the
    // field.
    int c = rs_->FindColumn(field);
    if (c < 0) throw EDatabaseError("未找到字段『" + field + "』");
    return rs_->IsNull(c) ? Variant::Null() : rs_->Value(c);
}
