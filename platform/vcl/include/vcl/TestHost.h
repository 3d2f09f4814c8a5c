#pragma once
// The scripted modal host for tests, and finding components by a name path.
#include <deque>
#include <functional>
#include <vector>

#include "vcl/Forms.h"

// Installs itself as the application's modal host for its lifetime. Dialogs and message boxes must come
// in the order the test queued them; anything unexpected fails with its text (the request raises
// EUnexpectedModal and the problem is kept for Problems()).
class TScriptedHost : public IModalHost {
  public:
    TScriptedHost();
    ~TScriptedHost() override;
    TScriptedHost(const TScriptedHost&) = delete;
    TScriptedHost& operator=(const TScriptedHost&) = delete;

    // A dialog of this class: script runs on it while it is modal and must close it (ModalResult).
    void ExpectDialog(const String& className, std::function<void(TCustomForm&)> script);
    // A message box with exactly this text, title and flags, answered with answer.
    void ExpectMessage(const String& text, const String& title, int flags, int answer = IDOK);

    struct MessageRecord {
        String text;
        String title;
        int flags = 0;
        int answer = 0;
    };
    // Every message box shown, expected or not.
    const std::vector<MessageRecord>& MessageLog() const { return messages_; }
    // "show:text" / "close" for each wait window request.
    const std::vector<String>& WaitLog() const { return waits_; }
    const String& WaitText() const { return waitText_; }
    // Unexpected requests, dialogs left open by their script, and expectations never met.
    std::vector<String> Problems() const;
    int Pending() const { return static_cast<int>(queue_.size()); }

    void RunModal(TCustomForm& form) override;
    int MessageBox(const String& text, const String& title, int flags) override;
    void ShowWait(const String& text) override;
    void CloseWait() override;

  private:
    struct Expectation {
        bool dialog = false;
        String className;
        std::function<void(TCustomForm&)> script;
        MessageRecord message;
    };
    [[noreturn]] void Fail(const String& problem);

    IModalHost* previous_ = nullptr;
    std::deque<Expectation> queue_;
    std::vector<MessageRecord> messages_;
    std::vector<String> waits_;
    String waitText_;
    std::vector<String> problems_;
};

class EUnexpectedModal : public Exception {
    using Exception::Exception;
};

// "FrmX.GroupBox1.kx_3": the first name may be root's own; each further name is an owned component,
// or else a control inside the previous one. EComponentError naming the missing part.
TComponent* FindByPath(TComponent* root, const String& path);
template <class T>
T* FindByPath(TComponent* root, const String& path) {
    TComponent* c = FindByPath(root, path);
    T* t = dynamic_cast<T*>(c);
    if (!t) throw EComponentError(path + " 的类是 " + ClassNameOf(c));
    return t;
}
