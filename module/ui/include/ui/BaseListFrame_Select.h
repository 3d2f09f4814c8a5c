#pragma once
// Filtering the rows a list already holds by the find dialog's conditions: the match of one field text
// against a condition, the keys of the pick-list labels that match, and the backward walk that deletes
// the rows failing any condition.
#include <vector>

#include "base/Text.h"
#include "data/DataSet.h"
#include "grid/DBGridEh.h"

// Operator codes: 0 equal, 1 differ, 2 begins, 3 ends, 4 contains, 5 does not contain, 6 greater and
// 7 less (both as numbers); anything else, 99 (the empty item) among them, always matches. Both texts are
// trimmed; date conditions also drop every "-" so that year-month-day dates compare as digits.
bool MatchCondition(const String& Value, const String& FieldText, bool IsDate, const String& Operator);

// The keys of the column's pick-list labels that match Value, each followed by ";" ("0;1;").
String PickListKeys(TDBGridEh* Grid, TColumnEh* Column, const String& Operator, const String& Value);

// Whether a stored key belongs to the keys PickListKeys gave: "1" is in "0;1;", not in "11;".
bool KeyInPickListKeys(const String& FieldText, const String& Keys);

struct TFindCondition {
    TColumnEh* Column = nullptr;  // its field and, when it has one, its pick list
    String Operator;              // operator code text
    String Value;
    bool IsDate = false;
};

// Walks the dataset from its last row backwards and deletes every row that fails a condition (the first
// failing one decides), with its controls disabled and the wait window up. Returns the rows deleted.
int FilterRows(TDBGridEh* Grid, TDataSet* DataSet, const std::vector<TFindCondition>& Conditions);
