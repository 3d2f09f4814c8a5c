#pragma once
// XML documents: a thin layer on pugixml for parameter documents and other small texts.
//
// Loading is stricter than pugixml alone: the text must be valid UTF-8 (or UTF-16) holding only
// characters XML allows, have exactly one root element and no text outside it, use only the predefined
// entities and character references of allowed characters, have no '<' in an attribute value, no "]]>"
// in element text, and no attribute twice on an element. Line ends are normalised as XML requires.
// Whitespace-only text is kept only as the whole text of an element: indentation between elements goes.
//
// Serialising writes no XML declaration unless asked, no indentation, attributes in double quotes with
// & < > " and TAB, LF, CR as references, element text with & < > and CR as references, so that every
// value reads back as it was. An empty element is written as <Name a="1"/>.
#include <memory>
#include <utility>
#include <vector>

#include <pugixml.hpp>

#include "base/Text.h"
#include "base/Variant.h"

// One element of a document; a handle that stays valid while its document lives and the element is not
// removed. A default-constructed element is null: it reads as empty and its writes raise EConvertError.
class XmlElement {
  public:
    XmlElement() = default;
    explicit XmlElement(pugi::xml_node node)
        : node_(node.type() == pugi::node_element ? node : pugi::xml_node()) {}

    explicit operator bool() const { return static_cast<bool>(node_); }
    String Name() const;

    bool HasAttribute(const String& name) const;
    // The value as a wide text variant (VarType varOleStr), as the document object model gives it; Null
    // when the element has no such attribute.
    Variant Attribute(const String& name) const;
    String AttributeText(const String& name, const String& def = String()) const;
    std::vector<std::pair<String, String>> Attributes() const;  // in document order
    // Adds the attribute, or replaces its value in place. Values are written as XmlValueText gives them.
    // EConvertError for a name that is not an XML name or a value that XML cannot hold.
    void SetAttribute(const String& name, const Variant& value);
    bool RemoveAttribute(const String& name);  // false when there was none

    std::vector<XmlElement> Children() const;    // child elements in order
    XmlElement Child(const String& name) const;  // the first child element of that name, or null
    String Text() const;                         // the text and CDATA children, joined
    XmlElement AppendChild(const String& name);  // EConvertError for a name that is not an XML name
    void SetText(const String& text);            // replaces the text and CDATA children

    // The pugixml node, for code that needs more than this layer gives.
    pugi::xml_node Node() const { return node_; }

  private:
    pugi::xml_node node_;
};

class XmlDocument {
  public:
    XmlDocument();               // empty: no root
    XmlDocument(XmlDocument&&);  // the moved-from document is left empty
    XmlDocument& operator=(XmlDocument&&) noexcept;
    ~XmlDocument();

    // A document made from a root text such as "<Param/>"; EConvertError with the parse error when the
    // text does not load.
    static XmlDocument FromText(const String& text);

    // Replace the contents by the document in text. On failure the document is left empty and
    // ParseError tells why; it is empty after a successful load.
    bool LoadXml(const String& utf8);
    bool LoadXml(const WideString& utf16);
    const String& ParseError() const { return parseError_; }

    XmlElement Root() const;  // null when the document is empty
    // Null when there is no root or it has no such attribute.
    Variant GetRootAttribute(const String& name) const { return Root().Attribute(name); }
    // EConvertError when the document has no root; see XmlElement::SetAttribute.
    void SetRootAttribute(const String& name, const Variant& value);
    bool RemoveRootAttribute(const String& name) { return Root().RemoveAttribute(name); }

    // The declaration names the encoding of the form asked for (UTF-8 or UTF-16).
    String Xml(bool withDeclaration = false) const;
    WideString XmlWide(bool withDeclaration = false) const;

    pugi::xml_document& Pugi() { return *doc_; }
    const pugi::xml_document& Pugi() const { return *doc_; }

  private:
    std::unique_ptr<pugi::xml_document> doc_;
    String parseError_;
};

// How a variant is written as an attribute value:
// - texts as they are; Empty and Null as the empty text;
// - integers in decimal, floats and currency in the general form of FloatToStr (2000, 0.5);
// - dates by DateTimeToStr;
// - booleans as "1" and "0", the form every flag takes in our parameter documents, so a flag passed as
//   a boolean and one passed as an integer give the same text.
// Arrays and objects raise EVariantError.
String XmlValueText(const Variant& value);
