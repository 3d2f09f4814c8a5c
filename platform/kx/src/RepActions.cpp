#include "kx/RepActions.h"

#include <algorithm>

#include "kx/ComboBoxValue.h"

namespace {
IReportOutput* g_output = nullptr;
constexpr int kChunk = 1000;  // rows painted at a time, to bound the recording
}  // namespace

IReportOutput* ReportOutput() {
    return g_output;
}

void SetReportOutput(IReportOutput* output) {
    g_output = output;
}

TReport BuildReport(TDBGridEh* grid) {
    TReport report;
    std::vector<int> shown;  // column index -> position in the report, -1 when hidden
    TDBGridColumnsEh* columns = grid->Columns();
    for (int i = 0; i < columns->Count(); ++i) {
        if (!columns->Items(i)->Visible()) {
            shown.push_back(-1);
            continue;
        }
        shown.push_back(static_cast<int>(report.Columns.size()));
        report.Columns.push_back(columns->Items(i)->Title()->Caption());
    }
    TDataSet* ds = grid->DataSet();
    if (!ds || ds->IsEmpty() || report.Columns.empty()) return report;
    const int records = ds->RecordCount();
    report.Rows.reserve(static_cast<std::size_t>(records));
    for (int first = 1; first <= records; first += kChunk) {
        const auto& cells = grid->PaintRows(first, kChunk);
        int recNo = -1;
        for (const TPaintedCell& cell : cells) {
            if (cell.RecNo != recNo) {
                report.Rows.emplace_back(report.Columns.size());
                recNo = cell.RecNo;
            }
            int at = cell.Column >= 0 && cell.Column < static_cast<int>(shown.size())
                         ? shown[static_cast<std::size_t>(cell.Column)]
                         : -1;
            if (at < 0) continue;
            report.Rows.back()[static_cast<std::size_t>(at)] =
                cell.HasCheckBox ? String(cell.CheckState == cbChecked ? "√" : "") : cell.Text;
        }
    }
    grid->Canvas()->Clear();
    return report;
}

TRepAction::TRepAction(TComponent* owner, TReport::TKind kind) : TCustomAction(owner), kind_(kind) {
    RegisterKxControlClasses();
}

TRepAction::~TRepAction() {
    SetDBGridEh(nullptr);
}

void TRepAction::SetDBGridEh(TDBGridEh* grid) {
    if (grid == grid_) return;
    if (grid_) RemoveFreeNotification(grid_);
    grid_ = grid;
    if (grid_) FreeNotification(grid_);
}

void TRepAction::Notification(TComponent* component, TOperation operation) {
    TCustomAction::Notification(component, operation);
    if (operation == TOperation::opRemove && component == grid_) grid_ = nullptr;
}

bool TRepAction::Execute() {
    if (OnExecute()) return TCustomAction::Execute();
    Update();
    if (!Enabled()) return false;
    if (!grid_) throw EReportError("没有指定要输出的表格");
    IReportOutput* output = ReportOutput();
    if (!output) throw EReportError("没有可用的报表输出");
    TReport report = BuildReport(grid_);
    report.Kind = kind_;
    report.Title = title_;
    report.FileName = fileName_;
    report.Option1 = option1_;
    report.Option2 = option2_;
    String error;
    if (!output->Produce(report, error)) throw EReportError(error.empty() ? "报表输出失败" : error);
    return true;
}

TRepPrintAction::TRepPrintAction(TComponent* owner) : TRepAction(owner, TReport::rkPrint) {}

TRepExportExcel::TRepExportExcel(TComponent* owner) : TRepAction(owner, TReport::rkExcel) {}
