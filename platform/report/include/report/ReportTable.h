#pragma once
// A table on its way into a file: its title, the columns as a grid lays them out, and rows pulled one
// at a time, so that writers never hold more than a page of rows.
#include <functional>
#include <vector>

#include "base/Exceptions.h"
#include "base/Text.h"

class EReportError : public Exception {
    using Exception::Exception;
};

enum class TReportAlign { Left, Right, Center };

struct TReportColumn {
    String Title;
    int Width = 64;  // pixels, as the grid shows it
    TReportAlign Align = TReportAlign::Left;
    // The column's display format: FormatFloat's language for numbers, FormatDateTime's for dates.
    // Empty: the general number form, the short date (with the time when a value has one).
    String Format;
};

struct TReportCell {
    enum TKind { ckText, ckNumber, ckDate } Kind = ckText;
    String Text;       // what the screen shows in the cell, also for numbers and dates
    double Value = 0;  // numbers; dates as days since 1899-12-30
};

// The rows of a table in their order. Next fills row (one cell per column) and answers false after the
// last row.
class IReportRows {
  public:
    virtual ~IReportRows() = default;
    virtual int Count() const = 0;
    virtual bool Next(std::vector<TReportCell>& row) = 0;
};

struct TReportTable {
    String Title;
    std::vector<TReportColumn> Columns;
    int FrozenColumns = 0;  // leading columns that stay in place while the rest scrolls
};

// Told now and then how many of the rows are written.
using TReportProgress = std::function<void(int done, int total)>;

// The name a written file goes to the operator under: the composed name with every character that
// could pick a folder or upset a file system replaced by "_", cut to a sensible length, and ending in
// extension (".xlsx"), which replaces a spreadsheet extension the name had (".xls"). fallback stands
// in for a name with nothing left.
String ReportFileName(const String& composed, const String& extension, const String& fallback);

// A folder of this process's own (mode 0700) for files on their way to the operator; removed with
// everything in it when the object goes. EReportError when none can be made.
class TReportTempDir {
  public:
    TReportTempDir();
    ~TReportTempDir();
    TReportTempDir(const TReportTempDir&) = delete;
    TReportTempDir& operator=(const TReportTempDir&) = delete;
    const String& Path() const { return path_; }

  private:
    String path_;
};
