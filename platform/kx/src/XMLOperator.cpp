/*
 * Reads and writes attributes and text of an XML document by a path of element names below the
 * root, where an empty path means the root itself. SetElement and GetElementAttr both locate their
 * element through Find, which adds missing elements only for writing. Bad attribute names or
 * values throw before the document changes.
 */
#include "kx/XMLOperator.h"

#include "base/Exceptions.h"
#include "base/StrUtils.h"

TXMLOperator::TXMLOperator(const WideString& xml) {
    if (!doc_.LoadXml(xml)) throw EConvertError("XML 文本无法载入: " + doc_.ParseError());
}

TXMLOperator::TXMLOperator(const String& xml) {
    if (!doc_.LoadXml(xml)) throw EConvertError("XML 文本无法载入: " + doc_.ParseError());
}

XmlElement TXMLOperator::Find(const String& path, int index, bool create) {
    XmlElement e = doc_.Root();
    if (path.empty()) return e;
    std::vector<String> names = SplitString(path, '/');
    for (std::size_t n = 0; n < names.size() && e; ++n) {
        const bool last = n + 1 == names.size();
        // The index counts only at the last name; earlier names take the first match.
        const int wanted = last ? index : 0;
        int seen = 0;
        XmlElement found;
        for (const XmlElement& child : e.Children()) {
            if (child.Name() == names[n] && seen++ == wanted) {
                found = child;
                break;
            }
        }
        if (!found && create) {
            // seen holds the number of matches met, so index 1 with one Row present appends one,
            // and with none appends two.
            for (; seen <= wanted; ++seen) found = e.AppendChild(names[n]);
        }
        e = found;
    }
    return e;
}

XmlElement TXMLOperator::Find(const String& path, int index) const {
    // Without create, Find appends nothing, so the const object stays unchanged.
    return const_cast<TXMLOperator*>(this)->Find(path, index, false);
}

void TXMLOperator::SetElement(const String& path, const std::vector<String>& names,
                              const std::vector<Variant>& values, const String& elementText, int index) {
    if (names.size() != values.size()) throw EConvertError("属性名与属性值的个数不一致");
    if (index < 0) throw EConvertError("元素序号不能为负");
    {
        // Names and values that XML cannot hold fail here, before the document is touched.
        XmlDocument scratch = XmlDocument::FromText("<x/>");
        for (std::size_t i = 0; i < names.size(); ++i) scratch.SetRootAttribute(names[i], values[i]);
        for (const String& name : SplitString(path, '/')) scratch.Root().AppendChild(name);
    }
    XmlElement e = Find(path, index, true);
    for (std::size_t i = 0; i < names.size(); ++i) e.SetAttribute(names[i], values[i]);
    // An empty elementText leaves the element's text as it is.
    if (!elementText.empty()) e.SetText(elementText);
}

void TXMLOperator::SetElement(const String& path, const String& name, const Variant& value,
                              const String& elementText, int index) {
    SetElement(path, std::vector<String>{name}, std::vector<Variant>{value}, elementText, index);
}

Variant TXMLOperator::GetElementAttr(const String& path, const String& name, int index) const {
    // Find ignores the index for an empty path, so without this check -1 would read the root.
    if (index < 0) return Variant::Null();
    XmlElement e = Find(path, index);
    return e ? e.Attribute(name) : Variant::Null();
}
