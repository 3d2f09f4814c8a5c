/*
 * Tests for the service helpers around the controls: business calls, XML rowsets and parameters,
 * recordset lookup, date texts, Variant utilities, library names and message boxes. Each test
 * builds its own data. Those that set process-wide state, such as the business provider or the
 * library directory, put it back at the end so that later tests do not inherit it.
 */
#include <gtest/gtest.h>

#include "base/Exceptions.h"
#include "data/RowsetXml.h"
#include "kx/BusinessCall.h"
#include "kx/DateTexts.h"
#include "kx/KxUtils.h"
#include "kx/LibProc.h"
#include "kx/MsgBox.h"
#include "kx/PsADOData.h"
#include "kx/XMLOperator.h"
#include "vcl/TestHost.h"

namespace {

// A provider that records what it was called with and answers from its public fields. Texts are
// kept as UTF-8, so expectations can be written as ordinary literals.
class EchoProvider : public IBusinessProvider {
  public:
    int CallText(const AnsiString& method, const AnsiString& params, Variant& result,
                 WideString& error) override {
        // Taken before the outputs are written, so it tells whether the caller had cleared them.
        sawEmpty = result.IsEmpty() && error.empty();
        lastMethod = GbkToUtf8(method);
        lastParams = GbkToUtf8(params);
        result = Variant(answer);
        error = Utf8ToUtf16(failure);
        return status;
    }
    int CallWide(const WideString& method, const WideString& params, Variant& result,
                 WideString& error) override {
        // The wide form goes through GBK into CallText, which leaves one place that records and
        // answers.
        return CallText(Utf8ToGbk(Utf16ToUtf8(method)), Utf8ToGbk(Utf16ToUtf8(params)), result, error);
    }
    int status = 0;
    String answer, failure, lastMethod, lastParams;
    bool sawEmpty = false;
};

TEST(BussinessMethod, EmptiesResultAndErrorAndFailsWithoutProvider) {
    Variant result("stale");
    WideString error = u"stale";
    SetBusinessProvider(nullptr);
    // Without a provider the call must still clear the stale result, replace the stale error with
    // a message and return its own status.
    EXPECT_EQ(BussinessMethod(AnsiString("Stock_List"), AnsiString(), result, error), kNoProviderStatus);
    EXPECT_TRUE(result.IsEmpty());
    EXPECT_FALSE(error.empty());

    EchoProvider p;
    p.status = -3;
    p.failure = "账套不存在";
    SetBusinessProvider(&p);
    // Both outputs are made dirty again, so that sawEmpty proves they were cleared before the
    // provider ran and not just overwritten by it.
    error = u"stale";
    result = Variant(7);
    EXPECT_EQ(BussinessMethod(u"Get_Dwjzgssz_List", u"<param ztbh=\"基金\"/>", result, error), -3);
    EXPECT_TRUE(p.sawEmpty);
    EXPECT_EQ(p.lastParams, "<param ztbh=\"基金\"/>");
    EXPECT_EQ(Utf16ToUtf8(error), "账套不存在");
    // The provider is a local object, so the global pointer must not outlive it.
    SetBusinessProvider(nullptr);
}

TEST(XmlToRecordSet, ReadsGbkRowsetAndGivesNoneForOtherTexts) {
    auto rs = Recordset::Create({{"vc_mc", ColumnType::WString}});
    rs->AddRow();
    rs->SetText(0, "分级A€");  // the euro sign is outside GBK but inside GB18030
    AnsiString gbk = Utf8ToGbk(WriteRowsetXml(*rs));
    RecordsetPtr back = XmlToRecordSet(gbk);
    ASSERT_TRUE(back);
    ASSERT_EQ(back->RecordCount(), 1);
    back->MoveFirst();
    EXPECT_EQ(back->GetText(0), "分级A€");
    // Empty text, broken XML, plain text and well-formed XML that is no rowset all give an empty
    // pointer instead of an exception.
    for (const char* bad : {"", "<xml", "not xml at all", "<a/>"}) EXPECT_FALSE(XmlToRecordSet(bad)) << bad;
}

TEST(XMLOperator, SetsReplacesAndReadsRootAttributes) {
    TXMLOperator op(WideString(u"<Params/>"));
    op.SetElement("", "ItemID", Variant(1));
    op.SetElement("", "vc_bz", Variant("a\"b&c<d>"));
    op.SetElement("", "ItemID", Variant(2));  // replaced in place, order kept
    // Quotes, ampersands and angle brackets are escaped in the stored text, and the next line
    // shows that reading undoes it.
    EXPECT_EQ(op.Xml(), "<Params ItemID=\"2\" vc_bz=\"a&quot;b&amp;c&lt;d&gt;\"/>");
    EXPECT_EQ(op.GetElementAttr("", "vc_bz").AsString(), "a\"b&c<d>");
    EXPECT_TRUE(op.GetElementAttr("", "missing").IsNull());
    // A path with no matching element reads as Null, just like a missing attribute.
    EXPECT_TRUE(op.GetElementAttr("Row/Cell", "x").IsNull());

    op.SetElement("Row", "n", Variant(2), String(), 1);  // the second Row, created with the first
    // Index 1 counts from zero, so an empty first Row is made to put the attribute on the second.
    EXPECT_EQ(op.Xml(),
              "<Params ItemID=\"2\" vc_bz=\"a&quot;b&amp;c&lt;d&gt;\"><Row/><Row n=\"2\"/></Params>");
    EXPECT_EQ(op.GetElementAttr("Row", "n", 1).AsString(), "2");
    // Two names with one value are refused rather than paired as far as they go.
    EXPECT_THROW(op.SetElement("", std::vector<String>{"a", "b"}, std::vector<Variant>{Variant(1)}),
                 EConvertError);
    // An element that is never closed is rejected in the constructor.
    EXPECT_THROW(TXMLOperator(String("<Param>")), EConvertError);
}

TEST(PsADOData, LocatesThroughTheIndexByTheColumnsKind) {
    auto rs = Recordset::Create({{"L_ID", ColumnType::Integer}, {"vc_dm", ColumnType::WString}});
    // Key 5 appears twice with different texts, which lets the test tell a first match from a
    // search on both columns.
    const std::pair<int, const char*> rows[] = {{5, "A"}, {7, "B"}, {5, "C"}, {9, "D"}};
    for (auto [id, dm] : rows) {
        rs->AddRow();
        rs->SetInt(0, id);
        rs->SetText(1, dm);
    }
    TpsADOData data(rs);
    EXPECT_THROW(data.Locate(Variant(5)), EDatabaseError);  // no index fields yet
    // One unknown name rejects the whole list.
    EXPECT_THROW(data.SetIndexFields("L_ID;nope"), ERecordsetError);
    data.SetIndexFields("L_ID");
    // The text 9 is converted to the integer kind of L_ID, so it finds the row that holds the
    // number 9.
    ASSERT_TRUE(data.Locate(Variant("9")));
    EXPECT_EQ(data.GetFieldValue("vc_dm").AsString(), "D");
    ASSERT_TRUE(data.Locate(Variant(5)));  // the first of two rows with that key
    // Column names are matched without regard to case.
    EXPECT_EQ(data.GetFieldValue("VC_DM").AsString(), "A");
    // Four ways to miss: 6 is in no row, x is not a number, 5.5 is not whole and Null matches only
    // a null field.
    for (const Variant& miss : {Variant(6), Variant("x"), Variant(5.5), Variant::Null()}) {
        EXPECT_FALSE(data.Locate(miss));
        EXPECT_EQ(data.GetFieldValue("vc_dm").AsString(), "A");  // the cursor stays
    }
    // These fields differ from the index fields, so the rows are walked in order: 5/A and 7/B
    // fail, and 5/C matches at position 3.
    ASSERT_TRUE(data.Locate("L_ID;vc_dm", Variant::ArrayOf({Variant(5), Variant("C")})));
    EXPECT_EQ(rs->AbsolutePosition(), 3);
    // This walk runs through all the rows without a match and must then return to position 3.
    EXPECT_FALSE(data.Locate("vc_dm", Variant("Z")));
    EXPECT_EQ(rs->AbsolutePosition(), 3);
    EXPECT_THROW(data.GetFieldValue("nope"), EDatabaseError);
}

TEST(DateTexts, WritesEightDigitsAndReadsTheHostForms) {
    EXPECT_EQ(kxDateToStr(EncodeDateTime(2024, 2, 29, 14, 30, 0)), "20240229");
    // The time form carries the date as well.
    EXPECT_EQ(kxTimeToStr(EncodeDateTime(2024, 2, 29, 14, 30, 5)), "20240229 14:30:05");
    // Dashes and seconds are both optional; a text without seconds reads as second 0.
    const std::pair<const char*, TDateTime> good[] = {
        {"20240229", EncodeDate(2024, 2, 29)},
        {"2024-02-29", EncodeDate(2024, 2, 29)},
        {"20240229 08:05", EncodeDateTime(2024, 2, 29, 8, 5, 0)},
        {"2024-02-29 08:05:09", EncodeDateTime(2024, 2, 29, 8, 5, 9)},
    };
    for (auto [text, want] : good) EXPECT_EQ(kxStrToDateTime(text), want) << text;
    // Besides malformed texts this covers a well-formed date that does not exist: 2023 has no 29
    // February.
    for (const char* bad : {"", "20230229", "2024-2-29x", "29.02.2024", "2024022"})
        EXPECT_THROW(kxStrToDateTime(bad), EConvertError) << bad;
    // Null reads as the zero date, while a text that is no date throws.
    EXPECT_EQ(kxVarToDateTime(Variant::Null()), TDateTime(0));
    EXPECT_EQ(kxVarToDateTime(Variant("20240301")), EncodeDate(2024, 3, 1));
    EXPECT_THROW(kxVarToDateTime(Variant("soon")), EConvertError);
}

TEST(KxUtils, ListsArraysAndTexts) {
    TVariantList list;
    list.Add(Variant(3));
    list.Add(Variant("3"));
    list.Add(Variant(1));
    // The number 3 at index 0 does not equal the text 3, so the match is at index 1.
    EXPECT_EQ(list.IndexOf(Variant("3")), 1);
    EXPECT_TRUE(list.Remove(Variant(3)));
    // The text 3 is still in the list, but it is not equal to the number.
    EXPECT_FALSE(list.Remove(Variant(3)));
    doListSort(list, true);
    ASSERT_EQ(list.Count(), 2);
    // With two items left, index 2 is the first one out of range.
    EXPECT_THROW(list[2], EListError);

    Variant a = StrToArray("a,,b", ',');
    // Three items give bounds 0 to 2, the empty middle one included; an empty text gives no items
    // and a high bound of -1.
    ASSERT_EQ(a.HighBound(), 2);
    EXPECT_EQ(a[1].AsString(), "");
    EXPECT_EQ(StrToArray("", ',').HighBound(), -1);
    EXPECT_EQ(kxStrReplace("a'b'", "'", "''"), "a''b''");
    // An empty pattern changes nothing.
    EXPECT_EQ(kxStrReplace("abc", "", "x"), "abc");
    EXPECT_EQ(IIF(true, "1", "0"), "1");
    // Compared as numbers; as texts, 10 would sort before 2.
    EXPECT_EQ(VarCompareValue(Variant(2), Variant(10)), -1);
    // Outer blanks and exponents are accepted, but thousands separators, hexadecimal and trailing
    // letters are not.
    for (auto [text, numeric] : std::vector<std::pair<const char*, bool>>{{"12", true},
                                                                          {" -1.5e3 ", true},
                                                                          {"", false},
                                                                          {"1,000", false},
                                                                          {"0x10", false},
                                                                          {"12a", false}})
        EXPECT_EQ(isNumeric(text), numeric) << text;
}

TEST(LibProc, RefusesPathsAndAnswersNoneForMissingLibraries) {
    SetLibraryDirectory("/nonexistent-dir");
    // The .dll ending is dropped and the rest gets a lib prefix and .so, whether or not such a
    // file exists.
    EXPECT_EQ(LibraryFileName("kxCommon.dll"), "/nonexistent-dir/libkxCommon.so");
    // The first two leave no name once the ending is gone; the others contain a separator or are a
    // directory reference.
    for (const char* bad : {"", ".dll", "../kxCommon.dll", "a/b.dll", "..", "x\\y"})
        EXPECT_EQ(LibraryFileName(bad), "") << bad;
    EXPECT_EQ(GetLibProcAddress("kxCommon.dll", "FillDictionaryToItems"), nullptr);
    SetLibraryDirectory("");
}

TEST(MsgBox, GoesThroughTheModalHost) {
    TScriptedHost host;
    // The script supplies the answer, so the call returns IDCANCEL without waiting for a user.
    host.ExpectMessage("删除?", "提示", 289, IDCANCEL);
    EXPECT_EQ(kxMsgBox("删除?", "提示", 289), IDCANCEL);
    ShowWaitForm("正在查询");
    CloseWaitForm();
    EXPECT_EQ(host.WaitLog(), (std::vector<String>{"show:正在查询", "close"}));
    // Problems must stay empty, so the scripted host has no complaint about the calls it saw.
    EXPECT_TRUE(host.Problems().empty());
}

}  // namespace
