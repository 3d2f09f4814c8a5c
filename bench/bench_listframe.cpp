// The list frame's selection over 100,000 rows with 50,000 selected keys: a reload that prunes the
// selection, select-all by the title and a Shift range over every row, each against the floor of one
// walk over the rows' keys (AllKeys) and a reload without multiple selection, measured in one run.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "base/Classes.h"
#include "data/ADODataSet.h"
#include "data/Recordset.h"
#include "grid/DBGridEh.h"
#include "ui/Base_ListFrame.h"
#include "vcl/Forms.h"
#include "vcl/Input.h"

namespace {

constexpr int kRows = 100000;

RecordsetPtr MakeRows() {
    auto rs = Recordset::Create(
        {{"L_ID", ColumnType::Integer}, {"VC_NAME", ColumnType::WString}, {"state", ColumnType::Integer}});
    rs->Reserve(kRows);
    for (int i = 1; i <= kRows; ++i) {
        rs->AddRow();
        rs->SetInt(0, i);
        rs->SetText(1, "name" + std::to_string(i));
        rs->SetInt(2, i % 6);
    }
    rs->MoveFirst();
    return rs;
}

void RegisterFrameResource() {
    static bool done = false;
    if (done) return;
    // The module's resources are embedded into the module and its tests, not into the ui library.
    const auto path =
        std::filesystem::path(__FILE__).parent_path() / "../module/resources/Base_ListFrame.dfm";
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    RegisterFormResourceText("TBaseListFrame", text.str());
    done = true;
}

struct Fixture {
    ComponentPtr<TForm> form;
    TBaseListFrame* frame = nullptr;
    TADODataSet* ds = nullptr;
    RecordsetPtr rows;

    explicit Fixture(bool multiSelect) {
        RegisterFrameResource();
        form.reset(new TForm(nullptr));
        form->SetBounds(0, 0, 800, 600);
        frame = NewComponent<TBaseListFrame>(form.get());
        frame->SetParent(form.get());
        frame->SetBounds(0, 0, 600, 400);
        ds = new TADODataSet(form.get());
        rows = MakeRows();
        frame->SetOnRefresh(TRefreshEvent::From([this](TDataSet*& d) {
            ds->SetRecordset(rows);
            d = ds;
        }));
        frame->SetLookField("L_ID");
        frame->FindColumn("L_ID", true);
        frame->FindColumn("VC_NAME", true);
        form->Show();
        frame->RefreshList();
        frame->SetMultiSelect(multiSelect);
    }
    TDBGridEh* grid() const { return frame->DBGridEh1; }
    TPoint Point(int column, int recNo) const {
        TPoint p{-1, -1};
        for (int y = 0; y < grid()->Height() && p.Y < 0; ++y) {
            TGridCoord c = grid()->MouseCoord(grid()->IndicatorWidth() + 1, y);
            if ((recNo == 0 && c.Y == 0) || (c.Y > 0 && grid()->RecNoOfRow(c.Y) == recNo)) p.Y = y + 2;
        }
        for (int x = 0; x < grid()->Width() && p.X < 0; ++x)
            if (grid()->MouseCoord(x, p.Y).X - 1 == column) p.X = x + 2;
        return p;
    }
    void Click(int column, int recNo, TShiftState shift = 0) {
        TPoint p = Point(column, recNo);
        Input::MouseDown(grid(), TMouseButton::mbLeft, shift, p.X, p.Y);
        Input::MouseUp(grid(), TMouseButton::mbLeft, shift, p.X, p.Y);
    }
    int SelectColumn() const { return frame->FindColumn("_Select", false)->Index(); }
    // Every other row selected: 50,000 keys.
    void SelectHalf() {
        Click(SelectColumn(), 0);  // clears the record selected when the option was turned on
        Click(SelectColumn(), 0);  // all rows
        frame->SetOnCanSelect(nullptr);
    }
};

void BM_WalkAllKeys(benchmark::State& state) {
    Fixture f(false);
    for (auto _ : state) benchmark::DoNotOptimize(f.frame->AllKeys());
}
BENCHMARK(BM_WalkAllKeys)->Unit(benchmark::kMillisecond);

void BM_ReloadWithoutSelection(benchmark::State& state) {
    Fixture f(false);
    for (auto _ : state) f.frame->RefreshList();
}
BENCHMARK(BM_ReloadWithoutSelection)->Unit(benchmark::kMillisecond);

void BM_ReloadPruning50kSelected(benchmark::State& state) {
    Fixture f(true);
    f.frame->SetOnCanSelect(
        TCanSelectEvent::From([](const Variant& id, bool& can) { can = id.AsInteger() % 2; }));
    f.SelectHalf();
    if (f.frame->SelectionCount() != kRows / 2) state.SkipWithError("selection not set up");
    for (auto _ : state) f.frame->RefreshList();
    state.counters["selected"] = f.frame->SelectionCount();
}
BENCHMARK(BM_ReloadPruning50kSelected)->Unit(benchmark::kMillisecond);

void BM_SelectAllByTitle(benchmark::State& state) {
    Fixture f(true);
    f.Click(f.SelectColumn(), 0);  // empty
    for (auto _ : state) {
        f.Click(f.SelectColumn(), 0);  // all rows
        state.PauseTiming();
        f.Click(f.SelectColumn(), 0);  // empty again
        state.ResumeTiming();
    }
    state.counters["selected"] = kRows;
}
BENCHMARK(BM_SelectAllByTitle)->Unit(benchmark::kMillisecond);

void BM_ShiftRangeOverAllRows(benchmark::State& state) {
    Fixture f(true);
    f.ds->First();
    f.Click(2, 1);  // the anchor on the first row
    f.ds->Last();
    for (auto _ : state) f.Click(2, kRows, ssShift);
    state.counters["selected"] = f.frame->SelectionCount();
}
BENCHMARK(BM_ShiftRangeOverAllRows)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
