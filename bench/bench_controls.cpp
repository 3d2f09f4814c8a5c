// Standard controls on long lists, each beside a bare container doing the same work, so that the
// ratio shows what the control adds: tree nodes by absolute index and by walking, filling a combo box
// that keeps its selection, and typing into an edit.
#include <benchmark/benchmark.h>

#include "base/StringList.h"
#include "vcl/ComCtrls.h"
#include "vcl/StdCtrls.h"

namespace {

void FillTree(TTreeView& tree, int nodes) {
    TTreeNodes* items = tree.Items();
    TTreeNode* parent = nullptr;
    for (int i = 0; i < nodes; ++i) {
        if (i % 100 == 0)
            parent = items->Add(nullptr, "root" + std::to_string(i));
        else
            items->AddChild(parent, "node" + std::to_string(i));
    }
}

void BM_TreeFill(benchmark::State& state) {
    int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        ComponentPtr<TTreeView> tree(new TTreeView(nullptr));
        FillTree(*tree, n);
        benchmark::DoNotOptimize(tree->Items()->Count());
    }
    state.SetComplexityN(n);
}
BENCHMARK(BM_TreeFill)->Range(1 << 10, 1 << 16)->Complexity();

// The same texts into a plain vector of strings: the floor for filling.
void BM_BareVectorFill(benchmark::State& state) {
    int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        std::vector<String> v;
        for (int i = 0; i < n; ++i) v.push_back((i % 100 == 0 ? "root" : "node") + std::to_string(i));
        benchmark::DoNotOptimize(v.size());
    }
    state.SetComplexityN(n);
}
BENCHMARK(BM_BareVectorFill)->Range(1 << 10, 1 << 16)->Complexity();

// Items[i] for every i after a change: one rebuild of the order, then constant time per node.
void BM_TreeItemByIndex(benchmark::State& state) {
    int n = static_cast<int>(state.range(0));
    ComponentPtr<TTreeView> tree(new TTreeView(nullptr));
    FillTree(*tree, n);
    for (auto _ : state) {
        tree->Items()->Item(0)->SetText("changed");
        std::size_t total = 0;
        for (int i = 0; i < tree->Items()->Count(); ++i) total += tree->Items()->Item(i)->Text().size();
        benchmark::DoNotOptimize(total);
    }
    state.SetComplexityN(n);
}
BENCHMARK(BM_TreeItemByIndex)->Range(1 << 10, 1 << 16)->Complexity();

void BM_TreeWalkGetNext(benchmark::State& state) {
    int n = static_cast<int>(state.range(0));
    ComponentPtr<TTreeView> tree(new TTreeView(nullptr));
    FillTree(*tree, n);
    for (auto _ : state) {
        std::size_t total = 0;
        for (TTreeNode* node = tree->Items()->GetFirstNode(); node; node = node->GetNext())
            total += node->Text().size();
        benchmark::DoNotOptimize(total);
    }
    state.SetComplexityN(n);
}
BENCHMARK(BM_TreeWalkGetNext)->Range(1 << 10, 1 << 16)->Complexity();

// Deleting every node one by one from the end, with a selection that has to move.
void BM_TreeDeleteAll(benchmark::State& state) {
    int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        ComponentPtr<TTreeView> tree(new TTreeView(nullptr));
        FillTree(*tree, n);
        tree->SetSelected(tree->Items()->Item(n - 1));
        state.ResumeTiming();
        while (tree->Items()->Count() > 0) tree->Items()->Item(tree->Items()->Count() - 1)->Delete();
        benchmark::DoNotOptimize(tree->Selected());
    }
    state.SetComplexityN(n);
}
BENCHMARK(BM_TreeDeleteAll)->Range(1 << 10, 1 << 14)->Complexity();

// A combo box keeps its selection in step with every added item.
void BM_ComboFillWithSelection(benchmark::State& state) {
    int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        ComponentPtr<TComboBox> combo(new TComboBox(nullptr));
        combo->Items()->Add("first");
        combo->SetItemIndex(0);
        for (int i = 0; i < n; ++i) combo->Items()->Add("item" + std::to_string(i));
        benchmark::DoNotOptimize(combo->ItemIndex());
    }
    state.SetComplexityN(n);
}
BENCHMARK(BM_ComboFillWithSelection)->Range(1 << 10, 1 << 16)->Complexity();

// A sorted combo box filled one item at a time in scattered order: each item goes to its place.
void BM_SortedComboFill(benchmark::State& state) {
    int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        ComponentPtr<TComboBox> combo(new TComboBox(nullptr));
        combo->SetSorted(true);
        for (int i = 0; i < n; ++i) combo->Items()->Add("item" + std::to_string((i * 7919) % n));
        // Read once filled, so that work the list puts off is measured too.
        benchmark::DoNotOptimize(combo->Items()->Strings(n / 2).size());
    }
    state.SetComplexityN(n);
}
BENCHMARK(BM_SortedComboFill)->Arg(1 << 10)->Arg(1 << 12)->Arg(1 << 14)->Complexity();

// The same fill with an item selected that about half of the items sort before, so that the combo box
// has to follow its selection after each one.
void BM_SortedComboFillWithSelection(benchmark::State& state) {
    int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        ComponentPtr<TComboBox> combo(new TComboBox(nullptr));
        combo->SetSorted(true);
        combo->Items()->Add("item5");
        combo->SetItemIndex(0);
        for (int i = 0; i < n; ++i) combo->Items()->Add("item" + std::to_string((i * 7919) % n));
        benchmark::DoNotOptimize(combo->ItemIndex());
        benchmark::DoNotOptimize(combo->Items()->Strings(n / 2).size());
    }
    state.SetComplexityN(n);
}
BENCHMARK(BM_SortedComboFillWithSelection)->Arg(1 << 10)->Arg(1 << 12)->Arg(1 << 14)->Complexity();

// The same items added at once and sorted once.
void BM_BareSortOnce(benchmark::State& state) {
    int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        TStringList list;
        for (int i = 0; i < n; ++i) list.Add("item" + std::to_string((i * 7919) % n));
        list.Sort();
        benchmark::DoNotOptimize(list.Count());
    }
    state.SetComplexityN(n);
}
BENCHMARK(BM_BareSortOnce)->Arg(1 << 10)->Arg(1 << 12)->Arg(1 << 14)->Complexity();

void BM_BareStringListFill(benchmark::State& state) {
    int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        TStringList list;
        list.Add("first");
        for (int i = 0; i < n; ++i) list.Add("item" + std::to_string(i));
        benchmark::DoNotOptimize(list.Count());
    }
    state.SetComplexityN(n);
}
BENCHMARK(BM_BareStringListFill)->Range(1 << 10, 1 << 16)->Complexity();

// Typing n characters one at a time, as the input routing delivers them.
void BM_EditTyping(benchmark::State& state) {
    int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        ComponentPtr<TEdit> edit(new TEdit(nullptr));
        for (int i = 0; i < n; ++i) edit->InsertText("字");
        benchmark::DoNotOptimize(edit->Text().size());
    }
    state.SetComplexityN(n);
}
BENCHMARK(BM_EditTyping)->Range(1 << 6, 1 << 12)->Complexity();

void BM_BareStringAppend(benchmark::State& state) {
    int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        String s;
        for (int i = 0; i < n; ++i) s += "字";
        benchmark::DoNotOptimize(s.size());
    }
    state.SetComplexityN(n);
}
BENCHMARK(BM_BareStringAppend)->Range(1 << 6, 1 << 12)->Complexity();

}  // namespace

BENCHMARK_MAIN();
