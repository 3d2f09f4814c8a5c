// XML documents from outside: any bytes either fail to load, with a reason and an empty document, or
// load into a document whose root attributes read consistently and whose text loads again to the same
// text. An input starting with 'W' is taken as UTF-16 (little-endian pairs) after that byte.
#include <cstdint>
#include <cstdio>

#include "base/Exceptions.h"
#include "xml/XmlDocument.h"

namespace {

[[noreturn]] void Die(const char* what, const String& detail) {
    std::fprintf(stderr, "%s: %s\n", what, detail.c_str());
    __builtin_trap();
}

bool Load(XmlDocument& doc, const std::uint8_t* data, std::size_t size) {
    if (size == 0 || data[0] != 'W') return doc.LoadXml(String(reinterpret_cast<const char*>(data), size));
    WideString wide;
    for (std::size_t i = 1; i + 1 < size; i += 2)
        wide += static_cast<char16_t>(data[i] | (static_cast<unsigned>(data[i + 1]) << 8));
    return doc.LoadXml(wide);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    XmlDocument doc;
    if (!Load(doc, data, size)) {
        if (doc.ParseError().empty()) Die("refused without a reason", "");
        if (doc.Root() || !doc.Xml().empty()) Die("a refused text left contents", doc.Xml());
        return 0;
    }
    const XmlElement root = doc.Root();
    if (!root) Die("loaded without a root", "");
    for (const auto& [name, value] : root.Attributes()) {
        const Variant v = doc.GetRootAttribute(name);
        if (v.IsNull() || v.AsString() != value) Die("root attribute reads differently", name);
    }
    if (!doc.GetRootAttribute("\x01").IsNull()) Die("an impossible attribute was found", "");

    const String first = doc.Xml();
    if (doc.XmlWide() != Utf8ToUtf16(first)) Die("wide text differs", first);
    XmlDocument again;
    if (!again.LoadXml(first)) Die("written text does not load", again.ParseError() + " in " + first);
    const String second = again.Xml();
    if (second != first) Die("written text changes on reloading", first + " -> " + second);

    // A hostile value set on the loaded root reads back after a round trip.
    const String hostile = "\"&<>]]>\r\n\t'";
    doc.SetRootAttribute("fz", hostile);
    XmlDocument third;
    if (!third.LoadXml(doc.Xml()) || third.Root().AttributeText("fz") != hostile)
        Die("a set attribute does not read back", doc.Xml());
    return 0;
}
