/*
 * Runs the setting editor from opening to saving. Selecting a catalogue entry fires tvCXLBChange,
 * which has BuildParamPanel make the controls and, for the record's own formula, LoadParamValues
 * fill them. Panel and definitions share one numbering: control "kx_n" belongs to defs_[n - 1],
 * and most parameter code relies on that. On OK the fields are checked, then Save stores the
 * parameter values and sends the formula text with those values put in. The text is built while
 * the values are stored, so that step has to come before the write.
 */
#include "tdformula/kxTDDwjzgsList_Edit.h"

#include <cmath>
#include <mutex>

#include "base/Numbers.h"
#include "base/StrUtils.h"
#include "host/kxBusiness.h"
#include "host/kxPubUtils.h"
#include "kx/CheckComboBox.h"
#include "kx/DateTexts.h"
#include "kx/MsgBox.h"
#include "vcl/TypeInfo.h"

namespace {

const char* const kCaptionPrefix = "特定单位净值公式设置";
// ID of the formula whose :d_clr, :l_jjdm and :en_yqsy parameters follow the dialog's own start
// date, code and yield fields.
const char* const kLinkedFormula = "28";
const char* const kParamPrefix = "kx_";
// The selected image doubles as a marker: tvCXLBChange knows a formula entry by it, so it must
// stay different from the root's image.
constexpr int kFormulaImage = 3, kFormulaSelectedImage = 2, kRootImage = 1;
constexpr int kNarrowWidth = 525;

// The rows stand in the order of TTDEditMode, since the mode is the index. There is no range check
// here; SetMode does it before calling.
const TDwjzgsModeRow& ModeRow(int mode) {
    static const TDwjzgsModeRow rows[] = {
        {"", "查看特定单位净值公式设置记录", true, false, false, 0},
        {"特定单位净值公式设置记录－新增", "维护特定单位净值公式设置记录", false, false, false, 1},
        {"", "维护特定单位净值公式设置记录", false, false, true, 1},
        {"", "复核特定单位净值公式设置记录", false, true, false, 0},
        {"特定单位净值公式设置记录－复制", "复制特定单位净值公式设置记录", false, false, false, 1},
    };
    return rows[mode];
}

// The lookups of the code lists (kind 3) by their content; any other content names a dictionary.
struct TSecurityList {
    // Compared as a whole with the parameter's content; on a match the category goes to
    // FillSecurities.
    const char* content;
    const char* category;
};
constexpr TSecurityList kSecurityLists[] = {
    {"证券代码", ""},  {"股票代码", "1"}, {"债券代码", "2"}, {"回购代码", "3"},  {"基金代码", "4"},
    {"权证代码", "5"}, {"金融期货", "6"}, {"商品期货", "7"}, {"理财产品", "11"}, {"商品", "14"},
};

// Every constructor call comes through here, and call_once lets just the first one register. If
// that one throws, the next dialog tries again.
void RegisterTDDwjzgsEdit() {
    static std::once_flag once;
    std::call_once(once, [] {
        RegisterRxClasses();
        RegisterClass<TFrmTDDwjzgsList_Edit>("TFrmTDDwjzgsList_Edit", "TBaseDialogForm");
    });
}

// Puts filled lists into a list control. A value combo box that searches keeps full lists beside the
// shown ones; the selection (or the checked values) stays where the items are still there.
void ShowLists(TControl* control, const TStringList& keys, const TStringList& labels) {
    if (auto* box = dynamic_cast<TkxComboBoxValue*>(control)) {
        if (box->Searching()) {
            box->AllItems()->Assign(labels);
            box->AllValues()->Assign(keys);
            box->ApplyFullLists();
            return;
        }
        // The value is read before the items are replaced, because replacing them can drop the
        // selection.
        const String value = box->Value();
        box->Items()->Assign(labels);
        box->Values()->Assign(keys);
        box->SetValue(value);
    } else if (auto* check = dynamic_cast<TkxCheckComboBox*>(control)) {
        const String value = check->Value();
        check->Clear();
        // Stops at the shorter list, so no label is added without its key.
        for (int i = 0; i < labels.Count() && i < keys.Count(); ++i) check->AddItemValue(labels[i], keys[i]);
        check->SetValue(value);
    }
}

// Gives 0 for a control that is no combo box too; SetParamValue takes 0 to mean that the list
// still has to be filled.
int ListCount(TControl* control) {
    if (auto* box = dynamic_cast<TCustomComboBox*>(control)) return box->Items()->Count();
    return 0;
}

}  // namespace

// Tells the base which mode numbers stand for view, edit, verify and copy, then ties handlers and
// controls to their names in the form resource. A name changed here must change in the resource as
// well.
TFrmTDDwjzgsList_Edit::TFrmTDDwjzgsList_Edit(TComponent* owner)
    : TDwjzgsEditBase(owner, TDwjzgsModes{tdmView, tdmEdit, tdmVerify, tdmCopy}) {
    RegisterTDDwjzgsEdit();
    UseResource("TFrmTDDwjzgsList_Edit");
    Handler<&TFrmTDDwjzgsList_Edit::FormCreate>("FormCreate");
    Handler<&TFrmTDDwjzgsList_Edit::tvCXLBChange>("tvCXLBChange");
    Handler<&TFrmTDDwjzgsList_Edit::cbZtChange>("cbZtChange");
    Handler<&TFrmTDDwjzgsList_Edit::dtpBeginChange>("dtpBeginChange");
    Handler<&TFrmTDDwjzgsList_Edit::cbbfjjjdmChange>("cbbfjjjdmChange");
    Handler<&TFrmTDDwjzgsList_Edit::edtYqnhsylChange>("edtYqnhsylChange");
    Handler<&TFrmTDDwjzgsList_Edit::BBtnOKClick>("BBtnOKClick");
    Publish(pnl1, "pnl1");
    Publish(pnl3, "pnl3");
    Publish(lbl1, "lbl1");
    Publish(tvCXLB, "tvCXLB");
    Publish(ilTreeView, "ilTreeView");
    Publish(spl1, "spl1");
    Publish(pnl2, "pnl2");
    Publish(mmoBz, "mmoBz");
    Publish(GroupBox1, "GroupBox1");
    Publish(ADOCXTJ, "ADOCXTJ");
    Publish(ADOTEMP, "ADOTEMP");
}

void TFrmTDDwjzgsList_Edit::FormCreate(TObject* Sender) {
    TBaseDialogForm::FormCreate(Sender);
    // Every node of the catalogue is a TcxNode.
    tvCXLB->SetNodeClass<TcxNode>();
    // ID 0 means that no record is open, and LoadRecord does nothing while it stands.
    SetRecordID(0);
    linked_ = false;
    InitVerification();
    // An account set may already be selected at this point. Its fund codes are then filled here,
    // as cbZtChange does for a later pick.
    if (!cbZt->SelectedCode().empty()) FillFundCodes();
}

void TFrmTDDwjzgsList_Edit::SetMode(int mode) {
    // Protects the array index in ModeRow: a mode of 5, for example, returns here and the dialog
    // keeps its current mode.
    if (mode < tdmView || mode > tdmCopy) return;
    ApplyMode(mode, ModeRow(mode));
}

// Gives the title for messages while saving. View mode has none, because Save refuses it.
String TFrmTDDwjzgsList_Edit::ModeTitle() const {
    switch (Mode()) {
        case tdmNew:
            return "新增特定单位净值公式设置记录";
        case tdmCopy:
            return "复制特定单位净值公式设置记录";
        case tdmEdit:
            return "修改特定单位净值公式设置记录";
        case tdmVerify:
            return "复核特定单位净值公式设置记录";
        default:
            return {};
    }
}

// ---- The catalogue -------------------------------------------------------------------------------------

TcxNode* TFrmTDDwjzgsList_Edit::SelectedEntry() const {
    auto* node = dynamic_cast<TcxNode*>(tvCXLB->Selected());
    // The root is a TcxNode like the entries, so the cast alone does not rule it out; its ID does.
    return node && node->FormulaID != "-1" ? node : nullptr;
}

void TFrmTDDwjzgsList_Edit::BuildCatalogue(const String& requestedId) {
    TReadAnswer r =
        CallRead(TCallWidth::Text, "Get_TDDWJZGS_List_cdgz", ParamTemplate("<Param Gslx=\"%s\"/>", {"1"}),
                 "获取特定单位净值公式列表", kFlagsError, TEmptyError::Skip);
    // A failed or empty answer leaves the tree as it was.
    if (!r.Ok || !r.Rows || r.Rows->RecordCount() == 0) return;
    TTreeNodes* items = tvCXLB->Items();
    TcxNode* root = nullptr;
    TcxNode* candidate = nullptr;
    items->BeginUpdate();
    try {
        items->Clear();
        // The static_cast holds because FormCreate made TcxNode the tree's node class.
        root = static_cast<TcxNode*>(items->AddChild(nullptr, "净值公式"));
        root->FormulaID = "-1";
        root->SetImageIndex(kRootImage);
        root->SetSelectedIndex(kRootImage);
        for (r.Rows->MoveFirst(); !r.Rows->Eof(); r.Rows->MoveNext()) {
            const String name = FieldText(*r.Rows, "vc_name");
            auto* node = static_cast<TcxNode*>(items->AddChild(root, name));
            node->FormulaID = FieldText(*r.Rows, "l_id");
            node->Name = name;
            node->FormulaText = FieldText(*r.Rows, "vc_sql");
            node->Remark = FieldText(*r.Rows, "vc_bz");
            node->SetImageIndex(kFormulaImage);
            node->SetSelectedIndex(kFormulaSelectedImage);
            // The first entry stands in until the requested one turns up. With the IDs 5, 9, 12
            // and a request for 9, the candidate is 5, then 9, and 12 does not change it. A
            // request that matches nothing ends with 5.
            if (!candidate) candidate = node;
            if (node->FormulaID == requestedId) {
                candidate = node;
                SetCaption(node->Name);
            }
        }
    } catch (...) {
        // Without this an exception would leave the tree in its update state, where it no longer
        // repaints.
        items->EndUpdate();
        throw;
    }
    items->EndUpdate();
    tvCXLB->FullExpand();
    // The selection triggers the building of the parameter panel, so it comes after the nodes have
    // received their IDs and texts.
    tvCXLB->SetSelected(candidate ? candidate : root);
}

void TFrmTDDwjzgsList_Edit::tvCXLBChange(TObject*, TTreeNode* Node) {
    // A change raised while the form is being destroyed must not rebuild controls or call the
    // service.
    if (IsDestroying()) return;
    // Stays false until the new panel is complete, so that a change in a main field does not push
    // values into a half-built one.
    linked_ = false;
    auto* entry = dynamic_cast<TcxNode*>(Node);
    // The root does not pass this test, and the panel then stays as it was.
    if (entry && entry->SelectedIndex() == kFormulaSelectedImage) {
        BuildParamPanel(entry);
        mmoBz->SetText(String());
        mmoBz->SetText(entry->Remark);
        // Has to follow BuildParamPanel, since the controls just made would otherwise stay
        // editable. The tree is hidden too, which keeps the user on the record's formula.
        if (IsViewOrVerify()) {
            SetAllReadOnly();
            pnl1->SetVisible(false);
            SetWidth(kNarrowWidth);
        }
        // Stored values belong to the record's own formula. Another formula picked in the tree
        // keeps the initial values of its new controls.
        if (entry->FormulaID == loadedFormulaId_) LoadParamValues();
        linked_ = entry->FormulaID == kLinkedFormula;
    }
    // Only a new record takes the main fields' values on selection. In the other modes the values
    // just loaded stay until a main field changes.
    if (linked_ && Mode() == tdmNew) PushLinkedValues(true, true, true);
}

// ---- The main fields -----------------------------------------------------------------------------------

void TFrmTDDwjzgsList_Edit::PushLinkedValues(bool date, bool code, bool yield) {
    std::vector<std::pair<String, Variant>> values;
    // The date travels as a day number, because SetParamValues has dates read that way.
    if (date) values.emplace_back(":d_clr", Variant(dtpBegin->DateTime().Value));
    if (code) values.emplace_back(":l_jjdm", Variant(cbbfjjjdm->Value()));
    if (yield) values.emplace_back(":en_yqsy", Variant(edtYqnhsyl->Value()));
    SetParamValues(values);
}

void TFrmTDDwjzgsList_Edit::cbZtChange(TObject*) {
    // The fund codes are filled before the push, so that the code pushed is the one the box holds
    // for the new account set.
    if (!cbZt->SelectedCode().empty()) FillFundCodes();
    if (linked_) PushLinkedValues(true, true, true);
}

// Like the two handlers below, this pushes just the field that changed, so a value entered by hand
// in another linked parameter stays.
void TFrmTDDwjzgsList_Edit::dtpBeginChange(TObject*) {
    if (linked_) PushLinkedValues(true, false, false);
}

void TFrmTDDwjzgsList_Edit::cbbfjjjdmChange(TObject*) {
    if (linked_) PushLinkedValues(false, true, false);
}

void TFrmTDDwjzgsList_Edit::edtYqnhsylChange(TObject*) {
    if (linked_) PushLinkedValues(false, false, true);
}

void TFrmTDDwjzgsList_Edit::LoadRecord() {
    if (RecordID() == 0) return;
    int count = 0;
    RecordsetPtr rows = LoadVersions("获取特定单位净值公式设置记录", count);
    if (!rows) return;
    // The two lists are read side by side: the first control takes the first field and so on. A
    // new field needs an entry at the same place in both.
    const std::vector<TControl*> controls{cbZt, dtpBegin, dtpEnd, cbbfjjjdm, edtYqnhsyl};
    const std::vector<Variant> fields{"l_ztbh", "d_ksrq", "d_jsrq", "vc_fjjjdm", "en_yqnhsyl"};
    int editFlag = 0;
    if (rows->RecordCount() > 0) {
        // Set before BuildCatalogue, because the selection made there compares the entry with this
        // ID to decide whether stored values are loaded.
        loadedFormulaId_ = FieldText(*rows, "L_DWJZGSID");
        // The fields must be filled before the catalogue, since LoadParamValues asks for the
        // values by the account set and fund code shown in them.
        LoadFields(rows, controls, fields);
        BuildCatalogue(loadedFormulaId_);
        // A flag that is missing or no number counts as 0.
        editFlag = StrToIntDef(FieldText(*rows, "l_xgbz"), 0);
        ApplyVerifyCaption(editFlag, kCaptionPrefix);
    }
    ShowPriorVersion(rows, count, editFlag, controls, fields);
}

// ---- Confirming and saving -----------------------------------------------------------------------------

void TFrmTDDwjzgsList_Edit::BBtnOKClick(TObject*) {
    // Verifying enters nothing new, so the input checks are skipped and Save goes straight to
    // SendVerify.
    if (Mode() != tdmVerify) {
        if (!CheckRequired({cbZt, dtpBegin, dtpEnd})) return;
        if (!CheckDateOrder()) return;
        // A yield of 0 passes; only values below it are refused.
        if (edtYqnhsyl->Value() < 0) {
            kxMsgBox("预期年化收益率不能为负数，请输入正数值", "提示", kFlagsWarning);
            FocusIfCan(edtYqnhsyl);
            return;
        }
        if (!CheckParamValues()) return;
    }
    // After a failed save the dialog stays open with its input, so the user can try again.
    if (Save()) SetModalResult(mrOk);
}

bool TFrmTDDwjzgsList_Edit::FetchRecordID(const String& title) {
    TReadAnswer r = CallRead(TCallWidth::Text, "Get_TDDWJZGS_ID", String(), title, kFlagsWarning);
    if (!r.Ok) return false;
    std::int64_t id = 0;
    // Only a whole number above 0 in column C is accepted. Otherwise the record ID keeps its
    // former value and the save ends before anything is stored.
    if (!r.Rows || r.Rows->RecordCount() == 0 || !TryStrToInt64(FieldText(*r.Rows, "C"), id) || id <= 0) {
        kxMsgBox("未获取到特定单位净值公式设置ID值", title, kFlagsWarning);
        return false;
    }
    SetRecordID(id);
    return true;
}

// The ten values fill the %s places in order, so template and list must change together. Without a
// selected entry the formula ID is "-1", the same as the root's.
String TFrmTDDwjzgsList_Edit::SaveText(const String& formula) const {
    const TcxNode* entry = SelectedEntry();
    return ParamTemplate(
        "<Param ID=\"%s\" verify=\"%s\" ztbh=\"%s\" bdate=\"%s\" edate=\"%s\" fjjjdm=\"%s\" yqnhsyl=\"%s\" "
        "gslx=\"%s\" l_dwjzgsid=\"%s\"><![CDATA[%s]]></Param>",
        {IntToStr(RecordID()), FlagText(VerifyEnabled()), cbZt->SelectedCode(), PickerDate(dtpBegin),
         PickerDate(dtpEnd), cbbfjjjdm->Value(), NumberText(edtYqnhsyl->Value()), "99",
         entry ? entry->FormulaID : String("-1"), formula});
}

bool TFrmTDDwjzgsList_Edit::Save() {
    const String title = ModeTitle();
    if (Mode() == tdmVerify) return SendVerify(title);
    if (Mode() != tdmNew && Mode() != tdmCopy && Mode() != tdmEdit) return false;
    // Without a formula there is nothing to save the setting with.
    if (!SelectedEntry()) {
        kxMsgBox("请先在公式列表中选择一个特定单位净值公式", title, kFlagsWarning);
        return false;
    }
    // A copy is an add as well: FetchRecordID puts a new ID over the source record's, and the
    // parameter values are then stored under the new one.
    const bool add = Mode() != tdmEdit;
    // Each attempt of an add fetches its own ID, so a failed attempt leaves nothing under the next one.
    if (add && !FetchRecordID(title)) return false;
    String formula;
    // Runs after the ID is set, because the values are stored under it, and before the write,
    // because it makes the text that is written.
    if (!StoreParamValues(formula)) return false;
    TBusinessAnswer a = CallWrite(TCallWidth::Wide, add ? "Add_TDDwjzgssz_Item" : "Edit_TDDwjzgssz_Item",
                                  SaveText(formula), title, kFlagsWarning);
    if (a.Failed()) return false;
    // The status of a successful add is taken as the record's ID and replaces the fetched one;
    // NewTDDwjzgssz hands it to its caller.
    if (add) SetRecordID(a.Status);
    return true;
}

// ---- The parameter panel -------------------------------------------------------------------------------

std::vector<TControl*> TFrmTDDwjzgsList_Edit::ParamControls() const {
    std::vector<TControl*> out;
    for (TControl* c : GroupBox1->ControlList())
        if (StartsText(kParamPrefix, c->Name()) && ParamDefOf(c)) out.push_back(c);
    return out;
}

// "kx_3" gives 3 and so defs_[2]; "kx_0" or a number beyond the definitions gives nullptr. The
// pointer is good until BuildParamPanel fills defs_ again.
const TParamDef* TFrmTDDwjzgsList_Edit::ParamDefOf(const TControl* control) const {
    if (!control || control->Parent() != GroupBox1) return nullptr;
    const String& name = control->Name();
    if (!StartsText(kParamPrefix, name)) return nullptr;
    int n = 0;
    if (!TryStrToInt(name.substr(3), n) || n < 1 || n > static_cast<int>(defs_.size())) return nullptr;
    return &defs_[static_cast<std::size_t>(n - 1)];
}

void TFrmTDDwjzgsList_Edit::BuildParamPanel(TcxNode* entry) {
    // Goes backwards because freeing a control takes it out of the list and moves the later ones
    // down. The old controls must be gone before the new ones take the same names.
    for (int i = GroupBox1->ControlCount() - 1; i >= 0; --i) TComponent::Free(GroupBox1->Controls(i));
    defs_.clear();
    panelFormulaId_ = entry ? entry->FormulaID : String();
    if (!entry) return;
    TReadAnswer r = CallRead(TCallWidth::Text, "Get_TDDWJZGS_TJ",
                             ParamTemplate("<Param id=\"%s\" />", {entry->FormulaID}), "获取查询条件",
                             kFlagsError, TEmptyError::Skip);
    if (!r.Ok || !r.Rows || r.Rows->RecordCount() == 0) return;
    ADOCXTJ->SetRecordset(r.Rows);
    // The definitions are completed before any control is made. Adding to defs_ later could move
    // its elements and leave the references taken in the next loop dangling.
    for (r.Rows->MoveFirst(); !r.Rows->Eof(); r.Rows->MoveNext()) {
        TParamDef d;
        d.Kind = StrToIntDef(FieldText(*r.Rows, "l_cslx"), 0);
        d.Code = FieldText(*r.Rows, "vc_csdm");
        d.Caption = FieldText(*r.Rows, "vc_csmc");
        d.Content = FieldText(*r.Rows, "vc_csnr");
        d.Multi = StrToIntDef(FieldText(*r.Rows, "l_multi"), 0) != 0;
        d.Format = StrToIntDef(FieldText(*r.Rows, "l_csgs"), 0);
        defs_.push_back(std::move(d));
    }
    r.Rows->MoveFirst();
    const TNotifyEvent dropDown = TNotifyEvent::Of<&TFrmTDDwjzgsList_Edit::FillParamList>(this);
    std::vector<TControl*> toFill;
    for (std::size_t i = 0; i < defs_.size(); ++i) {
        const TParamDef& d = defs_[i];
        const int n = static_cast<int>(i) + 1;
        auto* label = new TLabel(this);
        label->SetParent(GroupBox1);
        label->SetAlignment(taRightJustify);
        label->SetWordWrap(true);
        // A caption that wraps (over 23 bytes in GBK) stands higher, so that it stays level with its
        // control; the label grows to its lines.
        label->SetBounds(0, 32 * n - 18 - (GbkLength(d.Caption) > 23 ? 6 : 0), 140, 13);
        label->SetCaption(d.Caption);

        TWinControl* control = nullptr;
        switch (d.Kind) {
            case kParamAccountSet: {
                auto* book = new TkxComboBook(this);
                book->SetBookType(d.Content);
                book->SetMultiSelect(d.Multi);
                control = book;
                break;
            }
            case kParamDate: {
                auto* date = new TkxfDateTimePicker(this);
                date->SetKind(dtkDate);
                // This date also remains when a stored value turns out to be no date.
                date->SetDateTime(GetAccountingDate());
                control = date;
                break;
            }
            case kParamCodeList:
            case kParamFixedList:
            case kParamDependentList:
                if (!d.Multi) {
                    auto* box = new TkxComboBoxValue(this);
                    box->SetStyle(csDropDownList);
                    box->SetDropDownCount(20);
                    box->SetIncSearch(true);
                    if (d.Kind != kParamCodeList) box->SetSearchAnywhere(true);
                    box->SetOnDropDown(dropDown);
                    control = box;
                } else {
                    auto* check = new TkxCheckComboBox(this);
                    // Values are checked in the list, never typed.
                    check->SetStyle(csDropDownList);
                    check->SetDropDownCount(20);
                    check->SetOnDropDown(dropDown);
                    control = check;
                }
                // A dependent list needs the values of other parameters, so it is not filled here
                // but when a source changes, when it drops down or when a value is set.
                if (d.Kind != kParamDependentList) toFill.push_back(control);
                break;
            case kParamNumber: {
                auto* number = new TCurrencyEdit(this);
                number->SetDecimalPlaces(15);
                number->SetDisplayFormat(",0.00#############;-,0.00#############");
                number->SetFormatOnEditing(true);
                control = number;
                break;
            }
            case kParamText:
                control = new TEdit(this);
                break;
            default:
                break;
        }
        // A kind without a control still uses up its number and its row. With the kinds 5, 7, 6
        // the controls are "kx_1" and "kx_3", and both still match defs_.
        if (!control) continue;
        // A change raised before the control has its name and parent finds no definition in
        // ParamChange and has no effect.
        const TNotifyEvent changed = TNotifyEvent::Of<&TFrmTDDwjzgsList_Edit::ParamChange>(this);
        if (auto* edit = dynamic_cast<TCustomEdit*>(control))
            edit->SetOnChange(changed);
        else if (auto* combo = dynamic_cast<TCustomComboBox*>(control))
            combo->SetOnChange(changed);
        else if (auto* date = dynamic_cast<TDateTimePicker*>(control))
            date->SetOnChange(changed);
        // The name leads back to the definition, both in ParamDefOf and through FindComponent in
        // FillDependentList.
        control->SetName(kParamPrefix + IntToStr(n));
        control->SetParent(GroupBox1);
        // Rows are 32 apart: the first control has its top at 10, the second at 42. Their labels
        // stand at 14 and 46, or 6 higher when the caption wraps.
        control->SetBounds(166, 32 * n - 22, 274, 20);
        // In the VCL naming a control can also make the name its text, so the text is emptied
        // after SetName.
        if (!dynamic_cast<TCustomComboBox*>(control)) control->SetText(String());
    }
    // The first fill does not ask for an account set the user had no chance to pick yet; dropping the
    // list down fills it again and asks then.
    quietFundId_ = true;
    try {
        for (TControl* c : toFill) FillParamList(c);
    } catch (...) {
        // If the flag stayed set after an exception, a later drop-down would no longer ask for the
        // account set.
        quietFundId_ = false;
        throw;
    }
    quietFundId_ = false;
}

// Serves as the drop-down handler and is also called directly for the first fill and after a
// change of account set. A sender without a definition is ignored.
void TFrmTDDwjzgsList_Edit::FillParamList(TObject* Sender) {
    auto* control = dynamic_cast<TControl*>(Sender);
    const TParamDef* def = ParamDefOf(control);
    if (!def) return;
    TWaitCursor wait;
    TStringList keys, labels;
    switch (def->Kind) {
        case kParamCodeList: {
            bool done = false;
            for (const TSecurityList& s : kSecurityLists) {
                if (def->Content != s.content) continue;
                FillSecurities(s.category, "", &keys, &labels);
                done = true;
                break;
            }
            if (done) break;
            // These two lists belong to an account set and take its ID from the panel. Other
            // content that matched no security list is used as a dictionary name.
            if (def->Content == "股东代码")
                FillShareholderCodes(GetParamFundID(), &keys, &labels);
            else if (def->Content == "席位代码")
                FillTradeSeats(GetParamFundID(), &keys, &labels);
            else
                FillDictionary(def->Content, &keys, &labels);
            break;
        }
        case kParamFixedList:
            ParseFixedList(def->Content, keys, labels);
            break;
        case kParamDependentList:
            // The user opened this list, so an unset source is reported. FillDependentList shows
            // its result itself, hence the return past ShowLists.
            FillDependentList(control, *def, false);
            return;
        default:
            return;
    }
    ShowLists(control, keys, labels);
}

void TFrmTDDwjzgsList_Edit::ParamChange(TObject* Sender) {
    const TParamDef* source = ParamDefOf(dynamic_cast<TControl*>(Sender));
    // A parameter without a code cannot be named in another one's content, so nothing can depend
    // on it.
    if (!source || source->Code.empty()) return;
    // The lists that depend on the changed value are filled again at once, not only when they drop down,
    // so that they never offer the previous value's items. Nothing is asked for while a source is unset.
    const bool fundSource = dynamic_cast<TkxComboBook*>(Sender) && GetParamFundIDSource() == Sender;
    for (TControl* c : ParamControls()) {
        const TParamDef& def = *ParamDefOf(c);
        // The comparison with source keeps a list whose content names its own code from refilling
        // itself on its own change.
        if (def.Kind == kParamDependentList && &def != source && ContainsText(def.Content, source->Code)) {
            FillDependentList(c, def, true);
        } else if (fundSource && def.Kind == kParamCodeList &&
                   (def.Content == "股东代码" || def.Content == "席位代码")) {
            quietFundId_ = true;
            try {
                FillParamList(c);
            } catch (...) {
                quietFundId_ = false;
                throw;
            }
            quietFundId_ = false;
        }
    }
}

// With several account-set parameters the first in panel order counts, for the ID as well as for
// the refill in ParamChange.
TControl* TFrmTDDwjzgsList_Edit::GetParamFundIDSource() const {
    for (TControl* c : ParamControls())
        if (dynamic_cast<TkxComboBook*>(c)) return c;
    return nullptr;
}

bool TFrmTDDwjzgsList_Edit::FillDependentList(TControl* control, const TParamDef& def, bool quiet) {
    TStringList keys, labels;
    // Empties the list first, so that an unset source or a failed call leaves no items from
    // earlier values.
    ShowLists(control, keys, labels);
    String expression = def.Content;
    for (std::size_t i = 0; i < defs_.size(); ++i) {
        const TParamDef& other = defs_[i];
        // Sources are found by their code occurring in the expression; parameters it does not name
        // may stay unset.
        if (&other == &def || other.Code.empty() || !ContainsText(expression, other.Code)) continue;
        auto* source = dynamic_cast<TControl*>(FindComponent(kParamPrefix + IntToStr(i + 1)));
        // A source whose kind has no control gives an empty form.
        const String form = source ? GetParamText(source, other.Format) : String();
        if (IsUnsetParamText(form)) {
            if (!quiet) kxMsgBox("请先输入" + other.Caption, "提示", kFlagsInfo);
            return false;
        }
        // With the content "f(:a)" and a text parameter :a holding X, the expression becomes
        // "f('X')". The next source is then looked for in this new text.
        expression = ReplaceAllText(expression, other.Code, form);
    }
    // The service answers the list for the catalogue's expression with these values; it runs nothing.
    TReadAnswer r = CallRead(
        TCallWidth::Text, "Get_TDDWJZGS_CSLB",
        ParamTemplate("<Param id=\"%s\" csdm=\"%s\" expr=\"%s\"/>", {panelFormulaId_, def.Code, expression}),
        "获取联动列表", kFlagsError, TEmptyError::Skip);
    if (!r.Ok || !r.Rows) return false;
    for (r.Rows->MoveFirst(); !r.Rows->Eof(); r.Rows->MoveNext()) {
        keys.Add(FieldText(*r.Rows, "vc_dm"));
        labels.Add(FieldText(*r.Rows, "vc_mc"));
    }
    ShowLists(control, keys, labels);
    return true;
}

int TFrmTDDwjzgsList_Edit::GetParamFundID() {
    // The static_cast holds because GetParamFundIDSource returns a TkxComboBook or nullptr.
    if (auto* book = static_cast<TkxComboBook*>(GetParamFundIDSource())) {
        const String codes = book->SelectedCode();
        if (codes.empty()) {
            if (!quietFundId_) kxMsgBox("请先输入" + ParamDefOf(book)->Caption, "提示", kFlagsInfo);
            return 0;
        }
        int id = 0;
        // Several selected codes come separated by commas: "1001,1002" gives 1001. Without a comma
        // the whole text is read, and text that is no number gives 0.
        return TryStrToInt(codes.substr(0, codes.find(',')), id) ? id : 0;
    }
    return 0;
}

// Format 1 gives bare values, other formats quoted ones or a date expression. Account sets and
// numbers are bare in both, and typed text is quoted in both. The text O'K becomes 'O''K' with
// doubleQuotes and 'O'K' without.
String TFrmTDDwjzgsList_Edit::ParamForm(TControl* control, int format, bool doubleQuotes) const {
    const bool bare = format == 1;
    const auto quoted = [doubleQuotes](const String& v) {
        return doubleQuotes ? QuotedStr(v) : "'" + v + "'";
    };
    if (auto* book = dynamic_cast<TkxComboBook*>(control)) return book->SelectedCode();
    if (auto* date = dynamic_cast<TkxfDateTimePicker*>(control)) {
        if (date->IsNull()) return bare ? String() : DateExpression(String());
        // The day number drops the time of day: 45000.75 gives 45000.
        return bare ? IntToStr(static_cast<std::int64_t>(std::floor(date->DateTime().Value)))
                    : DateExpression(kxDateToStr(date->DateTime()));
    }
    if (auto* box = dynamic_cast<TkxComboBoxValue*>(control))
        return bare ? box->Value() : quoted(box->Value());
    if (auto* check = dynamic_cast<TkxCheckComboBox*>(control)) {
        if (bare) return check->Value();
        const String v = doubleQuotes ? ReplaceAll(check->Value(), "'", "''") : check->Value();
        // Each checked value gets its own quotes: 1,2 becomes '1','2'. Quotes inside the values
        // are doubled before this step, so the ones added here stay single.
        return "'" + ReplaceAll(v, ",", "','") + "'";
    }
    if (auto* number = dynamic_cast<TCurrencyEdit*>(control)) return NumberText(number->Value());
    if (auto* edit = dynamic_cast<TEdit*>(control)) return quoted(edit->Text());
    return {};
}

String TFrmTDDwjzgsList_Edit::GetParamText(TControl* control, int format) const {
    return ParamForm(control, format, true);
}

// dayNumber tells how a date's text is to be read: as a day number when true, otherwise as date
// text. It has no effect on other controls.
void TFrmTDDwjzgsList_Edit::SetParamValue(TControl* control, const TParamDef& def, const String& value,
                                          bool dayNumber) {
    if (auto* book = dynamic_cast<TkxComboBook*>(control)) {
        book->SelectByCode(value);
    } else if (auto* date = dynamic_cast<TkxfDateTimePicker*>(control)) {
        if (def.Kind != kParamDate) return;
        double day = 0;
        if (dayNumber) {
            // Text that is no number leaves the date unchanged.
            if (TryStrToFloat(value, day)) date->SetValue(Variant(day));
        } else {
            try {
                date->SetDateTime(kxStrToDateTime(value));
            } catch (const EConvertError&) {
                // A stored text that is no date: the picker keeps the accounting date.
            }
        }
    } else if (dynamic_cast<TkxComboBoxValue*>(control) || dynamic_cast<TkxCheckComboBox*>(control)) {
        // A dependent list is filled when it drops down; a value given before that fills it first.
        if (ListCount(control) == 0 && def.Kind == kParamDependentList) FillDependentList(control, def, true);
        // With the list still empty there is no item to select, so the value is dropped.
        if (ListCount(control) == 0) return;
        if (auto* box = dynamic_cast<TkxComboBoxValue*>(control))
            box->SetValue(value);
        else
            static_cast<TkxCheckComboBox*>(control)->SetValue(value);
    } else if (auto* number = dynamic_cast<TCurrencyEdit*>(control)) {
        number->SetValue(StrToFloatDef(value, 0));
    } else if (auto* edit = dynamic_cast<TEdit*>(control)) {
        edit->SetText(value);
    }
}

// Codes are compared without regard to case and the first matching pair is taken. Parameters that
// no pair names keep their values.
void TFrmTDDwjzgsList_Edit::SetParamValues(const std::vector<std::pair<String, Variant>>& values) {
    for (TControl* c : ParamControls()) {
        const TParamDef& def = *ParamDefOf(c);
        for (const auto& [code, value] : values) {
            if (!SameText(code, def.Code)) continue;
            SetParamValue(c, def, VarToStr(value), true);
            break;
        }
    }
}

// Works in panel order, so a dependent list can be filled from the sources that stand before it.
void TFrmTDDwjzgsList_Edit::LoadParamValues() {
    for (TControl* c : ParamControls()) {
        const TParamDef& def = *ParamDefOf(c);
        TReadAnswer r = CallRead(
            TCallWidth::Text, "Get_TDDWJZGS_CSZ",
            ParamTemplate("<Param ztbh=\"%s\" fjjjdm=\"%s\" l_id=\"%s\" csdm=\"%s\"/>",
                          {cbZt->SelectedCode(), cbbfjjjdm->Value(), IntToStr(RecordID()), def.Code}),
            "获取特定单位净值公式参数", kFlagsError, TEmptyError::Skip);
        // One failure ends the loading, so the user does not get the same error again for the
        // remaining parameters.
        if (!r.Ok) return;
        // Exactly one row counts as a stored value. With none or several the control gets the
        // default below: the accounting date, "0" or empty text, depending on its type.
        const bool present = r.Rows && r.Rows->RecordCount() == 1;
        if (present) {
            r.Rows->MoveFirst();
            // A parameter with format 1 was stored as a bare day number, so its date has to be
            // read back the same way.
            SetParamValue(c, def, FieldText(*r.Rows, "vc_csz"), def.Format == 1);
            continue;
        }
        if (auto* date = dynamic_cast<TkxfDateTimePicker*>(c)) {
            date->SetDateTime(GetAccountingDate());
        } else if (auto* book = dynamic_cast<TkxComboBook*>(c)) {
            book->SelectByCode("0");
        } else if (auto* box = dynamic_cast<TkxComboBoxValue*>(c)) {
            box->SetValue("0");
        } else if (auto* check = dynamic_cast<TkxCheckComboBox*>(c)) {
            check->SetValue("0");
        } else if (auto* number = dynamic_cast<TCurrencyEdit*>(c)) {
            number->SetValue(0);
        } else if (auto* edit = dynamic_cast<TEdit*>(c)) {
            edit->SetText(String());
        }
    }
}

// Stops at the first value that does not pass and puts the focus there. Lists and text must not be
// empty, and typed text must also pass CheckTypedText; account sets, dates and numbers are not
// checked here.
bool TFrmTDDwjzgsList_Edit::CheckParamValues() {
    for (TControl* c : ParamControls()) {
        bool empty = false;
        if (auto* box = dynamic_cast<TkxComboBoxValue*>(c))
            empty = box->Value().empty();
        else if (auto* check = dynamic_cast<TkxCheckComboBox*>(c))
            empty = check->Value().empty();
        else if (dynamic_cast<TEdit*>(c))
            empty = c->Text().empty();
        if (empty)
            kxMsgBox(ParamDefOf(c)->Caption + " 不能为空", "提示", kFlagsInfo);
        else if (!dynamic_cast<TEdit*>(c) || CheckTypedText(c->Text(), ParamDefOf(c)->Caption))
            continue;
        FocusIfCan(dynamic_cast<TWinControl*>(c));
        return false;
    }
    return true;
}

bool TFrmTDDwjzgsList_Edit::StoreParamValues(String& formula) {
    const TcxNode* entry = SelectedEntry();
    const String ztbh = cbZt->SelectedCode(), fjjjdm = cbbfjjjdm->Value(), id = IntToStr(RecordID());
    // The old values go first, because the loop below inserts a full new set for this account set,
    // fund code and ID.
    TBusinessAnswer del =
        CallBusiness(TCallWidth::Text, "Del_TDDWJZGS_CSZ",
                     ParamTemplate("<Param ztbh=\"%s\"  fjjjdm=\"%s\" l_id=\"%s\"/>", {ztbh, fjjjdm, id}));
    if (del.Failed()) {
        ShowPrefixed(FailurePrefix::DelParams, del.Error);
        return false;
    }
    // The catalogue's own text takes the values of this attempt; an earlier attempt left it as it was.
    String text = entry ? entry->FormulaText : String();
    for (TControl* c : ParamControls()) {
        const TParamDef& def = *ParamDefOf(c);
        const TParamStore s =
            SubstituteParam(text, def, ParamForm(c, def.Format, true), ParamForm(c, def.Format, false));
        TBusinessAnswer ins = CallBusiness(
            TCallWidth::Text, "Insert_TDDWJZGS_CSZ",
            ParamTemplate("<Param ztbh=\"%s\"  fjjjdm=\"%s\" l_id=\"%s\" csdm=\"%s\" csz=\"%s\" />",
                          {ztbh, fjjjdm, id, s.Code, s.Value}));
        if (ins.Failed()) {
            ShowPrefixed(FailurePrefix::SaveParams, ins.Error);
            return false;
        }
        // Each parameter works on the text its predecessor left: "a=:x and b=:y" with the number 5
        // and the text K becomes "a=5 and b=:y", then "a=5 and b='K'".
        text = s.Formula;
    }
    // Handed over only after the last insert succeeded; on a failure the caller's string is
    // untouched.
    formula = text;
    return true;
}

// ---- The opening operations ----------------------------------------------------------------------------

bool NewTDDwjzgssz(const String& ztbh, Variant& NodeID) {
    ComponentPtr<TFrmTDDwjzgsList_Edit> dlg = NewDwjzgsEditor<TFrmTDDwjzgsList_Edit>(tdmNew);
    if (!PrepareNewRecord(*dlg, ztbh)) return false;
    // With no formula requested the first catalogue entry gets selected, and its panel is ready
    // when the dialog appears.
    dlg->BuildCatalogue(String());
    if (dlg->ShowModal() != mrOk) return false;
    // Set only after OK, so a cancelled dialog leaves the caller's NodeID alone.
    NodeID = Variant(dlg->RecordID());
    return dlg->RecordID() > 0;
}

bool EditTDDwjzgssz(const Variant& NodeID) {
    return OpenDwjzgsRecord<TFrmTDDwjzgsList_Edit>(tdmEdit, NodeID);
}

bool ViewTDDwjzgssz(const Variant& NodeID) {
    return OpenDwjzgsRecord<TFrmTDDwjzgsList_Edit>(tdmView, NodeID);
}

bool VerifyTDDwjzgssz(const Variant& NodeID) {
    return OpenDwjzgsRecord<TFrmTDDwjzgsList_Edit>(tdmVerify, NodeID);
}

// NodeID names the source record and is const, so the new record's ID does not go back to the
// caller, unlike in NewTDDwjzgssz.
bool CopyTDDwjzgssz(const Variant& NodeID) {
    return OpenDwjzgsRecord<TFrmTDDwjzgsList_Edit>(tdmCopy, NodeID);
}
