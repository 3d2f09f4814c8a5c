#pragma once
// TFrmDwjzgsList_Edit: the modal editor of one unit NAV formula setting (segmented accrual or a custom
// expression), and its six opening operations. What it shares with the specific settings editor is in
// formula/kxDwjzgsEditBase.h.
#include "formula/kxDwjzgsEditBase.h"
#include "vcl/ExtCtrls.h"

// Open modes of this editor.
enum : int {
    kDwjzgsView = 0,
    kDwjzgsNew = 1,
    kDwjzgsBatchNew = 2,
    kDwjzgsEdit = 3,
    kDwjzgsVerify = 4,
    kDwjzgsCopy = 5,
};

class TFrmDwjzgsList_Edit : public TDwjzgsEditBase {
  public:
    explicit TFrmDwjzgsList_Edit(TComponent* owner);

    TkxComboBoxValue* cbbGslx = nullptr;
    TkxComboBoxValue* cbbpl = nullptr;
    TkxComboBoxValue* cbbBlms = nullptr;
    TCurrencyEdit* edtJtts = nullptr;
    TButton* btnJtfs = nullptr;
    TButton* btnzdygs = nullptr;
    TBevel* bvl1 = nullptr;

    void FormCreate(TObject* Sender);
    void cbZtChange(TObject* Sender);
    void cbbGslxChange(TObject* Sender);
    void btnzdygsClick(TObject* Sender);
    void btnJtfsClick(TObject* Sender);
    void BBtnOKClick(TObject* Sender);

    void SetMode(int mode);
    // Loads the record of the record ID; true when a recordset came.
    bool LoadRecord();
    const String& Expression() const { return expression_; }
    void SetExpression(const String& v) { expression_ = v; }
    // The save text of the controls' current values.
    String SaveText() const;
    // The accrual methods fetched under a record ID that no saved setting carries: removed again.
    void CancelCleanUp();
    // The opening operation's steps after the dialog exists (the copy opener's ID and accrual copy).
    bool PrepareCopy();

  private:
    bool Editable() const;
    // GetID_Dwjzgssz into the record ID when it is still 0; false (after the message) on failure.
    bool EnsureRecordID();
    bool Save();

    String expression_;
};

bool NewDwjzgssz(const String& ztbh, Variant& NodeID);
bool PlxjDwjzgssz(const String& ztbh);
bool EditDwjzgssz(const Variant& NodeID);
bool ViewDwjzgssz(const Variant& NodeID);
bool VerifyDwjzgssz(const Variant& NodeID);
bool CopyDwjzgssz(const Variant& NodeID);
