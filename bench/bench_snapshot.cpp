// A redraw of the master data import dialog in the web front end, that is the screen's snapshot
// written as JSON, with a chosen 2 MB file: the dialog's memo holding the file's whole text (as it once
// did) beside the memo holding the first lines that the dialog now shows of it. The counter "bytes" is
// what each redraw sends to the browser.
#include <benchmark/benchmark.h>

#include <string>

#include "base/Classes.h"
#include "base/Text.h"
#include "vcl/Forms.h"
#include "vcl/Snapshot.h"
#include "vcl/StdCtrls.h"

namespace {

// A securities file of about two megabytes, a title row first.
String SecuritiesFile() {
    String text = "证券内码,证券代码,ISIN代码,证券名称,市场代码,市场类别,证券类别\r\n";
    for (int i = 1; text.size() < (2u << 20) - 64; ++i)
        text += std::to_string(i) + "," + std::to_string(600000 + i % 400000) + ",CN" + std::to_string(i) +
                ",证券名称" + std::to_string(i) + ",SH,1,1\r\n";
    return text;
}

// The dialog's controls, the memo with the given text.
struct Dialog {
    ComponentPtr<TForm> form;
    explicit Dialog(const String& memoText) {
        form.reset(new TForm(nullptr));
        form->SetName("FrmMasterImport");
        form->SetBounds(0, 0, 760, 560);
        auto* hint = new TLabel(form.get());
        hint->SetParent(form.get());
        hint->SetCaption("选择CSV、文本或xlsx文件，或把文件内容、从电子表格复制的单元格粘贴到下面");
        auto* memo = new TMemo(form.get());
        memo->SetParent(form.get());
        memo->SetBounds(12, 44, 730, 132);
        memo->SetText(memoText);
        auto* chooser = new TFileButton(form.get());
        chooser->SetParent(form.get());
        chooser->SetCaption("选择文件...");
        form->Show();
    }
};

void Redraw(benchmark::State& state, const String& memoText) {
    Dialog dialog(memoText);
    std::size_t bytes = 0;
    for (auto _ : state) {
        const std::string json = TakeSnapshotText();
        bytes = json.size();
        benchmark::DoNotOptimize(json.data());
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}

void BM_ImportDialogRedrawWholeFile(benchmark::State& state) {
    Redraw(state, SecuritiesFile());
}
BENCHMARK(BM_ImportDialogRedrawWholeFile)->Unit(benchmark::kMicrosecond);

void BM_ImportDialogRedrawFirstLines(benchmark::State& state) {
    Redraw(state, TextHead(SecuritiesFile(), 20, 8 << 10));
}
BENCHMARK(BM_ImportDialogRedrawFirstLines)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
