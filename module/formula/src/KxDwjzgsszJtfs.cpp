/*
 * Runs the modal list of accrual methods for one formula setting. ShowDwjzgsszJtfs stores the
 * setting and access mode through Prepare, then shows the form; FormShow has the list frame
 * refresh, which calls LoadList to fetch the rows. The frame's add, edit, open and delete events
 * lead to the node methods, which use the separate editor or the delete call. The access mode is
 * shared state: it decides which versions LoadList asks for and which actions the update handlers
 * enable.
 */
#include "formula/KxDwjzgsszJtfs.h"

#include <mutex>

#include "base/Numbers.h"
#include "data/Fields.h"
#include "formula/KxDwjzgsszJtfs_set.h"
#include "host/kxBusiness.h"
#include "vcl/TypeInfo.h"

namespace {

// Shared by the printed report and the exported sheet, so both carry the same title.
const char* const kReportTitle = "单位净值公式设置-计提方式";

// A field that is missing or not numeric fails the cast and is skipped, so an answer without it
// does no harm.
void SetDisplayFormat(TDataSet* ds, const String& field, const String& format) {
    if (auto* f = dynamic_cast<TNumericField*>(ds->FindField(field))) f->SetDisplayFormat(format);
}

}  // namespace

TKxDwjzgsszJtfsForm::TKxDwjzgsszJtfsForm(TComponent* owner) : TBaseDialogForm(owner) {
    static std::once_flag once;
    // Class registration is global while a form is made for each opening, so it runs only for the
    // first one.
    std::call_once(once, [] {
        RegisterBaseListFrame();
        RegisterClass<TKxDwjzgsszJtfsForm>("TKxDwjzgsszJtfsForm", "TBaseDialogForm");
    });
    UseResource("TKxDwjzgsszJtfsForm");
    // The resource refers to handlers and components by these strings, so a renamed one has to be
    // changed in both places.
    Handler<&TKxDwjzgsszJtfsForm::FormCreate>("FormCreate");
    Handler<&TKxDwjzgsszJtfsForm::FormShow>("FormShow");
    Handler<&TKxDwjzgsszJtfsForm::cbZtbhChange>("cbZtbhChange");
    Handler<&TKxDwjzgsszJtfsForm::ListFrameacAddUpdate>("ListFrameacAddUpdate");
    Handler<&TKxDwjzgsszJtfsForm::ListFrameacEditUpdate>("ListFrameacEditUpdate");
    Handler<&TKxDwjzgsszJtfsForm::ListFrameacDelUpdate>("ListFrameacDelUpdate");
    Handler<&TKxDwjzgsszJtfsForm::actExcelUpdate>("actExcelUpdate");
    Handler<&TKxDwjzgsszJtfsForm::btnExcelClick>("btnExcelClick");
    Publish(ToolBar1, "ToolBar1");
    Publish(btnOpen, "btnOpen");
    Publish(ToolButton1, "ToolButton1");
    Publish(ToolButton2, "ToolButton2");
    Publish(ToolButton3, "ToolButton3");
    Publish(ToolButton7, "ToolButton7");
    Publish(btnExcel, "btnExcel");
    Publish(btnPrint, "btnPrint");
    Publish(ToolButton4, "ToolButton4");
    Publish(Panel1, "Panel1");
    Publish(Label1, "Label1");
    Publish(cbZtbh, "cbZtbh");
    Publish(ListFrame, "ListFrame");
    Publish(ADOList, "ADOList");
    Publish(action1, "action1");
    Publish(actExcel, "actExcel");
}

void TKxDwjzgsszJtfsForm::FormCreate(TObject* Sender) {
    TBaseDialogForm::FormCreate(Sender);
    PanelHead->SetVisible(false);
    PanelFoot->SetVisible(false);

    ListFrame->SetLookField("l_id");
    ListFrame->SetSortEnabled(true);
    ListFrame->SetOnRefresh(TRefreshEvent::Of<&TKxDwjzgsszJtfsForm::LoadList>(this));
    ListFrame->SetOnAddNode(TAddNodeEvent::Of<&TKxDwjzgsszJtfsForm::AddNode>(this));
    ListFrame->SetOnEditNode(TEditNodeEvent::Of<&TKxDwjzgsszJtfsForm::EditNode>(this));
    ListFrame->SetOnOpenNode(TEditNodeEvent::Of<&TKxDwjzgsszJtfsForm::OpenNode>(this));
    ListFrame->SetOnDelNode(TEditNodeEvent::Of<&TKxDwjzgsszJtfsForm::DelNode>(this));

    // The print and export actions are created in code, so the print button gets its action here.
    // The export action is run by btnExcelClick instead, which has to set the file name first.
    actReportPrint = new TRepPrintAction(this);
    actReportPrint->SetName("actReportPrint");
    actReportPrint->SetCaption("打印");
    actReportPrint->SetImageIndex(19);
    actReportPrint->SetDBGridEh(ListFrame->DBGridEh1);
    actReportPrint->SetPreview(true);
    actReportPrint->SetTitle(kReportTitle);
    btnPrint->SetAction(actReportPrint);

    actExportExcel = new TRepExportExcel(this);
    actExportExcel->SetName("actExportExcel");
    actExportExcel->SetCaption("导出");
    actExportExcel->SetImageIndex(9);
    actExportExcel->SetDBGridEh(ListFrame->DBGridEh1);
    actExportExcel->SetOpenAfterExport(true);
    actExportExcel->SetExportTitle(true);
    actExportExcel->SetTitle(kReportTitle);
}

void TKxDwjzgsszJtfsForm::FormShow(TObject* Sender) {
    ListFrame->RefreshList();
    TBaseDialogForm::FormShow(Sender);
}

// Must run before the form is shown: until then mainId_ is empty and accessMode_ is -1, and the
// first load would use those values.
void TKxDwjzgsszJtfsForm::Prepare(const String& ztbh, int mainId, int accessMode) {
    cbZtbh->SelectByCode(ztbh);
    mainId_ = IntToStr(mainId);
    accessMode_ = accessMode;
}

void TKxDwjzgsszJtfsForm::cbZtbhChange(TObject*) {
    // Selecting the account set while the dialog is prepared comes before the formula setting is known;
    // the list is loaded when the dialog is shown.
    if (Visible()) ListFrame->RefreshList();
}

// After a failed call DataSet stays as the frame passed it. An answer without a recordset leaves
// ADOList as it was, hence the Active test before its fields are touched.
void TKxDwjzgsszJtfsForm::LoadList(TDataSet*& DataSet) {
    TParamDoc doc("<Param/>");
    doc.Set("l_mainid", Variant(mainId_));
    // Looking only (as the checker does), both versions are asked for while a change waits.
    if (!Editable()) doc.Set("Verify", Variant("1"));
    TReadAnswer r = CallRead(TCallWidth::Wide, "Get_DwjzgsszJtfs_List", doc.Text(),
                             "获取单位净值公式设置-计提方式列表错误", kFlagsError, TEmptyError::Show);
    if (!r.Ok) return;
    if (r.Rows) ADOList->SetRecordset(r.Rows);
    DataSet = ADOList;
    if (!ADOList->Active()) return;
    // With these formats 1234.5 is shown as "1,234.5000" for EN_BDSY and as "1,234.50" for
    // EN_TCBL.
    SetDisplayFormat(ADOList, "EN_BDSY", "#,##0.0000");
    SetDisplayFormat(ADOList, "EN_TCBL", "#,##0.00");
    // The answer itself decides: the column shows only when the rows have a state field, whatever
    // the access mode.
    ShowStateColumn(ADOList->FindField("state") != nullptr);
}

void TKxDwjzgsszJtfsForm::ShowStateColumn(bool show) {
    TColumnEh* column = ListFrame->FindColumn("state", show);
    if (!column) return;
    // The title doubles as the mark that the column has been set up, so later refreshes skip this
    // block.
    if (show && column->Title()->Caption() != "状态") {
        ListFrame->ApplyColumnSpec(column, "Width=40;Title=状态;align=center;Index=0");
        // Keys and texts pair up by position, so state "2" is shown as "新增"; both lists must keep
        // the same length and order.
        column->KeyList()->SetDelimitedText("1,2,3,4");
        column->PickList()->SetDelimitedText("复核,新增,修改,删除");
    }
    column->SetVisible(show);
}

bool TKxDwjzgsszJtfsForm::AddNode(Variant& NodeID) {
    return NewDwjzgsszJtfs(NodeID, mainId_);
}

bool TKxDwjzgsszJtfsForm::EditNode(const Variant& NodeID) {
    return EditDwjzgsszJtfs(NodeID, mainId_);
}

bool TKxDwjzgsszJtfsForm::OpenNode(const Variant& NodeID) {
    return ViewDwjzgsszJtfs(NodeID);
}

// Returns true only once the record has been deleted. Declining the question and a failed call
// both give false, but only the failure shows a message.
bool TKxDwjzgsszJtfsForm::DelNode(const Variant& NodeID) {
    TParamDoc doc("<Param/>");
    doc.Set("ID", NodeID);
    if (!ConfirmCall("请确认是否删除所选的单位净值公式设置-计提方式条目", "确认删除")) return false;
    TBusinessAnswer a = CallBusiness(TCallWidth::Wide, "Del_DwjzgsszJtfs_Item", doc.Text());
    if (a.Failed()) {
        ShowPrefixed(FailurePrefix::DelAccrual, a.Error);
        return false;
    }
    return true;
}

// Besides testing, this sets the action's enabled state: it is switched off when the list is not
// open or the action has no OnExecute. The update handlers then narrow the state only for an
// action that is returned.
TCustomAction* TKxDwjzgsszJtfsForm::Updatable(TObject* Sender) const {
    auto* action = dynamic_cast<TCustomAction*>(Sender);
    if (!action) return nullptr;
    TDataSet* ds = ListFrame->dsData->DataSet();
    const bool ready = ds && ds->Active() && static_cast<bool>(action->OnExecute());
    action->SetEnabled(ready);
    return ready ? action : nullptr;
}

// Needs a data set on the frame's data source, as it is not tested here; callers ask only after
// Updatable has returned an action.
bool TKxDwjzgsszJtfsForm::ListEmpty() const {
    return ListFrame->dsData->DataSet()->IsEmpty();
}

void TKxDwjzgsszJtfsForm::ListFrameacAddUpdate(TObject* Sender) {
    if (TCustomAction* a = Updatable(Sender)) a->SetEnabled((cbZtbh->Grant() & kxRightEdit) && Editable());
}

void TKxDwjzgsszJtfsForm::ListFrameacEditUpdate(TObject* Sender) {
    if (TCustomAction* a = Updatable(Sender))
        a->SetEnabled(!ListEmpty() && (cbZtbh->Grant() & kxRightEdit) && Editable());
}

// Deleting has its own right, so an operator may be able to edit methods without being able to
// delete them.
void TKxDwjzgsszJtfsForm::ListFrameacDelUpdate(TObject* Sender) {
    if (TCustomAction* a = Updatable(Sender))
        a->SetEnabled(!ListEmpty() && (cbZtbh->Grant() & kxRightDelete) && Editable());
}

// Neither rights nor access mode count here, so a list opened only for viewing can still be
// exported.
void TKxDwjzgsszJtfsForm::actExcelUpdate(TObject* Sender) {
    if (TCustomAction* a = Updatable(Sender)) a->SetEnabled(!ListEmpty());
}

void TKxDwjzgsszJtfsForm::btnExcelClick(TObject*) {
    if (!actExportExcel) return;
    const String ztbh = cbZtbh->SelectedCode();
    TParamDoc doc("<Param/>");
    doc.Set("ZTBH", Variant(ztbh));
    String name;
    TReadAnswer r = CallRead(TCallWidth::Wide, "GetZTMC_List_Trade", doc.Text(), "获取指定账套的账套名称",
                             kFlagsError, TEmptyError::Show);
    // The name only enriches the file name. If the call fails or finds nothing, the export still
    // runs, without that part.
    if (r.Ok && r.Rows && r.Rows->RecordCount() > 0) {
        r.Rows->MoveFirst();
        name = FieldText(*r.Rows, "vc_name");
    }
    // The parts are joined by underscores: form caption, text of the account set box, then the
    // fetched name if there is one, and ".xls".
    String file = Caption() + "_" + cbZtbh->Text();
    if (!name.empty()) file += "_" + name;
    actExportExcel->SetFileName(file + ".xls");
    actExportExcel->Execute();
}

void ShowDwjzgsszJtfs(const String& ztbh, int mainId, int accessMode) {
    // The pointer owns the form and frees it on return, after the modal loop has ended.
    ComponentPtr<TKxDwjzgsszJtfsForm> dlg(NewComponent<TKxDwjzgsszJtfsForm>(Application));
    dlg->Prepare(ztbh, mainId, accessMode);
    dlg->ShowModal();
}
