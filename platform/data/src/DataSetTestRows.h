/*
 * Builds in-memory recordsets for the dataset tests, either from literal rows or as a numbered
 * series, and hands them back with the cursor on the first row when there is one. The result goes
 * straight to a dataset's SetRecordset.
 */
#pragma once
// Test helpers: recordsets and datasets built from literal rows.
#include <initializer_list>
#include <vector>

#include "data/ADODataSet.h"
#include "data/Recordset.h"

inline ColumnInfo Col(const char* name, ColumnType type, int precision = 0, int scale = 0) {
    ColumnInfo c;
    c.Name = name;
    c.Type = type;
    c.Precision = precision;
    c.NumericScale = scale;
    return c;
}

inline RecordsetPtr MakeRows(std::vector<ColumnInfo> columns,
                             std::initializer_list<std::vector<Variant>> rows) {
    RecordsetPtr rs = Recordset::Create(std::move(columns));
    for (const auto& row : rows) {
        rs->AddRow();
        // Cells are filled by position, so a row shorter than the column list leaves its remaining
        // columns untouched.
        for (int c = 0; c < static_cast<int>(row.size()); ++c)
            rs->SetValue(c, row[static_cast<std::size_t>(c)]);
    }
    // MoveFirst is skipped for zero rows, so an empty recordset can be built too.
    if (rs->RecordCount() > 0) rs->MoveFirst();
    return rs;
}

// L_ID 1..n with names "n1".."nn".
inline RecordsetPtr NumberedRows(int n) {
    RecordsetPtr rs =
        Recordset::Create({Col("L_ID", ColumnType::Integer), Col("VC_MC", ColumnType::WString)});
    for (int i = 1; i <= n; ++i) {
        rs->AddRow();
        rs->SetInt(0, i);
        rs->SetText(1, "n" + std::to_string(i));
    }
    if (n > 0) rs->MoveFirst();
    return rs;
}
