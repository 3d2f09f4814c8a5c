#include "door/HostProcess.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "base/Exceptions.h"
#include "base/IniFile.h"
#include "client/ServiceSettings.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

TEST(HostProcess, ThePrintedAddressAndTheHostCookieAreReadStrictly) {
    const std::string p = "请在浏览器中打开 http://127.0.0.1:";
    const std::pair<std::string, int> cases[] = {
        {"设置文件: x\n" + p + "8080/\n", 8080},
        {p + "0/", 0},
        {p + "65536/", 0},
        {p + "99999999999/", 0},
        {p + "8080", 0},   // not yet printed whole
        {p + "80a/", 0},
        {"http://127.0.0.2:8080/", 0},
        {"", 0},
    };
    for (const auto& [text, port] : cases) EXPECT_EQ(PortAfter(text, p), port) << text;
    EXPECT_EQ(HostCookieOf("kxsid=abc; Path=/; HttpOnly"), "abc");
    EXPECT_EQ(HostCookieOf("kxsid=abc"), "abc");
    EXPECT_EQ(HostCookieOf("other=abc; Path=/"), "");
    EXPECT_EQ(HostCookieOf("xkxsid=abc"), "");
}

class HostStartTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("kx_host_start_" + std::to_string(getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        start.Folder = (dir / "host").string();
        start.StartLimit = std::chrono::seconds(1);
        op.OperatorCode = "maker";
        op.Token = "service-token";
    }
    void TearDown() override { fs::remove_all(dir); }
    // A stand-in for the host: a shell script.
    std::string Script(const std::string& body) {
        const fs::path p = dir / "host.sh";
        std::ofstream(p) << "#!/bin/sh\n" << body << "\n";
        fs::permissions(p, fs::perms::owner_all);
        return p.string();
    }
    std::string Failure() {
        try {
            StartHost(start, op);
        } catch (const Exception& e) {
            return e.what();
        }
        return "(started)";
    }
    fs::path dir;
    HostStart start;
    ServiceSession op;
};

TEST_F(HostStartTest, AHostThatFailsOrHangsIsReportedAndEnded) {
    // It says why it stops: that is the reason shown.
    start.Service.Port = 7443;
    start.Service.Tls = true;
    start.Service.CaFile = "/etc/kx/ca.pem";
    start.Service.ConnectTimeoutMs = 2000;
    start.Service.ReadTimeoutMs = 7000;
    start.Service.LinkTimeoutMs = 2500;  // whole seconds in the file, rounded up
    start.Program = Script("echo 'kxhost: 没有收到前门交来的会话'; exit 2");
    EXPECT_EQ(Failure(), "无法启动桌面进程（kxhost: 没有收到前门交来的会话）");
    // It never serves: ended at the limit (its standard input is the hand-off, read and dropped).
    start.Program = Script("cat >/dev/null; echo $$ > \"$(dirname \"$0\")/pid\"; exec sleep 60");
    EXPECT_EQ(Failure(), "无法启动桌面进程（启动超时）");
    int pid = 0;
    std::ifstream(dir / "pid") >> pid;
    ASSERT_GT(pid, 0);
    EXPECT_NE(::kill(pid, 0), 0) << "the hung host was ended";
    // Its folder is its owner's only, with the door's service settings in its own, timeouts included.
    EXPECT_EQ(fs::status(start.Folder).permissions() & fs::perms::all, fs::perms::owner_all);
    const RemoteServiceOptions got = ReadServiceSettings(TIniFile((fs::path(start.Folder) / "kxhost.ini").string()));
    EXPECT_EQ(got.Address, start.Service.Address);
    EXPECT_EQ(got.Port, start.Service.Port);
    EXPECT_EQ(got.Tls, start.Service.Tls);
    EXPECT_EQ(got.CaFile, start.Service.CaFile);
    EXPECT_EQ(got.ConnectTimeoutMs, 2000);
    EXPECT_EQ(got.ReadTimeoutMs, 7000);
    EXPECT_EQ(got.LinkTimeoutMs, 3000);
    // The hand-off is not on the command line: the script saw only the folder and the port.
    start.Program = Script("echo \"$@\" > \"$(dirname \"$0\")/args\"; exit 1");
    Failure();
    std::ifstream args(dir / "args");
    std::string line((std::istreambuf_iterator<char>(args)), {});
    EXPECT_EQ(line.find("service-token"), std::string::npos) << line;
    EXPECT_NE(line.find("--handoff"), std::string::npos) << line;
}

TEST(HostProcess, AHostThatIgnoresTheCleanStopIsKilledAfterTheGrace) {
    char sh[] = "/bin/sh", c[] = "-c", body[] = "trap '' TERM; while :; do sleep 1; done";
    char* argv[] = {sh, c, body, nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, "/bin/sh", nullptr, nullptr, argv, environ), 0);
    // Gives the shell a moment to set its trap; a stop before it is a plain SIGTERM, as good.
    ::usleep(200 * 1000);
    StopHost(pid, std::chrono::milliseconds(300));
    EXPECT_NE(::kill(pid, 0), 0);
    EXPECT_TRUE(Reap(pid));
}

}  // namespace
