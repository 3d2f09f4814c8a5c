/*
 * Serves the module's entry points from one process-wide registry of screen factories, with a
 * plain fallback where nothing is registered. A list frame is created with the host's container as
 * its owner, receives its callback, and is then parented and aligned. Start-up maps the shared
 * display block, and shut-down releases it.
 */
#include "host/kxDwjzgssz.h"

#include "host/kxPubUtils.h"

TModuleScreens& ModuleScreens() {
    static TModuleScreens screens;
    return screens;
}

TFrame* ShowListFrame(TListKind kind, TWinControl* parent, TParamCallback callback) {
    const TListScreen& screen =
        kind == TListKind::Dwjzgs ? ModuleScreens().DwjzgsList : ModuleScreens().TDDwjzgsList;
    TFrame* frame = nullptr;
    if (screen.Create && screen.SetCallback) {
        frame = screen.Create(parent);
        // Frames keep their resource's name; cleared, any number of them can share one owner.
        frame->SetName(String());
        screen.SetCallback(frame, std::move(callback));
    } else {
        TModuleFrame* standIn = NewComponent<TModuleFrame>(parent);
        standIn->SetParamCallback(std::move(callback));
        frame = standIn;
    }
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
    // An unregistered editor is an empty function, and calling that would throw, so it is tested
    // first.
    return open && *open && (*open)(id);
}

bool ModuleStartup(HWND hostApplication, String* error) {
    // Only system errors become false; other exceptions pass on to the caller.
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
