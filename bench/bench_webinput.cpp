// The web shell's server side of one click: the input applied on the UI thread, the snapshot taken and
// published, and the answer's text (the snapshot with its version), as POST /api/input runs it,
// without the HTTP layer. Two screens: the demo's 1,000,000-row grid window under its main window, and
// the module's list frame over the same number of rows. "Input" is the whole path of a row click;
// "Publish" only the snapshot and its comparison with the last one (nothing changed); "Answer" only
// the answer's text. The counter "bytes" is the size of the snapshot.
#include <benchmark/benchmark.h>

#include <string>

#include "data/ADODataSet.h"
#include "grid/DBGridEh.h"
#include "kx/ComboBoxValue.h"
#include "rx/CurrencyEdit.h"
#include "ui/Base_ListFrame.h"
#include "ui/ListFrameSample.h"
#include "vcl/Menus.h"
#include "vcl/StdCtrls.h"
#include "web/WebUi.h"

namespace {

constexpr int kRows = 1000000;

TMenuItem* Item(TComponent* owner, TMenuItem* parent, const char* name, const String& caption) {
    auto* item = new TMenuItem(owner);
    item->SetName(name);
    item->SetCaption(caption);
    parent->Add(item);
    return item;
}

// The demo's main window: a menu, a greeting and its buttons.
TForm* MainForm() {
    auto* main = Application->CreateForm<TForm>();
    main->SetName("FrmMain");
    main->SetText("估值核算 — 演示操作员");
    main->SetBounds(0, 0, 900, 600);
    auto* menu = new TMainMenu(main);
    menu->SetName("MnuMain");
    TMenuItem* file = Item(main, menu->Items(), "MnuFile", "文件");
    Item(main, file, "MnuSample", "控件示例");
    Item(main, file, "MnuGrid", "大表格");
    Item(main, file, "MnuListSample", "列表示例");
    main->SetMenu(menu);
    auto* hello = new TLabel(main);
    hello->SetParent(main);
    hello->SetBounds(20, 60, 300, 15);
    hello->SetCaption("欢迎，演示操作员");
    const char* names[] = {"BtnHello", "BtnSample", "BtnGrid", "BtnListSample"};
    const char* captions[] = {"问候", "控件示例", "大表格", "列表示例"};
    for (int i = 0; i < 4; ++i) {
        auto* b = new TButton(main);
        b->SetName(names[i]);
        b->SetParent(main);
        b->SetBounds(20 + 110 * i, 20, 100, 25);
        b->SetCaption(captions[i]);
    }
    main->Show();
    return main;
}

// The demo's grid window: four columns, the first frozen, a check box column.
TDBGridEh* GridForm(int rows) {
    auto* f = Application->CreateForm<TForm>();
    f->SetName("FrmGrid");
    f->SetText("大表格");
    f->SetBounds(60, 60, 760, 520);
    auto rs = Recordset::Create({{"L_ID", ColumnType::Integer},
                                 {"VC_NAME", ColumnType::WString},
                                 {"EN_RATE", ColumnType::Double},
                                 {"L_FLAG", ColumnType::Boolean}});
    rs->Reserve(static_cast<std::size_t>(rows));
    for (int i = 1; i <= rows; ++i) {
        rs->AddRow();
        rs->SetInt(0, i);
        rs->SetText(1, "基金" + std::to_string(i));
        rs->SetDouble(2, (i % 1000) * 0.125);
        rs->SetInt(3, i % 2);
    }
    rs->MoveFirst();
    auto* ds = new TADODataSet(f);
    ds->SetName("DsFunds");
    ds->SetRecordset(rs);
    auto* source = new TDataSource(f);
    source->SetDataSet(ds);
    auto* grid = new TDBGridEh(f);
    grid->SetName("GrdFunds");
    grid->SetBounds(0, 0, 740, 470);
    grid->SetParent(f);
    grid->SetAlign(alClient);
    grid->SetFrozenCols(1);
    grid->SetDataSource(source);
    const char* fields[] = {"L_ID", "VC_NAME", "EN_RATE", "L_FLAG"};
    const char* titles[] = {"序号", "基金名称", "费率", "标志"};
    for (int i = 0; i < 4; ++i) {
        TColumnEh* c = grid->Columns()->Add();
        c->SetFieldName(fields[i]);
        c->SetWidth(i == 1 ? 260 : 110);
        c->Title()->SetCaption(titles[i]);
        c->Title()->SetTitleButton(true);
        if (i == 3) c->SetCheckboxes(true);
    }
    f->Show();
    return grid;
}

nlohmann::json Viewport() {
    return {{"type", "viewport"}, {"width", 1280}, {"height", 800}, {"workWidth", 1280}, {"workHeight", 760}};
}

// A shell's UI side with the given screen open, its grid's window as the page asks for it.
struct Shell {
    UiQueue queue;
    Publisher publisher;
    WebUi ui{queue, publisher};
    TDBGridEh* grid = nullptr;
    int click = 0;

    template <class Open>
    explicit Shell(Open open) {
        RegisterGridClasses();
        RegisterRxClasses();
        RegisterKxControlClasses();
        MainForm();
        grid = open();
        ui.Apply(Viewport());
        grid->SetFocus();
        ui.GridWindow(grid->Id(), 1, 26);
        ui.PublishNow();
    }
    ~Shell() {
        for (TCustomForm* f : std::vector<TCustomForm*>(Screen->FormList())) {
            f->Hide();
            f->Release();
        }
        Application->SetMainForm(nullptr);
        Application->ProcessMessages();
    }

    // A click on the third or the fifth row of the page, in turn, as the grid's page sends it.
    nlohmann::json RowClick() {
        const int row = ++click % 2 ? 2 : 4;
        return {{"type", "mouse"},
                {"action", "click"},
                {"id", grid->Id()},
                {"x", 40},
                {"y", grid->TitleHeight() + row * grid->DefaultRowHeight() + grid->DefaultRowHeight() / 2},
                {"topRow", 1}};
    }

    // The input as POST /api/input hands it to the UI thread and answers it.
    std::string Input(const nlohmann::json& event) {
        queue.Post([this, &event] {
            ui.SetReply([] {});
            ui.Apply(event);
            ui.Reply();
        });
        ui.Pump(std::chrono::milliseconds(0));
        return publisher.Current();
    }
};

TDBGridEh* DemoGrid() {
    return GridForm(kRows);
}

TDBGridEh* ListFrame() {
    TForm* form = CreateListFrameSampleForm(Application, kRows);
    form->Show();
    return ListFrameOfSample(form)->DBGridEh1;
}

template <TDBGridEh* (*Open)()>
void BM_Input(benchmark::State& state) {
    Shell shell(Open);
    std::size_t bytes = 0;
    for (auto _ : state) {
        const std::string answer = shell.Input(shell.RowClick());
        bytes = answer.size();
        benchmark::DoNotOptimize(answer.data());
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}

template <TDBGridEh* (*Open)()>
void BM_Publish(benchmark::State& state) {
    Shell shell(Open);
    for (auto _ : state) shell.ui.PublishNow();
    state.counters["bytes"] = static_cast<double>(shell.publisher.Current().size());
}

template <TDBGridEh* (*Open)()>
void BM_Answer(benchmark::State& state) {
    Shell shell(Open);
    for (auto _ : state) {
        const std::string answer = shell.publisher.Current();
        benchmark::DoNotOptimize(answer.data());
    }
}

BENCHMARK(BM_Input<DemoGrid>)->Name("Input/DemoGrid")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Input<ListFrame>)->Name("Input/ListFrame")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Publish<DemoGrid>)->Name("Publish/DemoGrid")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Publish<ListFrame>)->Name("Publish/ListFrame")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Answer<DemoGrid>)->Name("Answer/DemoGrid")->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
