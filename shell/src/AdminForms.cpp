/*
 * Builds the shell's administrative windows: operators and their rights, master data with file
 * import, the change history of a setting, and a to-do list that polls for changes. A list window
 * fetches rowset XML through a named service method, turns it into a recordset and puts that into
 * the data set behind its grid. Edits are made in modal dialogs that stay open until the service
 * accepts them; the list is then read again and the same record looked up by key. List windows are
 * found by component name, so a second request brings up the open one instead of building another.
 * Their handlers run long after the Show function has returned, so they hold a copy of the session
 * and a reference to the service, which has to outlive the windows.
 */
#include "shell/AdminForms.h"

#include <functional>
#include <optional>

#include "base/Csv.h"
#include "base/Numbers.h"
#include "data/ADODataSet.h"
#include "data/DataSource.h"
#include "data/RowsetXml.h"
#include "grid/DBGridEh.h"
#include "kx/RepActions.h"
#include "report/WorkbookReader.h"
#include "vcl/ExtCtrls.h"
#include "vcl/Forms.h"
#include "vcl/Menus.h"
#include "vcl/StdCtrls.h"
#include "xml/XmlTemplate.h"

namespace {

constexpr const char* kPasswordMask = "*";

// Creates a control that the owner frees and the parent displays. Text is set only when given, so
// a control that must be blank for certain has to be cleared by the caller, as the tool panel does
// with its caption. Names are looked up later with FindComponent, so they need to be distinct
// within one owner.
template <class T>
T* Make(TComponent* owner, TWinControl* parent, const String& name, int l, int t, int w, int h,
        const String& text = {}) {
    T* c = new T(owner);
    c->SetName(name);
    c->SetParent(parent);
    c->SetBounds(l, t, w, h);
    if (!text.empty()) c->SetText(text);
    return c;
}

using Attrs = std::vector<std::pair<String, String>>;

// Values are escaped for use in an attribute, but names are written as they come, so callers must
// pass valid XML attribute names. For example {{"l_id", "7"}} gives <Param l_id="7"/>. With cdata
// the element gets a body instead of closing itself, which is how an import carries its whole
// text.
String ParamText(const Attrs& attrs, const String& cdata = {}) {
    String out = "<Param";
    for (const auto& [name, value] : attrs) out += " " + name + "=\"" + XmlEscapeAttr(value) + "\"";
    if (cdata.empty()) return out + "/>";
    return out + "><![CDATA[" + CDataSafe(cdata) + "]]></Param>";
}

// One business call; a failure is shown titled with the operation, and answers nothing.
std::optional<ServiceAnswer> Run(ServiceApi& service, const ServiceSession& session, const char* method,
                                 const String& params, const String& title) {
    ServiceAnswer a = service.Call(session, method, params);
    // Only a negative status is a failure. Zero and positive ones are passed on, since some
    // methods answer a count there: the import reads its number of rows from Status.
    if (a.Status < 0) {
        Application->MessageBox(a.Error, title, MB_ICONERROR);
        return std::nullopt;
    }
    return a;
}

// Throws when the XML cannot be read, so callers may use the result without a null check. Code
// that has to carry on quietly, such as the poll's change mark or the history's detail grid, calls
// ReadRowsetXml itself instead.
RecordsetPtr ResultRows(const ServiceAnswer& a) {
    String error;
    RecordsetPtr rs = ReadRowsetXml(VarToStr(a.Result), &error);
    if (!rs) throw Exception("结果无法读取：" + error);
    return rs;
}

TColumnEh* AddColumn(TDBGridEh* grid, const String& field, const String& title, int width) {
    TColumnEh* c = grid->Columns()->Add();
    c->SetFieldName(field);
    c->Title()->SetCaption(title);
    c->SetWidth(width);
    return c;
}

// A grid on a data set of its own (named name with "Grd" for "Ds"), both owned by the form.
TDBGridEh* DataGrid(TForm* form, TWinControl* parent, const String& name, int l, int t, int w, int h,
                    TADODataSet*& data) {
    // The data set is handed back through the reference parameter and holds no rows yet. Code that
    // may run before the first successful load must therefore check that it is active, as HasRow
    // does.
    data = new TADODataSet(form);
    data->SetName("Ds" + name);
    auto* source = new TDataSource(form);
    source->SetDataSet(data);
    auto* grid = Make<TDBGridEh>(form, parent, "Grd" + name, l, t, w, h);
    grid->SetDataSource(source);
    return grid;
}

// The screen of that name when it is open, brought to the front.
TForm* ShowOpenForm(const String& name) {
    // Looks among the components the application owns, so the name given to a form when it is
    // built is what keeps it to one window. Null tells the caller to build the form.
    auto* open = dynamic_cast<TForm*>(Application->FindComponent(name));
    if (open) open->Show();
    return open;
}

// A dialog with OK and Cancel at the bottom right. OK runs accept, which closes the dialog by
// answering true (a failed save leaves it open with the user's input).
struct TDialog {
    ComponentPtr<TForm> form;
    TButton* ok = nullptr;
    TButton* cancel = nullptr;

    // The buttons are placed from the outer size: a dialog of 400 by 210 has OK at (210, 140) and
    // Cancel at (300, 140). Whoever picks the height must keep the fields above height - 70.
    // Cancel closes through its modal result alone, while OK gets none here, because accept has to
    // decide first.
    TDialog(const String& name, const String& title, int width, int height) : form(new TForm(Application)) {
        form->SetName(name);
        form->SetText(title);
        form->SetBorderStyle(bsDialog);
        form->SetPosition(poScreenCenter);
        form->SetBounds(200, 120, width, height);
        ok = Make<TButton>(form.get(), form.get(), "BtnOK", width - 190, height - 70, 80, 25, "确定");
        ok->SetDefault(true);
        cancel = Make<TButton>(form.get(), form.get(), "BtnCancel", width - 100, height - 70, 80, 25, "取消");
        cancel->SetCancel(true);
        cancel->SetModalResult(mrCancel);
    }
    // The label and the edit share the name with different prefixes, so the name must be unique in
    // the dialog. The label sits 4 pixels lower than the edit to bring the two texts to about the
    // same line.
    TEdit* Field(const String& name, const String& caption, int top, const String& text = {}) {
        Make<TLabel>(form.get(), form.get(), "Lbl" + name, 16, top + 4, 110, 15, caption);
        auto* e = Make<TEdit>(form.get(), form.get(), "Edt" + name, 130, top, 220, 21);
        e->SetText(text);
        return e;
    }
    TEdit* Password(const String& name, const String& caption, int top) {
        TEdit* e = Field(name, caption, top);
        e->SetPasswordChar(kPasswordMask);
        return e;
    }
    // Blocks until the dialog is closed. That is why callers can pass lambdas that capture their
    // local variables by reference: those locals are still alive whenever OK is pressed. A handler
    // kept beyond this call could not do that.
    bool Run(std::function<bool()> accept) {
        TForm* f = form.get();
        ok->SetOnClick(TNotifyEvent::From([f, accept](TObject*) {
            if (accept()) f->SetModalResult(mrOk);
        }));
        return form->ShowModal() == mrOk;
    }
};

// The dialogs call this before the service, so a mismatch is reported without a request and leaves
// the dialog open with what was typed.
bool SamePasswords(TEdit* a, TEdit* b) {
    if (a->Text() == b->Text()) return true;
    Application->MessageBox("两次输入的密码不一致", "提示", MB_ICONWARNING);
    return false;
}

// A list screen: buttons along the top, a grid over a recordset from one list method.
struct TListScreen {
    // These pointers belong to the form. The struct itself is allocated by the Show functions and
    // deleted in the form's OnDestroy, so it lives as long as the window and handlers can capture
    // its address. It must not be copied or moved after handlers are attached.
    TForm* form = nullptr;
    TPanel* tools = nullptr;
    TADODataSet* data = nullptr;
    TDBGridEh* grid = nullptr;
    // Left edge of the next button on the tool panel. Buttons are 84 wide in steps of 90, so they
    // start at 8, 98, 188 and so on. A screen that puts something else at the left raises this
    // before adding its first button.
    int nextButton = 8;

    TListScreen(const String& name, const String& title) {
        form = Application->CreateForm<TForm>();
        form->SetName(name);
        form->SetText(title);
        form->SetBounds(60, 50, 820, 500);
        tools = Make<TPanel>(form, form, "PnlTools", 0, 0, 820, 36);
        tools->SetAlign(alTop);
        tools->SetCaption("");
        grid = DataGrid(form, form, "List", 0, 36, 820, 440, data);
        grid->SetAlign(alClient);
        grid->SetReadOnly(true);
        // Rows are selected whole and cells cannot be typed into, because changes go through
        // dialogs and the service and not through the grid's data set.
        grid->SetOptions((grid->Options() | dgRowSelect) & ~dgEditing);
    }
    TButton* Button(const String& name, const String& caption, std::function<void()> onClick) {
        auto* b = Make<TButton>(form, tools, name, nextButton, 6, 84, 25, caption);
        nextButton += 90;
        b->SetOnClick(TNotifyEvent::From([onClick](TObject*) { onClick(); }));
        return b;
    }
    TColumnEh* Column(const String& field, const String& title, int width) {
        return AddColumn(grid, field, title, width);
    }
    // A 0/1 field shown as the texts for 1 and 0.
    void FlagColumn(const String& field, const String& title, const String& on, const String& off) {
        // KeyList and PickList are matched by position: the first key shows the first text, the
        // second key the second. Each pair has to be added together and in the same order.
        TColumnEh* c = Column(field, title, 70);
        c->KeyList()->Add("1");
        c->PickList()->Add(on);
        c->KeyList()->Add("0");
        c->PickList()->Add(off);
    }
    // Shows the rows, staying on the record whose key fields (";" between them) have the values when
    // it is still there.
    void Show(RecordsetPtr rows, const String& keyFields, const std::vector<Variant>& keys) {
        // The new rows go in first, since Locate has to search them and not the old ones. With no
        // keys the data set stays where loading left it. One key is passed as a plain value,
        // several as a variant array in the order of the field names: for "a;b" the array holds
        // the value of a at 0 and that of b at 1.
        data->SetRecordset(std::move(rows));
        if (keys.size() == 1 && data->FindField(keyFields)) {
            data->Locate(keyFields, keys[0]);
        } else if (keys.size() > 1) {
            Variant values = VarArrayCreate(0, static_cast<int>(keys.size()) - 1);
            for (std::size_t i = 0; i < keys.size(); ++i) values[static_cast<int>(i)] = keys[i];
            data->Locate(keyFields, values);
        }
    }
    void Show(RecordsetPtr rows, const String& keyField, const Variant& key) {
        // An empty or null key means there is nothing to return to and becomes an empty list, so
        // no search is made. Callers use Variant() for that, for instance on the first load.
        Show(std::move(rows), keyField,
             key.IsEmpty() || key.IsNull() ? std::vector<Variant>{} : std::vector{key});
    }
    // A double click on a row presses the button of that name.
    void DoubleClickPresses(const String& button) {
        // The button is looked up at the time of the double click, so this may be called before
        // the button exists. Going through Click keeps one handler for both ways, along with the
        // checks it makes.
        grid->SetOnDblClick(TNotifyEvent::From([this, button](TObject*) {
            if (auto* b = dynamic_cast<TButton*>(form->FindComponent(button))) b->Click();
        }));
    }
    // The order matters: after a failed first load the data set is not active, and that has to be
    // known before asking whether it is empty. Call this before Value or Text, which read the
    // current row without checking.
    bool HasRow() const { return data->Active() && !data->IsEmpty(); }
    Variant Value(const String& field) const { return data->FieldByName(field)->Value(); }
    String Text(const String& field) const { return data->FieldByName(field)->AsString(); }
};

// ---------------------------------------------------------------------------------------------------------
// Operators

constexpr const char* kOperatorTitle = "操作员管理";

// Add (id 0) or edit an operator; true when saved.
bool EditOperator(ServiceApi& service, const ServiceSession& session, std::int64_t id, const String& code,
                  const String& name, bool admin) {
    // Id 0 stands for a new operator, which fits the list's current(), where 0 means no row. The
    // code can be typed only when adding. An edit sends the id, the name and the administrator
    // flag, but neither the code nor a password, so those two stay out of it.
    const bool add = id == 0;
    TDialog d("FrmOperatorEdit", add ? "新增操作员" : "修改操作员", 400, add ? 280 : 210);
    TEdit* edtCode = d.Field("Code", "操作员代码", 16, code);
    edtCode->SetMaxLength(20);
    edtCode->SetReadOnly(!add);
    TEdit* edtName = d.Field("Name", "姓名", 46, name);
    edtName->SetMaxLength(50);
    auto* chkAdmin = Make<TCheckBox>(d.form.get(), d.form.get(), "ChkAdmin", 130, 76, 200, 19, "系统管理员");
    chkAdmin->SetChecked(admin);
    TEdit* edtPassword = nullptr;
    TEdit* edtPassword2 = nullptr;
    if (add) {
        edtPassword = d.Password("Password", "密码", 106);
        edtPassword2 = d.Password("Password2", "确认密码", 136);
        Make<TLabel>(d.form.get(), d.form.get(), "LblPasswordRule", 130, 162, 240, 15,
                     "密码至少" + IntToStr(kMinPasswordLength) + "个字符");
    }
    // The code is read-only when editing, so the first box that can be typed in is the name.
    d.form->SetActiveControl(add ? edtCode : edtName);
    return d.Run([&]() {
        if (add) {
            if (!SamePasswords(edtPassword, edtPassword2)) return false;
            return Run(service, session, "Add_Operator_Item",
                       ParamText({{"vc_code", edtCode->Text()},
                                  {"vc_name", edtName->Text()},
                                  {"l_admin", chkAdmin->Checked() ? "1" : "0"},
                                  {"password", edtPassword->Text()}}),
                       "新增操作员")
                .has_value();
        }
        return Run(service, session, "Edit_Operator_Item",
                   ParamText({{"l_id", IntToStr(id)},
                              {"vc_name", edtName->Text()},
                              {"l_admin", chkAdmin->Checked() ? "1" : "0"}}),
                   "修改操作员")
            .has_value();
    });
}

void ResetPassword(ServiceApi& service, const ServiceSession& session, std::int64_t id, const String& who) {
    TDialog d("FrmResetPassword", "重置密码 — " + who, 400, 180);
    TEdit* a = d.Password("Password", "新密码", 16);
    TEdit* b = d.Password("Password2", "确认新密码", 46);
    d.form->SetActiveControl(a);
    // The confirmation appears only after the dialog has closed with a successful call; Cancel
    // ends without a message. The operator is named by id in the request, and who serves only for
    // the texts.
    if (d.Run([&]() {
            return SamePasswords(a, b) &&
                   Run(service, session, "Reset_Operator_Password",
                       ParamText({{"l_id", IntToStr(id)}, {"password", a->Text()}}), "重置密码")
                       .has_value();
        }))
        Application->MessageBox("已重置" + who + "的密码", "提示", MB_ICONINFORMATION);
}

// A grid of check boxes: clicking a check cell (or Space on it) flips its 0/1 field. Flipping a right
// on also turns on "use" where the rows have it; turning "use" off clears the rights.
void MakeCheckGrid(TDBGridEh* grid, TADODataSet* data) {
    // Row selection is turned off so that a single cell can be current, which the Space key needs
    // to know its column. The indicator column goes as well, and the mouse handler uses the cell's
    // X directly as a column index.
    grid->SetOptions((grid->Options() & ~(dgEditing | dgIndicator | dgRowSelect)) | dgAlwaysShowSelection);
    // Changes only the local data set; nothing reaches the service until the dialog is saved. It
    // works on the current row, and ignores columns without check boxes and grids without rows, so
    // both handlers can call it unconditionally.
    auto flip = [grid, data](TColumnEh* column) {
        if (!column || !column->Checkboxes() || !data->Active() || data->IsEmpty()) return;
        TField* f = data->FieldByName(column->FieldName());
        // This is the new state, not the old one: a field at 0 gives on = true and is set to 1.
        const bool on = f->AsInteger() == 0;
        f->SetAsInteger(on ? 1 : 0);
        // The functions grid has no l_use field, so use is null there and neither rule applies. In
        // the books grid, flipping l_edit on in a row of zeros leaves l_use and l_edit at 1;
        // flipping l_use off then clears all three rights. Taking the last right away leaves l_use
        // on, which is how an account set is granted for viewing only.
        TField* use = data->FindField("l_use");
        if (use && f != use && on) use->SetAsInteger(1);
        if (use && f == use && !on)
            for (const char* right : {"l_edit", "l_delete", "l_verify"})
                data->FieldByName(right)->SetAsInteger(0);
        grid->Invalidate();
    };
    grid->SetOnMouseDown(
        TMouseEvent::From([grid, flip](TObject*, TMouseButton button, TShiftState, int x, int y) {
            if (button != TMouseButton::mbLeft) return;
            TGridCoord cell = grid->MouseCoord(x, y);
            // Row 0 is the title row, so clicks there change nothing. Y is used only for this
            // test; the row that gets flipped is the data set's current one.
            if (cell.Y < 1 || cell.X < 0 || cell.X >= grid->Columns()->Count()) return;
            flip(grid->Columns()->Items(cell.X));
        }));
    grid->SetOnKeyDown(TKeyEvent::From([grid, flip](TObject*, Word& key, TShiftState) {
        if (key != ' ') return;
        int i = grid->SelectedIndex();
        if (i >= 0 && i < grid->Columns()->Count()) flip(grid->Columns()->Items(i));
        // Marks the key as handled, so that the grid does not act on the Space as well.
        key = 0;
    }));
}

TColumnEh* CheckColumn(TDBGridEh* grid, const char* field, const char* title) {
    TColumnEh* c = AddColumn(grid, field, title, 56);
    c->Title()->SetAlignment(taCenter);
    c->SetCheckboxes(true);
    // The order of the keys gives the states: the first is the checked value, the second the
    // unchecked one. These are the same 1 and 0 that flipping a cell writes.
    c->KeyList()->Add("1");
    c->KeyList()->Add("0");
    return c;
}

// "key:mask,..." of the rows; rows without use are left out when the rows carry a use field.
String GrantText(TADODataSet* data, const char* keyField) {
    String out;
    TField* use = data->FindField("l_use");
    // Starts from the first row because the user may have left the cursor anywhere. The rights are
    // combined into one number per row, so a row 101 with edit and verify set gives "101:"
    // followed by RightEdit | RightVerify, and further rows follow after a comma.
    data->First();
    while (!data->Eof()) {
        const int mask = (data->FieldByName("l_edit")->AsInteger() ? RightEdit : 0) |
                         (data->FieldByName("l_delete")->AsInteger() ? RightDelete : 0) |
                         (data->FieldByName("l_verify")->AsInteger() ? RightVerify : 0);
        // A row in use without rights is still listed, with mask 0, because seeing the account set
        // is itself a grant. A row with any right is listed even if its use field is 0. Without a
        // use field all rows are listed, those with mask 0 included.
        if (!use || use->AsInteger() || mask) {
            out += (out.empty() ? "" : ",") + data->FieldByName(keyField)->AsString() + ":" + IntToStr(mask);
        }
        data->Next();
    }
    return out;
}

// A grid of check boxes for the rights of each row (its use first when use), after the rows' own columns.
TDBGridEh* RightsGrid(TForm* f, const String& name, int top, int height, TADODataSet*& data,
                      std::initializer_list<std::tuple<const char*, const char*, int>> columns, bool use,
                      RecordsetPtr rows) {
    // The rows must carry l_edit, l_delete and l_verify, and l_use as well when use is true,
    // because the check columns and GrantText refer to them by name. The descriptive columns have
    // no check boxes, so clicks on them do nothing.
    TDBGridEh* grid = DataGrid(f, f, name, 12, top, 610, height, data);
    for (auto [field, title, width] : columns) AddColumn(grid, field, title, width);
    if (use) CheckColumn(grid, "l_use", "使用");
    CheckColumn(grid, "l_edit", "修改");
    CheckColumn(grid, "l_delete", "删除");
    CheckColumn(grid, "l_verify", "复核");
    MakeCheckGrid(grid, data);
    data->SetRecordset(std::move(rows));
    return grid;
}

void EditRights(ServiceApi& service, const ServiceSession& session, std::int64_t id, const String& who) {
    // Both sets of rights are read before the dialog is built. If either is refused the user sees
    // that message and no half-filled dialog, which could otherwise be saved as if the absent part
    // were empty.
    auto books =
        Run(service, session, "Get_Operator_Rights", ParamText({{"l_id", IntToStr(id)}}), "操作员权限");
    if (!books) return;
    auto functions =
        Run(service, session, "Get_Function_Rights", ParamText({{"l_id", IntToStr(id)}}), "操作员权限");
    if (!functions) return;
    TDialog d("FrmOperatorRights", "操作员权限 — " + who, 640, 520);
    TForm* f = d.form.get();
    Make<TLabel>(f, f, "LblBooks", 12, 10, 400, 15, "账套权限（勾选“使用”后该操作员才能看到这个账套）");
    TADODataSet* booksData = nullptr;
    TDBGridEh* booksGrid =
        RightsGrid(f, "Books", 30, 250, booksData,
                   {{"l_ztbh", "账套编号", 80}, {"vc_name", "账套名称", 200}, {"vc_type", "账套类型", 100}},
                   true, ResultRows(*books));

    Make<TLabel>(f, f, "LblFunctions", 12, 290, 400, 15, "功能权限");
    TADODataSet* funcData = nullptr;
    // This grid ends at 310 + 120 = 430, just above the buttons at 520 - 70 = 450. Changing one of
    // the heights means checking the others.
    RightsGrid(f, "Functions", 310, 120, funcData, {{"vc_func", "功能", 380}}, false, ResultRows(*functions));
    d.ok->SetText("保存");
    d.form->SetActiveControl(booksGrid);
    // Both grant lists go in one request, read from the data sets at the moment of saving. The
    // result is not needed: the operator list shows no rights, so there is nothing to reload.
    d.Run([&]() {
        return Run(service, session, "Set_Operator_Rights",
                   ParamText({{"l_id", IntToStr(id)},
                              {"Rights", GrantText(booksData, "l_ztbh")},
                              {"Functions", GrantText(funcData, "vc_func")}}),
                   "保存操作员权限")
            .has_value();
    });
}

}  // namespace

TForm* ShowOperatorsForm(ServiceApi& service, const ServiceSession& session) {
    if (TForm* open = ShowOpenForm("FrmOperators")) return open;
    auto* screen = new TListScreen("FrmOperators", kOperatorTitle);
    screen->form->SetOnDestroy(TNotifyEvent::From([screen](TObject*) { delete screen; }));
    TListScreen& s = *screen;
    s.Column("vc_code", "操作员代码", 120);
    s.Column("vc_name", "姓名", 160);
    s.FlagColumn("l_admin", "系统管理员", "是", "");
    s.FlagColumn("l_disabled", "状态", "已停用", "启用");
    // A failed call leaves the rows already shown in place, since the data set is replaced only
    // when an answer came. The key is the operator to stand on afterwards; an empty one asks for
    // no search.
    auto reload = [&service, session, screen](const Variant& key) {
        if (auto a = Run(service, session, "Get_Operator_List", "", kOperatorTitle))
            screen->Show(ResultRows(*a), "l_id", key);
    };
    // Answers 0 when there is no row, so the handlers can test the id alone to know whether there
    // is something to act on.
    auto current = [screen]() -> std::int64_t {
        return screen->HasRow() ? screen->Value("l_id").AsInt64() : 0;
    };
    s.Button("BtnAdd", "新增", [&service, session, reload] {
        if (EditOperator(service, session, 0, {}, {}, false)) reload(Variant());
    });
    s.Button("BtnEdit", "修改", [&service, session, screen, reload, current] {
        if (std::int64_t id = current()) {
            if (EditOperator(service, session, id, screen->Text("vc_code"), screen->Text("vc_name"),
                             screen->Value("l_admin").AsInteger() != 0))
                reload(Variant(id));
        }
    });
    s.Button("BtnDisable", "停用/启用", [&service, session, screen, reload, current] {
        std::int64_t id = current();
        if (!id) return;
        // The new state is the opposite of the one in the list, which may be older than the
        // database. The request therefore names the wanted state and does not ask for a toggle.
        // The name is copied for the question.
        const bool disable = screen->Value("l_disabled").AsInteger() == 0;
        const String who = screen->Text("vc_name");
        // The second button, Cancel, is the default, so pressing Enter without reading changes
        // nothing.
        if (Application->MessageBox((disable ? "停用操作员“" : "启用操作员“") + who + "”吗？", "提示",
                                    MB_OKCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2) != IDOK)
            return;
        if (Run(service, session, "Disable_Operator_Item",
                ParamText({{"l_id", IntToStr(id)}, {"l_disabled", disable ? "1" : "0"}}), kOperatorTitle))
            reload(Variant(id));
    });
    s.Button("BtnResetPassword", "重置密码", [&service, session, screen, current] {
        if (std::int64_t id = current()) ResetPassword(service, session, id, screen->Text("vc_name"));
    });
    s.Button("BtnRights", "权限", [&service, session, screen, current] {
        if (std::int64_t id = current()) EditRights(service, session, id, screen->Text("vc_name"));
    });
    s.Button("BtnRefresh", "刷新", [reload, current] { reload(Variant(current())); });
    s.DoubleClickPresses("BtnEdit");
    // Loads before showing, so the window appears with its rows. If the load fails, the window
    // still opens with an empty list and can be refreshed.
    reload(Variant());
    s.form->Show();
    return s.form;
}

void ShowChangePasswordDialog(ServiceApi& service, const ServiceSession& session) {
    TDialog d("FrmChangePassword", "修改密码 — " + session.OperatorName, 400, 220);
    TEdit* old = d.Password("OldPassword", "原密码", 16);
    TEdit* a = d.Password("Password", "新密码", 46);
    TEdit* b = d.Password("Password2", "确认新密码", 76);
    Make<TLabel>(d.form.get(), d.form.get(), "LblPasswordRule", 130, 102, 240, 15,
                 "密码至少" + IntToStr(kMinPasswordLength) + "个字符");
    d.form->SetActiveControl(old);
    // The request carries no operator id: whose password changes follows from the session. The old
    // password goes along with the new one, and a refusal keeps the dialog open with the boxes as
    // they were.
    if (d.Run([&]() {
            return SamePasswords(a, b) &&
                   Run(service, session, "Change_Own_Password",
                       ParamText({{"old", old->Text()}, {"password", a->Text()}}), "修改密码")
                       .has_value();
        }))
        Application->MessageBox("密码已修改", "提示", MB_ICONINFORMATION);
}

// ---------------------------------------------------------------------------------------------------------
// Master data

namespace {

const MasterTableInfo* FindTable(const String& object) {
    // The result points into the list itself. ShowMasterDataForm keeps it for as long as its
    // window lives, so MasterDataTables() must return a list that lasts and does not move its
    // elements.
    for (const MasterTableInfo& t : MasterDataTables())
        if (t.Object == object) return &t;
    return nullptr;
}

Attrs KeyAttrs(const MasterTableInfo& t, const TListScreen& s) {
    Attrs out;
    // Reads the current row, so the caller must have checked HasRow. Only key fields are taken, in
    // the table's order, which is enough to name the row to the service.
    for (const MasterFieldInfo& f : t.Fields)
        if (f.Key) out.emplace_back(f.Name, s.Text(f.Name));
    return out;
}

// Texts longer than this are edited in a memo that wraps them (the formula statements, the parameters'
// contents): a one-line edit shows a few dozen characters of them at a time.
constexpr int kMemoLength = 500;

// Add (no row; preset gives values to start from) or edit the current row; true when saved. A field
// with choices is a drop-down of them that takes other texts too.
bool EditMasterRow(ServiceApi& service, const ServiceSession& session, const MasterTableInfo& t,
                   const TListScreen* row, const Attrs& preset = {}) {
    const bool add = row == nullptr;
    bool memos = false;
    // One long field makes the whole dialog wider. The height is added up before the controls are
    // made, because the dialog places its buttons from it: three short fields and one memo give
    // 120 + 3 * 30 + 80 = 290. The steps of 30 and 80 must stay equal to how far top moves in the
    // loop below.
    for (const MasterFieldInfo& f : t.Fields) memos = memos || f.MaxLength > kMemoLength;
    const int width = memos ? 600 : 400;
    int height = 120;
    for (const MasterFieldInfo& f : t.Fields) height += f.MaxLength > kMemoLength ? 80 : 30;
    TDialog d("FrmMasterEdit", (add ? "新增" : "修改") + t.Caption, width, height);
    TForm* form = d.form.get();
    std::vector<TWinControl*> editors;
    int top = 16;
    for (const MasterFieldInfo& f : t.Fields) {
        String text = add ? String() : row->Text(f.Name);
        // Preset values count only when adding; an edit always starts from the row's own texts. A
        // preset name that the table does not have is passed over, so callers need not check the
        // table first.
        for (const auto& [name, value] : preset)
            if (add && name == f.Name) text = value;
        // Required affects only this caption. The texts are sent as typed, so an empty required
        // field is up to the service, whose refusal keeps the dialog open.
        const String caption = f.Caption + (f.Required ? "" : "（可空）");
        TWinControl* editor = nullptr;
        // Length is tested before choices, so a long field gets a memo even if it also has
        // choices. In the 600 wide dialog the memo is 450 wide. It takes 50 + 30 = 80 pixels of
        // height with the step shared by all kinds of editor.
        if (f.MaxLength > kMemoLength) {
            Make<TLabel>(form, form, "Lbl" + f.Name, 16, top + 4, 110, 15, caption);
            auto* memo = Make<TMemo>(form, form, "Mem" + f.Name, 130, top, width - 150, 71);
            memo->SetWordWrap(true);
            // Enter then goes to the dialog's default button, as it does from the one-line edits,
            // and does not put a line break into the text.
            memo->SetWantReturns(false);
            memo->SetScrollBars(ssVertical);
            memo->SetMaxLength(f.MaxLength);
            memo->SetText(text);
            editor = memo;
            top += 50;
        } else if (!f.Choices.empty()) {
            Make<TLabel>(form, form, "Lbl" + f.Name, 16, top + 4, 110, 15, caption);
            auto* combo = Make<TComboBox>(form, form, "Cb" + f.Name, 130, top, 220, 21);
            for (const String& choice : f.Choices) combo->Items()->Add(choice);
            // A stored text that is not among the choices is added to the list, so that editing
            // another field of the row does not lose it and the user can pick it again.
            if (!text.empty() && combo->Items()->IndexOf(text) < 0) combo->Items()->Add(text);
            combo->SetText(text);
            editor = combo;
        } else {
            TEdit* e = d.Field(f.Name, caption, top, text);
            if (f.MaxLength > 0) e->SetMaxLength(f.MaxLength);
            // The key tells the service which row is meant, so it is open for typing only while
            // the row is being added.
            e->SetReadOnly(!add && f.Key);
            editor = e;
        }
        // Exactly one editor is added per field, in field order. The loops below pair editors[i]
        // with t.Fields[i] and would send texts under the wrong names if a field were skipped
        // here.
        editors.push_back(editor);
        top += 30;
    }
    for (std::size_t i = 0; i < editors.size(); ++i)
        if (add || !t.Fields[i].Key) {
            d.form->SetActiveControl(editors[i]);
            break;
        }
    // The service's method names are built from the table's object name: for an object Abc these
    // are Add_Abc_Item and Edit_Abc_Item. The list, disable and import methods follow the same
    // pattern, so a new table needs them all under its name.
    const String method = (add ? "Add_" : "Edit_") + t.Object + "_Item";
    return d.Run([&]() {
        Attrs attrs;
        for (std::size_t i = 0; i < editors.size(); ++i)
            attrs.emplace_back(t.Fields[i].Name, editors[i]->Text());
        return Run(service, session, method.c_str(), ParamText(attrs), d.form->Text()).has_value();
    });
}

// 2 << 20 is 2,097,152 bytes, that is 2 MB. The file button is given this limit, so it applies to
// the file as chosen and not to the text made from it.
constexpr std::int64_t kMaxImportFileBytes = 2 << 20;

// The text an import reads from a chosen file: a workbook's first sheet as CSV lines (line n is the
// sheet's row n, so that messages name the sheet's rows), else the file's text in UTF-8 or GBK.
String ImportFileText(const String& name, const std::string& bytes) {
    // An xlsx workbook is a zip archive, so its content decides and not the file's extension. This
    // has to come before the text decoding, which would otherwise be given binary data.
    if (IsZipArchive(bytes)) {
        String out;
        int line = 1;
        for (const TSheetRow& row : ReadFirstSheet(bytes)) {
            for (; line < row.Number; ++line) out += "\r\n";
            out += CsvLine(row.Cells);
            ++line;
        }
        return out;
    }
    // Old xls workbooks are recognised by their first bytes and refused with advice on what to
    // save them as, which helps the user more than a decoding error would.
    if (bytes.starts_with("\xD0\xCF\x11\xE0"))
        throw Exception("“" + name +
                        "”是旧版的xls工作簿，不能直接读取：请在电子表格中另存为xlsx或CSV文件后再导入");
    try {
        return DecodeTextFile(bytes);
    } catch (const ECsvError& e) {
        throw Exception("“" + name + "”" + e.Message());
    }
}

// A chosen file's first lines, which the import dialog shows of it.
constexpr std::size_t kImportPreviewLines = 20;
constexpr std::size_t kImportPreviewBytes = 8 << 10;

// "12 KB", rounded up.
String KiloBytes(std::int64_t bytes) {
    // Adding 1023 before the division rounds up: 1 byte and 1024 bytes both give 1 KB, 1025 bytes
    // give 2 KB, and an empty file gives 0 KB.
    return IntToStr((bytes + 1023) / 1024) + " KB";
}

// The rows of a chosen file (CSV, tab separated text or an xlsx workbook), or of a file's text or cells
// copied from a spreadsheet pasted in, with their title row, previewed with what each row would do or
// why it cannot, then imported whole or not at all. True when imported. A chosen file's text stays
// with the dialog: the memo shows its first lines, read-only, so that a redraw does not carry the whole
// file to the browser; "清除文件" goes back to pasting.
bool ImportMasterRows(ServiceApi& service, const ServiceSession& session, const MasterTableInfo& t) {
    TDialog d("FrmMasterImport", "导入" + t.Caption, 760, 560);
    TForm* f = d.form.get();
    String columns;
    for (const MasterFieldInfo& field : t.Fields) columns += (columns.empty() ? "" : "、") + field.Caption;
    Make<TLabel>(f, f, "LblImportHint", 12, 8, 730, 15,
                 "选择CSV、文本或xlsx文件，或把文件内容、从电子表格复制的单元格粘贴到下面，第一行为表头；"
                 "已有的行按键修改，其余新增。");
    Make<TLabel>(f, f, "LblImportColumns", 12, 26, 730, 15,
                 "表头：" + columns + "。有一行不正确就什么都不导入。");
    auto* text = Make<TMemo>(f, f, "MemImport", 12, 44, 730, 132);
    auto* about = Make<TLabel>(f, f, "LblFile", 12, 180, 730, 15, "");
    auto* chooser = Make<TFileButton>(f, f, "BtnChooseFile", 12, 200, 90, 25, "选择文件...");
    chooser->SetAccept(".csv,.txt,.tsv,.xlsx");
    chooser->SetMaxBytes(kMaxImportFileBytes);
    auto* clear = Make<TButton>(f, f, "BtnClearFile", 108, 200, 70, 25, "清除文件");
    clear->SetEnabled(false);
    auto* preview = Make<TButton>(f, f, "BtnPreview", 184, 200, 70, 25, "预览");
    auto* summary = Make<TLabel>(f, f, "LblPreview", 264, 205, 480, 15, "");
    TADODataSet* data = nullptr;
    TDBGridEh* grid = DataGrid(f, f, "Preview", 12, 232, 730, 250, data);
    grid->SetReadOnly(true);
    AddColumn(grid, "l_row", "行", 40);
    AddColumn(grid, "vc_action", "处理", 50);
    AddColumn(grid, "vc_message", "说明", 220);
    for (const MasterFieldInfo& field : t.Fields) AddColumn(grid, field.Name, field.Caption, 100);
    // The preview and the import call the same method with the same kind of text. Check 1 asks for
    // the rows with what would happen to each, Check 0 carries it out and answers the number of
    // rows in Status.
    const String method = "Import_" + t.Object + "_List";
    struct ChosenFile {
        String name, text;
    };
    std::optional<ChosenFile> file;  // while the memo shows the chosen file's first lines
    // With a chosen file the memo holds only its beginning, so the whole text must come from file.
    // Reading the memo in that case would import just the first lines.
    auto source = [&]() { return file ? file->text : text->Text(); };
    auto runPreview = [&]() {
        const String named = file ? "“" + file->name + "”" : String();
        auto a = Run(service, session, method.c_str(), ParamText({{"Check", "1"}}, source()), d.form->Text());
        // Removes the old rows and verdict when the preview fails, so that they are not taken for
        // the result of the text now in the dialog. A chosen file's name stays visible.
        if (!a) {
            summary->SetText(named);
            data->Close();
            return;
        }
        RecordsetPtr rows = ResultRows(*a);
        // Adds 1 for each row whose action is the error mark. The loop leaves the recordset at its
        // end, so it is moved back to the first row before the grid gets it. With 12 rows and 2
        // errors the summary reads 共12行，其中2行有错误，请改正后再导入.
        int bad = 0;
        for (rows->MoveFirst(); !rows->Eof(); rows->MoveNext())
            bad += VarToStr(rows->Value("vc_action")) == "错误";
        rows->MoveFirst();
        summary->SetText(
            named + "共" + IntToStr(rows->RecordCount()) + "行" +
            (bad ? "，其中" + IntToStr(bad) + "行有错误，请改正后再导入" : String("，可以导入")));
        data->SetRecordset(rows);
    };
    preview->SetOnClick(TNotifyEvent::From([&](TObject*) { runPreview(); }));
    chooser->SetOnChoose(TFileChosenEvent::From([&](TObject*, const String& name, const std::string& bytes) {
        // Reading the file can throw, for an old xls or an undecodable text. It is done before
        // anything in the dialog changes, so the previous file or pasted text then stays as it
        // was.
        String whole = ImportFileText(name, bytes);
        const String head = TextHead(whole, kImportPreviewLines, kImportPreviewBytes);
        about->SetText("文件“" + name + "”（" + KiloBytes(static_cast<std::int64_t>(bytes.size())) + "）" +
                       (head.size() < whole.size() ? "，上面是它的开头" : String()) +
                       "；要粘贴文本请先清除文件");
        // The order matters here: the head and the comparison of sizes above still need whole,
        // which is moved away now, and the preview below takes its text from file.
        file = ChosenFile{name, std::move(whole)};
        text->SetText(head);
        text->SetReadOnly(true);
        clear->SetEnabled(true);
        runPreview();
    }));
    clear->SetOnClick(TNotifyEvent::From([&](TObject*) {
        // Dropping the file first makes the memo the source again. The memo is emptied too, since
        // it holds only the beginning of the file, and that would otherwise pass for pasted text.
        file.reset();
        text->SetReadOnly(false);
        text->SetText("");
        about->SetText("");
        summary->SetText("");
        data->Close();
        clear->SetEnabled(false);
        d.form->SetActiveControl(text);
    }));
    d.ok->SetText("导入");
    d.form->SetActiveControl(text);
    return d.Run([&]() {
        // The text is taken anew when OK is pressed, so edits made in the memo after the last
        // preview are included. A preview beforehand is not needed. When the call fails, false
        // keeps the dialog open for corrections.
        auto a = Run(service, session, method.c_str(), ParamText({{"Check", "0"}}, source()), d.form->Text());
        if (!a) return false;
        Application->MessageBox("已导入" + IntToStr(a->Status) + "行" + t.Caption, "提示",
                                MB_ICONINFORMATION);
        return true;
    });
}

}  // namespace

TForm* ShowMasterDataForm(ServiceApi& service, const ServiceSession& session, const String& object) {
    // An unknown object throws before any window is looked up or built. The form's name contains
    // the object, so each table has a window of its own.
    const MasterTableInfo* table = FindTable(object);
    if (!table) throw Exception("没有名为" + object + "的基础数据");
    const String formName = "FrmMaster" + object;
    if (TForm* open = ShowOpenForm(formName)) return open;
    const MasterTableInfo& t = *table;
    auto* screen = new TListScreen(formName, t.Caption);
    screen->form->SetOnDestroy(TNotifyEvent::From([screen](TObject*) { delete screen; }));
    TListScreen& s = *screen;
    // The width follows the field's length, kept between 100 and 240: a MaxLength of 10 gives 60
    // and so 100, 30 gives 180, and 50 gives 300 and so 240. Integer fields are always 90.
    for (const MasterFieldInfo& f : t.Fields)
        s.Column(f.Name, f.Caption, f.Integer ? 90 : std::min(240, std::max(100, f.MaxLength * 6)));
    s.FlagColumn("l_disabled", "状态", "已停用", "启用");
    // Rows of an account set: the list shows the account set chosen first ("(全部)" every one).
    TComboBox* books = nullptr;
    // The code of the account set being shown, empty for all of them. It is shared because the
    // handlers are copied and outlive this function. Keeping it apart from the combo box lets the
    // choice survive when the box is refilled.
    auto bookShown = std::make_shared<String>();
    if (t.PerAccountSet) {
        Make<TLabel>(s.form, s.tools, "LblAccountSet", 8, 11, 30, 15, "账套");
        books = Make<TComboBox>(s.form, s.tools, "CbAccountSet", 40, 7, 190, 21);
        books->SetStyle(csDropDownList);
        // The combo box ends at 40 + 190 = 230, so the buttons start right of it.
        s.nextButton = 240;
    }
    // Filters the rows already loaded, without asking the service. Entries read "code name" and
    // the code is the part before the first space: "101 Abc" gives 101 and the filter "l_ztbh =
    // 101". Index 0, the entry for all, and -1, no choice, both give an empty code and switch the
    // filter off.
    auto showBook = [screen, books, bookShown]() {
        if (!books) return;
        const int i = books->ItemIndex();
        *bookShown =
            i > 0 ? books->Items()->Strings(i).substr(0, books->Items()->Strings(i).find(' ')) : String();
        screen->data->SetFilter(bookShown->empty() ? String() : "l_ztbh = " + *bookShown);
        screen->data->SetFiltered(!bookShown->empty());
    };
    if (books) books->SetOnChange(TNotifyEvent::From([showBook](TObject*) { showBook(); }));
    const String title = t.Caption;
    const String list = "Get_" + t.Object + "_List";
    auto reload = [&service, session, screen, list, title, &t, books, bookShown, showBook]() {
        if (books) {
            // The account sets are read again on each reload, so new ones turn up in the box. If
            // that fails, the reload stops here with the box and the rows untouched.
            auto a = Run(service, session, "Get_AccountSet_List", "", title);
            if (!a) return;
            books->Items()->Clear();
            books->Items()->Add("(全部)");
            int shown = 0;
            RecordsetPtr rows = ResultRows(*a);
            for (rows->MoveFirst(); !rows->Eof(); rows->MoveNext()) {
                const String code = VarToStr(rows->Value("l_ztbh"));
                // The count before adding is the index this entry is about to get. If the account
                // set shown before is no longer in the list, shown stays 0 and the window falls
                // back to all of them.
                if (code == *bookShown) shown = books->Items()->Count();
                books->Items()->Add(code + " " + VarToStr(rows->Value("vc_name")));
            }
            books->SetItemIndex(shown);
        }
        // The current row's key fields, found again after the reload.
        String keyFields;
        std::vector<Variant> keys;
        // The key values must be copied now, because Show replaces the rows they are read from.
        // Names and values are collected in the same order, as Locate pairs them by position.
        if (screen->HasRow())
            for (const MasterFieldInfo& f : t.Fields)
                if (f.Key) {
                    keyFields += (keyFields.empty() ? "" : ";") + f.Name;
                    keys.push_back(screen->Value(f.Name));
                }
        if (auto a = Run(service, session, list.c_str(), "", title)) {
            screen->Show(ResultRows(*a), keyFields, keys);
            // The box was refilled and its index set by code, so the filter is brought in line
            // with it here and does not wait for an OnChange.
            showBook();
        }
    };
    s.Button("BtnAdd", "新增", [&service, session, &t, reload, bookShown] {
        // With one account set shown, a new row starts with its code, so the row also appears in
        // the filtered list after saving. The user can still change it.
        const Attrs preset = bookShown->empty() ? Attrs{} : Attrs{{"l_ztbh", *bookShown}};
        if (EditMasterRow(service, session, t, nullptr, preset)) reload();
    });
    s.Button("BtnEdit", "修改", [&service, session, &t, screen, reload] {
        if (screen->HasRow() && EditMasterRow(service, session, t, screen)) reload();
    });
    s.Button("BtnDisable", "停用/启用", [&service, session, &t, screen, reload] {
        if (!screen->HasRow()) return;
        const bool disable = screen->Value("l_disabled").AsInteger() == 0;
        // The row's keys are followed by the state it should get: "1" when the list shows it as
        // enabled, "0" when it is disabled.
        Attrs attrs = KeyAttrs(t, *screen);
        attrs.emplace_back("l_disabled", disable ? "1" : "0");
        const String method = "Disable_" + t.Object + "_Item";
        if (Run(service, session, method.c_str(), ParamText(attrs), t.Caption)) reload();
    });
    s.Button("BtnImport", "导入", [&service, session, &t, reload] {
        if (ImportMasterRows(service, session, t)) reload();
    });
    // Owned by the form, so the pointer the button's handler captures stays valid as long as the
    // button does.
    auto* exporter = new TRepExportExcel(s.form);
    exporter->SetName("actExcel");
    exporter->SetDBGridEh(s.grid);
    exporter->SetTitle(t.Caption);
    exporter->SetFileName(t.Caption);
    exporter->SetOpenAfterExport(true);
    s.Button("BtnExport", "导出", [exporter] { exporter->Execute(); });
    s.Button("BtnRefresh", "刷新", [reload] { reload(); });
    s.DoubleClickPresses("BtnEdit");
    reload();
    s.form->Show();
    return s.form;
}

// ---------------------------------------------------------------------------------------------------------
// History of a setting

namespace {

// How often an open to-do list asks whether anything changed (another operator's host on the same
// database included): a single lookup at the end of the audit log.
constexpr int kTodoPollMs = 3000;

// The service's change mark; -1 when it does not answer.
std::int64_t ChangeMark(ServiceApi& service, const ServiceSession& session) {
    // Calls the service directly and not through Run, because this is asked every few seconds and
    // an unreachable service would bring up a message box each time.
    ServiceAnswer a = service.Call(session, "Get_Change_Mark", "");
    if (a.Status < 0) return -1;
    String error;
    RecordsetPtr rs = ReadRowsetXml(VarToStr(a.Result), &error);
    // An unreadable answer or one without exactly one row counts as no answer. Real marks are
    // expected to be 0 or more, so that -1 cannot be mistaken for one.
    return rs && rs->RecordCount() == 1 ? rs->Value("L_MARK").AsInt64() : -1;
}

String DayText(const Variant& v) {
    if (v.IsNull() || v.IsEmpty()) return {};
    return FormatDateTime("yyyy-mm-dd", TDateTime(v.AsDouble()));
}

// What the caption names: the setting's kind, ID, account set, fund code and period.
String HistoryCaption(ServiceApi& service, const ServiceSession& session, int kind, std::int64_t id,
                      const String& title) {
    String caption =
        title + " — " + (kind == 2 ? "特定单位净值公式设置 " : "单位净值公式设置 ") + IntToStr(id);
    // Also without Run: the details only enrich the caption, so on a failed call or an empty
    // answer the window makes do with the kind and the ID. The service expects a Params element
    // with ItemID here, so ParamText, which writes Param, does not fit.
    ServiceAnswer a =
        service.Call(session, "View_Dwjzgssz_Item", "<Params ItemID=\"" + IntToStr(id) + "\"/>");
    if (a.Status < 0) return caption;
    RecordsetPtr rs = ResultRows(a);
    if (!rs || rs->RecordCount() == 0) return caption;
    const String code = VarToStr(rs->Value("vc_fjjjdm"));
    return caption + "（账套 " + VarToStr(rs->Value("l_ztbh")) + "，分级基金代码 " +
           (code.empty() ? String("（空）") : code) + "，" + DayText(rs->Value("d_ksrq")) + "至" +
           DayText(rs->Value("d_jsrq")) + "）";
}

}  // namespace

TForm* ShowHistoryForm(ServiceApi& service, const ServiceSession& session, int kind, std::int64_t id) {
    constexpr const char* kTitle = "修改历史";
    const String name = "FrmHistory" + IntToStr(id);
    // An open history is brought up to date by pressing its own refresh button, since the code
    // that fills it is local to the call that built the window.
    if (auto* shown = dynamic_cast<TForm*>(Application->FindComponent(name))) {
        shown->Show();
        if (auto* refresh = dynamic_cast<TButton*>(shown->FindComponent("BtnRefresh"))) refresh->Click();
        return shown;
    }
    const String params = "<Params ItemID=\"" + IntToStr(id) + "\"/>";
    // Refused (no right on the account set, no such setting): said once, and no window.
    auto first = Run(service, session, "Get_Dwjzgssz_History", params, kTitle);
    if (!first) return nullptr;
    auto* screen = new TListScreen(name, HistoryCaption(service, session, kind, id, kTitle));
    TListScreen& s = *screen;
    s.form->SetBounds(90, 70, 980, 560);
    s.form->SetOnDestroy(TNotifyEvent::From([screen](TObject*) { delete screen; }));
    // One window per setting while it is open; closed, it goes.
    s.form->SetOnClose(TCloseEvent::From([](TObject*, TCloseAction& action) { action = caFree; }));
    s.Column("L_SEQ", "序号", 45);
    // In Delphi's date formats nn stands for minutes, as mm already means the month.
    s.Column("D_TIME", "时间", 150)->SetDisplayFormat("yyyy-mm-dd hh:nn:ss");
    s.Column("VC_CZLX", "操作", 110);
    s.Column("VC_CZY", "操作员代码", 90);
    s.Column("VC_CZYMC", "操作员", 100);
    s.Column("VC_ZT", "操作后状态", 90);
    s.Column("L_BGS", "变更项数", 70);

    // The changed fields of the current event, below the events.
    auto* pane = Make<TPanel>(s.form, s.form, "PnlChanges", 0, 300, 980, 230);
    // The pane takes the bottom of the window and the event grid the rest above it. Inside the
    // pane, 26 pixels for the label and 204 for the grid make up its height of 230.
    pane->SetAlign(alBottom);
    pane->SetCaption("");
    auto* label = Make<TLabel>(s.form, pane, "LblChanges", 8, 6, 900, 15);
    auto* changes = new TADODataSet(s.form);
    changes->SetName("DsChanges");
    auto* source = new TDataSource(s.form);
    source->SetDataSet(changes);
    auto* detail = Make<TDBGridEh>(s.form, pane, "GrdChanges", 0, 26, 980, 204);
    detail->SetAlign(alBottom);
    detail->SetReadOnly(true);
    detail->SetOptions((detail->Options() | dgRowSelect) & ~dgEditing);
    detail->SetDataSource(source);
    auto column = [detail](const char* field, const char* title, int width) {
        TColumnEh* c = detail->Columns()->Add();
        c->SetFieldName(field);
        c->Title()->SetCaption(title);
        c->SetWidth(width);
    };
    column("VC_ZD", "字段", 180);
    column("VC_YZ", "原值", 360);
    column("VC_XZ", "新值", 360);
    // Each event row carries its changed fields as rowset XML of its own, in VC_BGNR. Moving
    // between events therefore needs no service call, only this text read again.
    auto showChanges = [screen, changes] {
        String error;
        RecordsetPtr rows;
        if (screen->HasRow()) rows = ReadRowsetXml(screen->Text("VC_BGNR"), &error);
        // Without an event, or with a text that cannot be read, an empty recordset with the same
        // three columns is shown. The grid is cleared that way and does not go on showing another
        // event's changes.
        if (!rows)
            rows = Recordset::Create({{"VC_ZD", ColumnType::WString},
                                      {"VC_YZ", ColumnType::WString},
                                      {"VC_XZ", ColumnType::WString}});
        changes->SetRecordset(std::move(rows));
    };
    s.data->SetAfterScroll(TDataSetNotifyEvent::From([showChanges](TDataSet*) { showChanges(); }));
    // Oldest first, as the record's story reads; the newest event is the current one.
    auto show = [screen, showChanges, label](const ServiceAnswer& a) {
        screen->data->SetRecordset(ResultRows(a));
        if (screen->HasRow()) screen->data->Last();
        // Records stored before the log kept their versions (the demo data's, say) have no events.
        label->SetText(screen->HasRow()
                           ? String("变更内容（原值 → 新值）")
                           : String("日志中没有该记录的修改事件（它不是通过本系统的修改保存的）"));
        // Called outright so that the lower grid is right even when loading causes no scroll
        // event, as may happen with an empty list.
        showChanges();
    };
    s.Button("BtnRefresh", "刷新", [&service, session, params, show] {
        if (auto a = Run(service, session, "Get_Dwjzgssz_History", params, kTitle)) show(*a);
    });
    TButton* close = s.Button("BtnClose", "关闭", [screen] { screen->form->Close(); });
    close->SetCancel(true);
    // Uses the answer already fetched to find out whether the history may be seen, so opening the
    // window asks for it only once.
    show(*first);
    s.form->Show();
    s.grid->SetFocus();
    return s.form;
}

// ---------------------------------------------------------------------------------------------------------
// To-do list

TForm* ShowTodoForm(ServiceApi& service, const ServiceSession& session,
                    std::function<void(int kind, std::int64_t id)> open) {
    constexpr const char* kTitle = "待办事项";
    // A window already open keeps the open callback it was built with; the one passed in this call
    // is not used.
    if (auto* shown = dynamic_cast<TForm*>(Application->FindComponent("FrmTodo"))) {
        shown->Show();
        if (auto* refresh = dynamic_cast<TButton*>(shown->FindComponent("BtnRefresh"))) refresh->Click();
        return shown;
    }
    auto* screen = new TListScreen("FrmTodo", kTitle);
    // Right of the main window's navigation area, which the settings browser fills.
    screen->form->SetBounds(175, 60, 1040, 500);
    screen->form->SetOnDestroy(TNotifyEvent::From([screen](TObject*) { delete screen; }));
    TListScreen& s = *screen;
    TColumnEh* kind = s.Column("L_KIND", "类别", 150);
    kind->SetAlignment(taLeftJustify);  // a label, though the field is a number
    kind->KeyList()->Add("1");
    kind->PickList()->Add("单位净值公式设置");
    kind->KeyList()->Add("2");
    kind->PickList()->Add("特定单位净值公式设置");
    s.Column("L_ID", "记录ID", 70);
    s.Column("L_ZTBH", "账套", 60);
    s.Column("VC_ZTMC", "账套名称", 130);
    s.Column("VC_FJJJDM", "分级基金代码", 90);
    s.Column("D_KSRQ", "开始日期", 85);
    s.Column("D_JSRQ", "结束日期", 85);
    s.Column("VC_XGLX", "修改类型", 70);
    s.Column("VC_LLRMC", "修改人", 80);
    s.Column("D_XGSJ", "修改时间", 140);
    // The change mark the rows were read at; busy while a handler of the list runs (its dialogs and
    // the editor's nested loops included), so that the poll does not read the rows under it.
    auto mark = std::make_shared<std::int64_t>(-1);
    // Shared pointers, because the handlers are copied into several function objects and all of
    // the copies must see the same flag and the same mark after this function has returned.
    auto busy = std::make_shared<bool>(false);
    // The buttons and menu items that act on the current row: off while the list is empty.
    auto onRow = std::make_shared<std::vector<std::function<void(bool)>>>();
    // Everything on onRow is switched according to whether there is a row, also after a failed
    // read. The list is filled further down, so the first reload has to come after the buttons and
    // menu items have been added.
    auto reload = [&service, session, screen, mark, onRow](const Variant& key) {
        // Read before the rows: a change in between is seen at the next poll.
        *mark = ChangeMark(service, session);
        if (auto a = Run(service, session, "Get_Dwjzgssz_Todo_List", "", kTitle))
            screen->Show(ResultRows(*a), "L_ID", key);
        for (const auto& enable : *onRow) enable(screen->HasRow());
    };
    auto current = [screen] { return screen->HasRow() ? screen->Value("L_ID") : Variant(); };
    auto guarded = [busy](std::function<void()> work) {
        return [busy, work] {
            // A trigger that arrives while another handler runs is dropped and not queued. For the
            // poll that costs nothing, as the next tick asks again.
            if (*busy) return;
            *busy = true;
            // The destructor clears the flag also when work throws. Without that, one exception
            // would leave the flag set, and verifying, refreshing and polling would do nothing
            // until the window was rebuilt.
            struct TReset {
                bool& flag;
                ~TReset() { flag = false; }
            } reset{*busy};
            work();
        };
    };
    auto verify = guarded([screen, reload, open] {
        if (!screen->HasRow()) return;
        // The id is copied before open runs, because it is needed for the reload afterwards. If
        // the record has left the to-do list by then, Locate simply finds no match.
        const std::int64_t id = screen->Value("L_ID").AsInt64();
        open(screen->Value("L_KIND").AsInteger(), id);
        reload(Variant(id));
    });
    auto history = [&service, session, screen] {
        if (screen->HasRow())
            ShowHistoryForm(service, session, screen->Value("L_KIND").AsInteger(),
                            screen->Value("L_ID").AsInt64());
    };
    // A braced list is evaluated from left to right, so the buttons get their places in the order
    // written. Each one also registers itself to be switched off when the list is empty.
    for (TButton* b : {s.Button("BtnVerify", "复核", verify), s.Button("BtnHistory", "查看历史", history)})
        onRow->push_back([b](bool on) { b->SetEnabled(on); });
    s.Button("BtnRefresh", "刷新", guarded([reload, current] { reload(current()); }));
    // Calls verify directly, which checks for a row itself, so a double click on an empty list
    // does nothing.
    s.grid->SetOnDblClick(TNotifyEvent::From([verify](TObject*) { verify(); }));
    auto* menu = new TPopupMenu(s.form);
    menu->SetName("PmTodo");
    // The menu runs the same functions as the buttons. The copies of verify share one busy flag,
    // so the menu cannot start a second one while the first is still open.
    for (auto [itemName, caption, run] :
         {std::tuple{"MiVerify", "复核", std::function<void()>(verify)},
          std::tuple{"MiHistory", "查看历史", std::function<void()>(history)}}) {
        auto* item = new TMenuItem(s.form);
        item->SetName(itemName);
        item->SetCaption(caption);
        item->SetOnClick(TNotifyEvent::From([run](TObject*) { run(); }));
        menu->Items()->Add(item);
        onRow->push_back([item](bool on) { item->SetEnabled(on); });
    }
    s.grid->SetPopupMenu(menu);
    // Changes made elsewhere (another operator's host, this operator's own editor) show by themselves.
    auto* poll = new TTimer(s.form);
    poll->SetName("TmrChanges");
    poll->SetInterval(kTodoPollMs);
    poll->SetOnTimer(
        TNotifyEvent::From([&service, session, screen, mark, reload, current, guarded](TObject*) {
            // A hidden window does not ask the service. Asking for the list again shows the window
            // and presses its refresh button, which makes up for the changes missed meanwhile.
            if (!screen->form->Visible()) return;
            // Wrapped and called at once, so a tick during a dialog or another handler is skipped
            // and the rows are not replaced under it.
            guarded([&service, session, mark, reload, current] {
                // Unanswered (a service out of reach): asked again at the next tick.
                const std::int64_t now = ChangeMark(service, session);
                // With a mark of 41, an answer of 41 does nothing and 42 reloads on the current
                // record; the reload stores the new mark itself. If the last read of the mark
                // failed it is -1, so the first answer that comes leads to a reload.
                if (now >= 0 && now != *mark) reload(current());
            })();
        }));
    // Comes after the handlers, the menu and the timer are set up, so that this first load also
    // switches the buttons and menu items to match the list.
    reload(Variant());
    s.form->Show();
    return s.form;
}
