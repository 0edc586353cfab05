// The C interface's section for debuggers, on the debugger's engine: the
// console runs for it a slice at a time, and a stop makes the bus give up
// its slice at once.
#include <new>

#include "vireo_internal.h"
#include "debugger/debugger.h"

// Embeds the engine, so engine and hook fields share one lifetime; call_hook gets this record's
// address as its user pointer.
struct vireo_debug_t {
    dbg_t dbg;
    vireo_instruction_hook hook = nullptr;
    void *hook_user = nullptr;
};

namespace {

bool run_slice(void *user) {
    return vireo_run_slice(static_cast<vireo *>(user));
}

void stopped(void *user) {
    periph_request_stop(&static_cast<vireo *>(user)->cfg.cp1600.periph);
}

// Creates and attaches the record on first use; later calls return the same engine. The casts in
// run_slice and stopped rely on m being passed here.
dbg_t *engine(vireo *m) {
    if (!m->debug) {
        m->debug = new vireo_debug_t;
        dbg_attach(&m->debug->dbg, &m->cfg.cp1600, m->cfg.bus, {run_slice, m, stopped});
    }
    return &m->debug->dbg;
}

void call_hook(void *user, uint16_t pc, int32_t cycles) {
    const vireo_debug_t *d = static_cast<const vireo_debug_t *>(user);
    d->hook(d->hook_user, pc, cycles);
}

} // namespace

void vireo_debug_free(vireo *m) {
    if (!m->debug) return;
    // Detach comes first because the engine lives inside the record being deleted.
    dbg_detach(&m->debug->dbg);
    delete m->debug;
    m->debug = nullptr;
}

void vireo_debug_resume(vireo *m) {
    // cp1600_resume also lets the instruction at r[7] pass its breakpoint once, so calling it
    // without a stop would skip a breakpoint not yet reported.
    if (m->cfg.cp1600.brk) cp1600_resume(&m->cfg.cp1600);
}

extern "C" {

void vireo_get_cpu(const vireo *m, vireo_cpu *cpu) {
    const cp1600_t &c = m->cfg.cp1600;
    for (int r = 0; r < 8; r++) cpu->r[r] = c.r[r];
    cpu->s = c.S ? 1 : 0;
    cpu->z = c.Z ? 1 : 0;
    cpu->o = c.O ? 1 : 0;
    cpu->c = c.C ? 1 : 0;
    cpu->i = c.I ? 1 : 0;
    cpu->d = c.D ? 1 : 0;
    // cp1600_run adds to tot_cycle only as it returns, so a read during a run lacks that run's
    // cycles.
    cpu->cycle = c.tot_cycle;
    cpu->frame = m->frames;
}

void vireo_set_cpu_reg(vireo *m, int reg, uint16_t value) {
    cp1600_t &c = m->cfg.cp1600;
    // Flags are single bits: 0x80 is stored as 1.
    const int bit = value ? 1 : 0;
    switch (reg) {
    case 'S':
        c.S = bit;
        break;
    case 'Z':
        c.Z = bit;
        break;
    case 'O':
        c.O = bit;
        break;
    case 'C':
        c.C = bit;
        break;
    case 'I':
        c.I = bit;
        break;
    case 'D':
        // The run loop halves D after each instruction, so 1 lasts for one instruction.
        c.D = bit;
        break;
    default:
        // Writing register 7 moves execution; unknown numbers are ignored.
        if (reg >= 0 && reg < 8) c.r[reg] = value;
    }
}

int vireo_step(vireo *m) {
    return dbg_step(engine(m), nullptr);
}

void vireo_set_breakpoints(vireo *m, const uint16_t *addresses, size_t count) {
    dbg_set_breakpoints(engine(m), addresses, addresses ? count : 0);
}

void vireo_set_watchpoints(vireo *m, const uint16_t *addresses, const int *kinds, size_t count) {
    // If either array is null, the count becomes 0.
    dbg_set_watchpoints(engine(m), addresses, kinds, addresses && kinds ? count : 0);
}

int vireo_run_until_break(vireo *m, uint64_t frames, vireo_stop *stop) {
    dbg_stop_t s;
    const int reason = dbg_run(engine(m), frames, &s);
    if (stop) {
        stop->reason = s.reason;
        stop->pc = s.pc;
        stop->address = s.address;
        stop->kind = s.kind;
        stop->value = s.value;
        stop->old = s.old;
        stop->instr_pc = s.instr_pc;
    }
    return reason;
}

void vireo_set_instruction_hook(vireo *m, vireo_instruction_hook hook, void *user) {
    // This must come first, since it creates m->debug.
    dbg_t *d = engine(m);
    m->debug->hook = hook;
    m->debug->hook_user = user;
    // A null hook installs no call_hook, which calls d->hook unchecked.
    dbg_set_hook(d, hook ? call_hook : nullptr, m->debug);
}

} // extern "C"
