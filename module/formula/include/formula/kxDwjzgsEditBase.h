#pragma once
// TDwjzgsEditBase: what the two settings editors (unit NAV formula settings and specific formula
// settings) have in common, on the dialog base. Each editor numbers its own open modes; it tells this
// base which of them view, verify, edit and copy are (TDwjzgsModes), and keeps everything of its own
// (formula type, catalogue, parameters, saving) in its class.
//
// The derived resource must hold components of these names (the lookup ignores case): cbZt
// (TkxComboBook), cbbfjjjdm (TkxComboBoxValue), dtpBegin and dtpEnd (TkxfDateTimePicker), edtYqnhsyl
// (TCurrencyEdit), lblRemark (TLabel, OnClick = lblRemarkClick), and in the footer VerifyPanel with
// RadioButton1 ("查看原始数据") and RadioButton2 ("查看修改数据"), both OnClick = RadioButton2Click.
//
// What it does:
// - creation: the verification switch from "JCSZ_DWJZGSSZSFFH" (InitVerification);
// - the open mode: title, description, OK and Cancel, read-only controls, the picker's EntryID
//   (ApplyMode with a TDwjzgsModeRow);
// - loading: View_Dwjzgssz_Item with ItemID, Verify and Action, the version filter on l_xgbz, the verify
//   caption by the edit flag, and the prior version kept beside the changed one with VerifyPanel shown and
//   the differences marked (LoadVersions, ShowPriorVersion); the radio buttons switch the version fields;
// - the verify stamp of the loaded version, sent with the verification (SendVerify);
// - the graded fund codes of the selected account set (FillFundCodes), the remark, the date order check
//   (CheckDateOrder) and the verify call (SendVerify).
#include <cstdint>
#include <vector>

#include "base/Variant.h"
#include "data/Recordset.h"
#include "kx/ComboBook.h"
#include "kx/ComboBoxValue.h"
#include "kx/DateTimePicker.h"
#include "rx/CurrencyEdit.h"
#include "ui/Base_DlgForm.h"
#include "vcl/StdCtrls.h"

// The mode numbers of one editor that the shared steps look at (-1: the editor has no such mode).
struct TDwjzgsModes {
    int View = 0;
    int Edit = -1;
    int Verify = -1;
    int Copy = -1;
};

// One row of an editor's open-mode table. An empty title leaves the caption as the resource has it.
struct TDwjzgsModeRow {
    String Title;
    String Description;
    bool AllReadOnly = false;   // every control read-only, OK hidden, Cancel "关闭" (view)
    bool VerifyButton = false;  // every control read-only, OK "复核" (verify)
    bool AccountSetReadOnly = false;
    int EntryID = 1;
};

class TDwjzgsEditBase : public TBaseDialogForm {
  public:
    TDwjzgsEditBase(TComponent* owner, TDwjzgsModes modes);

    TkxComboBook* cbZt = nullptr;
    TkxComboBoxValue* cbbfjjjdm = nullptr;
    TkxfDateTimePicker* dtpBegin = nullptr;
    TkxfDateTimePicker* dtpEnd = nullptr;
    TCurrencyEdit* edtYqnhsyl = nullptr;
    TLabel* lblRemark = nullptr;
    TPanel* VerifyPanel = nullptr;
    TRadioButton* RadioButton1 = nullptr;
    TRadioButton* RadioButton2 = nullptr;

    void lblRemarkClick(TObject* Sender);
    void RadioButton2Click(TObject* Sender);
    // Runs the base's FormShow, then shows the bottom line.
    void FormShow(TObject* Sender);

    int Mode() const { return mode_; }
    bool VerifyEnabled() const { return verifyEnabled_; }
    std::int64_t RecordID() const { return recordId_; }
    void SetRecordID(std::int64_t id) { recordId_ = id; }
    // The kept versions (prior and changed), or nullptr when there is no prior version to show.
    const RecordsetPtr& Versions() const { return versions_; }

  protected:
    // Reads "JCSZ_DWJZGSSZSFFH" for fund 0 (default "3"): verification is on unless the value is 3 or no
    // integer.
    void InitVerification();
    // Stores the mode and applies its row; the title becomes the caption too.
    void ApplyMode(int mode, const TDwjzgsModeRow& row);
    bool IsViewOrVerify() const { return mode_ == modes_.View || mode_ == modes_.Verify; }

    // View_Dwjzgssz_Item for the record ID. nullptr after a failure (shown under failureTitle) or without
    // a recordset; otherwise the rows, filtered to the changed version when verification is on and
    // there are several, and count is the unfiltered row count.
    RecordsetPtr LoadVersions(const String& failureTitle, int& count);
    // In verify mode with verification on: the caption by the edit flag (2, 3, 4 as captionPrefix +
    // "－新增复核", "－修改复核", "－删除复核"), copied into LabelTitle.
    void ApplyVerifyCaption(int editFlag, const String& captionPrefix);
    // With verification on, several rows and edit flag 3: keeps the prior version, shows VerifyPanel and
    // marks the controls (still showing the changed version) that differ from it. The controls and
    // fields are those the radio buttons switch.
    void ShowPriorVersion(const RecordsetPtr& rows, int count, int editFlag, std::vector<TControl*> controls,
                          std::vector<Variant> fields);

    // Get_Fjjjdm_Dwjzgssz for the selected account set into cbbfjjjdm, the first code selected.
    void FillFundCodes();
    // The end date lies before the start date (whole days): the message, focus on dtpEnd, false.
    bool CheckDateOrder();
    // Verify_Dwjzgssz_Item for the record ID with the stamp of the loaded version (so that a change edited
    // since is refused); the failure shown under failureTitle.
    bool SendVerify(const String& failureTitle);
    // The date of a picker for the save text (the host's date text; "" for none).
    static String PickerDate(TkxfDateTimePicker* picker);
    static void FocusIfCan(TWinControl* control);

  private:
    TDwjzgsModes modes_;
    int mode_ = -1;
    bool verifyEnabled_ = false;
    std::int64_t recordId_ = 0;
    RecordsetPtr versions_;
    Variant stamp_ = Variant::Null();
    std::vector<TControl*> versionControls_;
    std::vector<Variant> versionFields_;
};

// The steps the two editors' opening operations share. The record ID an opener is handed: Null or Empty
// give 0.
std::int64_t NodeIdOf(const Variant& nodeId);

// A fresh editor of class E owned by the application, for a record (0 for none) in one open mode: the
// record ID is set before the mode, as the openers of existing records need it.
template <class E>
ComponentPtr<E> NewDwjzgsEditor(int mode, std::int64_t recordId = 0) {
    ComponentPtr<E> dlg(NewComponent<E>(Application));
    dlg->SetRecordID(recordId);
    dlg->SetMode(mode);
    return dlg;
}

// New and batch new, once the mode is set: selects the account set, which the operator must be allowed
// to use (otherwise the message, and false), and sets both dates to the accounting date.
bool PrepareNewRecord(TDwjzgsEditBase& dlg, const String& ztbh);

// Edit, view and verify: the record loaded, the dialog shown whatever the loading gave; true when it was
// confirmed.
template <class E>
bool OpenDwjzgsRecord(int mode, const Variant& nodeId) {
    ComponentPtr<E> dlg = NewDwjzgsEditor<E>(mode, NodeIdOf(nodeId));
    dlg->LoadRecord();
    return dlg->ShowModal() == mrOk;
}
