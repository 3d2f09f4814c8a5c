// The module library's exported entry points. The host loads the library, calls KxModuleStartup, and
// unloads the library again when start-up fails.
#include <dlfcn.h>

#include "browser/BrowserScreens.h"
#include "formula/FormulaScreens.h"
#include "host/kxDwjzgssz.h"
#include "tdformula/TDFormulaScreens.h"

#define KX_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// A screen registers its classes with the platform's process-wide registry, which then holds code of
// this library (creators, type tests) until the process ends: once a screen was made, the library stays
// mapped.
void KeepLoaded() {
    static const bool kept = [] {
        Dl_info self{};
        return dladdr(reinterpret_cast<void*>(&KeepLoaded), &self) && self.dli_fname &&
               dlopen(self.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
    }();
    (void)kept;
}

}  // namespace

KX_EXPORT TFrame* SHOW_DWJZGS(TWinControl* parent, int /*reserved*/, TParamCallback::Thunk code,
                              void* object) {
    KeepLoaded();
    return ShowListFrame(TListKind::Dwjzgs, parent, TParamCallback::FromRaw(code, object));
}

KX_EXPORT TFrame* SHOW_TDDWJZGS(TWinControl* parent, int /*reserved*/, TParamCallback::Thunk code,
                                void* object) {
    KeepLoaded();
    return ShowListFrame(TListKind::TDDwjzgs, parent, TParamCallback::FromRaw(code, object));
}

KX_EXPORT TCustomForm* Show_DWJZGSSZ(const WideString* /*text*/, int /*kind*/, int* out) {
    KeepLoaded();
    return ShowSettingsBrowser(out);
}

KX_EXPORT bool dbsx(int selector, Variant id, int /*unused1*/, int /*unused2*/) {
    KeepLoaded();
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
