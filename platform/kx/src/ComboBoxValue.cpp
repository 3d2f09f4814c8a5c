/*
 * A combo box in which each item has a value, held in values_ at the item's index. While searching
 * is on, allItems_ and allValues_ keep the complete lists, and typing, pasting or cutting makes
 * Narrow refill the shown pair from them. ApplyFullLists brings the complete lists back and keeps
 * the selected value. Read-only blocks user input, but code can still set the value.
 */
#include "kx/ComboBoxValue.h"
#include "vcl/SnapshotText.h"

#include <nlohmann/json.hpp>

#include "base/StrUtils.h"

TkxComboBoxValue::TkxComboBoxValue(TComponent* owner)
    : TCustomComboBox(owner),
      values_(std::make_unique<TStringList>()),
      allItems_(std::make_unique<TStringList>()),
      allValues_(std::make_unique<TStringList>()) {
    RegisterKxControlClasses();
    SetDropDownCount(16);
}

TkxComboBoxValue::~TkxComboBoxValue() = default;

void TkxComboBoxValue::AddItemValue(const String& item, const String& value) {
    // Values first: an item added before its value would read as its own text in between.
    values_->Add(value);
    Items()->Add(item);
    if (Searching()) {
        allValues_->Add(value);
        allItems_->Add(item);
    }
}

// An item with no value of its own stands for its text, and an index outside the list gives an
// empty string.
String TkxComboBoxValue::ItemValue(int index) const {
    if (index < 0) return {};
    if (index < values_->Count() && !values_->Strings(index).empty()) return values_->Strings(index);
    if (index < Items()->Count()) return Items()->Strings(index);
    return {};
}

String TkxComboBoxValue::Value() const {
    return ItemValue(ItemIndex());
}

void TkxComboBoxValue::SetValue(const String& value) {
    // The first match wins. Comparing through ItemValue lets an item without a value be found by
    // its text.
    for (int i = 0; i < Items()->Count(); ++i)
        if (ItemValue(i) == value) {
            SetItemIndex(i);
            return;
        }
    SetItemIndex(-1);
}

void TkxComboBoxValue::SetIncSearch(bool v) {
    bool was = Searching();
    incSearch_ = v;
    // The full lists are copied only when searching goes from off to on. Copying while it is
    // already on could take a narrowed list for the complete one.
    if (!was && Searching()) {
        allItems_->Assign(*Items());
        allValues_->Assign(*values_);
    }
}

void TkxComboBoxValue::SetSearchAnywhere(bool v) {
    bool was = Searching();
    searchAnywhere_ = v;
    if (!was && Searching()) {
        allItems_->Assign(*Items());
        allValues_->Assign(*values_);
    }
}

void TkxComboBoxValue::ApplyFullLists() {
    // Remembered as a value, because an index into the narrowed list means another item in the
    // full one.
    const String selected = Value();
    values_->Assign(*allValues_);
    Items()->Assign(*allItems_);
    SetValue(selected);
}

void TkxComboBoxValue::Clear() {
    values_->Clear();
    allItems_->Clear();
    allValues_->Clear();
    TCustomComboBox::Clear();
}

bool TkxComboBoxValue::ChooseItem(int index) {
    return !readOnly_ && TCustomComboBox::ChooseItem(index);
}

bool TkxComboBoxValue::InsertText(const String& text) {
    if (readOnly_ || !TCustomComboBox::InsertText(text)) return false;
    // The edit has to come first, since Narrow filters by the text now in the box.
    Narrow();
    return true;
}

bool TkxComboBoxValue::PasteFromClipboard() {
    if (readOnly_ || !TCustomComboBox::PasteFromClipboard()) return false;
    Narrow();
    return true;
}

bool TkxComboBoxValue::CutToClipboard() {
    if (readOnly_ || !TCustomComboBox::CutToClipboard()) return false;
    Narrow();
    return true;
}

// Always filters the full lists, so deleting characters brings items back. The match ignores case
// and is by prefix, or by any position in searchAnywhere_ mode, where values count too: "9" then
// finds an item with value "99". An empty text shows everything.
void TkxComboBoxValue::Narrow() {
    if (!Searching() || IsListStyle()) return;
    const String typed = Text();
    const String key = LowerCase(typed);
    auto matches = [&](const String& s) {
        const String low = LowerCase(s);
        return searchAnywhere_ ? low.find(key) != String::npos : low.compare(0, key.size(), key) == 0;
    };
    TStringList items, values;
    for (int i = 0; i < allItems_->Count(); ++i) {
        const String value = i < allValues_->Count() ? allValues_->Strings(i) : String();
        if (key.empty() || matches(allItems_->Strings(i)) || (searchAnywhere_ && matches(value))) {
            items.Add(allItems_->Strings(i));
            values.Add(value);
        }
    }
    // Values go in before items here too, so that no item is read with another's value.
    values_->Assign(values);
    Items()->Assign(items);
    // Refilling must not take the user's text away.
    if (Text() != typed) TCustomComboBox::SetText(typed);
    // The list opens only if something matched.
    if (!DroppedDown() && Items()->Count() > 0) SetDroppedDown(true);
}

void TkxComboBoxValue::KeyDown(Word& key, TShiftState shift) {
    if (readOnly_) {
        TWinControl::KeyDown(key, shift);  // the handlers still hear it; the list does not move
        return;
    }
    TCustomComboBox::KeyDown(key, shift);
}

void TkxComboBoxValue::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    if (readOnly_) {
        TControl::MouseDown(button, shift, x, y);
        return;
    }
    TCustomComboBox::MouseDown(button, shift, x, y);
}

void TkxComboBoxValue::DescribeSnapshot(SnapshotMembers& out) const {
    TCustomComboBox::DescribeSnapshot(out);
    nlohmann::json values = nlohmann::json::array();
    for (int i = 0; i < Items()->Count(); ++i) values.push_back(ItemValue(i));
    out.Set("values", values);
    out.Set("value", Value());
    out.Set("readOnly", readOnly_);
}
