/*
 * Turns mouse and key input into button clicks and shuts off user edits when direct input is off.
 * A click takes a press and a release, both on the button, and reaches ButtonClick just as the
 * click key does. Text set by code does not pass through the guarded insert, paste and cut
 * methods.
 */
#include "rx/ComboEdit.h"
#include "vcl/SnapshotText.h"

#include <nlohmann/json.hpp>

#include "rx/CurrencyEdit.h"

TComboEdit::TComboEdit(TComponent* owner)
    : TCustomEdit(owner), glyph_(std::make_unique<TPicture>()), clickKey_(ShortCut(VK_DOWN, ssAlt)) {
    RegisterRxClasses();
}

bool TComboEdit::OnButton(int x, int y) const {
    // The right and bottom edges are exclusive: with width 100 and a button of 21, x runs from 79
    // to 99.
    return x >= Width() - buttonWidth_ && x < Width() && y >= 0 && y < Height();
}

void TComboEdit::ButtonClick() {
    if (!Enabled()) return;
    if (onButtonClick_) onButtonClick_(this);
}

void TComboEdit::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    // Assigned on each press, so a press elsewhere or with another button clears an earlier one.
    buttonPressed_ = button == TMouseButton::mbLeft && OnButton(x, y);
    TCustomEdit::MouseDown(button, shift, x, y);
}

void TComboEdit::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
    const bool pressed = buttonPressed_;
    // Cleared before the base and the click handler run, so neither finds the press still pending.
    buttonPressed_ = false;
    TCustomEdit::MouseUp(button, shift, x, y);
    if (pressed && button == TMouseButton::mbLeft && OnButton(x, y)) ButtonClick();
}

void TComboEdit::KeyDown(Word& key, TShiftState shift) {
    // The key-down handlers see the click key first and may take it.
    if (clickKey_ != 0 && ShortCut(key, shift) == clickKey_) {
        // Calls TWinControl directly to skip the edit's own key handling. A handler that sets key
        // to 0 has taken the key, and no click follows.
        TWinControl::KeyDown(key, shift);
        if (key == 0) return;
        key = 0;
        ButtonClick();
        return;
    }
    TCustomEdit::KeyDown(key, shift);
}

bool TComboEdit::InsertText(const String& text) {
    return directInput_ && TCustomEdit::InsertText(text);
}

bool TComboEdit::PasteFromClipboard() {
    return directInput_ && TCustomEdit::PasteFromClipboard();
}

bool TComboEdit::CutToClipboard() {
    return directInput_ && TCustomEdit::CutToClipboard();
}

void TComboEdit::DescribeSnapshot(SnapshotMembers& out) const {
    TCustomEdit::DescribeSnapshot(out);
    out.Set("button",
            nlohmann::json{{"width", buttonWidth_}, {"hint", buttonHint_}, {"directInput", directInput_}});
}
