/*
 * Holds the business service, keeps one operator logged in to it, and loads the module that works
 * on that operator's behalf. A service has to be set first, through OpenDatabase or UseService;
 * LogIn or UseSession then publishes the session through global provider pointers, and LogOut
 * withdraws them. LoadModule resolves the module's entry points and starts it. The colours go out
 * separately, through a named shared memory block that lasts until the shell is destroyed.
 */
#include "shell/HostShell.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/DateTime.h"
#include "base/Exceptions.h"
#include "base/Numbers.h"
#include "kx/BusinessCall.h"
#include "kx/DateTexts.h"
#include "kx/HostData.h"
#include "kx/HostSession.h"
#include "kx/KxIni.h"
#include "shell/AdminForms.h"

namespace {

// Must reach past the last value CreateDisplayBlock writes: offset 308 plus 4 bytes ends at 312.
constexpr std::size_t kBlockSize = 352;

// Forwards business calls to the service under a fixed session. It copies the session but only
// refers to the service, which must therefore outlive it.
class TServiceProvider : public IBusinessProvider {
  public:
    TServiceProvider(ServiceApi& s, const ServiceSession& session) : service_(s), session_(session) {}
    int CallText(const AnsiString& method, const AnsiString& params, Variant& result,
                 WideString& error) override {
        return Answer(service_.CallText(session_, method, params), result, error);
    }
    int CallWide(const WideString& method, const WideString& params, Variant& result,
                 WideString& error) override {
        return Answer(service_.CallWide(session_, method, params), result, error);
    }

  private:
    // Result and error are overwritten whatever the status, so a caller never sees leftovers of an
    // earlier call. The error text changes from UTF-8 to UTF-16 here.
    static int Answer(ServiceAnswer a, Variant& result, WideString& error) {
        result = std::move(a.Result);
        error = Utf8ToUtf16(a.Error);
        return a.Status;
    }
    ServiceApi& service_;
    ServiceSession session_;
};

// One object behind two interfaces, so both answer for the same operator. Dictionary and GetBooks
// turn exceptions into false plus a text; the other methods let them through to the caller.
class TShellSession : public IHostSession, public IHostData {
  public:
    TShellSession(ServiceApi& s, const ServiceSession& session) : service_(s), session_(session) {}
    // The window handle is ignored: every form gets the rights of the one module function.
    int FormGrant(HWND) override { return service_.FunctionRights(session_, THostShell::kModuleFunction); }
    int UserID() override { return static_cast<int>(session_.OperatorId); }
    bool Dictionary(const String& name, std::vector<Entry>& entries, String& error) override {
        entries.clear();
        try {
            for (DictionaryEntry& e : service_.Dictionary(session_, name))
                entries.push_back({std::move(e.Key), std::move(e.Label)});
            return true;
        } catch (const std::exception& e) {
            error = e.what();
            return false;
        }
    }
    TDateTime DatabaseDate() override { return service_.DatabaseDate(); }
    bool ShowHistory(int kind, std::int64_t id) override {
        ShowHistoryForm(service_, session_, kind, id);
        return true;
    }
    bool GetBooks(const String& bookType, int, std::vector<TBookInfo>& books, String& error) override {
        books.clear();
        try {
            for (const AccountSetInfo& a : service_.AccountSets(session_, bookType))
                books.push_back({std::to_string(a.Code), a.Name, a.Rights});
            return true;
        } catch (const std::exception& e) {
            books.clear();
            error = e.what();
            return false;
        }
    }

  private:
    ServiceApi& service_;
    ServiceSession session_;
};

// Takes the code as an argument because clean-up before the call, such as close, may change errno.
[[noreturn]] void RaiseSystemError(const String& what, int code) {
    throw Exception(what + ": 系统错误，代码: " + std::to_string(code) + "。\n" + std::strerror(code));
}

}  // namespace

// Ties the global pointers to the lifetime of the objects they point to. The destructor body runs
// before the members are destroyed, so the pointers are null by the time provider and session go.
struct THostShell::Registrations {
    TServiceProvider provider;
    TShellSession session;
    Registrations(ServiceApi& s, const ServiceSession& ss) : provider(s, ss), session(s, ss) {
        SetBusinessProvider(&provider);
        SetHostSession(&session);
        SetHostData(&session);
    }
    ~Registrations() {
        SetHostData(nullptr);
        SetHostSession(nullptr);
        SetBusinessProvider(nullptr);
    }
};

THostShell::THostShell() = default;

// The module goes first, while the session and its providers still exist for any code that runs as
// it unloads. The log-out needs service_, which is destroyed only after this body.
THostShell::~THostShell() {
    UnloadModule();
    LogOut();
    if (blockFd_ >= 0) {
        close(blockFd_);
        shm_unlink(blockName_.c_str());
    }
}

// local_ is a second, non-owning pointer to the service held in service_. It is set last because
// UseService clears it. If Open throws, the current service and log-in stay as they were.
void THostShell::OpenDatabase(const String& path) {
    std::unique_ptr<BusinessService> local = BusinessService::Open(path);
    BusinessService* raw = local.get();
    UseService(std::move(local));
    local_ = raw;
}

// The log-out must come before the replacement: it calls the old service, and the registrations
// hold a reference to it.
void THostShell::UseService(std::unique_ptr<ServiceApi> service) {
    LogOut();
    local_ = nullptr;
    service_ = std::move(service);
}

ServiceApi& THostShell::Service() {
    if (!service_) throw Exception("数据库尚未打开");
    return *service_;
}

// local_ is set only by OpenDatabase, so a service given through UseService is refused here.
DemoData THostShell::SeedDemo(const String& operatorPassword, int baseYear) {
    if (!local_) throw Exception("远程业务服务的演示数据由服务器生成（kxservice --demo）");
    return SeedDemoData(*local_, operatorPassword, baseYear);
}

// The old session ends only once the new log-in has succeeded, so a wrong password leaves the
// current operator logged in.
bool THostShell::LogIn(const String& code, const String& password) {
    std::optional<ServiceSession> s = Service().Login(code, password);
    if (!s) return false;
    LogOut();
    session_ = std::move(s);
    registered_ = std::make_unique<Registrations>(*service_, *session_);
    return true;
}

// Takes over an existing session without asking for a password. A service must already be set,
// since the registrations refer to it.
void THostShell::UseSession(const ServiceSession& session) {
    LogOut();
    session_ = session;
    registered_ = std::make_unique<Registrations>(*service_, *session_);
}

// Withdraws the providers before ending the session, so nothing can call through them with an
// ended one. With no session it does nothing more, so repeated calls are harmless.
void THostShell::LogOut() {
    registered_.reset();
    if (session_ && service_) {
        try {
            service_->Logout(*session_);
        } catch (const std::exception&) {
            // An unreachable server ends the token at its own expiry.
        }
    }
    session_.reset();
}

// Builds the parameters from the operator's account sets and the current calendar year: codes 1
// and 2 give ztbh="1,2", with dates from 1 January to 31 December. Without a session or any
// account set there is no value.
std::optional<String> THostShell::ListParams() const {
    if (!session_ || !service_) return std::nullopt;
    String codes;
    for (const AccountSetInfo& a : service_->AccountSets(*session_, "分级基金"))
        codes += (codes.empty() ? "" : ",") + IntToStr(a.Code);
    if (codes.empty()) return std::nullopt;
    int year, month, day;
    DecodeDate(Date(), year, month, day);
    return "<param ztbh=\"" + codes + "\" bdate=\"" + kxDateToStr(EncodeDate(year, 1, 1)) + "\" edate=\"" +
           kxDateToStr(EncodeDate(year, 12, 31)) + "\"/>";
}

// The object pointer must be a THostShell. xml is left untouched when false is returned.
bool THostShell::SupplyListParams(void* object, WideString& xml) {
    std::optional<String> params = static_cast<const THostShell*>(object)->ListParams();
    if (!params) return false;
    xml = Utf8ToUtf16(*params);
    return true;
}

// Writes only what is missing, so an existing step survives; with neither entry present, both are
// written as 0 and 0 is returned.
int THostShell::PrepareSettings() {
    TkxIniFile ini(IniFilename(), true);
    if (!ini.ValueExists("SysInfo", "AccountDateStep") && !ini.WriteInteger("SysInfo", "AccountDateStep", 0))
        throw Exception("无法写入设置文件 " + ini.FileName());
    if (!ini.SectionExists("LastSelect") && !ini.WriteInteger("LastSelect", "iCount", 0))
        throw Exception("无法写入设置文件 " + ini.FileName());
    return ini.ReadInteger("SysInfo", "AccountDateStep", 0);
}

// Works once: after a success, later calls return at once and their colours are not written. The
// members are set only at the end, so a failed call can be tried again.
void THostShell::CreateDisplayBlock(const THostColours& colours) {
    if (blockFd_ >= 0) return;
    String name = "/GlobalMemoryVariantOf" + std::to_string(Application->Handle());
    int fd = shm_open(name.c_str(), O_RDWR | O_CREAT, 0600);
    if (fd < 0) RaiseSystemError("共享显示块 " + name, errno);
    // A new shared memory object has length zero. Sizing it first lets a reader map the whole
    // block, and bytes never written read as zero.
    if (ftruncate(fd, kBlockSize) != 0) {
        int code = errno;
        close(fd);
        RaiseSystemError("共享显示块 " + name, code);
    }
    // Each value takes 4 bytes in native byte order at a fixed offset; the bytes between them,
    // such as 264 to 267, are not written.
    const std::pair<off_t, std::int32_t> values[] = {{256, colours.Row},
                                                     {260, colours.AlternateRow},
                                                     {268, colours.Selection},
                                                     {308, colours.PendingText}};
    for (auto [offset, value] : values) {
        if (pwrite(fd, &value, sizeof value, offset) != sizeof value) {
            int code = errno;
            close(fd);
            RaiseSystemError("共享显示块 " + name, code);
        }
    }
    blockFd_ = fd;
    blockName_ = name;
}

// The previous module is unloaded even if the new one then fails, so after false no module is
// loaded.
bool THostShell::LoadModule(const String& path, String& error) {
    UnloadModule();
    // RTLD_NOW makes an unresolved function fail here rather than at its first call; RTLD_LOCAL
    // keeps the module's symbols out of libraries loaded later.
    void* lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
        const char* why = dlerror();
        error = why ? why : "无法载入模块";
        return false;
    }
    TModuleEntries e;
    e.ShowDwjzgs = reinterpret_cast<decltype(e.ShowDwjzgs)>(dlsym(lib, "SHOW_DWJZGS"));
    e.ShowTDDwjzgs = reinterpret_cast<decltype(e.ShowTDDwjzgs)>(dlsym(lib, "SHOW_TDDWJZGS"));
    e.ShowBrowser = reinterpret_cast<decltype(e.ShowBrowser)>(dlsym(lib, "Show_DWJZGSSZ"));
    e.Dbsx = reinterpret_cast<decltype(e.Dbsx)>(dlsym(lib, "dbsx"));
    e.Startup = reinterpret_cast<decltype(e.Startup)>(dlsym(lib, "KxModuleStartup"));
    // All five entries must be there before Startup runs, so an incomplete module is closed
    // without having been started.
    if (!e.ShowDwjzgs || !e.ShowTDDwjzgs || !e.ShowBrowser || !e.Dbsx || !e.Startup) {
        dlclose(lib);
        error = "模块缺少入口函数: " + path;
        return false;
    }
    String why;
    // Zero means success; any other value unloads the module again.
    if (e.Startup(Application->Handle(), &why) != 0) {
        dlclose(lib);
        error = why.empty() ? String("模块启动失败") : why;
        return false;
    }
    module_ = lib;
    entries_ = e;
    return true;
}

void THostShell::UnloadModule() {
    if (!module_) return;
    dlclose(module_);
    module_ = nullptr;
    // The entry pointers lead into the library just closed, so they must not outlive it.
    entries_ = {};
}
