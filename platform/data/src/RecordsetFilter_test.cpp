/*
 * Drives the filter language through a live Recordset: a test sets a filter text, then compares
 * the ids left in the view with a hand-written or separately computed list. The shared fixture
 * holds six rows chosen to probe case folding, nulls, dates and number precision; the column and
 * LIKE tests at the end build tables of their own. Column 0 is the integer id in all of these
 * tables, because the helper that collects results reads that column. Collecting moves the cursor
 * to EOF, so checks on the cursor come before it or set the position again.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/Exceptions.h"
#include "data/Recordset.h"

namespace {

using ::testing::HasSubstr;

ColumnInfo Col(const char* name, ColumnType type) {
    ColumnInfo c;
    c.Name = name;
    c.Type = type;
    return c;
}

// Walks with the recordset's own cursor and leaves it at EOF. A caller that wants to look at the
// current row or change a cell afterwards has to move the cursor first.
std::vector<int> Ids(Recordset& rs) {
    std::vector<int> ids;
    for (rs.MoveFirst(); !rs.Eof(); rs.MoveNext()) ids.push_back(static_cast<int>(rs.GetInt(0)));
    return ids;
}

// The ids are 1 to 6 in the order of the rows table, and the expected lists in the tests below are
// these ids. A changed cell here can therefore shift results in several tables at once.
class RecordsetFilter : public ::testing::Test {
  protected:
    void SetUp() override {
        // The cells are filled by index, 0 for Id to 9 for Big, so a column added anywhere but at
        // the end means renumbering the setters. Last Name contains a blank, which is why filters
        // have to write it in brackets.
        rs = Recordset::Create({Col("Id", ColumnType::Integer), Col("Name", ColumnType::WString),
                                Col("Last Name", ColumnType::WString), Col("Code", ColumnType::String),
                                Col("Amount", ColumnType::Currency), Col("Price", ColumnType::Double),
                                Col("When", ColumnType::DateTime), Col("Flag", ColumnType::Boolean),
                                Col("Ratio", ColumnType::Single), Col("Big", ColumnType::BigInt)});
        // nullptr / NAN / -1 for Flag: null
        struct Row {
            // Rows 1, 2 and 5 hold "smith" as the whole text, as a prefix and inside a longer
            // text, in different cases, so equality, 'smith*' and '*smith*' give three different
            // results.
            const char* name;
            const char* last;
            const char* code;
            const char* amount;
            double price;
            const char* when;
            int flag;
            double ratio;
            // 9007199254740993 is 2^53 + 1, which a double cannot hold; it would round to
            // 9007199254740992, the value of row 5. Rows 1 and 5 therefore stay apart only if
            // integers are compared as integers.
            std::int64_t big;
        };
        const Row rows[] = {
            {"Smith", "O'Brien", "001", "10.5", 1.5, "2024-01-15", 1, 0.1, 9007199254740993},
            {"smithers", "O", "1", "0", -2250, "2024-01-15 12:00", 0, 0.2, 1},
            {"Brown", nullptr, "A1", "-5", NAN, "2023-12-31", 1, NAN, -1},
            {nullptr, "O''Brien", "a1", "100", 3, nullptr, -1, 0.1, 2},
            {"JOHN SMITH", "Brien", "10", "10.5", 1e-3, "2024-02-01", 0, 1.5, 9007199254740992},
            {"基金A", "", nullptr, "7", 7, "2024-03-01", 1, 7, 7},
        };
        int id = 0;
        for (const Row& r : rows) {
            rs->AddRow();
            // Incremented before use, so the first row gets id 1.
            rs->SetInt(0, ++id);
            // A cell that is not set stays null, so skipping the setter is what creates the nulls.
            // Row 6 does set its last name to an empty text, and that has to match = '' but not =
            // Null.
            if (r.name) rs->SetText(1, r.name);
            if (r.last) rs->SetText(2, r.last);
            if (r.code) rs->SetText(3, r.code);
            rs->SetText(4, r.amount);
            if (!std::isnan(r.price)) rs->SetDouble(5, r.price);
            if (r.when) rs->SetText(6, r.when);
            if (r.flag >= 0) rs->SetInt(7, r.flag);
            // 0.1 is rounded to single precision when stored and no longer equals the double 0.1,
            // yet the filter Ratio = 0.1 is expected to find rows 1 and 4.
            if (!std::isnan(r.ratio)) rs->SetDouble(8, r.ratio);
            rs->SetInt(9, r.big);
        }
    }

    // An ERecordsetError from SetFilter passes through to the caller, before the cursor walk
    // begins.
    std::vector<int> Filtered(const String& filter) {
        rs->SetFilter(filter);
        return Ids(*rs);
    }

    RecordsetPtr rs;
};

TEST_F(RecordsetFilter, ValidFilters) {
    // Some results show the rule only when traced. Flag = 1 OR Id = 2 AND Id = 5 gives 1, 3, 6
    // because no row has both ids; if OR bound tighter, row 5 with Flag 0 would fail and nothing
    // would be left. Code = 001 finds only the text "001" and Code = 1 only "1", since the number
    // is compared as written. The twenty-digit literal exceeds 64 bits and has to match nothing
    // rather than wrap.
    const std::pair<const char*, std::vector<int>> cases[] = {
        // operators on an integer column
        {"Id = 3", {3}},
        {"Id <> 3", {1, 2, 4, 5, 6}},
        {"Id < 3", {1, 2}},
        {"Id <= 3", {1, 2, 3}},
        {"Id > 4", {5, 6}},
        {"Id >= 4", {4, 5, 6}},
        {"id=3", {3}},
        {"[Id] = 3", {3}},
        {"Id = 1.0", {1}},
        {"Id < 2.5", {1, 2}},
        {"Id = '2'", {2}},
        {"Id > -1e1", {1, 2, 3, 4, 5, 6}},
        {"Id = 99999999999999999999", {}},
        // texts: case of Latin letters ignored, '' is one quote
        {"Name = 'smith'", {1}},
        {"Name = 'SMITH'", {1}},
        {"Name <> 'smith'", {2, 3, 5, 6}},
        {"Name < 'c'", {3}},
        {"Name = '基金a'", {6}},
        {"[Last Name] = 'O''Brien'", {1}},
        {"[last name] = 'O''''Brien'", {4}},
        {"[Last Name] = ''", {6}},
        {"[Last Name] = Null", {3}},
        {"[Last Name] <> NULL", {1, 2, 4, 5, 6}},
        {"Name = null", {4}},
        // a number against a text column compares as written
        {"Code = 001", {1}},
        {"Code = 1", {2}},
        {"Code = 'a1'", {3, 4}},
        {"Code > '1'", {3, 4, 5}},
        // LIKE
        {"Name LIKE 'smith*'", {1, 2}},
        {"Name like 'SMITH%'", {1, 2}},
        {"Name LIKE '*smith*'", {1, 2, 5}},
        {"Name LIKE '%MIT%'", {1, 2, 5}},
        {"Name LIKE '*'", {1, 2, 3, 5, 6}},
        {"Name LIKE '%'", {1, 2, 3, 5, 6}},
        {"Name LIKE '**'", {1, 2, 3, 5, 6}},
        {"Name LIKE 'brown'", {3}},
        {"Name LIKE '基金*'", {6}},
        {"[Last Name] LIKE '*''*'", {1, 4}},
        {"Code LIKE '*1*'", {1, 2, 3, 4, 5}},
        {"Id LIKE '1*'", {1}},
        {"Amount LIKE '10.5*'", {1, 5}},
        // currency, double, single, bigint; a null cell fails every comparison but = Null
        {"Amount = 10.5", {1, 5}},
        {"Amount > '10'", {1, 4, 5}},
        {"Amount < -1", {3}},
        {"Amount = 0", {2}},
        {"Price = -2.25e3", {2}},
        {"Price < 1E-2", {2, 5}},
        {"Price >= +3", {4, 6}},
        {"Price <> 1.5", {2, 4, 5, 6}},
        {"Price = .001", {5}},
        {"Ratio = 0.1", {1, 4}},
        {"Ratio > 1", {5, 6}},
        {"Ratio <> 0.1", {2, 5, 6}},
        {"Big = 9007199254740993", {1}},
        {"Big < 9007199254740993", {2, 3, 4, 5, 6}},
        // dates
        {"When = #2024-01-15#", {1}},
        {"When >= #2024/01/15#", {1, 2, 5, 6}},
        {"When < #2024-01-15 12:00#", {1, 3}},
        {"When > '2024-02-01'", {6}},
        {"When = Null", {4}},
        // booleans
        {"Flag = 1", {1, 3, 6}},
        {"Flag = 'true'", {1, 3, 6}},
        {"Flag = 'False'", {2, 5}},
        {"Flag <> 0", {1, 3, 6}},
        {"Flag = Null", {4}},
        // AND binds tighter than OR; parentheses group
        {"Flag = 1 OR Id = 2 AND Id = 5", {1, 3, 6}},
        {"(Flag = 1 OR Id = 2) AND Id < 3", {1, 2}},
        {"((Id = 1)) or (id = 6)", {1, 6}},
        {"Id = 1 and Name = 'Smith' AND Amount = 10.5", {1}},
        {"Id > 1 AND (Name LIKE 's*' OR Name = Null) AND Price > 0", {4}},
        {" \tId = 1\r\n OR\nId = 2 ", {1, 2}},
        {"Id=1 OR(Id=2)", {1, 2}},
    };
    // A new filter replaces the last one instead of narrowing it: Id <> 3 gives five rows although
    // Id = 3 was set just before. The cases are thus independent of their order.
    for (const auto& [filter, ids] : cases) {
        // Caught inside the loop, so a filter that is refused is reported by name and the
        // remaining cases still run.
        try {
            EXPECT_EQ(Filtered(filter), ids) << filter;
            EXPECT_EQ(rs->Filter(), filter);
            EXPECT_EQ(rs->RecordCount(), static_cast<int>(ids.size())) << filter;
        } catch (const ERecordsetError& e) {
            ADD_FAILURE() << filter << ": " << e.Message();
        }
    }
}

TEST_F(RecordsetFilter, InvalidFiltersNameTheFaultAndItsPosition) {
    // Positions count from 1 and point at the start of the offending token. In "Id = 1 junk" the j
    // is character 8, in "Id == 1" the second = is character 5, and for an unterminated text it is
    // the opening quote that is named.
    const std::pair<const char*, std::vector<const char*>> cases[] = {
        {"Missing = 1", {"unknown field 'Missing'", "position 1"}},
        {"Id = 1 junk", {"unexpected 'junk'", "position 8"}},
        {"Id = 1 Name = 'x'", {"unexpected 'Name'"}},
        {"Id == 1", {"value expected", "position 5"}},
        {"Id = ", {"value expected instead of end of text"}},
        {"Id 1", {"comparison operator expected"}},
        {"= 1", {"field name expected", "position 1"}},
        {"Id = 'abc", {"unterminated text", "position 6"}},
        {"Name = Smith", {"texts go in quotes"}},
        {"Id = 'abc'", {"not a number", "[Id]"}},
        {"Flag = 'maybe'", {"not a number"}},
        {"When = #2024-13-01#", {"invalid date"}},
        {"When = #2024-01-01", {"unterminated #date#"}},
        {"When = 'tomorrow'", {"not a date"}},
        {"Name = #2024-01-01#", {"date cannot be compared"}},
        {"Name LIKE '*mith'", {"wildcard"}},
        {"Name LIKE 'S*th'", {"wildcard"}},
        {"Name LIKE 'S%t*'", {"wildcard"}},
        {"Name LIKE 5", {"quoted pattern"}},
        {"Id < Null", {"Null can only be compared with = or <>"}},
        {"Name LIKE Null", {"Null can only"}},
        {"(Id = 1", {"missing ')'"}},
        {"(Id = 1 Name", {"')' expected"}},
        {"Id = 1)", {"unexpected ')'"}},
        {"()", {"field name expected"}},
        {"Id = 1 AND", {"field name expected instead of end of text"}},
        {"Id = 1 OR OR Id = 2", {"field name expected"}},
        {"AND Id = 1", {"field name expected"}},
        {"[Last Name = 'x'", {"unterminated [field name]"}},
        {"[] = 1", {"empty [field name]"}},
        {"Id = 1.2.3", {"malformed number"}},
        {"Id = 1e", {"malformed number"}},
        {"Id = 12abc", {"malformed number"}},
        {"Id = -", {"malformed number"}},
        {"Id ! 1", {"unexpected character '!'"}},
        {"Id = 1 AND (", {"field name expected"}},
        {"   ", {}},  // blanks only: accepted as no filter, checked below
    };
    // Gives the refused filters a state they could damage: Id >= 2 leaves five rows, and position
    // 2 is then id 3. Text, count and position are compared again after each refusal.
    rs->SetFilter("Id >= 2");
    rs->SetAbsolutePosition(2);
    for (const auto& [filter, fragments] : cases) {
        // The blank filter carries no fragments because it is valid. Running it here would report
        // it as wrongly accepted and would replace the filter the checks below rely on.
        if (fragments.empty()) continue;
        try {
            rs->SetFilter(filter);
            ADD_FAILURE() << filter << " was accepted";
        } catch (const ERecordsetError& e) {
            EXPECT_THAT(e.Message(), HasSubstr(filter)) << "the message quotes the text";
            for (const char* f : fragments) EXPECT_THAT(e.Message(), HasSubstr(f)) << filter;
        }
        // A text must be parsed completely before the view is touched; otherwise a filter that
        // fails halfway would leave a changed row set or cursor behind.
        EXPECT_EQ(rs->Filter(), "Id >= 2") << filter;
        EXPECT_EQ(rs->RecordCount(), 5) << filter;
        EXPECT_EQ(rs->AbsolutePosition(), 2) << "the view and cursor stay as they were: " << filter;
    }
    EXPECT_EQ(Filtered("   "), (std::vector<int>{1, 2, 3, 4, 5, 6}));
}

TEST_F(RecordsetFilter, HostileNestingIsRefusedWithoutCrashingAndLongChainsWork) {
    // Ten thousand levels would exhaust the stack of a parser that recurses without a limit. The
    // refusal has to arrive as an ordinary ERecordsetError.
    String deep;
    for (int i = 0; i < 10000; ++i) deep += '(';
    deep += "Id = 1";
    EXPECT_THROW(rs->SetFilter(deep), ERecordsetError);
    // Balanced nesting of 60 levels has to be accepted, so a depth limit may not be set below
    // that.
    String nested = String(60, '(') + "Id = 1" + String(60, ')');
    EXPECT_EQ(Filtered(nested), std::vector<int>{1});

    // The chain adds two clauses per round, 10,001 in all, but has no parentheses, so length must
    // not count as depth. No row has id 99, so only the leading Id = 6 matches.
    String chain = "Id = 6";
    for (int i = 0; i < 5000; ++i) chain += " OR Id = 99 AND Name = 'x'";
    EXPECT_EQ(Filtered(chain), std::vector<int>{6});
}

TEST_F(RecordsetFilter, MovesToTheFirstRowAndAppliesOnTopOfTheSort) {
    rs->SetSort("Amount DESC, Id");
    // Position 4 is id 6, which passes the new filter as well. The cursor still goes to the first
    // row, unlike after SetSort, which keeps the current row.
    rs->SetAbsolutePosition(4);
    rs->SetFilter("Amount >= 7");
    EXPECT_EQ(rs->AbsolutePosition(), 1);
    EXPECT_EQ(rs->GetInt(0), 4);
    EXPECT_EQ(Ids(*rs), (std::vector<int>{4, 1, 5, 6}));
    // The walk in Ids ended at EOF; this puts the cursor back on a row so that clearing the filter
    // can be seen to move it to the first one.
    rs->SetAbsolutePosition(3);
    rs->SetFilter("");
    EXPECT_EQ(rs->AbsolutePosition(), 1);
    EXPECT_EQ(Ids(*rs), (std::vector<int>{4, 1, 5, 6, 2, 3}));
    rs->SetSort("");
    EXPECT_EQ(Ids(*rs), (std::vector<int>{1, 2, 3, 4, 5, 6}));
}

TEST_F(RecordsetFilter, SeesCurrentValuesAndNeverBringsBackDeletedRows) {
    // Setting the filter also makes its only row current, so Delete hits id 2 without a move.
    rs->SetFilter("Id = 2");
    rs->Delete();
    rs->SetFilter("");
    EXPECT_EQ(Ids(*rs), (std::vector<int>{1, 3, 4, 5, 6}));
    // Ids left the cursor at EOF, where there is no row to write to.
    rs->SetAbsolutePosition(1);
    rs->SetText(1, "Changed");
    // The new filter reads the cells as they are now, so the renamed row matches, with "Changed"
    // folded to lower case.
    rs->SetFilter("Name LIKE 'chan*'");
    EXPECT_EQ(Ids(*rs), std::vector<int>{1});
    // rs shows one row at this point, while the clone starts with all five live rows.
    auto clone = rs->Clone();
    EXPECT_EQ(clone->RecordCount(), 5) << "the filter is not cloned";
}

// More rows than one word of the row bitmaps, some deleted, narrow integer storages against literals
// inside and outside their range, and null cells: every operator gives the rows a plain test of the
// same values gives.
TEST(RecordsetFilterColumns, EveryOperatorOverManyRowsMatchesAPlainTest) {
    auto rs = Recordset::Create({Col("Id", ColumnType::Integer), Col("Small", ColumnType::SmallInt),
                                 Col("Tiny", ColumnType::UnsignedTinyInt), Col("Real", ColumnType::Double)});
    // 150 rows take three 64-bit words, the last one only partly used (64 + 64 + 22).
    const int rows = 150;
    // Runs from -3 to 3, so the literal -3 below is exactly the lowest stored value and tells <
    // from <=.
    auto small = [](int id) { return id % 7 - 3; };
    auto tiny = [](int id) { return id % 5; };
    // Multiples of 0.5 are exact in binary, so equality with the literal 0.5 needs no tolerance.
    auto real = [](int id) { return (id % 4) * 0.5; };
    for (int id = 1; id <= rows; ++id) {
        rs->AddRow();
        rs->SetInt(0, id);
        if (id % 31 != 0) rs->SetInt(1, small(id));  // a few nulls
        rs->SetInt(2, tiny(id));
        if (id % 9 != 0) rs->SetDouble(3, real(id));
    }
    // Ids 64 and 65 are the last row of the first word and the first row of the second; the
    // multiples of 13 scatter further gaps.
    auto deleted = [](int id) { return id % 13 == 0 || id == 64 || id == 65; };
    // Delete leaves the cursor on the deleted row and MoveNext goes on to the next live one, so
    // the loop skips nothing.
    for (rs->MoveFirst(); !rs->Eof(); rs->MoveNext())
        if (deleted(static_cast<int>(rs->GetInt(0)))) rs->Delete();
    const char* ops[] = {"=", "<>", "<", ">", "<=", ">="};
    // All six operators are derived from < taken both ways, independently of the filter code.
    // Nulls must be left out before the call, as it has no notion of them.
    auto holds = [](const String& op, double a, double b) {
        const bool lt = a < b, gt = b < a;
        if (op == "=") return !lt && !gt;
        if (op == "<>") return lt || gt;
        if (op == "<") return lt;
        if (op == ">") return gt;
        if (op == "<=") return !gt;
        return !lt;
    };
    // literal and written must be the same number: the first feeds the plain test, the second goes
    // into the filter text.
    struct Case {
        const char* column;
        double literal;
        const char* written;
    };
    // 40000, -40000, 300 and -1 lie outside their column's type. Cut to 16 bits, 40000 would
    // become -25536, and Small < 40000 would find no row instead of all that are not null.
    const Case cases[] = {{"Small", 1, "1"},           {"Small", -3, "-3"},  {"Small", 40000, "40000"},
                          {"Small", -40000, "-40000"}, {"Tiny", 2, "2"},     {"Tiny", 300, "300"},
                          {"Tiny", -1, "-1"},          {"Real", 0.5, "0.5"}, {"Id", 64, "64"}};
    for (const Case& c : cases) {
        for (const char* op : ops) {
            std::vector<int> expected;
            for (int id = 1; id <= rows; ++id) {
                if (deleted(id)) continue;
                const String col = c.column;
                // A null cell fails <> as well as the other operators, so these rows are in no
                // expected list.
                if ((col == "Small" && id % 31 == 0) || (col == "Real" && id % 9 == 0)) continue;  // null
                const double value = col == "Small"  ? small(id)
                                     : col == "Tiny" ? tiny(id)
                                     : col == "Real" ? real(id)
                                                     : id;
                if (holds(op, value, c.literal)) expected.push_back(id);
            }
            const String filter = String(c.column) + " " + op + " " + c.written;
            rs->SetFilter(filter);
            EXPECT_EQ(Ids(*rs), expected) << filter;
        }
    }
}

TEST(RecordsetFilterLike, AQuotedUserTextMatchesItselfWildcardsAndAll) {
    const char* names[] = {"50%", "5*0", "a[b", "x_y", "50", "O'Brien%", "[*]"};
    auto rs = Recordset::Create({Col("Id", ColumnType::Integer), Col("N", ColumnType::WString)});
    int id = 0;
    for (const char* n : names) {
        rs->AddRow();
        rs->SetInt(0, ++id);
        rs->SetText(1, n);
    }
    // Brackets around one wildcard make it plain. '50[%]' finds only "50%", while '50%' is a
    // prefix pattern and finds "50" too. In '[[][*]]' the parts [[] and [*] stand for [ and *, and
    // the last ] is itself, which gives "[*]".
    const std::pair<const char*, std::vector<int>> cases[] = {
        {"N LIKE '50[%]'", {1}},    {"N LIKE '*[%]*'", {1, 6}}, {"N LIKE '5[*]*'", {2}},
        {"N LIKE '*[[]*'", {3, 7}}, {"N LIKE 'a[b'", {3}},  // a lone [ is itself
        {"N LIKE '*_*'", {4}},                              // _ is no wildcard
        {"N LIKE '50%'", {1, 5}},                           // a last % still is one
        {"N LIKE '[[][*]]'", {7}},
    };
    for (const auto& [filter, ids] : cases) {
        rs->SetFilter(filter);
        EXPECT_EQ(Ids(*rs), ids) << filter;
    }
    // Every text, written by FilterLikeLiteral, finds exactly the rows that equal or hold it.
    for (int i = 0; i < static_cast<int>(std::size(names)); ++i) {
        // The result already has its quotes doubled and goes between quotes as it is; doubling
        // them again would look for two quotes.
        const String lit = FilterLikeLiteral(names[i]);
        rs->SetFilter("N LIKE '" + lit + "'");
        EXPECT_EQ(Ids(*rs), std::vector<int>{i + 1}) << names[i];
        rs->SetFilter("N LIKE '*" + lit + "*'");
        // The expected rows come from a plain substring search: "50" is held by "50%" and "50",
        // ids 1 and 5.
        std::vector<int> holding;
        for (int j = 0; j < static_cast<int>(std::size(names)); ++j)
            if (String(names[j]).find(names[i]) != String::npos) holding.push_back(j + 1);
        EXPECT_EQ(Ids(*rs), holding) << names[i];
    }
    // The quote is doubled, and %, * and [ are each put in brackets; the letters pass unchanged.
    EXPECT_EQ(FilterLikeLiteral("O'B%*["), "O''B[%][*][[]");
}

}  // namespace
