/*
 * Exercises the list frame TBaseListFrame on a shown form with in-memory recordsets and simulated
 * mouse and keyboard input. The ListFrame fixture owns the form, the frame and an ADO dataset.
 * Tests put a recordset into `rows`, call RefreshList or RefreshData, and the frame pulls the rows
 * in through its OnRefresh handler. Load bundles these steps, and the click helpers turn a column
 * index and record number into pixels by asking the grid what lies where. ListFramePaint adds a
 * shared memory block with known colours and reads back painted cells. Selection tests depend on
 * order, because switching multiple selection on selects the record that is current then.
 */
#include "ui/Base_ListFrame.h"
#include "vcl/StdCtrls.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "base/Exceptions.h"
#include "data/ADODataSet.h"
#include "host/kxPubUtils.h"
#include "vcl/Input.h"

namespace {

// Rows L_ID 1..n, VC_NAME "name<i>", state and VC_LLR as given per row (state cycles 0..5 by default).
RecordsetPtr MakeRows(int n, std::vector<int> states = {}) {
    // Columns 0 to 4 are filled by position below, so a column added here must go at the end or
    // the indexes below must move with it.
    auto rs = Recordset::Create({{"L_ID", ColumnType::Integer},
                                 {"VC_NAME", ColumnType::WString},
                                 {"state", ColumnType::Integer},
                                 {"VC_LLR", ColumnType::String},
                                 {"D_KSRQ", ColumnType::DateTime}});
    for (int i = 1; i <= n; ++i) {
        rs->AddRow();
        rs->SetInt(0, i);
        rs->SetText(1, "name" + std::to_string(i));
        // States wrap round when fewer are given than rows: {7, 1, 1} over three rows gives 7, 1,
        // 1, and a single state would fill every row.
        rs->SetInt(2, states.empty() ? (i - 1) % 6 : states[static_cast<std::size_t>(i - 1) % states.size()]);
        // Odd ids get "101" and even ids "100". The verify and undo tests rely on this parity to
        // tell an operator's own changes from another's.
        rs->SetText(3, std::to_string(100 + i % 2));
        // Dates run out of step with the ids, so sorting by date visibly reorders rows: ids 1 to 5
        // get offsets 2, 4, 1, 3, 0, which puts id 5 first.
        rs->SetDate(4, TDateTime(45000.0 + (i * 7) % 5));
    }
    // The recordset is handed over standing on its first row, also when n is 0 and there is no row
    // to stand on.
    rs->MoveFirst();
    return rs;
}

// A shown form holding a list frame over an ADO dataset that OnRefresh refills from `rows`.
class ListFrame : public ::testing::Test {
  protected:
    void SetUp() override {
        form.reset(new TForm(nullptr));
        form->SetBounds(0, 0, 800, 600);
        frame = NewComponent<TBaseListFrame>(form.get());
        frame->SetParent(form.get());
        frame->SetBounds(0, 0, 600, 400);
        ds = new TADODataSet(form.get());
        // The handler receives the dataset pointer by reference and must set it. The frame learns
        // which dataset to show only from that assignment.
        frame->SetOnRefresh(TRefreshEvent::From([this](TDataSet*& d) {
            ++refreshes;
            // Thrown after the count but before the recordset is replaced, so a failed load still
            // raises `refreshes` while the dataset keeps its previous rows.
            if (failRefresh) throw Exception("load failed");
            ds->SetRecordset(rows);
            d = ds;
        }));
        form->Show();
    }
    // Prepares a typical list: it stores the rows, sets the key field, makes sure of three columns
    // and reloads. The state and VC_LLR fields get no column here; tests that need them as columns
    // create them or switch the verify workflow on.
    void Load(RecordsetPtr rs, const String& lookField = "L_ID") {
        rows = std::move(rs);
        // The key field is set before the reload because an empty one would be replaced by the
        // first field of the data while loading.
        frame->SetLookField(lookField);
        // With true, FindColumn returns an existing column and appends only a missing one, so
        // several Load calls in one test do not double the columns.
        for (const char* f : {"L_ID", "VC_NAME", "D_KSRQ"}) frame->FindColumn(f, true);
        frame->RefreshList();
    }
    TDBGridEh* grid() const { return frame->DBGridEh1; }
    // Gives -1 for a missing column. SelectionClickSequences passes on the same value for a click
    // on the indicator.
    int ColumnOf(const String& field) const {
        TColumnEh* c = grid()->Columns()->FindColumnByName(field);
        return c ? c->Index() : -1;
    }
    // A point inside the cell of a column (by index) and a record (0: the title row).
    TPoint CellPoint(int column, int recNo) const {
        // Both coordinates start at -1 and stay there when the cell is not on screen, for example
        // a record below the visible rows. ClickCell turns that into a test failure instead of
        // clicking somewhere else.
        TPoint p{-1, -1};
        for (int y = 0; y < grid()->Height() && p.Y < 0; ++y) {
            // Probes just right of the indicator, where a data column begins, and walks down pixel
            // by pixel until the grid names the wanted row.
            TGridCoord c = grid()->MouseCoord(grid()->IndicatorWidth() + 1, y);
            if (c.Y < 0) continue;
            // Row 0 of the grid is the title. Other grid rows are translated to record numbers,
            // since a scrolled grid shows another record in its first data row. Two pixels are
            // added to land inside the cell and not on its edge.
            if ((recNo == 0 && c.Y == 0) || (c.Y > 0 && grid()->RecNoOfRow(c.Y) == recNo)) p.Y = y + 2;
        }
        // The grid counts the indicator as column 0 when it is shown, while callers pass indexes
        // into Columns. With the indicator on, grid column 3 is therefore column 2 here; the
        // serial column switches the indicator off and the offset becomes 0.
        const int offset = (grid()->Options() & dgIndicator) ? 1 : 0;
        for (int x = 0; x < grid()->Width() && p.X < 0; ++x)
            if (grid()->MouseCoord(x, p.Y).X - offset == column) p.X = x + 2;
        return p;
    }
    void ClickCell(int column, int recNo, TShiftState shift = 0, TMouseButton button = TMouseButton::mbLeft) {
        TPoint p = CellPoint(column, recNo);
        // A fatal assertion leaves only this helper, not the calling test. The click is skipped
        // and the test goes on with the selection unchanged, so the first reported failure is the
        // one to look at.
        ASSERT_GE(p.X, 0);
        ASSERT_GE(p.Y, 0);
        Input::MouseDown(grid(), button, shift, p.X, p.Y);
        Input::MouseUp(grid(), button, shift, p.X, p.Y);
    }
    // Lists the ids in the order the selection holds them, which several tests compare. The result
    // is empty both when multiple selection is off and Selection() is null, and when nothing is
    // selected.
    std::vector<int> SelectedIds() const {
        std::vector<int> ids;
        if (frame->Selection())
            for (const Variant& v : frame->Selection()->Values()) ids.push_back(v.AsInteger());
        return ids;
    }
    int CurrentId() const { return ds->FieldByName("L_ID")->AsInteger(); }

    // The frame and the dataset are created with this form as their owner, so the raw pointers
    // below become invalid together with it.
    ComponentPtr<TForm> form;
    TBaseListFrame* frame = nullptr;
    TADODataSet* ds = nullptr;
    // What the next refresh will deliver. Assigning a new recordset changes nothing on screen
    // until RefreshList or RefreshData runs.
    RecordsetPtr rows;
    // Counts calls of the OnRefresh handler, failed ones included. Tests compare it with an
    // earlier value, because Load has already raised it.
    int refreshes = 0;
    bool failRefresh = false;
};

// ---- Resource and defaults ------------------------------------------------------------------------

TEST_F(ListFrame, ResourceGivesActionsWithCaptionsShortcutsImagesAndStates) {
    struct Row {
        TAction* action;
        const char* caption;
        int image;
        TShortCut shortCut;
        bool enabled, visible;
    };
    // The initial state before any handler is attached. View starts invisible and appears once
    // OnOpenNode is set; undo, verify and unverify start disabled and invisible until the workflow
    // is switched on.
    const Row table[] = {
        {frame->acAdd, "新建", 15, VK_INSERT, true, true},
        {frame->acOpen, "查看", 17, VK_RETURN, true, false},
        {frame->acEdit, "编辑", 8, 0, true, true},
        {frame->acDel, "删除", 0, VK_DELETE, true, true},
        {frame->acUndo, "撤销", 0, 0, false, false},
        {frame->acVerify, "复核", 1, 0, false, false},
        {frame->acUnVerify, "取消复核", 2, 0, false, false},
        {frame->acRefresh, "刷新", 20, VK_F5, true, true},
        {frame->acFind, "查找", 17, static_cast<TShortCut>(scCtrl | 'F'), true, true},
        {frame->acClose, "关闭", 3, 0, true, true},
    };
    for (const Row& r : table) {
        SCOPED_TRACE(r.caption);
        ASSERT_NE(r.action, nullptr);
        EXPECT_EQ(r.action->Caption(), r.caption);
        EXPECT_EQ(r.action->Hint(), r.caption);  // empty hints take the caption
        EXPECT_EQ(r.action->ImageIndex(), r.image);
        EXPECT_EQ(r.action->ShortCut(), r.shortCut);
        EXPECT_EQ(r.action->Enabled(), r.enabled);
        EXPECT_EQ(r.action->Visible(), r.visible);
        EXPECT_EQ(r.action->ActionList(), frame->ActionList1);
    }
    EXPECT_EQ(frame->ImageList->Width(), 36);
    EXPECT_EQ(frame->ImageList->Height(), 34);
    EXPECT_TRUE(frame->ShowHint());
}

// Menu items are linked to actions but may differ from them: the edit item has F2 although its
// action has no shortcut, and the undo item reads 撤回 where its action reads 撤销. Such differences
// must survive later changes of the action.
TEST_F(ListFrame, ContextMenuOrderAndItemsKeepTheirOwnCaptionAndShortcut) {
    std::vector<TMenuItem*> expected = {frame->NacOpen,  frame->NacVerify,    frame->Nac_Sep1,
                                        frame->NacAdd,   frame->NacEdit,      frame->NacDel,
                                        frame->NacUndo,  frame->Nac_SepCheck, frame->NacUnVerify,
                                        frame->Nac_Sep2, frame->NacRefresh,   frame->NacFind};
    EXPECT_EQ(frame->PopupMenu1->Items()->ItemList(), expected);
    EXPECT_EQ(grid()->PopupMenu(), frame->PopupMenu1);
    EXPECT_TRUE(frame->NacOpen->Default());
    EXPECT_FALSE(frame->Nac_Sep1->Visible());
    EXPECT_EQ(frame->NacEdit->ShortCut(), VK_F2);
    EXPECT_EQ(frame->NacUndo->Caption(), "撤回");
    // Changes of the action reach the items without undoing what the items set apart.
    frame->acUndo->SetVisible(true);
    // A change of the action's enabled state must arrive at the item, while the F2 that belongs to
    // the item alone must not be overwritten by the action's empty shortcut.
    frame->acEdit->SetEnabled(false);
    EXPECT_TRUE(frame->NacUndo->Visible());
    EXPECT_EQ(frame->NacUndo->Caption(), "撤回");
    EXPECT_FALSE(frame->NacEdit->Enabled());
    EXPECT_EQ(frame->NacEdit->ShortCut(), VK_F2);
    EXPECT_EQ(frame->NacDel->Caption(), "删除");
}

// Pins the values a new frame starts with. The option sets are compared whole, so one flag added
// or dropped in the grid's resource makes this test fail.
TEST_F(ListFrame, GridSettingsAndPropertyDefaults) {
    EXPECT_EQ(grid()->DataSource(), frame->dsData);
    EXPECT_TRUE(grid()->ReadOnly());
    EXPECT_FALSE(grid()->Ctl3D());
    EXPECT_EQ(grid()->Options(), dgTitles | dgIndicator | dgColumnResize | dgColLines | dgRowLines | dgTabs |
                                     dgConfirmDelete | dgCancelOnExit);
    EXPECT_EQ(grid()->OptionsEh(), dghFixed3D | dghHighlightFocus | dghClearSelection | dghRowHighlight);
    EXPECT_EQ(grid()->TitleFont()->Name(), "宋体");
    EXPECT_EQ(grid()->TitleFont()->Height(), -13);
    EXPECT_EQ(grid()->Align(), alClient);
    EXPECT_EQ(frame->ID(), "");
    EXPECT_FALSE(frame->SortEnabled());
    EXPECT_TRUE(frame->FindEnabled());
    EXPECT_FALSE(frame->ColVisibility());
    EXPECT_FALSE(frame->MultiSelect());
    EXPECT_FALSE(frame->MultiSelectEx());
    EXPECT_FALSE(frame->VerifyEnabled());
    // The workflow is off by default, yet its mode already holds unverify. Switching the workflow
    // on without naming modes therefore shows the unverify action and not undo.
    EXPECT_EQ(frame->VerifyModes(), VerifyModeBit(vmUnVerify));
    EXPECT_FALSE(frame->bShowSerialNO());
    EXPECT_EQ(frame->Selection(), nullptr);
    EXPECT_EQ(frame->SelectionAnchor(), -1);
    // Switching find off takes the execute handler away from the action, and switching it on again
    // must make the property read true. The property and the handler have to stay in step.
    frame->SetFindEnabled(false);
    EXPECT_FALSE(frame->FindEnabled());
    EXPECT_FALSE(static_cast<bool>(frame->acFind->OnExecute()));
    frame->SetFindEnabled(true);
    EXPECT_TRUE(frame->FindEnabled());
}

// Properties given in an owner's form resource must act as if the setters had been called: the key
// separator is normalised and the generated columns appear, although the frame has no data yet.
TEST_F(ListFrame, PublishedPropertiesAreSetFromAnOwnersResource) {
    RegisterFormResource("TFrmListHost", R"(object FrmListHost: TForm
  inline List1: TBaseListFrame
    LookField = 'a|b'
    MultiSelect = True
    bShowSerialNO = True
  end
end)");
    ComponentPtr<TForm> host(new TForm(nullptr));
    LoadFormResourceOf(host.get(), "TFrmListHost");
    auto* list = dynamic_cast<TBaseListFrame*>(host->FindComponent("List1"));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->LookField(), "a;b");
    EXPECT_TRUE(list->MultiSelect());
    ASSERT_NE(list->FindColumn("_Select", false), nullptr);
    // The serial column is asked for after the selection column, yet takes index 0. Its place does
    // not depend on the order in which the two are switched on.
    EXPECT_EQ(list->FindColumn("_SerialNO", false)->Index(), 0);
}

// ---- The column language --------------------------------------------------------------------------

TEST_F(ListFrame, ColumnSpecifications) {
    // One column specification and the column state expected from it. Among the rules the cases
    // fix: names ignore case, titles come out in upper case, a later entry overrides an earlier
    // one, and an invalid number, alignment or out-of-range index leaves the old value. A comma
    // separates entries when there is no semicolon, but stays part of the title when there is one.
    // A blank ends an unquoted value, so "Title=Net Value" gives NET.
    struct Case {
        const char* spec;
        int width;
        const char* title;
        TAlignment align;
        bool checkbox, wordWrap, autoWidth;
        int index;
    };
    // Each case starts from a column at index 2 of five: width 64, title "T", left, no options.
    const Case cases[] = {
        {"Width=30;Title=选择;Checkbox=true;Index=0", 30, "选择", taLeftJustify, true, false, false, 0},
        {"width=80;title=开始日期;align=center", 80, "开始日期", taCenter, false, false, false, 2},
        {"Title=Name", 64, "NAME", taLeftJustify, false, false, false, 2},
        {"Width=abc", 64, "T", taLeftJustify, false, false, false, 2},
        {"Index=99", 64, "T", taLeftJustify, false, false, false, 2},
        {"Index=-1", 64, "T", taLeftJustify, false, false, false, 2},
        {"Index=4", 64, "T", taLeftJustify, false, false, false, 4},
        {"Width=80,Title=开始日期", 80, "开始日期", taLeftJustify, false, false, false, 2},
        {"Title=开始日期,结束日期;Width=80", 80, "开始日期,结束日期", taLeftJustify, false, false, false, 2},
        {"Title=Net Value", 64, "NET", taLeftJustify, false, false, false, 2},
        {"\"Title=Net Value\";Width=70", 70, "NET VALUE", taLeftJustify, false, false, false, 2},
        {"Checkbox=1", 64, "T", taLeftJustify, true, false, false, 2},
        {"CheckBoxs=TRUE", 64, "T", taLeftJustify, true, false, false, 2},
        {"Checkbox=yes", 64, "T", taLeftJustify, false, false, false, 2},
        {"Checkbox=0.5", 64, "T", taLeftJustify, true, false, false, 2},  // any number but 0
        {"Checkbox=true;Checkbox=0.0", 64, "T", taLeftJustify, false, false, false, 2},
        {"Checkbox=1e3", 64, "T", taLeftJustify, true, false, false, 2},
        {"align=centerleft", 64, "T", taLeftJustify, false, false, false, 2},
        {"alignment=RightCenter", 64, "T", taRightJustify, false, false, false, 2},
        {"align=middle", 64, "T", taLeftJustify, false, false, false, 2},
        {"WordWrap=true;AutoWidth=2", 64, "T", taLeftJustify, false, true, true, 2},
        {"  Width = 50 ;Title=", 64, "T", taLeftJustify, false, false, false, 2},
        {"Width=50;;Title=X;Width;Color=1", 50, "X", taLeftJustify, false, false, false, 2},
        {"Width=40;Width=45", 45, "T", taLeftJustify, false, false, false, 2},
        {"Title= 复核人 ;", 64, "T", taLeftJustify, false, false, false, 2},
        {"Title=a=b", 64, "A=B", taLeftJustify, false, false, false, 2},
        {"", 64, "T", taLeftJustify, false, false, false, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.spec);
        // The columns are rebuilt for every case, since an Index entry moves the column and would
        // otherwise shift the starting place of the next case.
        grid()->Columns()->Clear();
        for (const char* f : {"A", "B", "C", "D", "E"}) frame->FindColumn(f, true);
        // The column is stored as "C" and looked up as "c", so this also relies on the lookup
        // ignoring case. It stands at index 2 of 0 to 4, which makes 4 the highest index the
        // specification can reach.
        TColumnEh* col = frame->FindColumn("c", false);
        ASSERT_NE(col, nullptr);
        // A specification changes only what it names, so the caption and alignment must have known
        // values beforehand. "Width=80" alone, for example, has to leave "T" and left alignment in
        // place.
        col->Title()->SetCaption("T");
        col->SetAlignment(taLeftJustify);
        frame->ApplyColumnSpec(col, c.spec);
        EXPECT_EQ(col->Width(), c.width);
        EXPECT_EQ(col->Title()->Caption(), c.title);
        EXPECT_EQ(col->Alignment(), c.align);
        EXPECT_EQ(col->Checkboxes(), c.checkbox);
        EXPECT_EQ(col->WordWrap(), c.wordWrap);
        EXPECT_EQ(col->AutoFitColWidth(), c.autoWidth);
        EXPECT_EQ(col->Index(), c.index);
    }
    frame->ApplyColumnSpec(nullptr, "Width=1");  // no column: nothing
}

// One lookup serves both finding and creating. A missing name gives null with false and a new last
// column with a centred title with true.
TEST_F(ListFrame, FindColumnMatchesWithoutCaseAndAppendsCentredColumns) {
    TColumnEh* a = frame->FindColumn("VC_NAME", true);
    EXPECT_EQ(a->Title()->Alignment(), taCenter);
    TColumnEh* b = frame->FindColumn("L_ID", true);
    EXPECT_EQ(b->Index(), 1);
    // Creation is allowed here, but the existing VC_NAME column matches without regard to case and
    // is returned. The count stays at 2.
    EXPECT_EQ(frame->FindColumn("vc_name", true), a);
    EXPECT_EQ(frame->FindColumn("missing", false), nullptr);
    EXPECT_EQ(grid()->Columns()->Count(), 2);
}

// Key field texts may use comma, bar or semicolon; they are stored with semicolons. Blanks around
// the text go, and one separator is removed from each end.
TEST_F(ListFrame, LookFieldNormalisation) {
    struct Case {
        const char* text;
        const char* stored;
        std::vector<String> keys;
    };
    // Only a single separator is stripped at each end. In the last case ";;a;;" becomes ";a;",
    // which then splits into three keys, the first and last being empty.
    const Case cases[] = {
        {"L_ID", "L_ID", {"L_ID"}},
        {"a,b", "a;b", {"a", "b"}},
        {"a|b", "a;b", {"a", "b"}},
        {";a;b;", "a;b", {"a", "b"}},
        {"  L_ZTBH|L_ID  ", "L_ZTBH;L_ID", {"L_ZTBH", "L_ID"}},
        {";;a;;", ";a;", {"", "a", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Cleared first so that every case is a change from an empty text and none is skipped
        // because the stored text already equals the new one.
        frame->SetLookField("");
        frame->SetLookField(c.text);
        EXPECT_EQ(frame->LookField(), c.stored);
        EXPECT_EQ(frame->KeyFields().Items(), c.keys);
    }
    // An empty text keeps the previous key fields but makes every key null.
    Load(MakeRows(3), "VC_NAME");
    // The stored text and the list of key fields part ways here: the text becomes empty and
    // KeyValue gives null although a record is current, while KeyFields still holds VC_NAME.
    frame->SetLookField("  ");
    EXPECT_EQ(frame->LookField(), "");
    EXPECT_EQ(frame->KeyFields().Items(), std::vector<String>{"VC_NAME"});
    EXPECT_TRUE(frame->KeyValue().IsNull());
}

// ---- Loading and keys -----------------------------------------------------------------------------

TEST_F(ListFrame, RefreshRepositionsByKeyOrFallsBackToTheRecordNumber) {
    Load(MakeRows(6));
    EXPECT_EQ(ds->RecordCount(), 6);
    ds->SetRecNo(4);
    frame->RefreshList();  // null key: stays on the record that was current
    EXPECT_EQ(CurrentId(), 4);
    // A key given explicitly wins over the current record: the cursor stood on 4 and must move to
    // 2.
    frame->RefreshData(2);
    EXPECT_EQ(CurrentId(), 2);
    // The key is gone: the same record number, or the last record when fewer remain.
    ds->SetRecNo(5);
    // No row has the key 99, so the search fails and the old record number 5 is used instead.
    frame->RefreshData(99);
    EXPECT_EQ(ds->RecNo(), 5);
    rows = MakeRows(3);
    // The dataset still shows the six old rows at this point, which is why record 5 can be set
    // although `rows` already holds three. After the reload 5 is beyond the end and the last
    // record, 3, is taken.
    ds->SetRecNo(5);
    frame->RefreshData(99);
    EXPECT_EQ(ds->RecNo(), 3);
    // An empty list stays where the reload put it.
    rows = MakeRows(0);
    frame->RefreshList();
    EXPECT_TRUE(ds->IsEmpty());
    EXPECT_TRUE(frame->KeyValue().IsNull());
}

// A text key is found whatever its case. With two key fields the key is a zero-based array with
// the values in the order of the look field, and RefreshData accepts an array of the same shape.
TEST_F(ListFrame, TextKeysLocateWithoutCaseAndTwoFieldKeysAreArrays) {
    Load(MakeRows(4), "VC_NAME");
    frame->RefreshData("NAME3");
    EXPECT_EQ(CurrentId(), 3);
    // The cursor still stands on record 3 from the search above, so both parts of the key below
    // come from that record.
    frame->SetLookField("L_ID|VC_NAME");
    Variant key = frame->KeyValue();
    ASSERT_TRUE(key.IsArray());
    EXPECT_EQ(key.LowBound(), 0);
    EXPECT_EQ(key.HighBound(), 1);
    EXPECT_EQ(key[0].AsInteger(), 3);
    EXPECT_EQ(key[1].AsString(), "name3");
    frame->RefreshData(Variant::ArrayOf({1, "NAME1"}));
    EXPECT_EQ(CurrentId(), 1);
}

// RefreshList disables the dataset's controls and changes the cursor while it loads. Both must be
// put back when the handler throws, and the exception must still reach the caller; otherwise the
// grid would stay frozen after one failed load.
TEST_F(ListFrame, AFailingRefreshRestoresControlsAndCursorAndPropagates) {
    Load(MakeRows(3));
    // A known cursor is set beforehand so that the later comparison shows a restore and not merely
    // some earlier value.
    Screen->SetCursor(crDefault);
    failRefresh = true;
    EXPECT_THROW(frame->RefreshList(), Exception);
    EXPECT_FALSE(ds->ControlsDisabled());
    EXPECT_EQ(Screen->Cursor(), crDefault);
    // Without OnRefresh nothing happens.
    frame->SetOnRefresh(nullptr);
    failRefresh = false;
    // The handler has been removed and the failure switched off, so an unchanged count together
    // with no exception shows that the refresh simply returns.
    const int before = refreshes;
    frame->RefreshList();
    EXPECT_EQ(refreshes, before);
}

// Load is not used because it would set a key field. With none set, the first field of the data,
// L_ID, becomes the key, and KeyValue works right after the load.
TEST_F(ListFrame, AnEmptyLookFieldTakesTheFirstFieldOnLoad) {
    rows = MakeRows(2);
    frame->RefreshList();
    EXPECT_EQ(frame->LookField(), "L_ID");
    EXPECT_EQ(frame->KeyValue().AsInteger(), 1);
}

// A key field that the data lacks is reported by the dataset while the frame looks for the record.
// The error passes through, and the controls must be enabled again on that path too.
TEST_F(ListFrame, AMissingKeyFieldIsTheDatasetsError) {
    rows = MakeRows(2);
    frame->SetLookField("NOPE");
    EXPECT_THROW(frame->RefreshList(), EDatabaseError);
    EXPECT_FALSE(ds->ControlsDisabled());
}

// Some keys cannot be taken from the dataset's fields: decimals finer than the field delivers, and
// columns hidden from it. For these the frame reads the underlying recordset, and RecordsetKeyMode
// tells which way is in use.
TEST_F(ListFrame, FineDecimalOrHiddenKeysAreReadFromTheRecordset) {
    auto rs =
        Recordset::Create({{"EN_KEY", ColumnType::Numeric, 0, 18, 6}, {"VC_NAME", ColumnType::WString}});
    for (double v : {1.123456, 2.654321, 3.5}) {
        rs->AddRow();
        rs->SetDouble(0, v);
        rs->SetText(1, "n");
    }
    rs->MoveFirst();
    rows = rs;
    frame->SetLookField("EN_KEY");
    frame->RefreshList();
    EXPECT_TRUE(frame->RecordsetKeyMode());
    ds->SetRecNo(2);
    EXPECT_DOUBLE_EQ(frame->KeyValue().AsDouble(), 2.654321);
    // A sorted view still gives the key of the row the dataset stands on.
    ds->SetSort("EN_KEY DESC");
    ds->SetRecNo(1);
    EXPECT_DOUBLE_EQ(frame->KeyValue().AsDouble(), 3.5);
    // Ordinary keys come from the fields; the mode is decided again on every load.
    frame->SetLookField("");
    // The key field was emptied first, so this load picks L_ID as the new first field. An ordinary
    // integer key must switch the recordset mode off again.
    rows = MakeRows(2);
    frame->RefreshList();
    EXPECT_EQ(frame->LookField(), "L_ID");
    EXPECT_FALSE(frame->RecordsetKeyMode());
    // A hidden key column has no field: only the recordset has it.
    auto hidden = Recordset::Create(
        {{"VC_NAME", ColumnType::WString}, {"L_HID", ColumnType::Integer, 0, 0, 0, true, true}});
    for (int i = 1; i <= 3; ++i) {
        hidden->AddRow();
        hidden->SetText(0, "h");
        hidden->SetInt(1, i * 10);
    }
    rows = hidden;
    rows->MoveFirst();
    // Loaded first with an empty key field so that the dataset knows the new columns, and only
    // then keyed by the hidden one. The following RefreshData decides the mode for L_HID and finds
    // the second row, key 20.
    frame->SetLookField("");
    frame->RefreshList();
    frame->SetLookField("L_HID");
    frame->RefreshData(20);
    EXPECT_TRUE(frame->RecordsetKeyMode());
    EXPECT_EQ(frame->KeyValue().AsInteger(), 20);
}

// ---- Generated columns ----------------------------------------------------------------------------

TEST_F(ListFrame, GeneratedColumnsTheirPlacesAndFrozenCounts) {
    // Follows the generated columns as they are switched on and off. Left to right they stand as
    // serial number, selection box, state; each adds one to the frozen count and takes one away
    // when it goes.
    Load(MakeRows(3));
    frame->SetbShowSerialNO(true);
    TColumnEh* serial = frame->FindColumn("_SerialNO", false);
    ASSERT_NE(serial, nullptr);
    EXPECT_EQ(serial->Index(), 0);
    EXPECT_EQ(serial->Title()->Caption(), "序号");
    EXPECT_EQ(serial->MinWidth(), 30);
    EXPECT_EQ(serial->MaxWidth(), 30);
    EXPECT_EQ(serial->Alignment(), taCenter);
    // The serial column replaces the indicator. This changes how grid columns are counted, which
    // CellPoint has to allow for.
    EXPECT_FALSE(grid()->Options() & dgIndicator);
    EXPECT_EQ(grid()->FrozenCols(), 1);

    // With a serial column present the selection box goes to index 1, directly after it, and not
    // to the front.
    frame->SetMultiSelect(true);
    EXPECT_EQ(ColumnOf("_Select"), 1);
    EXPECT_TRUE(frame->FindColumn("_Select", false)->Checkboxes());
    EXPECT_EQ(frame->FindColumn("_Select", false)->Title()->Caption(), "选择");
    EXPECT_EQ(grid()->FrozenCols(), 2);

    frame->FindColumn("vc_llr", true)->SetWidth(99);  // the owner's own column is reused
    frame->SetVerifyEnabled(true);
    EXPECT_EQ(ColumnOf("state"), 2);
    TColumnEh* state = frame->FindColumn("state", false);
    EXPECT_EQ(state->Title()->Caption(), "状态");
    EXPECT_EQ(state->Alignment(), taCenter);
    // Keys and captions are paired by position: state "0" shows 未复核, "1" shows 复核, up to "5" with
    // 作废. Reordering one list without the other would mislabel records.
    EXPECT_EQ(state->KeyList()->Items(), (std::vector<String>{"0", "1", "2", "3", "4", "5"}));
    EXPECT_EQ(state->PickList()->Items(),
              (std::vector<String>{"未复核", "复核", "新增", "修改", "删除", "作废"}));
    // The owner's column had width 99 and is now forced to 60 with a fixed title. Reuse means no
    // second column of that field, not that the owner's settings are kept.
    EXPECT_EQ(frame->FindColumn("VC_LLR", false)->Width(), 60);
    EXPECT_EQ(frame->FindColumn("VC_LLR", false)->Title()->Caption(), "修改人");
    EXPECT_EQ(frame->FindColumn("VC_FHR", false)->Title()->Caption(), "复核人");
    EXPECT_EQ(ColumnOf("VC_FHR"), grid()->Columns()->Count() - 1);
    EXPECT_EQ(grid()->FrozenCols(), 3);
    // The default mode is unverify, so verify and unverify become visible and undo stays hidden.
    EXPECT_TRUE(frame->acVerify->Visible());
    EXPECT_FALSE(frame->acUndo->Visible());
    EXPECT_TRUE(frame->acUnVerify->Visible());

    // Switching the workflow off removes its columns, including the VC_LLR column that the owner
    // had created before the workflow took it over.
    frame->SetVerifyEnabled(false);
    EXPECT_EQ(frame->FindColumn("state", false), nullptr);
    EXPECT_EQ(frame->FindColumn("VC_LLR", false), nullptr);
    EXPECT_FALSE(frame->acVerify->Visible());
    // The selection object goes away together with its column, so Selection() is null again and
    // callers must check it.
    frame->SetMultiSelect(false);
    EXPECT_EQ(frame->FindColumn("_Select", false), nullptr);
    EXPECT_EQ(frame->Selection(), nullptr);
    frame->SetbShowSerialNO(false);
    EXPECT_EQ(frame->FindColumn("_SerialNO", false), nullptr);
    EXPECT_EQ(grid()->FrozenCols(), 0);
    frame->SetbShowSerialNO(false);  // unchanged: no further lowering below 0
    EXPECT_EQ(grid()->FrozenCols(), 0);
    EXPECT_FALSE(grid()->Options() & dgIndicator);  // not restored
}

// Completes the placement rule: without generated columns the state column stands at 0, after a
// lone serial column at 1. The case with both in front of it, index 2, is tested above.
TEST_F(ListFrame, StateColumnFollowsSelectOrSerialOrStandsFirst) {
    Load(MakeRows(2));
    frame->SetVerifyEnabled(true);
    EXPECT_EQ(ColumnOf("state"), 0);
    frame->SetVerifyEnabled(false);
    frame->SetbShowSerialNO(true);
    frame->SetVerifyEnabled(true);
    EXPECT_EQ(ColumnOf("state"), 1);
}

// The modes can only be set while the workflow is on, so SetVerifyEnabled has to come first. A
// mode set earlier is dropped and not remembered for later.
TEST_F(ListFrame, VerifyOptionsOrder) {
    // Modes before the workflow is on are ignored.
    frame->SetVerifyModes(VerifyModeBit(vmUndo));
    EXPECT_EQ(frame->VerifyModes(), VerifyModeBit(vmUnVerify));
    frame->SetVerifyEnabled(true);
    // The modes replace each other and do not add up: with undo alone, the unverify action that
    // was visible by default disappears.
    frame->SetVerifyModes(VerifyModeBit(vmUndo));
    EXPECT_TRUE(frame->acUndo->Visible());
    EXPECT_FALSE(frame->acUnVerify->Visible());
    EXPECT_EQ(frame->NacUndo->Caption(), "撤回");
    // Empty modes turn the workflow off for good.
    frame->SetVerifyModes(0);
    EXPECT_FALSE(frame->VerifyEnabled());
    EXPECT_EQ(frame->FindColumn("state", false), nullptr);
    // After empty modes a later switch-on is ignored: the flag stays false, no state column
    // appears and the frozen count stays 0.
    frame->SetVerifyEnabled(true);
    EXPECT_FALSE(frame->VerifyEnabled());
    EXPECT_EQ(frame->FindColumn("state", false), nullptr);
    EXPECT_EQ(grid()->FrozenCols(), 0);
}

// Sorting has a flag and an effect, the title buttons and their click handler. The serial column
// removes the effect but leaves the flag true.
TEST_F(ListFrame, SerialColumnSwitchesTitleSortingOffButKeepsTheFlag) {
    Load(MakeRows(3));
    frame->SetSortEnabled(true);
    EXPECT_TRUE(frame->FindColumn("L_ID", false)->Title()->TitleButton());
    frame->SetbShowSerialNO(true);
    EXPECT_TRUE(frame->SortEnabled());
    EXPECT_FALSE(frame->FindColumn("L_ID", false)->Title()->TitleButton());
    EXPECT_FALSE(static_cast<bool>(grid()->OnTitleBtnClick()));
    // The setter compares with the stored flag and returns when nothing changes. Since the flag is
    // still true, this call does not bring the handler back.
    frame->SetSortEnabled(true);  // unchanged flag: no effect
    EXPECT_FALSE(static_cast<bool>(grid()->OnTitleBtnClick()));
}

// ---- Selection ------------------------------------------------------------------------------------

struct ClickStep {
    const char* column;  // field name of the clicked column; "" for the indicator
    int recNo;           // 0: the title row
    TShiftState shift;
    TMouseButton button;
};

// Runs click sequences and checks the selection and the anchor, the record from which Shift ranges
// are measured. Plain clicks replace, Ctrl toggles, Shift takes the range from the anchor, and -1
// means no anchor.
TEST_F(ListFrame, SelectionClickSequences) {
    const TMouseButton L = TMouseButton::mbLeft, R = TMouseButton::mbRight;
    struct Case {
        const char* name;
        bool multiSelectEx;
        std::vector<ClickStep> steps;
        std::vector<int> selected;
        int anchor;
    };
    // A range replaces the selection and the anchor stays: after a click on 5, Shift on 2 gives 2
    // to 5, then Shift on 7 gives 5 to 7. Ranges are listed in row order even when clicked
    // backwards. In the last case the plain clicks toggle from {1}: 2 is added, 3 is added, 2 is
    // removed, leaving {1, 3}.
    const Case cases[] = {
        {"plain then shift back", false, {{"VC_NAME", 5, 0, L}, {"VC_NAME", 2, ssShift, L}}, {2, 3, 4, 5}, 5},
        {"shift again keeps the anchor",
         false,
         {{"VC_NAME", 5, 0, L}, {"VC_NAME", 2, ssShift, L}, {"VC_NAME", 7, ssShift, L}},
         {5, 6, 7},
         5},
        {"first shift only anchors", false, {{"VC_NAME", 3, ssShift, L}}, {1}, 3},
        {"ctrl adds", false, {{"VC_NAME", 4, ssCtrl, L}}, {1, 4}, 4},
        {"ctrl twice removes", false, {{"VC_NAME", 4, ssCtrl, L}, {"VC_NAME", 4, ssCtrl, L}}, {1}, 4},
        {"ctrl shift is a range",
         false,
         {{"VC_NAME", 2, 0, L}, {"VC_NAME", 4, ssCtrl | ssShift, L}},
         {2, 3, 4},
         2},
        {"ctrl alt is a plain click", false, {{"VC_NAME", 4, ssCtrl | ssAlt, L}}, {4}, 4},
        {"plain replaces", false, {{"VC_NAME", 2, 0, L}, {"VC_NAME", 3, 0, L}}, {3}, 3},
        {"right click resets the anchor only", false, {{"VC_NAME", 2, 0, L}, {"VC_NAME", 3, 0, R}}, {2}, -1},
        {"right click on the box toggles", false, {{"_Select", 3, 0, R}}, {1, 3}, -1},
        {"box click toggles, anchor kept", false, {{"VC_NAME", 2, 0, L}, {"_Select", 6, 0, L}}, {2, 6}, 2},
        {"title and indicator change nothing", false, {{"VC_NAME", 0, 0, L}, {"", 3, 0, L}}, {1}, -1},
        {"ex toggles with plain clicks",
         true,
         {{"VC_NAME", 2, 0, L}, {"VC_NAME", 3, 0, L}, {"VC_NAME", 2, 0, L}},
         {1, 3},
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Load(MakeRows(8));
        // Multiple selection is switched off to discard what the previous case left, the cursor
        // goes to record 1, and switching on again selects that record. Every case thus starts
        // with {1} and no anchor; in another order the start would depend on the case before.
        frame->SetMultiSelect(false);
        ds->First();
        frame->SetMultiSelectEx(c.multiSelectEx);
        frame->SetMultiSelect(true);
        for (const ClickStep& step : c.steps) {
            // An empty name stands for the indicator. A misspelt column name would also give -1
            // and be clicked as the indicator, so names in the table must match exactly.
            const int column = *step.column ? ColumnOf(step.column) : -1;
            if (column < 0) {
                // The indicator column, left of every data column.
                TPoint p = CellPoint(0, step.recNo);
                // Two pixels from the left edge lies within the indicator. The height is borrowed
                // from a data cell of the same record, since CellPoint itself looks only for data
                // columns.
                Input::MouseDown(grid(), step.button, step.shift, 2, p.Y);
                Input::MouseUp(grid(), step.button, step.shift, 2, p.Y);
            } else {
                ClickCell(column, step.recNo, step.shift, step.button);
            }
            // A right click opens the context menu. It is closed here so that the next click goes
            // to the grid.
            if (TPopupMenu::Current()) TPopupMenu::Current()->CloseUp();
        }
        EXPECT_EQ(SelectedIds(), c.selected);
        EXPECT_EQ(frame->SelectionAnchor(), c.anchor);
    }
}

TEST_F(ListFrame, SelectAllTitleAndOnCanSelect) {
    Load(MakeRows(6));
    // Only odd ids may be selected. Record 1 passes, so switching multiple selection on can select
    // it as usual.
    frame->SetOnCanSelect(
        TCanSelectEvent::From([](const Variant& id, bool& can) { can = id.AsInteger() % 2; }));
    frame->SetMultiSelect(true);
    ASSERT_EQ(SelectedIds(), std::vector<int>{1});
    const int select = ColumnOf("_Select");
    ClickCell(select, 0);  // some selected: all are deselected
    EXPECT_TRUE(SelectedIds().empty());
    ClickCell(select, 0);  // none selected: all that may be
    EXPECT_EQ(SelectedIds(), (std::vector<int>{1, 3, 5}));
    // Clicks on the title box change the selection but set no anchor.
    EXPECT_EQ(frame->SelectionAnchor(), -1);
    // A refused row stays out, and a refused plain click leaves the selection as it was.
    ClickCell(ColumnOf("VC_NAME"), 2);
    EXPECT_EQ(SelectedIds(), (std::vector<int>{1, 3, 5}));
    // The plain click leaves only 1 and sets the anchor there. The range then runs to 6 although 6
    // itself is refused; of 1 to 6 the rows 2, 4 and 6 drop out.
    ClickCell(ColumnOf("VC_NAME"), 1);
    ClickCell(ColumnOf("VC_NAME"), 6, ssShift);
    EXPECT_EQ(SelectedIds(), (std::vector<int>{1, 3, 5}));
}

TEST_F(ListFrame, ReloadPrunesSelectedKeysThatAreGoneOrRefused) {
    Load(MakeRows(6));
    frame->SetMultiSelect(true);
    // Record 1 is already selected by the switch-on, and the Ctrl clicks add to it. The last click
    // also leaves the cursor on record 6, which the check after the reload uses.
    for (int r : {2, 4, 6}) ClickCell(ColumnOf("VC_NAME"), r, ssCtrl);
    ASSERT_EQ(SelectedIds(), (std::vector<int>{1, 2, 4, 6}));
    auto fewer = Recordset::Create({{"L_ID", ColumnType::Integer}, {"VC_NAME", ColumnType::WString}});
    // Key 4 is missing from the new data, and key 1 is still there but will be refused by
    // OnCanSelect. The reload has to drop both, each for its own reason, leaving 2 and 6.
    for (int id : {1, 2, 6}) {
        fewer->AddRow();
        fewer->SetInt(0, id);
        fewer->SetText(1, "x");
    }
    fewer->MoveFirst();
    rows = fewer;
    frame->SetOnCanSelect(
        TCanSelectEvent::From([](const Variant& id, bool& can) { can = id.AsInteger() != 1; }));
    frame->RefreshList();
    EXPECT_EQ(SelectedIds(), (std::vector<int>{2, 6}));
    EXPECT_EQ(CurrentId(), 6);  // the reload stays on the record that was current
    // Without a key field every key is dropped.
    frame->SetLookField("");
    // ValidateSelection is called directly here, without a reload. With no key field there is
    // nothing to match the selected keys against, so none can stay.
    frame->ValidateSelection();
    EXPECT_TRUE(SelectedIds().empty());
}

// A selected text key still counts as present when the reload brings it in another case, and the
// selection keeps the spelling it was made with, "name1", not that of the new data.
TEST_F(ListFrame, TextKeysSurviveAReloadThatChangesTheirCase) {
    Load(MakeRows(3), "VC_NAME");
    frame->SetMultiSelect(true);
    auto upper = Recordset::Create({{"VC_NAME", ColumnType::WString}});
    for (const char* n : {"NAME1", "NAME2"}) {
        upper->AddRow();
        upper->SetText(0, n);
    }
    upper->MoveFirst();
    rows = upper;
    frame->RefreshList();
    ASSERT_EQ(frame->SelectionCount(), 1);
    EXPECT_EQ((*frame->Selection())[0].AsString(), "name1");
}

// Keys selected as integers stay selected when a reload brings the same numbers in another numeric type,
// and go when it brings them as texts or not at all; a null key is no number.
TEST_F(ListFrame, ReloadKeepsIntegerKeysByValueWhateverTheColumnsType) {
    struct Case {
        const char* name;
        ColumnType type;
        std::vector<Variant> keys;  // Null for a null cell
        std::vector<int> kept;
    };
    // The reloaded keys may come in another order or include new ones. For smallint the data has 3
    // before 1 but the selection stays {1, 3}, and in the first case 7 is not added, since a
    // reload only removes keys. The value 4.5 equals no selected key, so neither 4 nor 5 is kept
    // by it.
    const Case cases[] = {
        {"bigint with a null", ColumnType::BigInt, {Variant(2), Variant(4), NullVariant, Variant(7)}, {2, 4}},
        {"smallint", ColumnType::SmallInt, {Variant(3), Variant(1)}, {1, 3}},
        {"double", ColumnType::Double, {Variant(2.0), Variant(4.5), Variant(6.0)}, {2, 6}},
        {"texts of the numbers", ColumnType::WString, {Variant("2"), Variant("4")}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Load(MakeRows(6));
        frame->SetMultiSelect(false);
        frame->SetMultiSelect(true);
        // The first title click clears the single selected record, and the second, finding nothing
        // selected, takes all six.
        ClickCell(ColumnOf("_Select"), 0);
        ClickCell(ColumnOf("_Select"), 0);
        ASSERT_EQ(SelectedIds(), (std::vector<int>{1, 2, 3, 4, 5, 6}));
        auto next = Recordset::Create({{"L_ID", c.type}});
        for (const Variant& key : c.keys) {
            next->AddRow();
            // A null key is left unset in its new row instead of being written, which gives a null
            // cell in a column of any type.
            if (!key.IsNull()) next->SetValue(0, key);
        }
        next->MoveFirst();
        rows = next;
        frame->RefreshList();
        EXPECT_EQ(SelectedIds(), c.kept);
    }
}

// Select-all takes every record the view shows in the order of the rows, a Shift range the records at
// those positions of the view, its sort and filter and deleted rows heeded, for integer and text keys
// alike; rows with a null key are records too.
TEST_F(ListFrame, SelectAllAndRangesFollowTheViewsSortFilterAndDeletions) {
    for (const char* key : {"L_ID", "VC_NAME"}) {
        SCOPED_TRACE(key);
        Load(MakeRows(10), key);
        frame->SetMultiSelect(false);
        // Builds a view that differs from the stored rows in three ways. Sorted downwards, without
        // 3 and 9 (state 2) and without the deleted 5, it shows 10, 8, 7, 6, 4, 2, 1.
        ds->SetSort("L_ID DESC");
        ds->SetFilter("state <> 2");  // not 3 and 9
        ds->SetFiltered(true);
        ASSERT_TRUE(ds->Locate("L_ID", 5));
        ds->Delete();
        ds->First();
        frame->SetMultiSelect(true);
        // Makes both key types comparable as numbers: a text key such as "name8" loses its first
        // four characters and becomes 8.
        auto ids = [&] {
            std::vector<int> out;
            for (const Variant& v : frame->Selection()->Values())
                out.push_back(v.IsText() ? std::stoi(v.AsString().substr(4)) : v.AsInteger());
            return out;
        };
        ClickCell(ColumnOf("_Select"), 0);
        ClickCell(ColumnOf("_Select"), 0);
        // Seven records are selected, as the view shows, but listed in the stored order of the
        // rows and not in the downward order of the view.
        EXPECT_EQ(ids(), (std::vector<int>{1, 2, 4, 6, 7, 8, 10}));
        // Positions 2 and 4 of the view are ids 8 and 6. The range is therefore 8, 7, 6, in view
        // order, unlike the list from selecting all.
        ClickCell(ColumnOf("VC_NAME"), 2);
        ClickCell(ColumnOf("VC_NAME"), 4, ssShift);
        EXPECT_EQ(ids(), (std::vector<int>{8, 7, 6}));
        EXPECT_EQ(frame->ViewKeys().size(), 7u);
    }
    // A null integer key.
    ds->SetFiltered(false);
    // The filter and sort are removed before the next data comes, which has no state column for
    // the filter to name.
    ds->SetSort("");
    auto withNull = Recordset::Create({{"L_ID", ColumnType::Integer}, {"VC_NAME", ColumnType::WString}});
    for (int i = 1; i <= 3; ++i) {
        withNull->AddRow();
        // The second row keeps a null key. It still has to be counted when all rows are selected
        // and be found by asking for a null key.
        if (i != 2) withNull->SetInt(0, i);
        withNull->SetText(1, "n");
    }
    withNull->MoveFirst();
    Load(withNull);
    frame->SetMultiSelect(false);
    frame->SetMultiSelect(true);
    ClickCell(ColumnOf("_Select"), 0);
    ClickCell(ColumnOf("_Select"), 0);
    EXPECT_EQ(frame->SelectionCount(), 3);
    EXPECT_TRUE(frame->IsSelected(NullVariant));
    EXPECT_TRUE(frame->IsSelected(3));
}

// ---- Actions --------------------------------------------------------------------------------------

TEST_F(ListFrame, ActionsPassTheirRecordAndReloadOnTrue) {
    Load(MakeRows(5));
    std::vector<std::pair<String, int>> calls;
    bool result = true;
    // Makes one recording handler per action. The name is captured by value because it is a
    // parameter that ends with this call, while the call list and the result are shared by
    // reference, so changing `result` later affects all handlers.
    auto handler = [&](const char* name) {
        return TEditNodeEvent::From([&calls, &result, name](const Variant& id) {
            calls.emplace_back(name, id.AsInteger());
            return result;
        });
    };
    frame->SetOnEditNode(handler("edit"));
    frame->SetOnDelNode(handler("del"));
    frame->SetOnVerifyNode(handler("verify"));
    frame->SetOnUndoNode(handler("undo"));
    frame->SetOnUnVerifyNode(handler("unverify"));
    frame->SetOnOpenNode(handler("open"));
    // Attaching an open handler is what makes the view action and the separator after it visible;
    // both start hidden.
    EXPECT_TRUE(frame->acOpen->Visible());
    EXPECT_TRUE(frame->Nac_Sep1->Visible());

    ds->SetRecNo(3);
    int before = refreshes;
    // The handler returns true, so exactly one reload follows and the cursor comes back to the
    // record that was edited.
    frame->acEditExecute(nullptr);
    EXPECT_EQ(refreshes, before + 1);
    EXPECT_EQ(CurrentId(), 3);
    result = false;
    frame->acDelExecute(nullptr);
    frame->acOpenExecute(nullptr);
    EXPECT_EQ(refreshes, before + 1);  // false, and open: no reload

    // Multiple selection, nothing selected.
    frame->SetMultiSelect(true);
    // Switching multiple selection on has selected the current record 3, so this title click
    // clears the selection and leaves the cursor where it is.
    ClickCell(ColumnOf("_Select"), 0);
    ASSERT_EQ(frame->SelectionCount(), 0);
    frame->acOpen->Update();
    frame->acEdit->Update();
    frame->acDel->Update();
    EXPECT_FALSE(frame->acOpen->Enabled());
    EXPECT_FALSE(frame->acEdit->Enabled());
    calls.clear();
    // With multiple selection on and nothing selected, edit still falls back to the current record
    // 3 although its action is disabled, whereas delete and verify call no handler.
    frame->acEditExecute(nullptr);
    frame->acDelExecute(nullptr);
    frame->acVerifyExecute(nullptr);
    EXPECT_EQ(calls, (std::vector<std::pair<String, int>>{{"edit", 3}}));

    // Three selected: the first selected key, whichever record is current.
    for (int r : {4, 2, 5}) ClickCell(ColumnOf("VC_NAME"), r, ssCtrl);
    // The cursor is moved to a record outside the selection. The calls below must still receive 4,
    // the key that was clicked first, which is neither the current nor the lowest one.
    ds->SetRecNo(1);
    calls.clear();
    frame->acDelExecute(nullptr);
    frame->acUndoExecute(nullptr);
    frame->acUnVerifyExecute(nullptr);
    frame->acOpenExecute(nullptr);
    EXPECT_EQ(calls,
              (std::vector<std::pair<String, int>>{{"del", 4}, {"undo", 4}, {"unverify", 4}, {"open", 4}}));
    frame->acDel->Update();
    EXPECT_TRUE(frame->acDel->Enabled());
}

TEST_F(ListFrame, AddMovesToTheNewKeyAndUpdatesFollowTheData) {
    Load(MakeRows(4));
    ds->SetRecNo(2);
    // The key is an in-out parameter: it comes in as null, and the handler writes the key of the
    // record it created. Returning true makes the frame reload and move to that key, here from
    // record 2 to 4.
    frame->SetOnAddNode(TAddNodeEvent::From([](Variant& id) {
        EXPECT_TRUE(id.IsNull());
        id = 4;
        return true;
    }));
    frame->acAddExecute(nullptr);
    EXPECT_EQ(CurrentId(), 4);
    // Update makes the action work out its enabled state again. Without the call the checks could
    // see a state from before the data changed.
    frame->acFind->Update();
    EXPECT_TRUE(frame->acFind->Enabled());
    frame->acEdit->Update();
    EXPECT_TRUE(frame->acEdit->Enabled());  // without OnEditNode too: the execute handler is the frame's
    rows = MakeRows(0);
    frame->RefreshList();
    frame->acFind->Update();
    frame->acDel->Update();
    EXPECT_FALSE(frame->acFind->Enabled());
    EXPECT_FALSE(frame->acDel->Enabled());
}

TEST_F(ListFrame, DoubleClickDoesWhatTheDefaultItemDoes) {
    Load(MakeRows(4));
    std::vector<int> opened;
    // Returning false keeps the frame from reloading, so only the key that was passed is recorded.
    frame->SetOnOpenNode(TEditNodeEvent::From([&](const Variant& id) {
        opened.push_back(id.AsInteger());
        return false;
    }));
    TPoint p = CellPoint(ColumnOf("VC_NAME"), 3);
    Input::DblClick(grid(), 0, p.X, p.Y);
    EXPECT_EQ(opened, std::vector<int>{3});
    // A double click on the title must not open the current record, so the list of opened keys
    // stays as it was.
    TPoint title = CellPoint(ColumnOf("VC_NAME"), 0);
    Input::DblClick(grid(), 0, title.X, title.Y);
    EXPECT_EQ(opened, std::vector<int>{3});
}

TEST_F(ListFrame, ShortcutsReachTheFrameThroughItsForm) {
    Load(MakeRows(3));
    std::vector<int> deleted;
    frame->SetOnDelNode(TEditNodeEvent::From([&](const Variant& id) {
        deleted.push_back(id.AsInteger());
        return false;
    }));
    int added = 0;
    // The comma expression counts the call and then returns false, so the add action triggers no
    // reload that would spoil the refresh count below.
    frame->SetOnAddNode(TAddNodeEvent::From([&](Variant&) { return ++added, false; }));
    // The keys go to whichever control has the focus. From the grid they have to reach the frame's
    // actions by way of the form.
    grid()->SetFocus();
    ds->SetRecNo(2);
    const int before = refreshes;
    Input::KeyDown(VK_F5);
    Input::KeyDown(VK_INSERT);
    Input::KeyDown(VK_DELETE);
    // Only F5 reloads. The insert and delete handlers both return false and add nothing to the
    // count.
    EXPECT_EQ(refreshes, before + 1);
    EXPECT_EQ(added, 1);
    EXPECT_EQ(deleted, std::vector<int>{2});
}

// Several frames may share one form and the same shortcuts. Bringing a frame to the front puts its
// action list first in the form, and that order decides which frame answers a key.
TEST_F(ListFrame, BringingTheFrameToTheFrontFocusesItAndItsShortcutsComeFirst) {
    auto* other = NewComponent<TBaseListFrame>(form.get());
    other->SetName("Other");
    other->SetParent(form.get());
    other->DBGridEh1->SetFocus();
    ASSERT_FALSE(frame->Focused());
    frame->BringToFront();
    // The control in front is the last one in the form's control list, while the preferred action
    // list is the first in its own. The two lists run in opposite directions.
    EXPECT_EQ(form->ControlList().back(), frame);
    EXPECT_TRUE(frame->Focused());
    ASSERT_GE(form->ActionLists().size(), 2u);
    EXPECT_EQ(form->ActionLists().front(), frame->ActionList1);

    // With the other frame in front, its refresh answers F5 when the focus is on neither frame.
    auto* edit = new TEdit(form.get());
    edit->SetParent(form.get());
    int otherRefreshes = 0;
    // This handler leaves the dataset pointer untouched, so the other frame's refresh has to cope
    // with getting no dataset.
    other->SetOnRefresh(TRefreshEvent::From([&](TDataSet*&) { ++otherRefreshes; }));
    other->BringToFront();
    EXPECT_EQ(form->ActionLists().front(), other->ActionList1);
    edit->SetFocus();
    const int before = refreshes;
    Input::KeyDown(VK_F5);
    EXPECT_EQ(otherRefreshes, 1);
    EXPECT_EQ(refreshes, before);
}

TEST_F(ListFrame, CloseClosesTheContainingForm) {
    EXPECT_TRUE(form->Visible());
    frame->acClose->Execute();
    EXPECT_FALSE(form->Visible());
}

// ---- Which records an action may touch ------------------------------------------------------------

TEST(ActionRules, StatesOperatorsRightsAndWorkflow) {
    // Per action: whether a record of state Null, 0, 1, 2, 3, 4, 5 qualifies.
    struct Case {
        const char* act;
        bool workflow;
        // A sum of right bits. The cases show which bit each action needs: edit and undo 1, delete
        // 2, verify 4, copy none. Verify with 3 fails, for instance, because 4 is missing.
        int rights;
        bool maker;  // the current operator made the pending change
        // One character per state in the order null, 0, 1, 2, 3, 4, 5, with T for a record that
        // qualifies. "---TTT-" means states 2, 3 and 4. With the workflow off the state does not
        // matter, and undo and verify qualify for nothing.
        const char* states;
    };
    const Case cases[] = {
        {"edit", true, 7, false, "-TTTT--"},    {"edit", true, 7, true, "-TTTT--"},
        {"edit", true, 6, false, "-------"},    {"delete", true, 7, false, "--T----"},
        {"delete", true, 5, false, "-------"},  {"undo", true, 7, true, "---TTT-"},
        {"undo", true, 7, false, "-------"},    {"undo", true, 6, true, "-------"},
        {"verify", true, 7, false, "---TTT-"},  {"verify", true, 7, true, "-------"},
        {"verify", true, 3, false, "-------"},  {"copy", true, 0, false, "--TTT--"},
        {"print", true, 7, false, "-------"},   {"edit", false, 1, false, "TTTTTTT"},
        {"edit", false, 6, false, "-------"},   {"delete", false, 2, false, "TTTTTTT"},
        {"delete", false, 5, false, "-------"}, {"undo", false, 7, true, "-------"},
        {"verify", false, 7, false, "-------"}, {"copy", false, 0, false, "TTTTTTT"},
        {"Edit", false, 7, false, "TTTTTTT"},   {"DELETE", true, 7, false, "--T----"},
        {"Verify", true, 7, false, "---TTT-"},
    };
    const Variant states[] = {NullVariant, 0, 1, 2, 3, 4, 5};
    for (const Case& c : cases) {
        for (int i = 0; i < 7; ++i) {
            SCOPED_TRACE(std::string(c.act) + (c.workflow ? " on" : " off") + " rights " +
                         std::to_string(c.rights) + (c.maker ? " maker" : " other") + " state " +
                         VarToStr(states[i]));
            // The change is recorded as made by "101", and the operator asking is either the same
            // or "102". Undo needs the same one and verify a different one, so nobody verifies
            // their own change.
            TRecordFacts facts{states[i], "101"};
            EXPECT_EQ(ActionQualifies(c.act, c.workflow, c.rights, facts, c.maker ? "101" : "102"),
                      c.states[i] == 'T');
        }
    }
    // A state given as text counts the same.
    EXPECT_TRUE(ActionQualifies("verify", true, 4, {Variant("3"), "101"}, "102"));
    // A row without a modifier can be neither verified nor withdrawn, whoever asks.
    for (const char* op : {"101", "102", ""}) {
        // The false marks the modifier as absent. The empty operator matters most here: comparing
        // it with the empty modifier would find them equal and allow undo.
        const TRecordFacts anonymous{Variant(3), "", false};
        EXPECT_FALSE(ActionQualifies("verify", true, 7, anonymous, op)) << op;
        EXPECT_FALSE(ActionQualifies("undo", true, 7, anonymous, op)) << op;
        EXPECT_TRUE(ActionQualifies("edit", true, 7, anonymous, op)) << op;
    }
}

// QualifyingSelection answers with an array whose element 0 is the number of qualifying keys,
// followed by the keys. When nothing qualifies it gives null and not an array with a count of 0.
TEST_F(ListFrame, QualifyingSelectionListsTheKeysInSelectionOrder) {
    Load(MakeRows(6));  // states 0..5, VC_LLR 101 for odd ids, 100 for even ones
    frame->SetVerifyEnabled(true);
    auto allRights = [](const Variant*) { return 7; };
    // Without multiple selection the current record is the one judged. Operator 101 may verify it,
    // while 100 made the change and gets null.
    ds->SetRecNo(4);  // state 3, made by 100
    Variant one = QualifyingSelection(frame, "verify", "101", allRights);
    ASSERT_TRUE(one.IsArray());
    EXPECT_EQ(one.HighBound(), 1);
    EXPECT_EQ(one[0].AsInteger(), 1);
    EXPECT_EQ(one[1].AsInteger(), 4);
    EXPECT_TRUE(QualifyingSelection(frame, "verify", "100", allRights).IsNull());

    frame->SetMultiSelect(true);  // selects id 4
    for (int r : {6, 2, 5}) ClickCell(ColumnOf("VC_NAME"), r, ssCtrl);
    // Selected 4 (state 3), 6 (5), 2 (1), 5 (4): operator 101 may verify 4 only, 5 being their own.
    Variant many = QualifyingSelection(frame, "verify", "101", allRights);
    ASSERT_TRUE(many.IsArray());
    // The array has room for all four selected keys though only one qualifies. Callers must take
    // the number of keys from element 0 and not from the upper bound.
    EXPECT_EQ(many.HighBound(), 4);
    EXPECT_EQ(many[0].AsInteger(), 1);
    EXPECT_EQ(many[1].AsInteger(), 4);
    Variant copy = QualifyingSelection(frame, "copy", "101", allRights);
    // Copy asks for states 1 to 3, which keeps 4 (state 3) and 2 (state 1). They come in the order
    // they were selected, so 4 stands before 2.
    EXPECT_EQ(copy[0].AsInteger(), 2);
    EXPECT_EQ(copy[1].AsInteger(), 4);
    EXPECT_EQ(copy[2].AsInteger(), 2);
    // Right 1 lacks the delete bit 2, so nothing qualifies, although record 2 has state 1 and
    // could be deleted with full rights.
    EXPECT_TRUE(QualifyingSelection(frame, "delete", "101", [](const Variant*) { return 1; }).IsNull());
    // Each key is judged on its own row also when the view is sorted.
    ds->SetSort("L_ID DESC");
    Variant sorted = QualifyingSelection(frame, "verify", "101", allRights);
    ASSERT_TRUE(sorted.IsArray());
    EXPECT_EQ(sorted[0].AsInteger(), 1);
    EXPECT_EQ(sorted[1].AsInteger(), 4);
    EXPECT_EQ(CurrentId(), 5);  // asking moves no cursor
}

// Each selected key is judged on the first live row holding it in the order of the rows, whatever the
// view shows: integer keys (kept as integers) and text keys alike.
TEST_F(ListFrame, QualifyingSelectionJudgesEachKeyOnItsFirstLiveRow) {
    struct Case {
        ColumnType type;
        std::vector<Variant> keys;  // of rows 1..6; rows 2 and 4 share a key
    };
    const std::vector<Case> cases = {
        {ColumnType::Integer, {1, 2, 3, 2, 4, 5}},
        {ColumnType::BigInt, {1, 2, 3, 2, 4, 5}},
        {ColumnType::SmallInt, {1, 2, 3, 2, 4, 5}},
        {ColumnType::WString, {"k1", "k2", "k3", "k2", "k4", "k5"}},
    };
    const int states[] = {1, 1, 1, 0, 1, 3};  // only state 1 may be deleted
    for (const Case& c : cases) {
        SCOPED_TRACE(ColumnTypeName(c.type));
        auto rs = Recordset::Create({{"L_KEY", c.type}, {"L_ID", ColumnType::Integer}, {"state", ColumnType::Integer}});
        for (int i = 0; i < 6; ++i) {
            rs->AddRow();
            rs->SetValue(0, c.keys[static_cast<std::size_t>(i)]);
            rs->SetInt(1, i + 1);
            rs->SetInt(2, states[i]);
        }
        rs->MoveFirst();
        // The filter set further down is still on from the previous case and would hide row 3 from
        // the clicks, so it goes before loading.
        ds->SetFiltered(false);
        Load(rs, "L_KEY");
        frame->SetVerifyEnabled(true);
        frame->SetMultiSelect(true);
        // Removes the record that multiple selection selects by itself, so that exactly the five
        // clicked keys are selected, in click order.
        frame->ClearSelection();
        // Row 4 is clicked, with state 0, but its key is judged on row 2, which holds the same key
        // and has state 1. Key 2 therefore qualifies.
        for (int r : {5, 4, 3, 1, 6}) ClickCell(ColumnOf("L_ID"), r, ssCtrl);  // keys 4, 2, 3, 1, 5
        ASSERT_EQ(frame->SelectionCount(), 5);
        ds->SetSort("L_ID DESC");  // the view meets the row of state 0 first for the shared key
        ds->SetFilter("L_ID <> 3");
        ds->SetFiltered(true);  // hides a selected row, which is judged all the same
        // Deleting through a clone removes the row from the shared data without moving the cursor
        // of the dataset that the grid shows.
        RecordsetPtr other = rows->Clone();
        other->SetBookmark(1);
        other->Delete();  // the first key's row is gone
        const Variant got = QualifyingSelection(frame, "delete", "101", [](const Variant*) { return kxRightDelete; });
        ASSERT_TRUE(got.IsArray());
        EXPECT_EQ(got.HighBound(), 5);
        // Of the selected keys 4, 2, 3, 1, 5, the key 1 drops out because its only row is deleted
        // and 5 because its row has state 3. Key 3 counts although the filter hides its row.
        ASSERT_EQ(got[0].AsInteger(), 3);
        // The selected keys themselves, of their own type: those of rows 5, 2 and 3.
        const std::vector<Variant>& selected = frame->Selection()->Values();
        for (int i = 1; i <= 3; ++i) {
            EXPECT_EQ(VarCompare(got[i], selected[static_cast<std::size_t>(i - 1)]), 0) << i;
            // The type is compared as well as the value, since an integer and a bigint of the same
            // number would compare as equal.
            EXPECT_EQ(got[i].Type(), selected[static_cast<std::size_t>(i - 1)].Type()) << i;
        }
        EXPECT_EQ(VarCompare(got[2], c.keys[1]), 0);
    }
}

// Asking only for up to a few qualifying keys gives as many as the whole answer has, capped, and
// only keys of the whole answer: over selections (with a key selected twice by selecting all rows),
// every action, deleted and filtered rows, integer and text keys.
TEST_F(ListFrame, QualifyingUpToAFewAgreesWithTheWholeAnswer) {
    const int states[] = {1, 1, 3, 0, 2, 1, 4};
    const char* makers[] = {"101", "102", "102", "101", "101", "102", "102"};
    // Each list names rows to click. An empty list leaves nothing selected, and {0} is a marker
    // for selecting all rows through the title.
    const std::vector<std::vector<int>> selections = {{1}, {4}, {2, 4}, {3, 7}, {5, 7}, {4, 6}, {}, {0}};
    for (ColumnType type : {ColumnType::Integer, ColumnType::WString}) {
        SCOPED_TRACE(ColumnTypeName(type));
        for (const std::vector<int>& picked : selections) {
            auto rs = Recordset::Create({{"L_KEY", type},
                                         {"L_ID", ColumnType::Integer},
                                         {"state", ColumnType::Integer},
                                         {"VC_LLR", ColumnType::WString}});
            for (int i = 0; i < 7; ++i) {
                rs->AddRow();
                // Keys by row are 1, 2, 3, 2, 5, 6, 7. No row has the key 4, because row 4 takes
                // the key of row 2.
                const int key = i == 3 ? 2 : i + 1;  // rows 2 and 4 share a key
                rs->SetValue(0, type == ColumnType::Integer ? Variant(key) : Variant("k" + std::to_string(key)));
                rs->SetInt(1, i + 1);
                rs->SetInt(2, states[i]);
                rs->SetText(3, makers[i]);
            }
            rs->MoveFirst();
            ds->SetFiltered(false);
            Load(rs, "L_KEY");
            frame->SetVerifyEnabled(true);
            frame->SetMultiSelect(false);
            frame->SetMultiSelect(true);
            frame->ClearSelection();
            if (picked == std::vector<int>{0}) {
                // The selection was cleared just before, so one title click is enough to select
                // everything; with something selected it would clear instead.
                ClickCell(ColumnOf("_Select"), 0);  // every row, the shared key twice
            } else {
                for (int r : picked) ClickCell(ColumnOf("L_ID"), r, ssCtrl);
            }
            SCOPED_TRACE("selected " + std::to_string(frame->SelectionCount()));
            ds->SetFilter("L_ID <> 3");
            ds->SetFiltered(true);
            RecordsetPtr other = rows->Clone();
            other->SetBookmark(6);
            other->Delete();
            for (const char* act : {"edit", "delete", "verify", "undo", "copy"}) {
                SCOPED_TRACE(act);
                auto rights = [](const Variant*) { return 7; };
                const Variant whole = QualifyingSelection(frame, act, "101", rights);
                const int n = whole.IsNull() ? 0 : whole[0].AsInteger();
                for (int upTo : {1, 2, 3}) {
                    const Variant few = QualifyingSelection(frame, act, "101", rights, upTo);
                    // Rows 3 and 7 selected and verify asked by 101: states 3 and 4, both made by
                    // 102, give two keys. Limits of 1, 2 and 3 must then yield 1, 2 and 2 keys.
                    ASSERT_EQ(few.IsNull() ? 0 : few[0].AsInteger(), std::min(n, upTo)) << upTo;
                    for (int i = 1; i <= std::min(n, upTo); ++i) {
                        bool in = false;
                        // Only membership is checked, not position, so a limited answer may pick
                        // other qualifying keys than the first ones of the whole answer.
                        for (int j = 1; j <= n; ++j) in = in || VarCompare(few[i], whole[j]) == 0;
                        EXPECT_TRUE(in) << upTo << " key " << VarToStr(few[i]);
                    }
                }
            }
        }
    }
}

TEST_F(ListFrame, RowsWithoutAModifierQualifyForNeitherVerifyNorUndo) {
    // The data has no VC_LLR column at all. State 3 would otherwise allow verify or undo, so a
    // refusal here can only come from the missing modifier, and edit still qualifies.
    auto rs = Recordset::Create({{"L_ID", ColumnType::Integer}, {"state", ColumnType::Integer}});
    rs->AddRow();
    rs->SetInt(0, 1);
    rs->SetInt(1, 3);
    rs->MoveFirst();
    rows = rs;
    frame->SetLookField("L_ID");
    frame->RefreshList();
    frame->SetVerifyEnabled(true);
    auto allRights = [](const Variant*) { return 7; };
    for (const char* act : {"verify", "Verify", "undo"})
        EXPECT_TRUE(QualifyingSelection(frame, act, "101", allRights).IsNull()) << act;
    EXPECT_FALSE(QualifyingSelection(frame, "edit", "101", allRights).IsNull());
}

// ---- Presentation ---------------------------------------------------------------------------------

// The host's shared display block with known grid colours, mapped for the test's duration.
class ListFramePaint : public ListFrame {
  protected:
    // Distinct colours, so a painted background shows which rule chose it. TColor holds red in its
    // lowest byte, which makes kPending pure red.
    static constexpr TColor kRow = 0x00FFFFFF, kAlternate = 0x00F0F0F0, kSelection = 0x00C08000,
                            kPending = 0x000000FF;
    // The block's name is derived from this number. Adding the process id keeps test processes
    // that run at the same time from writing into each other's block.
    HWND handle = 910000 + getpid();
    void SetUp() override {
        ListFrame::SetUp();
        // A block may already be mapped by the time the base fixture has built the frame. It is
        // released first so that the frame reads the block written below.
        UnmapSharedDisplayBlock();
        MapSharedDisplayBlock(handle);
        // Opened without a flag to create it: the mapping above must already have made the block,
        // and the assertion fails if it has not.
        int fd = shm_open(SharedDisplayBlockName(handle).c_str(), O_RDWR, 0600);
        ASSERT_GE(fd, 0);
        // Each pair is a byte offset and a four-byte colour. The offsets must match the layout of
        // the shared block, or the frame would read its colours from the wrong places.
        for (auto [offset, colour] :
             {std::pair{256, kRow}, {260, kAlternate}, {268, kSelection}, {308, kPending}})
            ASSERT_EQ(pwrite(fd, &colour, 4, offset), 4);
        close(fd);
    }
    void TearDown() override {
        UnmapSharedDisplayBlock();
        // The name outlives the mapping and the process, so it is removed here to leave no block
        // behind after each test.
        shm_unlink(SharedDisplayBlockName(handle).c_str());
    }
    // Finds what PaintRows recorded for one cell. A cell that was not painted fails the test and
    // yields an empty stand-by cell, which is static because the returned reference must outlast
    // the call.
    const TPaintedCell& Cell(int recNo, const String& field) {
        const TPaintedCell* c = grid()->Canvas()->Find(recNo, ColumnOf(field));
        EXPECT_NE(c, nullptr);
        static TPaintedCell none;
        return c ? *c : none;
    }
};

// The largest row number, bold as on the current row, fits between the cell's margins; the column
// follows the list as it grows and shrinks, and stays out of the user's reach.
TEST_F(ListFramePaint, TheSerialColumnFitsTheLargestRowNumber) {
    frame->SetbShowSerialNO(true);
    TFont bold(*grid()->Font());
    bold.SetStyle(fsBold);
    int last = 0;
    // Grows the list twice and then shrinks it. Seven rows must bring the column back to its
    // minimum of 30, so the width follows the present list and not the longest one seen.
    for (int rows : {3, 12345, 123456, 7}) {
        SCOPED_TRACE(rows);
        Load(MakeRows(rows));
        TColumnEh* serial = frame->FindColumn("_SerialNO", false);
        // The 8 pixels are the margins on both sides. Measuring in bold matters because the
        // current row's number is drawn bold and is wider than the others.
        EXPECT_GE(serial->Width() - 8, TextWidth(bold, std::to_string(rows)));
        EXPECT_GE(serial->Width(), 30);
        // Equal minimum and maximum leave no room for dragging the column. All three must be
        // changed together whenever the width changes.
        EXPECT_EQ(serial->MinWidth(), serial->Width());
        EXPECT_EQ(serial->MaxWidth(), serial->Width());
        if (rows > 10000) {
            EXPECT_GT(serial->Width(), last);
        }
        last = serial->Width();
    }
    EXPECT_EQ(last, 30);
}

TEST_F(ListFramePaint, RowColoursPerStateSelectionAndParity) {
    Load(MakeRows(6));  // states 0..5 in rows 1..6
    frame->SetbShowSerialNO(true);
    ds->SetRecNo(3);
    grid()->PaintRows(1, 6);
    // Odd rows take the plain colour and even rows the alternate one. Row 3 is current and shows
    // the selection colour in place of its own.
    const TColor background[] = {kRow, kAlternate, kSelection, kAlternate, kRow, kAlternate};
    for (int r = 1; r <= 6; ++r) {
        SCOPED_TRACE(r);
        EXPECT_EQ(Cell(r, "VC_NAME").Background, background[r - 1]);
        EXPECT_EQ(Cell(r, "VC_NAME").FontColor, clBlack);  // workflow off: all text black
        EXPECT_EQ(Cell(r, "_SerialNO").Text, std::to_string(r));
        EXPECT_EQ((Cell(r, "_SerialNO").FontStyle & fsBold) != 0, r == 3);
    }
    frame->SetVerifyEnabled(true);
    grid()->PaintRows(1, 6);
    for (int r = 1; r <= 6; ++r) {
        SCOPED_TRACE(r);
        // With the workflow on, state 1 in row 2 is the verified one and stays black. The other
        // states here, 0 and 2 to 5, are drawn in the pending colour.
        EXPECT_EQ(Cell(r, "VC_NAME").FontColor, r == 2 ? clBlack : kPending);
    }
    // With multiple selection only the selected rows are highlighted, whichever row is current.
    frame->SetMultiSelect(true);  // selects the current row 3
    ClickCell(ColumnOf("VC_NAME"), 5, ssCtrl);
    // The cursor is moved to an unselected row, so a highlight on row 1 would show that the
    // current record is still being used in place of the selection.
    ds->SetRecNo(1);
    grid()->PaintRows(1, 6);
    for (int r = 1; r <= 6; ++r) {
        SCOPED_TRACE(r);
        const bool selected = r == 3 || r == 5;
        EXPECT_EQ(Cell(r, "VC_NAME").Background, selected ? kSelection : r % 2 ? kRow : kAlternate);
        EXPECT_EQ(Cell(r, "_Select").CheckState, selected ? cbChecked : cbUnchecked);
        EXPECT_TRUE(Cell(r, "_Select").HasCheckBox);
    }
    // Clearing the selection from outside leaves no row reported or painted as selected.
    frame->ClearSelection();
    EXPECT_EQ(frame->SelectionCount(), 0);
    // Clearing empties the selection object but keeps it, unlike switching multiple selection off,
    // after which Selection() is null.
    EXPECT_EQ(frame->Selection()->Count(), 0);
    grid()->PaintRows(1, 6);
    for (int r = 1; r <= 6; ++r) {
        SCOPED_TRACE(r);
        EXPECT_FALSE(frame->IsSelected(r));
        EXPECT_EQ(Cell(r, "_Select").CheckState, cbUnchecked);
        EXPECT_NE(Cell(r, "VC_NAME").Background, kSelection);
    }
}

TEST_F(ListFramePaint, WithoutTheHostsBlockRowsKeepReadableColours) {
    // Without the block there are no host colours to read, and the frame has to fall back on its
    // own. The checks ask only that text and background differ and that the current row is not
    // black.
    UnmapSharedDisplayBlock();
    Load(MakeRows(3));
    frame->SetVerifyEnabled(true);
    ds->SetRecNo(3);
    grid()->PaintRows(1, 3);
    EXPECT_EQ(Cell(1, "VC_NAME").Background, TColor(0x00FFFFFF));
    EXPECT_NE(Cell(2, "VC_NAME").Background, Cell(2, "VC_NAME").FontColor);
    EXPECT_NE(Cell(3, "VC_NAME").Background, TColor(0));
    EXPECT_NE(Cell(1, "VC_NAME").FontColor, Cell(1, "VC_NAME").Background);  // state 0: pending text
}

TEST_F(ListFramePaint, UnknownStatesStayBlackAndRowsWithoutStateToo) {
    // Row 1 gets state 7, which belongs to none of the known states, and the last row loses its
    // state altogether. The first stays black, the second is drawn as pending.
    RecordsetPtr states = MakeRows(3, {7, 1, 1});
    states->MoveLast();
    states->SetNull(2);  // a null state reads as 0: pending
    states->MoveFirst();
    Load(states);
    frame->SetVerifyEnabled(true);
    grid()->PaintRows(1, 3);
    EXPECT_EQ(Cell(1, "VC_NAME").FontColor, clBlack);
    EXPECT_EQ(Cell(2, "state").Text, "复核");
    EXPECT_EQ(Cell(3, "VC_NAME").FontColor, kPending);
    auto plain = Recordset::Create({{"L_ID", ColumnType::Integer}});
    plain->AddRow();
    plain->SetInt(0, 1);
    // Unlike a null state, a missing state column counts as no state: the text is black and the
    // state cell blank, although the workflow is still on.
    rows = plain;
    frame->RefreshList();
    grid()->PaintRows(1, 1);
    EXPECT_EQ(Cell(1, "L_ID").FontColor, clBlack);
    EXPECT_EQ(Cell(1, "state").Text, "");  // the column stays, blank
}

TEST_F(ListFramePaint, CheckBoxesAreCentredOrFillNarrowCellsAndRefusedRowsAreDisabled) {
    Load(MakeRows(3));
    frame->SetOnCanSelect(
        TCanSelectEvent::From([](const Variant& id, bool& can) { can = id.AsInteger() != 2; }));
    frame->SetMultiSelect(true);
    grid()->PaintRows(1, 3);
    const TPaintedCell& wide = Cell(1, "_Select");
    EXPECT_EQ(wide.CheckRect.Width(), 13);
    // The box is 13 pixels wide, so half of it, rounded down, is 6. In a cell 40 wide starting at
    // 100 it would begin at 100 + 20 - 6 = 114.
    EXPECT_EQ(wide.CheckRect.Left, wide.Rect.Left + wide.Rect.Width() / 2 - 6);
    EXPECT_EQ(wide.CheckState, cbChecked);
    EXPECT_FALSE(Cell(2, "_Select").CheckEnabled);
    EXPECT_EQ(Cell(2, "_Select").CheckState, cbUnchecked);
    EXPECT_TRUE(Cell(3, "_Select").CheckEnabled);
    // At 10 pixels the cell is narrower than the box. The box is then cut to the cell's edges
    // instead of reaching into the neighbouring columns.
    frame->FindColumn("_Select", false)->SetWidth(10);
    grid()->PaintRows(1, 1);
    const TPaintedCell& narrow = Cell(1, "_Select");
    EXPECT_EQ(narrow.CheckRect.Left, narrow.Rect.Left);
    EXPECT_EQ(narrow.CheckRect.Right, narrow.Rect.Right);
}

TEST_F(ListFramePaint, TextIsDrawnWithinMarginsAsTheColumnAligns) {
    Load(MakeRows(1));
    frame->ApplyColumnSpec(frame->FindColumn("VC_NAME", false), "align=right;wordwrap=true");
    grid()->PaintRows(1, 1);
    const TPaintedCell& c = Cell(1, "VC_NAME");
    EXPECT_EQ(c.Text, "name1");
    EXPECT_EQ(c.Alignment, taRightJustify);
    EXPECT_EQ(c.Format, tfWordBreak);
    EXPECT_EQ(c.TextRect.Left, c.Rect.Left + 2);
    EXPECT_EQ(c.TextRect.Top, c.Rect.Top + 2);
    grid()->SetFlat(true);
    // The two settings act on different margins: the data frame shrinks the cell by 1 on each
    // side, and flat style takes the vertical margin from 1 to 0.
    grid()->SetOptionsEh(grid()->OptionsEh() | dghData3D);
    grid()->PaintRows(1, 1);
    const TPaintedCell& framed = Cell(1, "VC_NAME");
    EXPECT_EQ(framed.TextRect.Left, framed.Rect.Left + 2);  // shrunk by 1, margin 1
    EXPECT_EQ(framed.TextRect.Top, framed.Rect.Top + 1);    // flat: vertical margin 0
}

TEST_F(ListFrame, TitleClicksSortAndReverseAndTheSortSurvivesAReload) {
    Load(MakeRows(5));
    frame->FindColumn("D_KSRQ", false)->Title()->SetCaption("开始日期");
    frame->SetSortEnabled(true);
    // The cursor is put on a middle record, since a record at an end could stay current by chance
    // when the order changes.
    ds->SetRecNo(2);
    struct Step {
        const char* field;
        const char* sort;
    };
    // A second click on the same title reverses the order. A click on another title keeps the
    // direction then in force: L_ID begins with DESC after D_KSRQ DESC, and VC_NAME with ASC after
    // L_ID ASC.
    const Step steps[] = {{"D_KSRQ", "D_KSRQ ASC"},
                          {"D_KSRQ", "D_KSRQ DESC"},
                          {"L_ID", "L_ID DESC"},
                          {"L_ID", "L_ID ASC"},
                          {"VC_NAME", "VC_NAME ASC"}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.sort);
        ClickCell(ColumnOf(s.field), 0);
        EXPECT_EQ(ds->Sort(), s.sort);
        EXPECT_EQ(CurrentId(), 2);  // the current record stays current
        for (int i = 0; i < grid()->Columns()->Count(); ++i) {
            TColumnEh* c = grid()->Columns()->Items(i);
            // Only the sorted column carries a marker, up for ASC and down for DESC. The markers
            // of the others must be cleared on each click.
            const TSortMarkerEh expected = c->FieldName() != s.field         ? smNoneEh
                                           : String(s.sort).ends_with("ASC") ? smUpEh
                                                                             : smDownEh;
            EXPECT_EQ(c->Title()->SortMarker(), expected);
        }
    }
    frame->RefreshList();
    EXPECT_EQ(ds->Sort(), "VC_NAME ASC");
    ds->First();
    EXPECT_EQ(CurrentId(), 1);
    // Columns without a field do nothing.
    frame->FindColumn("NOFIELD", true)->Title()->SetTitleButton(true);
    ClickCell(ColumnOf("NOFIELD"), 0);
    EXPECT_EQ(ds->Sort(), "VC_NAME ASC");
    // The state and user columns, added after sorting was switched on, sort by their titles too.
    frame->SetVerifyEnabled(true);
    for (const char* field : {"state", "VC_LLR"}) {
        EXPECT_TRUE(frame->FindColumn(field, false)->Title()->TitleButton()) << field;
        ClickCell(ColumnOf(field), 0);
        EXPECT_EQ(ds->Sort(), String(field) + " ASC");
    }
}

TEST_F(ListFrame, AKeptSortDropsTheFieldsAReloadNoLongerHas) {
    Load(MakeRows(5));
    frame->SetSortEnabled(true);
    // The three entries are written differently on purpose: plain, in brackets, and without a
    // direction. The ones that stay must keep their exact spelling, and the missing VC_LLR must go
    // whatever its direction.
    ds->SetSort("VC_LLR DESC, [D_KSRQ] ASC, L_ID");
    auto fewer = Recordset::Create({{"L_ID", ColumnType::Integer}, {"D_KSRQ", ColumnType::DateTime}});
    for (int i = 1; i <= 3; ++i) {
        fewer->AddRow();
        fewer->SetInt(0, i);
        // Dates fall as ids rise: 45009, 45008, 45007. Ascending by date puts id 3 first, which
        // shows that the remaining sort is applied and not just kept as text.
        fewer->SetDate(1, TDateTime(45010.0 - i));
    }
    rows = fewer;
    frame->RefreshList();
    EXPECT_EQ(ds->Sort(), "[D_KSRQ] ASC, L_ID");
    ds->First();
    EXPECT_EQ(CurrentId(), 3);
    // Nothing left of it: the rows come unsorted.
    auto none = Recordset::Create({{"L_ID", ColumnType::Integer}});
    none->AddRow();
    none->SetInt(0, 9);
    rows = none;
    // The only sort field is absent from the next data, so the sort text has to become empty
    // before it is applied, or the dataset would be asked to sort by an unknown field.
    ds->SetSort("D_KSRQ DESC");
    frame->RefreshList();
    EXPECT_EQ(ds->Sort(), "");
    EXPECT_EQ(ds->RecordCount(), 1);
}

TEST_F(ListFrame, ColumnVisibilitySubmenu) {
    Load(MakeRows(2));
    grid()->Columns()->Clear();
    for (auto [field, title] : {std::pair{"L_ID", "序号"}, {"VC_NAME", "选择"}, {"D_KSRQ", "账套"}})
        frame->FindColumn(field, true)->Title()->SetCaption(title);
    int earlier = 0;
    // Installed before the submenu is switched on, because SetColVisibility puts its own handler
    // in front and has to go on calling this one.
    frame->PopupMenu1->SetOnPopup(TNotifyEvent::From([&](TObject*) { ++earlier; }));
    frame->SetColVisibility(true);
    // The submenu is built while the menu opens, so each change of the columns needs another
    // opening before the entries can be checked.
    frame->PopupMenu1->Popup(0, 0);
    frame->PopupMenu1->CloseUp();
    EXPECT_EQ(earlier, 1);  // the handler that was there runs first
    TMenuItem* root = frame->PopupMenu1->Items();
    TMenuItem* show = root->Find("显示");
    ASSERT_NE(show, nullptr);
    const int p = root->IndexOf(show);
    EXPECT_EQ(p, root->Count() - 1);
    EXPECT_EQ(root->Items(p - 1)->Caption(), "-");
    ASSERT_EQ(show->Count(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(show->Items(i)->Checked());
        // Tag holds the index of the column that an entry controls. It is set when the menu opens,
        // so moving columns makes it out of date until the next opening.
        EXPECT_EQ(show->Items(i)->Tag(), i);
    }
    show->Items(0)->Click();
    show->Items(1)->Click();
    show->Items(2)->Click();  // the last visible column stays
    EXPECT_FALSE(grid()->Columns()->Items(0)->Visible());
    EXPECT_FALSE(grid()->Columns()->Items(1)->Visible());
    EXPECT_TRUE(grid()->Columns()->Items(2)->Visible());
    frame->PopupMenu1->Popup(0, 0);
    frame->PopupMenu1->CloseUp();
    EXPECT_EQ(root->Count(), p + 1);  // no second separator or entry
    EXPECT_FALSE(show->Items(0)->Checked());
    // The same entry works both ways: it hid the column above and shows it again here.
    show->Items(0)->Click();
    EXPECT_TRUE(grid()->Columns()->Items(0)->Visible());

    // Two columns of one title share the entry, which then controls the later one.
    frame->FindColumn("state", true)->Title()->SetCaption("账套");
    frame->PopupMenu1->Popup(0, 0);
    frame->PopupMenu1->CloseUp();
    EXPECT_EQ(show->Count(), 3);
    // The new state column is at index 3 and shares its title with D_KSRQ at index 2. The single
    // entry now points to 3, so it no longer controls D_KSRQ.
    EXPECT_EQ(show->Items(2)->Tag(), 3);

    // The separator and the entry are hidden, not removed, so the menu keeps its item count.
    // Opening it again must not bring them back.
    frame->SetColVisibility(false);
    EXPECT_FALSE(show->Visible());
    EXPECT_FALSE(root->Items(p - 1)->Visible());
    frame->PopupMenu1->Popup(0, 0);
    frame->PopupMenu1->CloseUp();
    // One call for each of the four openings above, the last of them with the submenu switched
    // off: the owner's handler stays in the chain.
    EXPECT_EQ(earlier, 4);
    EXPECT_FALSE(show->Visible());
}

TEST_F(ListFrame, MenuPathsIgnoreCaseAndAcceleratorsAndCreateOnlyWhenAsked) {
    TMenuItem* root = frame->PopupMenu1->Items();
    // Nothing is created when the flag is false: a path whose first part does not exist simply
    // gives null.
    EXPECT_EQ(FindMenuPath(root, " &Refresh|x ", false, nullptr), nullptr);
    // Missing steps are created one inside the other, A first and then Bc within it. The second
    // lookup reaches the same item despite blanks, case and the accelerator mark.
    TMenuItem* made = FindMenuPath(root, "A|&Bc", true, nullptr);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(FindMenuPath(root, " a|BC ", false, nullptr), made);
    EXPECT_EQ(FindMenuPath(root, "刷新", false, nullptr), frame->NacRefresh);
}

TEST_F(ListFrame, CtrlCCopiesTheFocusedCellAsShown) {
    Load(MakeRows(2));
    // The format makes the shown text ten characters long, which tells a copy of the displayed
    // text from one of the raw value.
    frame->FindColumn("D_KSRQ", false)->SetDisplayFormat("yyyy-mm-dd");
    ds->SetRecNo(2);
    grid()->SetSelectedIndex(ColumnOf("D_KSRQ"));
    Clipboard()->SetAsText("before");
    Word key = 'C';
    // The handler is called directly, with no focus or key dispatch involved, and takes the key by
    // reference so that it can change it. A key that it does not handle must come back unchanged.
    frame->DBGridEh1KeyDown(grid(), key, ssCtrl);
    EXPECT_EQ(Clipboard()->AsText(), frame->FindColumn("D_KSRQ", false)->DisplayText());
    EXPECT_EQ(Clipboard()->AsText().size(), 10u);
    // A column without a field copies nothing; other keys pass.
    frame->SetMultiSelect(true);
    grid()->SetSelectedIndex(ColumnOf("_Select"));
    Clipboard()->SetAsText("kept");
    frame->DBGridEh1KeyDown(grid(), key, ssCtrl);
    EXPECT_EQ(Clipboard()->AsText(), "kept");
    Word other = 'V';
    frame->DBGridEh1KeyDown(grid(), other, ssCtrl);
    EXPECT_EQ(other, 'V');
}

}  // namespace

namespace {

// One key press of a case. Steps are played in order against the focused grid, as ClickStep does
// for the mouse.
struct KeyStep {
    Word key;
    TShiftState shift;
};

TEST_F(ListFrame, SelectionKeys) {
    struct Case {
        const char* name;
        int start;
        std::vector<KeyStep> keys;
        std::vector<int> selected;
        int anchor;
    };
    // Unlike a first Shift click, a first Shift+arrow selects at once, with the record it starts
    // from as the anchor. Starting at 4, down gives 4 to 5, up gives 4 and up again 3 to 4. Space
    // toggles one record and moves the anchor to it: after Space on 2 and two plain moves,
    // Shift+Down reaches 5 and selects 2 to 5.
    const std::vector<Case> cases = {
        {"Shift+Down twice", 2, {{VK_DOWN, ssShift}, {VK_DOWN, ssShift}}, {2, 3, 4}, 2},
        {"back over the anchor", 4, {{VK_DOWN, ssShift}, {VK_UP, ssShift}, {VK_UP, ssShift}}, {3, 4}, 4},
        {"clamped at the top", 2, {{VK_UP, ssShift}, {VK_UP, ssShift}, {VK_UP, ssShift}}, {1, 2}, 2},
        {"Space toggles, moves keep it",
         3,
         {{VK_SPACE, 0}, {VK_DOWN, 0}, {VK_SPACE, 0}, {VK_SPACE, 0}},
         {1, 3},
         4},
        {"Space sets the anchor",
         2,
         {{VK_SPACE, 0}, {VK_DOWN, 0}, {VK_DOWN, 0}, {VK_DOWN, ssShift}},
         {2, 3, 4, 5},
         2},
        {"Ctrl+A all, then a range", 3, {{'A', ssCtrl}, {VK_DOWN, ssShift}}, {3, 4}, 3},
        {"Shift+End to the last row", 3, {{VK_END, ssShift}}, {3, 4, 5, 6, 7, 8}, 3},
        {"Shift+Home from the anchor to the first row",
         3,
         {{VK_END, ssShift}, {VK_HOME, ssShift}},
         {1, 2, 3},
         3},
        {"Ctrl+Shift+Home too", 4, {{VK_HOME, ssShift | ssCtrl}}, {1, 2, 3, 4}, 4},
        {"Home alone only moves", 4, {{VK_DOWN, ssShift}, {VK_HOME, ssCtrl}}, {4, 5}, 4},
        {"Ctrl+Space and Alt+Shift+Down do not select",
         2,
         {{VK_SPACE, ssCtrl}, {VK_DOWN, ssShift | ssAlt}},
         {1},
         -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Load(MakeRows(8));
        frame->SetMultiSelect(false);
        ds->First();
        frame->SetMultiSelect(true);  // selects row 1
        grid()->SetFocus();
        // Moving the cursor from code changes neither selection nor anchor, so each case starts
        // with record 1 selected wherever its keys begin.
        ds->SetRecNo(c.start);
        for (const KeyStep& k : c.keys) Input::KeyDown(k.key, k.shift);
        EXPECT_EQ(SelectedIds(), c.selected);
        EXPECT_EQ(frame->SelectionAnchor(), c.anchor);
    }
}

TEST_F(ListFrame, SelectionKeysPageAndCanSelect) {
    Load(MakeRows(40));
    frame->SetOnCanSelect(
        TCanSelectEvent::From([](const Variant& id, bool& can) { can = id.AsInteger() != 3; }));
    frame->SetMultiSelect(true);
    grid()->SetFocus();
    ds->SetRecNo(2);
    const int page = grid()->VisibleRowCount();
    // The first condition makes sure that the page reaches the refused record 3, the second that
    // paging down from 2 is not cut short by the last row. Outside these limits the expected range
    // would be wrong.
    ASSERT_GT(page, 1);
    ASSERT_LT(page + 2, 40);
    Input::KeyDown(VK_NEXT, ssShift);
    EXPECT_EQ(ds->RecNo(), 2 + page);
    std::vector<int> expected;
    for (int i = 2; i <= 2 + page; ++i)
        if (i != 3) expected.push_back(i);
    EXPECT_EQ(SelectedIds(), expected);
    // Paging back lands on the anchor itself, so the range shrinks to the single record 2. The
    // anchor set by the first Shift key is still in use.
    Input::KeyDown(VK_PRIOR, ssShift);
    EXPECT_EQ(SelectedIds(), std::vector<int>{2});
    Input::KeyDown(VK_PRIOR, ssShift);  // clamped at the first row
    EXPECT_EQ(SelectedIds(), (std::vector<int>{1, 2}));
    ds->SetRecNo(3);
    Input::KeyDown(VK_SPACE);  // refused
    EXPECT_EQ(SelectedIds(), (std::vector<int>{1, 2}));
    Input::KeyDown('A', ssCtrl);
    // All 40 records apart from the refused id 3.
    EXPECT_EQ(SelectedIds().size(), 39u);
    // Without MultiSelect the keys only move.
    frame->SetMultiSelect(false);
    ds->SetRecNo(5);
    Input::KeyDown(VK_DOWN, ssShift);
    EXPECT_EQ(ds->RecNo(), 6);
    EXPECT_EQ(frame->Selection(), nullptr);
}

TEST_F(ListFrame, CtrlShiftCCopiesRowsAsTabSeparatedText) {
    Load(MakeRows(5));
    frame->FindColumn("VC_NAME", false)->SetVisible(false);
    std::vector<TColumnEh*> shown;
    for (int i = 0; i < grid()->Columns()->Count(); ++i) {
        TColumnEh* col = grid()->Columns()->Items(i);
        // Collects the columns that should be copied: visible ones with a field behind them. The
        // serial and selection boxes have no field and therefore never reach the clipboard.
        if (col->Visible() && col->Field()) shown.push_back(col);
    }
    ASSERT_GE(shown.size(), 2u);
    // Builds the expected text from the grid itself: a line of titles, then one line per record,
    // tabs between cells and a line break after every line, the last included. DisplayText reads
    // the current record, so the cursor is moved for each row and put back at the end.
    auto expectRows = [&](const std::vector<int>& recNos) {
        const int current = ds->RecNo();
        String want;
        for (std::size_t i = 0; i < shown.size(); ++i) want += (i ? "\t" : "") + shown[i]->Title()->Caption();
        want += "\r\n";
        for (int r : recNos) {
            ds->SetRecNo(r);
            for (std::size_t i = 0; i < shown.size(); ++i) want += (i ? "\t" : "") + shown[i]->DisplayText();
            want += "\r\n";
        }
        ds->SetRecNo(current);
        EXPECT_EQ(Clipboard()->AsText(), want);
        EXPECT_EQ(want.find("name"), String::npos);  // the hidden column stays out
    };
    grid()->SetFocus();
    ds->SetRecNo(2);
    Input::KeyDown('C', ssCtrl | ssShift);  // without MultiSelect: the current row
    expectRows({2});
    // Selects the current record 2. Space then adds 4 and 1, so the selection order is 2, 4, 1,
    // while the copy below must list 1, 2, 4.
    frame->SetMultiSelect(true);
    ds->SetRecNo(4);
    Input::KeyDown(VK_SPACE);
    ds->SetRecNo(1);
    Input::KeyDown(VK_SPACE);
    // The cursor stands on an unselected record when copying, so record 3 in the text would show
    // that the current row was copied as well.
    ds->SetRecNo(3);
    Input::KeyDown('C', ssCtrl | ssShift);  // record order, and the cursor stays
    EXPECT_EQ(ds->RecNo(), 3);
    expectRows({1, 2, 4});
    // Plain Ctrl+C still copies the focused cell.
    grid()->SetSelectedIndex(ColumnOf("D_KSRQ"));
    Input::KeyDown('C', ssCtrl);
    EXPECT_EQ(Clipboard()->AsText(), frame->FindColumn("D_KSRQ", false)->DisplayText());
}

}  // namespace
