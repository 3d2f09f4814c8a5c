/*
 * Drives a TDBGridEh over an in-memory recordset and checks column texts, layout, hit testing,
 * painting, input and snapshots. The fixture wires form, dataset, data source and grid together; a
 * test then adds rows with Load and columns with AddColumn, in either order. Texts come from the
 * dataset's current record, so a test moves the cursor before it asks a column. Painted cells are
 * read back from the grid's canvas by record number and column index, and they reflect the last
 * paint only. Mouse positions are worked out from a 19 high title and 18 high rows.
 */
#include "grid/DBGridEh.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "data/ADODataSet.h"
#include "vcl/Forms.h"
#include "vcl/Input.h"
#include "vcl/Snapshot.h"
#include "vcl/StdCtrls.h"

namespace {

// Rows i = 1..n: L_ID i, VC_NAME "name<i>", state i % 6, EN_RATE i * 1.5, L_FLAG i odd,
// D_KSRQ 2024-01-01 + i days; row 3 has a null state.
RecordsetPtr MakeRows(int n) {
    // The order here fixes the column numbers 0 to 5 that the setters below use.
    auto rs = Recordset::Create({{"L_ID", ColumnType::Integer},
                                 {"VC_NAME", ColumnType::WString},
                                 {"state", ColumnType::Integer},
                                 {"EN_RATE", ColumnType::Double},
                                 {"L_FLAG", ColumnType::Boolean},
                                 {"D_KSRQ", ColumnType::DateTime}});
    rs->Reserve(static_cast<std::size_t>(n));
    for (int i = 1; i <= n; ++i) {
        rs->AddRow();
        rs->SetInt(0, i);
        rs->SetText(1, "name" + std::to_string(i));
        // State 3 would belong here; the null in its place gives the tests a record without a key.
        if (i == 3)
            rs->SetNull(2);
        else
            rs->SetInt(2, i % 6);
        rs->SetDouble(3, i * 1.5);
        // The boolean column is written as an integer, 1 for odd records and 0 for even ones.
        rs->SetInt(4, i % 2);
        rs->SetDate(5, TDateTime(45292.0 + i));  // 2024-01-01 is day 45292
    }
    rs->MoveFirst();
    return rs;
}

// Rebuilds the whole chain for each test, so options, columns and cursor moves do not leak from
// one test to the next.
class GridTest : public ::testing::Test {
  protected:
    void SetUp() override {
        form.reset(new TForm(nullptr));
        form->SetBounds(0, 0, 800, 600);
        ds = new TADODataSet(form.get());
        source = new TDataSource(form.get());
        source->SetDataSet(ds);
        grid = new TDBGridEh(form.get());
        grid->SetParent(form.get());
        // The height matters to the scrolling test: with exactly ten data rows, making record 30
        // current puts record 21 at the top.
        grid->SetBounds(0, 0, 400, 19 + 10 * 18);  // title row and ten data rows
        grid->SetDataSource(source);
    }
    // Replaces the rows of the same dataset, so a test may load again and keep its columns, as the
    // check box test does.
    void Load(int n) { ds->SetRecordset(MakeRows(n)); }
    // The field need not exist: layout tests use names such as "A" that match nothing, and ""
    // makes an unbound column.
    TColumnEh* AddColumn(const String& field, int width = 60) {
        TColumnEh* c = grid->Columns()->Add();
        c->SetFieldName(field);
        c->SetWidth(width);
        return c;
    }
    // Returns copies of the names, so an order taken earlier can still be compared after columns
    // have moved.
    std::vector<String> FieldOrder() const {
        std::vector<String> names;
        for (int i = 0; i < grid->Columns()->Count(); ++i)
            names.push_back(grid->Columns()->Items(i)->FieldName());
        return names;
    }

    // Owner of the three components below, which are therefore plain pointers. A test that frees
    // one of them must not use its pointer again.
    ComponentPtr<TForm> form;
    TADODataSet* ds = nullptr;
    TDataSource* source = nullptr;
    TDBGridEh* grid = nullptr;
};

// The field's value is searched in the key list, and its position there selects the pick list
// entry: record 4 has state 4, found at position 4, which gives the fifth text.
TEST_F(GridTest, KeyPickListShowsTheEntryAtTheKeysPosition) {
    Load(8);
    TColumnEh* c = AddColumn("state");
    c->KeyList()->SetCommaText("0,1,2,3,4,5");
    c->PickList()->SetCommaText("未复核,复核,新增,修改,删除,作废");
    struct Case {
        int recNo;
        const char* text;
    } cases[] = {
        {6, "未复核"},                                     // state 0
        {1, "复核"},   {2, "新增"}, {4, "删除"}, {3, ""},  // null state
    };
    for (const Case& k : cases) {
        // DisplayText takes no record argument, so the cursor has to be moved first.
        ds->SetRecNo(k.recNo);
        EXPECT_EQ(c->DisplayText(), k.text) << "record " << k.recNo;
    }
    // A new key list takes effect at once; a key missing from it shows nothing rather than the code.
    c->KeyList()->SetCommaText("5,0");
    // With keys "5,0", state 5 is at position 0 and takes the first text, state 0 of record 6 is
    // at position 1 and takes the second, and state 1 of record 1 has no position.
    ds->SetRecNo(5);
    EXPECT_EQ(c->DisplayText(), "未复核");
    ds->SetRecNo(6);
    EXPECT_EQ(c->DisplayText(), "复核");
    ds->SetRecNo(1);
    EXPECT_EQ(c->DisplayText(), "");
    // Painting looks keys up the same way, with the lists as they are at each paint.
    grid->PaintRows(5, 2);
    EXPECT_EQ(grid->Canvas()->Find(5, 0)->Text, "未复核");
    EXPECT_EQ(grid->Canvas()->Find(6, 0)->Text, "复核");
    // Only the first key changes, which leaves "4,0": record 4 now takes the first text and record
    // 5 loses it.
    c->KeyList()->SetStrings(0, "4");
    grid->PaintRows(4, 2);
    EXPECT_EQ(grid->Canvas()->Find(4, 0)->Text, "未复核");
    EXPECT_EQ(grid->Canvas()->Find(5, 0)->Text, "");
}

TEST_F(GridTest, DisplayFormatAppliesToNumbersAndDates) {
    Load(3);
    TColumnEh* rate = AddColumn("EN_RATE");
    TColumnEh* date = AddColumn("D_KSRQ");
    TColumnEh* name = AddColumn("VC_NAME");
    ds->SetRecNo(2);  // 3.0, 2024-01-03
    // Without a format the double 3.0 shows no decimals.
    EXPECT_EQ(rate->DisplayText(), "3");
    rate->SetDisplayFormat("#,##0.0000");
    date->SetDisplayFormat("yyyy-mm-dd");
    name->SetDisplayFormat("0.00");  // ignored for texts
    EXPECT_EQ(rate->DisplayText(), "3.0000");
    EXPECT_EQ(date->DisplayText(), "2024-01-03");
    EXPECT_EQ(name->DisplayText(), "name2");
}

TEST_F(GridTest, ColumnCellParamsHandlerDecidesTheText) {
    Load(2);
    TColumnEh* c = AddColumn("VC_NAME");
    // The handler finds the default text in p.Text, and what it leaves there becomes the display
    // text. It adds the record number to show which record was current during the call.
    c->SetOnGetCellParams(TGetColCellParamsEventEh::From([this](TObject*, bool, TColCellParamsEh& p) {
        p.Text = "<" + p.Text + ":" + std::to_string(ds->RecNo()) + ">";
    }));
    ds->SetRecNo(2);
    EXPECT_EQ(c->DisplayText(), "<name2:2>");
}

TEST_F(GridTest, ColumnsMoveByIndexAndAreFoundWithoutCase) {
    Load(1);
    for (const char* f : {"A", "B", "C", "D", "E"}) AddColumn(f);
    // The cases build on each other: each move starts from the order the previous one left. Moving
    // C to 2 changes nothing because it is already there.
    struct Case {
        const char* field;
        int to;
        std::vector<String> order;
    } cases[] = {
        {"A", 4, {"B", "C", "D", "E", "A"}},
        {"D", 0, {"D", "B", "C", "E", "A"}},
        {"C", 2, {"D", "B", "C", "E", "A"}},
        {"E", 1, {"D", "E", "B", "C", "A"}},
    };
    for (const Case& k : cases) {
        TColumnEh* c = grid->Columns()->FindColumnByName(k.field);
        c->SetIndex(k.to);
        EXPECT_EQ(c->Index(), k.to);
        EXPECT_EQ(FieldOrder(), k.order) << "moving " << k.field;
    }
    std::vector<String> before = FieldOrder();
    // With five columns the valid targets are 0 to 4. A refused move must leave the order
    // untouched, hence the copy taken before.
    EXPECT_THROW(grid->Columns()->Items(0)->SetIndex(5), EListError);
    EXPECT_THROW(grid->Columns()->Items(0)->SetIndex(-1), EListError);
    EXPECT_EQ(FieldOrder(), before);

    EXPECT_EQ(grid->Columns()->FindColumnByName("b"), grid->Columns()->Items(2));
    EXPECT_EQ(grid->Columns()->FindColumnByName("Z"), nullptr);
    // Selects A, the last of five columns, so that freeing it leaves the selected index one past
    // the end unless the grid corrects it to 3.
    grid->SetSelectedIndex(4);
    grid->Columns()->FindColumnByName("a")->Free();
    EXPECT_EQ(FieldOrder(), (std::vector<String>{"D", "E", "B", "C"}));
    EXPECT_EQ(grid->SelectedIndex(), 3);  // the focus stays on a column that exists
}

TEST_F(GridTest, TitleCaptionDefaultsToTheFieldsLabel) {
    TColumnEh* c = AddColumn("vc_name");
    EXPECT_EQ(c->Title()->Caption(), "vc_name");  // no field yet
    Load(1);
    ds->FieldByName("VC_NAME")->SetDisplayLabel("名称");
    EXPECT_EQ(c->Title()->Caption(), "名称");
    // A caption set by code wins even when it is empty; it does not fall back to the label.
    c->Title()->SetCaption("");
    EXPECT_EQ(c->Title()->Caption(), "");
}

TEST_F(GridTest, WidthStaysWithinMinimumAndMaximum) {
    TColumnEh* c = AddColumn("A", 50);
    c->SetMinWidth(30);
    c->SetMaxWidth(30);
    EXPECT_EQ(c->Width(), 30);
    c->SetWidth(200);
    EXPECT_EQ(c->Width(), 30);
    // A maximum of 0 means no upper limit, which is why 90 is accepted further down, while the
    // minimum of 30 still holds.
    c->SetMaxWidth(0);
    c->SetWidth(10);
    EXPECT_EQ(c->Width(), 30);
    // The user's resize keeps the limits too, and needs the option.
    EXPECT_TRUE(grid->ResizeColumnByUser(0, 12));
    EXPECT_EQ(c->Width(), 30);
    EXPECT_TRUE(grid->ResizeColumnByUser(0, 90));
    EXPECT_EQ(c->Width(), 90);
    grid->SetOptions(grid->Options() & ~dgColumnResize);
    EXPECT_FALSE(grid->ResizeColumnByUser(0, 40));
    EXPECT_EQ(c->Width(), 90);
    EXPECT_FALSE(grid->ResizeColumnByUser(3, 40));
}

TEST_F(GridTest, AutoFitColumnsShareTheSpareWidth) {
    AddColumn("A", 100);
    AddColumn("B", 40)->SetAutoFitColWidth(true);
    AddColumn("C", 40)->SetAutoFitColWidth(true);
    AddColumn("D", 500)->SetVisible(false);
    // The indicator would take part of the 400, so it is switched off to give the columns the full
    // width.
    grid->SetOptions(grid->Options() & ~dgIndicator);
    // 400 wide: 300 left over for the two auto columns; hidden columns take nothing.
    EXPECT_EQ(grid->LayoutWidths(), (std::vector<int>{100, 150, 150, 0}));
    // 150 less the fixed 100 leaves 50, or 25 for each auto column, so sharing may go below the
    // designed 40.
    grid->SetWidth(150);  // they follow the grid when it narrows
    EXPECT_EQ(grid->LayoutWidths(), (std::vector<int>{100, 25, 25, 0}));
    grid->SetWidth(90);  // no spare room: designed widths
    EXPECT_EQ(grid->LayoutWidths(), (std::vector<int>{100, 40, 40, 0}));
}

// Columns 40, 50 and 60 wide, ten rows 18 high under a 19 high title, 5 records.
TEST_F(GridTest, MouseCoordWithAndWithoutTitlesAndIndicator) {
    Load(5);
    AddColumn("L_ID", 40);
    AddColumn("VC_NAME", 50);
    AddColumn("state", 60);
    // The expected cells pin both edges of a column. With the indicator, L_ID covers x 11 to 50,
    // VC_NAME 51 to 100 and state 101 to 160; without it, L_ID starts at 0.
    struct Case {
        TDBGridOptions options;
        int x, y;
        int col, row;
    } cases[] = {
        // titles and indicator: the indicator is column 0, the title row 0
        {dgTitles | dgIndicator, 5, 5, 0, 0},
        {dgTitles | dgIndicator, 11, 5, 1, 0},
        {dgTitles | dgIndicator, 50, 19, 1, 1},
        {dgTitles | dgIndicator, 51, 40, 2, 2},
        {dgTitles | dgIndicator, 160, 19 + 4 * 18, 3, 5},
        {dgTitles | dgIndicator, 50, 19 + 5 * 18, -1, -1},  // below the last record
        {dgTitles | dgIndicator, 161, 30, -1, -1},          // right of the last column
        // titles only
        {dgTitles, 5, 5, 0, 0},
        {dgTitles, 45, 20, 1, 1},
        // indicator only: row 0 is the first record
        {dgIndicator, 5, 0, 0, 0},
        {dgIndicator, 20, 17, 1, 0},
        {dgIndicator, 20, 18, 1, 1},
        {dgIndicator, 20, 5 * 18, -1, -1},
        // neither
        {0, 0, 0, 0, 0},
        {0, 149, 4 * 18, 2, 4},
        {0, -1, 3, -1, -1},
    };
    for (const Case& k : cases) {
        grid->SetOptions(k.options);
        // A point outside in one direction gives -1 for both: at x 50 below the last record the
        // column would be valid, yet X is -1 too.
        TGridCoord c = grid->MouseCoord(k.x, k.y);
        EXPECT_EQ(c.X, k.col) << "options " << k.options << " at " << k.x << "," << k.y;
        EXPECT_EQ(c.Y, k.row) << "options " << k.options << " at " << k.x << "," << k.y;
    }
}

TEST_F(GridTest, FrozenColumnsStayWhileTheOthersScroll) {
    Load(3);
    for (const char* f : {"A", "B", "C", "D"}) AddColumn(f, 50);
    grid->SetOptions(dgTitles);
    grid->SetFrozenCols(1);
    // The left column is an index into all columns, frozen ones included. A keeps x 0 to 49, C
    // follows at 50 and D at 100, so x 160 hits nothing.
    grid->SetLeftCol(2);  // B scrolled out
    struct Case {
        int x, col;
    } cases[] = {{10, 0}, {60, 2}, {110, 3}, {160, -1}};
    for (const Case& k : cases) EXPECT_EQ(grid->MouseCoord(k.x, 30).X, k.col) << "x " << k.x;
    // Without the frozen column C starts at x 0, so the point that hit A before now hits C.
    grid->SetFrozenCols(0);  // nothing frozen: A scrolls out as well
    EXPECT_EQ(grid->MouseCoord(10, 30).X, 2);
    // A negative count is taken as 0.
    grid->SetFrozenCols(-3);
    EXPECT_EQ(grid->FrozenCols(), 0);
}

TEST_F(GridTest, PaintingRunsTheHooksPerCellOnThatRecordAndRecordsTheResult) {
    Load(20);
    ds->SetRecNo(12);
    TColumnEh* id = AddColumn("L_ID");
    TColumnEh* name = AddColumn("VC_NAME");
    std::vector<String> log;
    // The params hook logs PaintRecNo and the other two log the dataset's RecNo, so the expected
    // log also shows that both agree while a cell is painted.
    auto tag = [](const char* hook, int recNo, TColumnEh* c) {
        return String(hook) + " " + std::to_string(recNo) + " " + c->FieldName();
    };
    // Only L_ID gets a column handler, so the log has no "col" entries for VC_NAME.
    id->SetOnGetCellParams(TGetColCellParamsEventEh::From([&](TObject* sender, bool, TColCellParamsEh&) {
        log.push_back(tag("col", ds->RecNo(), static_cast<TColumnEh*>(sender)));
    }));
    grid->SetOnGetCellParams(TGetCellEhParamsEvent::From(
        [&](TObject*, TColumnEh* c, TFont* font, TColor& background, TGridDrawState state) {
            log.push_back(tag("params", grid->PaintRecNo(), c));
            // Reading the field through the dataset works here because painting has moved it to
            // the record of the cell.
            if (ds->FieldByName("L_ID")->AsInteger() % 2 == 0) background = clYellow;
            if (state & gdSelected) font->SetStyle(fsBold);
            font->SetColor(clRed);
        }));
    grid->SetOnDrawColumnCell(
        TDrawColumnEhCellEvent::From([&](TObject*, const TRect& rect, int, TColumnEh* c, TGridDrawState) {
            log.push_back(tag("draw", ds->RecNo(), c));
            if (c == name) {
                // Replaces the default drawing: FillRect empties the text recorded for the open
                // cell, then TextRect records the new text with its alignment and format.
                grid->Canvas()->FillRect(rect);
                grid->Canvas()->TextRect(rect, "#" + ds->FieldByName("VC_NAME")->AsString(), taRightJustify,
                                         tfWordBreak);
            }
        }));
    unsigned generation = grid->PaintGeneration();

    const auto& cells = grid->PaintRows(11, 2);

    // Cells are painted row by row and from left to right; within a cell the column handler runs
    // first, then the grid's params handler, then the drawing.
    EXPECT_EQ(log, (std::vector<String>{"col 11 L_ID", "params 11 L_ID", "draw 11 L_ID", "params 11 VC_NAME",
                                        "draw 11 VC_NAME", "col 12 L_ID", "params 12 L_ID", "draw 12 L_ID",
                                        "params 12 VC_NAME", "draw 12 VC_NAME"}));
    ASSERT_EQ(cells.size(), 4u);
    // Find returns pointers into the canvas's own list, so they are good only until the next
    // paint.
    const TPaintedCell* odd = grid->Canvas()->Find(11, 0);
    const TPaintedCell* even = grid->Canvas()->Find(12, 0);
    const TPaintedCell* drawn = grid->Canvas()->Find(12, 1);
    ASSERT_TRUE(odd && even && drawn);
    EXPECT_EQ(odd->Text, "11");
    EXPECT_EQ(odd->Background, clWindow);
    EXPECT_EQ(odd->FontColor, clRed);
    // The font changes made for one cell must not carry over to another: only the cell of current
    // record 12 is expected to be bold.
    EXPECT_EQ(odd->FontStyle, 0u);
    EXPECT_EQ(odd->Alignment, taRightJustify);  // an integer field's own alignment
    EXPECT_EQ(even->Background, clYellow);
    EXPECT_EQ(even->FontStyle, static_cast<TFontStyles>(fsBold));  // the current record
    EXPECT_EQ(drawn->Text, "#name12");
    EXPECT_EQ(drawn->Format, static_cast<unsigned>(tfWordBreak));
    // Record 12 is second in a window that starts at 11, so it sits one row below the title,
    // wherever it is in the dataset.
    EXPECT_EQ(drawn->Rect.Top, 19 + 18);
    EXPECT_EQ(drawn->Rect.Left, TDBGridEh::kIndicatorWidth + 60);

    // Painting neither moved the cursor nor asked for another paint.
    EXPECT_EQ(ds->RecNo(), 12);
    // PaintRecNo is -1 outside painting.
    EXPECT_EQ(grid->PaintRecNo(), -1);
    EXPECT_EQ(grid->PaintGeneration(), generation);
}

TEST_F(GridTest, PaintWindowIsClampedToTheRecordsAndSkipsHiddenColumns) {
    Load(10);
    AddColumn("L_ID");
    AddColumn("VC_NAME")->SetVisible(false);
    // A first record below 1 becomes 1 and keeps the count, so -4 with 2 paints records 1 and 2. A
    // window past the end falls back to the last record alone.
    struct Case {
        int first, count, from, to;
    } cases[] = {{1, 3, 1, 3}, {9, 5, 9, 10}, {-4, 2, 1, 2}, {50, 2, 10, 10}};
    for (const Case& k : cases) {
        const auto& cells = grid->PaintRows(k.first, k.count);
        // The hidden column yields no cells, which makes the number of cells equal to the number
        // of records.
        ASSERT_EQ(cells.size(), static_cast<std::size_t>(k.to - k.from + 1)) << k.first;
        EXPECT_EQ(cells.front().RecNo, k.from);
        EXPECT_EQ(cells.back().RecNo, k.to);
        EXPECT_EQ(cells.back().Text, std::to_string(k.to));
    }
    ds->Close();
    EXPECT_TRUE(grid->PaintRows(1, 5).empty());
}

TEST_F(GridTest, CheckBoxCellsFollowTheFieldOrTheKeyList) {
    Load(3);
    TColumnEh* flag = AddColumn("L_FLAG", 30);
    flag->SetCheckboxes(true);
    TColumnEh* narrow = AddColumn("state", 10);
    narrow->SetCheckboxes(true);
    // The first key means checked and the second unchecked, so the order in the list matters more
    // than the values.
    narrow->KeyList()->SetCommaText("2,1");  // 2 checked, 1 unchecked, others grayed
    TColumnEh* unbound = AddColumn("", 30);
    unbound->SetCheckboxes(true);
    grid->PaintRows(1, 3);
    struct Case {
        int recNo, column;
        TCheckBoxState state;
    } cases[] = {{1, 0, cbChecked},
                 {2, 0, cbUnchecked},
                 {1, 1, cbUnchecked},
                 {2, 1, cbChecked},
                 {3, 1, cbUnchecked} /* null */,
                 {1, 2, cbUnchecked}};
    for (const Case& k : cases) {
        const TPaintedCell* c = grid->Canvas()->Find(k.recNo, k.column);
        ASSERT_TRUE(c && c->HasCheckBox);
        EXPECT_EQ(c->CheckState, k.state) << k.recNo << "/" << k.column;
    }
    // The loaded rows stop at 3, so a fourth is needed to get a state that is neither a key nor
    // null.
    Load(4);  // state 4: neither key
    grid->PaintRows(4, 1);
    EXPECT_EQ(grid->Canvas()->Find(4, 1)->CheckState, cbGrayed);
    // 13 by 13, centred in a wide cell; a cell narrower than the box is covered whole.
    const TPaintedCell* wide = grid->Canvas()->Find(4, 0);
    // Half the cell width of 30 is 15 and half of 13 rounds down to 6, so the box starts 9 pixels
    // in; vertically 18 gives 9 - 6 = 3.
    EXPECT_EQ(wide->CheckRect.Left, wide->Rect.Left + 15 - 6);
    EXPECT_EQ(wide->CheckRect.Width(), 13);
    EXPECT_EQ(wide->CheckRect.Top, wide->Rect.Top + 9 - 6);
    const TPaintedCell* small = grid->Canvas()->Find(4, 1);
    // The cell is 10 wide and the box 13, so the box shrinks to the cell's sides but keeps its
    // height.
    EXPECT_EQ(small->CheckRect.Left, small->Rect.Left);
    EXPECT_EQ(small->CheckRect.Right, small->Rect.Right);
    EXPECT_EQ(small->CheckRect.Height(), 13);
}

TEST_F(GridTest, MousePressSelectsTheRowBeforeTheMouseDownEvent) {
    Load(30);
    form->Show();
    AddColumn("L_ID", 40);
    AddColumn("VC_NAME", 50);
    grid->SetTopRow(5);
    int seen = -1;
    int seenColumn = -1;
    // Records the cursor and the selected column at the moment of the event, which shows that the
    // grid had already moved.
    grid->SetOnMouseDown(TMouseEvent::From([&](TObject*, TMouseButton, TShiftState, int, int) {
        seen = ds->RecNo();
        seenColumn = grid->SelectedIndex();
    }));
    TGridCoord clicked;
    grid->SetOnDblClick(TNotifyEvent::From(
        [&](TObject*) { clicked = grid->MouseCoord(grid->MousePos().X, grid->MousePos().Y); }));
    // The indicator and L_ID take 11 + 40 pixels, so x 60 lies in VC_NAME. The third row under top
    // row 5 is record 7.
    ASSERT_TRUE(Input::MouseDown(grid, TMouseButton::mbLeft, 0, 60, 19 + 2 * 18 + 1));  // third row shown
    EXPECT_EQ(seen, 7);
    EXPECT_EQ(seenColumn, 1);
    EXPECT_EQ(grid->SelectedField(), ds->FieldByName("VC_NAME"));
    Input::MouseUp(grid, TMouseButton::mbLeft, 0, 60, 19 + 2 * 18 + 1);
    // The right button moves the row as well: the first row shown is record 5.
    ASSERT_TRUE(Input::MouseDown(grid, TMouseButton::mbRight, 0, 20, 19 + 1));
    EXPECT_EQ(seen, 5);
    // The title row moves nothing; the indicator selects its row.
    Input::MouseDown(grid, TMouseButton::mbLeft, 0, 20, 3);
    EXPECT_EQ(ds->RecNo(), 5);
    grid->SetTopRow(25);
    // x 3 lies in the indicator, and the fifth row under top row 25 is record 29.
    Input::MouseDown(grid, TMouseButton::mbLeft, 0, 3, 19 + 4 * 18);
    EXPECT_EQ(ds->RecNo(), 29);
    EXPECT_EQ(grid->TopRow(), 25);  // the page stays where the renderer put it
    // A double click's handler finds the cell it was on.
    Input::DblClick(grid, 0, 60, 19 + 18 + 2);
    // MouseCoord counts the indicator and the title, so VC_NAME is column 2 and the second data
    // row, record 26, is row 2.
    EXPECT_EQ(clicked.X, 2);
    EXPECT_EQ(clicked.Y, 2);
    EXPECT_EQ(ds->RecNo(), 26);
}

TEST_F(GridTest, TitleClickRaisesTheTitleEventForButtonTitlesOnly) {
    Load(3);
    form->Show();
    AddColumn("L_ID", 40);
    AddColumn("VC_NAME", 50)->Title()->SetTitleButton(true);
    std::vector<int> clicked;
    // The event's column number is an index into Columns, without the indicator that MouseCoord
    // would count.
    grid->SetOnTitleBtnClick(TTitleEhClickEvent::From([&](TObject*, int col, TColumnEh* c) {
        EXPECT_EQ(grid->Columns()->Items(col), c);
        clicked.push_back(col);
    }));
    Input::Click(grid, 0, 60, 5);   // button title
    Input::Click(grid, 0, 20, 5);   // plain title
    Input::Click(grid, 0, 60, 30);  // data row
    // Press and release must both fall on the title to count as a click, so this pair adds
    // nothing.
    Input::MouseDown(grid, TMouseButton::mbLeft, 0, 60, 5);
    Input::MouseUp(grid, TMouseButton::mbLeft, 0, 60, 30);  // released elsewhere
    Input::RightClick(grid, 60, 5);
    EXPECT_EQ(clicked, (std::vector<int>{1}));
}

TEST_F(GridTest, KeysReachTheKeyDownEventBeforeTheGridMoves) {
    Load(5);
    form->Show();
    AddColumn("L_ID");
    grid->SetFocus();
    std::vector<std::pair<Word, TShiftState>> keys;
    // The handler leaves the key as it is, so the grid goes on to handle it.
    grid->SetOnKeyDown(
        TKeyEvent::From([&](TObject*, Word& key, TShiftState shift) { keys.emplace_back(key, shift); }));
    Input::KeyDown('C', ssCtrl);
    Input::KeyDown(VK_DOWN);
    Input::KeyDown(VK_END, ssCtrl);
    EXPECT_EQ(keys,
              (std::vector<std::pair<Word, TShiftState>>{{'C', ssCtrl}, {VK_DOWN, 0}, {VK_END, ssCtrl}}));
    // Down leads to record 2 and Ctrl+End to the last record, so the grid still acted after the
    // events.
    EXPECT_EQ(ds->RecNo(), 5);
}

TEST_F(GridTest, TabStepsThroughTheVisibleColumnsThenLeavesTheGrid) {
    Load(3);
    auto* before = new TEdit(form.get());
    before->SetParent(form.get());
    before->SetBounds(0, 300, 80, 21);
    auto* after = new TEdit(form.get());
    after->SetParent(form.get());
    after->SetBounds(100, 300, 80, 21);
    // The order is grid, before, after: leaving the grid forwards reaches before, and leaving it
    // backwards wraps round to after.
    grid->SetTabOrder(0);
    before->SetTabOrder(1);
    after->SetTabOrder(2);
    grid->SetOptions(grid->Options() | dgTabs);
    AddColumn("L_ID");
    AddColumn("VC_NAME")->SetVisible(false);
    AddColumn("state");
    form->Show();
    grid->SetFocus();
    Input::Key(VK_TAB);
    EXPECT_EQ(grid->SelectedIndex(), 2);  // over the hidden column
    EXPECT_TRUE(grid->Focused());
    Input::Key(VK_TAB);
    EXPECT_TRUE(before->Focused());
    grid->SetFocus();
    // The grid kept column 2 selected while the focus was away, so Shift+Tab has a column to step
    // back to.
    Input::Key(VK_TAB, ssShift);
    EXPECT_EQ(grid->SelectedIndex(), 0);
    EXPECT_TRUE(grid->Focused());
    Input::Key(VK_TAB, ssShift);
    EXPECT_TRUE(after->Focused());
    // Without dgTabs the form moves the focus at once.
    grid->SetOptions(grid->Options() & ~TDBGridOptions(dgTabs));
    // Column 0 is selected at this point, so with dgTabs the key would have moved to column 2
    // instead.
    grid->SetFocus();
    Input::Key(VK_TAB);
    EXPECT_TRUE(before->Focused());
}

TEST_F(GridTest, RepaintsOnChangeNotificationButNotWhileControlsAreDisabled) {
    Load(50);
    // The generation is only compared for change, so the test does not depend on how many repaints
    // a notification causes.
    unsigned g = grid->PaintGeneration();
    ds->SetRecNo(30);  // ten rows in view: the current record is kept in view
    EXPECT_NE(grid->PaintGeneration(), g);
    EXPECT_EQ(grid->TopRow(), 21);
    ds->DisableControls();
    g = grid->PaintGeneration();
    // Two moves while disabled leave the generation alone; enabling then catches up with the final
    // position, and record 40 as the last of ten rows puts 31 on top.
    ds->First();
    ds->SetRecNo(40);
    EXPECT_EQ(grid->PaintGeneration(), g);
    ds->EnableControls();
    EXPECT_NE(grid->PaintGeneration(), g);
    EXPECT_EQ(grid->TopRow(), 31);
}

TEST_F(GridTest, GridOutlivesItsDatasetAndDataSource) {
    Load(5);
    AddColumn("L_ID");
    ASSERT_EQ(grid->PaintRows(1, 5).size(), 5u);
    // The grid must drop its reference when the dataset goes. The test's own pointer is dead from
    // here on, so only the grid is asked.
    TComponent::Free(ds);
    EXPECT_EQ(grid->DataSet(), nullptr);
    EXPECT_TRUE(grid->PaintRows(1, 5).empty());
    EXPECT_EQ(grid->Columns()->Items(0)->Field(), nullptr);
    TComponent::Free(source);
    EXPECT_EQ(grid->DataSource(), nullptr);
    // A snapshot still works without a data source and reports no rows.
    EXPECT_EQ(SnapshotControl(grid).at("grid").at("rowCount"), 0);
}

TEST_F(GridTest, SnapshotCarriesColumnsAndThePaintedWindow) {
    Load(1000);
    ds->SetRecNo(501);
    TColumnEh* id = AddColumn("L_ID", 40);
    id->Title()->SetCaption("编号");
    id->Title()->SetSortMarker(smUpEh);
    TColumnEh* state = AddColumn("state", 30);
    state->KeyList()->SetCommaText("0,1,2,3");
    state->PickList()->SetCommaText("未复核,复核,新增,修改");
    grid->SetFrozenCols(1);
    // The window is set apart from the cursor: it covers records 500 to 502 while 501 is current,
    // so the second row is the current record.
    grid->SetPaintWindow(500, 3);
    nlohmann::json out = SnapshotControl(grid);
    const nlohmann::json& g = out.at("grid");
    EXPECT_EQ(g.at("rowCount"), 1000);
    EXPECT_EQ(g.at("currentRow"), 501);
    EXPECT_EQ(g.at("frozenCols"), 1);
    ASSERT_EQ(g.at("columns").size(), 2u);
    EXPECT_EQ(g.at("columns")[0].at("title"), "编号");
    EXPECT_EQ(g.at("columns")[0].at("sortMarker"), "up");
    EXPECT_EQ(g.at("columns")[1].at("width"), 30);
    const nlohmann::json& w = g.at("window");
    EXPECT_EQ(w.at("first"), 500);
    ASSERT_EQ(w.at("rows").size(), 3u);
    EXPECT_EQ(w.at("rows")[1].at("recNo"), 501);
    EXPECT_EQ(w.at("rows")[1].at("cells")[0].at("text"), "501");
    EXPECT_EQ(w.at("rows")[1].at("cells")[1].at("text"), "修改");  // state 501 % 6 == 3
    // Producing the window's cells for the snapshot must leave the cursor where it was.
    EXPECT_EQ(ds->RecNo(), 501);
}

}  // namespace
