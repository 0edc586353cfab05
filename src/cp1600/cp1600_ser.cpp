// The processor's entries in the state registry: registers, flags, the
// request lines and the counters. The decode cache is not state: after a
// load it is dropped over the whole address space, since the memory behind
// it has changed.
#include "cp1600/cp1600.h"
#include "registry/ser.h"

namespace {

// Flags are single bits, the request masks two; D counts the SDBD prefix's
// pending operands.
const char *cp1600_check(const void *opaque) {
    const auto *cpu = static_cast<const cp1600_t *>(opaque);
    const struct {
        int32_t value;
        const char *name;
    } flags[] = {{cpu->S, "S"}, {cpu->C, "C"}, {cpu->O, "O"},
                 {cpu->Z, "Z"}, {cpu->I, "I"}, {cpu->halted, "halted"}};
    for (const auto &f : flags)
        if (f.value & ~1) return f.name;
    if (cpu->intr_ok & ~3) return "intr_ok";
    if (cpu->D < 0 || cpu->D > 3) return "D";
    if (cpu->req_bus.pending & ~3u) return "req_bus/pending";
    return nullptr;
}

void cp1600_after_load(void *opaque) {
    cp1600_invalidate(static_cast<cp1600_t *>(opaque), 0, 0xFFFF);
}

} // namespace

void cp1600_ser_init(periph_t *p) {
    auto *cpu = static_cast<cp1600_t *>(p->parent);
    ser_hier_t *h = ser_new_hierarchy(p->bus->registry, p->name);
    periph_ser_register(p, ser_new_hierarchy(h, "periph"));
    ser_register(h, "r", cpu->r, ser_u16, 8, 0);
    ser_register(h, "ext", &cpu->ext, ser_u16, 1, 0);
    ser_register(h, "int_vec", &cpu->int_vec, ser_u16, 1, ser_fixed);
    ser_register(h, "S", &cpu->S, ser_s32, 1, 0);
    ser_register(h, "C", &cpu->C, ser_s32, 1, 0);
    ser_register(h, "O", &cpu->O, ser_s32, 1, 0);
    ser_register(h, "Z", &cpu->Z, ser_s32, 1, 0);
    ser_register(h, "I", &cpu->I, ser_s32, 1, 0);
    ser_register(h, "D", &cpu->D, ser_s32, 1, 0);
    ser_register(h, "intr_ok", &cpu->intr_ok, ser_s32, 1, 0);
    ser_hier_t *rq = ser_new_hierarchy(h, "req_bus");
    req_bus_t *r = &cpu->req_bus;
    ser_register(rq, "intrq_until", &r->intrq_until, ser_u64, 1, 0);
    ser_register(rq, "busrq_until", &r->busrq_until, ser_u64, 1, 0);
    ser_register(rq, "next_intrq", &r->next_intrq, ser_u64, 1, 0);
    ser_register(rq, "next_busrq", &r->next_busrq, ser_u64, 1, 0);
    ser_register(rq, "intak", &r->intak, ser_u64, 1, 0);
    ser_register(rq, "busak", &r->busak, ser_u64, 1, 0);
    ser_register(rq, "pending", &r->pending, ser_u32, 1, 0);
    ser_register(h, "tot_cycle", &cpu->tot_cycle, ser_u64, 1, 0);
    ser_register(h, "tot_instr", &cpu->tot_instr, ser_u64, 1, 0);
    // A game that stopped the processor stays stopped until a reset.
    ser_register(h, "halted", &cpu->halted, ser_s32, 1, 0);
    ser_set_hooks(h, {nullptr, cp1600_check, cp1600_after_load, cpu});
}
