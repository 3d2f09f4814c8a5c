// Master data: account sets, graded fund codes, securities, shareholder codes, trading seats and their
// account sets, dictionaries, the specific formula catalogue with its parameters, and system parameters. Each
// kind is one table described below; its list, add, edit, disable and import methods share one
// implementation. Rows are disabled, never deleted. The SQL texts are put together from the descriptions'
// constant names only; every value is bound.
#include <nlohmann/json.hpp>

#include <map>

#include "ServiceImpl.h"
#include "base/Csv.h"
#include "base/Numbers.h"
#include "base/StrUtils.h"
#include "data/RowsetXml.h"

namespace {

// Decides how a value is checked, bound and reported: an Int must parse as a 64-bit integer and is
// bound as a number, a Text is checked for length and control characters. Row keeps both as
// strings in the meantime.
enum class Kind { Int, Text };

// Tables() fills these by position, so an entry that sets a late member must spell out those
// before it; vc_type passes two nulls and two falses just to reach choices. A maxLength of 0 sets
// no limit. The choices are handed on by MasterDataTables; CheckValue does not compare a value
// with them.
struct Field {
    const char* column;   // in the table
    const char* name;     // in rowsets, parameters and the header of an imported file
    const char* caption;  // for the user, also accepted as a header
    Kind kind;
    bool key;
    bool required;
    int maxLength;                   // texts, in characters
    const char* refTable = nullptr;  // a value that must exist there (0 excepted when refZero)
    const char* refColumn = nullptr;
    bool refZero = false;
    bool upper = false;                     // stored in upper case (parameter names)
    std::vector<const char*> choices = {};  // the values the screens offer
};

// The order of fields is a contract: Row values, SQL column lists, bound parameters and rowset
// columns follow it by index. Each key field in Tables() is also required, because a null key
// bound to "column = ?" would match no row.
struct Table {
    const char* object;  // Get_<object>_List, Add_<object>_Item, ...
    const char* caption;
    const char* table;
    std::vector<Field> fields;
    bool perAccountSet = false;  // rows of an account set, under the key l_ztbh
};

const std::vector<Table>& Tables() {
    // Built once and kept for the life of the program. Resolve hands out pointers to these tables
    // and HeaderFields pointers to their fields, which are later compared by address, so pass a
    // Table by reference and do not copy it.
    static const std::vector<Table> tables = {
        {"AccountSet",
         "账套",
         "account_sets",
         {{"ztbh", "l_ztbh", "账套编号", Kind::Int, true, true, 0},
          {"name", "vc_name", "账套名称", Kind::Text, false, true, 100},
          {"type",
           "vc_type",
           "账套类型",
           Kind::Text,
           false,
           true,
           50,
           nullptr,
           nullptr,
           false,
           false,
           {"分级基金", "证券投资基金"}}}},
        {"GradedFund",
         "分级基金代码",
         "graded_funds",
         {{"ztbh", "l_ztbh", "账套编号", Kind::Int, true, true, 0, "account_sets", "ztbh"},
          {"fjjjdm", "vc_fjjjdm", "分级基金代码", Kind::Text, true, true, 20},
          {"fjjjmc", "vc_fjjjmc", "分级基金名称", Kind::Text, false, true, 100}},
         true},
        {"Security",
         "证券",
         "securities",
         {{"l_zqnm", "l_zqnm", "证券内码", Kind::Int, true, true, 0},
          {"vc_zqdm", "vc_zqdm", "证券代码", Kind::Text, false, true, 20},
          {"vc_isin", "vc_isin", "ISIN代码", Kind::Text, false, false, 20},
          {"vc_zqmc", "vc_zqmc", "证券名称", Kind::Text, false, true, 100},
          {"vc_scbm", "vc_scbm", "市场代码", Kind::Text, false, false, 10},
          {"l_sclb", "l_sclb", "市场类别", Kind::Int, false, true, 0},
          {"l_zqlb", "l_zqlb", "证券类别", Kind::Int, false, true, 0}}},
        {"ShareholderCode",
         "股东代码",
         "shareholder_codes",
         {{"fund_id", "l_ztbh", "账套编号", Kind::Int, true, true, 0, "account_sets", "ztbh", true},
          {"vc_gddm", "vc_gddm", "股东代码", Kind::Text, true, true, 20},
          {"vc_gdmc", "vc_gdmc", "股东名称", Kind::Text, false, false, 100}}},
        {"TradeSeat",
         "交易席位",
         "trade_seats",
         {{"vc_code", "vc_code", "席位代码", Kind::Text, true, true, 20},
          {"vc_name", "vc_name", "席位名称", Kind::Text, false, false, 100}}},
        {"FundSeat",
         "账套交易席位",
         "fund_seats",
         {{"fund_id", "l_ztbh", "账套编号", Kind::Int, true, true, 0, "account_sets", "ztbh"},
          {"vc_xwbh", "vc_xwbh", "席位代码", Kind::Text, true, true, 20, "trade_seats", "vc_code"}}},
        {"Dictionary",
         "字典",
         "dictionaries",
         {{"name", "vc_dict", "字典名称", Kind::Text, true, true, 50},
          {"code", "vc_code", "代码", Kind::Text, true, true, 20},
          {"label", "vc_label", "名称", Kind::Text, false, true, 100},
          {"seq", "l_seq", "顺序", Kind::Int, false, true, 0}}},
        {"FormulaCatalogue",
         "特定公式",
         "formula_catalogue",
         {{"l_id", "l_id", "公式编号", Kind::Int, true, true, 0},
          {"l_gslx", "l_gslx", "公式类型", Kind::Int, false, true, 0},
          {"vc_name", "vc_name", "公式名称", Kind::Text, false, true, 100},
          {"vc_sql", "vc_sql", "公式语句", Kind::Text, false, true, 4000},
          {"vc_bz", "vc_bz", "说明", Kind::Text, false, false, 200},
          {"seq", "l_seq", "顺序", Kind::Int, false, true, 0}}},
        {"FormulaParam",
         "特定公式参数",
         "formula_params",
         {{"l_formula", "l_formula", "公式编号", Kind::Int, true, true, 0, "formula_catalogue", "l_id"},
          {"seq", "l_seq", "参数序号", Kind::Int, true, true, 0},
          {"l_cslx", "l_cslx", "参数类型", Kind::Int, false, true, 0},
          {"vc_csdm", "vc_csdm", "参数代码", Kind::Text, false, true, 50},
          {"vc_csmc", "vc_csmc", "参数名称", Kind::Text, false, true, 100},
          {"vc_csnr", "vc_csnr", "参数内容", Kind::Text, false, false, 1000},
          {"l_multi", "l_multi", "多选", Kind::Int, false, true, 0},
          {"l_csgs", "l_csgs", "格式", Kind::Int, false, true, 0}}},
        {"SysParam",
         "系统参数",
         "sys_params",
         {{"fund_id", "l_ztbh", "账套编号", Kind::Int, true, true, 0, "account_sets", "ztbh", true},
          {"name", "vc_name", "参数名称", Kind::Text, true, true, 50, nullptr, nullptr, false, true},
          {"value", "vc_value", "参数值", Kind::Text, false, true, 200}}},
    };
    return tables;
}

enum class Op { List, Add, Edit, Disable, Import };

// The table and operation a method name stands for.
std::pair<const Table*, Op> Resolve(std::string_view method) {
    // Whole names are compared, so the order of the tables does not matter: "Add_Security_Item"
    // gives the securities table with Op::Add. MasterDataMethods builds its names from the same
    // five patterns, and a pattern changed in one place must change in the other.
    for (const Table& t : Tables()) {
        const String o = t.object;
        if (method == "Get_" + o + "_List") return {&t, Op::List};
        if (method == "Add_" + o + "_Item") return {&t, Op::Add};
        if (method == "Edit_" + o + "_Item") return {&t, Op::Edit};
        if (method == "Disable_" + o + "_Item") return {&t, Op::Disable};
        if (method == "Import_" + o + "_List") return {&t, Op::Import};
    }
    // A plain Exception, not the ServiceError used for bad input: no value the user enters leads
    // here, just a method name that fits none of the patterns.
    throw Exception("no master data table for " + String(method));
}

// Strips spaces and tabs at both ends, and answers an empty string when there is nothing else.
// Line breaks stay, so in a text they reach CheckValue's control character test.
String Trim(const String& s) {
    std::size_t b = s.find_first_not_of(" \t");
    if (b == String::npos) return {};
    std::size_t e = s.find_last_not_of(" \t");
    return s.substr(b, e - b + 1);
}

// Which of a table's fields a statement names.
enum class Part { All, Keys, Values };

// For Keys the right side is true and key fields match; for Values it is false and the others
// match. Columns and BindRow both select through this test, which keeps the question marks and the
// bound values in step.
bool InPart(const Field& f, Part part) {
    return part == Part::All || f.key == (part == Part::Keys);
}

// Joins the column names of one part, each followed by the suffix. For GradedFund, Keys with " AND
// " and " = ?" gives "ztbh = ? AND fjjjdm = ?". The result is empty when the part has no fields.
String Columns(const Table& t, Part part, const char* separator, const char* suffix = "") {
    String out;
    for (const Field& f : t.fields) {
        if (!InPart(f, part)) continue;
        if (!out.empty()) out += separator;
        out += String(f.column) + suffix;
    }
    return out;
}

// The checked values of one row, in the table's field order; empty optional texts are null.
struct Row {
    std::vector<std::optional<String>> values;
};

// The row as it goes into the audit trail, under the fields' rowset names rather than their
// columns. Integers appear as strings, since that is how Row holds them, and missing values as
// null. The replace handler puts a substitute character for invalid UTF-8, where the default would
// throw and fail the whole operation.
String RowJson(const Table& t, const Row& r, std::optional<int> disabled) {
    nlohmann::json j = nlohmann::json::object();
    for (std::size_t i = 0; i < t.fields.size(); ++i)
        j[t.fields[i].name] = r.values[i] ? nlohmann::json(*r.values[i]) : nlohmann::json();
    if (disabled) j["l_disabled"] = *disabled;
    return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// One value as the user gave it, checked for its field; ServiceError naming the field.
std::optional<String> CheckValue(const Field& f, const String& raw) {
    // Trimming comes first, so a value of blanks counts as empty: an error for a required field,
    // null for an optional one.
    String v = Trim(raw);
    if (v.empty()) {
        if (f.required) throw ServiceError(String(f.caption) + "不能为空");
        return std::nullopt;
    }
    if (f.kind == Kind::Int) {
        std::int64_t n = 0;
        if (!TryStrToInt64(v, n)) throw ServiceError(String(f.caption) + "“" + v + "”不是整数");
        // The number is written back in one spelling, so that "00" becomes "0". The refZero test
        // and the duplicate check in Import compare strings and rely on this.
        return IntToStr(n);
    }
    // The bytes must be read as unsigned: where char is signed, the bytes of a Chinese character
    // would be negative and pass for control characters. Tabs and line breaks inside a text are
    // refused here too.
    for (unsigned char c : v)
        if (c < 0x20) throw ServiceError(String(f.caption) + "中含有控制字符");
    if (f.maxLength > 0 && CodePoints(v) > static_cast<std::size_t>(f.maxLength))
        throw ServiceError(String(f.caption) + "不能超过" + IntToStr(f.maxLength) + "个字");
    return f.upper ? ToUpperAscii(v) : v;
}

// Expects a value that CheckValue has passed, so the conversion of an Int field cannot meet text
// that is not a number.
void BindValue(Statement& st, int i, const Field& f, const std::optional<String>& v) {
    if (!v)
        st.BindNull(i);
    else if (f.kind == Kind::Int)
        st.Bind(i, StrToInt64(*v));
    else
        st.Bind(i, *v);
}

// Binds the row's values of the part from parameter first on; answers the next parameter.
int BindRow(Statement& st, const Table& t, const Row& r, Part part, int first) {
    // Parameters count from 1, and fields outside the part use up no number. For GradedFund,
    // binding Values from 1 takes one parameter and answers 2, where the keys can follow.
    int i = first;
    for (std::size_t k = 0; k < t.fields.size(); ++k)
        if (InPart(t.fields[k], part)) BindValue(st, i++, t.fields[k], r.values[k]);
    return i;
}

// The referenced rows exist.
void CheckReferences(Database& db, const Table& t, const Row& r) {
    for (std::size_t k = 0; k < t.fields.size(); ++k) {
        const Field& f = t.fields[k];
        // An empty optional value refers to nothing. With refZero, an account set of 0 is accepted
        // without a row in account_sets, as shareholder codes and system parameters allow.
        if (!f.refTable || !r.values[k]) continue;
        if (f.refZero && *r.values[k] == "0") continue;
        // The query does not look at l_disabled, so a disabled row still counts as existing and
        // can be referred to.
        auto st = db.Prepare(String("SELECT 1 FROM ") + f.refTable + " WHERE " + f.refColumn + " = ?");
        BindValue(st, 1, f, r.values[k]);
        if (!st.Step()) throw ServiceError(String(f.caption) + "“" + *r.values[k] + "”不存在");
    }
}

// The stored row with the same keys: its values and disabled flag, nothing when there is none.
std::optional<std::pair<Row, int>> LoadRow(Database& db, const Table& t, const Row& keys) {
    // Disabled rows are found as well, and the caller gets their flag. That is why Add refuses the
    // key of a disabled row, while Edit and Import change such a row and leave it disabled.
    auto st = db.Prepare("SELECT " + Columns(t, Part::All, ", ") + ", l_disabled FROM " + t.table +
                         " WHERE " + Columns(t, Part::Keys, " AND ", " = ?"));
    // Just the key values of the given row are read, so a row from RowFromParams with keysOnly
    // will do.
    BindRow(st, t, keys, Part::Keys, 1);
    if (!st.Step()) return std::nullopt;
    Row r;
    // Result columns count from 0, unlike parameters, and match the field index. The flag was
    // selected after the fields, so its index is the number of fields.
    for (std::size_t k = 0; k < t.fields.size(); ++k)
        r.values.push_back(st.IsNull(static_cast<int>(k))
                               ? std::nullopt
                               : std::optional<String>(st.Str(static_cast<int>(k))));
    return std::pair{r, static_cast<int>(st.Int(static_cast<int>(t.fields.size())))};
}

// Names every field but not l_disabled, which is left to the table's default. Callers record the
// new row in the audit with a flag of 0, so the default has to agree with that.
void InsertRow(Database& db, const Table& t, const Row& r) {
    String marks;
    for (std::size_t k = 0; k < t.fields.size(); ++k) marks += k ? ", ?" : "?";
    auto st = db.Prepare(String("INSERT INTO ") + t.table + "(" + Columns(t, Part::All, ", ") + ") VALUES(" +
                         marks + ")");
    BindRow(st, t, r, Part::All, 1);
    st.Run();
}

// Overwrites all non-key values of the row with these keys, nulls included, and leaves l_disabled
// as it is. Keys cannot be changed this way, since they select the row.
void UpdateRow(Database& db, const Table& t, const Row& r) {
    const String sets = Columns(t, Part::Values, ", ", " = ?");
    // FundSeat consists of keys alone; without this return the statement would have an empty SET
    // list and fail to prepare.
    if (sets.empty()) return;  // nothing but keys
    auto st = db.Prepare(String("UPDATE ") + t.table + " SET " + sets + " WHERE " +
                         Columns(t, Part::Keys, " AND ", " = ?"));
    // The inner call runs first and binds the SET values, and its answer is where the WHERE keys
    // begin. For Security, six values take parameters 1 to 6 and the key becomes 7.
    BindRow(st, t, r, Part::Keys, BindRow(st, t, r, Part::Values, 1));
    st.Run();
}

// Reads each field from the parameter of its name. A missing parameter counts as empty, so an edit
// must send all required fields, and an optional one left out is stored as null.
Row RowFromParams(const Table& t, const ParamDoc& p, bool keysOnly) {
    Row r;
    for (const Field& f : t.fields) {
        if (keysOnly && !f.key) {
            // The empty place keeps the remaining values at their fields' index; skipping it would
            // shift every later key.
            r.values.emplace_back();
            continue;
        }
        r.values.push_back(CheckValue(f, p.TextOr(f.name, "")));
    }
    return r;
}

// Serves two purposes: it names the row in messages, as in "3001，160001" for a graded fund, and it
// is what Import uses to recognise two lines for the same row.
String KeyText(const Table& t, const Row& r) {
    String out;
    for (std::size_t k = 0; k < t.fields.size(); ++k)
        if (t.fields[k].key) out += (out.empty() ? "" : "，") + r.values[k].value_or("");
    return out;
}

// The fields of a file's header: each column's field, found by name or caption.
std::vector<const Field*> HeaderFields(const Table& t, const CsvRecord& header) {
    std::vector<const Field*> out;
    for (const String& raw : header.Fields) {
        String h = Trim(raw);
        // A file exported from the list also holds the rows' state, which an import leaves alone.
        if (h == "状态" || h == "l_disabled") {
            // The null holds the column's place, so that cells to its right still line up with
            // their headers. Import matches no field to it and ignores its cells.
            out.push_back(nullptr);
            continue;
        }
        const Field* hit = nullptr;
        for (const Field& f : t.fields)
            if (h == f.name || h == f.caption) hit = &f;
        if (!hit)
            throw ServiceError("第" + IntToStr(header.Line) + "行：表头“" + h + "”不是" + t.caption +
                               "的字段");
        for (const Field* seen : out)
            if (seen == hit) throw ServiceError("第" + IntToStr(header.Line) + "行：表头“" + h + "”重复");
        out.push_back(hit);
    }
    // Optional columns may be absent; their values then read as empty, which also clears them in
    // rows the import updates.
    for (const Field& f : t.fields) {
        bool present = false;
        for (const Field* seen : out) present = present || seen == &f;
        if (!present && (f.key || f.required))
            throw ServiceError("第" + IntToStr(header.Line) + "行：缺少“" + f.caption + "”列");
    }
    return out;
}

// The file's rows are checked one by one; with Check="1" the answer lists each row with what it would
// do or why it cannot, and nothing is written. Otherwise every row is written, or, when any row is
// bad, none, and the error lists the bad rows.
ServiceAnswer Import(BusinessService::Impl& impl, const Table& t, const ParamDoc& p) {
    Database& db = impl.db;
    const bool check = p.Has("Check") && p.Flag("Check") == 1;
    std::vector<CsvRecord> records;
    try {
        // The separator is chosen from the content, so cells pasted with tabs work like a comma
        // separated file. A parse error concerns the whole file and ends a preview as well.
        records = ParseCsv(p.CData(), 1000, CsvSeparator(p.CData()));
    } catch (const ECsvError& e) {
        throw ServiceError(e.Message());
    }
    if (records.empty()) throw ServiceError("文件是空的，第一行应为表头");
    std::vector<const Field*> header = HeaderFields(t, records[0]);

    std::vector<ColumnInfo> columns = {IntColumn("l_row"), TextColumn("vc_action", 10),
                                       TextColumn("vc_message", 200)};
    // Integer fields are text columns here, unlike in the list, because the values are written
    // from the strings that Row holds.
    for (const Field& f : t.fields) columns.push_back(TextColumn(f.name, f.maxLength));
    RowsetXmlWriter w(columns);
    std::map<String, std::size_t> seen;  // key text → line
    std::vector<String> errors;
    int added = 0, changed = 0;
    for (std::size_t n = 1; n < records.size(); ++n) {
        const CsvRecord& rec = records[n];
        Row r;
        // Sized before any check, so that a row that fails early still gives one cell, null if
        // need be, for each field column of the answer.
        r.values.resize(t.fields.size());
        String action, message;
        // A ServiceError marks this row as bad and the loop goes on, so that the user sees all bad
        // rows at once. Other exceptions are not caught and end the import.
        try {
            // Extra cells are an error, as no header says where they belong. A shorter row is
            // accepted, and its missing cells read as empty, which fails just where the field is
            // required.
            if (rec.Fields.size() > header.size())
                throw ServiceError("有" + IntToStr(rec.Fields.size()) + "列，多于表头的" +
                                   IntToStr(header.size()) + "列");
            for (std::size_t k = 0; k < t.fields.size(); ++k) {
                const Field& f = t.fields[k];
                String raw;
                for (std::size_t c = 0; c < header.size(); ++c)
                    if (header[c] == &f && c < rec.Fields.size()) raw = rec.Fields[c];
                r.values[k] = CheckValue(f, raw);
            }
            const String key = KeyText(t, r);
            // Must come before LoadRow: in a real import the first of two equal rows is already
            // inserted, and the second would pass for a change to it. The map keeps the first
            // line's number for the message.
            auto [it, fresh] = seen.emplace(key, rec.Line);
            if (!fresh)
                throw ServiceError("与第" + IntToStr(it->second) + "行的" + t.caption + "“" + key + "”重复");
            CheckReferences(db, t, r);
            auto stored = LoadRow(db, t, r);
            if (stored) {
                action = "修改";
                ++changed;
                if (!check) {
                    // Good rows are written as they are met, before later ones have been checked.
                    // There is no rollback in this function; a bad row makes it leave by the throw
                    // below the loop.
                    UpdateRow(db, t, r);
                    impl.Audit(0, RowJson(t, stored->first, stored->second), RowJson(t, r, stored->second));
                }
            } else {
                action = "新增";
                ++added;
                if (!check) {
                    InsertRow(db, t, r);
                    impl.Audit(0, {}, RowJson(t, r, 0));
                }
            }
        } catch (const ServiceError& e) {
            action = "错误";
            message = e.Message();
            errors.push_back("第" + IntToStr(rec.Line) + "行：" + message);
        }
        // The cells must follow the order of columns above: line, action, message, then the
        // fields. For a bad row these are the values that passed before the error, and nulls
        // after.
        w.AddInt(static_cast<std::int64_t>(rec.Line));
        w.AddText(action);
        w.AddText(message);
        for (const auto& v : r.values) {
            if (v)
                w.AddText(*v);
            else
                w.AddNull();
        }
        w.EndRow();
    }
    if (records.size() == 1) throw ServiceError("文件只有表头，没有数据行");
    if (!check && !errors.empty()) {
        String text =
            "有" + IntToStr(static_cast<std::int64_t>(errors.size())) + "行数据不正确，没有导入任何数据：";
        // The heading counts all bad rows, but the text lists at most 20: with 25 errors, 20 lines
        // and a closing ellipsis appear.
        for (std::size_t i = 0; i < errors.size() && i < 20; ++i) text += "\n" + errors[i];
        if (errors.size() > 20) text += "\n……";
        throw ServiceError(text);
    }
    ServiceAnswer a = TextAnswer(w.Finish());
    // Two new rows and one changed give 3. A preview answers the number of rows that would be
    // written, leaving out the bad ones.
    a.Status = added + changed;
    return a;
}

}  // namespace

// Entry point for all master data methods: the called method's name selects table and operation,
// and the administrator check comes before any of them, listing included. Changes are audited with
// the row before and after; for a new row the first of these is empty.
ServiceAnswer BusinessService::Impl::MasterData(const ParamDoc& p) {
    auto [table, operation] = Resolve(method);
    const Table& t = *table;
    RequireAdmin();
    switch (operation) {
        case Op::List: {
            std::vector<ColumnInfo> columns;
            for (const Field& f : t.fields)
                columns.push_back(f.kind == Kind::Int ? IntColumn(f.name) : TextColumn(f.name, f.maxLength));
            columns.push_back(IntColumn("l_disabled"));
            RowsetXmlWriter w(columns);
            // There is no filter on l_disabled: the administrator sees disabled rows too, each
            // with its flag in the last column, sorted by key.
            auto st = db.Prepare("SELECT " + Columns(t, Part::All, ", ") + ", l_disabled FROM " + t.table +
                                 " ORDER BY " + Columns(t, Part::Keys, ", "));
            while (st.Step()) {
                for (std::size_t k = 0; k < t.fields.size(); ++k) {
                    const int c = static_cast<int>(k);
                    if (st.IsNull(c))
                        w.AddNull();
                    else if (t.fields[k].kind == Kind::Int)
                        w.AddInt(st.Int(c));
                    else
                        w.AddText(st.Text(c));
                }
                w.AddInt(st.Int(static_cast<int>(t.fields.size())));
                w.EndRow();
            }
            return TextAnswer(w.Finish());
        }
        case Op::Add:
        case Op::Edit: {
            // Add and Edit share all checks and differ in what LoadRow must find: Add needs the
            // key to be free, Edit needs it taken. An edit with a changed key is therefore an edit
            // of another row, or an error.
            Row r = RowFromParams(t, p, false);
            CheckReferences(db, t, r);
            auto stored = LoadRow(db, t, r);
            if (operation == Op::Add) {
                if (stored) throw ServiceError(String(t.caption) + "“" + KeyText(t, r) + "”已经存在");
                InsertRow(db, t, r);
                Audit(0, {}, RowJson(t, r, 0));
            } else {
                if (!stored) throw ServiceError(String(t.caption) + "“" + KeyText(t, r) + "”不存在");
                UpdateRow(db, t, r);
                Audit(0, RowJson(t, stored->first, stored->second), RowJson(t, r, stored->second));
            }
            return {};
        }
        case Op::Disable: {
            Row keys = RowFromParams(t, p, true);
            // The flag is taken from the caller, so the same method enables a row again when
            // l_disabled is 0.
            int disabled = p.Flag("l_disabled");
            auto stored = LoadRow(db, t, keys);
            if (!stored) throw ServiceError(String(t.caption) + "“" + KeyText(t, keys) + "”不存在");
            auto st = db.Prepare(String("UPDATE ") + t.table + " SET l_disabled = ? WHERE " +
                                 Columns(t, Part::Keys, " AND ", " = ?"));
            st.Bind(1, disabled);
            BindRow(st, t, keys, Part::Keys, 2);
            st.Run();
            // Both records use the stored values, because the request supplies just the keys; they
            // differ in l_disabled alone.
            Audit(0, RowJson(t, stored->first, stored->second), RowJson(t, stored->first, disabled));
            return {};
        }
        case Op::Import:
            return Import(*this, t, p);
    }
    return {};
}

const std::vector<MasterTableInfo>& MasterDataTables() {
    // Converted once, on the first call, and the reference stays valid afterwards. References to
    // other tables and the upper-case rule are not passed on; a caller learns of a missing
    // reference through the ServiceError.
    static const std::vector<MasterTableInfo> out = [] {
        std::vector<MasterTableInfo> tables;
        for (const Table& t : Tables()) {
            MasterTableInfo info{t.object, t.caption, {}, t.perAccountSet};
            for (const Field& f : t.fields)
                info.Fields.push_back({f.name, f.caption, f.kind == Kind::Int, f.key, f.required, f.maxLength,
                                       std::vector<String>(f.choices.begin(), f.choices.end())});
            tables.push_back(std::move(info));
        }
        return tables;
    }();
    return out;
}

// The methods of every master data table, for the method index.
std::vector<String> MasterDataMethods() {
    std::vector<String> out;
    // Each table gives five names, for example "Add_TradeSeat_Item" from "Add_%_Item". A new entry
    // in Tables() appears here without further work.
    for (const Table& t : Tables())
        for (const char* pattern :
             {"Get_%_List", "Add_%_Item", "Edit_%_Item", "Disable_%_Item", "Import_%_List"}) {
            String m = pattern;
            m.replace(m.find('%'), 1, t.object);
            out.push_back(std::move(m));
        }
    return out;
}
