#pragma once
// The print and spreadsheet export actions of the lists. Executing one writes every row of its grid's
// dataset (in the grid's order and filter) into a real file — a workbook for the export, a paginated
// PDF for the print — in a private temporary folder, and hands that file to the report output the host
// registered, which brings it to the operator (a download in the browser, a folder in tests).
#include "grid/DBGridEh.h"
#include "report/ReportTable.h"
#include "vcl/ActnList.h"

// A written file on its way to the operator.
struct TReport {
    enum TKind { rkPrint, rkExcel } Kind = rkPrint;
    String Title;
    String FileName;  // as the screen composed it
    // Export: Option1 = OpenAfterExport, Option2 = ExportTitle. Print: Option1 = Preview,
    // Option2 = FitToPage.
    bool Option1 = false;
    bool Option2 = false;
    String Name;  // what the operator gets: FileName made safe, ending in ".xlsx" or ".pdf"
    String Path;  // the written file; removed once Produce returns, so an output keeps a copy or moves it
    String MimeType;
    int Rows = 0;
    int Pages = 0;  // print only
};

class IReportOutput {
  public:
    virtual ~IReportOutput() = default;
    // False with error set when the file could not be brought to the operator.
    virtual bool Produce(const TReport& report, String& error) = 0;
};

// An output that keeps each file in a folder the operator chose, under its name; a name already
// there gets " (2)", " (3)"... before its extension.
class TFolderReportOutput : public IReportOutput {
  public:
    explicit TFolderReportOutput(String folder) : folder_(std::move(folder)) {}
    bool Produce(const TReport& report, String& error) override;
    // The files kept, in order.
    const std::vector<String>& Kept() const { return kept_; }

  private:
    String folder_;
    std::vector<String> kept_;
};

// The registered output, or nullptr. Not owned.
IReportOutput* ReportOutput();
void SetReportOutput(IReportOutput* output);

// The grid's visible columns as a table (titles, widths as laid out, alignment, display formats).
TReportTable ReportTableOf(TDBGridEh* grid, const String& title);

// The rows of a grid's dataset in its order, a chunk at a time, each cell as the grid paints it
// (hooks included; a check box as "√" or ""). A number or date that shows through the column's own
// format stays a value; a null, a pick list label or a text a hook drew is a text. Reading moves no
// cursor.
class TGridReportRows : public IReportRows {
  public:
    explicit TGridReportRows(TDBGridEh* grid);
    int Count() const override { return count_; }
    bool Next(std::vector<TReportCell>& row) override;

  private:
    void Fill();

    TDBGridEh* grid_;
    std::vector<int> shown_;    // grid column index -> table column, -1 when hidden
    std::vector<int> columns_;  // table column -> grid column index
    int count_ = 0;
    int next_ = 1;  // record number of the next row to hand out
    std::vector<std::vector<TReportCell>> chunk_;
    std::size_t at_ = 0;
};

class TRepAction : public TCustomAction {
  public:
    explicit TRepAction(TComponent* owner, TReport::TKind kind);
    ~TRepAction() override;

    TDBGridEh* DBGridEh() const { return grid_; }
    void SetDBGridEh(TDBGridEh* grid);
    const String& Title() const { return title_; }
    void SetTitle(const String& v) { title_ = v; }
    const String& FileName() const { return fileName_; }
    void SetFileName(const String& v) { fileName_ = v; }

    // Runs OnExecute when assigned; otherwise writes the file, with a wait window telling the
    // progress, and hands it to the output. EReportError when there is no grid or no output, or the
    // file cannot be written or delivered (the text says which and why).
    bool Execute() override;

  protected:
    void Notification(TComponent* component, TOperation operation) override;
    bool option1_ = false;
    bool option2_ = false;

  private:
    TReport::TKind kind_;
    TDBGridEh* grid_ = nullptr;
    String title_;
    String fileName_;
};

class TRepPrintAction : public TRepAction {
  public:
    explicit TRepPrintAction(TComponent* owner);
    // On: the operator sees the preview first and prints from it; off: the document goes straight
    // to printing (the browser opens the PDF itself).
    bool Preview() const { return option1_; }
    void SetPreview(bool v) { option1_ = v; }
    // On: columns wider than the page are scaled down to its width; off: they keep their size and
    // continue on further pages.
    bool FitToPage() const { return option2_; }
    void SetFitToPage(bool v) { option2_ = v; }
};

class TRepExportExcel : public TRepAction {
  public:
    explicit TRepExportExcel(TComponent* owner);
    // On: the operator gets the workbook as soon as it is written (the browser's download starts by
    // itself); off: the closing note offers it and the operator takes it from there.
    bool OpenAfterExport() const { return option1_; }
    void SetOpenAfterExport(bool v) { option1_ = v; }
    // On: the title sits in a merged row above the column titles; off: the column titles are the
    // first row.
    bool ExportTitle() const { return option2_; }
    void SetExportTitle(bool v) { option2_ = v; }
};
