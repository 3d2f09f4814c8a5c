// The code page 936 and UTF-16 round trips of a business call's answer (rowset markup with Chinese names
// and texts): UTF-8 to code page 936 or UTF-16 and back, against the floor of copying the same bytes
// twice.
#include <benchmark/benchmark.h>

#include <string>

#include "base/Text.h"

namespace {

String Answer(int rows) {
    String s = "<xml><rs:data>\n";
    for (int i = 0; i < rows; ++i)
        s += "<z:row L_ID=\"" + std::to_string(i) + "\" VC_NAME=\"基金" + std::to_string(i % 97) +
             "号\" VC_REMARK=\"分级基金单位净值公式\" D_DATE=\"2026-12-24T00:00:00\" EN_NAV=\"1.0" +
             std::to_string(i % 10) + "\"/>\n";
    return s + "</rs:data></xml>\n";
}

void BM_GbkRoundTrip(benchmark::State& state) {
    const String text = Answer(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(GbkToUtf8(Utf8ToGbk(text)));
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_GbkRoundTrip)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_Utf16RoundTrip(benchmark::State& state) {
    const String text = Answer(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(Utf16ToUtf8(Utf8ToUtf16(text)));
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_Utf16RoundTrip)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_BareCopyTwice(benchmark::State& state) {
    const String text = Answer(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        String once(text);
        benchmark::DoNotOptimize(String(once));
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_BareCopyTwice)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
