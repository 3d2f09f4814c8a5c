#pragma once
// The rows shared by a recordset and all its clones: one typed vector per column, texts in one byte arena
// per column, a null bitmap per column and a deleted bitmap per row.
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "data/Recordset.h"

namespace recordset_detail {

// How a column keeps its values. Booleans are 0/1 bytes, currency its raw fixed-point value, dates and
// numerics doubles; texts, guids and binaries are arena slices.
enum class Storage : std::uint8_t { I16, U8, I32, I64, F32, F64, Text };

Storage StorageOf(ColumnType type);

inline bool TestBit(const std::vector<std::uint64_t>& bits, std::uint32_t i) {
    return (bits[i >> 6] >> (i & 63)) & 1u;
}
inline void SetBit(std::vector<std::uint64_t>& bits, std::uint32_t i, bool on) {
    const std::uint64_t mask = std::uint64_t{1} << (i & 63);
    if (on) {
        bits[i >> 6] |= mask;
    } else {
        bits[i >> 6] &= ~mask;
    }
}

struct ColumnStore {
    ColumnInfo info;
    Storage storage = Storage::Text;
    std::vector<std::int16_t> i16;
    std::vector<std::uint8_t> u8;
    std::vector<std::int32_t> i32;
    std::vector<std::int64_t> i64;
    std::vector<float> f32;
    std::vector<double> f64;
    std::vector<std::uint32_t> offset;  // texts: start in the arena
    std::vector<std::uint32_t> length;  // texts: byte length
    std::string arena;
    std::vector<std::uint64_t> nulls;  // bit set: null

    bool IsNull(std::uint32_t row) const { return TestBit(nulls, row); }
    std::string_view Text(std::uint32_t row) const { return {arena.data() + offset[row], length[row]}; }
    // Integer storages only (I16, U8, I32, I64).
    std::int64_t Int(std::uint32_t row) const {
        switch (storage) {
            case Storage::I16:
                return i16[row];
            case Storage::U8:
                return u8[row];
            case Storage::I32:
                return i32[row];
            default:
                return i64[row];
        }
    }
    bool IsCurrency() const { return info.Type == ColumnType::Currency; }
    // Numeric storages: the cell as the double its variant gives.
    double Number(std::uint32_t row) const {
        switch (storage) {
            case Storage::F32:
                return f32[row];
            case Storage::F64:
                return f64[row];
            default:
                return IsCurrency() ? Currency{i64[row]}.ToDouble() : static_cast<double>(Int(row));
        }
    }
};

// Fills a recordset that no cursor has used yet straight into its columns, a row at a time, for a reader
// whose values are already parsed and checked against their column types: integers within the column's
// range (currency as its raw value, booleans as 0 or 1). What the Set* calls would still refuse is refused
// the same way (NaN, texts that are not UTF-8, too many rows). Finish gives the rows to the view.
class Appender {
  public:
    explicit Appender(Recordset& rs);
    void Reserve(std::size_t rows);
    void NewRow();  // a row of nulls
    void Int(int col, std::int64_t v);
    void Float(int col, double v);
    void Text(int col, std::string_view v);
    // The view takes every row, the cursor on the first one.
    void Finish();

  private:
    Recordset& rs_;
    RecordsetData& data_;
    std::vector<ColumnStore>& columns_;
    std::uint32_t& rowCount_;
};

}  // namespace recordset_detail

class RecordsetData {
  public:
    std::vector<recordset_detail::ColumnStore> columns;
    std::unordered_map<std::string, int> byName;  // Latin-lowercased name -> index
    std::uint32_t rowCount = 0;
    std::vector<std::uint64_t> deleted;    // bit per row
    std::vector<std::uint32_t> deleteLog;  // rows in the order they were deleted; views catch up from it
    std::uint64_t deleteBatches = 0;       // large deletions not in the log: views rebuild their counts

    int FindColumn(std::string_view name) const;
    bool IsDeleted(std::uint32_t row) const { return recordset_detail::TestBit(deleted, row); }
    // The cell as a typed variant (Null for a null cell).
    Variant CellValue(int col, std::uint32_t row) const;
};
