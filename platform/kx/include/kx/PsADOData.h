#pragma once
// TpsADOData: keyed lookup in a recordset. With index fields set, Locate goes through a hash index
// built over the recordset's current view at the first Locate instead of scanning the rows; a row found
// there that has been deleted or filtered out since makes the index be built again. Rows added later
// are found once SetRecordset or SetIndexFields is called again.
#include <unordered_map>
#include <vector>

#include "base/Text.h"
#include "base/Variant.h"
#include "data/Recordset.h"

class TpsADOData {
  public:
    TpsADOData() = default;
    explicit TpsADOData(RecordsetPtr rs) { SetRecordset(std::move(rs)); }

    void SetRecordset(RecordsetPtr rs);
    const RecordsetPtr& Recordset() const { return rs_; }
    // Field names separated by ';'. ERecordsetError naming a field the recordset does not have.
    void SetIndexFields(const String& fields);
    const String& IndexFields() const { return indexText_; }

    // Moves to the first row whose index fields equal keyValues (one value, or an array with one value
    // per field). Values compare as the column's kind: 5 and "5" find the same row of an integer column.
    // False, with the cursor where it was, when no row matches. Without index fields: EDatabaseError.
    bool Locate(const Variant& keyValues);
    // The same over any fields: through the index when they are the index fields, else by a scan.
    bool Locate(const String& fields, const Variant& keyValues);

    // The current row's value of the field (Null for a null). EDatabaseError without a recordset or for a
    // field it does not have.
    Variant GetFieldValue(const String& field) const;

  private:
    std::vector<int> ResolveFields(const String& fields) const;
    // The key text of values as the columns would hold them; false when a value cannot be of that kind.
    bool KeyOf(const std::vector<int>& cols, const Variant& values, String& key) const;
    String RowKey(const std::vector<int>& cols) const;
    void BuildIndex();

    RecordsetPtr rs_;
    String indexText_;
    std::vector<int> indexCols_;
    bool indexBuilt_ = false;
    std::unordered_map<String, std::uint32_t> index_;  // key text -> bookmark of its first row
};
