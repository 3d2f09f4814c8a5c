#pragma once
// The print and spreadsheet export actions of the lists. Executing one gathers what its grid shows
// (column titles and every row's cell texts, as painted) into a report and hands it to the registered
// report output, which prints or writes it.
#include <vector>

#include "grid/DBGridEh.h"
#include "vcl/ActnList.h"

struct TReport {
    enum TKind { rkPrint, rkExcel } Kind = rkPrint;
    String Title;
    String FileName;
    bool Option1 = false;  // print: preview first; export: open the file once written
    bool Option2 = false;  // print: fit the columns to the page; export: write the title above the table
    std::vector<String> Columns;
    std::vector<std::vector<String>> Rows;
};

class IReportOutput {
  public:
    virtual ~IReportOutput() = default;
    // False with error set when the report could not be produced.
    virtual bool Produce(const TReport& report, String& error) = 0;
};

// The registered output, or nullptr. Not owned.
IReportOutput* ReportOutput();
void SetReportOutput(IReportOutput* output);

class EReportError : public Exception {
    using Exception::Exception;
};

// The visible columns' titles and, for every record in the grid's order, the text each visible
// column shows (a check box cell as "√" or ""). Painting reads rows without moving the cursor.
TReport BuildReport(TDBGridEh* grid);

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

    // Runs OnExecute when assigned; otherwise produces the report. EReportError when there is no
    // grid, no output or the output fails.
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
    bool Preview() const { return option1_; }
    void SetPreview(bool v) { option1_ = v; }
    bool FitToPage() const { return option2_; }
    void SetFitToPage(bool v) { option2_ = v; }
};

class TRepExportExcel : public TRepAction {
  public:
    explicit TRepExportExcel(TComponent* owner);
    bool OpenAfterExport() const { return option1_; }
    void SetOpenAfterExport(bool v) { option1_ = v; }
    bool ExportTitle() const { return option2_; }
    void SetExportTitle(bool v) { option2_ = v; }
};
