// The debugger's engine on one console: breakpoints, watchpoints on memory
// accesses, single steps, a per-instruction hook, and runs that end at the
// first of these stops or after a number of frames. Whoever owns the
// machine lends it a way to run; the engine asks for nothing else.
#pragma once

#include <cstdint>
#include <vector>

#include "cp1600/cp1600.h"
#include "periph/periph.h"

// Why a run ended (the numbers of vireo_stop.reason).
enum {
    DBG_STOP_NONE = 0,
    DBG_STOP_BREAK = 1,
    DBG_STOP_WATCH = 2,
    DBG_STOP_HALT = 3, // the program stopped the processor
    DBG_STOP_FRAMES = 4,
};
enum { DBG_WATCH_READ = 1, DBG_WATCH_WRITE = 2 };

struct dbg_stop_t {
    int reason;
    uint16_t pc;       // where the processor is now
    uint16_t address;  // watchpoint: the address accessed
    int kind;          // watchpoint: DBG_WATCH_READ or DBG_WATCH_WRITE
    uint16_t value;    // the value read, or the new value written
    uint16_t old;      // write: the value before
    uint16_t instr_pc; // watchpoint: the instruction that made the access
};

// The machine's owner runs it on request: on until the bus gives up its
// slice (a frame's end, a debugger stop) or the slice ends. The return value
// tells whether a frame ended.
struct dbg_host_t {
    bool (*run)(void *user);
    void *user;
    // Told when the processor stops for the debugger, inside the bus's run
    // (to have the bus give up its slice there); may be null.
    void (*stopped)(void *user);
};

struct dbg_watch_t {
    uint16_t addr;
    int kinds;       // DBG_WATCH_* bits
    uint16_t shadow; // the word as it was before the run's writes
};

struct dbg_t {
    periph_t watcher; // on the bus over the watched addresses, after every other device
    cp1600_t *cpu;
    periph_bus_t *bus;
    dbg_host_t host;
    uint32_t bp_map[2048]; // one bit per address
    size_t bp_count;
    std::vector<dbg_watch_t> watches;
    bool hit; // a watched access was made; the fields below tell which
    dbg_stop_t hit_stop;
    bool stepping;
    cp1600_hook_t hook;
    void *hook_user;
};

// Takes the processor's debugging fields (its breakpoints, trace and stop
// handler) for this engine; dbg_detach gives them back and leaves the bus.
void dbg_attach(dbg_t *d, cp1600_t *cpu, periph_bus_t *bus, const dbg_host_t &host);
void dbg_detach(dbg_t *d);

// Replaces the breakpoints: a run stops before an instruction at one of
// them executes. None costs nothing.
void dbg_set_breakpoints(dbg_t *d, const uint16_t *addresses, size_t count);
// Replaces the watchpoints (kinds: DBG_WATCH_* bits): a run stops after the
// instruction that read or wrote one. Instruction fetches are no accesses.
// False when one lies where the bus has no room for another device (eight
// are there already): that one is not watched.
bool dbg_set_watchpoints(dbg_t *d, const uint16_t *addresses, const int *kinds, size_t count);
// Called after every instruction while set; null: none.
void dbg_set_hook(dbg_t *d, cp1600_hook_t hook, void *user);

// Runs one instruction, the other devices keeping pace; returns its cycles,
// 0 when the processor is halted. *stop (may be null) tells of a watched
// access the instruction made (DBG_STOP_WATCH), of a halt, or of nothing.
int dbg_step(dbg_t *d, dbg_stop_t *stop);
// A stop that came while the owner ran the machine itself (a breakpoint or
// watchpoint): its reason with *stop filled, the processor free to go on;
// 0 when there was none.
int dbg_take_stop(dbg_t *d, dbg_stop_t *stop);
// Runs until a breakpoint, a watchpoint, a processor stop or the end of
// `frames` frames; fills *stop and returns its reason. An instruction at a
// breakpoint where the run starts runs.
int dbg_run(dbg_t *d, uint64_t frames, dbg_stop_t *stop);
