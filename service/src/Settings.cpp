// Settings of both kinds and the maker-checker rules.
//
// A setting is stored as at most two rows: slot 0 holds the verified version (or a record that never
// needed verification), slot 1 the pending change with its maker in vc_llr. Accrual methods and formula
// parameter values carry the same slot, and the first change to a verified setting copies all of them
// to slot 1, so the verified version stays whole until a checker applies the change. Rows of an ID that
// no stored setting carries yet (an editor's draft) sit in slot 0 and move to the new setting's slot
// when it is saved. The formula parameters an editor writes to a stored setting wait in his draft of it
// until his edit of the setting applies them (Formulas.cpp).
#include <nlohmann/json.hpp>

#include <cmath>

#include "ServiceImpl.h"
#include "base/Numbers.h"
#include "base/StrUtils.h"
#include "data/RowsetXml.h"

namespace {

// A batch addition issues an ID, writes a setting and adds an audit entry for each day, so one
// call's work grows with its period. The limit is compared with the inclusive day count: 3660 days
// pass, 3661 are refused.
constexpr int kMaxBatchDays = 3660;

}  // namespace

// The label goes into error messages and into the VC_XGLX column of the to-do list. A state
// outside the known ones gets the last label instead of an error, so a list still renders.
const char* StateName(int state) {
    switch (state) {
        case StateUnverified:
            return "未复核";
        case StateVerified:
            return "复核";
        case StateAdded:
            return "新增";
        case StateModified:
            return "修改";
        case StateDeleted:
            return "删除";
        case StateVoid:
            return "作废";
        default:
            return "未知";
    }
}

namespace {

// Gives the audit text of one version, keyed mostly by column name and with the dates formatted.
// Slot and Stamp are left out; SettingAudit shows the slot through its "verified" and "pending"
// keys.
nlohmann::json ToJson(const SettingVersion& v) {
    return {{"kind", v.Kind},
            {"l_ztbh", v.Ztbh},
            {"vc_fjjjdm", v.Fjjjdm},
            {"d_ksrq", FormatDay(v.Ksrq)},
            {"d_jsrq", FormatDay(v.Jsrq)},
            {"l_gslx", v.Gslx},
            {"l_jtts", v.Jtts},
            {"en_yqnhsyl", v.Yqnhsyl},
            {"vc_expression", v.Expression},
            {"l_dwjzgsid", v.Dwjzgsid},
            {"l_xgbz", v.State},
            {"vc_llr", v.Llr},
            {"vc_fhr", v.Fhr}};
}

// Reads only the two dates of the version, which is why CheckOverlap can pass one that has nothing
// else filled in.
String Describe(std::int64_t id, const SettingVersion& v) {
    return "ID " + IntToStr(id) + "（" + FormatDay(v.Ksrq) + "至" + FormatDay(v.Jsrq) + "）";
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// Versions

String BusinessService::Impl::SettingAudit(std::int64_t id, SettingVersions* versions) {
    // The versions and what both slots consist of, sent together.
    auto read = VersionsRead(id);
    // All three statements are sent before the first is stepped, so their answers come back
    // together. Callers that have just sent a write rely on this: they look at its changed row
    // count only after this method returns.
    read.Send();
    auto tiers = db.Prepare(
        "SELECT slot, l_id, vc_tjfw, l_bdsy, en_bdsy, en_tcbl FROM accrual_methods WHERE l_mainid = ? "
        "ORDER BY slot, l_id");
    tiers.Bind(1, id).Send();
    auto params =
        db.Prepare("SELECT slot, vc_csdm, vc_csz FROM param_values WHERE l_id = ? ORDER BY slot, code_key");
    params.Bind(1, id).Send();
    SettingVersions v = ReadVersions(read);
    // The versions are handed out before the test for a stored setting, so a caller gets them for
    // an unknown ID too and can pass them to RequireStored itself. The empty text returned below
    // means that no setting is stored under the ID.
    if (versions) *versions = v;
    if (!v.Stored()) return {};
    nlohmann::json a[2] = {nlohmann::json::array(), nlohmann::json::array()};
    while (tiers.Step()) {
        const std::int64_t slot = tiers.Int(0);
        // The slot indexes a two-element array, so a row with another slot must be skipped here.
        if (slot != 0 && slot != 1) continue;
        a[slot].push_back({{"l_id", tiers.Int(1)},
                           {"vc_tjfw", tiers.Str(2)},
                           {"l_bdsy", tiers.Int(3)},
                           {"en_bdsy", tiers.Double(4)},
                           {"en_tcbl", tiers.Double(5)}});
    }
    nlohmann::json p[2] = {nlohmann::json::object(), nlohmann::json::object()};
    while (params.Step()) {
        const std::int64_t slot = params.Int(0);
        if (slot == 0 || slot == 1) p[slot][params.Str(1)] = params.Str(2);
    }
    // Moves the slot's methods and parameters out of the arrays, so it may run only once per slot.
    // Base and Pending come from different slots, which keeps the two calls below apart.
    auto content = [&](const SettingVersion& s) {
        nlohmann::json j = ToJson(s);
        j["accrual_methods"] = std::move(a[s.Slot]);
        j["parameters"] = std::move(p[s.Slot]);
        return j;
    };
    nlohmann::json j = nlohmann::json::object();
    if (v.Base) j["verified"] = content(*v.Base);
    if (v.Pending) j["pending"] = content(*v.Pending);
    // Writes compact JSON without escaping non-ASCII text. Invalid UTF-8 in a stored text is
    // replaced; the library's default handler would throw and fail the business call over its
    // audit entry.
    return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void BusinessService::Impl::AuditSetting(std::int64_t id, const String& before, const String& draftBefore,
                                         const String& draftAfter) {
    // When the ID holds no setting before or after the change, both texts are empty and the entry
    // would say nothing, so the draft's texts are logged. As soon as one side is a stored setting,
    // the setting's own texts are used.
    String after = SettingAudit(id);
    if (before.empty() && after.empty())
        Audit(id, draftBefore, draftAfter);
    else
        Audit(id, before, after);
}

// Reads and collects in one go. Callers that want the read to travel with other statements use
// VersionsRead and ReadVersions separately.
SettingVersions BusinessService::Impl::LoadVersions(std::int64_t id) {
    auto st = VersionsRead(id);
    return ReadVersions(st);
}

// Only prepares and binds; the caller decides whether to send it early or just step it.
// ReadVersions takes the columns by position, so a change to this list must be made there as well.
Statement BusinessService::Impl::VersionsRead(std::int64_t id) {
    auto st = db.Prepare(
        "SELECT slot, l_kind, l_ztbh, vc_fjjjdm, d_ksrq, d_jsrq, l_gslx, l_jtts, en_yqnhsyl, vc_expression, "
        "l_dwjzgsid, l_xgbz, vc_llr, vc_fhr, l_stamp FROM settings WHERE l_id = ? ORDER BY slot");
    st.Bind(1, id);
    return st;
}

// Puts the slot 0 row into Base and a row of another slot into Pending. An ID without rows leaves
// both empty, which is no error at this point.
SettingVersions BusinessService::Impl::ReadVersions(Statement& st) {
    SettingVersions out;
    while (st.Step()) {
        SettingVersion v;
        v.Slot = static_cast<int>(st.Int(0));
        v.Kind = static_cast<int>(st.Int(1));
        v.Ztbh = st.Int(2);
        v.Fjjjdm = st.Str(3);
        v.Ksrq = st.Int(4);
        v.Jsrq = st.Int(5);
        v.Gslx = static_cast<int>(st.Int(6));
        v.Jtts = st.Int(7);
        v.Yqnhsyl = st.Double(8);
        v.Expression = st.Str(9);
        v.Dwjzgsid = st.Int(10);
        v.State = static_cast<int>(st.Int(11));
        v.Llr = st.Str(12);
        v.Fhr = st.Str(13);
        v.Stamp = st.Int(14);
        (v.Slot == 0 ? out.Base : out.Pending) = std::move(v);
    }
    return out;
}

SettingVersions BusinessService::Impl::RequireStored(std::int64_t id) {
    SettingVersions v = LoadVersions(id);
    RequireStored(id, v);
    return v;
}

// For callers that already hold the versions, so that the check costs no second read.
void BusinessService::Impl::RequireStored(std::int64_t id, const SettingVersions& v) {
    if (!v.Stored()) throw ServiceError("单位净值公式设置记录（ID " + IntToStr(id) + "）不存在");
}

void BusinessService::Impl::CheckStamp(const ParamDoc& p, const SettingVersion& pending,
                                       const char* message) {
    // Guards against judging a change other than the one the user saw: with a pending stamp of 8,
    // a request naming 7 is refused. The parameter is optional, and a request without it skips the
    // comparison.
    if (auto stamp = p.OptInt("Stamp"); stamp && *stamp != pending.Stamp) throw ServiceError(message);
}

// Answers 0 also for an ID without any settings row, which fits a draft because its rows sit in
// slot 0.
int BusinessService::Impl::NewestSlot(std::int64_t id) {
    auto st = db.Prepare("SELECT 1 FROM settings WHERE l_id = ? AND slot = 1");
    st.Bind(1, id);
    return st.Step() ? 1 : 0;
}

// Writes and checks at once. SaveSetting uses the two halves itself, so that the audit reads can
// go between them.
void BusinessService::Impl::WriteVersion(std::int64_t id, const SettingVersion& v, bool insert) {
    auto st = StartWriteVersion(id, v, insert);
    RequireWritten(st, id);
}

// An update whose row has gone or changed slot touches no row and would otherwise pass unnoticed.
// The count must therefore be exactly one for inserts and updates alike.
void BusinessService::Impl::RequireWritten(Statement& write, std::int64_t id) {
    if (write.Changes() != 1) throw ServiceError("记录（ID " + IntToStr(id) + "）的状态已改变，请刷新后重试");
}

// Both statements number their parameters alike, with the ID as ?15 and the slot as ?16, so one
// set of binds serves either. The statement is returned after Run so that the caller can check its
// count later with RequireWritten.
Statement BusinessService::Impl::StartWriteVersion(std::int64_t id, const SettingVersion& v, bool insert) {
    auto st = db.Prepare(
        insert
            ? "INSERT INTO settings(l_kind, l_ztbh, vc_fjjjdm, d_ksrq, d_jsrq, l_gslx, l_jtts, en_yqnhsyl, "
              "vc_expression, l_dwjzgsid, l_xgbz, vc_llr, vc_fhr, d_xgsj, l_id, slot) "
              "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16)"
            : "UPDATE settings SET l_kind = ?1, l_ztbh = ?2, vc_fjjjdm = ?3, d_ksrq = ?4, d_jsrq = ?5, "
              "l_gslx = ?6, l_jtts = ?7, en_yqnhsyl = ?8, vc_expression = ?9, l_dwjzgsid = ?10, "
              "l_xgbz = ?11, vc_llr = ?12, vc_fhr = ?13, d_xgsj = ?14 WHERE l_id = ?15 AND slot = ?16");
    st.Bind(1, v.Kind).Bind(2, v.Ztbh).Bind(3, v.Fjjjdm).Bind(4, v.Ksrq).Bind(5, v.Jsrq).Bind(6, v.Gslx);
    st.Bind(7, v.Jtts).Bind(8, v.Yqnhsyl).Bind(9, v.Expression).Bind(10, v.Dwjzgsid).Bind(11, v.State);
    // An empty maker or checker is stored as NULL, the form that the to-do query tests for and
    // that the lists pass on as null.
    if (v.Llr.empty())
        st.BindNull(12);
    else
        st.Bind(12, v.Llr);
    if (v.Fhr.empty())
        st.BindNull(13);
    else
        st.Bind(13, v.Fhr);
    st.Bind(14, Now().Value).Bind(15, id).Bind(16, v.Slot);
    st.Run();
    return st;
}

// Opens a pending change by copying the verified row inside the store, with the caller as maker
// and no checker. The state tells a modification from a deletion. It needs a slot 0 row and must
// run before anything is written to slot 1.
void BusinessService::Impl::CreatePending(std::int64_t id, int state) {
    auto st = db.Prepare(
        "INSERT INTO settings(l_id, slot, l_kind, l_ztbh, vc_fjjjdm, d_ksrq, d_jsrq, l_gslx, l_jtts, "
        "en_yqnhsyl, "
        "vc_expression, l_dwjzgsid, l_xgbz, vc_llr, vc_fhr, d_xgsj) "
        "SELECT l_id, 1, l_kind, l_ztbh, vc_fjjjdm, d_ksrq, d_jsrq, l_gslx, l_jtts, en_yqnhsyl, "
        "vc_expression, "
        "l_dwjzgsid, ?2, ?3, NULL, ?4 FROM settings WHERE l_id = ?1 AND slot = 0");
    st.Bind(1, id).Bind(2, state).Bind(3, opText).Bind(4, Now().Value).Run();
    // Without a verified row the SELECT yields nothing and the insert changes no row. The count
    // belongs to the last statement, so it has to be read before the copies below run.
    if (db.Changes() != 1) throw ServiceError("记录（ID " + IntToStr(id) + "）的状态已改变，请刷新后重试");
    // The pending version starts as a full copy of what the verified one consists of.
    auto a = db.Prepare(
        "INSERT INTO accrual_methods(l_id, slot, l_mainid, l_bhxx, vc_tjxx, en_min, vc_tjsx, en_max, l_bhsx, "
        "vc_tjfw, l_bdsy, en_bdsy, en_tcbl) SELECT l_id, 1, l_mainid, l_bhxx, vc_tjxx, en_min, vc_tjsx, "
        "en_max, "
        "l_bhsx, vc_tjfw, l_bdsy, en_bdsy, en_tcbl FROM accrual_methods WHERE l_mainid = ? AND slot = 0");
    // The copied methods keep their l_id, so the verified and the pending row of one method differ
    // only in their slot. Code that changes a method must therefore name the slot too.
    a.Bind(1, id).Run();
    auto p = db.Prepare(
        "INSERT INTO param_values(l_id, slot, code_key, vc_csdm, vc_csz, l_ztbh, vc_fjjjdm) "
        "SELECT l_id, 1, code_key, vc_csdm, vc_csz, l_ztbh, vc_fjjjdm FROM param_values WHERE l_id = ? AND "
        "slot = 0");
    p.Bind(1, id).Run();
}

// Decides where an edit may go without writing anything. The answer is slot 0 for a draft, slot 1
// for the caller's own pending change, slot 1 still to be created for a verified setting under
// verification, and slot 0 directly when verification is off.
BusinessService::Impl::WritableTarget BusinessService::Impl::CheckWritable(std::int64_t id,
                                                                           const SettingVersions& v,
                                                                           int right,
                                                                           std::string_view action) {
    // A draft has no account set yet, so no right can be checked; what counts is that the ID was
    // issued to this operator.
    if (!v.Stored()) {
        RequireIssuedToMe(id);
        return {0, false};
    }
    const SettingVersion& newest = v.Newest();
    RequireRight(newest.Ztbh, right, action);
    if (v.Pending) {
        // A pending change can outlast the switching off of verification. Writing to slot 0 beside
        // it would be lost later, because verifying the pending change deletes the slot 0 row.
        if (!verifyOn) throw ServiceError("该记录有待复核的修改，请先复核或撤回后再" + String(action));
        if (v.Pending->State == StateDeleted)
            throw ServiceError("该记录的删除正在等待复核，不能" + String(action));
        if (v.Pending->Llr != opText)
            throw ServiceError("该记录有操作员" + v.Pending->Llr + "的待复核修改，只有修改人可以继续修改");
        return {1, false};
    }
    // The setting is stored and has no pending version, so Base is present here.
    if (v.Base->State == StateVoid) throw ServiceError("该记录已作废，不能" + String(action));
    return verifyOn ? WritableTarget{1, true} : WritableTarget{0, false};
}

// Combines the check with the copy. A caller that needs the "before" text for its audit entry has
// to take it before calling, since the pending rows may exist afterwards.
int BusinessService::Impl::WritableSlot(std::int64_t id, const SettingVersions& v, int right,
                                        std::string_view action) {
    const WritableTarget t = CheckWritable(id, v, right, action);
    // The caller's own audit entry holds the versions from before this copy.
    if (t.CreatesPending) CreatePending(id, StateModified);
    return t.Slot;
}

// Finds another setting of the same kind, account set and fund code that shares at least one day.
// Both ends count: against a new period of the 10th to the 20th, one starting on the 20th overlaps
// and one starting on the 21st does not. Voided rows are ignored, while the verified and the
// pending dates of another record both block.
Statement BusinessService::Impl::OverlapRead(const SettingVersion& v, std::int64_t id) {
    auto st = db.Prepare(
        "SELECT l_id, d_ksrq, d_jsrq FROM settings WHERE l_kind = ? AND l_ztbh = ? AND vc_fjjjdm = ? "
        "AND l_id <> ? AND l_xgbz <> 5 AND d_ksrq <= ? AND d_jsrq >= ? LIMIT 1");
    // The ends are bound crosswise: the new end date is compared with the stored start, and the
    // new start date with the stored end.
    st.Bind(1, v.Kind).Bind(2, v.Ztbh).Bind(3, v.Fjjjdm).Bind(4, id).Bind(5, v.Jsrq).Bind(6, v.Ksrq);
    st.Send();
    return st;
}

// Judges a read that OverlapRead has already sent. The two are separate so that other checks can
// go to the store in between and still report their error first.
void BusinessService::Impl::CheckOverlap(Statement& st, const SettingVersion& v) {
    const std::int64_t ksrq = v.Ksrq, jsrq = v.Jsrq;
    if (st.Step()) {
        SettingVersion other;
        other.Ksrq = st.Int(1);
        other.Jsrq = st.Int(2);
        String code = v.Fjjjdm.empty() ? String("（空）") : v.Fjjjdm;
        throw ServiceError("期间" + FormatDay(ksrq) + "至" + FormatDay(jsrq) + "与账套" + IntToStr(v.Ztbh) +
                           "分级基金代码" + code + "的另一条设置" + Describe(st.Int(0), other) + "重叠");
    }
}

// Tells a repeated addition from a clash of IDs by comparing every field the first call would have
// stored, the maker included. It expects something to be stored under the ID. Once a checker has
// verified the addition, slot and state no longer match and the answer is false.
bool BusinessService::Impl::IsStoredAddition(std::int64_t id, const SettingVersion& v, bool batch) {
    SettingVersions stored = LoadVersions(id);
    if (stored.Base && stored.Pending) return false;
    const SettingVersion& s = stored.Newest();
    // In a batch the given ID holds only the first day, so its end date is compared with the start
    // date. A batch for the 1st to the 5th is stored under this ID as the 1st to the 1st.
    return s.Slot == (verifyOn ? 1 : 0) && s.State == (verifyOn ? StateAdded : StateVerified) &&
           s.Llr == opText && s.Kind == v.Kind && s.Ztbh == v.Ztbh && s.Fjjjdm == v.Fjjjdm &&
           s.Ksrq == v.Ksrq && s.Jsrq == (batch ? v.Ksrq : v.Jsrq) && s.Gslx == v.Gslx && s.Jtts == v.Jtts &&
           s.Yqnhsyl == v.Yqnhsyl && s.Expression == v.Expression && s.Dwjzgsid == v.Dwjzgsid;
}

// COUNT yields one row even when nothing matches, so the result of Step needs no test.
int BusinessService::Impl::CountAccruals(std::int64_t mainId, int slot) {
    auto st = db.Prepare("SELECT COUNT(*) FROM accrual_methods WHERE l_mainid = ? AND slot = ?");
    st.Bind(1, mainId).Bind(2, slot);
    st.Step();
    return static_cast<int>(st.Int(0));
}

// ---------------------------------------------------------------------------------------------------------
// Reads

ServiceAnswer BusinessService::Impl::List(const ParamDoc& p, int kind) {
    String codes = p.Text("ztbh");
    // With flag 1 the whole history is listed: the dates are not read from the request, and voided
    // settings are included. Otherwise both dates are required.
    bool all = p.Has("flag") && p.Flag("flag") == 1;
    std::int64_t bdate = 0, edate = 0;
    if (!all) {
        bdate = static_cast<std::int64_t>(p.Date("bdate").Value);
        edate = static_cast<std::int64_t>(p.Date("edate").Value);
    }
    std::vector<std::int64_t> sets;
    std::size_t start = 0;
    // The bound includes the end of the text so that what follows a trailing comma is examined
    // too: "1001," gives the parts "1001" and "".
    while (start <= codes.size()) {
        std::size_t comma = codes.find(',', start);
        String part = Trim(codes.substr(start, comma == String::npos ? String::npos : comma - start));
        std::int64_t code = 0;
        if (!TryStrToInt64(part, code)) throw ServiceError("账套编号“" + part + "”不是整数");
        // An account set on which the caller has no rights is dropped without an error, so the
        // answer may cover fewer sets than were asked for.
        if (RightsOn(code) >= 0) sets.push_back(code);
        if (comma == String::npos) break;
        start = comma + 1;
    }
    RowsetXmlWriter w({IntColumn("L_ID"), IntColumn("L_ZTBH"), DateColumn("D_KSRQ"), DateColumn("D_JSRQ"),
                       TextColumn("VC_FJJJDM", 20), TextColumn("VC_FJJJMC", 100),
                       NumericColumn("EN_YQNHSYL", 6), IntColumn("DAYS"), IntColumn("state"),
                       TextColumn("VC_LLR", 20), TextColumn("VC_FHR", 20), IntColumn("L_GSLX"),
                       IntColumn("L_DWJZGSID"), IntColumn("L_STAMP")});
    // Lists one row per record, the pending version if there is one. The period filter therefore
    // looks at the pending dates: a record whose change moves it out of the period is not shown,
    // although its verified version still lies inside.
    auto st = db.Prepare(
        "SELECT s.l_id, s.l_ztbh, s.d_ksrq, s.d_jsrq, s.vc_fjjjdm, g.fjjjmc, s.en_yqnhsyl, s.l_xgbz, "
        "s.vc_llr, "
        "s.vc_fhr, s.l_gslx, s.l_dwjzgsid, s.slot, s.l_stamp FROM settings s "
        "LEFT JOIN graded_funds g ON g.ztbh = s.l_ztbh AND g.fjjjdm = s.vc_fjjjdm "
        "WHERE s.l_kind = ?1 AND s.l_ztbh = ?2 "
        "AND (s.slot = 1 OR NOT EXISTS (SELECT 1 FROM settings p WHERE p.l_id = s.l_id AND p.slot = 1)) "
        "AND (?3 OR (s.l_xgbz <> 5 AND s.d_ksrq <= ?5 AND s.d_jsrq >= ?4)) "
        "ORDER BY s.d_ksrq, s.vc_fjjjdm, s.l_id");
    for (std::int64_t code : sets) {
        st.Bind(1, kind).Bind(2, code).Bind(3, all ? 1 : 0).Bind(4, bdate).Bind(5, edate);
        while (st.Step()) {
            w.AddInt(st.Int(0));
            w.AddInt(st.Int(1));
            w.AddDate(TDateTime(static_cast<double>(st.Int(2))));
            w.AddDate(TDateTime(static_cast<double>(st.Int(3))));
            w.AddText(st.Text(4));
            if (st.IsNull(5))
                w.AddNull();
            else
                w.AddText(st.Text(5));
            w.AddDouble(st.Double(6));
            // Both end dates count, so a setting that starts and ends on the same day has 1 day.
            w.AddInt(st.Int(3) - st.Int(2) + 1);
            w.AddInt(st.Int(7));
            for (int c : {8, 9}) {
                if (st.IsNull(c))
                    w.AddNull();
                else
                    w.AddText(st.Text(c));
            }
            w.AddInt(st.Int(10));
            w.AddInt(st.Int(11));
            // Only a pending row carries a stamp, the one that a verify or undo can name.
            if (st.Int(12) == 1)
                w.AddInt(st.Int(13));
            else
                w.AddNull();
            w.EndRow();
        }
        // The statement is prepared once and bound anew for each account set, so it has to be
        // reset between runs.
        st.Reset();
    }
    return ServiceAnswer{0, Variant(w.Finish()), {}};
}

ServiceAnswer BusinessService::Impl::ViewItem(const ParamDoc& p) {
    std::int64_t id = p.Int("ItemID");
    // The value is only checked; both accepted values give the same answer.
    if (auto action = p.Get("Action"); action && *action != "View" && *action != "Edit")
        throw ServiceError("参数Action的值“" + *action + "”应为View或Edit");
    bool both = p.Has("Verify") && p.Flag("Verify") == 1;
    SettingVersions v = RequireStored(id);
    RequireUse(v.Newest().Ztbh);
    RowsetXmlWriter w({IntColumn("l_id"), IntColumn("l_ztbh"), DateColumn("d_ksrq"), DateColumn("d_jsrq"),
                       IntColumn("L_JTTS"), IntColumn("l_gslx"), TextColumn("vc_fjjjdm", 20),
                       NumericColumn("en_yqnhsyl", 6), TextColumn("vc_Expression"), IntColumn("l_xgbz"),
                       IntColumn("L_DWJZGSID"), TextColumn("vc_llr", 20), TextColumn("vc_fhr", 20),
                       IntColumn("L_STAMP")});
    // Both rows carry the stamp of the pending change, the one a verify or undo must name.
    auto put = [&](const SettingVersion& s) {
        w.AddInt(id);
        w.AddInt(s.Ztbh);
        w.AddDate(TDateTime(static_cast<double>(s.Ksrq)));
        w.AddDate(TDateTime(static_cast<double>(s.Jsrq)));
        w.AddInt(s.Jtts);
        w.AddInt(s.Gslx);
        w.AddText(s.Fjjjdm);
        w.AddDouble(s.Yqnhsyl);
        w.AddText(s.Expression);
        w.AddInt(s.State);
        w.AddInt(s.Dwjzgsid);
        if (s.Llr.empty())
            w.AddNull();
        else
            w.AddText(s.Llr);
        if (s.Fhr.empty())
            w.AddNull();
        else
            w.AddText(s.Fhr);
        if (v.Pending)
            w.AddInt(v.Pending->Stamp);
        else
            w.AddNull();
        w.EndRow();
    };
    // The verified version comes first and the newest second. A record with a single version gives
    // one row even when both were asked for.
    if (both && v.Base && v.Pending) put(*v.Base);
    put(v.Newest());
    return ServiceAnswer{0, Variant(w.Finish()), {}};
}

ServiceAnswer BusinessService::Impl::TodoList(const ParamDoc&) {
    // The same account set rule as RightsOn: a rights entry on an enabled account set, here with the
    // verify bit.
    RowsetXmlWriter w({IntColumn("L_ID"), IntColumn("L_KIND"), IntColumn("L_ZTBH"),
                       TextColumn("VC_ZTMC", 100), TextColumn("VC_FJJJDM", 20), DateColumn("D_KSRQ"),
                       DateColumn("D_JSRQ"), IntColumn("state"), TextColumn("VC_XGLX", 10),
                       TextColumn("VC_LLR", 20), TextColumn("VC_LLRMC", 100), DateColumn("D_XGSJ"),
                       IntColumn("L_STAMP")});
    // Leaves out the caller's own changes, because VerifyItem would refuse them. The maker is
    // stored as text, hence the cast in the join; a maker without an operator row still appears,
    // with a null name.
    auto st = db.Prepare(
        "SELECT s.l_id, s.l_kind, s.l_ztbh, a.name, s.vc_fjjjdm, s.d_ksrq, s.d_jsrq, s.l_xgbz, s.vc_llr, "
        "o.name, s.d_xgsj, s.l_stamp FROM settings s "
        "JOIN rights r ON r.ztbh = s.l_ztbh AND r.operator_id = ?1 AND (r.mask & ?2) <> 0 "
        "JOIN account_sets a ON a.ztbh = s.l_ztbh AND a.l_disabled = 0 "
        "LEFT JOIN operators o ON CAST(o.id AS TEXT) = s.vc_llr "
        "WHERE s.slot = 1 AND s.vc_llr IS NOT NULL AND s.vc_llr <> ?3 "
        "ORDER BY s.d_xgsj DESC, s.l_id DESC");
    st.Bind(1, op).Bind(2, RightVerify).Bind(3, opText);
    while (st.Step()) {
        w.AddInt(st.Int(0));
        w.AddInt(st.Int(1));
        w.AddInt(st.Int(2));
        w.AddText(st.Text(3));
        w.AddText(st.Text(4));
        w.AddDate(TDateTime(static_cast<double>(st.Int(5))));
        w.AddDate(TDateTime(static_cast<double>(st.Int(6))));
        w.AddInt(st.Int(7));
        w.AddText(StateName(static_cast<int>(st.Int(7))));
        w.AddText(st.Text(8));
        if (st.IsNull(9))
            w.AddNull();
        else
            w.AddText(st.Text(9));
        if (st.IsNull(10))
            w.AddNull();
        else
            w.AddDate(TDateTime(st.Double(10)));
        w.AddInt(st.Int(11));
        w.EndRow();
    }
    return ServiceAnswer{0, Variant(w.Finish()), {}};
}

ServiceAnswer BusinessService::Impl::GetId(const ParamDoc&) {
    // The ID travels as the answer's status and there is no result, while GetTDId puts it into a
    // one-row rowset.
    return ServiceAnswer{static_cast<int>(IssueSettingId()), Variant(), {}};
}

ServiceAnswer BusinessService::Impl::GetTDId(const ParamDoc&) {
    RowsetXmlWriter w({IntColumn("C")});
    w.AddInt(IssueSettingId());
    w.EndRow();
    return ServiceAnswer{0, Variant(w.Finish()), {}};
}

// ---------------------------------------------------------------------------------------------------------
// Saving

ServiceAnswer BusinessService::Impl::SaveSetting(const ParamDoc& p, int kind, bool add, bool batch) {
    const char* what = add ? "新增" : "修改";
    SettingVersion v;
    v.Kind = kind;
    // An ID of 0 means that none was given: an addition then gets a new one, and a modification
    // finds no record.
    std::int64_t id = p.OptInt("ID").value_or(0);
    v.Ztbh = p.Int("ztbh");
    v.Ksrq = static_cast<std::int64_t>(p.Date("bdate").Value);
    v.Jsrq = static_cast<std::int64_t>(p.Date("edate").Value);
    String gslx = Trim(p.Text("gslx"));
    if (gslx != "1" && gslx != "99")
        throw ServiceError("公式类型“" + gslx + "”无效，应为1（分段计提）或99（自定义公式）");
    v.Gslx = gslx == "1" ? 1 : 99;
    v.Fjjjdm = p.TextOr("fjjjdm", "");
    v.Yqnhsyl = p.Number("yqnhsyl");
    if (kind == KindFormula) {
        double jtts = p.Number("Jtts");
        // The number arrives as a double, so its size and wholeness are checked before the cast.
        // 365 passes and 365.5 is refused; a negative whole number passes here and is refused
        // further down.
        if (std::fabs(jtts) > 1e12 || jtts != std::trunc(jtts))
            throw ServiceError("计提天数应为不超过12位的整数");
        v.Jtts = static_cast<std::int64_t>(jtts);
    }
    v.Dwjzgsid = p.OptInt("l_dwjzgsid").value_or(0);
    v.Expression = p.CData();

    if (id < 0) throw ServiceError("记录ID不能为负数");
    // What the checks below read goes to the store together with the account set's read; they are
    // judged in their order all the same. An addition under a given ID also sends the reads of what
    // that ID holds.
    const bool namedAddition = add && id != 0;
    // Held as optionals because only an addition under a given ID fills them; each is released as
    // soon as its answer has been used.
    std::optional<Statement> stored, issued;
    if (namedAddition) {
        stored.emplace(VersionsRead(id));
        stored->Send();
        issued.emplace(IssuedRead(id));
        issued->Send();
    }
    {
        auto fund = db.Prepare("SELECT 1 FROM graded_funds WHERE ztbh = ? AND fjjjdm = ?");
        // An empty fund code is allowed and means no lookup. This condition and the one before the
        // Step below must stay alike, as must the pair for the formula catalogue.
        if (!v.Fjjjdm.empty()) fund.Bind(1, v.Ztbh).Bind(2, v.Fjjjdm).Send();
        auto formula = db.Prepare("SELECT 1 FROM formula_catalogue WHERE l_id = ?");
        if (kind == KindSpecific) formula.Bind(1, v.Dwjzgsid).Send();
        RequireGradedAccountSet(v.Ztbh);
        RequireRight(v.Ztbh, RightEdit, what);
        if (v.Jsrq < v.Ksrq) throw ServiceError("结束日期不能小于开始日期");
        if (v.Jtts < 0) throw ServiceError("计提天数不能为负数");
        if (v.Yqnhsyl < 0) throw ServiceError("预期年化收益率不能为负数");
        if (!v.Fjjjdm.empty() && !fund.Step())
            throw ServiceError("分级基金代码“" + v.Fjjjdm + "”不属于账套" + IntToStr(v.Ztbh));
        if (kind == KindSpecific) {
            if (!formula.Step())
                throw ServiceError("特定单位净值公式（ID " + IntToStr(v.Dwjzgsid) + "）不存在");
        } else {
            // A formula setting keeps no catalogue ID whatever the request said. This has to
            // happen before IsStoredAddition, which compares the field with the stored value.
            v.Dwjzgsid = 0;
        }
    }
    // The end date is no earlier than the start here, so the count is at least 1. The 1st to the
    // 31st of a month gives 31.
    std::int64_t days = v.Jsrq - v.Ksrq + 1;
    if (batch && days > kMaxBatchDays)
        throw ServiceError("批量新增一次最多" + IntToStr(kMaxBatchDays) + "天，当前为" + IntToStr(days) +
                           "天");

    if (add) {
        if (id == 0) {
            id = IssueSettingId();
        } else {
            // The read sent at the start is collected only now, after the checks on rights and
            // input, so their errors come first.
            const bool used = ReadVersions(*stored).Stored();
            stored.reset();
            if (used) {
                // The same addition sent again, its first answer lost on the way (a server that died
                // after the commit): answered as it was, with nothing written twice.
                if (IsStoredAddition(id, v, batch)) return ServiceAnswer{static_cast<int>(id), Variant(), {}};
                throw ServiceError("记录ID" + IntToStr(id) + "已被使用");
            }
            RequireIssuedToMe(id, *issued);
            issued.reset();
        }
        auto overlap = OverlapRead(v, id);
        // The methods were written under the draft's ID before this call and still sit in slot 0,
        // so they are counted there and not in the slot the setting will get.
        if (kind == KindFormula && v.Gslx == 1 && CountAccruals(id, 0) == 0)
            throw ServiceError("分段计提至少需要设置一条计提方式");
        CheckOverlap(overlap, v);
        int slot = verifyOn ? 1 : 0;
        v.Slot = slot;
        v.State = verifyOn ? StateAdded : StateVerified;
        v.Llr = opText;
        // The first ID is the one the caller knows and gets back. The further days of a batch
        // receive IDs of their own here.
        std::vector<std::int64_t> ids{id};
        if (batch) {
            for (std::int64_t d = 1; d < days; ++d) ids.push_back(IssueSettingId());
        }
        // Takes the draft's methods along to the setting's slot. This must come before the loop,
        // which copies the methods for the later days from that slot. With verification off the
        // slot is 0 and the rows stay where they are.
        auto moveAccruals =
            db.Prepare("UPDATE accrual_methods SET slot = ?2 WHERE l_mainid = ?1 AND slot = 0");
        moveAccruals.Bind(1, id).Bind(2, slot).Run();
        auto moveParams = db.Prepare("UPDATE param_values SET slot = ?2 WHERE l_id = ?1 AND slot = 0");
        moveParams.Bind(1, id).Bind(2, slot).Run();
        std::int64_t first = v.Ksrq;
        for (std::size_t i = 0; i < ids.size(); ++i) {
            SettingVersion day = v;
            // Turns the period into one-day settings: for a batch from the 1st to the 3rd, i = 0,
            // 1 and 2 give the 1st, the 2nd and the 3rd.
            if (batch) day.Ksrq = day.Jsrq = first + static_cast<std::int64_t>(i);
            auto written = StartWriteVersion(ids[i], day, true);
            // The first day owns the draft's methods already; each later day gets copies with
            // fresh IDs, read in l_id order so that the order carries over.
            if (i > 0) {
                auto src = db.Prepare(
                    "SELECT l_bhxx, vc_tjxx, en_min, vc_tjsx, en_max, l_bhsx, vc_tjfw, l_bdsy, en_bdsy, "
                    "en_tcbl "
                    "FROM accrual_methods WHERE l_mainid = ? AND slot = ? ORDER BY l_id");
                src.Bind(1, id).Bind(2, slot);
                while (src.Step()) {
                    auto ins = db.Prepare(
                        "INSERT INTO accrual_methods(l_id, slot, l_mainid, l_bhxx, vc_tjxx, en_min, vc_tjsx, "
                        "en_max, "
                        "l_bhsx, vc_tjfw, l_bdsy, en_bdsy, en_tcbl) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
                        "?, ?)");
                    ins.Bind(1, NextId("jtfs"))
                        .Bind(2, slot)
                        .Bind(3, ids[i])
                        .Bind(4, src.Int(0))
                        .Bind(5, src.Text(1));
                    ins.Bind(6, src.Double(2))
                        .Bind(7, src.Text(3))
                        .Bind(8, src.Double(4))
                        .Bind(9, src.Int(5));
                    ins.Bind(10, src.Text(6))
                        .Bind(11, src.Int(7))
                        .Bind(12, src.Double(8))
                        .Bind(13, src.Double(9));
                    ins.Run();
                }
            }
            // Read before the insert's count is checked, so that the count arrives with these
            // reads. A wrong count still throws before the audit entry is written.
            const String after = SettingAudit(ids[i]);
            RequireWritten(written, ids[i]);
            Audit(ids[i], {}, after);
        }
        return ServiceAnswer{static_cast<int>(id), Variant(), {}};
    }

    SettingVersions before;
    // Taken before a pending copy can be made, so the audit entry shows what was stored when the
    // call began.
    const String audit = SettingAudit(id, &before);
    RequireStored(id, before);
    const SettingVersion& current = before.Newest();
    // The kind and the account set of a record are fixed. The right is checked on the requested
    // account set above, which the next test ties to the stored one.
    if (current.Kind != kind)
        throw ServiceError(kind == KindFormula ? "该记录是特定单位净值公式设置，不能按单位净值公式设置修改"
                                               : "该记录是单位净值公式设置，不能按特定单位净值公式设置修改");
    if (current.Ztbh != v.Ztbh) throw ServiceError("不能修改记录的账套");
    const WritableTarget writable = CheckWritable(id, before, RightEdit, "修改");
    // The caller's own audit entry holds the versions from before this copy.
    if (writable.CreatesPending) CreatePending(id, StateModified);
    const int slot = writable.Slot;
    // A pending row created just above is not in the earlier read, so the versions are loaded
    // again; the next line would otherwise find no pending version.
    const SettingVersions mid = writable.CreatesPending ? LoadVersions(id) : before;
    const SettingVersion& target = slot == 1 ? *mid.Pending : *mid.Base;
    auto overlap = OverlapRead(v, id);
    auto draft = DraftRead(id);
    // Counted in the slot being edited. After a fresh copy that slot already holds the verified
    // methods, so an unchanged tiered setting passes.
    if (kind == KindFormula && v.Gslx == 1 && CountAccruals(id, slot) == 0)
        throw ServiceError("分段计提至少需要设置一条计提方式");
    CheckOverlap(overlap, v);
    v.Slot = slot;
    // A pending change keeps its state: an unverified addition that is edited stays an addition. A
    // direct edit leaves the record verified.
    v.State = slot == 1 ? target.State : StateVerified;
    v.Llr = opText;
    // A pending version has no checker yet, while a direct edit keeps the name already on the row.
    v.Fhr = slot == 1 ? String() : target.Fhr;
    // Brings the editor's waiting parameters into the slot before the audit text is read, so that
    // the entry includes them.
    ApplyParamDraft(id, slot, draft);
    auto written = StartWriteVersion(id, v, false);
    const String after = SettingAudit(id);
    RequireWritten(written, id);
    Audit(id, audit, after);
    return ServiceAnswer{0, Variant(), {}};
}

// ---------------------------------------------------------------------------------------------------------
// Delete, verify, undo

ServiceAnswer BusinessService::Impl::DelItem(const ParamDoc& p) {
    std::int64_t id = p.Int("ItemID");
    SettingVersions v;
    const String before = SettingAudit(id, &v);
    RequireStored(id, v);
    RequireRight(v.Newest().Ztbh, RightDelete, "删除");
    if (v.Pending)
        throw ServiceError(String("该记录有待复核的") + StateName(v.Pending->State) + "，不能删除");
    // Only the verified state can be deleted. Base exists here because the setting is stored and
    // has nothing pending.
    if (v.Base->State != StateVerified)
        throw ServiceError(String("只能删除已复核的记录，该记录的状态为") + StateName(v.Base->State));
    // Under verification a deletion is itself a pending change, a full copy marked as deleted. The
    // verified version stays as it is until another operator decides.
    if (verifyOn) {
        CreatePending(id, StateDeleted);
    } else {
        // Without verification the row is marked void and kept, along with its methods and
        // parameters. The condition on the state makes sure that only a verified row is changed.
        auto st = db.Prepare(
            "UPDATE settings SET l_xgbz = 5, vc_llr = ?, d_xgsj = ? WHERE l_id = ? AND slot = 0 "
            "AND l_xgbz = 1");
        st.Bind(1, opText).Bind(2, Now().Value).Bind(3, id).Run();
        if (db.Changes() != 1)
            throw ServiceError("记录（ID " + IntToStr(id) + "）的状态已改变，请刷新后重试");
    }
    Audit(id, before, SettingAudit(id));
    return ServiceAnswer{0, Variant(), {}};
}

ServiceAnswer BusinessService::Impl::VerifyItem(const ParamDoc& p) {
    std::int64_t id = p.Int("ItemID");
    SettingVersions v;
    const String before = SettingAudit(id, &v);
    RequireStored(id, v);
    RequireRight(v.Newest().Ztbh, RightVerify, "复核");
    if (!v.Pending)
        throw ServiceError(String("该记录没有待复核的修改（当前状态：") + StateName(v.Base->State) +
                           "），可能已被复核或撤回，请刷新");
    const SettingVersion& pending = *v.Pending;
    // Maker and checker must be different operators, whatever rights the caller holds.
    if (pending.Llr == opText) throw ServiceError("不能复核自己修改的记录，请由其他操作员复核");
    CheckStamp(p, pending, "记录已被修改，请重新打开后再复核");
    double now = Now().Value;
    // The changed rows of the statements that must each change one are counted once the reads for the
    // audit entry have come back with them; a count that is off undoes the whole call all the same.
    auto changed = [&](Statement& st) {
        if (st.Changes() != 1)
            throw ServiceError("记录（ID " + IntToStr(id) + "）的状态已改变，复核未完成，请刷新后重试");
    };
    String after;
    // Approving a deletion voids the verified row, names both maker and checker on it, and drops
    // the pending copy with its methods and parameters. What the verified version consisted of
    // stays in slot 0.
    if (pending.State == StateDeleted) {
        // The state and maker that were judged above are named again, so a pending row that
        // differs by now is not removed and the count shows it.
        auto del =
            db.Prepare("DELETE FROM settings WHERE l_id = ? AND slot = 1 AND l_xgbz = 4 AND vc_llr = ?");
        del.Bind(1, id).Bind(2, pending.Llr).Run();
        auto voidIt = db.Prepare(
            "UPDATE settings SET l_xgbz = 5, vc_llr = ?, vc_fhr = ?, d_fhsj = ? "
            "WHERE l_id = ? AND slot = 0");
        voidIt.Bind(1, pending.Llr).Bind(2, opText).Bind(3, now).Bind(4, id).Run();
        auto a = db.Prepare("DELETE FROM accrual_methods WHERE l_mainid = ? AND slot = 1");
        a.Bind(1, id).Run();
        auto pv = db.Prepare("DELETE FROM param_values WHERE l_id = ? AND slot = 1");
        pv.Bind(1, id).Run();
        after = SettingAudit(id);
        changed(del);
        changed(voidIt);
    } else {
        // Clears slot 0 so that the pending row can take its place; the order matters because both
        // rows have the same ID. The count is not checked, since a new addition has no verified
        // row to delete.
        auto delBase = db.Prepare("DELETE FROM settings WHERE l_id = ? AND slot = 0");
        delBase.Bind(1, id).Run();
        auto promote = db.Prepare(
            "UPDATE settings SET slot = 0, l_xgbz = 1, vc_fhr = ?, d_fhsj = ? "
            "WHERE l_id = ? AND slot = 1 AND l_xgbz = ? AND vc_llr = ?");
        promote.Bind(1, opText).Bind(2, now).Bind(3, id).Bind(4, pending.State).Bind(5, pending.Llr).Run();
        // Methods and parameters are replaced as a whole, each deleted from slot 0 before the
        // pending ones move in. An entry that the maker removed from his change thus disappears
        // from the verified version as well.
        auto a0 = db.Prepare("DELETE FROM accrual_methods WHERE l_mainid = ? AND slot = 0");
        a0.Bind(1, id).Run();
        auto a1 = db.Prepare("UPDATE accrual_methods SET slot = 0 WHERE l_mainid = ? AND slot = 1");
        a1.Bind(1, id).Run();
        auto p0 = db.Prepare("DELETE FROM param_values WHERE l_id = ? AND slot = 0");
        p0.Bind(1, id).Run();
        auto p1 = db.Prepare("UPDATE param_values SET slot = 0 WHERE l_id = ? AND slot = 1");
        p1.Bind(1, id).Run();
        after = SettingAudit(id);
        changed(promote);
    }
    Audit(id, before, after);
    return ServiceAnswer{0, Variant(), {}};
}

// Withdraws a pending change by removing the slot 1 rows, which brings the untouched verified
// version back into view. An addition has no other version, so undoing it removes the record and
// the "after" text is empty.
ServiceAnswer BusinessService::Impl::UndoItem(const ParamDoc& p) {
    std::int64_t id = p.Int("ItemID");
    SettingVersions v;
    const String before = SettingAudit(id, &v);
    RequireStored(id, v);
    RequireRight(v.Newest().Ztbh, RightEdit, "撤回");
    if (!v.Pending)
        throw ServiceError(String("该记录没有可撤回的修改（当前状态：") + StateName(v.Base->State) +
                           "），可能已被复核或撤回，请刷新");
    const SettingVersion& pending = *v.Pending;
    // The edit right is not enough: another operator's change can be verified but not withdrawn.
    if (pending.Llr != opText) throw ServiceError("只有修改人（操作员" + pending.Llr + "）可以撤回该修改");
    CheckStamp(p, pending, "记录已被修改，请重新打开后再撤回");
    auto del = db.Prepare("DELETE FROM settings WHERE l_id = ? AND slot = 1 AND l_xgbz = ? AND vc_llr = ?");
    del.Bind(1, id).Bind(2, pending.State).Bind(3, opText).Run();
    auto a = db.Prepare("DELETE FROM accrual_methods WHERE l_mainid = ? AND slot = 1");
    a.Bind(1, id).Run();
    auto pv = db.Prepare("DELETE FROM param_values WHERE l_id = ? AND slot = 1");
    pv.Bind(1, id).Run();
    // As in a verify, the removal's count comes with the reads for the audit entry.
    const String after = SettingAudit(id);
    if (del.Changes() != 1)
        throw ServiceError("记录（ID " + IntToStr(id) + "）的状态已改变，撤回未完成，请刷新后重试");
    Audit(id, before, after);
    return ServiceAnswer{0, Variant(), {}};
}
