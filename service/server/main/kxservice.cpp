// kxservice: the business service as a server for the host shells of many desks. It opens its store,
// optionally seeds the demo data or restores an administrator, and serves until SIGINT or SIGTERM.
#include <signal.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "base/IniFile.h"
#include "base/Numbers.h"
#include "base/Secrets.h"
#include "server/ServiceServer.h"
#include "service/DemoData.h"

namespace {

// What the command line gave, before defaults: an empty string or a port of -1 means the option
// was absent, and main then turns to the settings file.
struct TArgs {
    String settings, store, address, log, restoreAdmin;
    int port = -1;
    bool demo = false, insecure = false, help = false;
};

// Fills a from left to right, so a repeated option keeps its last value. On false the reason is
// already on standard error, and main only has to exit with 2.
bool ParseArgs(int argc, char** argv, TArgs& a) {
    for (int i = 1; i < argc; ++i) {
        const String arg = argv[i];
        // Takes the next argument as the option's value and moves i past it, so the loop does not
        // read it as an option. It is taken whatever it looks like: "--store --demo" sets the
        // store to "--demo" and leaves demo off.
        auto value = [&](String& out) {
            if (i + 1 >= argc) return false;
            out = argv[++i];
            return true;
        };
        String port;
        if (arg == "--demo")
            a.demo = true;
        else if (arg == "--insecure")
            a.insecure = true;
        else if (arg == "--help" || arg == "-h")
            a.help = true;
        else if (arg == "--port") {
            // The checks run in this order because value must fill port before it is parsed. An
            // explicit -1 is rejected, which keeps -1 free to mean "not given", while 0 passes and
            // asks for any free port.
            if (!value(port) || !TryStrToInt(port, a.port) || a.port < 0 || a.port > 65535) {
                std::cerr << "kxservice: --port 需要 0 到 65535 的端口号\n";
                return false;
            }
        } else if (!(arg == "--settings"        ? value(a.settings)
                     : arg == "--store"         ? value(a.store)
                     : arg == "--address"       ? value(a.address)
                     : arg == "--log"           ? value(a.log)
                     : arg == "--restore-admin" ? value(a.restoreAdmin)
                                                : false)) {
            std::cerr << "kxservice: 无法识别的参数 " << arg << "\n";
            return false;
        }
    }
    return true;
}

constexpr const char* kHelp =
    "kxservice --store 数据库 [--settings 文件] [--address 地址] [--port 端口] [--insecure]\n"
    "          [--log 文件] [--demo] [--restore-admin 代码]\n"
    "--store: 业务数据库: SQLite 文件，或 PostgreSQL 的 postgresql://… URI（或 pg: 加 libpq 连接串），\n"
    "否则取设置文件的 [Service] Store。\n"
    "设置文件（--settings）: [Service] Address、Port（默认 127.0.0.1:7070）、Store、Workers、Connections、LogFile；\n"
    "[Tls] Certificate、Key（PEM 文件，两者都配置时只以 TLS 服务）；[Limits] MaxRequestBytes、\n"
    "TokenBurst、TokenPerMinute、AddressBurst、AddressPerMinute、LoginBurst、LoginPerMinute、\n"
    "SessionIdleMinutes、SessionMaxHours（会话存于数据库，重启后仍有效）、HeaderSeconds（请求头须在几秒内\n"
    "到齐，默认 5）、KeepAliveSeconds（保持的连接空闲几秒后关闭，默认 5）。\n"
    "没有 TLS 证书时只在本机地址上服务，除非给出 --insecure。\n"
    "--demo: 生成演示数据，演示操作员的口令取自 KXSERVICE_PASSWORD，没有就生成并只显示这一次。\n"
    "--restore-admin 代码: 把该操作员设为启用的系统管理员（没有就新建），口令取自 KXSERVICE_PASSWORD。\n";

}  // namespace

// Exit codes: 0 after the help or a requested stop, 2 for bad arguments, missing settings or a
// refused restore, 1 for an exception.
int main(int argc, char** argv) {
    TArgs args;
    if (!ParseArgs(argc, argv, args)) return 2;
    if (args.help) {
        std::cout << kHelp;
        return 0;
    }
    try {
        // Without --settings the path is one meant not to exist, so the reads below fall back to
        // the defaults passed to them.
        const TIniFile ini(args.settings.empty() ? String("/nonexistent/kxservice.ini") : args.settings);
        // A path that was given must exist, otherwise a mistyped name would quietly start the
        // server on defaults.
        if (!args.settings.empty() && !TIniFile::FileExists(args.settings)) {
            std::cerr << "kxservice: 找不到设置文件 " << args.settings << "\n";
            return 2;
        }
        ServiceServerOptions o;
        o.Address = args.address.empty() ? ini.ReadString("Service", "Address", o.Address) : args.address;
        // Tested against 0 rather than for truth, so "--port 0" still overrides a port in the
        // settings file.
        o.Port = args.port >= 0 ? args.port : ini.ReadInteger("Service", "Port", o.Port);
        o.Workers = ini.ReadInteger("Service", "Workers", o.Workers);
        o.Connections = ini.ReadInteger("Service", "Connections", o.Connections);
        o.LogFile = args.log.empty() ? ini.ReadString("Service", "LogFile", "") : args.log;
        o.Certificate = ini.ReadString("Tls", "Certificate", "");
        o.Key = ini.ReadString("Tls", "Key", "");
        // Comes from the command line alone; the settings file cannot switch it on.
        o.Insecure = args.insecure;
        // The floor is applied while the number is still signed: -1 becomes 1024, whereas casting
        // it first would give an enormous limit.
        o.MaxRequestBytes = static_cast<std::size_t>(std::max(
            1024, ini.ReadInteger("Limits", "MaxRequestBytes", static_cast<int>(o.MaxRequestBytes))));
        o.TokenBurst = ini.ReadInteger("Limits", "TokenBurst", o.TokenBurst);
        o.TokenPerMinute = ini.ReadInteger("Limits", "TokenPerMinute", o.TokenPerMinute);
        o.AddressBurst = ini.ReadInteger("Limits", "AddressBurst", o.AddressBurst);
        o.AddressPerMinute = ini.ReadInteger("Limits", "AddressPerMinute", o.AddressPerMinute);
        o.LoginBurst = ini.ReadInteger("Limits", "LoginBurst", o.LoginBurst);
        o.LoginPerMinute = ini.ReadInteger("Limits", "LoginPerMinute", o.LoginPerMinute);
        // The literals 480 minutes and 16 hours replace the defaults in ServiceServerOptions, so a
        // change there must be repeated here.
        o.SessionIdle = std::chrono::minutes(ini.ReadInteger("Limits", "SessionIdleMinutes", 480));
        o.SessionMax = std::chrono::hours(ini.ReadInteger("Limits", "SessionMaxHours", 16));
        // Whole seconds, at least one: a deadline of zero would cut every connection at once.
        o.HeaderTimeout = std::chrono::seconds(std::max(1, ini.ReadInteger("Limits", "HeaderSeconds", 5)));
        o.IdleTimeout = std::chrono::seconds(std::max(1, ini.ReadInteger("Limits", "KeepAliveSeconds", 5)));

        const String store = args.store.empty() ? ini.ReadString("Service", "Store", "") : args.store;
        if (store.empty()) {
            std::cerr << "kxservice: 需要 --store 数据库（或设置文件的 [Service] Store）\n" << kHelp;
            return 2;
        }
        // rfind with position 0 matches only at the very start, making this a prefix test. Any
        // other text is treated as a file path.
        const bool postgres =
            store.rfind("pg:", 0) == 0 || store.rfind("postgres://", 0) == 0 || store.rfind("postgresql://", 0) == 0;
        // A bare file name such as "kx.db" has an empty parent path and needs no directory.
        if (!postgres && !std::filesystem::path(store).parent_path().empty())
            std::filesystem::create_directories(std::filesystem::path(store).parent_path());
        // Holds its own copy of the text; the setup below and the server's workers all open the
        // store through it.
        auto open = [store] { return BusinessService::OpenStore(store); };

        const char* env = std::getenv("KXSERVICE_PASSWORD");
        // getenv gives null for an unset variable, which a string cannot be built from; unset and
        // empty are treated alike from here on.
        String password = env ? env : "";
        if (args.demo || !args.restoreAdmin.empty()) {
            // Lives only for this block, so it is closed before the server opens its own service
            // objects.
            std::unique_ptr<BusinessService> setup = open();
            if (args.demo) {
                // Decided before seeding, since the seeding itself changes what HasDemoData looks
                // for. With demo data already present, no password is made up or shown.
                const bool generated = password.empty() && !HasDemoData(*setup);
                if (generated) password = RandomHexToken(9);
                DemoData d = SeedDemoData(*setup, password);
                std::cout << "演示数据: 操作员 maker(" << d.Maker << ") checker(" << d.Checker << ") viewer("
                          << d.Viewer << ") admin(" << d.Admin << ")\n";
                if (generated)
                    std::cout << "演示操作员的口令: " << password
                              << "（只显示这一次；以后用 KXSERVICE_PASSWORD 传入）\n";
            }
            if (!args.restoreAdmin.empty()) {
                if (password.empty()) {
                    std::cerr << "kxservice: --restore-admin 需要用 KXSERVICE_PASSWORD 传入新口令\n";
                    return 2;
                }
                ServiceAnswer a = setup->RestoreAdministrator(args.restoreAdmin, password);
                if (a.Status < 0) {
                    std::cerr << "kxservice: " << a.Error << "\n";
                    return 2;
                }
                std::cout << "系统管理员: " << args.restoreAdmin << " 已启用，口令已设置\n";
            }
        }

        // The signals wait on this thread; the server's threads never take them.
        sigset_t stop;
        sigemptyset(&stop);
        sigaddset(&stop, SIGINT);
        sigaddset(&stop, SIGTERM);
        // Must come before the server exists: new threads inherit the mask of the thread that
        // creates them, and an unblocked SIGTERM would end the process without Stop.
        pthread_sigmask(SIG_BLOCK, &stop, nullptr);

        ServiceServer server(o, open);
        // The port really bound, which differs from o.Port when that is 0.
        const int port = server.Start();
        // A connection text may hold a password: only a file's path is shown.
        std::cout << "数据库: " << (postgres ? String("PostgreSQL") : store) << "\n";
        if (!o.LogFile.empty()) std::cout << "日志: " << o.LogFile << "\n";
        // Printed only once Start has succeeded; endl flushes it, so a reader on a pipe sees it
        // while this thread sleeps in sigwait.
        std::cout << "业务服务: " << (server.Tls() ? "https://" : "http://") << o.Address << ":" << port
                  << "/" << std::endl;
        int sig = 0;
        // A signal that arrived during start-up has stayed pending and is taken here at once. Stop
        // then runs as ordinary code on this thread, not in a signal handler.
        sigwait(&stop, &sig);
        std::cout << "正在停止业务服务" << std::endl;
        server.Stop();
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "kxservice: " << e.what() << "\n";
        return 1;
    }
}
