// The business service through its server against the same service in process: one list call of the
// demo data per iteration, from one caller and from eight at once (each with its own client and log-in);
// then one caller on a connection kept alive against a new connection for each call, over HTTP and
// HTTPS.
#include <benchmark/benchmark.h>

#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

#include "client/RemoteService.h"
#include "server/ServiceServer.h"
#include "service/DemoData.h"

namespace {

constexpr const char* kPassword = "bench password";
constexpr const char* kParams = "<param ztbh=\"1001\" bdate=\"20000101\" edate=\"20991231\"/>";
constexpr int kCallers = 8;

struct Fixture {
    String path;
    std::unique_ptr<BusinessService> svc;
    ServiceSession maker;
    std::unique_ptr<ServiceServer> server;
    std::vector<std::unique_ptr<RemoteService>> clients;
    std::vector<ServiceSession> sessions;
    // The same server over TLS (with a throw-away certificate), and a client of each kind for one caller.
    std::filesystem::path cert, key;
    std::unique_ptr<ServiceServer> tlsServer;
    RemoteServiceOptions plainOptions, tlsOptions;
    std::unique_ptr<RemoteService> tlsClient;

    Fixture() {
        auto dir = std::filesystem::temp_directory_path() / "kx_service_bench";
        std::filesystem::create_directories(dir);
        path = (dir / ("remote_" + std::to_string(::getpid()) + ".db")).string();
        svc = BusinessService::Open(path);
        SeedDemoData(*svc, kPassword);
        maker = *svc->Login("maker", kPassword);
        ServiceServerOptions o;
        o.Port = 0;
        o.Workers = kCallers;
        o.TokenBurst = o.AddressBurst = o.LoginBurst = 1 << 30;
        o.TokenPerMinute = o.AddressPerMinute = o.LoginPerMinute = 1 << 30;
        server = std::make_unique<ServiceServer>(o, [p = path] { return BusinessService::Open(p); });
        RemoteServiceOptions c;
        c.Port = server->Start();
        for (int i = 0; i < kCallers; ++i) {
            clients.push_back(std::make_unique<RemoteService>(c));
            sessions.push_back(*clients.back()->Login("maker", kPassword));
        }
        plainOptions = c;

        cert = dir / ("remote_" + std::to_string(::getpid()) + ".crt");
        key = dir / ("remote_" + std::to_string(::getpid()) + ".key");
        const std::string make = "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=127.0.0.1 "
                                 "-addext subjectAltName=IP:127.0.0.1 -keyout '" +
                                 key.string() + "' -out '" + cert.string() + "' >/dev/null 2>&1";
        if (std::system(make.c_str()) != 0) std::abort();
        o.Certificate = cert.string();
        o.Key = key.string();
        tlsServer = std::make_unique<ServiceServer>(o, [p = path] { return BusinessService::Open(p); });
        tlsOptions = c;
        tlsOptions.Port = tlsServer->Start();
        tlsOptions.Tls = true;
        tlsOptions.CaFile = cert.string();
        tlsClient = std::make_unique<RemoteService>(tlsOptions);
    }
    ~Fixture() {
        tlsClient.reset();
        tlsServer.reset();
        std::filesystem::remove(cert);
        std::filesystem::remove(key);
        server.reset();
        svc.reset();
        for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(path + suffix);
    }
    static Fixture& Get() {
        static Fixture f;
        return f;
    }
};

void BM_ListCall_InProcess(benchmark::State& state) {
    Fixture& f = Fixture::Get();
    for (auto _ : state) {
        ServiceAnswer a = f.svc->Call(f.maker, "Get_Dwjzgssz_List", kParams);
        if (a.Status < 0) state.SkipWithError(a.Error.c_str());
        benchmark::DoNotOptimize(a);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ListCall_InProcess)->Threads(1)->Threads(kCallers)->UseRealTime();

void BM_ListCall_Remote(benchmark::State& state) {
    Fixture& f = Fixture::Get();
    RemoteService& client = *f.clients[static_cast<std::size_t>(state.thread_index())];
    const ServiceSession& s = f.sessions[static_cast<std::size_t>(state.thread_index())];
    for (auto _ : state) {
        ServiceAnswer a = client.Call(s, "Get_Dwjzgssz_List", kParams);
        if (a.Status < 0) state.SkipWithError(a.Error.c_str());
        benchmark::DoNotOptimize(a);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ListCall_Remote)->Threads(1)->Threads(kCallers)->UseRealTime();

// One caller's list call: on the connection its client keeps (Arg 0), or with a client of its own that
// connects afresh for the call (Arg 1); over HTTP, then HTTPS.
void ListCall(benchmark::State& state, bool tls) {
    Fixture& f = Fixture::Get();
    const bool fresh = state.range(0) != 0;
    RemoteService& kept = tls ? *f.tlsClient : *f.clients[0];
    for (auto _ : state) {
        std::unique_ptr<RemoteService> own;
        if (fresh) own = std::make_unique<RemoteService>(tls ? f.tlsOptions : f.plainOptions);
        ServiceAnswer a = (fresh ? *own : kept).Call(f.sessions[0], "Get_Dwjzgssz_List", kParams);
        if (a.Status < 0) state.SkipWithError(a.Error.c_str());
        benchmark::DoNotOptimize(a);
    }
    state.SetItemsProcessed(state.iterations());
}
void BM_ListCall_RemoteConnection(benchmark::State& state) {
    ListCall(state, false);
}
void BM_ListCall_RemoteTlsConnection(benchmark::State& state) {
    ListCall(state, true);
}
BENCHMARK(BM_ListCall_RemoteConnection)->ArgName("fresh")->Arg(0)->Arg(1)->UseRealTime();
BENCHMARK(BM_ListCall_RemoteTlsConnection)->ArgName("fresh")->Arg(0)->Arg(1)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
