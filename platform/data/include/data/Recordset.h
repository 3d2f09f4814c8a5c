#pragma once
// Recordset: our stand-in for an ADO recordset. Rows live in typed columns shared by every clone; each
// Recordset object is a cursor over an index view of those rows with its own filter and sort.
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "base/DateTime.h"
#include "base/Text.h"
#include "base/Variant.h"

// Column types, named after the ADO data types they stand for.
enum class ColumnType : std::uint8_t {
    SmallInt,         // 16-bit integer (i2)
    Integer,          // 32-bit integer (int, i4)
    BigInt,           // 64-bit integer (i8)
    UnsignedTinyInt,  // ui1
    Boolean,
    Single,    // r4
    Double,    // float, r8
    Currency,  // number + rs:dbtype currency: four fixed decimals
    Numeric,   // number + rs:dbtype numeric with precision and scale (kept as a double)
    DateTime,  // dateTime
    String,    // 8-bit text in the original (rs:dbtype str); UTF-8 here
    WString,   // Unicode text
    Guid,      // uuid, kept as its text
    Binary,    // bin.hex, kept as the raw bytes
};

// The type's name for messages ("Integer", "WString", ...).
const char* ColumnTypeName(ColumnType type);

// A user's text for the inside of a quoted LIKE pattern that matches the text itself: quotes doubled,
// * % [ written as [*] [%] [[]. "Name LIKE '*" + FilterLikeLiteral(t) + "*'" finds the rows holding t.
String FilterLikeLiteral(std::string_view text);

struct ColumnInfo {
    String Name;
    ColumnType Type = ColumnType::WString;
    int DefinedSize = 0;     // dt:maxLength; 0 when not given
    int Precision = 0;       // rs:precision
    int NumericScale = 0;    // rs:scale
    bool Nullable = true;    // rs:nullable / rs:maybenull
    bool Hidden = false;     // rs:hidden: the column carries data but is not meant for display
    bool KeyColumn = false;  // rs:keycolumn
    bool LongData = false;   // rs:long
    bool FixedLength = false;
};

enum class SearchDirection { Forward, Backward };

class RecordsetData;  // the shared rows; defined in the implementation
namespace recordset_detail {
struct ColumnStore;
class Appender;
}  // namespace recordset_detail

class Recordset : public VariantObject, public std::enable_shared_from_this<Recordset> {
  public:
    // An empty recordset (no rows) with these columns. Column names must be unique without regard to case
    // (ERecordsetError otherwise).
    static std::shared_ptr<Recordset> Create(std::vector<ColumnInfo> columns);
    ~Recordset() override;
    Recordset(const Recordset&) = delete;
    Recordset& operator=(const Recordset&) = delete;

    // Columns
    int ColumnCount() const;
    const ColumnInfo& Column(int index) const;
    int FindColumn(std::string_view name) const;   // without regard to case; -1 when absent
    int ColumnIndex(std::string_view name) const;  // ERecordsetError naming the column when absent

    // Appending (the rowset reader and the service build recordsets this way). AddRow appends a row of
    // nulls to the shared rows, appends it to this view and makes it current; the Set* calls fill the
    // current row. A text must be valid UTF-8 (a binary column takes any bytes). A row added through one
    // cursor joins the end of every clone's view that has no filter; a filtered view takes it when its
    // filter is set again.
    void AddRow();
    void Reserve(std::size_t rows);
    void SetNull(int col);
    void SetInt(int col, std::int64_t v);  // integers, booleans (not 0: true); currency takes whole units
    void SetDouble(int col, double v);     // floating, numeric; integers take the value when whole
    void SetCurrency(int col, Currency v);
    void SetDate(int col, TDateTime v);
    void SetText(int col, std::string_view v);  // texts, guid, binary; other types parse the text
    void SetValue(int col, const Variant& v);   // any kind; conversion errors raise EConvertError

    // Cursor. Positions follow the current view (filter and sort) and skip deleted rows.
    bool Bof() const;
    bool Eof() const;
    void MoveFirst();
    void MoveLast();
    void MoveNext();               // from the last row to EOF; at EOF: ERecordsetError
    void MovePrevious();           // from the first row to BOF; at BOF: ERecordsetError
    int RecordCount() const;       // rows in the view, deleted ones excluded
    int AbsolutePosition() const;  // 1..RecordCount; 0 at BOF, EOF, on an empty view or a deleted row
    void SetAbsolutePosition(int position);    // 1..RecordCount, else ERecordsetError
    std::uint32_t Bookmark() const;            // identifies the current row across clones
    void SetBookmark(std::uint32_t bookmark);  // ERecordsetError when the row is deleted or not in view

    // Values of the current row (ERecordsetError at BOF/EOF or on a deleted row). The Get* calls give 0,
    // "" or day 0 for a null cell; a text view lasts until the rows change.
    bool IsNull(int col) const;
    Variant Value(int col) const;  // typed: Integer → int32, BigInt → int64, Numeric → double, texts → text
    Variant Value(std::string_view name) const;
    std::int64_t GetInt(int col) const;       // integer kinds and booleans
    double GetDouble(int col) const;          // any numeric kind, dates as day counts
    std::string_view GetText(int col) const;  // texts, guid, binary
    TDateTime GetDate(int col) const;

    // Filter in the ADO filter language (clauses Field Op Value with = <> < > <= >= LIKE, AND, OR,
    // parentheses, 'texts' with '' for a quote, numbers, #dates#, Null). "" removes it. An invalid text
    // raises ERecordsetError and the previous filter stays. Setting it moves to the first row. AND binds
    // tighter than OR. Text comparisons (= <> < > and LIKE) ignore the case of Latin letters, as the
    // screens expect; LIKE takes * or % at the end ('Smit*') or at both ends ('*mit*'), or alone, and
    // [*], [%] and [[] for the characters themselves (FilterLikeLiteral writes a user's text so). A null
    // cell matches `= Null` only; every other comparison with it is false. The filter is evaluated when
    // set and applies on top of the sort; later changes to values do not re-filter.
    const String& Filter() const;
    void SetFilter(const String& filter);
    // "F1 ASC, [F 2] DESC"; stable; nulls first ascending; texts by bytes (UTF-8), numbers by value; ""
    // restores the order of the rows. Unknown field or direction: ERecordsetError and the old sort stays.
    // The current row stays current (the first row when it was deleted).
    const String& Sort() const;
    void SetSort(const String& sort);

    // A new cursor over the same rows: starts on the first row, without filter or sort, read-only when
    // asked (changes through it raise ERecordsetError).
    std::shared_ptr<Recordset> Clone(bool readOnly = false);
    bool ReadOnly() const;

    // One clause of the filter language; searches from the current row (after skipping `skip` rows) in
    // the given direction. From BOF a forward search starts at the first row, from EOF a backward one at
    // the last; from a deleted row it starts at the live row a move would reach. No match: EOF (forward)
    // or BOF (backward), and false.
    bool Find(const String& criteria, int skip = 0, SearchDirection direction = SearchDirection::Forward);

    // Searching by key values, in the view's order, without moving the cursor. A key matches a null
    // cell only when its value is Null or Empty. A text cell (texts and guids) matches the key's text
    // as KeyTextMatches says; any other cell matches a value that VarCompare finds equal to it.
    struct CellKey {
        int Column = 0;
        Variant Value;
        bool Prefix = false;      // text cells: the key's text starts the cell
        bool IgnoreCase = false;  // text cells: Latin letters without regard to case
    };
    // The bookmark of the first live row of the view whose cells match every key; 0 when none does.
    // Reads the typed columns over the view's own rows.
    std::uint32_t FirstMatch(std::span<const CellKey> keys) const;

    // Deletes the current row from the shared rows: every clone stops seeing it. The cursor stays on it
    // (reads raise an error) until it moves. O(log n).
    void Delete();

    // Column at a time, without moving the cursor: the bookmarks of the view's live rows in its order,
    // and the cells of a text column (texts, guid, binary; ERecordsetError for another) by bookmark, ""
    // for a null. The cells are valid until rows are added; the bookmark must name a live row.
    std::vector<std::uint32_t> ViewBookmarks() const;
    // The same into out, reusing its memory.
    void ViewBookmarks(std::vector<std::uint32_t>& out) const;
    // The live rows in the order they were added, whatever this cursor's filter and sort: the bookmark
    // of the first live row after the one bookmark names (0: from the start); 0 after the last.
    std::uint32_t NextLiveBookmark(std::uint32_t bookmark) const;
    // The cell of the live row the bookmark names, as Value gives it on that row (ERecordsetError for a
    // bookmark that names no live row).
    Variant ValueAt(std::uint32_t bookmark, int col) const;
    // The cells of an integer column (SmallInt, Integer, BigInt, UnsignedTinyInt; ERecordsetError for
    // another) by bookmark, as GetInt gives them; valid until rows are added.
    class IntCells {
      public:
        bool IsNull(std::uint32_t bookmark) const {
            const std::uint32_t row = bookmark - 1;
            return (nulls_[row / 64] >> (row % 64)) & 1;
        }
        std::int64_t operator[](std::uint32_t bookmark) const {
            const std::uint32_t row = bookmark - 1;
            switch (width_) {
                case 1:
                    return static_cast<const std::uint8_t*>(cells_)[row];
                case 2:
                    return static_cast<const std::int16_t*>(cells_)[row];
                case 4:
                    return static_cast<const std::int32_t*>(cells_)[row];
                default:
                    return static_cast<const std::int64_t*>(cells_)[row];
            }
        }
        // The cells of these bookmarks into out (as many); false when one of them is null.
        bool Gather(std::span<const std::uint32_t> bookmarks, std::int64_t* out) const;

      private:
        friend class Recordset;
        // f called with the typed array of the cells.
        template <class F>
        bool WithCells(F f) const;
        const void* cells_ = nullptr;
        std::uint8_t width_ = 8;
        const std::uint64_t* nulls_ = nullptr;
    };
    IntCells IntColumn(int col) const;
    // The cells of an integer column (as IntColumn) on the view's rows at positions lo..hi (1-based,
    // as AbsolutePosition; clamped to the view) in its order, into out (emptied first, its memory
    // reused); false, out emptied, when one of them is null. The cursor does not move.
    bool GatherIntegers(int col, int lo, int hi, std::vector<std::int64_t>& out) const;
    class TextCells {
      public:
        std::string_view operator[](std::uint32_t bookmark) const {
            const std::uint32_t row = bookmark - 1;
            if ((nulls_[row / 64] >> (row % 64)) & 1) return {};
            return {arena_ + offset_[row], length_[row]};
        }

      private:
        friend class Recordset;
        const std::uint32_t* offset_ = nullptr;
        const std::uint32_t* length_ = nullptr;
        const char* arena_ = nullptr;
        const std::uint64_t* nulls_ = nullptr;
    };
    TextCells TextColumn(int col) const;
    // Deletes the rows these bookmarks name, as Delete would one by one, in one pass over each view.
    // The cursor stays where it was, on a deleted row too.
    void DeleteRows(std::span<const std::uint32_t> bookmarks);
    // Rows as marks: bit r % 64 of word r / 64 stands for the row of bookmark r + 1. The view's live rows
    // so marked (its order plays no part; words for every row of the shared rows); and deleting the
    // marked rows as DeleteRows does (each must be live, else ERecordsetError and nothing is deleted).
    using RowMarks = std::vector<std::uint64_t>;
    RowMarks ViewRowMarks() const;
    void DeleteMarkedRows(const RowMarks& marks);
    // The bookmark of the live row at this position of the view (1..RecordCount, else ERecordsetError),
    // without moving the cursor.
    std::uint32_t BookmarkAt(int position) const;

    // Bytes held by the shared rows (benchmarks).
    std::size_t MemoryUsage() const;

  private:
    friend class recordset_detail::Appender;
    struct View;
    explicit Recordset(std::shared_ptr<RecordsetData> data, bool readOnly);
    void Sync() const;
    int CheckColumn(int col) const;
    void CheckWritable() const;
    std::uint32_t CurrentRow() const;
    const recordset_detail::ColumnStore& ReadCell(int col, std::uint32_t& row) const;
    recordset_detail::ColumnStore& WritableCell(int col, std::uint32_t& row);
    void MoveToRank(std::int32_t rank);
    void Rebuild(std::vector<std::uint32_t> rows);
    std::shared_ptr<RecordsetData> data_;
    std::unique_ptr<View> view_;
    bool readOnly_ = false;
};

using RecordsetPtr = std::shared_ptr<Recordset>;

// Whether a cell's text matches a key's text: the whole text, or only its start when prefix; Latin
// letters without regard to case when ignoreCase.
bool KeyTextMatches(std::string_view cell, std::string_view key, bool prefix, bool ignoreCase);
