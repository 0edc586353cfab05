// The peripheral bus: address decoding in blocks of 16 and the scheduler
// that ticks every device so its private clock follows the common time.
#pragma once

#include <cstdint>
#include <string>

#include "registry/result.h"

struct periph_t;
struct ser_registry_t;
struct emu_link_t;
struct periph_bus_t;

typedef uint32_t (*periph_rd_t)(periph_t *self, periph_t *bus, uint32_t addr, uint32_t data);
typedef void (*periph_wr_t)(periph_t *self, periph_t *bus, uint32_t addr, uint32_t data);
typedef int32_t (*periph_tick_t)(periph_t *self, uint32_t len);
typedef void (*periph_reset_t)(periph_t *self);
typedef void (*periph_ser_init_t)(periph_t *self);

struct periph_t {
    char name[16];
    periph_rd_t read;
    periph_wr_t write;
    periph_rd_t peek;
    periph_wr_t poke;
    periph_tick_t tick;
    periph_reset_t reset;
    periph_ser_init_t ser_init;
    uint32_t addr_base;
    uint32_t addr_mask;
    uint64_t now;
    uint32_t min_tick;
    uint32_t max_tick;
    uint32_t next_tick;
    periph_bus_t *bus;
    periph_t *next;      // reset list link
    periph_t *tick_next; // tick list link
    uint32_t busy;
    periph_t *requester;
    void *parent;
};

enum { PERIPH_MAX_SLOTS = 8 };

struct periph_bus_t {
    periph_t periph;
    uint32_t bus_addr_mask;
    uint32_t bus_data_mask;
    uint32_t decode_shift;
    periph_t **rd_tbl[PERIPH_MAX_SLOTS];
    periph_t **wr_tbl[PERIPH_MAX_SLOTS];
    periph_t *reset_list;
    periph_t *tick_list;
    // The machine's services, one set per bus and owned by it: the devices
    // registered here enter their state in `registry`, and a game's SIN
    // reaches `emu_link`.
    ser_registry_t *registry;
    emu_link_t *emu_link;
    int unnamed; // devices registered without a name so far
    // Set by a device's tick: the bus finishes the step it is in (every
    // device reaches the step's end) and gives up the rest of the slice, so
    // that whoever runs the machine can act at that moment and then go on.
    // With `stop` a device that stopped short of the step's end (the
    // processor at a debugger stop) ends the step there; with
    // `stop_after_step` the step keeps its end, so that a slice taken up
    // again from the stop runs exactly as it would have without it.
    uint32_t stop;
    uint32_t stop_after_step;
};

struct ser_hier_t;

// Null, with the message in *error, for impossible arguments or no memory.
periph_bus_t *periph_new(int addr_bits, int data_bits, int decode_shift,
                         std::string *error = nullptr);
// Fails with the message the machine stops with: a device on two buses, the
// bus on itself, a ninth device on a block, or a state registration the
// device's hook made that the registry refused. The device is left as far as
// it got; the machine is not to be run after a failure.
result_t periph_register(periph_bus_t *bus, periph_t *dev, uint32_t addr_lo, uint32_t addr_hi,
                         const char *name);
// Detaches a device completely: every reader and writer slot it holds (the
// remaining slots of each block close up in order), and its place in the
// reset and tick lists. Afterwards it may be registered again, on any bus.
void periph_unregister(periph_bus_t *bus, periph_t *dev);
// Takes only a device's addresses off the bus: it keeps its place in the
// reset and tick lists, and registering it again gives the addresses back.
void periph_unmap(periph_bus_t *bus, periph_t *dev);

// A device asks its bus to stop after the current step (see `stop` and
// `stop_after_step`); periph_take_stop tells whether the last periph_tick
// stopped so, and clears the request.
void periph_request_stop(periph_t *dev);
void periph_request_stop_after_step(periph_t *dev);
inline bool periph_take_stop(periph_bus_t *bus) {
    const bool stopped = bus->stop || bus->stop_after_step;
    bus->stop = bus->stop_after_step = 0;
    return stopped;
}

uint32_t periph_read(periph_t *bus, periph_t *req, uint32_t addr, uint32_t data);
uint32_t periph_peek(periph_t *bus, periph_t *req, uint32_t addr, uint32_t data);
void periph_write(periph_t *bus, periph_t *req, uint32_t addr, uint32_t data);
void periph_poke(periph_t *bus, periph_t *req, uint32_t addr, uint32_t data);
uint32_t periph_tick(periph_t *bus, uint32_t len);
void periph_reset(periph_t *bus);
void periph_delete(periph_bus_t *bus);
void periph_ser_register(periph_t *dev, ser_hier_t *hier);
// The bus's own keys, with the check that every device whose time is saved
// keeps it near the bus's.
void periph_ser_register_bus(periph_bus_t *bus, ser_hier_t *hier);

// Typed conveniences over the callback forms, for callers that hold a bus.
inline uint32_t periph_read(periph_bus_t *bus, periph_t *req, uint32_t addr, uint32_t data) {
    return periph_read(&bus->periph, req, addr, data);
}
inline uint32_t periph_peek(periph_bus_t *bus, periph_t *req, uint32_t addr, uint32_t data) {
    return periph_peek(&bus->periph, req, addr, data);
}
inline void periph_write(periph_bus_t *bus, periph_t *req, uint32_t addr, uint32_t data) {
    periph_write(&bus->periph, req, addr, data);
}
inline void periph_poke(periph_bus_t *bus, periph_t *req, uint32_t addr, uint32_t data) {
    periph_poke(&bus->periph, req, addr, data);
}
inline uint32_t periph_tick(periph_bus_t *bus, uint32_t len) {
    return periph_tick(&bus->periph, len);
}
inline void periph_reset(periph_bus_t *bus) {
    periph_reset(&bus->periph);
}
