/*
 * Implements the standard controls: labels, buttons, edits, memos, check boxes, radio buttons,
 * combo boxes and the group box. Text is UTF-8, while selections and length limits count
 * characters, so the helpers at the top convert between characters and bytes. Most user edits run
 * on an EditModel, a copy of the text and selection, and the control takes the result back through
 * StoreText (edits and memos) or SetTextDirect (combo boxes). A memo mirrors its text in a line
 * list, and a combo box keeps its index, its selected text and its item list in step. While a
 * control is loading, change and click events are held back and the combo box puts off applying
 * its index.
 */
#include "vcl/StdCtrls.h"
#include "vcl/SnapshotText.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "base/StrUtils.h"

namespace {

// UTF-8 continuation bytes have 10 as their top two bits. In E4 B8 AD, one character, E4 masks to
// C0 and is counted, while B8 and AD mask to 80 and are not.
bool IsContinuation(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// Characters of a UTF-8 text; a stray continuation byte after a non-lead byte counts with it.
int CodePoints(const String& s) {
    int n = 0;
    for (char c : s)
        if (!IsContinuation(c)) ++n;
    return n;
}

// Byte offset of character index (clamped to the end).
std::size_t ByteOffset(const String& s, int index) {
    // In "a中b" the characters start at bytes 0, 1 and 4, so index 2 gives 4. A negative index
    // matches no character and gives the end as well.
    std::size_t i = 0;
    int n = 0;
    while (i < s.size()) {
        if (!IsContinuation(s[i])) {
            if (n == index) return i;
            ++n;
        }
        ++i;
    }
    return s.size();
}

String Head(const String& s, int count) {
    return s.substr(0, ByteOffset(s, count));
}

// A range that runs past the end comes back shorter instead of failing, because both offsets are
// clamped. The callers that look for a line break near the caret rely on this.
String Slice(const String& s, int start, int length) {
    std::size_t b = ByteOffset(s, start);
    return s.substr(b, ByteOffset(s, start + length) - b);
}

String Spliced(const String& s, int start, int length, const String& insert) {
    std::size_t b = ByteOffset(s, start);
    std::size_t e = ByteOffset(s, start + length);
    return s.substr(0, b) + insert + s.substr(e);
}

// What a single-line control keeps of pasted text: everything before the first line break.
String FirstLine(const String& s) {
    return s.substr(0, s.find_first_of("\r\n"));
}

// Typed or pasted text split into what it asks: runs of text and backspaces. Control characters the
// control does not take are dropped.
struct TypedPiece {
    bool backspace = false;
    String text;
};
std::vector<TypedPiece> SplitTyped(const String& text, bool multiLine, bool takesTab) {
    std::vector<TypedPiece> out;
    // Text joins the current run until a backspace ends it: "ab", a backspace and "c" give three
    // pieces. The order has to stay, because a backspace removes what the piece before it typed.
    auto append = [&](const String& t) {
        if (out.empty() || out.back().backspace) out.push_back({});
        out.back().text += t;
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == 8) {
            out.push_back({true, {}});
        } else if (c == '\r') {
            // CR, LF and CR LF all become one CR LF, the only break that EditModel looks for. The
            // LF of a pair is skipped below, or the pair would count as two breaks. A single-line
            // control drops the break and joins the text on both sides.
            if (multiLine) append("\r\n");
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else if (c == '\n') {
            if (multiLine) append("\r\n");
        } else if (c == '\t') {
            if (takesTab) append("\t");
        } else if (c >= 0x20 && c != 0x7F) {
            // Bytes from 0x80 up pass here one at a time; the run puts a multi-byte character
            // together again.
            append(String(1, text[i]));
        }
    }
    return out;
}

// The editing state of a text with a selection, and the user's edits on it.
struct EditModel {
    // Callers fill the model from the control, run one edit and copy the result back only when it
    // returns true. Positions are in characters, and selStart + selLength must lie within the
    // text.
    String text;
    int selStart = 0;
    int selLength = 0;
    // Shift with a caret key moves the selection's active end (the caret); the other end stays.
    bool caretAtStart = false;

    // Replaces the selection with insert cut to maxLength; false when nothing would change.
    bool Replace(String insert, int maxLength) {
        if (maxLength > 0) {
            // The selection's characters count as room, since they are about to go: with 10
            // characters, 3 of them selected and a limit of 8, room is 8 - (10 - 3) = 1. A text
            // already over its limit gets 0, not a negative count.
            int room = std::max(0, maxLength - (CodePoints(text) - selLength));
            // Tells typed text that was cut to nothing from a deletion, whose insert is empty from
            // the start. A deletion must still go ahead in a full text, while refused typing
            // leaves the selection as it was.
            bool wanted = !insert.empty();
            insert = Head(insert, room);
            if (wanted && insert.empty()) return false;  // full: the typed text is refused
        }
        if (insert.empty() && selLength == 0) return false;
        text = Spliced(text, selStart, selLength, insert);
        selStart += CodePoints(insert);
        selLength = 0;
        return true;
    }
    // With nothing selected, the character before the caret is selected first and then removed
    // like any selection. In "a\r\nb" with the caret at 3, the two characters before it are a line
    // break, so both go and the caret lands at 1. The limit is passed as 0, which means none.
    bool Backspace() {
        if (selLength == 0) {
            if (selStart == 0) return false;
            // A line break goes as one.
            int n = selStart >= 2 && Slice(text, selStart - 2, 2) == "\r\n" ? 2 : 1;
            selStart -= n;
            selLength = n;
        }
        return Replace({}, 0);
    }
    // The mirror of Backspace: the selection it makes begins at the caret, so selStart does not
    // move.
    bool DeleteForward() {
        if (selLength == 0) {
            int len = CodePoints(text);
            if (selStart >= len) return false;
            selLength = selStart + 2 <= len && Slice(text, selStart, 2) == "\r\n" ? 2 : 1;
        }
        return Replace({}, 0);
    }
    // The first character of the line that holds position at, and the place of its line break (or
    // the text's end).
    int LineStart(int at) const {
        // Position 0 is tested first because b - 1 would wrap around there. In "ab\r\ncd" at
        // position 5, the search finds the break at byte 2, and the line starts at character 4,
        // just behind it.
        const std::size_t b = ByteOffset(text, at);
        const std::size_t lf = b == 0 ? String::npos : text.rfind("\r\n", b - 1);
        return lf == String::npos || lf + 2 > b ? 0 : CodePoints(text.substr(0, lf + 2));
    }
    int LineEnd(int at) const {
        // The search works in bytes, so the part before the break is counted again to return a
        // character position.
        const std::size_t cr = text.find("\r\n", ByteOffset(text, at));
        return cr == String::npos ? CodePoints(text) : CodePoints(text.substr(0, cr));
    }
    // Caret keys; with Shift the selection grows or shrinks at its end.
    bool MoveCaret(Word key, TShiftState shift) {
        int len = CodePoints(text);
        int end = selStart + selLength;
        // The caret is the end of the selection that moves and the anchor is the other one. With
        // nothing selected both equal selStart.
        const int caret = caretAtStart && selLength ? selStart : end;
        const int anchor = caretAtStart && selLength ? end : selStart;
        int target;
        switch (key) {
            case VK_LEFT:
                // Without Shift, an arrow key first collapses a selection to the edge it points
                // to, and moves by a character only when there is none. Steps past either end of
                // the text are caught by the clamp below.
                target = (shift & ssShift) ? caret - 1 : (selLength ? selStart : selStart - 1);
                break;
            case VK_RIGHT:
                target = (shift & ssShift) ? caret + 1 : (selLength ? end : end + 1);
                break;
            // The caret's line (a memo's line breaks bound it); with Ctrl the whole text.
            case VK_HOME:
                target = (shift & ssCtrl) ? 0 : LineStart(caret);
                break;
            case VK_END:
                target = (shift & ssCtrl) ? len : LineEnd(caret);
                break;
            default:
                return false;
        }
        target = std::clamp(target, 0, len);
        if (shift & ssShift) {
            // The selection may turn over its anchor. From caret 2, Shift+Right twice selects 2 to
            // 4; Shift+Left three times then shrinks it to nothing and goes on to select 1 to 2,
            // with caretAtStart now set so that the next step moves the left end.
            selStart = std::min(anchor, target);
            selLength = std::abs(target - anchor);
            caretAtStart = target < anchor;
        } else {
            selStart = target;
            selLength = 0;
            caretAtStart = false;
        }
        return true;
    }
};

bool IsCtrlKey(Word key, TShiftState shift, char letter) {
    // Virtual key codes of letters equal their upper-case ASCII codes, so letter must be upper
    // case. Alt is ruled out because AltGr arrives as Ctrl+Alt on many keyboard layouts and types
    // a character.
    return key == static_cast<Word>(letter) && (shift & ssCtrl) && !(shift & ssAlt);
}

String StripAccel(const String& s) {
    String out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '&') {
            // A doubled mark stands for one visible &, and a single one is dropped: "&Save &&
            // close" becomes "Save & close". A lone & at the end disappears too.
            if (i + 1 < s.size() && s[i + 1] == '&') out += '&', ++i;
            continue;
        }
        out += s[i];
    }
    return out;
}

}  // namespace

// ---- TCustomLabel ------------------------------------------------------------------------------------

TCustomLabel::TCustomLabel(TComponent* owner) : TGraphicControl(owner) {
    SetBounds(0, 0, 65, 17);
}

void TCustomLabel::SetAutoSize(bool v) {
    autoSize_ = v;
    AdjustBounds();
}

void TCustomLabel::SetFocusControl(TWinControl* c) {
    if (focusControl_) focusControl_->RemoveFreeNotification(this);
    focusControl_ = c;
    // The label only points at the control. Registering here brings opRemove to Notification
    // below, which clears the pointer before it can dangle.
    if (c) c->FreeNotification(this);
}

void TCustomLabel::Notification(TComponent* component, TOperation operation) {
    TGraphicControl::Notification(component, operation);
    if (operation == TOperation::opRemove && component == focusControl_) focusControl_ = nullptr;
}

void TCustomLabel::SetText(const String& v) {
    if (v == Text()) return;
    TGraphicControl::SetText(v);
    AdjustBounds();
}

namespace {

// The lines a text takes when it wraps at width: line breaks, and a character that would pass the
// right edge starts a new line.
int WrappedLines(const TFont& font, const String& text, int width) {
    int lines = 1, used = 0;
    std::size_t i = 0;
    char32_t cp = 0;
    while (i < text.size()) {
        std::size_t start = i;
        if (!DecodeUtf8(text, i, cp)) break;
        // CR takes no width and starts no line, so CR LF counts once, through its LF.
        if (cp == '\r') continue;
        if (cp == '\n') {
            ++lines;
            used = 0;
            continue;
        }
        const int w = TextWidth(font, text.substr(start, i - start));
        // The used > 0 test keeps a character wider than the whole line from adding an empty line
        // before it. With width 30 and characters 12 wide, two fit on a line (24) and a third
        // would reach 36, so five characters take three lines.
        if (used > 0 && used + w > width) {
            ++lines;
            used = 0;
        }
        used += w;
    }
    return lines;
}

}  // namespace

void TCustomLabel::AdjustBounds() {
    // Resources carry the designed size, which the screens position by.
    if (!autoSize_ || IsLoading()) return;
    // The text is measured as it is shown, so accelerator marks add no width.
    String shown = showAccelChar_ ? StripAccel(Text()) : Text();
    int h = TextHeight(*Font());
    // A wrapping label keeps its width and grows to its lines.
    if (wordWrap_) {
        SetBounds(Left(), Top(), Width(), h * WrappedLines(*Font(), shown, Width()));
        return;
    }
    int w = TextWidth(*Font(), shown);
    // Right-justified text keeps its right edge: a label at 100 that is 50 wide and shrinks to 30
    // moves to 120, and both end at 150.
    int left = alignment_ == taRightJustify ? Left() + Width() - w : Left();
    SetBounds(left, Top(), w, h);
}

void TCustomLabel::DescribeSnapshot(SnapshotMembers& out) const {
    out.Set("displayText", showAccelChar_ ? StripAccel(Text()) : Text());
}

// ---- Buttons -----------------------------------------------------------------------------------------

TButtonControl::TButtonControl(TComponent* owner) : TWinControl(owner) {
    SetTabStop(true);
}

TButton::TButton(TComponent* owner) : TButtonControl(owner) {
    SetBounds(0, 0, 75, 25);
}

// The form gets the modal result before the inherited Click runs, so a handler called from there
// can still replace it.
void TButton::Click() {
    if (TCustomForm* f = ParentForm()) f->SetModalResult(modalResult_);
    TButtonControl::Click();
}

// Decides whether this button answers a key offered to the whole form. Enter goes to the focused
// button; the default button takes it only when the form's active control is not a TButton, so
// that two buttons never claim the same Enter. Escape goes to a cancel button wherever the focus
// is. Returning false leaves the key to others.
bool TButton::DialogKey(Word key, TShiftState shift) {
    if (shift != 0 || !CanFocus()) return false;
    bool take = false;
    if (key == VK_RETURN) {
        if (Focused()) {
            take = true;
        } else if (default_) {
            TCustomForm* f = ParentForm();
            take = !(f && dynamic_cast<TButton*>(f->ActiveControl()));
        }
    } else if (key == VK_ESCAPE) {
        take = cancel_;
    }
    if (!take) return false;
    Click();
    return true;
}

void TButton::KeyPress(Char& key) {
    TButtonControl::KeyPress(key);
    // The inherited call runs first and may change key; a space that it zeroes does not click the
    // button. Clearing key here marks the space as used.
    if (key == ' ') {
        key = 0;
        Click();
    }
}

bool TFileButton::ChooseFile(const String& name, std::int64_t size, const std::string& bytes) {
    if (size > maxBytes_) {
        // Rounds up, so that a file just over the limit does not show the same size as the limit:
        // with a limit of 1024000 bytes (1000 KB), a file of 1024001 bytes shows as 1001 KB.
        auto kb = [](std::int64_t n) { return std::to_string((n + 1023) / 1024) + " KB"; };
        throw Exception("文件“" + name + "”有" + kb(size) + "，超过了" + kb(maxBytes_) + "的上限");
    }
    if (onChoose_) onChoose_(this, name, bytes);
    return true;
}

void TFileButton::DescribeSnapshot(SnapshotMembers& out) const {
    out.Set("accept", accept_);
    out.Set("maxBytes", maxBytes_);
}

// ---- TCustomEdit -------------------------------------------------------------------------------------

TCustomEdit::TCustomEdit(TComponent* owner) : TWinControl(owner) {
    SetBounds(0, 0, 121, 21);
    SetTabStop(true);
    SetColor(clWindow);
    SetCursor(crIBeam);
}

void TCustomEdit::SetSelStart(int v) {
    // Setting the start drops the selection, so code that wants a range sets the start first and
    // the length second. The length is clamped to what is left behind the start.
    selStart_ = std::clamp(v, 0, CodePoints(Text()));
    selLength_ = 0;
    caretAtStart_ = false;
}

void TCustomEdit::SetSelLength(int v) {
    selLength_ = std::clamp(v, 0, CodePoints(Text()) - selStart_);
}

String TCustomEdit::SelText() const {
    return Slice(Text(), selStart_, selLength_);
}

void TCustomEdit::SetSelText(const String& v) {
    // A change made by code, not by the user: maxLength_ and readOnly_ do not apply, and modified_
    // stays as it was.
    EditModel m{Text(), selStart_, selLength_};
    if (!m.Replace(v, 0)) return;
    StoreText(m.text, m.selStart, 0);
}

void TCustomEdit::SelectAll() {
    selStart_ = 0;
    selLength_ = CodePoints(Text());
    caretAtStart_ = false;
}

void TCustomEdit::ClearSelection() {
    EditModel m{Text(), selStart_, selLength_};
    if (m.Replace({}, 0)) StoreText(m.text, m.selStart, 0);
}

void TCustomEdit::CopyToClipboard() const {
    // Masked text must not leave the control through the clipboard. An empty selection returns
    // early too, which keeps what the clipboard already holds.
    if (!passwordChar_.empty() || selLength_ == 0) return;
    Clipboard()->SetAsText(SelText());
}

void TCustomEdit::SetText(const String& v) {
    if (v == Text()) return;
    StoreText(v, 0, 0);
}

// Stores text and selection together. The comparison has to come before the text is set, and the
// selection and typing_ are brought up to date before TextStored and Change, so that code run from
// those two sees a consistent control. When the text is the same, only the selection moves and no
// event follows.
void TCustomEdit::StoreText(const String& v, int selStart, int selLength) {
    bool changed = v != Text();
    TWinControl::SetText(v);
    const int points = CodePoints(v);
    selStart_ = std::clamp(selStart, 0, points);
    selLength_ = std::clamp(selLength, 0, points - selStart_);
    // Remembers the text's length and the caret, each in both bytes and characters, so that
    // TypeAtCaret can go on without counting the whole text again.
    typing_ = {v.size(), points, selStart_, ByteOffset(v, selStart_)};
    if (!changed) return;
    TextStored();
    if (!IsLoading()) Change();
}

void TCustomEdit::Change() {
    if (onChange_) onChange_(this);
}

// Typing at the caret with nothing selected: the text grows in place.
bool TCustomEdit::TypeAtCaret(const String& text) {
    String insert = text;
    int points = CodePoints(insert);
    if (maxLength_ > 0) {
        // Nothing is selected on this path, so no characters are freed and the remembered count
        // alone gives the room.
        const int room = std::max(0, maxLength_ - typing_.points);
        if (points > room) {
            insert = Head(insert, room);
            points = room;
            if (insert.empty()) return false;  // full: the typed text is refused
        }
    }
    if (insert.empty()) return false;
    modified_ = true;
    InsertIntoText(typing_.caretByte, insert);
    selStart_ += points;
    // Moves the remembered numbers along instead of recounting. Typing 中 at the end of "ab" takes
    // bytes from 2 to 5, characters from 2 to 3 and the caret byte from 2 to 5. All of this must
    // be done before Change, whose handler may edit the text again.
    typing_ = {typing_.bytes + insert.size(), typing_.points + points, selStart_,
               typing_.caretByte + insert.size()};
    TextStored();
    if (!IsLoading()) Change();
    return true;
}

bool TCustomEdit::UserReplace(const String& text) {
    if (readOnly_) return false;
    // The short path holds only while the caret and the text's size are as typing_ remembers them.
    // After SetSelStart or a caret key has moved the caret, the check fails and the edit goes
    // through StoreText, which renews typing_.
    if (selLength_ == 0 && typing_.caretPoints == selStart_ && typing_.bytes == Text().size())
        return TypeAtCaret(text);
    EditModel m{Text(), selStart_, selLength_};
    if (!m.Replace(text, maxLength_)) return false;
    modified_ = true;
    StoreText(m.text, m.selStart, 0);
    return true;
}

bool TCustomEdit::InsertText(const String& text) {
    if (readOnly_) return false;
    bool any = false;
    for (const TypedPiece& p : SplitTyped(text, MultiLine(), TakesTab())) {
        if (p.backspace) {
            EditModel m{Text(), selStart_, selLength_};
            if (!m.Backspace()) continue;
            modified_ = true;
            StoreText(m.text, m.selStart, 0);
            any = true;
        } else {
            // UserReplace stands on the left of || so that it runs for each run of text; the other
            // way round, the first success would skip the rest.
            any = UserReplace(p.text) || any;
        }
    }
    return any;
}

bool TCustomEdit::PasteFromClipboard() {
    if (readOnly_) return false;
    String text = Clipboard()->AsText();
    if (!MultiLine()) text = FirstLine(text);
    return UserReplace(text);
}

bool TCustomEdit::CutToClipboard() {
    // Refuses before touching the clipboard, so a read-only or masked edit leaves the clipboard as
    // it is.
    if (readOnly_ || !passwordChar_.empty() || selLength_ == 0) return false;
    Clipboard()->SetAsText(SelText());
    return UserReplace({});
}

void TCustomEdit::KeyDown(Word& key, TShiftState shift) {
    TWinControl::KeyDown(key, shift);
    if (key == 0) return;
    EditModel m{Text(), selStart_, selLength_, caretAtStart_};
    // Shift+Delete means cut and is tested before the plain Delete. A key that belongs to the edit
    // is zeroed at the end even when the edit refuses the change, as in a read-only one; a key
    // that no branch knows returns with its value intact for others to handle.
    if (key == VK_DELETE && (shift & ssShift)) {
        CutToClipboard();
    } else if (key == VK_DELETE && !(shift & ssCtrl)) {
        if (!readOnly_ && m.DeleteForward()) {
            modified_ = true;
            StoreText(m.text, m.selStart, 0);
        }
    } else if (key == VK_INSERT && (shift & ssCtrl)) {
        CopyToClipboard();
    } else if (key == VK_INSERT && (shift & ssShift)) {
        PasteFromClipboard();
    } else if (IsCtrlKey(key, shift, 'C')) {
        CopyToClipboard();
    } else if (IsCtrlKey(key, shift, 'V')) {
        PasteFromClipboard();
    } else if (IsCtrlKey(key, shift, 'X')) {
        CutToClipboard();
    } else if (IsCtrlKey(key, shift, 'A')) {
        SelectAll();
    } else if (m.MoveCaret(key, shift)) {
        selStart_ = m.selStart;
        selLength_ = m.selLength;
        caretAtStart_ = m.caretAtStart;
    } else {
        return;
    }
    key = 0;
}

void TCustomEdit::DoEnter() {
    // Tabbing into a single-line edit selects its text, so that typing replaces it.
    if (autoSelect_ && !MultiLine()) SelectAll();
    TWinControl::DoEnter();
}

void TCustomEdit::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    // A click puts the caret at the end instead of selecting everything (there is no caret by pixel).
    if (button == TMouseButton::mbLeft) SetSelStart(CodePoints(Text()));
    TWinControl::MouseDown(button, shift, x, y);
}

void TCustomEdit::DescribeSnapshot(SnapshotMembers& out) const {
    out.Set("selStart", selStart_);
    out.Set("selLength", selLength_);
    out.Set("modified", modified_);
    // A password edit shows its mask, never its text.
    if (!passwordChar_.empty()) {
        String masked;
        // One mask character for each character of text, not for each byte. SnapshotMembers lets
        // the last value of a key win, so the mask replaces a value already written under these
        // two names.
        for (int i = CodePoints(Text()); i > 0; --i) masked += passwordChar_;
        out.Set("text", masked);
        out.Set("caption", masked);
    }
}

// ---- TCustomMemo -------------------------------------------------------------------------------------

TCustomMemo::TCustomMemo(TComponent* owner) : TCustomEdit(owner), lines_(std::make_unique<TStringList>()) {
    SetBounds(0, 0, 185, 89);
    SetAutoSelect(false);
    lines_->OnChange = TNotifyEvent::Of<&TCustomMemo::LinesChanged>(this);
}

TCustomMemo::~TCustomMemo() {
    // The handler points at this memo. It is removed before the members go, so that the list
    // cannot call into a memo that is being destroyed.
    lines_->OnChange = nullptr;
}

// Carries a change of the list into the text. StoreText ends in TextStored, which would write the
// list again; syncing_ makes it return at once, and Change still runs. The flag is reset when an
// exception passes too, or text and list would stop following each other from then on.
void TCustomMemo::LinesChanged(TObject*) {
    if (syncing_) return;
    syncing_ = true;
    try {
        StoreText(lines_->Text(), SelStart(), SelLength());
    } catch (...) {
        syncing_ = false;
        throw;
    }
    syncing_ = false;
}

// The other direction: text that was typed or set is copied to the list, whose OnChange lands in
// LinesChanged and stops at the flag. StoreText and TypeAtCaret call this before Change, so a
// change handler reads lines that match the text.
void TCustomMemo::TextStored() {
    if (syncing_) return;
    syncing_ = true;
    try {
        lines_->SetText(Text());
    } catch (...) {
        syncing_ = false;
        throw;
    }
    syncing_ = false;
}

unsigned TCustomMemo::DlgCode() const {
    unsigned code = TCustomEdit::DlgCode();
    if (wantReturns_) code |= dlgcWantAllKeys;
    if (wantTabs_) code |= dlgcWantTab;
    return code;
}

void TCustomMemo::KeyDown(Word& key, TShiftState shift) {
    TCustomEdit::KeyDown(key, shift);
    // Wanting returns makes the routing hand every key here; Tab still moves on unless wanted.
    if (key == VK_TAB && !wantTabs_ && !(shift & (ssCtrl | ssAlt))) {
        key = 0;
        if (TCustomForm* f = ParentForm()) f->SelectNext(this, !(shift & ssShift), true);
    }
}

void TCustomMemo::KeyPress(Char& key) {
    TCustomEdit::KeyPress(key);
    // Drops the character that goes with an unwanted Enter or Tab key, so that it does not end up
    // in the text.
    if ((key == '\r' && !wantReturns_) || (key == '\t' && !wantTabs_)) key = 0;
}

void TCustomMemo::DescribeSnapshot(SnapshotMembers& out) const {
    TCustomEdit::DescribeSnapshot(out);
    out.Set("lineCount", lines_->Count());
}

// ---- Check boxes and radio buttons -------------------------------------------------------------------

TCustomCheckBox::TCustomCheckBox(TComponent* owner) : TButtonControl(owner) {
    SetBounds(0, 0, 97, 17);
}

void TCustomCheckBox::SetState(TCheckBoxState v) {
    if (v == state_) return;
    state_ = v;
    // Calls the inherited Click, because this class's own Click would move the state on again.
    // Code that sets a new state therefore also raises the click, except while loading.
    if (!IsLoading()) TButtonControl::Click();
}

void TCustomCheckBox::Click() {
    switch (state_) {
        case cbUnchecked:
            SetState(cbChecked);
            break;
        case cbChecked:
            // A click goes from unchecked to checked, then through grayed if that is allowed, and
            // back to unchecked. The click event itself comes from SetState.
            SetState(allowGrayed_ ? cbGrayed : cbUnchecked);
            break;
        case cbGrayed:
            SetState(cbUnchecked);
            break;
    }
}

void TCustomCheckBox::KeyPress(Char& key) {
    TButtonControl::KeyPress(key);
    if (key == ' ') {
        key = 0;
        Click();
    }
}

bool TCustomCheckBox::SetCheckedByUser(bool checked) {
    SetState(checked ? cbChecked : cbUnchecked);
    return true;
}

void TCustomCheckBox::ActionChanged(TCustomAction* action) {
    TButtonControl::ActionChanged(action);
    // Following the action is no click: the action would run again.
    state_ = action->Checked() ? cbChecked : cbUnchecked;
}

TRadioButton::TRadioButton(TComponent* owner) : TButtonControl(owner) {
    SetBounds(0, 0, 113, 17);
    SetTabStop(false);
}

void TRadioButton::SetChecked(bool v) {
    if (v == checked_) return;
    checked_ = v;
    // The tab stop follows the check, so Tab stops at the checked button of a group rather than at
    // each one.
    SetTabStop(v);
    if (!v) return;
    // The others are turned off before the click is raised, so a handler finds one button checked
    // among the siblings.
    TurnSiblingsOff();
    if (!IsLoading()) TButtonControl::Click();
}

void TRadioButton::TurnSiblingsOff() {
    if (!Parent()) return;
    for (TControl* c : Parent()->ControlList())
        if (auto* r = dynamic_cast<TRadioButton*>(c); r && r != this) r->SetChecked(false);
}

void TRadioButton::Click() {
    if (!checked_) SetChecked(true);
}

void TRadioButton::KeyPress(Char& key) {
    TButtonControl::KeyPress(key);
    if (key == ' ') {
        key = 0;
        Click();
    }
}

bool TRadioButton::SetCheckedByUser(bool checked) {
    // The user cannot uncheck a radio button directly; that happens by checking another one in the
    // group.
    if (!checked) return false;
    Click();
    return true;
}

void TRadioButton::ActionChanged(TCustomAction* action) {
    TButtonControl::ActionChanged(action);
    // Writes checked_ directly instead of going through SetChecked, which would raise a click. The
    // tab stop and the siblings therefore have to be handled here as well.
    if (action->Checked() == checked_) return;
    checked_ = action->Checked();
    SetTabStop(checked_);
    if (checked_) TurnSiblingsOff();
}

// ---- TCustomComboBox ---------------------------------------------------------------------------------

TCustomComboBox::TCustomComboBox(TComponent* owner)
    : TWinControl(owner), items_(std::make_unique<TStringList>()) {
    SetBounds(0, 0, 145, 21);
    SetTabStop(true);
    SetColor(clWindow);
    items_->OnChange = TNotifyEvent::Of<&TCustomComboBox::ItemsChanged>(this);
}

TCustomComboBox::~TCustomComboBox() {
    items_->OnChange = nullptr;
}

void TCustomComboBox::SetStyle(TComboBoxStyle v) {
    if (v == style_) return;
    style_ = v;
    if (style_ == csSimple) droppedDown_ = false;
    // A list style can only show an item's text, so the index is applied again and text typed
    // under the former style is replaced.
    if (IsListStyle() && !IsLoading()) SetItemIndex(itemIndex_);
}

void TCustomComboBox::SetItemIndex(int v) {
    // Resources set the index before the items: it is applied once they are loaded.
    if (IsLoading()) {
        itemIndex_ = v < -1 ? -1 : v;
        return;
    }
    if (v < -1 || v >= items_->Count()) v = -1;
    itemIndex_ = v;
    // Keeps a copy of the item's text, which FollowSelection uses to find the item again after the
    // list has changed. An index out of range became -1 above and leaves both this copy and the
    // shown text empty.
    selectedText_ = v >= 0 ? (*items_)[v] : String();
    ShowSelectedText();
}

void TCustomComboBox::ShowSelectedText() {
    SetTextDirect(selectedText_);
    selStart_ = 0;
    selLength_ = CodePoints(Text());
}

void TCustomComboBox::Loaded() {
    TWinControl::Loaded();
    // The loaded index points into the sorted list, as the designer stored it.
    if (sorted_) KeepSorted();
    // With no index, an editable style keeps the text it was loaded with. A list style goes
    // through SetItemIndex even then, which clears text that belongs to no item.
    if (itemIndex_ >= 0 || IsListStyle()) SetItemIndex(itemIndex_);
}

void TCustomComboBox::SetText(const String& v) {
    if (IsLoading() || !IsListStyle()) {
        SetTextDirect(v);
        selStart_ = std::min(selStart_, CodePoints(v));
        selLength_ = 0;
        return;
    }
    int found = -1;
    // In a list style, setting the text means choosing the first item that matches it; when none
    // does, the selection and the shown text are cleared.
    for (int i = 0; i < items_->Count() && found < 0; ++i)
        if (SameText((*items_)[i], v)) found = i;
    SetItemIndex(found);
}

void TCustomComboBox::SetTextDirect(const String& v) {
    TWinControl::SetText(v);
}

void TCustomComboBox::Clear() {
    items_->Clear();
    SetItemIndex(-1);
    SetTextDirect({});
    selStart_ = selLength_ = 0;
}

void TCustomComboBox::ItemsChanged(TObject*) {
    if (IsLoading()) return;
    if (sorted_) KeepSorted();
    FollowSelection(items_->InsertedIndex());
}

void TCustomComboBox::FollowSelection(int inserted) {
    if (itemIndex_ < 0) return;
    if (sorted_ && inserted >= 0 && inserted == items_->Count() - 1) {
        // One item appended to a sorted list goes after its equals once the list sorts itself: the
        // selected item moves down by one when the new one sorts before it, else it stays. The list
        // is not read, so a long fill costs one sort instead of a merge per item.
        if (!items_->ComesBefore(items_->InsertedItem(), selectedText_)) return;
        // With "c" selected at 1 in a, c, adding "b" gives a, b, c and the index becomes 2; adding
        // "d" returns above and leaves it at 1.
        ++itemIndex_;
        if (IsListStyle()) ShowSelectedText();
        return;
    }
    // The selection stays with its item when the items around it change.
    int index = -1;
    // The old place is tried first. Among items with equal text, a search from the top could
    // otherwise jump to an earlier one although the selection had not moved.
    if (itemIndex_ < items_->Count() && (*items_)[itemIndex_] == selectedText_) {
        index = itemIndex_;
    } else {
        for (int i = 0; i < items_->Count() && index < 0; ++i)
            if ((*items_)[i] == selectedText_) index = i;
    }
    if (index == itemIndex_) return;
    // When the item is gone, a list style clears its text along with the index. An editable style
    // loses only the index, and the text in its edit part stays as the user left it.
    if (IsListStyle()) {
        SetItemIndex(index);
    } else {
        itemIndex_ = index;
        if (index < 0) selectedText_.clear();
    }
}

// The list sorts itself when it is next read: items added one by one in a row then cost one sort and
// merge instead of a move of the items behind each of them.
void TCustomComboBox::KeepSorted() {
    items_->SortLater();
}

void TCustomComboBox::SetSorted(bool v) {
    if (v == sorted_) return;
    sorted_ = v;
    if (v && !IsLoading()) {
        KeepSorted();
        // Passing -1 says that nothing was inserted, so the item is looked up by its text in the
        // sorted order. Turning sorting off leaves the order as it is.
        FollowSelection(-1);
    }
}

void TCustomComboBox::SetDroppedDown(bool v) {
    if (style_ == csSimple || v == droppedDown_) return;
    if (v) {
        // The handler runs before the list counts as open, so it can fill the items first. On
        // closing, the flag is cleared before the handler runs, and CloseUp finds the list already
        // closed.
        DropDown();
        droppedDown_ = true;
    } else {
        droppedDown_ = false;
        CloseUp();
    }
}

int TCustomComboBox::ItemTextWidth(int index) const {
    if (index < 0 || index >= items_->Count()) return 0;
    return TextWidth(*Font(), (*items_)[index]);
}

void TCustomComboBox::SetSelStart(int v) {
    selStart_ = std::clamp(v, 0, CodePoints(Text()));
    selLength_ = 0;
}

void TCustomComboBox::SetSelLength(int v) {
    selLength_ = std::clamp(v, 0, CodePoints(Text()) - selStart_);
}

String TCustomComboBox::SelText() const {
    return Slice(Text(), selStart_, selLength_);
}

void TCustomComboBox::SetSelText(const String& v) {
    if (IsListStyle()) return;
    EditModel m{Text(), selStart_, selLength_};
    if (!m.Replace(v, 0)) return;
    SetTextDirect(m.text);
    selStart_ = m.selStart;
    selLength_ = 0;
}

void TCustomComboBox::SelectAll() {
    selStart_ = 0;
    selLength_ = CodePoints(Text());
}

void TCustomComboBox::Change() {
    if (onChange_) onChange_(this);
}

void TCustomComboBox::Select() {
    // A select handler takes the place of the change event, so one choice raises one of the two,
    // not both.
    if (onSelect_)
        onSelect_(this);
    else
        Change();
}

void TCustomComboBox::DropDown() {
    if (onDropDown_) onDropDown_(this);
}

void TCustomComboBox::CloseUp() {
    if (onCloseUp_) onCloseUp_(this);
}

void TCustomComboBox::Click() {
    // A press on the control only opens the list: the click step belongs to a choice.
    if (mouseClick_) {
        mouseClick_ = false;
        return;
    }
    TWinControl::Click();
}

unsigned TCustomComboBox::DlgCode() const {
    // An open list asks for all keys so that Enter, Escape and Tab come to KeyDown, which closes
    // the list, instead of being used by the form.
    return dlgcWantArrows | dlgcWantChars | (droppedDown_ ? dlgcWantAllKeys : 0u);
}

void TCustomComboBox::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    TWinControl::MouseDown(button, shift, x, y);
    // The second press of a double click is left out, or it would toggle the list once more.
    if (button != TMouseButton::mbLeft || (shift & ssDouble)) return;
    mouseClick_ = true;
    constexpr int kButtonWidth = 17;
    if (!DropDownOnPress()) return;
    // A list style opens from a press anywhere on it. The csDropDown style opens only from the
    // button at the right edge, which in a box 145 wide begins at x = 128; a press further left
    // belongs to the text.
    if (IsListStyle() || (style_ == csDropDown && x >= Width() - kButtonWidth)) SetDroppedDown(!droppedDown_);
}

void TCustomComboBox::MoveSelection(int index) {
    if (items_->Count() == 0) return;
    // Steps past either end stop there. With nothing selected, Down asks for 0 and Up for -2, and
    // both give the first item.
    index = std::clamp(index, 0, items_->Count() - 1);
    if (index == itemIndex_) return;
    SetItemIndex(index);
    // Click swallows one call while this flag is set, and a press may have left it set. It is
    // cleared so that the choice raises its click, after the new index is in place.
    mouseClick_ = false;
    Click();
    Select();
}

bool TCustomComboBox::ChooseItem(int index) {
    if (index < 0 || index >= items_->Count()) return false;
    // The text is compared as well, because in an editable style the user may have typed over the
    // chosen item without changing the index. Choosing that item again then restores its text and
    // raises the events.
    if (index != itemIndex_ || Text() != (*items_)[index]) {
        SetItemIndex(index);
        mouseClick_ = false;
        Click();
        Select();
    }
    if (droppedDown_) SetDroppedDown(false);
    return true;
}

bool TCustomComboBox::UserReplace(const String& text) {
    if (editReadOnly_) return false;
    EditModel m{Text(), selStart_, selLength_};
    if (!m.Replace(text, maxLength_)) return false;
    SetTextDirect(m.text);
    selStart_ = m.selStart;
    selLength_ = 0;
    Change();
    return true;
}

bool TCustomComboBox::InsertText(const String& text) {
    auto pieces = SplitTyped(text, false, false);
    if (pieces.empty()) return false;
    if (autoDropDown_ && !droppedDown_) SetDroppedDown(true);
    if (IsListStyle()) {
        // The next item (after the selected one, wrapping) that starts with the typed character.
        const String& typed = pieces.back().text;
        // The last piece is empty when the input ended with a backspace, which has no meaning for
        // a list choice.
        if (typed.empty() || items_->Count() == 0) return false;
        String first = Head(typed, 1);
        int n = items_->Count();
        for (int k = 1; k <= n; ++k) {
            // Adding n keeps the sum from going negative. With 4 items and item 3 selected, k = 1
            // gives 8 % 4 = 0, the first item; with nothing selected (-1) it gives 4 % 4 = 0 too.
            // The last step, k = n, comes back to the selected item, which then counts as found
            // but raises no event.
            int i = (itemIndex_ + k + n) % n;
            if (StartsText(first, (*items_)[i])) {
                MoveSelection(i);
                return true;
            }
        }
        return false;
    }
    bool any = false;
    for (const TypedPiece& p : pieces) {
        if (p.backspace) {
            EditModel m{Text(), selStart_, selLength_};
            // A refused backspace is passed over, and the pieces behind it are still tried.
            if (editReadOnly_ || !m.Backspace()) continue;
            SetTextDirect(m.text);
            selStart_ = m.selStart;
            selLength_ = 0;
            Change();
            any = true;
        } else {
            any = UserReplace(p.text) || any;
        }
    }
    return any;
}

bool TCustomComboBox::PasteFromClipboard() {
    if (IsListStyle()) return false;
    return UserReplace(FirstLine(Clipboard()->AsText()));
}

bool TCustomComboBox::CutToClipboard() {
    if (IsListStyle() || editReadOnly_ || selLength_ == 0) return false;
    Clipboard()->SetAsText(SelText());
    return UserReplace({});
}

void TCustomComboBox::KeyDown(Word& key, TShiftState shift) {
    TWinControl::KeyDown(key, shift);
    if (key == 0) return;
    bool alt = shift & ssAlt;
    // The order of the branches matters: arrows with Alt open or close the list and must be caught
    // before the plain arrows, which move the selection. Enter and Escape are taken only while the
    // list is open; otherwise they leave with key intact, so the form can still use them.
    if ((key == VK_F4 && !alt) || ((key == VK_DOWN || key == VK_UP) && alt)) {
        SetDroppedDown(!droppedDown_);
    } else if ((key == VK_RETURN || key == VK_ESCAPE) && droppedDown_) {
        SetDroppedDown(false);
    } else if (key == VK_TAB && droppedDown_) {
        // The open list wants every key; Tab closes it and still moves on.
        SetDroppedDown(false);
        if (TCustomForm* f = ParentForm()) f->SelectNext(this, !(shift & ssShift), true);
    } else if (key == VK_DOWN || key == VK_UP) {
        MoveSelection(itemIndex_ + (key == VK_DOWN ? 1 : -1));
    } else if (IsListStyle() && (key == VK_HOME || key == VK_END || key == VK_PRIOR || key == VK_NEXT)) {
        // A page is one item less than the list shows, so one item stays in view: with 8 shown, it
        // moves by 7. The minimum of 1 keeps the keys working for a list that shows a single item.
        // MoveSelection clamps a step that is too long.
        int page = std::max(1, dropDownCount_ - 1);
        int to = key == VK_HOME  ? 0
                 : key == VK_END ? items_->Count() - 1
                                 : itemIndex_ + (key == VK_NEXT ? page : -page);
        MoveSelection(to);
    } else if (IsListStyle()) {
        // The branches below edit text or move a caret, which a list style does not have. Its
        // other keys stay unused, and key keeps its value.
        return;
    } else if (key == VK_DELETE && !(shift & (ssShift | ssCtrl))) {
        EditModel m{Text(), selStart_, selLength_};
        if (!editReadOnly_ && m.DeleteForward()) {
            SetTextDirect(m.text);
            selStart_ = m.selStart;
            selLength_ = 0;
            Change();
        }
    } else if (IsCtrlKey(key, shift, 'C') || (key == VK_INSERT && (shift & ssCtrl))) {
        if (selLength_ > 0) Clipboard()->SetAsText(SelText());
    } else if (IsCtrlKey(key, shift, 'V') || (key == VK_INSERT && (shift & ssShift))) {
        PasteFromClipboard();
    } else if (IsCtrlKey(key, shift, 'X') || (key == VK_DELETE && (shift & ssShift))) {
        CutToClipboard();
    } else {
        EditModel m{Text(), selStart_, selLength_};
        if (!m.MoveCaret(key, shift)) return;
        selStart_ = m.selStart;
        selLength_ = m.selLength;
    }
    key = 0;
}

void TCustomComboBox::DescribeSnapshot(SnapshotMembers& out) const {
    out.Set("droppedDown", droppedDown_);
    out.Set("selStart", selStart_);
    out.Set("selLength", selLength_);
    // A width of 0 or less means that the list is as wide as the control.
    int listWidth = dropDownWidth_ > 0 ? dropDownWidth_ : Width();
    out.Set("listWidth", listWidth);
}

// ---- TCustomGroupBox ---------------------------------------------------------------------------------

TCustomGroupBox::TCustomGroupBox(TComponent* owner) : TCustomControl(owner) {
    SetBounds(0, 0, 185, 105);
}
