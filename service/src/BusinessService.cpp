/*
 * Runs the named business calls against the store and holds the rules, lookups, login and host
 * functions they share. A call is looked up in a method table, its parameters are parsed, and one
 * transaction then loads the operator, the verify switch and the rights before the handler runs;
 * errors come back as a negative status with a message. The operator, method name, verify switch
 * and rights of the running call live in Impl, so the handlers and shared rules depend on Dispatch
 * having set them. Calls, logins and host functions take the same mutex, which keeps one caller's
 * state from mixing with another's. The host functions further down bypass Dispatch and open their
 * own transactions.
 */
#include "service/BusinessService.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <random>
#include <thread>

#include "Password.h"
#include "Schema.h"
#include "ServiceImpl.h"
#include "base/Numbers.h"
#include "data/RowsetXml.h"

namespace {

// Read for fund 0 only. The value 3 or a missing row means that settings need no verification.
constexpr const char* kVerifyParam = "JCSZ_DWJZGSSZSFFH";

// The rows of a code and an optional name, as the lookups answer them.
String CodeNameRows(Statement& st, RowsetXmlWriter& w) {
    // A NULL name still writes a cell, because the writer fills a row by position and the row
    // would otherwise be one cell short.
    while (st.Step()) {
        w.AddText(st.Text(0));
        if (st.IsNull(1))
            w.AddNull();
        else
            w.AddText(st.Text(1));
        w.EndRow();
    }
    return w.Finish();
}

}  // namespace

// Changes only a to z, 32 below which lie the capitals (97 becomes 65). Bytes above 127 stay as
// they are, so UTF-8 text survives, and the locale plays no part.
String ToUpperAscii(String s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c); });
    return s;
}

// Only the result is filled in; Status and Error keep their defaults.
ServiceAnswer TextAnswer(String xml) {
    ServiceAnswer a;
    a.Result = Variant(std::move(xml));
    return a;
}

ColumnInfo IntColumn(const char* name) {
    ColumnInfo c;
    c.Name = name;
    c.Type = ColumnType::Integer;
    return c;
}

// A size of 0 marks the column as long text without a defined length.
ColumnInfo TextColumn(const char* name, int size) {
    ColumnInfo c;
    c.Name = name;
    c.Type = ColumnType::WString;
    c.DefinedSize = size;
    c.LongData = size == 0;
    return c;
}

// The precision is fixed at 19 digits in all, so a scale of 4 leaves 15 before the decimal point.
ColumnInfo NumericColumn(const char* name, int scale) {
    ColumnInfo c;
    c.Name = name;
    c.Type = ColumnType::Numeric;
    c.Precision = 19;
    c.NumericScale = scale;
    return c;
}

ColumnInfo DateColumn(const char* name) {
    ColumnInfo c;
    c.Name = name;
    c.Type = ColumnType::DateTime;
    return c;
}

// The day is the whole part of a TDateTime value, so the time of day is zero and doesn't affect
// the result.
String FormatDay(std::int64_t day) {
    return FormatDateTime("yyyy-mm-dd", TDateTime(static_cast<double>(day)));
}

// ---------------------------------------------------------------------------------------------------------
// Opening and the call

std::unique_ptr<BusinessService> BusinessService::OpenStore(const String& spec) {
    // The schema is brought up to date before a service exists. If that throws, impl closes the
    // connection and the caller gets no service.
    auto impl = std::make_unique<Impl>(OpenStoreConnection(spec));
    MigrateStore(impl->db);
    return std::unique_ptr<BusinessService>(new BusinessService(std::move(impl)));
}

// Differs from OpenStore only in taking the path of an SQLite database instead of a store
// specification.
std::unique_ptr<BusinessService> BusinessService::Open(const String& sqlitePath) {
    auto impl = std::make_unique<Impl>(OpenSqliteConnection(sqlitePath));
    MigrateStore(impl->db);
    return std::unique_ptr<BusinessService>(new BusinessService(std::move(impl)));
}

// Called between two tries of a transaction that met a conflict: it either pauses and returns, so
// the caller may try again, or throws a StoreError that carries the last conflict's message. The
// generator is kept per thread and seeded from the thread's ID, so that threads don't all pause
// for the same times.
void BusinessService::Impl::WaitBeforeRetry(int attempt, const StoreError& e) {
    constexpr int kAttempts = 10;
    // The limit is checked before the pause, so the last failure is reported without a further
    // wait.
    if (attempt >= kAttempts)
        throw StoreError("事务与其他连接的修改冲突，已尝试" + IntToStr(kAttempts) +
                         "次仍未完成，请稍后再试（" + e.Message() + "）");
    // A random pause that grows with the attempts, so that the conflicting transactions drift apart.
    thread_local std::minstd_rand random(
        static_cast<unsigned>(std::hash<std::thread::id>()(std::this_thread::get_id())));
    // Attempt 0 gives a ceiling of 2 and a pause of 1 to 2 ms, attempt 3 gives 16, and from
    // attempt 5 on the ceiling stays at 64 ms.
    const int ceiling = 1 << std::min(attempt + 1, 6);
    std::this_thread::sleep_for(std::chrono::milliseconds(1 + static_cast<int>(random() % ceiling)));
}

BusinessService::BusinessService(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// Defined here because destroying impl_ needs the complete Impl, which ServiceImpl.h provides.
BusinessService::~BusinessService() = default;

// Finds a method by its exact, case-sensitive name, or returns null. The tables are static and
// don't change once built, so the pointer stays valid and the search needs no lock.
const BusinessService::Impl::MethodInfo* BusinessService::Impl::FindMethod(std::string_view name) {
    using I = Impl;
    // The columns are the name, the root element of the parameters, whether the call writes,
    // whether empty parameters are accepted, and the handler. The write flag selects the
    // transaction, so a handler that changes the store must have it set. A name starting with Get
    // doesn't settle it: GetID_Dwjzgssz and Get_TDDWJZGS_ID run as writes.
    static const MethodInfo methods[] = {
        {"Account_GDDM_Mapping", "param", false, false, &I::AccountGddmMapping},
        {"Port_Seat_Mapping_List", "param", false, false, &I::PortSeatMappingList},
        {"TradeSeat_Info_List", "", false, true, &I::TradeSeatInfoList},
        {"Get_Account_SysParam", "Param", false, false, &I::GetAccountSysParam},
        {"Stock_List", "param", false, false, &I::StockList},
        {"GetZTMC_List_Trade", "param", false, false, &I::GetZtmcListTrade},
        {"Get_Fjjjdm_Dwjzgssz", "param", false, false, &I::GetFjjjdm},
        {"Get_Dwjzgssz_List", "", false, false, &I::GetDwjzgsszList},
        {"Get_TDDwjzgssz_List", "", false, false, &I::GetTDDwjzgsszList},
        {"View_Dwjzgssz_Item", "Params", false, false, &I::ViewItem},
        {"Get_Dwjzgssz_Todo_List", "", false, true, &I::TodoList},
        {"Get_Dwjzgssz_History", "Params", false, false, &I::History},
        {"Get_Change_Mark", "", false, true, &I::ChangeMark},
        {"Add_Dwjzgssz_Item", "Param", true, false, &I::AddItem},
        {"PLAdd_Dwjzgssz_Item", "Param", true, false, &I::PLAddItem},
        {"Edit_Dwjzgssz_Item", "Param", true, false, &I::EditItem},
        {"Add_TDDwjzgssz_Item", "Param", true, false, &I::AddTDItem},
        {"Edit_TDDwjzgssz_Item", "Param", true, false, &I::EditTDItem},
        {"Del_Dwjzgssz_Item", "Params", true, false, &I::DelItem},
        {"Verify_Dwjzgssz_Item", "Params", true, false, &I::VerifyItem},
        {"Undo_Dwjzgssz_Item", "Params", true, false, &I::UndoItem},
        {"GetID_Dwjzgssz", "", true, true, &I::GetId},
        {"Get_TDDWJZGS_ID", "", true, true, &I::GetTDId},
        {"GetJtfsCount_Dwjzgssz", "Param", false, false, &I::JtfsCount},
        {"Copy_Dwjzgssz_Jtfs", "Param", true, false, &I::CopyJtfs},
        {"DelByMainID_DwjzgsszJtfs", "Param", true, false, &I::DelJtfsByMainId},
        {"Get_DwjzgsszJtfs_List", "Param", false, false, &I::JtfsList},
        {"Get_DwjzgsszJtfs_Item", "Param", false, false, &I::JtfsItem},
        {"Add_DwjzgsszJtfs_Item", "Param", true, false, &I::AddJtfs},
        {"Edit_DwjzgsszJtfs_Item", "Param", true, false, &I::EditJtfs},
        {"Del_DwjzgsszJtfs_Item", "Param", true, false, &I::DelJtfs},
        {"Get_TDDWJZGS_List_cdgz", "Param", false, false, &I::Catalogue},
        {"Get_TDDWJZGS_TJ", "Param", false, false, &I::CatalogueParams},
        {"Get_TDDWJZGS_CSZ", "Param", false, false, &I::GetParamValue},
        {"Del_TDDWJZGS_CSZ", "Param", true, false, &I::DelParamValues},
        {"Insert_TDDWJZGS_CSZ", "Param", true, false, &I::InsertParamValue},
        {"Get_TDDWJZGS_CSLB", "Param", false, false, &I::DependentList},
        {"Get_Operator_List", "", false, true, &I::GetOperatorList},
        {"Add_Operator_Item", "Param", true, false, &I::AddOperator},
        {"Edit_Operator_Item", "Param", true, false, &I::EditOperator},
        {"Disable_Operator_Item", "Param", true, false, &I::DisableOperator},
        {"Reset_Operator_Password", "Param", true, false, &I::ResetOperatorPassword},
        {"Change_Own_Password", "Param", true, false, &I::ChangeOwnPassword},
        {"Get_Operator_Rights", "Param", false, false, &I::GetOperatorRights},
        {"Set_Operator_Rights", "Param", true, false, &I::SetOperatorRights},
        {"Get_Function_Rights", "Param", false, false, &I::GetFunctionRights},
        {"Set_Function_Rights", "Param", true, false, &I::SetFunctionRights},
    };
    // This table is searched first, so an entry here takes precedence over a master data method of
    // the same name.
    for (const auto& m : methods)
        if (m.name == name) return &m;
    // The master data methods: lists take any root or none, changes a <Param/>.
    static const std::vector<String> masterNames = MasterDataMethods();
    // Built once, on the first lookup that finds nothing in the table above.
    static const std::vector<MethodInfo> master = [] {
        std::vector<MethodInfo> out;
        for (const String& n : masterNames) {
            // Here the prefix alone decides: a name beginning with Get_ is a read that may come
            // without parameters, and anything else is a write that needs them. A master data
            // method that changes data must therefore not be named Get_.
            const bool list = n.rfind("Get_", 0) == 0;
            // These methods share one handler. Dispatch has stored the called name in method by
            // the time it runs.
            out.push_back({n, list ? "" : "Param", !list, list, &I::MasterData});
        }
        return out;
    }();
    for (const auto& m : master)
        if (m.name == name) return &m;
    return nullptr;
}

// An unknown method answers false, the same as a writing one, so false alone doesn't prove that
// the method exists.
bool IsReadOnlyMethod(std::string_view method) {
    const BusinessService::Impl::MethodInfo* m = BusinessService::Impl::FindMethod(method);
    return m && !m->write;
}

// Runs one call from name to answer. The caller must hold the mutex, since the fields set here
// belong to the whole Impl.
ServiceAnswer BusinessService::Impl::Dispatch(const ServiceSession& session, std::string_view name,
                                              std::string_view params) {
    ServiceAnswer answer;
    const MethodInfo* m = FindMethod(name);
    if (!m) {
        answer.Status = -1;
        // The name is repeated in the message only if it is valid UTF-8, which keeps the error
        // text itself valid.
        answer.Error = "未知的业务方法：" + (IsValidUtf8(name) ? String(name) : String("（编码无效）"));
        return answer;
    }
    try {
        // Methods whose callers write the same root in differing case.
        static constexpr std::string_view kAnyCaseRoot[] = {"GetZTMC_List_Trade"};
        const bool anyCase =
            std::find(std::begin(kAnyCaseRoot), std::end(kAnyCaseRoot), m->name) != std::end(kAnyCaseRoot);
        // Parsed inside the try but before the transaction, so malformed parameters become an
        // ordinary error answer without any access to the store.
        ParamDoc doc = ParamDoc::Parse(params, m->root, m->emptyAllowed, anyCase);
        // The body may run more than once when transactions conflict, so it must set everything it
        // leaves in Impl afresh on each run.
        answer = InTransaction(m->write, [&] {
            // Drops what an earlier run may have loaded; until the new rights are complete,
            // RightsOn would otherwise answer from old ones.
            rights.reset();
            {
                // The operator, the verify switch and the operator's rights: one exchange with the store.
                auto who = db.Prepare("SELECT code FROM operators WHERE id = ? AND l_disabled = 0");
                who.Bind(1, session.OperatorId).Send();
                auto verify = VerificationRead();
                verify.Send();
                auto granted = db.Prepare(
                    "SELECT r.ztbh, r.mask FROM rights r JOIN account_sets a ON a.ztbh = r.ztbh "
                    "WHERE r.operator_id = ? AND a.l_disabled = 0");
                granted.Bind(1, session.OperatorId).Send();
                // A disabled or deleted operator yields no row. The code is compared too, so a
                // session whose ID now belongs to another code is refused.
                if (!who.Step() || who.Text(0) != session.OperatorCode)
                    throw ServiceError("操作员未登录或不存在，请重新登录");
                op = session.OperatorId;
                opText = IntToStr(op);
                method = String(name);
                // Read in the handler's own transaction, so the switch and the data it governs
                // come from the same view of the store.
                verifyOn = VerificationEnabled(verify);
                // Creates the map even if no grant follows. An empty map means no rights, whereas
                // an unset one would send RightsOn to the store.
                rights.emplace();
                while (granted.Step()) (*rights)[granted.Int(0)] = static_cast<int>(granted.Int(1));
            }  // done with the statements before the handler, which may use them itself
            // Runs before the handler, so a caller with an outdated view of the switch is refused
            // before anything is changed.
            CheckClientVerify(doc);
            return (this->*(m->handler))(doc);
        });
    } catch (const ServiceError& e) {
        // The clauses are tried in order: a ServiceError keeps its own status and bare message,
        // while the later ones answer -1 with a prefix. Each starts from a fresh answer, so no
        // partial result goes out with an error.
        answer = ServiceAnswer{};
        answer.Status = e.Status();
        answer.Error = e.Message();
    } catch (const StoreError& e) {
        answer = ServiceAnswer{};
        answer.Status = -1;
        answer.Error = "数据库错误：" + e.Message();
    } catch (const Exception& e) {
        answer = ServiceAnswer{};
        answer.Status = -1;
        answer.Error = "业务处理失败：" + e.Message();
    } catch (const std::exception& e) {
        answer = ServiceAnswer{};
        answer.Status = -1;
        answer.Error = String("业务处理失败：") + e.what();
    }
    // The cached rights belong to this call's operator. AccountSetRights reaches RightsOn without
    // passing through here and would read them for someone else if they stayed.
    rights.reset();
    return answer;
}

ServiceAnswer BusinessService::Call(const ServiceSession& session, std::string_view method,
                                    std::string_view paramsUtf8) {
    // Held for the whole call, because the connection and the per-call fields are shared by all
    // users of the service.
    std::lock_guard lock(impl_->mutex);
    return impl_->Dispatch(session, method, paramsUtf8);
}

// ---------------------------------------------------------------------------------------------------------
// Shared rules

Statement BusinessService::Impl::VerificationRead() {
    // Hands back the bound statement without running it, so that Dispatch can send it together
    // with its other reads.
    auto st = db.Prepare("SELECT value FROM sys_params WHERE fund_id = 0 AND name = ? AND l_disabled = 0");
    st.Bind(1, kVerifyParam);
    return st;
}

// Reads the statement from VerificationRead. A missing row means off, and so does 3 or a value
// that is no number; any other number means on. So "1" and "0" both switch verification on, while
// "3" and "abc" don't.
bool BusinessService::Impl::VerificationEnabled(Statement& st) {
    if (!st.Step()) return false;
    int value = 3;
    if (!TryStrToInt(st.Str(0), value)) value = 3;
    return value != 3;
}

// Refuses a request whose idea of the switch differs from the system's. A request that says
// nothing about it passes.
void BusinessService::Impl::CheckClientVerify(const ParamDoc& p) const {
    for (const char* name : {"Verify", "verify"}) {
        auto v = p.Get(name);
        if (!v) continue;
        int claimed = p.Flag(name);
        // Only 1 counts as a claim that verification is on. With it on in the system, Verify="1"
        // passes and Verify="0" is refused; with it off, the reverse holds.
        if ((claimed == 1) != verifyOn) {
            throw ServiceError(String("请求的复核标志（") + name + "=" + *v + "）与系统参数不一致：系统" +
                               (verifyOn ? "已启用" : "未启用") + "单位净值公式设置复核，请刷新后重试");
        }
    }
}

// Returns the operator's mask, or -1 if there is no grant or the account set is disabled. 0 is a
// valid mask and means use without further rights, so callers must test for a negative value, not
// for zero.
int BusinessService::Impl::RightsOn(std::int64_t ztbh) {
    if (rights) {
        auto it = rights->find(ztbh);
        return it == rights->end() ? -1 : it->second;
    }
    // Taken when no rights are loaded, as in calls that don't come through Dispatch. It binds op,
    // which the caller must have set.
    auto st = db.Prepare(
        "SELECT r.mask FROM rights r JOIN account_sets a ON a.ztbh = r.ztbh "
        "WHERE r.operator_id = ? AND r.ztbh = ? AND a.l_disabled = 0");
    st.Bind(1, op).Bind(2, ztbh);
    return st.Step() ? static_cast<int>(st.Int(0)) : -1;
}

// A mask of 0 passes, since having a grant at all is what allows use.
void BusinessService::Impl::RequireUse(std::int64_t ztbh) {
    if (RightsOn(ztbh) < 0) throw ServiceError("当前操作员没有账套" + IntToStr(ztbh) + "的使用权限");
}

// Reports a missing grant and a missing right separately. With mask 5, right 4 passes because 5 &
// 4 is 4, and right 2 is refused because 5 & 2 is 0. If right combined several bits, one of them
// would be enough.
void BusinessService::Impl::RequireRight(std::int64_t ztbh, int right, std::string_view action) {
    int mask = RightsOn(ztbh);
    if (mask < 0) throw ServiceError("当前操作员没有账套" + IntToStr(ztbh) + "的使用权限");
    if ((mask & right) == 0)
        throw ServiceError("当前操作员没有账套" + IntToStr(ztbh) + "的" + String(action) + "权限");
}

// Checks only that the account set exists and is of the graded type; the operator's rights are a
// matter for RequireUse and RequireRight.
void BusinessService::Impl::RequireGradedAccountSet(std::int64_t ztbh) {
    auto st = db.Prepare("SELECT type FROM account_sets WHERE ztbh = ?");
    st.Bind(1, ztbh);
    if (!st.Step()) throw ServiceError("账套" + IntToStr(ztbh) + "不存在");
    if (st.Text(0) != "分级基金") throw ServiceError("账套" + IntToStr(ztbh) + "不是分级基金账套");
}

namespace {
// Counted in days, the unit of Now().Value.
constexpr double kDraftDays = 2;
}  // namespace

// Takes the next number and moves the sequence on in a single statement, so two connections can't
// draw the same one. With next_id at 41 the row becomes 42 and 41 is returned. The highest ID
// handed out is 2147483647; beyond it the call is refused.
std::int64_t BusinessService::Impl::NextId(std::string_view sequence) {
    auto st = db.Prepare("UPDATE id_sequence SET next_id = next_id + 1 WHERE name = ? RETURNING next_id - 1");
    st.Bind(1, sequence);
    // A missing sequence is a fault of the store's set-up, not of the request, hence an Exception
    // instead of a ServiceError.
    if (!st.Step()) throw Exception("missing ID sequence " + String(sequence));
    std::int64_t id = st.Int(0);
    st.Run();
    // Record IDs travel as the 32-bit status of the host's call.
    if (id > 0x7FFFFFFF) throw ServiceError("记录ID已用尽");
    return id;
}

// Clears away old drafts, then draws an ID and records who asked for it. The order of the
// deletions matters, because the earlier ones find their rows through tables that the later ones
// empty.
std::int64_t BusinessService::Impl::IssueSettingId() {
    // Drafts whose editor was cancelled (a copy's tiers, say) or never closed: after kDraftDays no
    // setting will carry them, so their rows go, and with them the issue records, which keeps this
    // pass to the IDs issued in the last days.
    const double before = Now().Value - kDraftDays;
    // Shared by the two deletions below, each of which binds the time limit as parameter 1. An ID
    // whose setting was stored is left out, so its tiers and parameter values stay.
    const char* abandoned =
        "SELECT i.l_id FROM issued_ids i WHERE i.d_time < ?1 "
        "AND NOT EXISTS (SELECT 1 FROM settings s WHERE s.l_id = i.l_id)";
    auto tiers = db.Prepare(String("DELETE FROM accrual_methods WHERE l_mainid IN (") + abandoned + ")");
    tiers.Bind(1, before).Run();
    auto params = db.Prepare(String("DELETE FROM param_values WHERE l_id IN (") + abandoned + ")");
    params.Bind(1, before).Run();
    // So do the parameter drafts of stored settings whose save never reached its end.
    auto draftValues = db.Prepare(
        "DELETE FROM param_draft_values WHERE EXISTS (SELECT 1 FROM param_drafts d WHERE d.l_id = "
        "param_draft_values.l_id AND d.operator_id = param_draft_values.operator_id AND d.d_time < ?)");
    // The values carry no time of their own and are judged by their row in param_drafts, so they
    // have to go before that row does.
    draftValues.Bind(1, before).Run();
    auto drafts = db.Prepare("DELETE FROM param_drafts WHERE d_time < ?");
    drafts.Bind(1, before).Run();
    // Removes the old records of stored settings as well. From then on RequireIssuedToMe treats
    // such an ID as nonexistent.
    auto issued = db.Prepare("DELETE FROM issued_ids WHERE d_time < ?");
    issued.Bind(1, before).Run();
    std::int64_t id = NextId("dwjzgssz");
    // The operator stored here is the one RequireIssuedToMe and RequireDraftReader compare with
    // later.
    auto st = db.Prepare("INSERT INTO issued_ids(l_id, operator_id, d_time) VALUES(?, ?, ?)");
    st.Bind(1, id).Bind(2, op).Bind(3, Now().Value).Run();
    return id;
}

// Only binds the statement, so a caller can send it along with other reads and pass it to
// RequireIssuedToMe afterwards.
Statement BusinessService::Impl::IssuedRead(std::int64_t id) {
    auto st = db.Prepare("SELECT operator_id FROM issued_ids WHERE l_id = ?");
    st.Bind(1, id);
    return st;
}

void BusinessService::Impl::RequireIssuedToMe(std::int64_t id) {
    auto st = IssuedRead(id);
    RequireIssuedToMe(id, st);
}

// The statement must come from IssuedRead for the same ID, as the ID given here only appears in
// the messages. An ID without a record and an ID drawn by another operator are refused with
// different texts.
void BusinessService::Impl::RequireIssuedToMe(std::int64_t id, Statement& st) {
    if (!st.Step()) throw ServiceError("记录ID" + IntToStr(id) + "不存在，请先获取记录ID");
    if (st.Int(0) != op) throw ServiceError("记录ID" + IntToStr(id) + "不是当前操作员申请的，不能使用");
}

// Looser than RequireIssuedToMe: an ID without an issue record passes, because the records of
// stored settings are removed after some days. Only an ID recorded for someone else is refused.
void BusinessService::Impl::RequireDraftReader(std::int64_t id) {
    auto st = IssuedRead(id);
    if (st.Step() && st.Int(0) != op)
        throw ServiceError("记录ID" + IntToStr(id) + "不是当前操作员申请的，不能查看");
}

// Takes the operator and the method name from the running call, so it must be used within the
// transaction of the change it describes. Empty texts are stored as NULL, as for the missing
// before of a newly added record.
void BusinessService::Impl::Audit(std::int64_t id, const String& before, const String& after) {
    auto st = db.Prepare(
        "INSERT INTO audit_log(d_time, operator_id, method, l_id, before, after) VALUES(?, ?, ?, ?, ?, ?)");
    st.Bind(1, Now().Value).Bind(2, op).Bind(3, method).Bind(4, id);
    if (before.empty())
        st.BindNull(5);
    else
        st.Bind(5, before);
    if (after.empty())
        st.BindNull(6);
    else
        st.Bind(6, after);
    st.Run();
}

ServiceAnswer BusinessService::Impl::ChangeMark(const ParamDoc&) {
    // Every change writes its audit entry, and every entry bumps the mark in the same transaction: the
    // mark moves with every committed change, whichever connection made it and in commit order.
    auto st = db.Prepare("SELECT mark FROM change_mark WHERE id = 1");
    st.Step();
    RowsetXmlWriter w({IntColumn("L_MARK")});
    w.AddInt(st.Int(0));
    w.EndRow();
    return ServiceAnswer{0, Variant(w.Finish()), {}};
}

// ---------------------------------------------------------------------------------------------------------
// Lookups and parameters

ServiceAnswer BusinessService::Impl::AccountGddmMapping(const ParamDoc& p) {
    std::int64_t fund = p.Int("FundID");
    // The columns must stand in the order of the SELECT, since CodeNameRows writes the cells by
    // position.
    RowsetXmlWriter w({TextColumn("vc_gddm", 20), TextColumn("vc_gdmc", 100)});
    auto st = db.Prepare(
        "SELECT vc_gddm, vc_gdmc FROM shareholder_codes WHERE fund_id = ? AND l_disabled = 0 "
        "ORDER BY vc_gddm");
    st.Bind(1, fund);
    return TextAnswer(CodeNameRows(st, w));
}

ServiceAnswer BusinessService::Impl::PortSeatMappingList(const ParamDoc& p) {
    std::int64_t fund = p.Int("FundID");
    RowsetXmlWriter w({TextColumn("VC_XWBH", 20), TextColumn("VC_XWMC", 100)});
    // The join drops a seat that is disabled or missing in trade_seats, even if the fund's own
    // mapping to it is still active.
    auto st = db.Prepare(
        "SELECT f.vc_xwbh, t.vc_name FROM fund_seats f JOIN trade_seats t ON t.vc_code = f.vc_xwbh "
        "WHERE f.fund_id = ? AND f.l_disabled = 0 AND t.l_disabled = 0 ORDER BY f.vc_xwbh");
    st.Bind(1, fund);
    return TextAnswer(CodeNameRows(st, w));
}

ServiceAnswer BusinessService::Impl::TradeSeatInfoList(const ParamDoc&) {
    RowsetXmlWriter w({TextColumn("VC_CODE", 20), TextColumn("VC_NAME", 100)});
    auto st = db.Prepare("SELECT vc_code, vc_name FROM trade_seats WHERE l_disabled = 0 ORDER BY vc_code");
    return TextAnswer(CodeNameRows(st, w));
}

ServiceAnswer BusinessService::Impl::GetAccountSysParam(const ParamDoc& p) {
    std::int64_t fund = p.Int("FundID");
    // Names are compared in upper case, which is how SetSystemParam stores them.
    String name = ToUpperAscii(p.Text("Param"));
    if (name.empty()) throw ServiceError("参数Param不能为空");
    String value = p.TextOr("Default", "");
    // Both the fund's own row and the one for fund 0 may match. The expression fund_id = 0 sorts
    // as 0 for the fund's row and 1 for the general one, so for fund 1001 its own value comes
    // first. With neither present the caller's Default stays, so the answer has one row in each
    // case.
    auto st = db.Prepare(
        "SELECT value FROM sys_params WHERE name = ? AND fund_id IN (?, 0) AND l_disabled = 0 "
        "ORDER BY fund_id = 0 LIMIT 1");
    st.Bind(1, name).Bind(2, fund);
    if (st.Step()) value = st.Str(0);
    RowsetXmlWriter w({TextColumn("VC_CSZ", 200)});
    w.AddText(value);
    w.EndRow();
    return TextAnswer(w.Finish());
}

// Both filters are optional, and one that is absent is bound as NULL, which makes its condition
// true for each security.
ServiceAnswer BusinessService::Impl::StockList(const ParamDoc& p) {
    auto zqlb = p.OptInt("ZQLB");
    auto sclb = p.OptInt("SCLB");
    RowsetXmlWriter w({IntColumn("l_zqnm"), TextColumn("vc_zqdm", 20), TextColumn("vc_isin", 20),
                       TextColumn("vc_zqmc", 100), TextColumn("vc_scbm", 10), IntColumn("l_sclb"),
                       IntColumn("l_zqlb")});
    auto st = db.Prepare(
        "SELECT l_zqnm, vc_zqdm, vc_isin, vc_zqmc, vc_scbm, l_sclb, l_zqlb FROM securities "
        "WHERE (CAST(?1 AS BIGINT) IS NULL OR l_zqlb = ?1) AND (CAST(?2 AS BIGINT) IS NULL OR l_sclb = ?2) "
        "AND l_disabled = 0 "
        "ORDER BY vc_zqdm, l_zqnm");
    if (zqlb)
        st.Bind(1, *zqlb);
    else
        st.BindNull(1);
    if (sclb)
        st.Bind(2, *sclb);
    else
        st.BindNull(2);
    while (st.Step()) {
        w.AddInt(st.Int(0));
        w.AddText(st.Text(1));
        // ISIN, name and market code may be NULL. They are written in the same place as null cells
        // so that the two numbers after them stay in their columns.
        for (int c : {2, 3, 4}) {
            if (st.IsNull(c))
                w.AddNull();
            else
                w.AddText(st.Text(c));
        }
        w.AddInt(st.Int(5));
        w.AddInt(st.Int(6));
        w.EndRow();
    }
    return TextAnswer(w.Finish());
}

ServiceAnswer BusinessService::Impl::GetZtmcListTrade(const ParamDoc& p) {
    std::int64_t ztbh = p.Int("ZTBH");
    RowsetXmlWriter w({IntColumn("l_ztbh"), TextColumn("vc_name", 100)});
    // Without a grant the answer is an empty list, not an error as in GetFjjjdm. RightsOn also
    // reports disabled account sets as -1, so the query needn't check for them.
    if (RightsOn(ztbh) >= 0) {
        auto st = db.Prepare("SELECT ztbh, name FROM account_sets WHERE ztbh = ?");
        st.Bind(1, ztbh);
        if (st.Step()) {
            w.AddInt(st.Int(0));
            w.AddText(st.Text(1));
            w.EndRow();
        }
    }
    return TextAnswer(w.Finish());
}

ServiceAnswer BusinessService::Impl::GetFjjjdm(const ParamDoc& p) {
    std::int64_t ztbh = p.Int("l_ztbh");
    // Throws before any rows are read, so an operator without a grant gets an error and not an
    // empty list.
    RequireUse(ztbh);
    RowsetXmlWriter w({TextColumn("fjjjdm", 20), TextColumn("fjjjmc", 100)});
    auto st = db.Prepare(
        "SELECT fjjjdm, fjjjmc FROM graded_funds WHERE ztbh = ? AND l_disabled = 0 ORDER BY fjjjdm");
    st.Bind(1, ztbh);
    while (st.Step()) {
        w.AddText(st.Text(0));
        w.AddText(st.Text(1));
        w.EndRow();
    }
    return TextAnswer(w.Finish());
}

// ---------------------------------------------------------------------------------------------------------
// Login, host services and administration

std::optional<ServiceSession> BusinessService::Login(const String& code, const String& password) {
    // An unknown code, a disabled operator and a wrong password all end in the same empty result,
    // so the caller can't tell them apart. The session handed out holds the ID and code that
    // Dispatch checks again on each call.
    std::lock_guard lock(impl_->mutex);
    return impl_->InTransaction(false, [&]() -> std::optional<ServiceSession> {
        auto st = impl_->db.Prepare(
            "SELECT id, code, name, salt, hash, iterations FROM operators WHERE code = ? "
            "AND l_disabled = 0");
        st.Bind(1, code);
        if (!st.Step()) {
            // Same work as for a known code, so that the answer time tells nothing.
            HashPassword(password);
            return std::nullopt;
        }
        // The salt and iteration count are stored with each hash, so a password is checked with
        // the values its hash was made with.
        PasswordHash stored{st.Str(3), st.Str(4), static_cast<int>(st.Int(5))};
        ServiceSession session{st.Int(0), st.Str(1), st.Str(2)};
        if (!CheckPassword(password, stored)) return std::nullopt;
        return session;
    });
}

// Lists the account sets through the operator's grants: one with mask 0 appears, one without a
// grant doesn't, and disabled ones are left out.
std::vector<AccountSetInfo> BusinessService::AccountSets(const ServiceSession& session, const String& type) {
    std::lock_guard lock(impl_->mutex);
    return impl_->InTransaction(false, [&] {
        auto st = impl_->db.Prepare(
            "SELECT a.ztbh, a.name, a.type, r.mask FROM account_sets a JOIN rights r ON r.ztbh = a.ztbh "
            "WHERE r.operator_id = ?1 AND (?2 = '' OR a.type = ?2) AND a.l_disabled = 0 ORDER BY a.ztbh");
        st.Bind(1, session.OperatorId).Bind(2, type);
        std::vector<AccountSetInfo> out;
        while (st.Step()) out.push_back({st.Int(0), st.Str(1), st.Str(2), static_cast<int>(st.Int(3))});
        return out;
    });
}

int BusinessService::AccountSetRights(const ServiceSession& session, std::int64_t accountSet) {
    std::lock_guard lock(impl_->mutex);
    return impl_->InTransaction(false, [&] {
        // RightsOn finds no loaded rights here and queries the store with op, which therefore has
        // to be set to this session's operator first.
        impl_->op = session.OperatorId;
        return impl_->RightsOn(accountSet);
    });
}

// No grant and an empty mask both answer 0, unlike AccountSetRights, where -1 marks the missing
// grant.
int BusinessService::FunctionRights(const ServiceSession& session, const String& function) {
    std::lock_guard lock(impl_->mutex);
    return impl_->InTransaction(false, [&] {
        auto st = impl_->db.Prepare("SELECT mask FROM function_rights WHERE operator_id = ? AND func = ?");
        st.Bind(1, session.OperatorId).Bind(2, function);
        return st.Step() ? static_cast<int>(st.Int(0)) : 0;
    });
}

// A few names are answered from the operator and account set tables; any other name is looked up
// in dictionaries, and one that isn't there gives an empty list.
std::vector<DictionaryEntry> BusinessService::Dictionary(const ServiceSession& session, const String& name) {
    std::lock_guard lock(impl_->mutex);
    return impl_->InTransaction(false, [&] {
        std::vector<DictionaryEntry> out;
        // Expects a key and a label as text in the first two columns, which is why the queries
        // cast their numeric keys.
        auto collect = [&out](Statement& st) {
            while (st.Step()) out.push_back({st.Str(0), st.Str(1)});
        };
        if (name == "用户列表") {
            // Disabled operators are included on purpose of the lookup: records they made can
            // still be shown with a name.
            auto st = impl_->db.Prepare("SELECT CAST(id AS TEXT), name FROM operators ORDER BY id");
            collect(st);
        } else if (name == "用户账套") {
            auto st = impl_->db.Prepare(
                "SELECT CAST(a.ztbh AS TEXT), a.name FROM account_sets a JOIN rights r ON r.ztbh = a.ztbh "
                "WHERE r.operator_id = ? AND a.l_disabled = 0 ORDER BY a.ztbh");
            st.Bind(1, session.OperatorId);
            collect(st);
        } else if (name == "基金账套" || name == "管理账套") {
            // Both names give all enabled account sets, whereas 用户账套 above is limited to those
            // granted to the operator.
            auto st = impl_->db.Prepare(
                "SELECT CAST(ztbh AS TEXT), name FROM account_sets WHERE l_disabled = 0 ORDER BY ztbh");
            collect(st);
        } else {
            auto st = impl_->db.Prepare(
                "SELECT code, label FROM dictionaries WHERE name = ? AND l_disabled = 0 ORDER BY seq, code");
            st.Bind(1, name);
            collect(st);
        }
        return out;
    });
}

TDateTime BusinessService::DatabaseDate() {
    std::lock_guard lock(impl_->mutex);
    // Asks the store's connection for the time instead of using Now(), and needs no transaction
    // for it.
    return TDateTime(impl_->db.Connection().LocalNow());
}

std::int64_t BusinessService::CreateOperator(const String& code, const String& name, const String& password,
                                             bool administrator) {
    std::lock_guard lock(impl_->mutex);
    return impl_->InTransaction(true,
                                [&] { return impl_->InsertOperator(code, name, password, administrator); });
}

void BusinessService::SetAccountSet(std::int64_t code, const String& name, const String& type) {
    std::lock_guard lock(impl_->mutex);
    impl_->InTransaction(true, [&] {
        // An existing account set gets the new name and type but keeps its l_disabled, so this
        // doesn't enable a disabled one.
        auto st = impl_->db.Prepare(
            "INSERT INTO account_sets(ztbh, name, type) VALUES(?, ?, ?) "
            "ON CONFLICT(ztbh) DO UPDATE SET name = excluded.name, type = excluded.type");
        st.Bind(1, code).Bind(2, name).Bind(3, type).Run();
    });
}

void BusinessService::SetRights(std::int64_t operatorId, std::int64_t accountSet, int mask) {
    std::lock_guard lock(impl_->mutex);
    impl_->InTransaction(true, [&] {
        // The mask replaces the old one and isn't merged with it: 1 followed by 4 leaves 4, not 5.
        // A mask of 0 keeps the row, so the operator can still use the account set.
        auto st = impl_->db.Prepare(
            "INSERT INTO rights(operator_id, ztbh, mask) VALUES(?, ?, ?) "
            "ON CONFLICT(operator_id, ztbh) DO UPDATE SET mask = excluded.mask");
        st.Bind(1, operatorId).Bind(2, accountSet).Bind(3, mask).Run();
    });
}

void BusinessService::SetFunctionRights(std::int64_t operatorId, const String& function, int mask) {
    std::lock_guard lock(impl_->mutex);
    impl_->InTransaction(true, [&] {
        // Also replaces the mask. Here 0 has the same effect as having no row, since
        // FunctionRights answers 0 for both.
        auto st = impl_->db.Prepare(
            "INSERT INTO function_rights(operator_id, func, mask) VALUES(?, ?, ?) "
            "ON CONFLICT(operator_id, func) DO UPDATE SET mask = excluded.mask");
        st.Bind(1, operatorId).Bind(2, function).Bind(3, mask).Run();
    });
}

void BusinessService::SetSystemParam(std::int64_t fundId, const String& name, const String& value) {
    std::lock_guard lock(impl_->mutex);
    impl_->InTransaction(true, [&] {
        // Fund 0 holds the general value that GetAccountSysParam falls back on and from which the
        // verify switch is read. The name is stored in upper case to match those lookups, and a
        // parameter that is disabled stays so when its value is replaced.
        auto st = impl_->db.Prepare(
            "INSERT INTO sys_params(fund_id, name, value) VALUES(?, ?, ?) "
            "ON CONFLICT(fund_id, name) DO UPDATE SET value = excluded.value");
        st.Bind(1, fundId).Bind(2, ToUpperAscii(name)).Bind(3, value).Run();
    });
}
