/*
 * Forwards message boxes and the wait window to the global Application, which must exist before
 * these calls.
 */
#include "kx/MsgBox.h"

#include "vcl/Forms.h"

int kxMsgBox(const String& text, const String& title, int flags) {
    return Application->MessageBox(text, title, flags);
}

void ShowWaitForm(const String& text) {
    Application->ShowWait(text);
}

void CloseWaitForm() {
    Application->CloseWait();
}
