// kxhost: the host application. Headless until the web front end exists: it opens (or creates) the
// database, seeds the demo data when asked, logs the operator in, prepares the settings file and the
// shared display block, loads the module, places its lists once, reports what it did and exits.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <random>

#include <unistd.h>

#include "kx/KxIni.h"
#include "kx/LibProc.h"
#include "shell/HostShell.h"
#include "vcl/Forms.h"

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
    String database, user = "maker", module, settings, libdir;
    bool demo = false, help = false;
};

bool ParseArgs(int argc, char** argv, TArgs& a) {
    for (int i = 1; i < argc; ++i) {
        String arg = argv[i];
        auto value = [&](String& out) {
            if (i + 1 >= argc) return false;
            out = argv[++i];
            return true;
        };
        if (arg == "--demo")
            a.demo = true;
        else if (arg == "--help" || arg == "-h")
            a.help = true;
        else if (!(arg == "--db"         ? value(a.database)
                   : arg == "--user"     ? value(a.user)
                   : arg == "--module"   ? value(a.module)
                   : arg == "--settings" ? value(a.settings)
                   : arg == "--libdir"   ? value(a.libdir)
                                         : false)) {
            std::cerr << "kxhost: 无法识别的参数 " << arg << "\n";
            return false;
        }
    }
    return true;
}

// The demo operators' password: never built in, never stored; shown once to whoever seeded.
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

}  // namespace

int main(int argc, char** argv) {
    TArgs args;
    if (!ParseArgs(argc, argv, args)) return 2;
    if (args.help) {
        std::cout << "kxhost [--db 文件] [--demo] [--user 操作员] [--settings 文件] [--module 文件] "
                     "[--libdir 目录]\n"
                     "口令取自环境变量 KXHOST_PASSWORD；--demo 首次建立演示数据时生成并显示口令。\n";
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
        if (!args.settings.empty()) SetIniFilename(args.settings);
        if (!args.libdir.empty()) SetLibraryDirectory(args.libdir);
        const String libdir = LibraryDirectory();

        THostShell shell;
        int step = shell.PrepareSettings();
        std::cout << "设置文件: " << IniFilename() << " (AccountDateStep=" << step << ")\n";

        String db = args.database;
        if (db.empty())
            db = TkxIniFile(IniFilename())
                     .ReadString("Database", "Path", (std::filesystem::path(libdir) / "kxhost.db").string());
        shell.OpenDatabase(db);
        std::cout << "数据库: " << db << "\n";

        const char* env = std::getenv("KXHOST_PASSWORD");
        String password = env ? env : "";
        bool generated = false;
        if (args.demo) {
            if (password.empty()) {
                password = RandomPassword();
                generated = true;
            }
            // Seeding an existing demo data set changes nothing, its passwords included.
            DemoData d = shell.SeedDemo(password);
            std::cout << "演示数据: 操作员 maker(" << d.Maker << ") checker(" << d.Checker << ") viewer("
                      << d.Viewer << ")\n";
        }
        if (password.empty() || !shell.LogIn(args.user, password)) {
            std::cout << "未登录: 请用 KXHOST_PASSWORD 传入操作员 " << args.user
                      << " 的口令（新数据库先用 --demo）\n";
            return 1;
        }
        if (generated)
            std::cout << "演示操作员的口令: " << password
                      << "（只显示这一次；以后用 KXHOST_PASSWORD 传入）\n";
        std::cout << "已登录: " << shell.Session()->OperatorName << "\n";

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

        ComponentPtr<TForm> container(NewComponent<TForm>(nullptr));
        WideString params = u"<param ztbh=\"1001\"/>";
        TFrame* a = shell.Module().ShowDwjzgs(container.get(), 0, &SupplyParams, &params);
        TFrame* b = shell.Module().ShowTDDwjzgs(container.get(), 0, &SupplyParams, &params);
        std::cout << "列表: " << a->ClassName() << ", " << b->ClassName()
                  << "（界面由网页前端绘制，尚未提供）\n";
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "kxhost: " << e.what() << "\n";
        return 1;
    }
}
