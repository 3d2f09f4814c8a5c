// Painting a window of 40 rows of a grid over 1k, 100k and 1M records: the cost must not grow with the
// record count. The floor is reading the same cells' texts straight from the dataset's fields.
// Run with --benchmark_repetitions=8 --benchmark_enable_random_interleaving=true: the first benchmark
// of a run otherwise pays the machine's warm-up.
#include <benchmark/benchmark.h>

#include <map>
#include <string>

#include "base/Classes.h"
#include "data/ADODataSet.h"
#include "data/DataSource.h"
#include "data/Recordset.h"
#include "grid/DBGridEh.h"

namespace {

constexpr int kWindow = 40;

ColumnInfo Col(const char* name, ColumnType type) {
    ColumnInfo c;
    c.Name = name;
    c.Type = type;
    return c;
}

RecordsetPtr MakeList(int rows) {
    auto rs = Recordset::Create({Col("L_ID", ColumnType::Integer), Col("state", ColumnType::Integer),
                                 Col("VC_FJJJDM", ColumnType::WString), Col("EN_NAV", ColumnType::Double),
                                 Col("D_KSRQ", ColumnType::DateTime)});
    rs->Reserve(static_cast<std::size_t>(rows));
    for (int i = 0; i < rows; ++i) {
        rs->AddRow();
        rs->SetInt(0, i);
        rs->SetInt(1, i % 6);
        rs->SetText(2, "fj" + std::to_string(100000 + i));
        rs->SetDouble(3, 1.0 + i / 1e6);
        rs->SetDate(4, TDateTime(45000.0 + i % 3000));
    }
    rs->MoveFirst();
    return rs;
}

// One dataset per size, built once for all benchmarks of that size.
TADODataSet* DataSetOf(int rows) {
    static std::map<int, ComponentPtr<TADODataSet>> cache;
    auto& ds = cache[rows];
    if (!ds) {
        ds.reset(new TADODataSet(nullptr));
        ds->SetRecordset(MakeList(rows));
        ds->SetRecNo(rows / 2);
    }
    return ds.get();
}

// A grid laid out as the lists lay theirs out: a key pick list state column, a check box, display
// formats, and the two cell hooks repainting each cell as the list frame does.
struct GridFixture {
    ComponentPtr<TDataSource> source{new TDataSource(nullptr)};
    ComponentPtr<TDBGridEh> grid{new TDBGridEh(nullptr)};

    explicit GridFixture(TADODataSet* ds) {
        source->SetDataSet(ds);
        grid->SetDataSource(source.get());
        grid->SetBounds(0, 0, 800, 19 + kWindow * 18);
        auto add = [&](const char* field, int width) {
            TColumnEh* c = grid->Columns()->Add();
            c->SetFieldName(field);
            c->SetWidth(width);
            return c;
        };
        add("L_ID", 60);
        TColumnEh* state = add("state", 40);
        state->KeyList()->SetCommaText("0,1,2,3,4,5");
        state->PickList()->SetCommaText("未复核,复核,新增,修改,删除,作废");
        add("VC_FJJJDM", 100);
        add("EN_NAV", 80)->SetDisplayFormat("#,##0.0000");
        add("D_KSRQ", 80)->SetDisplayFormat("yyyy-mm-dd");
        add("L_ID", 30)->SetCheckboxes(true);
        grid->SetOnGetCellParams(TGetCellEhParamsEvent::From(
            [ds](TObject*, TColumnEh*, TFont* font, TColor& background, TGridDrawState state) {
                background = (state & gdSelected) ? clHighlight : (ds->RecNo() % 2 == 0 ? clCream : clWindow);
                font->SetColor(clBlack);
            }));
        TDBGridEh* g = grid.get();
        grid->SetOnDrawColumnCell(
            TDrawColumnEhCellEvent::From([g](TObject*, const TRect& rect, int, TColumnEh* c, TGridDrawState) {
                if (c->Checkboxes()) return;
                g->Canvas()->FillRect(rect);
                g->Canvas()->TextRect(rect, c->DisplayText(), c->Alignment(), tfVerticalCenter);
            }));
    }
};

void BM_PaintWindow(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    TADODataSet* ds = DataSetOf(rows);
    GridFixture f(ds);
    const int first = rows / 2 - kWindow / 2;
    for (auto _ : state) benchmark::DoNotOptimize(f.grid->PaintRows(first, kWindow).size());
    state.SetItemsProcessed(state.iterations() * kWindow);
}

// The floor: the texts of the same cells read from the fields on the same records.
void BM_ReadWindowTexts(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    TADODataSet* ds = DataSetOf(rows);
    const int first = rows / 2 - kWindow / 2;
    std::vector<TField*> fields = {ds->FieldByName("L_ID"), ds->FieldByName("state"),
                                   ds->FieldByName("VC_FJJJDM"), ds->FieldByName("EN_NAV"),
                                   ds->FieldByName("D_KSRQ")};
    for (auto _ : state) {
        std::size_t total = 0;
        for (int r = first; r < first + kWindow; ++r) {
            TDataSet::TDisplayRecord record(*ds, r);
            for (TField* f : fields) total += f->DisplayText().size();
        }
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * kWindow);
}

}  // namespace

BENCHMARK(BM_PaintWindow)->Arg(1000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadWindowTexts)->Arg(1000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
