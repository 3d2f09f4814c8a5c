#pragma once
// TDwjzgsListBase: what the two settings lists (unit NAV formula settings and specific formula
// settings) have in common. A derived list names its list method, its texts and its editor's opening
// operations (TDwjzgsListKind) in its constructor, and its own resource ("inherited FrmX: TFrmX") adds
// what differs; everything else is here:
// - the components of resource "TDwjzgsListBase": ADODataSet1, actExcel, actPrint, actPlxj (no handler:
//   a derived resource that offers batch new binds its OnExecute to "actPlxjExecute"), actCopy and the
//   popup item N1 (bound to actCopy, placed directly before the delete item);
// - construction: EnableBCD off, the column layout, LookField "L_ID", the events, serial numbers,
//   multiple selection and title sorting; acUndo captioned "撤回", no find, no unverify;
// - loading through the parameter callback, add, batch new, delete, verify, undo, copy and export.
// The published read-only properties acExcel and acCopy are described for TDwjzgsListBase; a list that
// has batch new describes acPlxj for its own class.
#include <functional>

#include "base/Variant.h"
#include "data/ADODataSet.h"
#include "host/kxBusiness.h"
#include "host/kxDwjzgssz.h"
#include "ui/Base_ListFrame.h"

// What differs between the lists: texts and the editor's opening operations.
struct TDwjzgsListKind {
    String ListMethod;        // "Get_Dwjzgssz_List"
    String ListFailureTitle;  // "获取单位净值公式设置列表错误"
    String ExportName;        // "单位净值公式设置": the export's title and the start of its file name
    std::function<bool(const String& ztbh, Variant& nodeId)> New;
    std::function<bool(const String& ztbh)> Plxj;  // empty: the list has no batch new
    std::function<bool(const Variant& nodeId)> Edit;
    std::function<bool(const Variant& nodeId)> View;
    std::function<bool(const Variant& nodeId)> Verify;
    std::function<bool(const Variant& nodeId)> Copy;
};

class TDwjzgsListBase : public TBaseListFrame {
  public:
    explicit TDwjzgsListBase(TComponent* owner);

    TADODataSet* ADODataSet1 = nullptr;
    TAction* actExcel = nullptr;
    TAction* actPrint = nullptr;
    TAction* actPlxj = nullptr;
    TAction* actCopy = nullptr;
    TMenuItem* N1 = nullptr;

    TAction* acExcel() const { return actExcel; }
    TAction* acCopy() const { return actCopy; }

    const TParamCallback& ParamCallback() const { return paramCallback_; }
    void SetParamCallback(TParamCallback cb) { paramCallback_ = std::move(cb); }

    // Handlers bound from the resources.
    void actExcelExecute(TObject* Sender);
    void actPlxjExecute(TObject* Sender);
    void actCopyExecute(TObject* Sender);

    // The frame's event handlers (public for the settings browser and tests).
    void LoadData(TDataSet*& ADataSet);
    bool AddNode(Variant& NodeID);
    bool EditNode(const Variant& NodeID);
    bool OpenNode(const Variant& NodeID);
    bool DelNode(const Variant& NodeID);
    bool VerifyNode(const Variant& NodeID);
    bool UndoNode(const Variant& NodeID);

    void AfterConstruction() override;

    // How a list screen of this family is handed to the module's entry points.
    template <class T>
    static TListScreen Screen() {
        return {[](TComponent* owner) -> TFrame* { return NewComponent<T>(owner); },
                [](TFrame* frame, TParamCallback cb) {
                    static_cast<TDwjzgsListBase*>(frame)->SetParamCallback(std::move(cb));
                }};
    }

  protected:
    TDwjzgsListKind kind_;

  private:
    // The parameter document; false when there is no callback or it gives none.
    bool Params(String& xml) const;
    // The account set of the document for add and batch new; false (after the message) without one.
    bool AccountSetOf(const String& xml, String& ztbh) const;
    // The qualifying selection for act as keys; empty when nothing qualifies or there is no
    // MultiSelectAction. batch: the operation works on all of them.
    std::vector<Variant> Qualifying(const String& act, bool& batch);
    // The frame's current key after moving to the record of id; Null when it is not listed.
    Variant LocateKey(const Variant& id);
    // The verify stamps of the rows the user was shown, sent with verify and undo.
    TStampIndex ShownStamps() const;
    TParamCallback paramCallback_;
};

void RegisterDwjzgsListBase();
