#pragma once
// TkxCheckComboBox: a combo box whose items carry values and can be checked. Its value text is the
// checked items' values in item order, separated by commas; the box shows their texts the same way.
#include <vector>

#include "vcl/StdCtrls.h"

class TkxCheckComboBox : public TCustomComboBox {
  public:
    explicit TkxCheckComboBox(TComponent* owner);
    ~TkxCheckComboBox() override;

    TStringList* Values() const { return values_.get(); }
    void AddItemValue(const String& item, const String& value);
    // Entry i of Values when present and not empty, else the item's own text.
    String ItemValue(int index) const;

    bool Checked(int index) const;
    void SetChecked(int index, bool checked);  // by code: no event
    int CheckedCount() const;

    // "A,B" for the checked values A and B; "" when none is checked.
    String Value() const;
    // Checks exactly the items whose values the text lists (separated by commas; a value may be
    // wrapped in single quotes, as the formula form A','B writes them). Fires no event.
    void SetValue(const String& text);

    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool v) { readOnly_ = v; }

    void Clear() override;
    // The user's pick toggles the item's check and fires OnChange; the list stays open.
    bool ChooseItem(int index) override;
    bool InsertText(const String&) override { return false; }
    bool PasteFromClipboard() override { return false; }
    bool CutToClipboard() override { return false; }
    void KeyDown(Word& key, TShiftState shift) override;
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
    void DescribeSnapshot(SnapshotMembers& out) const override;

  private:
    void ItemsChanged(TObject*);
    void ShowChecked();

    std::unique_ptr<TStringList> values_;
    std::vector<bool> checked_;
    bool readOnly_ = false;
};
