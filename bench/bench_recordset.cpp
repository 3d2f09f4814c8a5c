// Recordset costs against the floor of the same work on plain vectors: delete loops, filter, sort, find,
// and the memory the shared rows take per row against the raw values they hold.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <numeric>
#include <string>
#include <vector>

#include "data/Recordset.h"

namespace {

ColumnInfo Col(const char* name, ColumnType type) {
    ColumnInfo c;
    c.Name = name;
    c.Type = type;
    return c;
}

// A list as the screens get them: ints, doubles, dates and short texts, ten columns.
constexpr int kColumns = 10;
// Comes to 12 + 24 + 16 + 8 + 6 = 66 bytes: integers count as 4 bytes, doubles and dates as 8. It
// must be kept in step with the columns and text lengths of MakeList, or the ratio in
// BM_MemoryPerRow is off.
constexpr std::size_t kRawBytesPerRow = 3 * 4 + 3 * 8 + 2 * 8 + 8 + 6;  // the two texts: 8 and 6 bytes

// Deterministic scrambling, so every run sees the same data. The multiplication wraps modulo 2^64.
// Zero maps to zero, so callers pass the row index plus one.
std::uint64_t Mix(std::uint64_t x) {
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdULL;
    x ^= x >> 33;
    return x;
}

// Columns are filled by position, so the Set calls below depend on the order of this list. The
// cursor is left on the first row.
RecordsetPtr MakeList(int rows, bool reserve) {
    auto rs = Recordset::Create({Col("Id", ColumnType::Integer), Col("Kind", ColumnType::Integer),
                                 Col("Status", ColumnType::Integer), Col("Amount", ColumnType::Double),
                                 Col("Rate", ColumnType::Double), Col("Nav", ColumnType::Double),
                                 Col("Start", ColumnType::DateTime), Col("End", ColumnType::DateTime),
                                 Col("Code", ColumnType::WString), Col("Name", ColumnType::WString)});
    if (reserve) rs->Reserve(static_cast<std::size_t>(rows));
    for (int i = 0; i < rows; ++i) {
        const std::uint64_t h = Mix(static_cast<std::uint64_t>(i) + 1);
        rs->AddRow();
        rs->SetInt(0, i);
        rs->SetInt(1, static_cast<std::int64_t>(h % 7));
        rs->SetInt(2, static_cast<std::int64_t>(h % 3));
        // Ranges from 0.00 to 9999.99, so "Amount > 5000" keeps about half the rows. BM_SortFloor
        // repeats this expression to sort the same values.
        rs->SetDouble(3, static_cast<double>(h % 1000000) / 100.0);
        rs->SetDouble(4, static_cast<double>(h % 997) / 1000.0);
        rs->SetDouble(5, 1.0 + static_cast<double>(h % 10007) / 10000.0);
        rs->SetDate(6, TDateTime(40000.0 + static_cast<double>(h % 3650)));
        rs->SetDate(7, TDateTime(45000.0 + static_cast<double>(h % 365)));
        // Eight digits for any row number, and unique up to 90 million rows. Codes ascend with the
        // row: row 999990 gets 10999990, the one BM_Find looks for.
        const std::string code = std::to_string(10000000 + i % 90000000);  // 8 bytes
        rs->SetText(8, code);
        // Only 90000 different names, so a million rows give a sort by Name many ties.
        rs->SetText(9, "N" + std::to_string(10000 + h % 90000));  // 6 bytes
    }
    rs->MoveFirst();
    return rs;
}

// Built on the first call, which the benchmarks make before their timed loops. All of them share
// this one recordset, so whoever sets a filter or sort must clear it again.
const RecordsetPtr& Million() {
    static const RecordsetPtr rs = MakeList(1000000, true);
    return rs;
}

void BM_DeleteEveryOtherBackward(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        auto rs = Recordset::Create({Col("Id", ColumnType::Integer)});
        for (int i = 0; i < rows; ++i) {
            rs->AddRow();
            rs->SetInt(0, i);
        }
        auto clone = rs->Clone(true);  // every clone follows the deletes
        state.ResumeTiming();
        rs->MoveLast();
        // Relies on the cursor keeping its place after Delete until the next move. With 4 rows:
        // delete Id 3, step to 2, step to 1, delete it, step to 0, and the next step reaches Bof.
        // That makes 2 deletes, the rows / 2 reported below.
        for (;;) {
            rs->Delete();
            rs->MovePrevious();
            if (rs->Bof()) break;
            rs->MovePrevious();
            if (rs->Bof()) break;
        }
        benchmark::DoNotOptimize(clone->RecordCount());
    }
    state.SetItemsProcessed(state.iterations() * rows / 2);
}
BENCHMARK(BM_DeleteEveryOtherBackward)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// Floor: the same rows in a plain vector, erasing from the back (each erase shifts little).
void BM_DeleteFloorVectorErase(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<int> v(static_cast<std::size_t>(rows));
        std::iota(v.begin(), v.end(), 0);
        state.ResumeTiming();
        // The test comes before the decrement, so the unsigned index stops after 0 without
        // wrapping. Going backward keeps the lower indices valid: with 4 elements it erases 2,
        // then 0, leaving 1 and 3.
        for (std::size_t i = v.size(); i-- > 0;) {
            if (i % 2 == 0) v.erase(v.begin() + static_cast<std::ptrdiff_t>(i));
        }
        benchmark::DoNotOptimize(v.data());
    }
    state.SetItemsProcessed(state.iterations() * rows / 2);
}
BENCHMARK(BM_DeleteFloorVectorErase)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_Filter(benchmark::State& state) {
    const auto& rs = Million();
    // The benchmark argument indexes this array, so its DenseRange must match the number of
    // entries.
    const char* filters[] = {"Kind = 3", "Amount > 5000 AND Status <> 1", "Name LIKE 'n12*'",
                             "Kind = 1 OR Kind = 2 AND Rate < 0.5", "Start >= #2015-01-01#"};
    const char* filter = filters[state.range(0)];
    for (auto _ : state) {
        rs->SetFilter(filter);
        benchmark::DoNotOptimize(rs->RecordCount());
    }
    state.SetLabel(filter);
    state.SetItemsProcessed(state.iterations() * 1000000);
    // Without this the later benchmarks on the shared list would see only the rows of the last
    // filter.
    rs->SetFilter("");
}
BENCHMARK(BM_Filter)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

// Floor: one pass over a plain vector of the same ints, collecting indices.
void BM_FilterFloor(benchmark::State& state) {
    std::vector<std::int32_t> kind(1000000);
    // The same formula as the Kind column, so the floor picks exactly the rows that "Kind = 3"
    // does.
    for (std::size_t i = 0; i < kind.size(); ++i) kind[i] = static_cast<std::int32_t>(Mix(i + 1) % 7);
    for (auto _ : state) {
        std::vector<std::uint32_t> out;
        out.reserve(kind.size());
        for (std::size_t i = 0; i < kind.size(); ++i) {
            if (kind[i] == 3) out.push_back(static_cast<std::uint32_t>(i));
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * 1000000);
}
BENCHMARK(BM_FilterFloor)->Unit(benchmark::kMillisecond);

void BM_Sort(benchmark::State& state) {
    const auto& rs = Million();
    // "Code" is already in row order, so it shows the cost of sorting ordered input.
    const char* sorts[] = {"Amount", "Name DESC", "Kind, Nav DESC", "Code"};
    const char* sort = sorts[state.range(0)];
    for (auto _ : state) {
        rs->SetSort(sort);
        benchmark::DoNotOptimize(rs->RecordCount());
        state.PauseTiming();
        // Each iteration must start from the unsorted list, and the last one must leave it so for
        // the other benchmarks; the reset is kept out of the timing.
        rs->SetSort("");
        state.ResumeTiming();
    }
    state.SetLabel(sort);
    state.SetItemsProcessed(state.iterations() * 1000000);
}
BENCHMARK(BM_Sort)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

// Floor: sorting an index array by a plain vector of doubles.
void BM_SortFloor(benchmark::State& state) {
    std::vector<double> amount(1000000);
    for (std::size_t i = 0; i < amount.size(); ++i)
        amount[i] = static_cast<double>(Mix(i + 1) % 1000000) / 100.0;
    for (auto _ : state) {
        std::vector<std::uint32_t> idx(amount.size());
        std::iota(idx.begin(), idx.end(), 0u);
        std::sort(idx.begin(), idx.end(), [&](std::uint32_t a, std::uint32_t b) {
            // Equal amounts fall back to the row index, which keeps rows in their first order
            // although std::sort is not stable: with equal amounts in rows 5 and 9, row 5 comes
            // first.
            return amount[a] < amount[b] || (amount[a] == amount[b] && a < b);
        });
        benchmark::DoNotOptimize(idx.data());
    }
    state.SetItemsProcessed(state.iterations() * 1000000);
}
BENCHMARK(BM_SortFloor)->Unit(benchmark::kMillisecond);

// A Locate-like search: from the first row for a code near the end.
void BM_Find(benchmark::State& state) {
    const auto& rs = Million();
    for (auto _ : state) {
        // The previous iteration left the cursor on the match, so without this the next search
        // would not start at the first row.
        rs->MoveFirst();
        const bool found = rs->Find("Code = '10999990'");
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * 1000000);
}
BENCHMARK(BM_Find)->Unit(benchmark::kMillisecond);

void BM_Clone(benchmark::State& state) {
    const auto& rs = Million();
    for (auto _ : state) {
        auto clone = rs->Clone(true);
        benchmark::DoNotOptimize(clone->RecordCount());
    }
}
BENCHMARK(BM_Clone)->Unit(benchmark::kMillisecond);

// Bytes of the shared rows per row against the raw values, with and without Reserve.
void BM_MemoryPerRow(benchmark::State& state) {
    // The result is in the counters; the time shown is that of building the list. For example,
    // 13,200,000 bytes for 100,000 rows give 132 bytes per row and a ratio of 2.0 to the raw 66.
    const int rows = static_cast<int>(state.range(0));
    const bool reserve = state.range(1) != 0;
    std::size_t bytes = 0;
    for (auto _ : state) {
        auto rs = MakeList(rows, reserve);
        bytes = rs->MemoryUsage();
        benchmark::DoNotOptimize(bytes);
    }
    const double perRow = static_cast<double>(bytes) / rows;
    state.counters["bytes_per_row"] = perRow;
    state.counters["raw_bytes_per_row"] = static_cast<double>(kRawBytesPerRow);
    state.counters["ratio"] = perRow / static_cast<double>(kRawBytesPerRow);
    state.SetLabel(std::to_string(kColumns) + " columns" + (reserve ? ", reserved" : ""));
}
// One iteration is enough, since MakeList produces the same rows each time.
BENCHMARK(BM_MemoryPerRow)
    ->Args({100000, 1})
    ->Args({100000, 0})
    ->Args({1000000, 1})
    ->Args({1000000, 0})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
