// The STIC video chip: 64 registers, graphics memory (GROM and GRAM), a
// snooped copy of the background table, the access windows that decide when
// the processor reaches them, and the 16-phase frame state machine that
// drives the processor's INTRM and BUSRQ lines, fetches the card rows and
// draws each displayed frame into the display's picture.
#pragma once

#include <cstdint>

#include "cp1600/cp1600.h"
#include "gfx/gfx.h"
#include "periph/periph.h"

struct stic_t;
typedef void (*stic_demo_fn_t)(stic_t *stic);
typedef void (*stic_draw_fn_t)(stic_t *stic);

enum {
    STIC_REGS = 64,
    STIC_GROM_SIZE = 0x800,
    STIC_GMEM_SIZE = 0xA00, // GROM 0x000-0x7FF, GRAM 0x800-0x9FF
    STIC_CARDS = 240,       // 12 rows of 20 cards
    // Packed planes: colour planes 8 nibbles per word, bit planes 32 bits per
    // word, leftmost pixel most significant; 192 internal columns.
    STIC_CLR_WORDS = 24,
    STIC_BIT_WORDS = 6,
    STIC_BG_LINES = 104,
    STIC_HALF_LINES = 224,
};

struct stic_t {
    periph_t ctrl_periph; // "STIC": registers 0x00-0x7F; the only ticked device
    periph_t btab_periph; // "STIC (BTAB)": snoops background-table writes
    periph_t gmem_periph; // "STIC (GRAM)": GROM and GRAM at 0x3000-0x3FFF

    uint32_t reg[STIC_REGS]; // as stored by the last accepted write (masked)
    uint8_t gmem[STIC_GMEM_SIZE];
    uint32_t fetch_idx;            // btab index of the row most recently fetched
    uint16_t btab[STIC_CARDS];     // snooped background table, 14 bits per card
    uint16_t bt[STIC_CARDS];       // cards fetched for the frame being built
    uint8_t last_bg[12];           // per card row, the background colour at its end
    uint8_t bt_bmp[STIC_CARDS][8]; // per card line, the foreground bits
    uint16_t mob_bmp[8][16];       // MOB row patterns, bit 15 leftmost
    uint32_t mob_clr[STIC_HALF_LINES][STIC_CLR_WORDS];
    uint32_t mob_present[STIC_HALF_LINES][STIC_BIT_WORDS];
    uint32_t mob_prio[STIC_HALF_LINES][STIC_BIT_WORDS];
    uint32_t bg_clr[STIC_BG_LINES + 1][STIC_CLR_WORDS]; // line 104: left strip only
    uint32_t bg_bmp[STIC_BG_LINES][STIC_BIT_WORDS];

    uint8_t *vid;
    gfx_t *gfx;
    req_bus_t *cpu_req;
    stic_draw_fn_t draw_bg; // stic_draw_cstk or stic_draw_fgbg

    uint32_t phase;      // frame state 0-15
    uint32_t de_pending; // display-enable handshake: 1 after a write to 0x20
    uint32_t vid_enable; // display enabled for the frame being scanned
    uint32_t fgbg;       // 1 Foreground/Background mode, 0 Colour Stack
    uint64_t gmem_until; // graphics-memory window closes
    uint64_t ctrl_until; // register window closes
    uint64_t next_phase;
    stic_demo_fn_t demo;
};

// Per register: stored and read value = (value & and_mask) | or_mask.
struct stic_reg_mask_t {
    uint32_t and_mask;
    uint32_t or_mask;
};
extern const stic_reg_mask_t stic_reg_mask[STIC_REGS];

int stic_init(stic_t *stic, const uint16_t *grom_image, req_bus_t *cpu_req, gfx_t *gfx,
              stic_demo_fn_t demo);
void stic_reset(periph_t *p);
int32_t stic_tick(periph_t *p, uint32_t len);

uint32_t stic_ctrl_rd(periph_t *p, periph_t *bus, uint32_t addr, uint32_t data);
uint32_t stic_ctrl_peek(periph_t *p, periph_t *bus, uint32_t addr, uint32_t data);
void stic_ctrl_wr(periph_t *p, periph_t *bus, uint32_t addr, uint32_t data);
void stic_btab_wr(periph_t *p, periph_t *bus, uint32_t addr, uint32_t data);
uint32_t stic_gmem_rd(periph_t *p, periph_t *bus, uint32_t addr, uint32_t data);
uint32_t stic_gmem_peek(periph_t *p, periph_t *bus, uint32_t addr, uint32_t data);
void stic_gmem_wr(periph_t *p, periph_t *bus, uint32_t addr, uint32_t data);
void stic_gmem_poke(periph_t *p, periph_t *bus, uint32_t addr, uint32_t data);

// Frame drawing.
void stic_draw_cstk(stic_t *stic);
void stic_draw_fgbg(stic_t *stic);
// The picture of the frame just scanned, into vid, and its collisions.
void stic_draw_frame(stic_t *stic);

// Enters the STIC's state in the registry; machine assembly installs it as
// the registration hook of the register device.
void stic_ser_init(periph_t *p);
