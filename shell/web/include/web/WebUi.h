#pragma once
// The UI side of the web shell: the modal host whose nested loops are fed by browser input, the
// input events applied through the framework's input entries, and the published snapshot that the
// HTTP threads serve. Everything here but Publisher runs on the UI thread.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "vcl/Forms.h"
#include "web/UiQueue.h"

class WebFiles;

// A bad input event: unknown kind, missing or ill-typed field, no such control. The page gets 400.
class EWebInput : public Exception {
    using Exception::Exception;
};
// Input the screens cannot take now: a control under a modal form or message box. The page gets 409.
class EWebRefused : public Exception {
    using Exception::Exception;
};

// The last published snapshot text and its version, shared with the HTTP threads.
class Publisher {
  public:
    // Publishes text when it differs from the last one; answers the version.
    std::uint64_t Publish(std::string text);
    std::uint64_t Version() const;
    // {"version": n, ...}: the last snapshot with its version.
    std::string Current() const;
    // Waits until the version passes since, timeout ends or superseded (asked at each wake) turns true;
    // answers the version then.
    std::uint64_t WaitForChange(std::uint64_t since, std::chrono::milliseconds timeout,
                                const std::function<bool()>& superseded = {}) const;
    // Wakes every waiter to ask its superseded again.
    void Wake() const;
    // Wakes every waiter (shutting down).
    void WakeAll();

  private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::uint64_t version_ = 0;
    std::string text_ = "{}";
    bool stopping_ = false;
};

// A message box as the page draws it: the buttons its flags give, the default and the Esc answer.
struct MessageBoxView {
    struct Button {
        int Id = 0;
        std::string Caption;
    };
    std::vector<Button> Buttons;
    int DefaultButton = 0;
    int CancelButton = 0;  // 0 when Esc does not answer
    std::string Icon;      // "error", "question", "warning", "information" or empty
    static MessageBoxView FromFlags(int flags);
};

class WebUi : public IModalHost {
  public:
    WebUi(UiQueue& queue, Publisher& publisher);
    ~WebUi() override;
    WebUi(const WebUi&) = delete;
    WebUi& operator=(const WebUi&) = delete;

    // Runs queued work and the application's messages once, then publishes what changed.
    void Pump(std::chrono::milliseconds wait);
    // Makes every nested loop end (modal forms as cancelled, message boxes with their Esc answer).
    void RequestStop() { stopping_ = true; }
    bool Stopping() const { return stopping_; }
    // Ends the open dialogs and message boxes the same way, then runs then once no nested loop is left
    // (at once when none is open). The desktop's end (log-out, expiry) goes through here, so that an
    // open dialog never outlives its session.
    void AfterDialogs(std::function<void()> then);
    // Called after every pump, nested loops included (the shell checks its session there).
    void SetOnPump(std::function<void()> check) { onPump_ = std::move(check); }
    // Called for every message box with the error (stop) icon as it opens, the boxes of failures the
    // screens did not catch included, with its title and text.
    void SetOnErrorBox(std::function<void(const String& title, const String& text)> log) {
        onErrorBox_ = std::move(log);
    }

    // The snapshot with the shell's own parts: message box, wait window, operator.
    std::string SnapshotText() const;
    nlohmann::json Snapshot() const;
    void PublishNow();
    Publisher& Published() { return publisher_; }
    void SetOperatorName(std::string name) { operatorName_ = std::move(name); }
    // The files waiting for the browser, listed in the snapshot. Not owned.
    void SetFiles(const WebFiles* files) { files_ = files; }
    // The status bar's account set and accounting date (empty: not shown).
    void SetDesktopInfo(std::string accountSet, std::string accountDate) {
        accountSet_ = std::move(accountSet), accountDate_ = std::move(accountDate);
    }

    // One input event, {"type": ..., ...}. Throws EWebInput or EWebRefused; exceptions from the
    // screens' handlers go to the application's exception handling as they would in the host.
    void Apply(const nlohmann::json& event);
    // The painted rows of a grid for a window, {"columns": ..., "window": ...}, as JSON text.
    std::string GridWindow(std::uint64_t gridId, int first, int count);

    // The answer to the caller of the work now running, sent (after publishing) when the work ends or
    // starts a nested loop (a modal form or a message box waiting for more input), so that no answer
    // waits for a dialog. A message box's answer is held until the handler that asked goes on to its
    // end or to its next dialog, so that it carries what the handler did with it.
    void SetReply(std::function<void()> reply) { reply_ = std::move(reply); }
    void Reply();
    // The work now running has ended: its reply, if it is still to go, goes out after the pump's
    // publish that follows the work (or with the next nested loop's reply, should one open first), so
    // that one snapshot serves the work and the application's idle handling after it.
    void ReplyAfterPump();

    // Modal depth: open modal forms and message boxes.
    int ModalDepth() const { return modalDepth_ + static_cast<int>(messages_.size()); }

    void RunModal(TCustomForm& form) override;
    int MessageBox(const String& text, const String& title, int flags) override;
    void ShowWait(const String& text) override;
    void CloseWait() override;

  private:
    struct OpenMessage {
        std::uint64_t Id = 0;
        String Text, Title;
        int Flags = 0;
        int Answer = 0;
        std::function<void()> Reply;  // of the input that answered it
    };
    TControl* ControlById(std::uint64_t id, bool forInput) const;
    TCustomForm* FormById(const nlohmann::json& event) const;
    // The browser window: the main form fills it, maximised forms fill the work area below its menu.
    void SetViewport(int width, int height, int workWidth, int workHeight);
    void SetWindowState(TCustomForm* form, TWindowState state);
    // Brings each window shown since the last call (every window after a change of the viewport or of
    // the main window's panels) into the windows' area: a sizeable one larger than the area shrinks to
    // it, any one moves in as far as it fits; one fitted smaller or moved goes back towards its own
    // bounds as the area grows again, unless it was moved or sized since. A maximised one fills it.
    void FitForms();
    // What the main window's aligned panels (its navigation area) leave of the work area: the windows'
    // area, in the main window's client coordinates.
    TRect WindowsArea() const;
    void FillArea(TCustomForm* form, const TRect& area);
    void ApplyUnchecked(const nlohmann::json& event);

    UiQueue& queue_;
    Publisher& publisher_;
    IModalHost* previous_ = nullptr;
    bool Ending() const { return stopping_ || !afterDialogs_.empty(); }

    bool stopping_ = false;
    std::vector<std::function<void()>> afterDialogs_;
    std::function<void()> onPump_;
    std::function<void(const String&, const String&)> onErrorBox_;
    int modalDepth_ = 0;
    std::vector<OpenMessage> messages_;
    std::uint64_t nextMessageId_ = 1;
    std::optional<String> wait_;
    const WebFiles* files_ = nullptr;
    std::string operatorName_, accountSet_, accountDate_;
    int workWidth_ = 0, workHeight_ = 0;
    std::map<std::uint64_t, TRect> restoreBounds_;  // of maximised forms
    std::set<std::uint64_t> placed_;                // forms fitted into the work area while shown
    TRect fittedArea_;                              // the windows' area they were fitted into
    struct Fitted {
        TRect Own, Given;  // the bounds a form had before it was fitted, and those it was given
    };
    std::map<std::uint64_t, Fitted> fitted_;  // forms fitted into bounds other than their own
    std::function<void()> reply_;
    std::vector<std::function<void()>> afterPump_;  // replies of ended work, sent after the next publish
    void SendAfterPump();
};
