/*
 * Streams a report table into an xlsx file through libxlsxwriter, one row at a time, so that large
 * reports need not be held in memory. WriteWorkbook checks the column count, opens the first
 * sheet, pulls rows from the source until it runs dry, and then closes the book, which is what
 * completes the file. The library runs in constant memory mode, so cells must be written from top
 * to bottom: title, headings, then data. When a sheet is full, the next row starts another with
 * the same title and headings. Failures come out as EReportError.
 */
#include "report/Workbook.h"

#include <xlsxwriter.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>

namespace {

constexpr std::size_t kMaxCellText = 32767;
constexpr int kMaxColumns = 16384;

struct WorkbookCloser {
    // Runs when a Writer goes away before Close, as after a failed write. Closing is also how the
    // library frees the book, and its result is dropped here.
    void operator()(lxw_workbook* w) const {
        if (w) workbook_close(w);
    }
};

class Writer {
  public:
    // At least 3 rows a sheet leave room for title, headings and one data row; 1048576 is the
    // format's own limit. The table is kept by reference and must outlive the Writer.
    Writer(const String& path, const TReportTable& table, const TWorkbookOptions& options)
        : table_(table),
          options_(options),
          sheetRows_(static_cast<lxw_row_t>(std::clamp(options.SheetRows, 3, 1048576))) {
        lxw_workbook_options o{};
        // In this mode a row is flushed as soon as a later one begins, so no code may go back to
        // an earlier row.
        o.constant_memory = LXW_TRUE;
        o.use_zip64 = LXW_TRUE;
        book_.reset(workbook_new_opt(path.c_str(), &o));
        if (!book_) throw EReportError("无法创建工作簿 " + path);
        title_ = workbook_add_format(book_.get());
        format_set_bold(title_);
        format_set_font_size(title_, 14);
        format_set_align(title_, LXW_ALIGN_CENTER);
        format_set_align(title_, LXW_ALIGN_VERTICAL_CENTER);
        heading_ = workbook_add_format(book_.get());
        format_set_bold(heading_);
        format_set_align(heading_, LXW_ALIGN_CENTER);
        format_set_bg_color(heading_, 0xE8E8E8);
        format_set_border(heading_, LXW_BORDER_THIN);
    }

    void NewSheet() {
        sheet_ = workbook_add_worksheet(book_.get(), nullptr);
        if (!sheet_) throw EReportError("无法添加工作表");
        row_ = 0;
        const int n = static_cast<int>(table_.Columns.size());
        for (int c = 0; c < n; ++c)
            worksheet_set_column_pixels(sheet_, static_cast<lxw_col_t>(c), static_cast<lxw_col_t>(c),
                                        static_cast<std::uint32_t>(std::max(table_.Columns[c].Width, 8)),
                                        nullptr);
        if (options_.TitleRow) {
            worksheet_set_row(sheet_, row_, 24, nullptr);
            // The library refuses to merge a single cell, so a table of one column gets a plain
            // title cell.
            if (n > 1)
                Check(worksheet_merge_range(sheet_, row_, 0, row_, static_cast<lxw_col_t>(n - 1),
                                            table_.Title.c_str(), title_));
            else
                Check(worksheet_write_string(sheet_, row_, 0, table_.Title.c_str(), title_));
            ++row_;
        }
        for (int c = 0; c < n; ++c)
            Check(worksheet_write_string(sheet_, row_, static_cast<lxw_col_t>(c),
                                         table_.Columns[c].Title.c_str(), heading_));
        ++row_;
        // row_ now equals the number of header rows, so all of them stay in view. At least one
        // column keeps scrolling: with 5 columns, FrozenColumns 9 becomes 4.
        worksheet_freeze_panes(
            sheet_, row_, static_cast<lxw_col_t>(std::clamp(table_.FrozenColumns, 0, std::max(n - 1, 0))));
        worksheet_repeat_rows(sheet_, 0, row_ - 1);
    }

    void Row(const std::vector<TReportCell>& cells) {
        // Tested before writing, so a source that ends exactly at a full sheet leaves no empty
        // sheet behind.
        if (!sheet_ || row_ >= sheetRows_) NewSheet();
        for (std::size_t c = 0; c < cells.size() && c < table_.Columns.size(); ++c) {
            const TReportCell& cell = cells[c];
            const TReportColumn& column = table_.Columns[c];
            const auto col = static_cast<lxw_col_t>(c);
            // NaN and infinity cannot be stored as numbers; such a cell falls through to its Text,
            // or stays blank without one.
            if (cell.Kind == TReportCell::ckNumber && std::isfinite(cell.Value)) {
                Check(worksheet_write_number(sheet_, row_, col, cell.Value,
                                             Format(ExcelNumberFormat(column.Format), column.Align)));
            } else if (cell.Kind == TReportCell::ckDate && std::isfinite(cell.Value)) {
                String format =
                    column.Format.empty()
                        ? String(cell.Value == std::floor(cell.Value) ? "yyyy-mm-dd" : "yyyy-mm-dd hh:mm:ss")
                        : ExcelDateFormat(column.Format);
                Check(worksheet_write_number(sheet_, row_, col, cell.Value, Format(format, column.Align)));
            } else if (!cell.Text.empty()) {
                Check(worksheet_write_string(sheet_, row_, col, Clip(cell.Text).c_str(),
                                             Format({}, column.Align)));
            }
        }
        ++row_;
    }

    void Close(const String& path) {
        // release() comes first so that the deleter does not close the book a second time when the
        // error is thrown. Nothing may be written afterwards.
        lxw_error e = workbook_close(book_.release());
        if (e != LXW_NO_ERROR) throw EReportError("无法写入文件 " + path + "：" + lxw_strerror(e));
    }

  private:
    static void Check(lxw_error e) {
        if (e != LXW_NO_ERROR) throw EReportError(String("写入工作簿失败：") + lxw_strerror(e));
    }

    // A cell holds at most 32767 characters; longer texts are cut at a character boundary.
    static String Clip(const String& text) {
        if (text.size() <= kMaxCellText) return text;
        // The limit counts UTF-8 bytes. In text of three-byte characters, byte 32767 is the middle
        // of one, so end steps back to 32766 and 10922 whole characters remain.
        std::size_t end = kMaxCellText;
        while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
        return text.substr(0, end);
    }

    // Cells with the same number format and alignment share one format, since each
    // workbook_add_format call adds another to the book. Left sets no alignment, so numbers keep
    // Excel's default, the right side; Left without a number format is cached as null, the default
    // format.
    lxw_format* Format(const String& numberFormat, TReportAlign align) {
        auto key = std::make_pair(numberFormat, align);
        auto it = formats_.find(key);
        if (it != formats_.end()) return it->second;
        lxw_format* f = nullptr;
        if (!numberFormat.empty() || align != TReportAlign::Left) {
            f = workbook_add_format(book_.get());
            if (!numberFormat.empty()) format_set_num_format(f, numberFormat.c_str());
            if (align == TReportAlign::Right) format_set_align(f, LXW_ALIGN_RIGHT);
            if (align == TReportAlign::Center) format_set_align(f, LXW_ALIGN_CENTER);
        }
        formats_.emplace(key, f);
        return f;
    }

    const TReportTable& table_;
    TWorkbookOptions options_;
    std::unique_ptr<lxw_workbook, WorkbookCloser> book_;
    lxw_worksheet* sheet_ = nullptr;
    lxw_format* title_ = nullptr;
    lxw_format* heading_ = nullptr;
    lxw_row_t row_ = 0;
    lxw_row_t sheetRows_;
    std::map<std::pair<String, TReportAlign>, lxw_format*> formats_;
};

}  // namespace

int WriteWorkbook(const String& path, const TReportTable& table, IReportRows& rows,
                  const TWorkbookOptions& options, const TReportProgress& progress) {
    if (table.Columns.size() > static_cast<std::size_t>(kMaxColumns))
        throw EReportError("列数超过工作表的上限");
    Writer writer(path, table, options);
    // Opened before the first row, so an empty source still gives a sheet with headings.
    writer.NewSheet();
    const int total = rows.Count();
    // One vector serves all rows: Next receives the previous row's cells and has to replace them.
    std::vector<TReportCell> row(table.Columns.size());
    int done = 0;
    while (rows.Next(row)) {
        writer.Row(row);
        ++done;
        // Reported every 4096 rows, and once more after Close, when the file is complete.
        if (progress && done % 4096 == 0) progress(done, total);
    }
    writer.Close(path);
    if (progress) progress(done, total);
    return done;
}
