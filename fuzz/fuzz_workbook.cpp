// A workbook an operator chooses is outside input: whatever its bytes, reading its first sheet answers
// rows or raises EReportError. An input with an even first byte is an archive as it is (the zip layer);
// otherwise its rest, split at NUL bytes, becomes the workbook's parts, stored uncompressed, so that
// changes reach the XML of the sheet, the shared strings, the styles and the relationships.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string_view>

#include "report/WorkbookReader.h"
#include "report/ZipParts.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    std::string bytes;
    if (data[0] % 2 == 0) {
        bytes = rest;
    } else {
        static const char* const kParts[] = {"xl/workbook.xml", "xl/_rels/workbook.xml.rels",
                                             "xl/worksheets/sheet1.xml", "xl/sharedStrings.xml",
                                             "xl/styles.xml"};
        std::map<std::string, std::string> parts;
        for (const char* name : kParts) {
            const std::size_t end = std::min(rest.find('\0'), rest.size());
            parts[name] = rest.substr(0, end);
            rest.remove_prefix(std::min(end + 1, rest.size()));
        }
        bytes = filechecks::ZipParts(parts);
    }
    TSheetLimits limits;
    limits.PartBytes = 1 << 20;
    try {
        for (const TSheetRow& row : ReadFirstSheet(bytes, limits))
            if (row.Number < 1 || row.Cells.empty() || row.Cells.back().empty()) std::abort();
    } catch (const EReportError&) {
    }
    return 0;
}
