#include "tdformula/kxTDParamText.h"

#include <gtest/gtest.h>

namespace {

TEST(FixedList, EntriesAreKeyCommaLabelSeparatedBySemicolons) {
    struct Case {
        const char* content;
        std::vector<String> keys, labels;
    };
    const Case cases[] = {
        {"1,是;0,否", {"1", "0"}, {"是", "否"}},
        {"甲;乙", {"甲", "乙"}, {"甲", "乙"}},
        {"1,是;", {"1"}, {"是"}},
        {" ,空白;x,y", {"空白", "x"}, {"空白", "y"}},  // a blank key: the label is the key
        {"a,b,c;d", {"a", "d"}, {"b,c", "d"}},         // only the first comma separates
        {"k,", {"k"}, {""}},
        {"", {}, {}},
        // The comma is looked for before the semicolon: a first entry without a key takes the next
        // entry's key with it.
        {"是;1,否", {"是;1"}, {"否"}},
    };
    for (const Case& c : cases) {
        TStringList keys, labels;
        keys.Add("stale");
        ParseFixedList(c.content, keys, labels);
        EXPECT_EQ(keys.Items(), c.keys) << c.content;
        EXPECT_EQ(labels.Items(), c.labels) << c.content;
    }
}

TEST(ParamSubstitution, EachKindReplacesEveryOccurrenceWithoutRegardToCase) {
    struct Case {
        int kind, format;
        const char* code;
        const char* formula;
        const char* form;
        const char* plainForm;
        const char *text, *storedCode, *storedValue;
    };
    const Case cases[] = {
        // An account set with a colon code becomes a named value of the formula language.
        {kParamAccountSet, 1, ":l_ztbh", "f(:l_ztbh) + g(:L_ZTBH)", "1001,1002", "1001,1002",
         "f(@l_ztbh) + g(@l_ztbh)", "l_ztbh", "1001,1002"},
        {kParamAccountSet, 1, "ZTBH", "in (ztbh, Ztbh)", "1001", "1001", "in (1001, 1001)", "ZTBH", "1001"},
        // Quoted forms lose their outer quotes: the formula's quotes around the code enclose the value.
        {kParamFixedList, 0, ":c", "x = ':c' or y = ':C'", "'A'", "'A'", "x = 'A' or y = 'A'", ":c", "A"},
        {kParamCodeList, 0, ":c", "in (':c')", "'A','B'", "'A','B'", "in ('A','B')", ":c", "A','B"},
        {kParamText, 0, ":t", "n = ':t'", "'it''s'", "'it's'", "n = 'it''s'", ":t", "it's"},
        {kParamFixedList, 1, ":c", "x = :c", "A", "A", "x = A", ":c", "A"},
        // Dates: the expression of its eight digits stored as the digits, or the day number as it is.
        {kParamDate, 0, ":d", "d = :d", "to_date('20250102','yyyymmdd')", "to_date('20250102','yyyymmdd')",
         "d = to_date('20250102','yyyymmdd')", ":d", "20250102"},
        {kParamDate, 1, ":d", "d = :d", "45659", "45659", "d = 45659", ":d", "45659"},
        {kParamNumber, 1, ":n", ":n * :n", "12.5", "12.5", "12.5 * 12.5", ":n", "12.5"},
        {kParamText, 0, ":t", "no code here", "''", "''", "no code here", ":t", ""},
    };
    for (const Case& c : cases) {
        TParamDef def;
        def.Kind = c.kind;
        def.Format = c.format;
        def.Code = c.code;
        TParamStore s = SubstituteParam(c.formula, def, c.form, c.plainForm);
        EXPECT_EQ(s.Formula, c.text) << c.formula;
        EXPECT_EQ(s.Code, c.storedCode) << c.formula;
        EXPECT_EQ(s.Value, c.storedValue) << c.formula;
    }
}

TEST(ParamSubstitution, UnsetSourcesOfADependentList) {
    for (const char* form : {"", "''", "to_date('','yyyymmdd')"}) EXPECT_TRUE(IsUnsetParamText(form)) << form;
    for (const char* form : {"0", "' '", "1001", "to_date('20250101','yyyymmdd')"})
        EXPECT_FALSE(IsUnsetParamText(form)) << form;
}

}  // namespace
