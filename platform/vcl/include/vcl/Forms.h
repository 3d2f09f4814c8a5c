#pragma once
// Forms, frames, the application and the screen. Every modal form, message box and wait window goes
// through the application's modal host: a nested loop fed by browser input in the shell, a scripted
// host in tests.
#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

#include "vcl/Controls.h"
#include "vcl/FormResource.h"

class TMainMenu;
class TCustomActionList;

enum TFormBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };
enum TPosition {
    poDesigned,
    poDefault,
    poDefaultPosOnly,
    poDefaultSizeOnly,
    poScreenCenter,
    poDesktopCenter,
    poMainFormCenter,
    poOwnerFormCenter
};
enum TFormStyle { fsNormal, fsMDIChild, fsMDIForm, fsStayOnTop };
enum TWindowState { wsNormal, wsMinimized, wsMaximized };
enum TCloseAction { caNone, caHide, caFree, caMinimize };

using TCloseEvent = TMethod<void(TObject* Sender, TCloseAction& Action)>;
using TCloseQueryEvent = TMethod<void(TObject* Sender, bool& CanClose)>;
using TShortCutEvent = TMethod<void(TMessage& Msg, bool& Handled)>;

// Interfaces a form offers to the host, by GUID.
struct TGUID {
    std::uint32_t D1 = 0;
    std::uint16_t D2 = 0, D3 = 0;
    std::array<std::uint8_t, 8> D4{};
    // "{8F2A...-...}"; EConvertError when malformed.
    static TGUID Parse(const String& text);
    String ToString() const;
    friend bool operator==(const TGUID&, const TGUID&) = default;
};

// Message box flags and answers.
enum : int {
    MB_OK = 0,
    MB_OKCANCEL = 1,
    MB_ABORTRETRYIGNORE = 2,
    MB_YESNOCANCEL = 3,
    MB_YESNO = 4,
    MB_RETRYCANCEL = 5,
    MB_ICONERROR = 16,
    MB_ICONSTOP = 16,
    MB_ICONQUESTION = 32,
    MB_ICONWARNING = 48,
    MB_ICONINFORMATION = 64,
    MB_DEFBUTTON2 = 256,
    MB_DEFBUTTON3 = 512,
};
enum : int { IDOK = 1, IDCANCEL = 2, IDABORT = 3, IDRETRY = 4, IDIGNORE = 5, IDYES = 6, IDNO = 7 };

class TCustomForm : public TWinControl, public TResourceRoot {
  public:
    explicit TCustomForm(TComponent* owner);
    ~TCustomForm() override;

    TFormBorderStyle BorderStyle() const { return borderStyle_; }
    void SetBorderStyle(TFormBorderStyle v) { borderStyle_ = v; }
    TPosition Position() const { return position_; }
    void SetPosition(TPosition v) { position_ = v; }
    TFormStyle FormStyle() const { return formStyle_; }
    void SetFormStyle(TFormStyle v) { formStyle_ = v; }
    TWindowState WindowState() const { return windowState_; }
    void SetWindowState(TWindowState v) { windowState_ = v; }
    bool KeyPreview() const { return keyPreview_; }
    void SetKeyPreview(bool v) { keyPreview_ = v; }
    TModalResult ModalResult() const { return modalResult_; }
    void SetModalResult(TModalResult v) { modalResult_ = v; }
    TMainMenu* Menu() const { return menu_; }
    void SetMenu(TMainMenu* menu);

    // The control that has (or gets, once the form shows) the focus.
    TWinControl* ActiveControl() const { return activeControl_; }
    void SetActiveControl(TWinControl* control);
    // Moves the focus: exit events up from the old control, enter events down to the new one.
    void FocusControl(TWinControl* control);
    bool Active() const;  // the screen's active form
    bool Modal() const { return modal_; }

    void Show();
    void Hide() { SetVisible(false); }
    // Brings the form to the front, where it takes the keys, as a press in it does; OnActivate runs
    // when it was not the active form.
    void Activate();
    // Through the application's modal host; returns the modal result. EInvalidOperation when the form
    // is already showing.
    TModalResult ShowModal();
    // A modal form: ModalResult becomes mrCancel. Otherwise CloseQuery, OnClose and the chosen action.
    void Close();
    bool CloseQuery();
    // Frees the form once pending messages are processed (it may be running its own handler).
    void Release();
    // The modal loop's test: when ModalResult is set, asks CloseQuery and OnClose; true when the form
    // may close (ModalResult returns to mrNone when it may not).
    bool ModalDone();

    void SetVisible(bool v) override;
    bool CanFocus() const override;

    // Action lists whose shortcuts the form dispatches, in precedence order: the form's own as they are
    // created, and a frame's when it is placed on the form. Code may reorder the list (a frame brought
    // to the front moves its lists first).
    std::vector<TCustomActionList*>& ActionLists() { return actionLists_; }
    const std::vector<TCustomActionList*>& ActionLists() const { return actionLists_; }
    void AddActionList(TCustomActionList* list);
    void RemoveActionList(TCustomActionList* list);
    // Shortcut dispatch: OnShortCut, the main menu, then the action lists in order.
    bool IsShortCut(TShortCut shortCut);
    // Enter, Esc, Tab and arrows that the focused control does not want.
    bool HandleDialogKey(Word key, TShiftState shift);
    // A part of this form that its host shows inside another window (a navigation panel moved into the
    // main window) stays in this form's tab cycle, after its last control: Tab from there goes on into
    // the part (bringing that window to the front), Tab from the part's last tab stop comes back to
    // this form's first, and Shift+Tab goes the other way. nullptr: none.
    TWinControl* LentPart() const { return lentPart_; }
    void SetLentPart(TWinControl* part);

    // Interfaces for the host.
    void AddInterface(const TGUID& iid, void* object) { interfaces_.push_back({iid, object}); }
    bool GetInterface(const TGUID& iid, void** object) const;

    const TNotifyEvent& OnCreate() const { return onCreate_; }
    void SetOnCreate(TNotifyEvent e) { onCreate_ = std::move(e); }
    const TNotifyEvent& OnDestroy() const { return onDestroy_; }
    void SetOnDestroy(TNotifyEvent e) { onDestroy_ = std::move(e); }
    const TNotifyEvent& OnShow() const { return onShow_; }
    void SetOnShow(TNotifyEvent e) { onShow_ = std::move(e); }
    const TNotifyEvent& OnHide() const { return onHide_; }
    void SetOnHide(TNotifyEvent e) { onHide_ = std::move(e); }
    const TNotifyEvent& OnActivate() const { return onActivate_; }
    void SetOnActivate(TNotifyEvent e) { onActivate_ = std::move(e); }
    const TNotifyEvent& OnDeactivate() const { return onDeactivate_; }
    void SetOnDeactivate(TNotifyEvent e) { onDeactivate_ = std::move(e); }
    const TCloseEvent& OnClose() const { return onClose_; }
    void SetOnClose(TCloseEvent e) { onClose_ = std::move(e); }
    const TCloseQueryEvent& OnCloseQuery() const { return onCloseQuery_; }
    void SetOnCloseQuery(TCloseQueryEvent e) { onCloseQuery_ = std::move(e); }
    const TShortCutEvent& OnShortCut() const { return onShortCut_; }
    void SetOnShortCut(TShortCutEvent e) { onShortCut_ = std::move(e); }

    // Stored by resources, without effect here.
    int PixelsPerInch() const { return 96; }
    void SetPixelsPerInch(int) {}

    void AfterConstruction() override;

  protected:
    void Notification(TComponent* component, TOperation operation) override;
    // OnDestroy, while the components still exist (TComponent::Free, not a plain delete).
    void BeforeDestruction() override;
    virtual void DoShow();
    virtual void DoHide();
    void ApplyPosition();

  public:
    // A control that hides, is disabled or leaves takes the focus with it (the form keeps none).
    void DefocusIfInside(TControl* control);

  private:
    friend class TScreen;
    // Tab into or out of a lent part; false when the key stays in this form's own tab order.
    bool TabAcrossWindows(bool forward);

    TFormBorderStyle borderStyle_ = bsSizeable;
    TPosition position_ = poDesigned;
    TFormStyle formStyle_ = fsNormal;
    TWindowState windowState_ = wsNormal;
    bool keyPreview_ = false;
    TModalResult modalResult_ = mrNone;
    bool modal_ = false;
    TMainMenu* menu_ = nullptr;
    TWinControl* activeControl_ = nullptr;
    TWinControl* lentPart_ = nullptr;
    std::vector<TCustomActionList*> actionLists_;
    std::vector<std::pair<TGUID, void*>> interfaces_;
    TNotifyEvent onCreate_, onDestroy_, onShow_, onHide_, onActivate_, onDeactivate_;
    TCloseEvent onClose_;
    TCloseQueryEvent onCloseQuery_;
    TShortCutEvent onShortCut_;
};

class TForm : public TCustomForm {
  public:
    using TCustomForm::TCustomForm;
};

// Controls that live together inside a form or a host container, with their own resource.
class TCustomFrame : public TWinControl, public TResourceRoot {
  public:
    explicit TCustomFrame(TComponent* owner);
    // Action lists owned by the frame; they join the shortcut dispatch of the form it is placed on.
    std::vector<TCustomActionList*> ActionLists() const;
    void SetParent(TWinControl* parent) override;

  protected:
    void Notification(TComponent* component, TOperation operation) override;
};

class TFrame : public TCustomFrame {
  public:
    using TCustomFrame::TCustomFrame;
};

// The Application's modal host. RunModal returns once form.ModalDone() is true (it runs input until
// then); the others show and answer.
class IModalHost {
  public:
    virtual ~IModalHost() = default;
    virtual void RunModal(TCustomForm& form) = 0;
    // Answers IDOK, IDCANCEL, IDYES, ...
    virtual int MessageBox(const String& text, const String& title, int flags) = 0;
    virtual void ShowWait(const String& text) = 0;
    virtual void CloseWait() = 0;
};

using TExceptionEvent = TMethod<void(TObject* Sender, const std::exception& E)>;

class TApplication : public TComponent {
  public:
    explicit TApplication(TComponent* owner);
    ~TApplication() override;

    // The application window's handle; the host names shared resources after it.
    HWND Handle() const { return handle_; }
    void SetHandle(HWND h) { handle_ = h; }
    const String& Title() const { return title_; }
    void SetTitle(const String& v) { title_ = v; }
    TCustomForm* MainForm() const { return mainForm_; }
    void SetMainForm(TCustomForm* form);

    // Creates a form owned by the application; the first becomes the main form.
    template <class T>
    T* CreateForm() {
        T* form = NewComponent<T>(this);
        if (!mainForm_) SetMainForm(form);
        return form;
    }

    // Runs posted messages and frees released forms.
    void ProcessMessages();
    void Post(std::function<void()> work) { posted_.push_back(std::move(work)); }
    // Idle processing: the timers that are due (TTimer), then the update handler of every action linked
    // to a visible control or menu item.
    void Idle();

    // OnException when assigned, otherwise shows the message in an error box.
    void HandleException(TObject* sender, const std::exception& e);
    void ShowException(const std::exception& e);
    const TExceptionEvent& OnException() const { return onException_; }
    void SetOnException(TExceptionEvent e) { onException_ = std::move(e); }

    // The modal host (never null); returns the previous one. nullptr restores the refusing default,
    // which fails every modal request with its text.
    IModalHost* SetModalHost(IModalHost* host);
    IModalHost& ModalHost() const;
    int MessageBox(const String& text, const String& title, int flags);
    void ShowWait(const String& text);
    void CloseWait();

  private:
    HWND handle_;
    String title_;
    TCustomForm* mainForm_ = nullptr;
    IModalHost* host_ = nullptr;
    std::deque<std::function<void()>> posted_;
    TExceptionEvent onException_;

  protected:
    void Notification(TComponent* component, TOperation operation) override;
};

class TScreen : public TComponent {
  public:
    explicit TScreen(TComponent* owner);

    TCursor Cursor() const { return cursor_; }
    void SetCursor(TCursor c) { cursor_ = c; }
    // The desktop's work area (a renderer sets it from the browser window); forms centre on it.
    int Width() const { return width_; }
    int Height() const { return height_; }
    void SetSize(int width, int height) { width_ = width, height_ = height; }

    // Forms in creation order.
    int FormCount() const { return static_cast<int>(forms_.size()); }
    TCustomForm* Forms(int index) const;
    const std::vector<TCustomForm*>& FormList() const { return forms_; }
    // Visible forms from back to front; modal ones are always on top.
    std::vector<TCustomForm*> ZOrder() const;
    TCustomForm* ActiveForm() const;
    TWinControl* ActiveControl() const;

  private:
    friend class TCustomForm;
    void AddForm(TCustomForm* form);
    void RemoveForm(TCustomForm* form);
    void BringFormToFront(TCustomForm* form);

    TCursor cursor_ = crDefault;
    int width_ = 1366;
    int height_ = 768;
    std::vector<TCustomForm*> forms_;
    std::vector<TCustomForm*> zorder_;  // shown forms, back to front
};

// Shows the hourglass for its scope and puts back the cursor it found, also when an error passes.
class TWaitCursor {
  public:
    TWaitCursor();
    ~TWaitCursor();
    TWaitCursor(const TWaitCursor&) = delete;
    TWaitCursor& operator=(const TWaitCursor&) = delete;

  private:
    TCursor saved_;
};

// Created before main; not for use in static initialisers.
extern TApplication* Application;
extern TScreen* Screen;

// The text clipboard.
class TClipboard {
  public:
    const String& AsText() const { return text_; }
    void SetAsText(const String& text) { text_ = text; }
    void Clear() { text_.clear(); }

  private:
    String text_;
};
TClipboard* Clipboard();
