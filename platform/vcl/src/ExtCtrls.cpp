/*
 * Provides panels, bevels, images, splitters, scroll boxes and timers on top of the base controls.
 * An image follows its picture through a change event, and a splitter turns mouse movement into a
 * new size for the neighbour it touches, leaving the rest to the parent's layout. Timers have no
 * thread of their own: they enter themselves in a shared list, and RunDue has to be called with
 * the current time for their events to fire.
 */
#include "vcl/ExtCtrls.h"
#include "vcl/SnapshotText.h"

#include <algorithm>
#include <nlohmann/json.hpp>

TCustomPanel::TCustomPanel(TComponent* owner) : TCustomControl(owner) {
    SetBounds(0, 0, 185, 41);
}

TBevel::TBevel(TComponent* owner) : TGraphicControl(owner) {
    SetBounds(0, 0, 50, 50);
}

// ---- TImage ------------------------------------------------------------------------------------------

TImage::TImage(TComponent* owner) : TGraphicControl(owner), picture_(std::make_unique<TPicture>()) {
    SetBounds(0, 0, 105, 105);
    picture_->OnChange = TNotifyEvent::Of<&TImage::PictureChanged>(this);
}

// Cuts the link before the members are destroyed, so a late change of the picture can't call into
// a partly destroyed image.
TImage::~TImage() {
    picture_->OnChange = nullptr;
}

// Fills the existing picture instead of replacing it, which keeps the OnChange link from the
// constructor. A resource name takes precedence over the data.
void TImage::SetPicture(const TPicture& p) {
    if (!p.ResourceName().empty()) {
        picture_->LoadFromResourceName(p.ResourceName());
    } else {
        picture_->SetData(p.Data());
    }
}

// Applies the setting at once by calling the change handler itself. Turning it off leaves the
// current size as it is.
void TImage::SetAutoSize(bool v) {
    autoSize_ = v;
    PictureChanged(picture_.get());
}

// An empty picture or one without a size leaves the bounds alone; otherwise the image would shrink
// to nothing.
void TImage::PictureChanged(TObject*) {
    if (autoSize_ && !picture_->Empty() && picture_->Width() > 0 && picture_->Height() > 0)
        SetBounds(Left(), Top(), picture_->Width(), picture_->Height());
}

void TImage::DescribeSnapshot(SnapshotMembers& out) const {
    nlohmann::json pic = nlohmann::json::object();
    pic["empty"] = picture_->Empty();
    pic["width"] = picture_->Width();
    pic["height"] = picture_->Height();
    if (!picture_->ResourceName().empty()) pic["resource"] = picture_->ResourceName();
    out.Set("picture", pic);
}

// ---- TSplitter ---------------------------------------------------------------------------------------

TSplitter::TSplitter(TComponent* owner) : TGraphicControl(owner) {
    SetBounds(0, 0, 3, 100);
    SetAlign(alLeft);
    SetCursor(crHSplit);
}

namespace {
// True if the splitter is dragged along X, so that widths count and not heights.
bool Horizontal(TAlign a) {
    return a == alLeft || a == alRight;
}
int SizeAlong(const TControl* c, TAlign a) {
    return Horizontal(a) ? c->Width() : c->Height();
}
// The edge of c that faces a splitter aligned to a.
int FacingEdge(const TControl* c, TAlign a) {
    switch (a) {
        case alLeft:
            return c->Left() + c->Width();
        case alRight:
            return c->Left();
        case alTop:
            return c->Top() + c->Height();
        case alBottom:
            return c->Top();
        default:
            return 0;
    }
}
// The splitter's side that touches its neighbour, the counterpart of FacingEdge. A left panel from
// 0 to 100 meets a left-aligned splitter whose Left is 100.
int OwnEdge(const TControl* c, TAlign a) {
    switch (a) {
        case alLeft:
            return c->Left();
        case alRight:
            return c->Left() + c->Width();
        case alTop:
            return c->Top();
        case alBottom:
            return c->Top() + c->Height();
        default:
            return 0;
    }
}
}  // namespace

// The neighbour must share the alignment and touch exactly; a gap of one pixel rules it out. The
// first match in the control list wins.
TControl* TSplitter::ResizeControl() const {
    TAlign a = Align();
    if (!Parent() || (a != alLeft && a != alRight && a != alTop && a != alBottom)) return nullptr;
    for (TControl* c : Parent()->ControlList())
        if (c != this && c->Visible() && c->Align() == a && FacingEdge(c, a) == OwnEdge(this, a)) return c;
    return nullptr;
}

// Returns true only if the neighbour's size changed. In a parent 400 wide with a 3 wide splitter,
// a left panel of 100, a right one of 60 and minSize_ 30, room is 337 and limit 307. A delta of 50
// gives 150, while 400 is cut to 307 and leaves the client 30.
bool TSplitter::MoveBy(int delta) {
    TControl* target = ResizeControl();
    if (!target || delta == 0) return false;
    TAlign a = Align();
    // Left and top neighbours grow with a positive delta; right and bottom ones shrink.
    int grow = (a == alLeft || a == alTop) ? delta : -delta;
    int size = SizeAlong(target, a);
    // The room the other controls on the parent's axis leave: the client control keeps MinSize.
    int room = (Horizontal(a) ? Parent()->ClientWidth() : Parent()->ClientHeight()) - SizeAlong(this, a);
    // Controls aligned across the axis take no room along it and are not counted. The target is
    // left out because its size is what is being worked out.
    for (TControl* c : Parent()->ControlList())
        if (c != target && c != this && c->Visible() && c->Align() != alClient && c->Align() != alNone &&
            Horizontal(c->Align()) == Horizontal(a))
            room -= SizeAlong(c, a);
    // The outer max keeps the upper bound from falling below minSize_, which std::clamp requires,
    // even when the parent is too small for both.
    int limit = std::max(minSize_, room - minSize_);
    int next = std::clamp(size + grow, minSize_, limit);
    if (next == size) return false;
    if (Horizontal(a))
        target->SetWidth(next);
    else
        target->SetHeight(next);
    moved_ = true;
    return true;
}

void TSplitter::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    TGraphicControl::MouseDown(button, shift, x, y);
    if (button != TMouseButton::mbLeft) return;
    dragging_ = true;
    // Cleared at the press, so OnMoved reports this drag and not a MoveBy called earlier from
    // code.
    moved_ = false;
    downAt_ = {x, y};
}

// The delta is measured from the press point, not from the last event. After a successful move the
// splitter lies under the mouse again, and the next delta starts near 0.
void TSplitter::MouseMove(TShiftState shift, int x, int y) {
    TGraphicControl::MouseMove(shift, x, y);
    if (!dragging_) return;
    // The splitter moves with the neighbour, so the press point stays under the mouse.
    int delta = Horizontal(Align()) ? x - downAt_.X : y - downAt_.Y;
    MoveBy(delta);
}

// OnMoved runs once per drag, on release, and not at all if the size stayed the same. dragging_ is
// already off when the handler runs.
void TSplitter::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
    TGraphicControl::MouseUp(button, shift, x, y);
    if (button != TMouseButton::mbLeft || !dragging_) return;
    dragging_ = false;
    if (moved_ && onMoved_) onMoved_(this);
    moved_ = false;
}

// ---- TScrollBox --------------------------------------------------------------------------------------

TScrollBox::TScrollBox(TComponent* owner)
    : TWinControl(owner),
      horz_(std::make_unique<TControlScrollBar>()),
      vert_(std::make_unique<TControlScrollBar>()) {
    SetBounds(0, 0, 185, 41);
    SetTabStop(false);
}

TScrollBox::~TScrollBox() = default;

// The far corner of the visible children: one at 150 with a width of 50 gives 200. Hidden children
// don't count.
TPoint TScrollBox::ContentSize() const {
    TPoint p;
    for (const TControl* c : ControlList()) {
        if (!c->Visible()) continue;
        p.X = std::max(p.X, c->Left() + c->Width());
        p.Y = std::max(p.Y, c->Top() + c->Height());
    }
    return p;
}

void TScrollBox::DescribeSnapshot(SnapshotMembers& out) const {
    TPoint content = ContentSize();
    // A scroll range set larger than the children reach wins, and the other way round.
    out.Set("contentWidth", std::max(content.X, horz_->Range()));
    out.Set("contentHeight", std::max(content.Y, vert_->Range()));
    out.Set("scrollLeft", horz_->Position());
    out.Set("scrollTop", vert_->Position());
}

namespace {
// Plain pointers to the living timers, without ownership; the destructor takes each one out again.
std::vector<TTimer*>& Timers() {
    static std::vector<TTimer*> timers;
    return timers;
}
}  // namespace

TTimer::TTimer(TComponent* owner) : TComponent(owner) {
    Restart();
    Timers().push_back(this);
}

TTimer::~TTimer() {
    std::erase(Timers(), this);
}

// Enabling a timer that already runs does not restart it, so repeated calls can't keep putting off
// its event.
void TTimer::SetEnabled(bool v) {
    if (v && !enabled_) Restart();
    enabled_ = v;
}

// Negative values become 0, and RunDue skips such a timer even if it is enabled.
void TTimer::SetInterval(int ms) {
    interval_ = std::max(0, ms);
    Restart();
}

void TTimer::RunDue(Clock::time_point now) {
    // Handlers may create or free timers, so the loop runs over a copy and checks that each one is
    // still listed before touching it. Timers created during the pass wait for the next call.
    const std::vector<TTimer*> timers = Timers();
    for (TTimer* t : timers) {
        if (std::find(Timers().begin(), Timers().end(), t) == Timers().end()) continue;
        if (!t->enabled_ || t->interval_ <= 0 || now < t->due_) continue;
        // The next time is set before the handler runs, as the handler may free the timer or
        // change its interval. It counts from now, so missed periods are not made up: with an
        // interval of 100, due at 1000 and run at 1350, the next is 1450.
        t->due_ = now + std::chrono::milliseconds(t->interval_);
        if (t->onTimer_) t->onTimer_(t);
    }
}
