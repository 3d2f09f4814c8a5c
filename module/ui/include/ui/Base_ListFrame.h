#pragma once
// TBaseListFrame: the generic list frame of the module. One read-only grid over a dataset that the owner
// supplies through OnRefresh, the actions and context menu that hand a record's key to the owner, the
// multiple selection, and the generated serial, selection and record state columns.
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

#include "base/Method.h"
#include "base/StringList.h"
#include "base/Variant.h"
#include "data/DataSet.h"
#include "data/DataSource.h"
#include "data/Recordset.h"
#include "grid/DBGridEh.h"
#include "kx/KxUtils.h"
#include "ui/KeySet.h"
#include "vcl/ActnList.h"
#include "vcl/Forms.h"
#include "vcl/ImgList.h"
#include "vcl/Menus.h"

enum TVerifyMode : unsigned { vmUndo = 0, vmUnVerify = 1 };
// Bit i stands for the TVerifyMode of value i.
using TVerifyModes = unsigned;
constexpr TVerifyModes VerifyModeBit(TVerifyMode m) {
    return 1u << static_cast<unsigned>(m);
}

using TRefreshEvent = TMethod<void(TDataSet*& ADataSet)>;
using TAddNodeEvent = TMethod<bool(Variant& NodeID)>;
using TEditNodeEvent = TMethod<bool(const Variant& NodeID)>;
using TCanSelectEvent = TMethod<void(const Variant& NodeID, bool& CanSelect)>;
using TMultiSelectAction = TMethod<void(TObject* Sender, Variant& ASelects, const String& act)>;

// The caption and accelerator independent lookup of a menu path "A|B|C" below root; missing parts are
// appended when create is set (else nullptr). The entry reached gets onClick.
TMenuItem* FindMenuPath(TMenuItem* root, const String& path, bool create, const TNotifyEvent& onClick);

class TBaseListFrame : public TFrame {
  public:
    explicit TBaseListFrame(TComponent* owner);
    ~TBaseListFrame() override;

    // Components of the frame's resource.
    TDataSource* dsData = nullptr;
    TPopupMenu* PopupMenu1 = nullptr;
    TActionList* ActionList1 = nullptr;
    TAction* acAdd = nullptr;
    TAction* acEdit = nullptr;
    TAction* acDel = nullptr;
    TAction* acRefresh = nullptr;
    TMenuItem* NacAdd = nullptr;
    TMenuItem* NacDel = nullptr;
    TMenuItem* NacEdit = nullptr;
    TMenuItem* Nac_Sep1 = nullptr;
    TMenuItem* Nac_Sep2 = nullptr;
    TMenuItem* NacRefresh = nullptr;
    TDBGridEh* DBGridEh1 = nullptr;
    TAction* acFind = nullptr;
    TMenuItem* NacFind = nullptr;
    TAction* acClose = nullptr;
    TAction* acOpen = nullptr;
    TMenuItem* NacOpen = nullptr;
    TAction* acUndo = nullptr;
    TMenuItem* NacUndo = nullptr;
    TAction* acVerify = nullptr;
    TMenuItem* NacVerify = nullptr;
    TAction* acUnVerify = nullptr;
    TMenuItem* NacUnVerify = nullptr;
    TMenuItem* Nac_SepCheck = nullptr;
    TImageList* ImageList = nullptr;

    // ---- Published properties --------------------------------------------------------------------
    const String& ID() const { return id_; }
    void SetID(const String& v) { id_ = v; }
    bool SortEnabled() const { return sortEnabled_; }
    void SetSortEnabled(bool v);
    bool FindEnabled() const;
    void SetFindEnabled(bool v);
    bool ColVisibility() const { return colVisibility_; }
    void SetColVisibility(bool v);
    bool MultiSelect() const { return multiSelect_; }
    virtual void SetMultiSelect(bool v);
    bool MultiSelectEx() const { return multiSelectEx_; }
    void SetMultiSelectEx(bool v) { multiSelectEx_ = v; }
    const TCanSelectEvent& OnCanSelect() const { return onCanSelect_; }
    void SetOnCanSelect(TCanSelectEvent e) { onCanSelect_ = std::move(e); }
    const TMultiSelectAction& MultiSelectAction() const { return multiSelectAction_; }
    void SetMultiSelectAction(TMultiSelectAction e) { multiSelectAction_ = std::move(e); }
    const String& LookField() const { return lookField_; }
    void SetLookField(const String& v);
    const TRefreshEvent& OnRefresh() const { return onRefresh_; }
    void SetOnRefresh(TRefreshEvent e) { onRefresh_ = std::move(e); }
    const TAddNodeEvent& OnAddNode() const { return onAddNode_; }
    void SetOnAddNode(TAddNodeEvent e) { onAddNode_ = std::move(e); }
    const TEditNodeEvent& OnEditNode() const { return onEditNode_; }
    void SetOnEditNode(TEditNodeEvent e) { onEditNode_ = std::move(e); }
    const TEditNodeEvent& OnDelNode() const { return onDelNode_; }
    void SetOnDelNode(TEditNodeEvent e) { onDelNode_ = std::move(e); }
    const TEditNodeEvent& OnOpenNode() const { return onOpenNode_; }
    void SetOnOpenNode(TEditNodeEvent e);
    bool VerifyEnabled() const { return verifyEnabled_; }
    virtual void SetVerifyEnabled(bool v);
    TVerifyModes VerifyModes() const { return verifyModes_; }
    virtual void SetVerifyModes(TVerifyModes v);
    const TEditNodeEvent& OnVerifyNode() const { return onVerifyNode_; }
    void SetOnVerifyNode(TEditNodeEvent e) { onVerifyNode_ = std::move(e); }
    const TEditNodeEvent& OnUndoNode() const { return onUndoNode_; }
    void SetOnUndoNode(TEditNodeEvent e) { onUndoNode_ = std::move(e); }
    const TEditNodeEvent& OnUnVerifyNode() const { return onUnVerifyNode_; }
    void SetOnUnVerifyNode(TEditNodeEvent e) { onUnVerifyNode_ = std::move(e); }
    bool bShowSerialNO() const { return showSerialNO_; }
    void SetbShowSerialNO(bool v);

    // ---- Loading and keys ------------------------------------------------------------------------
    virtual void RefreshData(const Variant& AKeyValue);
    void RefreshList() { RefreshData(NullVariant); }
    void GetKeyValue(Variant& Value) const;
    Variant KeyValue() const {
        Variant v;
        GetKeyValue(v);
        return v;
    }
    TColumnEh* FindColumn(const String& FieldName, bool AutoCreate);
    void ApplyColumnSpec(TColumnEh* Column, const String& Spec);
    const TStringList& KeyFields() const { return keyFields_; }
    bool RecordsetKeyMode() const { return recordsetKeyMode_; }

    // ---- Selection -------------------------------------------------------------------------------
    // Present only while MultiSelect is on.
    const TVariantList* Selection() const;
    // The same keys as they are kept, without the copy Selection() makes; nullptr as Selection().
    const KeySet* SelectedKeys() const { return selection_.get(); }
    int SelectionCount() const { return selection_ ? selection_->Count() : 0; }
    bool IsSelected(const Variant& key) const;
    // Empties the selection (with its membership) and repaints the grid; nothing without MultiSelect.
    void ClearSelection();
    int SelectionAnchor() const { return anchor_; }
    void ValidateSelection();
    // The keys of every record of the dataset, in order, without moving the visible cursor.
    std::vector<Variant> AllKeys() const;
    // The same in the dataset's own order (its sort too): element i is the key of record number i + 1.
    std::vector<Variant> ViewKeys() const;

    // ---- Handlers bound from the resource --------------------------------------------------------
    void acAddExecute(TObject* Sender);
    void acOpenExecute(TObject* Sender);
    void acEditExecute(TObject* Sender);
    void acDelExecute(TObject* Sender);
    void acVerifyExecute(TObject* Sender);
    void acUndoExecute(TObject* Sender);
    void acUnVerifyExecute(TObject* Sender);
    void acRefreshExecute(TObject* Sender);
    void acFindExecute(TObject* Sender);
    void acCloseExecute(TObject* Sender);
    void acSelectUpdate(TObject* Sender);
    void acFindUpdate(TObject* Sender);
    void GridListDblClick(TObject* Sender);
    void DBGridEh1GetCellParams(TObject* Sender, TColumnEh* Column, TFont* AFont, TColor& Background,
                                TGridDrawState State);
    void DBGridEh1DrawColumnCell(TObject* Sender, const TRect& Rect, int DataCol, TColumnEh* Column,
                                 TGridDrawState State);
    void DBGridEh1KeyDown(TObject* Sender, Word& Key, TShiftState Shift);
    // The visible field columns as tab-separated lines, titles first: the selected rows in record
    // order with MultiSelect on and a selection, else the current row.
    String RowsText();

    void SetZOrder(bool topMost) override;
    void AfterConstruction() override;

  protected:
    void BeforeDestruction() override;

  private:
    // Which key an action works on.
    Variant FirstSelectedOrCurrent() const;
    Variant FirstSelectedOrNone() const;
    void RunEditEvent(const TEditNodeEvent& event, const Variant& key);
    void UpdateVerifyActions();
    void RaiseFrozen();
    void LowerFrozen();
    void FreeColumn(const String& fieldName, bool lowerFrozen);
    // The serial column as wide as the list's largest row number drawn in bold, never below its
    // resource width; the user cannot resize it.
    void FitSerialColumn();

    bool CanSelectKey(const Variant& key) const;
    void AddKey(const Variant& key);
    void ToggleKey(const Variant& key);
    // The keys of records lo..hi (as WalkKeys) that OnCanSelect lets through become the selection.
    void SelectRecords(int lo, int hi);
    // The keys that OnCanSelect lets through, in their order.
    std::vector<Variant> SelectableKeys(std::vector<Variant> keys) const;
    // Keys of records lo..hi (1-based, in the dataset's order) or of all records when hi < 0, in
    // storage (emptied first), so that a caller can hand in memory to reuse.
    std::vector<Variant> WalkKeys(int lo, int hi, std::vector<Variant> storage = {}) const;
    // The recordset behind the dataset, whose rows the walks read by bookmark; nullptr when the keys
    // have to be read through the dataset.
    const Recordset* KeyRecordset() const;
    // The bookmarks of records lo..hi as WalkKeys takes them (all records in the order of the rows).
    std::span<const std::uint32_t> WalkBookmarks(const Recordset& rs, int lo, int hi) const;
    // The column of the one key field when it holds integers, with the variant type of its values in
    // type; -1 otherwise.
    int IntegerKeyColumn(const Recordset& rs, std::uint16_t& type) const;
    // WalkKeys for a key of one integer column, into out: false (out empty) when the key is not such a
    // column, the dataset has no recordset, or a key is null.
    bool WalkIntegerKeys(int lo, int hi, std::vector<std::int64_t>& out, std::uint16_t& type) const;
    Variant ReadKey(const Recordset& rs, const std::vector<int>& cols) const;
    std::vector<int> KeyColumns(const Recordset& rs) const;
    void DecideRecordsetKeyMode(TDataSet* ds);

    void GridMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void GridMouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void SelectAllClick();
    // Shift+Up/Down/PageUp/PageDown extend from the anchor, Space toggles, Ctrl+A selects all;
    // true when the key was one of these and was consumed.
    bool SelectionKey(Word& Key, TShiftState keys);
    void SelectColumnCellParams(TObject* Sender, bool EditMode, TColCellParamsEh& Params);
    void GridTitleBtnClick(TObject* Sender, int ACol, TColumnEh* Column);
    void PopupMenuPopup(TObject* Sender);
    void ColumnVisibilityClick(TObject* Sender);

    String id_;
    bool sortEnabled_ = false;
    bool colVisibility_ = false;
    bool multiSelect_ = false;
    bool multiSelectEx_ = false;
    TCanSelectEvent onCanSelect_;
    TMultiSelectAction multiSelectAction_;
    String lookField_;
    TRefreshEvent onRefresh_;
    TAddNodeEvent onAddNode_;
    TEditNodeEvent onEditNode_, onDelNode_, onOpenNode_;
    bool verifyEnabled_ = false;
    TVerifyModes verifyModes_ = VerifyModeBit(vmUnVerify);
    TEditNodeEvent onVerifyNode_, onUndoNode_, onUnVerifyNode_;
    bool showSerialNO_ = false;

    TNotifyEvent oldPopup_;
    TStringList keyFields_;
    std::unique_ptr<KeySet> selection_;
    // The memory of the selection a Shift range replaced, for the next range's keys; dropped with the
    // selection.
    std::vector<Variant> spareKeys_;
    std::vector<std::int64_t> spareIntegers_;
    // The bookmarks of the latest walk; kept for the memory.
    mutable std::vector<std::uint32_t> walkBookmarks_;
    // The selection as a list, copied from selection_ when asked for after a change.
    mutable TVariantList selectionList_;
    mutable bool selectionListStale_ = true;
    int anchor_ = -1;
    bool recordsetKeyMode_ = false;
    // A read-only cursor over the bound recordset's rows, for key reads in recordset key mode.
    mutable RecordsetPtr keyCursor_;
    mutable const Recordset* keyCursorOf_ = nullptr;
    int titlePressCol_ = -1;
    // Keep what the resource gave some menu items apart from their actions (caption, shortcut).
    std::vector<std::pair<TCustomAction*, std::unique_ptr<TActionClient>>> menuOverrides_;
};

// Canonical text of a key value: equal for keys that compare equal as variants (numbers by value,
// texts by bytes, or by Latin letters without case when ignoreCase), so keys can be hashed.
String KeyText(const Variant& key, bool ignoreCase = false);

// ---- Which records an action may touch ------------------------------------------------------------
enum : int { kxRightEdit = 1, kxRightDelete = 2, kxRightVerify = 4 };

struct TRecordFacts {
    Variant State;            // the row's `state`, Null when the row has none
    String Modifier;          // `VC_LLR`
    bool HasModifier = true;  // false when the row has no `VC_LLR`: then neither undo nor verify
};

// Whether one record qualifies for the action named act ("edit", "delete", "undo", "verify", "copy",
// in any case) given the user's rights on it (bits above) and the current operator's ID.
bool ActionQualifies(const String& act, bool verifyEnabled, int rights, const TRecordFacts& record,
                     const String& operatorId);

// The user's rights for a candidate record: book points at its `L_ZTBH` value, or is nullptr when the
// rows carry no account set.
using TRightsOf = std::function<int(const Variant* book)>;

// The qualifying selection of a frame for act: Null when nothing qualifies, else an array whose
// element 0 is the count N and elements 1..N the qualifying keys in selection order. Without multiple
// selection the current record is the candidate (bounds 0..1); with it, each selected key is judged on
// the first live row of the bound recordset (in the order of its rows, whatever the view's filter and
// sort) that holds it, and the array's upper bound is the number of selected records.
// upTo > 0 asks only whether there are that many: the judging stops at the upTo-th qualifying key, the
// array holds at most upTo keys and, with integer keys, they come in the order of the rows. An
// action's update asks so (1: any at all; 2: exactly one) without a pass over every selected row.
Variant QualifyingSelection(TBaseListFrame* frame, const String& act, const String& operatorId,
                            const TRightsOf& rightsOf, int upTo = 0);

void RegisterBaseListFrame();
