// kxhost: the host application. It prepares its settings file, opens (or creates) its database, creates
// the shared display block, loads the module, and serves its screens to a web browser, where operators
// log in; a database without operators first asks there for its administrator. --demo seeds a demo data
// set. With --headless it logs one operator in, places the module's lists once, reports what it did and
// exits.
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <random>

#include <unistd.h>

#include <nlohmann/json.hpp>

#include "base/Numbers.h"
#include "client/RemoteService.h"
#include "client/ServiceSettings.h"
#include "kx/ComboBook.h"
#include "kx/DateTexts.h"
#include "kx/KxIni.h"
#include "kx/LibProc.h"
#include "shell/AdminForms.h"
#include "shell/HostFiles.h"
#include "shell/HostShell.h"
#include "vcl/ActnList.h"
#include "vcl/ExtCtrls.h"
#include "vcl/Forms.h"
#include "vcl/Menus.h"
#include "vcl/Navigation.h"
#include "vcl/StdCtrls.h"
#include "web/WebShell.h"

namespace {

// Headless answers: messages are printed; questions are answered Cancel, so nothing is changed
// unasked; dialogs close at once.
class TConsoleHost : public IModalHost {
  public:
    void RunModal(TCustomForm& form) override {
        std::cout << "对话框 " << form.ClassName() << " 已取消（无界面）\n";
        form.SetModalResult(mrCancel);
        form.ModalDone();
    }
    int MessageBox(const String& text, const String& title, int flags) override {
        std::cout << "[" << title << "] " << text << "\n";
        return (flags & 0x0F) == 0 ? IDOK : IDCANCEL;
    }
    void ShowWait(const String& text) override { std::cout << text << "\n"; }
    void CloseWait() override {}
};

struct TArgs {
    String database, user = "maker", module, settings, libdir, address, data, restoreAdmin;
    int port = -1;
    bool demo = false, help = false, headless = false, handOff = false;
};

bool ParseArgs(int argc, char** argv, TArgs& a) {
    for (int i = 1; i < argc; ++i) {
        String arg = argv[i];
        auto value = [&](String& out) {
            if (i + 1 >= argc) return false;
            out = argv[++i];
            return true;
        };
        String port;
        if (arg == "--demo")
            a.demo = true;
        else if (arg == "--headless")
            a.headless = true;
        else if (arg == "--handoff")
            a.handOff = true;
        else if (arg == "--port") {
            if (!value(port) || !TryStrToInt(port, a.port) || a.port < 0 || a.port > 65535) {
                std::cerr << "kxhost: --port 需要 0 到 65535 的端口号\n";
                return false;
            }
        } else if (arg == "--help" || arg == "-h")
            a.help = true;
        else if (!(arg == "--db"              ? value(a.database)
                   : arg == "--user"          ? value(a.user)
                   : arg == "--module"        ? value(a.module)
                   : arg == "--settings"      ? value(a.settings)
                   : arg == "--libdir"        ? value(a.libdir)
                   : arg == "--address"       ? value(a.address)
                   : arg == "--restore-admin" ? value(a.restoreAdmin)
                   : arg == "--data"          ? value(a.data)
                                              : false)) {
            std::cerr << "kxhost: 无法识别的参数 " << arg << "\n";
            return false;
        }
    }
    return true;
}

// The demo operators' password when KXHOST_PASSWORD gives none: never built in, never stored; shown
// once to whoever seeded.
String RandomPassword() {
    static const char kChars[] = "abcdefghijkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    std::random_device rd;
    std::uniform_int_distribution<int> pick(0, static_cast<int>(sizeof kChars) - 2);
    String p;
    for (int i = 0; i < 14; ++i) p += kChars[pick(rd)];
    return p;
}

bool SupplyParams(void* object, WideString& xml) {
    xml = *static_cast<WideString*>(object);
    return true;
}

WebShell* g_web = nullptr;
void OnSignal(int) {
    if (g_web) g_web->Stop();
}

// A form holding one of the module's lists, placed through its export as a host container would.
void ShowModuleList(THostShell& shell, bool specific) {
    auto* form = Application->CreateForm<TForm>();
    form->SetText(specific ? "特定单位净值公式设置" : "单位净值公式设置");
    form->SetBounds(40, 40, 900, 560);
    // The list asks the shell for its parameters each time it loads.
    TFrame* frame = specific ? shell.Module().ShowTDDwjzgs(form, 0, &THostShell::SupplyListParams, &shell)
                             : shell.Module().ShowDwjzgs(form, 0, &THostShell::SupplyListParams, &shell);
    form->Show();
    // A placed list shows nothing until its host refreshes it.
    if (auto* refresh = frame ? dynamic_cast<TBasicAction*>(frame->FindComponent("acRefresh")) : nullptr)
        refresh->Execute();
}

// The module's settings browser: one per desktop, opened again when it was closed. Its navigation
// panel moves into the main window's navigation area on the left.
TCustomForm* OpenBrowser() {
    for (TCustomForm* f : Screen->FormList())
        if (AsNavigationForm(f)) return f;
    return nullptr;
}

void ShowBrowser(THostShell& shell, TPanel* navigation) {
    if (TCustomForm* open = OpenBrowser()) {
        open->Show();
        return;
    }
    int out = 0;
    TCustomForm* form = shell.Module().ShowBrowser(nullptr, 0, &out);
    if (!form) return;
    form->SetText("单位净值公式设置浏览");  // as the menu names it: the bare list is "单位净值公式设置"
    form->SetBounds(175, 80, 1044, 529);
    // The navigation area shows the browser's tree only while the browser is open (a closed browser is
    // hidden, and its tree would act on nothing the user can see). The main window is looked up, not
    // captured: it may go first when the desktop ends.
    auto showNavigation = [](bool on) {
        if (TComponent* main = Application->FindComponent("FrmMain"))
            if (auto* area = dynamic_cast<TPanel*>(main->FindComponent("PnlNavigation")))
                area->SetVisible(on);
    };
    form->SetOnShow(TNotifyEvent::From([showNavigation](TObject*) { showNavigation(true); }));
    form->SetOnHide(TNotifyEvent::From([showNavigation](TObject*) { showNavigation(false); }));
    form->Show();
    if (INavigationForm* nav = AsNavigationForm(form)) {
        if (TWinControl* panel = nav->GetNavigationPanel()) {
            panel->SetParent(navigation);
            panel->SetAlign(alClient);
            navigation->SetVisible(true);
            // Still the browser's: Tab goes round through the browser's controls and its tree.
            form->SetLentPart(panel);
        }
        nav->BuildNavigation();
    }
    // The browser starts on the account set chosen in the main window.
    if (TComponent* main = Application->FindComponent("FrmMain"))
        if (auto* picker = dynamic_cast<TkxComboBook*>(main->FindComponent("CbAccountSet"))) {
            int code = 0;
            if (TryStrToInt(picker->SelectedCode(), code)) form->Perform(kHostMsgAccountSet, kAccountSetChosen, code);
        }
}

// The host's settings page: the accounting date step of the settings file.
void ShowSettings() {
    // A closed form is hidden, not freed: opening the page again shows the same one.
    if (auto* open = dynamic_cast<TForm*>(Application->FindComponent("FrmHostSettings"))) {
        open->Show();
        return;
    }
    auto* form = Application->CreateForm<TForm>();
    form->SetName("FrmHostSettings");
    form->SetText("系统设置");
    form->SetBorderStyle(bsDialog);
    form->SetBounds(120, 120, 360, 150);
    auto* label = new TLabel(form);
    label->SetParent(form);
    label->SetBounds(16, 24, 120, 15);
    label->SetText("会计日期步长(天)");
    auto* edit = new TEdit(form);
    edit->SetName("EdtAccountDateStep");
    edit->SetParent(form);
    edit->SetBounds(150, 20, 80, 21);
    edit->SetText(IntToStr(TkxIniFile(IniFilename()).ReadInteger("SysInfo", "AccountDateStep", 0)));
    auto* ok = new TButton(form);
    ok->SetName("BtnSave");
    ok->SetParent(form);
    ok->SetBounds(150, 70, 80, 25);
    ok->SetText("保存");
    ok->SetOnClick(TNotifyEvent::From([form, edit](TObject*) {
        int step = 0;
        if (!TryStrToInt(edit->Text(), step)) {
            Application->MessageBox("请输入整数天数", "提示", 48);
            return;
        }
        if (!TkxIniFile(IniFilename(), true).WriteInteger("SysInfo", "AccountDateStep", step)) {
            Application->MessageBox("无法写入设置文件 " + IniFilename(), "提示", 16);
            return;
        }
        form->Close();
    }));
    form->Show();
}

TMenuItem* AddItem(TComponent* owner, TMenuItem* parent, const char* name, const String& caption,
                   std::function<void()> onClick = {}) {
    auto* item = new TMenuItem(owner);
    item->SetName(name);
    item->SetCaption(caption);
    if (onClick) item->SetOnClick(TNotifyEvent::From([onClick](TObject*) { onClick(); }));
    parent->Add(item);
    return item;
}

// The main window of a logged-in operator, with the host's menu.
void ShowMainWindow(THostShell& shell, const ServiceSession& op) {
    auto* main = Application->CreateForm<TForm>();
    main->SetName("FrmMain");
    main->SetText("基金估值核算 — " + op.OperatorName);
    main->SetBounds(0, 0, 1240, 660);
    auto* menu = new TMainMenu(main);
    menu->SetName("MnuMain");
    auto* navigation = new TPanel(main);
    navigation->SetName("PnlNavigation");
    navigation->SetParent(main);
    navigation->SetBounds(0, 0, 169, 600);
    navigation->SetAlign(alLeft);
    navigation->SetVisible(false);
    // The account set chosen here goes to the open settings browser.
    auto* picker = new TkxComboBook(main);
    picker->SetName("CbAccountSet");
    picker->SetParent(main);
    picker->SetTabStop(true);
    picker->SetBounds(930, 8, 220, 21);
    // Kept at the window's right edge, whatever the browser window's width.
    picker->SetAnchors(akTop | akRight);
    picker->SetBookType("分级基金");
    // It starts on the account set the status bar names: the operator's first.
    try {
        if (!picker->Books().empty()) picker->SelectByCode(picker->Books().front().Code);
    } catch (const EHostDataError&) {
        // Unread: the list reads again, and reports, when it is opened.
    }
    picker->SetOnChange(TNotifyEvent::From([picker](TObject*) {
        int code = 0;
        TCustomForm* browser = OpenBrowser();
        if (browser && TryStrToInt(picker->SelectedCode(), code))
            browser->Perform(kHostMsgAccountSet, kAccountSetChosen, code);
    }));
    TMenuItem* funds = AddItem(main, menu->Items(), "MnuFormula", "分级基金");
    AddItem(main, funds, "MnuBrowser", "单位净值公式设置浏览",
            [&shell, navigation] { ShowBrowser(shell, navigation); });
    AddItem(main, funds, "MnuDwjzgs", "单位净值公式设置", [&shell] { ShowModuleList(shell, false); });
    AddItem(main, funds, "MnuTDDwjzgs", "特定单位净值公式设置", [&shell] { ShowModuleList(shell, true); });
    AddItem(main, funds, "MnuTodo", "待办事项", [&shell, op] {
        ShowTodoForm(shell.Service(), op, [&shell](int kind, std::int64_t id) {
            if (shell.ModuleLoaded()) shell.Module().Dbsx(kind, Variant(id), 0, 0);
        });
    });
    TMenuItem* system = AddItem(main, menu->Items(), "MnuSystem", "系统");
    AddItem(main, system, "MnuSettings", "系统设置", [] { ShowSettings(); });
    AddItem(main, system, "MnuChangePassword", "修改密码",
            [&shell, op] { ShowChangePasswordDialog(shell.Service(), op); });
    // The administrator's screens; the service refuses their calls to anyone else anyway.
    if (shell.Service().IsAdministrator(op)) {
        TMenuItem* admin = AddItem(main, menu->Items(), "MnuAdmin", "系统管理");
        AddItem(main, admin, "MnuOperators", "操作员与权限",
                [&shell, op] { ShowOperatorsForm(shell.Service(), op); });
        AddItem(main, admin, "MnuAdminSep", "-");
        for (const MasterTableInfo& t : MasterDataTables()) {
            const String object = t.Object;
            AddItem(main, admin, ("MnuMaster" + object).c_str(), t.Caption,
                    [&shell, op, object] { ShowMasterDataForm(shell.Service(), op, object); });
        }
    }
    main->SetMenu(menu);
    // What the operator may work on, as the administrator granted it.
    String books;
    for (const AccountSetInfo& a : shell.Service().AccountSets(op))
        books += (books.empty() ? "" : "；") + IntToStr(a.Code) + " " + a.Name;
    auto* label = new TLabel(main);
    label->SetName("LblAccountSets");
    label->SetParent(main);
    // Up to the account-set picker, whatever width the main window has by now (it follows the browser
    // window), and growing and shrinking with it; not sized to its text, which it would then cut as
    // soon as the window got narrower than it was at the start.
    label->SetAutoSize(false);
    label->SetText(books.empty() ? String("当前操作员还没有可用的账套，请系统管理员授权")
                                 : "可用账套：" + books);
    label->SetBounds(180, 12, std::max(100, picker->Left() - 10 - 180), 15);
    label->SetAnchors(akLeft | akTop | akRight);
    main->Show();
}

// The status bar's account set: the operator's graded-fund account set, or how many there are.
String AccountSetText(THostShell& shell, const ServiceSession& op) {
    std::vector<AccountSetInfo> sets = shell.Service().AccountSets(op, "分级基金");
    if (sets.empty()) return "（无分级基金账套）";
    if (sets.size() == 1) return IntToStr(sets[0].Code) + " " + sets[0].Name;
    return IntToStr(sets[0].Code) + " " + sets[0].Name + " 等 " + IntToStr(static_cast<int>(sets.size())) +
           " 个";
}

int RunHeadless(THostShell& shell, const TArgs& args, const String& password) {
    if (password.empty() || !shell.LogIn(args.user, password)) {
        std::cout << "未登录: 请用 KXHOST_PASSWORD 传入操作员 " << args.user
                  << " 的口令（新数据库先用 --demo，或在浏览器中设置系统管理员）\n";
        return 1;
    }
    std::cout << "已登录: " << shell.Session()->OperatorName << "\n";
    ComponentPtr<TForm> container(NewComponent<TForm>(nullptr));
    WideString params = u"<param ztbh=\"1001\"/>";
    TFrame* a = shell.Module().ShowDwjzgs(container.get(), 0, &SupplyParams, &params);
    TFrame* b = shell.Module().ShowTDDwjzgs(container.get(), 0, &SupplyParams, &params);
    std::cout << "列表: " << a->ClassName() << ", " << b->ClassName() << "\n";
    return 0;
}

// What the front door hands a host it starts for one operator session, as one line of JSON on standard
// input (a pipe only the door holds): the one-time token with which the door claims the session, and
// the service session it logged in.
struct THandOff {
    std::string Token;
    ServiceSession Operator;
};

std::optional<THandOff> ReadHandOff(std::istream& in) {
    std::string line;
    if (!std::getline(in, line)) return std::nullopt;
    nlohmann::json j = nlohmann::json::parse(line, nullptr, false);
    if (!j.is_object()) return std::nullopt;
    try {
        THandOff h;
        h.Token = j.at("token").get<std::string>();
        h.Operator.OperatorId = j.at("operatorId").get<std::int64_t>();
        h.Operator.OperatorCode = j.at("code").get<std::string>();
        h.Operator.OperatorName = j.at("name").get<std::string>();
        h.Operator.Token = j.at("serviceToken").get<std::string>();
        if (h.Token.empty() || h.Operator.Token.empty()) return std::nullopt;
        return h;
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
}

int RunWeb(THostShell& shell, const TArgs& args, const String& logFile, const std::optional<THandOff>& handOff) {
    WebOptions options;
    TkxIniFile ini(IniFilename());
    options.Address = args.address.empty() ? ini.ReadString("Web", "Address", "127.0.0.1") : args.address;
    options.Port = args.port >= 0 ? args.port : ini.ReadInteger("Web", "Port", 8080);
    options.LogFile = logFile;
    WebShell web(options, shell.Service());
    if (handOff) web.OfferHandOff(handOff->Operator, handOff->Token);
    g_web = &web;
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    std::cout << "请在浏览器中打开 " << web.Start() << std::endl;
    web.Run(
        [&](const ServiceSession& op) {
            shell.UseSession(op);
            ShowMainWindow(shell, op);
            web.SetDesktopInfo(AccountSetText(shell, op), kxDateToStr(Date()));
        },
        [&](const ServiceSession&) {
            // The next operator starts from a clean screen.
            for (TCustomForm* f : std::vector<TCustomForm*>(Screen->FormList())) {
                f->Hide();
                f->Release();
            }
            Application->SetMainForm(nullptr);
            shell.LogOut();
        });
    g_web = nullptr;
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    TArgs args;
    if (!ParseArgs(argc, argv, args)) return 2;
    if (args.help) {
        std::cout
            << "kxhost [--data 目录] [--db 文件] [--demo] [--settings 文件] [--module 文件] [--libdir 目录]\n"
               "       [--address 地址] [--port 端口] [--headless [--user 操作员]] [--restore-admin 代码]\n"
               "数据目录（设置文件 kxhost.ini 和数据库 kxhost.db）: --data，否则 KXHOST_DATA，否则\n"
               "$XDG_DATA_HOME/kxhost，否则 ~/.local/share/kxhost。\n"
               "首次运行建立空数据库，在浏览器中设置第一个系统管理员。\n"
               "设置文件的 [Service] Address（及 Port、Tls、CaFile）指向业务服务器 kxservice 时，不打开本机\n"
               "数据库，业务调用都经网络交给它；ConnectTimeout、ReadTimeout、LinkTimeout（秒，默认 5、60、15）\n"
               "是连接、等待应答和对方无响应的时限。\n"
               "--demo: 生成演示数据，演示操作员的口令只显示这一次（或取自 KXHOST_PASSWORD）。\n"
               "--restore-admin 代码: 把该操作员设为启用的系统管理员（没有就新建），口令取自 "
               "KXHOST_PASSWORD。\n"
               "--headless: 不启动网页前端，登录一个操作员、放置模块的列表后退出。\n"
               "--handoff: 由前门 kxdoor 启动：从标准输入读取前门交来的会话（只供前门认领一次）。\n";
        return 0;
    }
    // The block and other per-process resources are named after this handle: one per host process.
    Application->SetHandle(0x20000 + static_cast<HWND>(getpid()));
    TConsoleHost console;
    struct TScope {
        explicit TScope(IModalHost* h) { Application->SetModalHost(h); }
        ~TScope() { Application->SetModalHost(nullptr); }
    } scope(&console);
    try {
        if (!args.libdir.empty()) SetLibraryDirectory(args.libdir);
        const String libdir = LibraryDirectory();
        // Earlier versions kept both files beside the program, where cleaning the build lost them.
        const String oldSettings = IniFilename();
        const String oldDatabase = (std::filesystem::path(libdir) / "kxhost.db").string();
        THostFiles files = PrepareHostFiles(args.data.empty() ? DefaultDataDirectory() : args.data,
                                            args.settings, args.database, oldSettings, oldDatabase);
        for (const String& moved : files.Moved) std::cout << "已从程序目录移到数据目录: " << moved << "\n";
        SetIniFilename(files.Settings);

        THostShell shell;
        int step = shell.PrepareSettings();
        std::cout << "设置文件: " << IniFilename() << " (AccountDateStep=" << step << ")\n";

        const String db = files.Database;
        const char* env = std::getenv("KXHOST_PASSWORD");
        String password = env ? env : "";
        TkxIniFile ini(IniFilename());
        const String serviceAddress = ini.ReadString("Service", "Address", "");
        std::optional<THandOff> handOff;
        if (args.handOff) {
            // The door's session is a log-in at the business service server.
            if (serviceAddress.empty() || args.demo || args.headless || !args.restoreAdmin.empty()) {
                std::cerr << "kxhost: --handoff 只用于前门启动的、使用远程业务服务的桌面\n";
                return 2;
            }
            handOff = ReadHandOff(std::cin);
            if (!handOff) {
                std::cerr << "kxhost: 没有收到前门交来的会话\n";
                return 2;
            }
        }
        if (!serviceAddress.empty()) {
            // The business service of a server: its operators, demo data and administrators are its own.
            if (args.demo || !args.restoreAdmin.empty()) {
                std::cerr
                    << "kxhost: 使用远程业务服务时，演示数据和系统管理员由服务器设置（kxservice --demo、"
                       "kxservice --restore-admin）\n";
                return 2;
            }
            const RemoteServiceOptions remote = ReadServiceSettings(ini);
            auto service = std::make_unique<RemoteService>(remote);
            std::cout << "业务服务: " << service->Where() << (remote.Tls ? "（TLS）" : "（未加密）") << "\n";
            shell.UseService(std::move(service));
        } else {
            const bool firstRun = !std::filesystem::exists(db);
            shell.OpenDatabase(db);
            std::cout << "数据库: " << db << (firstRun ? "（新建）" : "") << "\n";
        }
        if (args.demo) {
            const bool generated = password.empty() && !HasDemoData(*shell.LocalService());
            if (generated) password = RandomPassword();
            // Seeding an existing demo data set changes nothing, its passwords included.
            DemoData d = shell.SeedDemo(password);
            std::cout << "演示数据: 操作员 maker(" << d.Maker << ") checker(" << d.Checker << ") viewer("
                      << d.Viewer << ") admin(" << d.Admin << ")\n";
            if (generated)
                std::cout << "演示操作员的口令: " << password
                          << "（只显示这一次；以后用 KXHOST_PASSWORD 传入）\n";
        }
        if (!args.restoreAdmin.empty()) {
            if (password.empty()) {
                std::cerr << "kxhost: --restore-admin 需要用 KXHOST_PASSWORD 传入新口令\n";
                return 2;
            }
            ServiceAnswer a = shell.LocalService()->RestoreAdministrator(args.restoreAdmin, password);
            if (a.Status < 0) {
                std::cerr << "kxhost: " << a.Error << "\n";
                return 2;
            }
            std::cout << "系统管理员: " << args.restoreAdmin << " 已启用，口令已设置\n";
        }
        try {
            if (shell.Service().NeedsAdministrator())
                std::cout << "数据库中还没有操作员: 请在浏览器中设置系统管理员（或用 --demo 生成演示数据）\n";
            else if (!shell.Service().HasEnabledAdministrator())
                std::cout
                    << "数据库中没有启用的系统管理员: 用 KXHOST_PASSWORD=... kxhost --restore-admin 代码 "
                       "设置一个\n";
        } catch (const std::exception& e) {
            // A server that is not up yet may be by the time an operator logs in.
            std::cout << e.what() << "\n";
        }

        shell.CreateDisplayBlock();
        std::cout << "共享显示块: /GlobalMemoryVariantOf" << Application->Handle() << "\n";

        String module =
            args.module.empty() ? (std::filesystem::path(libdir) / "libkxdwjzgssz.so").string() : args.module;
        String error;
        if (!shell.LoadModule(module, error)) {
            std::cout << "模块载入失败: " << error << "\n";
            return 1;
        }
        std::cout << "模块已载入: " << module << "\n";
        if (args.headless) return RunHeadless(shell, args, password);
        Application->SetModalHost(nullptr);  // the web shell installs its own
        // The server's log lives beside the database.
        const String logFile = (std::filesystem::path(db).parent_path() / "kxhost.log").string();
        std::cout << "日志: " << logFile << "\n";
        return RunWeb(shell, args, logFile, handOff);
    } catch (const std::exception& e) {
        std::cerr << "kxhost: " << e.what() << "\n";
        return 1;
    }
}
