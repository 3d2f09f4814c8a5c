/*
 * Exercises the rowset XML writer and reader through their public calls, from both ends.
 * Round-trip tests build a recordset, write it, read the text back and compare the two recordsets
 * cell by cell, so a loss on either side shows. Writer tests look for exact fragments of the text
 * or for a refusal. Reader tests feed documents put together by Doc from column definitions and
 * rows, and check the recordset or the reason given for refusing. The tests share only constants
 * and stateless helpers, so their order does not matter.
 */
#include "data/RowsetXml.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>

#include "base/Exceptions.h"

namespace {

using ::testing::HasSubstr;

// The root's start tag, left open: whoever uses it appends the schema, the data and "</xml>". The
// prefixes s, dt, rs and z declared here are the ones the documents below rely on.
constexpr const char* kHead =
    "<xml xmlns:s='uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882' "
    "xmlns:dt='uuid:C2F41010-65B3-11d1-A29F-00AA00C14882' "
    "xmlns:rs='urn:schemas-microsoft-com:rowset' xmlns:z='#RowsetSchema'>";

// A document of the usual shape from the AttributeType elements and the rows.
String Doc(const String& columns, const String& rows) {
    // Both arguments go in unescaped, which is what lets tests plant broken markup and raw bytes.
    // With no rows the text contains exactly "<rs:data></rs:data>", and two tests search for parts
    // of that to edit the document.
    return String(kHead) + "<s:Schema id='RowsetSchema'><s:ElementType name='row' content='eltOnly'>" +
           columns + "<s:extends type='rs:rowbase'/></s:ElementType></s:Schema><rs:data>" + rows +
           "</rs:data></xml>";
}

// Fails the test with the reader's reason and the whole text, but still returns null then: a
// function with a result cannot use ASSERT. Callers check the pointer before they use it.
RecordsetPtr MustRead(const String& xml) {
    String error;
    RecordsetPtr rs = ReadRowsetXml(xml, &error);
    EXPECT_NE(rs, nullptr) << error << "\n" << xml;
    return rs;
}

// Everything but the name and type keeps ColumnInfo's defaults; tests that need sizes or flags set
// them afterwards.
ColumnInfo Col(const char* name, ColumnType type) {
    ColumnInfo c;
    c.Name = name;
    c.Type = type;
    return c;
}

// Columns are compared by position, not looked up by name, so a change of order counts as a
// difference. The counts are asserted first because the loop indexes b with a's positions.
void ExpectSameColumns(const Recordset& a, const Recordset& b) {
    ASSERT_EQ(a.ColumnCount(), b.ColumnCount());
    for (int i = 0; i < a.ColumnCount(); ++i) {
        const ColumnInfo& x = a.Column(i);
        const ColumnInfo& y = b.Column(i);
        SCOPED_TRACE(x.Name);
        EXPECT_EQ(x.Name, y.Name);
        EXPECT_EQ(x.Type, y.Type);
        EXPECT_EQ(x.DefinedSize, y.DefinedSize);
        EXPECT_EQ(x.Precision, y.Precision);
        EXPECT_EQ(x.NumericScale, y.NumericScale);
        EXPECT_EQ(x.Nullable, y.Nullable);
        EXPECT_EQ(x.Hidden, y.Hidden);
        EXPECT_EQ(x.KeyColumn, y.KeyColumn);
        EXPECT_EQ(x.LongData, y.LongData);
        EXPECT_EQ(x.FixedLength, y.FixedLength);
    }
}

// Same columns, same rows in the same order, same values of the same kinds.
void ExpectSameRows(Recordset& a, Recordset& b) {
    ExpectSameColumns(a, b);
    // The loop below watches only a's end, so equal counts are what keep b's cursor on a row.
    ASSERT_EQ(a.RecordCount(), b.RecordCount());
    int row = 0;
    // Moves both cursors in step and leaves both past the last row. A caller that wants to look at
    // a row afterwards has to position the cursor again.
    for (a.MoveFirst(), b.MoveFirst(); !a.Eof(); a.MoveNext(), b.MoveNext(), ++row) {
        for (int i = 0; i < a.ColumnCount(); ++i) {
            SCOPED_TRACE("row " + std::to_string(row) + " column " + a.Column(i).Name);
            // Nullness is settled before values are read: a null on one side only ends the
            // comparison, and a null on both sides has no value to compare.
            ASSERT_EQ(a.IsNull(i), b.IsNull(i));
            if (a.IsNull(i)) continue;
            // The comparison is exact, with no tolerance for floating values, so the written text
            // has to identify each double uniquely.
            EXPECT_TRUE(a.Value(i) == b.Value(i)) << VarToStr(a.Value(i)) << " vs " << VarToStr(b.Value(i));
        }
    }
}

// Writes rs and reads the result into a new recordset, leaving the comparison to the caller.
// Returns null, after recording a failure, when the reader refuses what the writer produced.
RecordsetPtr RoundTrip(Recordset& rs) {
    String xml = WriteRowsetXml(rs);
    String error;
    RecordsetPtr back = ReadRowsetXml(xml, &error);
    EXPECT_NE(back, nullptr) << error << "\n" << xml;
    return back;
}

// One column of every type; the names say which.
std::vector<ColumnInfo> EveryType() {
    // Tests address these columns by position, from 0 for "i2" to 13 for "bin", and the flags
    // below do too. Inserting a column in the middle shifts all of that; the names also appear as
    // attribute names in expected text.
    std::vector<ColumnInfo> c = {
        Col("i2", ColumnType::SmallInt), Col("i4", ColumnType::Integer),
        Col("i8", ColumnType::BigInt),   Col("ui1", ColumnType::UnsignedTinyInt),
        Col("b", ColumnType::Boolean),   Col("r4", ColumnType::Single),
        Col("r8", ColumnType::Double),   Col("cy", ColumnType::Currency),
        Col("num", ColumnType::Numeric), Col("dt", ColumnType::DateTime),
        Col("str", ColumnType::String),  Col("wstr", ColumnType::WString),
        Col("guid", ColumnType::Guid),   Col("bin", ColumnType::Binary),
    };
    // The flags are spread over different columns so that each schema attribute can be seen on its
    // own: precision and scale on "num", sizes on the two text columns, long data on "wstr".
    c[8].Precision = 19;
    c[8].NumericScale = 4;
    c[10].DefinedSize = 50;
    c[11].DefinedSize = 100;
    c[11].LongData = true;
    // Column 0 is the NOT NULL key, so the tests that use this list give it a value in every row
    // they add, even in one that is otherwise all nulls.
    c[0].Nullable = false;
    c[0].KeyColumn = true;
    c[2].FixedLength = true;
    c[3].Hidden = true;
    return c;
}

TEST(RowsetXmlRoundTrip, EveryTypeWithLimitsNullsAndEmptyTexts) {
    RecordsetPtr rs = Recordset::Create(EveryType());
    // Typical values.
    rs->AddRow();
    rs->SetInt(0, 7);
    rs->SetInt(1, 123456);
    rs->SetInt(2, 9000000000LL);
    rs->SetInt(3, 200);
    rs->SetInt(4, 1);
    // The float is widened to double here, and the reader's value passes through float as well, so
    // the exact comparison holds although 0.1f and 0.1 are different doubles.
    rs->SetDouble(5, 0.1f);
    rs->SetDouble(6, 0.1 + 0.2);  // needs 17 digits: FloatToStr's 15 would lose it
    // Currency holds the amount times 10000, so this is 12345.6789, with all four decimals in use.
    rs->SetCurrency(7, Currency{123456789});
    rs->SetDouble(8, 1234.5678);
    rs->SetDate(9, EncodeDateTime(2012, 1, 1, 13, 45, 30));
    rs->SetText(10, "plain");
    rs->SetText(11, "基金估值 & <净值> \"引号\"");
    rs->SetText(12, "{6F9619FF-8B86-D011-B42D-00C04FC964FF}");
    // The length is given because the first byte is zero; as a plain C string the value would be
    // empty.
    rs->SetText(13, std::string_view("\x00\x01\xFF\x7F", 4));
    // Limits of each type.
    rs->AddRow();
    rs->SetInt(0, -32768);
    rs->SetInt(1, std::numeric_limits<std::int32_t>::min());
    rs->SetInt(2, std::numeric_limits<std::int64_t>::min());
    rs->SetInt(3, 0);
    rs->SetInt(4, 0);
    // The largest magnitude a Single can hold: text rounded up in the last digit would no longer
    // fit in a float.
    rs->SetDouble(5, -FLT_MAX);
    // The smallest positive double. Any loss in writing or parsing would turn it into zero or into
    // a neighbouring value.
    rs->SetDouble(6, 4.9406564584124654e-324);
    // The largest raw value, 922337203685477.5807. It has more significant digits than a double
    // can carry, so it survives only if no step goes through floating point.
    rs->SetCurrency(7, Currency{std::numeric_limits<std::int64_t>::max()});
    rs->SetDouble(8, -1e300);
    rs->SetDate(9, EncodeDateTime(1850, 6, 30, 6, 0, 0));  // before the day count's origin
    rs->SetText(10, "");
    rs->SetText(11, "");
    // Lower case and without braces, unlike the first row's guid. Both spellings have to come back
    // exactly as they were set.
    rs->SetText(12, "6f9619ff-8b86-d011-b42d-00c04fc964ff");
    // An empty binary, which has to stay distinct from the null this column has in the next row.
    rs->SetText(13, "");
    // This row leaves several columns unset, so values and nulls alternate and a reader that
    // matched attributes by position would misplace them.
    rs->AddRow();
    rs->SetInt(0, 32767);
    rs->SetInt(1, std::numeric_limits<std::int32_t>::max());
    rs->SetInt(2, std::numeric_limits<std::int64_t>::max());
    rs->SetInt(3, 255);
    rs->SetCurrency(7, Currency{std::numeric_limits<std::int64_t>::min()});
    rs->SetDouble(6, DBL_MAX);
    // The 999 milliseconds make sure the fraction of a second is written, and that it does not
    // round up into the next year.
    rs->SetDate(9, EncodeDateTime(2099, 12, 31, 23, 59, 59, 999));
    // A row of nulls but for the NOT NULL key.
    rs->AddRow();
    rs->SetInt(0, 1);

    RecordsetPtr back = RoundTrip(*rs);
    ASSERT_NE(back, nullptr);
    ExpectSameRows(*rs, *back);
    // Empty text is a value, not a null.
    back->SetAbsolutePosition(2);
    EXPECT_FALSE(back->IsNull(10));
    EXPECT_EQ(back->GetText(10), "");
    // Positions count from 1: row 2 above is the one with the empty texts, row 4 the one where
    // only the key was set. The same column must be empty text in one and null in the other.
    back->SetAbsolutePosition(4);
    EXPECT_TRUE(back->IsNull(10));
}

TEST(RowsetXmlRoundTrip, HostileTextsSurviveAndAreEscaped) {
    // Besides markup characters, the list has line ends and tabs, which XML would turn into blanks
    // if written literally, blanks at the edges that could be trimmed, control characters, and a
    // character of four UTF-8 bytes.
    const std::vector<String> texts = {
        "\"double\" and 'single' quotes",    "a & b &amp; c",    "<tag attr=\"x\">",
        "line1\r\nline2\rline3\n",           "tab\there",        "]]> ends a CDATA section",
        "   leading and trailing blanks   ", "控制\x01\x1F字符", "emoji \xF0\x9F\x98\x80 outside the BMP",
    };
    RecordsetPtr rs = Recordset::Create({Col("t", ColumnType::WString)});
    for (const String& t : texts) {
        rs->AddRow();
        rs->SetText(0, t);
    }
    String xml = WriteRowsetXml(*rs);
    // Values are written between double quotes, so only the double quote needs escaping; the
    // single ones stay as they are.
    EXPECT_THAT(xml, HasSubstr("t=\"&quot;double&quot; and 'single' quotes\""));
    // The "&amp;" already in the text has its own ampersand escaped, giving "&amp;amp;". Left
    // alone, it would read back as a bare "&".
    EXPECT_THAT(xml, HasSubstr("t=\"a &amp; b &amp;amp; c\""));
    EXPECT_THAT(xml, HasSubstr("t=\"&lt;tag attr=&quot;x&quot;&gt;\""));
    // Line ends go out as character references because a parser replaces literal ones in an
    // attribute with blanks. CR and LF each get their own reference, so "\r\n" comes back as two
    // characters and a lone "\r" stays a "\r".
    EXPECT_THAT(xml, HasSubstr("t=\"line1&#xD;&#xA;line2&#xD;line3&#xA;\""));
    EXPECT_THAT(xml, HasSubstr("t=\"tab&#x9;here\""));
    EXPECT_THAT(xml, HasSubstr("]]&gt;"));
    RecordsetPtr back = RoundTrip(*rs);
    ASSERT_NE(back, nullptr);
    ExpectSameRows(*rs, *back);
}

TEST(RowsetXmlRoundTrip, NamesThatAreNotXmlNamesGetAliases) {
    // Each name after the first tests one rule: a blank, a colon that would read as a prefix, a
    // leading digit, a name that would declare a namespace, and markup characters. The Chinese
    // name is a valid XML name and needs no alias.
    RecordsetPtr rs =
        Recordset::Create({Col("c2", ColumnType::Integer), Col("real name", ColumnType::Integer),
                           Col("基金代码", ColumnType::WString), Col("a:b", ColumnType::Integer),
                           Col("1st", ColumnType::Integer), Col("xmlns", ColumnType::Integer),
                           Col("x&\"y", ColumnType::Integer)});
    rs->AddRow();
    // Column 2 is the text column and is filled separately below; the others get distinct numbers,
    // so values swapped between aliases would be noticed.
    for (int i = 0; i < rs->ColumnCount(); ++i)
        if (i != 2) rs->SetInt(i, i + 10);
    rs->SetText(2, "000001");
    String xml = WriteRowsetXml(*rs);
    // "c2" is a real column, so the alias of column 2 must step aside.
    EXPECT_THAT(xml, HasSubstr("name=\"c2_\" rs:name=\"real name\""));
    // The number follows the name directly, which shows that no rs:name was written for a name
    // that can be used as it is.
    EXPECT_THAT(xml, HasSubstr("name=\"基金代码\" rs:number=\"3\""));
    // An alias is "c" and the column's number counted from 1, so the fourth column becomes "c4".
    EXPECT_THAT(xml, HasSubstr("name=\"c4\" rs:name=\"a:b\""));
    // As an attribute on a row, "xmlns" would declare the default namespace instead of carrying a
    // value, so it needs an alias although its letters are allowed.
    EXPECT_THAT(xml, HasSubstr("name=\"c6\" rs:name=\"xmlns\""));
    // The real name is itself an attribute value in the schema, so it is escaped like any other
    // value.
    EXPECT_THAT(xml, HasSubstr("rs:name=\"x&amp;&quot;y\""));
    RecordsetPtr back = RoundTrip(*rs);
    ASSERT_NE(back, nullptr);
    ExpectSameRows(*rs, *back);
}

TEST(RowsetXmlWrite, SchemaAttributesAndValueForms) {
    std::vector<ColumnInfo> cols = EveryType();
    RecordsetPtr rs = Recordset::Create(cols);
    rs->AddRow();
    rs->SetInt(0, 1);
    rs->SetInt(4, 1);
    rs->SetDouble(6, 0.1);
    // A raw -15000 is -1.5000. The row expected below has "-1.5", with the trailing zeros dropped.
    rs->SetCurrency(7, Currency{-15000});
    rs->SetDouble(8, 2.5);
    rs->SetDate(9, EncodeDate(2012, 1, 1));
    String xml = WriteRowsetXml(*rs);
    EXPECT_THAT(xml, HasSubstr("xmlns:s=\"uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882\""));
    EXPECT_THAT(xml, HasSubstr("xmlns:z=\"#RowsetSchema\""));
    // The tag ends right after rs:keycolumn, which also shows that rs:nullable is left out for a
    // NOT NULL column; that fact is stated by rs:maybenull on the datatype instead.
    EXPECT_THAT(xml, HasSubstr("<s:AttributeType name=\"i2\" rs:number=\"1\" rs:keycolumn=\"true\">"));
    EXPECT_THAT(xml, HasSubstr("<s:datatype dt:type=\"i2\" rs:maybenull=\"false\"/>"));
    EXPECT_THAT(xml, HasSubstr("name=\"ui1\" rs:number=\"4\" rs:nullable=\"true\" rs:hidden=\"true\">"));
    EXPECT_THAT(xml,
                HasSubstr("dt:type=\"number\" rs:dbtype=\"numeric\" rs:precision=\"19\" rs:scale=\"4\""));
    // Numeric and Currency share dt:type "number", so rs:dbtype is what lets a reader tell them
    // apart.
    EXPECT_THAT(xml, HasSubstr("dt:type=\"number\" rs:dbtype=\"currency\""));
    EXPECT_THAT(xml, HasSubstr("dt:type=\"string\" rs:dbtype=\"str\" dt:maxLength=\"50\""));
    // A WString is written without rs:dbtype, while a String has "str". That difference is what
    // restores the right type on reading.
    EXPECT_THAT(xml, HasSubstr("dt:type=\"string\" dt:maxLength=\"100\" rs:long=\"true\""));
    // Nulls are absent attributes; the written ones in their short exact forms.
    EXPECT_THAT(xml, HasSubstr("<z:row i2=\"1\" b=\"True\" r8=\"0.1\" cy=\"-1.5\" num=\"2.5\" "
                               "dt=\"2012-01-01T00:00:00\"/>"));
    EXPECT_THAT(xml, HasSubstr("<rs:data>"));
}

TEST(RowsetXmlWrite, FollowsTheViewAndPutsTheCursorBack) {
    RecordsetPtr rs = Recordset::Create({Col("n", ColumnType::Integer)});
    for (int v : {5, 1, 4, 2, 3}) {
        rs->AddRow();
        rs->SetInt(0, v);
    }
    // The filter drops the 1 and the sort reverses the rest, giving 5, 4, 3, 2. The order the rows
    // were added in matches neither, so text written from the underlying rows would fail below.
    rs->SetFilter("n > 1");
    rs->SetSort("n DESC");
    rs->SetAbsolutePosition(3);
    // The bookmark and the position are both kept: writing has to walk the rows, and afterwards
    // the cursor must be on the same row at the same place in the view.
    const std::uint32_t bookmark = rs->Bookmark();
    String xml = WriteRowsetXml(*rs);
    EXPECT_EQ(rs->Bookmark(), bookmark);
    EXPECT_EQ(rs->AbsolutePosition(), 3);
    RecordsetPtr back = MustRead(xml);
    ASSERT_NE(back, nullptr);
    std::vector<std::int64_t> seen;
    for (back->MoveFirst(); !back->Eof(); back->MoveNext()) seen.push_back(back->GetInt(0));
    EXPECT_EQ(seen, (std::vector<std::int64_t>{5, 4, 3, 2}));

    while (!rs->Eof()) rs->MoveNext();
    // A cursor past the last row has no current row to return to, so putting it back is a case of
    // its own.
    WriteRowsetXml(*rs);
    EXPECT_TRUE(rs->Eof());
}

TEST(RowsetXmlWrite, DatesAreWrittenAsDateTimeToIsoWritesThem) {
    const TDateTime dates[] = {
        EncodeDate(2012, 1, 1),
        EncodeDateTime(2012, 1, 1, 23, 59, 59, 999),
        EncodeDateTime(1899, 12, 30, 0, 0, 0, 1),
        EncodeDateTime(1899, 12, 29, 6, 0, 0),  // negative day count with a time of day
        EncodeDateTime(1, 1, 1, 0, 0, 0),
        EncodeDateTime(9999, 12, 31, 23, 59, 59, 999),
        TDateTime(41000.99999999),  // rounds to the next day
        TDateTime(-0.5),
    };
    // One column, so each row is a single AddDate closed by EndRow, and the writer is used
    // directly, without a recordset.
    RowsetXmlWriter w({Col("d", ColumnType::DateTime)});
    for (TDateTime d : dates) {
        w.AddDate(d);
        w.EndRow();
    }
    String xml = w.Finish();
    // The closing quote and "/>" are part of the expected text, so a longer value that merely
    // starts with the right date does not pass.
    for (TDateTime d : dates) EXPECT_THAT(xml, HasSubstr("d=\"" + DateTimeToIso(d) + "\"/>"));
    // These have no four-digit year to write. The tightest is 3e6: 9999-12-31 is day 2958465, so
    // it falls a little over a century later.
    for (double bad : {1e300, -1e300, 3e6, std::nan("")}) {
        // A new writer for every value keeps what one refusal leaves behind from deciding the
        // next.
        RowsetXmlWriter refuses({Col("d", ColumnType::DateTime)});
        EXPECT_THROW(refuses.AddDate(TDateTime(bad)), EConvertError) << bad;
    }
}

// The columns come from the schema, not from the rows, so they have to survive when there are
// none.
TEST(RowsetXmlWrite, EmptyRecordsetGivesEmptyData) {
    RecordsetPtr rs = Recordset::Create({Col("a", ColumnType::WString)});
    String xml = WriteRowsetXml(*rs);
    RecordsetPtr back = MustRead(xml);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->RecordCount(), 0);
    EXPECT_EQ(back->ColumnCount(), 1);
}

TEST(RowsetXmlWrite, NulCharacterIsRefused) {
    RecordsetPtr rs = Recordset::Create({Col("a", ColumnType::WString)});
    rs->AddRow();
    // The explicit length keeps the zero byte in the value. XML has no way to represent that
    // character, not even as a reference, so the writer has to throw instead of cutting or
    // dropping it.
    rs->SetText(0, std::string_view("a\0b", 3));
    EXPECT_THROW(WriteRowsetXml(*rs), EConvertError);
}

TEST(RowsetXmlWriter, StreamsRowsWithoutARecordset) {
    std::vector<ColumnInfo> cols = {Col("id", ColumnType::Integer),   Col("amount", ColumnType::Currency),
                                    Col("rate", ColumnType::Double),  Col("flag", ColumnType::Boolean),
                                    Col("name", ColumnType::WString), Col("day", ColumnType::DateTime)};
    // Each Add call fills the next column from the left and EndRow closes the row, so the calls
    // below must follow the order of cols. The values mix types on purpose, to show which
    // conversions the writer accepts.
    RowsetXmlWriter w(cols);
    w.ReserveRows(2);
    w.AddInt(1);
    w.AddInt(5);  // whole amount
    w.AddInt(3);  // an integer into a double column
    // An integer 0 into the Boolean column, which reads back as false; the second row uses
    // AddBoolean for the same column.
    w.AddInt(0);
    w.AddText("甲");
    w.AddDate(EncodeDate(2020, 2, 29));
    w.EndRow();
    w.AddDouble(2.0);  // whole double into an integer column
    w.AddCurrency(Currency{12345});
    w.AddDouble(-0.5);
    w.AddBoolean(true);
    w.AddNull();
    w.AddNull();
    w.EndRow();
    RecordsetPtr rs = MustRead(w.Finish());
    ASSERT_NE(rs, nullptr);
    ASSERT_EQ(rs->RecordCount(), 2);
    rs->MoveFirst();
    EXPECT_EQ(rs->GetInt(0), 1);
    // The integer 5 went in as an amount, not as a raw value: 5 times 10000 is 50000.
    EXPECT_TRUE(rs->Value(1) == Variant(Currency{50000}));
    EXPECT_EQ(rs->GetDouble(2), 3.0);
    EXPECT_EQ(rs->GetInt(3), 0);
    EXPECT_EQ(rs->GetText(4), "甲");
    EXPECT_EQ(rs->GetDate(5), EncodeDate(2020, 2, 29));
    rs->MoveNext();
    EXPECT_EQ(rs->GetInt(0), 2);
    EXPECT_TRUE(rs->Value(1) == Variant(Currency{12345}));
    EXPECT_EQ(rs->GetDouble(2), -0.5);
    EXPECT_EQ(rs->GetInt(3), 1);
    EXPECT_TRUE(rs->IsNull(4));
    EXPECT_TRUE(rs->IsNull(5));
}

TEST(RowsetXmlWriter, RefusesValuesTheColumnCannotTake) {
    std::vector<ColumnInfo> cols = {Col("small", ColumnType::SmallInt), Col("day", ColumnType::DateTime),
                                    Col("id", ColumnType::Guid), Col("t", ColumnType::WString)};
    // Each attempt gets its own writer, starting at the first column. The lambdas call AddNull to
    // step over columns until they reach the one that should refuse the value.
    auto attempt = [&](auto add) {
        RowsetXmlWriter w(cols);
        add(w);
    };
    // A SmallInt ends at 32767. The next two lines offer a fraction and a NaN, which no integer
    // column can hold, whereas the whole 2.0 in the test above was accepted.
    EXPECT_THROW(attempt([](RowsetXmlWriter& w) { w.AddInt(40000); }), EConvertError);
    EXPECT_THROW(attempt([](RowsetXmlWriter& w) { w.AddDouble(1.5); }), EConvertError);
    EXPECT_THROW(attempt([](RowsetXmlWriter& w) { w.AddDouble(NAN); }), EConvertError);
    // Text is not parsed into other types, even if it looks right: neither "1" for the integer
    // column nor, on the next line, a well-formed date for the date column.
    EXPECT_THROW(attempt([](RowsetXmlWriter& w) { w.AddText("1"); }), EConvertError);
    EXPECT_THROW(attempt([](RowsetXmlWriter& w) { w.AddNull(), w.AddText("2012-01-01"); }), EConvertError);
    EXPECT_THROW(attempt([](RowsetXmlWriter& w) { w.AddNull(), w.AddNull(), w.AddText("not a guid"); }),
                 EConvertError);
    // The byte C3 opens a two-byte UTF-8 sequence whose second byte never comes.
    EXPECT_THROW(
        attempt([](RowsetXmlWriter& w) { w.AddNull(), w.AddNull(), w.AddNull(), w.AddText("\xC3"); }),
        EConvertError);
    // A row may not end short: here only one of four columns has been given, and leaving the rest
    // out is not taken as null.
    EXPECT_THROW(attempt([](RowsetXmlWriter& w) { w.AddNull(), w.EndRow(); }), EConvertError);
    // Four nulls fill the row; the fifth has no column to go to.
    EXPECT_THROW(attempt([](RowsetXmlWriter& w) {
                     for (int i = 0; i < 5; ++i) w.AddNull();
                 }),
                 EConvertError);
}

// The prefix s is bound to a foreign namespace and its empty Schema comes first, so a reader that
// went by prefix would pick the wrong one and find no columns. The rows use the default namespace
// and then a prefix declared on the row itself.
TEST(RowsetXmlRead, ResolvesNamespacesByUriNotPrefix) {
    // Other prefixes, the row namespace as the default one, and a declaration on rs:data itself.
    String xml =
        "<xml xmlns:a='uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882' "
        "xmlns:b='uuid:C2F41010-65B3-11d1-A29F-00AA00C14882' xmlns:s='urn:not-the-schema'>"
        "<s:Schema/>"
        "<a:Schema xmlns:c='urn:schemas-microsoft-com:rowset'><a:ElementType name='row'>"
        "<a:AttributeType name='x' c:number='1'><a:datatype b:type='int'/></a:AttributeType>"
        "</a:ElementType></a:Schema>"
        "<d:data xmlns:d='urn:schemas-microsoft-com:rowset' xmlns='#RowsetSchema'><row x='1'/><row x='2'/>"
        "<q:row xmlns:q='#RowsetSchema' x='3'/></d:data></xml>";
    RecordsetPtr rs = MustRead(xml);
    ASSERT_NE(rs, nullptr);
    // An Integer here means b:type was recognised as the datatype attribute; unrecognised, the
    // column would have fallen back to text.
    EXPECT_EQ(rs->Column(0).Type, ColumnType::Integer);
    ASSERT_EQ(rs->RecordCount(), 3);
    rs->MoveLast();
    EXPECT_EQ(rs->GetInt(0), 3);
}

// The columns are declared in the order 3, 1, 2 and the rows give their attributes in yet another
// order, so only rs:number can explain the positions checked below.
TEST(RowsetXmlRead, ColumnOrderFollowsRsNumberAndAliasesGiveRealNames) {
    String xml =
        Doc("<s:AttributeType name='c3' rs:number='3' rs:name='base currency'/>"
            "<s:AttributeType name='first' rs:number='1' dt:type='int'/>"
            "<s:AttributeType name='second' rs:number='2' rs:hidden='true'><s:datatype dt:type='boolean'/>"
            "</s:AttributeType>",
            "<z:row c3='CNY' first='1' second='TRUE'/><z:row second='false' first='2' extra='ignored'/>");
    RecordsetPtr rs = MustRead(xml);
    ASSERT_NE(rs, nullptr);
    ASSERT_EQ(rs->ColumnCount(), 3);
    EXPECT_EQ(rs->Column(0).Name, "first");
    EXPECT_EQ(rs->Column(1).Name, "second");
    EXPECT_TRUE(rs->Column(1).Hidden);
    EXPECT_EQ(rs->Column(2).Name, "base currency");
    EXPECT_EQ(rs->Column(2).Type, ColumnType::WString);  // no type given
    rs->MoveFirst();
    // Rows refer to the column by the schema's name, "c3", while the recordset shows "base
    // currency" from rs:name.
    EXPECT_EQ(rs->GetText(2), "CNY");
    EXPECT_EQ(rs->GetInt(1), 1);
    rs->MoveNext();
    EXPECT_EQ(rs->GetInt(0), 2);
    EXPECT_EQ(rs->GetInt(1), 0);
    // The second row has no c3, which gives null, and its attribute "extra" matches no column and
    // is passed over without an error.
    EXPECT_TRUE(rs->IsNull(2));
}

TEST(RowsetXmlRead, TypeMapping) {
    struct Case {
        const char* type;  // attributes of s:datatype
        ColumnType expected;
    };
    // For "number" the rs:dbtype decides, with Numeric as the fallback, and "string" becomes
    // String only with "str". The last entry has no dt:type at all and reads as WString.
    const Case cases[] = {
        {"dt:type='int'", ColumnType::Integer},
        {"dt:type='i4'", ColumnType::Integer},
        {"dt:type='i2'", ColumnType::SmallInt},
        {"dt:type='ui1'", ColumnType::UnsignedTinyInt},
        {"dt:type='i8'", ColumnType::BigInt},
        {"dt:type='float'", ColumnType::Double},
        {"dt:type='r8'", ColumnType::Double},
        {"dt:type='r4'", ColumnType::Single},
        {"dt:type='number' rs:dbtype='currency'", ColumnType::Currency},
        {"dt:type='number' rs:dbtype='numeric' rs:precision='18' rs:scale='2'", ColumnType::Numeric},
        {"dt:type='number' rs:dbtype='decimal'", ColumnType::Numeric},
        {"dt:type='number'", ColumnType::Numeric},
        {"dt:type='fixed.14.4'", ColumnType::Currency},
        {"dt:type='dateTime' rs:dbtype='timestamp'", ColumnType::DateTime},
        {"dt:type='dateTime' rs:dbtype='variantdate'", ColumnType::DateTime},
        {"dt:type='date'", ColumnType::DateTime},
        {"dt:type='boolean'", ColumnType::Boolean},
        {"dt:type='uuid'", ColumnType::Guid},
        {"dt:type='string' rs:dbtype='str'", ColumnType::String},
        {"dt:type='string'", ColumnType::WString},
        {"dt:type='string' rs:long='true' dt:maxLength='2147483647'", ColumnType::WString},
        {"dt:type='bin.hex' rs:long='true'", ColumnType::Binary},
        {"", ColumnType::WString},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        // The type is known from the schema alone, so the document needs no rows.
        RecordsetPtr rs = MustRead(Doc(
            String("<s:AttributeType name='v' rs:number='1'><s:datatype ") + c.type + "/></s:AttributeType>",
            ""));
        if (rs == nullptr) continue;
        EXPECT_EQ(rs->Column(0).Type, c.expected);
    }
    // The properties are split between the AttributeType and its datatype child, and the column
    // has to gather them from both. The value '1' for rs:keycolumn shows that flags accept more
    // than "true".
    RecordsetPtr rs = MustRead(Doc(
        "<s:AttributeType name='v' rs:number='1' rs:nullable='true' rs:keycolumn='1'>"
        "<s:datatype dt:type='number' rs:dbtype='numeric' rs:precision='18' rs:scale='2' dt:maxLength='19' "
        "rs:fixedlength='true' rs:maybenull='false'/></s:AttributeType>",
        ""));
    ASSERT_NE(rs, nullptr);
    const ColumnInfo& c = rs->Column(0);
    EXPECT_EQ(c.Precision, 18);
    EXPECT_EQ(c.NumericScale, 2);
    EXPECT_EQ(c.DefinedSize, 19);
    EXPECT_TRUE(c.FixedLength);
    EXPECT_TRUE(c.KeyColumn);
    EXPECT_FALSE(c.Nullable);  // rs:maybenull='false' wins: the column is NOT NULL
}

TEST(RowsetXmlRead, ValueForms) {
    String xml = Doc(
        "<s:AttributeType name='d' rs:number='1' dt:type='dateTime'/>"
        "<s:AttributeType name='b' rs:number='2' dt:type='boolean'/>"
        "<s:AttributeType name='f' rs:number='3' dt:type='float'/>"
        "<s:AttributeType name='i' rs:number='4' dt:type='int'/>"
        "<s:AttributeType name='m' rs:number='5'><s:datatype dt:type='number' rs:dbtype='currency'/>"
        "</s:AttributeType>"
        "<s:AttributeType name='t' rs:number='6'/>",
        "<z:row d='2012-01-01T00:00:00' b='True' f='-1.5E+3' i='+42' m='922337203685477.5807' t='a&#xA;b'/>"
        "<z:row d='2012-03-04T05:06:07.250Z' b='0' f='.5' i='-7' m='0.00005' t='a\nb\r\nc\td'/>"
        "<z:row d='2012-03-04' b='FALSE' f='1e-2' i='0' m='-0.00005' t=''/>"
        "<z:row d='1899-12-30T12:00:00' b='1' f='+2' i='007' m='1.5e2'/>");
    RecordsetPtr rs = MustRead(xml);
    ASSERT_NE(rs, nullptr);
    rs->MoveFirst();
    EXPECT_EQ(rs->GetDate(0), EncodeDate(2012, 1, 1));
    EXPECT_EQ(rs->GetInt(1), 1);
    EXPECT_EQ(rs->GetDouble(2), -1500.0);
    EXPECT_EQ(rs->GetInt(3), 42);
    // This must be the exact largest raw value; parsed through a double, the last digits would be
    // rounded away.
    EXPECT_TRUE(rs->Value(4) == Variant(Currency{std::numeric_limits<std::int64_t>::max()}));
    EXPECT_EQ(rs->GetText(5), "a\nb");  // a character reference keeps the line feed
    rs->MoveNext();
    // The fraction .250 becomes 250 milliseconds, and the trailing Z is accepted without shifting
    // the time.
    EXPECT_EQ(rs->GetDate(0), EncodeDateTime(2012, 3, 4, 5, 6, 7, 250));
    EXPECT_EQ(rs->GetInt(1), 0);
    EXPECT_EQ(rs->GetDouble(2), 0.5);
    EXPECT_EQ(rs->GetInt(3), -7);
    EXPECT_TRUE(rs->Value(4) == Variant(Currency{1}));  // half of the last place rounds away from zero
    // The CR LF between b and c counts as one line end and so becomes one blank, not two.
    EXPECT_EQ(rs->GetText(5), "a b c d");               // literal ones are blanks, as XML normalises them
    rs->MoveNext();
    EXPECT_EQ(rs->GetDate(0), EncodeDate(2012, 3, 4));
    EXPECT_EQ(rs->GetInt(1), 0);
    EXPECT_EQ(rs->GetDouble(2), 0.01);
    // Minus 0.00005 is half a raw unit below zero and goes to -1, mirroring the positive case in
    // the row before.
    EXPECT_TRUE(rs->Value(4) == Variant(Currency{-1}));
    // This row has t='' and the last one has no t at all: the first is an empty text, the second a
    // null.
    EXPECT_FALSE(rs->IsNull(5));
    rs->MoveNext();
    EXPECT_EQ(rs->GetDate(0), EncodeDateTime(1899, 12, 30, 12, 0, 0));
    EXPECT_EQ(rs->GetInt(1), 1);
    EXPECT_EQ(rs->GetDouble(2), 2.0);
    // Leading zeros are plain decimal, not a sign of octal.
    EXPECT_EQ(rs->GetInt(3), 7);
    // An exponent is accepted for currency too: 1.5e2 is 150, times 10000 is 1500000.
    EXPECT_TRUE(rs->Value(4) == Variant(Currency{1500000}));
    EXPECT_TRUE(rs->IsNull(5));
}

TEST(RowsetXmlRead, PendingChangesAndEmptyData) {
    const String columns = "<s:AttributeType name='n' rs:number='1' dt:type='int'/>";
    RecordsetPtr rs =
        MustRead(Doc(columns,
                     "<z:row n='1'/>"
                     "<rs:update><rs:original><z:row n='2'/></rs:original><z:row n='20'/></rs:update>"
                     "<rs:insert><z:row n='3'/><z:row n='4'/></rs:insert>"
                     "<rs:delete><z:row n='5'/></rs:delete>"
                     "<z:row n='6'/>"));
    ASSERT_NE(rs, nullptr);
    std::vector<std::int64_t> seen;
    for (rs->MoveFirst(); !rs->Eof(); rs->MoveNext()) seen.push_back(rs->GetInt(0));
    // Pending inserts count as rows, in document order among the others. Updates and deletes are
    // skipped whole, so neither the original 2 nor its replacement 20 appears, nor the deleted 5.
    EXPECT_EQ(seen, (std::vector<std::int64_t>{1, 3, 4, 6}));

    String empty = Doc(columns, "");
    // 19 is the length of the start and end tag together, so the pair is replaced by the
    // self-closing form, which must also mean no rows.
    empty.replace(empty.find("<rs:data></rs:data>"), 19, "<rs:data/>");
    rs = MustRead(empty);
    ASSERT_NE(rs, nullptr);
    EXPECT_EQ(rs->RecordCount(), 0);
    EXPECT_TRUE(rs->Eof());
}

TEST(RowsetXmlRead, MalformedInputsAreRefusedWithAReason) {
    const String intCol = "<s:AttributeType name='n' rs:number='1' dt:type='int'/>";
    // A one-column, one-row document in which only the datatype's attributes and the value vary.
    // The value is inserted as it is, so it may contain references or invalid bytes.
    auto oneValue = [](const char* type, const char* value) {
        return Doc(
            String("<s:AttributeType name='v' rs:number='1'><s:datatype ") + type + "/></s:AttributeType>",
            String("<z:row v='") + value + "'/>");
    };
    String manyColumns;
    // 4097 columns is one more than the reader allows, each with a valid name and number, so the
    // limit is the only thing left to object to.
    for (int i = 1; i <= 4097; ++i)
        manyColumns +=
            "<s:AttributeType name='c" + std::to_string(i) + "' rs:number='" + std::to_string(i) + "'/>";
    struct Case {
        const char* what;
        String xml;
        // A fragment the error must contain. An empty one matches anything and leaves only the
        // checks that there is some message and that it is valid UTF-8.
        const char* reason;
    };
    // Several cases sit one step outside a range: 2147483648 for int, 922337203685477.5808 for
    // currency, -1 for ui1. In the case of broken bytes, the stray C3 and the control character
    // each show as "?" while the "(" between them stays, hence '?(?'.
    const Case cases[] = {
        {"empty", "", "not well-formed"},
        {"not XML", "this is not xml", "not well-formed"},
        {"truncated", Doc(intCol, "<z:row n='1'/>").substr(0, 200), "not well-formed"},
        {"wrong root", "<rowset><rs:data/></rowset>", "root element"},
        {"missing schema", String(kHead) + "<rs:data/></xml>", "no s:Schema"},
        {"schema under a foreign namespace",
         "<xml xmlns:s='urn:other' xmlns:rs='urn:schemas-microsoft-com:rowset'><s:Schema/><rs:data/></xml>",
         "no s:Schema"},
        {"no ElementType", String(kHead) + "<s:Schema/><rs:data/></xml>", "no s:ElementType"},
        {"absent rs:data", Doc(intCol, "").substr(0, Doc(intCol, "").find("<rs:data>")) + "</xml>",
         "no rs:data"},
        {"undeclared prefix", Doc(intCol, "<q:row n='1'/>"), "prefix 'q'"},
        {"bad type", Doc("<s:AttributeType name='n' rs:number='1' dt:type='quaternion'/>", ""), "quaternion"},
        {"duplicate rs:number",
         Doc("<s:AttributeType name='a' rs:number='1'/><s:AttributeType name='b' rs:number='1'/>", ""),
         "same rs:number"},
        {"huge rs:number", Doc("<s:AttributeType name='a' rs:number='99999999999999999999'/>", ""),
         "rs:number"},
        {"rs:number beyond the columns", Doc("<s:AttributeType name='a' rs:number='2'/>", ""), "rs:number 2"},
        {"rs:number zero", Doc("<s:AttributeType name='a' rs:number='0'/>", ""), "rs:number"},
        {"negative maxLength", Doc("<s:AttributeType name='a' rs:number='1' dt:maxLength='-1'/>", ""),
         "maxLength"},
        {"column without name", Doc("<s:AttributeType rs:number='1'/>", ""), "no name"},
        {"same name twice",
         Doc("<s:AttributeType name='a' rs:number='1'/><s:AttributeType name='A' rs:number='2'/>", ""), ""},
        {"too many columns", Doc(manyColumns, ""), "more than 4096"},
        {"int not a number", oneValue("dt:type='int'", "abc"), "row 1, column 'v'"},
        {"int of broken bytes", oneValue("dt:type='int'", "\xC3\x28&#x1;"), "'?(?' is not a valid Integer"},
        {"int out of range", oneValue("dt:type='int'", "2147483648"), "not a valid Integer"},
        {"ui1 negative", oneValue("dt:type='ui1'", "-1"), "UnsignedTinyInt"},
        {"int with fraction", oneValue("dt:type='int'", "1.5"), "Integer"},
        {"empty int", oneValue("dt:type='int'", ""), "Integer"},
        {"bool yes", oneValue("dt:type='boolean'", "yes"), "Boolean"},
        {"double junk", oneValue("dt:type='float'", "1.5x"), "Double"},
        {"double grouping", oneValue("dt:type='float'", "1,000.5"), "Double"},
        {"double too large", oneValue("dt:type='float'", "1e400"), "Double"},
        {"currency too large", oneValue("dt:type='number' rs:dbtype='currency'", "922337203685477.5808"),
         "Currency"},
        {"currency junk", oneValue("dt:type='number' rs:dbtype='currency'", "1.2.3"), "Currency"},
        {"date month 13", oneValue("dt:type='dateTime'", "2012-13-01T00:00:00"), "DateTime"},
        {"date junk", oneValue("dt:type='dateTime'", "yesterday"), "DateTime"},
        {"guid junk", oneValue("dt:type='uuid'", "not-a-guid"), "Guid"},
        {"hex odd", oneValue("dt:type='bin.hex'", "abc"), "Binary"},
        {"hex junk", oneValue("dt:type='bin.hex'", "zz"), "Binary"},
        {"text not UTF-8", oneValue("dt:type='string'", "\xC3\x28"), "row 1, column 'v'"},
        {"lone surrogate reference", oneValue("dt:type='string'", "&#xD800;"), "row 1, column 'v'"},
        {"value twice in a row", Doc(intCol, "<z:row n='1' n='2'/>"), "twice"},
        {"unknown element among rows", Doc(intCol, "<z:row n='1'/><z:other/>"), "unexpected element"},
        {"error names the row", Doc(intCol, "<z:row n='1'/><z:row n='2'/><z:row n='x'/>"), "row 3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        String error;
        RecordsetPtr rs = ReadRowsetXml(c.xml, &error);
        // EXPECT rather than ASSERT, so one case wrongly accepted does not hide the results of
        // those after it.
        EXPECT_EQ(rs, nullptr);
        EXPECT_THAT(error, HasSubstr(c.reason));
        EXPECT_FALSE(error.empty());
        // Messages quote parts of the input, some of which is not valid UTF-8 here, so the quoting
        // has to replace the bad bytes.
        EXPECT_TRUE(IsValidUtf8(error)) << error;
    }
    EXPECT_EQ(ReadRowsetXml("<", nullptr), nullptr);  // the reason is optional
}

TEST(RowsetXmlRead, HostileStructureDoesNotCrash) {
    // Deep nesting, a large text and a doctype with entities: refused or read, never a crash.
    String deep = String(kHead) + String(100000, '<') + "</xml>";
    // A hundred thousand "<" in a row can never be well-formed, so the only acceptable answer is a
    // refusal.
    EXPECT_EQ(ReadRowsetXml(deep, nullptr), nullptr);
    String nested;
    // The elements are 20000 deep. A reader that recursed once per level would use stack in
    // proportion to the input.
    for (int i = 0; i < 20000; ++i) nested += "<a>";
    for (int i = 0; i < 20000; ++i) nested += "</a>";
    String deepData = Doc("<s:AttributeType name='n' rs:number='1'/>", "");
    deepData.insert(deepData.find("</rs:data>"), "<rs:delete>" + nested + "</rs:delete>");
    // The nesting sits inside rs:delete, whose content is skipped, so the document is valid and
    // must be read. Directly under rs:data, the unknown elements would be refused instead.
    EXPECT_NE(ReadRowsetXml(deepData, nullptr), nullptr);
    String bomb = "<!DOCTYPE xml [<!ENTITY a 'aaaaaaaaaa'><!ENTITY b '&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;'>]>" +
                  Doc("<s:AttributeType name='n' rs:number='1'/>", "<z:row n='&b;'/>");
    String error;
    RecordsetPtr rs = ReadRowsetXml(bomb, &error);
    // Refusing the document is acceptable as well, so the text is checked only if it was read.
    if (rs != nullptr) {  // entities are not expanded: the reference stays as written
        rs->MoveFirst();
        EXPECT_EQ(rs->GetText(0), "&b;");
    }
}

}  // namespace
