/*
 * Runs a modal dialog that creates, edits or shows one accrual record: a condition range, a ratio
 * and an optional guaranteed rate. The free functions at the end pick the mode and go through
 * OpenJtfs, which calls Prepare, then LoadRecord unless the record is new, then MakeReadOnly when
 * viewing, and last ShowModal. The OK handler checks the fields, builds the parameter document and
 * calls the add or edit service, setting mrOk only after the service succeeds. Mode, main id and
 * record id live in the form between Prepare and saving.
 */
#include "formula/KxDwjzgsszJtfs_set.h"

#include <mutex>

#include "base/Numbers.h"
#include "base/StrUtils.h"
#include "formula/ConditionRange.h"
#include "host/kxBusiness.h"
#include "kx/ComboBoxValue.h"
#include "kx/DateTimePicker.h"
#include "kx/MsgBox.h"
#include "vcl/Graphics.h"
#include "vcl/TypeInfo.h"

namespace {

const char* const kRangeHint =
    "请输入正确的条件范围，如：\r\n(D, 2000)\r\n[2000, 4000]\r\n(4000, 8000]\r\n(8000, X]";
const char* const kRangeExamples =
    "条件范围格式举例：\r\n(D, 2000)\r\n[2000, 4000]\r\n(4000, 8000]\r\n(8000, X]";

// The kinds that Enter passes over while they are read-only: every edit (the combo edit among them), the
// host's value combo boxes and date pickers.
bool SkippedReadOnly(TWinControl* c) {
    if (auto* edit = dynamic_cast<TCustomEdit*>(c)) return edit->ReadOnly();
    if (auto* combo = dynamic_cast<TkxComboBoxValue*>(c)) return combo->ReadOnly();
    if (auto* date = dynamic_cast<TkxfDateTimePicker*>(c)) return date->ReadOnly();
    // Other kinds, such as the check box and the buttons, are never passed over, so Enter stops on
    // them.
    return false;
}

// A stored ratio as a number: an empty or non-numeric text is a conversion error.
double StoredNumber(const Recordset& rs, const String& field) {
    return StrToFloat(FieldText(rs, field));
}

}  // namespace

TKxDwjzgsszJtfs_setForm::TKxDwjzgsszJtfs_setForm(TComponent* owner) : TBaseDialogForm(owner) {
    // The constructor runs for each dialog, but registration is process-wide; the flag keeps a
    // second dialog from registering the classes again.
    static std::once_flag once;
    std::call_once(once, [] {
        RegisterRxClasses();
        RegisterClass<TKxDwjzgsszJtfs_setForm>("TKxDwjzgsszJtfs_setForm", "TBaseDialogForm");
    });
    UseResource("TKxDwjzgsszJtfs_setForm");
    // Handlers and controls are tied to text names that the compiler does not check, so a renamed
    // member needs its string looked at too.
    Handler<&TKxDwjzgsszJtfs_setForm::FormCreate>("FormCreate");
    Handler<&TKxDwjzgsszJtfs_setForm::FormShow>("FormShow");
    Handler<&TKxDwjzgsszJtfs_setForm::FormKeyPress>("FormKeyPress");
    Handler<&TKxDwjzgsszJtfs_setForm::edtTjfwKeyPress>("edtTjfwKeyPress");
    Handler<&TKxDwjzgsszJtfs_setForm::edtTcblKeyPress>("edtTcblKeyPress");
    Handler<&TKxDwjzgsszJtfs_setForm::edtbdsylKeyPress>("edtbdsylKeyPress");
    Handler<&TKxDwjzgsszJtfs_setForm::chkBdsyClick>("chkBdsyClick");
    Handler<&TKxDwjzgsszJtfs_setForm::BBtnOKClick>("BBtnOKClick");
    Publish(Panel1, "Panel1");
    Publish(Label1, "Label1");
    Publish(Label2, "Label2");
    Publish(edtTjfw, "edtTjfw");
    Publish(edtTcbl, "edtTcbl");
    Publish(edtbdsyl, "edtbdsyl");
    Publish(chkBdsy, "chkBdsy");
}

void TKxDwjzgsszJtfs_setForm::FormCreate(TObject* Sender) {
    TBaseDialogForm::FormCreate(Sender);
    edtTjfw->SetHint(kRangeExamples);
    chkBdsy->SetChecked(false);
    // Locked directly to match the unchecked box, without relying on the click handler to run for
    // it.
    SetControlReadOnly(edtbdsyl, true);
}

void TKxDwjzgsszJtfs_setForm::FormShow(TObject* Sender) {
    TBaseDialogForm::FormShow(Sender);
}

void TKxDwjzgsszJtfs_setForm::Prepare(int mode, const String& mainId, const Variant& recordId,
                                      const String& caption) {
    mode_ = mode;
    mainId_ = mainId;
    recordId_ = recordId;
    SetCaption(caption);
    LabelTitle->SetCaption(caption);
    LabelDesc->SetCaption("维护单位净值公式计提方式设置记录");
}

// False means the service failed and its message was shown. An answer without rows still returns
// true and leaves the fields as they were; a bad number leaves by exception.
bool TKxDwjzgsszJtfs_setForm::LoadRecord() {
    TParamDoc doc("<Param/>");
    doc.Set("ID", recordId_);
    TBusinessAnswer a = CallBusiness(TCallWidth::Wide, "Get_DwjzgsszJtfs_Item", doc.Text());
    if (a.Failed()) {
        ShowPrefixed(FailurePrefix::GetAccrual, a.Error);
        return false;
    }
    RecordsetPtr rs = ResultRecordset(a);
    if (rs && rs->RecordCount() > 0) {
        rs->MoveFirst();
        edtTjfw->SetText(FieldText(*rs, "vc_tjfw"));
        edtTcbl->SetValue(StoredNumber(*rs, "en_tcbl"));
        // Checking the box runs its click handler first, so the rate edit is editable before its value.
        chkBdsy->SetChecked(SameText(FieldText(*rs, "l_bdsy"), "1"));
        edtbdsyl->SetValue(StoredNumber(*rs, "en_bdsy"));
    }
    return true;
}

// Must follow LoadRecord: loading a record with l_bdsy "1" checks the box, whose click handler
// unlocks the rate edit again.
void TKxDwjzgsszJtfs_setForm::MakeReadOnly() {
    SetAllReadOnly();
    chkBdsy->SetEnabled(false);
    BBtnOK->SetEnabled(false);
    BBtnOK->SetVisible(false);
    BBtnCancel->SetCaption("关闭");
    BBtnCancel->SetDefault(true);
    SetActiveControl(BBtnCancel);
}

void TKxDwjzgsszJtfs_setForm::chkBdsyClick(TObject*) {
    const bool on = chkBdsy->Checked();
    // Clearing the box discards the rate, so checking it again starts from 0 and not from the
    // earlier entry.
    if (!on) edtbdsyl->SetValue(0);
    SetControlReadOnly(edtbdsyl, !on);
}

void TKxDwjzgsszJtfs_setForm::edtTjfwKeyPress(TObject*, Char& Key) {
    // Lets through the space in "(D, 2000)" as well as control keys such as backspace and Enter.
    if (Key <= 32) return;
    static const String kAllowed = "(),-.0123456789DX[]";
    // The test against 127 comes before the cast, which could otherwise fold a wide character onto
    // an allowed one: U+0130 would be cut to 0x30, the digit 0.
    if (Key > 127 || kAllowed.find(static_cast<char>(Key)) == String::npos) Key = 0;
}

void TKxDwjzgsszJtfs_setForm::edtTcblKeyPress(TObject*, Char& Key) {
    // Stops only a typed minus; a negative value set by code is caught when OK is clicked.
    if (Key == '-') Key = 0;
}

void TKxDwjzgsszJtfs_setForm::edtbdsylKeyPress(TObject*, Char& Key) {
    if (Key == '-') Key = 0;
}

void TKxDwjzgsszJtfs_setForm::FormKeyPress(TObject*, Char& Key) {
    if (Key != '\r') return;
    TWinControl* from = ActiveControl();
    // On a button Enter is left to the button itself.
    if (!from || dynamic_cast<TButton*>(from)) return;
    // Each control is passed at most once, so a form of read-only controls cannot keep the loop going.
    for (int steps = 0; steps < ComponentCount(); ++steps) {
        SelectNext(ActiveControl(), true, true);
        TWinControl* reached = ActiveControl();
        // Stops on the first control that can be edited, or when the search has come round to
        // where it began.
        if (!reached || reached == from || !SkippedReadOnly(reached)) break;
    }
}

// Leaves the modal result alone, so the dialog stays open with the entry intact and the focus on
// the field to correct.
void TKxDwjzgsszJtfs_setForm::Refuse(const String& message, int flags, TWinControl* focus) {
    kxMsgBox(message, "提示", flags);
    if (focus && focus->CanFocus()) focus->SetFocus();
}

void TKxDwjzgsszJtfs_setForm::BBtnOKClick(TObject*) {
    // Cleared first, so that after a refused check ParamText is empty and does not show an earlier
    // attempt.
    paramText_.clear();
    TConditionRange range;
    switch (ParseConditionRange(edtTjfw->Text(), range)) {
        case TRangeCheck::Syntax:
            return Refuse(kRangeHint, kFlagsWarning, edtTjfw);
        case TRangeCheck::Precision:
            return Refuse("条件范围精度过大，请检查", kFlagsWarning, edtTjfw);
        case TRangeCheck::Ok:
            break;
    }
    TParamDoc doc("<Param/>");
    // The Set order is the attribute order of the sent document. "(2000.50, X]" gives l_bhxx 0,
    // en_min 2000.5, vc_tjsx X, en_max 0 and l_bhsx 1.
    doc.Set("l_bhxx", Variant(FlagText(range.LowerIncluded)))
        .Set("vc_tjxx", Variant(range.LowerText))
        .Set("en_min", Variant(range.Lower))
        .Set("vc_tjsx", Variant(range.UpperText))
        .Set("en_max", Variant(range.Upper))
        .Set("l_bhsx", Variant(FlagText(range.UpperIncluded)));
    const double tcbl = edtTcbl->Value();
    if (tcbl == 0) return Refuse("请输入提成比例", kFlagsInfo, edtTcbl);
    if (tcbl < 0) return Refuse("提成比例不能为负数，请输入正数值", kFlagsInfo, edtTcbl);
    const bool bdsy = chkBdsy->Checked();
    // An unchecked box sends 0 whatever the edit holds, and the two rate checks below are skipped.
    const double rate = bdsy ? edtbdsyl->Value() : 0.0;
    if (bdsy && rate == 0) return Refuse("请输入保底收益率", kFlagsInfo, edtbdsyl);
    if (bdsy && rate < 0) return Refuse("保底收益率不能为负数，请输入正数值", kFlagsInfo, edtbdsyl);
    // For a new record the id is still an empty Variant and goes out as ID="".
    doc.Set("ID", recordId_)
        .Set("l_mainid", Variant(mainId_))
        .Set("l_bdsy", Variant(bdsy ? 1 : 0))
        .Set("en_bdsy", Variant(rate))
        .Set("en_tcbl", Variant(tcbl));
    paramText_ = doc.Text();

    if (mode_ == mdNew) {
        TBusinessAnswer a = CallBusiness(TCallWidth::Wide, "Add_DwjzgsszJtfs_Item", paramText_);
        // Returning without a modal result keeps the dialog open for another try.
        if (a.Failed()) return ShowRuleOrPrefixed(a, FailurePrefix::AddAccrual);
        // A successful add answers with the new id as its status: status 31 makes this record 31.
        recordId_ = Variant(a.Status);
        SetModalResult(mrOk);
    } else if (mode_ == mdEdit) {
        TBusinessAnswer a = CallBusiness(TCallWidth::Wide, "Edit_DwjzgsszJtfs_Item", paramText_);
        if (a.Failed()) return ShowRuleOrPrefixed(a, FailurePrefix::EditAccrual);
        SetModalResult(mrOk);
    }
}

namespace {

// Creates the dialog in one mode, loads the record where there is one and shows it; the dialog is freed
// on every path, also when loading raises.
bool OpenJtfs(int mode, const String& mainId, const Variant& id, const String& caption, Variant* stored) {
    ComponentPtr<TKxDwjzgsszJtfs_setForm> dlg(NewComponent<TKxDwjzgsszJtfs_setForm>(Application));
    dlg->Prepare(mode, mainId, id, caption);
    if (mode != TKxDwjzgsszJtfs_setForm::mdNew) {
        if (!dlg->LoadRecord()) return false;
        if (mode == TKxDwjzgsszJtfs_setForm::mdView) dlg->MakeReadOnly();
    }
    if (dlg->ShowModal() != mrOk) return false;
    // Written only after mrOk, so a cancelled dialog leaves the caller's variable untouched.
    if (stored) *stored = dlg->RecordID();
    return true;
}

}  // namespace

bool NewDwjzgsszJtfs(Variant& NodeID, const String& mainId) {
    // Without a main id there is nothing to attach the record to; no dialog is created and no
    // service called.
    if (mainId.empty()) return false;
    return OpenJtfs(TKxDwjzgsszJtfs_setForm::mdNew, mainId, Variant(), "单位净值公式计提方式设置_新建",
                    &NodeID);
}

bool EditDwjzgsszJtfs(const Variant& NodeID, const String& mainId) {
    if (mainId.empty()) return false;
    return OpenJtfs(TKxDwjzgsszJtfs_setForm::mdEdit, mainId, NodeID, "单位净值公式计提方式设置_编辑",
                    nullptr);
}

bool ViewDwjzgsszJtfs(const Variant& NodeID) {
    return OpenJtfs(TKxDwjzgsszJtfs_setForm::mdView, String(), NodeID, "单位净值公式计提方式设置_查看",
                    nullptr);
}
