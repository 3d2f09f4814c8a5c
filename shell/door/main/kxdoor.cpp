// kxdoor: the front door of the host application, one address for many operators at once. It logs
// operators in at the business service server (kxservice) and runs one kxhost per operator session.
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <iostream>

#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/Numbers.h"
#include "client/ServiceSettings.h"
#include "door/Door.h"
#include "kx/KxIni.h"

namespace {

namespace fs = std::filesystem;

// Turns the command line and the ini file into DoorOptions, then runs a Door until SIGINT or
// SIGTERM arrives. ParseArgs fills TArgs, where an empty string or -1 means "not given"; main then
// falls back to the ini file, and from there to a default. The data folder is settled first,
// because the ini file, the log and the hosts' folders are found from it. The process exits with 2
// for bad arguments, 1 for an exception and 0 after help or a clean stop.
struct TArgs {
    std::string data, settings, address, host, webRoot, serviceAddress;
    int port = -1, servicePort = -1, maxSessions = -1;
    bool help = false, insecure = false;
};

// Reads the arguments left to right, so a repeated option keeps its last value. An unknown option,
// a missing value or a number out of range ends the parse with false.
bool ParseArgs(int argc, char** argv, TArgs& a) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Advances i past the value it takes, so the loop does not read that value as an option.
        auto value = [&](std::string& out) {
            if (i + 1 >= argc) return false;
            out = argv[++i];
            return true;
        };
        // Text that is no integer fails just like one out of range: "--port 70000" is refused.
        auto number = [&](int& out, int low, int high) {
            std::string text;
            return value(text) && TryStrToInt(text, out) && out >= low && out <= high;
        };
        // The flags' branches are assignments that yield true, so a matched flag also counts as
        // ok. Port 0 is allowed for the door (any free port) but not for the service, which must
        // be reachable at a known one.
        const bool ok = arg == "--help" || arg == "-h" ? (a.help = true)
                        : arg == "--insecure"          ? (a.insecure = true)
                        : arg == "--data"              ? value(a.data)
                        : arg == "--settings"          ? value(a.settings)
                        : arg == "--address"           ? value(a.address)
                        : arg == "--port"              ? number(a.port, 0, 65535)
                        : arg == "--host"              ? value(a.host)
                        : arg == "--web-root"          ? value(a.webRoot)
                        : arg == "--service-address"   ? value(a.serviceAddress)
                        : arg == "--service-port"      ? number(a.servicePort, 1, 65535)
                        : arg == "--max-sessions"      ? number(a.maxSessions, 1, 10000)
                                                       : false;
        // arg was copied before value moved i, so the message names the option, not its value.
        if (!ok) {
            std::cerr << "kxdoor: 无法识别的参数或取值 " << arg << "\n";
            return false;
        }
    }
    return true;
}

// A variable that is set but empty counts as unset. Without HOME the folder is relative to the
// working directory.
std::string DefaultDataFolder() {
    if (const char* d = std::getenv("KXDOOR_DATA"); d && *d) return d;
    if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x) return (fs::path(x) / "kxdoor").string();
    const char* home = std::getenv("HOME");
    return (fs::path(home && *home ? home : ".") / ".local/share/kxdoor").string();
}

// The link leads to the running executable, so the folder does not depend on the working directory
// or PATH; "." is the fallback when it cannot be read.
std::string ProgramFolder() {
    std::error_code ec;
    fs::path self = fs::read_symlink("/proc/self/exe", ec);
    return ec ? std::string(".") : self.parent_path().string();
}

}  // namespace

int main(int argc, char** argv) {
    TArgs args;
    if (!ParseArgs(argc, argv, args)) return 2;
    if (args.help) {
        std::cout << "kxdoor [--data 目录] [--settings 文件] [--address 地址] [--port 端口] [--host kxhost]\n"
                     "       [--service-address 地址] [--service-port 端口] [--max-sessions 个数] [--web-root 目录]\n"
                     "数据目录: --data，否则 KXDOOR_DATA，否则 $XDG_DATA_HOME/kxdoor，否则 ~/.local/share/kxdoor；\n"
                     "设置文件 kxdoor.ini 在其中: [Door] Address、Port（8080）、MaxSessions（20）、\n"
                     "SessionIdleMinutes（480）、SessionPresenceSeconds（90）、StopGraceSeconds（10）、\n"
                     "Connections（64）、ConnectionsWaiting（64）、ConnectionsPerAddress（32）、\n"
                     "HeaderTimeoutMs（5000）、BodyTimeoutMs（30000）、AnswerTimeoutMs（120000）；\n"
                     "[Service] Address、Port（7070）、Tls、CaFile、ConnectTimeout、ReadTimeout、LinkTimeout（秒，默认 5、60、15，\n"
                     "交给所启动的桌面）: 业务服务器 kxservice；\n"
                     "[Tls] Certificate、Key: 有则只以 HTTPS 服务；没有时只在本机地址上服务，除非 --insecure。\n"
                     "每位登录的操作员有自己的桌面进程 kxhost，其数据目录在 hosts/ 下。\n";
        return 0;
    }
    // Signals wait for the main thread below; every thread started later inherits the mask.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    // Left unblocked, either signal would end the process by its default action, before Stop could
    // end the hosts.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    try {
        const std::string data = args.data.empty() ? DefaultDataFolder() : args.data;
        fs::create_directories(data);
        // Replaces the mode of an existing folder too, so at each start only the owner has access.
        fs::permissions(data, fs::perms::owner_all, fs::perm_options::replace);
        const std::string settings = args.settings.empty() ? (fs::path(data) / "kxdoor.ini").string() : args.settings;
        TkxIniFile ini(settings);
        DoorOptions o;
        o.DataFolder = data;
        o.Certificate = ini.ReadString("Tls", "Certificate", "");
        o.Key = ini.ReadString("Tls", "Key", "");
        o.Insecure = args.insecure;
        o.Address = args.address.empty() ? ini.ReadString("Door", "Address", o.Address) : args.address;
        // Tests >= 0 because 0 is a real choice: "--port 0" overrides a port in the ini file,
        // while -1 leaves it in force.
        o.Port = args.port >= 0 ? args.port : ini.ReadInteger("Door", "Port", o.Port);
        o.MaxSessions = static_cast<std::size_t>(
            args.maxSessions > 0 ? args.maxSessions : ini.ReadInteger("Door", "MaxSessions", 20));
        o.SessionIdleMinutes = ini.ReadInteger("Door", "SessionIdleMinutes", o.SessionIdleMinutes);
        o.SessionPresenceSeconds = ini.ReadInteger("Door", "SessionPresenceSeconds", o.SessionPresenceSeconds);
        o.StopGraceSeconds = ini.ReadInteger("Door", "StopGraceSeconds", o.StopGraceSeconds);
        o.HostStartSeconds = ini.ReadInteger("Door", "HostStartSeconds", o.HostStartSeconds);
        o.Connections = ini.ReadInteger("Door", "Connections", o.Connections);
        o.ConnectionsWaiting = ini.ReadInteger("Door", "ConnectionsWaiting", o.ConnectionsWaiting);
        o.ConnectionsPerAddress = ini.ReadInteger("Door", "ConnectionsPerAddress", o.ConnectionsPerAddress);
        o.HeaderTimeoutMs = ini.ReadInteger("Door", "HeaderTimeoutMs", o.HeaderTimeoutMs);
        o.BodyTimeoutMs = ini.ReadInteger("Door", "BodyTimeoutMs", o.BodyTimeoutMs);
        o.AnswerTimeoutMs = ini.ReadInteger("Door", "AnswerTimeoutMs", o.AnswerTimeoutMs);
        // Without --host, kxhost is expected beside this executable; Start throws when it does not
        // exist.
        o.HostProgram = args.host.empty() ? (fs::path(ProgramFolder()) / "kxhost").string() : args.host;
        o.WebRoot = args.webRoot;
        // The hosts it starts reach the service with the same settings, timeouts included.
        o.Service = ReadServiceSettings(ini, o.Service);
        // Must follow ReadServiceSettings, whose result replaces the whole of o.Service.
        if (!args.serviceAddress.empty()) o.Service.Address = args.serviceAddress;
        if (args.servicePort > 0) o.Service.Port = args.servicePort;
        o.LogFile = (fs::path(data) / "kxdoor.log").string();
        // Declared before door, which keeps a reference to it, so that it is destroyed after door.
        RemoteService service(o.Service);
        std::cout << "业务服务: " << service.Where() << (o.Service.Tls ? "（TLS）" : "（未加密）") << "\n";
        std::cout << "日志: " << o.LogFile << "\n";
        Door door(o, service);
        const std::string url = door.Start();
        // The flush matters: main blocks next, and a buffered address might not be seen.
        std::cout << "请在浏览器中打开 " << url << std::endl;
        int sig = 0;
        // A signal that came during the start has stayed pending and is taken here at once.
        sigwait(&signals, &sig);
        std::cout << "正在停止，结束所有会话…" << std::endl;
        // Returns once every host has been reaped, killing those still running after
        // StopGraceSeconds. The destructor's second Stop then finds no threads or sessions left.
        door.Stop();
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "kxdoor: " << e.what() << "\n";
        return 1;
    }
}
