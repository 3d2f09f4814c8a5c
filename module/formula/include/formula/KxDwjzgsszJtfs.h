#pragma once
// The list of the accrual methods (计提方式) of one unit NAV formula setting, in a modal dialog: view,
// add, edit and delete them through their editor, refresh, print and export the list.
#include "data/ADODataSet.h"
#include "kx/ComboBook.h"
#include "kx/RepActions.h"
#include "ui/Base_DlgForm.h"
#include "ui/Base_ListFrame.h"
#include "vcl/ActnList.h"
#include "vcl/ComCtrls.h"

class TKxDwjzgsszJtfsForm : public TBaseDialogForm {
  public:
    explicit TKxDwjzgsszJtfsForm(TComponent* owner);

    TToolBar* ToolBar1 = nullptr;
    TToolButton* btnOpen = nullptr;
    TToolButton* ToolButton1 = nullptr;
    TToolButton* ToolButton2 = nullptr;
    TToolButton* ToolButton3 = nullptr;
    TToolButton* ToolButton7 = nullptr;
    TToolButton* btnExcel = nullptr;
    TToolButton* btnPrint = nullptr;
    TToolButton* ToolButton4 = nullptr;
    TPanel* Panel1 = nullptr;
    TLabel* Label1 = nullptr;
    TkxComboBook* cbZtbh = nullptr;
    TBaseListFrame* ListFrame = nullptr;
    TADODataSet* ADOList = nullptr;
    TActionList* action1 = nullptr;
    TAction* actExcel = nullptr;
    // Made in FormCreate, owned by the form.
    TRepPrintAction* actReportPrint = nullptr;
    TRepExportExcel* actExportExcel = nullptr;

    // The formula setting the methods belong to, as decimal text, and the access mode: 1 or 2 may
    // change them, anything else only looks.
    const String& MainID() const { return mainId_; }
    int AccessMode() const { return accessMode_; }
    void Prepare(const String& ztbh, int mainId, int accessMode);
    bool Editable() const { return accessMode_ == 1 || accessMode_ == 2; }

    void FormCreate(TObject* Sender);
    void FormShow(TObject* Sender);
    void cbZtbhChange(TObject* Sender);
    void ListFrameacAddUpdate(TObject* Sender);
    void ListFrameacEditUpdate(TObject* Sender);
    void ListFrameacDelUpdate(TObject* Sender);
    void actExcelUpdate(TObject* Sender);
    void btnExcelClick(TObject* Sender);

  private:
    void LoadList(TDataSet*& DataSet);
    // Rows of both versions carry each tier's state against the verified version; it is shown first.
    void ShowStateColumn(bool show);
    bool AddNode(Variant& NodeID);
    bool EditNode(const Variant& NodeID);
    bool OpenNode(const Variant& NodeID);
    bool DelNode(const Variant& NodeID);
    // The action is a standard one whose list is open and which can execute: the part of the rules
    // that every action of the tool bar shares. nullptr otherwise.
    TCustomAction* Updatable(TObject* Sender) const;
    bool ListEmpty() const;

    String mainId_;
    int accessMode_ = -1;
};

// Shows the accrual methods of formula setting mainId of account set ztbh modally; accessMode 1 (or 2)
// lets the user change them, -1 (or anything else) only shows them.
void ShowDwjzgsszJtfs(const String& ztbh, int mainId, int accessMode);
