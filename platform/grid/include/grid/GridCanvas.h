#pragma once
// A canvas without pixels: what a grid paints is recorded cell by cell, so that tests and the renderer
// read what each cell shows (its text, alignment, colours and check box) rather than an image.
#include <vector>

#include "data/Fields.h"
#include "vcl/Controls.h"
#include "vcl/Graphics.h"
#include "vcl/StdCtrls.h"  // TCheckBoxState

struct TBrush {
    TColor Color = clWindow;
};

// Layout flags of TextRect.
enum TTextFormatFlag : unsigned {
    tfWordBreak = 1,       // broken into lines at word boundaries
    tfVerticalCenter = 2,  // one line, vertically centred
};
using TTextFormat = unsigned;

struct TPaintedCell {
    int RecNo = 0;    // record number of the row
    int Column = -1;  // index of the column in the grid's columns
    TRect Rect;       // the cell, in window coordinates
    // From the last fill: a fill paints over whatever the cell showed before.
    TColor Background = clWindow;
    bool Filled = false;
    // From the last text drawn.
    String Text;
    TRect TextRect;
    TAlignment Alignment = taLeftJustify;
    TTextFormat Format = 0;
    TColor FontColor = clWindowText;
    TFontStyles FontStyle = 0;
    // From the last check box drawn.
    bool HasCheckBox = false;
    TCheckBoxState CheckState = cbUnchecked;
    bool CheckEnabled = true;
    bool CheckFlat = false;
    TRect CheckRect;
};

class TGridCanvas {
  public:
    TBrush& Brush() { return brush_; }
    TFont* Font() { return &font_; }

    void FillRect(const TRect& rect);
    void TextRect(const TRect& rect, const String& text, TAlignment alignment, TTextFormat format);
    void DrawCheckBox(const TRect& rect, TCheckBoxState state, bool enabled, bool flat);

    // Drawing lands in the open cell; outside a cell it is dropped.
    void BeginCell(int recNo, int column, const TRect& rect);
    void EndCell();
    bool InCell() const { return open_; }

    void Clear();
    const std::vector<TPaintedCell>& Cells() const { return cells_; }
    // The cell of a record and column in the last recording, or nullptr.
    const TPaintedCell* Find(int recNo, int column) const;

  private:
    TBrush brush_;
    TFont font_;
    std::vector<TPaintedCell> cells_;
    bool open_ = false;
};
