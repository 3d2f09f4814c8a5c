/*
 * Brings up a host process for an operator, hands it the session, and ends it again. StartHost
 * writes the settings file, forks the program, sends a one-line JSON offer down the child's
 * standard input, then polls the child's output file until a port shows up and trades the token
 * for a cookie and csrf value over HTTP. The output file is the way back: it carries the port and,
 * after an early exit, the reason. Reap and StopHost work through waitpid, so the process must be
 * a child of this one.
 */
#include "door/HostProcess.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <sys/prctl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "base/Secrets.h"
#include "client/ServiceSettings.h"
#include "base/Exceptions.h"
#include "kx/KxIni.h"

const char* const kHostCookie = "kxsid";

namespace {

namespace fs = std::filesystem;

// The host's settings: the door's business service, its web server on loopback only.
void WriteHostSettings(const HostStart& start) {
    fs::create_directories(start.Folder);
    // Replacing the mode before the settings are written also takes group and other access away
    // from a folder that already existed.
    fs::permissions(start.Folder, fs::perms::owner_all, fs::perm_options::replace);
    const String ini = (fs::path(start.Folder) / "kxhost.ini").string();
    TkxIniFile file(ini, true);
    bool ok = WriteServiceSettings(file, start.Service) && file.WriteString("Web", "Address", "127.0.0.1") &&
              file.WriteInteger("Web", "Port", 0);
    if (!ok) throw Exception("无法写入桌面进程的设置文件 " + ini);
}

// Forks and runs the host with its standard input the read end of a pipe and its output in a file of
// its folder; answers its id and the pipe's write end.
pid_t Spawn(const HostStart& start, int& toChild) {
    const std::string out = (fs::path(start.Folder) / "kxhost.out").string();
    int fds[2];
    // Close-on-exec keeps both ends out of a program that another thread starts meanwhile; a stray
    // copy of the write end would hold back the host's end of input.
    if (::pipe2(fds, O_CLOEXEC) != 0) throw Exception("无法建立管道");
    // Truncating matters when a folder is used again: PrintedPort could otherwise find the port of
    // the previous run.
    int outFd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (outFd < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        throw Exception("无法写入 " + out);
    }
    // The arguments are built before the fork because the child must not allocate. The token stays
    // out of them, since other processes can read a command line.
    std::vector<std::string> args = {start.Program, "--data", start.Folder, "--address", "127.0.0.1",
                                     "--port", "0", "--handoff"};
    std::vector<char*> argv;
    // The pointers lead into the strings of args, which must stay unchanged until execv.
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t door = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Only async-signal-safe calls until exec. The door's own descriptors (its listening socket)
        // are not the host's: everything past the standard three closes. A door that is killed takes
        // its hosts along (a clean stop for them).
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        // If the door ended before prctl took effect, no death signal will come; the changed
        // parent id gives that away.
        if (::getppid() != door) ::_exit(1);
        ::setpgid(0, 0);
        // The door waits for its signals on a thread of its own: the host gets them as usual.
        sigset_t none;
        // A signal mask survives execv: a SIGTERM blocked in the door would stay blocked in the
        // host too, and StopHost's clean stop would not reach it.
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::dup2(fds[0], 0);
        ::dup2(outFd, 1);
        ::dup2(outFd, 2);
        ::close_range(3, ~0U, 0);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(fds[0]);
    ::close(outFd);
    if (pid < 0) {
        ::close(fds[1]);
        throw Exception("无法启动桌面进程");
    }
    // From here the caller owns the write end and must close it.
    toChild = fds[1];
    return pid;
}

// A pipe may take part of the text: if 4 of 10 bytes go through, the next call sends the other 6
// from offset 4. An interrupted call is repeated; another error gives false.
bool WriteAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// The port the host prints once it serves, 0 until then.
int PrintedPort(const std::string& outFile) {
    std::ifstream in(outFile);
    std::stringstream text;
    text << in.rdbuf();
    return PortAfter(text.str(), "请在浏览器中打开 http://127.0.0.1:");
}

// The last line that is not empty, or an empty string when there is none; StartHost shows it as
// the reason for an early exit.
std::string LastLines(const std::string& outFile) {
    std::ifstream in(outFile);
    std::string line, last;
    while (std::getline(in, line))
        if (!line.empty()) last = line;
    return last;
}

}  // namespace

// The slash after the digits shows that the number was printed whole, so "8080" still gives 0 and
// "8080/" gives 8080. The loop stops once the value reaches 65536, which keeps it from
// overflowing: 99999999999 stops at 99999 and gives 0.
int PortAfter(const std::string& text, const std::string& prefix) {
    const std::size_t at = text.find(prefix);
    if (at == std::string::npos) return 0;
    int port = 0;
    std::size_t i = at + prefix.size();
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9' && port < 65536; ++i) port = port * 10 + (text[i] - '0');
    return i < text.size() && text[i] == '/' && port > 0 && port < 65536 ? port : 0;
}

std::string HostCookieOf(const std::string& setCookie) {
    const std::string prefix = std::string(kHostCookie) + "=";
    if (setCookie.rfind(prefix, 0) != 0) return {};
    // In "kxsid=abc; Path=/" the semicolon is at 9 and the prefix takes 6, leaving 3 characters.
    // Without a semicolon the length is huge and substr cuts it at the end.
    return setCookie.substr(prefix.size(), setCookie.find(';') - prefix.size());
}

HandOffAnswer ClaimHandOff(int port, const std::string& token) {
    httplib::Client client("127.0.0.1", port);
    client.set_connection_timeout(5);
    // The host's desktop is built before it answers.
    client.set_read_timeout(60);
    HandOffAnswer a;
    auto res = client.Post("/api/handoff", nlohmann::json{{"token", token}}.dump(), "application/json");
    if (!res) {
        a.Error = "桌面进程没有应答";
        return a;
    }
    a.Status = res->status;
    // With exceptions off, a body that is not JSON becomes a discarded value, for which
    // is_object() is false, so the checks below cover it.
    nlohmann::json body = nlohmann::json::parse(res->body, nullptr, false);
    if (res->status != 200) {
        a.Error = body.is_object() && body.contains("error") && body["error"].is_string()
                      ? body["error"].get<std::string>()
                      : "HTTP " + std::to_string(res->status);
        return a;
    }
    a.Cookie = HostCookieOf(res->get_header_value("Set-Cookie"));
    if (body.is_object() && body.contains("csrf") && body["csrf"].is_string()) a.Csrf = body["csrf"];
    if (a.Cookie.empty() || a.Csrf.empty()) {
        // A 200 without cookie or csrf value must not pass StartHost's test for 200.
        a.Status = 0;
        a.Error = "桌面进程的应答不完整";
    }
    return a;
}

// Never blocks. True when the child was collected now or is no longer a child, false while it
// runs. Afterwards the system may reuse the id, so it must not be signalled again.
bool Reap(pid_t pid) {
    int status = 0;
    pid_t r;
    do r = ::waitpid(pid, &status, WNOHANG);
    while (r < 0 && errno == EINTR);
    return r == pid || (r < 0 && errno == ECHILD);
}

void StopHost(pid_t pid, std::chrono::milliseconds grace) {
    // kill with 0 or a negative id would reach whole process groups, so such ids stop here.
    if (pid <= 0 || Reap(pid)) return;
    ::kill(pid, SIGTERM);
    const auto until = std::chrono::steady_clock::now() + grace;
    while (std::chrono::steady_clock::now() < until) {
        if (Reap(pid)) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ::kill(pid, SIGKILL);
    while (!Reap(pid)) std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

HostSession StartHost(const HostStart& start, const ServiceSession& op) {
    WriteHostSettings(start);
    const std::string token = RandomHexToken();
    int toChild = -1;
    HostSession h;
    h.Pid = Spawn(start, toChild);
    const nlohmann::json offer = {{"token", token},
                                  {"operatorId", op.OperatorId},
                                  {"code", op.OperatorCode},
                                  {"name", op.OperatorName},
                                  {"serviceToken", op.Token}};
    const bool sent = WriteAll(toChild, offer.dump() + "\n");
    ::close(toChild);
    const std::string out = (fs::path(start.Folder) / "kxhost.out").string();
    // Ends the host before throwing, so the code after a call to it does not run.
    auto fail = [&](const std::string& why) {
        StopHost(h.Pid, std::chrono::seconds(5));
        throw Exception("无法启动桌面进程（" + why + "）");
    };
    if (!sent) fail("交接失败");
    // One deadline serves both waits, for the port and for the end of the 503 answers.
    const auto until = std::chrono::steady_clock::now() + start.StartLimit;
    while ((h.Port = PrintedPort(out)) == 0) {
        if (Reap(h.Pid)) {
            // Reap has already collected the process, so this path throws directly instead of
            // going through fail.
            h.Pid = 0;
            const std::string last = LastLines(out);
            throw Exception("无法启动桌面进程（" + (last.empty() ? std::string("进程已退出") : last) + "）");
        }
        if (std::chrono::steady_clock::now() >= until) fail("启动超时");
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // The host serves a moment before its screens are up: until then it answers 503 and keeps its offer.
    HandOffAnswer a = ClaimHandOff(h.Port, token);
    while (a.Status == 503 && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        a = ClaimHandOff(h.Port, token);
    }
    if (a.Status != 200) fail(a.Error);
    h.Cookie = a.Cookie;
    h.Csrf = a.Csrf;
    return h;
}
