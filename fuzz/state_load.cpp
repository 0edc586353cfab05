// The save-state reader on a machine of real devices: bus, processor, STIC,
// display record, sound generator, speech device, pad pair, RAM and a paged
// ROM, each with its entries and load checks in the registry. The harness
// writes the body's CRC into the header, so mutations get past it to the
// fields. Whatever the reader accepts, every device then runs two frames on
// from the loaded time (a processor that stops stays halted), and the
// machine goes back to its first state for the next input.
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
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
    cp1600_set_stop_handler([](cp1600_t *, const char *) {});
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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static machine_t *m = build();
    std::vector<uint8_t> bytes(data, data + size);
    if (size >= state_header_size) {
        const uLong crc = crc32(crc32(0, nullptr, 0), bytes.data() + state_header_size,
                                (uInt)(size - state_header_size));
        for (int i = 0; i < 4; i++) bytes[44 + i] = (uint8_t)(crc >> (8 * i));
    }
    if (load(m, bytes)) {
        for (int frame = 0; frame < 2; frame++) periph_tick(m->bus, GFX_FRAME_CYCLES);
        if (!load(m, m->first_state)) abort();
    }
    return 0;
}
