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

// Register numbers; each MOB register comes in eight, MOB n at base + n.
enum {
    STIC_REG_MOB_X = 0x00,
    STIC_REG_MOB_Y = 0x08,
    STIC_REG_MOB_A = 0x10,
    STIC_REG_COLL = 0x18,
    STIC_REG_DISPLAY_ENABLE = 0x20,
    STIC_REG_MODE = 0x21,
    STIC_REG_CSTK = 0x28, // four colour-stack entries
    STIC_REG_BORDER = 0x2C,
    STIC_REG_HDELAY = 0x30,
    STIC_REG_VDELAY = 0x31,
    STIC_REG_BORDER_EXT = 0x32,
};

// MOB X register.
inline constexpr uint32_t STIC_X_POS = 0xFF;
inline constexpr uint32_t STIC_X_INTR = 0x100; // takes part in collisions
inline constexpr uint32_t STIC_X_VIS = 0x200;
inline constexpr uint32_t STIC_X_WIDE = 0x400; // doubled horizontally
// MOB Y register.
inline constexpr uint32_t STIC_Y_POS = 0x7F; // in background lines
inline constexpr uint32_t STIC_Y_ROWS16 = 0x80;
inline constexpr int STIC_Y_SIZE_SHIFT = 8; // bits 8-9: 2^size half-lines per row
inline constexpr uint32_t STIC_Y_SIZE = 3u << STIC_Y_SIZE_SHIFT;
inline constexpr uint32_t STIC_Y_HMIR = 0x400;
inline constexpr uint32_t STIC_Y_VMIR = 0x800;
// MOB attribute register and background card words: the card number from
// bit 3, GRAM rather than GROM, and the foreground colour in bits 0-2 and 12.
inline constexpr int STIC_CARD_SHIFT = 3;
inline constexpr uint32_t STIC_CARD_GRAM = 0x800;
inline constexpr uint32_t STIC_A_BEHIND = 0x2000; // the MOB goes behind the background
// Colour Stack background cards only.
inline constexpr uint32_t STIC_CARD_ADVANCE = 0x2000; // next colour-stack entry first
inline constexpr uint32_t STIC_CARD_MODE_MASK = 0x1800;
inline constexpr uint32_t STIC_CARD_SQUARES = 0x1000; // a colour-squares card
// Collision registers.
inline constexpr uint32_t STIC_COLL_BG = 0x100;
inline constexpr uint32_t STIC_COLL_BORDER = 0x200;

// The foreground colour 0-15 of a MOB attribute word or card word.
constexpr int stic_fg_colour(uint32_t word) {
    return int((word & 7) | (word >> 9 & 8));
}

// A MOB as the picture last showed it: its registers and the rows built
// from its card, or all zero when it was not painted.
struct stic_mob_drawn_t {
    uint32_t x, y, a, painted;
    uint16_t rows[16];
};

// What vid and the drawing planes were last drawn from. A frame redraws
// only the card rows and half-lines whose sources differ from these; with
// `valid` 0 the next frame is drawn whole.
struct stic_drawn_t {
    uint32_t valid;
    uint32_t fgbg, hdelay, vdelay, border, border_ext;
    uint32_t rows; // card rows the last background drawing redrew, bit r for row r
    uint8_t cstk[4];
    uint8_t row_sp[12]; // colour-stack entry at the start of each row
    uint8_t last_bg[12];
    uint16_t bt[STIC_CARDS];
    uint8_t gram[STIC_GMEM_SIZE - STIC_GROM_SIZE];
    stic_mob_drawn_t mob[8];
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
    stic_drawn_t drawn;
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

// Frame drawing. The background of either mode redraws the card rows that
// changed since the last drawn frame (all of them after stic_redraw_all)
// and notes them in drawn.rows.
void stic_draw_cstk(stic_t *stic);
void stic_draw_fgbg(stic_t *stic);
// The picture of the frame just scanned, into vid, and its collisions. Only
// what changed is drawn again; a debug build checks every frame against a
// whole redraw.
void stic_draw_frame(stic_t *stic);
// Forgets what vid was drawn from, so that the next frame is drawn whole:
// for when vid or the planes were changed behind the STIC's back (a state
// load).
void stic_redraw_all(stic_t *stic);

// Enters the STIC's state in the registry; machine assembly installs it as
// the registration hook of the register device.
void stic_ser_init(periph_t *p);
