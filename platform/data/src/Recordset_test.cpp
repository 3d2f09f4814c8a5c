/*
 * Pins down how a Recordset behaves: typed cells that convert on writing, a cursor that may stand
 * before the first row, after the last or on a deleted row, and clones that share the rows but
 * have their own cursor, filter and sort. Tests typically change rows through one recordset and
 * look at the effect there and in its clones, recognising rows mostly by the id in column 0.
 * Bookmarks carry a row from one view to another; they count from 1 in the order rows were added,
 * while positions count the live rows of one view. Refused calls are often followed by a check
 * that cells, cursor or view stayed as they were.
 */
#include "data/Recordset.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "base/Exceptions.h"

namespace {

using ::testing::HasSubstr;

ColumnInfo Col(const char* name, ColumnType type) {
    ColumnInfo c;
    c.Name = name;
    c.Type = type;
    return c;
}

// Ids 1..n in column 0, and "r<id>" in column 1.
RecordsetPtr Numbered(int n) {
    auto rs = Recordset::Create({Col("Id", ColumnType::Integer), Col("Name", ColumnType::WString)});
    for (int i = 1; i <= n; ++i) {
        rs->AddRow();
        rs->SetInt(0, i);
        rs->SetText(1, "r" + std::to_string(i));
    }
    // AddRow leaves the cursor on the newest row, so it is rewound here and tests start on id 1.
    // With n = 0 the move is accepted and the cursor stays at both ends.
    rs->MoveFirst();
    return rs;
}

// The ids of the view from the first row to the end; leaves the cursor at EOF.
std::vector<int> Ids(Recordset& rs) {
    std::vector<int> ids;
    rs.MoveFirst();
    for (; !rs.Eof(); rs.MoveNext()) ids.push_back(static_cast<int>(rs.GetInt(0)));
    return ids;
}

TEST(RecordsetColumns, NamesAreUniqueWithoutCaseAndFoundWithoutCase) {
    // Lookup ignores case, so two names that differ only in case could not be told apart; the
    // table is refused when it is created.
    EXPECT_THROW(Recordset::Create({Col("Code", ColumnType::Integer), Col("CODE", ColumnType::WString)}),
                 ERecordsetError);
    EXPECT_THROW(Recordset::Create({Col("", ColumnType::Integer)}), ERecordsetError);
    auto rs = Recordset::Create({Col("vc_Code", ColumnType::WString), Col("en_Value", ColumnType::Double)});
    EXPECT_EQ(rs->ColumnCount(), 2);
    EXPECT_EQ(rs->FindColumn("VC_CODE"), 0);
    EXPECT_EQ(rs->FindColumn("en_value"), 1);
    // The two lookups differ on a missing name: FindColumn answers -1, ColumnIndex throws and
    // names the column.
    EXPECT_EQ(rs->FindColumn("missing"), -1);
    try {
        rs->ColumnIndex("missing");
        FAIL() << "expected ERecordsetError";
    } catch (const ERecordsetError& e) {
        EXPECT_THAT(e.Message(), HasSubstr("missing"));
    }
    EXPECT_THROW(rs->Column(2), ERecordsetError);
    EXPECT_THROW(rs->Column(-1), ERecordsetError);
}

// One column for each kind of value, and one current row whose cells are all null. The tests
// address the columns by index, 0 for SmallInt to 13 for Bin, so their order is part of the
// fixture.
class RecordsetTypes : public ::testing::Test {
  protected:
    void SetUp() override {
        rs = Recordset::Create({Col("SmallInt", ColumnType::SmallInt), Col("Integer", ColumnType::Integer),
                                Col("BigInt", ColumnType::BigInt), Col("Tiny", ColumnType::UnsignedTinyInt),
                                Col("Flag", ColumnType::Boolean), Col("Single", ColumnType::Single),
                                Col("Double", ColumnType::Double), Col("Money", ColumnType::Currency),
                                Col("Numeric", ColumnType::Numeric), Col("When", ColumnType::DateTime),
                                Col("Str", ColumnType::String), Col("WStr", ColumnType::WString),
                                Col("Guid", ColumnType::Guid), Col("Bin", ColumnType::Binary)});
        rs->AddRow();
    }
    RecordsetPtr rs;
};

TEST_F(RecordsetTypes, ValuesAreTypedVariants) {
    // The first integer columns get limits of their range: -32768 is the lowest SmallInt and
    // 2147483647 the highest Integer. 2^60 shows that BigInt keeps more than 32 bits, and 255 is
    // the top of the unsigned byte.
    rs->SetInt(0, -32768);
    rs->SetInt(1, 2147483647);
    rs->SetInt(2, std::int64_t{1} << 60);
    rs->SetInt(3, 255);
    rs->SetInt(4, 1);
    rs->SetDouble(5, 0.1);
    rs->SetDouble(6, 1e300);
    // Currency holds ten-thousandths, so the raw -123456789 is the amount -12345.6789 that
    // GetDouble gives further down.
    rs->SetCurrency(7, Currency{-123456789});
    rs->SetDouble(8, 12.125);
    rs->SetDate(9, EncodeDateTime(2024, 2, 29, 13, 45, 0));
    rs->SetText(10, "abc");
    rs->SetText(11, "基金");
    rs->SetText(12, "{3F2504E0-4F89-11D3-9A0C-0305E82C3301}");
    // The length is passed explicitly because the first byte is zero, where a plain C string would
    // end.
    rs->SetText(13, std::string_view("\x00\xff", 2));

    struct Case {
        int col;
        std::uint16_t type;
        Variant expected;
    };
    // The unsigned byte is expected back as varSmallint. The binary column is not in the table;
    // its bytes are compared through GetText after the loop.
    const Case cases[] = {
        {0, varSmallint, Variant(std::int16_t(-32768))},
        {1, varInteger, Variant(2147483647)},
        {2, varInt64, Variant(static_cast<long long>(std::int64_t{1} << 60))},
        {3, varSmallint, Variant(std::int16_t(255))},
        {4, varBoolean, Variant(true)},
        {5, varSingle, Variant(0.1f)},
        {6, varDouble, Variant(1e300)},
        {7, varCurrency, Variant(Currency{-123456789})},
        {8, varDouble, Variant(12.125)},
        {9, varDate, Variant(EncodeDateTime(2024, 2, 29, 13, 45, 0))},
        {10, varOleStr, Variant::TextOf("abc", varOleStr)},
        {11, varOleStr, Variant::TextOf("基金", varOleStr)},
        {12, varOleStr, Variant::TextOf("{3F2504E0-4F89-11D3-9A0C-0305E82C3301}", varOleStr)},
    };
    for (const Case& c : cases) {
        const Variant v = rs->Value(c.col);
        // The variant's type is compared apart from its value, so the right number in the wrong
        // type still fails.
        EXPECT_EQ(VarType(v), c.type) << rs->Column(c.col).Name;
        EXPECT_TRUE(v == c.expected) << rs->Column(c.col).Name << ": " << VarToStr(v);
    }
    EXPECT_EQ(rs->GetText(13), std::string_view("\x00\xff", 2));
    EXPECT_EQ(rs->GetInt(2), std::int64_t{1} << 60);
    EXPECT_DOUBLE_EQ(rs->GetDouble(7), -12345.6789);
    EXPECT_EQ(rs->GetDate(9), EncodeDateTime(2024, 2, 29, 13, 45, 0));
    // A cell can also be read by column name, again without regard to case: "wstr" finds WStr.
    EXPECT_TRUE(rs->Value("wstr") == Variant::TextOf("基金", varOleStr));
}

TEST_F(RecordsetTypes, NewRowIsNullAndGettersGiveDefaults) {
    for (int c = 0; c < rs->ColumnCount(); ++c) {
        EXPECT_TRUE(rs->IsNull(c));
        EXPECT_TRUE(rs->Value(c).IsNull());
    }
    // A null reads as 0 or as an empty text, so code that must tell a null from a zero has to ask
    // IsNull.
    EXPECT_EQ(rs->GetInt(1), 0);
    EXPECT_EQ(rs->GetText(11), "");
    rs->SetText(11, "");
    EXPECT_FALSE(rs->IsNull(11)) << "an empty text is not null";
    rs->SetNull(11);
    EXPECT_TRUE(rs->IsNull(11));
}

TEST_F(RecordsetTypes, GettersRefuseOtherKinds) {
    // A getter does not convert between kinds: a Double column is not truncated to an integer, nor
    // is its number taken for a date.
    EXPECT_THROW(rs->GetInt(6), ERecordsetError);
    EXPECT_THROW(rs->GetInt(11), ERecordsetError);
    EXPECT_THROW(rs->GetText(1), ERecordsetError);
    EXPECT_THROW(rs->GetDouble(11), ERecordsetError);
    EXPECT_THROW(rs->GetDate(6), ERecordsetError);
    // There are 14 columns, so 14 is the first index past the end.
    EXPECT_THROW(rs->Value(14), ERecordsetError);
    EXPECT_THROW(rs->SetInt(-1, 0), ERecordsetError);
}

TEST_F(RecordsetTypes, OutOfRangeAndMalformedValuesAreRefusedAndLeaveTheCell) {
    struct Case {
        const char* what;
        // Each function makes one refused write on the row it is given, through whichever setter
        // the case is about.
        std::function<void(Recordset&)> set;
    };
    // The numeric cases sit just outside a limit or cannot be represented: 2^31 is one above the
    // highest Integer, Currency{15000} is 1.5 and has a fraction, and 2^62 no longer fits 64 bits
    // once scaled by 10,000.
    const Case cases[] = {
        {"SmallInt 32768", [](Recordset& r) { r.SetInt(0, 32768); }},
        {"Tiny -1", [](Recordset& r) { r.SetInt(3, -1); }},
        {"Tiny 256", [](Recordset& r) { r.SetInt(3, 256); }},
        {"Integer 2^31", [](Recordset& r) { r.SetInt(1, std::int64_t{1} << 31); }},
        {"Integer 2.5", [](Recordset& r) { r.SetDouble(1, 2.5); }},
        {"BigInt 1e19", [](Recordset& r) { r.SetDouble(2, 1e19); }},
        {"Integer inf", [](Recordset& r) { r.SetDouble(1, INFINITY); }},
        {"Double NaN", [](Recordset& r) { r.SetDouble(6, NAN); }},
        {"Single 1e300", [](Recordset& r) { r.SetDouble(5, 1e300); }},
        {"Money huge", [](Recordset& r) { r.SetInt(7, std::int64_t{1} << 62); }},
        {"Integer '12x'", [](Recordset& r) { r.SetText(1, "12x"); }},
        {"Integer ''", [](Recordset& r) { r.SetText(1, ""); }},
        {"Money '1.2.3'", [](Recordset& r) { r.SetText(7, "1.2.3"); }},
        {"When 'yesterday'", [](Recordset& r) { r.SetText(9, "yesterday"); }},
        {"Flag 'maybe'", [](Recordset& r) { r.SetText(4, "maybe"); }},
        {"WStr bad UTF-8", [](Recordset& r) { r.SetText(11, "\xc3\x28"); }},
        {"Integer 'abc' variant", [](Recordset& r) { r.SetValue(1, Variant("abc")); }},
        {"Integer currency 1.5", [](Recordset& r) { r.SetCurrency(1, Currency{15000}); }},
    };
    for (const Case& c : cases) {
        // A value that does not fit its column gives EConvertError, whereas a wrong column or a
        // missing row gives ERecordsetError, so callers can tell bad data from wrong use.
        EXPECT_THROW(c.set(*rs), EConvertError) << c.what;
    }
    // All cells were null at the start, so any cell that is not null now was written by a refused
    // call.
    for (int col = 0; col < rs->ColumnCount(); ++col) EXPECT_TRUE(rs->IsNull(col)) << rs->Column(col).Name;
}

TEST_F(RecordsetTypes, TextsParseIntoTypedColumns) {
    // Blanks around the number are ignored.
    rs->SetText(1, " -42 ");
    EXPECT_EQ(rs->GetInt(1), -42);
    // A decimal text is accepted for an integer column when its fraction is zero; 2.5 is refused.
    rs->SetText(1, "7.0");
    EXPECT_EQ(rs->GetInt(1), 7);
    rs->SetText(4, "FALSE");
    EXPECT_TRUE(rs->Value(4) == Variant(false));
    rs->SetText(4, "True");
    EXPECT_TRUE(rs->Value(4) == Variant(true));
    rs->SetText(9, "2023-12-31 08:30");
    EXPECT_EQ(rs->GetDate(9), EncodeDateTime(2023, 12, 31, 8, 30, 0));
    rs->SetText(6, "-1.5e3");
    EXPECT_EQ(rs->GetDouble(6), -1500.0);
}

TEST_F(RecordsetTypes, CurrencyTextsRoundHalfAwayFromZeroExactly) {
    // The second value is the text times 10,000, rounded. 1234.56785 gives 12345678.5 and goes up
    // to 12345679, and the negative one goes down to -12345679; 0.00004 gives 0.4 and becomes 0.
    // For 922337203685477 the scaled value is not a multiple of 1024, the step between doubles of
    // that size, so a conversion by way of double would miss it.
    const std::pair<const char*, std::int64_t> cases[] = {
        {"1234.56785", 12345679},
        {"-1234.56785", -12345679},
        {"0.00004", 0},
        {"-0.00005", -1},
        {"922337203685477", 9223372036854770000},
        {"1e2", 1000000},
        {".5", 5000},
    };
    for (const auto& [text, raw] : cases) {
        rs->SetText(7, text);
        EXPECT_TRUE(rs->Value(7) == Variant(Currency{raw})) << text << " gave " << VarToStr(rs->Value(7));
    }
}

TEST_F(RecordsetTypes, SetValueConvertsByColumnKind) {
    rs->SetValue(1, Variant("42"));
    EXPECT_EQ(rs->GetInt(1), 42);
    // A number written to a text column is stored as its display text.
    rs->SetValue(11, Variant(3.5));
    EXPECT_EQ(rs->GetText(11), "3.5");
    rs->SetValue(7, Variant(2.5));
    EXPECT_TRUE(rs->Value(7) == Variant(Currency{25000}));
    rs->SetValue(4, Variant(0));
    EXPECT_TRUE(rs->Value(4) == Variant(false));
    // The whole part of a TDateTime counts days and the fraction is the time of day, so .25 is six
    // in the morning.
    rs->SetValue(9, Variant(TDateTime(45000.25)));
    EXPECT_EQ(rs->GetDate(9), TDateTime(45000.25));
    rs->SetValue(6, Variant(Currency{12345}));
    EXPECT_DOUBLE_EQ(rs->GetDouble(6), 1.2345);
    rs->SetValue(1, Variant::Null());
    EXPECT_TRUE(rs->IsNull(1));
    // An empty variant makes the cell null just as Variant::Null() does.
    rs->SetValue(11, Variant());
    EXPECT_TRUE(rs->IsNull(11));
    // An array has no single value to store and is refused as a conversion error.
    EXPECT_THROW(rs->SetValue(1, Variant::ArrayOf({1, 2})), EConvertError);
}

TEST(RecordsetTexts, RewritesKeepNeighbouringRowsIntact) {
    auto rs = Numbered(3);
    rs->MoveFirst();
    rs->MoveNext();
    // The middle row is rewritten longer, then shorter, then longer than ever, so a text written
    // over its neighbour's storage would show up in "r1" or "r3".
    rs->SetText(1, "a much longer text than before");
    rs->SetText(1, "xy");
    rs->SetText(1, "a longer one again, past the old slice");
    EXPECT_EQ(Ids(*rs), (std::vector<int>{1, 2, 3}));
    std::vector<std::string> names;
    for (rs->MoveFirst(); !rs->Eof(); rs->MoveNext()) names.emplace_back(rs->GetText(1));
    EXPECT_EQ(names, (std::vector<std::string>{"r1", "a longer one again, past the old slice", "r3"}));
}

TEST(RecordsetCursor, EmptyRecordsetIsAtBothEnds) {
    auto rs = Numbered(0);
    EXPECT_TRUE(rs->Bof());
    EXPECT_TRUE(rs->Eof());
    EXPECT_EQ(rs->RecordCount(), 0);
    EXPECT_EQ(rs->AbsolutePosition(), 0);
    // With no rows the cursor is already at both ends, so a step either way is refused.
    EXPECT_THROW(rs->MoveNext(), ERecordsetError);
    EXPECT_THROW(rs->MovePrevious(), ERecordsetError);
    EXPECT_THROW(rs->SetAbsolutePosition(1), ERecordsetError);
    EXPECT_THROW(rs->Value(0), ERecordsetError);
    EXPECT_THROW(rs->Bookmark(), ERecordsetError);
    // MoveFirst and MoveLast, unlike the single steps, are accepted on an empty view, and callers
    // need not check the count before them.
    rs->MoveFirst();
    rs->MoveLast();
    EXPECT_TRUE(rs->Bof() && rs->Eof());
}

TEST(RecordsetCursor, WalksBothWaysThroughBofAndEof) {
    auto rs = Numbered(3);
    EXPECT_EQ(rs->AbsolutePosition(), 1);
    EXPECT_FALSE(rs->Bof());
    // The step off the first row is allowed and lands on BOF; only a further step from there
    // throws. The same holds at EOF.
    rs->MovePrevious();
    EXPECT_TRUE(rs->Bof());
    EXPECT_FALSE(rs->Eof());
    EXPECT_EQ(rs->AbsolutePosition(), 0);
    EXPECT_THROW(rs->GetInt(0), ERecordsetError);
    EXPECT_THROW(rs->MovePrevious(), ERecordsetError);
    // From BOF a step forward lands on the first row, not the second; from EOF a step back lands
    // on the last.
    rs->MoveNext();
    EXPECT_EQ(rs->GetInt(0), 1);
    rs->MoveLast();
    EXPECT_EQ(rs->AbsolutePosition(), 3);
    rs->MoveNext();
    EXPECT_TRUE(rs->Eof());
    EXPECT_THROW(rs->MoveNext(), ERecordsetError);
    rs->MovePrevious();
    EXPECT_EQ(rs->GetInt(0), 3);
    rs->SetAbsolutePosition(2);
    EXPECT_EQ(rs->GetInt(0), 2);
    // Valid positions run from 1 to the record count, 3 here, so both neighbours of that range are
    // refused.
    for (const int bad : {0, 4, -1}) EXPECT_THROW(rs->SetAbsolutePosition(bad), ERecordsetError) << bad;
    EXPECT_EQ(rs->GetInt(0), 2) << "a refused position leaves the cursor";
}

TEST(RecordsetCursor, AddRowMakesTheNewRowCurrent) {
    auto rs = Numbered(2);
    // Puts the cursor on row 1, so position 3 below can only come from AddRow itself.
    rs->MoveFirst();
    rs->AddRow();
    EXPECT_EQ(rs->AbsolutePosition(), 3);
    EXPECT_TRUE(rs->IsNull(0));
    rs->SetInt(0, 9);
    EXPECT_EQ(Ids(*rs), (std::vector<int>{1, 2, 9}));
}

TEST(RecordsetClone, SharesRowsWithItsOwnCursorAndBookmarks) {
    auto rs = Numbered(4);
    rs->SetSort("Id DESC");
    rs->SetFilter("Id > 1");
    // The view is 4, 3, 2 in this order, so the last row is id 2.
    rs->MoveLast();
    auto clone = rs->Clone();
    EXPECT_EQ(clone->Filter(), "");
    EXPECT_EQ(clone->Sort(), "");
    EXPECT_EQ(clone->AbsolutePosition(), 1);
    // Id 1 is filtered out of rs but is the first row of the clone, which starts without filter
    // and sort.
    EXPECT_EQ(clone->GetInt(0), 1);
    EXPECT_EQ(rs->GetInt(0), 2) << "the original cursor did not move";

    clone->SetAbsolutePosition(3);
    clone->SetText(1, "changed");
    // The bookmark is taken in one view and used in another; a position would not do, as id 3 is
    // third in the clone and second in rs.
    const std::uint32_t mark = clone->Bookmark();
    rs->SetBookmark(mark);
    EXPECT_EQ(rs->GetText(1), "changed");
    EXPECT_EQ(rs->AbsolutePosition(), 2) << "row 3 in Id DESC order without row 1";

    clone->MoveFirst();
    EXPECT_THROW(rs->SetBookmark(clone->Bookmark()), ERecordsetError) << "row 1 is filtered out of rs";
    // Bookmarks start at 1 and only four rows exist, so neither 0 nor 99 names a row.
    EXPECT_THROW(rs->SetBookmark(0), ERecordsetError);
    EXPECT_THROW(rs->SetBookmark(99), ERecordsetError);
    // Three refused bookmarks in a row have left the cursor on id 3.
    EXPECT_EQ(rs->GetInt(0), 3);
}

TEST(RecordsetClone, ReadOnlyCloneRefusesChangesButSeesThem) {
    auto rs = Numbered(2);
    auto ro = rs->Clone(true);
    EXPECT_TRUE(ro->ReadOnly());
    EXPECT_FALSE(rs->ReadOnly());
    // The clone is made without asking for read-only, so the flag must come from its source;
    // otherwise cloning would be a way round it.
    EXPECT_TRUE(ro->Clone()->ReadOnly()) << "a clone of a read-only clone stays read-only";
    EXPECT_THROW(ro->SetInt(0, 5), ERecordsetError);
    EXPECT_THROW(ro->SetText(1, "x"), ERecordsetError);
    EXPECT_THROW(ro->SetValue(0, Variant(5)), ERecordsetError);
    EXPECT_THROW(ro->SetNull(0), ERecordsetError);
    EXPECT_THROW(ro->AddRow(), ERecordsetError);
    EXPECT_THROW(ro->Delete(), ERecordsetError);
    EXPECT_EQ(ro->RecordCount(), 2);
    // The read-only clone holds no copy of the rows: a change through rs is seen at once.
    rs->SetInt(0, 10);
    EXPECT_EQ(ro->GetInt(0), 10);
}

TEST(RecordsetClone, RowsAddedElsewhereJoinUnfilteredViewsOnly) {
    auto rs = Numbered(3);
    auto plain = rs->Clone();
    auto filtered = rs->Clone();
    // The filter is evaluated now, before row 4 exists.
    filtered->SetFilter("Id >= 2");
    plain->MoveLast();
    plain->MoveNext();
    ASSERT_TRUE(plain->Eof());
    rs->AddRow();
    rs->SetInt(0, 4);
    EXPECT_TRUE(plain->Eof()) << "a cursor at EOF stays there";
    EXPECT_EQ(plain->RecordCount(), 4);
    EXPECT_EQ(Ids(*plain), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(Ids(*filtered), (std::vector<int>{2, 3}));
    // Setting the same text again has to evaluate the rows anew. Skipping the work because the
    // text is unchanged would keep row 4 out of the view.
    filtered->SetFilter("Id >= 2");
    EXPECT_EQ(Ids(*filtered), (std::vector<int>{2, 3, 4}));
}

TEST(RecordsetDelete, CursorStaysOnTheDeletedRowUntilItMoves) {
    auto rs = Numbered(5);
    // Three cursors take part: rs and onIt stand on the row to be deleted, other on the row after
    // it.
    auto other = rs->Clone();
    other->SetAbsolutePosition(4);
    auto onIt = rs->Clone();
    onIt->SetAbsolutePosition(3);

    rs->SetAbsolutePosition(3);
    rs->Delete();
    EXPECT_THROW(rs->GetInt(0), ERecordsetError);
    EXPECT_THROW(rs->Value(1), ERecordsetError);
    EXPECT_THROW(rs->SetInt(0, 1), ERecordsetError);
    EXPECT_THROW(rs->Delete(), ERecordsetError);
    // Position 0 is not enough to recognise an end of the view: on a deleted row it is 0 while Bof
    // and Eof are both false.
    EXPECT_EQ(rs->AbsolutePosition(), 0);
    EXPECT_FALSE(rs->Bof() || rs->Eof());
    EXPECT_EQ(rs->RecordCount(), 4);

    EXPECT_EQ(other->RecordCount(), 4);
    EXPECT_EQ(other->GetInt(0), 4);
    EXPECT_EQ(other->AbsolutePosition(), 3) << "positions shift in every clone";
    EXPECT_THROW(onIt->GetInt(0), ERecordsetError) << "a clone on the row loses it too";
    onIt->MovePrevious();
    EXPECT_EQ(onIt->GetInt(0), 2);

    // onIt now stands on id 2, and bookmarks follow the order of adding, so the next one belongs
    // to the deleted row 3.
    const std::uint32_t deletedMark = onIt->Bookmark() + 1;
    EXPECT_THROW(other->SetBookmark(deletedMark), ERecordsetError);

    // The deleted row still marks a place in the order, so the step lands on id 4 and not on id 5.
    rs->MoveNext();
    EXPECT_EQ(rs->GetInt(0), 4);
    EXPECT_EQ(rs->AbsolutePosition(), 3);
    EXPECT_EQ(Ids(*rs), (std::vector<int>{1, 2, 4, 5}));
    EXPECT_EQ(Ids(*rs->Clone()), (std::vector<int>{1, 2, 4, 5})) << "new clones never see it";
}

TEST(RecordsetDelete, LastAndOnlyRows) {
    auto rs = Numbered(2);
    rs->MoveLast();
    rs->Delete();
    // Nothing follows the deleted last row, so the step ends at EOF, and a step back finds the
    // remaining row.
    rs->MoveNext();
    EXPECT_TRUE(rs->Eof());
    rs->MovePrevious();
    EXPECT_EQ(rs->GetInt(0), 1);
    rs->Delete();
    EXPECT_FALSE(rs->Bof() || rs->Eof()) << "still on the deleted row";
    EXPECT_EQ(rs->RecordCount(), 0);
    // Once the cursor leaves the last deleted row there is no live row on either side, and it
    // stands at both ends at once.
    rs->MovePrevious();
    EXPECT_TRUE(rs->Bof() && rs->Eof());
    rs->AddRow();
    rs->SetInt(0, 7);
    EXPECT_EQ(Ids(*rs), std::vector<int>{7});
}

TEST(RecordsetDelete, BackwardLoopDeletingEveryOtherRow) {
    // An odd count, so the loop deletes the odd ids from 2001 down to 1 and keeps the 1000 even
    // ones.
    constexpr int kRows = 2001;
    auto rs = Numbered(kRows);
    auto sorted = rs->Clone(true);
    sorted->SetSort("Id DESC");
    sorted->SetAbsolutePosition(2);  // id kRows - 1, which survives

    rs->MoveLast();
    for (;;) {
        rs->Delete();
        // Two steps are needed for each deletion: from the deleted 2001 the first goes to 2000,
        // which stays, the second to 1999, which is deleted next. After id 1 the first step
        // already reaches BOF.
        rs->MovePrevious();
        if (rs->Bof()) break;
        rs->MovePrevious();
        if (rs->Bof()) break;
    }
    std::vector<int> expected;
    for (int id = 2; id <= kRows; id += 2) expected.push_back(id);
    EXPECT_EQ(rs->RecordCount(), static_cast<int>(expected.size()));
    EXPECT_EQ(Ids(*rs), expected);

    EXPECT_EQ(sorted->GetInt(0), kRows - 1);
    // The sorted cursor stays on id 2000, but its position drops from 2 to 1 because 2001 before
    // it is gone.
    EXPECT_EQ(sorted->AbsolutePosition(), 1);
    EXPECT_EQ(sorted->RecordCount(), static_cast<int>(expected.size()));
    sorted->SetAbsolutePosition(sorted->RecordCount());
    EXPECT_EQ(sorted->GetInt(0), 2);
}

// A batch delete as many single ones: every view, sorted and filtered clones too, loses the rows and
// keeps its cursor; batches large and small (the counts are rebuilt or updated) agree.
TEST(RecordsetDelete, RowsByBookmarkInOneBatch) {
    // With 2, half of the 1000 rows go; with 50, only the 20 ids 1, 51, ... 951.
    for (int every : {2, 50}) {
        SCOPED_TRACE(every);
        constexpr int kRows = 1000;
        auto rs = Numbered(kRows);
        auto sorted = rs->Clone(true);
        sorted->SetSort("Id DESC");
        auto filtered = rs->Clone(true);
        filtered->SetFilter("Id > 900");
        filtered->MoveLast();
        const std::vector<std::uint32_t> all = sorted->ViewBookmarks();
        ASSERT_EQ(all.size(), static_cast<std::size_t>(kRows));
        // The text column is indexed by bookmark, not by view position: the first row of the
        // descending view has bookmark 1000.
        EXPECT_EQ(sorted->TextColumn(1)[all.front()], "r1000");
        EXPECT_EQ(rs->TextColumn(1)[rs->ViewBookmarks().back()], "r1000");

        rs->SetAbsolutePosition(3);  // id 3: deleted with every other row, kept otherwise
        std::vector<std::uint32_t> doomed;
        std::vector<int> expected;
        for (std::uint32_t bm : rs->ViewBookmarks()) {
            const int id = static_cast<int>(bm);  // rows were added in id order
            if (id % every == 1)
                doomed.push_back(bm);
            else
                expected.push_back(id);
        }
        rs->DeleteRows(doomed);
        EXPECT_EQ(rs->RecordCount(), static_cast<int>(expected.size()));
        // On a deleted row there is no position; id 3 is second once id 1 is gone.
        EXPECT_EQ(rs->AbsolutePosition(), every == 2 ? 0 : 2);
        EXPECT_EQ(Ids(*rs), expected);
        EXPECT_EQ(sorted->RecordCount(), static_cast<int>(expected.size()));
        // The last row in descending order is id 2 in both rounds, since id 1 is always in the
        // batch.
        sorted->MoveLast();
        EXPECT_EQ(sorted->GetInt(0), 2);
        EXPECT_EQ(filtered->GetInt(0), 1000);
        // The filter shows ids 901 to 1000. Half of them go in the first round, and only 901 and
        // 951 in the second, which leaves 98.
        EXPECT_EQ(filtered->RecordCount(), every == 2 ? 50 : 98);
        // A row that is already deleted is refused, so a list of bookmarks must not be used twice.
        EXPECT_THROW(rs->DeleteRows(std::vector<std::uint32_t>{doomed.front()}), ERecordsetError);
        // Bookmark 1000 is still live, so the refusal can only come from the clone being
        // read-only.
        EXPECT_THROW(sorted->DeleteRows(std::vector<std::uint32_t>{all.front()}),
                     ERecordsetError);                     // read-only
        EXPECT_THROW(rs->TextColumn(0), ERecordsetError);  // not a text column
    }
}

// Cells read by bookmark give what the cursor reads on that row, for every integer width and a null;
// a deleted row's bookmark and a column of another kind are refused.
TEST(RecordsetColumns, IntegerCellsAndValuesByBookmark) {
    auto rs = Recordset::Create({Col("S", ColumnType::SmallInt), Col("I", ColumnType::Integer),
                                 Col("B", ColumnType::BigInt), Col("U", ColumnType::UnsignedTinyInt),
                                 Col("T", ColumnType::WString)});
    // The values need the width of their column: -70000 does not fit 16 bits, -(2^40) does not fit
    // 32, and 200 would turn negative in a signed byte.
    const std::int64_t values[][4] = {{-7, -70000, -(1LL << 40), 200}, {32767, 1, 1LL << 62, 0}};
    for (const auto& row : values) {
        rs->AddRow();
        for (int c = 0; c < 4; ++c) rs->SetInt(c, row[c]);
    }
    rs->AddRow();  // all null
    // The 99 put in beforehand must be gone afterwards: ViewBookmarks replaces the contents of the
    // vector and does not append.
    std::vector<std::uint32_t> bookmarks = {99};
    rs->ViewBookmarks(bookmarks);
    ASSERT_EQ(bookmarks.size(), 3u);
    for (int c = 0; c < 4; ++c) {
        // The cells are indexed by bookmark. IsNull must be asked first, as the value is compared
        // only for cells that are not null.
        const Recordset::IntCells cells = rs->IntColumn(c);
        for (std::size_t r = 0; r < bookmarks.size(); ++r) {
            rs->SetBookmark(bookmarks[r]);
            EXPECT_EQ(cells.IsNull(bookmarks[r]), rs->IsNull(c)) << c << " " << r;
            if (!rs->IsNull(c)) {
                EXPECT_EQ(cells[bookmarks[r]], rs->GetInt(c)) << c << " " << r;
            }
            const Variant v = rs->ValueAt(bookmarks[r], c);
            EXPECT_EQ(v.Type(), rs->Value(c).Type());
            // Nulls are settled by the type compared above and are not put through ==.
            EXPECT_TRUE(v.IsNull() || v == rs->Value(c));
        }
    }
    EXPECT_THROW(rs->IntColumn(4), ERecordsetError);
    rs->SetBookmark(bookmarks[0]);
    rs->Delete();
    // The deleted row keeps its bookmark, but its cells can no longer be read with it.
    EXPECT_THROW(rs->ValueAt(bookmarks[0], 0), ERecordsetError);
    EXPECT_THROW(rs->ValueAt(0, 0), ERecordsetError);
    EXPECT_THROW(rs->ValueAt(bookmarks[1], 5), ERecordsetError);
}

// A column's integers at positions of a sorted view with deleted rows, as the cursor reads them there;
// a null in the range fails the gather, a null on a deleted row or outside the range does not.
TEST(RecordsetColumns, GatherIntegersByViewPosition) {
    auto rs = Recordset::Create({Col("Id", ColumnType::BigInt)});
    for (int i = 1; i <= 40; ++i) {
        rs->AddRow();
        if (i % 10 != 0) rs->SetInt(0, i);  // 10, 20, 30 and 40 are null
    }
    // Old contents, which the gather has to replace.
    std::vector<std::int64_t> got = {1, 2, 3};
    // Without deleted rows, in the rows' own order.
    EXPECT_TRUE(rs->Clone(true)->GatherIntegers(0, 1, 9, got));
    EXPECT_EQ(got, (std::vector<std::int64_t>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
    // There is one column, so index 1 is refused with an exception; a null in the range gives only
    // false.
    EXPECT_THROW(rs->GatherIntegers(1, 1, 2, got), ERecordsetError);
    auto view = rs->Clone(true);
    view->SetSort("Id DESC");  // nulls last: 39, 38, ..., 1, then the four nulls
    for (int id : {39, 7}) {
        // Find searches onward from the current row. Without the rewind the search for 7 would
        // start at the deleted 39 and run to EOF.
        rs->MoveFirst();
        rs->Find("Id = " + std::to_string(id));
        rs->Delete();
    }
    // Reads the same positions through the cursor, after cutting the range to 1 up to the record
    // count. So {0, 34} counts as 1 to 34, and {9, 2} gives no values.
    auto expected = [&](int lo, int hi) {
        std::vector<std::int64_t> out;
        for (int p = std::max(lo, 1); p <= std::min(hi, view->RecordCount()); ++p) {
            view->SetAbsolutePosition(p);
            out.push_back(view->GetInt(0));
        }
        return out;
    };
    for (const auto& [lo, hi] : std::vector<std::pair<int, int>>{{1, 5}, {0, 34}, {3, 3}, {30, 34}, {9, 2}}) {
        SCOPED_TRACE(std::to_string(lo) + ".." + std::to_string(hi));
        EXPECT_TRUE(view->GatherIntegers(0, lo, hi, got));
        EXPECT_EQ(got, expected(lo, hi));
    }
    // Of the 36 numbers two were deleted, so positions 1 to 34 hold numbers and 35 is the first
    // null.
    EXPECT_FALSE(view->GatherIntegers(0, 30, 35, got));  // the first null
    // A failed gather leaves the vector empty, without the numbers found before the null.
    EXPECT_TRUE(got.empty());
    // A null on a deleted row between live ones does not count.
    rs->SetAbsolutePosition(9);  // row 10 (7 is gone)
    ASSERT_TRUE(rs->IsNull(0));
    rs->Delete();
    EXPECT_TRUE(rs->Clone(true)->GatherIntegers(0, 1, 12, got));
    EXPECT_EQ(got, (std::vector<std::int64_t>{1, 2, 3, 4, 5, 6, 8, 9, 11, 12, 13, 14}));
    // Without 7 and 10, position 17 is id 19 and position 18 is the null of row 20.
    EXPECT_FALSE(rs->Clone(true)->GatherIntegers(0, 1, 18, got));  // row 20
}

// Every way of reaching the rows of a view agrees with its walk: positions, moves back, positions set,
// bookmarks by position and the view's marks.
void ExpectConsistent(Recordset& rs, const std::vector<int>& ids) {
    EXPECT_EQ(rs.RecordCount(), static_cast<int>(ids.size()));
    EXPECT_EQ(Ids(rs), ids);
    std::vector<int> back;
    for (rs.MoveLast(); !rs.Bof(); rs.MovePrevious()) {
        back.push_back(static_cast<int>(rs.GetInt(0)));
        // With k rows walked back from the end, the position is size - k + 1: the count itself at
        // the last row, 1 at the first.
        EXPECT_EQ(rs.AbsolutePosition(), static_cast<int>(ids.size() - back.size() + 1));
    }
    EXPECT_EQ(back, std::vector<int>(ids.rbegin(), ids.rend()));
    // Bookmark b is bit (b - 1) % 64 of word (b - 1) / 64, so 64 is the top bit of word 0 and 65
    // the lowest bit of word 1.
    Recordset::RowMarks marks = rs.ViewRowMarks();
    for (std::size_t k = 0; k < ids.size(); ++k) {
        rs.SetAbsolutePosition(static_cast<int>(k + 1));
        ASSERT_EQ(rs.GetInt(0), ids[k]);
        const std::uint32_t bm = rs.BookmarkAt(static_cast<int>(k + 1));
        EXPECT_EQ(bm, rs.Bookmark());
        ASSERT_TRUE((marks[(bm - 1) / 64] >> ((bm - 1) % 64)) & 1) << ids[k];
        // The bit is cleared once its row has been met, so any bit left at the end marks a row the
        // view does not show.
        marks[(bm - 1) / 64] &= ~(std::uint64_t{1} << ((bm - 1) % 64));
    }
    for (std::uint64_t w : marks) EXPECT_EQ(w, 0u) << "only the view's live rows are marked";
}

// Marked rows deleted at once, around the edges of the 64-row words, as the same rows deleted one by
// one: every view (the deleting one, a sorted and a filtered clone, a clone made afterwards) agrees.
TEST(RecordsetDelete, MarkedRowsAsSingleDeletes) {
    constexpr int kRows = 130;  // two full words and two rows
    // Beyond single rows at both ends, the cases cross the borders at 64/65 and 128/129. The empty
    // lists at index 4 and 5 are filled in the loop.
    const std::vector<std::vector<int>> cases = {
        {1}, {kRows}, {64, 65}, {63, 64, 65, 128, 129, 130}, {}, {},  // the last two: every other, all
    };
    for (std::size_t c = 0; c < cases.size(); ++c) {
        std::vector<int> doomed = cases[c];
        for (int id = 1; id <= kRows; ++id)
            if ((c == 4 && id % 2 == 0) || c == 5) doomed.push_back(id);
        SCOPED_TRACE(c);
        auto rs = Numbered(kRows);
        rs->SetBookmark(3);
        rs->Delete();  // one by one before: clones made from now on leave the row out of their order
        auto sorted = rs->Clone(true);
        sorted->SetSort("Id DESC");
        auto filtered = rs->Clone(true);
        filtered->SetFilter("Id > 60");
        // The same table with the same rows deleted singly; it supplies the expected ids.
        auto reference = Numbered(kRows);
        reference->SetBookmark(3);
        reference->Delete();

        // Taken only for its size, one word per 64 rows, and cleared before the doomed rows are
        // marked.
        Recordset::RowMarks marks = rs->ViewRowMarks();
        ASSERT_EQ(marks.size(), 3u);
        for (auto& w : marks) w = 0;
        for (int id : doomed) {
            // Row 3 is already gone in both recordsets; marking it or moving to its bookmark would
            // be refused.
            if (id == 3) continue;
            marks[static_cast<std::size_t>(id - 1) / 64] |= std::uint64_t{1} << ((id - 1) % 64);
            reference->SetBookmark(static_cast<std::uint32_t>(id));
            reference->Delete();
        }
        rs->DeleteMarkedRows(marks);
        const std::vector<int> expected = Ids(*reference);
        std::vector<int> down(expected.rbegin(), expected.rend()), over60;
        for (int id : expected)
            if (id > 60) over60.push_back(id);
        ExpectConsistent(*rs, expected);
        ExpectConsistent(*sorted, down);
        ExpectConsistent(*filtered, over60);
        // A clone made after the batch must agree with those that lived through it.
        ExpectConsistent(*rs->Clone(), expected);
        if (expected.empty()) {
            EXPECT_TRUE(rs->Bof() && rs->Eof());
            EXPECT_THROW(rs->BookmarkAt(1), ERecordsetError);
        }
        rs->AddRow();  // a row appended after a batch joins the unfiltered views at their end
        rs->SetInt(0, kRows + 1);
        std::vector<int> more = expected;
        more.push_back(kRows + 1);
        ExpectConsistent(*rs, more);
    }
}

// Marks naming a deleted row, a row past the end or a word past the end are refused, and nothing is
// deleted.
TEST(RecordsetDelete, MarksOfNoLiveRowAreRefused) {
    auto rs = Numbered(70);
    rs->SetBookmark(5);
    rs->Delete();
    const Recordset::RowMarks live = rs->ViewRowMarks();
    ASSERT_EQ(live.size(), 2u);
    // Bookmark 5 is bit 4, the only one missing from the full first word.
    EXPECT_EQ(live[0], ~std::uint64_t{0} & ~(std::uint64_t{1} << 4));
    // Rows 65 to 70 are the low six bits of the second word.
    EXPECT_EQ(live[1], (std::uint64_t{1} << 6) - 1);
    // In the first case bookmark 1 is live and 5 is not. The count stays 69, so all marks have to
    // be checked before a row is deleted. Bit 6 of word 1 is bookmark 71, one past the last row,
    // and word 2 starts at 129.
    const std::vector<std::pair<Recordset::RowMarks, const char*>> bad = {
        {{std::uint64_t{1} << 4 | 1, 0}, "Bookmark 5 "},
        {{1, std::uint64_t{1} << 6}, "Bookmark 71 "},
        {{0, 0, 1}, "Bookmark 129 "},
    };
    for (const auto& [marks, message] : bad) {
        try {
            rs->DeleteMarkedRows(marks);
            ADD_FAILURE() << message;
        } catch (const ERecordsetError& e) {
            EXPECT_THAT(e.Message(), HasSubstr(message));
        }
        EXPECT_EQ(rs->RecordCount(), 69);
    }
    // The marks name bookmark 2, a live row, so it is the read-only clone that is refused.
    EXPECT_THROW(rs->Clone(true)->DeleteMarkedRows({2, 0}), ERecordsetError);  // read-only
    // Marks with no bit set are valid and delete nothing.
    rs->DeleteMarkedRows({0, 0});
    EXPECT_EQ(rs->RecordCount(), 69);
}

TEST(RecordsetSort, OrdersByKeysStablyWithNullsFirst) {
    auto rs = Recordset::Create({Col("Id", ColumnType::Integer), Col("Group Name", ColumnType::WString),
                                 Col("Amount", ColumnType::Currency)});
    struct Row {
        int id;
        const char* group;  // nullptr: null
        double amount;
    };
    const Row rows[] = {{1, "b", 5}, {2, "a", 5}, {3, nullptr, 1}, {4, "b", 7}, {5, "a", 5}, {6, "B", 2}};
    for (const Row& r : rows) {
        rs->AddRow();
        rs->SetInt(0, r.id);
        if (r.group) rs->SetText(1, r.group);
        rs->SetDouble(2, r.amount);
    }
    // Equal keys keep the order of adding under DESC too: "b" gives 1 before 4 both ways, so DESC
    // is not simply the ascending list reversed. In "Amount desc, [Group Name] ASC" the three rows
    // with 5 are split by group into 2 and 5 ("a"), then 1 ("b"). DESC also puts the null last.
    const std::pair<const char*, std::vector<int>> cases[] = {
        {"[Group Name]", {3, 6, 2, 5, 1, 4}},  // bytes: "B" before "a"
        {"[group name] DESC", {1, 4, 2, 5, 6, 3}},
        {"Amount desc, [Group Name] ASC", {4, 2, 5, 1, 6, 3}},
        {"  Amount  ,  Id DESC ", {3, 6, 5, 2, 1, 4}},
        {"Amount", {3, 6, 1, 2, 5, 4}},
        {"", {1, 2, 3, 4, 5, 6}},
    };
    for (const auto& [sort, ids] : cases) {
        rs->SetSort(sort);
        // The text comes back as written, with its blanks and letter case.
        EXPECT_EQ(rs->Sort(), sort);
        EXPECT_EQ(Ids(*rs), ids) << sort;
    }
}

TEST(RecordsetSort, TextsByBytesAndNumbersByValue) {
    auto rs = Recordset::Create({Col("T", ColumnType::WString), Col("N", ColumnType::Double)});
    const std::pair<const char*, double> rows[] = {{"é", -1}, {"z", 10}, {"Z", 9.5}, {"10", -1e10}, {"9", 2}};
    for (const auto& [t, n] : rows) {
        rs->AddRow();
        rs->SetText(0, t);
        rs->SetDouble(1, n);
    }
    // Collects one column as display text in view order, so a sort by N can be checked through the
    // texts in T.
    const auto column = [&](int col) {
        std::vector<std::string> out;
        for (rs->MoveFirst(); !rs->Eof(); rs->MoveNext()) out.push_back(VarToStr(rs->Value(col)));
        return out;
    };
    rs->SetSort("T");
    // Sorting does not fold case as filters do, and "10" comes before "9" as text. The bytes of é
    // in UTF-8 lie above all ASCII letters, which puts it last.
    EXPECT_EQ(column(0), (std::vector<std::string>{"10", "9", "Z", "z", "é"}));
    rs->SetSort("N");
    EXPECT_EQ(column(0), (std::vector<std::string>{"10", "é", "9", "Z", "z"}));
}

TEST(RecordsetSort, ExtremeValuesAndLongCommonPrefixes) {
    auto rs = Recordset::Create({Col("Id", ColumnType::Integer), Col("Big", ColumnType::BigInt),
                                 Col("D", ColumnType::Double), Col("T", ColumnType::WString)});
    struct Row {
        std::int64_t big;
        double d;
        const char* t;
    };
    // The texts share their first eight bytes or end within them, so an order decided by such a
    // prefix alone would leave ties. The largest and smallest 64-bit integers catch a comparison
    // by subtraction, which would overflow.
    const Row rows[] = {
        {std::numeric_limits<std::int64_t>::max(), INFINITY, "abcdefgh10"},
        {-1, -0.0, "abcdefgh"},
        {std::numeric_limits<std::int64_t>::min(), -INFINITY, "abcdefgh2"},
        {0, 0.0, "abcdefgh\x01"},
        {1, -1e-300, "abcdefg"},
    };
    int id = 0;
    for (const Row& r : rows) {
        rs->AddRow();
        rs->SetInt(0, ++id);
        rs->SetInt(1, r.big);
        rs->SetDouble(2, r.d);
        rs->SetText(3, r.t);
    }
    // Row 6 has only its id, so it comes first in ascending order by any other column and last in
    // descending order.
    rs->AddRow();
    rs->SetInt(0, ++id);  // nulls elsewhere
    const std::pair<const char*, std::vector<int>> cases[] = {
        {"Big", {6, 3, 2, 4, 5, 1}},       {"Big DESC", {1, 5, 4, 2, 3, 6}},
        {"D", {6, 3, 5, 2, 4, 1}},  // -0.0 and 0.0 are equal: row order
        {"T", {6, 5, 2, 4, 1, 3}},         {"T DESC, Id", {3, 1, 4, 2, 5, 6}},
        {"D, T DESC", {6, 3, 5, 4, 2, 1}},
    };
    for (const auto& [sort, ids] : cases) {
        rs->SetSort(sort);
        EXPECT_EQ(Ids(*rs), ids) << sort;
    }
}

TEST(RecordsetSort, BadSortIsRefusedAndKeepsTheOldOne) {
    auto rs = Numbered(3);
    rs->SetSort("Id DESC");
    // Apart from an unknown field these are errors of form: a wrong or repeated direction, an
    // empty key before or after a comma, an open or empty bracket and a wrong separator.
    for (const char* bad : {"Nope", "Id UP", "Id,", ",Id", "[Id", "Id DESC DESC", "Id;Name", "[]"}) {
        EXPECT_THROW(rs->SetSort(bad), ERecordsetError) << bad;
        EXPECT_EQ(rs->Sort(), "Id DESC");
        EXPECT_EQ(Ids(*rs), (std::vector<int>{3, 2, 1})) << bad;
    }
    try {
        rs->SetSort("Id, Missing");
        FAIL();
    } catch (const ERecordsetError& e) {
        EXPECT_THAT(e.Message(), HasSubstr("Missing"));
        // Positions count from 1 and skip the blank after the comma, so the M of Missing is
        // character 5.
        EXPECT_THAT(e.Message(), HasSubstr("position 5"));
    }
}

TEST(RecordsetSort, KeepsTheCurrentRow) {
    auto rs = Numbered(5);
    // Id 2 is second now and fourth in the order 5, 4, 3, 2, 1: the cursor keeps the row, not the
    // position.
    rs->SetAbsolutePosition(2);
    rs->SetSort("Id DESC");
    EXPECT_EQ(rs->GetInt(0), 2);
    EXPECT_EQ(rs->AbsolutePosition(), 4);
    rs->Delete();
    rs->SetSort("");
    EXPECT_EQ(rs->GetInt(0), 1) << "a deleted current row gives way to the first row";
    EXPECT_EQ(rs->RecordCount(), 4);
}

TEST(RecordsetFind, SearchesFromTheCurrentRowBothWays) {
    auto rs = Numbered(10);
    rs->SetAbsolutePosition(3);
    EXPECT_TRUE(rs->Find("Id >= 3"));
    EXPECT_EQ(rs->GetInt(0), 3) << "the current row is searched first";
    // The second argument is the number of rows to skip before searching; 1 leaves out the current
    // row, the usual way to find the next match.
    EXPECT_TRUE(rs->Find("Id >= 3", 1));
    EXPECT_EQ(rs->GetInt(0), 4);
    // The search does not wrap around: "r1" lies behind the cursor at id 4, so the match is "r10".
    EXPECT_TRUE(rs->Find("Name LIKE 'r1*'", 0, SearchDirection::Forward));
    EXPECT_EQ(rs->GetInt(0), 10);
    EXPECT_TRUE(rs->Find("Id < 5", 0, SearchDirection::Backward));
    EXPECT_EQ(rs->GetInt(0), 4);
    // Two rows back from id 4 is id 2, which is itself tested and matches.
    EXPECT_TRUE(rs->Find("Id < 5", 2, SearchDirection::Backward));
    EXPECT_EQ(rs->GetInt(0), 2);
    EXPECT_FALSE(rs->Find("Id = 99"));
    // A failed search gives up the current row and leaves the cursor at the end it ran to, EOF
    // going forward and BOF going backward.
    EXPECT_TRUE(rs->Eof());
    EXPECT_TRUE(rs->Find("Id = 10", 0, SearchDirection::Backward)) << "backward from EOF starts at the end";
    EXPECT_FALSE(rs->Find("Id > 10", 0, SearchDirection::Backward));
    EXPECT_TRUE(rs->Bof());
    EXPECT_TRUE(rs->Find("Id = 1")) << "forward from BOF starts at the first row";
}

TEST(RecordsetFind, RespectsViewAndDeletedRows) {
    auto rs = Numbered(6);
    rs->SetSort("Id DESC");
    rs->SetFilter("Id <> 5");
    // The view is 6, 4, 3, 2, 1, as the filter leaves out 5.
    rs->SetAbsolutePosition(2);  // id 4
    rs->Delete();
    EXPECT_TRUE(rs->Find("Id < 4"));
    EXPECT_EQ(rs->GetInt(0), 3) << "from a deleted row the search starts at the next live one";
    // Id 5 exists in the table but not in this view, so the search must not find it.
    EXPECT_FALSE(rs->Find("Id = 5", 0, SearchDirection::Backward));
    EXPECT_TRUE(rs->Bof());
}

TEST(RecordsetFind, RefusesBadCriteriaAndKeepsThePosition) {
    auto rs = Numbered(3);
    rs->SetAbsolutePosition(2);
    // Find takes exactly one clause, so joined clauses are refused even when each is valid, and so
    // is the empty text that SetFilter accepts as no filter.
    for (const char* bad : {"Id = 1 AND Name = 'r1'", "", "Missing = 1", "Id =", "(Id = 1) OR (Id = 2)"}) {
        EXPECT_THROW(rs->Find(bad), ERecordsetError) << bad;
        EXPECT_EQ(rs->GetInt(0), 2) << bad;
    }
    // A negative skip is refused; searching the other way is what the direction argument is for.
    EXPECT_THROW(rs->Find("Id = 1", -1), ERecordsetError);
    EXPECT_TRUE(rs->Find("(Id = 3)")) << "parentheses around one clause are still one clause";
}

}  // namespace
