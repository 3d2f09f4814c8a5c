// The service server and its client together, in process on an ephemeral loopback port.
#include "server/ServiceServer.h"

#include <httplib.h>
#include <nlohmann/json.hpp>
#include <openssl/evp.h>

#include <algorithm>
#include <atomic>
#include <barrier>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "../../src/ServiceTestSupport.h"
#include "SlowClients.h"
#include "base/Exceptions.h"
#include "client/RemoteService.h"

using nlohmann::json;
using namespace std::chrono_literals;

namespace {

class ServerFixture : public ServiceFixture {
  protected:
    void SetUp() override {
        ServiceFixture::SetUp();
        if (IsSkipped()) return;
        logFile = TempDbPath("server") + ".log";
        options.Port = 0;
        options.Workers = 4;
        options.LogFile = logFile;
        options.Now = [this] { return now; };
    }
    void TearDown() override {
        server.reset();
        std::filesystem::remove(logFile);
        ServiceFixture::TearDown();
    }

    void StartServer() {
        server = std::make_unique<ServiceServer>(options, Opener());
        port = server->Start();
    }
    ServiceServer::StoreOpener Opener() const {
        return [spec = store->Spec()] { return BusinessService::OpenStore(spec); };
    }
    // A client of the server; over TLS trusting caFile when one is given.
    std::unique_ptr<RemoteService> Client(const std::string& caFile = {}) {
        RemoteServiceOptions o;
        o.Port = port;
        o.Tls = !caFile.empty();
        o.CaFile = caFile;
        o.ConnectTimeoutMs = 2000;
        o.ReadTimeoutMs = 20000;
        return std::make_unique<RemoteService>(o);
    }
    // A raw request, for what the client never sends.
    httplib::Result Raw(const char* path, const std::string& body, const std::string& token = {}) {
        httplib::Client c("127.0.0.1", port);
        httplib::Headers h;
        if (!token.empty()) h.emplace("Authorization", "Bearer " + token);
        return c.Post(path, h, body, "application/json");
    }
    static std::string ErrorOf(const httplib::Result& r) {
        json b = json::parse(r->body, nullptr, false);
        return b.is_object() && b.contains("error") ? b["error"].get<std::string>() : std::string("(none)");
    }
    std::string LogText() const {
        std::ifstream in(logFile);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    ServiceServerOptions options;
    std::unique_ptr<ServiceServer> server;
    int port = 0;
    std::string logFile;
    std::chrono::system_clock::time_point now = std::chrono::system_clock::now();
};

const String kListParams = "<param ztbh=\"1001\" bdate=\"20000101\" edate=\"20991231\"/>";

std::string Sha256Hex(const std::string& text) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EXPECT_EQ(EVP_Digest(text.data(), text.size(), digest, &length, EVP_sha256(), nullptr), 1);
    std::string out;
    for (unsigned int i = 0; i < length; ++i) {
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02x", digest[i]);
        out += hex;
    }
    return out;
}

// A file's bytes; empty when there is none (or no path, as on PostgreSQL).
std::string FileText(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// What a raw connection has received once a {"value": ...} answer is in (or the server closed it, or
// 20 s passed); ended tells whether the server closed it.
std::string ValueAnswer(int sock, bool& ended) {
    std::string answer;
    ended = false;
    for (int i = 0; i < 2000 && answer.find("\"value\"") == std::string::npos && !ended; ++i) {
        answer += ReceivedSoFar(sock, ended);
        std::this_thread::sleep_for(10ms);
    }
    return answer;
}

// A throw-away certificate for 127.0.0.1 and its key.
bool MakeCertificate(const std::string& cert, const std::string& key) {
    const std::string make =
        "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=127.0.0.1 "
        "-addext subjectAltName=IP:127.0.0.1 -keyout '" +
        key + "' -out '" + cert + "' >/dev/null 2>&1";
    return std::system(make.c_str()) == 0;
}

}  // namespace

TEST_F(ServerFixture, LogInCallAndLogOutOverTheNetwork) {
    StartServer();
    auto client = Client();
    EXPECT_FALSE(client->Login("maker", "wrong password"));
    std::optional<ServiceSession> s = client->Login("maker", kTestPassword);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->OperatorId, maker.OperatorId);
    EXPECT_EQ(s->Token.size(), 64u);  // 256 bits
    EXPECT_NE(client->Login("maker", kTestPassword)->Token, s->Token);

    // A business call answers what the service in process answers.
    ServiceAnswer remote = client->Call(*s, "Get_Dwjzgssz_List", kListParams);
    ServiceAnswer local = svc->Call(maker, "Get_Dwjzgssz_List", kListParams);
    ASSERT_GE(remote.Status, 0) << remote.Error;
    EXPECT_EQ(VarToStr(remote.Result), VarToStr(local.Result));
    EXPECT_GT(Rows(remote)->RecordCount(), 0);
    // Its refusals come with the service's own text; the host's code page overload converts first.
    ServiceAnswer unknown = client->CallText(*s, "No_Such_Method", "");
    EXPECT_LT(unknown.Status, 0);
    EXPECT_NE(unknown.Error.find("未知的业务方法"), String::npos);

    // The host's lookups.
    std::vector<AccountSetInfo> sets = client->AccountSets(*s, "分级基金");
    ASSERT_FALSE(sets.empty());
    EXPECT_EQ(sets.size(), svc->AccountSets(maker, "分级基金").size());
    EXPECT_EQ(client->AccountSetRights(*s, sets[0].Code), svc->AccountSetRights(maker, sets[0].Code));
    EXPECT_EQ(client->Dictionary(*s, "用户列表").size(), svc->Dictionary(maker, "用户列表").size());
    EXPECT_FALSE(client->IsAdministrator(*s));
    EXPECT_TRUE(client->HasEnabledAdministrator());
    EXPECT_FALSE(client->NeedsAdministrator());
    EXPECT_NEAR(client->DatabaseDate() - svc->DatabaseDate(), 0, 1.0 / 24);
    EXPECT_LT(client->CreateFirstAdministrator("boss", "老板", kTestPassword).Status, 0);

    // After log-out the token is worth nothing.
    client->Logout(*s);
    ServiceAnswer after = client->Call(*s, "Get_Dwjzgssz_List", kListParams);
    EXPECT_LT(after.Status, 0);
    EXPECT_NE(after.Error.find("重新登录"), String::npos) << after.Error;
    EXPECT_THROW(client->AccountSets(*s), Exception);
}

TEST_F(ServerFixture, RefusedCallsSayWhyAndAreLoggedWithoutSecrets) {
    options.MaxRequestBytes = 4096;
    options.TokenBurst = 3;
    options.TokenPerMinute = 1;
    options.SessionIdle = 10min;
    StartServer();
    auto client = Client();
    ServiceSession s = *client->Login("maker", kTestPassword);
    ServiceSession idle = *client->Login("checker", kTestPassword);
    const std::string secretParams = "<param ztbh=\"1001\" note=\"secret-parameter-text\"/>";

    struct Case {
        const char* what;
        std::string body, token;
        int status;
        const char* text;
    };
    const Case cases[] = {
        {"too large", json{{"method", "Get_Dwjzgssz_List"}, {"params", std::string(5000, 'x')}}.dump(),
         s.Token, 413, "上限"},
        {"not JSON", "{\"method\": ", s.Token, 400, "JSON"},
        {"not an object", "[1,2]", s.Token, 400, "JSON对象"},
        {"too deep", std::string(20, '[') + std::string(20, ']'), s.Token, 400, "嵌套"},
        {"field of the wrong type", json{{"method", 5}, {"params", ""}}.dump(), idle.Token, 400, "method"},
        {"forged token", json{{"method", "Get_Dwjzgssz_List"}, {"params", secretParams}}.dump(),
         std::string(64, 'a'), 401, "重新登录"},
        {"no token", json{{"method", "Get_Dwjzgssz_List"}, {"params", secretParams}}.dump(), "", 401,
         "重新登录"},
    };
    for (const Case& c : cases) {
        httplib::Result r = Raw("/api/call", c.body, c.token);
        ASSERT_TRUE(r) << c.what;
        EXPECT_EQ(r->status, c.status) << c.what;
        EXPECT_NE(ErrorOf(r).find(c.text), std::string::npos) << c.what << ": " << ErrorOf(r);
    }
    httplib::Result missing = Raw("/api/nothing", "{}");
    EXPECT_EQ(missing->status, 404);
    EXPECT_NE(ErrorOf(missing).find("没有这个接口"), std::string::npos);

    // The token's burst of three, then a wait the answer names.
    for (int i = 0; i < 3; ++i) EXPECT_GE(client->Call(s, "Get_Dwjzgssz_List", kListParams).Status, 0) << i;
    httplib::Result limited =
        Raw("/api/call", json{{"method", "Get_Dwjzgssz_List"}, {"params", kListParams}}.dump(), s.Token);
    EXPECT_EQ(limited->status, 429);
    EXPECT_FALSE(limited->get_header_value("Retry-After").empty());
    ServiceAnswer throttled = client->Call(s, "Get_Dwjzgssz_List", kListParams);
    EXPECT_LT(throttled.Status, 0);
    EXPECT_NE(throttled.Error.find("过于频繁"), String::npos) << throttled.Error;
    // Another session is not held up by it; a minute later the first may call again.
    EXPECT_GE(client->Call(idle, "Get_Dwjzgssz_List", kListParams).Status, 0);
    now += 61s;
    EXPECT_GE(client->Call(s, "Get_Dwjzgssz_List", kListParams).Status, 0);

    // A session unused for longer than the idle limit has expired.
    now += 11min;
    ServiceAnswer expired = client->Call(idle, "Get_Dwjzgssz_List", kListParams);
    EXPECT_LT(expired.Status, 0);
    EXPECT_NE(expired.Error.find("会话已过期"), String::npos) << expired.Error;

    // A line per refusal, with neither parameter texts, passwords nor tokens.
    const std::string log = LogText();
    EXPECT_NE(log.find("413 /api/call"), std::string::npos) << log;
    EXPECT_NE(log.find("429 /api/call Get_Dwjzgssz_List"), std::string::npos) << log;
    EXPECT_NE(log.find("401 /api/call"), std::string::npos) << log;
    for (const std::string& secret : {std::string("secret-parameter-text"), std::string(kTestPassword),
                                      s.Token, idle.Token, std::string(64, 'a')})
        EXPECT_EQ(log.find(secret), std::string::npos) << secret;
}

TEST_F(ServerFixture, AnAddressIsLimitedForCallsWithoutALiveSessionOnly) {
    options.AddressBurst = 5;
    options.AddressPerMinute = 1;
    options.LoginBurst = 2;
    options.LoginPerMinute = 1;
    StartServer();
    auto client = Client();
    ServiceSession s = *client->Login("maker", kTestPassword);
    EXPECT_FALSE(client->Login("maker", "wrong password"));
    // The third attempt is refused before the password is looked at: a clear error, not a failed log-in.
    try {
        client->Login("maker", kTestPassword);
        ADD_FAILURE() << "a third log-in went through";
    } catch (const Exception& e) {
        EXPECT_NE(e.Message().find("登录尝试过于频繁"), std::string::npos) << e.Message();
    }
    EXPECT_NO_THROW(client->HasEnabledAdministrator());
    EXPECT_NO_THROW(client->NeedsAdministrator());
    // The address's five calls are used up: what comes without a live session is refused for it.
    const std::string call = json{{"method", "Get_Dwjzgssz_List"}, {"params", kListParams}}.dump();
    struct Case {
        const char* what;
        const char* path;
        std::string body, token;
    } cases[] = {
        {"a call that needs no session", "/api/needs-administrator", "{}", ""},
        {"an unknown token", "/api/call", call, std::string(64, 'a')},
        {"no token", "/api/call", call, ""},
        {"a body that is not an object", "/api/call", "[1]", s.Token},
    };
    for (const Case& c : cases) {
        httplib::Result r = Raw(c.path, c.body, c.token);
        ASSERT_TRUE(r) << c.what;
        EXPECT_EQ(r->status, 429) << c.what;
        EXPECT_NE(ErrorOf(r).find("来自本地址的请求过于频繁"), std::string::npos) << c.what << ": " << ErrorOf(r);
    }
    // A live session's calls count against the session alone: many operators' hosts on one machine are
    // not held up by one another's address.
    for (int i = 0; i < 20; ++i) ASSERT_GE(client->Call(s, "Get_Dwjzgssz_List", kListParams).Status, 0) << i;
    EXPECT_FALSE(client->AccountSets(s).empty());
}

TEST_F(ServerFixture, TwoConcurrentVerifiesThroughTwoClientsHaveOneWinner) {
    std::int64_t second = svc->CreateOperator("checker2", "赵复核", kTestPassword);
    svc->SetRights(second, 1001, RightVerify);
    StartServer();
    auto makerClient = Client(), checkerClient = Client(), checker2Client = Client();
    ServiceSession m = *makerClient->Login("maker", kTestPassword);
    ServiceSession c1 = *checkerClient->Login("checker", kTestPassword);
    ServiceSession c2 = *checker2Client->Login("checker2", kTestPassword);
    for (int round = 0; round < 4; ++round) {
        ServiceAnswer idAnswer = makerClient->Call(m, "GetID_Dwjzgssz", "");
        ASSERT_GT(idAnswer.Status, 0) << idAnswer.Error;
        const std::int64_t id = idAnswer.Status;
        ServiceAnswer added = makerClient->Call(
            m, "Add_Dwjzgssz_Item", SaveText(id, Day(2070 + round, 1, 1), Day(2070 + round, 12, 31)));
        ASSERT_EQ(added.Status, id) << added.Error;
        const String verify = Doc("Params", {{"ItemID", IntToStr(id)}});
        std::barrier start(2);
        ServiceAnswer a, b;
        std::thread t1([&] {
            start.arrive_and_wait();
            a = checkerClient->Call(c1, "Verify_Dwjzgssz_Item", verify);
        });
        std::thread t2([&] {
            start.arrive_and_wait();
            b = checker2Client->Call(c2, "Verify_Dwjzgssz_Item", verify);
        });
        t1.join();
        t2.join();
        EXPECT_EQ((a.Status >= 0) + (b.Status >= 0), 1) << a.Error << " / " << b.Error;
        EXPECT_EQ(StateOf(id), 1);
    }
}

TEST_F(ServerFixture, AStoppedServerGivesAClearMessageAndTheClientRecoversWhenItIsBack) {
    StartServer();
    auto client = Client();
    ServiceSession s = *client->Login("maker", kTestPassword);
    ASSERT_GE(client->Call(s, "Get_Dwjzgssz_List", kListParams).Status, 0);

    server->Stop();
    ServiceAnswer cut = client->Call(s, "Get_Dwjzgssz_List", kListParams);
    EXPECT_LT(cut.Status, 0);
    EXPECT_NE(cut.Error.find("无法连接业务服务 127.0.0.1:" + std::to_string(port)), String::npos)
        << cut.Error;
    ServiceAnswer write = client->Call(s, "GetID_Dwjzgssz", "");
    EXPECT_LT(write.Status, 0);
    EXPECT_NE(write.Error.find("无法连接业务服务"), String::npos) << write.Error;
    try {
        client->AccountSets(s);
        ADD_FAILURE() << "no error without a server";
    } catch (const Exception& e) {
        EXPECT_NE(e.Message().find("无法连接业务服务"), std::string::npos) << e.Message();
    }
    EXPECT_THROW(client->Login("maker", kTestPassword), Exception);

    // Back on the same port, with its sessions: the same client and token work again.
    ASSERT_EQ(server->Start(), port);
    // A change, which is sent once only, first: the client does not send it on the dead connection.
    ServiceAnswer id = client->Call(s, "GetID_Dwjzgssz", "");
    EXPECT_GT(id.Status, 0) << id.Error;
    ServiceAnswer back = client->Call(s, "Get_Dwjzgssz_List", kListParams);
    EXPECT_GE(back.Status, 0) << back.Error;
    // A restart between two calls leaves the client a connection the server has closed: a change
    // still goes through, on a new one.
    server->Stop();
    ASSERT_EQ(server->Start(), port);
    ServiceAnswer again = client->Call(s, "GetID_Dwjzgssz", "");
    EXPECT_GT(again.Status, id.Status) << again.Error;
}

TEST_F(ServerFixture, SessionsOutliveTheServerWithTheirLimitsAndOnlyTheirHashesAreStored) {
    options.SessionIdle = 10min;
    options.SessionMax = 30min;
    StartServer();
    options.Port = port;  // where the client knows the servers that come after this one
    auto client = Client();
    ServiceSession m = *client->Login("maker", kTestPassword);
    ServiceSession c = *client->Login("checker", kTestPassword);
    ServiceSession v = *client->Login("viewer", kTestPassword);
    client->Logout(v);
    auto works = [&](const ServiceSession& s) {
        ServiceAnswer a = client->Call(s, "Get_Dwjzgssz_List", kListParams);
        return a.Status >= 0 ? String("ok") : a.Error;
    };

    // A new server (as after a restart of its process) knows the sessions of the one before.
    server.reset();
    StartServer();
    EXPECT_EQ(works(m), "ok");
    EXPECT_EQ(works(c), "ok");
    now += 9min;
    EXPECT_EQ(works(m), "ok");
    // The idle limit counts across the restart: the checker's last call was eleven minutes ago.
    server.reset();
    now += 2min;
    StartServer();
    EXPECT_EQ(works(m), "ok");
    EXPECT_NE(works(c).find("会话已过期"), String::npos);
    // So does the absolute limit, however busy the session.
    for (int i = 0; i < 2; ++i) {
        now += 8min;
        EXPECT_EQ(works(m), "ok") << i;
    }
    now += 4min;
    EXPECT_NE(works(m).find("会话已过期"), String::npos);

    // An expired, a logged-out and a made-up token are all refused with one reason.
    std::vector<std::string> reasons;
    for (const std::string& token : {m.Token, v.Token, std::string(64, '0')}) {
        httplib::Result r =
            Raw("/api/call", json{{"method", "Get_Dwjzgssz_List"}, {"params", kListParams}}.dump(), token);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 401);
        reasons.push_back(ErrorOf(r));
    }
    EXPECT_EQ(reasons[0], "会话无效或已结束，请重新登录");
    EXPECT_EQ(reasons[1], reasons[0]);
    EXPECT_EQ(reasons[2], reasons[0]);

    // The store keeps a live session as the SHA-256 of its token, never the token; nor does the log.
    ServiceSession live = *client->Login("maker", kTestPassword);
    EXPECT_EQ(store->Query("SELECT COUNT(*) FROM sessions"), "1");
    EXPECT_EQ(store->Query("SELECT token_sha256 FROM sessions"), Sha256Hex(live.Token));
    std::string everything;
    if (!path.empty())
        for (const char* suffix : {"", "-wal"}) everything += FileText(path + suffix);
    const std::string log = LogText();
    for (const ServiceSession& s : {m, c, v, live}) {
        EXPECT_EQ(everything.find(s.Token), std::string::npos);
        EXPECT_EQ(log.find(s.Token), std::string::npos);
    }
}

TEST_F(ServerFixture, TwoServersOnOneStoreShareTheirSessions) {
    StartServer();
    ServiceServerOptions second = options;
    second.LogFile = logFile + ".second";
    ServiceServer other(second, Opener());
    RemoteServiceOptions o;
    o.Port = other.Start();
    RemoteService otherClient(o);
    auto client = Client();
    // A log-in at one server is good at the other; a log-out at the other ends it at both.
    ServiceSession s = *client->Login("maker", kTestPassword);
    EXPECT_GE(otherClient.Call(s, "Get_Dwjzgssz_List", kListParams).Status, 0);
    EXPECT_FALSE(otherClient.AccountSets(s).empty());
    otherClient.Logout(s);
    ServiceAnswer after = client->Call(s, "Get_Dwjzgssz_List", kListParams);
    EXPECT_LT(after.Status, 0);
    EXPECT_NE(after.Error.find("会话无效或已结束"), String::npos) << after.Error;
    other.Stop();
    std::filesystem::remove(second.LogFile);
}

TEST_F(ServerFixture, DisablingAnOperatorOrResettingHisPasswordEndsHisSessions) {
    StartServer();
    auto client = Client();
    ServiceSession admin = *client->Login("admin", kTestPassword);
    ServiceSession m = *client->Login("maker", kTestPassword);
    ServiceSession c = *client->Login("checker", kTestPassword);
    ServiceSession c2 = *client->Login("checker", kTestPassword);
    auto adminCall = [&](const char* method, std::initializer_list<std::pair<const char*, String>> fields) {
        ServiceAnswer a = client->Call(admin, method, Doc("Param", fields));
        EXPECT_GE(a.Status, 0) << method << ": " << a.Error;
    };
    adminCall("Disable_Operator_Item", {{"l_id", IntToStr(demo.Checker)}, {"l_disabled", "1"}});
    adminCall("Reset_Operator_Password", {{"l_id", IntToStr(demo.Maker)}, {"password", "another password"}});
    // Enabled again, the checker still has to log in: his old sessions are gone, not merely blocked.
    adminCall("Disable_Operator_Item", {{"l_id", IntToStr(demo.Checker)}, {"l_disabled", "0"}});
    for (const ServiceSession& s : {m, c, c2}) {
        ServiceAnswer a = client->Call(s, "Get_Dwjzgssz_List", kListParams);
        EXPECT_LT(a.Status, 0) << s.OperatorCode;
        EXPECT_NE(a.Error.find("会话无效或已结束"), String::npos) << a.Error;
    }
    EXPECT_GE(client->Call(admin, "Get_Operator_List", "").Status, 0);
    EXPECT_TRUE(client->Login("maker", "another password"));
}

TEST_F(ServerFixture, TlsWhenACertificateIsConfiguredAndPlainTextOnlyOnLoopback) {
    ServiceServerOptions open = options;
    open.Address = "0.0.0.0";
    ServiceServer plain(open, Opener());
    EXPECT_THROW(plain.Start(), Exception);

    const std::string cert = logFile + ".crt", key = logFile + ".key";
    ASSERT_TRUE(MakeCertificate(cert, key));
    options.Certificate = cert;
    options.Key = key;
    StartServer();
    EXPECT_TRUE(server->Tls());

    RemoteServiceOptions o;
    o.Port = port;
    o.Tls = true;
    o.CaFile = cert;
    RemoteService trusted(o);
    std::optional<ServiceSession> s = trusted.Login("maker", kTestPassword);
    ASSERT_TRUE(s);
    EXPECT_GE(trusted.Call(*s, "Get_Dwjzgssz_List", kListParams).Status, 0);

    // A certificate that does not chain to the configured authorities is not talked to.
    o.CaFile.clear();
    RemoteService untrusted(o);
    try {
        untrusted.Login("maker", kTestPassword);
        ADD_FAILURE() << "logged in past an unknown certificate";
    } catch (const Exception& e) {
        EXPECT_NE(e.Message().find("无法连接业务服务"), std::string::npos) << e.Message();
    }
    // Plain HTTP to the TLS port gets nowhere either.
    o.Tls = false;
    RemoteService cleartext(o);
    EXPECT_THROW(cleartext.Login("maker", kTestPassword), Exception);
    std::filesystem::remove(cert);
    std::filesystem::remove(key);
}

TEST_F(ServerFixture, TheClientGoesOnOverConnectionsTheServerClosesAndSendsNoChangeTwice) {
    const std::string cert = logFile + ".crt", key = logFile + ".key";
    ASSERT_TRUE(MakeCertificate(cert, key));
    for (const bool tls : {false, true}) {
        SCOPED_TRACE(tls ? "TLS" : "plain");
        options.Certificate = tls ? cert : "";
        options.Key = tls ? key : "";
        options.Port = 0;
        options.IdleTimeout = 1s;
        StartServer();
        auto client = Client(tls ? cert : "");
        const ServiceSession s = *client->Login("maker", kTestPassword);
        // A change after each pause past the idle limit goes through, on a new connection, once: the
        // IDs it is answered follow one another.
        std::int64_t last = client->Call(s, "GetID_Dwjzgssz", "").Status;
        ASSERT_GT(last, 0);
        for (int round = 0; round < 2; ++round) {
            std::this_thread::sleep_for(1500ms);
            const ServiceAnswer id = client->Call(s, "GetID_Dwjzgssz", "");
            ASSERT_EQ(id.Status, last + 1) << id.Error;
            last = id.Status;
            EXPECT_GE(client->Call(s, "Get_Dwjzgssz_List", kListParams).Status, 0);
        }

        // A server that keeps idle connections long, restarted between two calls: the connection the
        // client keeps has been closed under it (on TLS with a close notice waiting unread), and the
        // change goes out on a new one.
        server.reset();
        options.IdleTimeout = 60s;
        options.Port = port;
        StartServer();
        ASSERT_GE(client->Call(s, "Get_Dwjzgssz_List", kListParams).Status, 0);
        server->Stop();
        ASSERT_EQ(server->Start(), port);
        const ServiceAnswer id = client->Call(s, "GetID_Dwjzgssz", "");
        EXPECT_EQ(id.Status, last + 1) << id.Error;
        server.reset();
    }
    std::filesystem::remove(cert);
    std::filesystem::remove(key);
}

TEST_F(ServerFixture, AnIdleConnectionIsClosedAtTheLimitItsAnswersAnnounce) {
    options.IdleTimeout = 1s;
    StartServer();
    const int sock = ConnectFrom("127.0.0.1", port);
    ASSERT_GE(sock, 0);
    SendText(sock, "POST /api/database-date HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
                   "Content-Length: 2\r\n\r\n{}");
    bool ended = false;
    const std::string answer = ValueAnswer(sock, ended);
    EXPECT_NE(answer.find("Keep-Alive: timeout=1"), std::string::npos) << answer;
    ASSERT_FALSE(ended) << "closed with its answer";
    bool closed = false;
    for (int i = 0; i < 300 && !closed; ++i) {
        std::this_thread::sleep_for(100ms);
        closed = Closed(sock);
    }
    EXPECT_TRUE(closed);
    ::close(sock);
}

TEST_F(ServerFixture, SlowOrSilentSendersDoNotHoldTheServersThreads) {
    options.Connections = 2;
    options.HeaderTimeout = 1s;
    options.IdleTimeout = 60s;
    StartServer();
    // Both threads taken by connections that trickle their headers, one of them kept alive after a
    // whole request: its next request's headers have the header deadline, not the idle limit. Two
    // more wait, one trickling, one sending nothing.
    std::vector<int> slow;
    for (int i = 0; i < 4; ++i) {
        slow.push_back(ConnectFrom("127.0.0.2", port));
        ASSERT_GE(slow.back(), 0);
        if (i > 0) continue;
        SendText(slow[0], "POST /api/database-date HTTP/1.1\r\nHost: x\r\nContent-Length: 2\r\n\r\n{}");
        bool ended = false;
        const std::string answer = ValueAnswer(slow[0], ended);
        ASSERT_FALSE(ended) << answer;
    }
    for (int i = 0; i < 3; ++i) SendText(slow[i], "POST /api/call HTTP/1.1\r\n");
    std::atomic<bool> done{false};
    std::thread trickle([&] {
        while (!done) {
            for (int i = 0; i < 3; ++i) SendText(slow[i], "X: y\r\n");
            std::this_thread::sleep_for(100ms);
        }
    });
    // Answered once the header deadlines have let the threads go, however the others trickle on.
    auto client = Client();
    std::optional<ServiceSession> s = client->Login("maker", kTestPassword);
    ASSERT_TRUE(s);
    EXPECT_GE(client->Call(*s, "Get_Dwjzgssz_List", kListParams).Status, 0);
    std::vector<bool> closed(slow.size(), false);
    for (int i = 0; i < 300 && std::count(closed.begin(), closed.end(), true) < 4; ++i) {
        for (std::size_t c = 0; c < slow.size(); ++c) closed[c] = closed[c] || Closed(slow[c]);
        std::this_thread::sleep_for(100ms);
    }
    done = true;
    trickle.join();
    EXPECT_EQ(closed, std::vector<bool>(4, true));
    for (int c : slow) ::close(c);
}
