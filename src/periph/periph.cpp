/*
 * Models an address bus. An address picks a block, and the block's table slots name the devices
 * that answer there. Registering a device fills those slots and links it into the reset and tick
 * lists. A read ANDs the answers of the block's readers, while a write goes to its writers in slot
 * order. periph_tick moves the devices through time in steps, with a clock for each. The functions
 * at the end enter clocks and limits in the registry and check loaded values.
 */
#include "periph/periph.h"

#include <cassert>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "registry/emu_link.h"
#include "registry/ser.h"

namespace {

// Bits above the mask are dropped, so addresses repeat: with a 16-bit mask and a shift of 4,
// 0x12345 becomes 0x2345 and lands in block 0x234.
uint32_t periph_block(const periph_bus_t *bus, uint32_t addr) {
    return (addr & bus->bus_addr_mask) >> bus->decode_shift;
}

// Works only for the periph_t embedded in a bus, and only while that member sits at the very start
// of periph_bus_t.
periph_bus_t *as_bus(periph_t *p) {
    return reinterpret_cast<periph_bus_t *>(p);
}

// Enters dev in the first slot of block b that is empty or already holds it.
bool periph_add_slot(periph_t **tbl[], uint32_t b, periph_t *dev) {
    // Taking the first free slot keeps a block's entries a prefix without gaps, so lookups can
    // stop at the first null. A device entered twice keeps one slot.
    for (int k = 0; k < PERIPH_MAX_SLOTS; k++) {
        if (!tbl[k][b] || tbl[k][b] == dev) {
            tbl[k][b] = dev;
            return true;
        }
    }
    return false;
}

// `full` names the block that has no slot left: its first and last address.
result_t periph_add_range(periph_bus_t *bus, periph_t **tbl[], periph_t *dev, uint32_t lo,
                          uint32_t hi, const char *full) {
    if (lo > hi) return {};
    uint64_t step = 1ull << bus->decode_shift;
    // The counter has 64 bits so that a range ending at 0xFFFFFFFF can step past hi; a 32-bit one
    // would wrap to 0 and loop on.
    for (uint64_t a = lo; a <= hi; a += step) {
        const uint32_t b = periph_block(bus, (uint32_t)a);
        if (!periph_add_slot(tbl, b, dev))
            return result_fail(full, b << bus->decode_shift, ((b + 1) << bus->decode_shift) - 1);
    }
    return {};
}

uint32_t periph_block_count(const periph_bus_t *bus) {
    return (uint32_t)((((uint64_t)bus->bus_addr_mask) >> bus->decode_shift) + 1);
}

// Removes dev from every slot of tbl, closing up each block's prefix in order.
void periph_drop_slots(periph_bus_t *bus, periph_t **tbl[], periph_t *dev) {
    uint32_t blocks = periph_block_count(bus);
    for (uint32_t b = 0; b < blocks; b++) {
        // Survivors move down over the gap: slots A, dev, B become A, B, B with out at 2, and the
        // second loop clears the leftover B.
        int out = 0;
        for (int k = 0; k < PERIPH_MAX_SLOTS; k++) {
            periph_t *d = tbl[k][b];
            if (!d) break;
            if (d != dev) tbl[out++][b] = d;
        }
        for (int k = out; k < PERIPH_MAX_SLOTS && tbl[k][b]; k++) tbl[k][b] = nullptr;
    }
}

} // namespace

periph_bus_t *periph_new(int addr_bits, int data_bits, int decode_shift, std::string *error) {
    if (addr_bits > 32 || data_bits > 32 || addr_bits <= decode_shift || decode_shift < 0) {
        if (error)
            *error = result_fail("FATAL:  invalid periph bus args: %d,%d,%d\n", addr_bits,
                                 data_bits, decode_shift)
                         .error;
        return nullptr;
    }
    auto *bus = static_cast<periph_bus_t *>(calloc(1, sizeof(periph_bus_t)));
    size_t blocks = (size_t)1 << (addr_bits - decode_shift);
    // Each allocation is tried only if the one before succeeded, so testing the last is enough;
    // delete and free accept the nulls.
    periph_t **rd =
        bus ? static_cast<periph_t **>(calloc(blocks * PERIPH_MAX_SLOTS, sizeof(periph_t *)))
            : nullptr;
    periph_t **wr =
        rd ? static_cast<periph_t **>(calloc(blocks * PERIPH_MAX_SLOTS, sizeof(periph_t *)))
           : nullptr;
    auto *registry = wr ? new (std::nothrow) ser_registry_t : nullptr;
    auto *emu_link = registry ? new (std::nothrow) emu_link_t : nullptr;
    if (!emu_link) {
        delete registry;
        free(wr);
        free(rd);
        free(bus);
        if (error) *error = "FATAL:  cannot allocate memory for periph bus.\n";
        return nullptr;
    }
    bus->registry = registry;
    bus->emu_link = emu_link;
    for (int k = 0; k < PERIPH_MAX_SLOTS; k++) {
        // One allocation holds all slots of a table, so slot 0 is also the pointer that
        // periph_delete must free.
        bus->rd_tbl[k] = rd + k * blocks;
        bus->wr_tbl[k] = wr + k * blocks;
    }
    bus->bus_addr_mask = addr_bits == 32 ? 0xFFFFFFFFu : (1u << addr_bits) - 1;
    bus->bus_data_mask = data_bits == 32 ? 0xFFFFFFFFu : (1u << data_bits) - 1;
    bus->decode_shift = (uint32_t)decode_shift;
    periph_t *p = &bus->periph;
    strcpy(p->name, "Bus");
    p->read = periph_read;
    p->write = periph_write;
    p->tick = [](periph_t *self, uint32_t len) { return (int32_t)periph_tick(self, len); };
    p->min_tick = 1;
    p->max_tick = 0xFFFFFFFFu;
    return bus;
}

// May be called again for the same device to add ranges; linking, naming and ser_init happen only
// while dev->bus is null. A failure leaves the steps already taken in place.
result_t periph_register(periph_bus_t *bus, periph_t *dev, uint32_t lo, uint32_t hi,
                         const char *name) {
    if (dev->bus && dev->bus != bus)
        return {"FATAL:  Registering a peripheral on multiple busses!\n"};
    if (dev == &bus->periph) return {"FATAL:  Loopback peripheral registry not allowed!\n"};

    if (!dev->bus) {
        dev->bus = bus;
        // New devices go to the front of this list but to the back of the tick list: resets run
        // newest first, ticks in order of registration.
        dev->next = bus->reset_list;
        bus->reset_list = dev;
        if (dev->tick) {
            dev->tick_next = nullptr;
            periph_t **tail = &bus->tick_list;
            while (*tail) tail = &(*tail)->tick_next;
            *tail = dev;
        }
        char buf[32];
        if (!name) {
            snprintf(buf, sizeof buf, "Unnamed %d\n", ++bus->unnamed);
            name = buf;
        }
        strncpy(dev->name, name, 15);
        dev->name[15] = 0;
        if (dev->ser_init) {
            // Cleared before the call so that it runs once, even if the device is later
            // unregistered and registered again.
            periph_ser_init_t init = dev->ser_init;
            dev->ser_init = nullptr;
            init(dev);
            if (!bus->registry->error.empty()) return {bus->registry->error};
        }
    }

    // Peeks share the read table and pokes the write table, so a device with only peek or poke
    // gets no slot.
    if (dev->read) {
        result_t r = periph_add_range(bus, bus->rd_tbl, dev, lo, hi,
                                      "FATAL:  >8 read devices in address range %.8x..%.8x\n");
        if (!r) return r;
    }
    if (dev->write)
        return periph_add_range(bus, bus->wr_tbl, dev, lo, hi,
                                "FATAL:  >8 write devices in address range %.8x..%.8x\n");
    return {};
}

// Takes dev off the address map only: it is still reset and ticked, and keeps its bus, so a later
// periph_register just adds ranges.
void periph_unmap(periph_bus_t *bus, periph_t *dev) {
    if (dev->bus != bus) return;
    periph_drop_slots(bus, bus->rd_tbl, dev);
    periph_drop_slots(bus, bus->wr_tbl, dev);
}

// Undoes the linking too, after which dev may join another bus. The device is not freed, and its
// hierarchy stays in the registry.
void periph_unregister(periph_bus_t *bus, periph_t *dev) {
    if (dev->bus != bus) return;
    periph_drop_slots(bus, bus->rd_tbl, dev);
    periph_drop_slots(bus, bus->wr_tbl, dev);
    for (periph_t **p = &bus->reset_list; *p; p = &(*p)->next) {
        if (*p == dev) {
            *p = dev->next;
            break;
        }
    }
    for (periph_t **p = &bus->tick_list; *p; p = &(*p)->tick_next) {
        if (*p == dev) {
            *p = dev->tick_next;
            break;
        }
    }
    dev->next = nullptr;
    dev->tick_next = nullptr;
    dev->bus = nullptr;
}

namespace {

// Reads and peeks differ only in the callback they call, writes and pokes
// likewise; the callback is a template argument so each stays one tight loop.
// A busy reader (one already inside a bus call) does not answer.
template <periph_rd_t periph_t::*callback>
uint32_t periph_read_slot(periph_bus_t *bus, periph_t *d, uint32_t addr, uint32_t value) {
    if (d->busy) return value;
    // An answer can only clear bits: from 0xFFFF, answers of 0x3FFF and 0xFFF0 leave 0x3FF0. With
    // base 0x5000 and mask 0xFFF, address 0x5012 reaches the device as 0x012. The callback is not
    // tested for null, so a reader needs peek as well before anything peeks there.
    return value & (d->*callback)(d, &bus->periph, (addr - d->addr_base) & d->addr_mask, value);
}

// The readers after the first of a block, in slot order.
template <periph_rd_t periph_t::*callback>
uint32_t periph_read_rest(periph_bus_t *bus, uint32_t b, uint32_t addr, uint32_t value) {
    for (int k = 1; k < PERIPH_MAX_SLOTS; k++) {
        periph_t *d = bus->rd_tbl[k][b];
        if (!d) break;
        value = periph_read_slot<callback>(bus, d, addr, value);
    }
    return value;
}

// Most blocks have a single reader: it is called without the loop, which
// then only starts when a second slot is filled.
template <periph_rd_t periph_t::*callback>
uint32_t periph_dispatch_read(periph_t *p, periph_t *req, uint32_t addr) {
    periph_bus_t *bus = as_bus(p);
    const uint32_t b = periph_block(bus, addr);
    uint32_t value = bus->bus_data_mask;
    p->requester = req;
    p->busy = 1;
    if (periph_t *d = bus->rd_tbl[0][b]) {
        value = periph_read_slot<callback>(bus, d, addr, value);
        if (bus->rd_tbl[1][b]) value = periph_read_rest<callback>(bus, b, addr, value);
    }
    p->requester = nullptr;
    p->busy = 0;
    return value;
}

template <periph_wr_t periph_t::*callback>
void periph_dispatch_write(periph_t *p, periph_t *req, uint32_t addr, uint32_t data) {
    periph_bus_t *bus = as_bus(p);
    uint32_t b = periph_block(bus, addr);
    data &= bus->bus_data_mask;
    p->requester = req;
    p->busy = 1;
    for (int k = 0; k < PERIPH_MAX_SLOTS; k++) {
        periph_t *d = bus->wr_tbl[k][b];
        if (!d) break;
        // The null test lets a device that has write but no poke sit in the table; pokes pass it
        // by.
        if (!d->busy && d->*callback)
            (d->*callback)(d, p, (addr - d->addr_base) & d->addr_mask, data);
    }
    p->requester = nullptr;
    p->busy = 0;
}

} // namespace

uint32_t periph_read(periph_t *p, periph_t *req, uint32_t addr, uint32_t) {
    return periph_dispatch_read<&periph_t::read>(p, req, addr);
}

uint32_t periph_peek(periph_t *p, periph_t *req, uint32_t addr, uint32_t) {
    return periph_dispatch_read<&periph_t::peek>(p, req, addr);
}

void periph_write(periph_t *p, periph_t *req, uint32_t addr, uint32_t data) {
    periph_dispatch_write<&periph_t::write>(p, req, addr, data);
}

void periph_poke(periph_t *p, periph_t *req, uint32_t addr, uint32_t data) {
    periph_dispatch_write<&periph_t::poke>(p, req, addr, data);
}

// Runs the devices for up to len cycles and returns how many were covered. Each pass takes as its
// common step the shortest tick that a waiting device allows. With len 100, min_tick 1, max_tick
// 40 and 1000, and both devices level with the bus, the steps are 40, 40 and 20.
uint32_t periph_tick(periph_t *p, uint32_t len) {
    periph_bus_t *bus = as_bus(p);
    const uint64_t start = p->now;
    const uint64_t end = start + len;
    uint64_t done = 0;
    p->busy = 1;
    // Set to the end in advance, so callbacks that look at the bus time see the end of the run;
    // only a stop sets it back.
    p->now = end;

    while (done < len) {
        uint64_t step = len - done;
        int counted = 0;
        for (periph_t *d = bus->tick_list; d; d = d->tick_next) {
            // A device with no more than min_tick cycles left does not shape the step. Its own
            // clock keeps the arrears for a later call.
            if (d->busy || !(end > d->now + d->min_tick)) continue;
            counted++;
            uint32_t room = (uint32_t)(end - d->now);
            uint32_t most = room < d->max_tick ? room : d->max_tick;
            if (most < step) step = most;
        }
        if (!counted) break;
        assert(step > 0);

        uint64_t t = start + done + step;
        int ran = 0;
        for (periph_t *d = bus->tick_list; d; d = d->tick_next) {
            if (d->busy) continue;
            // This wraps when the device is already ahead of t; the second test below then skips
            // it whatever lag holds.
            uint32_t lag = (uint32_t)(t - d->now);
            if (lag < d->min_tick || d->now > t) continue;
            d->busy = 1;
            int32_t r = d->tick(d, lag < d->max_tick ? lag : d->max_tick);
            d->busy--;
            // The clock moves by what the device reports, not by what it was asked. A negative
            // count adds its magnitude, widened first so that -2147483648 cannot overflow.
            d->now += (uint64_t)(r < 0 ? -(int64_t)r : r);
            if (r) ran = 1;
            // A device that stopped short of the step's end (the processor
            // at a debugger stop) ends it there: the devices after it go no
            // further, so the machine resumes as if it had never stopped.
            if (bus->stop && d->now < t && d->now >= start + done) t = d->now;
        }
        done = t - start;
        // A plain stop may have pulled t back, while stop_after_step lets the whole step finish.
        // Neither flag is cleared here, so while one is set a call covers one step at most.
        if (bus->stop || bus->stop_after_step) {
            p->now = start + done;
            break;
        }
        if (!ran) break;
    }
    p->busy = 0;
    return (uint32_t)done;
}

void periph_request_stop(periph_t *dev) {
    if (dev->bus) dev->bus->stop = 1;
}

void periph_request_stop_after_step(periph_t *dev) {
    if (dev->bus) dev->bus->stop_after_step = 1;
}


void periph_reset(periph_t *p) {
    periph_bus_t *bus = as_bus(p);
    p->busy = 1;
    // The link is read after the callback, so a reset must not unregister its own device: that
    // clears next and would end the walk.
    for (periph_t *d = bus->reset_list; d; d = d->next)
        if (d->reset) d->reset(d);
    p->busy = 0;
}

// Frees what periph_new allocated but no device, and their bus pointers are not cleared. Deleting
// the registry runs the release hooks, so what those use must still exist.
void periph_delete(periph_bus_t *bus) {
    delete bus->emu_link;
    delete bus->registry;
    free(bus->rd_tbl[0]);
    free(bus->wr_tbl[0]);
    free(bus);
}

namespace {

// A time near the end of 64 bits would wrap within the run (2^62 cycles are
// 163,000 years of play).
constexpr uint64_t periph_max_time = 1ull << 62;

// A tick limit of 0 would stall the scheduler.
const char *periph_check(const void *opaque) {
    const auto *d = static_cast<const periph_t *>(opaque);
    if (d->max_tick == 0) return "max_tick";
    if (d->min_tick > d->max_tick) return "min_tick and max_tick";
    if (d->now > periph_max_time) return "now";
    return nullptr;
}

// A device more than a second of cycles from the bus would have to be caught
// up (or waited for) for longer than any real state could ask.
constexpr uint64_t periph_max_skew = 894886;

uint64_t periph_skew(uint64_t a, uint64_t b) {
    return a > b ? a - b : b - a;
}

// Every ticked device whose time is saved keeps it near the bus's.
const char *periph_bus_check(const void *opaque) {
    const auto *bus = static_cast<const periph_bus_t *>(opaque);
    if (const char *own = periph_check(&bus->periph)) return own;
    const uint64_t now = bus->periph.now;
    for (const periph_t *d = bus->tick_list; d; d = d->tick_next) {
        ser_hier_t *h = ser_find_hierarchy(bus->registry, d->name);
        if (!h || !ser_find_hierarchy(h, "periph") || periph_skew(d->now, now) <= periph_max_skew)
            continue;
        // Kept in the registry because the returned pointer must outlive this call. A device named
        // CPU gives "now and /CPU/periph/now".
        bus->registry->refused = std::string("now and /") + d->name + "/periph/now";
        return bus->registry->refused.c_str();
    }
    return nullptr;
}

} // namespace

void periph_ser_register_bus(periph_bus_t *bus, ser_hier_t *hier) {
    // The order matters: this call installs periph_check, and the next replaces it with
    // periph_bus_check, which runs periph_check itself.
    periph_ser_register(&bus->periph, hier);
    ser_set_hooks(hier, {nullptr, periph_bus_check, nullptr, bus});
}

// The address window is the machine's wiring, never loaded: a wider mask
// would index past the device's memory.
void periph_ser_register(periph_t *dev, ser_hier_t *hier) {
    ser_register(hier, "name", dev->name, ser_string, 1, 0);
    ser_register(hier, "addr_base", &dev->addr_base, ser_u32, 1, ser_fixed);
    ser_register(hier, "addr_mask", &dev->addr_mask, ser_u32, 1, ser_fixed);
    ser_register(hier, "min_tick", &dev->min_tick, ser_u32, 1, 0);
    ser_register(hier, "max_tick", &dev->max_tick, ser_u32, 1, 0);
    ser_register(hier, "now", &dev->now, ser_u64, 1, 0);
    ser_register(hier, "next_tick", &dev->next_tick, ser_u32, 1, 0);
    ser_set_hooks(hier, {nullptr, periph_check, nullptr, dev});
}
