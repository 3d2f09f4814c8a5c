// Rowset XML from outside: any bytes are refused with a reason or read; what was read writes back to a
// text that reads again and writes the same text. The streaming reader and the tree-based reference give
// the same error or the same recordset.
#include <cstdint>
#include <cstdio>
#include <string_view>

#include "RowsetXmlDomReader.h"
#include "base/Exceptions.h"
#include "data/RowsetXml.h"

namespace {
[[noreturn]] void Die(const char* what, const String& detail) {
    std::fprintf(stderr, "%s: %s\n", what, detail.c_str());
    __builtin_trap();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    String error, domError;
    RecordsetPtr rs = ReadRowsetXml(text, &error);
    RecordsetPtr dom = rowset_xml::reference::ReadRowsetXmlDom(text, &domError);
    if ((rs == nullptr) != (dom == nullptr)) Die("the readers disagree", error + " | " + domError);
    if (rs == nullptr) {
        if (error.empty()) Die("refused without a reason", "");
        if (error != domError) Die("the readers refuse for different reasons", error + " | " + domError);
        return 0;
    }
    String mine = rowset_xml::reference::Fingerprint(*rs), theirs = rowset_xml::reference::Fingerprint(*dom);
    if (mine != theirs) Die("the readers read different recordsets", mine + "\n----\n" + theirs);
    String first;
    try {
        first = WriteRowsetXml(*rs);
    } catch (const Exception& e) {
        Die("a rowset that was read cannot be written", e.Message());
    }
    RecordsetPtr again = ReadRowsetXml(first, &error);
    if (again == nullptr) Die("the written rowset does not read back", error + "\n" + first);
    if (again->RecordCount() != rs->RecordCount() || again->ColumnCount() != rs->ColumnCount())
        Die("the rowset changed shape on the way back", first);
    String second = WriteRowsetXml(*again);
    if (second != first) Die("the rowset changed on the way back", first + "\n----\n" + second);
    return 0;
}
