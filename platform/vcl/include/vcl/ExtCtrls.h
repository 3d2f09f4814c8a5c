#pragma once
// Panels, bevels, images, splitters, scroll boxes and timers.
#include <chrono>
#include <memory>

#include "vcl/Controls.h"
#include "vcl/Forms.h"
#include "vcl/StdCtrls.h"

enum TPanelBevel { bvNone, bvLowered, bvRaised, bvSpace };

class TCustomPanel : public TCustomControl {
  public:
    explicit TCustomPanel(TComponent* owner);

    TPanelBevel BevelInner() const { return bevelInner_; }
    void SetBevelInner(TPanelBevel v) { bevelInner_ = v; }
    TPanelBevel BevelOuter() const { return bevelOuter_; }
    void SetBevelOuter(TPanelBevel v) { bevelOuter_ = v; }
    int BevelWidth() const { return bevelWidth_; }
    void SetBevelWidth(int v) { bevelWidth_ = v < 1 ? 1 : v; }
    int BorderWidth() const { return borderWidth_; }
    void SetBorderWidth(int v) { borderWidth_ = v < 0 ? 0 : v; }
    TFormBorderStyle BorderStyle() const { return borderStyle_; }
    void SetBorderStyle(TFormBorderStyle v) { borderStyle_ = v; }
    TAlignment Alignment() const { return alignment_; }
    void SetAlignment(TAlignment v) { alignment_ = v; }
    bool FullRepaint() const { return fullRepaint_; }
    void SetFullRepaint(bool v) { fullRepaint_ = v; }
    bool ParentBackground() const { return parentBackground_; }
    void SetParentBackground(bool v) { parentBackground_ = v; }

  private:
    TPanelBevel bevelInner_ = bvNone;
    TPanelBevel bevelOuter_ = bvRaised;
    int bevelWidth_ = 1;
    int borderWidth_ = 0;
    TFormBorderStyle borderStyle_ = bsNone;
    TAlignment alignment_ = taCenter;
    bool fullRepaint_ = true;
    bool parentBackground_ = false;
};

class TPanel : public TCustomPanel {
  public:
    using TCustomPanel::TCustomPanel;
};

enum TBevelShape { bsBox, bsFrame, bsTopLine, bsBottomLine, bsLeftLine, bsRightLine, bsSpacer };
enum TBevelStyle { bsLowered, bsRaised };

class TBevel : public TGraphicControl {
  public:
    explicit TBevel(TComponent* owner);
    TBevelShape Shape() const { return shape_; }
    void SetShape(TBevelShape v) { shape_ = v; }
    TBevelStyle Style() const { return style_; }
    void SetStyle(TBevelStyle v) { style_ = v; }

  private:
    TBevelShape shape_ = bsBox;
    TBevelStyle style_ = bsLowered;
};

class TImage : public TGraphicControl {
  public:
    explicit TImage(TComponent* owner);
    ~TImage() override;

    // Changing the picture resizes an AutoSize image to it.
    TPicture* Picture() const { return picture_.get(); }
    void SetPicture(const TPicture& p);
    bool Stretch() const { return stretch_; }
    void SetStretch(bool v) { stretch_ = v; }
    bool Transparent() const { return transparent_; }
    void SetTransparent(bool v) { transparent_ = v; }
    bool Center() const { return center_; }
    void SetCenter(bool v) { center_ = v; }
    bool Proportional() const { return proportional_; }
    void SetProportional(bool v) { proportional_ = v; }
    bool AutoSize() const { return autoSize_; }
    void SetAutoSize(bool v);

    void DescribeSnapshot(SnapshotMembers& out) const override;

  private:
    void PictureChanged(TObject*);

    std::unique_ptr<TPicture> picture_;
    bool stretch_ = false;
    bool transparent_ = false;
    bool center_ = false;
    bool proportional_ = false;
    bool autoSize_ = false;
};

enum TResizeStyle { rsNone, rsLine, rsUpdate, rsPattern };

// Resizes the control aligned to the same side just before it, between MinSize and what leaves the
// parent's client control MinSize.
class TSplitter : public TGraphicControl {
  public:
    explicit TSplitter(TComponent* owner);

    int MinSize() const { return minSize_; }
    void SetMinSize(int v) { minSize_ = v < 1 ? 1 : v; }
    bool Beveled() const { return beveled_; }
    void SetBeveled(bool v) { beveled_ = v; }
    bool AutoSnap() const { return autoSnap_; }
    void SetAutoSnap(bool v) { autoSnap_ = v; }
    TResizeStyle ResizeStyle() const { return resizeStyle_; }
    void SetResizeStyle(TResizeStyle v) { resizeStyle_ = v; }
    const TNotifyEvent& OnMoved() const { return onMoved_; }
    void SetOnMoved(TNotifyEvent e) { onMoved_ = std::move(e); }

    // The control the splitter sizes, or nullptr.
    TControl* ResizeControl() const;
    // A drag by delta pixels (towards the right or bottom when positive); false when nothing moved.
    bool MoveBy(int delta);

    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
    void MouseMove(TShiftState shift, int x, int y) override;
    void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;

  private:
    int minSize_ = 30;
    bool beveled_ = false;
    bool autoSnap_ = true;
    TResizeStyle resizeStyle_ = rsPattern;
    bool dragging_ = false;
    bool moved_ = false;
    TPoint downAt_;
    TNotifyEvent onMoved_;
};

// A scroll bar setting of a scrolling control; stored by resources, without a display here.
class TControlScrollBar : public TObject {
  public:
    int Range() const { return range_; }
    void SetRange(int v) { range_ = v < 0 ? 0 : v; }
    int Position() const { return position_; }
    void SetPosition(int v) { position_ = v < 0 ? 0 : v; }
    int Increment() const { return increment_; }
    void SetIncrement(int v) { increment_ = v; }
    int Margin() const { return margin_; }
    void SetMargin(int v) { margin_ = v; }
    bool Visible() const { return visible_; }
    void SetVisible(bool v) { visible_ = v; }
    bool Tracking() const { return tracking_; }
    void SetTracking(bool v) { tracking_ = v; }

  private:
    int range_ = 0;
    int position_ = 0;
    int increment_ = 8;
    int margin_ = 0;
    bool visible_ = true;
    bool tracking_ = false;
};

class TScrollBox : public TWinControl {
  public:
    explicit TScrollBox(TComponent* owner);
    ~TScrollBox() override;

    bool AutoScroll() const { return autoScroll_; }
    void SetAutoScroll(bool v) { autoScroll_ = v; }
    TFormBorderStyle BorderStyle() const { return borderStyle_; }
    void SetBorderStyle(TFormBorderStyle v) { borderStyle_ = v; }
    TControlScrollBar* HorzScrollBar() const { return horz_.get(); }
    TControlScrollBar* VertScrollBar() const { return vert_.get(); }
    // The extent of the children (right-most and bottom-most edges).
    TPoint ContentSize() const;
    void DescribeSnapshot(SnapshotMembers& out) const override;

  private:
    bool autoScroll_ = true;
    TFormBorderStyle borderStyle_ = bsSingle;
    std::unique_ptr<TControlScrollBar> horz_, vert_;
};

// A timer: OnTimer runs on the UI thread, from the application's idle processing, once Interval
// milliseconds have passed since the timer was enabled (or its interval set) or last ran. A busy loop
// makes it later, never more frequent: a late timer runs once and starts its interval again.
class TTimer : public TComponent {
  public:
    using Clock = std::chrono::steady_clock;
    explicit TTimer(TComponent* owner);
    ~TTimer() override;

    bool Enabled() const { return enabled_; }
    void SetEnabled(bool v);
    int Interval() const { return interval_; }
    void SetInterval(int ms);
    const TNotifyEvent& OnTimer() const { return onTimer_; }
    void SetOnTimer(TNotifyEvent e) { onTimer_ = std::move(e); }

    // Runs every enabled timer that is due at now (TApplication::Idle passes the clock's time). A timer
    // freed by another's handler is skipped.
    static void RunDue(Clock::time_point now);

  private:
    void Restart() { due_ = Clock::now() + std::chrono::milliseconds(interval_); }

    bool enabled_ = true;
    int interval_ = 1000;
    Clock::time_point due_;
    TNotifyEvent onTimer_;
};
