#pragma once
// TFrmDwjzgsSet: the settings browser. Both settings lists under one roof: a navigation tree with one
// entry per list, a filter bar (account sets, fund code, period, "show all"), a tool bar whose buttons
// act on the list shown, and the legend of the verification colours. The lists are created on first
// use through their exports and kept for the life of the form; the browser hands them their
// parameter document and decides which selected records each action may touch.
#include <functional>

#include "base/Variant.h"
#include "host/kxDwjzgssz.h"
#include "kx/ComboBook.h"
#include "kx/DateTimePicker.h"
#include "kx/KxEdit.h"
#include "kx/RepActions.h"
#include "ui/Base_ListFrame.h"
#include "vcl/ActnList.h"
#include "vcl/ComCtrls.h"
#include "vcl/ExtCtrls.h"
#include "vcl/ImgList.h"
#include "vcl/Menus.h"
#include "vcl/Navigation.h"
#include "vcl/StdCtrls.h"

// Creates an entry's list: parent, the entry's kind, the browser's parameter callback.
using TListFactory = std::function<TFrame*(TWinControl* parent, int kind, TParamCallback callback)>;

// A navigation entry: its kind (1 unit NAV formula settings, 2 specific ones), the export that makes
// its list, and the list once made.
class TYwlbNode : public TTreeNode {
  public:
    using TTreeNode::TTreeNode;
    int Kind = 0;
    TListFactory Factory;
    TBaseListFrame* List = nullptr;
};

class TFrmDwjzgsSet : public TForm, public INavigationForm {
  public:
    explicit TFrmDwjzgsSet(TComponent* owner);

    TToolBar* ToolBar1 = nullptr;
    TToolButton *BtnOpen = nullptr, *btn1 = nullptr, *btnAdd = nullptr, *btnEdit = nullptr,
                *btnCopy = nullptr, *btnDel = nullptr, *btn2 = nullptr, *btnVerify = nullptr,
                *btnUndo = nullptr, *btn3 = nullptr, *btnRefresh = nullptr, *btn4 = nullptr,
                *btnExcel = nullptr, *btnPrint = nullptr, *btn5 = nullptr, *btnClose = nullptr;
    TPanel* Panel2 = nullptr;
    TLabel* lblZTBH = nullptr;
    TkxComboBook* cbztbh = nullptr;
    TButton* btnSelect = nullptr;
    TLabel* Label5 = nullptr;
    TKxEdit* edtJjdm = nullptr;
    TLabel* lbl1 = nullptr;
    TkxfDateTimePicker* dtBeginDate = nullptr;
    TLabel* Label4 = nullptr;
    TkxfDateTimePicker* dtEndDate = nullptr;
    TCheckBox* chkshowall = nullptr;
    TPanel* Panel1 = nullptr;
    TPanel* Panel3 = nullptr;
    TLabel* Label1 = nullptr;
    TTreeView* tvYwlb = nullptr;
    TPanel* tbHint = nullptr;
    TPanel* Label6 = nullptr;
    TLabel* Label7 = nullptr;
    TPanel* Label9 = nullptr;
    TLabel* Label10 = nullptr;
    TLabel* Label12 = nullptr;
    TImageList* ImageList = nullptr;
    TImageList* ilTreeView = nullptr;
    TPopupMenu* pmZT = nullptr;
    TMenuItem* MISingle = nullptr;
    TMenuItem* MIMulti = nullptr;
    TPopupMenu* pmPlxj = nullptr;
    TMenuItem* MIPlxj = nullptr;
    // "查看历史" in each list's context menu: the host's history window of the current record.
    TAction* acHistory = nullptr;
    // Made at creation, owned by the form.
    TRepPrintAction* actReportPrint = nullptr;
    TRepExportExcel* actExportExcel = nullptr;

    bool IsVerifyEnabled() const { return verifyParam_ != 3; }
    int VerifyParam() const { return verifyParam_; }

    // INavigationForm.
    TWinControl* GetNavigationPanel() override { return Panel1; }
    void BuildNavigation() override;

    // The selected entry, nullptr when none.
    TYwlbNode* SelectedEntry() const;
    // The list of the selected entry, nullptr when it has none.
    TBaseListFrame* ShownList() const;

    // The lists' parameter callback.
    bool GetParams(WideString& xml);
    // The lists' MultiSelectAction.
    void MultiSelectAction(TObject* Sender, Variant& ASelects, const String& act);
    // The fund code filter for a typed text ("" for none).
    static String FundCodeFilter(const String& text);

    // Handlers bound from the resource.
    void FormCreate(TObject* Sender);
    void cbztbhChange(TObject* Sender);
    void btnSelectClick(TObject* Sender);
    void edtJjdmChange(TObject* Sender);
    void ParamEdtChange(TObject* Sender);
    void tvYwlbChange(TObject* Sender, TTreeNode* Node);
    void tvYwlbChanging(TObject* Sender, TTreeNode* Node, bool& AllowChange);
    void tvYwlbCollapsing(TObject* Sender, TTreeNode* Node, bool& AllowCollapse);
    void MISingleClick(TObject* Sender);
    void MIMultiClick(TObject* Sender);

    // The update rules installed on the lists' actions.
    void OpenUpdate(TObject* Sender);
    void AddUpdate(TObject* Sender);
    void EditUpdate(TObject* Sender);
    void DelUpdate(TObject* Sender);
    void VerifyUpdate(TObject* Sender);
    void UndoUpdate(TObject* Sender);
    void CopyUpdate(TObject* Sender);
    void ExportUpdate(TObject* Sender);
    void HistoryUpdate(TObject* Sender);
    void HistoryExecute(TObject* Sender);

    // Message kHostMsgAccountSet with kAccountSetChosen selects the code in the picker.
    void WndProc(TMessage& message) override;

    // The factories the tree's entries get (the list exports unless a test replaces them).
    static TListFactory& EntryFactory(int kind);

  private:
    void WireList(TBaseListFrame* list);
    void ShowEntry(TYwlbNode* node);
    // The rights, the state and the operator of the candidate records decide; Null when none qualifies.
    // upTo as QualifyingSelection's: the update rules ask only for as many as they need.
    Variant Qualifying(const String& act, int upTo);
    // The action of an update rule when it belongs to the shown list, else nullptr.
    TCustomAction* ActionOfShown(TObject* Sender) const;
    bool CanAdd() const;
    void SetSelectMode(bool multi);

    int verifyParam_ = 3;
};

void RegisterDwjzgsSet();
