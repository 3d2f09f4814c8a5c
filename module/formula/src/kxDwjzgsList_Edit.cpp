/*
 * Edits one formula setting in a modal dialog that serves viewing, adding, batch adding, editing,
 * verifying and copying. The opening functions create the dialog in a mode, load or prepare its
 * record, show it and report whether it was confirmed. The formula type then decides which
 * controls are open: the segmented type relies on accrual tiers stored separately under the
 * record's ID, the custom type on the text in expression_. Because tiers need an ID before the
 * setting itself is saved, the ID may be fetched early, and cancelling a new record has to remove
 * what was stored under it.
 */
#include "formula/kxDwjzgsList_Edit.h"

#include <mutex>

#include "base/Numbers.h"
#include "formula/KxDwjzgsszJtfs.h"
#include "host/kxBusiness.h"
#include "host/kxPubUtils.h"
#include "kx/HostLibs.h"
#include "kx/LibProc.h"
#include "kx/MsgBox.h"
#include "vcl/TypeInfo.h"

namespace {

const char* const kCaptionPrefix = "单位净值公式设置";
const char* const kSegmented = "1";
const char* const kCustom = "99";

// The table is indexed by the mode number, so its rows must stay in the order of the mode
// constants. There is no bounds check here; SetMode rejects numbers outside the range first.
const TDwjzgsModeRow& ModeRow(int mode) {
    static const TDwjzgsModeRow rows[] = {
        {"单位净值公式设置记录－查看", "查看单位净值公式设置记录", true, false, false, 0},
        {"单位净值公式设置记录－新增", "维护单位净值公式设置记录", false, false, false, 1},
        {"单位净值公式设置记录－批量新增", "维护单位净值公式设置记录", false, false, false, 1},
        {"单位净值公式设置记录－编辑", "维护单位净值公式设置记录", false, false, true, 1},
        {"单位净值公式设置记录－复核", "复核单位净值公式设置记录", false, true, false, 0},
        {"单位净值公式设置记录－复制", "复制单位净值公式设置记录", false, false, false, 1},
    };
    return rows[mode];
}

void RegisterDwjzgsEdit() {
    static std::once_flag once;
    std::call_once(once, [] {
        RegisterRxClasses();
        RegisterClass<TFrmDwjzgsList_Edit>("TFrmDwjzgsList_Edit", "TBaseDialogForm");
    });
}

using TEditorPtr = ComponentPtr<TFrmDwjzgsList_Edit>;

// New and batch new: the account set must be one the operator may use.
TEditorPtr OpenForNew(int mode, const String& ztbh) {
    TEditorPtr dlg = NewDwjzgsEditor<TFrmDwjzgsList_Edit>(mode);
    if (!PrepareNewRecord(*dlg, ztbh)) return nullptr;
    return dlg;
}

}  // namespace

TFrmDwjzgsList_Edit::TFrmDwjzgsList_Edit(TComponent* owner)
    : TDwjzgsEditBase(owner, TDwjzgsModes{kDwjzgsView, kDwjzgsEdit, kDwjzgsVerify, kDwjzgsCopy}) {
    RegisterDwjzgsEdit();
    UseResource("TFrmDwjzgsList_Edit");
    Handler<&TFrmDwjzgsList_Edit::FormCreate>("FormCreate");
    Handler<&TFrmDwjzgsList_Edit::cbZtChange>("cbZtChange");
    Handler<&TFrmDwjzgsList_Edit::cbbGslxChange>("cbbGslxChange");
    Handler<&TFrmDwjzgsList_Edit::btnzdygsClick>("btnzdygsClick");
    Handler<&TFrmDwjzgsList_Edit::btnJtfsClick>("btnJtfsClick");
    Handler<&TFrmDwjzgsList_Edit::BBtnOKClick>("BBtnOKClick");
    Publish(cbbGslx, "cbbGslx");
    Publish(cbbpl, "cbbpl");
    Publish(cbbBlms, "cbbBlms");
    Publish(edtJtts, "edtJtts");
    Publish(btnJtfs, "btnJtfs");
    Publish(btnzdygs, "btnzdygs");
    Publish(bvl1, "bvl1");
}

// Record ID 0 means that no ID has been assigned yet: LoadRecord refuses it and EnsureRecordID
// replaces it. The controls locked here are reopened later, cbbpl by batch-new mode and the other
// two by the custom formula type.
void TFrmDwjzgsList_Edit::FormCreate(TObject* Sender) {
    TBaseDialogForm::FormCreate(Sender);
    SetRecordID(0);
    InitVerification();
    edtJtts->SetMaxValue(999999999999.0);
    SetControlsReadOnly({cbbpl, edtYqnhsyl, btnzdygs}, true);
    lblRemark->SetVisible(false);
    if (!cbZt->SelectedCode().empty()) FillFundCodes();
}

bool TFrmDwjzgsList_Edit::Editable() const {
    return Mode() == kDwjzgsNew || Mode() == kDwjzgsBatchNew || Mode() == kDwjzgsEdit ||
           Mode() == kDwjzgsCopy;
}

// A mode outside the known range is ignored and leaves the dialog as it was. Only batch-new opens
// cbbpl, preselecting its first entry.
void TFrmDwjzgsList_Edit::SetMode(int mode) {
    if (mode < kDwjzgsView || mode > kDwjzgsCopy) return;
    ApplyMode(mode, ModeRow(mode));
    if (mode == kDwjzgsBatchNew) {
        SetControlReadOnly(cbbpl, false);
        cbbpl->SetItemIndex(0);
    }
}

void TFrmDwjzgsList_Edit::cbZtChange(TObject*) {
    if (!cbZt->SelectedCode().empty()) FillFundCodes();
}

// Returns true even when the service answers with no rows; false is kept for a missing ID or a
// failed load.
bool TFrmDwjzgsList_Edit::LoadRecord() {
    if (RecordID() == 0) return false;
    int count = 0;
    RecordsetPtr rows = LoadVersions("获取单位净值公式设置记录", count);
    if (!rows) return false;
    int editFlag = 0;
    if (rows->RecordCount() > 0) {
        // The account set first: selecting it fills its graded fund codes before the code is loaded.
        const String before = cbZt->SelectedCode();
        LoadFields(rows, {cbZt}, {Variant("l_ztbh")});
        // Selecting the code that is already selected brings no change event, so the fund codes
        // are filled by hand in that case. With an empty earlier code, any real selection is a
        // change and has filled them already.
        if (cbZt->SelectedCode() == before && !before.empty()) FillFundCodes();
        // Must be set before cbbGslxChange runs: in copy mode a custom record with an empty
        // expression_ would open the formula editor during loading.
        expression_ = FieldText(*rows, "vc_Expression");
        // Controls and field names are paired by position, here and in the prior-version call
        // below; adding a control to one list means adding its field at the same place.
        LoadFields(rows, {dtpBegin, dtpEnd, edtJtts, cbbGslx, cbbfjjjdm, edtYqnhsyl},
                   {Variant("d_ksrq"), Variant("d_jsrq"), Variant("L_JTTS"), Variant("l_gslx"),
                    Variant("vc_fjjjdm"), Variant("en_yqnhsyl")});
        cbbGslxChange(cbbGslx);
        editFlag = StrToIntDef(FieldText(*rows, "l_xgbz"), 0);
        ApplyVerifyCaption(editFlag, kCaptionPrefix);
    }
    ShowPriorVersion(rows, count, editFlag, {cbZt, dtpBegin, dtpEnd, edtJtts, cbbGslx, cbbfjjjdm, edtYqnhsyl},
                     {Variant("l_ztbh"), Variant("d_ksrq"), Variant("d_jsrq"), Variant("L_JTTS"),
                      Variant("l_gslx"), Variant("vc_fjjjdm"), Variant("en_yqnhsyl")});
    return true;
}

// Switches the controls to the chosen type; other values leave them alone. Going from segmented to
// custom clears the accrual days, so 365 becomes 0 and has to be typed again after switching back.
// Switching back in an editable mode also resets the yield to 0, while expression_ survives both
// switches.
void TFrmDwjzgsList_Edit::cbbGslxChange(TObject*) {
    const String type = cbbGslx->Value();
    if (type == kSegmented) {
        if (Editable()) {
            SetControlsReadOnly({cbbBlms, edtJtts}, false);
            cbbBlms->SetItemIndex(0);
            edtYqnhsyl->SetValue(0);
        }
        // Opened outside the Editable test so that the tiers can be inspected while viewing or
        // verifying.
        SetControlReadOnly(btnJtfs, false);
        SetControlsReadOnly({edtYqnhsyl, btnzdygs}, true);
        lblRemark->SetVisible(false);
    } else if (type == kCustom) {
        SetControlsReadOnly({cbbBlms, edtJtts, btnJtfs}, true);
        cbbBlms->SetItemIndex(-1);
        edtJtts->SetValue(0);
        lblRemark->SetVisible(true);
        SetControlReadOnly(btnzdygs, false);
        if (Editable()) SetControlReadOnly(edtYqnhsyl, false);
        // A record being created has no formula yet, so its editor opens at once. Edit mode is
        // left out; there the operator presses the button.
        if (expression_.empty() &&
            (Mode() == kDwjzgsNew || Mode() == kDwjzgsBatchNew || Mode() == kDwjzgsCopy))
            btnzdygsClick(btnzdygs);
    }
}

// The formula editor lives in a separate library and is looked up on each click; without it the
// click does nothing. A positive result delivers the text, an error message is shown, and a result
// of 0 or less without a message changes nothing.
void TFrmDwjzgsList_Edit::btnzdygsClick(TObject*) {
    auto edit = GetLibProc<TEditExpression>(kKxCommonLib, "EditExpression");
    if (!edit) return;
    const String params = ParamTemplate("<Param Ztbh=\"%s\" HasJzr=\"%s\"><![CDATA[%s]]></Param>",
                                        {cbZt->SelectedCode(), "1", expression_});
    Variant result;
    WideString error;
    const WideString readOnly = IsViewOrVerify() ? WideString(u"1") : WideString();
    if (edit(readOnly, Utf8ToUtf16(params), result, error) > 0) {
        // The save document could not carry it: refused here, where it was typed.
        if (const String typed = VarToStr(result); CheckTypedText(typed, "自定义公式")) expression_ = typed;
    } else if (!error.empty())
        kxMsgBox(Utf16ToUtf8(error), "调用dll", kFlagsWarning);
}

// The service returns the new ID as its status. An ID already held is kept, so pressing OK again
// after a failed save does not draw another one.
bool TFrmDwjzgsList_Edit::EnsureRecordID() {
    if (RecordID() != 0) return true;
    TBusinessAnswer a = CallBusiness(TCallWidth::Text, "GetID_Dwjzgssz", "");
    if (a.Failed()) {
        ShowPrefixed(FailurePrefix::GetId, a.Error);
        return false;
    }
    SetRecordID(a.Status);
    return true;
}

// Tiers are stored under the main record's ID, so an editable record must have one before the tier
// dialog opens. The last argument is 1 for editing and -1 for looking only.
void TFrmDwjzgsList_Edit::btnJtfsClick(TObject*) {
    if (Editable() && !EnsureRecordID()) return;
    ShowDwjzgsszJtfs(cbZt->SelectedCode(), static_cast<int>(RecordID()), Editable() ? 1 : -1);
}

// The checks run from cheap to costly, and an ID is drawn only after they pass, so a refused OK
// uses none up. Verify mode goes through the same checks before it sends anything.
void TFrmDwjzgsList_Edit::BBtnOKClick(TObject*) {
    if (!CheckRequired({cbZt, dtpBegin, dtpEnd, cbbGslx})) return;
    // A read-only field belongs to the other formula type and must not block saving.
    if (!cbbBlms->ReadOnly() && !CheckRequired({cbbBlms})) return;
    if (!edtJtts->ReadOnly() && !CheckRequired({edtJtts})) return;
    if (!CheckDateOrder()) return;
    if (cbbGslx->Value() == kSegmented) {
        TParamDoc doc("<Param/>");
        doc.Set("l_mainid", Variant(RecordID()));
        TBusinessAnswer a = CallBusiness(TCallWidth::Wide, "GetJtfsCount_Dwjzgssz", doc.Text());
        // Zero is a valid count meaning no tiers, so it is handled apart from a failed call. For a
        // new record whose ID is still 0 the question is asked with 0.
        if (a.Status == 0) {
            kxMsgBox("请设置计提方式", "提示", kFlagsWarning);
            return;
        }
        if (a.Failed()) {
            ShowPrefixed(FailurePrefix::CountAccruals, a.Error);
            return;
        }
        if (edtJtts->Value() < 0) {
            kxMsgBox("计提天数不能为负数，请输入正数值", "提示", kFlagsWarning);
            FocusIfCan(edtJtts);
            return;
        }
    } else {
        if (expression_.empty()) {
            kxMsgBox("请设置自定义公式", "提示", kFlagsWarning);
            return;
        }
        if (edtYqnhsyl->Value() < 0) {
            kxMsgBox("预期年化收益率不能为负数，请输入正数值", "提示", kFlagsWarning);
            FocusIfCan(edtYqnhsyl);
            return;
        }
    }
    if (!EnsureRecordID()) return;
    if (Save()) SetModalResult(mrOk);
}

// The values fill the placeholders strictly in order; note that the type stands between the two
// dates. The expression is sent for the custom type only, although the dialog keeps it after a
// switch to segmented.
String TFrmDwjzgsList_Edit::SaveText() const {
    const String type = cbbGslx->Value();
    return ParamTemplate(
        "<Param ID=\"%s\" verify=\"%s\" ztbh=\"%s\" bdate=\"%s\" gslx=\"%s\" edate=\"%s\" Jtts=\"%s\" "
        "fjjjdm=\"%s\" yqnhsyl=\"%s\" l_dwjzgsid=\"%s\"><![CDATA[%s]]></Param>",
        {IntToStr(RecordID()), FlagText(VerifyEnabled()), cbZt->SelectedCode(), PickerDate(dtpBegin), type,
         PickerDate(dtpEnd), NumberText(edtJtts->Value()), cbbfjjjdm->Value(),
         NumberText(edtYqnhsyl->Value()), "0", type == kCustom ? expression_ : String()});
}

bool TFrmDwjzgsList_Edit::Save() {
    struct SaveRow {
        const char* method;
        const char* failureTitle;
        bool newId;
    };
    // Indexed by mode like the title table. The first row only holds the place of view mode, which
    // the range check below turns away.
    static const SaveRow rows[] = {
        {nullptr, nullptr, false},
        {"Add_Dwjzgssz_Item", "新增单位净值公式设置记录", true},
        {"PLAdd_Dwjzgssz_Item", "新增单位净值公式设置记录", true},
        {"Edit_Dwjzgssz_Item", "修改单位净值公式设置记录", false},
        {"Verify_Dwjzgssz_Item", "复核单位净值公式设置记录", false},
        {"Add_Dwjzgssz_Item", "复制单位净值公式设置记录", true},
    };
    if (Mode() < kDwjzgsNew || Mode() > kDwjzgsCopy) return false;
    const SaveRow& row = rows[Mode()];
    if (Mode() == kDwjzgsVerify) return SendVerify(row.failureTitle);
    TBusinessAnswer a = CallWrite(TCallWidth::Wide, row.method, SaveText(), row.failureTitle, kFlagsWarning);
    if (a.Failed()) return false;
    // Replaced only after success; a failed save leaves the ID in place for the next try.
    if (row.newId) SetRecordID(a.Status);
    return true;
}

// Removes tiers stored under an ID that was fetched for a record never saved. Edited records are
// skipped because their tiers belong to an existing setting, and so are copies. A failure is
// reported but does not stop the closing.
void TFrmDwjzgsList_Edit::CancelCleanUp() {
    if ((Mode() != kDwjzgsNew && Mode() != kDwjzgsBatchNew) || RecordID() <= 0) return;
    TParamDoc doc("<Param/>");
    doc.Set("l_mainid", Variant(RecordID()));
    TBusinessAnswer a = CallBusiness(TCallWidth::Wide, "DelByMainID_DwjzgsszJtfs", doc.Text());
    if (a.Failed()) ShowPrefixed(FailurePrefix::DelAccruals, a.Error);
}

bool TFrmDwjzgsList_Edit::PrepareCopy() {
    // Kept before the fetch overwrites it: copying record 7 under new ID 802 needs both numbers in
    // the request.
    const std::int64_t oldId = RecordID();
    TBusinessAnswer id = CallBusiness(TCallWidth::Text, "GetID_Dwjzgssz", "");
    SetRecordID(id.Status);
    if (id.Failed()) {
        ShowPrefixed(FailurePrefix::GetId, id.Error);
        return false;
    }
    TParamDoc doc("<Param/>");
    doc.Set("l_old_mainid", Variant(oldId));
    doc.Set("l_mainid", Variant(RecordID()));
    TBusinessAnswer copy = CallBusiness(TCallWidth::Wide, "Copy_Dwjzgssz_Jtfs", doc.Text());
    if (copy.Failed()) {
        ShowPrefixed(FailurePrefix::CopyAccruals, copy.Error);
        return false;
    }
    return true;
}

// ---- Opening operations ---------------------------------------------------------------------------

bool NewDwjzgssz(const String& ztbh, Variant& NodeID) {
    TEditorPtr dlg = OpenForNew(kDwjzgsNew, ztbh);
    if (!dlg) return false;
    if (dlg->ShowModal() != mrOk) {
        dlg->CancelCleanUp();
        return false;
    }
    NodeID = Variant(dlg->RecordID());
    return dlg->RecordID() > 0;
}

bool PlxjDwjzgssz(const String& ztbh) {
    TEditorPtr dlg = OpenForNew(kDwjzgsBatchNew, ztbh);
    if (!dlg) return false;
    if (dlg->ShowModal() != mrOk) {
        dlg->CancelCleanUp();
        return false;
    }
    // No ID is handed back, since the caller reloads its whole list.
    return dlg->RecordID() > 0;
}

bool EditDwjzgssz(const Variant& NodeID) {
    return OpenDwjzgsRecord<TFrmDwjzgsList_Edit>(kDwjzgsEdit, NodeID);
}

bool ViewDwjzgssz(const Variant& NodeID) {
    return OpenDwjzgsRecord<TFrmDwjzgsList_Edit>(kDwjzgsView, NodeID);
}

bool VerifyDwjzgssz(const Variant& NodeID) {
    return OpenDwjzgsRecord<TFrmDwjzgsList_Edit>(kDwjzgsVerify, NodeID);
}

bool CopyDwjzgssz(const Variant& NodeID) {
    TEditorPtr dlg = NewDwjzgsEditor<TFrmDwjzgsList_Edit>(kDwjzgsCopy, NodeIdOf(NodeID));
    // Loading has to come first because it reads by the source ID, which PrepareCopy then
    // replaces.
    dlg->LoadRecord();
    if (!dlg->PrepareCopy()) return false;
    return dlg->ShowModal() == mrOk;
}
