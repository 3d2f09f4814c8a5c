// The list frame's selection at 10k, 100k and 1M rows, each path beside its floor in the same run:
// select-all by the title and a Shift range over every row against one walk over the rows' keys
// (AllKeys) and against a bare copy of the same integer keys out of a plain vector; a reload that keeps half
// the rows selected against the same reload without a selection (both hand the frame a freshly built
// recordset); unticking and ticking again one key of k selected, whose time must not grow with k.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/Classes.h"
#include "data/ADODataSet.h"
#include "data/Recordset.h"
#include "grid/DBGridEh.h"
#include "ui/Base_ListFrame.h"
#include "vcl/Forms.h"
#include "vcl/Input.h"

namespace {

RecordsetPtr MakeRows(int rows) {
    auto rs = Recordset::Create(
        {{"L_ID", ColumnType::Integer}, {"VC_NAME", ColumnType::WString}, {"state", ColumnType::Integer}});
    rs->Reserve(static_cast<std::size_t>(rows));
    for (int i = 1; i <= rows; ++i) {
        rs->AddRow();
        rs->SetInt(0, i);
        rs->SetText(1, "name" + std::to_string(i));
        rs->SetInt(2, i % 6);
    }
    rs->MoveFirst();
    return rs;
}

struct Fixture {
    ComponentPtr<TForm> form;
    TBaseListFrame* frame = nullptr;
    TADODataSet* ds = nullptr;
    RecordsetPtr rows;
    int count;
    // Every reload builds the rows anew, as a real reload reads fresh ones.
    bool freshRows = false;

    Fixture(bool multiSelect, int rowCount) : count(rowCount) {
        form.reset(new TForm(nullptr));
        form->SetBounds(0, 0, 800, 600);
        frame = NewComponent<TBaseListFrame>(form.get());
        frame->SetParent(form.get());
        frame->SetBounds(0, 0, 600, 400);
        ds = new TADODataSet(form.get());
        rows = MakeRows(count);
        frame->SetOnRefresh(TRefreshEvent::From([this](TDataSet*& d) {
            if (freshRows) rows = MakeRows(count);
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
    // Empties the selection (the option selected the current record), then selects every row.
    void SelectAll() {
        Click(SelectColumn(), 0);
        Click(SelectColumn(), 0);
    }
};

void Sizes(benchmark::internal::Benchmark* b) {
    b->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
}

void BM_WalkAllKeys(benchmark::State& state) {
    Fixture f(false, static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(f.frame->AllKeys());
}
BENCHMARK(BM_WalkAllKeys)->Apply(Sizes);

// The least a selection of every row does: the keys copied once into memory reused from the last time.
void BM_BareKeyCopy(benchmark::State& state) {
    std::vector<int> column(static_cast<std::size_t>(state.range(0)));
    for (std::size_t i = 0; i < column.size(); ++i) column[i] = static_cast<int>(i + 1);
    std::vector<std::int64_t> keys;
    for (auto _ : state) {
        keys.assign(column.begin(), column.end());
        benchmark::DoNotOptimize(keys.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_BareKeyCopy)->Apply(Sizes);

void BM_SelectAllByTitle(benchmark::State& state) {
    Fixture f(true, static_cast<int>(state.range(0)));
    f.Click(f.SelectColumn(), 0);  // empty
    for (auto _ : state) {
        f.Click(f.SelectColumn(), 0);  // all rows
        state.PauseTiming();
        f.Click(f.SelectColumn(), 0);  // empty again
        state.ResumeTiming();
    }
    state.counters["selected"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_SelectAllByTitle)->Apply(Sizes);

void BM_ShiftRangeOverAllRows(benchmark::State& state) {
    Fixture f(true, static_cast<int>(state.range(0)));
    f.ds->First();
    f.Click(2, 1);  // the anchor on the first row
    f.ds->Last();
    for (auto _ : state) f.Click(2, f.count, ssShift);
    state.counters["selected"] = f.frame->SelectionCount();
}
BENCHMARK(BM_ShiftRangeOverAllRows)->Apply(Sizes);

void BM_ReloadWithoutSelection(benchmark::State& state) {
    Fixture f(false, static_cast<int>(state.range(0)));
    f.freshRows = true;
    for (auto _ : state) f.frame->RefreshList();
}
BENCHMARK(BM_ReloadWithoutSelection)->Apply(Sizes);

// Every other row selected; the reload keeps them all.
void BM_ReloadKeepingHalfSelected(benchmark::State& state) {
    Fixture f(true, static_cast<int>(state.range(0)));
    f.frame->SetOnCanSelect(
        TCanSelectEvent::From([](const Variant& id, bool& can) { can = id.AsInteger() % 2; }));
    f.SelectAll();
    f.frame->SetOnCanSelect(nullptr);
    if (f.frame->SelectionCount() != f.count / 2) state.SkipWithError("selection not set up");
    f.freshRows = true;
    for (auto _ : state) f.frame->RefreshList();
    state.counters["selected"] = f.frame->SelectionCount();
}
BENCHMARK(BM_ReloadKeepingHalfSelected)->Apply(Sizes);

// With every row selected, one check box click unticks a row in the middle and the next ticks it again.
void BM_UntickAndTickOneOfAllSelected(benchmark::State& state) {
    Fixture f(true, static_cast<int>(state.range(0)));
    f.SelectAll();
    const int recNo = f.grid()->RecNoOfRow(3);
    for (auto _ : state) {
        f.Click(f.SelectColumn(), recNo);
        f.Click(f.SelectColumn(), recNo);
    }
    state.counters["selected"] = f.frame->SelectionCount();
    if (f.frame->SelectionCount() != f.count) state.SkipWithError("selection changed");
}
BENCHMARK(BM_UntickAndTickOneOfAllSelected)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMicrosecond);

// An action on every selected row (delete, verify, undo): the qualifying keys gathered after the
// selection changed (one row unticked and ticked again), against the least the action does, one copy
// of the keys into variants.
void BM_QualifyingOfAllSelected(benchmark::State& state) {
    Fixture f(true, static_cast<int>(state.range(0)));
    f.SelectAll();
    const int recNo = f.grid()->RecNoOfRow(3);
    const TRightsOf rights = [](const Variant*) { return kxRightDelete; };
    for (auto _ : state) {
        state.PauseTiming();
        f.Click(f.SelectColumn(), recNo);
        f.Click(f.SelectColumn(), recNo);
        state.ResumeTiming();
        Variant keys = QualifyingSelection(f.frame, "delete", "1", rights);
        benchmark::DoNotOptimize(keys);
        state.PauseTiming();
        if (keys[0].AsInteger() != f.count) state.SkipWithError("not every key qualified");
        keys = Variant();
        state.ResumeTiming();
    }
    state.counters["selected"] = f.frame->SelectionCount();
}
BENCHMARK(BM_QualifyingOfAllSelected)->Apply(Sizes);

void BM_BareKeyVariants(benchmark::State& state) {
    std::vector<std::int64_t> column(static_cast<std::size_t>(state.range(0)));
    for (std::size_t i = 0; i < column.size(); ++i) column[i] = static_cast<std::int64_t>(i + 1);
    for (auto _ : state) {
        Variant keys = Variant::Array(0, static_cast<int>(column.size()));
        for (std::size_t i = 0; i < column.size(); ++i) keys[static_cast<int>(i) + 1] = static_cast<int>(column[i]);
        benchmark::DoNotOptimize(keys);
        state.PauseTiming();
        keys = Variant();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_BareKeyVariants)->Apply(Sizes);

}  // namespace

BENCHMARK_MAIN();
