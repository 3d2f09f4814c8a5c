/*
 * Puts a desktop-style form application on a web page: the live windows are written out as a JSON
 * snapshot, and JSON input events are applied to the controls. Pump runs queued work and the
 * application's messages, then fits the windows to the page, publishes a snapshot and sends the
 * replies held for it. Modal forms and message boxes block their caller by pumping in a nested
 * loop until they are closed or answered or the shell ends. Publisher joins this to waiting
 * threads, which sleep until the version passes the one they know. Replies follow a publish, so
 * their receiver can find the input's effect in the snapshot.
 */
#include "web/WebUi.h"

#include <algorithm>

#include "web/WebFiles.h"

#include "base/DateTime.h"
#include "grid/DBGridEh.h"
#include "vcl/ComCtrls.h"
#include "vcl/ExtCtrls.h"
#include "vcl/Input.h"
#include "vcl/Menus.h"
#include "vcl/Snapshot.h"
#include "vcl/StdCtrls.h"

using nlohmann::json;

namespace {
// The page draws a window's caption above its client area, which the form's height is.
constexpr int kCaptionHeight = 23;
}  // namespace

// ---------------------------------------------------------------------------------------------------
// Publisher

std::uint64_t Publisher::Publish(std::string text) {
    {
        std::lock_guard lock(mutex_);
        // An unchanged text keeps its version, so a pump that altered nothing wakes no waiter.
        if (text == text_) return version_;
        text_ = std::move(text);
        ++version_;
    }
    // Notifying after the block has released the mutex spares a woken waiter from running straight
    // into it.
    changed_.notify_all();
    // Version takes the lock itself, so it is called outside the block above. If another thread
    // publishes in between, the result is already that later version.
    return Version();
}

std::uint64_t Publisher::Version() const {
    std::lock_guard lock(mutex_);
    return version_;
}

std::string Publisher::Current() const {
    std::lock_guard lock(mutex_);
    // The snapshot text is an object: the version goes in front of its first member.
    std::string out = "{\"version\":" + std::to_string(version_);
    // The text's own opening brace is dropped and the rest appended: {"a":1} at version 3 becomes
    // {"version":3,"a":1}, while {} has length 2 and gets no comma. The text must hold at least
    // one character, since append throws when the offset lies beyond the end.
    if (text_.size() > 2) out += ",";
    out.append(text_, 1, std::string::npos);
    return out;
}

std::uint64_t Publisher::WaitForChange(std::uint64_t since, std::chrono::milliseconds timeout,
                                       const std::function<bool()>& superseded) const {
    std::unique_lock lock(mutex_);
    // The predicate is tested before sleeping, so a caller that is already behind returns at once.
    // It runs with the mutex held, so superseded must not call back into this Publisher. A
    // timeout, a stop and a supersession return the current version too; the caller has to compare
    // it with since.
    changed_.wait_for(lock, timeout,
                      [&] { return stopping_ || version_ > since || (superseded && superseded()); });
    return version_;
}

void Publisher::Wake() const {
    // Taking the lock orders the waker's change before a waiter's next look.
    { std::lock_guard lock(mutex_); }
    // The version stays as it was; this makes waiters test their superseded condition again.
    changed_.notify_all();
}

void Publisher::WakeAll() {
    {
        std::lock_guard lock(mutex_);
        // Once this is set, a later WaitForChange returns without sleeping, whatever version it is
        // given.
        stopping_ = true;
    }
    changed_.notify_all();
}

// ---------------------------------------------------------------------------------------------------
// Message boxes

MessageBoxView MessageBoxView::FromFlags(int flags) {
    // Indexed by button id, from IDOK = 1 to IDNO = 7; slot 0 is a filler because no button has
    // that id.
    static const char* kCaptions[] = {"", "确定", "取消", "中止", "重试", "忽略", "是", "否"};
    auto button = [](int id) { return Button{id, kCaptions[id]}; };
    MessageBoxView v;
    // The low four bits select the button set. Sets without a cancel button leave CancelButton at
    // its default, which MessageBox tests for when the shell ends.
    switch (flags & 0x0F) {
        case MB_OKCANCEL:
            v.Buttons = {button(IDOK), button(IDCANCEL)}, v.CancelButton = IDCANCEL;
            break;
        case MB_ABORTRETRYIGNORE:
            v.Buttons = {button(IDABORT), button(IDRETRY), button(IDIGNORE)};
            break;
        case MB_YESNOCANCEL:
            v.Buttons = {button(IDYES), button(IDNO), button(IDCANCEL)}, v.CancelButton = IDCANCEL;
            break;
        case MB_YESNO:
            v.Buttons = {button(IDYES), button(IDNO)};
            break;
        case MB_RETRYCANCEL:
            v.Buttons = {button(IDRETRY), button(IDCANCEL)}, v.CancelButton = IDCANCEL;
            break;
        default:
            v.Buttons = {button(IDOK)}, v.CancelButton = IDOK;
            break;
    }
    // A default beyond the buttons there are falls back to the first, as the system does.
    std::size_t def = static_cast<std::size_t>((flags >> 8) & 0x3);
    // Bits 8 and 9 hold the zero-based position of the default button. Flags 0x104 (yes/no, second
    // button) give position 1 and so IDNO; 0x204 gives position 2, beyond the two buttons, and so
    // IDYES.
    v.DefaultButton = v.Buttons[def < v.Buttons.size() ? def : 0].Id;
    // The icon sits in bits 4 to 6; a value not listed leaves Icon as it was initialised.
    switch (flags & 0x70) {
        case MB_ICONERROR:
            v.Icon = "error";
            break;
        case MB_ICONQUESTION:
            v.Icon = "question";
            break;
        case MB_ICONWARNING:
            v.Icon = "warning";
            break;
        case MB_ICONINFORMATION:
            v.Icon = "information";
            break;
        default:
            break;
    }
    return v;
}

// ---------------------------------------------------------------------------------------------------
// WebUi

WebUi::WebUi(UiQueue& queue, Publisher& publisher) : queue_(queue), publisher_(publisher) {
    // The former host is kept so that the destructor can put it back; hosts that overlap must
    // therefore be destroyed in reverse order of creation.
    previous_ = Application->SetModalHost(this);
    PublishNow();
}

WebUi::~WebUi() {
    Application->SetModalHost(previous_);
}

void WebUi::Pump(std::chrono::milliseconds wait) {
    // Queued work runs outside the try block below, so an exception that escapes it leaves Pump.
    queue_.RunPending(wait);
    // An exception from a message or idle handler is reported as an application error and does not
    // end the loop that is pumping, which may be a dialog's.
    try {
        Application->ProcessMessages();
        Application->Idle();
    } catch (const std::exception& e) {
        Application->HandleException(nullptr, e);
    }
    if (onPump_) onPump_();
    // Pump is also called from the nested loops of dialogs, so the depth test holds deferred work
    // back until the outermost level is reached.
    if (ModalDepth() == 0 && !afterDialogs_.empty()) {
        std::vector<std::function<void()>> work;
        // The list is swapped out before it runs: a callback that opens a dialog and defers more
        // work appends to the emptied member, not to the vector being walked.
        work.swap(afterDialogs_);
        for (auto& w : work) w();
    }
    // The publish comes before the replies, so whoever receives one can already read the state
    // this pump produced.
    PublishNow();
    SendAfterPump();
}

void WebUi::AfterDialogs(std::function<void()> then) {
    // Running at once is allowed only when nothing is queued; otherwise new work would overtake
    // older work that still waits for its turn.
    if (ModalDepth() == 0 && afterDialogs_.empty()) return then();
    afterDialogs_.push_back(std::move(then));
}

std::string WebUi::SnapshotText() const {
    SnapshotMembers j;
    TakeSnapshot(j);
    j.Set("operator", operatorName_);
    if (messages_.empty()) {
        j.Set("messageBox", nullptr);
    } else {
        // With boxes stacked, only the newest is described, which is also the only one Apply
        // accepts an answer for.
        const OpenMessage& m = messages_.back();
        MessageBoxView v = MessageBoxView::FromFlags(m.Flags);
        json buttons = json::array();
        for (const auto& b : v.Buttons) buttons.push_back({{"id", b.Id}, {"caption", b.Caption}});
        j.Set("messageBox", json{{"id", m.Id},
                                 {"text", m.Text},
                                 {"title", m.Title},
                                 {"flags", m.Flags},
                                 {"icon", v.Icon},
                                 {"buttons", std::move(buttons)},
                                 {"default", v.DefaultButton},
                                 {"cancel", v.CancelButton}});
    }
    if (wait_)
        j.Set("wait", *wait_);
    else
        j.Set("wait", nullptr);
    TCustomForm* main = Application->MainForm();
    if (main && main->Visible())
        j.Set("mainForm", main->Id());
    else
        j.Set("mainForm", nullptr);
    // The active window's list: its focused grid, else its first one that the user can see (a control
    // that a sibling in front of it covers whole, as a list behind another list, does not count). While
    // a modal form is open the list is the one of the window beneath it, which was active when the
    // dialog opened.
    std::optional<int> rows;
    // The row count stays empty, and is written as null, unless a grid with an open dataset is
    // found below.
    bool filtered = false;
    TCustomForm* active = nullptr;
    // ZOrder runs from the bottom window to the top one, so the last non-modal form that matches
    // is the uppermost.
    for (TCustomForm* f : Screen->ZOrder())
        if (!f->Modal()) active = f;
    if (active) {
        auto* grid = dynamic_cast<TDBGridEh*>(active->ActiveControl());
        // Siblings later in the list lie in front. A list at (0,0)-(100,100) is covered by a later
        // visible sibling at (0,0)-(200,100), but not by one ending at 99, since a single
        // uncovered strip is enough to count as visible.
        auto covered = [](const std::vector<TControl*>& siblings, std::size_t i) {
            const TRect r = siblings[i]->BoundsRect();
            for (std::size_t j = i + 1; j < siblings.size(); ++j) {
                const TRect f = siblings[j]->BoundsRect();
                if (siblings[j]->Visible() && f.Left <= r.Left && f.Top <= r.Top && f.Right >= r.Right &&
                    f.Bottom >= r.Bottom)
                    return true;
            }
            return false;
        };
        // Searches depth first in child order. A hidden or wholly covered container is skipped
        // with everything inside it. The lambda is held in a std::function because it calls
        // itself.
        std::function<TDBGridEh*(TControl*)> first = [&](TControl* c) -> TDBGridEh* {
            if (!c->Visible()) return nullptr;
            if (auto* g = dynamic_cast<TDBGridEh*>(c)) return g;
            if (auto* w = dynamic_cast<TWinControl*>(c)) {
                const std::vector<TControl*>& children = w->ControlList();
                for (std::size_t i = 0; i < children.size(); ++i)
                    if (!covered(children, i))
                        if (TDBGridEh* hit = first(children[i])) return hit;
            }
            return nullptr;
        };
        if (!grid) grid = first(active);
        TDataSet* ds = grid && grid->DataSource() ? grid->DataSource()->DataSet() : nullptr;
        if (ds && ds->Active()) {
            rows = ds->RecordCount();
            // A filter that is switched on but has an empty text does not count as filtering.
            filtered = ds->Filtered() && !ds->Filter().empty();
        }
    }
    // The object is written as raw text, so its commas, quotes and braces have to be kept balanced
    // by hand.
    std::string& status = j.Raw("status");
    status += "{\"accountDate\":";
    json_text::Quoted(status, accountDate_);
    status += ",\"accountSet\":";
    json_text::Quoted(status, accountSet_);
    status += ",\"filtered\":";
    json_text::Bool(status, filtered);
    status += ",\"rows\":";
    if (rows)
        json_text::Int(status, *rows);
    else
        json_text::Null(status);
    status += '}';
    j.Set("modalDepth", ModalDepth());
    // The windows' area, which the page draws a window too large for it into, scrolled.
    const TRect area = WindowsArea();
    std::string& windows = j.Raw("windowsArea");
    windows += "{\"left\":";
    json_text::Int(windows, area.Left);
    windows += ",\"top\":";
    json_text::Int(windows, area.Top);
    windows += ",\"width\":";
    json_text::Int(windows, area.Width());
    windows += ",\"height\":";
    json_text::Int(windows, area.Height());
    windows += '}';
    // What the screens copied, for the page to put on the browser's clipboard.
    j.Set("clipboard", Clipboard()->AsText());
    if (files_)
        j.Set("files", files_->Describe());
    else
        j.Raw("files") += "[]";
    return j.Text();
}

json WebUi::Snapshot() const {
    // Parses the very text that gets published, so both forms agree; a malformed raw piece would
    // show up here as a parse exception.
    return json::parse(SnapshotText());
}

void WebUi::PublishNow() {
    // Windows are fitted first, so that the snapshot carries their final bounds.
    FitForms();
    publisher_.Publish(SnapshotText());
}

void WebUi::Reply() {
    // Without a waiting reply this returns before publishing, which is why callers that need a
    // publish in any case call PublishNow themselves.
    if (!reply_ && afterPump_.empty()) return;
    // The reply leaves the member before anything is sent, so it cannot go out twice. The explicit
    // reset is needed because a moved-from std::function has an unspecified value.
    std::function<void()> reply = std::move(reply_);
    reply_ = nullptr;
    PublishNow();
    SendAfterPump();
    if (reply) reply();
}

void WebUi::ReplyAfterPump() {
    // Moves the current input's reply to the list that is sent after the next publish, by Pump or
    // by an earlier Reply.
    if (reply_) afterPump_.push_back(std::move(reply_));
    reply_ = nullptr;
}

void WebUi::SendAfterPump() {
    std::vector<std::function<void()>> replies;
    // Swapping first means a reply that queues another one does not disturb this loop; the new one
    // waits for the next call.
    replies.swap(afterPump_);
    for (auto& r : replies) r();
}

void WebUi::RunModal(TCustomForm& form) {
    ++modalDepth_;
    // The guard lowers the depth on each way out: the normal end, the early return and an
    // exception from Pump.
    struct Leave {
        int& depth;
        ~Leave() { --depth; }
    } leave{modalDepth_};
    PublishNow();
    // The input that opened this form must be answered now: its handler is further up the call
    // stack and does not return until the form closes, so its sender would wait that long.
    Reply();
    while (!form.ModalDone()) {
        if (Ending()) {
            // Ending the shell acts as a cancel, and the form may still object to it.
            form.SetModalResult(mrCancel);
            if (form.ModalDone()) break;
            // A form that refuses to close while the shell stops is closed regardless.
            return;
        }
        // The limited wait brings the loop back to its two end conditions even when no input
        // arrives.
        Pump(std::chrono::milliseconds(100));
    }
}

int WebUi::MessageBox(const String& text, const String& title, int flags) {
    // The hook hears of an error box before it is shown and before this call starts to block.
    if ((flags & 0x70) == MB_ICONERROR && onErrorBox_) onErrorBox_(title, text);
    // An Answer of 0 means still open; real answers are button ids, which start at 1.
    messages_.push_back({nextMessageId_++, text, title, flags, 0, {}});
    const std::uint64_t id = messages_.back().Id;
    PublishNow();
    Reply();
    // The entry is looked up by id each time, because a box opened during Pump adds to messages_
    // and may move its elements, leaving a kept pointer dangling. The result is not null while the
    // loop runs, as only this call removes its own entry.
    auto mine = [&]() -> OpenMessage* {
        for (auto& m : messages_)
            if (m.Id == id) return &m;
        return nullptr;
    };
    while (mine()->Answer == 0) {
        if (Ending()) {
            MessageBoxView v = MessageBoxView::FromFlags(flags);
            // When the shell ends, the cancel button is taken if the set has one, else the last
            // button: a yes/no box answers IDNO.
            mine()->Answer = v.CancelButton ? v.CancelButton : v.Buttons.back().Id;
            break;
        }
        Pump(std::chrono::milliseconds(100));
    }
    int answer = mine()->Answer;
    // The reply that Apply parked in the entry is taken out before the entry is erased. It is
    // empty when the box was closed by the shell's end.
    std::function<void()> held = std::move(mine()->Reply);
    std::erase_if(messages_, [&](const OpenMessage& m) { return m.Id == id; });
    PublishNow();
    if (held) {
        // The handler's own reply went out when the box opened; the answering input's reply goes out
        // once the handler has acted on the answer.
        Reply();
        // Back in reply_, it is sent by the next Reply, which may be that of another dialog the
        // same handler opens.
        reply_ = std::move(held);
    }
    return answer;
}

void WebUi::ShowWait(const String& text) {
    wait_ = text;
    // Publishing here shows the notice even if the caller goes on working without returning to the
    // pump.
    PublishNow();
}

void WebUi::CloseWait() {
    wait_.reset();
    PublishNow();
}

namespace {

// Depth-first search that includes c itself; null means the id is nowhere in this tree.
TControl* FindIn(TControl* c, std::uint64_t id) {
    if (c->Id() == id) return c;
    if (auto* w = dynamic_cast<TWinControl*>(c))
        for (TControl* child : w->ControlList())
            if (TControl* hit = FindIn(child, id)) return hit;
    return nullptr;
}

const json& Field(const json& e, const char* name) {
    auto it = e.find(name);
    // Returns a reference into the event, so the event must outlive its use.
    if (it == e.end()) throw EWebInput(std::string("输入缺少字段 ") + name);
    return *it;
}

std::int64_t IntField(const json& e, const char* name) {
    const json& v = Field(e, name);
    // The check is on the JSON type, not the value: 5 passes, 5.0 is a floating-point number and
    // is refused.
    if (!v.is_number_integer()) throw EWebInput(std::string("字段 ") + name + " 应为整数");
    return v.get<std::int64_t>();
}

std::int64_t IntField(const json& e, const char* name, std::int64_t fallback) {
    // The fallback stands in for an absent field only; one that is present with the wrong type
    // still throws.
    return e.contains(name) ? IntField(e, name) : fallback;
}

int SmallInt(const json& e, const char* name, int lo, int hi, int fallback) {
    std::int64_t v = IntField(e, name, fallback);
    // The range is checked in 64 bits before narrowing, as 4294967297 would otherwise turn into 1.
    // The fallback is checked too, so callers make a field compulsory by passing one out of range:
    // a missing "year" gives 0, below its minimum of 1, and throws.
    if (v < lo || v > hi) throw EWebInput(std::string("字段 ") + name + " 超出范围");
    return static_cast<int>(v);
}

int RequiredSmallInt(const json& e, const char* name, int lo, int hi) {
    // Throws when the field is absent, so the fallback of lo on the next call is never used as a
    // value.
    Field(e, name);
    return SmallInt(e, name, lo, hi, lo);
}

std::string TextField(const json& e, const char* name) {
    const json& v = Field(e, name);
    if (!v.is_string()) throw EWebInput(std::string("字段 ") + name + " 应为文本");
    return v.get<std::string>();
}

bool BoolField(const json& e, const char* name) {
    const json& v = Field(e, name);
    if (!v.is_boolean()) throw EWebInput(std::string("字段 ") + name + " 应为真假值");
    return v.get<bool>();
}

// The one code point of a UTF-8 text (nlohmann has checked the encoding).
Char SingleChar(const std::string& s) {
    if (s.empty()) throw EWebInput("字符为空");
    auto b = static_cast<unsigned char>(s[0]);
    // The first byte tells the length of the sequence; a text of any other size holds more than
    // one code point and is refused, including a letter followed by a combining mark.
    std::size_t len = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    if (s.size() != len) throw EWebInput("应为一个字符");
    // The lead byte gives its payload bits and each further byte adds six. For C3 A9, 0xC3 & 0x1F
    // is 3, and 3 << 6 | 0x29 is 0xE9.
    Char c = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
    for (std::size_t i = 1; i < len; ++i) c = (c << 6) | (static_cast<unsigned char>(s[i]) & 0x3F);
    return c;
}

// Strict base64 (the page's encoding of a chosen file): padding only at the end, nothing else between.
std::string Base64Decode(const std::string& text) {
    // An empty text passes and decodes to no bytes, which is how an empty file arrives.
    if (text.size() % 4 != 0) throw EWebInput("文件数据不是有效的 base64");
    std::string out;
    out.reserve(text.size() / 4 * 3);
    auto value = [](char c) -> int {
        if (c >= 'A' && c <= 'Z') return c - 'A';
        if (c >= 'a' && c <= 'z') return c - 'a' + 26;
        if (c >= '0' && c <= '9') return c - '0' + 52;
        if (c == '+') return 62;
        if (c == '/') return 63;
        return -1;
    };
    for (std::size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        // Padding is recognised only in the last group: "TQ==" gives 2, "TWE=" gives 1. An equals
        // sign anywhere else, as in "TQ=A", keeps its place as a character, gets -1 from value and
        // is refused.
        const int pad = last ? (text[i + 3] == '=') + (text[i + 2] == '=' && text[i + 3] == '=') : 0;
        std::uint32_t n = 0;
        for (int k = 0; k < 4; ++k) {
            const int v = k >= 4 - pad ? 0 : value(text[i + static_cast<std::size_t>(k)]);
            if (v < 0) throw EWebInput("文件数据不是有效的 base64");
            n = n << 6 | static_cast<std::uint32_t>(v);
        }
        // Four characters make 24 bits, and padding drops the unused bytes. "TWE=" yields 19, 22,
        // 4 and 0, so n is 0x4D6100; with pad 1 the bytes 4D and 61 ("Ma") are written.
        out += static_cast<char>(n >> 16);
        if (pad < 2) out += static_cast<char>(n >> 8 & 0xFF);
        if (pad < 1) out += static_cast<char>(n & 0xFF);
    }
    return out;
}

TMenuItem* MenuItemAt(TMenuItem* root, const json& path) {
    // An empty path is refused because the root is only a container and not an item to choose.
    if (!root || !path.is_array() || path.empty()) throw EWebInput("菜单路径无效");
    TMenuItem* item = root;
    for (const json& step : path) {
        if (!step.is_number_integer()) throw EWebInput("菜单路径无效");
        auto i = step.get<std::int64_t>();
        // Steps are zero-based positions, so [1,0] means the first child of the second item. Each
        // is checked against the menu as it is now, since the page may hold an older picture of
        // it.
        if (i < 0 || i >= item->Count()) throw EWebInput("没有这个菜单项");
        item = item->Items(static_cast<int>(i));
    }
    return item;
}

}  // namespace

TControl* WebUi::ControlById(std::uint64_t id, bool forInput) const {
    std::vector<TCustomForm*> forms = Screen->ZOrder();
    for (std::size_t i = 0; i < forms.size(); ++i) {
        // An unknown id is a faulty input, while a known one beneath a modal form is a refusal,
        // hence the two exception types. With forInput false the modal check is skipped.
        TControl* hit = FindIn(forms[i], id);
        if (!hit) continue;
        // Modal forms are on top: while one shows, the forms below take no input.
        if (forInput && i + 1 < forms.size() && forms.back()->Modal())
            throw EWebRefused("模态窗口打开时不能操作下面的窗口");
        return hit;
    }
    throw EWebInput("没有这个控件");
}

void WebUi::Apply(const json& event) {
    if (!event.is_object()) throw EWebInput("输入应为对象");
    const std::string type = TextField(event, "type");
    if (type == "message") {
        if (messages_.empty()) throw EWebRefused("没有打开的消息框");
        OpenMessage& top = messages_.back();
        // The id must match the top box, so that a late click meant for a closed box does not
        // answer the one below it.
        if (static_cast<std::uint64_t>(IntField(event, "id")) != top.Id) throw EWebRefused("消息框已经关闭");
        int answer = SmallInt(event, "answer", 1, 7, 0);
        MessageBoxView v = MessageBoxView::FromFlags(top.Flags);
        bool offered = false;
        // An id between 1 and 7 is not enough: IDYES is refused for a box that shows just an OK
        // button.
        for (const auto& b : v.Buttons) offered = offered || b.Id == answer;
        if (!offered) throw EWebInput("消息框没有这个按钮");
        // This only records the answer. The MessageBox loop further up the call stack sees it when
        // its Pump returns, and unwinds.
        top.Answer = answer;
        // The reply is parked with the box, so the sender hears back after the waiting handler has
        // acted and not at the click.
        top.Reply = std::move(reply_);
        reply_ = nullptr;
        return;
    }
    // A message box is application-modal: nothing else takes input until it is answered.
    if (!messages_.empty()) throw EWebRefused("请先回答消息框");
    // Faulty and refused inputs go back to the caller, so their handlers stand ahead of the
    // general one. Other exceptions come from the application's own code and are reported there,
    // and the input still counts as applied.
    try {
        ApplyUnchecked(event);
    } catch (const EWebInput&) {
        throw;
    } catch (const EWebRefused&) {
        throw;
    } catch (const std::exception& e) {
        Application->HandleException(nullptr, e);
    }
}

void WebUi::ApplyUnchecked(const json& event) {
    const std::string type = TextField(event, "type");
    // Checked for every event type, although just the mouse and key branches use it.
    const auto shift = static_cast<TShiftState>(SmallInt(event, "shift", 0, 127, 0));
    // The page's caret and selection in a text box, taken before the change it comes with.
    if (event.contains("selId")) {
        TControl* c = ControlById(static_cast<std::uint64_t>(IntField(event, "selId")), true);
        const int start = SmallInt(event, "selStart", 0, 100000000, 0);
        const int length = SmallInt(event, "selLength", 0, 100000000, 0);
        // A control that is neither an edit nor a combo box ignores the selection without an
        // error.
        if (auto* edit = dynamic_cast<TCustomEdit*>(c)) {
            edit->SetSelStart(start);
            edit->SetSelLength(length);
        } else if (auto* combo = dynamic_cast<TCustomComboBox*>(c)) {
            combo->SetSelStart(start);
            combo->SetSelLength(length);
        }
    }
    // The id is read only when a branch calls this, because events such as "key" and "viewport"
    // need none.
    auto control = [&]() { return ControlById(static_cast<std::uint64_t>(IntField(event, "id")), true); };
    auto winControl = [&]() {
        auto* w = dynamic_cast<TWinControl*>(control());
        if (!w) throw EWebInput("这个控件不接受键盘输入");
        return w;
    };

    if (type == "mouse") {
        TControl* c = control();
        const std::string action = TextField(event, "action");
        const int x = SmallInt(event, "x", -100000, 100000, 1);
        const int y = SmallInt(event, "y", -100000, 100000, 1);
        const auto button = static_cast<TMouseButton>(SmallInt(event, "button", 0, 2, 0));
        // A grid's coordinates count from the row the page shows at its top.
        if (auto* grid = dynamic_cast<TDBGridEh*>(c); grid && event.contains("topRow"))
            grid->SetTopRow(SmallInt(event, "topRow", 1, 2000000000, 1));
        if (action == "down")
            Input::MouseDown(c, button, shift, x, y);
        else if (action == "up")
            Input::MouseUp(c, button, shift, x, y);
        else if (action == "click")
            Input::Click(c, shift, x, y);
        else if (action == "dblclick")
            Input::DblClick(c, shift, x, y);
        else if (action == "right")
            Input::RightClick(c, x, y);
        else
            throw EWebInput("未知的鼠标动作 " + action);
    } else if (type == "key") {
        // A missing key becomes 0, which is out of range and therefore refused.
        const auto key = static_cast<Word>(SmallInt(event, "key", 1, 255, 0));
        const std::string action = event.contains("action") ? TextField(event, "action") : "stroke";
        if (action == "down")
            Input::KeyDown(key, shift);
        else if (action == "up")
            Input::KeyUp(key, shift);
        else if (action == "stroke")
            Input::Key(key, shift);
        else
            throw EWebInput("未知的按键动作 " + action);
    } else if (type == "keypress") {
        Input::KeyPress(SingleChar(TextField(event, "char")));
    } else if (type == "text") {
        Input::TypeText(winControl(), TextField(event, "text"));
    } else if (type == "paste") {
        Input::Paste(winControl(), TextField(event, "text"));
    } else if (type == "cut") {
        Input::Cut(winControl());
    } else if (type == "choose") {
        Input::ChooseItem(winControl(), SmallInt(event, "index", -1, 1000000000, 0));
    } else if (type == "check") {
        Input::SetChecked(winControl(), BoolField(event, "checked"));
    } else if (type == "file") {
        // A file too large for the button comes without its bytes, so that the button can say so.
        TWinControl* w = winControl();
        const std::string name = TextField(event, "name");
        if (event.contains("data")) {
            const std::string bytes = Base64Decode(TextField(event, "data"));
            // The size passed on is that of the decoded bytes; a "size" field in the event is not
            // consulted here.
            Input::ChooseFile(w, name, static_cast<std::int64_t>(bytes.size()), bytes);
        } else {
            Input::ChooseFile(w, name, IntField(event, "size"), {});
        }
    } else if (type == "focus") {
        TWinControl* w = winControl();
        // A control that cannot take the focus at the moment is passed over without an error.
        if (w->CanFocus()) w->SetFocus();
    } else if (type == "tree") {
        auto* tree = dynamic_cast<TCustomTreeView*>(control());
        if (!tree) throw EWebInput("这个控件不是树");
        TTreeNode* node = tree->Items()->FindById(static_cast<std::uint64_t>(IntField(event, "node")));
        if (!node) throw EWebInput("没有这个节点");
        const std::string action = TextField(event, "action");
        if (action == "select") {
            if (tree->CanFocus()) tree->SetFocus();
            node->SetSelected(true);
        } else if (action == "expand") {
            node->SetExpanded(true);
        } else if (action == "collapse") {
            node->SetExpanded(false);
        } else {
            throw EWebInput("未知的节点动作 " + action);
        }
    } else if (type == "date") {
        auto* picker = dynamic_cast<TDateTimePicker*>(control());
        if (!picker) throw EWebInput("这个控件不是日期框");
        TDateTime d;
        // The range checks alone would let 31 February through; TryEncodeDate turns down days the
        // month does not have.
        if (!TryEncodeDate(SmallInt(event, "year", 1, 9999, 0), SmallInt(event, "month", 1, 12, 0),
                           SmallInt(event, "day", 1, 31, 0), d))
            throw EWebInput("日期无效");
        picker->UserSetDateTime(d);
    } else if (type == "menu") {
        TMenuItem* root = nullptr;
        if (event.contains("form")) {
            auto* form = dynamic_cast<TCustomForm*>(
                ControlById(static_cast<std::uint64_t>(IntField(event, "form")), true));
            if (!form || !form->Menu()) throw EWebInput("这个窗口没有菜单");
            root = form->Menu()->Items();
        } else {
            // Without a "form" field the path belongs to the open popup menu, which may have
            // closed since the page drew it.
            TPopupMenu* p = TPopupMenu::Current();
            if (!p) throw EWebRefused("弹出菜单已经关闭");
            root = p->Items();
        }
        Input::ChooseMenuItem(MenuItemAt(root, Field(event, "path")));
    } else if (type == "contextMenu") {
        Input::ContextMenu();
    } else if (type == "closePopup") {
        // Closing a popup that is already gone is not an error.
        if (TPopupMenu* p = TPopupMenu::Current()) p->CloseUp();
    } else if (type == "scroll") {
        auto* grid = dynamic_cast<TDBGridEh*>(control());
        if (!grid) throw EWebInput("这个控件不能滚动");
        grid->SetTopRow(SmallInt(event, "topRow", 1, 2000000000, 1));
    } else if (type == "columnResize") {
        auto* grid = dynamic_cast<TDBGridEh*>(control());
        if (!grid) throw EWebInput("这个控件不是表格");
        const int column = RequiredSmallInt(event, "column", 0, 100000);
        if (column >= grid->Columns()->Count()) throw EWebInput("没有这一列");
        // The grid refuses when column resizing is off or the grid is disabled; its limits clamp the width.
        if (!grid->ResizeColumnByUser(column, RequiredSmallInt(event, "width", 1, 100000)))
            throw EWebRefused("这个表格不能调整列宽");
    } else if (type == "splitter") {
        auto* splitter = dynamic_cast<TSplitter*>(control());
        if (!splitter) throw EWebInput("这个控件不是分隔条");
        if (!splitter->Enabled()) throw EWebRefused("分隔条不可用");
        // The handler runs only if MoveBy reports a move, so a splitter already at its limit
        // raises no event.
        if (splitter->MoveBy(RequiredSmallInt(event, "delta", -100000, 100000)) && splitter->OnMoved())
            splitter->OnMoved()(splitter);
    } else if (type == "viewport") {
        // The lower limits keep the work area above zero, the condition under which FitForms
        // starts to act.
        SetViewport(RequiredSmallInt(event, "width", 200, 20000),
                    RequiredSmallInt(event, "height", 100, 20000),
                    RequiredSmallInt(event, "workWidth", 100, 20000),
                    RequiredSmallInt(event, "workHeight", 50, 20000));
    } else if (type == "activate") {
        FormById(event)->Activate();
    } else if (type == "bounds") {
        TCustomForm* form = FormById(event);
        if (form == Application->MainForm()) throw EWebRefused("主窗口随浏览器窗口大小");
        const bool sizeable = form->BorderStyle() == bsSizeable || form->BorderStyle() == bsSizeToolWin;
        // A window with a fixed border keeps its size and only moves; width and height in the
        // event are then not read.
        const int w = sizeable ? RequiredSmallInt(event, "width", 1, 20000) : form->Width();
        const int h = sizeable ? RequiredSmallInt(event, "height", 1, 20000) : form->Height();
        // Small enough to hold a caption's buttons; never wholly out of the work area.
        const int width = std::max(w, 160), height = std::max(h, 40);
        int left = RequiredSmallInt(event, "left", -20000, 20000),
            top = RequiredSmallInt(event, "top", -20000, 20000);
        // At least 40 pixels stay within reach sideways: with a width of 300 and a work area of
        // 1000, left may run from -260 to 960. The top is never negative, which keeps the caption
        // on the page. Before the first viewport the work size is 0 and nothing is clamped.
        if (workWidth_ > 0) left = std::clamp(left, 40 - width, std::max(0, workWidth_ - 40));
        if (workHeight_ > 0) top = std::clamp(top, 0, std::max(0, workHeight_ - 24));
        // Leaving the maximized state restores the remembered bounds, so it has to happen before
        // the new bounds are set.
        if (form->WindowState() == wsMaximized) SetWindowState(form, wsNormal);
        // Where the user puts a window it stays, and goes back to after the area has made it smaller.
        fitted_.erase(form->Id());
        // A form that FitForms has already placed is still listed in placed_, so the publish that
        // follows leaves these bounds alone until the area changes.
        form->SetBounds(left, top, width, height);
    } else if (type == "windowState") {
        TCustomForm* form = FormById(event);
        const std::string state = TextField(event, "state");
        if (state != "normal" && state != "maximized") throw EWebInput("未知的窗口状态 " + state);
        // The main form follows the viewport, and a modal one keeps its own size.
        if (form == Application->MainForm() || form->Modal()) throw EWebRefused("这个窗口不能最大化");
        SetWindowState(form, state == "maximized" ? wsMaximized : wsNormal);
    } else if (type == "close") {
        auto* form = dynamic_cast<TCustomForm*>(control());
        if (!form) throw EWebInput("这个控件不是窗口");
        form->Close();
    } else {
        throw EWebInput("未知的输入 " + type);
    }
}

TCustomForm* WebUi::FormById(const json& event) const {
    auto* form =
        dynamic_cast<TCustomForm*>(ControlById(static_cast<std::uint64_t>(IntField(event, "id")), true));
    if (!form) throw EWebInput("这个控件不是窗口");
    return form;
}

namespace {
// Right and bottom lie just past the control, so width is right minus left.
TRect BoundsOf(const TControl* c) { return {c->Left(), c->Top(), c->Left() + c->Width(), c->Top() + c->Height()}; }
bool Same(const TRect& a, const TRect& b) {
    return a.Left == b.Left && a.Top == b.Top && a.Right == b.Right && a.Bottom == b.Bottom;
}

// The client size below which w cuts off controls that keep their place whatever its size: those
// neither aligned to nor anchored at its far edges, inside parents that keep theirs (x, y: w's client
// origin in the form's). across, down: whether the far edge along that axis is still being measured.
void NeededSize(const TWinControl* w, int x, int y, bool across, bool down, TPoint& need) {
    // Takes the largest far edge among the fixed controls. A button at left 300, width 80,
    // anchored left and top needs 380 across, or 430 inside a fixed panel that starts at 50. One
    // anchored only to the right adds nothing across, as it moves along when the form shrinks.
    for (const TControl* c : w->ControlList()) {
        if (!c->Visible()) continue;
        const TAlign a = c->Align();
        const TAnchors k = c->Anchors();
        // Along an axis a control keeps its place (fixed), stretches with its parent, or moves with
        // the far edge (and everything in it with it).
        const bool movesAcross = a == alRight || (a == alNone && (k & akRight) && !(k & akLeft));
        // A control anchored to neither edge does not count as moving, so it is measured like a
        // fixed one.
        const bool movesDown = a == alBottom || (a == alNone && (k & akBottom) && !(k & akTop));
        // A stretching control shrinks with its parent and so asks for no room itself, but the
        // controls inside it may.
        const bool stretchesAcross = a == alTop || a == alBottom || a == alClient ||
                                     (a == alNone && (k & akLeft) && (k & akRight));
        const bool stretchesDown = a == alLeft || a == alRight || a == alClient ||
                                   (a == alNone && (k & akTop) && (k & akBottom));
        const bool keepAcross = across && !movesAcross, keepDown = down && !movesDown;
        const int left = x + c->Left(), top = y + c->Top();
        if (keepAcross && !stretchesAcross) need.X = std::max(need.X, left + c->Width());
        if (keepDown && !stretchesDown) need.Y = std::max(need.Y, top + c->Height());
        // The axes are followed separately: a panel aligned to the bottom moves down with the
        // edge, so its children count across but no longer down.
        if (auto* inner = dynamic_cast<const TWinControl*>(c); inner && (keepAcross || keepDown))
            NeededSize(inner, left, top, keepAcross, keepDown, need);
    }
}
}  // namespace

TRect WebUi::WindowsArea() const {
    const TRect work{0, 0, workWidth_, workHeight_};
    TRect r = work;
    // Each visible edge-aligned panel of the main form trims its side. In a work area of 1000 by
    // 700, a left panel ending at 200 and a status bar starting at 680 leave (200,0)-(1000,680).
    if (TCustomForm* main = Application->MainForm())
        for (const TControl* c : main->ControlList()) {
            if (!c->Visible()) continue;
            if (c->Align() == alLeft) r.Left = std::max(r.Left, c->Left() + c->Width());
            if (c->Align() == alRight) r.Right = std::min(r.Right, c->Left());
            if (c->Align() == alTop) r.Top = std::max(r.Top, c->Top() + c->Height());
            if (c->Align() == alBottom) r.Bottom = std::min(r.Bottom, c->Top());
        }
    // Panels that leave no room for a window's caption leave the windows the whole work area.
    return r.Width() < 160 || r.Height() < 2 * kCaptionHeight ? work : r;
}

void WebUi::FillArea(TCustomForm* form, const TRect& area) {
    // The caption is drawn outside the form's height, so it is taken off here: an area 680 high
    // gives a form 657 high.
    const TRect to{area.Left, area.Top, area.Right, area.Bottom - kCaptionHeight};
    // Unchanged bounds are not set again, since this runs for forms that may already fill the
    // area.
    if (!Same(BoundsOf(form), to)) form->SetBounds(to.Left, to.Top, to.Width(), to.Height());
}

void WebUi::FitForms() {
    if (workWidth_ <= 0 || workHeight_ <= 0) return;
    const TRect area = WindowsArea();
    // A main form panel that is resized or hidden changes the area just as the browser window
    // does, and every window is then fitted anew.
    if (!Same(area, fittedArea_)) placed_.clear(), fittedArea_ = area;
    std::set<std::uint64_t> shown;
    for (TCustomForm* f : Screen->ZOrder()) {
        if (f == Application->MainForm()) continue;
        shown.insert(f->Id());
        // A form is fitted once per area; after that the program and the user may move it freely.
        if (placed_.count(f->Id())) continue;
        if (f->WindowState() == wsMaximized) {
            FillArea(f, area);
            continue;
        }
        // A form still where it was fitted starts again from its own bounds.
        TRect own = BoundsOf(f);
        // If the bounds still equal those given last time, nobody has moved the form and its own
        // bounds are used again; otherwise the present ones count as its own. A form of width 900
        // cut to 600 thus returns to 900 once the area is wide enough.
        if (auto it = fitted_.find(f->Id()); it != fitted_.end()) {
            if (Same(it->second.Given, own)) own = it->second.Own;
            fitted_.erase(it);
        }
        const bool sizeable = f->BorderStyle() == bsSizeable || f->BorderStyle() == bsSizeToolWin;
        int width = own.Width(), height = own.Height();
        // A sizeable one shrinks, but not so far as to cut off its controls: the page scrolls what is
        // still larger than the area.
        if (sizeable) {
            TPoint need;
            NeededSize(f, 0, 0, true, true, need);
            // Takes the area's width or the controls' need, whichever is larger, but never grows
            // the form. From 900 in an area of 600, a need of 700 gives 700 and a need of 500
            // gives 600; a form of 400 stays at 400.
            width = std::min(width, std::max(area.Width(), need.X));
            height = std::min(height, std::max(area.Height() - kCaptionHeight, need.Y));
        }
        // The inner max keeps the upper limit from falling below the lower one, which std::clamp
        // requires. A form wider than the area is set against its left edge.
        const int left = std::clamp(own.Left, area.Left, std::max(area.Left, area.Right - width));
        const int top = std::clamp(own.Top, area.Top, std::max(area.Top, area.Bottom - kCaptionHeight - height));
        const TRect given{left, top, left + width, top + height};
        if (!Same(given, own)) fitted_[f->Id()] = {own, given};
        if (!Same(given, BoundsOf(f))) f->SetBounds(left, top, width, height);
    }
    // Replacing the set drops forms that are no longer in the z-order, so one that is shown again
    // gets fitted again.
    placed_ = std::move(shown);
}

void WebUi::SetViewport(int width, int height, int workWidth, int workHeight) {
    // Every window is fitted again into the new work area.
    if (workWidth != workWidth_ || workHeight != workHeight_) placed_.clear();
    workWidth_ = workWidth, workHeight_ = workHeight;
    // The screen takes the work area's size, while the main form below gets the whole viewport.
    // The other windows move at the next PublishNow.
    Screen->SetSize(workWidth, workHeight);
    if (TCustomForm* main = Application->MainForm()) main->SetBounds(0, 0, width, height);
}

void WebUi::SetWindowState(TCustomForm* form, TWindowState state) {
    // Without this return, maximizing twice would store the maximized bounds as the ones to
    // restore.
    if (state == form->WindowState()) return;
    if (state == wsMaximized) {
        restoreBounds_[form->Id()] = {form->Left(), form->Top(), form->Left() + form->Width(),
                                      form->Top() + form->Height()};
        form->SetWindowState(wsMaximized);
        // Before the page has reported a viewport there is no work area, so the screen's size
        // stands in for it.
        FillArea(form, workWidth_ > 0 && workHeight_ > 0 ? WindowsArea() : TRect{0, 0, Screen->Width(), Screen->Height()});
    } else {
        form->SetWindowState(state);
        auto it = restoreBounds_.find(form->Id());
        // A form that was maximized by other means has no entry here and keeps its present bounds.
        if (it != restoreBounds_.end()) {
            // Copied because erasing the entry would leave a reference into it dangling.
            const TRect r = it->second;
            restoreBounds_.erase(it);
            form->SetBounds(r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top);
        }
    }
}

std::string WebUi::GridWindow(std::uint64_t gridId, int first, int count) {
    // This is a read and not an input, so a grid beneath a modal form is served too.
    auto* grid = dynamic_cast<TDBGridEh*>(ControlById(gridId, false));
    if (!grid) throw EWebInput("这个控件不是表格");
    // Rows count from 1, and one request covers 1 to 500 of them: a count of 0 becomes 1 and 2000
    // becomes 500.
    grid->SetPaintWindow(first < 1 ? 1 : first, count < 1 ? 1 : count > 500 ? 500 : count);
    std::string out;
    grid->WriteSnapshotGrid(out);
    return out;
}
