#pragma once
// Value combo boxes of the module. TkxComboBoxValueW: items carry values beside their texts; the user
// picks a text, the program reads and writes the value. TkxComboBoxValueEn adds a search: typing refills
// the list from an internal dataset, either with records the owner supplies for the text (query mode) or
// by filtering the records it already holds (local mode).
#include <memory>

#include "base/Method.h"
#include "base/StringList.h"
#include "data/ADODataSet.h"
#include "vcl/StdCtrls.h"

class TkxComboBoxValueW : public TCustomComboBox {
  public:
    explicit TkxComboBoxValueW(TComponent* owner);
    ~TkxComboBoxValueW() override;

    // Entry i is the value of item i; setting copies the list.
    TStringList* Values() const { return values_.get(); }
    void SetValues(const TStringList& v) { values_->Assign(v); }
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool v);
    // The edit part of the editable styles follows the read-only state.
    void SetStyle(TComboBoxStyle v) override;
    bool DropDownAutoWidth() const { return dropDownAutoWidth_; }
    void SetDropDownAutoWidth(bool v) { dropDownAutoWidth_ = v; }

    // Refills the list for a typed text; true when the list was refilled.
    virtual bool Search(const String& text);
    // Entry index of Values when present and not empty, else the item's own text, else "".
    virtual String GetItemValue(int index) const;
    virtual String GetValue() const;
    virtual void SetValue(const String& v);
    String Value() const { return GetValue(); }

    void Clear() override;
    void Click() override;
    void KeyDown(Word& key, TShiftState shift) override;
    void KeyPress(Char& key) override;
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
    bool InsertText(const String& text) override;
    bool PasteFromClipboard() override;
    bool CutToClipboard() override;
    bool ChooseItem(int index) override;
    void DescribeSnapshot(SnapshotMembers& out) const override;

  protected:
    void Change() override;
    void DropDown() override;
    bool InSetValue() const { return inSetValue_; }
    bool Refilling() const { return refilling_; }
    void SetRefilling(bool v) { refilling_ = v; }
    bool SearchResult() const { return searchResult_; }
    void SetSearchResult(bool v) { searchResult_ = v; }
    // The step user changes run: the standard event, then the selection by the picked item's value.
    void UserChanged();

  private:
    void ValuesChanging(TObject*);
    void ValuesChanged(TObject*);

    std::unique_ptr<TStringList> values_;
    String valueBeforeChange_;
    bool inSetValue_ = false;
    bool readOnly_ = false;
    bool dropDownAutoWidth_ = false;
    bool searchResult_ = false;
    bool refilling_ = false;
    bool pressClick_ = false;  // the click that follows a mouse press, which only opens the list
};

// Asks the owner for the candidate records of a text: a value to look up (byValue) or typed text.
using TkxQueryEvent = TMethod<void(const String& Text, bool ByValue, RecordsetPtr& Recordset)>;

class TkxComboBoxValueEn : public TkxComboBoxValueW {
  public:
    explicit TkxComboBoxValueEn(TComponent* owner);
    ~TkxComboBoxValueEn() override;

    bool ConnecttDBQuery() const { return connecttDBQuery_; }
    void SetConnecttDBQuery(bool v) { connecttDBQuery_ = v; }
    int ViewRecordCount() const { return viewRecordCount_; }
    void SetViewRecordCount(int v) { viewRecordCount_ = v < 0 ? 0 : v; }

    // Set by the owner before use.
    const String& KeyField() const { return keyField_; }
    void SetKeyField(const String& v) { keyField_ = v; }
    TStringList* DisplayFields() const { return displayFields_.get(); }
    const TkxQueryEvent& OnQuery() const { return onQuery_; }
    void SetOnQuery(TkxQueryEvent e) { onQuery_ = std::move(e); }
    // The records the list is filled from; the owner loads them in local mode.
    TADODataSet* DataSet() const { return dataSet_.get(); }
    // Local mode selects by value only while this is not zero.
    int LocalLookup() const { return localLookup_; }
    void SetLocalLookup(int v) { localLookup_ = v; }

    bool Search(const String& text) override;
    void SetValue(const String& v) override;
    void KeyPress(Char& key) override;
    void KeyDown(Word& key, TShiftState shift) override;
    bool PasteFromClipboard() override;
    bool CutToClipboard() override;

    // The local-mode filter for a typed text, with every quote of the text doubled.
    String BuildFilter(const String& text) const;

  private:
    void RefillList();
    void Query(const String& text, bool byValue);
    String DisplayText() const;
    // Opens the list on a search result and highlights its first item, keeping the typed text.
    void ShowSearchResult(const String& text);

    std::unique_ptr<TStringList> displayFields_;
    ComponentPtr<TADODataSet> dataSet_;
    String keyField_;
    TkxQueryEvent onQuery_;
    bool connecttDBQuery_ = true;
    int viewRecordCount_ = 100;
    int localLookup_ = 0;
};

// Describes both classes for form resources and snapshots; creating either does it too.
void RegisterValueComboBoxClasses();
