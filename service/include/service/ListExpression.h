#pragma once
// The expressions of the catalogue's dependent-list parameters (l_cslx 9): a list source and its
// arguments, NAME(arg, ...). In the catalogue an argument is a parameter code (":l_ztbh") or a literal;
// the editor replaces the codes by the other parameters' values before it asks for the list, so what
// arrives holds literals only: a number, a quoted text ('it''s', quotes doubled), or a date expression
// to_date('yyyymmdd','yyyymmdd'). Nothing else is read: the text is never run, it only names a list
// source of the service and the values it is asked for.
#include <optional>
#include <string_view>
#include <vector>

#include "base/Text.h"

struct ListArgument {
    enum class Kind { Number, Text, Date, Code };
    Kind Type = Kind::Number;
    String Value;  // the number or text as written, quotes removed; a date as its eight digits; a code
};

struct ListExpression {
    String Source;  // the list source's name, as written
    std::vector<ListArgument> Args;
};

inline constexpr std::size_t kMaxListExpressionLength = 4000;
inline constexpr std::size_t kMaxListArguments = 200;

// allowCodes: the catalogue's form, where arguments may be parameter codes. Nothing and a message
// naming the position (1-based, in characters) when the text is not of the form.
std::optional<ListExpression> ParseListExpression(std::string_view text, bool allowCodes, String* error);
