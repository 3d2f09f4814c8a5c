// The module library's exported entry points. The host loads the library, calls KxModuleStartup, and
// unloads the library again when start-up fails.
#include "browser/BrowserScreens.h"
#include "formula/FormulaScreens.h"
#include "host/kxDwjzgssz.h"
#include "tdformula/TDFormulaScreens.h"

#define KX_EXPORT extern "C" __attribute__((visibility("default")))

KX_EXPORT TFrame* SHOW_DWJZGS(TWinControl* parent, int /*reserved*/, TParamCallback::Thunk code,
                              void* object) {
    return ShowListFrame(TListKind::Dwjzgs, parent, TParamCallback::FromRaw(code, object));
}

KX_EXPORT TFrame* SHOW_TDDWJZGS(TWinControl* parent, int /*reserved*/, TParamCallback::Thunk code,
                                void* object) {
    return ShowListFrame(TListKind::TDDwjzgs, parent, TParamCallback::FromRaw(code, object));
}

KX_EXPORT TCustomForm* Show_DWJZGSSZ(const WideString* /*text*/, int /*kind*/, int* out) {
    return ShowSettingsBrowser(out);
}

KX_EXPORT bool dbsx(int selector, Variant id, int /*unused1*/, int /*unused2*/) {
    return OpenForVerify(selector, id);
}

// A library constructor cannot fail a load on this platform, so start-up is an entry of its own: 0 on
// success, otherwise the module is not usable and *error holds the system's error.
KX_EXPORT int KxModuleStartup(HWND hostApplication, String* error) {
    if (!ModuleStartup(hostApplication, error)) return -1;
    RegisterFormulaScreens();
    RegisterTDFormulaScreens();
    RegisterBrowserScreens();
    return 0;
}

__attribute__((destructor)) static void ModuleUnload() {
    ModuleShutdown();
}
