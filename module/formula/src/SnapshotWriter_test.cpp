// The snapshot's text writer against the JSON tree it replaced, kept here as the reference: a tree of
// nlohmann values built member by member and dumped. Both must give the same bytes for the module's
// screens and for a form with every control class.
#include <gtest/gtest.h>

#include <unordered_set>

#include "TestProvider.h"
#include "base/StrUtils.h"
#include "data/ADODataSet.h"
#include "data/RowsetXml.h"
#include "formula/kxDwjzgsList.h"
#include "formula/kxDwjzgsList_Edit.h"
#include "grid/DBGridEh.h"
#include "host/kxBusiness.h"
#include "kx/CheckComboBox.h"
#include "kx/ComboBoxValue.h"
#include "kx/DateTimePicker.h"
#include "kx/HostData.h"
#include "rx/ComboEdit.h"
#include "rx/CurrencyEdit.h"
#include "ui/ListFrameSample.h"
#include "vcl/ActnList.h"
#include "vcl/Buttons.h"
#include "vcl/ComCtrls.h"
#include "vcl/ExtCtrls.h"
#include "vcl/Menus.h"
#include "vcl/Snapshot.h"
#include "vcl/StdCtrls.h"
#include "vcl/TestHost.h"
#include "vcl/TypeInfo.h"

namespace {

using nlohmann::json;

// ---- The reference: the snapshot as a JSON tree ---------------------------------------------------

const std::unordered_set<String> kCommon = {"left",    "top",     "width",    "height", "visible",
                                            "enabled", "caption", "text",     "hint",   "showhint",
                                            "font",    "color",   "taborder", "tabstop"};

// nlohmann::json keeps object members sorted by key, so the dump is alphabetical whatever order
// they are listed in here. The same holds for the other trees below; only arrays keep their
// insertion order.
json FontTree(const TFont& f) {
    return json{{"name", f.Name()},
                {"height", f.Height()},
                {"color", ColorToHtml(f.Color())},
                {"bold", (f.Style() & fsBold) != 0},
                {"italic", (f.Style() & fsItalic) != 0},
                {"underline", (f.Style() & fsUnderline) != 0},
                {"strikeOut", (f.Style() & fsStrikeOut) != 0}};
}

// Turns one scalar property into the JSON type of its Kind, not of the Variant's own content.
// PropTree calls it only when the property has a getter.
json ScalarTree(const TPropInfo& p, const TObject* obj) {
    Variant v = p.Get(obj);
    switch (p.Kind) {
        case TPropKind::Boolean:
            return v.AsBoolean();
        case TPropKind::Integer:
            return v.AsInt64();
        case TPropKind::Float:
            return v.AsDouble();
        case TPropKind::String:
            return v.AsString();
        case TPropKind::Enum: {
            int i = v.AsInteger();
            // An enum value with a known name is written as that name; without a name table, or
            // with a value outside it, the bare number is written. With three names, 2 gives the
            // third name and 3 gives the number 3.
            if (p.Names && i >= 0 && i < static_cast<int>(p.Names->size()))
                return (*p.Names)[static_cast<std::size_t>(i)];
            return i;
        }
        case TPropKind::Set: {
            json arr = json::array();
            // Bit i of the mask selects name i, so a mask of 5 (binary 101) lists the first and
            // third names. The bound of 64 keeps the shift inside the width of the mask, since a
            // larger shift is undefined. Without a name table the array stays empty.
            auto mask = static_cast<unsigned long long>(v.AsInt64());
            if (p.Names)
                for (std::size_t i = 0; i < p.Names->size() && i < 64; ++i)
                    if (mask & (1ULL << i)) arr.push_back((*p.Names)[i]);
            return arr;
        }
        default:
            return nullptr;
    }
}

json PropsTree(const TObject* obj, bool skipCommon, int depth);

// Picks the JSON shape by property kind and answers null for what has no value: an unset
// component, list or object, or a scalar without a getter. It calls PropsTree for nested objects,
// which calls it back with a greater depth.
json PropTree(const TPropInfo& p, const TObject* obj, int depth) {
    if (p.Ignore) return nullptr;
    if (p.IsScalar()) return p.Get ? ScalarTree(p, obj) : json(nullptr);
    switch (p.Kind) {
        case TPropKind::Component: {
            // A component reference is written as its name only. Expanding it would repeat
            // controls that the tree holds elsewhere and could loop when two components refer to
            // each other.
            TComponent* c = p.GetComponent(obj);
            return c ? json(c->Name()) : json(nullptr);
        }
        case TPropKind::StringList: {
            auto* list = static_cast<const TStringList*>(p.GetObject(obj));
            return list ? json(list->Items()) : json(nullptr);
        }
        case TPropKind::Object: {
            const TObject* o = p.GetObject(obj);
            // Fonts and pictures have a fixed shape of their own, so they are tested before the
            // general case and are not subject to the depth limit. A null object fails both casts
            // and ends as null below.
            if (auto* font = dynamic_cast<const TFont*>(o)) return FontTree(*font);
            if (auto* pic = dynamic_cast<const TPicture*>(o))
                return json{{"empty", pic->Empty()},
                            {"width", pic->Width()},
                            {"height", pic->Height()},
                            {"resource", pic->ResourceName()}};
            // A control's properties start at depth 0, so objects are expanded down to depth 4; an
            // object property found there becomes null. The limit is what ends the recursion when
            // objects refer back to each other.
            return o && depth < 4 ? PropsTree(o, false, depth + 1) : json(nullptr);
        }
        case TPropKind::Collection: {
            json arr = json::array();
            int n = p.ItemCount(obj);
            // At the depth limit a collection becomes an empty array, where an object becomes
            // null. The writer has to keep that difference to give the same bytes.
            for (int i = 0; i < n && depth < 4; ++i)
                arr.push_back(PropsTree(p.Item(obj, i), false, depth + 1));
            return arr;
        }
        default:
            return nullptr;
    }
}

// Collects an object's properties by walking the class's whole property list. An object without
// class information gives {} and not null, because the result is made an object before the check.
json PropsTree(const TObject* obj, bool skipCommon, int depth) {
    json out = json::object();
    const TClassInfo* info = ClassInfoOf(obj);
    if (!info) return out;
    for (const TPropInfo* p : info->AllProps()) {
        // Events, binary data and ignored properties leave no key at all, unlike an unset
        // property, which keeps its key with null.
        if (p->Kind == TPropKind::Event || p->Kind == TPropKind::Binary || p->Ignore) continue;
        // The set holds lower-case names, so the property name is lowered before the lookup. Only
        // a control's own level skips them; a nested object passes false and keeps, say, its Color
        // or Width.
        if (skipCommon && kCommon.count(LowerCase(p->Name))) continue;
        out[p->Name] = PropTree(*p, obj, depth);
    }
    return out;
}

// Writes the items below root, never root itself, so a menu's invisible top item does not show. A
// null root gives an empty array, and a leaf item still carries an empty "items" array.
json MenuTree(const TMenuItem* root) {
    json items = json::array();
    if (!root) return items;
    for (const TMenuItem* item : root->ItemList()) {
        json j{{"name", item->Name()},
               {"caption", item->Caption()},
               {"line", item->IsLine()},
               {"enabled", item->Enabled()},
               {"visible", item->Visible()},
               {"checked", item->Checked()},
               {"default", item->Default()},
               {"imageIndex", item->ImageIndex()},
               {"shortCut", ShortCutToText(item->ShortCut())},
               {"hint", item->Hint()}};
        j["items"] = MenuTree(item);
        items.push_back(std::move(j));
    }
    return items;
}

// Any value other than right and center is written as "left".
const char* Alignment(TAlignment a) {
    return a == taRightJustify ? "right" : a == taCenter ? "center" : "left";
}

// Describes the grid in two parts: its columns and settings read from properties, then the rows in
// the paint window, taken from the cells that the grid's own painting produces. The second part
// thus compares displayed text and colors, not raw field values.
json GridTree(const TDBGridEh* g) {
    json grid;
    TDataSet* ds = g->DataSource() ? g->DataSource()->DataSet() : nullptr;
    // Indexed by column position in the loop below, so it must hold a width for each column, the
    // invisible ones included.
    std::vector<int> widths = g->LayoutWidths();
    json columns = json::array();
    for (int i = 0; i < g->Columns()->Count(); ++i) {
        const TColumnEh* c = g->Columns()->Items(i);
        const TSortMarkerEh m = c->Title()->SortMarker();
        columns.push_back({{"index", i},
                           {"fieldName", c->FieldName()},
                           {"title", c->Title()->Caption()},
                           {"titleAlignment", Alignment(c->Title()->Alignment())},
                           {"sortMarker", m == smUpEh     ? "up"
                                          : m == smDownEh ? "down"
                                                          : "none"},
                           {"titleButton", c->Title()->TitleButton()},
                           {"width", widths[static_cast<std::size_t>(i)]},
                           {"minWidth", c->MinWidth()},
                           {"maxWidth", c->MaxWidth()},
                           {"alignment", Alignment(c->Alignment())},
                           {"wordWrap", c->WordWrap()},
                           {"checkboxes", c->Checkboxes()},
                           {"autoWidth", c->AutoFitColWidth()},
                           {"visible", c->Visible()}});
    }
    grid["columns"] = std::move(columns);
    grid["frozenCols"] = g->FrozenCols();
    grid["titles"] = (g->Options() & dgTitles) != 0;
    grid["indicator"] = (g->Options() & dgIndicator) != 0;
    grid["rowHeight"] = g->DefaultRowHeight();
    grid["titleHeight"] = g->TitleHeight();
    // A grid without a data source, or whose source has no dataset, reports 0 for both the row
    // count and the current row.
    grid["rowCount"] = ds ? ds->RecordCount() : 0;
    grid["currentRow"] = ds ? ds->RecNo() : 0;
    grid["topRow"] = g->TopRow();
    grid["selectedIndex"] = g->SelectedIndex();
    // PaintRows and Canvas are called on a non-const grid, while the snapshot is handed a const
    // one.
    auto* self = const_cast<TDBGridEh*>(g);
    const int first = g->PaintWindowFirst();
    const auto& cells = self->PaintRows(first, g->PaintWindowCount());
    json rows = json::array();
    // The cells arrive as one flat list. A change of RecNo opens a new row, so the cells of a
    // record must be adjacent. Starting at -1 makes the first cell open a row, which rows.back()
    // below depends on.
    int lastRecNo = -1;
    for (const TPaintedCell& cell : cells) {
        if (cell.RecNo != lastRecNo) {
            rows.push_back({{"recNo", cell.RecNo}, {"cells", json::array()}});
            lastRecNo = cell.RecNo;
        }
        json c = {{"col", cell.Column}, {"background", ColorToHtml(cell.Background)}};
        // A checkbox cell carries only its column, background and check state; text, alignment and
        // font members exist for text cells alone.
        if (cell.HasCheckBox) {
            const char* state = cell.CheckState == cbChecked  ? "checked"
                                : cell.CheckState == cbGrayed ? "grayed"
                                                              : "unchecked";
            c["check"] = {{"state", state}, {"enabled", cell.CheckEnabled}};
        } else {
            c["text"] = cell.Text;
            c["alignment"] = Alignment(cell.Alignment);
            c["wordWrap"] = (cell.Format & tfWordBreak) != 0;
            c["color"] = ColorToHtml(cell.FontColor);
            c["bold"] = (cell.FontStyle & fsBold) != 0;
            c["italic"] = (cell.FontStyle & fsItalic) != 0;
        }
        rows.back()["cells"].push_back(std::move(c));
    }
    self->Canvas()->Clear();
    // The first record is worked back from the last one painted: a last record of 500 with 21 rows
    // gives 500 - 21 + 1 = 480, which takes the record numbers to be consecutive. With no cells
    // the requested first is kept. Braced lists are evaluated left to right, so both uses of
    // rows.size() come before rows is moved from; putting "rows" first would spoil them.
    grid["window"] = {{"first", cells.empty() ? first : lastRecNo - static_cast<int>(rows.size()) + 1},
                      {"count", static_cast<int>(rows.size())},
                      {"rows", std::move(rows)}};
    return grid;
}

// Builds one control and, through its children, everything below it. Fixed members come first,
// then those that exist only for some controls, the properties, the control's own additions and
// last the child controls.
json ControlTree(const TControl* c) {
    // Left and Top are relative to the parent; x and y give the client origin in form coordinates,
    // so that a nested control can be placed without adding up its parents.
    TPoint at = c->ClientToForm({0, 0});
    json j{{"id", c->Id()},
           {"class", ClassNameOf(c)},
           {"name", c->Name()},
           {"left", c->Left()},
           {"top", c->Top()},
           {"width", c->Width()},
           {"height", c->Height()},
           {"x", at.X},
           {"y", at.Y},
           {"visible", c->Visible()},
           {"enabled", c->Enabled()},
           {"caption", c->Caption()},
           {"hint", c->Hint()},
           {"showHint", c->ShowHint()},
           {"font", FontTree(*c->Font())},
           {"color", ColorToHtml(c->Color())}};
    json bases = json::array();
    // Lists the ancestors from the direct parent up to the root class. The class itself is left
    // out, as "class" already names it.
    if (const TClassInfo* info = ClassInfoOf(c))
        for (const TClassInfo* p = info->Parent; p; p = p->Parent) bases.push_back(p->Name);
    j["bases"] = std::move(bases);
    if (auto* a = dynamic_cast<const TCustomAction*>(c->Action())) j["action"] = a->Name();
    // The key appears only for classes that publish a readable ReadOnly property, so its absence
    // differs from false. The same goes for "action" above.
    if (const TPropInfo* ro = FindPropInfo(c, "ReadOnly"); ro && ro->Get)
        j["readOnly"] = ro->Get(c).AsBoolean();
    if (auto* w = dynamic_cast<const TWinControl*>(c)) {
        j["focused"] = w->Focused();
        j["tabOrder"] = w->TabOrder();
        j["tabStop"] = w->TabStop();
    } else {
        // A control that is not windowed still gets "focused", but has neither "tabOrder" nor
        // "tabStop".
        j["focused"] = false;
    }
    j["props"] = PropsTree(c, true, 0);
    // The controls' own additions are the same code either way, but for the grid's, which the writer
    // writes straight into the text.
    if (auto* grid = dynamic_cast<const TDBGridEh*>(c)) {
        j["grid"] = GridTree(grid);
    } else {
        SnapshotMembers own;
        c->DescribeSnapshot(own);
        const json added = own.Json();
        // Assigned by key, so an addition named like an earlier member replaces it.
        for (auto& [key, value] : added.items()) j[key] = value;
    }
    json children = json::array();
    // Only windowed controls can hold others. Children are an array in ControlList order, so that
    // order is part of what the comparison checks.
    if (auto* w = dynamic_cast<const TWinControl*>(c))
        for (const TControl* child : w->ControlList()) children.push_back(ControlTree(child));
    j["children"] = std::move(children);
    return j;
}

// The root of the reference: every form on the screen as a control tree with a few form members
// added, then the cursor, the active form and the open popup menu.
json SnapshotTree() {
    json forms = json::array();
    for (const TCustomForm* f : Screen->ZOrder()) {
        json j = ControlTree(f);
        j["modal"] = f->Modal();
        j["active"] = f->Active();
        j["activeControl"] = f->ActiveControl() ? json(f->ActiveControl()->Id()) : json(nullptr);
        // A form without a menu gives an empty array, while a missing active control, active form
        // or popup gives null.
        j["menu"] = f->Menu() ? MenuTree(f->Menu()->Items()) : json::array();
        forms.push_back(std::move(j));
    }
    json j{{"forms", std::move(forms)}, {"cursor", Screen->Cursor()}};
    TCustomForm* active = Screen->ActiveForm();
    j["activeForm"] = active ? json(active->Id()) : json(nullptr);
    if (TPopupMenu* p = TPopupMenu::Current())
        j["popup"] = json{
            {"name", p->Name()}, {"x", p->PopupX()}, {"y", p->PopupY()}, {"items", MenuTree(p->Items())}};
    else
        j["popup"] = nullptr;
    return j;
}

// ---- The screens -----------------------------------------------------------------------------------

template <class T>
T* Make(TComponent* owner, TWinControl* parent, const char* name, int l, int t, int w, int h,
        const String& text = {}) {
    T* c = new T(owner);
    c->SetName(name);
    c->SetBounds(l, t, w, h);
    c->SetParent(parent);
    // An empty text is not set, so controls made without one keep the text they have by
    // themselves.
    if (!text.empty()) c->SetText(text);
    return c;
}

// Hands the new item back, so that a caller can use it as the parent of a submenu or set its
// shortcut, default or checked state in the same statement.
TMenuItem* Item(TComponent* owner, TMenuItem* parent, const char* name, const String& caption) {
    auto* item = new TMenuItem(owner);
    item->SetName(name);
    item->SetCaption(caption);
    parent->Add(item);
    return item;
}

// One of each control class, texts that need escaping among them.
TForm* EveryControl() {
    auto* f = Application->CreateForm<TForm>();
    f->SetName("FrmEvery");
    // Quote, tab, backslash and line break each need their own JSON escape, while the Chinese text
    // stays as plain UTF-8. The test searches for the escaped form of this caption.
    f->SetText("控件 \"示例\"\t\\ 1\n2");
    f->SetBounds(40, 40, 720, 520);
    auto* menu = new TMainMenu(f);
    menu->SetName("MnuMain");
    TMenuItem* file = Item(f, menu->Items(), "MnuFile", "文件(&F)");
    Item(f, file, "MnuOpen", "打开")->SetShortCut(ShortCut('O', ssCtrl));
    Item(f, file, "MnuLine", "-");
    f->SetMenu(menu);
    auto* popup = new TPopupMenu(f);
    popup->SetName("PopEdit");
    Item(f, popup->Items(), "MnuCopy", "复制")->SetDefault(true);
    Item(f, popup->Items(), "MnuWrap", "换行")->SetChecked(true);
    auto* actions = new TActionList(f);
    auto* act = new TAction(f);
    act->SetName("actSave");
    act->SetCaption("保存");
    act->SetActionList(actions);
    auto* bar = Make<TToolBar>(f, f, "TbMain", 0, 0, 720, 29);
    Make<TToolButton>(f, bar, "TbNew", 0, 0, 60, 22, "新增")->SetImageIndex(3);
    auto* drop = Make<TToolButton>(f, bar, "TbMore", 60, 0, 60, 22, "更多");
    drop->SetStyle(tbsDropDown);
    drop->SetDropdownMenu(popup);
    auto* panel = Make<TPanel>(f, f, "PnlLeft", 8, 36, 340, 440);
    auto* label = Make<TLabel>(f, panel, "LblTitle", 10, 8, 200, 15, "标题 &A \x01");
    label->Font()->SetColor(clNavy);
    // All four styles at once, so that each style flag of the font is true somewhere; the other
    // controls cover the plain case.
    label->Font()->SetStyle(fsBold | fsUnderline | fsItalic | fsStrikeOut);
    Make<TBevel>(f, panel, "BvlLine", 10, 28, 320, 2);
    auto* edit = Make<TEdit>(f, panel, "EdtName", 10, 40, 200, 21, "名字");
    edit->SetPopupMenu(popup);
    edit->SetHint("提示 \"引号\"");
    edit->SetShowHint(true);
    Make<TEdit>(f, panel, "EdtPass", 10, 64, 100, 21, "secret")->SetPasswordChar("*");
    Make<TEdit>(f, panel, "EdtReadOnly", 120, 64, 90, 21, "只读")->SetReadOnly(true);
    Make<TMemo>(f, panel, "MemNote", 10, 96, 200, 60)->Lines()->Add("第一行\r\n第二行");
    Make<TCheckBox>(f, panel, "ChkActive", 10, 164, 150, 17, "启用")->SetChecked(true);
    auto* group = Make<TGroupBox>(f, panel, "GrpKind", 10, 188, 200, 64, "类型");
    Make<TRadioButton>(f, group, "RbA", 10, 18, 80, 17, "分级")->SetChecked(true);
    auto* combo = Make<TComboBox>(f, panel, "CmbMethod", 10, 260, 200, 21);
    for (const char* s : {"按日计提", "按月计提"}) combo->Items()->Add(s);
    combo->SetItemIndex(1);
    auto* date = Make<TDateTimePicker>(f, panel, "DtpStart", 10, 288, 130, 21);
    date->SetDateTime(EncodeDate(2026, 12, 22));
    Make<TImage>(f, panel, "ImgLogo", 260, 288, 32, 32);
    auto* save = Make<TButton>(f, panel, "BtnSave", 10, 320, 110, 25);
    // The button gets no text of its own; the action link is what puts "action":"actSave" into the
    // snapshot.
    save->SetAction(act);
    Make<TBitBtn>(f, panel, "BtnBit", 130, 320, 90, 25, "图标按钮");
    Make<TSpeedButton>(f, panel, "SbRefresh", 230, 320, 25, 25);
    Make<TFileButton>(f, panel, "BtnFile", 10, 350, 100, 25, "选择文件...");
    Make<TSplitter>(f, f, "SplMain", 352, 36, 4, 440);
    auto* tree = Make<TTreeView>(f, f, "TvFunds", 360, 36, 340, 200);
    TTreeNode* root = tree->Items()->Add(nullptr, "全部基金");
    tree->Items()->AddChild(root, "分级基金A");
    root->SetExpanded(true);
    auto* box = Make<TScrollBox>(f, f, "SbxDetail", 360, 244, 340, 100);
    // Eight labels 24 apart: the last one starts at 8 + 7 * 24 = 176 and ends at 191, well below
    // the box's height of 100, so the box has content outside its visible part.
    for (int i = 0; i < 8; ++i)
        Make<TLabel>(f, box, ("LblRow" + std::to_string(i)).c_str(), 8, 8 + i * 24, 200, 15, "明细行");
    auto* values = Make<TkxComboBoxValue>(f, f, "CmbValue", 360, 350, 150, 21);
    values->AddItemValue("第一", "1");
    values->AddItemValue("第二", "2");
    auto* checks = Make<TkxCheckComboBox>(f, f, "CmbChecks", 520, 350, 150, 21);
    checks->AddItemValue("甲", "A");
    Make<TkxfDateTimePicker>(f, f, "DtpKx", 360, 380, 130, 21);
    // More decimals than the control keeps: the test expects the published Value to be 1234.57.
    Make<TCurrencyEdit>(f, f, "EdtMoney", 520, 380, 130, 21)->SetValue(1234.5678);
    Make<TComboEdit>(f, f, "EdtCombo", 360, 410, 130, 21, "组合");
    f->Show();
    // The popup stays open after this call, so TPopupMenu::Current() finds it when the snapshot is
    // taken. Without it "popup" would be null and its branch would go uncompared.
    popup->Popup(30, 40);
    return f;
}

// Gives the list screen 30 rows, with ids 11 to 40, as rowset XML. The Set calls address columns
// by position, so they must follow the order of the definitions below.
String ListRows() {
    auto rs = Recordset::Create({{"L_ID", ColumnType::Integer},
                                 {"L_ZTBH", ColumnType::Integer},
                                 {"D_KSRQ", ColumnType::DateTime},
                                 {"D_JSRQ", ColumnType::DateTime},
                                 {"VC_FJJJDM", ColumnType::WString},
                                 {"VC_FJJJMC", ColumnType::WString},
                                 {"EN_YQNHSYL", ColumnType::Double},
                                 {"DAYS", ColumnType::Integer},
                                 {"vc_llr", ColumnType::WString},
                                 {"L_STAMP", ColumnType::Integer}});
    for (int i = 11; i <= 40; ++i) {
        rs->AddRow();
        rs->SetInt(0, i);
        rs->SetInt(1, 1001);
        rs->SetDate(2, TDateTime(45000));
        // Counting both end days, 45000 to 45009 is 10 days, which is the value put in DAYS.
        rs->SetDate(3, TDateTime(45009));
        rs->SetText(4, "15000" + std::to_string(i));
        // The quote inside the name makes a painted grid cell need escaping, not just a caption or
        // hint.
        rs->SetText(5, "份额\"" + std::to_string(i));
        rs->SetDouble(6, 3.25 + i);
        rs->SetInt(7, 10);
        rs->SetText(8, std::to_string(i % 3));
        rs->SetInt(9, 100 + i);
    }
    return WriteRowsetXml(*rs);
}

class SnapshotWriter : public ::testing::Test {
  protected:
    void SetUp() override {
        RegisterGridClasses();
        RegisterRxClasses();
        RegisterKxControlClasses();
        books.AddBook("分级基金", "1001", "稳健分级", hgEdit | hgDelete | hgVerify);
        provider.Answer("Get_Account_SysParam", 0, Variant(RowsetOf({"v"}, {{"1"}})));
        // The column must be called fjjjdm, because TDwjzgsEditBase::FillFundCodes reads the fund
        // codes by that name.
        provider.Answer("Get_Fjjjdm_Dwjzgssz", 0, Variant(RowsetOf({"fjjjdm"}, {{"150001"}})));
    }
    void TearDown() override {
        // Loops over a copy, because hiding and releasing forms may change the screen's own list
        // during the loop.
        for (TCustomForm* f : std::vector<TCustomForm*>(Screen->FormList())) {
            f->Hide();
            f->Release();
        }
        Application->SetMainForm(nullptr);
        // Release only queues a form's destruction; handling the messages here frees the forms
        // before the fixture's members go away and the next test starts.
        Application->ProcessMessages();
    }
    // Answers the text, for the test to check that its screens hold what it means to compare.
    std::string ExpectSame() {
        // Both snapshots are taken one after the other with nothing in between, since any change
        // of focus, popup or grid position would show up as a difference.
        const std::string text = TakeSnapshotText();
        const std::string reference = SnapshotTree().dump();
        EXPECT_EQ(text.size(), reference.size());
        EXPECT_EQ(text, reference);
        return text;
    }

    TScriptedHost host;
    TTestProvider provider;
    TStaticHostData books;
    // Points at books, so it has to be declared after it: members are destroyed in reverse order,
    // and the scope ends while books still exists.
    THostDataScope scope{&books};
};

TEST_F(SnapshotWriter, EveryControlClassAsTheTreeWroteIt) {
    EveryControl();
    const std::string text = ExpectSame();
    // Equal texts alone would also pass if both lacked something, so these parts prove that the
    // popup, the action, the escapes and the tree nodes are really there. "items" directly follows
    // the popup's brace because keys are sorted.
    for (const char* part : {R"("popup":{"items")", R"("action":"actSave")", R"(\"示例\"\t\\ 1\n2)",
                             R"(\u0001)", R"("Value":1234.57)", R"("readOnly":true)", R"("nodes":[)"})
        EXPECT_NE(text.find(part), std::string::npos) << part;
}

TEST_F(SnapshotWriter, ModuleScreensAsTheTreeWroteThem) {
    auto* main = Application->CreateForm<TForm>();
    main->SetName("FrmMain");
    main->SetBounds(0, 0, 1000, 700);
    main->Show();
    auto* list = NewComponent<TFrmDwjzgsList>(main);
    list->SetParent(main);
    list->SetAlign(alClient);
    // Supplies the list's query parameters; the account set 1001 is the one added to books in
    // SetUp and carried by the rows of ListRows.
    list->SetParamCallback(TParamCallback::From([](WideString& xml) {
        xml = Utf8ToUtf16("<param ztbh=\"1001\" bdate=\"20230101\" edate=\"20231231\"/>");
        return true;
    }));
    // The answer must be in place before RefreshList asks for it.
    provider.Answer("Get_Dwjzgssz_List", 0, Variant(ListRows()));
    list->RefreshList();
    TForm* sample = CreateListFrameSampleForm(Application, 500);
    sample->Show();
    // Rows 480 to 519 are asked for, but the sample ends at 500, so 21 rows remain. This is the
    // case where the count differs from the window's size.
    ListFrameOfSample(sample)->DBGridEh1->SetPaintWindow(480, 40);  // past the end: a short window
    auto* editor = NewComponent<TFrmDwjzgsList_Edit>(Application);
    editor->SetMode(kDwjzgsNew);
    editor->Show();
    const std::string text = ExpectSame();
    // The comma after 21 keeps a longer number such as 210 from matching.
    for (const char* part : {R"("check":{"enabled")", R"("class":"TFrmDwjzgsList_Edit")", R"("first":480)",
                             R"("count":21,)", R"(份额\"11)"})
        EXPECT_NE(text.find(part), std::string::npos) << part;
}

}  // namespace
