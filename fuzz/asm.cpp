// Any bytes as assembler source: every statement, macro, conditional and
// repeat must end in words or errors, within bounded time and memory, and
// every output must be writable from whatever was assembled.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "asm/asm.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string_view src(reinterpret_cast<const char *>(data), size);
    const asm_result_t res = asm_assemble(src, 0x5000);
    if (!res.ok()) return 0;
    const std::string outputs[] = {asm_bin(res), asm_cfg(res), asm_listing(res), asm_symbols(res),
                                   asm_rom(res)};
    if (outputs[4].size() < 53) __builtin_trap(); // header and tables at least
    return 0;
}
