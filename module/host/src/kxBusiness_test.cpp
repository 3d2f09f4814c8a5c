/*
 * Checks the business call helpers against a scripted provider and a scripted message host,
 * comparing the requests sent, the results decoded and the boxes a user would see. Provider
 * answers are queued before the calls that use them, and expected boxes are announced before the
 * call that shows them. The tests with boxes then require the host's problem list to be empty, and
 * several also count the message log to catch a box too many or too few.
 */
#include "host/kxBusiness.h"

#include <gtest/gtest.h>

#include "TestProvider.h"
#include "vcl/TestHost.h"
#include "xml/XmlDocument.h"

namespace {

TEST(CallBusiness, TravelsAsGbkOrUtf16AndLosesNoCharacter) {
    TTestProvider p;
    p.Answer("Stock_List", 0, Variant("ok"));
    p.Answer("Get_Dwjzgssz_List", -5, Variant(), "账套 1001 不存在");
    // 𠀀 and € lie outside GBK; GB18030 carries them.
    TBusinessAnswer a = CallBusiness(TCallWidth::Text, "Stock_List", "<param n=\"基金€𠀀\"/>");
    EXPECT_EQ(a.Status, 0);
    // The raw bytes show which encoding went out, and the decoded text after it shows that no
    // character was lost on the way.
    EXPECT_EQ(p.Calls()[0].rawText, Utf8ToGbk("<param n=\"基金€𠀀\"/>"));
    EXPECT_EQ(p.Calls()[0].params, "<param n=\"基金€𠀀\"/>");
    a = CallBusiness(TCallWidth::Wide, "Get_Dwjzgssz_List", "<param/>");
    EXPECT_TRUE(p.Calls()[1].wide);
    EXPECT_TRUE(a.Failed());
    // The provider hands the error over as UTF-16, so equality here covers the conversion back to
    // UTF-8.
    EXPECT_EQ(a.Error, "账套 1001 不存在");
}

TEST(ParamDocuments, HostileValuesStayWellFormed) {
    TParamDoc doc("<Params/>");
    // Quotes, ampersands and angle brackets would break the attribute if written unescaped.
    // Reading the document back tests the value itself and leaves the way of escaping open.
    doc.Set("vc_fjjjdm", Variant("A\"&<B>")).Set("l_id", Variant(12)).Set("flag", Variant(FlagText(true)));
    XmlDocument back;
    ASSERT_TRUE(back.LoadXml(doc.Text()));
    EXPECT_EQ(back.Root().AttributeText("vc_fjjjdm"), "A\"&<B>");
    EXPECT_EQ(back.Root().AttributeText("l_id"), "12");
    EXPECT_EQ(back.Root().AttributeText("flag"), "1");

    // The last value contains the sequence that ends a CDATA section, so inserting it unchanged
    // would cut the text short and spoil the document.
    String t = ParamTemplate("<Param ID=\"%d\" bz=\"%s\"><![CDATA[%s]]></Param>", {7, "x\"&y", "a]]>b"});
    ASSERT_TRUE(back.LoadXml(t)) << t;
    EXPECT_EQ(back.Root().AttributeText("bz"), "x\"&y");
    EXPECT_EQ(back.Root().Text(), "a]]>b");
    // In binary floating point 0.1 + 0.2 is slightly more than 0.3; the text must not show that
    // remainder.
    EXPECT_EQ(NumberText(0.1 + 0.2), "0.3");
    EXPECT_EQ(DateText(EncodeDate(2024, 2, 29)), "20240229");
}

TEST(ParamDocuments, AttributesOfAGivenDocument) {
    EXPECT_EQ(VarToStr(ParamAttr("<param ztbh=\"1001,1002\" bdate=\"20240101\"/>", "ztbh")), "1001,1002");
    EXPECT_TRUE(ParamAttr("<param/>", "ztbh").IsNull());
    // A document cut off in the middle must answer null like a missing attribute, without an
    // exception.
    EXPECT_TRUE(ParamAttr("<param ztbh=", "ztbh").IsNull());
    EXPECT_TRUE(ParamAttr("", "ztbh").IsNull());
}

TEST(ResultRecordset, ObjectTextAndNothing) {
    auto rs = Recordset::Create({{"l_zqnm", ColumnType::Integer}});
    rs->AddRow();
    rs->SetInt(0, 42);
    TBusinessAnswer object{0, Variant(std::static_pointer_cast<VariantObject>(rs)), ""};
    // The very same object has to come back, not a copy of its rows.
    EXPECT_EQ(ResultRecordset(object), rs);
    TBusinessAnswer text{0, Variant(RowsetOf({"a"}, {{"x"}, {"\x01"}})), ""};
    RecordsetPtr read = ResultRecordset(text);
    ASSERT_TRUE(read);
    ASSERT_EQ(read->RecordCount(), 2);
    read->MoveLast();
    // The column was created as "a", so asking for "A" also shows that the lookup ignores case.
    EXPECT_EQ(FieldText(*read, "A"), "");  // a null reads as the empty text
    // An empty result, a text that is no rowset and a failed call all give no rows. The failed one
    // carries a valid rowset on purpose: the status must win over the result.
    for (const TBusinessAnswer& none :
         {TBusinessAnswer{0, Variant(), ""}, TBusinessAnswer{0, Variant("<bad"), ""},
          TBusinessAnswer{-1, text.Result, "e"}})
        EXPECT_FALSE(ResultRecordset(none));
}

TEST(FailureForms, EmptyErrorTextsAndPrefixes) {
    TScriptedHost host;
    // Titled: warning boxes need a text, error boxes are shown with an empty one.
    ShowTitled("", "获取证券列表", kFlagsWarning);
    // No box was announced for the call above, because a warning with an empty text has to stay
    // silent; the same empty text with the error icon is shown.
    host.ExpectMessage("", "获取单位净值公式设置列表错误", kFlagsError);
    ShowTitled("", "获取单位净值公式设置列表错误", kFlagsError);
    // Skip overrides the icon, so even an error box is left out when there is no text.
    ShowTitled("", "获取特定公式", kFlagsError, TEmptyError::Skip);
    host.ExpectMessage("无权限", "删除单位净值公式设置", kFlagsWarning);
    ShowTitled("无权限", "删除单位净值公式设置", kFlagsWarning);
    // Rule rejection and prefixed form, also with an empty error text.
    host.ExpectMessage("分段区间重叠", "提示", kFlagsWarning);
    ShowRuleOrPrefixed({kRuleRejection, Variant(), "分段区间重叠"},
                       "新建单位净值公式设置-计提方式时出错:\n\r");
    host.ExpectMessage("新建单位净值公式设置-计提方式时出错:\n\r磁盘满", "提示", kFlagsError);
    // Here the prefix ends in kLfCr, and the announced box spells that out as a line feed followed
    // by a carriage return.
    ShowRuleOrPrefixed({-1, Variant(), "磁盘满"}, "新建单位净值公式设置-计提方式时出错:" + String(kLfCr));
    host.ExpectMessage("获取主键ID时出错:", "提示", kFlagsError);
    ShowPrefixed("获取主键ID时出错:", "");
    host.ExpectMessage("判断是否存在计提方式时报错:\n\rx", "计提方式存在校验", kFlagsError);
    ShowPrefixed("判断是否存在计提方式时报错:\n\r", "x", "计提方式存在校验");
    EXPECT_TRUE(host.Problems().empty()) << host.Problems().front();
    // Eight calls give six boxes: the empty warning and the skipped error leave no trace in the
    // log.
    EXPECT_EQ(host.MessageLog().size(), 6u);
}

TEST(FailureForms, EveryPrefixWithItsEndingAndTitle) {
    // The endings differ: some prefixes end in a line feed and carriage return, some in a plain
    // colon, and one has the break twice. Each is fixed here as users see it, so making them
    // uniform would fail this test.
    const struct {
        TFailurePrefix Prefix;
        const char* Message;  // for the error text "e"
        const char* Title;
    } cases[] = {
        {FailurePrefix::GetAccrual, "获取单条记录信息时出错:\n\re", "提示"},
        {FailurePrefix::EditAccrual, "编辑单位净值公式设置-计提方式时出错:\n\re", "提示"},
        {FailurePrefix::AddAccrual, "新建单位净值公式设置-计提方式时出错:\n\re", "提示"},
        {FailurePrefix::DelAccrual, "删除单位净值公式设置-计提方式时出错:\n\re", "提示"},
        {FailurePrefix::GetId, "获取主键ID时出错:e", "提示"},
        {FailurePrefix::CopyAccruals, "复制对应的计提方式记录时出错:e", "提示"},
        {FailurePrefix::DelAccruals, "删除对应的计提方式记录时出错\n\r\n\re", "提示"},
        {FailurePrefix::CountAccruals, "判断是否存在计提方式时报错:\n\re", "计提方式存在校验"},
        {FailurePrefix::DelParams, "删除特定单位净值公式参数时出错:e", "提示"},
        {FailurePrefix::SaveParams, "保存特定单位净值公式参数时出错:e", "提示"},
    };
    TScriptedHost host;
    for (const auto& c : cases) {
        host.ExpectMessage(c.Message, c.Title, kFlagsError);
        ShowPrefixed(c.Prefix, "e");
    }
    // -9999 is the service's own message whatever the prefix; any other failure takes the prefix.
    host.ExpectMessage("区间重叠", "提示", kFlagsWarning);
    ShowRuleOrPrefixed({kRuleRejection, Variant(), "区间重叠"}, FailurePrefix::AddAccrual);
    host.ExpectMessage("编辑单位净值公式设置-计提方式时出错:\n\r", "提示", kFlagsError);
    ShowRuleOrPrefixed({-1, Variant(), ""}, FailurePrefix::EditAccrual);
    EXPECT_TRUE(host.Problems().empty()) << host.Problems().front();
    // One box for each row of the table, and two more for the calls after the loop.
    EXPECT_EQ(host.MessageLog().size(), std::size(cases) + 2);
}

TEST(CallRead, RowsOnSuccessTitledBoxOnFailure) {
    TTestProvider p;
    // The same method gets two answers in a row: the first read receives two rows, and the second
    // fails with an empty error text.
    p.Answer("Get_Dwjzgssz_List", 0, Variant(RowsetOf({"l_id"}, {{"1"}, {"2"}})));
    p.Answer("Get_Dwjzgssz_List", -1, Variant(), "");
    p.Answer("View_Dwjzgssz_Item", -1, Variant(), "");
    TScriptedHost host;
    TReadAnswer r = CallRead(TCallWidth::Wide, "Get_Dwjzgssz_List", "<param/>", "获取列表错误", kFlagsError);
    ASSERT_TRUE(r.Ok);
    ASSERT_TRUE(r.Rows);
    EXPECT_EQ(r.Rows->RecordCount(), 2);
    // A list load shows its box even without an error text; a record load with the warning icon does not.
    host.ExpectMessage("", "获取列表错误", kFlagsError);
    r = CallRead(TCallWidth::Wide, "Get_Dwjzgssz_List", "<param/>", "获取列表错误", kFlagsError);
    EXPECT_FALSE(r.Ok);
    // The variable held two rows from the first read; after the failed one it must hold none.
    EXPECT_FALSE(r.Rows);
    EXPECT_TRUE(
        CallWrite(TCallWidth::Wide, "View_Dwjzgssz_Item", "<Params/>", "获取记录", kFlagsWarning).Failed());
    EXPECT_TRUE(host.Problems().empty());
    EXPECT_EQ(host.MessageLog().size(), 1u);
}

TEST(ConfirmCall, OnlyOkGoesOn) {
    TScriptedHost host;
    // Only IDOK counts as consent, so IDNO must stop the action just as IDCANCEL does.
    for (int answer : {IDOK, IDCANCEL, IDNO}) {
        host.ExpectMessage("确定删除?", "删除", kFlagsConfirm, answer);
        EXPECT_EQ(ConfirmCall("确定删除?", "删除"), answer == IDOK);
    }
    EXPECT_TRUE(host.Problems().empty());
}

TEST(CallBatch, StopsAtTheFirstFailure) {
    TTestProvider p;
    // Three answers are queued, but the batch should consume only two, since the second one fails.
    p.Answer("Del_Dwjzgssz_Item", 0);
    p.Answer("Del_Dwjzgssz_Item", -2, Variant(), "记录已复核");
    p.Answer("Del_Dwjzgssz_Item", 0);
    TScriptedHost host;
    host.ExpectMessage("记录已复核", "删除单位净值公式设置", kFlagsWarning);
    TParamDoc doc("<Params/>");
    doc.Set("ztbh", Variant("1001"));
    TBatchOutcome out =
        CallBatch(TCallWidth::Wide, "Del_Dwjzgssz_Item", doc, "ItemID", {Variant(1), Variant(2), Variant(3)},
                  "删除单位净值公式设置", kFlagsWarning);
    EXPECT_EQ(out.Done, 1);
    EXPECT_TRUE(out.Failed);
    // Two recorded calls prove that record 3 was not sent once record 2 had failed.
    ASSERT_EQ(p.Calls().size(), 2u);
    // The attribute set before the batch is still there, and ItemID was replaced, not added a
    // second time.
    EXPECT_EQ(p.Calls()[1].params, "<Params ztbh=\"1001\" ItemID=\"2\"/>");
    EXPECT_TRUE(host.Problems().empty());
}

TEST(CheckTypedText, ControlCharactersAreRefusedNamingTheField) {
    TScriptedHost host;
    // Tab, carriage return and line feed are the control characters that XML 1.0 permits, and
    // markup characters can be escaped, so all of these pass.
    for (const char* fine : {"", "含税\t说明\r\n第二行", "a&b<c>\"d\"]]>"})
        EXPECT_TRUE(CheckTypedText(fine, "备注"));
    // The explicit length 3 keeps the zero byte inside the string, which would otherwise end at
    // "x". The last text is U+FFFF in UTF-8, which is no control character but is not allowed in
    // XML either.
    for (const String& bad : {String("a\x01b"), String("\x1f"), String("x\0y", 3), String("\xEF\xBF\xBF")}) {
        host.ExpectMessage("备注 不能含有控制字符", "提示", kFlagsInfo);
        EXPECT_FALSE(CheckTypedText(bad, "备注"));
    }
    EXPECT_TRUE(host.Problems().empty()) << host.Problems().front();
    EXPECT_EQ(host.MessageLog().size(), 4u);
}

TEST(VerifyStamps, EachRecordIsVerifiedWithTheStampItsRowShowed) {
    // List rows as the service gives them: a pending change with its stamp, a verified record without.
    RecordsetPtr rows = ReadRowsetXml(
        RowsetOf({"L_ID", "state", "L_STAMP"}, {{"7", "3", "41"}, {"8", "1", "\x01"}, {"9", "2", "44"}}),
        nullptr);
    ASSERT_TRUE(rows);
    rows->MoveLast();
    EXPECT_EQ(VarToStr(RowStamp(*rows)), "44");
    TStampIndex stamps(*rows);
    EXPECT_EQ(rows->AbsolutePosition(), 3);  // the walk left the rows' cursor where it was
    EXPECT_EQ(VarToStr(stamps.Of(Variant(7))), "41");
    // The ID is given as text here and as a number in the line before; both forms have to find
    // their row.
    EXPECT_EQ(VarToStr(stamps.Of(Variant("9"))), "44");
    // Record 8 has a null stamp, 10 has no row, and the last two are no numbers at all; each must
    // answer null.
    for (const Variant& none : {Variant(8), Variant(10), NullVariant, Variant("x")})
        EXPECT_TRUE(stamps.Of(none).IsNull());
    rows->MoveFirst();
    rows->MoveNext();
    // The cursor is now on record 8, whose stamp is null.
    EXPECT_TRUE(RowStamp(*rows).IsNull());
    // Rows from before stamps: nothing to send.
    RecordsetPtr old = ReadRowsetXml(RowsetOf({"L_ID"}, {{"7"}}), nullptr);
    old->MoveFirst();
    EXPECT_TRUE(RowStamp(*old).IsNull());
    EXPECT_TRUE(TStampIndex(*old).Of(Variant(7)).IsNull());

    // The kept batch document carries each record's own stamp, never the one before it.
    TTestProvider p;
    // A single queued answer is enough for the three calls, because the last one repeats.
    p.Answer("Verify_Dwjzgssz_Item", 0);
    TParamDoc doc("<Params/>");
    TBatchOutcome out =
        CallBatch(TCallWidth::Wide, "Verify_Dwjzgssz_Item", doc, "ItemID",
                  {Variant(7), Variant(8), Variant(9)}, "复核单位净值公式设置", kFlagsWarning, &stamps);
    EXPECT_EQ(out.Done, 3);
    ASSERT_EQ(p.Calls().size(), 3u);
    EXPECT_EQ(p.Calls()[0].params, "<Params ItemID=\"7\" Stamp=\"41\"/>");
    // Before this call the document still carried 41 from record 7, so the stamp has to be
    // emptied, not merely left unset.
    EXPECT_EQ(p.Calls()[1].params, "<Params ItemID=\"8\" Stamp=\"\"/>");
    EXPECT_EQ(p.Calls()[2].params, "<Params ItemID=\"9\" Stamp=\"44\"/>");
}

}  // namespace
