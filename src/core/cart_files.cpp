#include "core/cart_files.h"

#include <strings.h>

#include "fileio/fileio.h"
#include "mem/mem.h"

const char *const cfg_icart_extensions[] = {".rom", nullptr};
const char *const cfg_bincfg_extensions[] = {".bin", ".int", ".itv", nullptr};

namespace {

// In the order a name's files are looked for.
const struct {
    cfg_game_t kind;
    const char *const *extensions;
} kinds[] = {
    {CFG_GAME_ICART, cfg_icart_extensions},
    {CFG_GAME_BINCFG, cfg_bincfg_extensions},
};

cfg_game_t kind_of_extension(const char *ext) {
    for (const auto &k : kinds)
        for (const char *const *e = k.extensions; *e; e++)
            if (!strcasecmp(ext, *e)) return k.kind;
    return CFG_GAME_NONE;
}

} // namespace

bool cfg_find_game(const char *name, cfg_game_file_t *file) {
    std::string n = name;
    const size_t dot = fileio_extension_dot(n);
    bool try_self = true;
    if (dot != std::string::npos && dot + 1 < n.size()) {
        if (const cfg_game_t kind = kind_of_extension(n.c_str() + dot)) {
            // A raw image that does not open says why when it is read; a
            // file of another kind has to be there to be taken.
            if (kind != CFG_GAME_BINCFG && !file_exists(name)) return false;
            *file = {kind, n, true};
            return true;
        }
        try_self = false; // game.old: look for game.old.bin and so on
    } else if (dot != std::string::npos) {
        n.pop_back(); // a trailing "." is no extension
    }
    if (try_self && file_exists(n.c_str())) {
        *file = {CFG_GAME_BINCFG, n, false};
        return true;
    }
    for (const auto &k : kinds)
        for (const char *const *e = k.extensions; *e; e++)
            if (file_exists((n + *e).c_str())) {
                *file = {k.kind, n + *e, false};
                return true;
            }
    return false;
}
