// The debugger's entries in the dispatch table. Breakpoints take only their
// own addresses' entries and traces every entry, so that the run loop has
// nothing to test for either: a stopping handler returns CP1600_STOP_CYCLES
// to end the pass, and the loop takes the cycles back.
#include <algorithm>
#include <iterator>

#include "cp1600/cp1600.h"

namespace {

bool is_breakpoint(const cp1600_t *cpu, uint16_t pc) {
    return cpu->bp_map && (cpu->bp_map[pc >> 5] >> (pc & 31) & 1);
}

int32_t stop_here(cp1600_t *cpu, int reason) {
    cpu->brk = reason;
    cpu->brk_d = cpu->D;
    return CP1600_STOP_CYCLES;
}

} // namespace

int32_t fn_break(instr_t *, cp1600_t *cpu) {
    const uint16_t pc = cpu->r[7];
    if (!is_breakpoint(cpu, pc)) {
        cpu->execute[pc] = fn_decode;
        return fn_decode(cpu->instr[pc], cpu);
    }
    if (cpu->resume_pc != pc) return stop_here(cpu, CP1600_BRK_BREAK);
    cpu->resume_pc = CP1600_NO_PC;
    int len = 0;
    return cp1600_decode(cpu, pc, &len)(cpu->instr[pc], cpu);
}

int32_t fn_debug(instr_t *, cp1600_t *cpu) {
    const uint16_t pc = cpu->r[7];
    if (cpu->brk_next) {
        const int reason = cpu->brk_next;
        cpu->brk_next = CP1600_BRK_NONE;
        return stop_here(cpu, reason);
    }
    if (is_breakpoint(cpu, pc) && cpu->resume_pc != pc) return stop_here(cpu, CP1600_BRK_BREAK);
    cpu->resume_pc = CP1600_NO_PC;
    // The fetch is no access of the instruction's own: debug_pc names the
    // instruction only while it executes.
    int len = 0;
    const cp1600_ins_t handler = cp1600_decode(cpu, pc, &len);
    cpu->debug_pc = pc;
    const int32_t n = handler(cpu->instr[pc], cpu);
    cpu->debug_pc = CP1600_NO_PC;
    if (cpu->hook) cpu->hook(cpu->hook_user, pc, cpu->halted ? 0 : n);
    if (cpu->steps_left && --cpu->steps_left == 0 && !cpu->brk_next)
        cpu->brk_next = CP1600_BRK_STEP;
    return n;
}

void cp1600_set_breakpoints(cp1600_t *cpu, const uint32_t *map) {
    // Entries of the old breakpoints go back to the decoder; the new ones
    // are taken the next time their instruction comes up.
    if (cpu->bp_map && !cpu->traced)
        for (uint32_t a = 0; a < 0x10000; a++)
            if (cpu->execute[a] == fn_break) cpu->execute[a] = fn_decode;
    cpu->bp_map = map;
    if (map && !cpu->traced)
        for (uint32_t a = 0; a < 0x10000; a++)
            if (map[a >> 5] >> (a & 31) & 1) cpu->execute[a] = fn_decode;
}

void cp1600_resume(cp1600_t *cpu) {
    cpu->brk = CP1600_BRK_NONE;
    cpu->resume_pc = cpu->r[7];
}

void cp1600_set_traced(cp1600_t *cpu, int on) {
    cpu->traced = on ? 1 : 0;
    std::fill(std::begin(cpu->execute), std::end(cpu->execute), on ? fn_debug : fn_decode);
}

void cp1600_break_after(cp1600_t *cpu, int reason) {
    cpu->brk_next = reason;
    if (!cpu->traced) {
        // Only until the stop: the owner sets the table back.
        std::fill(std::begin(cpu->execute), std::end(cpu->execute), fn_debug);
        cpu->traced = 1;
    }
}
