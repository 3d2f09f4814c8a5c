/*
 * Lays out the settings grid, loads its rows and turns menu and toolbar actions into calls on the
 * kind_ slots or into batch service calls. Loading, adding, batch adding and exporting start from
 * the parameter document that paramCallback_ supplies. Deleting, verifying, undoing and copying
 * start from Qualifying, which asks the multi-select callback for the keys the action may touch.
 * The derived list has to fill kind_ before the first load or action; the copy and batch-new
 * actions refresh the list only when their slot answers true.
 */
#include "formula/kxDwjzgsListBase.h"

#include <algorithm>
#include <mutex>

#include "base/DateTime.h"
#include "base/Numbers.h"
#include "base/StrUtils.h"
#include "host/kxBusiness.h"
#include "host/kxPubUtils.h"
#include "kx/DateTexts.h"
#include "kx/MsgBox.h"
#include "kx/RepActions.h"
#include "vcl/TypeInfo.h"

namespace {

struct ColumnLayout {
    const char* field;
    const char* spec;
};
const ColumnLayout kColumns[] = {
    {"L_ZTBH", "width=200;title=账套;align=left"},
    {"D_KSRQ", "width=80;title=开始日期;align=center"},
    {"D_JSRQ", "width=80;title=结束日期;align=center"},
    {"VC_FJJJDM", "width=100;title=分级基金代码;align=left"},
    {"VC_FJJJMC", "width=100;title=分级基金名称;align=left"},
    {"EN_YQNHSYL", "width=100;title=预期年化收益率;align=right"},
    {"DAYS", "width=80;title=天数;align=right"},
    {"vc_llr", "width=80;title=修改人;align=center"},
};

// Six fixed decimals with thousands separators: 1234.5 is shown as 1,234.500000.
const char* const kYieldFormat = ",##0.000000";

// An empty date is passed on as the number 0 rather than as empty text, so the conversion gets a
// numeric value when the parameter document lacks the attribute.
String DayText(const String& hostDate) {
    return FormatDateTime("yyyy-mm-dd", kxVarToDateTime(hostDate.empty() ? Variant(0) : Variant(hostDate)));
}

}  // namespace

// Called from the constructor and from the derived list's registration; the once_flag turns the
// repeat into a no-op. Each class has its own flag, so the nested call_once cannot wait on itself.
void RegisterDwjzgsListBase() {
    static std::once_flag once;
    std::call_once(once, [] {
        RegisterBaseListFrame();
        RegisterClass<TDwjzgsListBase>("TDwjzgsListBase", "TBaseListFrame")
            .Object<&TDwjzgsListBase::acExcel>("acExcel", "TAction")
            .Object<&TDwjzgsListBase::acCopy>("acCopy", "TAction");
    });
}

TDwjzgsListBase::TDwjzgsListBase(TComponent* owner) : TBaseListFrame(owner) {
    RegisterDwjzgsListBase();
    UseResource("TDwjzgsListBase");
    Handler<&TDwjzgsListBase::actExcelExecute>("actExcelExecute");
    Handler<&TDwjzgsListBase::actPlxjExecute>("actPlxjExecute");
    Handler<&TDwjzgsListBase::actCopyExecute>("actCopyExecute");
    Publish(ADODataSet1, "ADODataSet1");
    Publish(actExcel, "actExcel");
    Publish(actPrint, "actPrint");
    Publish(actPlxj, "actPlxj");
    Publish(actCopy, "actCopy");
    Publish(N1, "N1");
}

void TDwjzgsListBase::AfterConstruction() {
    TBaseListFrame::AfterConstruction();
    // The resource appends N1; it belongs directly before the delete item.
    TMenuItem* items = PopupMenu1->Items();
    items->Remove(N1);
    items->Insert(items->IndexOf(NacDel), N1);
    // Hiding the find action alone would leave its shortcut working, so it is disabled and loses
    // the shortcut as well.
    acFind->SetEnabled(false);
    acFind->SetVisible(false);
    acFind->SetShortCut(0);
    NacUnVerify->SetAction(nullptr);

    ADODataSet1->SetEnableBCD(false);
    for (const ColumnLayout& c : kColumns) {
        // The two columns that hold codes, account set and modifying user, also get a dictionary.
        // KeyList and PickList are filled as a pair so that a stored code can be shown as its
        // name.
        TColumnEh* column = FindColumn(c.field, true);
        ApplyColumnSpec(column, c.spec);
        if (SameText(c.field, "L_ZTBH"))
            FillDictionary("用户账套", column->KeyList(), column->PickList(), true);
        else if (SameText(c.field, "vc_llr"))
            FillDictionary("用户列表", column->KeyList(), column->PickList());
    }
    SetLookField("L_ID");
    SetOnRefresh(TRefreshEvent::Of<&TDwjzgsListBase::LoadData>(this));
    SetOnOpenNode(TEditNodeEvent::Of<&TDwjzgsListBase::OpenNode>(this));
    SetOnAddNode(TAddNodeEvent::Of<&TDwjzgsListBase::AddNode>(this));
    SetOnEditNode(TEditNodeEvent::Of<&TDwjzgsListBase::EditNode>(this));
    SetOnDelNode(TEditNodeEvent::Of<&TDwjzgsListBase::DelNode>(this));
    SetOnVerifyNode(TEditNodeEvent::Of<&TDwjzgsListBase::VerifyNode>(this));
    SetOnUndoNode(TEditNodeEvent::Of<&TDwjzgsListBase::UndoNode>(this));
    SetbShowSerialNO(true);
    SetMultiSelect(true);
    SetSortEnabled(true);
}

// Returns false without touching xml when no callback is set or the callback declines; callers
// then stop silently.
bool TDwjzgsListBase::Params(String& xml) const {
    WideString doc;
    if (!paramCallback_ || !paramCallback_(doc)) return false;
    xml = Utf16ToUtf8(doc);
    return true;
}

// Only a Null attribute counts as a missing account set. The warning is shown here, so callers
// just return on false, and ztbh keeps its former value.
bool TDwjzgsListBase::AccountSetOf(const String& xml, String& ztbh) const {
    const Variant code = ParamAttr(xml, "ztbh");
    if (code.IsNull()) {
        kxMsgBox("账套编号为空，请选择账套后再操作！", Caption(), kFlagsWarning);
        return false;
    }
    ztbh = code.AsString();
    return true;
}

// When the parameters are refused or the read fails, the dataset keeps the rows it had. ADataSet
// is set on both paths, so the frame gets the same dataset object whatever happened.
void TDwjzgsListBase::LoadData(TDataSet*& ADataSet) {
    String xml;
    if (Params(xml)) {
        TReadAnswer r = CallRead(TCallWidth::Wide, kind_.ListMethod, xml, kind_.ListFailureTitle, kFlagsError,
                                 TEmptyError::Show);
        if (r.Ok) {
            ADODataSet1->SetRecordset(r.Rows);
            if (TField* f = ADODataSet1->FindField("EN_YQNHSYL"))
                if (auto* n = dynamic_cast<TNumericField*>(f)) n->SetDisplayFormat(kYieldFormat);
        }
    }
    ADataSet = ADODataSet1;
}

// The new record's ID travels back through NodeID, filled by the slot. An empty slot makes the
// action report false.
bool TDwjzgsListBase::AddNode(Variant& NodeID) {
    String xml, ztbh;
    if (!Params(xml) || !AccountSetOf(xml, ztbh)) return false;
    return kind_.New && kind_.New(ztbh, NodeID);
}

bool TDwjzgsListBase::EditNode(const Variant& NodeID) {
    return kind_.Edit && kind_.Edit(NodeID);
}

bool TDwjzgsListBase::OpenNode(const Variant& NodeID) {
    return kind_.View && kind_.View(NodeID);
}

// The batch slot returns no record ID, unlike AddNode, so the whole list is reloaded after a
// success.
void TDwjzgsListBase::actPlxjExecute(TObject*) {
    String xml, ztbh;
    if (!kind_.Plxj || !Params(xml) || !AccountSetOf(xml, ztbh)) return;
    if (kind_.Plxj(ztbh)) RefreshList();
}

// The callback answers with an array whose first element is the key count, followed by the keys:
// [2, 11, 12] gives keys 11 and 12. No callback, or an answer that is not an array, gives no keys.
// Callers must test for empty keys before looking at batch, because a count of 0 also sets batch
// in multi-select mode.
std::vector<Variant> TDwjzgsListBase::Qualifying(const String& act, bool& batch) {
    batch = false;
    if (!MultiSelectAction()) return {};
    Variant selects;
    MultiSelectAction()(this, selects, act);
    if (!selects.IsArray()) return {};
    const int n = selects[selects.LowBound()].AsInteger();
    std::vector<Variant> keys;
    // The count is not taken at its word: a count of 5 in an array of three elements reserves 2
    // and the loop stops after two keys. The clamp also keeps a negative count from becoming a
    // huge unsigned size.
    keys.reserve(static_cast<std::size_t>(std::clamp(n, 0, selects.HighBound() - selects.LowBound())));
    // The keys move out of the answer, which is dropped here.
    for (int i = 1; i <= n && selects.LowBound() + i <= selects.HighBound(); ++i)
        keys.push_back(std::move(selects[selects.LowBound() + i]));
    batch = MultiSelect() && n != 1;
    return keys;
}

// Indexes the rows now loaded in the grid, so verify and undo send the stamps the operator was
// looking at. With no rows loaded the index is empty.
TStampIndex TDwjzgsListBase::ShownStamps() const {
    const RecordsetPtr& rows = ADODataSet1->Recordset();
    return rows ? TStampIndex(*rows) : TStampIndex();
}

// Moves the dataset's current row to the given ID as a side effect, because KeyValue reads from
// the current row. Null means the ID is no longer among the loaded rows.
Variant TDwjzgsListBase::LocateKey(const Variant& id) {
    if (!ADODataSet1->Locate("L_ID", id)) return Variant::Null();
    return KeyValue();
}

// The node argument is ignored; the keys come from the selection. Single and batch deletion differ
// only in the question asked and share one service call. One finished item is enough to return
// true: with three keys and Done at 1 the result is true.
bool TDwjzgsListBase::DelNode(const Variant&) {
    bool batch = false;
    std::vector<Variant> keys = Qualifying("delete", batch);
    if (keys.empty()) return false;
    const bool ok = batch
                        ? ConfirmCall("当前选择的记录有" + IntToStr(static_cast<std::int64_t>(keys.size())) +
                                          "条可删除，请确认是否批量删除？",
                                      "批量删除确认")
                        : ConfirmCall("请确认是否删除所选记录？", "确认删除");
    if (!ok) return false;
    TParamDoc doc("<Params/>");
    doc.Set("Verify", FlagText(VerifyEnabled()));
    return CallBatch(TCallWidth::Wide, "Del_Dwjzgssz_Item", doc, "ItemID", keys, "删除单位净值公式设置",
                     kFlagsWarning)
               .Done > 0;
}

// A single record goes to the verify dialog, where its contents can be compared first; a batch is
// confirmed once and sent straight to the service.
bool TDwjzgsListBase::VerifyNode(const Variant&) {
    bool batch = false;
    std::vector<Variant> keys = Qualifying("verify", batch);
    if (keys.empty()) return false;
    if (!batch) {
        const Variant key = LocateKey(keys.front());
        return !key.IsNull() && kind_.Verify && kind_.Verify(key);
    }
    if (!ConfirmCall("当前选择的记录有" + IntToStr(static_cast<std::int64_t>(keys.size())) +
                         "条可复核，请确认是否批量复核通过？",
                     "批量复核"))
        return false;
    TParamDoc doc("<Params/>");
    // Held in a named local because CallBatch is given its address and must find it alive for the
    // whole call.
    const TStampIndex stamps = ShownStamps();
    return CallBatch(TCallWidth::Wide, "Verify_Dwjzgssz_Item", doc, "ItemID", keys, "复核单位净值公式设置",
                     kFlagsWarning, &stamps)
               .Done > 0;
}

bool TDwjzgsListBase::UndoNode(const Variant&) {
    bool batch = false;
    std::vector<Variant> keys = Qualifying("undo", batch);
    if (keys.empty()) return false;
    const bool ok = batch
                        ? ConfirmCall("当前选择的记录有" + IntToStr(static_cast<std::int64_t>(keys.size())) +
                                          "条可撤销编辑，请确认是否批量撤销？",
                                      "批量撤销编辑")
                        : ConfirmCall("请确认是否撤销编辑当前所选的记录？", "撤销编辑");
    if (!ok) return false;
    TParamDoc doc("<Params/>");
    const TStampIndex stamps = ShownStamps();
    return CallBatch(TCallWidth::Wide, "Undo_Dwjzgssz_Item", doc, "ItemID", keys, "撤回单位净值公式设置修改",
                     kFlagsWarning, &stamps)
               .Done > 0;
}

// Copying works on one record: the first qualifying key is used even when several rows are
// selected.
void TDwjzgsListBase::actCopyExecute(TObject*) {
    bool batch = false;
    std::vector<Variant> keys = Qualifying("copy", batch);
    if (keys.empty()) return;
    const Variant key = LocateKey(keys.front());
    if (key.IsNull() || !kind_.Copy) return;
    if (kind_.Copy(key)) RefreshList();
}

void TDwjzgsListBase::actExcelExecute(TObject*) {
    String xml;
    if (!Params(xml)) return;
    // An absent attribute, or a document that does not load, leaves its text empty.
    const String ztbh = VarToStr(ParamAttr(xml, "ztbh"));
    const String bdate = VarToStr(ParamAttr(xml, "bdate"));
    const String edate = VarToStr(ParamAttr(xml, "edate"));
    String name;
    TParamDoc doc("<param/>");
    doc.Set("ZTBH", ztbh);
    // The lookup only improves the file name. If it fails or finds no row, the name stays empty
    // and the export still runs.
    TReadAnswer r = CallRead(TCallWidth::Wide, "GetZTMC_List_Trade", doc.Text(), "获取指定账套的账套名称",
                             kFlagsError, TEmptyError::Show);
    if (r.Ok && r.Rows && r.Rows->RecordCount() > 0) {
        r.Rows->MoveFirst();
        name = FieldText(*r.Rows, "vc_name");
    }
    const String period = "[" + DayText(bdate) + "_" + DayText(edate) + "]";
    ComponentPtr<TRepExportExcel> excel(new TRepExportExcel(this));
    excel->SetDBGridEh(DBGridEh1);
    // For account set 1001 named A and January 2024 the name ends in
    // _1001_A_[2024-01-01_2024-01-31]; without a name it is the export name followed directly by
    // the bracketed period.
    excel->SetFileName(name.empty() ? kind_.ExportName + period
                                    : kind_.ExportName + "_" + ztbh + "_" + name + "_" + period);
    excel->SetTitle(kind_.ExportName);
    excel->SetOpenAfterExport(true);
    excel->SetExportTitle(true);
    excel->Execute();
}
