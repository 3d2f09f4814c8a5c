// The business service through its server against the same service in process: one list call of the
// demo data per iteration, from one caller and from eight at once (each with its own client and log-in).
#include <benchmark/benchmark.h>

#include <unistd.h>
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
    }
    ~Fixture() {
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

}  // namespace

BENCHMARK_MAIN();
