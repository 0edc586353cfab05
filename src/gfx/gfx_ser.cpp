// The display's entries in the state registry: the picture the STIC last
// drew (it stays on screen while the display is off), whether it still
// waits to be shown, the border colour and the palette in force. Dropped
// frames are rate control's business and follow the host's clock.
//
// The STIC draws colour indexes 0-15 only, so the picture is kept two
// pixels to a byte: half the size of a state.
#include <bit>
#include <cstring>

#include "gfx/gfx.h"
#include "registry/ser.h"

namespace {

constexpr int gfx_packed_size = GFX_VID_W * GFX_VID_H / 2;

struct gfx_state_t {
    gfx_t *gfx;
    uint8_t vid[gfx_packed_size]; // pixel 2n in the low nibble of byte n
};

// Eight pixels to four bytes and back, a word at a time on little-endian
// hosts (pixel k is byte k of the word there).
uint32_t gfx_pack8(const uint8_t *px) {
    if constexpr (std::endian::native == std::endian::little) {
        uint64_t v;
        std::memcpy(&v, px, 8);
        v &= 0x0F0F0F0F0F0F0F0Full;
        v = (v | v >> 4) & 0x00FF00FF00FF00FFull; // byte 2k: pixels 2k and 2k + 1
        v = (v | v >> 8) & 0x0000FFFF0000FFFFull;
        return uint32_t(v | v >> 16);
    }
    uint32_t packed = 0;
    for (int k = 0; k < 4; k++)
        packed |= uint32_t((px[2 * k] & 15) | (px[2 * k + 1] & 15) << 4) << (8 * k);
    return packed;
}

void gfx_unpack8(uint32_t packed, uint8_t *px) {
    if constexpr (std::endian::native == std::endian::little) {
        uint64_t v = packed;
        v = (v | v << 16) & 0x0000FFFF0000FFFFull;
        v = (v | v << 8) & 0x00FF00FF00FF00FFull;
        v = (v & 0x000F000F000F000Full) | (v & 0x00F000F000F000F0ull) << 4;
        std::memcpy(px, &v, 8);
        return;
    }
    for (int k = 0; k < 4; k++) {
        px[2 * k] = (packed >> (8 * k)) & 15;
        px[2 * k + 1] = (packed >> (8 * k + 4)) & 15;
    }
}

void gfx_before_save(void *opaque) {
    auto *st = static_cast<gfx_state_t *>(opaque);
    const uint8_t *vid = st->gfx->vid;
    for (int i = 0; i < gfx_packed_size; i += 4) {
        const uint32_t packed = gfx_pack8(vid + 2 * i);
        if constexpr (std::endian::native == std::endian::little)
            std::memcpy(st->vid + i, &packed, 4);
        else
            for (int k = 0; k < 4; k++) st->vid[i + k] = uint8_t(packed >> (8 * k));
    }
}

const char *gfx_check(const void *opaque) {
    const gfx_t *gfx = static_cast<const gfx_state_t *>(opaque)->gfx;
    if (gfx->dirty > 1) return "dirty";
    if (gfx->b_color > 15) return "b_color";
    if (gfx->pal_enabled > 1) return "pal_enabled";
    return nullptr;
}

void gfx_after_load(void *opaque) {
    auto *st = static_cast<gfx_state_t *>(opaque);
    gfx_t *gfx = st->gfx;
    for (int i = 0; i < gfx_packed_size; i += 4) {
        uint32_t packed;
        if constexpr (std::endian::native == std::endian::little)
            std::memcpy(&packed, st->vid + i, 4);
        else
            packed = uint32_t(st->vid[i]) | uint32_t(st->vid[i + 1]) << 8 |
                     uint32_t(st->vid[i + 2]) << 16 | uint32_t(st->vid[i + 3]) << 24;
        gfx_unpack8(packed, gfx->vid + 2 * i);
    }
    // The border decides the display-off palette; the surface is told the
    // palette in force again.
    for (int i = 0; i < 16; i++) gfx->pal_off[i] = gfx->pal_on[gfx->b_color];
    if (gfx->set_palette) gfx->set_palette(gfx, gfx->pal_enabled ? gfx->pal_on : gfx->pal_off, 16);
}

} // namespace

void gfx_ser_init(periph_t *p) {
    auto *gfx = reinterpret_cast<gfx_t *>(p);
    auto *st = new gfx_state_t{gfx, {}};
    ser_hier_t *h = ser_new_hierarchy(p->bus->registry, p->name);
    periph_ser_register(p, ser_new_hierarchy(h, "periph"));
    ser_register(h, "vid", st->vid, ser_u8, gfx_packed_size, 0);
    ser_register(h, "dirty", &gfx->dirty, ser_u32, 1, 0);
    ser_register(h, "b_color", &gfx->b_color, ser_u32, 1, 0);
    ser_register(h, "pal_enabled", &gfx->pal_enabled, ser_u32, 1, 0);
    ser_set_hooks(h, {gfx_before_save, gfx_check, gfx_after_load, st,
                     [](void *o) { delete static_cast<gfx_state_t *>(o); }});
}
