#pragma once
// The host's code pickers. TkxCustomComboBox is the base of the pickers whose selection is a code text
// (one code, or several separated by commas); TkxComboBook picks account sets of a book type, with the
// operator's rights on each, from the registered host data (kx/HostData.h).
#include <unordered_map>
#include <vector>

#include "kx/HostData.h"
#include "vcl/StdCtrls.h"

class TkxCustomComboBox : public TCustomComboBox {
  public:
    explicit TkxCustomComboBox(TComponent* owner);

    // The selected code text; "" when nothing (usable) is selected.
    virtual String SelectedCode() const = 0;
    // Selects by code text; selects nothing when no code of it may be selected.
    virtual void SelectByCode(const String& codes) = 0;

    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool v) { readOnly_ = v; }
    // A button beside the box that opens the list.
    bool ShowEditButton() const { return showEditButton_; }
    void SetShowEditButton(bool v) { showEditButton_ = v; }

    bool InsertText(const String&) override { return false; }
    bool PasteFromClipboard() override { return false; }
    bool CutToClipboard() override { return false; }
    void KeyDown(Word& key, TShiftState shift) override;
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;

  private:
    bool readOnly_ = false;
    bool showEditButton_ = false;
};

class EHostDataError : public Exception {
    using Exception::Exception;
};

class TkxComboBook : public TkxCustomComboBox {
  public:
    explicit TkxComboBook(TComponent* owner);

    // Changing either reads the account sets again (after loading, once the resource is in); a
    // failed read is retried, and reported, at the next use.
    const String& BookType() const { return bookType_; }
    void SetBookType(const String& v);
    int EntryID() const { return entryId_; }
    void SetEntryID(int v);
    bool MultiSelect() const { return multiSelect_; }
    void SetMultiSelect(bool v);
    // With multiple selection, a first entry that selects (or, when all are selected, clears) every
    // usable account set.
    bool ShowAllSelect() const { return showAllSelect_; }
    void SetShowAllSelect(bool v);

    // The account sets in list order, read from the host data. A failed read raises
    // EHostDataError with the host's text and keeps the list as it was; without host data the
    // list is empty.
    const std::vector<TBookInfo>& Books() const;
    // Reads the account sets now; the selection keeps the codes that are still listed and usable.
    void Reload();
    bool IsSelected(int book) const;

    // One code, or the codes of all selected account sets in list order, separated by commas.
    String SelectedCode() const override;
    // Single selection: the code's account set, when listed and usable. Multiple selection: the
    // listed, usable ones among codes separated by commas. Otherwise nothing is selected. Fires
    // OnChange when the selection changes.
    void SelectByCode(const String& codes) override;
    // The rights that hold for the whole selection (each selected set's mask, and-ed); 0 without one.
    int Grant() const;
    // The operator's rights on an account set; 0 when it is not listed or may not be used.
    int GetBookGrant(const String& code) const;
    int GetBookGrant(int code) const;

    // The user's pick: selects the account set (single), or toggles it or all of them (multiple).
    // An account set the operator may not use cannot be picked.
    bool ChooseItem(int index) override;
    void DescribeSnapshot(SnapshotMembers& out) const override;

  protected:
    // Opening the list reads the account sets first when they are not read yet.
    void DropDown() override;
    void Loaded() override;

  private:
    void EnsureLoaded() const;
    void TryLoad();
    void Load(std::vector<TBookInfo> books, const std::vector<String>& keep);
    void RebuildItems();
    void ShowSelection();
    int ItemOffset() const { return multiSelect_ && showAllSelect_ ? 1 : 0; }
    int FindBook(const String& code) const;
    std::vector<String> SelectedCodes() const;
    void SetSelection(std::vector<bool> selected);

    String bookType_;
    int entryId_ = 0;
    bool multiSelect_ = false;
    bool showAllSelect_ = false;
    mutable bool loaded_ = false;
    mutable std::vector<TBookInfo> books_;
    mutable std::vector<bool> selected_;
    mutable std::unordered_map<String, int> byCode_;
    std::vector<String> keepCodes_;  // the selection to restore at the next read
};
