// Breakpoints are the processor's own (entries of its dispatch table), so
// the engine keeps only their map. Watchpoints are a device on the bus over
// the watched addresses: it sees the processor's accesses there, with the
// value the other devices answered a read with, since it sits in the last
// slot. Naming the instruction needs the processor's traced run, which is on
// while any watchpoint, hook or step is.
#include "debugger/debugger.h"

#include <cstring>

namespace {

dbg_t *dbg_of(periph_t *p) {
    return static_cast<dbg_t *>(p->parent);
}

bool by_processor(const dbg_t *d, periph_t *bus) {
    return bus->requester == &d->cpu->periph && d->cpu->debug_pc != CP1600_NO_PC;
}

dbg_watch_t *watch_at(dbg_t *d, uint32_t addr, int kind) {
    for (dbg_watch_t &w : d->watches)
        if (w.addr == addr && (w.kinds & kind)) return &w;
    return nullptr;
}

void note_hit(dbg_t *d, uint32_t addr, int kind, uint16_t value, uint16_t old) {
    if (d->hit) return;
    d->hit = true;
    d->hit_stop.address = static_cast<uint16_t>(addr);
    d->hit_stop.kind = kind;
    d->hit_stop.value = value;
    d->hit_stop.old = old;
    d->hit_stop.instr_pc = static_cast<uint16_t>(d->cpu->debug_pc);
    cp1600_break_after(d->cpu, CP1600_BRK_WATCH);
}

uint32_t watch_read(periph_t *p, periph_t *bus, uint32_t addr, uint32_t value) {
    dbg_t *d = dbg_of(p);
    if (by_processor(d, bus) && watch_at(d, addr, DBG_WATCH_READ))
        note_hit(d, addr, DBG_WATCH_READ, static_cast<uint16_t>(value), 0);
    return ~0u;
}

uint32_t watch_peek(periph_t *, periph_t *, uint32_t, uint32_t) {
    return ~0u;
}

void watch_write(periph_t *p, periph_t *bus, uint32_t addr, uint32_t data) {
    dbg_t *d = dbg_of(p);
    dbg_watch_t *w = watch_at(d, addr, DBG_WATCH_WRITE);
    if (!w || !by_processor(d, bus)) return;
    note_hit(d, addr, DBG_WATCH_WRITE, static_cast<uint16_t>(data), w->shadow);
    w->shadow = static_cast<uint16_t>(data);
}

uint16_t peek(const dbg_t *d, uint16_t addr) {
    return static_cast<uint16_t>(periph_peek(d->bus, nullptr, addr, 0xFFFF));
}

// The watcher goes back on the bus before every run, so that it is the
// last device of its blocks even after a game load added others, and the
// words it compares writes with are fresh.
// False when a block is already full of devices: that word cannot be
// watched.
bool place_watcher(dbg_t *d) {
    periph_unregister(d->bus, &d->watcher);
    bool all = true;
    for (dbg_watch_t &w : d->watches) {
        w.shadow = peek(d, w.addr);
        all &= static_cast<bool>(periph_register(d->bus, &d->watcher, w.addr, w.addr, "Debugger"));
    }
    return all;
}

void update_trace(dbg_t *d) {
    const int want = d->hook || d->stepping || !d->watches.empty();
    if (want != d->cpu->traced) cp1600_set_traced(d->cpu, want);
}

void on_break(cp1600_t *, void *user) {
    const dbg_t *d = static_cast<const dbg_t *>(user);
    if (d->host.stopped) d->host.stopped(d->host.user);
}

// Every run starts from a processor that goes on, past a breakpoint at R7.
void start(dbg_t *d) {
    cp1600_resume(d->cpu);
    d->hit = false;
    d->cpu->brk_next = CP1600_BRK_NONE;
    update_trace(d);
    if (!d->watches.empty()) place_watcher(d);
}

// The stop holds only inside a run: afterwards the machine may be run by
// its owner again, which then stops at a breakpoint anew.
void finish(dbg_t *d, int reason, dbg_stop_t *stop) {
    *stop = {};
    if (reason == DBG_STOP_WATCH) *stop = d->hit_stop;
    stop->reason = reason;
    stop->pc = d->cpu->r[7];
    // The next run, the owner's too, starts with the instruction stopped at.
    d->cpu->resume_pc = d->cpu->r[7];
    d->cpu->brk = CP1600_BRK_NONE;
    d->cpu->brk_next = CP1600_BRK_NONE;
    d->cpu->steps_left = 0;
    d->stepping = false;
    update_trace(d);
}

} // namespace

void dbg_attach(dbg_t *d, cp1600_t *cpu, periph_bus_t *bus, const dbg_host_t &host) {
    d->watcher = {};
    d->watcher.read = watch_read;
    d->watcher.peek = watch_peek;
    d->watcher.write = watch_write;
    d->watcher.addr_mask = 0xFFFF;
    d->watcher.parent = d;
    d->cpu = cpu;
    d->bus = bus;
    d->host = host;
    std::memset(d->bp_map, 0, sizeof d->bp_map);
    d->bp_count = 0;
    d->watches.clear();
    d->hit = false;
    d->hit_stop = {};
    d->stepping = false;
    d->hook = nullptr;
    d->hook_user = nullptr;
    cpu->brk_handler = on_break;
    cpu->brk_user = d;
}

void dbg_detach(dbg_t *d) {
    periph_unregister(d->bus, &d->watcher);
    cp1600_set_breakpoints(d->cpu, nullptr);
    d->cpu->hook = nullptr;
    d->cpu->brk_handler = nullptr;
    d->cpu->brk_user = nullptr;
    d->watches.clear();
    d->hook = nullptr;
    d->stepping = false;
    update_trace(d);
}

void dbg_set_breakpoints(dbg_t *d, const uint16_t *addresses, size_t count) {
    std::memset(d->bp_map, 0, sizeof d->bp_map);
    for (size_t i = 0; i < count; i++) d->bp_map[addresses[i] >> 5] |= 1u << (addresses[i] & 31);
    d->bp_count = count;
    cp1600_set_breakpoints(d->cpu, count ? d->bp_map : nullptr);
}

bool dbg_set_watchpoints(dbg_t *d, const uint16_t *addresses, const int *kinds, size_t count) {
    periph_unregister(d->bus, &d->watcher);
    d->watches.clear();
    for (size_t i = 0; i < count; i++)
        if (kinds[i] & (DBG_WATCH_READ | DBG_WATCH_WRITE))
            d->watches.push_back({addresses[i], kinds[i], 0});
    const bool placed = d->watches.empty() || place_watcher(d);
    update_trace(d);
    return placed;
}

void dbg_set_hook(dbg_t *d, cp1600_hook_t hook, void *user) {
    d->hook = hook;
    d->hook_user = user;
    d->cpu->hook = hook;
    d->cpu->hook_user = user;
    update_trace(d);
}

int dbg_step(dbg_t *d, dbg_stop_t *stop) {
    cp1600_t *cpu = d->cpu;
    dbg_stop_t ignored;
    if (!stop) stop = &ignored;
    if (cpu->halted) {
        finish(d, DBG_STOP_HALT, stop);
        return 0;
    }
    d->stepping = true;
    start(d);
    cpu->steps_left = 1;
    const uint64_t before = cpu->tot_cycle;
    while (!cpu->brk && !cpu->halted) d->host.run(d->host.user);
    const int reason = cpu->halted                    ? DBG_STOP_HALT
                       : cpu->brk == CP1600_BRK_WATCH ? DBG_STOP_WATCH
                                                      : DBG_STOP_NONE;
    finish(d, reason, stop);
    return cpu->halted ? 0 : static_cast<int>(cpu->tot_cycle - before);
}

int dbg_take_stop(dbg_t *d, dbg_stop_t *stop) {
    const int brk = d->cpu->brk;
    if (brk != CP1600_BRK_BREAK && brk != CP1600_BRK_WATCH) return DBG_STOP_NONE;
    const int reason = brk == CP1600_BRK_BREAK ? DBG_STOP_BREAK : DBG_STOP_WATCH;
    finish(d, reason, stop);
    // The owner runs on by itself: the next instruction runs even at its
    // breakpoint, and watched words are compared afresh.
    start(d);
    return reason;
}

int dbg_run(dbg_t *d, uint64_t frames, dbg_stop_t *stop) {
    cp1600_t *cpu = d->cpu;
    start(d);
    uint64_t done = 0;
    int reason = DBG_STOP_FRAMES;
    while (done < frames) {
        if (cpu->halted) {
            reason = DBG_STOP_HALT;
            break;
        }
        if (d->host.run(d->host.user)) done++;
        if (cpu->brk == CP1600_BRK_BREAK) {
            reason = DBG_STOP_BREAK;
            break;
        }
        if (cpu->brk == CP1600_BRK_WATCH) {
            reason = DBG_STOP_WATCH;
            break;
        }
    }
    if (reason == DBG_STOP_FRAMES && cpu->halted) reason = DBG_STOP_HALT;
    finish(d, reason, stop);
    return reason;
}
