/*
 * Fills a service database with a fixed demo set: operators and their rights, lookup lists,
 * securities, a formula catalogue and settings in several states. The operator code "maker" marks
 * a seeded database: HasDemoData tests for it, and SeedDemoData then returns the stored operator
 * IDs without inserting a row. Otherwise operators, account sets and rights are created through
 * the service's public methods, because their IDs are needed later. The remaining rows are written
 * straight to the database under the service's mutex, in one transaction that is committed last.
 */
#include "service/DemoData.h"

#include "ServiceImpl.h"
#include "base/DateTime.h"
#include "base/Numbers.h"

namespace {

// Returns 0 when no operator has the code, so callers can use 0 as "absent". It takes no lock
// itself; both callers hold the service's mutex around it.
std::int64_t OperatorId(Database& db, const char* code) {
    auto st = db.Prepare("SELECT id FROM operators WHERE code = ?");
    st.Bind(1, code);
    return st.Step() ? st.Int(0) : 0;
}

// One band of an accrual table. The bounds are kept as text and as number, because an open end has
// only its letter: "D" and "X" both carry the number 0, which alone would look like a real bound.
// The rows are initialised by position, so the field order matters.
struct Accrual {
    int lowerIncluded;
    const char* lower;
    double min;
    const char* upper;
    double max;
    int upperIncluded;
    const char* text;
    double tcbl;
    int bdsy;
    double enBdsy;
};

}  // namespace

bool HasDemoData(BusinessService& service) {
    std::lock_guard lock(service.impl_->mutex);
    return OperatorId(service.impl_->db, "maker") != 0;
}

// A baseYear of 0 stands for the current year. The password is used only when the operators are
// created; on a database that already has them it is ignored.
DemoData SeedDemoData(BusinessService& service, const String& operatorPassword, int baseYear) {
    DemoData out;
    out.AccountSet1 = 1001;
    out.AccountSet2 = 1002;
    if (baseYear == 0) {
        int month = 0, dayOfMonth = 0;
        // The year is written back into baseYear; month and day are needed only as output
        // arguments.
        DecodeDate(Date(), baseYear, month, dayOfMonth);
    }
    out.Year = baseYear;
    const int year = baseYear, lastYear = baseYear - 1;
    {
        // The lock covers the look-up alone. It is released at the end of this block, before the
        // public service methods are called.
        std::lock_guard lock(service.impl_->mutex);
        out.Maker = OperatorId(service.impl_->db, "maker");
        if (out.Maker != 0) {
            out.Checker = OperatorId(service.impl_->db, "checker");
            out.Viewer = OperatorId(service.impl_->db, "viewer");
            out.Admin = OperatorId(service.impl_->db, "admin");
            return out;
        }
    }
    out.Maker = service.CreateOperator("maker", "张制单", operatorPassword);
    out.Checker = service.CreateOperator("checker", "李复核", operatorPassword);
    out.Viewer = service.CreateOperator("viewer", "王查询", operatorPassword);
    out.Admin = service.CreateOperator("admin", "系统管理员", operatorPassword, true);
    service.SetAccountSet(1001, "稳健分级基金", "分级基金");
    service.SetAccountSet(1002, "双利分级基金", "分级基金");
    service.SetAccountSet(2001, "成长股票基金", "证券投资基金");
    // The maker has no verify right on any account set, so his changes need somebody else. On 2001
    // he may edit but not delete, and the checker is given nothing there. The viewer gets an entry
    // without right bits on 1001 and no entry on 1002, where the tests expect him to be refused.
    service.SetRights(out.Maker, 1001, RightEdit | RightDelete);
    service.SetRights(out.Maker, 1002, RightEdit | RightDelete);
    service.SetRights(out.Maker, 2001, RightEdit);
    service.SetRights(out.Checker, 1001, RightEdit | RightDelete | RightVerify);
    service.SetRights(out.Checker, 1002, RightEdit | RightDelete | RightVerify);
    service.SetRights(out.Viewer, 1001, 0);
    service.SetFunctionRights(out.Maker, "单位净值公式设置", RightEdit | RightDelete);
    service.SetFunctionRights(out.Checker, "单位净值公式设置", RightEdit | RightDelete | RightVerify);
    // The test of saving without verification changes this same parameter to "3".
    service.SetSystemParam(0, "JCSZ_DWJZGSSZSFFH", "1");

    auto& impl = *service.impl_;
    // Held until the function returns, since everything below uses the database and the operator
    // fields of impl directly.
    std::lock_guard lock(impl.mutex);
    Database& db = impl.db;
    Transaction tx(db, true);
    // Binds the values to the placeholders in argument order. The fold uses the comma operator,
    // which runs left to right, so ++i yields 1, 2, 3 and so on. The number of values has to match
    // the question marks in the statement.
    auto exec = [&db](const char* sql, auto... values) {
        auto st = db.Prepare(sql);
        int i = 0;
        (st.Bind(++i, values), ...);
        st.Run();
    };
    // Naming std::tuple in the first element settles the type; the other braces are converted to
    // it.
    for (auto [ztbh, code, name] : {std::tuple{1001, "150001", "稳健A"},
                                    {1001, "150002", "进取B"},
                                    {1002, "150011", "双利A"},
                                    {1002, "150012", "双利B"}})
        exec("INSERT INTO graded_funds(ztbh, fjjjdm, fjjjmc) VALUES(?, ?, ?)", ztbh, code, name);
    // The name 币种 is also the content of parameter :vc_bz of formula 29, which finds its list by
    // this name. Renaming one means renaming the other.
    for (auto [seq, code, label] : {std::tuple{1, "CNY", "人民币"}, {2, "USD", "美元"}, {3, "HKD", "港币"}})
        exec("INSERT INTO dictionaries(name, code, label, seq) VALUES('币种', ?, ?, ?)", code, label, seq);
    // The graded fund codes as a dictionary, for the catalogue's code lists.
    for (auto [seq, code, label] : {std::tuple{1, "150001", "稳健A"},
                                    {2, "150002", "进取B"},
                                    {3, "150011", "双利A"},
                                    {4, "150012", "双利B"}})
        exec("INSERT INTO dictionaries(name, code, label, seq) VALUES('分级基金', ?, ?, ?)", code, label,
             seq);
    // The securities differ on purpose in their optional columns: vc_isin occurs filled, NULL and
    // empty, and vc_scbm is filled only for the second row.
    exec(
        "INSERT INTO securities(l_zqnm, vc_zqdm, vc_isin, vc_zqmc, vc_scbm, l_sclb, l_zqlb) VALUES(1, "
        "'600000', 'CN0001', '浦发银行', NULL, 1, 1)");
    exec(
        "INSERT INTO securities(l_zqnm, vc_zqdm, vc_isin, vc_zqmc, vc_scbm, l_sclb, l_zqlb) VALUES(2, "
        "'000001', NULL, '平安银行', 'SZ', 2, 1)");
    exec(
        "INSERT INTO securities(l_zqnm, vc_zqdm, vc_isin, vc_zqmc, vc_scbm, l_sclb, l_zqlb) VALUES(3, "
        "'019547', '', '国债1547', NULL, 1, 2)");
    exec(
        "INSERT INTO securities(l_zqnm, vc_zqdm, vc_isin, vc_zqmc, vc_scbm, l_sclb, l_zqlb) VALUES(4, "
        "'150001', 'CN150001X', '稳健A', NULL, 2, 4)");
    exec(
        "INSERT INTO securities(l_zqnm, vc_zqdm, vc_isin, vc_zqmc, vc_scbm, l_sclb, l_zqlb) VALUES(5, "
        "'204001', NULL, 'GC001', NULL, 1, 3)");
    // DependentList selects by exact fund_id, so the row of fund 0 does not appear in the lists of
    // 1001 or 1002. Where the name is empty, it shows the code alone as the label.
    for (auto [fund, code, name] : {std::tuple{0, "B000000001", "默认股东"},
                                    {1001, "B880001001", "稳健沪市"},
                                    {1001, "0800001001", ""},
                                    {1002, "B880001002", "双利沪市"}})
        exec("INSERT INTO shareholder_codes(fund_id, vc_gddm, vc_gdmc) VALUES(?, ?, ?)", fund, code, name);
    exec("INSERT INTO trade_seats(vc_code, vc_name) VALUES('012345', '华南证券上海席位')");
    exec("INSERT INTO trade_seats(vc_code, vc_name) VALUES('023456', '')");
    exec("INSERT INTO trade_seats(vc_code, vc_name) VALUES('034567', '东方证券深圳席位')");
    // The seat list joins these rows to trade_seats by code, so a code without a seat there would
    // drop out of the list.
    exec("INSERT INTO fund_seats(fund_id, vc_xwbh) VALUES(1001, '012345')");
    exec("INSERT INTO fund_seats(fund_id, vc_xwbh) VALUES(1001, '023456')");
    exec("INSERT INTO fund_seats(fund_id, vc_xwbh) VALUES(1002, '034567')");

    // The catalogue: every parameter kind can be tried. Formula 28 is the linked one whose parameters
    // follow the editor's fields; 30 has a dependent list on its account set. No code is the beginning
    // of another code of its formula, as the editor replaces every occurrence of a code.
    exec(
        "INSERT INTO formula_catalogue(l_id, l_gslx, vc_name, vc_sql, vc_bz, seq) VALUES(27, 1, "
        "'固定收益公式', "
        "'select :en_sy / 365 from dual where fund in (:l_ztbh)', '按固定年化收益率计提', 1)");
    // Doubled quotes inside the SQL literal are stored as single ones, so the formula text
    // contains ':l_jjdm' in quotes. The codes must be spelled exactly as in formula_params below.
    exec(
        "INSERT INTO formula_catalogue(l_id, l_gslx, vc_name, vc_sql, vc_bz, seq) VALUES(28, 1, "
        "'联动收益公式', "
        "'select jz from nav where d = :d_clr and code = '':l_jjdm'' and sy = :en_yqsy', "
        "'参数随开始日期、分级基金代码和预期年化收益率变化', 2)");
    // The NULL remark exercises the branch of Catalogue that writes a null instead of a text.
    exec(
        "INSERT INTO formula_catalogue(l_id, l_gslx, vc_name, vc_sql, vc_bz, seq) VALUES(29, 1, "
        "'参考指数公式', "
        "'select fn_zsjz('':vc_zs'', '':vc_bz'', '':vc_sm'') from dual', NULL, 3)");
    // All parameters of formula 30 occur in this text except :vc_tip, whose kind 7 shows a caption
    // and takes no value.
    exec(
        "INSERT INTO formula_catalogue(l_id, l_gslx, vc_name, vc_sql, vc_bz, seq) VALUES(30, 1, "
        "'份额折算公式', "
        "'select fn_fezs(:l_ztbh, '':vc_fjjj'', :d_zsjzr, '':vc_gddm'', '':vc_xwdm'', :l_sfhs, :en_sfbl, "
        "'':vc_zssm'') from dual', "
        "'按折算基准日的份额和约定收益率计算，分级基金份额从所选账套的分级基金中选择', 4)");
    struct Def {
        int formula, seq, kind;
        const char *code, *caption, *content;
        int multi, format;
    };
    // The content depends on the kind. "1,沪深300;2,中证500" offers the keys 1 and 2 with their
    // labels, while the kind 9 expression 分级基金代码(:l_ztbh) refers to the account set parameter of
    // the same formula and is sent as 分级基金代码(1001) once 1001 is chosen. Codes need to be distinct
    // within a formula only: :vc_zs of 29 begins :vc_zssm of 30 without harm.
    for (const Def& d :
         {Def{27, 1, 1, ":l_ztbh", "账套", "分级基金", 1, 1},
          Def{27, 2, 5, ":en_sy", "年化收益率(%)", "", 0, 1}, Def{28, 1, 2, ":d_clr", "成立日", "", 0, 0},
          Def{28, 2, 3, ":l_jjdm", "基金代码", "分级基金", 0, 0},
          Def{28, 3, 5, ":en_yqsy", "预期收益率", "", 0, 1},
          Def{29, 1, 4, ":vc_zs", "参考指数", "1,沪深300;2,中证500", 0, 0},
          Def{29, 2, 3, ":vc_bz", "币种", "币种", 1, 0}, Def{29, 3, 6, ":vc_sm", "备注", "", 0, 0},
          Def{30, 1, 1, ":l_ztbh", "账套", "分级基金", 0, 1},
          Def{30, 2, 9, ":vc_fjjj", "分级基金份额", "分级基金代码(:l_ztbh)", 0, 0},
          Def{30, 3, 2, ":d_zsjzr", "折算基准日", "", 0, 1},
          Def{30, 4, 3, ":vc_gddm", "股东代码", "股东代码", 1, 0},
          Def{30, 5, 3, ":vc_xwdm", "交易席位", "席位代码", 0, 0},
          Def{30, 6, 4, ":l_sfhs", "是否含税", "1,是;0,否", 0, 1},
          Def{30, 7, 5, ":en_sfbl", "约定收益率上浮比例（百分比）", "", 0, 1},
          Def{30, 8, 7, ":vc_tip", "上浮比例按年化计算", "", 0, 0},
          Def{30, 9, 6, ":vc_zssm", "折算说明", "", 0, 0}})
        exec(
            "INSERT INTO formula_params(l_formula, seq, l_cslx, vc_csdm, vc_csmc, vc_csnr, l_multi, l_csgs) "
            "VALUES(?, ?, ?, ?, ?, ?, ?, ?)",
            d.formula, d.seq, d.kind, d.code, d.caption, d.content, d.multi, d.format);

    // Settings in every state.
    impl.op = out.Maker;
    impl.opText = std::to_string(out.Maker);
    const String maker = impl.opText;
    const String checker = std::to_string(out.Checker);
    auto day = [](int y, int m, int d) { return static_cast<std::int64_t>(EncodeDate(y, m, d).Value); };
    // The bands meet without gap or overlap: 2000 and 4000 both belong to the middle one, since
    // its neighbours exclude them.
    const Accrual accruals[] = {{0, "D", 0, "2000", 2000, 0, "(D, 2000)", 10, 0, 0},
                                {1, "2000", 2000, "4000", 4000, 1, "[2000, 4000]", 20, 1, 3.5},
                                {0, "4000", 4000, "X", 0, 1, "(4000, X]", 30, 0, 0}};
    // Writes the three bands for one version of a setting, each under its own ID. The values are
    // bound in column order, which puts tcbl last, unlike in the struct.
    auto addAccruals = [&](std::int64_t mainId, int slot) {
        for (const Accrual& a : accruals)
            exec(
                "INSERT INTO accrual_methods(l_id, slot, l_mainid, l_bhxx, vc_tjxx, en_min, vc_tjsx, en_max, "
                "l_bhsx, "
                "vc_tjfw, l_bdsy, en_bdsy, en_tcbl) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                impl.NextId("jtfs"), slot, mainId, a.lowerIncluded, a.lower, a.min, a.upper, a.max,
                a.upperIncluded, a.text, a.bdsy, a.enBdsy, a.tcbl);
    };
    // Builds a version as if made by the maker and verified by the checker. Type 1 gets 365 for
    // Jtts and no expression, as its bands are stored separately; the other type used here, 99,
    // gets 4.5 and an expression. State keeps its default unless the caller changes it.
    auto setting = [&](int kind, std::int64_t ztbh, const char* code, std::int64_t from, std::int64_t to,
                       int gslx) {
        SettingVersion v;
        v.Kind = kind;
        v.Ztbh = ztbh;
        v.Fjjjdm = code;
        v.Ksrq = from;
        v.Jsrq = to;
        v.Gslx = gslx;
        v.Jtts = gslx == 1 ? 365 : 0;
        v.Yqnhsyl = gslx == 1 ? 0 : 4.5;
        v.Expression = gslx == 1 ? "" : "[年化收益率] / 365";
        v.Dwjzgsid = kind == KindSpecific ? 28 : 0;
        v.Llr = maker;
        v.Fhr = checker;
        return v;
    };
    // Slot 0 takes the base version and slot 1 the pending change. A base with a negative State is
    // not written, which leaves a setting that exists only as a pending addition. Both arguments
    // are copies, so the caller's versions stay as they were.
    auto store = [&](SettingVersion base, std::optional<SettingVersion> pending) {
        std::int64_t id = impl.IssueSettingId();
        if (base.State >= 0) {
            base.Slot = 0;
            impl.WriteVersion(id, base, true);
            if (base.Gslx == 1) addAccruals(id, 0);
        }
        if (pending) {
            pending->Slot = 1;
            // A pending change has not been verified yet, so the checker copied from the base is
            // removed.
            pending->Fhr.clear();
            impl.WriteVersion(id, *pending, true);
            if (pending->Gslx == 1) addAccruals(id, 1);
        }
        return id;
    };
    SettingVersion s0 = setting(KindFormula, 1001, "150001", day(year, 1, 1), day(year, 6, 30), 1);
    s0.State = StateUnverified;
    // store clears this field for pending versions only, and this unverified one goes into slot 0.
    s0.Fhr.clear();
    store(s0, std::nullopt);
    // Starts the day after the previous setting ends, so the two cover the year without
    // overlapping.
    SettingVersion s1 = setting(KindFormula, 1001, "150001", day(year, 7, 1), day(year, 12, 31), 1);
    store(s1, std::nullopt);
    // Last year's setting of 150002 still waits for verification; this year leaves room for new ones.
    SettingVersion s2 = setting(KindFormula, 1001, "150002", day(lastYear, 1, 1), day(lastYear, 12, 31), 99);
    s2.State = StateAdded;
    SettingVersion none;
    none.State = -1;
    store(none, s2);
    SettingVersion s3 = setting(KindFormula, 1002, "150011", day(year, 1, 1), day(year, 12, 31), 1);
    // The pending copy differs in one value: slot 0 keeps 365 and slot 1 has 360. Each slot gets
    // its own bands.
    SettingVersion s3p = s3;
    s3p.State = StateModified;
    s3p.Jtts = 360;
    store(s3, s3p);
    SettingVersion s4 = setting(KindFormula, 1002, "150012", day(year, 1, 1), day(year, 12, 31), 99);
    SettingVersion s4p = s4;
    // The deletion is itself a pending change; the base version remains in slot 0 beside it.
    s4p.State = StateDeleted;
    store(s4, s4p);
    SettingVersion s5 = setting(KindFormula, 1002, "150012", day(lastYear, 1, 1), day(lastYear, 12, 31), 99);
    s5.State = StateVoid;
    store(s5, std::nullopt);
    SettingVersion t1 = setting(KindSpecific, 1001, "150001", day(year, 1, 1), day(year, 12, 31), 99);
    std::int64_t t1Id = store(t1, std::nullopt);
    const String founded = IntToStr(year) + "0101";
    // These are all the parameters of formula 28, with values that agree with the setting: its
    // start date, fund code and rate. They go into slot 0, the only slot t1 has. The key drops the
    // colon, ":d_clr" becoming "d_clr", because GetParamValue searches by that form.
    for (auto [code, value] :
         {std::pair<const char*, String>{":d_clr", founded}, {":l_jjdm", "150001"}, {":en_yqsy", "4.5"}})
        exec(
            "INSERT INTO param_values(l_id, slot, code_key, vc_csdm, vc_csz, l_ztbh, vc_fjjjdm) "
            "VALUES(?, 0, ?, ?, ?, 1001, '150001')",
            t1Id, String(code).substr(1), code, value);
    SettingVersion t2 = setting(KindSpecific, 1002, "150011", day(year, 1, 1), day(year, 12, 31), 99);
    t2.State = StateAdded;
    store(none, t2);
    // Everything written since the transaction began takes effect here, so new rows belong above
    // this line.
    tx.Commit();
    return out;
}
