/*
 * Keeps a number and its text in step in both directions. SetValue checks the number and writes
 * the text; typed text arrives in TextStored, which parses and checks it into the value. Two flags
 * mark text written by the control itself, so that it is not parsed back, and a mere change of
 * look does not count as a change. Entering and leaving switch between the editing text and the
 * display text.
 */
#include "rx/CurrencyEdit.h"
#include "vcl/SnapshotText.h"

#include <cmath>
#include <mutex>

#include <nlohmann/json.hpp>

#include "base/Numbers.h"
#include "rx/ComboEdit.h"
#include "vcl/TypeInfo.h"

TCurrencyEdit::TCurrencyEdit(TComponent* owner) : TCustomEdit(owner) {
    RegisterRxClasses();
    Reformat(false);
}

double TCurrencyEdit::TextToValue(const String& text) {
    String plain;
    plain.reserve(text.size());
    for (char c : text)
        if (c != ',' && c != ' ') plain += c;
    double v = 0;
    // The whole text must parse, and an infinite or NaN result also counts as 0.
    if (plain.empty() || !TryStrToFloat(plain, v) || !std::isfinite(v)) return 0;
    return v;
}

// Rounds first and limits afterwards, so a limit is applied exactly as it was set. With a maximum
// of 10, 5000 becomes 10; the minimum is applied last and wins if the two conflict.
double TCurrencyEdit::Checked(double v) const {
    if (!std::isfinite(v)) v = 0;
    v = RoundTo(v, decimalPlaces_);
    if (hasMax_ && v > maxValue_) v = maxValue_;
    if (hasMin_ && v < minValue_) v = minValue_;
    return v;
}

void TCurrencyEdit::SetValue(double v) {
    // Stored before the text is built, because both text forms are made from value_.
    value_ = Checked(v);
    settingValue_ = true;
    // Clears the flag on the way out even if SetText throws; a flag left on would stop typed text
    // from reaching the value. Change is not held back here, unlike in Reformat.
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{settingValue_};
    SetText(Focused() && !formatOnEditing_ ? EditText() : DisplayText());
}

String TCurrencyEdit::DisplayText() const {
    return FormatFloat(displayFormat_, value_);
}

String TCurrencyEdit::EditText() const {
    String format = "0";
    // Two places give 0.##, so 1234.5 is edited as 1234.5, without grouping or padding zeros.
    if (decimalPlaces_ > 0) format += "." + String(static_cast<std::size_t>(decimalPlaces_), '#');
    return FormatFloat(format, value_);
}

void TCurrencyEdit::Reformat(bool editing) {
    reformatting_ = true;
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{reformatting_};
    SetText(editing && !formatOnEditing_ ? EditText() : DisplayText());
}

void TCurrencyEdit::SetDisplayFormat(const String& v) {
    displayFormat_ = v;
    // An empty edit is left empty rather than filled with a formatted 0.
    if (!Text().empty()) Reformat(Focused());
}

void TCurrencyEdit::SetDecimalPlaces(int v) {
    decimalPlaces_ = v < 0 ? 0 : v;
    // Rounds the stored value itself: 1.26 at one place becomes 1.3, and raising the places later
    // does not bring 1.26 back.
    value_ = Checked(value_);
    if (!Text().empty()) Reformat(Focused());
}

void TCurrencyEdit::SetFormatOnEditing(bool v) {
    formatOnEditing_ = v;
    if (Focused() && !Text().empty()) Reformat(true);
}

// Applies from the next check on; the present value and text are not touched here.
void TCurrencyEdit::SetMaxValue(double v) {
    maxValue_ = v;
    hasMax_ = true;
}

void TCurrencyEdit::SetMinValue(double v) {
    minValue_ = v;
    hasMin_ = true;
}

void TCurrencyEdit::TextStored() {
    // The text is the source of the value while the user edits; showing a value leaves it as it is.
    if (!settingValue_ && !reformatting_) value_ = Checked(TextToValue(Text()));
}

void TCurrencyEdit::Change() {
    if (!reformatting_) TCustomEdit::Change();
}

void TCurrencyEdit::KeyPress(Char& key) {
    // The base goes first, so a handler may change or drop the key before the filter sees it.
    TCustomEdit::KeyPress(key);
    // Control characters such as Backspace pass unfiltered.
    if (key == 0 || key < 32) return;
    bool accepted = (key >= '0' && key <= '9') || key == '-' || key == '+' || key == ',' ||
                    (key == '.' && decimalPlaces_ > 0);
    if (!accepted) key = 0;
}

void TCurrencyEdit::DoEnter() {
    if (!Text().empty()) Reformat(true);
    TCustomEdit::DoEnter();
}

void TCurrencyEdit::DoExit() {
    // An emptied edit stays empty (its value is 0); anything else shows the checked value.
    if (!Text().empty()) {
        // Checks again because a limit may have been set since the typing: with 50 typed and a
        // maximum of 10 set afterwards, the value becomes 10 here and a change is reported.
        // Reformat then shows it silently.
        double v = Checked(TextToValue(Text()));
        if (v != value_) {
            value_ = v;
            TCustomEdit::Change();
        }
        Reformat(false);
    }
    TCustomEdit::DoExit();
}

void TCurrencyEdit::DescribeSnapshot(SnapshotMembers& out) const {
    TCustomEdit::DescribeSnapshot(out);
    out.Set("value", value_);
    out.Set("alignment", alignment_ == taRightJustify ? "right" : alignment_ == taCenter ? "center" : "left");
}

void RegisterRxClasses() {
    static std::once_flag once;
    // Both constructors come through here, so the registration must run just once, also across
    // threads.
    std::call_once(once, [] {
        // Passed on by address, so it is static and outlives the lambda.
        static const std::vector<String> kAlignments = {"taLeftJustify", "taRightJustify", "taCenter"};
        RegisterClass<TCurrencyEdit>("TCurrencyEdit", "TCustomEdit")
            .Creatable()
            .Prop<&TCurrencyEdit::DisplayFormat, &TCurrencyEdit::SetDisplayFormat>("DisplayFormat")
            .Prop<&TCurrencyEdit::DecimalPlaces, &TCurrencyEdit::SetDecimalPlaces>("DecimalPlaces")
            .Prop<&TCurrencyEdit::FormatOnEditing, &TCurrencyEdit::SetFormatOnEditing>("FormatOnEditing")
            .Prop<&TCurrencyEdit::MaxValue, &TCurrencyEdit::SetMaxValue>("MaxValue")
            .Prop<&TCurrencyEdit::MinValue, &TCurrencyEdit::SetMinValue>("MinValue")
            .Prop<&TCurrencyEdit::Value, &TCurrencyEdit::SetValue>("Value")
            .Enum<&TCurrencyEdit::Alignment, &TCurrencyEdit::SetAlignment>("Alignment", &kAlignments);
        RegisterClass<TComboEdit>("TComboEdit", "TCustomEdit")
            .Creatable()
            .Prop<&TComboEdit::ButtonWidth, &TComboEdit::SetButtonWidth>("ButtonWidth")
            .Prop<&TComboEdit::ButtonHint, &TComboEdit::SetButtonHint>("ButtonHint")
            .Prop<&TComboEdit::DirectInput, &TComboEdit::SetDirectInput>("DirectInput")
            .Prop<&TComboEdit::ClickKey, &TComboEdit::SetClickKey>("ClickKey")
            .Object<&TComboEdit::Glyph>("Glyph", "TPicture")
            .Event<&TComboEdit::OnButtonClick, &TComboEdit::SetOnButtonClick>("OnButtonClick");
    });
}
