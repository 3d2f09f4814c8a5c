// The specific formula catalogue and the parameter values stored per setting. Formula texts are data:
// they are stored and handed back, never run.
//
// Tables (schema in BusinessService.cpp's migrations):
// - formula_catalogue: one predefined formula. l_id its ID (the settings' l_dwjzgsid), l_gslx the
//   catalogue type ("Gslx" of Get_TDDWJZGS_List_cdgz, 1 for the unit NAV formulas), vc_name the name
//   shown in the editor's tree, vc_sql the formula text with the parameters' codes in it, vc_bz the
//   remark, seq the order in the tree.
// - formula_params: the parameters of one formula, in seq order (the editor numbers them from 1).
//   l_cslx the kind (1 account set, 2 date, 3 code list, 4 fixed list, 5 number, 6 free text, 9
//   dependent list; others show a caption only), vc_csdm the code as it occurs in vc_sql, vc_csmc the
//   caption, vc_csnr the content by kind (account set type; lookup name; "key,label;key,label"; the
//   dependent list's expression, see service/ListExpression.h), l_multi several values allowed, l_csgs
//   the format flag (1 bare values and day numbers, else quoted texts and to_date dates).
// - param_values: the value of one parameter of one setting, per version slot (see Settings.cpp).
//   code_key is the code without a leading colon, so ":l_ztbh" and "l_ztbh" are one parameter.
// - param_drafts, param_draft_values: an operator's draft of a stored setting's values, started (d_time)
//   by the first parameter call of his save and ended by his edit of the setting (see below).
//
// Dependent lists (Get_TDDWJZGS_CSLB) come from the list sources below only; the expression that the
// editor sends must be its parameter's catalogue expression with the codes replaced by values.
#include <nlohmann/json.hpp>

#include <unordered_set>

#include "ServiceImpl.h"
#include "base/Numbers.h"
#include "data/RowsetXml.h"
#include "service/ListExpression.h"

namespace {
// ":l_ztbh" and "l_ztbh" name one parameter: the editor stores account-set codes without the colon.
String CodeKey(const String& code) {
    return !code.empty() && code[0] == ':' ? code.substr(1) : code;
}

// What the list sources take: account-set codes (as numbers or quoted digits).
std::vector<std::int64_t> AccountSetArgs(const ListExpression& e) {
    std::vector<std::int64_t> out;
    for (const ListArgument& a : e.Args) {
        std::int64_t code = 0;
        if (a.Type == ListArgument::Kind::Date || !TryStrToInt64(a.Value, code) || code <= 0)
            throw ServiceError("联动列表“" + e.Source + "”的参数应为账套编号，收到“" + a.Value + "”");
        out.push_back(code);
    }
    if (out.empty()) throw ServiceError("联动列表“" + e.Source + "”需要账套编号，请先选择账套");
    return out;
}
}  // namespace

ServiceAnswer BusinessService::Impl::Catalogue(const ParamDoc& p) {
    std::int64_t gslx = p.Int("Gslx");
    RowsetXmlWriter w(
        {TextColumn("vc_name", 100), IntColumn("l_id"), TextColumn("vc_sql"), TextColumn("vc_bz")});
    auto st = db.Prepare(
        "SELECT vc_name, l_id, vc_sql, vc_bz FROM formula_catalogue WHERE l_gslx = ? AND l_disabled = 0 "
        "ORDER BY seq, l_id");
    st.Bind(1, gslx);
    while (st.Step()) {
        w.AddText(st.Text(0));
        w.AddInt(st.Int(1));
        w.AddText(st.Text(2));
        if (st.IsNull(3))
            w.AddNull();
        else
            w.AddText(st.Text(3));
        w.EndRow();
    }
    return ServiceAnswer{0, Variant(w.Finish()), {}};
}

ServiceAnswer BusinessService::Impl::CatalogueParams(const ParamDoc& p) {
    std::int64_t id = p.Int("id");
    RowsetXmlWriter w({IntColumn("l_cslx"), TextColumn("vc_csdm", 100), TextColumn("vc_csmc", 100),
                       TextColumn("vc_csnr"), IntColumn("l_multi"), IntColumn("l_csgs")});
    auto st = db.Prepare(
        "SELECT l_cslx, vc_csdm, vc_csmc, vc_csnr, l_multi, l_csgs FROM formula_params WHERE l_formula = ? "
        "AND l_disabled = 0 "
        "ORDER BY seq");
    st.Bind(1, id);
    while (st.Step()) {
        w.AddInt(st.Int(0));
        w.AddText(st.Text(1));
        w.AddText(st.Text(2));
        if (st.IsNull(3))
            w.AddNull();
        else
            w.AddText(st.Text(3));
        w.AddInt(st.Int(4));
        w.AddInt(st.Int(5));
        w.EndRow();
    }
    return ServiceAnswer{0, Variant(w.Finish()), {}};
}

ServiceAnswer BusinessService::Impl::GetParamValue(const ParamDoc& p) {
    std::int64_t ztbh = p.Int("ztbh");
    std::int64_t id = p.Int("l_id");
    String code = p.Text("csdm");
    SettingVersions v = LoadVersions(id);
    if (v.Stored()) {
        if (v.Newest().Ztbh != ztbh)
            throw ServiceError("记录（ID " + IntToStr(id) + "）不属于账套" + IntToStr(ztbh));
        RequireUse(ztbh);
    } else {
        RequireUse(ztbh);
        RequireDraftReader(id);
    }
    RowsetXmlWriter w({IntColumn("l_id"), TextColumn("vc_csdm", 100), TextColumn("vc_csz")});
    auto st =
        db.Prepare("SELECT vc_csdm, vc_csz FROM param_values WHERE l_id = ? AND slot = ? AND code_key = ?");
    st.Bind(1, id).Bind(2, v.Pending ? 1 : 0).Bind(3, CodeKey(code));
    if (st.Step()) {
        w.AddInt(id);
        w.AddText(st.Text(0));
        w.AddText(st.Text(1));
        w.EndRow();
    }
    return ServiceAnswer{0, Variant(w.Finish()), {}};
}

// The editor's save of a setting's parameters is several calls: the removal of the values, one insertion
// per parameter, then the save of the setting. On a stored setting the first two reach the operator's
// draft of it, which his Edit_TDDwjzgssz_Item puts into the version it writes; a save that stops before
// that (a server gone, an editor cancelled) leaves the setting as it was and no pending change with only
// some of its parameters. Under an ID that no stored setting carries, the values are themselves a draft
// (slot 0, see Settings.cpp). The rules of a change to the setting are checked at each call all the same.
void BusinessService::Impl::OpenParamDraft(std::int64_t id, bool empty) {
    auto found = DraftRead(id);
    const bool open = found.Step();
    found.Reset();
    if (open) {
        auto touch = db.Prepare("UPDATE param_drafts SET d_time = ? WHERE l_id = ? AND operator_id = ?");
        touch.Bind(1, Now().Value).Bind(2, id).Bind(3, op).Run();
        if (!empty) return;
        auto clear = db.Prepare("DELETE FROM param_draft_values WHERE l_id = ? AND operator_id = ?");
        clear.Bind(1, id).Bind(2, op).Run();
        return;
    }
    auto start = db.Prepare("INSERT INTO param_drafts(l_id, operator_id, d_time) VALUES(?, ?, ?)");
    start.Bind(1, id).Bind(2, op).Bind(3, Now().Value).Run();
    if (empty) return;
    auto copy = db.Prepare(
        "INSERT INTO param_draft_values(l_id, operator_id, code_key, vc_csdm, vc_csz, l_ztbh, vc_fjjjdm) "
        "SELECT l_id, ?2, code_key, vc_csdm, vc_csz, l_ztbh, vc_fjjjdm FROM param_values "
        "WHERE l_id = ?1 AND slot = ?3");
    copy.Bind(1, id).Bind(2, op).Bind(3, NewestSlot(id)).Run();
}

Statement BusinessService::Impl::DraftRead(std::int64_t id) {
    auto found = db.Prepare("SELECT 1 FROM param_drafts WHERE l_id = ? AND operator_id = ?");
    found.Bind(1, id).Bind(2, op).Send();
    return found;
}

void BusinessService::Impl::ApplyParamDraft(std::int64_t id, int slot, Statement& found) {
    if (!found.Step()) return;
    found.Reset();
    auto clear = db.Prepare("DELETE FROM param_values WHERE l_id = ? AND slot = ?");
    clear.Bind(1, id).Bind(2, slot).Run();
    auto put = db.Prepare(
        "INSERT INTO param_values(l_id, slot, code_key, vc_csdm, vc_csz, l_ztbh, vc_fjjjdm) "
        "SELECT l_id, ?3, code_key, vc_csdm, vc_csz, l_ztbh, vc_fjjjdm FROM param_draft_values "
        "WHERE l_id = ?1 AND operator_id = ?2");
    put.Bind(1, id).Bind(2, op).Bind(3, slot).Run();
    auto values = db.Prepare("DELETE FROM param_draft_values WHERE l_id = ? AND operator_id = ?");
    values.Bind(1, id).Bind(2, op).Run();
    auto end = db.Prepare("DELETE FROM param_drafts WHERE l_id = ? AND operator_id = ?");
    end.Bind(1, id).Bind(2, op).Run();
}

ServiceAnswer BusinessService::Impl::DelParamValues(const ParamDoc& p) {
    std::int64_t ztbh = p.Int("ztbh");
    std::int64_t id = p.Int("l_id");
    SettingVersions v = LoadVersions(id);
    if (v.Stored() && v.Newest().Ztbh != ztbh)
        throw ServiceError("记录（ID " + IntToStr(id) + "）不属于账套" + IntToStr(ztbh));
    if (!v.Stored()) {
        RequireRight(ztbh, RightEdit, "修改");
        int slot = WritableSlot(id, v, RightEdit, "修改公式参数");
        auto st = db.Prepare("DELETE FROM param_values WHERE l_id = ? AND slot = ?");
        st.Bind(1, id).Bind(2, slot).Run();
        Audit(id, "{\"parameter_values\":" + IntToStr(db.Changes()) + "}", {});
        return ServiceAnswer{0, Variant(), {}};
    }
    CheckWritable(id, v, RightEdit, "修改公式参数");
    OpenParamDraft(id, true);
    Audit(id, "{\"draft\":true}", {});
    return ServiceAnswer{0, Variant(), {}};
}

ServiceAnswer BusinessService::Impl::InsertParamValue(const ParamDoc& p) {
    std::int64_t ztbh = p.Int("ztbh");
    std::int64_t id = p.Int("l_id");
    String code = p.Text("csdm");
    String value = p.Text("csz");
    String fjjjdm = p.TextOr("fjjjdm", "");
    if (CodeKey(code).empty()) throw ServiceError("参数代码不能为空");
    SettingVersions v = LoadVersions(id);
    if (v.Stored() && v.Newest().Ztbh != ztbh)
        throw ServiceError("记录（ID " + IntToStr(id) + "）不属于账套" + IntToStr(ztbh));
    nlohmann::json note = {{"parameter", code}, {"value", value}};
    if (!v.Stored()) {
        RequireRight(ztbh, RightEdit, "修改");
        int slot = WritableSlot(id, v, RightEdit, "修改公式参数");
        auto st = db.Prepare(
            "INSERT INTO param_values(l_id, slot, code_key, vc_csdm, vc_csz, l_ztbh, vc_fjjjdm) "
            "VALUES(?, ?, ?, ?, ?, ?, ?) ON CONFLICT(l_id, slot, code_key) DO UPDATE SET "
            "vc_csdm = excluded.vc_csdm, vc_csz = excluded.vc_csz, l_ztbh = excluded.l_ztbh, "
            "vc_fjjjdm = excluded.vc_fjjjdm");
        st.Bind(1, id).Bind(2, slot).Bind(3, CodeKey(code)).Bind(4, code).Bind(5, value).Bind(6, ztbh);
        st.Bind(7, fjjjdm).Run();
    } else {
        CheckWritable(id, v, RightEdit, "修改公式参数");
        OpenParamDraft(id, false);
        auto st = db.Prepare(
            "INSERT INTO param_draft_values(l_id, operator_id, code_key, vc_csdm, vc_csz, l_ztbh, vc_fjjjdm) "
            "VALUES(?, ?, ?, ?, ?, ?, ?) ON CONFLICT(l_id, operator_id, code_key) DO UPDATE SET "
            "vc_csdm = excluded.vc_csdm, vc_csz = excluded.vc_csz, l_ztbh = excluded.l_ztbh, "
            "vc_fjjjdm = excluded.vc_fjjjdm");
        st.Bind(1, id).Bind(2, op).Bind(3, CodeKey(code)).Bind(4, code).Bind(5, value).Bind(6, ztbh);
        st.Bind(7, fjjjdm).Run();
        note["draft"] = true;
    }
    Audit(id, {}, note.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    return ServiceAnswer{0, Variant(), {}};
}

ServiceAnswer BusinessService::Impl::DependentList(const ParamDoc& p) {
    std::int64_t formula = p.Int("id");
    String code = p.Text("csdm");
    String text = p.Text("expr");
    int kind = 0;
    String pattern;
    {
        auto st =
            db.Prepare("SELECT l_cslx, vc_csnr FROM formula_params WHERE l_formula = ? AND vc_csdm = ?");
        st.Bind(1, formula).Bind(2, code);
        if (!st.Step())
            throw ServiceError("特定单位净值公式（ID " + IntToStr(formula) + "）没有参数“" + code + "”");
        kind = static_cast<int>(st.Int(0));
        pattern = st.IsNull(1) ? String() : st.Str(1);
    }
    if (kind != 9) throw ServiceError("参数“" + code + "”不是联动列表参数");
    String error;
    auto form = ParseListExpression(pattern, true, &error);
    if (!form) throw ServiceError("公式目录中参数“" + code + "”的联动列表定义无效：" + error);
    auto asked = ParseListExpression(text, false, &error);
    if (!asked) throw ServiceError("联动列表表达式无效，" + error);
    if (asked->Source != form->Source)
        throw ServiceError("联动列表表达式“" + text + "”不是参数“" + code + "”的形式“" + pattern + "”");

    RowsetXmlWriter w({TextColumn("vc_dm", 40), TextColumn("vc_mc", 200)});
    std::unordered_set<String> seen;
    auto rows = [&](Statement& st, bool codeInLabel) {
        while (st.Step()) {
            String key = st.Str(0);
            if (!seen.insert(key).second) continue;
            String name = st.IsNull(1) ? String() : st.Str(1);
            w.AddText(key);
            w.AddText(name.empty() ? key : codeInLabel ? key + " " + name : name);
            w.EndRow();
        }
        st.Reset();
    };
    if (asked->Source == "分级基金代码") {
        auto st = db.Prepare(
            "SELECT fjjjdm, fjjjmc FROM graded_funds WHERE ztbh = ? AND l_disabled = 0 ORDER BY fjjjdm");
        for (std::int64_t ztbh : AccountSetArgs(*asked)) {
            RequireUse(ztbh);
            st.Bind(1, ztbh);
            rows(st, true);
        }
    } else if (asked->Source == "股东代码") {
        auto st = db.Prepare(
            "SELECT vc_gddm, vc_gdmc FROM shareholder_codes WHERE fund_id = ? AND l_disabled = 0 "
            "ORDER BY vc_gddm");
        for (std::int64_t ztbh : AccountSetArgs(*asked)) {
            RequireUse(ztbh);
            st.Bind(1, ztbh);
            rows(st, true);
        }
    } else if (asked->Source == "席位代码") {
        auto st = db.Prepare(
            "SELECT f.vc_xwbh, t.vc_name FROM fund_seats f JOIN trade_seats t ON t.vc_code = f.vc_xwbh "
            "WHERE f.fund_id = ? AND f.l_disabled = 0 AND t.l_disabled = 0 ORDER BY f.vc_xwbh");
        for (std::int64_t ztbh : AccountSetArgs(*asked)) {
            RequireUse(ztbh);
            st.Bind(1, ztbh);
            rows(st, false);
        }
    } else {
        throw ServiceError("联动列表“" + asked->Source + "”不受支持");
    }
    return ServiceAnswer{0, Variant(w.Finish()), {}};
}
