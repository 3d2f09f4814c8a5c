// Exporting a list of 100k and 1M rows to a workbook, and printing 10k rows to a PDF, through the
// actions the screens use. The floor is writing the same cells' texts as a bare CSV file. Peak memory
// is measured in a child process per case (ru_maxrss of the child), beside a child that only builds
// the same list, so that the report's own share shows.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "base/Classes.h"
#include "data/ADODataSet.h"
#include "data/DataSource.h"
#include "data/Recordset.h"
#include "grid/DBGridEh.h"
#include "kx/RepActions.h"

namespace {

RecordsetPtr MakeList(int rows) {
    auto rs = Recordset::Create({{"L_ID", ColumnType::Integer},
                                 {"state", ColumnType::Integer},
                                 {"VC_FJJJDM", ColumnType::String},
                                 {"VC_MC", ColumnType::WString},
                                 {"EN_NAV", ColumnType::Numeric, 0, 18, 4},
                                 {"D_KSRQ", ColumnType::DateTime},
                                 {"VC_LLR", ColumnType::String}});
    rs->Reserve(static_cast<std::size_t>(rows));
    static const char* const kNames[] = {"稳健收益A", "进取收益B", "优先份额", "普通份额", "分级母基金"};
    for (int i = 0; i < rows; ++i) {
        rs->AddRow();
        rs->SetInt(0, i);
        rs->SetInt(1, i % 6);
        rs->SetText(2, std::to_string(150000 + i));
        rs->SetText(3, String(kNames[i % 5]) + std::to_string(i));
        rs->SetDouble(4, 1.0 + i / 1e4);
        rs->SetDate(5, TDateTime(45000.0 + i % 3000));
        rs->SetText(6, std::to_string(1 + i % 3));
    }
    rs->MoveFirst();
    return rs;
}

// A list's grid: pick list state, check box, codes, names, a formatted number and date.
struct ListFixture {
    ComponentPtr<TADODataSet> ds{new TADODataSet(nullptr)};
    ComponentPtr<TDataSource> source{new TDataSource(nullptr)};
    ComponentPtr<TDBGridEh> grid{new TDBGridEh(nullptr)};

    explicit ListFixture(int rows) {
        ds->SetRecordset(MakeList(rows));
        source->SetDataSet(ds.get());
        grid->SetDataSource(source.get());
        auto add = [&](const char* field, const char* title, int width) {
            TColumnEh* c = grid->Columns()->Add();
            c->SetFieldName(field);
            c->Title()->SetCaption(title);
            c->SetWidth(width);
            return c;
        };
        add("L_ID", "选择", 30)->SetCheckboxes(true);
        TColumnEh* state = add("state", "状态", 50);
        state->KeyList()->SetCommaText("0,1,2,3,4,5");
        state->PickList()->SetCommaText("未复核,复核,新增,修改,删除,作废");
        add("VC_FJJJDM", "分级基金代码", 90);
        add("VC_MC", "名称", 160);
        add("EN_NAV", "单位净值", 90)->SetDisplayFormat("#,##0.0000");
        add("D_KSRQ", "开始日期", 90)->SetDisplayFormat("yyyy-mm-dd");
        add("VC_LLR", "修改人", 60);
    }
};

// Takes the written file and drops it: the benchmark measures the writing.
struct DropOutput : IReportOutput {
    bool Produce(const TReport&, String&) override { return true; }
};

ListFixture& FixtureOf(int rows) {
    static std::map<int, std::unique_ptr<ListFixture>> cache;
    auto& f = cache[rows];
    if (!f) f = std::make_unique<ListFixture>(rows);
    return *f;
}

void Export(ListFixture& f) {
    DropOutput output;
    SetReportOutput(&output);
    ComponentPtr<TRepExportExcel> excel(new TRepExportExcel(nullptr));
    excel->SetDBGridEh(f.grid.get());
    excel->SetTitle("单位净值公式设置");
    excel->SetFileName("单位净值公式设置.xls");
    excel->SetExportTitle(true);
    excel->Execute();
    SetReportOutput(nullptr);
}

void Print(ListFixture& f) {
    DropOutput output;
    SetReportOutput(&output);
    ComponentPtr<TRepPrintAction> print(new TRepPrintAction(nullptr));
    print->SetDBGridEh(f.grid.get());
    print->SetTitle("单位净值公式设置");
    print->Execute();
    SetReportOutput(nullptr);
}

// The floor: the same cells as the grid's fields show them, written as CSV lines.
void BareCsv(ListFixture& f) {
    const std::string path = (std::filesystem::temp_directory_path() / "kx_bench_floor.csv").string();
    FILE* out = std::fopen(path.c_str(), "w");
    TDataSet* ds = f.ds.get();
    std::vector<TField*> fields;
    for (const char* n : {"L_ID", "state", "VC_FJJJDM", "VC_MC", "EN_NAV", "D_KSRQ", "VC_LLR"})
        fields.push_back(ds->FieldByName(n));
    std::string line;
    for (int r = 1; r <= ds->RecordCount(); ++r) {
        TDataSet::TDisplayRecord record(*ds, r);
        line.clear();
        for (TField* field : fields) {
            if (!line.empty()) line += ',';
            line += field->DisplayText();
        }
        line += '\n';
        std::fwrite(line.data(), 1, line.size(), out);
    }
    std::fclose(out);
    std::filesystem::remove(path);
}

// Peak resident memory of a child that builds the list and then runs work, in MB.
double ChildPeakMb(int rows, const std::function<void(ListFixture&)>& work) {
    pid_t pid = fork();
    if (pid == 0) {
        ListFixture f(rows);
        if (work) work(f);
        _exit(0);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void BM_ExportWorkbook(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    ListFixture& f = FixtureOf(rows);
    for (auto _ : state) Export(f);
    state.SetItemsProcessed(state.iterations() * rows);
}

void BM_BareCsv(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    ListFixture& f = FixtureOf(rows);
    for (auto _ : state) BareCsv(f);
    state.SetItemsProcessed(state.iterations() * rows);
}

void BM_PrintPdf(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    ListFixture& f = FixtureOf(rows);
    for (auto _ : state) Print(f);
    state.SetItemsProcessed(state.iterations() * rows);
}

// Peak memory: the list alone, the list exported, the list printed.
void BM_PeakMemory(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    for (auto _ : state) {
        const double list = ChildPeakMb(rows, {});
        const double exported = ChildPeakMb(rows, Export);
        const double csv = ChildPeakMb(rows, BareCsv);
        state.counters["list_MB"] = list;
        state.counters["export_MB"] = exported;
        state.counters["csv_MB"] = csv;
        state.counters["export_over_list_MB"] = exported - list;
    }
}

}  // namespace

BENCHMARK(BM_ExportWorkbook)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_BareCsv)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_PrintPdf)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_PeakMemory)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_MAIN();
