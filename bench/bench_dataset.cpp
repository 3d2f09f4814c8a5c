// Locate through a dataset against the floor of the same search: a bare scan of the key column, as a
// plain vector of its type, over the view's rows in their order (the same index array), from the first
// row. A walk over a clone of the recordset reading the typed column is shown beside them.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/Classes.h"
#include "data/ADODataSet.h"
#include "data/Recordset.h"

namespace {

ColumnInfo Col(const char* name, ColumnType type) {
    ColumnInfo c;
    c.Name = name;
    c.Type = type;
    return c;
}

RecordsetPtr MakeList(int rows) {
    auto rs = Recordset::Create({Col("L_ID", ColumnType::Integer), Col("L_ZTBH", ColumnType::Integer),
                                 Col("VC_FJJJDM", ColumnType::WString), Col("EN_NAV", ColumnType::Double)});
    rs->Reserve(static_cast<std::size_t>(rows));
    for (int i = 0; i < rows; ++i) {
        rs->AddRow();
        rs->SetInt(0, i);
        rs->SetInt(1, i % 50);
        rs->SetText(2, "fj" + std::to_string(100000 + i));
        rs->SetDouble(3, 1.0 + i / 1e6);
    }
    rs->MoveFirst();
    return rs;
}

// The searched key sits at 90% of the view, so every search walks most of it.
void LocateInteger(benchmark::State& state, const char* sort) {
    const int rows = static_cast<int>(state.range(0));
    ComponentPtr<TADODataSet> ds(new TADODataSet(nullptr));
    ds->SetRecordset(MakeList(rows));
    ds->SetSort(sort);
    const int target = *sort != 0 ? rows - 1 - rows * 9 / 10 : rows * 9 / 10;
    const Variant key(target);
    for (auto _ : state) {
        ds->First();
        benchmark::DoNotOptimize(ds->Locate("L_ID", key));
    }
    state.SetItemsProcessed(state.iterations() * rows * 9 / 10);
}

void BM_LocateInteger(benchmark::State& state) {
    LocateInteger(state, "");
}

// With a sort in force: the view's order is not the rows' own.
void BM_LocateIntegerSorted(benchmark::State& state) {
    LocateInteger(state, "L_ID DESC");
}

void BM_LocateTwoFieldsText(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    ComponentPtr<TADODataSet> ds(new TADODataSet(nullptr));
    ds->SetRecordset(MakeList(rows));
    const int target = rows * 9 / 10;
    const Variant key = Variant::ArrayOf({target % 50, "FJ" + std::to_string(100000 + target)});
    for (auto _ : state) {
        ds->First();
        benchmark::DoNotOptimize(ds->Locate("L_ZTBH;VC_FJJJDM", key, loCaseInsensitive));
    }
    state.SetItemsProcessed(state.iterations() * rows * 9 / 10);
}

// The floor: the key column as a plain vector, scanned over the view's bookmarks in their order.
void BareScan(benchmark::State& state, const char* sort) {
    const int rows = static_cast<int>(state.range(0));
    auto rs = MakeList(rows);
    rs->SetSort(sort);
    const std::vector<std::uint32_t> view = rs->ViewBookmarks();
    std::vector<std::int32_t> column(static_cast<std::size_t>(rows));
    const Recordset::IntCells cells = rs->IntColumn(0);
    for (std::uint32_t b = 1; b <= static_cast<std::uint32_t>(rows); ++b)
        column[b - 1] = static_cast<std::int32_t>(cells[b]);
    const std::int32_t key = *sort != 0 ? rows - 1 - rows * 9 / 10 : rows * 9 / 10;
    for (auto _ : state) {
        std::uint32_t found = 0;
        for (const std::uint32_t b : view) {
            if (column[b - 1] == key) {
                found = b;
                break;
            }
        }
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * rows * 9 / 10);
}

void BM_BareScan(benchmark::State& state) {
    BareScan(state, "");
}

void BM_BareScanSorted(benchmark::State& state) {
    BareScan(state, "L_ID DESC");
}

// A walk over a clone of the recordset comparing the typed column.
void BM_CloneScan(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    auto rs = MakeList(rows);
    const std::int64_t key = rows * 9 / 10;
    for (auto _ : state) {
        auto clone = rs->Clone(true);
        bool found = false;
        for (clone->MoveFirst(); !clone->Eof(); clone->MoveNext())
            if (clone->GetInt(0) == key) {
                found = true;
                break;
            }
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * rows * 9 / 10);
}

void Sizes(benchmark::internal::Benchmark* b) {
    b->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
}

}  // namespace

BENCHMARK(BM_BareScan)->Apply(Sizes);
BENCHMARK(BM_LocateInteger)->Apply(Sizes);
BENCHMARK(BM_BareScanSorted)->Apply(Sizes);
BENCHMARK(BM_LocateIntegerSorted)->Apply(Sizes);
BENCHMARK(BM_LocateTwoFieldsText)->Apply(Sizes);
BENCHMARK(BM_CloneScan)->Apply(Sizes);
BENCHMARK_MAIN();
