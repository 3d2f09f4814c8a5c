// Accrual methods of segmented-accrual settings.
#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <unordered_set>

#include "ServiceImpl.h"
#include "base/Numbers.h"
#include "base/StrUtils.h"
#include "data/RowsetXml.h"

namespace {

// Stores, checks, copies and lists the accrual tiers of a setting, where a tier is a numeric range
// with its figures and a row in accrual_methods. Slot 0 holds the verified or draft rows and slot
// 1 those of a waiting change, so one l_id may have a row in both. Reads prefer slot 1 while a
// change is pending. Saving or deleting one tier takes the audit snapshot first, then obtains the
// writable slot, then changes that slot and audits the result. A saved range that overlaps another
// tier of the slot is refused with kRuleRejection. Copying into or clearing a whole setting
// requires that it is not stored yet.
constexpr int kRuleRejection = -9999;

// An open side keeps 0 as its number, so lower and upper mean nothing until lowerOpen and
// upperOpen have been checked.
struct Range {
    bool lowerOpen = false;  // no lower limit ("D")
    bool upperOpen = false;  // no upper limit ("X")
    double lower = 0, upper = 0;
    bool lowerIncluded = false, upperIncluded = false;

    // Builds the form stored in vc_tjfw and shown in messages: an upper bound of 5, included, with
    // no lower limit gives "(D, 5]".
    String Text() const {
        return String(lowerIncluded ? "[" : "(") + (lowerOpen ? String("D") : FloatToStr(lower)) + ", " +
               (upperOpen ? String("X") : FloatToStr(upper)) + (upperIncluded ? "]" : ")");
    }
};

// The lower bound `lo` lies before the upper bound `hi`: some value is at or above one and at or below the
// other.
bool Before(const Range& lo, const Range& hi) {
    if (lo.lowerOpen || hi.upperOpen) return true;
    if (lo.lower < hi.upper) return true;
    // Equal bounds share a value only when both sides include it: [5, 9] meets (1, 5] at 5, while
    // (5, 9] does not.
    return lo.lower == hi.upper && lo.lowerIncluded && hi.upperIncluded;
}

// Tests a range against itself: (5, 5] fails because 5 is not below 5 and the lower side excludes
// it.
bool Empty(const Range& r) {
    return !Before(r, r);
}

bool Overlap(const Range& a, const Range& b) {
    // ReadRange lets (5, 5] through, and against (1, 9] both Before tests would hold although (5,
    // 5] contains no value, so empty ranges must be ruled out first.
    if (Empty(a) || Empty(b)) return false;
    // Both directions are needed: for (1, 5] and (7, 9] the first test holds (1 < 9), but the
    // second fails (7 < 5), so they are disjoint.
    return Before(a, b) && Before(b, a);
}

// The tolerance is 1e-9 absolute for magnitudes up to 1 and relative above that, so at 1,000,000 a
// difference of up to 0.001 still counts as equal.
bool SameNumber(double a, double b) {
    return std::fabs(a - b) <= 1e-9 * std::max(1.0, std::max(std::fabs(a), std::fabs(b)));
}

// Each bound arrives twice, as text and as a number. The text decides, and the number only has to
// agree with it. Throws ServiceError on a malformed, contradictory or reversed range.
Range ReadRange(const ParamDoc& p) {
    Range r;
    r.lowerIncluded = p.Flag("l_bhxx") == 1;
    r.upperIncluded = p.Flag("l_bhsx") == 1;
    String lo = Trim(p.Text("vc_tjxx"));
    String hi = Trim(p.Text("vc_tjsx"));
    double min = p.Number("en_min");
    double max = p.Number("en_max");
    // Handles one side: marker is the letter that opens this side, other the letter that belongs
    // to the opposite side. It writes into r through open and out.
    auto bound = [](const String& text, double value, const char* marker, const char* other, const char* name,
                    bool& open, double& out) {
        // Accepts the marker in either case. The accompanying number is not compared then, and out
        // is set to 0 so that open bounds are stored uniformly.
        if (text == marker || text == String(1, static_cast<char>(std::tolower(marker[0])))) {
            open = true;
            out = 0;
            return;
        }
        if (text == other || text == String(1, static_cast<char>(std::tolower(other[0]))))
            throw ServiceError(String("条件范围的") + name + "不能为" + other);
        double parsed = 0;
        if (!TryStrToFloat(text, parsed))
            throw ServiceError(String("条件范围的") + name + "“" + text + "”不是数值");
        if (!SameNumber(parsed, value))
            throw ServiceError(String("条件范围的") + name + "“" + text + "”与数值" + FloatToStr(value) +
                               "不一致");
        // Keeps the number parsed from the text, not the separate parameter, which may differ
        // within the tolerance.
        out = parsed;
    };
    bound(lo, min, "D", "X", "下限", r.lowerOpen, r.lower);
    bound(hi, max, "X", "D", "上限", r.upperOpen, r.upper);
    // With an open side there is nothing to compare, as its number is just the placeholder 0.
    if (!r.lowerOpen && !r.upperOpen) {
        // (a, b] with a == b is accepted as the editor accepts it; every other form needs b above a.
        bool bad = (!r.lowerIncluded && r.upperIncluded) ? r.upper < r.lower : r.upper <= r.lower;
        if (bad) throw ServiceError("条件范围" + r.Text() + "的上限必须大于下限");
    }
    return r;
}

}  // namespace

ServiceAnswer BusinessService::Impl::JtfsCount(const ParamDoc& p) {
    std::int64_t mainId = p.Int("l_mainid");
    // Answers a count of 0 for an id that is not positive, before any lookup or permission check.
    if (mainId <= 0) return ServiceAnswer{0, Variant(), {}};
    SettingVersions v = LoadVersions(mainId);
    if (v.Stored())
        RequireUse(v.Newest().Ztbh);
    else
        RequireDraftReader(mainId);
    // The count travels in the answer's first field, the one that other calls here fill with 0 on
    // success.
    return ServiceAnswer{CountAccruals(mainId, v.Pending ? 1 : 0), Variant(), {}};
}

ServiceAnswer BusinessService::Impl::CopyJtfs(const ParamDoc& p) {
    std::int64_t oldId = p.Int("l_old_mainid");
    std::int64_t newId = p.Int("l_mainid");
    // Beyond being pointless, a self-copy would insert rows that match the source query while it
    // is still being stepped.
    if (oldId == newId) throw ServiceError("复制计提方式的源记录与目标记录相同");
    SettingVersions source = LoadVersions(oldId);
    if (source.Stored())
        RequireUse(source.Newest().Ztbh);
    else
        RequireIssuedToMe(oldId);
    // The target has to be an unstored record issued to the caller, so rows can go straight into
    // slot 0 without a waiting change.
    if (LoadVersions(newId).Stored())
        throw ServiceError("目标记录（ID " + IntToStr(newId) + "）已保存，不能复制计提方式到它");
    RequireIssuedToMe(newId);
    // Copies what the source currently shows: its waiting change if there is one, otherwise slot
    // 0.
    int srcSlot = source.Pending ? 1 : 0;
    auto src = db.Prepare(
        "SELECT l_bhxx, vc_tjxx, en_min, vc_tjsx, en_max, l_bhsx, vc_tjfw, l_bdsy, en_bdsy, en_tcbl "
        "FROM accrual_methods WHERE l_mainid = ? AND slot = ? ORDER BY l_id");
    src.Bind(1, oldId).Bind(2, srcSlot);
    int copied = 0;
    while (src.Step()) {
        auto ins = db.Prepare(
            "INSERT INTO accrual_methods(l_id, slot, l_mainid, l_bhxx, vc_tjxx, en_min, vc_tjsx, en_max, "
            "l_bhsx, "
            "vc_tjfw, l_bdsy, en_bdsy, en_tcbl) VALUES(?, 0, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        // Each copy gets its own id. Source column n goes to parameter n + 3, because the new id
        // and the new owner take the first two: vc_tjfw is column 6 and binds to 9.
        ins.Bind(1, NextId("jtfs"))
            .Bind(2, newId)
            .Bind(3, src.Int(0))
            .Bind(4, src.Text(1))
            .Bind(5, src.Double(2));
        ins.Bind(6, src.Text(3))
            .Bind(7, src.Double(4))
            .Bind(8, src.Int(5))
            .Bind(9, src.Text(6))
            .Bind(10, src.Int(7));
        ins.Bind(11, src.Double(8)).Bind(12, src.Double(9)).Run();
        ++copied;
    }
    // The second argument describes the state before and the third the state after, so a copy
    // fills only the latter.
    Audit(newId, {},
          "{\"copied_accrual_methods_from\":" + IntToStr(oldId) + ",\"count\":" + IntToStr(copied) + "}");
    return ServiceAnswer{0, Variant(), {}};
}

ServiceAnswer BusinessService::Impl::DelJtfsByMainId(const ParamDoc& p) {
    std::int64_t mainId = p.Int("l_mainid");
    if (LoadVersions(mainId).Stored())
        throw ServiceError("记录（ID " + IntToStr(mainId) + "）已保存，不能整体删除它的计提方式");
    RequireIssuedToMe(mainId);
    // No slot filter is used: every row of the unstored record goes.
    auto st = db.Prepare("DELETE FROM accrual_methods WHERE l_mainid = ?");
    st.Bind(1, mainId).Run();
    // Has to be read before another statement changes rows, since the audit entry reports this
    // count.
    int removed = db.Changes();
    Audit(mainId, "{\"accrual_methods\":" + IntToStr(removed) + "}", {});
    return ServiceAnswer{0, Variant(), {}};
}

namespace {
// The order here has to match kAccrualSelect, Tier::Read and Tier::Put, because values are matched
// to columns by position alone.
std::vector<ColumnInfo> AccrualColumns() {
    return {IntColumn("l_id"),         IntColumn("l_mainid"),       TextColumn("VC_TJFW", 100),
            IntColumn("L_BDSY"),       NumericColumn("EN_TCBL", 4), NumericColumn("EN_BDSY", 4),
            IntColumn("l_bhxx"),       TextColumn("vc_tjxx", 30),   NumericColumn("en_min", 6),
            TextColumn("vc_tjsx", 30), NumericColumn("en_max", 6),  IntColumn("l_bhsx")};
}

// Ends with a space because callers append their WHERE clause directly. EN_TCBL comes before
// EN_BDSY here, the reverse of the order in CopyJtfs.
constexpr const char* kAccrualSelect =
    "SELECT l_id, l_mainid, vc_tjfw, l_bdsy, en_tcbl, en_bdsy, l_bhxx, vc_tjxx, en_min, vc_tjsx, en_max, "
    "l_bhsx "
    "FROM accrual_methods ";
// The list's order: the open lower bound first, then by lower bound.
constexpr const char* kAccrualOrder = " ORDER BY vc_tjxx <> 'D', en_min, l_id";

// One stored row, with bounds and flags kept exactly as the columns hold them. tcbl is en_tcbl and
// rate is en_bdsy.
struct Tier {
    std::int64_t id = 0, mainId = 0;
    String tjfw;
    std::int64_t bdsy = 0;
    double tcbl = 0, rate = 0;
    std::int64_t bhxx = 0;
    String tjxx;
    double min = 0;
    String tjsx;
    double max = 0;
    std::int64_t bhsx = 0;

    static Tier Read(Statement& st) {
        return {st.Int(0), st.Int(1), st.Str(2),    st.Int(3), st.Double(4),  st.Double(5),
                st.Int(6), st.Str(7), st.Double(8), st.Str(9), st.Double(10), st.Int(11)};
    }
    // Leaves out id and mainId, since callers pair tiers by id beforehand. Doubles are compared
    // exactly, so the smallest stored difference marks a tier as changed.
    bool SameAs(const Tier& o) const {
        return tjfw == o.tjfw && bdsy == o.bdsy && tcbl == o.tcbl && rate == o.rate && bhxx == o.bhxx &&
               tjxx == o.tjxx && min == o.min && tjsx == o.tjsx && max == o.max && bhsx == o.bhsx;
    }
    // Does not end the row, so that BothVersions can append its state column first.
    void Put(RowsetXmlWriter& w) const {
        w.AddInt(id);
        w.AddInt(mainId);
        w.AddText(tjfw);
        w.AddInt(bdsy);
        w.AddDouble(tcbl);
        w.AddDouble(rate);
        w.AddInt(bhxx);
        w.AddText(tjxx);
        w.AddDouble(min);
        w.AddText(tjsx);
        w.AddDouble(max);
        w.AddInt(bhsx);
    }
};

void PutAccrual(RowsetXmlWriter& w, Statement& st) {
    Tier::Read(st).Put(w);
    w.EndRow();
}

// Reads one slot in list order; the result is empty when the slot has no rows.
std::vector<Tier> ReadTiers(Database& db, std::int64_t mainId, int slot) {
    auto st = db.Prepare(String(kAccrualSelect) + "WHERE l_mainid = ? AND slot = ?" + kAccrualOrder);
    st.Bind(1, mainId).Bind(2, slot);
    std::vector<Tier> out;
    while (st.Step()) out.push_back(Tier::Read(st));
    return out;
}

// Both versions of a setting's tiers for the one who verifies the change, each row with its state
// against the verified version: 1 a verified tier (unchanged, or the old form of a changed one), 2 added,
// 3 the new form of a changed tier, 4 removed. The old form of a tier comes before its new form.
String BothVersions(Database& db, std::int64_t mainId) {
    std::vector<Tier> base = ReadTiers(db, mainId, 0);
    std::vector<Tier> pending = ReadTiers(db, mainId, 1);
    // Points into base, as rows later points into both vectors, so neither vector may be resized
    // or reordered until the output is written.
    std::unordered_map<std::int64_t, const Tier*> baseById;
    for (const Tier& t : base) baseById.emplace(t.id, &t);
    // Ids found in both versions. A base tier missing from this set was removed by the change.
    std::unordered_set<std::int64_t> kept;
    struct Row {
        const Tier* tier;
        int state;
    };
    std::vector<Row> rows;
    for (const Tier& t : pending) {
        auto it = baseById.find(t.id);
        if (it == baseById.end()) {
            rows.push_back({&t, 2});
            continue;
        }
        kept.insert(t.id);
        if (t.SameAs(*it->second)) {
            rows.push_back({&t, 1});
        } else {
            // A changed tier yields two rows: if tier 7 is (0, 5] in both slots but its rate goes
            // from 10 to 12, the output has the row with 10 as state 1 and the row with 12 as
            // state 3.
            rows.push_back({it->second, 1});
            rows.push_back({&t, 3});
        }
    }
    for (const Tier& t : base)
        if (!kept.count(t.id)) rows.push_back({&t, 4});
    // Repeats kAccrualOrder in memory, as the rows mix two slots. Two forms of a tier with the
    // same lower bound compare equal, and the stable sort then keeps the old one first.
    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
        const bool aOpen = a.tier->tjxx == "D", bOpen = b.tier->tjxx == "D";
        if (aOpen != bOpen) return aOpen;
        if (a.tier->min != b.tier->min) return a.tier->min < b.tier->min;
        return a.tier->id < b.tier->id;
    });
    std::vector<ColumnInfo> columns = AccrualColumns();
    // Appended last, matching the AddInt that follows Put for each row.
    columns.push_back(IntColumn("state"));
    RowsetXmlWriter w(columns);
    for (const Row& r : rows) {
        r.tier->Put(w);
        w.AddInt(r.state);
        w.EndRow();
    }
    return w.Finish();
}
}  // namespace

ServiceAnswer BusinessService::Impl::JtfsList(const ParamDoc& p) {
    std::int64_t mainId = p.Int("l_mainid");
    SettingVersions v = LoadVersions(mainId);
    if (v.Stored())
        RequireUse(v.Newest().Ztbh);
    else
        RequireDraftReader(mainId);
    // Verify="1" (an addition to the list's call) asks for both versions while a change waits.
    if (p.Has("Verify") && p.Flag("Verify") == 1 && v.Base && v.Pending)
        return ServiceAnswer{0, Variant(BothVersions(db, mainId)), {}};
    RowsetXmlWriter w(AccrualColumns());
    auto st = db.Prepare(String(kAccrualSelect) + "WHERE l_mainid = ? AND slot = ?" + kAccrualOrder);
    // Without the two-version view, the list shows the waiting change if there is one, otherwise
    // slot 0.
    st.Bind(1, mainId).Bind(2, v.Pending ? 1 : 0);
    while (st.Step()) PutAccrual(w, st);
    return ServiceAnswer{0, Variant(w.Finish()), {}};
}

// An unknown id gives a rowset without rows, not an error.
ServiceAnswer BusinessService::Impl::JtfsItem(const ParamDoc& p) {
    std::int64_t id = p.Int("ID");
    RowsetXmlWriter w(AccrualColumns());
    // The id may sit in both slots, and one row is enough to find the owning setting, which
    // decides the permission check.
    auto main = db.Prepare("SELECT l_mainid FROM accrual_methods WHERE l_id = ? LIMIT 1");
    main.Bind(1, id);
    if (main.Step()) {
        std::int64_t mainId = main.Int(0);
        // Releases the lookup before further queries run; mainId has to be read before this.
        main.Reset();
        SettingVersions v = LoadVersions(mainId);
        if (v.Stored())
            RequireUse(v.Newest().Ztbh);
        else
            RequireDraftReader(mainId);
        // The newest form; a tier that a waiting change removes still shows its verified one.
        auto st =
            db.Prepare(String(kAccrualSelect) + "WHERE l_id = ? AND slot <= ? ORDER BY slot DESC LIMIT 1");
        // With a change waiting, slot 1 is tried before slot 0. Without one, the limit is 0 and
        // only slot 0 can match.
        st.Bind(1, id).Bind(2, v.Pending ? 1 : 0);
        if (st.Step()) PutAccrual(w, st);
    }
    return ServiceAnswer{0, Variant(w.Finish()), {}};
}

// Adds or updates one tier. The parameters are checked before the database is touched, and the
// overlap check precedes the write.
ServiceAnswer BusinessService::Impl::SaveJtfs(const ParamDoc& p, bool add) {
    Range r = ReadRange(p);
    std::int64_t mainId = p.Int("l_mainid");
    int bdsy = static_cast<int>(p.Int("l_bdsy"));
    if (bdsy != 0 && bdsy != 1) throw ServiceError("参数l_bdsy应为0或1");
    double enBdsy = p.Number("en_bdsy");
    double tcbl = p.Number("en_tcbl");
    if (tcbl < 0) throw ServiceError("提成比例不能为负数");
    if (enBdsy < 0) throw ServiceError("保底收益率不能为负数");
    if (mainId <= 0) throw ServiceError("计提方式所属的记录ID无效");
    // Stays 0 while adding, so the overlap query's l_id <> ? has no tier of its own to skip; on an
    // update it keeps the tier from colliding with its own old range.
    std::int64_t id = 0;
    if (!add) {
        id = p.Int("ID");
        auto owner = db.Prepare("SELECT l_mainid FROM accrual_methods WHERE l_id = ? LIMIT 1");
        owner.Bind(1, id);
        if (!owner.Step()) throw ServiceError("计提方式（ID " + IntToStr(id) + "）不存在");
        // Stops a caller from naming one setting for the permission check while changing a tier of
        // another.
        if (owner.Int(0) != mainId)
            throw ServiceError("计提方式（ID " + IntToStr(id) + "）不属于记录" + IntToStr(mainId));
    }
    SettingVersions versions;
    // Taken before WritableSlot and the write, so that the audit holds the earlier state. It also
    // fills versions, which WritableSlot takes.
    const String before = SettingAudit(mainId, &versions);
    int slot = WritableSlot(mainId, versions, RightEdit, add ? "新增计提方式" : "修改计提方式");
    {
        auto others = db.Prepare(
            "SELECT l_id, l_bhxx, vc_tjxx, en_min, vc_tjsx, en_max, l_bhsx, vc_tjfw FROM accrual_methods "
            "WHERE l_mainid = ? AND slot = ? AND l_id <> ?");
        others.Bind(1, mainId).Bind(2, slot).Bind(3, id);
        // Compares with the tiers of the slot being written. Beside a stored (5, 10], a new [10,
        // 20] is refused because both include 10, while (10, 20] is accepted.
        while (others.Step()) {
            Range o;
            o.lowerIncluded = others.Int(1) == 1;
            // An upper-case comparison is enough because saving writes the marker as "D" or "X"
            // even when the caller sent it in lower case.
            o.lowerOpen = others.Text(2) == "D";
            o.lower = others.Double(3);
            o.upperOpen = others.Text(4) == "X";
            o.upper = others.Double(5);
            o.upperIncluded = others.Int(6) == 1;
            if (Overlap(r, o)) {
                throw ServiceError("条件范围" + r.Text() + "与已设置的计提方式条件范围" + others.Str(7) +
                                       "重叠，请重新设置条件范围",
                                   kRuleRejection);
            }
        }
    }
    // Text and number are both written from the same parsed bound, so input such as " d " is
    // stored as "D" with 0.
    String tjxx = r.lowerOpen ? String("D") : FloatToStr(r.lower);
    String tjsx = r.upperOpen ? String("X") : FloatToStr(r.upper);
    if (add) {
        id = NextId("jtfs");
        auto st = db.Prepare(
            "INSERT INTO accrual_methods(l_bhxx, vc_tjxx, en_min, vc_tjsx, en_max, l_bhsx, vc_tjfw, l_bdsy, "
            "en_bdsy, "
            "en_tcbl, l_id, slot, l_mainid) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13)");
        st.Bind(1, r.lowerIncluded ? 1 : 0).Bind(2, tjxx).Bind(3, r.lower).Bind(4, tjsx).Bind(5, r.upper);
        st.Bind(6, r.upperIncluded ? 1 : 0).Bind(7, r.Text()).Bind(8, bdsy).Bind(9, enBdsy).Bind(10, tcbl);
        st.Bind(11, id).Bind(12, slot).Bind(13, mainId).Run();
    } else {
        auto st = db.Prepare(
            "UPDATE accrual_methods SET l_bhxx = ?1, vc_tjxx = ?2, en_min = ?3, vc_tjsx = ?4, en_max = ?5, "
            "l_bhsx = ?6, vc_tjfw = ?7, l_bdsy = ?8, en_bdsy = ?9, en_tcbl = ?10 "
            "WHERE l_id = ?11 AND slot = ?12 AND l_mainid = ?13");
        st.Bind(1, r.lowerIncluded ? 1 : 0).Bind(2, tjxx).Bind(3, r.lower).Bind(4, tjsx).Bind(5, r.upper);
        st.Bind(6, r.upperIncluded ? 1 : 0).Bind(7, r.Text()).Bind(8, bdsy).Bind(9, enBdsy).Bind(10, tcbl);
        st.Bind(11, id).Bind(12, slot).Bind(13, mainId).Run();
        // The owner lookup ignores slots, so a tier that the waiting change has removed is still
        // found there through slot 0. The update then matches no row in slot 1 and is reported as
        // deleted.
        if (db.Changes() != 1) throw ServiceError("计提方式（ID " + IntToStr(id) + "）已被删除");
    }
    AuditSetting(mainId, before, {},
                 "{\"accrual_method\":" + IntToStr(id) + ",\"range\":\"" + r.Text() + "\"}");
    // An add answers with the new tier's id, an update with 0.
    return ServiceAnswer{add ? static_cast<int>(id) : 0, Variant(), {}};
}

ServiceAnswer BusinessService::Impl::DelJtfs(const ParamDoc& p) {
    std::int64_t id = p.Int("ID");
    auto owner = db.Prepare("SELECT l_mainid, vc_tjfw FROM accrual_methods WHERE l_id = ? LIMIT 1");
    owner.Bind(1, id);
    if (!owner.Step()) throw ServiceError("计提方式（ID " + IntToStr(id) + "）不存在");
    std::int64_t mainId = owner.Int(0);
    String range = owner.Str(1);
    // Has to follow the column reads, and frees the lookup before the setting is examined and
    // changed.
    owner.Reset();
    SettingVersions versions;
    const String before = SettingAudit(mainId, &versions);
    int slot = WritableSlot(mainId, versions, RightEdit, "删除计提方式");
    // Limited to the writable slot: when that is slot 1, the verified row in slot 0 remains, and
    // BothVersions can show the tier as removed.
    auto st = db.Prepare("DELETE FROM accrual_methods WHERE l_id = ? AND slot = ?");
    st.Bind(1, id).Bind(2, slot).Run();
    if (db.Changes() != 1) throw ServiceError("计提方式（ID " + IntToStr(id) + "）已被删除");
    // The deleted tier goes into the before part and the after part stays empty, the reverse of a
    // save.
    AuditSetting(mainId, before, "{\"accrual_method\":" + IntToStr(id) + "}", {});
    return ServiceAnswer{0, Variant(), {}};
}
