// Filtering the rows a list holds by find conditions (the backward walk that deletes every failing row)
// against the floor of the same walk without deleting: reading the field text of every row and testing
// it. Half the rows fail, so a delete that shifted the later rows would show as a ratio growing with
// the row count.
#include <benchmark/benchmark.h>

#include <string>

#include "base/Classes.h"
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

// The floor: the same backward walk and test, deleting nothing.
void BM_WalkAndTest(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    Fixture f(rows);
    for (auto _ : state) {
        state.PauseTiming();
        f.ds->SetRecordset(MakeRows(rows));
        state.ResumeTiming();
        int failing = 0;
        TField* field = f.ds->FieldByName("vc_name");
        for (f.ds->Last(); !f.ds->Bof(); f.ds->Prior())
            if (!MatchCondition("even", field->AsString(), false, "2")) ++failing;
        benchmark::DoNotOptimize(failing);
    }
    state.SetItemsProcessed(state.iterations() * rows);
}

BENCHMARK(BM_FilterRows)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WalkAndTest)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
