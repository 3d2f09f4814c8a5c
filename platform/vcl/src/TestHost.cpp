/*
 * Plays the user in tests: while a host object lives it is the Application's modal host and
 * answers dialogs and message boxes from a queue filled beforehand. Both kinds share one queue and
 * are matched strictly in the order they were added. A mismatch is recorded and thrown, and
 * Problems adds whatever is still queued. FindByPath stands apart and finds a component by a
 * dotted path.
 */
#include "vcl/TestHost.h"

#include "base/StrUtils.h"

namespace {
String Describe(const String& text, const String& title, int flags) {
    return "「" + title + "」" + text + " (flags " + std::to_string(flags) + ")";
}
}  // namespace

TScriptedHost::TScriptedHost() {
    previous_ = Application->SetModalHost(this);
}

// Puts back the host found at construction, so nested hosts must be destroyed in reverse order of
// creation.
TScriptedHost::~TScriptedHost() {
    Application->SetModalHost(previous_);
}

void TScriptedHost::ExpectDialog(const String& className, std::function<void(TCustomForm&)> script) {
    Expectation e;
    e.dialog = true;
    e.className = className;
    e.script = std::move(script);
    queue_.push_back(std::move(e));
}

void TScriptedHost::ExpectMessage(const String& text, const String& title, int flags, int answer) {
    Expectation e;
    e.message = {text, title, flags, answer};
    queue_.push_back(std::move(e));
}

void TScriptedHost::Fail(const String& problem) {
    // Recorded before the throw, so Problems still reports it when the code under test swallows
    // the exception.
    problems_.push_back(problem);
    throw EUnexpectedModal(problem);
}

std::vector<String> TScriptedHost::Problems() const {
    std::vector<String> out = problems_;
    for (const Expectation& e : queue_)
        out.push_back(e.dialog ? "未出现预期的对话框 " + e.className
                               : "未出现预期的消息框 " +
                                     Describe(e.message.text, e.message.title, e.message.flags));
    return out;
}

void TScriptedHost::RunModal(TCustomForm& form) {
    String what = ClassNameOf(&form) + "「" + form.Caption() + "」";
    // On a mismatch the expectation stays queued, so Problems lists it as well.
    if (queue_.empty() || !queue_.front().dialog) {
        String expected = queue_.empty() ? String("没有预期")
                                         : "预期消息框 " + Describe(queue_.front().message.text,
                                                                    queue_.front().message.title,
                                                                    queue_.front().message.flags);
        Fail("意外的对话框 " + what + "，" + expected);
    }
    if (!SameText(queue_.front().className, ClassNameOf(&form)))
        Fail("意外的对话框 " + what + "，预期 " + queue_.front().className);
    // Taken off the queue before the script runs: a dialog or message opened by the script itself
    // is matched against the next expectation.
    Expectation e = std::move(queue_.front());
    queue_.pop_front();
    if (e.script) e.script(form);
    // The script plays the user: it must have closed the dialog.
    if (!form.ModalDone()) Fail("对话框 " + what + " 在脚本结束后仍未关闭");
}

int TScriptedHost::MessageBox(const String& text, const String& title, int flags) {
    // Logged before matching, so an unexpected message stays in the log with answer 0.
    messages_.push_back({text, title, flags, 0});
    if (queue_.empty() || queue_.front().dialog) {
        String expected = queue_.empty() ? String("没有预期") : "预期对话框 " + queue_.front().className;
        Fail("意外的消息框 " + Describe(text, title, flags) + "，" + expected);
    }
    const MessageRecord& want = queue_.front().message;
    if (want.text != text || want.title != title || want.flags != flags)
        Fail("意外的消息框 " + Describe(text, title, flags) + "，预期 " +
             Describe(want.text, want.title, want.flags));
    // want refers into the queue, so the answer is copied out before pop_front destroys it.
    int answer = want.answer;
    queue_.pop_front();
    messages_.back().answer = answer;
    return answer;
}

void TScriptedHost::ShowWait(const String& text) {
    waits_.push_back("show:" + text);
    waitText_ = text;
}

void TScriptedHost::CloseWait() {
    waits_.push_back("close");
    waitText_.clear();
}

TComponent* FindByPath(TComponent* root, const String& path) {
    if (!root) throw EComponentError("没有起点组件，无法查找 " + path);
    std::vector<String> parts;
    std::size_t start = 0;
    for (;;) {
        std::size_t dot = path.find('.', start);
        // "Panel1.Edit1" gives Panel1 and Edit1; a path without a dot gives a single part.
        parts.push_back(path.substr(start, dot == String::npos ? String::npos : dot - start));
        if (dot == String::npos) break;
        start = dot + 1;
    }
    TComponent* current = root;
    std::size_t i = 0;
    // With a root named Form1, "Form1.Edit1" and "Edit1" lead to the same place. A component found
    // under the root's own name takes precedence over this shortcut.
    if (!parts.empty() && SameText(parts[0], root->Name()) && !root->FindComponent(parts[0])) i = 1;
    for (; i < parts.size(); ++i) {
        const String& name = parts[i];
        TComponent* next = current->FindComponent(name);
        if (!next) {
            // Controls placed inside the previous one but owned by the form (or a frame of it).
            if (auto* w = dynamic_cast<TWinControl*>(current)) {
                std::vector<TWinControl*> stack{w};
                // Depth first on an explicit stack: the children of one container are compared in
                // order, then the container pushed last is opened. If a name occurs twice, the
                // first met in that order wins.
                while (!stack.empty() && !next) {
                    TWinControl* c = stack.back();
                    stack.pop_back();
                    for (TControl* child : c->ControlList()) {
                        if (SameText(child->Name(), name)) {
                            next = child;
                            break;
                        }
                        if (auto* cw = dynamic_cast<TWinControl*>(child)) stack.push_back(cw);
                    }
                }
            }
        }
        if (!next) throw EComponentError(path + ": 在 " + current->Name() + " 中找不到 " + name);
        current = next;
    }
    return current;
}
