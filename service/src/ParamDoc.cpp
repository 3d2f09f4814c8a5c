/*
 * Reads a parameter text into a map of root attributes plus the root's character data, then hands
 * values out by name. Text refuses a missing name, and Int, Number, Flag and Date read through it,
 * so absence is reported before conversion is tried. Get, TextOr and OptInt leave absence to the
 * caller. Refusals are ServiceErrors.
 */
#include "ParamDoc.h"

#include <cmath>

#include "base/Numbers.h"
#include "base/StrUtils.h"
#include "xml/XmlDocument.h"

ParamDoc ParamDoc::Parse(std::string_view text, std::string_view root, bool emptyAllowed, bool rootAnyCase) {
    ParamDoc doc;
    // Whitespace counts as empty: " \r\n" with emptyAllowed returns a document without attributes,
    // and the root name is not checked.
    bool blank = text.find_first_not_of(" \t\r\n") == std::string_view::npos;
    if (blank) {
        if (emptyAllowed) return doc;
        throw ServiceError("参数文档为空");
    }
    // The shared document layer refuses what a parameter text must never hold (undefined entities,
    // duplicate attributes, text outside the root, invalid characters).
    XmlDocument xml;
    if (!xml.LoadXml(String(text))) throw ServiceError("参数文档格式错误：" + xml.ParseError());
    XmlElement element = xml.Root();
    const String name = element.Name();
    // Without rootAnyCase the names must match exactly: root "Data" refuses <data>.
    if (!root.empty() && (rootAnyCase ? !SameText(String(root), name) : root != name)) {
        throw ServiceError("参数文档的根元素应为<" + String(root) + ">，实际为<" + element.Name() + ">");
    }
    for (auto& [name, value] : element.Attributes()) {
        // emplace keeps the value already stored and reports false, so a repeated name is refused
        // instead of silently dropped.
        if (!doc.attrs_.emplace(name, value).second) throw ServiceError("参数" + name + "重复");
    }
    doc.cdata_ = element.Text();
    return doc;
}

std::optional<String> ParamDoc::Get(std::string_view name) const {
    auto it = attrs_.find(String(name));
    if (it == attrs_.end()) return std::nullopt;
    return it->second;
}

String ParamDoc::Text(std::string_view name) const {
    auto v = Get(name);
    if (!v) throw ServiceError("缺少参数" + String(name));
    return *v;
}

String ParamDoc::TextOr(std::string_view name, const String& fallback) const {
    auto v = Get(name);
    return v ? *v : fallback;
}

std::int64_t ParamDoc::Int(std::string_view name) const {
    String v = Text(name);
    std::int64_t out = 0;
    if (!TryStrToInt64(v, out)) throw ServiceError("参数" + String(name) + "的值“" + v + "”不是整数");
    return out;
}

std::optional<std::int64_t> ParamDoc::OptInt(std::string_view name) const {
    auto v = Get(name);
    // Spaces count as absent: "  " gives nothing, while "abc" goes on to Int and throws.
    if (!v || v->find_first_not_of(' ') == String::npos) return std::nullopt;
    return Int(name);
}

double ParamDoc::Number(std::string_view name) const {
    String v = Text(name);
    double out = 0;
    // Infinity and NaN are refused even when the text converts.
    if (!TryStrToFloat(v, out) || !std::isfinite(out))
        throw ServiceError("参数" + String(name) + "的值“" + v + "”不是数值");
    return out;
}

int ParamDoc::Flag(std::string_view name) const {
    String v = Text(name);
    if (v == "0") return 0;
    if (v == "1") return 1;
    throw ServiceError("参数" + String(name) + "的值“" + v + "”应为0或1");
}

TDateTime ParamDoc::Date(std::string_view name) const {
    String v = Text(name);
    TDateTime out;
    if (!TryStrToDateTime(v, out)) throw ServiceError("参数" + String(name) + "的值“" + v + "”不是日期");
    return DateOf(out);
}
