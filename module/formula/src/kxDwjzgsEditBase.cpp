/*
 * Shared logic of the dialogs that create, edit, show and verify one record. InitVerification
 * decides whether verification is on, and LoadVersions, ApplyVerifyCaption and ShowPriorVersion
 * all depend on that, so it has to run first. LoadVersions fetches the record's versions and keeps
 * the row stamp, which SendVerify later sends back. ShowPriorVersion keeps the rowset, so that the
 * radio buttons can switch the same controls between the two versions.
 */
#include "formula/kxDwjzgsEditBase.h"

#include "base/Numbers.h"
#include "base/StrUtils.h"
#include "host/kxBusiness.h"
#include "host/kxPubUtils.h"
#include "kx/DateTexts.h"
#include "kx/MsgBox.h"

TDwjzgsEditBase::TDwjzgsEditBase(TComponent* owner, TDwjzgsModes modes)
    : TBaseDialogForm(owner), modes_(modes) {
    Handler<&TDwjzgsEditBase::lblRemarkClick>("lblRemarkClick");
    Handler<&TDwjzgsEditBase::RadioButton2Click>("RadioButton2Click");
    Handler<&TDwjzgsEditBase::FormShow>("FormShow");
    Publish(cbZt, "cbZt");
    Publish(cbbfjjjdm, "cbbfjjjdm");
    Publish(dtpBegin, "dtpBegin");
    Publish(dtpEnd, "dtpEnd");
    Publish(edtYqnhsyl, "edtYqnhsyl");
    Publish(lblRemark, "lblRemark");
    Publish(VerifyPanel, "VerifyPanel");
    Publish(RadioButton1, "RadioButton1");
    Publish(RadioButton2, "RadioButton2");
}

void TDwjzgsEditBase::FormShow(TObject* Sender) {
    TBaseDialogForm::FormShow(Sender);
    Bevel2->SetVisible(true);
}

// Verification is off only for the value 3, which also stands in for a value that is not a number.
// So " 2 " turns it on, while "abc" leaves it off.
void TDwjzgsEditBase::InitVerification() {
    String value = "3";
    GetSystemParam(0, "JCSZ_DWJZGSSZSFFH", "3", value);
    std::int64_t n = 3;
    if (!TryStrToInt64(Trim(value), n)) n = 3;
    verifyEnabled_ = n != 3;
}

// Applies one row of the mode table. Viewing hides the OK button, while verifying keeps it under
// another caption; both lock the inputs. An empty title leaves the label and the form caption as
// they were.
void TDwjzgsEditBase::ApplyMode(int mode, const TDwjzgsModeRow& row) {
    mode_ = mode;
    if (!row.Title.empty()) LabelTitle->SetCaption(row.Title);
    LabelDesc->SetCaption(row.Description);
    if (row.AllReadOnly) {
        BBtnOK->SetVisible(false);
        BBtnCancel->SetCaption("关闭");
        SetAllReadOnly();
    }
    if (row.VerifyButton) {
        BBtnOK->SetCaption("复核");
        SetAllReadOnly();
    }
    if (row.AccountSetReadOnly) SetControlReadOnly(cbZt, true);
    cbZt->SetEntryID(row.EntryID);
    if (!row.Title.empty()) SetCaption(LabelTitle->Caption());
}

RecordsetPtr TDwjzgsEditBase::LoadVersions(const String& failureTitle, int& count) {
    count = 0;
    TParamDoc doc("<Params/>");
    doc.Set("ItemID", Variant(recordId_));
    doc.Set("Verify", FlagText(verifyEnabled_));
    if (verifyEnabled_) doc.Set("Action", IsViewOrVerify() ? "View" : "Edit");
    TReadAnswer r = CallRead(TCallWidth::Wide, "View_Dwjzgssz_Item", doc.Text(), failureTitle, kFlagsWarning);
    if (!r.Ok || !r.Rows) return nullptr;
    // Counted before the filter narrows the rows: ShowPriorVersion needs the total to know that a
    // prior version exists.
    count = r.Rows->RecordCount();
    if (verifyEnabled_ && count > 1) r.Rows->SetFilter("l_xgbz>1");
    r.Rows->MoveFirst();
    stamp_ = r.Rows->RecordCount() > 0 ? RowStamp(*r.Rows) : Variant::Null();
    return r.Rows;
}

// Flags 2, 3 and 4 stand for a new, changed or deleted record; another flag keeps the caption,
// which is still copied to the title.
void TDwjzgsEditBase::ApplyVerifyCaption(int editFlag, const String& captionPrefix) {
    if (!verifyEnabled_ || mode_ != modes_.Verify) return;
    if (editFlag == 2) SetCaption(captionPrefix + "－新增复核");
    if (editFlag == 3) SetCaption(captionPrefix + "－修改复核");
    if (editFlag == 4) SetCaption(captionPrefix + "－删除复核");
    LabelTitle->SetCaption(Caption());
}

void TDwjzgsEditBase::ShowPriorVersion(const RecordsetPtr& rows, int count, int editFlag,
                                       std::vector<TControl*> controls, std::vector<Variant> fields) {
    if (!rows || !verifyEnabled_ || count <= 1 || editFlag != 3) return;
    // This refilters the caller's own rowset, so the caller must have read the current version's
    // fields before calling.
    rows->SetFilter("l_xgbz=1");
    rows->MoveFirst();
    if (rows->RecordCount() == 0) return;
    // Set only once a prior row is found; until then RadioButton2Click does nothing.
    versions_ = rows;
    versionControls_ = std::move(controls);
    versionFields_ = std::move(fields);
    VerifyPanel->SetVisible(true);
    MarkDifferences(versions_, versionControls_, versionFields_);
}

void TDwjzgsEditBase::RadioButton2Click(TObject*) {
    if (!versions_) return;
    versions_->SetFilter(RadioButton2->Checked() ? "l_xgbz>1" : "l_xgbz=1");
    versions_->MoveFirst();
    LoadFields(versions_, versionControls_, versionFields_);
}

void TDwjzgsEditBase::FillFundCodes() {
    // Cleared before the call, so a failed read leaves an empty list and not the codes of another
    // account set.
    cbbfjjjdm->Clear();
    cbbfjjjdm->Values()->Clear();
    const String params = ParamTemplate("<param l_ztbh=\"%s\" />", {cbZt->SelectedCode()});
    TReadAnswer r =
        CallRead(TCallWidth::Text, "Get_Fjjjdm_Dwjzgssz", params, "获取分级基金代码", kFlagsWarning);
    if (!r.Ok || !r.Rows) return;
    for (r.Rows->MoveFirst(); !r.Rows->Eof(); r.Rows->MoveNext()) {
        const String code = FieldText(*r.Rows, "fjjjdm");
        cbbfjjjdm->AddItemValue(code, code);
    }
    if (cbbfjjjdm->Items()->Count() > 0) cbbfjjjdm->SetItemIndex(0);
}

void TDwjzgsEditBase::lblRemarkClick(TObject*) {
    kxMsgBox("该项供报表取数使用，计算理论单位净值时，使用自定义公式计算", "说明", kFlagsInfo);
}

bool TDwjzgsEditBase::CheckDateOrder() {
    // The cast drops the time of day: a start of 45000.9 and an end of 45000.1 are both day 45000
    // and pass.
    const auto day = [](TkxfDateTimePicker* p) { return static_cast<std::int64_t>(p->DateTime().Value); };
    if (day(dtpEnd) >= day(dtpBegin)) return true;
    kxMsgBox("结束日期不能小于开始日期,请重新设置！", "提示", kFlagsWarning);
    FocusIfCan(dtpEnd);
    return false;
}

bool TDwjzgsEditBase::SendVerify(const String& failureTitle) {
    TParamDoc doc("<Params/>");
    doc.Set("ItemID", Variant(recordId_));
    // Without a stamp from LoadVersions the request goes out with the ItemID alone.
    if (!stamp_.IsNull()) SetStamp(doc, stamp_);
    return !CallWrite(TCallWidth::Wide, "Verify_Dwjzgssz_Item", doc.Text(), failureTitle, kFlagsWarning)
                .Failed();
}

String TDwjzgsEditBase::PickerDate(TkxfDateTimePicker* picker) {
    return kxDateToStr(picker->DateTime());
}

void TDwjzgsEditBase::FocusIfCan(TWinControl* control) {
    if (control && control->CanFocus()) control->SetFocus();
}

std::int64_t NodeIdOf(const Variant& nodeId) {
    return nodeId.IsNull() || nodeId.IsEmpty() ? 0 : nodeId.AsInt64();
}

bool PrepareNewRecord(TDwjzgsEditBase& dlg, const String& ztbh) {
    dlg.cbZt->SelectByCode(ztbh);
    // Reading the selection back shows whether the code was found among the user's account sets.
    if (dlg.cbZt->SelectedCode().empty()) {
        kxMsgBox("该用户没有可操作的账套权限，请联系管理员", dlg.Caption(), kFlagsWarning);
        return false;
    }
    const TDateTime today = GetAccountingDate();
    dlg.dtpBegin->SetDateTime(today);
    dlg.dtpEnd->SetDateTime(today);
    return true;
}
