/*
 * Drives a browser form with a small tree of formula kinds, one list frame per kind, and a tool
 * bar shared by those lists. Selecting a tree entry creates its list on first use, wires the
 * list's actions to the form's update rules, reloads it and points the tool bar at its actions.
 * The list calls back into the form for its query parameters and for the records an action may
 * touch. Handlers find their target through the selected tree node, so they do nothing useful
 * until BuildNavigation has run after the form's creation.
 */
#include "browser/kxDwjzgsSet.h"

#include <map>
#include <mutex>

#include "base/Numbers.h"
#include "base/StrUtils.h"
#include "data/Recordset.h"
#include "host/kxBusiness.h"
#include "host/kxPubUtils.h"
#include "kx/ComboBoxValue.h"
#include "kx/DateTexts.h"
#include "kx/Grants.h"
#include "kx/HostSession.h"
#include "kx/MsgBox.h"
#include "kx/XMLOperator.h"
#include "vcl/TypeInfo.h"

namespace {

// Read once per form in FormCreate. The tests expect 3 to switch verification off, and 0 or 1 to
// switch it on.
const char* const kVerifyParam = "JCSZ_DWJZGSSZSFFH";

// The kind ties several places together: the key in EntryFactory, the ywlb value in GetParams, the
// drop-down choice in ShowEntry and the first argument of ShowHistory.
struct EntrySpec {
    const char* caption;
    int kind;
};
// Table order is tree order, and BuildNavigation selects the first entry. A new kind also needs a
// factory in EntryFactory, otherwise its node cannot be selected.
const EntrySpec kEntries[] = {{"单位净值公式", 1}, {"特定单位净值公式", 2}};

// A published action property of a list, nullptr when the list does not publish it.
TCustomAction* PublishedAction(TBaseListFrame* list, const char* name) {
    // Asking first lets callers probe for actions that only some lists have. A property holding
    // some other kind of object also yields nullptr, through the cast.
    if (!IsPublishedProp(list, name)) return nullptr;
    return dynamic_cast<TCustomAction*>(GetObjectProp(list, name));
}

// A null list, a missing data set, a closed one and an empty one all count as having no rows, so
// callers can pass ShownList() unchecked.
bool HasRows(TBaseListFrame* list) {
    TDataSet* ds = list ? list->dsData->DataSet() : nullptr;
    return ds && ds->Active() && !ds->IsEmpty();
}

// The sign test must stay: a grant of -1 has every bit set and would otherwise pass the mask.
bool MayAdd(int grant) {
    return grant >= 0 && (grant & kxRightEdit);
}

}  // namespace

// Each form constructor calls this, so the once flag keeps the class registrations to a single
// run.
void RegisterDwjzgsSet() {
    static std::once_flag once;
    std::call_once(once, [] {
        RegisterBaseListFrame();
        RegisterKxControlClasses();
        RegisterClass<TFrmDwjzgsSet>("TFrmDwjzgsSet", "TForm")
            .Prop<&TFrmDwjzgsSet::IsVerifyEnabled>("IsVerifyEnabled");
    });
}

// Returns a reference into one static map shared by all forms, so assigning through it changes
// what nodes built later receive.
TListFactory& TFrmDwjzgsSet::EntryFactory(int kind) {
    static std::map<int, TListFactory> factories = {
        {1, [](TWinControl* parent, int,
               TParamCallback cb) { return ShowListFrame(TListKind::Dwjzgs, parent, std::move(cb)); }},
        {2, [](TWinControl* parent, int, TParamCallback cb) {
             return ShowListFrame(TListKind::TDDwjzgs, parent, std::move(cb));
         }}};
    // For an unknown kind the map inserts an empty factory instead of failing. tvYwlbChanging and
    // ShowEntry both test for that.
    return factories[kind];
}

TFrmDwjzgsSet::TFrmDwjzgsSet(TComponent* owner) : TForm(owner) {
    // Registration precedes UseResource, and the names below pair handlers and fields with their
    // counterparts in the form resource. Renaming a member means keeping its string in step with
    // the resource.
    RegisterDwjzgsSet();
    UseResource("TFrmDwjzgsSet");
    Handler<&TFrmDwjzgsSet::FormCreate>("FormCreate");
    Handler<&TFrmDwjzgsSet::cbztbhChange>("cbztbhChange");
    Handler<&TFrmDwjzgsSet::btnSelectClick>("btnSelectClick");
    Handler<&TFrmDwjzgsSet::edtJjdmChange>("edtJjdmChange");
    Handler<&TFrmDwjzgsSet::ParamEdtChange>("ParamEdtChange");
    Handler<&TFrmDwjzgsSet::tvYwlbChange>("tvYwlbChange");
    Handler<&TFrmDwjzgsSet::tvYwlbChanging>("tvYwlbChanging");
    Handler<&TFrmDwjzgsSet::tvYwlbCollapsing>("tvYwlbCollapsing");
    Handler<&TFrmDwjzgsSet::MISingleClick>("MISingleClick");
    Handler<&TFrmDwjzgsSet::MIMultiClick>("MIMultiClick");
    Publish(ToolBar1, "ToolBar1");
    Publish(BtnOpen, "BtnOpen");
    Publish(btn1, "btn1");
    Publish(btnAdd, "btnAdd");
    Publish(btnEdit, "btnEdit");
    Publish(btnCopy, "btnCopy");
    Publish(btnDel, "btnDel");
    Publish(btn2, "btn2");
    Publish(btnVerify, "btnVerify");
    Publish(btnUndo, "btnUndo");
    Publish(btn3, "btn3");
    Publish(btnRefresh, "btnRefresh");
    Publish(btn4, "btn4");
    Publish(btnExcel, "btnExcel");
    Publish(btnPrint, "btnPrint");
    Publish(btn5, "btn5");
    Publish(btnClose, "btnClose");
    Publish(Panel2, "Panel2");
    Publish(lblZTBH, "lblZTBH");
    Publish(cbztbh, "cbztbh");
    Publish(btnSelect, "btnSelect");
    Publish(Label5, "Label5");
    Publish(edtJjdm, "edtJjdm");
    Publish(lbl1, "lbl1");
    Publish(dtBeginDate, "dtBeginDate");
    Publish(Label4, "Label4");
    Publish(dtEndDate, "dtEndDate");
    Publish(chkshowall, "chkshowall");
    Publish(Panel1, "Panel1");
    Publish(Panel3, "Panel3");
    Publish(Label1, "Label1");
    Publish(tvYwlb, "tvYwlb");
    Publish(tbHint, "tbHint");
    Publish(Label6, "Label6");
    Publish(Label7, "Label7");
    Publish(Label9, "Label9");
    Publish(Label10, "Label10");
    Publish(Label12, "Label12");
    Publish(ImageList, "ImageList");
    Publish(ilTreeView, "ilTreeView");
    Publish(pmZT, "pmZT");
    Publish(MISingle, "MISingle");
    Publish(MIMulti, "MIMulti");
    Publish(pmPlxj, "pmPlxj");
    Publish(MIPlxj, "MIPlxj");
}

void TFrmDwjzgsSet::FormCreate(TObject*) {
    String value;
    GetSystemParam(0, kVerifyParam, "3", value);  // a failed read leaves the default, after its message
    // Text that is not a number, such as "x", ends up as 3, the same value as the default.
    // Surrounding blanks are tolerated.
    if (!TryStrToInt(Trim(value), verifyParam_)) verifyParam_ = 3;

    Panel3->SetHeight(ToolBar1->Height() - 2);
    // Has to follow the parameter read above, because the answer depends on it. The buttons, their
    // separator and the hint bar appear or vanish together.
    const bool verify = IsVerifyEnabled();
    btnVerify->SetVisible(verify);
    btnUndo->SetVisible(verify);
    btn3->SetVisible(verify);
    tbHint->SetVisible(verify);
    if (verify) Label12->SetVisible(true);

    const TDateTime today = GetAccountingDate();
    // Both ends of the period start at the accounting date, so the first query covers that single
    // day.
    dtBeginDate->SetDateTime(today);
    dtEndDate->SetDateTime(today);

    // The form owns this action and the export action below, so neither is deleted by hand. One
    // pair serves all lists: ShowEntry points them at the grid of the list being shown.
    actReportPrint = new TRepPrintAction(this);
    actReportPrint->SetName("actReportPrint");
    actReportPrint->SetCaption("打印");
    actReportPrint->SetHint("打印|打印预览");
    actReportPrint->SetImageIndex(19);
    actReportPrint->SetPreview(true);
    btnPrint->SetAction(actReportPrint);

    actExportExcel = new TRepExportExcel(this);
    actExportExcel->SetName("actExportExcel");
    actExportExcel->SetCaption("导出");
    actExportExcel->SetHint("导出|导出到Excel文件");
    actExportExcel->SetImageIndex(9);
    actExportExcel->SetOpenAfterExport(true);
    actExportExcel->SetExportTitle(true);
    btnExcel->SetAction(actExportExcel);
}

void TFrmDwjzgsSet::BuildNavigation() {
    // Must come before the first Add, because the static_cast below relies on the tree creating
    // TYwlbNode objects.
    tvYwlb->SetNodeClass<TYwlbNode>();
    TTreeNodes* items = tvYwlb->Items();
    items->BeginUpdate();
    items->Clear();
    for (const EntrySpec& e : kEntries) {
        auto* node = static_cast<TYwlbNode*>(items->Add(nullptr, e.caption));
        // Kind and Factory are filled in before anything is selected, since ShowEntry needs both.
        node->Kind = e.kind;
        node->Factory = EntryFactory(e.kind);
        node->SetImageIndex(2);
        node->SetSelectedIndex(3);
    }
    items->EndUpdate();
    tvYwlb->FullExpand();
    // Selecting the first node triggers tvYwlbChange, which creates and loads the first list.
    // Anything GetParams reads, such as the chosen account sets, should therefore be set before
    // this point.
    tvYwlb->SetSelected(items->GetFirstNode());
}

// Gives nullptr when nothing is selected; callers have to check.
TYwlbNode* TFrmDwjzgsSet::SelectedEntry() const {
    return dynamic_cast<TYwlbNode*>(tvYwlb->Selected());
}

// Gives nullptr while no entry is selected and also while the selected entry has no list yet, so
// every caller tests the result.
TBaseListFrame* TFrmDwjzgsSet::ShownList() const {
    TYwlbNode* node = SelectedEntry();
    return node ? node->List : nullptr;
}

void TFrmDwjzgsSet::tvYwlbChanging(TObject*, TTreeNode* Node, bool& AllowChange) {
    auto* node = dynamic_cast<TYwlbNode*>(Node);
    // Keeps the selection off a node that has neither a list nor the means to create one.
    AllowChange = node && (node->Factory || node->List);
}

void TFrmDwjzgsSet::tvYwlbCollapsing(TObject*, TTreeNode*, bool& AllowCollapse) {
    // Refusing every collapse keeps the tree as FullExpand left it.
    AllowCollapse = false;
}

void TFrmDwjzgsSet::tvYwlbChange(TObject*, TTreeNode* Node) {
    // A selection change while the form is being torn down must not create or reload a list.
    if (IsDestroying()) return;
    if (auto* node = dynamic_cast<TYwlbNode*>(Node)) ShowEntry(node);
}

// Creates the list once but reloads it on each selection. Going from entry 1 to entry 2 and back
// reuses the first frame and costs one more load.
void TFrmDwjzgsSet::ShowEntry(TYwlbNode* node) {
    if (!node->List && node->Factory) {
        // GetParams takes the kind from the selected node, not from this one, so the node has to
        // be the tree's selection by the time the list loads.
        TFrame* frame = node->Factory(this, node->Kind, TParamCallback::Of<&TFrmDwjzgsSet::GetParams>(this));
        node->List = dynamic_cast<TBaseListFrame*>(frame);
        // Wiring happens only at creation; a second pass would add the history item to the popup
        // menu again.
        if (node->List) WireList(node->List);
    }
    // Lets queued messages, such as painting, run before the load starts.
    Application->ProcessMessages();
    TBaseListFrame* list = node->List;
    if (list) {
        list->RefreshList();
        list->BringToFront();
        // The shared print and export actions are retargeted on each switch, so that they output
        // the visible grid under the entry's caption.
        for (TRepAction* report :
             {static_cast<TRepAction*>(actReportPrint), static_cast<TRepAction*>(actExportExcel)}) {
            report->SetDBGridEh(list->DBGridEh1);
            report->SetTitle(node->Text());
        }
        BtnOpen->SetAction(list->acOpen);
        btnAdd->SetAction(list->acAdd);
        btnEdit->SetAction(list->acEdit);
        btnDel->SetAction(list->acDel);
        btnRefresh->SetAction(list->acRefresh);
        btnClose->SetAction(list->acClose);
        // With verification off the two buttons are hidden and keep no link to the list.
        if (list->VerifyEnabled()) {
            btnVerify->SetAction(list->acVerify);
            btnUndo->SetAction(list->acUndo);
        }
        // Copy is optional for a list, so the button's visibility is decided anew on each switch.
        TCustomAction* copy = PublishedAction(list, "acCopy");
        btnCopy->SetVisible(copy != nullptr);
        if (copy) btnCopy->SetAction(copy);
        // An export, print or batch action published by the list takes the control over from the
        // form's own action.
        if (TCustomAction* excel = PublishedAction(list, "acExcel")) btnExcel->SetAction(excel);
        if (TCustomAction* print = PublishedAction(list, "acPrint")) btnPrint->SetAction(print);
        if (TCustomAction* plxj = PublishedAction(list, "acPlxj")) MIPlxj->SetAction(plxj);
        // Set again here because giving btnVerify an action can change its visibility, and the
        // separator has to follow it.
        btn3->SetVisible(btnVerify->Visible());
    }
    // Only kind 1 offers the pmPlxj menu beside the add button. The other branch clears the menu,
    // since the same button serves both kinds.
    if (node->Kind == 1) {
        btnAdd->SetStyle(tbsDropDown);
        btnAdd->SetDropdownMenu(pmPlxj);
    } else {
        btnAdd->SetStyle(tbsButton);
        btnAdd->SetDropdownMenu(nullptr);
    }
}

// Replaces the list's own update handlers with the form's, because enabling depends on the account
// set picker's rights as well as on the list. Runs once per list, before its first refresh.
void TFrmDwjzgsSet::WireList(TBaseListFrame* list) {
    list->acOpen->SetOnUpdate(TNotifyEvent::Of<&TFrmDwjzgsSet::OpenUpdate>(this));
    list->acAdd->SetOnUpdate(TNotifyEvent::Of<&TFrmDwjzgsSet::AddUpdate>(this));
    list->acEdit->SetOnUpdate(TNotifyEvent::Of<&TFrmDwjzgsSet::EditUpdate>(this));
    list->acDel->SetOnUpdate(TNotifyEvent::Of<&TFrmDwjzgsSet::DelUpdate>(this));
    // Precedes the VerifyEnabled test below, which reads this setting back.
    list->SetVerifyEnabled(IsVerifyEnabled());
    // The list asks through this callback which records an action applies to, so the buttons and
    // the actions themselves go by the same rules in Qualifying.
    list->SetMultiSelectAction(TMultiSelectAction::Of<&TFrmDwjzgsSet::MultiSelectAction>(this));
    if (list->VerifyEnabled()) {
        list->SetVerifyModes(VerifyModeBit(vmUndo));
        list->acVerify->SetOnUpdate(TNotifyEvent::Of<&TFrmDwjzgsSet::VerifyUpdate>(this));
        list->acUndo->SetOnUpdate(TNotifyEvent::Of<&TFrmDwjzgsSet::UndoUpdate>(this));
        // Taken from the button while it still has its designed image: once ShowEntry links the
        // action, the button shows the action's image. The same holds for export, print and copy
        // below.
        list->acUndo->SetImageIndex(btnUndo->ImageIndex());
    }
    if (TCustomAction* a = PublishedAction(list, "acExcel")) {
        a->SetOnUpdate(TNotifyEvent::Of<&TFrmDwjzgsSet::ExportUpdate>(this));
        a->SetImageIndex(btnExcel->ImageIndex());
    }
    if (TCustomAction* a = PublishedAction(list, "acPrint")) {
        a->SetOnUpdate(TNotifyEvent::Of<&TFrmDwjzgsSet::ExportUpdate>(this));
        a->SetImageIndex(btnPrint->ImageIndex());
    }
    if (TCustomAction* a = PublishedAction(list, "acCopy")) {
        a->SetOnUpdate(TNotifyEvent::Of<&TFrmDwjzgsSet::CopyUpdate>(this));
        a->SetImageIndex(btnCopy->ImageIndex());
    }
    // The batch action creates records too, so it shares the rule for adding.
    if (TCustomAction* a = PublishedAction(list, "acPlxj"))
        a->SetOnUpdate(TNotifyEvent::Of<&TFrmDwjzgsSet::AddUpdate>(this));
    // One history action, owned by the form, serves the menus of all lists; it works out the
    // current list when it is updated or run.
    if (!acHistory) {
        acHistory = new TAction(this);
        acHistory->SetName("acHistory");
        acHistory->SetCaption("查看历史");
        acHistory->SetOnUpdate(TNotifyEvent::Of<&TFrmDwjzgsSet::HistoryUpdate>(this));
        acHistory->SetOnExecute(TNotifyEvent::Of<&TFrmDwjzgsSet::HistoryExecute>(this));
    }
    if (TPopupMenu* menu = list->PopupMenu1) {
        // The menu items belong to the list and are freed with it. Names are unique per owner, so
        // each list can hold its own MIHistory.
        auto* line = new TMenuItem(list);
        line->SetCaption("-");
        menu->Items()->Add(line);
        auto* item = new TMenuItem(list);
        item->SetName("MIHistory");
        item->SetAction(acHistory);
        menu->Items()->Add(item);
    }
}

// ---- Parameters and filters ----------------------------------------------------------------------

bool TFrmDwjzgsSet::GetParams(WideString& xml) {
    // With no account set chosen the caller gets false and its document stays untouched.
    const String codes = cbztbh->SelectedCode();
    if (codes.empty()) return false;
    // A document passed in is extended, so its other content survives. With set 1002 chosen on the
    // first entry, the result carries ztbh="1002" and ywlb="1".
    TXMLOperator doc(xml.empty() ? String("<param/>") : Utf16ToUtf8(xml));
    TYwlbNode* node = SelectedEntry();
    doc.SetElement("", "ztbh", Variant(codes));
    doc.SetElement("", "bdate", Variant(kxDateToStr(dtBeginDate->DateTime())));
    doc.SetElement("", "edate", Variant(kxDateToStr(dtEndDate->DateTime())));
    doc.SetElement("", "verify", Variant(IsVerifyEnabled() ? 1 : 0));
    doc.SetElement("", "flag", Variant(chkshowall->Checked() ? 1 : 0));
    doc.SetElement("", "ywlb", Variant(node ? node->Kind : 0));
    doc.SetElement("", "Fhzt", Variant("0"));
    xml = doc.XmlWide();
    return true;
}

// Does nothing before a list is shown, so the picker can be filled ahead of BuildNavigation
// without causing a load.
void TFrmDwjzgsSet::cbztbhChange(TObject*) {
    if (TBaseListFrame* list = ShownList()) list->RefreshList();
}

void TFrmDwjzgsSet::ParamEdtChange(TObject*) {
    if (TBaseListFrame* list = ShownList()) list->RefreshList();
}

// Typing O'B gives VC_FJJJDM like  '%O''B%', which matches the text anywhere in the code. Empty
// text gives an empty filter, and all loaded rows show again.
String TFrmDwjzgsSet::FundCodeFilter(const String& text) {
    // The typed text matches itself: quotes doubled, and the pattern characters written literally.
    return text.empty() ? String() : "VC_FJJJDM like  '%" + FilterLikeLiteral(text) + "%'";
}

// Narrows the rows already loaded without asking the business side again.
void TFrmDwjzgsSet::edtJjdmChange(TObject*) {
    TBaseListFrame* list = ShownList();
    TDataSet* ds = list ? list->dsData->DataSet() : nullptr;
    if (!ds) return;
    ds->SetFiltered(true);
    ds->SetFilter(FundCodeFilter(edtJjdm->Text()));
    // Rows selected earlier may now be filtered out of sight, and an action must not still apply
    // to them.
    list->ClearSelection();
}

void TFrmDwjzgsSet::btnSelectClick(TObject*) {
    // The point just below the button's lower left corner, in screen coordinates as Popup expects.
    const TPoint p = btnSelect->ClientToScreen(TPoint{0, btnSelect->Height()});
    pmZT->Popup(p.X, p.Y);
}

void TFrmDwjzgsSet::SetSelectMode(bool multi) {
    // The check mark is part of the caption; two blanks stand in its place on the other item.
    MISingle->SetCaption(multi ? "  单选" : "√单选");
    MIMulti->SetCaption(multi ? "√多选" : "  多选");
    cbztbh->SetMultiSelect(multi);
    // Reloads the list with whatever codes are chosen after the mode change.
    cbztbhChange(cbztbh);
}

void TFrmDwjzgsSet::MISingleClick(TObject*) {
    SetSelectMode(false);
}

void TFrmDwjzgsSet::MIMultiClick(TObject*) {
    SetSelectMode(true);
}

void TFrmDwjzgsSet::WndProc(TMessage& message) {
    // The message ends here whatever its first parameter is, but only kAccountSetChosen changes
    // the picker. An LParam of 1002 selects the code "1002".
    if (message.Msg == kHostMsgAccountSet) {
        if (message.WParam == kAccountSetChosen)
            cbztbh->SelectByCode(IntToStr(static_cast<std::int64_t>(message.LParam)));
        return;
    }
    TForm::WndProc(message);
}

// ---- Which records an action may touch ------------------------------------------------------------

void TFrmDwjzgsSet::MultiSelectAction(TObject* Sender, Variant& ASelects, const String& act) {
    // Only the list on display gets an answer; another sender gets null. A limit of 0 asks for all
    // qualifying records, as the action will work on each.
    ASelects = Sender == ShownList() ? Qualifying(act, 0) : NullVariant;
}

// Returns null when nothing qualifies, otherwise an array with the count first and the record ids
// after it. One qualifying record with id 11 gives 1, 11.
Variant TFrmDwjzgsSet::Qualifying(const String& act, int upTo) {
    TBaseListFrame* list = ShownList();
    if (!list) return NullVariant;
    const String name = LowerCase(act);
    // The name was lowered first, so "UNDO" is refused just like "undo" when verification is off.
    if (!list->VerifyEnabled() && (name == "undo" || name == "verify")) return NullVariant;
    if (!HasRows(list)) return NullVariant;
    // In multi-select mode an empty selection has no target, even though a current row exists.
    if (list->MultiSelect() && list->SelectionCount() == 0) return NullVariant;
    const HWND window = Handle();
    return QualifyingSelection(
        list, name, IntToStr(CurrentUserID()),
        [this, window](const Variant* book) {
            if (!book) return GetFormGrantFunc(window);
            if (VarIsNullOrEmpty(*book)) return 0;
            int code = 0;
            return TryStrToInt(Trim(VarToStr(*book)), code) ? cbztbh->GetBookGrant(code) : 0;
        },
        upTo);
}

// Checks only the type of the sender, not which list it belongs to. OpenUpdate and AddUpdate
// compare the owner themselves.
TCustomAction* TFrmDwjzgsSet::ActionOfShown(TObject* Sender) const {
    return dynamic_cast<TCustomAction*>(Sender);
}

void TFrmDwjzgsSet::OpenUpdate(TObject* Sender) {
    TCustomAction* a = ActionOfShown(Sender);
    if (!a) return;
    TBaseListFrame* list = ShownList();
    // Opening needs no right, but it needs a single target: two checked rows disable it. The owner
    // test disables the action of a list that is not on display.
    a->SetEnabled(list && a->Owner() == list && HasRows(list) &&
                  (!list->MultiSelect() || list->SelectionCount() == 1));
}

void TFrmDwjzgsSet::HistoryUpdate(TObject*) {
    TBaseListFrame* list = ShownList();
    // No owner test here, because this shared action belongs to the form and not to a list.
    acHistory->SetEnabled(list && HasRows(list) && HostSession());
}

void TFrmDwjzgsSet::HistoryExecute(TObject*) {
    TBaseListFrame* list = ShownList();
    TYwlbNode* node = SelectedEntry();
    // Repeats the conditions of HistoryUpdate, since the state may have changed after the last
    // update.
    if (!list || !node || !HasRows(list) || !HostSession()) return;
    Variant key;
    list->GetKeyValue(key);
    if (VarIsNullOrEmpty(key)) return;
    // A false result means the host offers no history view, and the user is told so.
    if (!HostSession()->ShowHistory(node->Kind, key.AsInt64()))
        kxMsgBox("主程序不提供修改历史的查看", "查看历史", kFlagsInfo);
}

// Goes by the picker's grant and not by a record's, as a new record has no account set of its own
// yet.
bool TFrmDwjzgsSet::CanAdd() const {
    return MayAdd(cbztbh->Grant());
}

void TFrmDwjzgsSet::AddUpdate(TObject* Sender) {
    TCustomAction* a = ActionOfShown(Sender);
    if (!a) return;
    TBaseListFrame* list = ShownList();
    // Rows are not required, so the first record can be added to an empty list.
    a->SetEnabled(list && a->Owner() == list && CanAdd());
}

void TFrmDwjzgsSet::EditUpdate(TObject* Sender) {
    TCustomAction* a = ActionOfShown(Sender);
    if (!a) return;
    // Exactly one: asking for two tells one from more.
    const Variant q = Qualifying("edit", 2);
    // The first element is the count, so two qualifying records give 2 and disable editing.
    a->SetEnabled(q.IsArray() && q[q.LowBound()].AsInteger() == 1);
}

// One qualifying record is enough, hence the limit of 1; verify and undo below work the same way.
void TFrmDwjzgsSet::DelUpdate(TObject* Sender) {
    if (TCustomAction* a = ActionOfShown(Sender)) a->SetEnabled(!Qualifying("delete", 1).IsNull());
}

void TFrmDwjzgsSet::VerifyUpdate(TObject* Sender) {
    if (TCustomAction* a = ActionOfShown(Sender)) a->SetEnabled(!Qualifying("verify", 1).IsNull());
}

void TFrmDwjzgsSet::UndoUpdate(TObject* Sender) {
    if (TCustomAction* a = ActionOfShown(Sender)) a->SetEnabled(!Qualifying("undo", 1).IsNull());
}

void TFrmDwjzgsSet::CopyUpdate(TObject* Sender) {
    // Copying creates a record, so it needs the right to add on top of a qualifying source.
    if (TCustomAction* a = ActionOfShown(Sender)) a->SetEnabled(!Qualifying("copy", 1).IsNull() && CanAdd());
}

void TFrmDwjzgsSet::ExportUpdate(TObject* Sender) {
    TCustomAction* a = ActionOfShown(Sender);
    if (!a) return;
    TBaseListFrame* list = ShownList();
    if (!list) return;  // keeps its state
    // An action without an execute handler stays disabled even when there are rows.
    a->SetEnabled(HasRows(list) && static_cast<bool>(a->OnExecute()));
}
