// Rowset XML loading against the floor of a bare XML parse of the same text, writing, and the memory the
// loaded recordset takes per row against the natural size of its values.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <map>
#include <new>
#include <pugixml.hpp>
#include <random>

#include "base/Text.h"
#include "data/RowsetXml.h"

// Every heap byte of the process is counted (operator new and pugixml's own allocations), so that a
// benchmark can report the peak its work reached above what was live before it.
namespace {
std::atomic<std::size_t> g_live{0};
std::atomic<std::size_t> g_peak{0};

[[gnu::noinline]] void* Counted(std::size_t n) {
    void* p = std::malloc(n == 0 ? 1 : n);
    if (p == nullptr) return nullptr;
    std::size_t now =
        g_live.fetch_add(malloc_usable_size(p), std::memory_order_relaxed) + malloc_usable_size(p);
    std::size_t peak = g_peak.load(std::memory_order_relaxed);
    while (now > peak && !g_peak.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
    }
    return p;
}
// Out of line, so that the compiler does not pair the free with an operator new it inlined.
[[gnu::noinline]] void Uncounted(void* p) {
    if (p == nullptr) return;
    g_live.fetch_sub(malloc_usable_size(p), std::memory_order_relaxed);
    std::free(p);
}
const bool g_pugiCounted = [] {
    pugi::set_memory_management_functions(Counted, Uncounted);
    return true;
}();

// The peak of live heap bytes while f runs, above what was live when it started.
template <class F>
std::size_t PeakOf(F&& f) {
    const std::size_t base = g_live.load();
    g_peak.store(base);
    f();
    return g_peak.load() - base;
}
}  // namespace

void* operator new(std::size_t n) {
    if (void* p = Counted(n)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n) {
    if (void* p = Counted(n)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    Uncounted(p);
}
void operator delete[](void* p) noexcept {
    Uncounted(p);
}
void operator delete(void* p, std::size_t) noexcept {
    Uncounted(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    Uncounted(p);
}

namespace {

// A warm heap: memory freed by one iteration is taken again by the next, instead of large blocks going
// back to the system and coming back as fresh pages. Both sides of a comparison run under it.
class WarmHeap {
  public:
    // Runs the work once untimed, so that the first timed run, too, finds the memory it takes already
    // mapped (Google Benchmark may time a single run of a slow benchmark).
    template <class F>
    explicit WarmHeap(F&& warmUp) {
        mallopt(M_MMAP_MAX, 0);
        mallopt(M_TRIM_THRESHOLD, std::numeric_limits<int>::max());
        warmUp();
    }
    ~WarmHeap() {
        mallopt(M_MMAP_MAX, 65536);
        mallopt(M_TRIM_THRESHOLD, 128 * 1024);
        malloc_trim(0);
    }
};

struct Sample {
    String xml;
    double rawBytesPerRow = 0;
};

ColumnInfo Col(const char* name, ColumnType type) {
    ColumnInfo c;
    c.Name = name;
    c.Type = type;
    return c;
}

// A fund valuation list of ten columns: keys, a scaled amount, prices, dates, short Chinese and ASCII
// texts, some nulls.
const Sample& SampleOf(std::size_t rows) {
    static std::map<std::size_t, Sample> cache;
    auto it = cache.find(rows);
    if (it != cache.end()) return it->second;

    std::vector<ColumnInfo> cols = {
        Col("l_id", ColumnType::Integer),      Col("l_fundid", ColumnType::Integer),
        Col("en_amount", ColumnType::Numeric), Col("en_price", ColumnType::Double),
        Col("en_rate", ColumnType::Double),    Col("d_trade", ColumnType::DateTime),
        Col("d_settle", ColumnType::DateTime), Col("vc_name", ColumnType::WString),
        Col("vc_code", ColumnType::String),    Col("vc_memo", ColumnType::WString),
    };
    cols[2].Precision = 18;
    cols[2].NumericScale = 4;
    RecordsetPtr rs = Recordset::Create(cols);
    rs->Reserve(rows);
    std::mt19937 rng(42);
    const char* names[] = {"华夏成长", "易方达蓝筹精选", "南方稳健", "嘉实增长混合", "博时价值"};
    const char* memos[] = {"checked", "pending review", "T+1", "manual adjustment"};
    double raw = 0;
    for (std::size_t r = 0; r < rows; ++r) {
        rs->AddRow();
        rs->SetInt(0, static_cast<std::int64_t>(r + 1));
        rs->SetInt(1, static_cast<std::int64_t>(rng() % 5000));
        rs->SetDouble(2, static_cast<double>(rng() % 100000000) / 10000.0);
        rs->SetDouble(3, static_cast<double>(rng()) / 1e6);
        rs->SetDouble(4, static_cast<double>(rng() % 10000) / 10000.0);
        rs->SetDate(5, EncodeDate(2012, 1, 1) + static_cast<double>(rng() % 3000));
        raw += 4 + 4 + 8 + 8 + 8 + 8;
        if (r % 4 != 0) {
            rs->SetDate(6, EncodeDateTime(2012, 1, 1, 15, 0, 0) + static_cast<double>(rng() % 3000));
            raw += 8;
        }
        const char* name = names[rng() % 5];
        rs->SetText(7, name);
        String code = "F" + std::to_string(100000 + rng() % 900000);
        rs->SetText(8, code);
        raw += static_cast<double>(std::char_traits<char>::length(name) + code.size());
        if (r % 3 == 0) {
            const char* memo = memos[rng() % 4];
            rs->SetText(9, memo);
            raw += static_cast<double>(std::char_traits<char>::length(memo));
        }
    }
    Sample s{WriteRowsetXml(*rs), raw / static_cast<double>(rows)};
    return cache.emplace(rows, std::move(s)).first->second;
}

void Sizes(benchmark::internal::Benchmark* b) {
    b->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
}

// (a) The floor: pugixml's default parse of the text, building its DOM and nothing else.
void BM_RowsetPugixmlParse(benchmark::State& state) {
    const Sample& s = SampleOf(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        pugi::xml_document doc;
        pugi::xml_parse_result r = doc.load_buffer(s.xml.data(), s.xml.size(), pugi::parse_default);
        benchmark::DoNotOptimize(r.status);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * s.xml.size()));
}
BENCHMARK(BM_RowsetPugixmlParse)->Apply(Sizes);

// (a') The same floor on a warm heap.
void BM_RowsetPugixmlParseWarm(benchmark::State& state) {
    const Sample& s = SampleOf(static_cast<std::size_t>(state.range(0)));
    const auto parse = [&] {
        pugi::xml_document doc;
        pugi::xml_parse_result r = doc.load_buffer(s.xml.data(), s.xml.size(), pugi::parse_default);
        benchmark::DoNotOptimize(r.status);
    };
    WarmHeap warm(parse);
    std::size_t peak = 0;
    for (auto _ : state) peak = PeakOf(parse);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * s.xml.size()));
    state.counters["peak_over_text"] = static_cast<double>(peak) / static_cast<double>(s.xml.size());
}
BENCHMARK(BM_RowsetPugixmlParseWarm)->Apply(Sizes);

// (b) Loading into a recordset; peak_over_text is the heap the read took at its highest against the
// size of the text.
void ReadInto(benchmark::State& state, const Sample& s, std::size_t rows) {
    std::size_t memory = 0;
    std::size_t peak = 0;
    for (auto _ : state) {
        String error;
        bool ok = true;
        peak = PeakOf([&] {
            RecordsetPtr rs = ReadRowsetXml(s.xml, &error);
            ok = rs != nullptr && static_cast<std::size_t>(rs->RecordCount()) == rows;
            if (ok) memory = rs->MemoryUsage();
        });
        if (!ok) {
            state.SkipWithError(error.c_str());
            return;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * s.xml.size()));
    const double perRow = static_cast<double>(memory) / static_cast<double>(rows);
    state.counters["mem_per_row"] = perRow;
    state.counters["raw_per_row"] = s.rawBytesPerRow;
    state.counters["mem_over_raw"] = perRow / s.rawBytesPerRow;
    state.counters["peak_over_text"] = static_cast<double>(peak) / static_cast<double>(s.xml.size());
}

void BM_RowsetRead(benchmark::State& state) {
    const std::size_t rows = static_cast<std::size_t>(state.range(0));
    ReadInto(state, SampleOf(rows), rows);
}
BENCHMARK(BM_RowsetRead)->Apply(Sizes);

void BM_RowsetReadWarm(benchmark::State& state) {
    const std::size_t rows = static_cast<std::size_t>(state.range(0));
    const Sample& s = SampleOf(rows);
    WarmHeap warm([&] { ReadRowsetXml(s.xml, nullptr); });
    ReadInto(state, s, rows);
}
BENCHMARK(BM_RowsetReadWarm)->Apply(Sizes);

// (b') A business call's answer as the host sees it: the service's UTF-8 text written in code page
// 936, converted back and read, on a warm heap.
void BM_RowsetReadGbkRoundTripWarm(benchmark::State& state) {
    const std::size_t rows = static_cast<std::size_t>(state.range(0));
    const Sample& s = SampleOf(rows);
    WarmHeap warm([&] { ReadRowsetXml(GbkToUtf8(Utf8ToGbk(s.xml)), nullptr); });
    for (auto _ : state) {
        RecordsetPtr rs = ReadRowsetXml(GbkToUtf8(Utf8ToGbk(s.xml)), nullptr);
        if (rs == nullptr || static_cast<std::size_t>(rs->RecordCount()) != rows) {
            state.SkipWithError("the sample does not read");
            return;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * s.xml.size()));
}
BENCHMARK(BM_RowsetReadGbkRoundTripWarm)->Apply(Sizes);

// (b'') The two conversions of (b') alone, without the read.
void BM_GbkRoundTripOnlyWarm(benchmark::State& state) {
    const Sample& s = SampleOf(static_cast<std::size_t>(state.range(0)));
    const auto convert = [&] {
        String back = GbkToUtf8(Utf8ToGbk(s.xml));
        benchmark::DoNotOptimize(back.data());
    };
    WarmHeap warm(convert);
    for (auto _ : state) convert();
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * s.xml.size()));
}
BENCHMARK(BM_GbkRoundTripOnlyWarm)->Apply(Sizes);

// (c) Writing a loaded recordset.
void BM_RowsetWrite(benchmark::State& state) {
    const std::size_t rows = static_cast<std::size_t>(state.range(0));
    const Sample& s = SampleOf(rows);
    RecordsetPtr rs = ReadRowsetXml(s.xml, nullptr);
    if (rs == nullptr) {
        state.SkipWithError("the sample does not read");
        return;
    }
    std::size_t bytes = 0;
    for (auto _ : state) {
        String xml = WriteRowsetXml(*rs);
        bytes = xml.size();
        benchmark::DoNotOptimize(xml.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_RowsetWrite)->Apply(Sizes);

}  // namespace

BENCHMARK_MAIN();
