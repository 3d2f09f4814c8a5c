// Filtering the rows a list holds by a find condition (half the rows fail and are deleted) against the
// floor of a bare scan: the same texts in a plain vector tested by the same trimmed prefix.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "base/Classes.h"
#include "base/StrUtils.h"
#include "data/ADODataSet.h"
#include "data/Fields.h"
#include "data/Recordset.h"
#include "grid/DBGridEh.h"
#include "ui/BaseListFrame_Select.h"
#include "vcl/Forms.h"

namespace {

RecordsetPtr MakeRows(int rows) {
    ColumnInfo name;
    name.Name = "vc_name";
    name.Type = ColumnType::WString;
    auto rs = Recordset::Create({name});
    rs->Reserve(static_cast<std::size_t>(rows));
    for (int i = 0; i < rows; ++i) {
        rs->AddRow();
        rs->SetText(0, (i % 2 ? "odd" : "even") + std::to_string(i));
    }
    rs->MoveFirst();
    return rs;
}

struct Fixture {
    explicit Fixture(int rows) : form(new TForm(nullptr)), ds(new TADODataSet(nullptr)) {
        grid = new TDBGridEh(form.get());
        column = grid->Columns()->Add();
        column->SetFieldName("vc_name");
        ds->SetRecordset(MakeRows(rows));
    }
    ComponentPtr<TForm> form;
    ComponentPtr<TADODataSet> ds;
    TDBGridEh* grid = nullptr;
    TColumnEh* column = nullptr;
};

void BM_FilterRows(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    Fixture f(rows);
    for (auto _ : state) {
        state.PauseTiming();
        f.ds->SetRecordset(MakeRows(rows));
        state.ResumeTiming();
        int deleted = FilterRows(f.grid, f.ds.get(), {{f.column, "2", "even", false}});
        benchmark::DoNotOptimize(deleted);
    }
    state.SetItemsProcessed(state.iterations() * rows);
}

// The floor: the same texts in a plain vector, trimmed and tested by the same prefix, counting the
// failing ones.
void BM_BareScan(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    std::vector<String> texts;
    texts.reserve(static_cast<std::size_t>(rows));
    for (int i = 0; i < rows; ++i) texts.push_back((i % 2 ? "odd" : "even") + std::to_string(i));
    for (auto _ : state) {
        int failing = 0;
        for (const String& t : texts)
            if (!TrimView(t).starts_with("even")) ++failing;
        benchmark::DoNotOptimize(failing);
    }
    state.SetItemsProcessed(state.iterations() * rows);
}

BENCHMARK(BM_FilterRows)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareScan)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
