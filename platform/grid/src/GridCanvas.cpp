/*
 * Records drawing calls as data instead of producing pixels. BeginCell appends a cell, the drawing
 * calls overwrite the members of that last cell, and EndCell closes it; outside such a pair they
 * do nothing. Pointers from Find end with Clear or the next BeginCell, as both change the list.
 */
#include "grid/GridCanvas.h"

void TGridCanvas::FillRect(const TRect&) {
    if (!open_) return;
    TPaintedCell& c = cells_.back();
    c.Background = brush_.Color;
    c.Filled = true;
    // A fill covers what was drawn before it, so the text and check box recorded earlier are
    // dropped.
    c.Text.clear();
    c.HasCheckBox = false;
}

void TGridCanvas::TextRect(const TRect& rect, const String& text, TAlignment alignment, TTextFormat format) {
    if (!open_) return;
    TPaintedCell& c = cells_.back();
    c.Text = text;
    c.TextRect = rect;
    c.Alignment = alignment;
    c.Format = format;
    c.FontColor = font_.Color();
    c.FontStyle = font_.Style();
}

void TGridCanvas::DrawCheckBox(const TRect& rect, TCheckBoxState state, bool enabled, bool flat) {
    if (!open_) return;
    TPaintedCell& c = cells_.back();
    c.HasCheckBox = true;
    c.CheckState = state;
    c.CheckEnabled = enabled;
    c.CheckFlat = flat;
    c.CheckRect = rect;
}

void TGridCanvas::BeginCell(int recNo, int column, const TRect& rect) {
    TPaintedCell c;
    c.RecNo = recNo;
    c.Column = column;
    c.Rect = rect;
    c.Background = brush_.Color;
    cells_.push_back(std::move(c));
    open_ = true;
}

void TGridCanvas::EndCell() {
    open_ = false;
}

void TGridCanvas::Clear() {
    cells_.clear();
    open_ = false;
}

const TPaintedCell* TGridCanvas::Find(int recNo, int column) const {
    for (const TPaintedCell& c : cells_)
        if (c.RecNo == recNo && c.Column == column) return &c;
    return nullptr;
}
