#include "host/kxDwjzgssz.h"

#include "host/kxPubUtils.h"

TModuleScreens& ModuleScreens() {
    static TModuleScreens screens;
    return screens;
}

TModuleFrame* ShowListFrame(TListKind kind, TWinControl* parent, TParamCallback callback) {
    const auto& make =
        kind == TListKind::Dwjzgs ? ModuleScreens().NewDwjzgsList : ModuleScreens().NewTDDwjzgsList;
    TModuleFrame* frame = make ? make(parent) : NewComponent<TModuleFrame>(parent);
    // Frames keep their resource's name; cleared, any number of them can share one owner.
    frame->SetName(String());
    frame->SetParamCallback(std::move(callback));
    frame->SetParent(parent);
    frame->SetAlign(alClient);
    return frame;
}

TCustomForm* ShowSettingsBrowser(int* out) {
    if (out) *out = 0;
    const auto& make = ModuleScreens().NewBrowser;
    return make ? make(Application) : NewComponent<TForm>(Application);
}

bool OpenForVerify(int selector, const Variant& id) {
    const std::function<bool(const Variant&)>* open = nullptr;
    if (selector == 1) open = &ModuleScreens().VerifyDwjzgssz;
    if (selector == 2) open = &ModuleScreens().VerifyTDDwjzgssz;
    return open && *open && (*open)(id);
}

bool ModuleStartup(HWND hostApplication, String* error) {
    try {
        MapSharedDisplayBlock(hostApplication);
        return true;
    } catch (const EOSError& e) {
        if (error) *error = e.Message();
        return false;
    }
}

void ModuleShutdown() {
    UnmapSharedDisplayBlock();
}
