/*
 * Fills the module's NewBrowser slot with a function that builds TFrmDwjzgsSet.
 */
#include "browser/BrowserScreens.h"

#include "browser/kxDwjzgsSet.h"
#include "host/kxDwjzgssz.h"

void RegisterBrowserScreens() {
    ModuleScreens().NewBrowser = [](TComponent* owner) -> TCustomForm* {
        return NewComponent<TFrmDwjzgsSet>(owner);
    };
}
