#pragma once
// TXMLOperator: sets and reads attributes of a small XML document by an element path.
#include "base/Text.h"
#include "base/Variant.h"
#include "xml/XmlDocument.h"

class TXMLOperator {
  public:
    // EConvertError with the parse error when the text does not load.
    explicit TXMLOperator(const WideString& xml);
    explicit TXMLOperator(const String& xml);

    // path: "" for the root, otherwise child element names below the root separated by '/'; index picks
    // the index-th element of the last name (0 the first). Missing elements are created on the way.
    // Each name gets its value (added, or replaced in place); elementText, when not empty, replaces the
    // element's text. EConvertError when names and values differ in number.
    void SetElement(const String& path, const std::vector<String>& names, const std::vector<Variant>& values,
                    const String& elementText = String(), int index = 0);
    void SetElement(const String& path, const String& name, const Variant& value,
                    const String& elementText = String(), int index = 0);
    // The attribute's value (a wide text variant), Null when the element or the attribute is absent.
    Variant GetElementAttr(const String& path, const String& name, int index = 0) const;

    XmlDocument& Document() { return doc_; }
    String Xml() const { return doc_.Xml(); }
    WideString XmlWide() const { return doc_.XmlWide(); }

  private:
    XmlElement Find(const String& path, int index, bool create);
    XmlElement Find(const String& path, int index) const;

    XmlDocument doc_;
};
