// Development server of the web front end: a fresh demo database and sample screens that use every
// control class, for the browser tests and benchmarks.
//   kxweb_demo [--address A] [--port N] [--rows N] [--web-root DIR] [--login-delay-ms N]
//              [--presence-seconds N]
// The operators' password is KXWEB_DEMO_PASSWORD, "demo-pass" when unset.
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>

#include "data/ADODataSet.h"
#include "grid/DBGridEh.h"
#include "kx/ComboBoxValue.h"
#include "kx/DateTexts.h"
#include "rx/CurrencyEdit.h"
#include "service/DemoData.h"
#include "ui/ListFrameSample.h"
#include "vcl/Buttons.h"
#include "vcl/ComCtrls.h"
#include "vcl/ExtCtrls.h"
#include "vcl/Menus.h"
#include "vcl/StdCtrls.h"
#include "web/WebShell.h"

namespace {

// Gives the signal handler a way to the shell, which is a local of main. It stays null until that
// shell is built, so OnSignal tests it first.
WebShell* g_shell = nullptr;
void OnSignal(int) {
    if (g_shell) g_shell->Stop();
}

// T needs a constructor taking just the owner. The owner decides lifetime and the parent decides
// where the control sits, so l and t count from the parent's corner. With empty text SetText is
// not called at all, so passing "" is the same as leaving the argument out.
template <class T>
T* Make(TComponent* owner, TWinControl* parent, const char* name, int l, int t, int w, int h,
        const String& text = {}) {
    T* c = new T(owner);
    c->SetName(name);
    // Placed before it is parented: a tool bar orders a new button by where it stands.
    c->SetBounds(l, t, w, h);
    c->SetParent(parent);
    if (!text.empty()) c->SetText(text);
    return c;
}

// A submenu comes from passing an earlier item as the parent, as MnuMoreA does with MnuMore. The
// callable takes no arguments, so it is copied into a handler that drops the sender; an empty one
// leaves the item without a handler, which suits separators and submenu heads.
TMenuItem* MenuItem(TComponent* owner, TMenuItem* parent, const char* name, const String& caption,
                    std::function<void()> onClick = {}) {
    auto* item = new TMenuItem(owner);
    item->SetName(name);
    item->SetCaption(caption);
    if (onClick) item->SetOnClick(TNotifyEvent::From([onClick](TObject*) { onClick(); }));
    parent->Add(item);
    return item;
}

// A modal dialog with a question that answers through a message box.
void ShowDialog(TLabel* result) {
    // ShowModal below returns only after the dialog has closed, so the raw child pointers captured
    // by the handler stay valid for as long as it can be clicked.
    ComponentPtr<TForm> dlg(new TForm(Application));
    dlg->SetName("FrmDialog");
    dlg->SetText("确认对话框");
    dlg->SetBorderStyle(bsDialog);
    dlg->SetBounds(260, 180, 360, 170);
    auto* ask = Make<TButton>(dlg.get(), dlg.get(), "BtnAsk", 16, 16, 120, 25, "提问...");
    auto* answer = Make<TLabel>(dlg.get(), dlg.get(), "LblAnswer", 150, 20, 180, 15, "尚未回答");
    ask->SetOnClick(TNotifyEvent::From([answer](TObject*) {
        // MB_DEFBUTTON2 puts the default on Cancel, so pressing Enter at once answers Cancel.
        // Whatever is not IDOK is reported as cancelled.
        int a =
            Application->MessageBox("要保存修改吗？", "提示", MB_OKCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2);
        answer->SetText(a == IDOK ? "回答：确定" : "回答：取消");
    }));
    auto* ok = Make<TButton>(dlg.get(), dlg.get(), "BtnOK", 160, 100, 80, 25, "确定");
    ok->SetDefault(true);
    // A button with a modal result needs no click handler: pressing it ends ShowModal with that
    // value.
    ok->SetModalResult(mrOk);
    auto* cancel = Make<TButton>(dlg.get(), dlg.get(), "BtnCancel", 250, 100, 80, 25, "取消");
    cancel->SetCancel(true);
    cancel->SetModalResult(mrCancel);
    TModalResult r = dlg->ShowModal();
    // Closing the window without either button also counts as cancelled, because only mrOk is told
    // apart.
    result->SetText(r == mrOk ? "对话框：确定" : "对话框：取消");
}

// A form closed by the user is hidden, not freed: opening it again shows the same one.
TForm* Existing(const char* name) {
    // Only components owned by Application are searched, and by name. A form is reused only if its
    // builder gives it the very name looked up here; otherwise each opening would build another.
    // The cast yields null both for no match and for a component that is not a form.
    return dynamic_cast<TForm*>(Application->FindComponent(name));
}

// The row count matters only when the form is first built; a form found by name keeps the rows it
// has.
TForm* ListSampleForm(int rows) {
    if (TForm* open = Existing("FrmListFrameSample")) return open;
    return CreateListFrameSampleForm(Application, rows);
}

// Every control is owned by the form, whatever its parent, so the handlers can hold plain pointers
// to sibling controls: they live and go together. The tool bar lies on top, the panel spans x 8 to
// 348, and the tree and scroll box start at 360.
TForm* SampleForm() {
    if (TForm* open = Existing("FrmSample")) return open;
    auto* f = Application->CreateForm<TForm>();
    f->SetName("FrmSample");
    f->SetText("控件示例");
    f->SetBounds(40, 40, 720, 520);

    // One menu serves two places: the context menu of EdtName and the drop-down of the TbMore tool
    // button.
    auto* popup = new TPopupMenu(f);
    popup->SetName("PopEdit");
    auto* copy = MenuItem(f, popup->Items(), "MnuCopy", "复制");
    copy->SetDefault(true);
    MenuItem(f, popup->Items(), "MnuSep1", "-");
    auto* wrap = MenuItem(f, popup->Items(), "MnuWrap", "自动换行");
    wrap->SetChecked(true);
    auto* more = MenuItem(f, popup->Items(), "MnuMore", "更多");
    MenuItem(f, more, "MnuMoreA", "子菜单项");

    auto* bar = Make<TToolBar>(f, f, "TbMain", 0, 0, 720, 29);
    bar->SetAlign(alTop);
    // The left edges 0, 60 and 120 put the three buttons in the order they are written; a new
    // button in between needs a left edge that fits this sequence.
    auto* tbNew = Make<TToolButton>(f, bar, "TbNew", 0, 0, 60, 22, "新增");
    tbNew->SetImageIndex(15);
    auto* tbCheck = Make<TToolButton>(f, bar, "TbToggle", 60, 0, 60, 22, "锁定");
    tbCheck->SetStyle(tbsCheck);
    tbCheck->SetImageIndex(6);
    auto* tbDrop = Make<TToolButton>(f, bar, "TbMore", 120, 0, 70, 22, "更多");
    tbDrop->SetStyle(tbsDropDown);
    tbDrop->SetDropdownMenu(popup);

    auto* panel = Make<TPanel>(f, f, "PnlLeft", 8, 36, 340, 440);
    auto* caption = Make<TLabel>(f, panel, "LblTitle", 10, 8, 200, 15, "基金估值示例 — 中文字体");
    caption->Font()->SetColor(clNavy);
    caption->Font()->SetStyle(fsBold | fsUnderline);
    auto* link = Make<TLabel>(f, panel, "LblLink", 220, 8, 100, 15, "点击标签");
    link->Font()->SetColor(clBlue);
    link->Font()->SetStyle(fsUnderline);
    // The pointer is captured by value. A reference capture would refer to a local that is gone
    // once the form is built.
    link->SetOnClick(TNotifyEvent::From([link](TObject*) { link->SetText("标签已点击"); }));
    Make<TBevel>(f, panel, "BvlLine", 10, 28, 320, 2);
    auto* edit = Make<TEdit>(f, panel, "EdtName", 10, 40, 200, 21, "");
    edit->SetPopupMenu(popup);
    auto* echo = Make<TLabel>(f, panel, "LblEcho", 220, 44, 110, 15, "");
    edit->SetOnChange(TNotifyEvent::From([edit, echo](TObject*) { echo->SetText(edit->Text()); }));
    auto* limited = Make<TEdit>(f, panel, "EdtCode", 10, 68, 100, 21, "");
    limited->SetMaxLength(6);
    auto* ro = Make<TEdit>(f, panel, "EdtReadOnly", 120, 68, 90, 21, "只读");
    ro->SetReadOnly(true);
    auto* memo = Make<TMemo>(f, panel, "MemNote", 10, 96, 200, 60);
    memo->Lines()->Add("第一行");
    auto* check = Make<TCheckBox>(f, panel, "ChkActive", 10, 164, 150, 17, "启用");
    // The starting text has to match the unchecked box, since the label is otherwise written only
    // by the click handler.
    auto* checkEcho = Make<TLabel>(f, panel, "LblCheck", 170, 164, 150, 15, "未启用");
    check->SetOnClick(TNotifyEvent::From(
        [check, checkEcho](TObject*) { checkEcho->SetText(check->Checked() ? "已启用" : "未启用"); }));
    auto* group = Make<TGroupBox>(f, panel, "GrpKind", 10, 188, 200, 64, "类型");
    // Radio buttons exclude each other within one parent, so both belong in the group box and not
    // directly on the panel.
    Make<TRadioButton>(f, group, "RbA", 10, 18, 80, 17, "分级")->SetChecked(true);
    Make<TRadioButton>(f, group, "RbB", 10, 38, 80, 17, "普通");
    auto* combo = Make<TComboBox>(f, panel, "CmbMethod", 10, 260, 200, 21);
    combo->SetStyle(csDropDownList);
    for (const char* s : {"按日计提", "按月计提", "按季计提", "按年计提"}) combo->Items()->Add(s);
    // Selected before OnChange is attached, so the echo label below is created with the first
    // item's text by hand. Changing the first item or this index means changing that text too.
    combo->SetItemIndex(0);
    auto* comboEcho = Make<TLabel>(f, panel, "LblMethod", 220, 264, 110, 15, "按日计提");
    combo->SetOnChange(
        TNotifyEvent::From([combo, comboEcho](TObject*) { comboEcho->SetText(combo->Text()); }));
    auto* date = Make<TDateTimePicker>(f, panel, "DtpStart", 10, 288, 130, 21);
    date->SetDateTime(EncodeDate(2026, 12, 22));
    date->SetShowCheckbox(true);
    Make<TImage>(f, panel, "ImgLogo", 260, 288, 32, 32);
    // Created ahead of the buttons because their handlers capture it. The handlers share this one
    // label, so it shows the outcome of the latest one to finish.
    auto* result = Make<TLabel>(f, panel, "LblResult", 10, 350, 300, 15, "");
    auto* btnDialog = Make<TButton>(f, panel, "BtnDialog", 10, 320, 110, 25, "打开对话框...");
    btnDialog->SetOnClick(TNotifyEvent::From([result](TObject*) { ShowDialog(result); }));
    auto* bit = Make<TBitBtn>(f, panel, "BtnBit", 130, 320, 90, 25, "图标按钮");
    bit->SetOnClick(TNotifyEvent::From([result](TObject*) { result->SetText("图标按钮已按下"); }));
    auto* speed = Make<TSpeedButton>(f, panel, "SbRefresh", 230, 320, 25, 25);
    speed->SetOnClick(TNotifyEvent::From([result](TObject*) { result->SetText("已刷新"); }));
    auto* wait = Make<TButton>(f, panel, "BtnWait", 10, 380, 110, 25, "长时间处理");
    wait->SetOnClick(TNotifyEvent::From([result](TObject*) {
        // The wait window is up for 300 * 1000 microseconds, or 0.3 seconds, while the sleep
        // blocks the thread running this handler. ShowWait and CloseWait must stay paired, and the
        // result is written only after the window is closed.
        Application->ShowWait("正在处理，请稍候...");
        usleep(300 * 1000);
        Application->CloseWait();
        result->SetText("处理完成");
    }));

    // Fills x 352 to 356, in the gap between the panel's right edge at 348 and the tree's left
    // edge at 360.
    auto* splitter = Make<TSplitter>(f, f, "SplMain", 352, 36, 4, 440);
    (void)splitter;
    auto* tree = Make<TTreeView>(f, f, "TvFunds", 360, 36, 340, 200);
    TTreeNode* root = tree->Items()->Add(nullptr, "全部基金");
    root->SetImageIndex(4);
    for (const char* s : {"分级基金A", "分级基金B", "普通基金"})
        tree->Items()->AddChild(root, s)->SetImageIndex(5);
    root->SetExpanded(true);
    auto* box = Make<TScrollBox>(f, f, "SbxDetail", 360, 244, 340, 232);
    // The last label starts at 8 + 11 * 24 = 272, below the box's height of 232, so there is
    // content to scroll to. Names count from 0 and captions from 1: LblRow11 reads "明细行 12".
    for (int i = 0; i < 12; ++i) {
        std::string n = "LblRow" + std::to_string(i);
        Make<TLabel>(f, box, n.c_str(), 8, 8 + i * 24, 200, 15, "明细行 " + std::to_string(i + 1));
    }
    return f;
}

// Data passes from the recordset through the dataset and data source to the grid. As with the list
// sample, the row count has an effect only on the first opening.
TForm* GridForm(int rows) {
    if (TForm* open = Existing("FrmGrid")) return open;
    auto* f = Application->CreateForm<TForm>();
    f->SetName("FrmGrid");
    f->SetText("大表格");
    f->SetBounds(60, 60, 760, 520);
    // The order of the columns here fixes the indexes 0 to 3 that the filling loop writes to.
    auto rs = Recordset::Create({{"L_ID", ColumnType::Integer},
                                 {"VC_NAME", ColumnType::WString},
                                 {"EN_RATE", ColumnType::Double},
                                 {"L_FLAG", ColumnType::Boolean}});
    // The cast needs a count that is not negative, or it would turn into a huge size; main raises
    // the count to at least 1.
    rs->Reserve(static_cast<std::size_t>(rows));
    for (int i = 1; i <= rows; ++i) {
        rs->AddRow();
        rs->SetInt(0, i);
        rs->SetText(1, "基金" + std::to_string(i));
        // Rates repeat every 1000 rows: row 1 has 0.125, row 999 has 124.875 and row 1000 is back
        // at 0. Sorting a larger table by rate therefore meets equal values. Steps of one eighth
        // are exact in a double.
        rs->SetDouble(2, (i % 1000) * 0.125);
        rs->SetInt(3, i % 2);
    }
    // Filling leaves the last added row current, so the cursor is put back before the dataset
    // takes the recordset over.
    rs->MoveFirst();
    auto* ds = new TADODataSet(f);
    ds->SetName("DsFunds");
    ds->SetRecordset(rs);
    auto* source = new TDataSource(f);
    source->SetDataSet(ds);
    auto* grid = Make<TDBGridEh>(f, f, "GrdFunds", 0, 0, 740, 470);
    grid->SetAlign(alClient);
    grid->SetFrozenCols(1);
    grid->SetDataSource(source);
    // The two arrays run in parallel, and the loop's bound of 4 must follow their length. The
    // index tests inside the loop depend on the order too: 1 is the wide name column and 3 the
    // flag drawn as a check box.
    const char* fields[] = {"L_ID", "VC_NAME", "EN_RATE", "L_FLAG"};
    const char* titles[] = {"序号", "基金名称", "费率", "标志"};
    for (int i = 0; i < 4; ++i) {
        TColumnEh* c = grid->Columns()->Add();
        c->SetFieldName(fields[i]);
        c->SetWidth(i == 1 ? 260 : 110);
        c->Title()->SetCaption(titles[i]);
        c->Title()->SetTitleButton(true);
        if (i == 3) c->SetCheckboxes(true);
    }
    grid->SetOnTitleBtnClick(TTitleEhClickEvent::From([ds, grid](TObject*, int, TColumnEh* column) {
        // Worked out before the markers are cleared; afterwards the old direction would be lost
        // and every click would sort ascending. A column without a marker goes to ASC, the next
        // click to DESC, then ASC again. Clearing the other columns means that moving to one of
        // them starts at ASC.
        TSortMarkerEh next = column->Title()->SortMarker() == smUpEh ? smDownEh : smUpEh;
        for (int i = 0; i < grid->Columns()->Count(); ++i)
            grid->Columns()->Items(i)->Title()->SetSortMarker(smNoneEh);
        column->Title()->SetSortMarker(next);
        ds->SetSort(column->FieldName() + (next == smUpEh ? " ASC" : " DESC"));
    }));
    // Ctrl+C copies the focused cell from the dataset, not from anything drawn.
    grid->SetOnKeyDown(TKeyEvent::From([grid](TObject*, Word& key, TShiftState shift) {
        // With no selected field the key passes on untouched. Otherwise it is set to 0, which
        // through the reference parameter tells the caller that it has been handled.
        if (key == 'C' && (shift & ssCtrl) && grid->SelectedField()) {
            Clipboard()->SetAsText(grid->SelectedField()->AsString());
            key = 0;
        }
    }));
    return f;
}

// A copy of every row in view, sharing nothing with the source, so that deleting from one leaves the
// other whole.

}  // namespace

// Reads the options, registers the control classes, seeds a database and then stays in the shell's
// Run until it returns. The exit code is 2 for an unknown option, 1 for an exception inside the
// try block and 0 otherwise.
int main(int argc, char** argv) {
    WebOptions options;
    options.Port = 0;
    int rows = 100000;
    // Options are read as pairs of name and value, hence the step of two.
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string a = argv[i], v = argv[i + 1];
        if (a == "--port")
            options.Port = std::atoi(v.c_str());
        else if (a == "--rows")
            rows = std::atoi(v.c_str());
        else if (a == "--web-root")
            options.WebRoot = v;
        else if (a == "--login-delay-ms")
            options.FailedLoginDelayMs = std::atoi(v.c_str());
        else if (a == "--presence-seconds")
            options.SessionPresenceSeconds = std::atoi(v.c_str());
        else {
            std::cerr << "unknown option " << a << "\n";
            return 2;
        }
    }
    // atoi gives 0 for text that is no number, so "--rows abc" ends up as one row, as does a
    // negative count.
    if (rows < 1) rows = 1;
    // The module's form resources name classes of these layers; they must be known before any loads.
    RegisterGridClasses();
    RegisterRxClasses();
    RegisterKxControlClasses();
    try {
        // A fresh database each run: the demo's state never carries over.
        std::string db =
            (std::filesystem::temp_directory_path() / ("kxweb_demo_" + std::to_string(getpid()) + ".sqlite"))
                .string();
        // The process id keeps servers running side by side apart, but ids are reused, so a file
        // left under the same name is removed first. Removing a file that does not exist is no
        // error.
        std::filesystem::remove(db);
        // Declared before the shell, which is built on a reference to it, so that it is destroyed
        // after the shell.
        auto service = BusinessService::Open(db);
        const char* pw = std::getenv("KXWEB_DEMO_PASSWORD");
        // A variable that is set but empty falls back to the default as well.
        SeedDemoData(*service, pw && *pw ? pw : "demo-pass");

        WebShell shell(options, *service);
        // Set before the handlers are installed, so that a signal arriving right after finds the
        // shell.
        g_shell = &shell;
        std::signal(SIGINT, OnSignal);
        std::signal(SIGTERM, OnSignal);
        // endl flushes, so a program reading this output through a pipe gets the address before
        // Run takes over.
        std::cout << "listening " << shell.Start() << std::endl;

        std::vector<TForm*> forms;
        shell.Run(
            [&](const ServiceSession& op) {
                // Built anew for each call with a session, since the caption and greeting carry
                // that operator's name. The sample forms are made only when a menu item or button
                // asks for them.
                auto* main = Application->CreateForm<TForm>();
                main->SetName("FrmMain");
                main->SetText("估值核算 — " + op.OperatorName);
                main->SetBounds(0, 0, 900, 600);
                auto* menu = new TMainMenu(main);
                menu->SetName("MnuMain");
                TMenuItem* file = MenuItem(main, menu->Items(), "MnuFile", "文件");
                MenuItem(main, file, "MnuSample", "控件示例", [] { SampleForm()->Show(); });
                MenuItem(main, file, "MnuGrid", "大表格", [rows] { GridForm(rows)->Show(); });
                MenuItem(main, file, "MnuListSample", "列表示例", [rows] { ListSampleForm(rows)->Show(); });
                main->SetMenu(menu);
                auto* hello =
                    Make<TLabel>(main, main, "LblHello", 20, 60, 300, 15, "欢迎，" + op.OperatorName);
                auto* btn = Make<TButton>(main, main, "BtnHello", 20, 20, 100, 25, "问候");
                btn->SetOnClick(TNotifyEvent::From([hello](TObject*) { hello->SetText("你好！"); }));
                Make<TButton>(main, main, "BtnSample", 130, 20, 100, 25, "控件示例")
                    ->SetOnClick(TNotifyEvent::From([](TObject*) { SampleForm()->Show(); }));
                Make<TButton>(main, main, "BtnGrid", 240, 20, 100, 25, "大表格")
                    ->SetOnClick(TNotifyEvent::From([rows](TObject*) { GridForm(rows)->Show(); }));
                Make<TButton>(main, main, "BtnListSample", 350, 20, 100, 25, "列表示例")
                    ->SetOnClick(TNotifyEvent::From([rows](TObject*) { ListSampleForm(rows)->Show(); }));
                main->Show();
                std::vector<AccountSetInfo> sets = service->AccountSets(op, "分级基金");
                // Only the first account set found is shown, as its code, a space and its name;
                // with none found the text stays empty.
                shell.SetDesktopInfo(
                    sets.empty() ? String() : std::to_string(sets[0].Code) + " " + sets[0].Name,
                    kxDateToStr(Date()));
            },
            [&](const ServiceSession&) {
                // The next operator starts from a clean screen.
                for (TCustomForm* f : std::vector<TCustomForm*>(Screen->FormList())) {
                    // The loop walks a copy of the form list, because hiding and releasing forms
                    // can change the list itself.
                    f->Hide();
                    // Release, unlike delete, lets a form finish its pending events before it is
                    // freed. Once the sample forms are gone, Existing no longer finds them and
                    // they are built afresh.
                    f->Release();
                }
                // In the VCL, CreateForm makes a form the main form only while there is none, so
                // the old one is cleared for the next operator.
                Application->SetMainForm(nullptr);
            });
        // Cleared while the shell still exists, so a late signal does nothing instead of reaching
        // a destroyed object.
        g_shell = nullptr;
        std::filesystem::remove(db);
    } catch (const std::exception& e) {
        std::cerr << "kxweb_demo: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
