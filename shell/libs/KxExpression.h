#pragma once
// The host's expression language for custom unit NAV formulas. An expression is arithmetic (+ - * /,
// unary minus, parentheses) over numbers, the named quantities of a graded fund written in brackets
// ("[母基金单位净值]") and functions (MIN, MAX, ABS, ROUND, POWER, IF), with at most one comparison
// (< <= > >= = <>), which IF takes as its condition. The host only stores and checks the text; the
// valuation engine evaluates it.
#include <vector>

#include "base/Text.h"

struct TExpressionEntry {
    String Insert;       // the text put at the cursor: "[已过天数]", "MIN("
    String Description;  // shown beside it
};
// The named quantities, then the functions, in the order the editor offers them.
const std::vector<TExpressionEntry>& ExpressionNames();
const std::vector<TExpressionEntry>& ExpressionFunctions();

// "" when text is a well-formed expression (or empty); otherwise a message naming the 1-based character
// position of the fault.
String CheckExpression(const String& text);
