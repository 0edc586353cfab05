// Processor record, run loop, request handling and cache control.
#include "cp1600/cp1600.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

namespace {

constexpr uint32_t pass_budget_idle = 5000; // cycles per pass with no request pending
constexpr uint32_t pass_budget_req = 6;     // one instruction, or two 4-cycle ones
constexpr uint32_t interrupt_cycles = 12;

cp1600_t *cpu_of(periph_t *p) {
    return static_cast<cp1600_t *>(p->parent);
}

// A debugger stop ends the run. A stopping handler ran nothing: its cycles,
// its count and its halving of D are taken back, and no request comes in
// before the instruction it stopped at. A stop asked for after the last
// instruction of the pass comes here before the next pass can take a
// request.
void debug_stop(cp1600_t *cpu, uint64_t *now, uint64_t count) {
    if (cpu->brk) {
        *now -= CP1600_STOP_CYCLES;
        cpu->tot_instr += count - 1;
        cpu->D = cpu->brk_d;
        cpu->intr_ok = 0;
    } else {
        cpu->tot_instr += count;
        cpu->brk = cpu->brk_next;
        cpu->brk_next = CP1600_BRK_NONE;
    }
    if (cpu->brk_handler) cpu->brk_handler(cpu, cpu->brk_user);
}

} // namespace

void cp1600_set_stop_handler(cp1600_t *cpu, cp1600_stop_handler_t handler, void *user) {
    cpu->stop_handler = handler;
    cpu->stop_user = user;
}

void cp1600_set_warn(cp1600_t *cpu, cp1600_warn_t warn, void *user) {
    cpu->warn = warn;
    cpu->warn_user = user;
}

void cp1600_stop(cp1600_t *cpu, const cp1600_stop_t &stop) {
    cpu->halted = 1;
    if (cpu->stop_handler) cpu->stop_handler(cpu, cpu->stop_user, stop);
}

void cp1600_warn(cp1600_t *cpu, const char *fmt, ...) {
    if (!cpu->warn) return;
    char text[96];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(text, sizeof text, fmt, ap);
    va_end(ap);
    cpu->warn(cpu->warn_user, text);
}

int cp1600_init(cp1600_t *cpu, uint16_t reset_vec, uint16_t int_vec) {
    std::memset(cpu, 0, sizeof(*cpu));
    cpu->r[7] = reset_vec;
    cpu->int_vec = int_vec;
    std::fill(std::begin(cpu->execute), std::end(cpu->execute), fn_decode);

    cpu->periph.tick = cp1600_run;
    cpu->periph.reset = cp1600_reset;
    cpu->periph.min_tick = 1;
    cpu->periph.max_tick = 1000000;
    cpu->periph.parent = cpu;

    cpu->snoop.write = cp1600_write;
    cpu->snoop.poke = cp1600_write;
    cpu->snoop.addr_base = 0;
    cpu->snoop.addr_mask = 0xFFFF;
    cpu->snoop.min_tick = 0;
    cpu->snoop.max_tick = ~0u;
    cpu->snoop.parent = cpu;
    cpu->resume_pc = CP1600_NO_PC;
    cpu->debug_pc = CP1600_NO_PC;
    return 0;
}

// A reset restarts execution at the reset vector, also of a halted
// processor, but keeps C, I, the pending requests and the decode cache: the
// memory behind the cache is unchanged.
void cp1600_reset(periph_t *p) {
    cp1600_t *cpu = cpu_of(p);
    cpu->halted = 0;
    std::fill(cpu->r, cpu->r + 7, 0);
    cpu->r[7] = 0x1000;
    cpu->S = cpu->O = cpu->Z = 0;
    cpu->D = 0;
}

// Requests are looked at only between passes. A pass ends early when a
// request is pending (6-cycle budget), so a request is honoured within an
// instruction or two of the first boundary that allows it, and a run is cut
// at the STIC's next line change so a newly raised request is seen in time.
int32_t cp1600_run(periph_t *p, uint32_t len) {
    cp1600_t *cpu = cpu_of(p);
    req_bus_t *rq = &cpu->req_bus;
    const uint64_t start = p->now;
    uint64_t until = start + len;
    // A debugger stop holds until its owner lets the processor go on.
    if (until <= start || cpu->brk) return 0;
    cpu->run_start = start;

    uint64_t now = start;
    uint64_t ideal = start;
    while (until > now) {
        if (cpu->halted) {
            now = until;
            p->now = now;
            break;
        }
        const uint32_t m = rq->pending & static_cast<uint32_t>(cpu->intr_ok);
        if (m & CP1600_INTRM) {
            rq->pending &= ~static_cast<uint32_t>(CP1600_INTRM);
            if (rq->intrq_until >= now) {
                periph_write(p->bus, p, cpu->r[6], cpu->r[7]);
                cpu->r[6]++;
                cpu->r[7] = cpu->int_vec;
                now += interrupt_cycles;
                rq->intak = now;
                p->now = now;
                continue;
            }
        } else if (m == CP1600_BUSRQ) {
            rq->pending &= ~static_cast<uint32_t>(CP1600_BUSRQ);
            if (rq->busrq_until >= now) {
                rq->busak = now;
                now = rq->busrq_until;
                p->now = now;
                continue;
            }
            rq->busak = ~uint64_t{0};
        }

        int64_t budget = rq->pending ? pass_budget_req : pass_budget_idle;
        const uint64_t e = std::min(rq->next_intrq, rq->next_busrq);
        if (now < e && e < until) until = e;
        ideal += budget;
        if (ideal > until) {
            ideal = until;
            budget = static_cast<int64_t>(until - now);
        }

        uint64_t count = 0;
        while (budget > 0) {
            cpu->intr_ok = cpu->I | CP1600_BUSRQ;
            const uint16_t pc = cpu->r[7];
            const int32_t n = cpu->execute[pc](cpu->instr[pc], cpu);
            cpu->D >>= 1;
            now += static_cast<uint64_t>(static_cast<int64_t>(n));
            budget -= n;
            p->now = now;
            count++;
        }
        if (cpu->brk | cpu->brk_next) {
            debug_stop(cpu, &now, count);
            p->now = now;
            break;
        }
        cpu->tot_instr += count;
    }
    if (cpu->halted) now = until; // a stop overshoots by CP1600_STOP_CYCLES

    cpu->tot_cycle += now - start;
    p->now = start;
    return static_cast<int32_t>(now - start);
}

result_t cp1600_cacheable(cp1600_t *cpu, uint32_t lo, uint32_t hi, int snoop) {
    hi = std::min<uint32_t>(hi, 0xFFFF);
    const uint32_t first = (lo + 15) & ~15u;
    const uint32_t end = (hi + 1) & ~15u;
    if (first >= end) return {};
    for (uint32_t k = first >> 4; k < end >> 4; k++) cpu->cacheable[k >> 5] |= 1u << (k & 31);
    if (!snoop) return {};
    assert(cpu->periph.bus && "the processor is registered before its code areas");
    return periph_register(cpu->periph.bus, &cpu->snoop, first, end - 1, "CP-1610 Snoop");
}

// Two words below the range are reset too, since an instruction of two or
// three words may start there with its later words inside; and the word
// after it, since an instruction right after a word 0x0001 (SDBD) is decoded
// in its double-byte form. Neither reaches round the end of the address space.
void cp1600_invalidate(cp1600_t *cpu, uint32_t lo, uint32_t hi) {
    hi = std::min<uint32_t>(hi, 0xFFFF);
    if (lo > hi) return;
    const uint32_t first = lo < 2 ? 0 : lo - 2;
    const uint32_t last = std::min<uint32_t>(hi + 1, 0xFFFF);
    // Only blocks that were given a handler need resetting: a state load
    // invalidates everything, and most of memory never runs.
    for (uint32_t w = first >> 9; w <= last >> 9; w++) {
        for (uint32_t bits = cpu->decoded[w]; bits; bits &= bits - 1) {
            const uint32_t block = w << 9 | uint32_t(std::countr_zero(bits)) << 4;
            const uint32_t a0 = std::max(block, first), a1 = std::min(block + 15, last);
            if (a0 > a1) continue;
            std::fill(&cpu->execute[a0], &cpu->execute[a1] + 1, fn_decode);
            if (a0 == block && a1 == block + 15) cpu->decoded[w] &= ~(1u << (block >> 4 & 31));
        }
    }
}

// A written word may be the first, second or third word of a cached
// instruction, or the SDBD prefix that selects the form of the next one.
void cp1600_write(periph_t *snoop, periph_t *, uint32_t addr, uint32_t) {
    cp1600_t *cpu = cpu_of(snoop);
    const uint16_t a = static_cast<uint16_t>(addr);
    cpu->execute[a] = fn_decode;
    cpu->execute[static_cast<uint16_t>(a - 1)] = fn_decode;
    cpu->execute[static_cast<uint16_t>(a - 2)] = fn_decode;
    cpu->execute[static_cast<uint16_t>(a + 1)] = fn_decode;
}
