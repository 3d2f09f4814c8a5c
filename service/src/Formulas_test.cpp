/*
 * Checks the formula catalogue, the stored parameter values and the dependent lists by sending XML
 * requests as different operators, and the list expression parser by calling it directly. The
 * service tests expect the rows that SeedDemoData writes, so changes to its formulas, funds or
 * rights show up here. The parameter tests follow the editor's order: obtain an ID, insert values,
 * save the setting, then remove and insert values again before an edit. A negative Status means a
 * refusal, and its Error text tells which rule applied.
 */
#include "ServiceTestSupport.h"
#include "service/ListExpression.h"

namespace {

using Formulas = ServiceFixture;

// The four rows are formulas 27 to 30, all of catalogue type 1. A type without formulas answers
// with an empty rowset, not with an error.
TEST_F(Formulas, CatalogueAndParameterDefinitions) {
    RecordsetPtr cat = Rows(Call(maker, "Get_TDDWJZGS_List_cdgz", "<Param Gslx=\"1\"/>"));
    ASSERT_EQ(cat->RecordCount(), 4);
    ASSERT_TRUE(cat->Find("l_id = 28"));
    EXPECT_NE(VarToStr(cat->Value("vc_sql")).find(":d_clr"), String::npos);
    EXPECT_EQ(Rows(Call(maker, "Get_TDDWJZGS_List_cdgz", "<Param Gslx=\"2\"/>"))->RecordCount(), 0);
    RecordsetPtr defs = Rows(Call(maker, "Get_TDDWJZGS_TJ", "<Param id=\"28\" />"));
    ASSERT_EQ(defs->RecordCount(), 3);
    String codes;
    for (defs->MoveFirst(); !defs->Eof(); defs->MoveNext()) codes += VarToStr(defs->Value("vc_csdm")) + " ";
    // The codes come in seq order, the order in which the editor numbers them. The loop leaves a
    // space after the last one too.
    EXPECT_EQ(codes, ":d_clr :l_jjdm :en_yqsy ");
    // The loop above ended past the last row, so the cursor has to return to :d_clr, a date (kind
    // 2) with format flag 0.
    defs->MoveFirst();
    EXPECT_EQ(defs->Value("l_cslx").AsInteger(), 2);
    EXPECT_EQ(defs->Value("l_csgs").AsInteger(), 0);
}

// The numbers must follow each other without a gap, whichever of the two calls is used and
// whichever operator asks.
TEST_F(Formulas, BothKindsDrawFromOneIdSequence) {
    std::int64_t a = NewId(maker);
    std::int64_t b = Rows(Call(maker, "Get_TDDWJZGS_ID", ""))->Value("C").AsInt64();
    std::int64_t c = NewId(checker);
    EXPECT_EQ(b, a + 1);
    EXPECT_EQ(c, b + 1);
}

TEST_F(Formulas, ParameterValuesFollowTheSettingsVersions) {
    // No setting is stored under this ID yet, so the first insertions go straight into slot 0 of
    // param_values and can be read back at once.
    std::int64_t id = Rows(Call(maker, "Get_TDDWJZGS_ID", ""))->Value("C").AsInt64();
    auto insert = [&](const char* code, const char* value) {
        return Call(maker, "Insert_TDDWJZGS_CSZ",
                    Doc("Param", {{"ztbh", "1001"},
                                  {"fjjjdm", "150001"},
                                  {"l_id", IntToStr(id)},
                                  {"csdm", code},
                                  {"csz", value}}));
    };
    auto value = [&](const char* code) {
        RecordsetPtr rs = Rows(Call(
            maker, "Get_TDDWJZGS_CSZ",
            Doc("Param", {{"ztbh", "1001"}, {"fjjjdm", "150001"}, {"l_id", IntToStr(id)}, {"csdm", code}})));
        return rs->RecordCount() == 1 ? VarToStr(rs->Value("vc_csz")) : String("<none>");
    };
    ASSERT_EQ(insert(":d_clr", "20250101").Status, 0);
    ASSERT_EQ(insert("l_ztbh", "1001,1002").Status, 0);
    EXPECT_EQ(value(":l_ztbh"), "1001,1002");  // stored without the colon, looked up with it
    // A second insertion of the same code replaces the value through the ON CONFLICT clause, so
    // the read still finds one row.
    ASSERT_EQ(insert(":d_clr", "20250102").Status, 0);
    EXPECT_EQ(value(":d_clr"), "20250102");

    // The same document serves the first save and all later edits; only the method and the
    // operator change.
    String save = Doc("Param",
                      {{"ID", IntToStr(id)},
                       {"verify", "1"},
                       {"ztbh", "1001"},
                       {"bdate", Day(2067, 1, 1)},
                       {"edate", Day(2067, 12, 31)},
                       {"fjjjdm", "150001"},
                       {"yqnhsyl", "4"},
                       {"gslx", "99"},
                       {"l_dwjzgsid", "28"}},
                      "select jz from nav where d = 46023");
    // Adding returns the setting's ID as Status, whereas the other calls here return 0 on success.
    ASSERT_EQ(Call(maker, "Add_TDDwjzgssz_Item", save).Status, id);
    ASSERT_EQ(ById(checker, "Verify_Dwjzgssz_Item", id).Status, 0);

    // The editor's store: remove all, insert anew, then the edit of the setting. On the verified setting
    // the parameter calls wait in the maker's draft, and the edit makes them one pending change.
    auto del = [&](const ServiceSession& who, const char* ztbh) {
        // Operator and account set are arguments so that a request with the wrong account set can
        // be tried as well.
        return Call(who, "Del_TDDWJZGS_CSZ",
                    Doc("Param", {{"ztbh", ztbh}, {"fjjjdm", "150001"}, {"l_id", IntToStr(id)}}));
    };
    ASSERT_EQ(del(maker, "1001").Status, 0);
    ASSERT_EQ(insert(":d_clr", "20260101").Status, 0);
    // State 1 is the verified setting. The removal and the insertion reached the draft only, and
    // reads take the values from the setting's newest version, so the old ones are still returned.
    EXPECT_EQ(StateOf(id), 1);
    EXPECT_EQ(value(":d_clr"), "20250102");
    EXPECT_EQ(value("l_ztbh"), "1001,1002");
    // Another account set in the request does not reach this setting.
    EXPECT_LT(del(maker, "1002").Status, 0);
    ASSERT_EQ(Call(maker, "Edit_TDDwjzgssz_Item", save).Status, 0);
    // State 3 is a pending modification. The removal had started the draft empty, so it held just
    // :d_clr, and l_ztbh is missing from the new version.
    EXPECT_EQ(StateOf(id), 3);
    EXPECT_EQ(value(":d_clr"), "20260101");
    EXPECT_EQ(value("l_ztbh"), "<none>");
    // The draft ended with the edit: a further edit keeps the pending values.
    ASSERT_EQ(Call(maker, "Edit_TDDwjzgssz_Item", save).Status, 0);
    EXPECT_EQ(value(":d_clr"), "20260101");
    // Undo drops the pending version, and reads return to the values of slot 0, which the edit
    // never touched.
    ASSERT_EQ(ById(maker, "Undo_Dwjzgssz_Item", id).Status, 0);
    EXPECT_EQ(value(":d_clr"), "20250102");
    EXPECT_EQ(value("l_ztbh"), "1001,1002");

    // A save that stops in its parameters leaves no pending change for a checker, and the rules of a
    // change are still checked at each call.
    ASSERT_EQ(del(maker, "1001").Status, 0);
    // A new draft, since the previous one was used up by the maker's edit.
    ASSERT_EQ(insert(":d_clr", "20270101").Status, 0);
    EXPECT_EQ(StateOf(id), 1);
    // The checker finds nothing to verify, because a draft is not a pending change.
    ServiceAnswer verify = ById(checker, "Verify_Dwjzgssz_Item", id);
    EXPECT_LT(verify.Status, 0);
    EXPECT_NE(verify.Error.find("没有待复核的修改"), String::npos) << verify.Error;
    // Drafts are looked up by setting and operator, so this edit does not find the maker's and
    // goes on from the stored values.
    ASSERT_EQ(Call(checker, "Edit_TDDwjzgssz_Item", save).Status, 0);  // the checker's own change
    // The pending change now belongs to the checker. InsertParamValue calls CheckWritable before
    // it opens the draft, so the refusal comes before anything is written.
    ServiceAnswer refused = insert(":d_clr", "20280101");
    EXPECT_LT(refused.Status, 0);
    EXPECT_NE(refused.Error.find("只有修改人可以继续修改"), String::npos) << refused.Error;
    // Nothing of the maker's draft reached the checker's change.
    EXPECT_EQ(value(":d_clr"), "20250102");
    EXPECT_EQ(value("l_ztbh"), "1001,1002");
}

TEST_F(Formulas, WithoutVerificationAnUnfinishedParameterSaveLeavesTheLiveValues) {
    // With this value, and verify "0" in the document, a saved setting is live at once without a
    // checker. Drafts matter even more here: a half finished save would otherwise alter values in
    // use.
    svc->SetSystemParam(0, "JCSZ_DWJZGSSZSFFH", "3");
    std::int64_t id = Rows(Call(maker, "Get_TDDWJZGS_ID", ""))->Value("C").AsInt64();
    auto del = [&] {
        return Call(maker, "Del_TDDWJZGS_CSZ",
                    Doc("Param", {{"ztbh", "1001"}, {"fjjjdm", "150001"}, {"l_id", IntToStr(id)}}))
            .Status;
    };
    auto insert = [&](const char* code, const char* value) {
        return Call(maker, "Insert_TDDWJZGS_CSZ",
                    Doc("Param", {{"ztbh", "1001"},
                                  {"fjjjdm", "150001"},
                                  {"l_id", IntToStr(id)},
                                  {"csdm", code},
                                  {"csz", value}}))
            .Status;
    };
    auto value = [&](const char* code) {
        RecordsetPtr rs = Rows(Call(
            maker, "Get_TDDWJZGS_CSZ",
            Doc("Param", {{"ztbh", "1001"}, {"fjjjdm", "150001"}, {"l_id", IntToStr(id)}, {"csdm", code}})));
        return rs->RecordCount() == 1 ? VarToStr(rs->Value("vc_csz")) : String("<none>");
    };
    // Takes the operator and the method so that the maker's addition and both operators' edits
    // send the same content.
    auto save = [&](const ServiceSession& who, const char* method) {
        return Call(who, method,
                    Doc("Param",
                        {{"ID", IntToStr(id)},
                         {"verify", "0"},
                         {"ztbh", "1001"},
                         {"bdate", Day(2069, 1, 1)},
                         {"edate", Day(2069, 12, 31)},
                         {"fjjjdm", "150001"},
                         {"yqnhsyl", "4"},
                         {"gslx", "99"},
                         {"l_dwjzgsid", "28"}},
                        "select jz from nav"))
            .Status;
    };
    ASSERT_EQ(insert(":d_clr", "20250101"), 0);
    ASSERT_EQ(insert(":l_jjdm", "150001"), 0);
    ASSERT_EQ(save(maker, "Add_TDDwjzgssz_Item"), id);
    // The setting is in the verified state directly after the addition, with no verify call in
    // between.
    ASSERT_EQ(StateOf(id), 1);

    ASSERT_EQ(del(), 0);
    ASSERT_EQ(insert(":d_clr", "20260101"), 0);
    // The removal and the new date are waiting in the draft, so the live values are still
    // complete.
    EXPECT_EQ(value(":d_clr"), "20250101");
    EXPECT_EQ(value(":l_jjdm"), "150001");
    // Another operator's edit meanwhile takes nothing of the maker's draft.
    ASSERT_EQ(save(checker, "Edit_TDDwjzgssz_Item"), 0);
    EXPECT_EQ(value(":d_clr"), "20250101");
    EXPECT_EQ(value(":l_jjdm"), "150001");
    // The maker's edit puts his draft in place whole: what he removed and did not store again is gone.
    ASSERT_EQ(save(maker, "Edit_TDDwjzgssz_Item"), 0);
    EXPECT_EQ(value(":d_clr"), "20260101");
    EXPECT_EQ(value(":l_jjdm"), "<none>");
}

// The catalogue holds the IDs 27 to 30, so the formula ID -1 names nothing and the addition is
// refused.
TEST_F(Formulas, ASpecificSettingNeedsACatalogueFormula) {
    std::int64_t id = Rows(Call(maker, "Get_TDDWJZGS_ID", ""))->Value("C").AsInt64();
    String save = Doc("Param",
                      {{"ID", IntToStr(id)},
                       {"verify", "1"},
                       {"ztbh", "1001"},
                       {"bdate", Day(2068, 1, 1)},
                       {"edate", Day(2068, 1, 1)},
                       {"fjjjdm", ""},
                       {"yqnhsyl", "0"},
                       {"gslx", "99"},
                       {"l_dwjzgsid", "-1"}},
                      "x");
    ServiceAnswer a = Call(maker, "Add_TDDwjzgssz_Item", save);
    EXPECT_LT(a.Status, 0);
    EXPECT_NE(a.Error.find("不存在"), String::npos);
    // A specific setting is not edited as a formula setting.
    RecordsetPtr list =
        Rows(Call(maker, "Get_TDDwjzgssz_List", Doc("param", {{"ztbh", "1001"}, {"flag", "1"}})));
    // Takes an existing specific setting of 1001 from the list, so that the refusal below concerns
    // its kind and not an unknown ID.
    list->MoveFirst();
    std::int64_t specific = list->Value("L_ID").AsInt64();
    EXPECT_LT(
        Call(maker, "Edit_Dwjzgssz_Item", SaveText(specific, Day(2025, 1, 1), Day(2025, 12, 31))).Status, 0);
}

}  // namespace

namespace {

using DependentLists = ServiceFixture;

// Needs neither database nor fixture. allowCodes is true for the catalogue's pattern and false for
// what the editor sends, so a code such as :l_ztbh is accepted only in the first.
TEST(ListExpressionParser, ReadsLiteralsAndRefusesEverythingElse) {
    struct Case {
        const char* text;
        bool allowCodes;
        const char* want;  // source and arguments joined by "|", or the error's beginning
    };
    // Positions in the errors count characters from 1, not bytes. In 分级基金代码(:l_ztbh) the name
    // takes six and the bracket is the seventh, so the code is reported at 8. In 分级基金代码(1001 the
    // text ends after eleven characters and the fault is reported at 12.
    const Case cases[] = {
        {"分级基金代码(1001)", false, "分级基金代码|1001"},
        {" 分级基金代码 ( 1001 , -2.5 ) ", false, "分级基金代码|1001|-2.5"},
        {"席位代码('it''s', '')", false, "席位代码|it's|"},
        {"L(to_date('20250101','yyyymmdd'), TO_DATE ( '20251231' , 'yyyymmdd' ))", false,
         "L|20250101|20251231"},
        {"分级基金代码()", false, "分级基金代码"},
        {"分级基金代码(:l_ztbh, 2)", true, "分级基金代码|:l_ztbh|2"},
        {"分级基金代码(:l_ztbh)", false, "第8个字符处参数应为"},
        {"select * from operators", false, "第8个字符处列表名称后应为"},
        {"分级基金代码(1001); drop table settings", false, "第13个字符处“)”后不应再有内容"},
        {"分级基金代码(1001", false, "第12个字符处参数后应为"},
        {"分级基金代码('abc)", false, "第13个字符处文本缺少"},
        {"分级基金代码(to_date('2025','yyyymmdd'))", false, "第"},
        {"分级基金代码(to_date('20250101','dd'))", false, "第"},
        {"分级基金代码(1001 || 1)", false, "第13个字符处参数后应为"},
        {"(1001)", false, "第1个字符处应以列表名称开头"},
        {"分级基金代码(-)", false, "第8个字符处数字无效"},
        {"", false, "第1个字符处应以列表名称开头"},
    };
    for (const Case& c : cases) {
        String error;
        auto e = ParseListExpression(c.text, c.allowCodes, &error);
        String got;
        if (e) {
            got = e->Source;
            // Each argument adds a bar, even an empty one, so 席位代码('it''s', '') gives 席位代码|it's|
            // while an empty argument list gives the bare name.
            for (const ListArgument& a : e->Args) got += "|" + a.Value;
            EXPECT_EQ(got, c.want) << c.text;
        } else {
            // Only the beginning of the message is compared. A case with the wrong outcome fails
            // in either branch, since an error text never equals a source with arguments, nor the
            // reverse.
            EXPECT_EQ(error.rfind(c.want, 0), 0u) << c.text << ": " << error;
        }
    }
    // One character over the limit is refused, and a null error pointer is accepted when the
    // caller does not want the message.
    EXPECT_FALSE(ParseListExpression(String(kMaxListExpressionLength + 1, 'a'), false, nullptr));
    // The byte 0xFF cannot occur in UTF-8, so the text is refused as malformed.
    EXPECT_FALSE(ParseListExpression("L(\xff)", false, nullptr));
}

TEST_F(DependentLists, AnswerTheCataloguesFormWithBoundValuesOnly) {
    // The formula is fixed at 30, the one that has a dependent list in the demo catalogue.
    auto list = [&](const ServiceSession& who, const String& code, const String& expr) {
        return Call(who, "Get_TDDWJZGS_CSLB", Doc("Param", {{"id", "30"}, {"csdm", code}, {"expr", expr}}));
    };
    // Flattens the rows to "code=label;" so that order, labels and repeated rows are checked in
    // one comparison.
    auto keys = [&](const ServiceAnswer& a) {
        String out;
        RecordsetPtr rs = Rows(a);
        for (rs->MoveFirst(); !rs->Eof(); rs->MoveNext())
            out += VarToStr(rs->Value("vc_dm")) + "=" + VarToStr(rs->Value("vc_mc")) + ";";
        return out;
    };
    EXPECT_EQ(keys(list(maker, ":vc_fjjj", "分级基金代码(1001)")),
              "150001=150001 稳健A;150002=150002 进取B;");
    // One code of the pattern may be replaced by several account sets, as numbers or quoted
    // digits. The repeated 1001 adds no rows, because DependentList skips codes it has already
    // written.
    EXPECT_EQ(keys(list(maker, ":vc_fjjj", "分级基金代码(1001,'1002', 1001)")),
              "150001=150001 稳健A;150002=150002 进取B;150011=150011 双利A;150012=150012 双利B;");

    struct Refusal {
        const ServiceSession* who;
        const char* code;
        const char* expr;
        const char* part;  // of the error text
    };
    // The refusals come from different stages of DependentList: the parameter must exist and be of
    // kind 9, the expression must parse and name the catalogue's source, its arguments must be
    // account sets, and the operator must be allowed to use them. 分级基金代码() parses correctly and
    // fails only when the account sets are collected.
    const Refusal refusals[] = {
        {&maker, ":vc_fjjj", "select fjjjdm from graded_funds", "联动列表表达式无效"},
        {&maker, ":vc_fjjj", "席位代码(1001)", "不是参数“:vc_fjjj”的形式“分级基金代码(:l_ztbh)”"},
        {&maker, ":vc_fjjj", "分级基金代码(1001) union select code from operators", "联动列表表达式无效"},
        {&maker, ":vc_fjjj", "分级基金代码()", "请先选择账套"},
        {&maker, ":vc_fjjj", "分级基金代码(to_date('20250101','yyyymmdd'))", "应为账套编号"},
        {&viewer, ":vc_fjjj", "分级基金代码(1002)", "没有账套1002的使用权限"},
        {&maker, ":vc_gddm", "股东代码(1001)", "不是联动列表参数"},
        {&maker, ":nothing", "分级基金代码(1001)", "没有参数"},
    };
    for (const Refusal& r : refusals) {
        ServiceAnswer a = list(*r.who, r.code, r.expr);
        EXPECT_LT(a.Status, 0) << r.expr;
        EXPECT_NE(a.Error.find(r.part), String::npos) << r.expr << ": " << a.Error;
    }
}

}  // namespace
