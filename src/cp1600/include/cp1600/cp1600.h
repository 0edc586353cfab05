// The CP-1610 processor: registers, run loop, interrupt and bus-request
// lines, and the per-address decode cache that turns every instruction into
// one indirect call with pre-decoded operands.
#pragma once

#include <cstdint>

#include "periph/periph.h"

struct cp1600_t;
struct instr_t;
struct cp1600_instr_block_t;

// An instruction handler: executes the decoded instruction and returns the
// cycles it took.
typedef int32_t (*cp1600_ins_t)(instr_t *instr, cp1600_t *cpu);

// A decoded instruction. While an address is undecoded the fetch leaves the
// raw words here (f0 = opcode, f2 = second word, f4 = third word); the
// format decoder then replaces them with the operands its handler reads.
struct instr_t {
    uint32_t address;
    uint16_t f0, f1;
    uint16_t f2, f3;
    uint32_t f4;
};
static_assert(sizeof(instr_t) == 16, "four 32-bit words, on 32- and 64-bit hosts alike");

enum {
    CP1600_INTRM = 1, // bit of pending / intr_ok: interrupt request
    CP1600_BUSRQ = 2, // bit of pending / intr_ok: bus request
};

// The request lines the STIC drives, with the times at which they change.
// All times are processor cycles.
struct req_bus_t {
    uint64_t intrq_until; // a pending INTRM is taken only up to this time
    uint64_t busrq_until; // a granted BUSRQ stalls the processor until this time
    uint64_t next_intrq;  // next INTRM change: a run never continues past it
    uint64_t next_busrq;  // next BUSRQ change: a run never continues past it
    uint64_t intak;       // set by the processor: its time after taking an interrupt
    uint64_t busak;       // set by the processor: grant time, or all ones if expired
    uint32_t pending;     // CP1600_INTRM | CP1600_BUSRQ; cleared when acted on
};

// A program that stops the processor (HLT, or a word that is no
// instruction): what the processor reports.
struct cp1600_stop_t {
    const char *message; // the report's first line, without its line feed
    const char *report;  // the whole text, as the program prints it
    bool on_stderr;      // printed on standard error, not standard output
};
// Told of a stop; the processor is halted by then: time passes, but nothing
// runs and no request is taken until a reset.
typedef void (*cp1600_stop_handler_t)(cp1600_t *cpu, void *user, const cp1600_stop_t &stop);
// Told of a diagnostic line (an odd instruction form that still executes),
// its line feed included, as the program prints it on standard error.
typedef void (*cp1600_warn_t)(void *user, const char *text);

// Why a run ended before its length: the debugger's stops.
enum {
    CP1600_BRK_NONE = 0,
    CP1600_BRK_BREAK = 1, // before an instruction at a breakpoint
    CP1600_BRK_WATCH = 2, // after an instruction that made a watched access
    CP1600_BRK_STEP = 3,  // after the instructions asked for
};
// No address: for resume_pc and debug_pc.
inline constexpr uint32_t CP1600_NO_PC = 0x10000;
// Told when a run ends early for a debugger stop (the owner then stops the
// bus at that moment too).
typedef void (*cp1600_brk_handler_t)(cp1600_t *cpu, void *user);
// Told after every instruction while the processor is traced.
typedef void (*cp1600_hook_t)(void *user, uint16_t pc, int32_t cycles);

struct cp1600_t {
    periph_t periph; // tick = cp1600_run, reset = cp1600_reset
    periph_t snoop;  // write = poke = cp1600_write on the watched code areas
    uint16_t r[8];   // R6 stack pointer, R7 program counter
    uint16_t ext;    // external branch condition for BEXT; nothing drives it
    uint16_t int_vec;
    int S, C, O, Z;
    int I;       // interrupt enable
    int D;       // SDBD sets 2, halved after every instruction
    int intr_ok; // requests allowed after the last instruction (CP1600_*)
    req_bus_t req_bus;
    uint32_t cacheable[128]; // one bit per 16-word block
    uint32_t decoded[128];   // one bit per 16-word block that may hold an installed handler
    cp1600_ins_t execute[65536];
    instr_t *instr[65536];
    uint64_t tot_cycle;
    uint64_t tot_instr;
    int halted; // stopped by the program (see cp1600_stop_t) until a reset
    // Where this processor's texts go; none (the default) keeps them quiet.
    cp1600_stop_handler_t stop_handler;
    void *stop_user;
    cp1600_warn_t warn;
    void *warn_user;
    // The decoded-instruction records this processor handed out, sixteen to
    // a block; cp1600_free returns them.
    cp1600_instr_block_t *instr_blocks;
    int instr_left;
    // The debugger's view. With no breakpoint, trace or step asked for,
    // nothing here is looked at while instructions run: breakpoints live in
    // execute[] at their addresses, and a trace or a step puts fn_debug in
    // every entry.
    const uint32_t *bp_map; // one bit per address, or null (owned by the caller)
    int traced;             // every instruction goes through fn_debug
    int brk;             // CP1600_BRK_*: why the processor stopped (it runs no more until resumed)
    int brk_next;        // fn_debug stops before the next instruction with this reason
    uint32_t resume_pc;  // runs once despite its breakpoint (CP1600_NO_PC: none)
    uint64_t steps_left; // fn_debug stops after this many more (0: no limit)
    int brk_d;           // D as it was when the stop came
    // The instruction a traced run is executing, for a device that watches
    // the processor's accesses; CP1600_NO_PC during fetches and interrupt
    // entry.
    uint32_t debug_pc;
    cp1600_brk_handler_t brk_handler;
    void *brk_user;
    cp1600_hook_t hook;
    void *hook_user;
    uint64_t run_start; // the processor's time when the run under way began
};

// Fills a fresh record (one that holds no records yet).
int cp1600_init(cp1600_t *cpu, uint16_t reset_vec, uint16_t int_vec);
// Returns the decoded-instruction records; the processor decodes afresh if
// it runs again.
void cp1600_free(cp1600_t *cpu);

void cp1600_set_stop_handler(cp1600_t *cpu, cp1600_stop_handler_t handler, void *user);
void cp1600_set_warn(cp1600_t *cpu, cp1600_warn_t warn, void *user);
// Halts the processor and tells the stop handler. Called by HLT and the decoder.
void cp1600_stop(cp1600_t *cpu, const cp1600_stop_t &stop);
// Hands a diagnostic line to the warning hook.
[[gnu::format(printf, 2, 3)]] void cp1600_warn(cp1600_t *cpu, const char *fmt, ...);
// What a handler returns once it has stopped the processor: more cycles than
// any run is long, so the run loop needs no test of its own per instruction;
// it lets the rest of the run pass.
inline constexpr int32_t CP1600_STOP_CYCLES = 1 << 30;
void cp1600_reset(periph_t *p);
int32_t cp1600_run(periph_t *p, uint32_t len);
// Marks the 16-word blocks wholly inside lo..hi cacheable; with snoop, the
// processor watches them for writes, which can fail as any registration.
result_t cp1600_cacheable(cp1600_t *cpu, uint32_t lo, uint32_t hi, int snoop);
void cp1600_invalidate(cp1600_t *cpu, uint32_t lo, uint32_t hi);
// Puts a decoded instruction's handler at addr, marking its block for
// cp1600_invalidate, which resets only marked blocks.
inline void cp1600_install(cp1600_t *cpu, uint16_t addr, cp1600_ins_t handler) {
    cpu->execute[addr] = handler;
    cpu->decoded[addr >> 9] |= 1u << (addr >> 4 & 31);
}
void cp1600_write(periph_t *snoop, periph_t *bus, uint32_t addr, uint32_t data);
// Enters the processor's state in the registry; machine assembly installs it
// as the registration hook.
void cp1600_ser_init(periph_t *p);

inline void cp1600_reset(cp1600_t *cpu) {
    cp1600_reset(&cpu->periph);
}
inline int32_t cp1600_run(cp1600_t *cpu, uint32_t len) {
    return cp1600_run(&cpu->periph, len);
}

// The handler every undecoded address starts with: decodes the instruction
// at R7, executes it and, in cacheable memory, installs the specialised
// handler in execute[R7]. instr is the address's record, or null.
int32_t fn_decode(instr_t *instr, cp1600_t *cpu);

// Debugging. Breakpoints: `map` holds one bit per address (bit a & 31 of
// word a >> 5) and stays the caller's; null clears them. A run stops before
// an instruction at a set address executes, except at resume_pc once.
void cp1600_set_breakpoints(cp1600_t *cpu, const uint32_t *map);
// The cycles run so far, at the start of the instruction executing: for a
// hook, inside a run.
inline uint64_t cp1600_cycles_in_run(const cp1600_t *cpu) {
    return cpu->tot_cycle + (cpu->periph.now - cpu->run_start);
}
// Lets a stopped processor go on: the instruction at R7 runs even where a
// breakpoint is set.
void cp1600_resume(cp1600_t *cpu);
// Sends every instruction through fn_debug (for the hook and for steps), or
// back to the decode cache.
void cp1600_set_traced(cp1600_t *cpu, int on);
// Stops the run after the instruction now executing, with `reason`; the
// run then ends there, before any request is taken.
void cp1600_break_after(cp1600_t *cpu, int reason);
// The handlers of the debugger's entries in execute[].
int32_t fn_break(instr_t *instr, cp1600_t *cpu);
int32_t fn_debug(instr_t *instr, cp1600_t *cpu);

// Decodes the instruction at pc into its record (allocated on first use)
// without executing it; returns the handler. Used by fn_decode and by tools
// that inspect code. *len receives the instruction's length in words.
cp1600_ins_t cp1600_decode(cp1600_t *cpu, uint16_t pc, int *len);
