// The specific formula catalogue and the parameter values stored per setting. Formula texts are data:
// they are stored and handed back, never run.
#include <nlohmann/json.hpp>

#include "ServiceImpl.h"
#include "base/Numbers.h"
#include "data/RowsetXml.h"

namespace {
// ":l_ztbh" and "l_ztbh" name one parameter: the editor stores account-set codes without the colon.
String CodeKey(const String& code) {
    return !code.empty() && code[0] == ':' ? code.substr(1) : code;
}
}  // namespace

ServiceAnswer BusinessService::Impl::Catalogue(const ParamDoc& p) {
    std::int64_t gslx = p.Int("Gslx");
    RowsetXmlWriter w(
        {TextColumn("vc_name", 100), IntColumn("l_id"), TextColumn("vc_sql"), TextColumn("vc_bz")});
    auto st = db.Prepare(
        "SELECT vc_name, l_id, vc_sql, vc_bz FROM formula_catalogue WHERE l_gslx = ? ORDER BY seq, l_id");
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

ServiceAnswer BusinessService::Impl::DelParamValues(const ParamDoc& p) {
    std::int64_t ztbh = p.Int("ztbh");
    std::int64_t id = p.Int("l_id");
    SettingVersions v = LoadVersions(id);
    if (v.Stored() && v.Newest().Ztbh != ztbh)
        throw ServiceError("记录（ID " + IntToStr(id) + "）不属于账套" + IntToStr(ztbh));
    if (!v.Stored()) RequireRight(ztbh, RightEdit, "修改");
    int slot = WritableSlot(id, RightEdit, "修改公式参数");
    auto st = db.Prepare("DELETE FROM param_values WHERE l_id = ? AND slot = ?");
    st.Bind(1, id).Bind(2, slot).Run();
    Audit(id, "{\"parameter_values\":" + IntToStr(db.Changes()) + "}", {});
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
    if (!v.Stored()) RequireRight(ztbh, RightEdit, "修改");
    int slot = WritableSlot(id, RightEdit, "修改公式参数");
    auto st = db.Prepare(
        "INSERT INTO param_values(l_id, slot, code_key, vc_csdm, vc_csz, l_ztbh, vc_fjjjdm) VALUES(?, ?, ?, "
        "?, ?, ?, ?) "
        "ON CONFLICT(l_id, slot, code_key) DO UPDATE SET vc_csdm = excluded.vc_csdm, vc_csz = "
        "excluded.vc_csz, "
        "l_ztbh = excluded.l_ztbh, vc_fjjjdm = excluded.vc_fjjjdm");
    st.Bind(1, id)
        .Bind(2, slot)
        .Bind(3, CodeKey(code))
        .Bind(4, code)
        .Bind(5, value)
        .Bind(6, ztbh)
        .Bind(7, fjjjdm);
    st.Run();
    nlohmann::json after = {{"parameter", code}, {"value", value}};
    Audit(id, {}, after.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    return ServiceAnswer{0, Variant(), {}};
}
