#pragma once
// The logged-in operator's identity and rights, as the screens read them to decide what they offer.
#include "vcl/Controls.h"

// Rights mask for the form with this window handle: 1 edit, 2 delete, 4 verify; 0 without a session.
int GetFormGrantFunc(HWND form);
// The operator's user ID; 0 without a session.
int CurrentUserID();
