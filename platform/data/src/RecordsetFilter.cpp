/*
 * Turns a filter text into a flat tree of clauses and tests rows of the shared column storage
 * against it. Parsing resolves field names to column indexes and converts each literal to the form
 * its column compares with, so evaluation does no lookups or literal conversions. The tree refers
 * to its parts by index: a clause node points to a clause, an And or Or node to a run of child
 * indexes. A tree can be tested for one row, stopping as soon as the result is known, or for all
 * rows at once, a column pass per clause. Both ways must give the same answer for a row, so a
 * change to null handling or comparison has to be made in both.
 */
#include "RecordsetFilter.h"

#include <bit>
#include <cfloat>
#include <cmath>
#include <limits>
#include <string>
#include <type_traits>

#include "base/DateTime.h"
#include "base/Exceptions.h"
#include "base/Numbers.h"
#include "base/StrUtils.h"
#include "data/Recordset.h"

namespace recordset_detail {

namespace {

// Folds only A to Z, whatever the locale. Bytes from 0x80 up pass unchanged, so multi-byte UTF-8
// sequences stay intact.
char FoldChar(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

String Fold(std::string_view s) {
    String out(s);
    for (char& c : out) c = FoldChar(c);
    return out;
}

// Compares `cell` with an already folded `lit`, Latin letters without case, other bytes unsigned.
int CompareFolded(std::string_view cell, std::string_view lit) {
    const std::size_t n = std::min(cell.size(), lit.size());
    for (std::size_t i = 0; i < n; ++i) {
        // Plain char may be signed; without the cast, bytes from 0x80 up could sort before the
        // ASCII letters.
        const auto a = static_cast<unsigned char>(FoldChar(cell[i]));
        const auto b = static_cast<unsigned char>(lit[i]);
        if (a != b) return a < b ? -1 : 1;
    }
    // When one text is the start of the other, the shorter sorts first: "ab" comes before "abc".
    return cell.size() < lit.size() ? -1 : cell.size() > lit.size() ? 1 : 0;
}

// The size test comes first because substr would silently cut a shorter cell; after it both sides
// have equal length and only the bytes decide. An empty literal matches every cell.
bool StartsFolded(std::string_view cell, std::string_view lit) {
    return cell.size() >= lit.size() && CompareFolded(cell.substr(0, lit.size()), lit) == 0;
}

bool ContainsFolded(std::string_view cell, std::string_view lit) {
    if (lit.empty()) return true;
    if (cell.size() < lit.size()) return false;
    // The literal is already folded, so only the cell's byte needs folding. Checking the first
    // byte here skips the full comparison at most positions that cannot match.
    const char first = lit[0];
    for (std::size_t i = 0; i + lit.size() <= cell.size(); ++i) {
        if (FoldChar(cell[i]) == first && CompareFolded(cell.substr(i, lit.size()), lit) == 0) return true;
    }
    return false;
}

// Turns a three-way result (negative, zero, positive) into the operator's answer. LIKE clauses go
// through MatchLike instead, as Bind gives them their own comparison kind.
bool Apply(Filter::Op op, int c) {
    switch (op) {
        case Filter::Op::Eq:
            return c == 0;
        case Filter::Op::Ne:
            return c != 0;
        case Filter::Op::Lt:
            return c < 0;
        case Filter::Op::Gt:
            return c > 0;
        case Filter::Op::Le:
            return c <= 0;
        case Filter::Op::Ge:
            return c >= 0;
        case Filter::Op::Like:
            return c == 0;
    }
    return false;
}

template <typename T>
int Compare3(T a, T b) {
    return (a < b) ? -1 : (b < a) ? 1 : 0;
}

// The pattern is the bare literal that BindLike left: folded, with wildcards removed and escapes
// resolved. The kind alone says where the wildcards stood.
bool MatchLike(Filter::LikeKind kind, std::string_view cell, std::string_view pattern) {
    switch (kind) {
        case Filter::LikeKind::Equal:
            return CompareFolded(cell, pattern) == 0;
        case Filter::LikeKind::Prefix:
            return StartsFolded(cell, pattern);
        case Filter::LikeKind::Contains:
            return ContainsFolded(cell, pattern);
        case Filter::LikeKind::Any:
            return true;
    }
    return false;
}

}  // namespace

// A null cell satisfies only the IsNull test, so `F <> 5` leaves out rows where F is null. The
// grammar has no NOT, so plain false is enough here and no third "unknown" result has to travel up
// the tree.
bool MatchClause(const Filter::Clause& c, const RecordsetData& data, std::uint32_t row) {
    const ColumnStore& col = data.columns[c.col];
    const bool null = col.IsNull(row);
    if (c.cmp == Filter::Cmp::IsNull) return null;
    if (c.cmp == Filter::Cmp::NotNull) return !null;
    if (null) return false;
    switch (c.cmp) {
        case Filter::Cmp::Int:
            return Apply(c.op, Compare3(col.Int(row), c.i));
        case Filter::Cmp::Number:
            return Apply(c.op, Compare3(col.Number(row), c.d));
        case Filter::Cmp::Text:
            return Apply(c.op, CompareFolded(col.Text(row), c.text));
        case Filter::Cmp::Like:
            return MatchLike(c.like, col.Text(row), c.text);
        case Filter::Cmp::LikeShown:
            // Columns that do not store text are matched by the text form of their value. The
            // temporaries live until the return expression ends, which keeps the view passed to
            // MatchLike valid.
            return MatchLike(c.like, data.CellValue(c.col, row).AsString(), c.text);
        default:
            return false;
    }
}

namespace {

// Apply(op, Compare3(a, b)) written out per operator, so that the column loop vectorises (a NaN is
// neither less nor greater, as Compare3 has it).
template <Filter::Op op, typename L>
bool Holds(L a, L b) {
    // The non-short-circuit & and | are deliberate: both comparisons are free of side effects, and
    // avoiding a branch keeps the loop body simple enough to vectorise.
    if constexpr (op == Filter::Op::Eq) return !(a < b) & !(b < a);
    if constexpr (op == Filter::Op::Ne) return (a < b) | (b < a);
    if constexpr (op == Filter::Op::Lt) return a < b;
    if constexpr (op == Filter::Op::Gt) return b < a;
    if constexpr (op == Filter::Op::Le) return !(b < a);
    if constexpr (op == Filter::Op::Ge) return !(a < b);
    return false;
}

template <Filter::Op op, typename L, typename T>
void CompareColumn(const T* values, std::uint32_t rows, L literal, std::uint8_t* out) {
    // An integral literal outside the storage's range compares as the wider type; inside it, the
    // comparison in the storage's own type vectorises wider.
    if constexpr (std::is_integral_v<T> && std::is_integral_v<L>) {
        // Narrowing an out-of-range literal would change its value: 300 cast to an unsigned byte
        // is 44 and would match cells holding 44. Such literals take the widening loop below.
        if (literal >= std::numeric_limits<T>::min() && literal <= std::numeric_limits<T>::max()) {
            const T lit = static_cast<T>(literal);
            for (std::uint32_t r = 0; r < rows; ++r) out[r] = Holds<op>(values[r], lit);
            return;
        }
    }
    // Also the path for floating columns. A float cell widens to double exactly, and Bind has
    // already rounded the literal to a float value, so equality still works.
    for (std::uint32_t r = 0; r < rows; ++r) out[r] = Holds<op>(static_cast<L>(values[r]), literal);
}

// Chooses the operator once per column rather than once per row. The calls below pass an operator
// value as first template argument, so they resolve to the overload above and not back to this
// one.
template <typename L, typename T>
bool CompareColumn(Filter::Op op, const T* values, std::uint32_t rows, L literal, std::uint8_t* out) {
    switch (op) {
        case Filter::Op::Eq:
            CompareColumn<Filter::Op::Eq>(values, rows, literal, out);
            return true;
        case Filter::Op::Ne:
            CompareColumn<Filter::Op::Ne>(values, rows, literal, out);
            return true;
        case Filter::Op::Lt:
            CompareColumn<Filter::Op::Lt>(values, rows, literal, out);
            return true;
        case Filter::Op::Gt:
            CompareColumn<Filter::Op::Gt>(values, rows, literal, out);
            return true;
        case Filter::Op::Le:
            CompareColumn<Filter::Op::Le>(values, rows, literal, out);
            return true;
        case Filter::Op::Ge:
            CompareColumn<Filter::Op::Ge>(values, rows, literal, out);
            return true;
        default:
            return false;
    }
}

// The typed pass for number comparisons; false when the clause needs the cell by cell test.
bool CompareTyped(const Filter::Clause& c, const ColumnStore& col, std::uint32_t rows, std::uint8_t* out) {
    // Cells are compared without looking at the null bitmap, so the caller must clear null rows
    // afterwards. Integer storages are covered only for integer literals.
    if (c.cmp == Filter::Cmp::Int) {
        switch (col.storage) {
            case Storage::I16:
                return CompareColumn(c.op, col.i16.data(), rows, c.i, out);
            case Storage::U8:
                return CompareColumn(c.op, col.u8.data(), rows, c.i, out);
            case Storage::I32:
                return CompareColumn(c.op, col.i32.data(), rows, c.i, out);
            case Storage::I64:
                return CompareColumn(c.op, col.i64.data(), rows, c.i, out);
            default:
                return false;
        }
    }
    if (c.cmp == Filter::Cmp::Number) {
        if (col.storage == Storage::F64) return CompareColumn(c.op, col.f64.data(), rows, c.d, out);
        if (col.storage == Storage::F32) return CompareColumn(c.op, col.f32.data(), rows, c.d, out);
    }
    // Reached, for example, by `Qty > 2.5` on an integer column or by a currency column, whose raw
    // values have to be scaled first. ColumnStore::Number does that conversion cell by cell.
    return false;
}

}  // namespace

// Leaves one byte per row in out, 0 or 1, overwriting whatever it held. Deleted rows are evaluated
// like the others, as the deleted bitmap is not consulted here.
void Filter::EvalAll(const RecordsetData& data, std::uint32_t node, std::vector<std::uint8_t>& out) const {
    const std::uint32_t rows = data.rowCount;
    out.resize(rows);
    const Node& n = nodes_[node];
    if (n.kind == Node::Kind::Clause) {
        const Clause& c = clauses_[n.first];
        const ColumnStore& col = data.columns[c.col];
        if (!CompareTyped(c, col, rows, out.data())) {
            // MatchClause handles nulls itself, so this path returns without the clearing pass
            // below.
            for (std::uint32_t r = 0; r < rows; ++r) out[r] = MatchClause(c, data, r);
            return;
        }
        // A null cell matches no comparison.
        for (std::size_t w = 0; w < col.nulls.size(); ++w) {
            // Each round clears the lowest set bit, so the cost follows the number of nulls, not
            // rows. In word 1 with bits 1 and 3 set, the rows visited are 65 and 67.
            for (std::uint64_t bits = col.nulls[w]; bits != 0; bits &= bits - 1) {
                const std::size_t r = w * 64 + static_cast<std::size_t>(std::countr_zero(bits));
                // The bitmap comes in whole words and may reach past the last row; without this
                // test a stray bit would write beyond the buffer.
                if (r < rows) out[r] = 0;
            }
        }
        return;
    }
    // The first child writes straight into out and the others into one scratch buffer reused
    // between siblings. This relies on a group having at least one child; Group makes a node only
    // for other than one item, and its callers always pass at least one.
    EvalAll(data, children_[n.first], out);
    std::vector<std::uint8_t> other;
    for (std::uint32_t i = 1; i < n.count; ++i) {
        EvalAll(data, children_[n.first + i], other);
        if (n.kind == Node::Kind::And) {
            // Bitwise combination is correct only because each byte is exactly 0 or 1.
            for (std::uint32_t r = 0; r < rows; ++r) out[r] &= other[r];
        } else {
            for (std::uint32_t r = 0; r < rows; ++r) out[r] |= other[r];
        }
    }
}

// Stops at the first child that settles the result. Recursion depth follows the nesting of the
// tree, which the parser limits through kMaxDepth.
bool Filter::Eval(const RecordsetData& data, std::uint32_t node, std::uint32_t row) const {
    const Node& n = nodes_[node];
    switch (n.kind) {
        case Node::Kind::Clause:
            return MatchClause(clauses_[n.first], data, row);
        case Node::Kind::And:
            for (std::uint32_t i = 0; i < n.count; ++i) {
                if (!Eval(data, children_[n.first + i], row)) return false;
            }
            return true;
        case Node::Kind::Or:
            for (std::uint32_t i = 0; i < n.count; ++i) {
                if (Eval(data, children_[n.first + i], row)) return true;
            }
            return false;
    }
    return false;
}

namespace {

enum class Tok : std::uint8_t { End, LParen, RParen, Name, Op, And, Or, Like, Null, Text, Number, Date };

// The default kind is End, so a freshly reset token already means end of text.
struct Token {
    Tok kind = Tok::End;
    // Counted from 0; Fail adds 1 for the message.
    std::size_t at = 0;  // byte offset in the text
    String value;        // name, text contents, number or date as written
    Filter::Op op = Filter::Op::Eq;
    bool bracketed = false;
};

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}
// Accepting bytes from 0x80 up lets names with non-ASCII UTF-8 letters be written without
// brackets. Digits count as name characters too, but Next tests for numbers first, so a bare name
// cannot start with one.
bool IsNameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || IsDigit(c) || c == '_' || c == '$' ||
           static_cast<unsigned char>(c) >= 0x80;
}

// Bounds the recursion of the parser and, through the tree it builds, of both evaluators. 64
// nested parentheses are accepted; the 65th is refused.
constexpr int kMaxDepth = 64;

}  // namespace

// A recursive descent parser with one token of lookahead: tok_ is the token not yet consumed, and
// each Parse method returns with tok_ just past what it took. OR binds more loosely than AND. It
// keeps views of the text and label and a reference to the data, so these must outlive it, and it
// serves for a single Run.
class FilterParser {
  public:
    FilterParser(std::string_view text, const RecordsetData& data, std::string_view label)
        : text_(text), data_(data), label_(label) {}

    Filter Run() {
        Next();
        // A blank text is an error, not a filter that accepts everything.
        if (tok_.kind == Tok::End) Fail("the text is empty", tok_.at);
        out_.root_ = ParseOr(0);
        // ParseOr stops at the first token it cannot use. Without this test a text such as `A = 1
        // )` would be accepted with its tail ignored.
        if (tok_.kind != Tok::End) Fail("unexpected " + Describe(tok_), tok_.at);
        return std::move(out_);
    }

  private:
    // Never returns, which the callers rely on: they go on using the token or value as valid right
    // after their check. Positions are byte positions, so non-ASCII text before the error counts
    // more than one per character.
    [[noreturn]] void Fail(const String& what, std::size_t at) const {
        throw ERecordsetError(String(label_) + " \"" + String(text_) + "\": " + what + " at position " +
                              std::to_string(at + 1));
    }

    String Describe(const Token& t) const {
        switch (t.kind) {
            case Tok::End:
                return "end of text";
            case Tok::LParen:
                return "'('";
            case Tok::RParen:
                return "')'";
            case Tok::Text:
                return "text '" + t.value + "'";
            case Tok::Date:
                return "date #" + t.value + "#";
            case Tok::Name:
                return t.bracketed ? "[" + t.value + "]" : "'" + t.value + "'";
            default:
                return "'" + t.value + "'";
        }
    }

    void Next() {
        const std::size_t n = text_.size();
        while (pos_ < n && IsBlank(text_[pos_])) ++pos_;
        // Resetting the whole token keeps an old operator or bracket flag from leaking into the
        // next one. At the end of the text it stays End, so further calls are harmless.
        tok_ = Token{};
        tok_.at = pos_;
        if (pos_ == n) return;
        const char c = text_[pos_];
        const std::size_t start = pos_;
        if (c == '(' || c == ')') {
            tok_.kind = c == '(' ? Tok::LParen : Tok::RParen;
            tok_.value = String(1, c);
            ++pos_;
        } else if (c == '=' || c == '<' || c == '>') {
            tok_.kind = Tok::Op;
            ++pos_;
            // The zero byte stands in for a missing next character, so `<` or `>` at the very end
            // still lexes as a one-character operator.
            const char d = pos_ < n ? text_[pos_] : '\0';
            if (c == '=') {
                // An equals sign is always a token of its own, so `==` yields two operators and
                // ParseClause refuses the second where it expects a value.
                tok_.op = Filter::Op::Eq;
            } else if (c == '<' && d == '>') {
                tok_.op = Filter::Op::Ne;
                ++pos_;
            } else if (d == '=') {
                tok_.op = c == '<' ? Filter::Op::Le : Filter::Op::Ge;
                ++pos_;
            } else {
                tok_.op = c == '<' ? Filter::Op::Lt : Filter::Op::Gt;
            }
            tok_.value = String(text_.substr(start, pos_ - start));
        } else if (c == '\'') {
            tok_.kind = Tok::Text;
            ++pos_;
            for (;;) {
                if (pos_ == n) Fail("unterminated text", start);
                if (text_[pos_] == '\'') {
                    // A doubled quote stands for one quote: 'it''s' gives it's, and '' alone gives
                    // an empty text.
                    if (pos_ + 1 < n && text_[pos_ + 1] == '\'') {
                        tok_.value += '\'';
                        pos_ += 2;
                        continue;
                    }
                    ++pos_;
                    break;
                }
                tok_.value += text_[pos_++];
            }
        } else if (c == '#') {
            const std::size_t close = text_.find('#', pos_ + 1);
            if (close == std::string_view::npos) Fail("unterminated #date#", start);
            tok_.kind = Tok::Date;
            // Only the delimiters are checked here; whether the content is a date is decided in
            // Bind.
            tok_.value = String(text_.substr(pos_ + 1, close - pos_ - 1));
            pos_ = close + 1;
        } else if (c == '[') {
            const std::size_t close = text_.find(']', pos_ + 1);
            if (close == std::string_view::npos) Fail("unterminated [field name]", start);
            tok_.kind = Tok::Name;
            // A bracketed name skips the keyword test below, so [Like] or [Order Date] can name a
            // field while a bare Like is the operator.
            tok_.bracketed = true;
            tok_.value = String(text_.substr(pos_ + 1, close - pos_ - 1));
            if (tok_.value.empty()) Fail("empty [field name]", start);
            pos_ = close + 1;
        } else if (IsDigit(c) || c == '.' || c == '+' || c == '-') {
            LexNumber();
        } else if (IsNameChar(c)) {
            while (pos_ < n && IsNameChar(text_[pos_])) ++pos_;
            tok_.value = String(text_.substr(start, pos_ - start));
            // Keywords are recognised in any letter case, but the value keeps its spelling for the
            // field lookup and for messages.
            const String word = Fold(tok_.value);
            tok_.kind = word == "and"    ? Tok::And
                        : word == "or"   ? Tok::Or
                        : word == "like" ? Tok::Like
                        : word == "null" ? Tok::Null
                                         : Tok::Name;
            // Lets ParseClause take the operator from tok_.op for LIKE just as for the symbols.
            if (tok_.kind == Tok::Like) tok_.op = Filter::Op::Like;
        } else {
            Fail("unexpected character '" + String(1, c) + "'", start);
        }
    }

    // Checks only the shape and keeps the characters as written; Bind converts them. `5.`, `.5`
    // and `-1e+3` pass, while `.`, `1e` and `1.2.3` are malformed. A sign belongs to the number,
    // as the grammar has no arithmetic.
    void LexNumber() {
        const std::size_t n = text_.size();
        const std::size_t start = pos_;
        if (text_[pos_] == '+' || text_[pos_] == '-') ++pos_;
        bool digits = false;
        while (pos_ < n && IsDigit(text_[pos_])) ++pos_, digits = true;
        if (pos_ < n && text_[pos_] == '.') {
            ++pos_;
            while (pos_ < n && IsDigit(text_[pos_])) ++pos_, digits = true;
        }
        if (!digits) Fail("malformed number", start);
        if (pos_ < n && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
            ++pos_;
            if (pos_ < n && (text_[pos_] == '+' || text_[pos_] == '-')) ++pos_;
            if (pos_ == n || !IsDigit(text_[pos_])) Fail("malformed number", start);
            while (pos_ < n && IsDigit(text_[pos_])) ++pos_;
        }
        // Without this test `12abc` would split into a number and a name, and the error would
        // point at the wrong place.
        if (pos_ < n && (IsNameChar(text_[pos_]) || text_[pos_] == '.')) Fail("malformed number", start);
        tok_.kind = Tok::Number;
        tok_.value = String(text_.substr(start, pos_ - start));
    }

    // Hands out an index rather than a reference because later additions may reallocate the
    // vector.
    std::uint32_t AddNode(Filter::Node node) {
        out_.nodes_.push_back(node);
        return static_cast<std::uint32_t>(out_.nodes_.size() - 1);
    }

    // A single item is returned as it is, so And and Or nodes have at least two children. Items
    // are appended only after all are parsed, since nested groups use the same array and would
    // otherwise break up the run. For `A=1 AND (B=2 OR C=3)` the clauses are nodes 0, 1 and 2, the
    // Or is node 3 and the And node 4; children_ becomes 1, 2, 0, 3, with the And's run starting
    // at 2.
    std::uint32_t Group(Filter::Node::Kind kind, const std::vector<std::uint32_t>& items) {
        if (items.size() == 1) return items[0];
        Filter::Node node;
        node.kind = kind;
        node.first = static_cast<std::uint32_t>(out_.children_.size());
        node.count = static_cast<std::uint32_t>(items.size());
        out_.children_.insert(out_.children_.end(), items.begin(), items.end());
        return AddNode(node);
    }

    // A chain of ORs becomes one flat node, so a long filter widens the tree and only parentheses
    // deepen it. `A OR B AND C` groups as A OR (B AND C), because each item is a whole AND chain.
    std::uint32_t ParseOr(int depth) {
        std::vector<std::uint32_t> items{ParseAnd(depth)};
        while (tok_.kind == Tok::Or) {
            Next();
            items.push_back(ParseAnd(depth));
        }
        return Group(Filter::Node::Kind::Or, items);
    }

    std::uint32_t ParseAnd(int depth) {
        std::vector<std::uint32_t> items{ParseFactor(depth)};
        while (tok_.kind == Tok::And) {
            Next();
            items.push_back(ParseFactor(depth));
        }
        return Group(Filter::Node::Kind::And, items);
    }

    std::uint32_t ParseFactor(int depth) {
        if (tok_.kind == Tok::LParen) {
            if (depth >= kMaxDepth) Fail("parentheses nested too deeply", tok_.at);
            // Kept so that a missing ')' can be reported with the place of its opening partner.
            const std::size_t open = tok_.at;
            Next();
            const std::uint32_t inner = ParseOr(depth + 1);
            if (tok_.kind != Tok::RParen) {
                Fail(tok_.kind == Tok::End ? "missing ')' for the '(' at position " + std::to_string(open + 1)
                                           : "')' expected instead of " + Describe(tok_),
                     tok_.at);
            }
            Next();
            return inner;
        }
        return ParseClause();
    }

    std::uint32_t ParseClause() {
        if (tok_.kind != Tok::Name) Fail("field name expected instead of " + Describe(tok_), tok_.at);
        // Copied, because Next overwrites tok_ while the messages below still need the field.
        const Token field = tok_;
        const int col = data_.FindColumn(field.value);
        if (col < 0) Fail("unknown field " + Describe(field), field.at);
        Next();
        if (tok_.kind != Tok::Op && tok_.kind != Tok::Like) {
            Fail("comparison operator expected after " + Describe(field) + " instead of " + Describe(tok_),
                 tok_.at);
        }
        const Filter::Op op = tok_.op;
        Next();
        const Token value = tok_;
        if (value.kind != Tok::Text && value.kind != Tok::Number && value.kind != Tok::Date &&
            value.kind != Tok::Null) {
            Fail(value.kind == Tok::Name
                     ? "value expected instead of " + Describe(value) + " (texts go in quotes)"
                     : "value expected instead of " + Describe(value),
                 value.at);
        }
        // Bound before the next token is read, so a literal that does not fit its field is
        // reported ahead of any lexing error after it.
        Filter::Clause clause = Bind(col, op, value);
        Next();
        out_.clauses_.push_back(std::move(clause));
        Filter::Node node;
        node.kind = Filter::Node::Kind::Clause;
        node.first = static_cast<std::uint32_t>(out_.clauses_.size() - 1);
        return AddNode(node);
    }

    // Converts the literal to what the column compares against.
    Filter::Clause Bind(int col, Filter::Op op, const Token& value) {
        const ColumnStore& c = data_.columns[col];
        Filter::Clause out;
        out.col = col;
        out.op = op;
        const String field = "[" + c.info.Name + "]";
        if (value.kind == Tok::Null) {
            if (op != Filter::Op::Eq && op != Filter::Op::Ne)
                Fail("Null can only be compared with = or <>", value.at);
            // Null tests need no literal and work the same on every column type, so they are
            // settled before any conversion.
            out.cmp = op == Filter::Op::Eq ? Filter::Cmp::IsNull : Filter::Cmp::NotNull;
            return out;
        }
        if (op == Filter::Op::Like) {
            if (value.kind != Tok::Text) Fail("LIKE needs a quoted pattern", value.at);
            BindLike(out, value);
            out.cmp = c.storage == Storage::Text ? Filter::Cmp::Like : Filter::Cmp::LikeShown;
            return out;
        }
        if (c.storage == Storage::Text) {
            if (value.kind == Tok::Date)
                Fail("a date cannot be compared with the text field " + field, value.at);
            out.cmp = Filter::Cmp::Text;
            // A number against a text column is compared as written: `Code = 007` finds "007" but
            // not "7", and "9" sorts after "10".
            out.text = Fold(value.value);
            return out;
        }
        double d = 0;
        std::int64_t i = 0;
        bool integral = false;
        if (value.kind == Tok::Date) {
            TDateTime date;
            if (!TryStrToDateTime(value.value, date)) Fail("invalid date " + Describe(value), value.at);
            d = date.Value;
        } else if (value.kind == Tok::Text && c.info.Type == ColumnType::DateTime) {
            TDateTime date;
            if (!TryStrToDateTime(value.value, date)) {
                Fail(Describe(value) + " is not a date for the field " + field, value.at);
            }
            d = date.Value;
        } else if (value.kind == Tok::Text && c.info.Type == ColumnType::Boolean &&
                   (Fold(Trim(value.value)) == "true" || Fold(Trim(value.value)) == "false")) {
            // Only the words true and false are handled here; another text, such as '1', goes
            // through the numeric branch.
            i = Fold(Trim(value.value)) == "true" ? 1 : 0;
            d = static_cast<double>(i);
            integral = true;
        } else {
            if (!TryStrToFloat(value.value, d) || std::isnan(d)) {
                Fail(Describe(value) + " is not a number for the field " + field, value.at);
            }
            // Keeps the exact integer beside the double, which cannot tell neighbours apart beyond
            // 2^53: 9007199254740993 would become 9007199254740992. A literal like 2.5 leaves
            // integral false, and i is then not used.
            integral = TryStrToInt64(value.value, i);
        }
        // Currency is left out although it is stored as integers: its cells hold the scaled raw
        // value, so a literal 5 must be compared with the converted amount instead.
        const bool intStorage = c.storage == Storage::I16 || c.storage == Storage::U8 ||
                                c.storage == Storage::I32 || (c.storage == Storage::I64 && !c.IsCurrency());
        if (intStorage && integral) {
            // Boolean cells are 0 or 1, so any nonzero literal is brought to 1; `Active = -1` then
            // finds the true rows.
            if (c.info.Type == ColumnType::Boolean) i = i != 0;
            out.cmp = Filter::Cmp::Int;
            out.i = i;
            return out;
        }
        if (c.info.Type == ColumnType::Boolean) d = d != 0 ? 1 : 0;
        // A Single cell holds the float nearest to what was stored; the literal is rounded the same way so
        // that `F = 0.1` finds the 0.1 that was put there.
        if (c.storage == Storage::F32 && std::fabs(d) <= FLT_MAX) d = static_cast<float>(d);
        // A literal beyond FLT_MAX stays a double, as converting it to float would be undefined;
        // it still orders correctly against finite cells.
        out.cmp = Filter::Cmp::Number;
        out.d = d;
        return out;
    }

    // A pattern is an optional leading and trailing wildcard (* or %) around a literal, in which [*], [%]
    // and [[] stand for the character itself; any other wildcard is an error.
    void BindLike(Filter::Clause& out, const Token& value) {
        const String& p = value.value;
        const auto wild = [](char ch) { return ch == '*' || ch == '%'; };
        // A lone wildcard needs its own case: its one character would count as leading, leave
        // nothing to be trailing, and be refused below.
        if (p.size() == 1 && wild(p[0])) {
            out.like = Filter::LikeKind::Any;
            return;
        }
        const bool lead = !p.empty() && wild(p.front());
        std::size_t i = lead ? 1 : 0, end = p.size();
        // An escape ends with ']', so a last wildcard is never part of one.
        const bool trail = end > i && wild(p[end - 1]);
        if (trail) --end;
        if (lead && !trail) Fail("LIKE allows a wildcard only at the end or at both ends", value.at);
        String literal;
        literal.reserve(end - i);
        while (i < end) {
            const char ch = p[i];
            // The escape must end before the trimmed end. 'a[*]b*' becomes the prefix a*b, while a
            // '[' that opens no such triple is an ordinary character.
            if (ch == '[' && i + 2 < end && p[i + 2] == ']' && (wild(p[i + 1]) || p[i + 1] == '[')) {
                literal += p[i + 1];
                i += 3;
                continue;
            }
            if (wild(ch)) Fail("LIKE allows a wildcard only at the end or at both ends", value.at);
            literal += ch;
            ++i;
        }
        // A leading wildcard without a trailing one was refused above, so lead alone means both
        // ends are open. '**' ends here with an empty literal, which matches every non-null cell.
        out.like = lead    ? Filter::LikeKind::Contains
                   : trail ? Filter::LikeKind::Prefix
                           : Filter::LikeKind::Equal;
        // Folded once here because the matching functions fold only the cell.
        out.text = Fold(literal);
    }

    std::string_view text_;
    const RecordsetData& data_;
    std::string_view label_;
    // The first byte after tok_.
    std::size_t pos_ = 0;
    Token tok_;
    Filter out_;
};

// Throws ERecordsetError on any syntax or type error, with label at the start of the message.
// Clauses hold column indexes and literals converted for those columns, so the result fits only
// data with the same column layout.
Filter Filter::Parse(std::string_view text, const RecordsetData& data, std::string_view label) {
    return FilterParser(text, data, label).Run();
}

}  // namespace recordset_detail

// Escapes a text for use inside the quotes of a LIKE pattern; the caller adds the quotes and any
// wildcards. `50%` becomes `50[%]`, which BindLike turns back into a plain percent sign, and a
// quote is doubled for the lexer. A ']' needs no escape, since it has a meaning only after '['.
// With `=` the brackets would remain part of the text, so the result suits LIKE only.
String FilterLikeLiteral(std::string_view text) {
    String out;
    // Leaves room for a few escapes; longer results simply grow the string.
    out.reserve(text.size() + 8);
    for (const char ch : text) {
        if (ch == '*' || ch == '%' || ch == '[') {
            out += '[';
            out += ch;
            out += ']';
        } else if (ch == '\'') {
            out += "''";
        } else {
            out += ch;
        }
    }
    return out;
}
