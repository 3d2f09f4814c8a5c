/*
 * Shows the records of a data set as columns and rows, with painting recorded on a canvas as data
 * per cell. PaintRows fixes the layout, puts the columns into a cached paint state and has
 * PaintCell work out each cell from field, column and hooks; WriteSnapshotGrid turns that
 * recording into JSON. Mouse and key handlers map input back to columns and records through the
 * same row and width arithmetic. Rows, clicks and scrolling share topRow_ and selectedIndex_, and
 * a data set counts only while its link is active. RegisterGridClasses describes the classes by
 * name so that their properties can be reached generically.
 */
#include "grid/DBGridEh.h"

#include <algorithm>
#include <mutex>

#include "base/DateTime.h"
#include "base/Exceptions.h"
#include "base/Numbers.h"
#include "base/StrUtils.h"
#include "vcl/SnapshotText.h"
#include "vcl/TypeInfo.h"

// RegisterGridClasses hands out the address of this list, so it is a function static that outlives
// the registration.
const std::vector<String>& DBGridOptionNames() {
    static const std::vector<String> names = {
        "dgEditing",       "dgAlwaysShowEditor", "dgTitles",     "dgIndicator", "dgColumnResize",
        "dgColLines",      "dgRowLines",         "dgTabs",       "dgRowSelect", "dgAlwaysShowSelection",
        "dgConfirmDelete", "dgCancelOnExit",     "dgMultiSelect"};
    return names;
}

const std::vector<String>& DBGridEhOptionNames() {
    static const std::vector<String> names = {"dghFixed3D",
                                              "dghFrozen3D",
                                              "dghFooter3D",
                                              "dghData3D",
                                              "dghResizeWholeRightPart",
                                              "dghHighlightFocus",
                                              "dghClearSelection",
                                              "dghFitRowHeightToText",
                                              "dghDialogFind",
                                              "dghMultiSortMarking",
                                              "dghEnterAsTab",
                                              "dghTraceColSizing",
                                              "dghIncSearch",
                                              "dghPreferIncSearch",
                                              "dghRowHighlight",
                                              "dghDblClickOptimizeColWidth",
                                              "dghAutoSortMarking"};
    return names;
}

namespace {

// Decides whether a display format goes through FormatFloat and whether a check box column may
// read the value as zero or non-zero.
bool IsNumericField(const TField* f) {
    switch (f->DataType()) {
        case ftSmallint:
        case ftInteger:
        case ftWord:
        case ftFloat:
        case ftCurrency:
        case ftBCD:
        case ftLargeint:
        case ftFMTBcd:
            return true;
        default:
            return false;
    }
}

// Fields accepted here are formatted with FormatDateTime; a pure time counts as well as a date.
bool IsDateField(const TField* f) {
    return f->DataType() == ftDate || f->DataType() == ftTime || f->DataType() == ftDateTime;
}

// Resets the painted record number however painting ends.
struct PaintRecNoGuard {
    // A reference, so that the destructor resets the grid's own member; -1 means no row is being
    // painted.
    int& slot;
    ~PaintRecNoGuard() { slot = -1; }
};

// Gives the word used in the snapshot; a value without a case of its own reads as "left".
const char* AlignmentName(TAlignment a) {
    switch (a) {
        case taRightJustify:
            return "right";
        case taCenter:
            return "center";
        default:
            return "left";
    }
}

const char* SortMarkerName(TSortMarkerEh m) {
    switch (m) {
        case smUpEh:
            return "up";
        case smDownEh:
            return "down";
        default:
            return "none";
    }
}

const char* CheckStateName(TCheckBoxState s) {
    switch (s) {
        case cbChecked:
            return "checked";
        case cbGrayed:
            return "grayed";
        default:
            return "unchecked";
    }
}

}  // namespace

// ---------------------------------------------------------------------------------------------------
// TColumnEh

const String& TColumnTitleEh::Caption() const {
    // A caption that was set wins even when it is empty. Otherwise the field's display label is
    // used, and without a field, for instance while the data set is closed, the bare field name.
    if (captionSet_) return caption_;
    if (TField* f = column_->Field()) return f->DisplayLabel();
    return column_->FieldName();
}

// The title keeps a pointer back to this column. That stays valid while the collection grows,
// because the collection holds columns through unique_ptr and only the pointers move.
TColumnEh::TColumnEh(TDBGridEh* grid)
    : grid_(grid),
      title_(std::make_unique<TColumnTitleEh>(this)),
      keyList_(std::make_unique<TStringList>()),
      pickList_(std::make_unique<TStringList>()) {}

TColumnEh::~TColumnEh() = default;

int TColumnEh::Index() const {
    return grid_->Columns()->IndexOf(this);
}

// The index given is the column's final position, as Move explains; a value outside the collection
// raises EListError.
void TColumnEh::SetIndex(int index) {
    grid_->Columns()->Move(Index(), index);
}

// Destroys this column through its owner, so neither the pointer nor its title may be used
// afterwards.
void TColumnEh::Free() {
    grid_->Columns()->Delete(Index());
}

TField* TColumnEh::Field() const {
    // While painting, the answer found by BeginPaint is returned even if it is null, which saves a
    // lookup by name for each cell.
    if (paintReady_) return paintField_;
    if (fieldName_.empty()) return nullptr;
    TDataSet* ds = grid_->DataSet();
    return ds ? ds->FindField(fieldName_) : nullptr;
}

// A limit of 0 means no limit. The maximum is applied last, so it wins if the two conflict: with a
// minimum of 50 and a maximum of 200, 30 becomes 50 and 500 becomes 200.
void TColumnEh::SetWidth(int v) {
    if (minWidth_ > 0 && v < minWidth_) v = minWidth_;
    if (maxWidth_ > 0 && v > maxWidth_) v = maxWidth_;
    width_ = v < 0 ? 0 : v;
}

// The current width is clamped again at once: a width of 64 grows to 80 when the minimum becomes
// 80. Lowering the minimum later does not bring 64 back.
void TColumnEh::SetMinWidth(int v) {
    minWidth_ = v < 0 ? 0 : v;
    SetWidth(width_);
}

void TColumnEh::SetMaxWidth(int v) {
    maxWidth_ = v < 0 ? 0 : v;
    SetWidth(width_);
}

// An alignment set on the column overrides the field's, even if it is the left default;
// alignmentSet_ tells the two cases apart.
TAlignment TColumnEh::Alignment() const {
    if (alignmentSet_) return alignment_;
    TField* f = Field();
    return f ? f->Alignment() : taLeftJustify;
}

void TColumnEh::SetAlignment(TAlignment v) {
    alignment_ = v;
    alignmentSet_ = true;
}

// Prepares the lookups PaintCell relies on; each call is paired with EndPaint.
void TColumnEh::BeginPaint() const {
    keyIndex_.clear();
    // emplace keeps the first entry of a duplicated key, the same one the linear search in
    // KeyIndex would find.
    for (int i = 0; i < keyList_->Count(); ++i) keyIndex_.emplace(keyList_->Strings(i), i);
    // Must come before paintReady_ is set, since Field() would otherwise return the old cached
    // pointer instead of searching the data set.
    paintField_ = Field();
    paintReady_ = true;
}

// Back to live lookups. The key index may stay filled, because KeyIndex reads it only while
// paintReady_ is set and BeginPaint rebuilds it.
void TColumnEh::EndPaint() const {
    paintReady_ = false;
    paintField_ = nullptr;
}

// Position of a stored value in the key list, or -1. The comparison is exact, including case, both
// in the index and in the search.
int TColumnEh::KeyIndex(const String& stored) const {
    if (paintReady_) {
        auto it = keyIndex_.find(stored);
        return it == keyIndex_.end() ? -1 : it->second;
    }
    for (int i = 0; i < keyList_->Count(); ++i)
        if (keyList_->Strings(i) == stored) return i;
    return -1;
}

// Chooses the text in a fixed order: null gives an empty string, then the pick list, then the
// display format, then the field's own text. With check boxes the key list holds the checked and
// unchecked values instead, so it is not used for text here.
String TColumnEh::FieldText(const TField* field) const {
    if (!field || field->IsNull()) return {};
    if (keyList_->Count() > 0 && !checkboxes_) {
        // A key pick list column shows only entries of its pick list.
        int i = KeyIndex(field->Text());
        // With keys "0" and "1" and picks "No" and "Yes", a stored "1" shows "Yes". An unknown
        // key, or one beyond the end of a shorter pick list, shows nothing.
        return i >= 0 && i < pickList_->Count() ? pickList_->Strings(i) : String();
    }
    // Only numbers and dates take the format; other types fall through to the field's own display
    // text.
    if (!displayFormat_.empty()) {
        if (IsNumericField(field)) return FormatFloat(displayFormat_, field->AsFloat());
        if (IsDateField(field)) return FormatDateTime(displayFormat_, field->AsDateTime());
    }
    return field->DisplayText();
}

// With a key list, its first entry means checked, the second unchecked and anything else grayed:
// for keys "Y" and "N", a stored "X" is grayed. Null is unchecked in all cases, before the key
// list is looked at.
TCheckBoxState TColumnEh::FieldCheckState(const TField* field) const {
    if (!field || field->IsNull()) return cbUnchecked;
    if (keyList_->Count() > 0) {
        String text = field->Text();
        if (KeyIndex(text) == 0) return cbChecked;
        if (keyList_->Count() > 1 && keyList_->Strings(1) == text) return cbUnchecked;
        return cbGrayed;
    }
    // Without a key list the type decides: booleans directly, numbers by being non-zero, and other
    // fields by the text "true" in any case or "1".
    if (field->DataType() == ftBoolean) return field->AsBoolean() ? cbChecked : cbUnchecked;
    if (IsNumericField(field)) return field->AsFloat() != 0 ? cbChecked : cbUnchecked;
    String text = field->Text();
    return SameText(text, "true") || text == "1" ? cbChecked : cbUnchecked;
}

// Fills in the defaults first and calls the column's hook last, so whatever the hook writes into
// params is what the caller gets. Background and Font are not set here; they are the caller's to
// provide beforehand.
void TColumnEh::GetColCellParams(bool editMode, TColCellParamsEh& params) const {
    TField* f = Field();
    params.Text = FieldText(f);
    params.CheckState = checkboxes_ ? FieldCheckState(f) : cbUnchecked;
    params.Alignment = Alignment();
    params.ReadOnly = grid_->ReadOnly() || (f && f->ReadOnly());
    if (onGetCellParams_) onGetCellParams_(const_cast<TColumnEh*>(this), editMode, params);
}

// Goes through the hook as painting does, so a text replaced there is returned here too.
String TColumnEh::DisplayText() const {
    TColCellParamsEh p;
    p.Background = color_;
    GetColCellParams(false, p);
    return p.Text;
}

// ---------------------------------------------------------------------------------------------------
// TDBGridColumnsEh

TColumnEh* TDBGridColumnsEh::Items(int index) const {
    // The one bounds check of the collection; Delete and Move call this just for its exception.
    if (index < 0 || index >= Count()) throw EListError("列索引越界 (" + IntToStr(index) + ")");
    return items_[static_cast<std::size_t>(index)].get();
}

// The collection owns the new column. The returned pointer survives later calls of Add, but not
// Delete of that column or Clear.
TColumnEh* TDBGridColumnsEh::Add() {
    items_.push_back(std::make_unique<TColumnEh>(grid_));
    grid_->Invalidate();
    return items_.back().get();
}

void TDBGridColumnsEh::Delete(int index) {
    // Raises EListError for a bad index before anything is erased.
    Items(index);
    items_.erase(items_.begin() + index);
    // A selection past the end moves to the last column. When the last remaining column goes,
    // Count() - 1 is -1, which means no selection.
    if (grid_->SelectedIndex() >= Count()) grid_->SetSelectedIndex(Count() - 1);
    grid_->Invalidate();
}

void TDBGridColumnsEh::Clear() {
    items_.clear();
    grid_->SetSelectedIndex(-1);
    grid_->Invalidate();
}

int TDBGridColumnsEh::IndexOf(const TColumnEh* column) const {
    for (std::size_t i = 0; i < items_.size(); ++i)
        if (items_[i].get() == column) return static_cast<int>(i);
    return -1;
}

// Ignores case and returns the first match in column order when several columns show the same
// field.
TColumnEh* TDBGridColumnsEh::FindColumnByName(const String& fieldName) const {
    for (const auto& c : items_)
        if (SameText(c->FieldName(), fieldName)) return c.get();
    return nullptr;
}

void TDBGridColumnsEh::Move(int from, int to) {
    // Both positions are checked before the list is touched, so a bad index leaves the order as it
    // was.
    Items(from);
    Items(to);
    if (from == to) return;
    // The column is taken out first, so erase removes just an empty slot and the column object
    // survives. The target then counts in the shortened list, which makes it the final position:
    // moving 0 to 2 in A B C D gives B C A D.
    auto column = std::move(items_[static_cast<std::size_t>(from)]);
    items_.erase(items_.begin() + from);
    items_.insert(items_.begin() + to, std::move(column));
    grid_->Invalidate();
}

// ---------------------------------------------------------------------------------------------------
// TDBGridEh

TDBGridEh::TDBGridEh(TComponent* owner)
    : TCustomControl(owner),
      link_(this),
      columns_(std::make_unique<TDBGridColumnsEh>(this)),
      titleFont_(std::make_unique<TFont>()),
      footerFont_(std::make_unique<TFont>()) {
    // Every grid makes this call; the work behind it is done once.
    RegisterGridClasses();
    SetBounds(0, 0, 320, 120);
    SetTabStop(true);
    SetColor(clWindow);
}

TDBGridEh::~TDBGridEh() {
    // Detaches the link while the columns and fonts still exist, as members are destroyed only
    // after this body.
    link_.SetDataSource(nullptr);
}

void TDBGridEh::SetDataSource(TDataSource* source) {
    // Setting the same source again keeps the scroll position and causes no repaint.
    if (source == link_.DataSource()) return;
    link_.SetDataSource(source);
    DataChanged();
}

// An attached but inactive link counts as no data set, so callers need just the null check.
TDataSet* TDBGridEh::DataSet() const {
    return link_.Active() ? link_.DataSet() : nullptr;
}

void TDBGridEh::DataChanged() {
    ScrollToCurrent();
    Invalidate();
}

// Moves the page as little as needed to show the current record. With topRow_ 1, five visible rows
// and record 8 current, the top becomes 8 - 5 + 1 = 4, so rows 4 to 8 show.
void TDBGridEh::ScrollToCurrent() {
    TDataSet* ds = DataSet();
    if (!ds || ds->IsEmpty()) {
        topRow_ = 1;
        return;
    }
    int count = ds->RecordCount();
    // At least one row is assumed; with 0 a grid too low for a full row would scroll one past the
    // current record.
    int visible = std::max(1, VisibleRowCount());
    int current = ds->RecNo();
    if (current < topRow_) topRow_ = current;
    if (current >= topRow_ + visible) topRow_ = current - visible + 1;
    topRow_ = std::clamp(topRow_, 1, count);
}

void TDBGridEh::SetTopRow(int recNo) {
    // The renderer's page may start anywhere up to the last record; clicks count from there.
    TDataSet* ds = DataSet();
    int count = ds ? ds->RecordCount() : 0;
    // The inner max keeps the upper bound from falling below the lower one, which std::clamp does
    // not allow; without records the top row is 1.
    topRow_ = std::clamp(recNo, 1, std::max(1, count));
    Invalidate();
}

// Counts whole rows below the title: a height of 120 with a title of 20 and rows of 18 gives 5.
// rowHeight_ must not be 0.
int TDBGridEh::VisibleRowCount() const {
    return std::max(0, (Height() - TitleHeight()) / rowHeight_);
}

// Gives a width per column by index, 0 for hidden ones. Fixed columns keep their width, and the
// space they leave is split among the auto-fit columns.
std::vector<int> TDBGridEh::LayoutWidths() const {
    const int n = columns_->Count();
    std::vector<int> widths(static_cast<std::size_t>(n), 0);
    int fixed = 0;
    int autoCount = 0;
    for (int i = 0; i < n; ++i) {
        TColumnEh* c = columns_->Items(i);
        if (!c->Visible()) continue;
        if (c->AutoFitColWidth())
            ++autoCount;
        else
            fixed += c->Width();
        widths[static_cast<std::size_t>(i)] = c->Width();
    }
    int spare = ClientWidth() - IndicatorWidth() - fixed;
    // With no room left, auto-fit columns keep the width they were given.
    if (autoCount == 0 || spare <= 0) return widths;
    int share = spare / autoCount;
    int left = spare;
    for (int i = 0; i < n; ++i) {
        TColumnEh* c = columns_->Items(i);
        if (!c->Visible() || !c->AutoFitColWidth()) continue;
        // The last auto-fit column takes the rest of the integer division: 208 pixels over three
        // columns give 69, 69 and 70.
        int w = --autoCount == 0 ? left : share;
        left -= w;
        // The limits apply after the share was deducted from left, so what a limit adds or cuts is
        // not passed on and the sum may differ from the client width.
        if (c->MinWidth() > 0) w = std::max(w, c->MinWidth());
        if (c->MaxWidth() > 0) w = std::min(w, c->MaxWidth());
        widths[static_cast<std::size_t>(i)] = w;
    }
    return widths;
}

// Left edge and width per column for hit testing; a left edge of -1 marks a column that is hidden
// or scrolled out.
void TDBGridEh::ColumnSpans(std::vector<int>& lefts, std::vector<int>& widths) const {
    widths = LayoutWidths();
    const int n = columns_->Count();
    lefts.assign(static_cast<std::size_t>(n), -1);
    int x = IndicatorWidth();
    for (int i = 0; i < n; ++i) {
        // Frozen columns stay in place. With frozenCols_ 1 and leftCol_ 3, columns 1 and 2 drop
        // out and column 3 starts right after column 0.
        bool scrolledOut = i >= frozenCols_ && i < leftCol_;
        if (!columns_->Items(i)->Visible() || scrolledOut) continue;
        lefts[static_cast<std::size_t>(i)] = x;
        x += widths[static_cast<std::size_t>(i)];
    }
}

// Turns a grid row into a record number, with 0 for the title row, a missing data set or a row
// past the last record. With titles on and topRow_ 5, row 2 is data row 1, so record 6.
int TDBGridEh::RecNoOfRow(int row) const {
    int dataRow = row - ((options_ & dgTitles) ? 1 : 0);
    TDataSet* ds = DataSet();
    if (dataRow < 0 || !ds) return 0;
    int recNo = topRow_ + dataRow;
    return recNo <= ds->RecordCount() ? recNo : 0;
}

// Coordinates count the title row and the indicator column as 0 when they are switched on, so
// callers subtract the indicator to get a column index. Points that hit no column or record return
// a default TGridCoord.
TGridCoord TDBGridEh::MouseCoord(int x, int y) const {
    if (x < 0 || y < 0 || x >= Width() || y >= Height()) return {};
    int row;
    if (y < TitleHeight()) {
        row = 0;
    } else {
        int dataRow = (y - TitleHeight()) / rowHeight_;
        row = dataRow + ((options_ & dgTitles) ? 1 : 0);
        if (RecNoOfRow(row) == 0) return {};
    }
    const int offset = (options_ & dgIndicator) ? 1 : 0;
    if (x < IndicatorWidth()) return {0, row};
    std::vector<int> lefts, widths;
    ColumnSpans(lefts, widths);
    for (std::size_t i = 0; i < lefts.size(); ++i)
        if (lefts[i] >= 0 && x >= lefts[i] && x < lefts[i] + widths[i])
            return {static_cast<int>(i) + offset, row};
    return {};
}

// Values out of range are ignored rather than clamped; -1 clears the selection.
void TDBGridEh::SetSelectedIndex(int v) {
    if (v >= -1 && v < columns_->Count()) selectedIndex_ = v;
}

TField* TDBGridEh::SelectedField() const {
    if (selectedIndex_ < 0 || selectedIndex_ >= columns_->Count()) return nullptr;
    return columns_->Items(selectedIndex_)->Field();
}

// Records one cell. The column's settings and hook come first, then the grid's hook, which can
// still change font and background, and last the draw hook, which can paint over the result.
void TDBGridEh::PaintCell(TColumnEh* column, int columnIndex, int dataCol, int recNo, const TRect& rect,
                          TGridDrawState state) {
    // A copy, so highlighting and hooks change this cell and not the grid's font.
    TFont font(*Font());
    TColCellParamsEh p;
    p.Background = column->Color();
    p.Font = &font;
    // In the current row, either option highlights the whole row; without them just the focused
    // cell is highlighted.
    bool highlight = (state & gdSelected) &&
                     ((optionsEh_ & dghRowHighlight) || (options_ & dgRowSelect) || (state & gdFocused));
    if (highlight) {
        p.Background = clHighlight;
        font.SetColor(clHighlightText);
    }
    column->GetColCellParams(false, p);
    // The column hook worked on the local font through p.Font; from here on the canvas font is the
    // one that counts, for the grid's hook and for TextRect.
    canvas_.Font()->Assign(font);
    TColor background = p.Background;
    if (onGetCellParams_) onGetCellParams_(this, column, canvas_.Font(), background, state);
    canvas_.Brush().Color = background;

    canvas_.BeginCell(recNo, columnIndex, rect);
    canvas_.FillRect(rect);
    if (column->Checkboxes()) {
        // Centres a 13 pixel box: in a cell from 100 to 140 it spans 114 to 127. A side shorter
        // than 13 pixels keeps the full extent of the cell.
        TRect box = rect;
        if (rect.Width() >= 13) {
            box.Left = rect.Left + rect.Width() / 2 - 6;
            box.Right = box.Left + 13;
        }
        if (rect.Height() >= 13) {
            box.Top = rect.Top + rect.Height() / 2 - 6;
            box.Bottom = box.Top + 13;
        }
        canvas_.DrawCheckBox(box, p.CheckState, true, flat_);
    } else {
        TRect inner{rect.Left + 2, rect.Top + 2, rect.Right - 2, rect.Bottom - 2};
        canvas_.TextRect(inner, p.Text, p.Alignment, column->WordWrap() ? tfWordBreak : tfVerticalCenter);
    }
    // Must run before EndCell, since drawing outside an open cell is dropped.
    if (onDrawColumnCell_) onDrawColumnCell_(this, rect, dataCol, column, state);
    canvas_.EndCell();
}

// Records count rows from firstRecNo and returns the canvas's own list, which the next painting or
// Clear empties. It is empty without data or for a count of 0 or less.
const std::vector<TPaintedCell>& TDBGridEh::PaintRows(int firstRecNo, int count) {
    canvas_.Clear();
    TDataSet* ds = DataSet();
    if (!ds || ds->IsEmpty() || count <= 0) return canvas_.Cells();
    const int records = ds->RecordCount();
    // The start is pulled into the data and the end is cut off: 5 rows from record 98 of 100 give
    // three rows, and a start of 200 gives record 100 alone.
    const int first = std::clamp(firstRecNo, 1, records);
    const int last = std::min(records, first + count - 1);
    // Read before the loop, which displays other records one after another.
    const int current = ds->RecNo();
    const bool focused = Focused();
    std::vector<int> widths = LayoutWidths();
    // Places all visible columns without regard to leftCol_, unlike ColumnSpans, so horizontal
    // scrolling does not shorten the recording.
    std::vector<int> lefts(widths.size(), -1);
    int x = IndicatorWidth();
    for (std::size_t i = 0; i < widths.size(); ++i) {
        if (!columns_->Items(static_cast<int>(i))->Visible()) continue;
        lefts[i] = x;
        x += widths[i];
    }
    // Fields and key lists cannot change while rows are painted: each column looks them up once.
    struct Painting {
        TDBGridColumnsEh* columns;
        explicit Painting(TDBGridColumnsEh* c) : columns(c) {
            for (int i = 0; i < columns->Count(); ++i) columns->Items(i)->BeginPaint();
        }
        // Runs even if a hook throws; otherwise the columns would go on answering with cached
        // fields.
        ~Painting() {
            for (int i = 0; i < columns->Count(); ++i) columns->Items(i)->EndPaint();
        }
    } painting(columns_.get());
    PaintRecNoGuard guard{paintRecNo_};
    for (int recNo = first; recNo <= last; ++recNo) {
        // Created before the row's cells, whose cached fields are read while it exists, and
        // released before the next record.
        TDataSet::TDisplayRecord record(*ds, recNo);
        paintRecNo_ = recNo;
        // Rows are placed relative to the first one painted, not to topRow_: with a title of 20
        // and rows of 18, record 6 of a painting from record 4 starts at 56.
        const int top = TitleHeight() + (recNo - first) * rowHeight_;
        for (std::size_t i = 0; i < lefts.size(); ++i) {
            if (lefts[i] < 0) continue;
            const int index = static_cast<int>(i);
            TGridDrawState state = 0;
            if (recNo == current) {
                state |= gdSelected;
                if (focused && index == selectedIndex_) state |= gdFocused;
            }
            TRect rect{lefts[i], top, lefts[i] + widths[i], top + rowHeight_};
            PaintCell(columns_->Items(index), index, index, recNo, rect, state);
        }
    }
    return canvas_.Cells();
}

// A count of 0 or less switches the window off; the two getters then fall back to topRow_ and the
// visible rows.
void TDBGridEh::SetPaintWindow(int firstRecNo, int count) {
    windowFirst_ = std::max(1, firstRecNo);
    windowCount_ = std::max(0, count);
}

int TDBGridEh::PaintWindowFirst() const {
    return windowCount_ > 0 ? windowFirst_ : topRow_;
}

int TDBGridEh::PaintWindowCount() const {
    return windowCount_ > 0 ? windowCount_ : VisibleRowCount();
}

// A press on a title is only remembered, and MouseUp decides whether it was a click. A press in a
// data row selects the column and record before the inherited handler runs.
void TDBGridEh::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    mousePos_ = {x, y};
    titlePressCol_ = -1;
    TGridCoord cell = MouseCoord(x, y);
    const int column = cell.X - ((options_ & dgIndicator) ? 1 : 0);
    if (cell.Y == 0 && (options_ & dgTitles)) {
        if (column >= 0 && button == TMouseButton::mbLeft && columns_->Items(column)->Title()->TitleButton())
            titlePressCol_ = column;
    } else if (cell.Y >= 0) {
        // On the indicator, X is 0 and column becomes -1: the record changes but the selected
        // column stays.
        if (column >= 0) selectedIndex_ = column;
        int recNo = RecNoOfRow(cell.Y);
        TDataSet* ds = DataSet();
        // The record is set only if it differs, so a click in the current row does not move the
        // data set.
        if (recNo > 0 && ds && ds->RecNo() != recNo) ds->SetRecNo(recNo);
    }
    TCustomControl::MouseDown(button, shift, x, y);
}

void TDBGridEh::MouseMove(TShiftState shift, int x, int y) {
    mousePos_ = {x, y};
    TCustomControl::MouseMove(shift, x, y);
}

void TDBGridEh::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
    mousePos_ = {x, y};
    const int pressed = titlePressCol_;
    // Cleared before the handler runs, so one press leads to at most one title click.
    titlePressCol_ = -1;
    if (pressed >= 0 && button == TMouseButton::mbLeft) {
        TGridCoord cell = MouseCoord(x, y);
        const int column = cell.X - ((options_ & dgIndicator) ? 1 : 0);
        // The button must be released on the title where it was pressed. The count is checked
        // again because columns may have been removed in between.
        if (cell.Y == 0 && column == pressed && pressed < columns_->Count() && onTitleBtnClick_)
            onTitleBtnClick_(this, pressed, columns_->Items(pressed));
    }
    TCustomControl::MouseUp(button, shift, x, y);
}

void TDBGridEh::KeyDown(Word& key, TShiftState shift) {
    // The inherited handling comes first, so that it can use up a key by setting it to 0 and keep
    // the grid from acting on it.
    TCustomControl::KeyDown(key, shift);
    if (key == 0) return;
    // False when no visible column lies that way.
    auto stepColumn = [this](int direction) {
        // Skips hidden columns. With nothing selected (-1), a step to the right starts at column
        // 0, and a step to the left finds nothing.
        for (int i = selectedIndex_ + direction; i >= 0 && i < columns_->Count(); i += direction)
            if (columns_->Items(i)->Visible()) {
                selectedIndex_ = i;
                Invalidate();
                return true;
            }
        return false;
    };
    TDataSet* ds = DataSet();
    // At least 1, so that Page Up and Page Down still move in a grid too low for a full row.
    const int page = std::max(1, VisibleRowCount());
    switch (key) {
        case VK_LEFT:
            stepColumn(-1);
            break;
        case VK_RIGHT:
            stepColumn(1);
            break;
        case VK_TAB:
            // Tab past the last column (Shift+Tab before the first) goes on to the next control, so
            // that the keyboard can leave the grid.
            if ((options_ & dgTabs) && !stepColumn((shift & ssShift) ? -1 : 1))
                if (TCustomForm* form = ParentForm()) form->HandleDialogKey(VK_TAB, shift);
            break;
        case VK_UP:
            if (ds) ds->Prior();
            break;
        case VK_DOWN:
            if (ds) ds->Next();
            break;
        case VK_PRIOR:
            if (ds) ds->MoveBy(-page);
            break;
        case VK_NEXT:
            if (ds) ds->MoveBy(page);
            break;
        case VK_HOME:
            // Home and End act only together with Ctrl.
            if (ds && (shift & ssCtrl)) ds->First();
            break;
        case VK_END:
            if (ds && (shift & ssCtrl)) ds->Last();
            break;
        default:
            break;
    }
}

// False means refused: resizing is switched off, the column does not exist or the grid is
// disabled. True does not promise the exact width, since SetWidth applies the column's limits.
bool TDBGridEh::ResizeColumnByUser(int column, int width) {
    if (!(options_ & dgColumnResize) || column < 0 || column >= columns_->Count() || !Enabled()) return false;
    columns_->Items(column)->SetWidth(width);
    Invalidate();
    return true;
}

// Arrow keys are always claimed, Tab only with dgTabs, which is also the condition KeyDown checks
// for it.
unsigned TDBGridEh::DlgCode() const {
    return dlgcWantArrows | ((options_ & dgTabs) ? dlgcWantTab : 0u);
}

void TDBGridEh::DescribeSnapshot(SnapshotMembers& out) const {
    WriteSnapshotGrid(out.Raw("grid"));
}

// Straight into the text, the members in their written order (by key): a window of rows is most of a
// snapshot.
void TDBGridEh::WriteSnapshotGrid(std::string& out) const {
    namespace jt = json_text;
    TDataSet* ds = DataSet();
    std::vector<int> widths = LayoutWidths();
    out += "{\"columns\":[";
    for (int i = 0; i < columns_->Count(); ++i) {
        const TColumnEh* c = columns_->Items(i);
        if (i) out += ',';
        out += "{\"alignment\":";
        jt::Quoted(out, AlignmentName(c->Alignment()));
        out += ",\"autoWidth\":";
        jt::Bool(out, c->AutoFitColWidth());
        out += ",\"checkboxes\":";
        jt::Bool(out, c->Checkboxes());
        out += ",\"fieldName\":";
        jt::Quoted(out, c->FieldName());
        out += ",\"index\":";
        jt::Int(out, i);
        out += ",\"maxWidth\":";
        jt::Int(out, c->MaxWidth());
        out += ",\"minWidth\":";
        jt::Int(out, c->MinWidth());
        out += ",\"sortMarker\":";
        jt::Quoted(out, SortMarkerName(c->Title()->SortMarker()));
        out += ",\"title\":";
        jt::Quoted(out, c->Title()->Caption());
        out += ",\"titleAlignment\":";
        jt::Quoted(out, AlignmentName(c->Title()->Alignment()));
        out += ",\"titleButton\":";
        jt::Bool(out, c->Title()->TitleButton());
        out += ",\"visible\":";
        jt::Bool(out, c->Visible());
        out += ",\"width\":";
        // The laid-out width, which for an auto-fit column can differ from its Width property.
        jt::Int(out, widths[static_cast<std::size_t>(i)]);
        out += ",\"wordWrap\":";
        jt::Bool(out, c->WordWrap());
        out += '}';
    }
    out += "],\"currentRow\":";
    // 0 stands for no data set, as record numbers start at 1.
    jt::Int(out, ds ? ds->RecNo() : 0);
    out += ",\"frozenCols\":";
    jt::Int(out, frozenCols_);
    out += ",\"indicator\":";
    jt::Bool(out, (options_ & dgIndicator) != 0);
    out += ",\"rowCount\":";
    jt::Int(out, ds ? ds->RecordCount() : 0);
    out += ",\"rowHeight\":";
    jt::Int(out, rowHeight_);
    out += ",\"selectedIndex\":";
    jt::Int(out, selectedIndex_);
    out += ",\"titleHeight\":";
    jt::Int(out, TitleHeight());
    out += ",\"titles\":";
    jt::Bool(out, (options_ & dgTitles) != 0);
    out += ",\"topRow\":";
    jt::Int(out, topRow_);

    // Painting runs the screen's hooks, which only read; the recording is the grid's scratch space.
    auto* self = const_cast<TDBGridEh*>(this);
    const int first = PaintWindowFirst();
    // A reference into the canvas, so nothing may paint or clear until the cells are written.
    const auto& cells = self->PaintRows(first, PaintWindowCount());
    // A row is the run of cells of one record; the window's first row follows from its last.
    int rowCount = 0, lastRecNo = -1;
    // Cells arrive row by row, so a change of number starts a new row: 4 4 5 5 6 6 gives three
    // rows with 6 as the last.
    for (const TPaintedCell& cell : cells)
        if (cell.RecNo != lastRecNo) ++rowCount, lastRecNo = cell.RecNo;
    out += ",\"window\":{\"count\":";
    jt::Int(out, rowCount);
    out += ",\"first\":";
    // For that example 6 - 3 + 1 = 4, the record painting really began with, which can differ from
    // the one asked for. With no cells the requested start is reported.
    jt::Int(out, cells.empty() ? first : lastRecNo - rowCount + 1);
    out += ",\"rows\":[";
    // The record number follows the cells, so a row can be closed only when the next begins or the
    // list ends.
    auto endRow = [&out](int recNo) {
        out += "],\"recNo\":";
        jt::Int(out, recNo);
        out += '}';
    };
    // Used again, now as the row being written; -1 means none is open yet.
    lastRecNo = -1;
    for (const TPaintedCell& cell : cells) {
        if (cell.RecNo != lastRecNo) {
            if (lastRecNo != -1) {
                endRow(lastRecNo);
                out += ',';
            }
            out += "{\"cells\":[";
            lastRecNo = cell.RecNo;
        } else {
            out += ',';
        }
        // A check box cell carries its state in place of text, alignment and font.
        if (cell.HasCheckBox) {
            out += "{\"background\":";
            jt::Quoted(out, ColorToHtml(cell.Background));
            out += ",\"check\":{\"enabled\":";
            jt::Bool(out, cell.CheckEnabled);
            out += ",\"state\":";
            jt::Quoted(out, CheckStateName(cell.CheckState));
            out += "},\"col\":";
            jt::Int(out, cell.Column);
        } else {
            out += "{\"alignment\":";
            jt::Quoted(out, AlignmentName(cell.Alignment));
            out += ",\"background\":";
            jt::Quoted(out, ColorToHtml(cell.Background));
            out += ",\"bold\":";
            jt::Bool(out, (cell.FontStyle & fsBold) != 0);
            out += ",\"col\":";
            jt::Int(out, cell.Column);
            out += ",\"color\":";
            jt::Quoted(out, ColorToHtml(cell.FontColor));
            out += ",\"italic\":";
            jt::Bool(out, (cell.FontStyle & fsItalic) != 0);
            out += ",\"text\":";
            jt::Quoted(out, cell.Text);
            out += ",\"wordWrap\":";
            jt::Bool(out, (cell.Format & tfWordBreak) != 0);
        }
        out += '}';
    }
    // Closes the final row, which no later cell does; without cells the list stays empty.
    if (lastRecNo != -1) endRow(lastRecNo);
    out += "]}}";
    // Only now, as the loops above read from this list; the recorded cells are not kept between
    // snapshots.
    self->canvas_.Clear();
}

// ---------------------------------------------------------------------------------------------------
// Class descriptions

void RegisterGridClasses() {
    // Makes registration happen once even when grids are created on several threads; the others
    // wait until it is complete.
    static std::once_flag once;
    std::call_once(once, [] {
        // Static because the registrations take the address of these lists.
        static const std::vector<String> kAlignments = {"taLeftJustify", "taRightJustify", "taCenter"};
        static const std::vector<String> kSortMarkers = {"smNoneEh", "smDownEh", "smUpEh"};
        // Comes first, since the classes below name TPersistent and TCustomControl as parents and
        // these are not registered here.
        EnsureClassesRegistered();
        RegisterClass<TColumnTitleEh>("TColumnTitleEh", "TPersistent")
            .Prop<&TColumnTitleEh::Caption, &TColumnTitleEh::SetCaption>("Caption")
            .Enum<&TColumnTitleEh::Alignment, &TColumnTitleEh::SetAlignment>("Alignment", &kAlignments)
            .Enum<&TColumnTitleEh::SortMarker, &TColumnTitleEh::SetSortMarker>("SortMarker", &kSortMarkers)
            .Prop<&TColumnTitleEh::TitleButton, &TColumnTitleEh::SetTitleButton>("TitleButton");
        RegisterClass<TColumnEh>("TColumnEh", "TPersistent")
            .Prop<&TColumnEh::FieldName, &TColumnEh::SetFieldName>("FieldName")
            .Object<&TColumnEh::Title>("Title", "TColumnTitleEh")
            .Prop<&TColumnEh::Width, &TColumnEh::SetWidth>("Width")
            .Prop<&TColumnEh::MinWidth, &TColumnEh::SetMinWidth>("MinWidth")
            .Prop<&TColumnEh::MaxWidth, &TColumnEh::SetMaxWidth>("MaxWidth")
            .Enum<&TColumnEh::Alignment, &TColumnEh::SetAlignment>("Alignment", &kAlignments)
            .Prop<&TColumnEh::WordWrap, &TColumnEh::SetWordWrap>("WordWrap")
            .Prop<&TColumnEh::Checkboxes, &TColumnEh::SetCheckboxes>("Checkboxes")
            .Prop<&TColumnEh::AutoFitColWidth, &TColumnEh::SetAutoFitColWidth>("AutoFitColWidth")
            .Prop<&TColumnEh::Visible, &TColumnEh::SetVisible>("Visible")
            .Prop<&TColumnEh::Color, &TColumnEh::SetColor>("Color", &ColorIdents())
            .Prop<&TColumnEh::DisplayFormat, &TColumnEh::SetDisplayFormat>("DisplayFormat")
            .Strings<&TColumnEh::KeyList>("KeyList")
            .Strings<&TColumnEh::PickList>("PickList")
            .Event<&TColumnEh::OnGetCellParams, &TColumnEh::SetOnGetCellParams>("OnGetCellParams");
        // Only the grid is marked creatable. Columns come from the Collection callbacks, so each
        // one is made by Add and belongs to its grid from the start.
        RegisterClass<TDBGridEh>("TDBGridEh", "TCustomControl")
            .Creatable()
            .Ref<&TDBGridEh::DataSource, &TDBGridEh::SetDataSource>("DataSource")
            .Prop<&TDBGridEh::FrozenCols, &TDBGridEh::SetFrozenCols>("FrozenCols")
            .Set<&TDBGridEh::Options, &TDBGridEh::SetOptions>("Options", &DBGridOptionNames())
            .Set<&TDBGridEh::OptionsEh, &TDBGridEh::SetOptionsEh>("OptionsEh", &DBGridEhOptionNames())
            .Prop<&TDBGridEh::Flat, &TDBGridEh::SetFlat>("Flat")
            .Prop<&TDBGridEh::ReadOnly, &TDBGridEh::SetReadOnly>("ReadOnly")
            .Prop<&TDBGridEh::Ctl3D, &TDBGridEh::SetCtl3D>("Ctl3D")
            .Object<&TDBGridEh::TitleFont>("TitleFont", "TFont")
            .Object<&TDBGridEh::FooterFont>("FooterFont", "TFont")
            .Collection(
                "Columns", "TColumnEh", [](TDBGridEh* g) { g->Columns()->Clear(); },
                [](TDBGridEh* g) -> TObject* { return g->Columns()->Add(); },
                [](const TDBGridEh* g) { return g->Columns()->Count(); },
                [](const TDBGridEh* g, int i) -> TObject* { return g->Columns()->Items(i); })
            .Event<&TDBGridEh::OnDrawColumnCell, &TDBGridEh::SetOnDrawColumnCell>("OnDrawColumnCell")
            .Event<&TDBGridEh::OnGetCellParams, &TDBGridEh::SetOnGetCellParams>("OnGetCellParams")
            .Event<&TDBGridEh::OnTitleBtnClick, &TDBGridEh::SetOnTitleBtnClick>("OnTitleBtnClick");
    });
}
