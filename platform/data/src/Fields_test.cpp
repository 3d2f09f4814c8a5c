/*
 * Checks how dataset columns become typed fields and how those fields read, format, convert and
 * store values. The tests work through a TADODataSet attached to a recordset built in the test, so
 * a call passes through field, dataset and recordset, and some checks read the recordset directly
 * to see what was stored. Mapping, display text and conversion errors are tables of cases run in a
 * loop, with a trace naming the failing row. The conversion tests share a fixture with one row of
 * six columns, which googletest builds anew for each test.
 */
#include "data/Fields.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "DataSetTestRows.h"
#include "base/DateTime.h"
#include "base/Exceptions.h"
#include "base/StrUtils.h"
#include "data/ADODataSet.h"

namespace {

using ::testing::HasSubstr;

// One expected mapping: className is compared with the field's ClassName(), and type with the
// DataType() of both the field and its definition.
struct MappingCase {
    ColumnInfo column;
    bool enableBCD;
    const char* className;
    TFieldType type;
};

// The long data flag alone moves a String column from ftString to ftMemo and a WString column from
// ftWideString to ftWideMemo.
ColumnInfo LongCol(const char* name, ColumnType type) {
    ColumnInfo c = Col(name, type);
    c.LongData = true;
    return c;
}

// The Numeric rows sit on both sides of a boundary: precision 18 with scale 6 must give ftBCD,
// precision 19 with scale 2 ftFMTBcd. With BCD off, both precision 10 and precision 30 must give a
// plain float field.
TEST(FieldMapping, ColumnTypesGiveFieldClassesWithAndWithoutBCD) {
    const std::vector<MappingCase> cases = {
        {Col("c", ColumnType::SmallInt), true, "TSmallintField", ftSmallint},
        {Col("c", ColumnType::Integer), true, "TIntegerField", ftInteger},
        {Col("c", ColumnType::UnsignedTinyInt), true, "TWordField", ftWord},
        {Col("c", ColumnType::BigInt), true, "TLargeintField", ftLargeint},
        {Col("c", ColumnType::Boolean), true, "TBooleanField", ftBoolean},
        {Col("c", ColumnType::Single), true, "TFloatField", ftFloat},
        {Col("c", ColumnType::Double), true, "TFloatField", ftFloat},
        {Col("c", ColumnType::Currency), true, "TCurrencyField", ftCurrency},
        {Col("c", ColumnType::Numeric, 18, 6), true, "TBCDField", ftBCD},
        {Col("c", ColumnType::Numeric, 19, 2), true, "TFMTBCDField", ftFMTBcd},
        {Col("c", ColumnType::Numeric, 10, 2), false, "TFloatField", ftFloat},
        {Col("c", ColumnType::Numeric, 30, 2), false, "TFloatField", ftFloat},
        {Col("c", ColumnType::DateTime), true, "TDateTimeField", ftDateTime},
        {Col("c", ColumnType::String), true, "TStringField", ftString},
        {LongCol("c", ColumnType::String), true, "TMemoField", ftMemo},
        {Col("c", ColumnType::WString), true, "TWideStringField", ftWideString},
        {LongCol("c", ColumnType::WString), true, "TWideMemoField", ftWideMemo},
        {Col("c", ColumnType::Guid), true, "TGuidField", ftGuid},
        {Col("c", ColumnType::Binary), true, "TVarBytesField", ftVarBytes},
    };
    for (const auto& c : cases) {
        for (bool bcd : {true, false}) {
            // Only decimal columns depend on the BCD switch; every other case must hold either way.
            if (c.column.Type == ColumnType::Numeric && bcd != c.enableBCD) continue;
            // Each pass takes a new dataset, so the BCD switch is set before the recordset arrives
            // and nothing carries over from the previous case.
            TADODataSet ds(nullptr);
            ds.SetEnableBCD(bcd);
            ds.SetRecordset(Recordset::Create({c.column}));
            SCOPED_TRACE(std::string(c.className) + (bcd ? " BCD on" : " BCD off"));
            // This has to be an ASSERT, because the next lines index the first field and
            // definition.
            ASSERT_EQ(ds.FieldCount(), 1);
            EXPECT_EQ(ds.Fields()[0]->ClassName(), c.className);
            EXPECT_EQ(ds.Fields()[0]->DataType(), c.type);
            EXPECT_EQ(ds.FieldDefs()[0].DataType(), c.type);
        }
    }
}

TEST(FieldMapping, SwitchingBCDOnAnOpenDatasetRebuildsTheFields) {
    TADODataSet ds(nullptr);
    ds.SetRecordset(MakeRows({Col("en_je", ColumnType::Numeric, 18, 6)}, {{1.234567}}));
    EXPECT_EQ(ds.Fields()[0]->DataType(), ftBCD);
    ds.SetEnableBCD(false);
    ASSERT_TRUE(ds.Active());
    // The field is fetched again after the switch, since a BCD and a float field are objects of
    // different classes and an earlier pointer would not show the rebuilt one.
    EXPECT_EQ(ds.Fields()[0]->DataType(), ftFloat);
    // A float field returns all six decimals, where the BCD field would have rounded to 1.2346.
    EXPECT_DOUBLE_EQ(ds.Fields()[0]->AsFloat(), 1.234567);
}

TEST(FieldDefs, AttributesSizesAndHiddenColumns) {
    // The hidden column is placed first on purpose, so that it shifts the numbering of all columns
    // behind it.
    ColumnInfo hidden = Col("L_ID", ColumnType::Integer);
    hidden.Hidden = true;
    ColumnInfo required = Col("VC_DM", ColumnType::String);
    required.Nullable = false;
    required.DefinedSize = 12;
    required.FixedLength = true;
    TADODataSet ds(nullptr);
    ds.SetName("dsList");
    ds.SetRecordset(MakeRows(
        {hidden, required, LongCol("VC_BZ", ColumnType::WString), Col("EN_BL", ColumnType::Numeric, 18, 6)},
        {{7, "A", "memo", 0.5}}));

    // A hidden column has a definition but no field, so positions among definitions and among fields
    // differ.
    ASSERT_EQ(ds.FieldDefs().Count(), 4);
    ASSERT_EQ(ds.FieldCount(), 3);
    EXPECT_EQ(ds.FindField("L_ID"), nullptr);
    // Comparing the whole attribute set, not one bit, shows that a hidden column is marked with
    // nothing else. The lowercase name also checks that the lookup ignores case.
    EXPECT_EQ(ds.FieldDefs().Find("l_id").Attributes(), static_cast<unsigned>(faHiddenCol));
    TField* dm = ds.FieldByName("vc_dm");
    // VC_DM is the first visible field, so its Index is 0, but it is the second definition, so its
    // one-based FieldNo is 2.
    EXPECT_EQ(dm->Index(), 0);
    EXPECT_EQ(dm->FieldNo(), 2);
    EXPECT_EQ(dm->Size(), 12);
    EXPECT_TRUE(dm->Required());
    EXPECT_EQ(ds.FieldDefs().Find("VC_DM").Attributes(), static_cast<unsigned>(faRequired | faFixed));
    EXPECT_TRUE(ds.FieldDefs().Find("VC_BZ").HasAttribute(faLong));
    const TFieldDef& bl = ds.FieldDefs().Find("EN_BL");
    // For a decimal column the definition's Size carries the scale and not a length.
    EXPECT_EQ(bl.Size(), 6);
    EXPECT_EQ(bl.Precision(), 18);
    // FieldNo counts from one and recordset columns from zero: EN_BL has number 4 and is column 3.
    EXPECT_EQ(ds.Recordset()->Column(bl.FieldNo() - 1).NumericScale, 6);
    // A try block is used because the message matters as well as the type: it must start with the
    // dataset's name.
    try {
        ds.FieldDefs().Find("nope");
        FAIL() << "expected EDatabaseError";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), "dsList: Field 'nope' not found");
    }

    // The setting is followed by closing and reopening, after which the hidden column has a field
    // too. Field pointers and definition references taken above are not used past this point.
    ds.FieldDefs().SetHiddenFields(true);
    ds.Close();
    ds.Open();
    ASSERT_NE(ds.FindField("L_ID"), nullptr);
    EXPECT_EQ(ds.FieldByName("L_ID")->AsInteger(), 7);
}

// One row of the text table: a single column, its only value, the format to apply and the text
// expected. An empty displayFormat asks for the field's default text.
struct TextCase {
    const char* name;
    ColumnInfo column;
    Variant value;
    const char* displayFormat;
    const char* displayText;
};

// Fields that are neither numeric nor dates match no cast and are left alone, so the table can
// pass a format for every row.
void SetDisplayFormat(TField* f, const char* format) {
    if (auto* n = dynamic_cast<TNumericField*>(f)) n->SetDisplayFormat(format);
    if (auto* d = dynamic_cast<TDateTimeField*>(f)) d->SetDisplayFormat(format);
}

// Some values are chosen for their limits. 9007199254740993 is one more than 2 to the power 53, so
// it would change if the text went through a double. -0.00005 lies halfway between two
// four-decimal values and must move away from zero to -0.0001.
TEST(FieldText, DisplayTextByKindFormatAndNull) {
    const Variant null = Variant::Null();
    const std::vector<TextCase> cases = {
        {"int", Col("c", ColumnType::Integer), 1234567, "", "1234567"},
        {"int formatted", Col("c", ColumnType::Integer), 1234567, "#,##0", "1,234,567"},
        {"int null", Col("c", ColumnType::Integer), null, "#,##0", ""},
        {"smallint negative", Col("c", ColumnType::SmallInt), -12, "", "-12"},
        {"bigint", Col("c", ColumnType::BigInt), 9007199254740993LL, "", "9007199254740993"},
        {"float general", Col("c", ColumnType::Double), 0.1 + 0.2, "", "0.3"},
        {"float formatted", Col("c", ColumnType::Double), -1234.5, "#,##0.00;(#,##0.00)", "(1,234.50)"},
        {"float zero section", Col("c", ColumnType::Double), 0.0, "#,##0.00;;Zero", "Zero"},
        {"float null", Col("c", ColumnType::Double), null, "0.00", ""},
        {"currency", Col("c", ColumnType::Currency), 12.5, "", "12.5"},
        {"bcd rounds scale 6 to 4", Col("c", ColumnType::Numeric, 18, 6), 1.234567, "", "1.2346"},
        {"bcd half away from zero", Col("c", ColumnType::Numeric, 18, 6), -0.00005, "", "-0.0001"},
        {"bcd formatted", Col("c", ColumnType::Numeric, 18, 6), 1234.567891, ",0.000000", "1,234.567900"},
        {"fmtbcd keeps digits", Col("c", ColumnType::Numeric, 24, 6), 1.234567, "", "1.234567"},
        {"date only", Col("c", ColumnType::DateTime), EncodeDate(2024, 3, 5), "", "2024-03-05"},
        {"date and time", Col("c", ColumnType::DateTime), EncodeDateTime(2024, 3, 5, 13, 4, 5), "",
         "2024-03-05 13:04:05"},
        {"date formatted", Col("c", ColumnType::DateTime), EncodeDate(2024, 3, 5), "yyyy/m/d", "2024/3/5"},
        {"date null", Col("c", ColumnType::DateTime), null, "yyyy", ""},
        {"true", Col("c", ColumnType::Boolean), true, "", "True"},
        {"false", Col("c", ColumnType::Boolean), false, "", "False"},
        {"boolean null", Col("c", ColumnType::Boolean), null, "", ""},
        {"text", Col("c", ColumnType::WString), "账套 A", "", "账套 A"},
        {"empty text", Col("c", ColumnType::WString), "", "", ""},
        {"memo shows its text", LongCol("c", ColumnType::WString), "line", "", "line"},
        {"bytes as hex", Col("c", ColumnType::Binary), String("\x01\xAB", 2), "", "01AB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TADODataSet ds(nullptr);
        ds.SetRecordset(MakeRows({c.column}, {{c.value}}));
        TField* f = ds.Fields()[0];
        SetDisplayFormat(f, c.displayFormat);
        EXPECT_EQ(f->DisplayText(), c.displayText);
        // Null and empty text both display as a blank, so only this check tells the "empty text"
        // row from the null rows.
        EXPECT_EQ(f->IsNull(), c.value.IsNull());
    }
}

TEST(FieldText, BCDValueIsRoundedCurrencyWhileTheColumnKeepsItsScale) {
    TADODataSet ds(nullptr);
    ds.SetRecordset(MakeRows({Col("en_bl", ColumnType::Numeric, 18, 6)}, {{0.123456}}));
    TField* f = ds.Fields()[0];
    EXPECT_EQ(VarType(f->Value()), varCurrency);
    // Raw counts ten-thousandths: 0.123456 rounds to 0.1235, which is 1235.
    EXPECT_EQ(f->AsCurrency().Raw, 1235);
    EXPECT_DOUBLE_EQ(f->AsFloat(), 0.1235);
    EXPECT_EQ(f->AsString(), "0.1235");
    // Reading beneath the field shows that the rounding happens on the way out and that the stored
    // value is untouched.
    EXPECT_DOUBLE_EQ(ds.Recordset()->GetDouble(0), 0.123456);
}

TEST(FieldText, EditTextUsesTheEditFormatAndFallsBackToTheDisplayFormat) {
    TADODataSet ds(nullptr);
    ds.SetRecordset(MakeRows({Col("c", ColumnType::Double)}, {{1234.5}}));
    auto* f = dynamic_cast<TNumericField*>(ds.Fields()[0]);
    ASSERT_NE(f, nullptr);
    f->SetDisplayFormat("#,##0.00");
    // No edit format is set yet, so the edit text borrows the display format.
    EXPECT_EQ(f->Text(), "1,234.50");
    f->SetEditFormat("0.0");
    EXPECT_EQ(f->Text(), "1234.5");
    EXPECT_EQ(f->DisplayText(), "1,234.50");
    // AsString follows neither format, even with both of them set.
    EXPECT_EQ(f->AsString(), "1234.5");
}

TEST(FieldText, OnGetTextDecidesBothTexts) {
    TADODataSet ds(nullptr);
    ds.SetRecordset(MakeRows({Col("state", ColumnType::Integer)}, {{2}}));
    TField* f = ds.Fields()[0];
    // The handler can call AsString without looping, because that reads the value directly and
    // does not go through the text events. The flag picks the prefix, so 2 becomes "D2" for
    // display and "E2" for editing.
    f->SetOnGetText(TFieldGetTextEvent::From([](TField* sender, String& text, bool display) {
        text = (display ? "D" : "E") + sender->AsString();
    }));
    EXPECT_EQ(f->DisplayText(), "D2");
    EXPECT_EQ(f->Text(), "E2");
}

// The recordset has columns but no rows, which shows that these properties do not depend on a
// current record.
TEST(FieldProperties, DefaultsByKind) {
    TADODataSet ds(nullptr);
    ds.SetRecordset(MakeRows({Col("VC_MC", ColumnType::WString), Col("EN_JE", ColumnType::Double),
                              Col("L_ID", ColumnType::Integer)},
                             {}));
    TField* mc = ds.FieldByName("VC_MC");
    EXPECT_EQ(mc->Alignment(), taLeftJustify);
    // With no label assigned, the field name serves as the label.
    EXPECT_EQ(mc->DisplayLabel(), "VC_MC");
    EXPECT_TRUE(mc->Visible());
    EXPECT_EQ(ds.FieldByName("EN_JE")->Alignment(), taRightJustify);
    EXPECT_EQ(ds.FieldByName("L_ID")->Alignment(), taRightJustify);
    EXPECT_EQ(ds.FieldByName("L_ID")->DisplayWidth(), 11);
    mc->SetDisplayLabel("名称");
    mc->SetDisplayWidth(30);
    EXPECT_EQ(mc->DisplayLabel(), "名称");
    EXPECT_EQ(mc->DisplayWidth(), 30);
    EXPECT_EQ(mc->DataSet(), &ds);
}

// Each test gets its own instance, so a write or a delete in one cannot affect another.
class FieldConversions : public ::testing::Test {
  protected:
    void SetUp() override {
        // The column order is part of the setup: tests address the recordset by position, with
        // L_ID at 0, EN_JE at 2 and VC_MC at 3. Put new columns at the end to keep those numbers
        // valid.
        ds.SetRecordset(MakeRows({Col("L_ID", ColumnType::Integer), Col("L_XH", ColumnType::SmallInt),
                                  Col("EN_JE", ColumnType::Double), Col("VC_MC", ColumnType::WString),
                                  Col("D_KSRQ", ColumnType::DateTime), Col("L_BZ", ColumnType::Boolean)},
                                 {{1, 2, 2.5, "abc", EncodeDate(2024, 1, 31), true}}));
    }
    TField* F(const char* name) { return ds.FieldByName(name); }
    TADODataSet ds{nullptr};
};

TEST_F(FieldConversions, ReadsBetweenKinds) {
    EXPECT_EQ(F("EN_JE")->AsInteger(), 2);  // half to even
    EXPECT_EQ(F("EN_JE")->AsString(), "2.5");
    EXPECT_EQ(F("L_ID")->AsFloat(), 1.0);
    EXPECT_EQ(VarType(F("L_ID")->Value()), varInteger);
    // A date and time at midnight is written without its time part.
    EXPECT_EQ(F("D_KSRQ")->AsString(), "2024-01-31");
    EXPECT_EQ(F("D_KSRQ")->AsDateTime(), EncodeDate(2024, 1, 31));
    EXPECT_TRUE(F("L_BZ")->AsBoolean());
    EXPECT_EQ(F("L_BZ")->AsInteger(), 1);
    // Text is judged by its first letter, so "abc" is simply false and raises no error.
    EXPECT_FALSE(F("VC_MC")->AsBoolean());
    // The leading space must survive the write as text and still be accepted when the text is read
    // as an integer.
    F("VC_MC")->SetAsString(" 42");
    EXPECT_EQ(F("VC_MC")->AsInteger(), 42);
}

TEST_F(FieldConversions, ConversionErrorsNameTheValueAndTheField) {
    // The action is stored as a function so that it runs inside the try block below. The expected
    // message may be just a part of the whole, since it is matched as a substring.
    struct Case {
        const char* name;
        std::function<void()> act;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"text to int", [&] { (void)F("VC_MC")->AsInteger(); },
         "'abc' is not a valid integer value for field 'VC_MC'"},
        {"text to float", [&] { (void)F("VC_MC")->AsFloat(); }, "'abc' is not a valid floating point value"},
        {"text to date", [&] { (void)F("VC_MC")->AsDateTime(); }, "'abc' is not a valid date and time value"},
        {"set int", [&] { F("L_ID")->SetAsString("12x"); },
         "'12x' is not a valid integer value for field 'L_ID'"},
        {"set float", [&] { F("EN_JE")->SetAsString("1,5"); }, "'1,5' is not a valid floating point value"},
        {"set date", [&] { F("D_KSRQ")->SetAsString("2024-02-30"); }, "is not a valid date and time value"},
        {"set boolean", [&] { F("L_BZ")->SetAsString("maybe"); }, "'maybe' is not a valid boolean value"},
        {"smallint range", [&] { F("L_XH")->SetAsInteger(40000); }, "The allowed range is -32768 to 32767"},
        {"date as boolean", [&] { (void)F("D_KSRQ")->AsBoolean(); },
         "Cannot access field 'D_KSRQ' as type Boolean"},
        {"int as date", [&] { (void)F("L_ID")->AsDateTime(); },
         "Cannot access field 'L_ID' as type TDateTime"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            c.act();
            // A missing exception is recorded without leaving the loop, so the remaining cases
            // still run.
            ADD_FAILURE() << "expected EConvertError";
        } catch (const EConvertError& e) {
            EXPECT_THAT(e.Message(), HasSubstr(c.message));
        }
    }
    // A failed write leaves the record as it was.
    EXPECT_EQ(F("L_ID")->AsInteger(), 1);
    // 40000 was refused by the range check before anything was written, so the original 2 is still
    // there.
    EXPECT_EQ(F("L_XH")->AsInteger(), 2);
}

TEST_F(FieldConversions, WritesReachTheRecordset) {
    F("L_ID")->SetAsString("42");
    EXPECT_EQ(ds.Recordset()->GetInt(0), 42);
    // A text Variant given to a float field is converted, and the column receives the number 3.25.
    F("EN_JE")->SetValue(Variant("3.25"));
    EXPECT_DOUBLE_EQ(ds.Recordset()->GetDouble(2), 3.25);
    // 2024 is a leap year, so 29 February is valid, and the missing seconds become 00.
    F("D_KSRQ")->SetAsString("2024-02-29 08:30");
    EXPECT_EQ(F("D_KSRQ")->DisplayText(), "2024-02-29 08:30:00");
    // A leading part of the word is enough: "fa" matches False and "T" matches True.
    F("L_BZ")->SetAsString("fa");
    EXPECT_FALSE(F("L_BZ")->AsBoolean());
    F("L_BZ")->SetAsString("T");
    EXPECT_TRUE(F("L_BZ")->AsBoolean());
    // The number is turned into text before it is stored, so the recordset holds "0.5".
    F("VC_MC")->SetAsFloat(0.5);
    EXPECT_EQ(ds.Recordset()->GetText(3), "0.5");

    // Empty text clears numbers and dates; a string field keeps the empty text.
    F("L_ID")->SetAsString("");
    F("D_KSRQ")->SetAsString(" ");
    F("VC_MC")->SetAsString("");
    EXPECT_TRUE(ds.Recordset()->IsNull(0));
    EXPECT_TRUE(F("D_KSRQ")->IsNull());
    EXPECT_FALSE(F("VC_MC")->IsNull());
    // A cleared integer field still reads as 0; the null itself is visible only through IsNull.
    EXPECT_EQ(F("L_ID")->AsInteger(), 0);
    // Null, unlike empty text, does clear a string field.
    F("VC_MC")->SetValue(Variant::Null());
    EXPECT_TRUE(ds.Recordset()->IsNull(3));
}

TEST_F(FieldConversions, WritesNeedAnOpenRecordAndAWritableField) {
    F("VC_MC")->SetReadOnly(true);
    // Refusing a write to a read-only field is a database error, not a conversion error, because
    // "x" is a perfectly good text.
    EXPECT_THROW(F("VC_MC")->SetAsString("x"), EDatabaseError);
    EXPECT_EQ(F("VC_MC")->AsString(), "abc");

    // Deleting the only row leaves the fields in place but without a record, so reads give null
    // and blank texts while a write throws.
    ds.Delete();
    ASSERT_TRUE(ds.IsEmpty());
    EXPECT_TRUE(F("L_ID")->IsNull());
    EXPECT_EQ(F("L_ID")->AsString(), "");
    EXPECT_EQ(F("L_ID")->DisplayText(), "");
    EXPECT_THROW(F("L_ID")->SetAsInteger(1), EDatabaseError);
}

TEST_F(FieldConversions, OnChangeAndOnSetText) {
    int changes = 0;
    F("VC_MC")->SetOnChange(TFieldNotifyEvent::From([&](TField* f) {
        ++changes;
        // OnChange runs after the store, so the handler already sees the new, uppercased text.
        EXPECT_EQ(f->AsString(), "XYZ");
    }));
    F("VC_MC")->SetOnSetText(
        TFieldSetTextEvent::From([](TField* f, const String& text) { f->SetAsString(UpperCase(text)); }));
    F("VC_MC")->SetText("xyz");
    // SetText calls the handler, which stores "XYZ" through SetAsString and so triggers OnChange
    // once. A second change would mean that SetText also stored the raw "xyz".
    EXPECT_EQ(changes, 1);
}

}  // namespace
