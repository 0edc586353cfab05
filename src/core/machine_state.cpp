// The machine's side of save states: what goes in the header, the state
// that belongs to no device, and the checks across devices after a load.
#include "core/machine_state.h"

#include <bit>
#include <cerrno>
#include <cstring>

#include "core/cfg.h"
#include "fileio/fileio.h"
#include "registry/ser.h"
#include "state/crc32.h"
#include "state/state_registry.h"

#ifndef VIREO_VERSION
#define VIREO_VERSION "0"
#endif

namespace {

// Bytes a CRC runs over, little-endian whatever the host.
struct identity_t {
    uint32_t crc = 0;
    void bytes(const void *p, size_t n) { crc = state_crc32(crc, p, n); }
    void u8(uint32_t v) {
        const uint8_t b = (uint8_t)v;
        bytes(&b, 1);
    }
    void u16(uint32_t v) {
        const uint8_t b[2] = {(uint8_t)v, (uint8_t)(v >> 8)};
        bytes(b, 2);
    }
    void u32(uint32_t v) {
        u16(v);
        u16(v >> 16);
    }
    // Whole images at a time: the CRC's cost is mostly per call.
    void words(const uint16_t *w, size_t n) {
        if constexpr (std::endian::native == std::endian::little) {
            bytes(w, 2 * n);
            return;
        }
        uint8_t le[512];
        while (n > 0) {
            const size_t k = n < sizeof le / 2 ? n : sizeof le / 2;
            for (size_t i = 0; i < k; i++) {
                le[2 * i] = (uint8_t)w[i];
                le[2 * i + 1] = (uint8_t)(w[i] >> 8);
            }
            bytes(le, 2 * k);
            w += k;
            n -= k;
        }
    }
};

void identity_bincfg(identity_t &id, const legacy_t &l) {
    if (!l.loc) return;
    for (uint32_t a = 0; a < 0x10000; a++) {
        const legacy_loc_t &e = l.loc[a];
        id.u8(e.width);
        id.u8(e.flags & ~LEGACY_REGISTERED);
        id.u16(e.word);
    }
    for (int32_t i = 0; i < l.npg_rom; i++) {
        const mem_t &m = l.pg_rom[i];
        id.u32(m.base_addr);
        id.u32(m.image_len);
        for (const mem_banksw_t &b : m.banksw) id.u8(b.own_page);
        id.words(m.image, m.image_len);
    }
}

void identity_icart(identity_t &id, const icartrom_t &rom) {
    for (const uint32_t *bits :
         {rom.preload, rom.readable, rom.narrow, rom.writable, rom.bankswitched})
        for (int i = 0; i < 8; i++) id.u32(bits[i]);
    id.words(rom.image, 65536);
}

uint32_t state_config(const cfg_t *c) {
    return (c->ecs_enable > 0 ? STATE_CFG_ECS : 0) |
           (c->ivc_enable > 0 && c->audio_rate > 0 ? STATE_CFG_VOICE : 0);
}

// The cartridge's identity (taken when it was attached) with the system
// ROMs the machine runs now: the ECS's only while it is on, since it can be
// switched at a reset.
uint32_t machine_identity(const cfg_t *c) {
    identity_t id;
    id.u32(c->game_id);
    id.words(c->exec_img, sizeof c->exec_img / sizeof c->exec_img[0]);
    id.words(c->grom_img, sizeof c->grom_img / sizeof c->grom_img[0]);
    if (c->ecs_enable > 0) id.words(c->ecs_img, sizeof c->ecs_img / sizeof c->ecs_img[0]);
    return id.crc;
}

// The system ROMs alone (the ECS's when it is on).
uint32_t system_identity(const cfg_t *c) {
    identity_t id;
    id.words(c->exec_img, sizeof c->exec_img / sizeof c->exec_img[0]);
    id.words(c->grom_img, sizeof c->grom_img / sizeof c->grom_img[0]);
    if (c->ecs_enable > 0) id.words(c->ecs_img, sizeof c->ecs_img / sizeof c->ecs_img[0]);
    return id.crc;
}

state_header_t expected_header(const cfg_t *c) {
    state_header_t h;
    h.version = VIREO_VERSION;
    h.game_id = machine_identity(c);
    h.system_id = system_identity(c);
    h.config = state_config(c);
    return h;
}

// A device that only keeps time.
void state_periph_only(periph_t *p) {
    periph_ser_register(p,
                        ser_new_hierarchy(ser_new_hierarchy(p->bus->registry, p->name), "periph"));
}

// The front end's pacing starts afresh from the loaded time.
void machine_after_load(void *opaque) {
    auto *c = static_cast<cfg_t *>(opaque);
    // The machine is at another moment: what was left of the slice under
    // way belongs to the time it left.
    c->slice_left = 0;
    if (c->host && c->host->state_loaded) c->host->state_loaded(c);
}

} // namespace

void cfg_state_init(cfg_t *c) {
    ser_hier_t *h = ser_new_hierarchy(c->bus->registry, "Master Component");
    periph_ser_register_bus(c->bus, ser_new_hierarchy(h, "periph"));
    ser_register(h, "event_count", &c->inputs.event_count, ser_u32, 1, 0);
    ser_set_hooks(h, {nullptr, nullptr, machine_after_load, c});

    c->cp1600.periph.ser_init = cp1600_ser_init;
    c->stic.ctrl_periph.ser_init = stic_ser_init;
    c->gfx.periph.ser_init = gfx_ser_init;
    c->pad0.periph.ser_init = pad_ser_init;
    c->pad1.periph.ser_init = pad_ser_init;
    c->ivoice.periph.ser_init = ivoice_ser_init;
    c->input.periph.ser_init = state_periph_only;
    c->snd.periph.ser_init = snd_ser_init;
}

uint32_t cfg_bincfg_identity(const cfg_t *c) {
    identity_t id;
    id.u8(1);
    identity_bincfg(id, c->legacy);
    return id.crc;
}

uint32_t cfg_icart_identity(const cfg_t *c) {
    identity_t id;
    id.u8(2);
    identity_icart(id, c->icart.rom);
    return id.crc;
}

uint32_t cfg_game_identity(const cfg_t *c) {
    const cfg_cart_kind_t *kind = cfg_cart_kind(cfg_attached_game_of(c));
    return (kind ? *kind : *cfg_cart_kind(CFG_GAME_BINCFG)).identity(c);
}

std::vector<uint8_t> cfg_state_bytes(cfg_t *c) {
    return state_save_registry(c->bus->registry, expected_header(c));
}

bool cfg_save_state(cfg_t *c, const char *path, std::string *error) {
    const std::vector<uint8_t> bytes = cfg_state_bytes(c);
    if (fileio_save(path, bytes.data(), bytes.size()) == 0) return true;
    *error = strerror(errno);
    return false;
}

bool cfg_load_state_bytes(cfg_t *c, const std::vector<uint8_t> &bytes, std::string *error) {
    state_image_t image;
    return state_parse(bytes.data(), bytes.size(), &image, error) &&
           state_check_header(image.header, expected_header(c), error) &&
           state_apply(c->bus->registry, image, error);
}

bool cfg_load_state(cfg_t *c, const char *path, std::string *error) {
    std::vector<uint8_t> bytes;
    if (fileio_read_input(path, state_max_size, bytes, error) != 0) return false;
    return cfg_load_state_bytes(c, bytes, error);
}
