// The host library kxSkin: gives a dialog the host's look. It only sets colours.
#include "vcl/Forms.h"

#define KX_EXPORT extern "C" __attribute__((visibility("default")))

namespace {
constexpr TColor kDialogColour = 0x00F7F3EE;
constexpr TColor kDialogTextColour = 0x00333333;
}  // namespace

KX_EXPORT void SkinDialogForm(TCustomForm* form, int /*flag*/) {
    if (!form) return;
    form->SetColor(kDialogColour);
    form->Font()->SetColor(kDialogTextColour);
}
