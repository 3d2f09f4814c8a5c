// Rowset XML loading against the floor of a bare XML parse of the same text, writing, and the memory the
// loaded recordset takes per row against the natural size of its values.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <map>
#include <pugixml.hpp>
#include <random>

#include "data/RowsetXml.h"

namespace {

struct Sample {
    String xml;
    double rawBytesPerRow = 0;
};

ColumnInfo Col(const char* name, ColumnType type) {
    ColumnInfo c;
    c.Name = name;
    c.Type = type;
    return c;
}

// A fund valuation list of ten columns: keys, a scaled amount, prices, dates, short Chinese and ASCII
// texts, some nulls.
const Sample& SampleOf(std::size_t rows) {
    static std::map<std::size_t, Sample> cache;
    auto it = cache.find(rows);
    if (it != cache.end()) return it->second;

    std::vector<ColumnInfo> cols = {
        Col("l_id", ColumnType::Integer),      Col("l_fundid", ColumnType::Integer),
        Col("en_amount", ColumnType::Numeric), Col("en_price", ColumnType::Double),
        Col("en_rate", ColumnType::Double),    Col("d_trade", ColumnType::DateTime),
        Col("d_settle", ColumnType::DateTime), Col("vc_name", ColumnType::WString),
        Col("vc_code", ColumnType::String),    Col("vc_memo", ColumnType::WString),
    };
    cols[2].Precision = 18;
    cols[2].NumericScale = 4;
    RecordsetPtr rs = Recordset::Create(cols);
    rs->Reserve(rows);
    std::mt19937 rng(42);
    const char* names[] = {"华夏成长", "易方达蓝筹精选", "南方稳健", "嘉实增长混合", "博时价值"};
    const char* memos[] = {"checked", "pending review", "T+1", "manual adjustment"};
    double raw = 0;
    for (std::size_t r = 0; r < rows; ++r) {
        rs->AddRow();
        rs->SetInt(0, static_cast<std::int64_t>(r + 1));
        rs->SetInt(1, static_cast<std::int64_t>(rng() % 5000));
        rs->SetDouble(2, static_cast<double>(rng() % 100000000) / 10000.0);
        rs->SetDouble(3, static_cast<double>(rng()) / 1e6);
        rs->SetDouble(4, static_cast<double>(rng() % 10000) / 10000.0);
        rs->SetDate(5, EncodeDate(2012, 1, 1) + static_cast<double>(rng() % 3000));
        raw += 4 + 4 + 8 + 8 + 8 + 8;
        if (r % 4 != 0) {
            rs->SetDate(6, EncodeDateTime(2012, 1, 1, 15, 0, 0) + static_cast<double>(rng() % 3000));
            raw += 8;
        }
        const char* name = names[rng() % 5];
        rs->SetText(7, name);
        String code = "F" + std::to_string(100000 + rng() % 900000);
        rs->SetText(8, code);
        raw += static_cast<double>(std::char_traits<char>::length(name) + code.size());
        if (r % 3 == 0) {
            const char* memo = memos[rng() % 4];
            rs->SetText(9, memo);
            raw += static_cast<double>(std::char_traits<char>::length(memo));
        }
    }
    Sample s{WriteRowsetXml(*rs), raw / static_cast<double>(rows)};
    return cache.emplace(rows, std::move(s)).first->second;
}

void Sizes(benchmark::internal::Benchmark* b) {
    b->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
}

// (a) The floor: pugixml's default parse of the text, building its DOM and nothing else.
void BM_RowsetPugixmlParse(benchmark::State& state) {
    const Sample& s = SampleOf(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        pugi::xml_document doc;
        pugi::xml_parse_result r = doc.load_buffer(s.xml.data(), s.xml.size(), pugi::parse_default);
        benchmark::DoNotOptimize(r.status);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * s.xml.size()));
}
BENCHMARK(BM_RowsetPugixmlParse)->Apply(Sizes);

// (b) Loading into a recordset.
void BM_RowsetRead(benchmark::State& state) {
    const std::size_t rows = static_cast<std::size_t>(state.range(0));
    const Sample& s = SampleOf(rows);
    std::size_t memory = 0;
    for (auto _ : state) {
        String error;
        RecordsetPtr rs = ReadRowsetXml(s.xml, &error);
        if (rs == nullptr || static_cast<std::size_t>(rs->RecordCount()) != rows) {
            state.SkipWithError(error.c_str());
            return;
        }
        memory = rs->MemoryUsage();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * s.xml.size()));
    const double perRow = static_cast<double>(memory) / static_cast<double>(rows);
    state.counters["mem_per_row"] = perRow;
    state.counters["raw_per_row"] = s.rawBytesPerRow;
    state.counters["mem_over_raw"] = perRow / s.rawBytesPerRow;
}
BENCHMARK(BM_RowsetRead)->Apply(Sizes);

// (c) Writing a loaded recordset.
void BM_RowsetWrite(benchmark::State& state) {
    const std::size_t rows = static_cast<std::size_t>(state.range(0));
    const Sample& s = SampleOf(rows);
    RecordsetPtr rs = ReadRowsetXml(s.xml, nullptr);
    if (rs == nullptr) {
        state.SkipWithError("the sample does not read");
        return;
    }
    std::size_t bytes = 0;
    for (auto _ : state) {
        String xml = WriteRowsetXml(*rs);
        bytes = xml.size();
        benchmark::DoNotOptimize(xml.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_RowsetWrite)->Apply(Sizes);

}  // namespace

BENCHMARK_MAIN();
