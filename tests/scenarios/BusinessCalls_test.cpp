/*
 * Sends business calls to the service by method name and checks both the answers and the messages
 * the callers build from them. The fixture fetches an ID, saves a setting under it and reads it
 * back as a recordset, so a save needs an ID fetched first. The tests then cover awkward texts,
 * the two ways of reporting a failure, and a batch delete that breaks off. The scripted host holds
 * the expected messages, which are queued before the code that shows them runs.
 */
#include "ScenarioFixture.h"
#include "data/Recordset.h"
#include "host/kxBusiness.h"

namespace {

class Calls : public Scenario {
  protected:
    // The service hands out the new ID as the answer's status. The check does not stop the test,
    // so after a failed call the caller still receives the zero or negative status.
    int NewId() {
        TBusinessAnswer a = CallBusiness(TCallWidth::Text, "GetID_Dwjzgssz", "");
        EXPECT_GT(a.Status, 0) << a.Error;
        return a.Status;
    }
    // A custom-expression setting, its texts filled into the template as the editor does.
    TBusinessAnswer Save(int id, const String& from, const String& to, const String& code,
                         const String& expression) {
        // The values in braces fill the template's placeholders in order: ID, account set, begin
        // date, end date, code, yield, and last the expression inside the CDATA section. Changing
        // the template means changing this list in step.
        return CallBusiness(
            TCallWidth::Wide, "Add_Dwjzgssz_Item",
            ParamTemplate("<Param ID=\"%d\" verify=\"1\" ztbh=\"%s\" bdate=\"%s\" gslx=\"99\" "
                          "edate=\"%s\" Jtts=\"0\" fjjjdm=\"%s\" yqnhsyl=\"%s\" "
                          "l_dwjzgsid=\"0\"><![CDATA[%s]]></Param>",
                          {id, "1001", from, to, code, NumberText(5), expression}));
    }
    // Answers a recordset standing on its first record. An empty one is left where it is, and a
    // null one is passed on, so callers check the pointer before reading fields.
    RecordsetPtr View(int id) {
        TParamDoc doc("<Params/>");
        doc.Set("ItemID", Variant(id));
        TBusinessAnswer a = CallBusiness(TCallWidth::Wide, "View_Dwjzgssz_Item", doc.Text());
        EXPECT_GE(a.Status, 0) << a.Error;
        RecordsetPtr rs = ResultRecordset(a);
        if (rs && rs->RecordCount() > 0) rs->MoveFirst();
        return rs;
    }
    TScriptedHost host;
};

TEST_F(Calls, HostileTextsReachTheServiceWhole) {
    // Holds "]]>", which would end a CDATA section early, along with the quote, ampersand and
    // less-than sign that XML treats specially. It has to come back character for character.
    const String expression = "[收益率]]]>/365 & \"x\" < 1";
    int id = NewId();
    TBusinessAnswer a =
        Save(id, DateText(EncodeDate(2060, 1, 1)), DateText(EncodeDate(2060, 1, 31)), "150001", expression);
    // A successful save answers with the ID it was given.
    ASSERT_EQ(a.Status, id) << a.Error;
    RecordsetPtr rs = View(id);
    ASSERT_TRUE(rs);
    EXPECT_EQ(FieldText(*rs, "vc_Expression"), expression);

    // An attribute value with a quote and an ampersand: the document is read, and the code is refused
    // by name as the service received it.
    const String code = "15\"&<1>";
    a = Save(NewId(), DateText(EncodeDate(2060, 2, 1)), DateText(EncodeDate(2060, 2, 28)), code, "1");
    ASSERT_TRUE(a.Failed());
    EXPECT_NE(a.Error.find("“" + code + "”"), String::npos) << a.Error;
}

TEST_F(Calls, ListFailureIsTitledAndRuleRejectionStandsAlone) {
    // A list without its account set: titled, error icon.
    TBusinessAnswer list = CallBusiness(TCallWidth::Wide, "Get_Dwjzgssz_List", "<param/>");
    ASSERT_TRUE(list.Failed());
    ASSERT_FALSE(list.Error.empty());
    host.ExpectMessage(list.Error, "获取单位净值公式设置列表错误", kFlagsError);
    ShowTitled(list.Error, "获取单位净值公式设置列表错误", kFlagsError);

    // Adds one accrual tier and returns the raw answer. The lower bound is sent twice, as text and
    // as a number: "D" becomes 0 in en_min, while "1000" is sent unchanged. Wrapping "D" in String
    // compares the characters instead of the pointers.
    auto accrual = [&](int mainId, const char* lower, const char* upper, const char* max) {
        TParamDoc doc("<Param/>");
        doc.Set("l_bhxx", Variant("0"))
            .Set("vc_tjxx", Variant(lower))
            .Set("en_min", Variant(lower == String("D") ? "0" : lower));
        doc.Set("vc_tjsx", Variant(upper)).Set("en_max", Variant(max)).Set("l_bhsx", Variant("1"));
        doc.Set("ID", Variant("")).Set("l_mainid", Variant(mainId)).Set("l_bdsy", Variant("0"));
        doc.Set("en_bdsy", Variant("0")).Set("en_tcbl", Variant(NumberText(10)));
        return CallBusiness(TCallWidth::Wide, "Add_DwjzgsszJtfs_Item", doc.Text());
    };
    int main = NewId();
    TBusinessAnswer first = accrual(main, "D", "2000", "2000");
    ASSERT_GT(first.Status, 0) << first.Error;
    // The first tier runs from 0 to 2000, so 1000 to 3000 shares the stretch from 1000 to 2000
    // with it and is turned down by a rule.
    TBusinessAnswer overlap = accrual(main, "1000", "3000", "3000");
    ASSERT_EQ(overlap.Status, kRuleRejection) << overlap.Error;
    host.ExpectMessage(overlap.Error, "提示", kFlagsWarning);
    ShowRuleOrPrefixed(overlap, String("新建单位净值公式设置-计提方式时出错:") + kLfCr);

    // An ID that is not a number fails without being a rule rejection, so the message gets the
    // prefix and the error icon, where the overlap was shown bare with a warning icon.
    TBusinessAnswer broken =
        CallBusiness(TCallWidth::Wide, "Add_DwjzgsszJtfs_Item", "<Param l_mainid=\"x\"/>");
    ASSERT_TRUE(broken.Failed());
    ASSERT_NE(broken.Status, kRuleRejection);
    host.ExpectMessage("新建单位净值公式设置-计提方式时出错:\n\r" + broken.Error, "提示", kFlagsError);
    ShowRuleOrPrefixed(broken, String("新建单位净值公式设置-计提方式时出错:") + kLfCr);
    EXPECT_TRUE(host.Problems().empty()) << host.Problems().front();
}

TEST_F(Calls, BatchDeleteStopsAtItsFirstFailure) {
    int ids[3];
    for (int i = 0; i < 3; ++i) {
        ids[i] = NewId();
        // All three share one code, so each gets January of its own year, 2061 to 2063, and their
        // periods cannot overlap.
        TBusinessAnswer a = Save(ids[i], DateText(EncodeDate(2061 + i, 1, 1)),
                                 DateText(EncodeDate(2061 + i, 1, 31)), "150001", "[收益率]/365");
        ASSERT_EQ(a.Status, ids[i]) << a.Error;
    }
    // The checker verifies the first and the third; the second stays new and cannot be deleted.
    ASSERT_TRUE(shell->LogIn("checker", kScenarioPassword));
    for (int i : {0, 2}) {
        TParamDoc doc("<Params/>");
        doc.Set("ItemID", Variant(ids[i]));
        TBusinessAnswer v = CallBusiness(TCallWidth::Wide, "Verify_Dwjzgssz_Item", doc.Text());
        ASSERT_GE(v.Status, 0) << v.Error;
    }
    ASSERT_TRUE(shell->LogIn("maker", kScenarioPassword));
    // Reads the state from the service on each use; "?" stands for a missing recordset and matches
    // no expected state.
    auto state = [&](int id) {
        RecordsetPtr rs = View(id);
        return rs ? FieldText(*rs, "l_xgbz") : String("?");
    };
    // Taken after the verification, so the later comparison shows whether the batch touched the
    // third record.
    const String before3 = state(ids[2]);

    host.ExpectMessage("确定要删除选中的3条记录吗?", "删除单位净值公式设置", kFlagsConfirm, IDOK);
    host.ExpectMessage("该记录有待复核的新增，不能删除", "删除单位净值公式设置", kFlagsWarning);
    ASSERT_TRUE(ConfirmCall("确定要删除选中的3条记录吗?", "删除单位净值公式设置"));
    TParamDoc doc("<Params/>");
    std::vector<Variant> keys = {Variant(ids[0]), Variant(ids[1]), Variant(ids[2])};
    // The first key succeeds, the second is refused and the third is not attempted, which gives
    // one done and the failed flag set.
    TBatchOutcome out = CallBatch(TCallWidth::Wide, "Del_Dwjzgssz_Item", doc, "ItemID", keys,
                                  "删除单位净值公式设置", kFlagsWarning);
    EXPECT_EQ(out.Done, 1);
    EXPECT_TRUE(out.Failed);
    ASSERT_EQ(host.MessageLog().size(), 2u);  // the question and one error
    EXPECT_EQ(state(ids[0]), "4");            // its deletion waits for verification
    EXPECT_EQ(state(ids[2]), before3);
    EXPECT_TRUE(host.Problems().empty());
}

}  // namespace
