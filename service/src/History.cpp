// The history of one setting, read from the audit log.
//
// Every change to a setting logs both of its versions before and after the call, each with its fields,
// accrual methods and formula parameters. An event's changed fields compare the newest version before
// (the pending change, else the verified one) with the newest after. An editor saves what a setting
// consists of (accrual methods, formula parameters) in calls of their own ahead of the setting itself;
// such calls of one operator that lead up to his save of the setting make one event with it.
#include <nlohmann/json.hpp>

#include <map>
#include <optional>
#include <set>

#include "ServiceImpl.h"
#include "base/Numbers.h"
#include "data/RowsetXml.h"

namespace {

using nlohmann::json;

// Steers the grouping in History: Content calls wait, a Setting call takes the waiting ones into
// its own event, and Other ends the wait and stands as an event of its own.
enum class Part { Setting, Content, Other };

struct MethodCaption {
    std::string_view method;
    const char* caption;
    Part part;
};

// Only methods listed here reach the history; an audit entry of another method is skipped. The
// caption goes out as VC_CZLX. Removing and inserting formula parameters share one caption, so a
// run of such calls reads the same whichever comes first.
constexpr MethodCaption kMethods[] = {
    {"Add_Dwjzgssz_Item", "新增", Part::Setting},
    {"Add_TDDwjzgssz_Item", "新增", Part::Setting},
    {"PLAdd_Dwjzgssz_Item", "批量新增", Part::Setting},
    {"Edit_Dwjzgssz_Item", "修改", Part::Setting},
    {"Edit_TDDwjzgssz_Item", "修改", Part::Setting},
    {"Del_Dwjzgssz_Item", "删除", Part::Other},
    {"Verify_Dwjzgssz_Item", "复核", Part::Other},
    {"Undo_Dwjzgssz_Item", "撤回", Part::Other},
    {"Add_DwjzgsszJtfs_Item", "新增计提方式", Part::Content},
    {"Edit_DwjzgsszJtfs_Item", "修改计提方式", Part::Content},
    {"Del_DwjzgsszJtfs_Item", "删除计提方式", Part::Content},
    {"Del_TDDWJZGS_CSZ", "修改公式参数", Part::Content},
    {"Insert_TDDWJZGS_CSZ", "修改公式参数", Part::Content},
};

// The pointer leads into the static table, so a LogRow can keep it. A null result makes History
// drop the entry.
const MethodCaption* HistoryMethod(std::string_view method) {
    for (const MethodCaption& m : kMethods)
        if (m.method == method) return &m;
    return nullptr;
}

// The newest version a logged text holds (the pending change, else the verified one); nullopt when the
// text holds no version (nothing stored, or an entry of a draft).
std::optional<json> Newest(const String& text) {
    if (text.empty()) return std::nullopt;
    // Exceptions are off, so malformed text parses to a discarded value; that is no object and
    // counts as holding no version.
    json j = json::parse(text, nullptr, false);
    if (!j.is_object()) return std::nullopt;
    // A null "pending" fails is_object and falls through, so {"pending": null, "verified": {...}}
    // yields the verified version.
    if (j.contains("pending") && j["pending"].is_object()) return j["pending"];
    if (j.contains("verified") && j["verified"].is_object()) return j["verified"];
    return std::nullopt;
}

// One audit entry. In the rows History keeps, info is set and at least one of before and after
// holds a version.
struct LogRow {
    double time = 0;
    String code, name, method;
    const MethodCaption* info = nullptr;
    std::optional<json> before, after;
    std::int64_t operatorId = 0;
};

// One line of the answer. When calls are merged, before comes from an earlier audit entry than
// time, operator and after.
struct Event {
    double time = 0;
    String code, name, caption;
    std::optional<json> before, after;
};

struct Change {
    String field, before, after;
};

String Number(const json& v) {
    if (v.is_number_integer()) return IntToStr(v.get<std::int64_t>());
    if (v.is_number()) return FloatToStr(v.get<double>());
    return {};
}

// A missing key, a null or a nested value reads as empty text; numbers and strings both come out
// as text, so 1 and "1" look the same.
String Text(const json& o, const char* key) {
    if (!o.contains(key)) return {};
    const json& v = o[key];
    if (v.is_string()) return v.get<String>();
    if (v.is_number()) return Number(v);
    return {};
}

// This text is both what the user sees and what is compared: two accrual methods count as equal
// when their texts are equal. A missing l_bdsy reads as 否.
String Accrual(const json& a) {
    return Text(a, "vc_tjfw") + "，保底收益：" + (Text(a, "l_bdsy") == "1" ? "是" : "否") +
           "，保底收益率(%)：" + Text(a, "en_bdsy") + "，提成比例(%)：" + Text(a, "en_tcbl");
}

}  // namespace

// Loads the audit entries, groups them into events, compares each event's two versions and writes
// one row per event, oldest entry first. The setting must still be stored, whatever the log holds.
ServiceAnswer BusinessService::Impl::History(const ParamDoc& p) {
    const std::int64_t id = p.Int("ItemID");
    // The account set to check the right on is read from the stored setting, so an unknown ID
    // fails here, before the check of rights.
    SettingVersions v = RequireStored(id);
    RequireUse(v.Newest().Ztbh);
    // Taken from the version stored now and used for the captions and fields of all events, old
    // ones included.
    const int kind = v.Newest().Kind;

    std::vector<LogRow> rows;
    {
        // The grouping below relies on entries coming in log order, hence ORDER BY a.id. The LEFT
        // JOIN keeps an entry whose operator has no row in operators.
        auto st = db.Prepare(
            "SELECT a.d_time, o.code, o.name, a.method, a.before, a.after, a.operator_id FROM audit_log a "
            "LEFT JOIN operators o ON o.id = a.operator_id WHERE a.l_id = ? ORDER BY a.id");
        st.Bind(1, id);
        while (st.Step()) {
            LogRow r;
            r.time = st.Double(0);
            r.code = st.Str(1);
            r.name = st.Str(2);
            r.method = st.Str(3);
            r.info = HistoryMethod(r.method);
            r.before = Newest(st.Str(4));
            r.after = Newest(st.Str(5));
            r.operatorId = st.Int(6);
            // Entries of other records under the same number (operators), and of the draft before the
            // setting was saved, are not part of its history.
            if (!r.info || (!r.before && !r.after)) continue;
            rows.push_back(std::move(r));
        }
    }

    // Content calls wait for the save of the setting by the same operator; anything else ends them.
    std::vector<Event> events;
    // While set, each row from this index up to the current one is a Content call of the same
    // operator.
    std::optional<std::size_t> open;  // the first waiting content call
    // The version before is passed apart from the row, because a save that absorbs content calls
    // starts from the first call's version.
    auto event = [&](const LogRow& r, std::optional<json> before) {
        events.push_back({r.time, r.code, r.name, r.info->caption, std::move(before), r.after});
    };
    // Turns the waiting calls into one event; end is exclusive. With rows 2 to 4 waiting, flush(5)
    // takes caption and before from row 2, and time, operator and after from row 4. Does nothing
    // when no call waits.
    auto flush = [&](std::size_t end) {
        if (!open) return;
        Event e{rows[end - 1].time,        rows[end - 1].code, rows[end - 1].name,
                rows[*open].info->caption, rows[*open].before, rows[end - 1].after};
        events.push_back(std::move(e));
        open.reset();
    };
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const LogRow& r = rows[i];
        // Must run before the part is looked at, or a save by one operator would absorb the
        // content calls of another.
        if (open && rows[*open].operatorId != r.operatorId) flush(i);
        if (r.info->part == Part::Content) {
            if (!open) open = i;
            continue;
        }
        // The event has the save's time, caption and result but the first content call's before. A
        // parameter removed and stored again with the same value therefore shows no change.
        if (open && r.info->part == Part::Setting) {
            std::optional<json> before = rows[*open].before;
            open.reset();
            event(r, std::move(before));
            continue;
        }
        // Waiting calls go out first, so that the events stay in log order. For a save with
        // nothing waiting this does nothing.
        flush(i);
        event(r, r.before);
    }
    // Content calls at the end of the log have no later row to end them.
    flush(rows.size());

    // The names behind the numbers: specific formulas and their parameters.
    std::map<std::int64_t, String> formulaNames;
    // Looks each formula up once per answer, as the same one can recur in many events. A formula
    // outside the catalogue shows as its bare number, and that result is kept too.
    auto formulaName = [&](std::int64_t formula) {
        auto it = formulaNames.find(formula);
        if (it != formulaNames.end()) return it->second;
        auto st = db.Prepare("SELECT vc_name FROM formula_catalogue WHERE l_id = ?");
        st.Bind(1, formula);
        String name = st.Step() ? st.Str(0) + "（" + IntToStr(formula) + "）" : IntToStr(formula);
        return formulaNames[formula] = name;
    };
    // The catalogue may hold the code with a leading colon that the caller's code lacks: "d_clr"
    // finds ":d_clr" as well. An unknown code stands for its own name.
    auto paramName = [&](std::int64_t formula, const String& code) {
        auto st = db.Prepare(
            "SELECT vc_csmc FROM formula_params WHERE l_formula = ?1 AND (vc_csdm = ?2 OR vc_csdm = ':' || "
            "?2) "
            "LIMIT 1");
        st.Bind(1, formula).Bind(2, code);
        return st.Step() ? st.Str(0) : code;
    };

    // Lists the differences in a fixed order: plain fields, accrual methods by ID, then parameters
    // by code. A missing version counts as an empty object, so a new setting lists its fields as
    // changes from nothing.
    auto changes = [&](const Event& e) {
        static const json kEmpty = json::object();
        const json& b = e.before ? *e.before : kEmpty;
        const json& a = e.after ? *e.after : kEmpty;
        std::vector<Change> out;
        // Compares the shown texts rather than the JSON values, so a number and a string that read
        // alike are no change. A key only one version has shows as empty on the other side.
        auto field = [&](const char* key, const String& caption, auto shown) {
            if (!b.contains(key) && !a.contains(key)) return;
            String before = b.contains(key) ? shown(b[key]) : String();
            String after = a.contains(key) ? shown(a[key]) : String();
            if (before != after) out.push_back({caption, before, after});
        };
        auto plain = [](const json& v) { return v.is_string() ? v.get<String>() : Number(v); };
        field("l_xgbz", "状态", [](const json& v) { return String(StateName(v.get<int>())); });
        field("vc_fjjjdm", "分级基金代码", plain);
        field("d_ksrq", "开始日期", plain);
        field("d_jsrq", "结束日期", plain);
        if (kind == KindFormula) {
            field("l_gslx", "公式类型", [](const json& v) {
                const int t = v.get<int>();
                return t == 1 ? String("分段计提") : t == 99 ? String("自定义公式") : IntToStr(t);
            });
            field("l_jtts", "计提天数", plain);
        } else {
            field("l_dwjzgsid", "特定公式",
                  [&](const json& v) { return formulaName(v.get<std::int64_t>()); });
        }
        field("en_yqnhsyl", "预期年化收益率(%)", plain);
        field("vc_expression", kind == KindFormula ? "自定义公式" : "公式", plain);
        // Accrual methods by their ID, which a pending change keeps.
        auto tiers = [](const json& o) {
            std::map<std::int64_t, String> m;
            if (o.contains("accrual_methods") && o["accrual_methods"].is_array())
                for (const json& t : o["accrual_methods"]) m[t.value("l_id", std::int64_t{0})] = Accrual(t);
            return m;
        };
        const auto tb = tiers(b), ta = tiers(a);
        // The union of both sides is needed to catch methods that were added or removed as well as
        // edited ones.
        std::set<std::int64_t> ids;
        for (const auto& [k, _] : tb) ids.insert(k);
        for (const auto& [k, _] : ta) ids.insert(k);
        for (std::int64_t k : ids) {
            // Empty text marks a missing method. Accrual puts its captions into every result, so a
            // method that exists can't be mistaken for a missing one.
            auto x = tb.find(k), y = ta.find(k);
            String before = x == tb.end() ? String() : x->second;
            String after = y == ta.end() ? String() : y->second;
            if (before != after) out.push_back({"计提方式", before, after});
        }
        auto params = [](const json& o) {
            std::map<String, String> m;
            if (o.contains("parameters") && o["parameters"].is_object())
                for (const auto& [k, val] : o["parameters"].items())
                    m[k] = val.is_string() ? val.get<String>() : "";
            return m;
        };
        const auto pb = params(b), pa = params(a);
        std::set<String> codes;
        for (const auto& [k, _] : pb) codes.insert(k);
        for (const auto& [k, _] : pa) codes.insert(k);
        // Parameter names depend on the formula. The version after decides, and the one before
        // stands in when the later one lacks the field, as when nothing is left after the call.
        const std::int64_t formula = a.value("l_dwjzgsid", b.value("l_dwjzgsid", std::int64_t{0}));
        for (const String& k : codes) {
            auto x = pb.find(k), y = pa.find(k);
            String before = x == pb.end() ? String() : x->second;
            String after = y == pa.end() ? String() : y->second;
            if (before != after) out.push_back({"参数：" + paramName(formula, k), before, after});
        }
        return out;
    };

    // The values below are added without column names, so the Add calls must keep this order.
    RowsetXmlWriter w({IntColumn("L_SEQ"), DateColumn("D_TIME"), TextColumn("VC_CZY", 20),
                       TextColumn("VC_CZYMC", 100), TextColumn("VC_CZLX", 20), TextColumn("VC_ZT", 10),
                       IntColumn("L_BGS"), TextColumn("VC_BGNR")});
    int seq = 0;
    for (const Event& e : events) {
        std::vector<Change> list = changes(e);
        // The changes travel as a rowset of their own, written as text into VC_BGNR; L_BGS holds
        // its number of rows.
        RowsetXmlWriter detail({TextColumn("VC_ZD", 100), TextColumn("VC_YZ"), TextColumn("VC_XZ")});
        for (const Change& c : list) {
            detail.AddText(c.field);
            detail.AddText(c.before);
            detail.AddText(c.after);
            detail.EndRow();
        }
        w.AddInt(++seq);
        w.AddDate(TDateTime(e.time));
        w.AddText(e.code);
        w.AddText(e.name);
        w.AddText(e.caption);
        // The state is the one after the call, and null when the call left no version with a
        // state.
        if (e.after && e.after->contains("l_xgbz"))
            w.AddText(StateName((*e.after)["l_xgbz"].get<int>()));
        else
            w.AddNull();
        w.AddInt(static_cast<std::int64_t>(list.size()));
        w.AddText(detail.Finish());
        w.EndRow();
    }
    return ServiceAnswer{0, Variant(w.Finish()), {}};
}
