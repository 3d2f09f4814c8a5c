/*
 * Presents a Recordset as a dataset by filling in the hooks that the dataset's public methods
 * call. Opening turns the recordset's columns into field definitions, and from then on reads,
 * writes, moves and searches go straight to the recordset, whose own cursor is the dataset's
 * position. The recordset outlives a close, so the dataset can be reopened on it with other field
 * types. A sort order given before there is a recordset waits in pendingSort_ until the next open.
 */
#include "data/ADODataSet.h"

#include "base/Exceptions.h"

namespace {

bool IsTextColumn(ColumnType type) {
    return type == ColumnType::String || type == ColumnType::WString || type == ColumnType::Guid;
}

// Columns that GetFieldInt may read with GetInt. Boolean is among them, so a flag is read as a
// number without making a Variant.
bool IsIntegerColumn(ColumnType type) {
    switch (type) {
        case ColumnType::SmallInt:
        case ColumnType::Integer:
        case ColumnType::BigInt:
        case ColumnType::UnsignedTinyInt:
        case ColumnType::Boolean:
            return true;
        default:
            return false;
    }
}

// Columns that GetFieldDouble may read with GetDouble: the integer ones too, through the default
// case, and dates, which count as numbers here.
bool IsNumberColumn(ColumnType type) {
    switch (type) {
        case ColumnType::Single:
        case ColumnType::Double:
        case ColumnType::Currency:
        case ColumnType::Numeric:
        case ColumnType::DateTime:
            return true;
        default:
            return IsIntegerColumn(type);
    }
}

// Past 18 digits a decimal no longer fits the BCD field's fixed point.
constexpr int kMaxBCDPrecision = 18;

}  // namespace

TADODataSet::TADODataSet(TComponent* owner) : TDataSet(owner) {}

// Detaching here, before the base destructor does it again, matters because sources are told while
// this object is still whole. Once the base destructor runs, virtual calls no longer reach the
// overrides of this class.
TADODataSet::~TADODataSet() {
    DetachDataSources();
}

// Chooses the field type from the column type, and for some columns from a further property:
// LongData turns a text column into a memo, and precision decides between the two BCD types.
TFieldType TADODataSet::FieldTypeOf(const ColumnInfo& column, bool enableBCD) {
    switch (column.Type) {
        case ColumnType::SmallInt:
            return ftSmallint;
        case ColumnType::Integer:
            return ftInteger;
        case ColumnType::UnsignedTinyInt:
            return ftWord;
        case ColumnType::BigInt:
            return ftLargeint;
        case ColumnType::Boolean:
            return ftBoolean;
        case ColumnType::Single:
        case ColumnType::Double:
            return ftFloat;
        case ColumnType::Currency:
            return ftCurrency;
        case ColumnType::Numeric:
            // With BCD on, a Numeric column of precision 18 becomes ftBCD and one of precision 19
            // ftFMTBcd. With BCD off both are read as floating point, whatever their precision.
            if (!enableBCD) return ftFloat;
            return column.Precision <= kMaxBCDPrecision ? ftBCD : ftFMTBcd;
        case ColumnType::DateTime:
            return ftDateTime;
        case ColumnType::String:
            return column.LongData ? ftMemo : ftString;
        case ColumnType::WString:
            return column.LongData ? ftWideMemo : ftWideString;
        case ColumnType::Guid:
            return ftGuid;
        case ColumnType::Binary:
            return ftVarBytes;
    }
    return ftUnknown;
}

// Closes first, so that the close events and hooks still run against the old recordset. A null
// recordset leaves the dataset closed.
void TADODataSet::SetRecordset(RecordsetPtr recordset) {
    Close();
    recordset_ = std::move(recordset);
    if (recordset_) Open();
}

void TADODataSet::SetEnableBCD(bool enable) {
    if (enable == enableBCD_) return;
    enableBCD_ = enable;
    // Field types are settled while opening, so an open dataset has to be reopened for the change
    // to take effect. The recordset stays, but the position goes back to the first record.
    if (Active()) {
        Close();
        Open();
    }
}

String TADODataSet::Sort() const {
    return recordset_ ? recordset_->Sort() : pendingSort_;
}

// Sorting keeps the current record current: its bookmark is taken before the sort and restored
// after it, so its record number may change but the record does not. If the bookmark can no longer
// be found, the first record becomes current.
void TADODataSet::SetSort(const String& sort) {
    if (!recordset_) {
        pendingSort_ = sort;
        return;
    }
    // A closed or empty dataset has no position worth keeping, and a closed one has nobody to
    // notify.
    if (!Active() || recordset_->RecordCount() == 0) {
        recordset_->SetSort(sort);
        if (Active()) DataEvent(TDataEvent::deDataSetChange);
        return;
    }
    std::uint32_t bookmark = recordset_->Bookmark();
    recordset_->SetSort(sort);
    try {
        recordset_->SetBookmark(bookmark);
    } catch (const ERecordsetError&) {
        recordset_->MoveFirst();
    }
    DataEvent(TDataEvent::deDataSetChange);
}

// Rebuilds the definitions from nothing at each open, one per column in column order. That order
// is a rule: InternalLocate takes FieldNo() - 1 as the column index. Refusing to open without a
// recordset is what lets the cursor hooks below use recordset_ unchecked.
void TADODataSet::InternalOpen() {
    if (!recordset_) DatabaseError("No recordset assigned");
    TFieldDefs& defs = FieldDefs();
    defs.Clear();
    for (int i = 0; i < recordset_->ColumnCount(); ++i) {
        const ColumnInfo& column = recordset_->Column(i);
        TFieldType type = FieldTypeOf(column, enableBCD_);
        int size = 0;
        // For the BCD types the size is the scale: a column of precision 10 and scale 2 gets size
        // 2 and precision 10. The ftGuid test has to precede IsTextColumn, which also accepts Guid
        // columns and would give them DefinedSize.
        if (type == ftBCD || type == ftFMTBcd)
            size = column.NumericScale;
        else if (type == ftGuid)
            size = 38;
        else if (IsTextColumn(column.Type) || column.Type == ColumnType::Binary)
            size = column.DefinedSize;
        TFieldDef& def = defs.Add(column.Name, type, size);
        def.SetPrecision(column.Precision);
        TFieldAttributes attributes = 0;
        if (column.Hidden) attributes |= faHiddenCol;
        if (!column.Nullable) attributes |= faRequired;
        if (column.FixedLength) attributes |= faFixed;
        if (column.LongData) attributes |= faLong;
        def.SetAttributes(attributes);
    }
    // Applied once and then cleared, so a later reopen does not override a sort order set on the
    // recordset meanwhile.
    if (!pendingSort_.empty()) {
        recordset_->SetSort(pendingSort_);
        pendingSort_.clear();
    }
}

// Nothing to release: keeping the recordset is what makes Close followed by Open work in
// SetEnableBCD.
void TADODataSet::InternalClose() {}

int TADODataSet::InternalRecordCount() const {
    return recordset_ ? recordset_->RecordCount() : 0;
}

int TADODataSet::InternalRecNo() const {
    return recordset_->AbsolutePosition();
}

void TADODataSet::InternalSetRecNo(int recNo) {
    recordset_->SetAbsolutePosition(recNo);
}

void TADODataSet::InternalFirst() {
    recordset_->MoveFirst();
}

void TADODataSet::InternalLast() {
    recordset_->MoveLast();
}

// The recordset can stand past its last record, but the dataset wants a current record. On the
// last of 3 records MoveNext reaches Eof, MoveLast returns to record 3, and false tells MoveBy to
// set eof_.
bool TADODataSet::InternalNext() {
    if (!recordset_->Eof()) recordset_->MoveNext();
    if (!recordset_->Eof()) return true;
    recordset_->MoveLast();
    return false;
}

// The mirror of InternalNext: a step before the first record is taken back and reported as false.
bool TADODataSet::InternalPrior() {
    if (!recordset_->Bof()) recordset_->MovePrevious();
    if (!recordset_->Bof()) return true;
    recordset_->MoveFirst();
    return false;
}

// The record after the deleted one becomes current. Deleting record 3 of 3 runs into Eof, so the
// cursor goes back to the new last record, 2. When no record is left there is nowhere to go and
// the cursor stays at the end.
void TADODataSet::InternalDelete() {
    recordset_->Delete();
    recordset_->MoveNext();
    if (recordset_->Eof() && recordset_->RecordCount() > 0) recordset_->MoveLast();
}

TBookmark TADODataSet::InternalBookmark() const {
    return TBookmark{recordset_->Bookmark()};
}

void TADODataSet::InternalGotoBookmark(const TBookmark& bookmark) {
    recordset_->SetBookmark(static_cast<std::uint32_t>(bookmark.Value));
}

void TADODataSet::InternalSetFilter(const String& filter) {
    recordset_->SetFilter(filter);
}

// The recordset searches its own view, so the dataset's cursor moves only once, to the match.
bool TADODataSet::InternalLocate(const std::vector<String>& names, const std::vector<Variant>& values,
                                 TLocateOptions options) {
    std::vector<Recordset::CellKey> keys;
    keys.reserve(names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        // Names are looked up among the definitions rather than the fields, because the
        // definitions also list hidden columns, for which no field may exist.
        keys.push_back(Recordset::CellKey{FieldDefs().Find(names[i]).FieldNo() - 1, values[i],
                                          (options & loPartialKey) != 0, (options & loCaseInsensitive) != 0});
    }
    const std::uint32_t bookmark = recordset_->FirstMatch(keys);
    // Bookmark 0 means no match; the cursor has not moved, so there is nothing to restore.
    if (bookmark == 0) return false;
    recordset_->SetBookmark(bookmark);
    return true;
}

// ---- record data

bool TADODataSet::GetFieldIsNull(const TField& field) const {
    return recordset_->IsNull(Column(field));
}

Variant TADODataSet::GetFieldValue(const TField& field) const {
    return recordset_->Value(Column(field));
}

// Text, guid and binary cells are copied straight from the recordset; the others are formatted
// from their Variant.
String TADODataSet::GetFieldText(const TField& field) const {
    int column = Column(field);
    ColumnType type = recordset_->Column(column).Type;
    if (IsTextColumn(type) || type == ColumnType::Binary) return String(recordset_->GetText(column));
    return VarToStr(recordset_->Value(column));
}

// Columns that are not integers, such as Double or String, go through the Variant's conversion
// instead of GetInt.
std::int64_t TADODataSet::GetFieldInt(const TField& field) const {
    int column = Column(field);
    if (IsIntegerColumn(recordset_->Column(column).Type)) return recordset_->GetInt(column);
    return recordset_->Value(column).AsInt64();
}

double TADODataSet::GetFieldDouble(const TField& field) const {
    int column = Column(field);
    if (IsNumberColumn(recordset_->Column(column).Type)) return recordset_->GetDouble(column);
    return recordset_->Value(column).AsDouble();
}

// Null and empty Variants both store a null. The checks for an open, non-empty dataset and a
// writable field are made earlier, in WriteField.
void TADODataSet::SetFieldValue(TField& field, const Variant& value) {
    if (value.IsNull() || value.IsEmpty())
        recordset_->SetNull(Column(field));
    else
        recordset_->SetValue(Column(field), value);
}
