#pragma once
// Buttons with a picture: the bitmap button (a push button with a kind and a glyph) and the speed
// button (a non-focusable button that may stay down within a group).
#include <memory>

#include "vcl/StdCtrls.h"

enum TButtonLayout { blGlyphLeft, blGlyphRight, blGlyphTop, blGlyphBottom };
enum TBitBtnKind {
    bkCustom,
    bkOK,
    bkCancel,
    bkHelp,
    bkYes,
    bkNo,
    bkClose,
    bkAbort,
    bkRetry,
    bkIgnore,
    bkAll
};

class TBitBtn : public TButton {
  public:
    explicit TBitBtn(TComponent* owner);
    ~TBitBtn() override;

    // A kind other than bkCustom sets Default, Cancel, ModalResult and (outside loading, or when
    // the caption is empty) the caption.
    TBitBtnKind Kind() const { return kind_; }
    void SetKind(TBitBtnKind v);
    TPicture* Glyph() const { return glyph_.get(); }
    void SetGlyph(const TPicture& p) { glyph_->SetData(p.Data()); }
    TButtonLayout Layout() const { return layout_; }
    void SetLayout(TButtonLayout v) { layout_ = v; }
    int Margin() const { return margin_; }
    void SetMargin(int v) { margin_ = v; }
    int Spacing() const { return spacing_; }
    void SetSpacing(int v) { spacing_ = v; }
    int NumGlyphs() const { return numGlyphs_; }
    void SetNumGlyphs(int v) { numGlyphs_ = v < 1 ? 1 : v > 4 ? 4 : v; }

    // A bkClose button closes its form instead of clicking.
    void Click() override;
    void DescribeSnapshot(SnapshotMembers& out) const override;

  private:
    TBitBtnKind kind_ = bkCustom;
    std::unique_ptr<TPicture> glyph_;
    TButtonLayout layout_ = blGlyphLeft;
    int margin_ = -1;
    int spacing_ = 4;
    int numGlyphs_ = 1;
};

class TSpeedButton : public TGraphicControl {
  public:
    explicit TSpeedButton(TComponent* owner);
    ~TSpeedButton() override;

    // Buttons of one parent with the same non-zero GroupIndex stay down one at a time.
    int GroupIndex() const { return groupIndex_; }
    void SetGroupIndex(int v);
    // Only a grouped button can be down.
    bool Down() const { return down_; }
    void SetDown(bool v);
    // The down button of a group comes up again when clicked.
    bool AllowAllUp() const { return allowAllUp_; }
    void SetAllowAllUp(bool v) { allowAllUp_ = v; }
    bool Flat() const { return flat_; }
    void SetFlat(bool v) { flat_ = v; }
    bool Transparent() const { return transparent_; }
    void SetTransparent(bool v) { transparent_ = v; }
    TPicture* Glyph() const { return glyph_.get(); }
    void SetGlyph(const TPicture& p) { glyph_->SetData(p.Data()); }
    TButtonLayout Layout() const { return layout_; }
    void SetLayout(TButtonLayout v) { layout_ = v; }
    int Margin() const { return margin_; }
    void SetMargin(int v) { margin_ = v; }
    int Spacing() const { return spacing_; }
    void SetSpacing(int v) { spacing_ = v; }
    int NumGlyphs() const { return numGlyphs_; }
    void SetNumGlyphs(int v) { numGlyphs_ = v < 1 ? 1 : v > 4 ? 4 : v; }

    // A grouped button goes down (or up, with AllowAllUp) before the click event.
    void Click() override;
    void ActionChanged(TCustomAction* action) override;

  private:
    void ReleaseOthers();

    int groupIndex_ = 0;
    bool down_ = false;
    bool allowAllUp_ = false;
    bool flat_ = false;
    bool transparent_ = true;
    std::unique_ptr<TPicture> glyph_;
    TButtonLayout layout_ = blGlyphLeft;
    int margin_ = -1;
    int spacing_ = 4;
    int numGlyphs_ = 1;
};
