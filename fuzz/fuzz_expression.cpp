// The host's expression language: any text is accepted or refused with a message naming a position
// inside it (or just after it), without a crash or a deep recursion.
#include <cstdint>
#include <cstdlib>

#include "KxExpression.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const String text(reinterpret_cast<const char*>(data), size);
    const String fault = CheckExpression(text);
    if (!fault.empty() && fault.rfind("第", 0) != 0) std::abort();
    // A valid expression stays valid inside parentheses and as an argument.
    if (fault.empty() && !text.empty() && text.find_first_not_of(" \t\r\n") != String::npos &&
        text.find_first_of("<>=") == String::npos) {
        if (!CheckExpression("(" + text + ")").empty()) std::abort();
        if (!CheckExpression("ABS(" + text + ")").empty()) std::abort();
    }
    return 0;
}
