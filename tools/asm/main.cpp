// vireo-asm SRC -o OUT.bin|OUT.rom [--map OUT.cfg] [-l LISTING] [-s SYMBOLS]:
// assembles a CP-1610 source file into a raw image of big-endian words with
// its memory map (OUT.cfg beside OUT.bin unless --map names another), or
// into an Intellicart image when OUT ends in .rom; on request also a
// listing and a symbol file. On any error nothing is written.
#include <cstdio>
#include <string>
#include <vector>

#include "asm/asm.h"
#include "fileio/fileio.h"

namespace {

constexpr uint16_t default_origin = 0x5000; // where cartridge ROM starts

constexpr const char *usage_text =
    "usage: vireo-asm SRC -o OUT.bin|OUT.rom [--map OUT.cfg] [-l LISTING] [-s SYMBOLS]\n";

int usage() {
    fputs(usage_text, stderr);
    return 2;
}

bool ends_with(const std::string &s, const std::string &tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

} // namespace

int main(int argc, char **argv) {
    if (argc == 2 && std::string(argv[1]) == "--help") {
        fputs(usage_text, stdout);
        return 0;
    }
    std::string src_path, out_path, map_path, list_path, sym_path;
    for (int i = 1; i < argc; i++) {
        const std::string arg = argv[i];
        const bool has_value = i + 1 < argc;
        if (arg == "-o" && has_value)
            out_path = argv[++i];
        else if (arg == "--map" && has_value)
            map_path = argv[++i];
        else if (arg == "-l" && has_value)
            list_path = argv[++i];
        else if (arg == "-s" && has_value)
            sym_path = argv[++i];
        else if (src_path.empty() && !arg.empty() && arg[0] != '-')
            src_path = arg;
        else
            return usage();
    }
    if (src_path.empty() || out_path.empty()) return usage();

    const asm_result_t res = asm_assemble_file(src_path, default_origin);
    if (!res.ok()) {
        for (const std::string &e : res.errors) fprintf(stderr, "%s\n", e.c_str());
        return 1;
    }

    std::vector<std::pair<std::string, std::string>> files;
    if (ends_with(out_path, ".rom")) {
        files.emplace_back(out_path, asm_rom(res));
    } else {
        files.emplace_back(out_path, asm_bin(res));
        if (map_path.empty()) {
            const size_t dot = out_path.rfind('.');
            const size_t slash = out_path.rfind('/');
            const bool has_ext =
                dot != std::string::npos && (slash == std::string::npos || dot > slash);
            map_path = (has_ext ? out_path.substr(0, dot) : out_path) + ".cfg";
        }
        files.emplace_back(map_path, asm_cfg(res));
    }
    if (!list_path.empty()) files.emplace_back(list_path, asm_listing(res));
    if (!sym_path.empty()) files.emplace_back(sym_path, asm_symbols(res));
    for (const auto &[path, data] : files)
        if (fileio_save(path.c_str(), data.data(), data.size()) != 0) {
            fprintf(stderr, "vireo-asm: cannot write %s\n", path.c_str());
            return 1;
        }
    return 0;
}
