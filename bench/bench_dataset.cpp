// Locate through a dataset against the floor of the same search: a plain scan of the recordset's
// typed column from the first row.
#include <benchmark/benchmark.h>

#include <string>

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

// The searched key sits at 90% of the rows, so every search walks most of them.
void BM_LocateInteger(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    ComponentPtr<TADODataSet> ds(new TADODataSet(nullptr));
    ds->SetRecordset(MakeList(rows));
    const Variant key(rows * 9 / 10);
    for (auto _ : state) {
        ds->First();
        benchmark::DoNotOptimize(ds->Locate("L_ID", key));
    }
    state.SetItemsProcessed(state.iterations() * rows * 9 / 10);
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

// The floor: walk a clone of the recordset comparing the typed column.
void BM_ScanFloor(benchmark::State& state) {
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

}  // namespace

BENCHMARK(BM_ScanFloor)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LocateInteger)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LocateTwoFieldsText)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
