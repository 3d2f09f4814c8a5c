/*
 * Checks the call functions against a provider that records what it receives and answers with the
 * status, result and failure text set on it, and checks the rowset reader by writing a recordset
 * and reading it back. The provider's wide entry converts to GBK and goes on through its byte
 * entry, so both forms leave their traces in the same fields. Registration is global, so the test
 * clears it before its local provider goes out of scope.
 */
#include "kx/BusinessCall.h"

#include <gtest/gtest.h>

#include "data/RowsetXml.h"

namespace {

class EchoProvider : public IBusinessProvider {
  public:
    int CallText(const AnsiString& method, const AnsiString& params, Variant& result,
                 WideString& error) override {
        // Has to be read before the outputs are overwritten below: it shows whether stale values
        // were emptied before the provider was reached.
        sawEmpty = result.IsEmpty() && error.empty();
        lastMethod = GbkToUtf8(method);
        lastParams = GbkToUtf8(params);
        result = Variant(answer);
        error = Utf8ToUtf16(failure);
        return status;
    }
    int CallWide(const WideString& method, const WideString& params, Variant& result,
                 WideString& error) override {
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
    EXPECT_EQ(BussinessMethod(AnsiString("Stock_List"), AnsiString(), result, error), kNoProviderStatus);
    EXPECT_TRUE(result.IsEmpty());
    EXPECT_FALSE(error.empty());

    EchoProvider p;
    p.status = -3;
    p.failure = "账套不存在";
    SetBusinessProvider(&p);
    error = u"stale";
    result = Variant(7);
    EXPECT_EQ(BussinessMethod(u"Get_Dwjzgssz_List", u"<param ztbh=\"基金\"/>", result, error), -3);
    EXPECT_TRUE(p.sawEmpty);
    EXPECT_EQ(p.lastParams, "<param ztbh=\"基金\"/>");
    EXPECT_EQ(Utf16ToUtf8(error), "账套不存在");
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
    // The last text is well-formed XML, so being parseable alone is not enough to give a
    // recordset.
    for (const char* bad : {"", "<xml", "not xml at all", "<a/>"}) EXPECT_FALSE(XmlToRecordSet(bad)) << bad;
}

}  // namespace
