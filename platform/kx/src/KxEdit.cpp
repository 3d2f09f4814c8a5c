/*
 * An edit box that reads its text as a string, integer or float according to kind_. KeyPress
 * filters single characters only, so text such as 1-2 can still be typed; Value then gives Null
 * and IsValid false.
 */
#include "kx/KxEdit.h"

#include "base/Numbers.h"
#include "base/StrUtils.h"
#include "kx/ComboBoxValue.h"

TKxEdit::TKxEdit(TComponent* owner) : TCustomEdit(owner) {
    RegisterKxControlClasses();
}

Variant TKxEdit::Value() const {
    const String text = Trim(Text());
    if (text.empty()) return Variant::Null();
    if (kind_ == ekInteger) {
        std::int64_t v = 0;
        return TryStrToInt64(text, v) ? Variant(static_cast<long long>(v)) : Variant::Null();
    }
    if (kind_ == ekFloat) {
        double v = 0;
        return TryStrToFloat(text, v) ? Variant(v) : Variant::Null();
    }
    // The text goes back untrimmed; trimming only decides whether it counts as empty.
    return Variant(Text());
}

bool TKxEdit::IsValid() const {
    if (Trim(Text()).empty()) return allowEmpty_;
    return kind_ == ekString || !Value().IsNull();
}

void TKxEdit::KeyPress(Char& key) {
    TCustomEdit::KeyPress(key);
    // Control characters such as backspace (8) pass, as does a key the base class has already
    // cleared to 0.
    if (key == 0 || key < 32 || kind_ == ekString) return;
    bool digit = key >= '0' && key <= '9';
    bool accepted =
        digit || key == '-' || key == '+' || (kind_ == ekFloat && (key == '.' || key == 'e' || key == 'E'));
    if (!accepted) key = 0;
}
