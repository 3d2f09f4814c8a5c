/*
 * A combo box in which several items can be checked, each with an optional value beside its text.
 * The selection is kept as one flag per item, in item order, and both the comma-separated value
 * and the text in the box are derived from those flags. A change of the item list resets them
 * through the list's change event, so the items have to be in place before checks are set. Checks
 * set by code fire no change event here, while a user's pick toggles one flag and then calls
 * Change.
 */
#include "kx/CheckComboBox.h"
#include "vcl/SnapshotText.h"

#include <algorithm>
#include <unordered_set>

#include <nlohmann/json.hpp>

#include "base/StrUtils.h"
#include "kx/ComboBoxValue.h"

TkxCheckComboBox::TkxCheckComboBox(TComponent* owner)
    : TCustomComboBox(owner), values_(std::make_unique<TStringList>()) {
    RegisterKxControlClasses();
    SetDropDownCount(16);
    Items()->OnChange = TNotifyEvent::Of<&TkxCheckComboBox::ItemsChanged>(this);
}

TkxCheckComboBox::~TkxCheckComboBox() {
    // This class's members are destroyed before the base part, so an item change during the rest
    // of the destruction would otherwise run ItemsChanged on flags already gone.
    Items()->OnChange = nullptr;
}

void TkxCheckComboBox::ItemsChanged(TObject*) {
    // A changed item list starts unchecked: positions no longer name the same items.
    checked_.assign(static_cast<std::size_t>(Items()->Count()), false);
    ShowChecked();
}

void TkxCheckComboBox::AddItemValue(const String& item, const String& value) {
    // Item and value are paired by index only, so both lists have to grow together. Adding the
    // item also unchecks all the others.
    values_->Add(value);
    Items()->Add(item);
}

String TkxCheckComboBox::ItemValue(int index) const {
    if (index < 0) return {};
    // An empty value counts as none: with items A, B and values "01", "", index 0 gives "01" and
    // index 1 gives "B".
    if (index < values_->Count() && !values_->Strings(index).empty()) return values_->Strings(index);
    if (index < Items()->Count()) return Items()->Strings(index);
    return {};
}

bool TkxCheckComboBox::Checked(int index) const {
    return index >= 0 && index < static_cast<int>(checked_.size()) &&
           checked_[static_cast<std::size_t>(index)];
}

void TkxCheckComboBox::SetChecked(int index, bool checked) {
    if (index < 0 || index >= static_cast<int>(checked_.size())) return;
    checked_[static_cast<std::size_t>(index)] = checked;
    ShowChecked();
}

int TkxCheckComboBox::CheckedCount() const {
    return static_cast<int>(std::count(checked_.begin(), checked_.end(), true));
}

String TkxCheckComboBox::Value() const {
    String out;
    for (std::size_t i = 0; i < checked_.size(); ++i) {
        if (!checked_[i]) continue;
        if (!out.empty()) out += ',';
        out += ItemValue(static_cast<int>(i));
    }
    return out;
}

void TkxCheckComboBox::SetValue(const String& text) {
    std::unordered_set<String> wanted;
    std::size_t start = 0;
    // The end of the text acts as a last comma, after which start is past the size and the loop
    // ends. Each part is trimmed, then loses one quote at either end: "'01', 02,," yields 01 and
    // 02, the empty parts being dropped.
    while (start <= text.size()) {
        std::size_t comma = text.find(',', start);
        if (comma == String::npos) comma = text.size();
        String part = Trim(text.substr(start, comma - start));
        if (!part.empty() && part.front() == '\'') part.erase(0, 1);
        if (!part.empty() && part.back() == '\'') part.pop_back();
        if (!part.empty()) wanted.insert(part);
        start = comma + 1;
    }
    // Rewrites each flag, so items not named become unchecked, names matching no item are ignored,
    // and items sharing a value are checked together.
    for (std::size_t i = 0; i < checked_.size(); ++i)
        checked_[i] = wanted.count(ItemValue(static_cast<int>(i))) > 0;
    ShowChecked();
}

void TkxCheckComboBox::ShowChecked() {
    String shown;
    for (std::size_t i = 0; i < checked_.size(); ++i) {
        if (!checked_[i]) continue;
        if (!shown.empty()) shown += ',';
        shown += Items()->Strings(static_cast<int>(i));
    }
    // The control's own text, as the account-set picker shows its selection: the combo box's setter
    // would look it up among a drop-down list's items, showing nothing for several checked items and
    // selecting the one item whose text it is.
    TControl::SetText(shown);
}

void TkxCheckComboBox::Clear() {
    values_->Clear();
    TCustomComboBox::Clear();
    // Leaves no flags behind whether or not the base class's clearing raised the item list's
    // change event.
    checked_.clear();
    ShowChecked();
}

bool TkxCheckComboBox::ChooseItem(int index) {
    if (readOnly_ || index < 0 || index >= static_cast<int>(checked_.size())) return false;
    checked_[static_cast<std::size_t>(index)] = !checked_[static_cast<std::size_t>(index)];
    ShowChecked();
    // Comes after the flag and the text are updated, so a handler already reads the new Value. A
    // refused pick returns earlier and fires nothing.
    Change();
    return true;
}

void TkxCheckComboBox::KeyDown(Word& key, TShiftState shift) {
    // Arrows would select a single item; the box has no single selection.
    TWinControl::KeyDown(key, shift);
    if (key == VK_DOWN && (shift & ssAlt) && !readOnly_) SetDroppedDown(!DroppedDown());
}

void TkxCheckComboBox::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    if (readOnly_) {
        TControl::MouseDown(button, shift, x, y);
        return;
    }
    TCustomComboBox::MouseDown(button, shift, x, y);
}

void TkxCheckComboBox::DescribeSnapshot(SnapshotMembers& out) const {
    TCustomComboBox::DescribeSnapshot(out);
    nlohmann::json items = nlohmann::json::array();
    for (int i = 0; i < Items()->Count(); ++i)
        items.push_back({{"text", Items()->Strings(i)}, {"value", ItemValue(i)}, {"checked", Checked(i)}});
    out.Set("checkItems", items);
    out.Set("value", Value());
    out.Set("readOnly", readOnly_);
}
