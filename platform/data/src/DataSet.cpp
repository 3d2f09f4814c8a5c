/*
 * Gives datasets their common behaviour: opening and closing, fields, moving, searching, filtering
 * and telling data sources about changes, with storage left to the Internal hooks of a subclass. A
 * typical move checks that the dataset is open, fires beforeScroll_, calls a hook, sets bof_ and
 * eof_, sends a DataEvent and fires afterScroll_. The two flags are kept here and not asked of the
 * storage, so code that moves the cursor through a hook must set them itself. Events pass through
 * one gate, DataEvent, which holds them back while controls are disabled.
 */
#include "data/DataSet.h"

#include <utility>

#include "base/Exceptions.h"
#include "base/Numbers.h"
#include "base/StrUtils.h"
#include "data/DataSource.h"
#include "data/Recordset.h"

TDataSet::TDataSet(TComponent* owner) : TComponent(owner), fieldDefs_(this) {}

TDataSet::~TDataSet() {
    DetachDataSources();
}

// Works on a snapshot because RemoveDataSource changes the list being walked. Each source is taken
// off the list before it is told, so it gets no further events from here. A second call finds no
// sources left, which lets both a subclass and the base destructor call it.
void TDataSet::DetachDataSources() {
    for (TDataSource* source : dataSources_.Snapshot()) {
        RemoveDataSource(source);
        source->DataSetFreed();
    }
}

// Does not return, so callers use it as a guard and carry on below as if the condition held. A
// dataset named Orders reports "Orders: Field 'X' not found".
void TDataSet::DatabaseError(const String& message) const {
    throw EDatabaseError(Name().empty() ? message : Name() + ": " + message);
}

void TDataSet::CheckActive() const {
    if (!Active()) DatabaseError("Cannot perform this operation on a closed dataset");
}

void TDataSet::CheckNotEmpty() const {
    if (IsEmpty()) DatabaseError("Cannot perform this operation on an empty dataset");
}

// ---- opening and closing

void TDataSet::SetActive(bool active) {
    if (active == Active()) return;
    if (active)
        DoOpen();
    else
        DoClose();
}

// The filter is set before records are counted, so a filter that matches nothing opens the dataset
// as empty. state_ changes after the last step that is undone on failure: if the filter or a field
// fails, fields and storage are released and the dataset stays closed. InternalOpen stands outside
// the try, so a hook that fails has to clean up after itself.
void TDataSet::DoOpen() {
    Fire(beforeOpen_, this);
    InternalOpen();
    try {
        if (filtered_ && !filter_.empty()) InternalSetFilter(filter_);
        CreateFields();
    } catch (...) {
        DestroyFields();
        InternalClose();
        throw;
    }
    state_ = dsBrowse;
    bool empty = InternalRecordCount() == 0;
    if (!empty) InternalFirst();
    // The position starts at the beginning; both flags are true when there are no records.
    bof_ = true;
    eof_ = empty;
    DataEvent(TDataEvent::deUpdateState);
    Fire(afterOpen_, this);
    if (!empty) Fire(afterScroll_, this);
}

// beforeClose_ runs while fields and records can still be read. Sources hear of the close after
// state_ is inactive, and with both flags true a loop that runs until the end does not start.
void TDataSet::DoClose() {
    Fire(beforeClose_, this);
    InternalClose();
    DestroyFields();
    state_ = dsInactive;
    bof_ = eof_ = true;
    DataEvent(TDataEvent::deUpdateState);
    Fire(afterClose_, this);
}

// Not every definition gets a field: hidden columns are skipped unless HiddenFields is on, as are
// types for which Create gives none.
void TDataSet::CreateFields() {
    for (const TFieldDef& def : fieldDefs_) {
        if (def.HasAttribute(faHiddenCol) && !fieldDefs_.HiddenFields()) continue;
        if (auto field = TField::Create(def.DataType())) AddField(std::move(field), def);
    }
}

// ownedFields_ owns the field; the list in fields_ holds a plain pointer to it.
void TDataSet::AddField(std::unique_ptr<TField> field, const TFieldDef& def) {
    TField* f = field.get();
    f->dataSet_ = this;
    f->fieldName_ = def.Name();
    f->size_ = def.Size();
    // fieldNo_ numbers the definitions and index_ the created fields, so they drift apart when one
    // is skipped. With the second of three columns hidden, the third has field number 3 but index
    // 1.
    f->fieldNo_ = def.FieldNo();
    f->index_ = fields_.Count();
    f->required_ = def.Required();
    f->readOnly_ = def.HasAttribute(faReadonly);
    if (auto* bcd = dynamic_cast<TBCDField*>(f)) bcd->SetPrecision(def.Precision());
    if (auto* fmt = dynamic_cast<TFMTBCDField*>(f)) fmt->SetPrecision(def.Precision());
    // The key is in lower case, so a lookup has to lower the name it is given too.
    fields_.byName_.emplace(LowerCase(def.Name()), f->index_);
    fields_.items_.push_back(f);
    ownedFields_.push_back(std::move(field));
}

// The plain pointers go before their owners, so fields_ does not point at freed fields. It also
// clears a half-built list when opening fails.
void TDataSet::DestroyFields() {
    fields_.items_.clear();
    fields_.byName_.clear();
    ownedFields_.clear();
}

// ---- fields

TField* TDataSet::FieldByName(const String& name) const {
    TField* f = FindField(name);
    if (!f) DatabaseError("Field '" + name + "' not found");
    return f;
}

namespace {

// Splits a list such as "Name; City;" into "Name" and "City": blanks around names are trimmed and
// empty parts dropped.
std::vector<String> SplitNames(const String& names) {
    std::vector<String> out;
    for (const String& part : SplitString(names, ';')) {
        String name = Trim(part);
        if (!name.empty()) out.push_back(std::move(name));
    }
    return out;
}

// Fields that the scan in InternalLocate compares as text, so that the partial-key and case
// options apply to them.
bool IsTextType(TFieldType type) {
    switch (type) {
        case ftString:
        case ftWideString:
        case ftGuid:
        case ftMemo:
        case ftWideMemo:
            return true;
        default:
            return false;
    }
}

}  // namespace

// One name gives the plain value, several give an array in the order of the names, and a list
// without names gives an empty array. An unknown name raises an error through FieldByName.
Variant TDataSet::FieldValues(const String& fieldNames) const {
    std::vector<String> names = SplitNames(fieldNames);
    if (names.size() == 1) return FieldByName(names[0])->Value();
    std::vector<Variant> values;
    values.reserve(names.size());
    for (const String& name : names) values.push_back(FieldByName(name)->Value());
    return Variant::ArrayOf(std::move(values));
}

// This and the next two getters go through a Variant; a subclass that can read its storage
// directly overrides them.
String TDataSet::GetFieldText(const TField& field) const {
    return VarToStr(GetFieldValue(field));
}

std::int64_t TDataSet::GetFieldInt(const TField& field) const {
    return GetFieldValue(field).AsInt64();
}

double TDataSet::GetFieldDouble(const TField& field) const {
    return GetFieldValue(field).AsDouble();
}

// Everything that can refuse the write is checked first. Sources are told after the value is
// stored, so they read the new one, and the field's own handler comes last.
void TDataSet::WriteField(TField& field, const Variant& value) {
    CheckActive();
    CheckNotEmpty();
    if (field.ReadOnly()) DatabaseError("Field '" + field.DisplayName() + "' cannot be modified");
    SetFieldValue(field, value);
    DataEvent(TDataEvent::deFieldChange, reinterpret_cast<std::intptr_t>(&field));
    if (field.onChange_) field.onChange_(&field);
}

// ---- position

int TDataSet::RecordCount() const {
    // A closed dataset counts 0 records without asking the storage, which makes IsEmpty true for
    // it as well.
    return Active() ? InternalRecordCount() : 0;
}

bool TDataSet::IsEmpty() const {
    return RecordCount() == 0;
}

int TDataSet::RecNo() const {
    return IsEmpty() ? 0 : InternalRecNo();
}

// Out-of-range numbers are clamped: of 10 records, 0 goes to record 1 and 12 to record 10. Going
// to the record that is already current fires no events and leaves the flags alone.
void TDataSet::SetRecNo(int recNo) {
    CheckActive();
    int count = InternalRecordCount();
    if (count == 0) return;
    if (recNo < 1) recNo = 1;
    if (recNo > count) recNo = count;
    if (recNo == InternalRecNo()) return;
    Fire(beforeScroll_, this);
    InternalSetRecNo(recNo);
    // Both flags are cleared even on the first or last record; eof_ means that a move tried to go
    // past the end, or that Last was called.
    bof_ = eof_ = false;
    DataEvent(TDataEvent::deDataSetChange);
    Fire(afterScroll_, this);
}

void TDataSet::First() {
    CheckActive();
    Fire(beforeScroll_, this);
    bool empty = InternalRecordCount() == 0;
    if (!empty) InternalFirst();
    bof_ = true;
    eof_ = empty;
    DataEvent(TDataEvent::deDataSetChange);
    Fire(afterScroll_, this);
}

void TDataSet::Last() {
    CheckActive();
    Fire(beforeScroll_, this);
    bool empty = InternalRecordCount() == 0;
    if (!empty) InternalLast();
    eof_ = true;
    bof_ = empty;
    DataEvent(TDataEvent::deDataSetChange);
    Fire(afterScroll_, this);
}

// Returns the steps really made, negative when going back. From record 8 of 10, MoveBy(5) reaches
// 9 and 10, the third step fails, eof_ is set and the result is 2. From record 2, MoveBy(-3) makes
// one step, sets bof_ and returns -1. A move further past an end already reached returns 0.
int TDataSet::MoveBy(int distance) {
    CheckActive();
    Fire(beforeScroll_, this);
    if (!((distance > 0 && !eof_) || (distance < 0 && !bof_))) return 0;
    int moved = 0;
    if (InternalRecordCount() == 0) {
        bof_ = eof_ = true;
    } else {
        bof_ = eof_ = false;
        for (; distance > 0; --distance, ++moved) {
            if (!InternalNext()) {
                eof_ = true;
                break;
            }
        }
        for (; distance < 0; ++distance, --moved) {
            if (!InternalPrior()) {
                bof_ = true;
                break;
            }
        }
    }
    DataEvent(TDataEvent::deDataSetScroll, moved);
    Fire(afterScroll_, this);
    return moved;
}

// Brings flags and sources in line after the records changed underneath. Record number 0 means
// that no record is current, so the first is taken. No scroll handlers are fired.
void TDataSet::Resync() {
    CheckActive();
    int count = InternalRecordCount();
    if (count == 0) {
        bof_ = eof_ = true;
    } else {
        if (InternalRecNo() == 0) InternalFirst();
        bof_ = eof_ = false;
    }
    DataEvent(TDataEvent::deDataSetChange);
}

// An empty or closed dataset gives the null bookmark, which GotoBookmark refuses.
TBookmark TDataSet::Bookmark() const {
    return IsEmpty() ? TBookmark{} : InternalBookmark();
}

void TDataSet::GotoBookmark(const TBookmark& bookmark) {
    CheckActive();
    if (bookmark.IsNull() || IsEmpty()) DatabaseError("Record not found");
    Fire(beforeScroll_, this);
    // The recordset's own error is turned into the dataset's, so callers see one kind of failure
    // for a missing record. The flags change after the jump has succeeded.
    try {
        InternalGotoBookmark(bookmark);
    } catch (const ERecordsetError&) {
        DatabaseError("Record not found");
    }
    bof_ = eof_ = false;
    DataEvent(TDataEvent::deDataSetChange);
    Fire(afterScroll_, this);
}

void TDataSet::Delete() {
    CheckActive();
    CheckNotEmpty();
    Fire(beforeScroll_, this);
    InternalDelete();
    // InternalDelete is expected to leave a neighbouring record current, so both flags are false
    // unless that was the last record left.
    bof_ = eof_ = InternalRecordCount() == 0;
    DataEvent(TDataEvent::deDataSetChange);
    Fire(afterScroll_, this);
}

// Borrows the cursor to read another record and gives it back when destroyed. No events are fired
// and bof_ and eof_ stay as they are, so the detour goes unnoticed by sources. A closed or empty
// dataset has count 0, so any number is refused.
TDataSet::TDisplayRecord::TDisplayRecord(TDataSet& dataSet, int recNo) : dataSet_(dataSet), saved_(0) {
    int count = dataSet.RecordCount();
    if (recNo < 1 || recNo > count)
        dataSet.DatabaseError("Record number " + IntToStr(recNo) + " is outside 1.." + IntToStr(count));
    saved_ = dataSet.InternalRecNo();
    if (recNo != saved_) dataSet.InternalSetRecNo(recNo);
}

TDataSet::TDisplayRecord::~TDisplayRecord() {
    // An exception leaving a destructor would end the program, so it is caught here.
    try {
        if (saved_ > 0 && dataSet_.InternalRecNo() != saved_) dataSet_.InternalSetRecNo(saved_);
    } catch (...) {
        // Only reads happened meanwhile, so the saved position still exists; nothing to report here.
    }
}

// ---- locate

bool TDataSet::TextMatches(std::string_view cell, std::string_view key, TLocateOptions options) {
    return KeyTextMatches(cell, key, (options & loPartialKey) != 0, (options & loCaseInsensitive) != 0);
}

// Fires the scroll events around InternalLocate, which does the search. When nothing is found the
// flags keep their values and sources are not notified.
bool TDataSet::Locate(const String& keyFields, const Variant& keyValues, TLocateOptions options) {
    CheckActive();
    std::vector<String> names = SplitNames(keyFields);
    if (names.empty()) DatabaseError("No key fields given to Locate");
    std::vector<Variant> values;
    if (names.size() == 1) {
        // A single field may also take a one-element array.
        values.push_back(keyValues.IsArray() && !keyValues.Elements().empty() ? keyValues.Elements().front()
                                                                              : keyValues);
    } else {
        // Values beyond the number of names are ignored: two names with an array of three use the
        // first two.
        if (!keyValues.IsArray() || keyValues.Elements().size() < names.size())
            DatabaseError("Locate on " + IntToStr(static_cast<std::int64_t>(names.size())) +
                          " fields needs an array of as many values");
        const auto& elements = keyValues.Elements();
        values.assign(elements.begin(), elements.begin() + static_cast<std::ptrdiff_t>(names.size()));
    }
    Fire(beforeScroll_, this);
    if (InternalRecordCount() == 0) return false;
    if (!InternalLocate(names, values, options)) return false;
    bof_ = eof_ = false;
    DataEvent(TDataEvent::deDataSetChange);
    Fire(afterScroll_, this);
    return true;
}

// The general search for storage that has none of its own: it moves the cursor through the records
// from the first, stays on the first match, and returns to the saved record if there is none.
bool TDataSet::InternalLocate(const std::vector<String>& names, const std::vector<Variant>& values,
                              TLocateOptions options) {
    std::vector<TField*> fields;
    std::vector<String> texts;
    for (std::size_t i = 0; i < names.size(); ++i) {
        TField* f = FieldByName(names[i]);
        fields.push_back(f);
        // Keys for text fields are turned into text once, before the scan, rather than again for
        // every record.
        texts.push_back(IsTextType(f->DataType()) ? VarToStr(values[i]) : String());
    }
    auto matches = [&] {
        for (std::size_t i = 0; i < fields.size(); ++i) {
            const Variant& key = values[i];
            // A null key matches a null cell and nothing else, and a null cell matches no other
            // key, whatever the options.
            bool keyNull = key.IsNull() || key.IsEmpty();
            if (fields[i]->IsNull()) {
                if (!keyNull) return false;
                continue;
            }
            if (keyNull) return false;
            if (IsTextType(fields[i]->DataType())) {
                if (!TextMatches(fields[i]->AsString(), texts[i], options)) return false;
            } else if (VarCompare(fields[i]->AsVariant(), key) != 0) {
                return false;
            }
        }
        return true;
    };
    int saved = InternalRecNo();
    int count = InternalRecordCount();
    for (int r = 1; r <= count; ++r) {
        InternalSetRecNo(r);
        if (matches()) return true;
    }
    InternalSetRecNo(saved);
    return false;
}

// ---- filter

void TDataSet::SetFilter(const String& filter) {
    if (Active() && filtered_) {
        Fire(beforeScroll_, this);
        InternalSetFilter(filter);
        filter_ = filter;
        bof_ = true;
        eof_ = InternalRecordCount() == 0;
        DataEvent(TDataEvent::deDataSetChange);
        Fire(afterScroll_, this);
    } else {
        filter_ = filter;
    }
}

// As in SetFilter, the member changes after the hook has succeeded. Without a filter text there is
// nothing to apply, so no events are fired.
void TDataSet::SetFiltered(bool filtered) {
    if (filtered == filtered_) return;
    if (Active() && !filter_.empty()) {
        Fire(beforeScroll_, this);
        InternalSetFilter(filtered ? filter_ : String());
        filtered_ = filtered;
        bof_ = true;
        eof_ = InternalRecordCount() == 0;
        DataEvent(TDataEvent::deDataSetChange);
        Fire(afterScroll_, this);
    } else {
        filtered_ = filtered;
    }
}

// ---- notification

void TDataSet::DisableControls() {
    if (disableCount_++ == 0) {
        disabledActive_ = Active();
        layoutChanged_ = false;
    }
}

// The call that balances the first DisableControls sends a summary of what was held back; a
// surplus call does nothing. A dataset opened meanwhile sends deUpdateState alone. One closed and
// reopened looks unchanged by its state, so layoutChanged_ makes it send deLayoutChange.
void TDataSet::EnableControls() {
    if (disableCount_ == 0 || --disableCount_ > 0) return;
    bool layout = std::exchange(layoutChanged_, false);
    if (disabledActive_ != Active()) Notify(TDataEvent::deUpdateState, 0);
    if (disabledActive_ && Active())
        Notify(layout ? TDataEvent::deLayoutChange : TDataEvent::deDataSetChange, 0);
}

void TDataSet::DataEvent(TDataEvent event, std::intptr_t info) {
    if (disableCount_ > 0) {
        // Opening and closing rebuild the fields, so deUpdateState counts as a layout change too.
        // Other events are dropped, since EnableControls sends a general change event for an open
        // dataset anyway.
        if (event == TDataEvent::deUpdateState || event == TDataEvent::deLayoutChange) layoutChanged_ = true;
        return;
    }
    Notify(event, info);
}

void TDataSet::Notify(TDataEvent event, std::intptr_t info) {
    dataSources_.ForEach([&](TDataSource* source) { source->DataEvent(event, info); });
}
