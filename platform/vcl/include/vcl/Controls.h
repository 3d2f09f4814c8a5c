#pragma once
// Controls without a display: TControl (geometry, visibility, text, font, colour, events and input
// hooks) and TWinControl (children in z-order, alignment and anchors, tab order and focus).
#include <cstdint>
#include <map>
#include <vector>

class SnapshotMembers;

#include "base/Classes.h"
#include "base/Method.h"
#include "vcl/ActnList.h"
#include "vcl/Graphics.h"

using Word = std::uint16_t;
using Char = char32_t;  // a typed character (one code point)
using HWND = std::intptr_t;

enum TShiftStateFlag : unsigned {
    ssShift = 1,
    ssAlt = 2,
    ssCtrl = 4,
    ssLeft = 8,
    ssRight = 16,
    ssMiddle = 32,
    ssDouble = 64,
};
using TShiftState = unsigned;

enum class TMouseButton { mbLeft, mbRight, mbMiddle };

enum : Word {
    VK_BACK = 8,
    VK_TAB = 9,
    VK_RETURN = 13,
    VK_SHIFT = 16,
    VK_CONTROL = 17,
    VK_MENU = 18,
    VK_ESCAPE = 27,
    VK_SPACE = 32,
    VK_PRIOR = 33,
    VK_NEXT = 34,
    VK_END = 35,
    VK_HOME = 36,
    VK_LEFT = 37,
    VK_UP = 38,
    VK_RIGHT = 39,
    VK_DOWN = 40,
    VK_INSERT = 45,
    VK_DELETE = 46,
    VK_F1 = 112,
    VK_F2,
    VK_F3,
    VK_F4,
    VK_F5,
    VK_F6,
    VK_F7,
    VK_F8,
    VK_F9,
    VK_F10,
    VK_F11,
    VK_F12,
};

enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient, alCustom };
enum TAnchorKind : unsigned { akLeft = 1, akTop = 2, akRight = 4, akBottom = 8 };
using TAnchors = unsigned;

using TCursor = int;
constexpr TCursor crDefault = 0;
constexpr TCursor crNone = -1;
constexpr TCursor crArrow = -2;
constexpr TCursor crCross = -3;
constexpr TCursor crIBeam = -4;
constexpr TCursor crSizeNS = -7;
constexpr TCursor crSizeWE = -9;
constexpr TCursor crHSplit = -14;
constexpr TCursor crVSplit = -15;
constexpr TCursor crHourGlass = -11;
constexpr TCursor crSQLWait = -17;
constexpr TCursor crNo = -18;
constexpr TCursor crHandPoint = -21;

using TModalResult = int;
constexpr TModalResult mrNone = 0;
constexpr TModalResult mrOk = 1;
constexpr TModalResult mrCancel = 2;
constexpr TModalResult mrAbort = 3;
constexpr TModalResult mrRetry = 4;
constexpr TModalResult mrIgnore = 5;
constexpr TModalResult mrYes = 6;
constexpr TModalResult mrNo = 7;
constexpr TModalResult mrAll = 8;
constexpr TModalResult mrNoToAll = 9;
constexpr TModalResult mrYesToAll = 10;

// What a windowed control handles itself instead of leaving it to the form's dialog keys.
enum TDlgCode : unsigned { dlgcWantArrows = 1, dlgcWantTab = 2, dlgcWantAllKeys = 4, dlgcWantChars = 0x80 };

struct TPoint {
    int X = 0;
    int Y = 0;
};
struct TRect {
    int Left = 0, Top = 0, Right = 0, Bottom = 0;
    int Width() const { return Right - Left; }
    int Height() const { return Bottom - Top; }
};

struct TMessage {
    unsigned Msg = 0;
    std::intptr_t WParam = 0;
    std::intptr_t LParam = 0;
    std::intptr_t Result = 0;
};

using TMouseEvent = TMethod<void(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y)>;
using TMouseMoveEvent = TMethod<void(TObject* Sender, TShiftState Shift, int X, int Y)>;
using TKeyEvent = TMethod<void(TObject* Sender, Word& Key, TShiftState Shift)>;
using TKeyPressEvent = TMethod<void(TObject* Sender, Char& Key)>;
using TMessageHandler = TMethod<void(TMessage& Message)>;

class TWinControl;
class TCustomForm;
class TPopupMenu;

class EInvalidOperation : public Exception {
    using Exception::Exception;
};

class TControl : public TComponent, public TActionClient {
  public:
    explicit TControl(TComponent* owner);
    ~TControl() override;

    // A number that stays with the control for its life: snapshots name controls by it.
    std::uint64_t Id() const { return id_; }

    TWinControl* Parent() const { return parent_; }
    virtual void SetParent(TWinControl* parent);

    int Left() const { return left_; }
    void SetLeft(int v) { SetBounds(v, top_, width_, height_); }
    int Top() const { return top_; }
    void SetTop(int v) { SetBounds(left_, v, width_, height_); }
    int Width() const { return width_; }
    void SetWidth(int v) { SetBounds(left_, top_, v, height_); }
    int Height() const { return height_; }
    void SetHeight(int v) { SetBounds(left_, top_, width_, v); }
    virtual void SetBounds(int left, int top, int width, int height);
    TRect BoundsRect() const { return {left_, top_, left_ + width_, top_ + height_}; }
    // Controls have no frame here: the client area is the whole control.
    int ClientWidth() const { return width_; }
    void SetClientWidth(int v) { SetWidth(v); }
    int ClientHeight() const { return height_; }
    void SetClientHeight(int v) { SetHeight(v); }
    // Position of a point of this control in its form's client coordinates, and on the screen.
    TPoint ClientToForm(TPoint p) const;
    TPoint ClientToScreen(TPoint p) const;

    TAlign Align() const { return align_; }
    void SetAlign(TAlign v);
    TAnchors Anchors() const { return anchors_; }
    void SetAnchors(TAnchors v) { anchors_ = v; }

    bool Visible() const { return visible_; }
    virtual void SetVisible(bool v);
    void Show() { SetVisible(true); }
    void Hide() { SetVisible(false); }
    // Visible here and in every parent up to a visible form (or a parentless visible control).
    bool Showing() const;
    bool Enabled() const { return enabled_; }
    virtual void SetEnabled(bool v);

    // Caption and Text are one value, as in the framework.
    const String& Caption() const { return text_; }
    void SetCaption(const String& v) { SetText(v); }
    const String& Text() const { return text_; }
    virtual void SetText(const String& v);
    const String& Hint() const { return hint_; }
    void SetHint(const String& v) { hint_ = v; }
    bool ShowHint() const { return showHint_; }
    void SetShowHint(bool v);
    bool ParentShowHint() const { return parentShowHint_; }
    void SetParentShowHint(bool v);

    // The control's own font; while ParentFont is on it follows the parent's font, and changing it
    // turns ParentFont off.
    TFont* Font() const { return font_.get(); }
    void SetFont(const TFont& f) { font_->Assign(f); }
    bool ParentFont() const { return parentFont_; }
    void SetParentFont(bool v);
    TColor Color() const { return color_; }
    void SetColor(TColor v);
    bool ParentColor() const { return parentColor_; }
    void SetParentColor(bool v);
    TCursor Cursor() const { return cursor_; }
    void SetCursor(TCursor v) { cursor_ = v; }
    TPopupMenu* PopupMenu() const { return popupMenu_; }
    void SetPopupMenu(TPopupMenu* menu);
    int HelpContext() const { return helpContext_; }
    void SetHelpContext(int v) { helpContext_ = v; }

    // Linking follows the action's caption, hint, image, enabled, visible and checked state.
    TBasicAction* Action() const { return action_; }
    void SetAction(TBasicAction* action);
    // Updates the linked action (idle processing calls it for visible controls).
    void InitiateAction();

    const TNotifyEvent& OnClick() const { return onClick_; }
    void SetOnClick(TNotifyEvent e) { onClick_ = std::move(e); }
    const TNotifyEvent& OnDblClick() const { return onDblClick_; }
    void SetOnDblClick(TNotifyEvent e) { onDblClick_ = std::move(e); }
    const TMouseEvent& OnMouseDown() const { return onMouseDown_; }
    void SetOnMouseDown(TMouseEvent e) { onMouseDown_ = std::move(e); }
    const TMouseEvent& OnMouseUp() const { return onMouseUp_; }
    void SetOnMouseUp(TMouseEvent e) { onMouseUp_ = std::move(e); }
    const TMouseMoveEvent& OnMouseMove() const { return onMouseMove_; }
    void SetOnMouseMove(TMouseMoveEvent e) { onMouseMove_ = std::move(e); }
    const TNotifyEvent& OnResize() const { return onResize_; }
    void SetOnResize(TNotifyEvent e) { onResize_ = std::move(e); }

    // Z-order among the parent's children.
    void BringToFront() { SetZOrder(true); }
    void SendToBack() { SetZOrder(false); }
    virtual void SetZOrder(bool topMost);

    // Window messages by number; the base answers 0.
    std::intptr_t Perform(unsigned msg, std::intptr_t wParam = 0, std::intptr_t lParam = 0);
    virtual void WndProc(TMessage& message);

    // Input hooks. The entries in Input.h route input to them; overrides call the base so that the
    // events still fire.
    virtual void MouseDown(TMouseButton button, TShiftState shift, int x, int y);
    virtual void MouseUp(TMouseButton button, TShiftState shift, int x, int y);
    virtual void MouseMove(TShiftState shift, int x, int y);
    // Fires OnClick, or runs the linked action when OnClick is not assigned or is the action's own.
    virtual void Click();
    virtual void DblClick();
    // Whether a mouse press gives this control the focus (edits, buttons; not panels or labels).
    virtual bool FocusOnClick() const { return false; }
    // Enter/Esc broadcast by the form before the focused control sees the key: a default or cancel
    // button clicks itself and answers true.
    virtual bool DialogKey(Word key, TShiftState shift);
    // Editing entries; a control that does not take them answers false.
    virtual bool InsertText(const String& text);  // typed text after key-press routing
    virtual bool PasteFromClipboard();
    virtual bool CutToClipboard();
    virtual bool ChooseItem(int index);  // a list choice (combo box)
    virtual bool SetCheckedByUser(bool checked);
    // A file the user chose (file button): its name, its size and its bytes.
    virtual bool ChooseFile(const String& name, std::int64_t size, const std::string& bytes);

    // Adds what the generic snapshot (published properties, geometry, state) does not know: items,
    // nodes, selection. Must not change anything.
    virtual void DescribeSnapshot(SnapshotMembers& out) const;

    // The TActionClient side of the action link.
    void ActionChanged(TCustomAction* action) override;

    // The form this control sits on (walking up parents), or nullptr.
    TCustomForm* ParentForm() const;

  protected:
    // Puts s into the text at a byte offset in place, without the copy a SetText makes (typing).
    void InsertIntoText(std::size_t at, std::string_view s) { text_.insert(at, s); }
    void Notification(TComponent* component, TOperation operation) override;
    virtual void Resize();
    virtual void ParentFontChanged();
    virtual void ParentColorChanged();
    void Loaded() override;
    // Parent's geometry or child list changed; TWinControl lays out its children.
    void RequestAlign();

  private:
    friend class TWinControl;
    void FontChanged(TObject*);

    std::uint64_t id_;
    TWinControl* parent_ = nullptr;
    int left_ = 0, top_ = 0, width_ = 0, height_ = 0;
    TAlign align_ = alNone;
    TAnchors anchors_ = akLeft | akTop;
    bool visible_ = true;
    bool enabled_ = true;
    String text_;
    String hint_;
    bool showHint_ = false;
    bool parentShowHint_ = true;
    std::unique_ptr<TFont> font_;
    bool parentFont_ = true;
    bool settingParentFont_ = false;
    TColor color_ = clBtnFace;
    bool parentColor_ = false;
    TCursor cursor_ = crDefault;
    TPopupMenu* popupMenu_ = nullptr;
    TBasicAction* action_ = nullptr;
    int helpContext_ = 0;
    TNotifyEvent onClick_, onDblClick_, onResize_;
    TMouseEvent onMouseDown_, onMouseUp_;
    TMouseMoveEvent onMouseMove_;
};

// A control that paints itself on its parent and never takes the focus (labels, bevels, images).
class TGraphicControl : public TControl {
  public:
    using TControl::TControl;
};

class TWinControl : public TControl {
  public:
    explicit TWinControl(TComponent* owner);
    ~TWinControl() override;

    HWND Handle() const { return handle_; }

    // Children in z-order: the first is at the back.
    int ControlCount() const { return static_cast<int>(controls_.size()); }
    TControl* Controls(int index) const;  // EListError out of bounds
    const std::vector<TControl*>& ControlList() const { return controls_; }
    bool ContainsControl(const TControl* control) const;  // a descendant (or this)
    void InsertControl(TControl* control);
    void RemoveControl(TControl* control);

    // Position in the parent's tab sequence; -1 without a parent. Setting it during loading is kept
    // until the parent has loaded, so that resources may list the orders in any sequence.
    int TabOrder() const;
    void SetTabOrder(int order);
    bool TabStop() const { return tabStop_; }
    void SetTabStop(bool v) { tabStop_ = v; }
    // The child windowed controls in tab order.
    const std::vector<TWinControl*>& TabList() const { return tabList_; }
    // Every windowed descendant in tab order, depth first (a container's children follow it).
    std::vector<TWinControl*> TabOrderList() const;

    // Visible and enabled up the parent chain on a showing form.
    virtual bool CanFocus() const;
    // EInvalidOperation when the control cannot take the focus.
    virtual void SetFocus();
    bool Focused() const;
    // The next (or previous) control after current in this control's tab sequence that can take the
    // focus (and has TabStop when checkTabStop); wraps around. nullptr when there is none.
    TWinControl* FindNextControl(TWinControl* current, bool goForward, bool checkTabStop) const;
    void SelectNext(TWinControl* current, bool goForward, bool checkTabStop);
    virtual unsigned DlgCode() const { return 0; }

    // Lays out aligned children: top, bottom, left, right, then client, each in position order.
    void Realign();
    void DisableAlign() { ++alignDisabled_; }
    void EnableAlign();

    void SetBounds(int left, int top, int width, int height) override;
    void SetZOrder(bool topMost) override;
    void SetZOrderOf(TControl* child, bool topMost);
    // Places child at index in the z-order (clamped).
    void MoveControlTo(TControl* child, int index);

    const TNotifyEvent& OnEnter() const { return onEnter_; }
    void SetOnEnter(TNotifyEvent e) { onEnter_ = std::move(e); }
    const TNotifyEvent& OnExit() const { return onExit_; }
    void SetOnExit(TNotifyEvent e) { onExit_ = std::move(e); }
    const TKeyEvent& OnKeyDown() const { return onKeyDown_; }
    void SetOnKeyDown(TKeyEvent e) { onKeyDown_ = std::move(e); }
    const TKeyEvent& OnKeyUp() const { return onKeyUp_; }
    void SetOnKeyUp(TKeyEvent e) { onKeyUp_ = std::move(e); }
    const TKeyPressEvent& OnKeyPress() const { return onKeyPress_; }
    void SetOnKeyPress(TKeyPressEvent e) { onKeyPress_ = std::move(e); }

    // Key hooks: fire the events; overrides handle the key when it is still non-zero afterwards.
    virtual void KeyDown(Word& key, TShiftState shift);
    virtual void KeyUp(Word& key, TShiftState shift);
    virtual void KeyPress(Char& key);
    // Focus hooks: fire OnEnter / OnExit.
    virtual void DoEnter();
    virtual void DoExit();

    // Handlers for window messages by number (the host sends messages to forms).
    void SetMessageHandler(unsigned msg, TMessageHandler handler);
    void WndProc(TMessage& message) override;

  protected:
    void Notification(TComponent* component, TOperation operation) override;
    void Loaded() override;
    // Children whose Align is alNone move or stretch with the anchors they have.
    void AnchorChildren(int oldWidth, int oldHeight);
    virtual void AlignControls(TRect& rect);
    void ParentFontChanged() override;
    void ParentColorChanged() override;

  private:
    friend class TControl;
    void FixupTabList();
    void MoveInTabList(TWinControl* child, int order);

    HWND handle_;
    std::vector<TControl*> controls_;
    std::vector<TWinControl*> tabList_;
    int pendingTabOrder_ = -1;
    bool tabStop_ = false;
    int alignDisabled_ = 0;
    bool aligning_ = false;
    bool alignPending_ = false;
    std::map<unsigned, TMessageHandler> messageHandlers_;
    TNotifyEvent onEnter_, onExit_;
    TKeyEvent onKeyDown_, onKeyUp_;
    TKeyPressEvent onKeyPress_;
};

// A windowed control that paints itself (panels, grids).
class TCustomControl : public TWinControl {
  public:
    using TWinControl::TWinControl;
};

// The control registered under a window handle, for messages from outside.
TWinControl* FindControl(HWND handle);
std::intptr_t SendMessage(HWND handle, unsigned msg, std::intptr_t wParam, std::intptr_t lParam);
// Queued until Application->ProcessMessages; false when no control has the handle.
bool PostMessage(HWND handle, unsigned msg, std::intptr_t wParam, std::intptr_t lParam);

// Resource identifiers of cursors (crHourGlass) and modal results (mrOk).
const std::vector<std::pair<const char*, int>>& CursorIdents();
const std::vector<std::pair<const char*, int>>& ModalResultIdents();

// Shortcut from a key and shift state.
TShortCut ShortCut(Word key, TShiftState shift);
