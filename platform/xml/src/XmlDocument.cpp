/*
 * Loads, checks, edits and writes XML on top of a pugixml tree. Loading goes from a character
 * check through a raw pugixml parse to Validate, which applies the stricter rules and decodes
 * references in place, so the tree afterwards holds plain values. Serialise escapes them again on
 * the way out. The setters check names and values before touching the tree, which keeps it in a
 * state that can be written and read back. Validate and Serialise walk the tree by links instead
 * of recursion.
 */
#include "xml/XmlDocument.h"

#include <cstdint>
#include <string_view>
#include <unordered_set>

#include "XmlChars.h"
#include "base/DateTime.h"
#include "base/Exceptions.h"
#include "xml/XmlTemplate.h"

namespace {

// Raw parsing: references are decoded by Decode below, which rejects what pugixml would let through.
constexpr unsigned kParseOptions =
    (pugi::parse_default | pugi::parse_fragment | pugi::parse_declaration | pugi::parse_doctype |
     pugi::parse_comments | pugi::parse_pi | pugi::parse_ws_pcdata_single) &
    ~pugi::parse_escapes;

// pugixml gives a negative offset when it has none to report; the message then goes without a
// position.
String At(pugi::xml_node n) {
    const auto off = n.offset_debug();
    return off >= 0 ? " at offset " + std::to_string(off) : String();
}

// Decodes the references of a raw value; false, with the reason, for anything that is not a predefined
// entity or a character reference of an allowed character.
bool Decode(std::string_view raw, String& out, String& why) {
    out.clear();
    out.reserve(raw.size());
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] != '&') {
            out += raw[i];
            continue;
        }
        const auto semi = raw.find(';', i + 1);
        // The longest form needed, "&#x10FFFF;", has its ';' 9 places after the '&', so it fits
        // within the limit. The limit also keeps a stray '&' from pairing with a distant ';'.
        if (semi == std::string_view::npos || semi - i > 12) {
            why = "'&' does not start a reference";
            return false;
        }
        const std::string_view name = raw.substr(i + 1, semi - i - 1);
        // Moves to the ';', and the loop's own increment then steps past it.
        i = semi;
        if (name == "amp") {
            out += '&';
        } else if (name == "lt") {
            out += '<';
        } else if (name == "gt") {
            out += '>';
        } else if (name == "quot") {
            out += '"';
        } else if (name == "apos") {
            out += '\'';
        } else if (name.size() > 1 && name[0] == '#') {
            // Only a lower-case x marks hexadecimal. "&#x41;" gives 4, then 4 * 16 + 1 = 65, the
            // letter A; in "&#X41;" the X is taken as a decimal digit and refused.
            const bool hex = name[1] == 'x';
            const std::string_view digits = name.substr(hex ? 2 : 1);
            std::uint32_t cp = 0;
            bool ok = !digits.empty();
            for (char c : digits) {
                int d = -1;
                if (c >= '0' && c <= '9') d = c - '0';
                if (hex && c >= 'a' && c <= 'f') d = c - 'a' + 10;
                if (hex && c >= 'A' && c <= 'F') d = c - 'A' + 10;
                // Testing cp before the multiplication prevents overflow: from at most 0x10FFFF
                // one more hex digit gives at most 0x10FFFFF, which fits in 32 bits, and the
                // following digit is refused.
                if (d < 0 || cp > 0x10FFFF) {
                    ok = false;
                    break;
                }
                cp = cp * (hex ? 16 : 10) + static_cast<std::uint32_t>(d);
            }
            // Catches references without digits, such as "&#;", and well-formed ones to forbidden
            // characters, such as "&#0;".
            if (!ok || !xmlchars::IsXmlChar(cp)) {
                why = "'&" + String(name) + ";' is not a reference to an XML character";
                return false;
            }
            AppendUtf8(out, static_cast<char32_t>(cp));
        } else {
            why = "undefined entity '&" + String(name) + ";'";
            return false;
        }
    }
    return true;
}

// Checks what pugixml does not and decodes the references in place. Iterative, so that deep nesting
// cannot exhaust the stack.
bool Validate(pugi::xml_document& doc, String& error) {
    // parse_fragment lets pugixml accept text at the top level and documents without a root, so
    // both are ruled out here.
    int roots = 0;
    for (auto n : doc.children()) {
        if (n.type() == pugi::node_element) ++roots;
        if (n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata) {
            error = "text outside the root element" + At(n);
            return false;
        }
    }
    if (roots != 1) {
        error = roots == 0 ? "no root element" : "more than one root element";
        return false;
    }
    String decoded, why;
    // The views point at names stored in the tree. Only values are changed during the walk, so
    // they stay valid until the set is cleared for the next element.
    std::unordered_set<std::string_view> names;
    for (pugi::xml_node n = doc.document_element(); n;) {
        if (n.type() == pugi::node_element) {
            names.clear();
            for (auto a : n.attributes()) {
                const std::string_view value = a.value();
                if (!names.insert(a.name()).second) {
                    error = "attribute '" + String(a.name()) + "' given twice" + At(n);
                    return false;
                }
                // Has to look at the raw value: "&lt;" is allowed and becomes '<' once decoded.
                if (value.find('<') != std::string_view::npos) {
                    error = "'<' in the value of attribute '" + String(a.name()) + "'" + At(n);
                    return false;
                }
                if (value.find('&') == std::string_view::npos) continue;  // nothing to decode
                if (!Decode(value, decoded, why)) {
                    error = why + " in attribute '" + String(a.name()) + "'" + At(n);
                    return false;
                }
                // decoded is a buffer of its own, so the value is not overwritten while it is
                // being read.
                a.set_value(decoded.c_str(), decoded.size());
            }
        } else if (n.type() == pugi::node_pcdata) {
            const std::string_view value = n.value();
            // Also tested before decoding, since "]]&gt;" is a permitted way to write the same
            // characters.
            if (value.find("]]>") != std::string_view::npos) {
                error = "']]>' in element text" + At(n);
                return false;
            }
            if (value.find('&') != std::string_view::npos) {
                if (!Decode(value, decoded, why)) {
                    error = why + At(n);
                    return false;
                }
                n.set_value(decoded.c_str(), decoded.size());
            }
        }
        // Goes down first, otherwise climbs to the nearest node that has a next sibling. Climbing
        // past the document node gives a null node, which ends the loop.
        if (n.first_child()) {
            n = n.first_child();
            continue;
        }
        while (n && !n.next_sibling()) n = n.parent();
        if (n) n = n.next_sibling();
    }
    return true;
}

void CheckName(const String& name, const char* what) {
    if (!xmlchars::IsXmlName(name))
        throw EConvertError("'" + name + "' is not a valid XML " + what + " name");
}

void CheckValue(const String& value, const String& where) {
    const String why = xmlchars::CheckChars(value);
    if (!why.empty()) throw EConvertError(where + ": " + why);
}

// pugixml silently ignores writes to a null node, so the setters go through here to raise instead.
pugi::xml_node Require(pugi::xml_node n) {
    if (!n) throw EConvertError("no XML element to write to");
    return n;
}

void AppendLeaf(String& out, pugi::xml_node n) {
    switch (n.type()) {
        case pugi::node_pcdata:
            out += XmlEscapeText(n.value());
            break;
        case pugi::node_cdata:
            out += "<![CDATA[";
            out += CDataSafe(n.value());
            out += "]]>";
            break;
        case pugi::node_comment:
            out += "<!--";
            out += n.value();
            out += "-->";
            break;
        case pugi::node_pi:
            out += "<?";
            out += n.name();
            // An instruction without data is written as "<?name?>", with no blank before the end.
            if (*n.value()) {
                out += ' ';
                out += n.value();
            }
            out += "?>";
            break;
        case pugi::node_doctype:
            out += "<!DOCTYPE ";
            out += n.value();
            out += '>';
            break;
        default:
            break;  // the declaration is written by Serialise when asked for
    }
}

String Serialise(const pugi::xml_document& doc, const char* declaredEncoding) {
    String out;
    if (declaredEncoding) {
        out += "<?xml version=\"1.0\" encoding=\"";
        out += declaredEncoding;
        out += "\"?>";
    }
    // For <A><B/></A> this writes "<A>", goes down, writes "<B/>", finds no sibling, climbs to A
    // and writes "</A>", then reaches the document node and returns.
    for (pugi::xml_node n = doc.first_child(); n;) {
        if (n.type() == pugi::node_element) {
            out += '<';
            out += n.name();
            for (auto a : n.attributes()) {
                out += ' ';
                out += a.name();
                out += "=\"";
                out += XmlEscapeAttr(a.value());
                out += '"';
            }
            if (n.first_child()) {
                out += '>';
                n = n.first_child();
                continue;
            }
            out += "/>";
        } else {
            AppendLeaf(out, n);
        }
        // A closing tag is written on leaving the last child, so only elements that had children
        // get one; the others were ended by "/>".
        while (!n.next_sibling()) {
            n = n.parent();
            if (!n || n.type() == pugi::node_document) return out;
            out += "</";
            out += n.name();
            out += '>';
        }
        n = n.next_sibling();
    }
    // Reached only when the document has no nodes at all; otherwise the climb to the document node
    // returns.
    return out;
}

}  // namespace

String XmlValueText(const Variant& value) {
    if (value.IsArray() || value.IsObject())
        throw EVariantError("a " + VarTypeName(VarType(value)) + " value cannot be written as XML text");
    switch (VarType(value)) {
        case varEmpty:
        case varNull:
            return String();
        case varBoolean:
            return value.AsBoolean() ? "1" : "0";
        case varDate:
            return DateTimeToStr(value.AsDateTime());
        default:
            return value.AsString();
    }
}

String XmlElement::Name() const {
    return node_.name();
}

bool XmlElement::HasAttribute(const String& name) const {
    return static_cast<bool>(node_.attribute(name.c_str()));
}

Variant XmlElement::Attribute(const String& name) const {
    const auto a = node_.attribute(name.c_str());
    // An attribute that is present but empty gives an empty text, which callers can tell apart
    // from the Null of a missing one.
    return a ? Variant::TextOf(a.value(), varOleStr) : Variant::Null();
}

String XmlElement::AttributeText(const String& name, const String& def) const {
    const auto a = node_.attribute(name.c_str());
    return a ? String(a.value()) : def;
}

std::vector<std::pair<String, String>> XmlElement::Attributes() const {
    std::vector<std::pair<String, String>> out;
    for (auto a : node_.attributes()) out.emplace_back(a.name(), a.value());
    return out;
}

// Everything that can be refused is checked before the attribute is added, so an exception leaves
// the element unchanged. A Null value does not remove the attribute but sets it to the empty text.
void XmlElement::SetAttribute(const String& name, const Variant& value) {
    Require(node_);
    CheckName(name, "attribute");
    const String text = XmlValueText(value);
    CheckValue(text, "attribute '" + name + "'");
    auto a = node_.attribute(name.c_str());
    if (!a) a = node_.append_attribute(name.c_str());
    a.set_value(text.c_str(), text.size());
}

bool XmlElement::RemoveAttribute(const String& name) {
    return node_.remove_attribute(name.c_str());
}

std::vector<XmlElement> XmlElement::Children() const {
    std::vector<XmlElement> out;
    for (auto c : node_.children())
        if (c.type() == pugi::node_element) out.emplace_back(c);
    return out;
}

XmlElement XmlElement::Child(const String& name) const {
    return XmlElement(node_.child(name.c_str()));
}

// Takes direct children only: for <A>x<B>y</B>z</A> the result is "xz".
String XmlElement::Text() const {
    String out;
    for (auto c : node_.children())
        if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata) out += c.value();
    return out;
}

XmlElement XmlElement::AppendChild(const String& name) {
    Require(node_);
    CheckName(name, "element");
    return XmlElement(node_.append_child(name.c_str()));
}

void XmlElement::SetText(const String& text) {
    Require(node_);
    // Checked before the old text is removed, so a refused text leaves the element as it was.
    CheckValue(text, "text of element '" + Name() + "'");
    for (auto c = node_.first_child(); c;) {
        // Fetched first, because remove_child destroys the node that holds the link.
        const auto next = c.next_sibling();
        if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata) node_.remove_child(c);
        c = next;
    }
    // The new text goes behind the remaining children: setting "z" on <A>x<B/>y</A> gives
    // <A><B/>z</A>. An empty text adds no node, so an element without other children is written as
    // <A/>.
    if (!text.empty()) node_.append_child(pugi::node_pcdata).set_value(text.c_str(), text.size());
}

XmlDocument::XmlDocument() : doc_(std::make_unique<pugi::xml_document>()) {}
XmlDocument::~XmlDocument() = default;

// Starts from an empty document and swaps, so doc_ is non-null on both sides afterwards. Root, Xml
// and Pugi dereference it without a check.
XmlDocument::XmlDocument(XmlDocument&& other) : XmlDocument() {
    doc_.swap(other.doc_);
    parseError_.swap(other.parseError_);
}

// Exchanges the contents: after a = std::move(b), b holds what a held before.
XmlDocument& XmlDocument::operator=(XmlDocument&& other) noexcept {
    doc_.swap(other.doc_);
    parseError_.swap(other.parseError_);
    return *this;
}

XmlDocument XmlDocument::FromText(const String& text) {
    XmlDocument doc;
    if (!doc.LoadXml(text)) throw EConvertError("the XML text does not load: " + doc.ParseError());
    return doc;
}

bool XmlDocument::LoadXml(const String& utf8) {
    // Parsed into a separate document that replaces the current one only once it has passed every
    // check; on failure the current one is emptied. Either way, XmlElement handles taken before
    // the call are no longer valid.
    auto fresh = std::make_unique<pugi::xml_document>();
    // An empty parseError_ stands for success throughout: Validate fills it whenever it returns
    // false, so its result is not tested.
    parseError_ = xmlchars::CheckChars(utf8);
    if (parseError_.empty()) {
        const auto r = fresh->load_buffer(utf8.data(), utf8.size(), kParseOptions, pugi::encoding_utf8);
        if (!r)
            parseError_ = String(r.description()) + " at offset " + std::to_string(r.offset);
        else
            Validate(*fresh, parseError_);
    }
    if (!parseError_.empty()) {
        doc_->reset();
        return false;
    }
    doc_ = std::move(fresh);
    return true;
}

bool XmlDocument::LoadXml(const WideString& utf16) {
    String utf8;
    try {
        utf8 = Utf16ToUtf8(utf16);
    } catch (const EConvertError& e) {
        // A failed conversion never reaches the other overload, so the document is emptied and the
        // reason stored here.
        doc_->reset();
        parseError_ = e.Message();
        return false;
    }
    return LoadXml(utf8);
}

XmlElement XmlDocument::Root() const {
    return XmlElement(doc_->document_element());
}

void XmlDocument::SetRootAttribute(const String& name, const Variant& value) {
    // Raised here so that the message names the attribute; SetAttribute alone would report only a
    // missing element.
    if (!Root()) throw EConvertError("the XML document has no root element to set '" + name + "' on");
    Root().SetAttribute(name, value);
}

String XmlDocument::Xml(bool withDeclaration) const {
    return Serialise(*doc_, withDeclaration ? "UTF-8" : nullptr);
}

WideString XmlDocument::XmlWide(bool withDeclaration) const {
    // The tree holds UTF-8, so the finished text is converted as a whole, declaration included.
    return Utf8ToUtf16(Serialise(*doc_, withDeclaration ? "UTF-16" : nullptr));
}
