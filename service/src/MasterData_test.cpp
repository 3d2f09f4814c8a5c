/*
 * Exercises the master data methods through the service as its callers do, logged in as the
 * administrator, and checks the results both in the administrator's lists and in the lookups that
 * other operators use. Single rows are added, edited and disabled first; then whole files are
 * imported, with and without the preview. Expected counts build on the rows the fixture sets up,
 * such as three account sets and five securities, so a change to that data shows up here. Error
 * texts are compared literally, since they are what the user reads.
 */
#include "ServiceTestSupport.h"
#include "base/Csv.h"

namespace {

class MasterData : public ServiceFixture {
  protected:
    void SetUp() override {
        ServiceFixture::SetUp();
        admin = *svc->Login("admin", kTestPassword);
    }
    // The file travels as the document's character data and the preview switch as the attribute
    // Check, which is where the service's Import looks for them.
    ServiceAnswer Import(const char* object, const String& csv, bool check = false) {
        return Call(admin, (String("Import_") + object + "_List").c_str(),
                    Doc("Param", {{"Check", check ? "1" : "0"}}, csv));
    }
    // Counts through the administrator's list, so disabled rows are included. An answer without a
    // rowset gives -1, which no expected count can match by chance.
    int Count(const char* object) {
        RecordsetPtr rs = Rows(Call(admin, (String("Get_") + object + "_List").c_str(), ""));
        return rs ? rs->RecordCount() : -1;
    }
    ServiceSession admin;
};

// Reading the list is refused as well as changing it. The parameters would do for a valid new
// account set, so the refusal of the add cannot come from a missing value, and the final count
// shows that nothing was added.
TEST_F(MasterData, OnlyTheAdministratorChangesMasterData) {
    for (const char* method : {"Get_AccountSet_List", "Add_AccountSet_Item", "Import_Security_List"}) {
        ServiceAnswer a =
            Call(checker, method,
                 Doc("Param", {{"l_ztbh", "3001"}, {"vc_name", "新账套"}, {"vc_type", "分级基金"}}));
        EXPECT_EQ(a.Error, "只有系统管理员才能管理操作员、权限和基础数据") << method;
    }
    EXPECT_EQ(Count("AccountSet"), 3);
}

TEST_F(MasterData, AccountSetsAndGradedFundsAreAddedEditedAndDisabled) {
    auto call = [&](const char* method, std::initializer_list<std::pair<const char*, String>> attrs) {
        return Call(admin, method, Doc("Param", attrs));
    };
    ASSERT_GE(
        call("Add_AccountSet_Item", {{"l_ztbh", "3001"}, {"vc_name", "新分级基金"}, {"vc_type", "分级基金"}})
            .Status,
        0);
    // Same key with another name: the key alone decides that the row exists.
    EXPECT_EQ(
        call("Add_AccountSet_Item", {{"l_ztbh", "3001"}, {"vc_name", "又一个"}, {"vc_type", "分级基金"}})
            .Error,
        "账套“3001”已经存在");
    EXPECT_EQ(
        call("Add_AccountSet_Item", {{"l_ztbh", "abc"}, {"vc_name", "x"}, {"vc_type", "分级基金"}}).Error,
        "账套编号“abc”不是整数");
    // The name is a single blank, which trimming turns into an empty value.
    EXPECT_EQ(
        call("Add_AccountSet_Item", {{"l_ztbh", "3002"}, {"vc_name", " "}, {"vc_type", "分级基金"}}).Error,
        "账套名称不能为空");
    // Account set 3999 does not exist, so the reference check refuses the fund before anything is
    // written.
    EXPECT_EQ(
        call("Add_GradedFund_Item", {{"l_ztbh", "3999"}, {"vc_fjjjdm", "160001"}, {"vc_fjjjmc", "A"}}).Error,
        "账套编号“3999”不存在");
    ASSERT_GE(call("Add_GradedFund_Item", {{"l_ztbh", "3001"}, {"vc_fjjjdm", "160001"}, {"vc_fjjjmc", "新A"}})
                  .Status,
              0);
    ASSERT_GE(
        call("Edit_AccountSet_Item", {{"l_ztbh", "3001"}, {"vc_name", "改名基金"}, {"vc_type", "分级基金"}})
            .Status,
        0);

    // The module's lookups see the new data once the operator has rights on the account set.
    ASSERT_GE(Call(admin, "Set_Operator_Rights",
                   Doc("Param", {{"l_id", IntToStr(demo.Maker)}, {"Rights", "1001:3,3001:3"}}))
                  .Status,
              0);
    // The maker now holds rights on 1001 and 3001. The second set carries the new name, so the
    // earlier edit has reached the lookup.
    auto sets = svc->AccountSets(maker, "分级基金");
    ASSERT_EQ(sets.size(), 2u);
    EXPECT_EQ(sets[1].Name, "改名基金");
    RecordsetPtr funds = Rows(Call(maker, "Get_Fjjjdm_Dwjzgssz", "<param l_ztbh=\"3001\"/>"));
    ASSERT_EQ(funds->RecordCount(), 1);
    EXPECT_EQ(VarToStr(funds->Value("fjjjmc")), "新A");

    // Disabled rows stay in the administrator's list but leave the lookups.
    ASSERT_GE(
        call("Disable_GradedFund_Item", {{"l_ztbh", "3001"}, {"vc_fjjjdm", "160001"}, {"l_disabled", "1"}})
            .Status,
        0);
    EXPECT_EQ(Rows(Call(maker, "Get_Fjjjdm_Dwjzgssz", "<param l_ztbh=\"3001\"/>"))->RecordCount(), 0);
    ASSERT_GE(call("Disable_AccountSet_Item", {{"l_ztbh", "3001"}, {"l_disabled", "1"}}).Status, 0);
    // The rights granted on 3001 have not been withdrawn, yet the set disappears from the maker's
    // choice and its rights read as -1 once it is disabled.
    EXPECT_EQ(svc->AccountSets(maker, "分级基金").size(), 1u);
    EXPECT_EQ(svc->AccountSetRights(maker, 3001), -1);
    // Three sets from the fixture plus 3001, which is still listed although it is disabled.
    EXPECT_EQ(Count("AccountSet"), 4);
    EXPECT_EQ(call("Disable_AccountSet_Item", {{"l_ztbh", "3999"}, {"l_disabled", "1"}}).Error,
              "账套“3999”不存在");
}

// The name is sent in lower case and read back in upper case. The edit finds its row because the
// value is converted before the lookup. Account set 0 passes without a matching account set, and
// the answer 3 cannot be the default, which is 1.
TEST_F(MasterData, TheVerifySwitchIsASystemParameter) {
    ASSERT_GE(Call(admin, "Edit_SysParam_Item",
                   Doc("Param", {{"l_ztbh", "0"}, {"vc_name", "jcsz_dwjzgsszsffh"}, {"vc_value", "3"}}))
                  .Status,
              0);
    RecordsetPtr v = Rows(Call(maker, "Get_Account_SysParam",
                               "<Param FundID=\"0\" Param=\"JCSZ_DWJZGSSZSFFH\" Default=\"1\" Desc=\"\"/>"));
    EXPECT_EQ(VarToStr(v->Value("VC_CSZ")), "3");
}

TEST_F(MasterData, TheFormulaCatalogueIsKeptHereAndADisabledFormulaLeavesTheEditorsTree) {
    // Collects the formula numbers in the order the maker receives them, so that comparing two
    // results also compares their order.
    auto catalogue = [&] {
        RecordsetPtr rs = Rows(Call(maker, "Get_TDDWJZGS_List_cdgz", "<Param Gslx=\"1\"/>"));
        std::vector<String> ids;
        for (rs->MoveFirst(); !rs->Eof(); rs->MoveNext()) ids.push_back(VarToStr(rs->Value("l_id")));
        return ids;
    };
    const auto before = catalogue();
    ASSERT_GE(Call(admin, "Add_FormulaCatalogue_Item",
                   Doc("Param", {{"l_id", "90"},
                                 {"l_gslx", "1"},
                                 {"vc_name", "新公式"},
                                 {"vc_sql", "select :en_x from dual"},
                                 {"l_seq", "9"}}))
                  .Status,
              0);
    // The formula must exist before its parameter can refer to it. The content, vc_csnr, is left
    // out because it is optional.
    ASSERT_GE(Call(admin, "Add_FormulaParam_Item",
                   Doc("Param", {{"l_formula", "90"},
                                 {"l_seq", "1"},
                                 {"l_cslx", "5"},
                                 {"vc_csdm", ":en_x"},
                                 {"vc_csmc", "系数"},
                                 {"l_multi", "0"},
                                 {"l_csgs", "1"}}))
                  .Status,
              0);
    // Formula 91 was never added, so the parameter is refused by its reference.
    EXPECT_EQ(Call(admin, "Add_FormulaParam_Item",
                   Doc("Param", {{"l_formula", "91"},
                                 {"l_seq", "1"},
                                 {"l_cslx", "5"},
                                 {"vc_csdm", ":x"},
                                 {"vc_csmc", "x"},
                                 {"l_multi", "0"},
                                 {"l_csgs", "1"}}))
                  .Error,
              "公式编号“91”不存在");
    EXPECT_EQ(catalogue().size(), before.size() + 1);
    RecordsetPtr params = Rows(Call(maker, "Get_TDDWJZGS_TJ", "<Param id=\"90\"/>"));
    EXPECT_EQ(params->RecordCount(), 1);
    ASSERT_GE(
        Call(admin, "Disable_FormulaCatalogue_Item", Doc("Param", {{"l_id", "90"}, {"l_disabled", "1"}}))
            .Status,
        0);
    // Equal to the first list, not merely as long: the disabled formula is gone and the others
    // kept their order.
    EXPECT_EQ(catalogue(), before);
}

const char kSecurities[] =
    "证券内码,证券代码,ISIN代码,证券名称,市场代码,市场类别,证券类别\r\n"
    "101,600036,CN600036,招商银行,,1,1\r\n"
    "102,000002,,\"万科A, 深市\",SZ,2,1\r\n";

TEST_F(MasterData, AGoodFileIsImportedWholeAndUpdatesKnownRows) {
    ServiceAnswer preview =
        Import("Security", kSecurities + String("1,600000,CN0001,浦发银行改名,,1,1\r\n"), true);
    RecordsetPtr rs = Rows(preview);
    ASSERT_EQ(rs->RecordCount(), 3);
    // The last row reuses security 1, which is already stored, so the preview must announce a
    // change and not a new row.
    rs->MoveLast();
    EXPECT_EQ(VarToStr(rs->Value("vc_action")), "修改");
    EXPECT_EQ(rs->Value("l_row").AsInteger(), 4);
    EXPECT_EQ(Count("Security"), 5);  // a preview writes nothing

    ServiceAnswer a = Import("Security", kSecurities + String("1,600000,CN0001,浦发银行改名,,1,1\r\n"));
    // Two rows added and one changed make 3, while the count rises by just two, from 5 to 7.
    ASSERT_EQ(a.Status, 3) << a.Error;
    EXPECT_EQ(Count("Security"), 7);
    // Asks for category 1 in market 2, which are the values of security 102 in the file.
    RecordsetPtr list = Rows(Call(maker, "Stock_List", "<param ZQLB=\"1\" SCLB=\"2\"/>"));
    bool found = false;
    for (list->MoveFirst(); !list->Eof(); list->MoveNext())
        if (VarToStr(list->Value("vc_zqmc")) == "万科A, 深市")
            found = list->IsNull(list->ColumnIndex("vc_isin"));
    EXPECT_TRUE(found);  // the quoted comma stays in the name; the empty ISIN is null
}

TEST_F(MasterData, AFileWithABadRowImportsNothingAndNamesEveryBadRow) {
    // Covers errors in single rows, errors in the header and a file that cannot be parsed. The
    // first case has two bad rows and expects both messages, which shows that checking goes on
    // after the first.
    const struct {
        String csv;
        std::vector<String> messages;
    } cases[] = {
        {kSecurities + String("103,600519,,,,1,1\r\n104,600520,,某,,x,1\r\n"),
         {"第4行：证券名称不能为空", "第5行：市场类别“x”不是整数"}},
        {kSecurities + String("101,600036,,重复的内码,,1,1\r\n"), {"第4行：与第2行的证券“101”重复"}},
        {kSecurities + String("105,600521,,多一列,,1,1,9\r\n"), {"第4行：有8列，多于表头的7列"}},
        {"证券内码,证券名字\r\n1,x\r\n", {"第1行：表头“证券名字”不是证券的字段"}},
        {"l_zqnm,vc_zqdm\r\n1,x\r\n", {"第1行：缺少“证券名称”列"}},
        {kSecurities + String("106,\"600522,,x,,1,1\r\n"), {"第4行：引号没有闭合"}},
    };
    for (const auto& c : cases) {
        ServiceAnswer a = Import("Security", c.csv);
        EXPECT_LT(a.Status, 0);
        // Searches within the text, because errors in rows come after a heading with their number,
        // while header and parse errors stand alone.
        for (const String& m : c.messages) EXPECT_NE(a.Error.find(m), String::npos) << a.Error;
        // Some of these files begin with good rows, so an unchanged count means those were not
        // kept either.
        EXPECT_EQ(Count("Security"), 5) << c.csv;
    }
    // The preview marks the bad rows and still shows the good ones.
    RecordsetPtr rs = Rows(Import("Security", cases[0].csv, true));
    ASSERT_EQ(rs->RecordCount(), 4);
    rs->MoveFirst();
    EXPECT_EQ(VarToStr(rs->Value("vc_action")), "新增");
    rs->MoveLast();
    EXPECT_EQ(VarToStr(rs->Value("vc_action")), "错误");
    // The message has no line number here, unlike in the error text, because the preview gives the
    // line in l_row.
    EXPECT_EQ(VarToStr(rs->Value("vc_message")), "市场类别“x”不是整数");
}

TEST_F(MasterData, PastedCellsAndAnExportedListImportToo) {
    // Copied from a spreadsheet: tab separated; the list's own state column is left alone.
    const String pasted = "席位代码\t席位名称\t状态\r\n045678\t新席位\t启用\r\n012345\t改名席位\t已停用\r\n";
    ServiceAnswer a = Import("TradeSeat", pasted);
    ASSERT_EQ(a.Status, 2) << a.Error;
    RecordsetPtr seats = Rows(Call(maker, "TradeSeat_Info_List", ""));
    // Seat 012345 is among the seats and comes first under its new name, so its state was not
    // taken from the file.
    ASSERT_EQ(seats->RecordCount(), 4);
    seats->MoveFirst();
    EXPECT_EQ(VarToStr(seats->Value("VC_NAME")), "改名席位");
}

TEST_F(MasterData, FilesInGbkAndUtf8ReadAlike) {
    const String utf8 = "字典名称,代码,名称,顺序\n币种,EUR,欧元,4\n";
    // The same content as plain UTF-8, as UTF-8 with a byte order mark, and as GBK. A mark left in
    // place would become part of the first header, which would then match no field. These are
    // previews, so each round starts from the same data.
    for (const String& bytes : {utf8, "\xEF\xBB\xBF" + utf8, Utf8ToGbk(utf8)}) {
        ServiceAnswer a = Import("Dictionary", DecodeTextFile(bytes), true);
        RecordsetPtr rs = Rows(a);
        ASSERT_EQ(rs->RecordCount(), 1);
        EXPECT_EQ(VarToStr(rs->Value("vc_label")), "欧元");
    }
    // Now one of the forms is written for real: one row added, and the maker's dictionary then has
    // four entries.
    ASSERT_EQ(Import("Dictionary", DecodeTextFile(Utf8ToGbk(utf8))).Status, 1);
    EXPECT_EQ(svc->Dictionary(maker, "币种").size(), 4u);
}

}  // namespace
