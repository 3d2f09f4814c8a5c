/*
 * Turns the records a grid shows into a PDF or an .xlsx file and hands that file to the registered
 * output. Execute describes the columns with ReportTableOf, then lets the report writer pull rows
 * from TGridReportRows, which paints the grid a chunk at a time and copies the cells out. The file
 * is written into a temporary folder that lives only as long as Execute, so the output must take
 * it during Produce. That output is one process-wide pointer and has to be set before an action
 * without a handler of its own runs.
 */
#include "kx/RepActions.h"

#include <chrono>
#include <filesystem>

#include "kx/ComboBoxValue.h"
#include "kx/MsgBox.h"
#include "report/PrintDocument.h"
#include "report/Workbook.h"

namespace {
IReportOutput* g_output = nullptr;
constexpr int kChunk = 1000;  // rows painted at a time, to bound the memory a report takes

TReportAlign AlignOf(TAlignment a) {
    return a == taRightJustify ? TReportAlign::Right
           : a == taCenter     ? TReportAlign::Center
                               : TReportAlign::Left;
}

// The kind of value a column shows as it is: a number or a date that no pick list translates.
TReportCell::TKind ValueKind(const TColumnEh* column, const TField* field) {
    if (!field || column->Checkboxes() || column->KeyList()->Count() > 0) return TReportCell::ckText;
    if (dynamic_cast<const TNumericField*>(field)) return TReportCell::ckNumber;
    if (dynamic_cast<const TDateTimeField*>(field)) return TReportCell::ckDate;
    return TReportCell::ckText;
}

String FormatOf(const TColumnEh* column, const TField* field) {
    if (!column->DisplayFormat().empty()) return column->DisplayFormat();
    if (auto* n = dynamic_cast<const TNumericField*>(field)) return n->DisplayFormat();
    if (auto* d = dynamic_cast<const TDateTimeField*>(field)) return d->DisplayFormat();
    return {};
}

}  // namespace

IReportOutput* ReportOutput() {
    return g_output;
}

// Keeps the bare pointer, so the caller must set nullptr before the output is destroyed.
void SetReportOutput(IReportOutput* output) {
    g_output = output;
}

bool TFolderReportOutput::Produce(const TReport& report, String& error) {
    namespace fs = std::filesystem;
    const fs::path name(report.Name);
    fs::path target = fs::path(folder_) / name;
    // A taken name gets a number before its extension: with a.pdf present the file becomes a
    // (2).pdf, then a (3).pdf.
    for (int n = 2; fs::exists(target); ++n)
        target = fs::path(folder_) /
                 (name.stem().string() + " (" + std::to_string(n) + ")" + name.extension().string());
    std::error_code ec;
    fs::copy_file(report.Path, target, ec);
    if (ec) {
        error = "无法保存文件“" + target.string() + "”：" + ec.message();
        return false;
    }
    kept_.push_back(target.string());
    return true;
}

TReportTable ReportTableOf(TDBGridEh* grid, const String& title) {
    TReportTable table;
    table.Title = title;
    const std::vector<int> widths = grid->LayoutWidths();
    TDBGridColumnsEh* columns = grid->Columns();
    for (int i = 0; i < columns->Count(); ++i) {
        TColumnEh* c = columns->Items(i);
        if (!c->Visible()) continue;
        // FrozenCols counts hidden columns too, the report only shown ones: 4 frozen with one of
        // them hidden gives 3.
        if (i < grid->FrozenCols()) ++table.FrozenColumns;
        const int width = i < static_cast<int>(widths.size()) && widths[static_cast<std::size_t>(i)] > 0
                              ? widths[static_cast<std::size_t>(i)]
                              : c->Width();
        TField* field = c->Field();
        table.Columns.push_back({c->Title()->Caption(), width, AlignOf(c->Alignment()),
                                 ValueKind(c, field) == TReportCell::ckText ? String() : FormatOf(c, field)});
    }
    return table;
}

// Maps columns both ways: columns_ holds the grid index of each report column, shown_ the report
// position of each grid column, or -1 when it is hidden. With the second of three hidden, columns_
// is 0, 2 and shown_ is 0, -1, 1. Hidden columns must be skipped just as in ReportTableOf, or
// cells land under the wrong titles.
TGridReportRows::TGridReportRows(TDBGridEh* grid) : grid_(grid) {
    TDBGridColumnsEh* columns = grid->Columns();
    for (int i = 0; i < columns->Count(); ++i) {
        if (!columns->Items(i)->Visible()) {
            shown_.push_back(-1);
            continue;
        }
        shown_.push_back(static_cast<int>(columns_.size()));
        columns_.push_back(i);
    }
    TDataSet* ds = grid->DataSet();
    count_ = ds && !ds->IsEmpty() && !columns_.empty() ? ds->RecordCount() : 0;
}

void TGridReportRows::Fill() {
    chunk_.clear();
    at_ = 0;
    // The painted cells are copied out at once: anyone painting the grid meanwhile (the screen's own
    // refresh while the wait window shows) reuses the grid's canvas.
    const auto& cells = grid_->PaintRows(next_, kChunk);
    int recNo = -1;
    // A change of RecNo starts a new row, so this relies on a record's cells coming one after
    // another.
    for (const TPaintedCell& cell : cells) {
        if (cell.RecNo != recNo) {
            chunk_.emplace_back(columns_.size());
            recNo = cell.RecNo;
        }
        const int at = cell.Column >= 0 && cell.Column < static_cast<int>(shown_.size())
                           ? shown_[static_cast<std::size_t>(cell.Column)]
                           : -1;
        if (at < 0) continue;
        chunk_.back()[static_cast<std::size_t>(at)].Text =
            cell.HasCheckBox ? String(cell.CheckState == cbChecked ? "√" : "") : cell.Text;
    }
    grid_->Canvas()->Clear();
    // Values where the cell shows the field's own number or date.
    TDataSet* ds = grid_->DataSet();
    std::vector<TField*> fields;
    std::vector<TReportCell::TKind> kinds;
    for (int index : columns_) {
        TColumnEh* c = grid_->Columns()->Items(index);
        fields.push_back(c->Field());
        kinds.push_back(ValueKind(c, fields.back()));
    }
    for (std::size_t r = 0; r < chunk_.size(); ++r) {
        // Row r of the chunk is taken to be record next_ + r, counted from where PaintRows was
        // asked to start, so the fields read in this scope belong to that row.
        TDataSet::TDisplayRecord record(*ds, next_ + static_cast<int>(r));
        for (std::size_t k = 0; k < columns_.size(); ++k) {
            if (kinds[k] == TReportCell::ckText || fields[k]->IsNull()) continue;
            TReportCell& cell = chunk_[r][k];
            // A text replaced by a hook or an event no longer matches; it stays text, as the
            // field's number would say something else than the screen.
            if (cell.Text != grid_->Columns()->Items(columns_[k])->FieldText(fields[k])) continue;
            cell.Kind = kinds[k];
            cell.Value =
                kinds[k] == TReportCell::ckNumber ? fields[k]->AsFloat() : fields[k]->AsDateTime().Value;
        }
    }
    // Moves on by the rows really painted, since the last chunk may be shorter than kChunk.
    next_ += static_cast<int>(chunk_.size());
}

bool TGridReportRows::Next(std::vector<TReportCell>& row) {
    if (at_ >= chunk_.size()) {
        if (next_ > count_) return false;
        Fill();
        // An empty chunk ends the rows early; without this check the swap would read past its end.
        if (chunk_.empty()) return false;
    }
    // The swap hands the cells over without copying; what row held before is dropped at the next
    // Fill.
    row.swap(chunk_[at_++]);
    return true;
}

TRepAction::TRepAction(TComponent* owner, TReport::TKind kind) : TCustomAction(owner), kind_(kind) {
    RegisterKxControlClasses();
}

TRepAction::~TRepAction() {
    SetDBGridEh(nullptr);
}

// The free notification lets Notification clear grid_ when the grid is destroyed first; the
// destructor passes nullptr to withdraw it.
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
    // Update comes before the check so that Enabled() is current; a disabled action answers false
    // before a missing grid or output can throw.
    Update();
    if (!Enabled()) return false;
    if (!grid_) throw EReportError("没有指定要输出的表格");
    IReportOutput* output = ReportOutput();
    if (!output) throw EReportError("没有可用的报表输出");
    const bool excel = kind_ == TReport::rkExcel;
    TReport report;
    report.Kind = kind_;
    report.Title = title_;
    report.FileName = fileName_;
    report.Option1 = option1_;
    report.Option2 = option2_;
    report.Name = ReportFileName(fileName_.empty() ? title_ : fileName_, excel ? ".xlsx" : ".pdf",
                                 excel ? "导出" : "打印");
    report.MimeType =
        excel ? "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet" : "application/pdf";

    TReportTempDir temp;
    report.Path = temp.Path() + (excel ? "/report.xlsx" : "/report.pdf");
    const TReportTable table = ReportTableOf(grid_, title_);
    TGridReportRows rows(grid_);
    const String doing = excel ? "正在导出" : "正在生成打印文件";
    ShowWaitForm(doing + "，请稍候...");
    // Closes the wait window on every way out from here, exceptions included. Declared after temp,
    // it is destroyed first and the folder follows.
    struct CloseWait {
        ~CloseWait() { CloseWaitForm(); }
    } closeWait;
    // The wait window tells the progress about twice a second; telling it costs a redraw.
    auto last = std::chrono::steady_clock::now();
    TReportProgress progress = [&](int done, int total) {
        auto now = std::chrono::steady_clock::now();
        if (done >= total || now - last < std::chrono::milliseconds(500)) return;
        last = now;
        ShowWaitForm(doing + "，已完成 " + std::to_string(done) + " / " + std::to_string(total) + " 行...");
    };
    try {
        if (excel) {
            TWorkbookOptions options;
            // option2_ asks for a title row in a workbook, but for fitting to the page in a print.
            options.TitleRow = option2_;
            report.Rows = WriteWorkbook(report.Path, table, rows, options, progress);
        } else {
            TPrintOptions options;
            options.FitToPage = option2_;
            report.Pages = WritePrintPdf(report.Path, table, rows, options, progress).Pages;
            report.Rows = rows.Count();
        }
    } catch (const std::exception& e) {
        throw EReportError("无法写入文件“" + report.Name + "”：" + e.what());
    }
    String error;
    if (!output->Produce(report, error))
        throw EReportError(error.empty() ? "无法交付文件“" + report.Name + "”" : error);
    return true;
}

TRepPrintAction::TRepPrintAction(TComponent* owner) : TRepAction(owner, TReport::rkPrint) {}

TRepExportExcel::TRepExportExcel(TComponent* owner) : TRepAction(owner, TReport::rkExcel) {}
