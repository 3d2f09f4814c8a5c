// The dependent-list expressions arrive from the editor as outside input: whatever the text, the
// parser answers an expression or a message, never crashes, and what it accepts stays within bounds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "service/ListExpression.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    for (bool codes : {false, true}) {
        String error;
        auto e = ParseListExpression(text, codes, &error);
        if (e) {
            if (e->Source.empty() || e->Args.size() > kMaxListArguments) std::abort();
            for (const ListArgument& a : e->Args)
                if (!codes && a.Type == ListArgument::Kind::Code) std::abort();
        } else if (error.empty()) {
            std::abort();
        }
    }
    return 0;
}
