#pragma once
// TkxComboBoxValue: a combo box whose items carry values. The program reads and writes the value; the
// user picks a text. With either search option on, the box keeps full lists beside the shown ones:
// typing narrows the shown lists to the matching entries of the full lists.
#include "vcl/StdCtrls.h"

class TkxComboBoxValue : public TCustomComboBox {
  public:
    explicit TkxComboBoxValue(TComponent* owner);
    ~TkxComboBoxValue() override;

    // Entry i is the value of item i.
    TStringList* Values() const { return values_.get(); }
    void SetValues(const TStringList& v) { values_->Assign(v); }
    // Appends an item with its value (to the full lists as well while searching).
    void AddItemValue(const String& item, const String& value);
    // Entry i of Values when present and not empty, else the item's own text; "" out of range.
    String ItemValue(int index) const;
    // The selected item's value, "" when nothing is selected.
    String Value() const;
    // Selects the first item carrying the value, or nothing when none does. Fires no event, as
    // setting the index does not.
    void SetValue(const String& value);

    // The user cannot change the selection; code still can.
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool v) { readOnly_ = v; }

    // Typing narrows the list to items whose text begins with the typed text.
    bool IncSearch() const { return incSearch_; }
    void SetIncSearch(bool v);
    // Typing matches anywhere in an item's text or in its value.
    bool SearchAnywhere() const { return searchAnywhere_; }
    void SetSearchAnywhere(bool v);
    bool Searching() const { return incSearch_ || searchAnywhere_; }
    // The full lists kept while searching; fill them and call ApplyFullLists to show them whole.
    TStringList* AllItems() const { return allItems_.get(); }
    TStringList* AllValues() const { return allValues_.get(); }
    // Shows the full lists whole, keeping the selected value when it is still there.
    void ApplyFullLists();

    void Clear() override;
    bool ChooseItem(int index) override;
    bool InsertText(const String& text) override;
    bool PasteFromClipboard() override;
    bool CutToClipboard() override;
    void KeyDown(Word& key, TShiftState shift) override;
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
    void DescribeSnapshot(SnapshotMembers& out) const override;

  private:
    void Narrow();

    std::unique_ptr<TStringList> values_;
    std::unique_ptr<TStringList> allItems_;
    std::unique_ptr<TStringList> allValues_;
    bool readOnly_ = false;
    bool incSearch_ = false;
    bool searchAnywhere_ = false;
};

// Describes the host's controls (value, check and account-set combo boxes, typed edit, date pickers,
// report actions) for form resources and snapshots; creating any of them does it too.
void RegisterKxControlClasses();
