// Reading the first sheet of a chosen workbook, as an import of master data does, against two floors:
// unpacking the sheet and parsing it with bare pugixml, and parsing the same cells as a CSV text (what
// the import does after either). The workbook is one this system writes (inline strings, numbers) of a
// securities list: 10k and 50k rows, about 0.3 and 1.4 MB.
#include <benchmark/benchmark.h>
#include <zip.h>
#include <pugixml.hpp>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>

#include "base/Csv.h"
#include "report/Workbook.h"
#include "report/WorkbookReader.h"

namespace {

// Each benchmark asks MakeBook for a workbook of the size in its argument, before its timed loop
// starts, so generating the data stays out of the measurements. MakeBook feeds generated rows to
// the workbook writer, keeps the file's bytes in memory, and derives the CSV text from what the
// reader returns for them. The three benchmarks then work on one shared Book per size, which they
// only read.
struct Rows : IReportRows {
    int count, at = 0;
    explicit Rows(int n) : count(n) {}
    int Count() const override { return count; }
    bool Next(std::vector<TReportCell>& row) override {
        if (at == count) return false;
        // The increment comes before the row is built, so i is the zero-based index and at is
        // already one-based: the first row holds 0, 600001, a name ending in 1, SH, 2 and 1.
        // Nothing resets at, so a Rows object can be walked only once.
        const double i = at++;
        row = {{TReportCell::ckNumber, "", i},
               {TReportCell::ckText, std::to_string(600000 + at), 0},
               {TReportCell::ckText, "证券名称" + std::to_string(at), 0},
               {TReportCell::ckText, at % 2 ? "SH" : "SZ", 0},
               {TReportCell::ckNumber, "", 1.0 + at % 2},
               {TReportCell::ckNumber, "", 1}};
        return true;
    }
};

struct Book {
    std::string bytes, csv;
};

const Book& MakeBook(int rows) {
    static std::map<int, std::unique_ptr<Book>> books;
    // A size seen for the first time gets a null entry here, which the next line tells from a
    // finished book. Benchmark functions may be entered several times per size, so without the
    // cache the workbook would be rebuilt on each entry.
    auto& b = books[rows];
    if (b) return *b;
    b = std::make_unique<Book>();
    const auto path =
        std::filesystem::temp_directory_path() / ("bench_workbook_" + std::to_string(rows) + ".xlsx");
    TReportTable table{"证券",
                       {{"证券内码", 80, TReportAlign::Right, ""},
                        {"证券代码", 80, TReportAlign::Left, ""},
                        {"证券名称", 120, TReportAlign::Left, ""},
                        {"市场代码", 60, TReportAlign::Left, ""},
                        {"市场类别", 60, TReportAlign::Right, ""},
                        {"证券类别", 60, TReportAlign::Right, ""}}};
    Rows source(rows);
    TWorkbookOptions options;
    options.TitleRow = false;
    WriteWorkbook(path.string(), table, source, options);
    std::ifstream in(path, std::ios::binary);
    b->bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    std::filesystem::remove(path);
    // Building the CSV from the reader's own cells keeps both inputs equal in content.
    for (const TSheetRow& r : ReadFirstSheet(b->bytes)) b->csv += CsvLine(r.Cells);
    return *b;
}

void BM_ReadWorkbook(benchmark::State& state) {
    const Book& b = MakeBook(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(ReadFirstSheet(b.bytes));
    state.counters["file_kb"] = static_cast<double>(b.bytes.size()) / 1024;
}

void BM_BareUnzipAndParse(benchmark::State& state) {
    const Book& b = MakeBook(static_cast<int>(state.range(0)));
    std::size_t unpacked = 0;
    for (auto _ : state) {
        zip_error_t error;
        zip_error_init(&error);
        // The zero tells libzip not to free the buffer, which the Book still owns and which must
        // outlive the archive.
        zip_source_t* source = zip_source_buffer_create(b.bytes.data(), b.bytes.size(), 0, &error);
        zip_t* z = zip_open_from_source(source, ZIP_RDONLY, &error);
        zip_stat_t st;
        zip_stat(z, "xl/worksheets/sheet1.xml", 0, &st);
        // The uncompressed size from the archive entry sizes the buffer, so one read can take the
        // whole sheet.
        std::string xml(static_cast<std::size_t>(st.size), '\0');
        zip_file_t* f = zip_fopen_index(z, st.index, 0);
        zip_fread(f, xml.data(), xml.size());
        zip_fclose(f);
        // Closes the archive without writing and releases the source it took over on opening.
        zip_discard(z);
        pugi::xml_document doc;
        doc.load_buffer(xml.data(), xml.size());
        benchmark::DoNotOptimize(doc.first_child());
        unpacked = xml.size();
    }
    // This is the size of the unpacked XML, not comparable with the file_kb of BM_ReadWorkbook,
    // which counts the zipped file.
    state.counters["sheet_kb"] = static_cast<double>(unpacked) / 1024;
}

void BM_ParseSameCsv(benchmark::State& state) {
    const Book& b = MakeBook(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(ParseCsv(b.csv));
    state.counters["file_kb"] = static_cast<double>(b.csv.size()) / 1024;
}

BENCHMARK(BM_ReadWorkbook)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareUnzipAndParse)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseSameCsv)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
