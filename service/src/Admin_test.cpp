/*
 * Exercises operator administration through the service's named calls, made under the sessions of
 * different operators, and checks the outcome by other routes: a fresh login, the typed queries
 * for account sets and rights, and the audit log. The fixture logs the administrator in before
 * each test, and the tests use that session for the changes and other sessions for the refusals.
 * Refusals are followed by checks that the state has stayed as it was. Many checks depend on the
 * order of the calls, since one test's steps build on the operators, passwords and rights left by
 * its earlier steps.
 */
#include "ServiceTestSupport.h"

namespace {

class Admin : public ServiceFixture {
  protected:
    // The base set-up has to come first because the login needs svc. The login result is
    // dereferenced unchecked, so the demo data must hold an enabled operator admin with
    // kTestPassword.
    void SetUp() override {
        ServiceFixture::SetUp();
        admin = *svc->Login("admin", kTestPassword);
    }

    // Returns the new operator's ID, which a successful call hands back as its positive Status. A
    // failure is only recorded, so the test runs on with a status that is no ID.
    std::int64_t AddOperator(const String& code, const String& password = kTestPassword,
                             const String& isAdmin = "0") {
        ServiceAnswer a = Call(
            admin, "Add_Operator_Item",
            Doc("Param",
                {{"vc_code", code}, {"vc_name", "新操作员"}, {"password", password}, {"l_admin", isAdmin}}));
        EXPECT_GT(a.Status, 0) << a.Error;
        return a.Status;
    }

    // One row of audit_log: id is the record the change concerned and op the operator who made it.
    // An empty before or after stands for NULL.
    struct AuditEntry {
        String method, before, after;
        std::int64_t id = 0, op = 0;
    };
    // The newest entry of the audit log, read through a connection of its own.
    AuditEntry LastAudit() {
        // With an empty log the entry keeps its defaults, that is empty texts and zero IDs.
        AuditEntry e;
        auto db = OpenStoreConnection(store->Spec());
        StoreStatement& st = db->Prepare(
            "SELECT method, COALESCE(before, ''), COALESCE(after, ''), l_id, operator_id FROM audit_log "
            "ORDER BY id DESC LIMIT 1");
        // The texts are copied into Strings here because the statement is cleared, and its
        // connection closed, before the entry reaches the caller.
        if (st.Step()) e = {String(st.Text(0)), String(st.Text(1)), String(st.Text(2)), st.Int(3), st.Int(4)};
        st.Clear();
        return e;
    }

    ServiceSession admin;
};

// Runs one table of calls twice, first as an operator who is no administrator and then as the
// administrator, so the refusals can't be due to bad parameters.
TEST_F(Admin, OnlyAnEnabledAdministratorManagesOperatorsAndRights) {
    const String id = IntToStr(demo.Viewer);
    // The order matters for the second run: the viewer is disabled by the fourth call, so the
    // later ones also show that a disabled operator's password and rights can still be managed.
    const std::pair<const char*, String> calls[] = {
        {"Get_Operator_List", ""},
        {"Add_Operator_Item",
         Doc("Param", {{"vc_code", "x1"}, {"vc_name", "某人"}, {"password", kTestPassword}})},
        {"Edit_Operator_Item", Doc("Param", {{"l_id", id}, {"vc_name", "改名"}, {"l_admin", "1"}})},
        {"Disable_Operator_Item", Doc("Param", {{"l_id", id}, {"l_disabled", "1"}})},
        {"Reset_Operator_Password", Doc("Param", {{"l_id", id}, {"password", "another password"}})},
        {"Get_Operator_Rights", Doc("Param", {{"l_id", id}})},
        {"Set_Operator_Rights", Doc("Param", {{"l_id", id}, {"Rights", "1001:7,1002:7"}})},
        {"Get_Function_Rights", Doc("Param", {{"l_id", id}})},
        {"Set_Function_Rights", Doc("Param", {{"l_id", id}, {"Rights", "单位净值公式设置:7"}})},
    };
    for (const auto& [method, params] : calls) {
        ServiceAnswer a = Call(checker, method, params);
        EXPECT_LT(a.Status, 0) << method;
        // The message is the same for each method, reads such as Get_Operator_List included.
        EXPECT_EQ(a.Error, "只有系统管理员才能管理操作员、权限和基础数据") << method;
    }
    // The refused calls changed nothing.
    EXPECT_TRUE(svc->Login("viewer", kTestPassword));
    EXPECT_FALSE(svc->Login("x1", kTestPassword));
    // Had the refused "1001:7,1002:7" been applied, the viewer would have two account sets here.
    EXPECT_EQ(svc->AccountSets(viewer).size(), 1u);
    // The dictionary is ordered by operator ID, so index 2 is the third operator; the refused edit
    // would have left the label 改名.
    EXPECT_EQ(svc->Dictionary(maker, "用户列表")[2].Label, "王查询");
    EXPECT_FALSE(svc->IsAdministrator(checker));
    EXPECT_TRUE(svc->IsAdministrator(admin));
    // This has to stay last: the same calls now succeed and rename, disable and re-password the
    // viewer whose unchanged state was checked above.
    for (const auto& [method, params] : calls) EXPECT_GE(Call(admin, method, params).Status, 0) << method;
}

TEST_F(Admin, OperatorsAreAddedDisabledAndKeepAtLeastOneAdministrator) {
    std::int64_t id = AddOperator("zhang3");
    ServiceSession z = *svc->Login("zhang3", kTestPassword);
    EXPECT_FALSE(svc->IsAdministrator(z));
    // A duplicate code, a bad code, a short password: refused, naming what is wrong.
    const std::pair<std::pair<String, String>, const char*> bad[] = {
        {{"zhang3", kTestPassword}, "操作员代码“zhang3”已经存在"},
        {{"", kTestPassword}, "操作员代码不能为空"},
        {{"张三", kTestPassword}, "操作员代码只能由字母、数字、下划线、点和减号组成"},
        {{"li4", "1234567"}, "密码至少需要8个字符"},
    };
    // The password of li4 has seven characters, one below the minimum of eight; the other three
    // entries fail on the code and carry a good password.
    for (const auto& [input, message] : bad) {
        ServiceAnswer a =
            Call(admin, "Add_Operator_Item",
                 Doc("Param", {{"vc_code", input.first}, {"vc_name", "某人"}, {"password", input.second}}));
        EXPECT_LT(a.Status, 0);
        EXPECT_EQ(a.Error, message);
    }
    EXPECT_FALSE(svc->Login("li4", "1234567"));

    // A disabled operator can neither log in nor go on calling with the session he had.
    ASSERT_GE(
        Call(admin, "Disable_Operator_Item", Doc("Param", {{"l_id", IntToStr(id)}, {"l_disabled", "1"}}))
            .Status,
        0);
    EXPECT_FALSE(svc->Login("zhang3", kTestPassword));
    // z still holds a matching ID and code, but the service reads the operator again on each call
    // and accepts only an enabled one.
    EXPECT_LT(Call(z, "Get_Fjjjdm_Dwjzgssz", "<param l_ztbh=\"1001\"/>").Status, 0);
    // Disabled operators stay in the operators' dictionary: the settings' history names them.
    bool listed = false;
    // Dictionary keys are text, so the ID is converted before it is compared.
    for (const auto& e : svc->Dictionary(maker, "用户列表")) listed = listed || e.Key == IntToStr(id);
    EXPECT_TRUE(listed);

    // The administrator cannot lock everyone out.
    ServiceAnswer self = Call(admin, "Disable_Operator_Item",
                              Doc("Param", {{"l_id", IntToStr(demo.Admin)}, {"l_disabled", "1"}}));
    // Two separate rules are at work: nobody may disable the operator he is logged in as, and the
    // last enabled administrator may not lose the administrator flag.
    EXPECT_EQ(self.Error, "不能停用当前登录的操作员");
    ServiceAnswer demote =
        Call(admin, "Edit_Operator_Item",
             Doc("Param", {{"l_id", IntToStr(demo.Admin)}, {"vc_name", "管理员"}, {"l_admin", "0"}}));
    EXPECT_EQ(demote.Error, "至少要保留一个启用的系统管理员");
    EXPECT_TRUE(svc->IsAdministrator(admin));
}

TEST_F(Admin, PasswordsChangeWithTheOldOneAndAreResetByTheAdministrator) {
    // Hands the answer back unchecked, so that refusals and successes can share it.
    auto change = [&](const ServiceSession& who, const String& old, const String& now) {
        return Call(who, "Change_Own_Password", Doc("Param", {{"old", old}, {"password", now}}));
    };
    EXPECT_EQ(change(maker, "wrong password", "a new password").Error, "原密码不正确");
    EXPECT_EQ(change(maker, kTestPassword, "short").Error, "密码至少需要8个字符");
    EXPECT_EQ(change(maker, kTestPassword, kTestPassword).Error, "新密码不能与原密码相同");
    // Logging in with the old password shows that none of the three refused changes took effect.
    EXPECT_TRUE(svc->Login("maker", kTestPassword));
    // The new password has eight characters, exactly the minimum, and 24 bytes in UTF-8.
    ASSERT_GE(change(maker, kTestPassword, "一个新的中文密码").Status, 0);
    EXPECT_FALSE(svc->Login("maker", kTestPassword));
    EXPECT_TRUE(svc->Login("maker", "一个新的中文密码"));

    // The administrator doesn't supply the old password, which is what sets a reset apart from
    // Change_Own_Password.
    ServiceAnswer reset =
        Call(admin, "Reset_Operator_Password",
             Doc("Param", {{"l_id", IntToStr(demo.Maker)}, {"password", "reset by admin"}}));
    ASSERT_GE(reset.Status, 0) << reset.Error;
    EXPECT_TRUE(svc->Login("maker", "reset by admin"));
    // "long enough" has eleven characters, so only the unknown ID can cause this refusal.
    EXPECT_EQ(
        Call(admin, "Reset_Operator_Password", Doc("Param", {{"l_id", "99999"}, {"password", "long enough"}}))
            .Error,
        "操作员99999不存在");
}

// Follows one new operator from no rights at all to rights per account set and per function,
// comparing what the administrator writes with what the operator's session then reads.
TEST_F(Admin, RightsPerAccountSetAndFunctionAreWhatTheShellAndModuleRead) {
    std::int64_t id = AddOperator("wang5");
    ServiceSession w = *svc->Login("wang5", kTestPassword);
    EXPECT_TRUE(svc->AccountSets(w).empty());
    const String sid = IntToStr(id);
    // Each entry is an account set and a mask. 1002:4 grants verifying only; 2001:0 grants use of
    // the account set and nothing more.
    ASSERT_GE(
        Call(admin, "Set_Operator_Rights", Doc("Param", {{"l_id", sid}, {"Rights", "1002:4,2001:0"}})).Status,
        0);
    auto sets = svc->AccountSets(w);
    ASSERT_EQ(sets.size(), 2u);
    EXPECT_EQ(sets[0].Code, 1002);
    EXPECT_EQ(sets[0].Rights, RightVerify);
    // A mask of 0 and a missing grant are different answers: 0 still lets the operator use the
    // account set, -1 doesn't.
    EXPECT_EQ(svc->AccountSetRights(w, 2001), 0);
    EXPECT_EQ(svc->AccountSetRights(w, 1001), -1);

    RecordsetPtr rs = Rows(Call(admin, "Get_Operator_Rights", Doc("Param", {{"l_id", sid}})));
    // The administrator's list also has a row for 1001, which was not granted, with l_use telling
    // the two cases apart.
    ASSERT_EQ(rs->RecordCount(), 3);
    rs->MoveFirst();  // 1001: no use
    EXPECT_EQ(rs->Value("l_use").AsInteger(), 0);
    rs->MoveNext();  // 1002: verify only
    EXPECT_EQ(rs->Value("l_use").AsInteger(), 1);
    EXPECT_EQ(rs->Value("l_edit").AsInteger(), 0);
    EXPECT_EQ(rs->Value("l_verify").AsInteger(), 1);

    // A bad entry anywhere leaves the rights as they were.
    for (const char* bad : {"1001:7,9999:1", "1001:8", "1001:7,1001:1", "abc:1"}) {
        // The entries fail on an unknown account set, a mask above 7, an account set given twice
        // and a code that is no number. Three of them start with a valid 1001:7 or repeat it, so
        // applying a list piece by piece would show up in the count below.
        EXPECT_LT(Call(admin, "Set_Operator_Rights", Doc("Param", {{"l_id", sid}, {"Rights", bad}})).Status,
                  0)
            << bad;
        EXPECT_EQ(svc->AccountSets(w).size(), 2u) << bad;
    }

    // Without a grant a function answers 0, not the -1 used for account sets.
    EXPECT_EQ(svc->FunctionRights(w, "单位净值公式设置"), 0);
    ASSERT_GE(
        Call(admin, "Set_Function_Rights", Doc("Param", {{"l_id", sid}, {"Rights", "单位净值公式设置:5"}}))
            .Status,
        0);
    // 5 is 1 + 4, edit and verify. The bit 2 between them is missing, so l_delete reads 0 below.
    EXPECT_EQ(svc->FunctionRights(w, "单位净值公式设置"), RightEdit | RightVerify);
    EXPECT_LT(
        Call(admin, "Set_Function_Rights", Doc("Param", {{"l_id", sid}, {"Rights", "没有的功能:1"}})).Status,
        0);
    RecordsetPtr f = Rows(Call(admin, "Get_Function_Rights", Doc("Param", {{"l_id", sid}})));
    ASSERT_EQ(f->RecordCount(), 1);
    EXPECT_EQ(f->Value("l_delete").AsInteger(), 0);
    EXPECT_EQ(f->Value("l_verify").AsInteger(), 1);
}

// The passwords contain the word "secret", so a plain search of the audit text reveals whether one
// was written there.
TEST_F(Admin, ChangesAreAuditedWithBeforeAndAfterButNoPassword) {
    std::int64_t id = AddOperator("zhao6", "secret password 1");
    AuditEntry added = LastAudit();
    EXPECT_EQ(added.method, "Add_Operator_Item");
    EXPECT_EQ(added.id, id);
    EXPECT_EQ(added.op, demo.Admin);
    // A new operator has no earlier state, so before is empty.
    EXPECT_EQ(added.before, "");
    EXPECT_NE(added.after.find("zhao6"), String::npos);
    EXPECT_EQ(added.after.find("secret"), String::npos);

    ASSERT_GE(Call(admin, "Set_Operator_Rights", Doc("Param", {{"l_id", IntToStr(id)}, {"Rights", "1001:1"}}))
                  .Status,
              0);
    // The first call only sets a known starting point; this second one must record 1 as the old
    // mask and 7 as the new one.
    ASSERT_GE(Call(admin, "Set_Operator_Rights", Doc("Param", {{"l_id", IntToStr(id)}, {"Rights", "1001:7"}}))
                  .Status,
              0);
    AuditEntry rights = LastAudit();
    EXPECT_EQ(rights.method, "Set_Operator_Rights");
    EXPECT_EQ(rights.before, R"({"1001":1})");
    EXPECT_EQ(rights.after, R"({"1001":7})");

    ASSERT_GE(Call(admin, "Reset_Operator_Password",
                   Doc("Param", {{"l_id", IntToStr(id)}, {"password", "secret password 2"}}))
                  .Status,
              0);
    AuditEntry reset = LastAudit();
    EXPECT_EQ(reset.method, "Reset_Operator_Password");
    EXPECT_EQ(reset.after.find("secret"), String::npos);
}

TEST_F(Admin, TheFirstAdministratorIsCreatedOnceOnAnEmptyDatabase) {
    // A store of its own without operators, since the fixture's store already has an
    // administrator.
    TestStore empty("first_admin");
    auto fresh = BusinessService::OpenStore(empty.Spec());
    EXPECT_TRUE(fresh->NeedsAdministrator());
    EXPECT_EQ(fresh->CreateFirstAdministrator("root", "管理员", "short").Error, "密码至少需要8个字符");
    // A refused attempt must leave the set-up open, or a mistyped password would end it for good.
    EXPECT_TRUE(fresh->NeedsAdministrator());
    ServiceAnswer a = fresh->CreateFirstAdministrator("root", "管理员", kTestPassword);
    ASSERT_GT(a.Status, 0) << a.Error;
    EXPECT_FALSE(fresh->NeedsAdministrator());
    auto root = fresh->Login("root", kTestPassword);
    ASSERT_TRUE(root);
    EXPECT_TRUE(fresh->IsAdministrator(*root));
    // The rule asks whether an administrator exists, so another code is refused as well.
    EXPECT_EQ(fresh->CreateFirstAdministrator("root2", "又一个", kTestPassword).Error,
              "系统管理员已经设置，请登录");
    // The fixture's service works on its own store and isn't touched by what happened in the
    // other.
    EXPECT_FALSE(svc->NeedsAdministrator());
    // Closes the service before the store it works on is taken down.
    fresh.reset();
}

TEST_F(Admin, WhoRunsTheHostRestoresAnAdministrator) {
    // The demo's administrator disabled by another one, then everyone demoted: nobody manages.
    std::int64_t other = AddOperator("boss", kTestPassword, "1");
    // A second administrator is needed because admin can't disable himself.
    ServiceSession boss = *svc->Login("boss", kTestPassword);
    ASSERT_GE(Call(boss, "Disable_Operator_Item",
                   Doc("Param", {{"l_id", IntToStr(demo.Admin)}, {"l_disabled", "1"}}))
                  .Status,
              0);
    // boss is still enabled, so restoring admin below doesn't depend on there being no
    // administrator left.
    EXPECT_TRUE(svc->HasEnabledAdministrator());
    EXPECT_EQ(svc->RestoreAdministrator("admin", "short").Error, "密码至少需要8个字符");
    EXPECT_FALSE(svc->Login("admin", kTestPassword));  // still disabled: the failed call changed nothing
    ServiceAnswer a = svc->RestoreAdministrator("admin", "restored password");
    // The status is the old ID: the existing operator was enabled again and given the new
    // password, not replaced by a new one.
    ASSERT_EQ(a.Status, demo.Admin) << a.Error;
    auto restored = svc->Login("admin", "restored password");
    ASSERT_TRUE(restored);
    EXPECT_TRUE(svc->IsAdministrator(*restored));
    ServiceAnswer created = svc->RestoreAdministrator("newroot", "restored password");
    // An unknown code creates an operator instead, and its ID is higher than that of boss, the
    // last one added.
    ASSERT_GT(created.Status, other);
    EXPECT_TRUE(svc->Login("newroot", "restored password"));
}

}  // namespace
