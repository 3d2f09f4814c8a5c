#include "browser/BrowserScreens.h"

#include "host/kxDwjzgssz.h"

void RegisterBrowserScreens() {
    // Each screen of this folder sets its entry of ModuleScreens() here.
}
