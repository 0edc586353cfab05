// Any bytes as a .cfg description: the parse must finish, build a record
// whose lists are sound, and release everything it allocated.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "bincfg/bincfg.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FILE *f = fmemopen(const_cast<uint8_t *>(data), size, "r");
    if (!f && size) return 0;
    bc_cfgfile_t *cfg = bc_parse_cfg(size ? f : nullptr, "game.bin", "game.cfg");
    if (f) fclose(f);
    if (!cfg) return 0;
    // Walk every list so that a dangling link or a bad text shows up.
    size_t sum = 0;
    for (const bc_memspan_t *s = cfg->span; s; s = s->next) sum += s->e_addr - s->s_addr;
    for (const bc_macro_t *m = cfg->macro; m; m = m->next)
        if (m->cmd == BC_MAC_WATCH)
            for (int i = 0; i < 2 * m->arg.watch.count; i++) sum += m->arg.watch.ranges[i];
    for (const bc_var_t *v = cfg->vars; v; v = v->next) sum += strlen(v->name) + strlen(v->str);
    for (const bc_diag_t *d = cfg->diag; d; d = d->next) sum += strlen(d->sect) + strlen(d->msg);
    bc_free_cfg(cfg);
    return sum == 1 ? 1 : 0;
}
