#pragma once
// The host application's own work: its database and business service, the operator's session, the
// shared display block, the settings file and the module it loads. The UI loop and the front end sit
// on top of it (kxhost).
#include <cstdint>
#include <memory>
#include <optional>

#include "base/Text.h"
#include "base/Variant.h"
#include "service/BusinessService.h"
#include "service/DemoData.h"
#include "vcl/Forms.h"

class TFrame;

// The module's exports as the host calls them.
struct TModuleEntries {
    using ParamThunk = bool (*)(void*, WideString&);
    TFrame* (*ShowDwjzgs)(TWinControl* parent, int reserved, ParamThunk code, void* object) = nullptr;
    TFrame* (*ShowTDDwjzgs)(TWinControl* parent, int reserved, ParamThunk code, void* object) = nullptr;
    TCustomForm* (*ShowBrowser)(const WideString* text, int kind, int* out) = nullptr;
    bool (*Dbsx)(int selector, Variant id, int, int) = nullptr;
    int (*Startup)(HWND hostApplication, String* error) = nullptr;
};

// The host's colours in the shared display block, at their byte offsets.
struct THostColours {
    std::int32_t Row = 0x00FFFFFF;           // 256
    std::int32_t AlternateRow = 0x00F7F3EE;  // 260
    std::int32_t Selection = 0x00F0D8B8;     // 268
    std::int32_t PendingText = 0x000000C0;   // 308
};

class THostShell {
  public:
    THostShell();
    ~THostShell();
    THostShell(const THostShell&) = delete;
    THostShell& operator=(const THostShell&) = delete;

    // Opens (creating on first run) the database of a service in this process. Exception when it cannot.
    void OpenDatabase(const String& path);
    // Works with this service instead (a remote one).
    void UseService(std::unique_ptr<ServiceApi> service);
    ServiceApi& Service();
    // The service in this process; nothing when the shell works with a remote one.
    BusinessService* LocalService() { return local_; }
    // In process only: a remote service's server seeds its own demo data. baseYear as SeedDemoData's.
    DemoData SeedDemo(const String& operatorPassword, int baseYear = 0);

    // Registers the operator's session for business calls, rights, dictionaries and account sets.
    // False, and nothing registered, when the code and password do not match.
    bool LogIn(const String& code, const String& password);
    // Registers a session that the service has already authenticated (the web front end's log-in).
    void UseSession(const ServiceSession& session);
    void LogOut();
    const std::optional<ServiceSession>& Session() const { return session_; }

    // The parameter document of the module's lists: the operator's graded-fund account sets (ztbh) and
    // the current year (bdate, edate). Nothing when no one is logged in or the operator has no such
    // account set, so that the lists keep the rows they show.
    std::optional<String> ListParams() const;
    // The lists' parameter callback on ListParams; object is the THostShell. False, xml untouched, when
    // there are no parameters to give.
    static bool SupplyListParams(void* object, WideString& xml);

    // The settings file (the framework's IniFilename): created when missing with AccountDateStep in
    // SysInfo and the section LastSelect; answers AccountDateStep.
    int PrepareSettings();

    // Creates (or opens) the block named after the application's handle and writes the colours.
    // EOSError-like Exception with the system's error when it cannot.
    void CreateDisplayBlock(const THostColours& colours = {});
    bool DisplayBlockCreated() const { return blockFd_ >= 0; }

    // dlopen, then the module's start-up; on failure the module is unloaded again and error tells why.
    bool LoadModule(const String& path, String& error);
    bool ModuleLoaded() const { return module_ != nullptr; }
    const TModuleEntries& Module() const { return entries_; }
    void UnloadModule();

    // The function whose rights a form of the module carries.
    static constexpr const char* kModuleFunction = "单位净值公式设置";

  private:
    struct Registrations;
    std::unique_ptr<ServiceApi> service_;
    BusinessService* local_ = nullptr;
    std::optional<ServiceSession> session_;
    std::unique_ptr<Registrations> registered_;
    int blockFd_ = -1;
    String blockName_;
    void* module_ = nullptr;
    TModuleEntries entries_;
};
