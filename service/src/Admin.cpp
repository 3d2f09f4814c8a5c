// The host's administration: operators, their passwords and their rights. Only an enabled
// administrator manages operators and rights; every change goes to the audit log with its before and
// after values (never a password).
#include <nlohmann/json.hpp>

#include <set>

#include "Password.h"
#include "ServiceImpl.h"
#include "base/Numbers.h"
#include "base/StrUtils.h"
#include "data/RowsetXml.h"

namespace {

// The functions whose rights are granted per operator: the screens whose rows carry no account set.
const char* const kFunctions[] = {"单位净值公式设置"};

// An empty text is blank too. Only space, tab, carriage return and line feed are skipped; any
// other byte counts as content.
bool Blank(std::string_view s) {
    return s.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

// Reads columns 1 to 4 by position, so the query has to select id, code, name, l_admin and
// l_disabled in that order and stand on a row. The ID in column 0 is left out because Audit
// receives it separately.
nlohmann::json OperatorJson(Statement& st) {
    return {
        {"vc_code", st.Str(1)}, {"vc_name", st.Str(2)}, {"l_admin", st.Int(3)}, {"l_disabled", st.Int(4)}};
}

// Writes compact JSON and leaves Chinese text unescaped. Invalid UTF-8 is replaced instead of
// raising an exception, so a damaged name cannot stop a change from being audited.
String Dump(const nlohmann::json& j) {
    return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// "1001:7,1002:0" or "单位净值公式设置:5": keys with their masks; each key once, masks 0 to 7.
std::vector<std::pair<String, int>> ParseGrants(const String& text, const char* what) {
    // Mask 0 is passed on like any other, because the callers differ on it: for an account set it
    // is stored as use without further rights, for a function it is dropped.
    std::vector<std::pair<String, int>> out;
    std::set<String> seen;
    // Blank text is a valid empty list. The callers replace what is stored, so it takes away all
    // rights of that kind.
    if (Blank(text)) return out;
    std::size_t start = 0;
    // The comparison includes the end of the text so that a trailing comma is caught. For
    // "1001:7," start becomes 7, equal to the size, and the empty item is refused. Without the
    // comma start ends up past the size and the loop stops.
    while (start <= text.size()) {
        std::size_t end = text.find(',', start);
        if (end == String::npos) end = text.size();
        String item = text.substr(start, end - start);
        // The last colon separates the mask, so a key may contain colons itself.
        std::size_t colon = item.rfind(':');
        int mask = -1;
        // The missing colon must be tested first: npos + 1 wraps to 0, and a bare "5" would then
        // be read as a mask.
        if (colon == String::npos || !TryStrToInt(item.substr(colon + 1), mask) || mask < 0 || mask > 7)
            throw ServiceError(String("权限“") + item + "”应为" + what + ":权限值（0到7）");
        String key = item.substr(0, colon);
        if (!seen.insert(key).second) throw ServiceError(String(what) + "“" + key + "”的权限重复");
        out.emplace_back(std::move(key), mask);
        start = end + 1;
    }
    return out;
}

}  // namespace

// Counts UTF-8 characters by skipping continuation bytes, which have the form 10xxxxxx. "净值" is
// six bytes and gives 2. Invalid text is not detected.
std::size_t CodePoints(std::string_view s) {
    std::size_t n = 0;
    for (unsigned char c : s) n += (c & 0xC0) != 0x80;
    return n;
}

void CheckOperatorCode(const String& code) {
    if (code.empty()) throw ServiceError("操作员代码不能为空");
    if (code.size() > 20) throw ServiceError("操作员代码不能超过20个字符");
    // The bytes are taken as unsigned because isalnum is undefined for negative values, which a
    // plain char can have inside a Chinese character.
    for (unsigned char c : code)
        if (!(std::isalnum(c) || c == '_' || c == '.' || c == '-'))
            throw ServiceError("操作员代码只能由字母、数字、下划线、点和减号组成");
}

void CheckOperatorName(const String& name) {
    if (Blank(name)) throw ServiceError("操作员姓名不能为空");
    // Counted in characters and not bytes, so fifty Chinese characters fit although they take 150
    // bytes.
    if (CodePoints(name) > 50) throw ServiceError("操作员姓名不能超过50个字");
}

// The minimum counts characters but the maximum counts bytes. With three bytes to a Chinese
// character, 85 of them (255 bytes) pass and 86 (258 bytes) do not.
void CheckNewPassword(const String& password) {
    if (CodePoints(password) < kMinPasswordLength)
        throw ServiceError("密码至少需要" + IntToStr(kMinPasswordLength) + "个字符");
    if (password.size() > 256) throw ServiceError("密码太长");
}

// A missing operator and a disabled one both give false. The table is read at each call, so a
// withdrawn right counts from the next check on.
bool BusinessService::Impl::IsAdmin(std::int64_t id) {
    auto st = db.Prepare("SELECT l_admin FROM operators WHERE id = ? AND l_disabled = 0");
    st.Bind(1, id);
    return st.Step() && st.Int(0) != 0;
}

// Checks op, the operator on whose behalf the call runs. The administrative calls below make this
// their first step, ahead of reading any parameter.
void BusinessService::Impl::RequireAdmin() {
    if (!IsAdmin(op)) throw ServiceError("只有系统管理员才能管理操作员、权限和基础数据");
}

// Checks the values and inserts the row, but neither asks for administrator rights nor writes the
// audit entry. Both are left to the callers, because the first administrator is created when
// nobody could hold such rights.
std::int64_t BusinessService::Impl::InsertOperator(const String& code, const String& name,
                                                   const String& password, bool admin) {
    CheckOperatorCode(code);
    CheckOperatorName(name);
    CheckNewPassword(password);
    {
        // Looked up before the hashing, so that a code already taken is refused by name and
        // without that work.
        auto st = db.Prepare("SELECT 1 FROM operators WHERE code = ?");
        st.Bind(1, code);
        if (st.Step()) throw ServiceError("操作员代码“" + code + "”已经存在");
    }
    PasswordHash h = HashPassword(password);
    auto st = db.Prepare(
        "INSERT INTO operators(code, name, salt, hash, iterations, l_admin) VALUES(?, ?, ?, ?, ?, ?) "
        "RETURNING id");
    st.Bind(1, code).Bind(2, name).BindBlob(3, h.Salt).BindBlob(4, h.Key).Bind(5, h.Iterations);
    st.Bind(6, admin ? 1 : 0);
    // This is an Exception and not a ServiceError, so the handlers further down that turn a
    // ServiceError into an answer let it pass.
    if (!st.Step()) throw Exception("the new operator has no ID");
    // Read before Run, while the statement still stands on the row that RETURNING produced.
    std::int64_t id = st.Int(0);
    st.Run();
    return id;
}

// Also serves as the existence check: several callers drop the result and rely on the exception
// for an unknown ID.
String BusinessService::Impl::OperatorAudit(std::int64_t id) {
    auto st = db.Prepare("SELECT id, code, name, l_admin, l_disabled FROM operators WHERE id = ?");
    st.Bind(1, id);
    if (!st.Step()) throw ServiceError("操作员" + IntToStr(id) + "不存在");
    return Dump(OperatorJson(st));
}

// Counts the table as it stands, so it has to run after the caller's UPDATE. If the only
// administrator is edited to l_admin 0, the count is then 0 and the call fails; before the UPDATE
// it would still be 1.
void BusinessService::Impl::RequireAnEnabledAdmin() {
    auto st = db.Prepare("SELECT COUNT(*) FROM operators WHERE l_admin = 1 AND l_disabled = 0");
    if (!st.Step() || st.Int(0) == 0) throw ServiceError("至少要保留一个启用的系统管理员");
}

ServiceAnswer BusinessService::Impl::GetOperatorList(const ParamDoc&) {
    RequireAdmin();
    // Values are added by position, so the Add calls in the loop must keep this column order. Salt
    // and hash are not even selected.
    RowsetXmlWriter w({IntColumn("l_id"), TextColumn("vc_code", 20), TextColumn("vc_name", 50),
                       IntColumn("l_admin"), IntColumn("l_disabled")});
    auto st = db.Prepare("SELECT id, code, name, l_admin, l_disabled FROM operators ORDER BY code");
    while (st.Step()) {
        w.AddInt(st.Int(0));
        w.AddText(st.Text(1));
        w.AddText(st.Text(2));
        w.AddInt(st.Int(3));
        w.AddInt(st.Int(4));
        w.EndRow();
    }
    return TextAnswer(w.Finish());
}

ServiceAnswer BusinessService::Impl::AddOperator(const ParamDoc& p) {
    RequireAdmin();
    // l_admin may be left out, which creates an ordinary operator. Has is asked first so that Flag
    // is read only when the parameter is there.
    std::int64_t id = InsertOperator(p.Text("vc_code"), p.Text("vc_name"), p.Text("password"),
                                     p.Has("l_admin") && p.Flag("l_admin") == 1);
    Audit(id, {}, OperatorAudit(id));
    // The new ID goes back to the caller as the Status.
    return ServiceAnswer{static_cast<int>(id), Variant(), {}};
}

ServiceAnswer BusinessService::Impl::EditOperator(const ParamDoc& p) {
    RequireAdmin();
    std::int64_t id = p.Int("l_id");
    // Has to be read before the UPDATE to hold the old values. It also stops the call for an ID
    // that does not exist.
    String before = OperatorAudit(id);
    String name = p.Text("vc_name");
    CheckOperatorName(name);
    int admin = p.Flag("l_admin");
    auto st = db.Prepare("UPDATE operators SET name = ?, l_admin = ? WHERE id = ?");
    st.Bind(1, name).Bind(2, admin).Bind(3, id).Run();
    RequireAnEnabledAdmin();
    Audit(id, before, OperatorAudit(id));
    return {};
}

ServiceAnswer BusinessService::Impl::DisableOperator(const ParamDoc& p) {
    RequireAdmin();
    std::int64_t id = p.Int("l_id");
    int disabled = p.Flag("l_disabled");
    // Only disabling is refused here; a request to enable the current operator goes through.
    if (id == op && disabled) throw ServiceError("不能停用当前登录的操作员");
    String before = OperatorAudit(id);
    auto st = db.Prepare("UPDATE operators SET l_disabled = ? WHERE id = ?");
    st.Bind(1, disabled).Bind(2, id).Run();
    // Being disabled has to end what is already open, not just later logins. Enabling leaves
    // sessions alone.
    if (disabled) EndSessionsOf(id);
    RequireAnEnabledAdmin();
    Audit(id, before, OperatorAudit(id));
    return {};
}

// Checks the password's form but not who is asking, so each caller must have settled that:
// administrator rights, the old password, or the restore call.
void BusinessService::Impl::StorePassword(std::int64_t id, const String& password) {
    CheckNewPassword(password);
    PasswordHash h = HashPassword(password);
    auto st = db.Prepare("UPDATE operators SET salt = ?, hash = ?, iterations = ? WHERE id = ?");
    st.BindBlob(1, h.Salt).BindBlob(2, h.Key).Bind(3, h.Iterations).Bind(4, id).Run();
    // An UPDATE for an unknown ID succeeds without touching a row, so the number of changed rows
    // is what reveals it.
    if (db.Changes() != 1) throw ServiceError("操作员" + IntToStr(id) + "不存在");
    // Records the fact of the change as a fixed text; neither the password nor its hash reaches
    // the log.
    Audit(id, {}, R"({"password":"changed"})");
}

ServiceAnswer BusinessService::Impl::ResetOperatorPassword(const ParamDoc& p) {
    RequireAdmin();
    const std::int64_t id = p.Int("l_id");
    StorePassword(id, p.Text("password"));
    // Whoever was logged in under the old password has to log in again, including administrators
    // who reset their own.
    EndSessionsOf(id);
    return {};
}

// Needs no administrator rights because it works on op alone and takes no operator ID from the
// request. Unlike a reset, it leaves the operator's sessions open.
ServiceAnswer BusinessService::Impl::ChangeOwnPassword(const ParamDoc& p) {
    auto st = db.Prepare("SELECT salt, hash, iterations FROM operators WHERE id = ?");
    st.Bind(1, op);
    if (!st.Step()) throw ServiceError("操作员不存在");
    PasswordHash stored{st.Str(0), st.Str(1), static_cast<int>(st.Int(2))};
    // The stored values have been copied out, so the read can end here, before StorePassword
    // updates the same row.
    st.Reset();
    if (!CheckPassword(p.Text("old"), stored)) throw ServiceError("原密码不正确");
    String password = p.Text("password");
    // Comparing plain texts is enough, since the old one has just been proved against the stored
    // hash.
    if (password == p.Text("old")) throw ServiceError("新密码不能与原密码相同");
    StorePassword(op, password);
    return {};
}

String BusinessService::Impl::RightsAudit(std::int64_t id, bool functions) {
    // Starts as an object on purpose: a default JSON value is null, and an operator without rights
    // would be logged as null instead of {}.
    nlohmann::json j = nlohmann::json::object();
    if (functions) {
        auto st = db.Prepare("SELECT func, mask FROM function_rights WHERE operator_id = ? ORDER BY func");
        st.Bind(1, id);
        while (st.Step()) j[st.Str(0)] = st.Int(1);
    } else {
        // The account set numbers become text because JSON keys are strings, giving for example
        // {"1001":7,"1002":0}.
        auto st = db.Prepare("SELECT ztbh, mask FROM rights WHERE operator_id = ? ORDER BY ztbh");
        st.Bind(1, id);
        while (st.Step()) j[IntToStr(st.Int(0))] = st.Int(1);
    }
    return Dump(j);
}

ServiceAnswer BusinessService::Impl::GetOperatorRights(const ParamDoc& p) {
    RequireAdmin();
    std::int64_t id = p.Int("l_id");
    OperatorAudit(id);  // names a missing operator
    RowsetXmlWriter w({IntColumn("l_ztbh"), TextColumn("vc_name", 100), TextColumn("vc_type", 50),
                       IntColumn("l_use"), IntColumn("l_edit"), IntColumn("l_delete"),
                       IntColumn("l_verify")});
    // The operator is matched in the join condition, not in WHERE, so that enabled account sets
    // without a grant stay in the list with a null mask.
    auto st = db.Prepare(
        "SELECT a.ztbh, a.name, a.type, r.mask FROM account_sets a "
        "LEFT JOIN rights r ON r.ztbh = a.ztbh AND r.operator_id = ? WHERE a.l_disabled = 0 ORDER BY a.ztbh");
    st.Bind(1, id);
    while (st.Step()) {
        w.AddInt(st.Int(0));
        w.AddText(st.Text(1));
        w.AddText(st.Text(2));
        // Null and 0 differ: no row means the account set may not be used, while a row with mask 0
        // allows use without edit, delete or verify.
        const bool use = !st.IsNull(3);
        const std::int64_t mask = use ? st.Int(3) : 0;
        w.AddInt(use ? 1 : 0);
        // The bits are listed in the order of the columns l_edit, l_delete and l_verify.
        for (int bit : {RightEdit, RightDelete, RightVerify}) w.AddInt((mask & bit) ? 1 : 0);
        w.EndRow();
    }
    return TextAnswer(w.Finish());
}

// Replaces the whole set of account rights and does not add to it. An account set left out of
// Rights loses its grant, and a request without Rights removes them all.
ServiceAnswer BusinessService::Impl::SetOperatorRights(const ParamDoc& p) {
    RequireAdmin();
    std::int64_t id = p.Int("l_id");
    OperatorAudit(id);
    auto grants = ParseGrants(p.TextOr("Rights", ""), "账套");
    String before = RightsAudit(id, false);
    // The old rows go first so that a grant sent again does not meet its earlier row. The before
    // text is already taken at this point.
    db.Prepare("DELETE FROM rights WHERE operator_id = ?").Bind(1, id).Run();
    for (const auto& [key, mask] : grants) {
        std::int64_t ztbh = 0;
        if (!TryStrToInt64(key, ztbh)) throw ServiceError("账套编号“" + key + "”不是整数");
        auto check = db.Prepare("SELECT 1 FROM account_sets WHERE ztbh = ?");
        check.Bind(1, ztbh);
        if (!check.Step()) throw ServiceError("账套" + key + "不存在");
        db.Prepare("INSERT INTO rights(operator_id, ztbh, mask) VALUES(?, ?, ?)")
            .Bind(1, id)
            .Bind(2, ztbh)
            .Bind(3, mask)
            .Run();
    }
    // The after text is read back from the table, so the log shows what was stored and not what
    // was asked for.
    Audit(id, before, RightsAudit(id, false));
    // The rights screen saves both grids in one call.
    if (auto functions = p.Get("Functions")) ReplaceFunctionRights(id, *functions);
    return {};
}

ServiceAnswer BusinessService::Impl::GetFunctionRights(const ParamDoc& p) {
    RequireAdmin();
    std::int64_t id = p.Int("l_id");
    OperatorAudit(id);
    RowsetXmlWriter w(
        {TextColumn("vc_func", 50), IntColumn("l_edit"), IntColumn("l_delete"), IntColumn("l_verify")});
    // Walks the known functions instead of the stored rows, so a function without a grant still
    // gets a row, with three zeros.
    for (const char* f : kFunctions) {
        auto st = db.Prepare("SELECT mask FROM function_rights WHERE operator_id = ? AND func = ?");
        st.Bind(1, id).Bind(2, f);
        const std::int64_t mask = st.Step() ? st.Int(0) : 0;
        w.AddText(f);
        for (int bit : {RightEdit, RightDelete, RightVerify}) w.AddInt((mask & bit) ? 1 : 0);
        w.EndRow();
    }
    return TextAnswer(w.Finish());
}

// Expects the caller to have checked the administrator and the operator's existence. It replaces
// the whole set, like the account rights.
void BusinessService::Impl::ReplaceFunctionRights(std::int64_t id, const String& text) {
    auto grants = ParseGrants(text, "功能");
    // Every name is checked before anything is deleted, so an unknown function fails with the old
    // rights still in place.
    for (const auto& [key, mask] : grants) {
        bool known = false;
        for (const char* f : kFunctions) known = known || key == f;
        if (!known) throw ServiceError("没有名为“" + key + "”的功能");
    }
    String before = RightsAudit(id, true);
    db.Prepare("DELETE FROM function_rights WHERE operator_id = ?").Bind(1, id).Run();
    for (const auto& [key, mask] : grants) {
        // A function has no separate right of use, so mask 0 says the same as no row, and
        // GetFunctionRights reads both as 0.
        if (mask == 0) continue;
        db.Prepare("INSERT INTO function_rights(operator_id, func, mask) VALUES(?, ?, ?)")
            .Bind(1, id)
            .Bind(2, key)
            .Bind(3, mask)
            .Run();
    }
    Audit(id, before, RightsAudit(id, true));
}

ServiceAnswer BusinessService::Impl::SetFunctionRights(const ParamDoc& p) {
    RequireAdmin();
    std::int64_t id = p.Int("l_id");
    OperatorAudit(id);
    // A missing Rights is taken as blank, which removes all function rights of the operator.
    ReplaceFunctionRights(id, p.TextOr("Rights", ""));
    return {};
}

// ---------------------------------------------------------------------------------------------------------
// What the shell needs outside business calls

bool BusinessService::NeedsAdministrator() {
    // The lock is held until the transaction has ended, because the connection, op and method in
    // Impl are shared by all callers.
    std::lock_guard lock(impl_->mutex);
    return impl_->InTransaction(false, [&] {
        // Any operator counts, disabled ones included. This answers whether setup was ever done,
        // not whether an administrator can log in; HasEnabledAdministrator tells that.
        auto st = impl_->db.Prepare("SELECT 1 FROM operators LIMIT 1");
        return !st.Step();
    });
}

ServiceAnswer BusinessService::CreateFirstAdministrator(const String& code, const String& name,
                                                        const String& password) {
    std::lock_guard lock(impl_->mutex);
    Impl& d = *impl_;
    try {
        return d.InTransaction(true, [&]() -> ServiceAnswer {
            // Checked in the same transaction as the insert and under the same lock, so two setup
            // requests cannot both find the table empty.
            if (d.db.Prepare("SELECT 1 FROM operators LIMIT 1").Step())
                throw ServiceError("系统管理员已经设置，请登录");
            std::int64_t id = d.InsertOperator(code, name, password, true);
            // Nobody is logged in yet, so the new administrator becomes the acting operator. Audit
            // takes neither operator nor method as an argument, so both are set before it runs.
            d.op = id;
            d.method = "Create_First_Administrator";
            d.Audit(id, {}, d.OperatorAudit(id));
            return ServiceAnswer{static_cast<int>(id), Variant(), {}};
        });
    } catch (const ServiceError& e) {
        // Only a ServiceError becomes an answer with its status and text; other exceptions go on
        // to the caller.
        return ServiceAnswer{e.Status(), Variant(), e.Message()};
    }
}

bool BusinessService::IsAdministrator(const ServiceSession& session) {
    std::lock_guard lock(impl_->mutex);
    // Goes by the operators table and not by anything kept in the session, so a demoted or
    // disabled operator gets false even while still logged in.
    return impl_->InTransaction(false, [&] { return impl_->IsAdmin(session.OperatorId); });
}

bool BusinessService::HasEnabledAdministrator() {
    std::lock_guard lock(impl_->mutex);
    return impl_->InTransaction(false, [&] {
        auto st = impl_->db.Prepare("SELECT 1 FROM operators WHERE l_admin = 1 AND l_disabled = 0 LIMIT 1");
        return st.Step();
    });
}

// Makes the given code an enabled administrator with this password, whether it exists or not. It
// asks for no administrator rights, so access to it is the calling shell's responsibility.
ServiceAnswer BusinessService::RestoreAdministrator(const String& code, const String& password) {
    std::lock_guard lock(impl_->mutex);
    Impl& d = *impl_;
    try {
        return d.InTransaction(true, [&]() -> ServiceAnswer {
            // Stays 0 when no operator has this code, which selects the insert branch below.
            std::int64_t id = 0;
            {
                auto st = d.db.Prepare("SELECT id FROM operators WHERE code = ?");
                st.Bind(1, code);
                if (st.Step()) id = st.Int(0);
            }
            d.method = "Restore_Administrator";
            if (id == 0) {
                // A new operator gets the code as name as well. InsertOperator applies the usual
                // rules, so a malformed code or a short password is refused here too.
                id = d.InsertOperator(code, code, password, true);
                d.op = id;
                d.Audit(id, {}, d.OperatorAudit(id));
            } else {
                // Set before StorePassword, which writes an audit entry of its own. This branch
                // leaves two entries: the password change, then the operator's values before and
                // after.
                d.op = id;
                String before = d.OperatorAudit(id);
                d.db.Prepare("UPDATE operators SET l_admin = 1, l_disabled = 0 WHERE id = ?")
                    .Bind(1, id)
                    .Run();
                d.StorePassword(id, password);
                // Sessions opened with the former password must not outlive it.
                d.EndSessionsOf(id);
                d.Audit(id, before, d.OperatorAudit(id));
            }
            return ServiceAnswer{static_cast<int>(id), Variant(), {}};
        });
    } catch (const ServiceError& e) {
        return ServiceAnswer{e.Status(), Variant(), e.Message()};
    }
}
