// Imported files from outside: any bytes decode to UTF-8 or are refused with ECsvError, and any text
// parses into records or is refused with ECsvError; written back, the records read the same.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/Csv.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    String text;
    try {
        text = DecodeTextFile(bytes);
    } catch (const ECsvError&) {
        return 0;
    }
    if (!IsValidUtf8(text)) std::abort();
    std::vector<CsvRecord> records;
    try {
        records = ParseCsv(text);
    } catch (const ECsvError&) {
        return 0;
    }
    String again;
    for (const CsvRecord& r : records) again += CsvLine(r.Fields);
    std::vector<CsvRecord> back = ParseCsv(again);
    // A record of one empty field is a blank line, which the reader skips.
    std::size_t j = 0;
    for (const CsvRecord& r : records) {
        if (r.Fields.size() == 1 && r.Fields[0].empty()) continue;
        if (j >= back.size() || back[j].Fields != r.Fields) std::abort();
        ++j;
    }
    if (j != back.size()) std::abort();
    return 0;
}
