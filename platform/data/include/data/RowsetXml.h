#pragma once
// Recordsets as rowset XML: a root <xml> holding a schema of typed columns (s:Schema) and the records
// (rs:data), one z:row per record whose attributes are the values. A null is an absent attribute; an
// empty attribute is the empty text.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "base/DateTime.h"
#include "base/Text.h"
#include "base/Variant.h"
#include "data/Recordset.h"

// The recordset held by the text, or nullptr with the reason in *error (when error is not null). Namespaces
// are told by URI, whatever their prefixes. Rows of rs:insert sections are read as records (they are whole
// records); rs:update and rs:delete sections are skipped, so pending changes are not applied. Unknown
// attributes of a row are ignored; an unknown element among the rows is an error.
RecordsetPtr ReadRowsetXml(std::string_view utf8, String* error);

// All live rows of the current view of rs, in view order; the cursor is where it was afterwards.
// A text holding a NUL character, or a date outside the years 1..9999, cannot be written (EConvertError).
String WriteRowsetXml(Recordset& rs);

// Writes rowset XML row by row, for a producer that has no recordset (a query cursor). Values of a row are
// added in column order, one Add* call per column, then EndRow. A value is written in the form of its
// column's type; one that the column cannot take raises EConvertError naming the column.
class RowsetXmlWriter {
  public:
    explicit RowsetXmlWriter(const std::vector<ColumnInfo>& columns);
    RowsetXmlWriter(const RowsetXmlWriter&) = delete;
    RowsetXmlWriter& operator=(const RowsetXmlWriter&) = delete;

    // Room for this many more rows, estimated from the rows written so far.
    void ReserveRows(std::size_t rows);

    void AddNull();
    void AddInt(std::int64_t v);
    void AddDouble(double v);
    void AddCurrency(Currency v);
    void AddDate(TDateTime v);
    void AddBoolean(bool v);
    void AddText(std::string_view v);  // texts and guids as UTF-8; binary columns take the raw bytes
    void EndRow();                     // EConvertError unless every column had its value

    // The document; the writer is spent afterwards.
    String Finish();

  private:
    struct Column {
        ColumnType type;
        String prefix;  // ` name="`
        String name;    // the real name, for messages
    };
    Column& Next();
    void Put(std::string_view text) { out_.append(text); }
    void PutInteger(std::int64_t v);
    void PutDouble(double v);
    void PutSingle(float v);
    void PutCurrency(Currency v);
    void PutEscaped(std::string_view v);
    void PutDate(const Column& c, TDateTime d);

    std::vector<Column> columns_;
    String out_;
    std::size_t column_ = 0;
    std::size_t rows_ = 0;
    std::size_t dataStart_ = 0;
    bool rowOpen_ = false;
    bool finished_ = false;
};
