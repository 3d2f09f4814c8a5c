#pragma once
// The host's message box and wait window, through the Application's modal host.
#include "base/Text.h"

// Answers IDOK (1) when the user confirmed.
int kxMsgBox(const String& text, const String& title, int flags);
void ShowWaitForm(const String& text);
void CloseWaitForm();
