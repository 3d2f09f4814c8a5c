#include "ParamDoc.h"

#include <pugixml.hpp>

#include <cmath>

#include "base/Numbers.h"

ParamDoc ParamDoc::Parse(std::string_view text, std::string_view root, bool emptyAllowed) {
    ParamDoc doc;
    bool blank = text.find_first_not_of(" \t\r\n") == std::string_view::npos;
    if (blank) {
        if (emptyAllowed) return doc;
        throw ServiceError("参数文档为空");
    }
    if (!IsValidUtf8(text)) throw ServiceError("参数文档的编码无效");
    pugi::xml_document xml;
    pugi::xml_parse_result parsed = xml.load_buffer(
        text.data(), text.size(), pugi::parse_default | pugi::parse_ws_pcdata_single, pugi::encoding_utf8);
    if (!parsed) {
        throw ServiceError("参数文档格式错误（第" + IntToStr(static_cast<std::int64_t>(parsed.offset) + 1) +
                           "个字节附近）：" + parsed.description());
    }
    pugi::xml_node element = xml.document_element();
    if (!element) throw ServiceError("参数文档没有根元素");
    if (!root.empty() && root != element.name()) {
        throw ServiceError("参数文档的根元素应为<" + String(root) + ">，实际为<" + element.name() + ">");
    }
    for (pugi::xml_attribute a : element.attributes()) {
        if (!doc.attrs_.emplace(a.name(), a.value()).second)
            throw ServiceError(String("参数") + a.name() + "重复");
    }
    for (pugi::xml_node child : element.children()) {
        if (child.type() == pugi::node_cdata || child.type() == pugi::node_pcdata)
            doc.cdata_ += child.value();
    }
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
    if (!v || v->find_first_not_of(' ') == String::npos) return std::nullopt;
    return Int(name);
}

double ParamDoc::Number(std::string_view name) const {
    String v = Text(name);
    double out = 0;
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
