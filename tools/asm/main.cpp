// vireo-asm SRC -o OUT.bin [--map OUT.cfg]: assembles a CP-1610 source file
// into a raw image of big-endian words and, on request, its memory map.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "asm/asm.h"

namespace {

constexpr uint16_t default_origin = 0x5000; // where cartridge ROM starts

constexpr const char *usage_text = "usage: vireo-asm SRC -o OUT.bin [--map OUT.cfg]\n";

int usage() {
    fputs(usage_text, stderr);
    return 2;
}

bool write_file(const std::string &path, const std::string &data) {
    std::ofstream f(path, std::ios::binary);
    f.write(data.data(), static_cast<std::streamsize>(data.size()));
    return static_cast<bool>(f.flush());
}

} // namespace

int main(int argc, char **argv) {
    if (argc == 2 && std::string(argv[1]) == "--help") {
        fputs(usage_text, stdout);
        return 0;
    }
    std::string src_path, out_path, map_path;
    for (int i = 1; i < argc; i++) {
        const std::string arg = argv[i];
        if (arg == "-o" && i + 1 < argc)
            out_path = argv[++i];
        else if (arg == "--map" && i + 1 < argc)
            map_path = argv[++i];
        else if (src_path.empty() && !arg.empty() && arg[0] != '-')
            src_path = arg;
        else
            return usage();
    }
    if (src_path.empty() || out_path.empty()) return usage();

    std::ifstream in(src_path, std::ios::binary);
    if (!in) {
        fprintf(stderr, "vireo-asm: cannot read %s\n", src_path.c_str());
        return 1;
    }
    std::stringstream text;
    text << in.rdbuf();

    const asm_result_t res = asm_assemble(text.str(), default_origin);
    if (!res.ok()) {
        for (const std::string &e : res.errors)
            fprintf(stderr, "%s: %s\n", src_path.c_str(), e.c_str());
        return 1;
    }

    std::string bin;
    for (uint16_t w : asm_image(res)) {
        bin += static_cast<char>(w >> 8);
        bin += static_cast<char>(w & 0xFF);
    }
    if (!write_file(out_path, bin)) {
        fprintf(stderr, "vireo-asm: cannot write %s\n", out_path.c_str());
        return 1;
    }
    if (!map_path.empty() && !write_file(map_path, asm_cfg(res))) {
        fprintf(stderr, "vireo-asm: cannot write %s\n", map_path.c_str());
        return 1;
    }
    return 0;
}
