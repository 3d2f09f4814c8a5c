#pragma once
// The module's entry points as plain functions (the library's exports call them): placing a list frame
// in a host container, creating the settings browser, opening a record for verification, and start-up.
#include <functional>

#include "base/Method.h"
#include "base/Variant.h"
#include "vcl/Forms.h"

// The parameter callback: fills Xml with the parameter document; false when there is none to give.
using TParamCallback = TMethod<bool(WideString& Xml)>;

// The stand-in list frame placed until a list screen is registered: it only keeps the callback.
class TModuleFrame : public TFrame {
  public:
    using TFrame::TFrame;
    const TParamCallback& ParamCallback() const { return paramCallback_; }
    void SetParamCallback(TParamCallback cb) { paramCallback_ = std::move(cb); }
    // The parameter document, or false when there is no callback or it gives none.
    bool GetParams(WideString& xml) const { return paramCallback_ && paramCallback_(xml); }

  private:
    TParamCallback paramCallback_;
};

enum class TListKind { Dwjzgs, TDDwjzgs };

// How a list screen is made and handed its parameter callback.
struct TListScreen {
    std::function<TFrame*(TComponent* owner)> Create;
    std::function<void(TFrame* frame, TParamCallback callback)> SetCallback;
};

// How the screens are created; each screen registers itself when it exists. Until then the list
// exports place a TModuleFrame, the browser export gives a bare form, and dbsx opens nothing.
struct TModuleScreens {
    TListScreen DwjzgsList;
    TListScreen TDDwjzgsList;
    std::function<TCustomForm*(TComponent* owner)> NewBrowser;
    std::function<bool(const Variant& id)> VerifyDwjzgssz;
    std::function<bool(const Variant& id)> VerifyTDDwjzgssz;
};
TModuleScreens& ModuleScreens();

// SHOW_DWJZGS / SHOW_TDDWJZGS: the frame, owned by parent, nameless, with the callback, aligned to fill
// parent.
TFrame* ShowListFrame(TListKind kind, TWinControl* parent, TParamCallback callback);
// Show_DWJZGSSZ: stores 0 through out when it is not null; the browser is owned by the application.
TCustomForm* ShowSettingsBrowser(int* out);
// dbsx: selector 1 or 2 opens the record in verify mode; anything else answers false.
bool OpenForVerify(int selector, const Variant& id);

// Start-up: maps the shared display block of the host application. False with the system's error in
// *error when it cannot, and nothing of the module is set up.
bool ModuleStartup(HWND hostApplication, String* error);
void ModuleShutdown();
