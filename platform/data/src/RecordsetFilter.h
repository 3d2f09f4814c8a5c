#pragma once
// The filter language of recordsets, compiled against the columns of one RecordsetData.
//
//   expr    := term { OR term }            AND binds tighter than OR; parentheses group
//   term    := factor { AND factor }
//   factor  := '(' expr ')' | clause
//   clause  := field op value
//   field   := name | '[' any text but ']' ']'
//   op      := = <> < > <= >= LIKE
//   value   := 'text' ('' for a quote) | number (sign, decimals, exponent) | #date# | Null
//
// Keywords are case-insensitive. Texts compare without regard to the case of Latin letters. A text literal
// against a number, date or boolean column is converted to the column's kind; a number against a text
// column compares as the number's text as written. LIKE patterns: 'abc' (equal), 'abc*' (prefix), '*abc*'
// (contains), '*' (any non-null value); % is the same as *; a wildcard anywhere else is an error. LIKE on a
// column that is not a text compares the value's display text. Null cells match only `= Null`; `<> Null`
// matches every other cell.
#include <cstdint>
#include <string_view>
#include <vector>

#include "RecordsetData.h"

namespace recordset_detail {

class Filter {
  public:
    // ERecordsetError naming `label`, the text, the fault and its 1-based position when the text is not
    // a valid filter for these columns.
    static Filter Parse(std::string_view text, const RecordsetData& data, std::string_view label);

    bool IsSingleClause() const { return nodes_.size() == 1 && nodes_[0].kind == Node::Kind::Clause; }
    bool Matches(const RecordsetData& data, std::uint32_t row) const { return Eval(data, root_, row); }
    // Matches for every row of data at once, a clause at a time over its typed column: out[row] is 1
    // for a match, 0 otherwise (deleted rows are not looked at specially).
    void MatchAll(const RecordsetData& data, std::vector<std::uint8_t>& out) const {
        EvalAll(data, root_, out);
    }

    enum class Op : std::uint8_t { Eq, Ne, Lt, Gt, Le, Ge, Like };
    enum class Cmp : std::uint8_t {
        IsNull,
        NotNull,
        Int,       // integer storage against an integral literal
        Number,    // any numeric storage against a double literal
        Text,      // text storage, case-folded
        Like,      // text storage, case-folded pattern
        LikeShown  // other storages, matched against the value's text
    };
    enum class LikeKind : std::uint8_t { Equal, Prefix, Contains, Any };

    struct Clause {
        int col = 0;
        Op op = Op::Eq;
        Cmp cmp = Cmp::IsNull;
        LikeKind like = LikeKind::Equal;
        std::int64_t i = 0;
        double d = 0;
        String text;  // folded to lower-case Latin letters
    };

  private:
    struct Node {
        enum class Kind : std::uint8_t { Clause, And, Or };
        Kind kind = Kind::Clause;
        std::uint32_t first = 0;  // Clause: index in clauses_; And/Or: first index in children_
        std::uint32_t count = 0;
    };
    friend class FilterParser;

    bool Eval(const RecordsetData& data, std::uint32_t node, std::uint32_t row) const;
    void EvalAll(const RecordsetData& data, std::uint32_t node, std::vector<std::uint8_t>& out) const;

    std::vector<Node> nodes_;
    std::vector<std::uint32_t> children_;
    std::vector<Clause> clauses_;
    std::uint32_t root_ = 0;
};

bool MatchClause(const Filter::Clause& c, const RecordsetData& data, std::uint32_t row);

}  // namespace recordset_detail
