#include "ServiceTestSupport.h"

namespace {

using Formulas = ServiceFixture;

TEST_F(Formulas, CatalogueAndParameterDefinitions) {
    RecordsetPtr cat = Rows(Call(maker, "Get_TDDWJZGS_List_cdgz", "<Param Gslx=\"1\"/>"));
    ASSERT_EQ(cat->RecordCount(), 3);
    ASSERT_TRUE(cat->Find("l_id = 28"));
    EXPECT_NE(VarToStr(cat->Value("vc_sql")).find(":d_clr"), String::npos);
    EXPECT_EQ(Rows(Call(maker, "Get_TDDWJZGS_List_cdgz", "<Param Gslx=\"2\"/>"))->RecordCount(), 0);
    RecordsetPtr defs = Rows(Call(maker, "Get_TDDWJZGS_TJ", "<Param id=\"28\" />"));
    ASSERT_EQ(defs->RecordCount(), 3);
    String codes;
    for (defs->MoveFirst(); !defs->Eof(); defs->MoveNext()) codes += VarToStr(defs->Value("vc_csdm")) + " ";
    EXPECT_EQ(codes, ":d_clr :l_jjdm :en_yqsy ");
    defs->MoveFirst();
    EXPECT_EQ(defs->Value("l_cslx").AsInteger(), 2);
    EXPECT_EQ(defs->Value("l_csgs").AsInteger(), 0);
}

TEST_F(Formulas, BothKindsDrawFromOneIdSequence) {
    std::int64_t a = NewId(maker);
    std::int64_t b = Rows(Call(maker, "Get_TDDWJZGS_ID", ""))->Value("C").AsInt64();
    std::int64_t c = NewId(checker);
    EXPECT_EQ(b, a + 1);
    EXPECT_EQ(c, b + 1);
}

TEST_F(Formulas, ParameterValuesFollowTheSettingsVersions) {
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
            checker, "Get_TDDWJZGS_CSZ",
            Doc("Param", {{"ztbh", "1001"}, {"fjjjdm", "150001"}, {"l_id", IntToStr(id)}, {"csdm", code}})));
        return rs->RecordCount() == 1 ? VarToStr(rs->Value("vc_csz")) : String("<none>");
    };
    ASSERT_EQ(insert(":d_clr", "20250101").Status, 0);
    ASSERT_EQ(insert("l_ztbh", "1001,1002").Status, 0);
    EXPECT_EQ(value(":l_ztbh"), "1001,1002");  // stored without the colon, looked up with it
    ASSERT_EQ(insert(":d_clr", "20250102").Status, 0);
    EXPECT_EQ(value(":d_clr"), "20250102");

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
    ASSERT_EQ(Call(maker, "Add_TDDwjzgssz_Item", save).Status, id);
    ASSERT_EQ(ById(checker, "Verify_Dwjzgssz_Item", id).Status, 0);

    // The editor's store: remove all, insert anew. On the verified setting that is one pending change.
    ASSERT_EQ(Call(maker, "Del_TDDWJZGS_CSZ",
                   Doc("Param", {{"ztbh", "1001"}, {"fjjjdm", "150001"}, {"l_id", IntToStr(id)}}))
                  .Status,
              0);
    EXPECT_EQ(StateOf(id), 3);
    EXPECT_EQ(value(":d_clr"), "<none>");
    ASSERT_EQ(insert(":d_clr", "20260101").Status, 0);
    EXPECT_EQ(value(":d_clr"), "20260101");
    // Another account set in the request does not reach this setting.
    EXPECT_LT(Call(maker, "Del_TDDWJZGS_CSZ",
                   Doc("Param", {{"ztbh", "1002"}, {"fjjjdm", ""}, {"l_id", IntToStr(id)}}))
                  .Status,
              0);
    ASSERT_EQ(ById(maker, "Undo_Dwjzgssz_Item", id).Status, 0);
    EXPECT_EQ(value(":d_clr"), "20250102");
    EXPECT_EQ(value("l_ztbh"), "1001,1002");
}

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
    list->MoveFirst();
    std::int64_t specific = list->Value("L_ID").AsInt64();
    EXPECT_LT(
        Call(maker, "Edit_Dwjzgssz_Item", SaveText(specific, Day(2025, 1, 1), Day(2025, 12, 31))).Status, 0);
}

}  // namespace
