#pragma once
// TDBGridEh: a data grid bound to a data source, with its columns (TColumnEh), cell hooks and painting
// through a recording canvas. The grid paints a window of rows on request; each painted row is read
// through TDataSet::TDisplayRecord, so painting neither moves the cursor nor notifies anyone, and its
// cost depends on the window, not on the number of records.
#include <memory>
#include <unordered_map>
#include <vector>

#include "base/StringList.h"
#include "data/DataSource.h"
#include "grid/GridCanvas.h"
#include "vcl/Controls.h"

class TDBGridEh;
class TColumnEh;

enum TSortMarkerEh { smNoneEh, smDownEh, smUpEh };  // smUpEh: ascending, smDownEh: descending

enum TGridDrawStateFlag : unsigned { gdSelected = 1, gdFocused = 2, gdFixed = 4 };
using TGridDrawState = unsigned;

// Bit i of the option sets is the i-th name of DBGridOptionNames() / DBGridEhOptionNames().
enum TDBGridOption : unsigned {
    dgEditing = 1u << 0,
    dgAlwaysShowEditor = 1u << 1,
    dgTitles = 1u << 2,
    dgIndicator = 1u << 3,
    dgColumnResize = 1u << 4,
    dgColLines = 1u << 5,
    dgRowLines = 1u << 6,
    dgTabs = 1u << 7,
    dgRowSelect = 1u << 8,
    dgAlwaysShowSelection = 1u << 9,
    dgConfirmDelete = 1u << 10,
    dgCancelOnExit = 1u << 11,
    dgMultiSelect = 1u << 12,
};
using TDBGridOptions = unsigned;

enum TDBGridEhOption : unsigned {
    dghFixed3D = 1u << 0,
    dghFrozen3D = 1u << 1,
    dghFooter3D = 1u << 2,
    dghData3D = 1u << 3,
    dghResizeWholeRightPart = 1u << 4,
    dghHighlightFocus = 1u << 5,
    dghClearSelection = 1u << 6,
    dghFitRowHeightToText = 1u << 7,
    dghDialogFind = 1u << 8,
    dghMultiSortMarking = 1u << 9,
    dghEnterAsTab = 1u << 10,
    dghTraceColSizing = 1u << 11,
    dghIncSearch = 1u << 12,
    dghPreferIncSearch = 1u << 13,
    dghRowHighlight = 1u << 14,
    dghDblClickOptimizeColWidth = 1u << 15,
    dghAutoSortMarking = 1u << 16,
};
using TDBGridEhOptions = unsigned;

const std::vector<String>& DBGridOptionNames();
const std::vector<String>& DBGridEhOptionNames();

struct TGridCoord {
    int X = -1;
    int Y = -1;
};

// What a cell shows, before it is drawn. Handlers of the column may change any of it.
struct TColCellParamsEh {
    String Text;
    TCheckBoxState CheckState = cbUnchecked;
    TColor Background = clWindow;
    TFont* Font = nullptr;
    TAlignment Alignment = taLeftJustify;
    bool ReadOnly = false;
};

using TGetColCellParamsEventEh = TMethod<void(TObject* Sender, bool EditMode, TColCellParamsEh& Params)>;
using TDrawColumnEhCellEvent =
    TMethod<void(TObject* Sender, const TRect& Rect, int DataCol, TColumnEh* Column, TGridDrawState State)>;
using TGetCellEhParamsEvent =
    TMethod<void(TObject* Sender, TColumnEh* Column, TFont* AFont, TColor& Background, TGridDrawState State)>;
using TTitleEhClickEvent = TMethod<void(TObject* Sender, int ACol, TColumnEh* Column)>;

class TColumnTitleEh : public TObject {
  public:
    explicit TColumnTitleEh(const TColumnEh* column) : column_(column) {}
    // Until one is set: the field's display label, or the column's field name without a field.
    const String& Caption() const;
    void SetCaption(const String& v) {
        caption_ = v;
        captionSet_ = true;
    }
    TAlignment Alignment() const { return alignment_; }
    void SetAlignment(TAlignment v) { alignment_ = v; }
    TSortMarkerEh SortMarker() const { return sortMarker_; }
    void SetSortMarker(TSortMarkerEh v) { sortMarker_ = v; }
    // A title that acts as a button raises the grid's title click.
    bool TitleButton() const { return titleButton_; }
    void SetTitleButton(bool v) { titleButton_ = v; }

  private:
    const TColumnEh* column_;
    String caption_;
    bool captionSet_ = false;
    TAlignment alignment_ = taLeftJustify;
    TSortMarkerEh sortMarker_ = smNoneEh;
    bool titleButton_ = false;
};

class TColumnEh : public TObject {
  public:
    explicit TColumnEh(TDBGridEh* grid);
    ~TColumnEh() override;

    TDBGridEh* Grid() const { return grid_; }
    // Position among the grid's columns; setting it moves the column (EListError out of range).
    int Index() const;
    void SetIndex(int index);
    // Removes the column from its grid and frees it.
    void Free();

    const String& FieldName() const { return fieldName_; }
    void SetFieldName(const String& v) { fieldName_ = v; }
    // The field of that name in the grid's dataset, or nullptr (no name, no open dataset, no such field).
    TField* Field() const;

    TColumnTitleEh* Title() const { return title_.get(); }
    int Width() const { return width_; }
    void SetWidth(int v);  // kept within MinWidth and MaxWidth where they are set (above 0)
    int MinWidth() const { return minWidth_; }
    void SetMinWidth(int v);
    int MaxWidth() const { return maxWidth_; }
    void SetMaxWidth(int v);
    // The field's alignment until one is set.
    TAlignment Alignment() const;
    void SetAlignment(TAlignment v);
    bool WordWrap() const { return wordWrap_; }
    void SetWordWrap(bool v) { wordWrap_ = v; }
    bool Checkboxes() const { return checkboxes_; }
    void SetCheckboxes(bool v) { checkboxes_ = v; }
    // The column shares the room that the fixed-width columns leave in the grid.
    bool AutoFitColWidth() const { return autoFit_; }
    void SetAutoFitColWidth(bool v) { autoFit_ = v; }
    bool Visible() const { return visible_; }
    void SetVisible(bool v) { visible_ = v; }
    TColor Color() const { return color_; }
    void SetColor(TColor v) { color_ = v; }
    // A stored value found in KeyList shows the PickList entry at the same position. For a check box
    // column, KeyList[0] is the checked value and KeyList[1] the unchecked one.
    TStringList* KeyList() const { return keyList_.get(); }
    TStringList* PickList() const { return pickList_.get(); }
    // Applied to numeric and date fields; empty: the field's own display text.
    const String& DisplayFormat() const { return displayFormat_; }
    void SetDisplayFormat(const String& v) { displayFormat_ = v; }

    const TGetColCellParamsEventEh& OnGetCellParams() const { return onGetCellParams_; }
    void SetOnGetCellParams(TGetColCellParamsEventEh e) { onGetCellParams_ = std::move(e); }

    // What the cell of the dataset's current record (or the record being painted) shows, after the
    // column's cell parameter handler.
    void GetColCellParams(bool editMode, TColCellParamsEh& params) const;
    String DisplayText() const;
    // What the column shows for a field's value before any cell hook: its pick list entry, or the
    // number or date through the column's display format, or the field's display text.
    String FieldText(const TField* field) const;

  private:
    friend class TDBGridEh;
    TCheckBoxState FieldCheckState(const TField* field) const;
    // Position of a stored value in KeyList: through an index built for each paint, by a scan
    // otherwise.
    int KeyIndex(const String& stored) const;
    // While rows are painted, the field and the key index are looked up once.
    void BeginPaint() const;
    void EndPaint() const;

    TDBGridEh* grid_;
    String fieldName_;
    std::unique_ptr<TColumnTitleEh> title_;
    int width_ = 64;
    int minWidth_ = 0;
    int maxWidth_ = 0;
    TAlignment alignment_ = taLeftJustify;
    bool alignmentSet_ = false;
    bool wordWrap_ = false;
    bool checkboxes_ = false;
    bool autoFit_ = false;
    bool visible_ = true;
    TColor color_ = clWindow;
    std::unique_ptr<TStringList> keyList_;
    std::unique_ptr<TStringList> pickList_;
    String displayFormat_;
    TGetColCellParamsEventEh onGetCellParams_;
    mutable std::unordered_map<String, int> keyIndex_;
    mutable bool paintReady_ = false;
    mutable TField* paintField_ = nullptr;
};

class TDBGridColumnsEh {
  public:
    explicit TDBGridColumnsEh(TDBGridEh* grid) : grid_(grid) {}
    int Count() const { return static_cast<int>(items_.size()); }
    TColumnEh* Items(int index) const;  // EListError out of range
    TColumnEh* operator[](int index) const { return Items(index); }
    TColumnEh* Add();
    void Delete(int index);
    void Clear();
    int IndexOf(const TColumnEh* column) const;  // -1 when not here
    // The first column whose field name equals name without regard to case, or nullptr.
    TColumnEh* FindColumnByName(const String& fieldName) const;
    // Moves the column at from to position to (both in range, else EListError).
    void Move(int from, int to);

  private:
    TDBGridEh* grid_;
    std::vector<std::unique_ptr<TColumnEh>> items_;
};

class TDBGridEh : public TCustomControl {
  public:
    explicit TDBGridEh(TComponent* owner);
    ~TDBGridEh() override;

    TDataSource* DataSource() const { return link_.DataSource(); }
    void SetDataSource(TDataSource* source);
    // The dataset of the data source while the link is active, else nullptr.
    TDataSet* DataSet() const;

    TDBGridColumnsEh* Columns() const { return columns_.get(); }

    // Columns (counted from the first) that stay in place while the rest scrolls sideways.
    int FrozenCols() const { return frozenCols_; }
    void SetFrozenCols(int v) { frozenCols_ = v < 0 ? 0 : v; }
    TDBGridOptions Options() const { return options_; }
    void SetOptions(TDBGridOptions v) { options_ = v; }
    TDBGridEhOptions OptionsEh() const { return optionsEh_; }
    void SetOptionsEh(TDBGridEhOptions v) { optionsEh_ = v; }
    bool Flat() const { return flat_; }
    void SetFlat(bool v) { flat_ = v; }
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool v) { readOnly_ = v; }
    bool Ctl3D() const { return ctl3D_; }
    void SetCtl3D(bool v) { ctl3D_ = v; }
    TFont* TitleFont() const { return titleFont_.get(); }
    TFont* FooterFont() const { return footerFont_.get(); }

    // Geometry of the headless grid, in pixels.
    int DefaultRowHeight() const { return rowHeight_; }
    void SetDefaultRowHeight(int v) { rowHeight_ = v > 0 ? v : 1; }
    int TitleHeight() const { return (options_ & dgTitles) ? titleHeight_ : 0; }
    int IndicatorWidth() const { return (options_ & dgIndicator) ? kIndicatorWidth : 0; }
    // The column of the first scrolling column shown after the frozen ones.
    int LeftCol() const { return leftCol_; }
    void SetLeftCol(int v) { leftCol_ = v < 0 ? 0 : v; }
    // Record number of the first row shown; moved by the grid to keep the current record in view.
    int TopRow() const { return topRow_; }
    void SetTopRow(int recNo);
    int VisibleRowCount() const;
    // The widths the columns are laid out with (auto-fit columns share the spare room); 0 for hidden.
    std::vector<int> LayoutWidths() const;

    // The cell under a point of the grid: X is the column's index plus one when the indicator shows
    // (the indicator itself is 0), Y the row, 0 being the title row when titles show. {-1, -1} outside
    // the cells, below the last record included.
    TGridCoord MouseCoord(int x, int y) const;
    // Where the pointer last pressed, released or moved over the grid: a double click's handler
    // finds its cell with MouseCoord(MousePos()).
    TPoint MousePos() const { return mousePos_; }
    // The record number that a row of MouseCoord stands for, 0 for the title row or none.
    int RecNoOfRow(int row) const;

    // The focused column (index among the columns) and its field.
    int SelectedIndex() const { return selectedIndex_; }
    void SetSelectedIndex(int v);
    TField* SelectedField() const;
    // The record number of the row being painted; -1 outside painting.
    int PaintRecNo() const { return paintRecNo_; }

    // Paints count rows from record firstRecNo (clamped to the records) and answers the recording.
    // The hooks run for every visible column of every row, with the dataset standing on that row.
    const std::vector<TPaintedCell>& PaintRows(int firstRecNo, int count);
    TGridCanvas* Canvas() { return &canvas_; }
    // The window the renderer asked for; the snapshot paints it. A count of 0 means the rows in view.
    void SetPaintWindow(int firstRecNo, int count);
    int PaintWindowFirst() const;
    int PaintWindowCount() const;

    // Bumped whenever the grid needs painting again (dataset change, column change by the grid).
    unsigned PaintGeneration() const { return generation_; }
    void Invalidate() { ++generation_; }

    const TDrawColumnEhCellEvent& OnDrawColumnCell() const { return onDrawColumnCell_; }
    void SetOnDrawColumnCell(TDrawColumnEhCellEvent e) { onDrawColumnCell_ = std::move(e); }
    const TGetCellEhParamsEvent& OnGetCellParams() const { return onGetCellParams_; }
    void SetOnGetCellParams(TGetCellEhParamsEvent e) { onGetCellParams_ = std::move(e); }
    const TTitleEhClickEvent& OnTitleBtnClick() const { return onTitleBtnClick_; }
    void SetOnTitleBtnClick(TTitleEhClickEvent e) { onTitleBtnClick_ = std::move(e); }

    // Input: a press on a data row makes that record current and its column focused before
    // OnMouseDown runs; a press and release on a title button raises OnTitleBtnClick.
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
    void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
    void MouseMove(TShiftState shift, int x, int y) override;
    void KeyDown(Word& key, TShiftState shift) override;
    // The user dragging a column's edge: only with dgColumnResize, within the column's limits.
    bool ResizeColumnByUser(int column, int width);
    bool FocusOnClick() const override { return true; }
    unsigned DlgCode() const override;

    void DescribeSnapshot(SnapshotMembers& out) const override;
    // The grid's part of the snapshot, {"columns": ..., "window": {"first", "count", "rows"}, ...}, as
    // JSON text: the painted rows of the paint window.
    void WriteSnapshotGrid(std::string& out) const;

    static constexpr int kIndicatorWidth = 11;

  private:
    class TGridDataLink : public TDataLink {
      public:
        explicit TGridDataLink(TDBGridEh* grid) : grid_(grid) {}

      protected:
        void ActiveChanged() override { grid_->DataChanged(); }
        void DataSetChanged() override { grid_->DataChanged(); }
        void RecordChanged(TField*) override { grid_->Invalidate(); }

      private:
        TDBGridEh* grid_;
    };

    void DataChanged();
    void ScrollToCurrent();
    void PaintCell(TColumnEh* column, int columnIndex, int dataCol, int recNo, const TRect& rect,
                   TGridDrawState state);
    // Left edge of each column (-1 when hidden or scrolled out of view) and its width.
    void ColumnSpans(std::vector<int>& lefts, std::vector<int>& widths) const;

    TGridDataLink link_;
    std::unique_ptr<TDBGridColumnsEh> columns_;
    std::unique_ptr<TFont> titleFont_;
    std::unique_ptr<TFont> footerFont_;
    int frozenCols_ = 0;
    TDBGridOptions options_ = dgEditing | dgTitles | dgIndicator | dgColumnResize | dgColLines | dgRowLines |
                              dgTabs | dgConfirmDelete | dgCancelOnExit;
    TDBGridEhOptions optionsEh_ = dghFixed3D | dghHighlightFocus | dghClearSelection;
    bool flat_ = false;
    bool readOnly_ = false;
    bool ctl3D_ = true;
    int rowHeight_ = 18;
    int titleHeight_ = 19;
    int leftCol_ = 0;
    int topRow_ = 1;
    int selectedIndex_ = 0;
    int paintRecNo_ = -1;
    int windowFirst_ = 0;
    int windowCount_ = 0;
    int titlePressCol_ = -1;
    TPoint mousePos_;
    unsigned generation_ = 0;
    TGridCanvas canvas_;
    TDrawColumnEhCellEvent onDrawColumnCell_;
    TGetCellEhParamsEvent onGetCellParams_;
    TTitleEhClickEvent onTitleBtnClick_;
};

// Describes the grid's classes for form resources and snapshots; call once before loading resources
// that hold a grid (creating a grid also does it).
void RegisterGridClasses();
