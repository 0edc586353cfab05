// The save-state reader on a machine of real devices: bus, processor, STIC,
// display record, sound generator, speech device, pad pair, RAM and a paged
// ROM, each with its entries and load checks in the registry. The harness
// writes the body's CRC into the header, so mutations get past it to the
// fields, and half the mutations set one field of a well-formed file to a
// value at an edge of its type, the way a hostile file would. Whatever the
// reader accepts, every device then runs two frames on from the loaded time
// (a processor that stops stays halted), and the machine goes back to its
// first state for the next input.
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "ay8910/ay8910.h"
#include "cp1600/cp1600.h"
#include "gfx/gfx.h"
#include "ivoice/ivoice.h"
#include "mem/mem.h"
#include "pads/pads.h"
#include "periph/periph.h"
#include "registry/ser.h"
#include "snd/snd.h"
#include "state/state_registry.h"
#include "stic/stic.h"

namespace {

struct machine_t {
    periph_bus_t *bus;
    cp1600_t cpu;
    stic_t stic;
    gfx_t gfx;
    snd_t snd;
    ay8910_t psg;
    ivoice_t voice;
    pad_t pad;
    mem_t ram, prom;
    uint16_t grom[2048];
    uint16_t prom_image[4096];
    std::vector<uint8_t> first_state;
};

machine_t *build() {
    auto *m = new machine_t{};
    m->bus = periph_new(16, 16, 4);
    m->gfx.vid = static_cast<uint8_t *>(calloc(GFX_VID_W * GFX_VID_H, 1));
    gfx_palette_init(&m->gfx);
    if (cp1600_init(&m->cpu, 0x1000, 0x1004) ||
        stic_init(&m->stic, m->grom, &m->cpu.req_bus, &m->gfx, nullptr) ||
        snd_setup(&m->snd, 44100) || ay8910_init(&m->psg, 0x1F0, &m->snd, 44100, -1, 1) ||
        ivoice_init(&m->voice, 0x80, &m->snd, 44100, -1, nullptr) || pad_init(&m->pad, 0x1F0, 0) ||
        mem_make_ram(&m->ram, 16, 0x200, 9) ||
        mem_make_prom(&m->prom, 16, 0x2000, 4096, 1, m->prom_image))
        abort();
    cp1600_set_stop_handler(
        &m->cpu, [](cp1600_t *, void *, const cp1600_stop_t &) {}, nullptr);
    m->cpu.periph.ser_init = cp1600_ser_init;
    m->stic.ctrl_periph.ser_init = stic_ser_init;
    m->gfx.periph.tick = [](periph_t *, uint32_t len) { return int32_t(len); };
    m->gfx.periph.min_tick = m->gfx.periph.max_tick = GFX_FRAME_CYCLES;
    m->gfx.periph.ser_init = gfx_ser_init;
    m->voice.periph.ser_init = ivoice_ser_init;
    m->pad.periph.ser_init = pad_ser_init;
    m->snd.periph.parent = &m->snd;
    m->snd.periph.ser_init = snd_ser_init;
    periph_register(m->bus, &m->cpu.periph, 0, 0, "CP-1610");
    periph_register(m->bus, &m->psg.periph, 0x1F0, 0x1FF, "PSG0 AY8914");
    periph_register(m->bus, &m->voice.periph, 0x80, 0x81, "Int. Voice");
    periph_register(m->bus, &m->gfx.periph, 0, 0, "[Graphics]");
    periph_register(m->bus, &m->snd.periph, 0, 0, "[Sound]");
    periph_register(m->bus, &m->ram.periph, 0x200, 0x3FF, "System RAM");
    periph_register(m->bus, &m->prom.periph, 0x2000, 0x2FFF, "ECS ROM (2xxx)");
    periph_register(m->bus, &m->pad.periph, 0x1F0, 0x1FF, "Pad Pair 0");
    periph_register(m->bus, &m->stic.ctrl_periph, 0x00, 0x7F, "STIC");
    periph_ser_register_bus(
        m->bus,
        ser_new_hierarchy(ser_new_hierarchy(m->bus->registry, "Master Component"), "periph"));
    // A first state some frames in, with every device busy.
    for (int frame = 0; frame < 10; frame++) periph_tick(m->bus, GFX_FRAME_CYCLES);
    m->first_state = state_save_registry(m->bus->registry, state_header_t{});
    return m;
}

bool load(machine_t *m, const std::vector<uint8_t> &bytes) {
    state_image_t image;
    std::string error;
    return state_parse(bytes.data(), bytes.size(), &image, &error) &&
           state_apply(m->bus->registry, image, &error);
}

// A value at an edge of an element of `bytes` bytes: 0, 1, all ones, the
// signed least and greatest, a little short of the top (a bound checked by
// a sum that wraps lets it through), a small count or index, or any.
uint64_t edge_value(int bytes, std::minstd_rand &rng) {
    const int bits = 8 * bytes;
    const uint64_t ones = bits == 64 ? ~0ull : (1ull << bits) - 1;
    const uint64_t top_bit = 1ull << (bits - 1);
    const uint64_t any = uint64_t(rng()) << 32 | rng();
    const uint64_t values[] = {0,           1,  ones, top_bit, top_bit - 1, ones - rng() % 256,
                               rng() % 32u, any};
    return values[rng() % std::size(values)] & ones;
}

// One field of a parsed file, one element of it or all, set to an edge
// value in place. False when the file has no numeric field.
bool mutate_field(uint8_t *data, const state_image_t &image, std::minstd_rand &rng) {
    std::vector<const state_field_t *> fields;
    for (const state_section_t &s : image.sections)
        for (const state_field_t &f : s.fields)
            if (ser_type_size(f.type) && f.count) fields.push_back(&f);
    if (fields.empty()) return false;
    const state_field_t &f = *fields[rng() % fields.size()];
    const int size = ser_type_size(f.type);
    const uint64_t value = edge_value(size, rng);
    const bool all = rng() % 2;
    const uint32_t first = all ? 0 : rng() % f.count, end = all ? f.count : first + 1;
    uint8_t *at = data + (f.data - data); // the parsed fields point into the file
    for (uint32_t i = first; i < end; i++)
        for (int b = 0; b < size; b++) at[i * size + b] = uint8_t(value >> (8 * b));
    return true;
}

uint32_t le32(const uint8_t *p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

} // namespace

extern "C" size_t LLVMFuzzerMutate(uint8_t *data, size_t size, size_t max_size);

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t *data, size_t size, size_t max_size,
                                          unsigned int seed) {
    std::minstd_rand rng(seed);
    state_image_t image;
    std::string error;
    if (rng() % 2 && state_parse(data, size, &image, &error) && mutate_field(data, image, rng))
        return size;
    return LLVMFuzzerMutate(data, size, max_size);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static machine_t *m = build();
    std::vector<uint8_t> bytes(data, data + size);
    if (size >= state_header_min_size) {
        // The CRC covers the body, which starts where the header says it
        // ends (older files have a shorter header) and runs for its length.
        const size_t start = std::clamp<size_t>(le32(data + 12), state_header_min_size, size);
        const size_t len = std::min<size_t>(le32(data + 40), size - start);
        const uLong crc = crc32(crc32(0, nullptr, 0), bytes.data() + start, (uInt)len);
        for (int i = 0; i < 4; i++) bytes[44 + i] = (uint8_t)(crc >> (8 * i));
    }
    if (load(m, bytes)) {
        for (int frame = 0; frame < 2; frame++) periph_tick(m->bus, GFX_FRAME_CYCLES);
        if (!load(m, m->first_state)) abort();
    }
    return 0;
}
