// Form resources: loading (parse, create, set properties, resolve references, lay out, free) against
// parsing the same text alone, at growing sizes. A steady ratio says the loader does linear work.
#include <benchmark/benchmark.h>

#include "vcl/FormResource.h"
#include "vcl/Forms.h"
#include "vcl/TypeInfo.h"

namespace {

class TFrmBench : public TForm {
  public:
    explicit TFrmBench(TComponent* owner) : TForm(owner) { Handler<&TFrmBench::Run>("Run"); }
    void Run(TObject*) {}
};

// n panels in rows of ten group panels, each with an action and a reference to it.
String MakeResource(int n) {
    String s = "object FrmBench: TFrmBench\n  ClientWidth = 800\n  ClientHeight = 600\n";
    s += "  object ActionList1: TActionList\n";
    for (int i = 0; i < n; ++i)
        s += "    object ac" + std::to_string(i) + ": TAction\n      Caption = 'Action " + std::to_string(i) +
             "'\n      OnExecute = Run\n    end\n";
    s += "  end\n";
    for (int g = 0; g < n / 10; ++g) {
        s += "  object grp" + std::to_string(g) + ": TBenchPanel\n    Align = alTop\n    Height = 30\n";
        for (int i = g * 10; i < g * 10 + 10; ++i)
            s +=
                "    object pnl" + std::to_string(i) +
                ": TBenchPanel\n      Left = " + std::to_string(i % 10 * 20) +
                "\n      Anchors = [akLeft, akTop, akRight]\n      TabOrder = " + std::to_string(9 - i % 10) +
                "\n      Action = ac" + std::to_string(i) + "\n    end\n";
        s += "  end\n";
    }
    return s + "end\n";
}

void Register() {
    static bool done = false;
    if (done) return;
    RegisterClass<TCustomControl>("TBenchPanel", "TCustomControl").Creatable();
    done = true;
}

void BM_Parse(benchmark::State& state) {
    String text = MakeResource(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(ParseFormResource(text));
    state.SetComplexityN(state.range(0));
}

void BM_Load(benchmark::State& state) {
    Register();
    String text = MakeResource(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        ComponentPtr<TFrmBench> f(new TFrmBench(nullptr));
        LoadFormResource(f.get(), text);
        benchmark::DoNotOptimize(f.get());
    }
    state.SetComplexityN(state.range(0));
}

}  // namespace

BENCHMARK(BM_Parse)->Arg(1000)->Arg(10000)->Arg(40000)->Unit(benchmark::kMicrosecond)->Complexity();
BENCHMARK(BM_Load)->Arg(1000)->Arg(10000)->Arg(40000)->Unit(benchmark::kMicrosecond)->Complexity();
BENCHMARK_MAIN();
