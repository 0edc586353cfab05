// Display output: the 160x200 picture the STIC draws each frame, and the
// device that copies it, doubled horizontally, onto the 320x240 screen.
//
// This header is shared by the emulated chips and the host, so it names no
// SDL type beyond a forward-declared surface. The bookkeeping parts
// (palettes, border colour, display-enable state) live in the chip library
// vireo_gfx_chip; the SDL parts (init, tick, caption) in the host library
// vireo_gfx, which installs `set_palette` so that the chip side can reach
// the surface's palette without including SDL.
#pragma once

#include <cstdint>

#include "periph/machine_timing.h"
#include "periph/periph.h"

struct SDL_Surface;

enum {
    GFX_VID_W = 160,
    GFX_VID_H = 200,
    GFX_FRAME_CYCLES = MACHINE_FRAME_CYCLES,
};

// Laid out exactly like SDL_Color (red, green, blue, one unused byte).
struct gfx_color_t {
    uint8_t r;
    uint8_t g;
    uint8_t b;
    uint8_t unused;
};

struct gfx_t;
typedef void (*gfx_palette_fn_t)(gfx_t *gfx, const gfx_color_t *colours, int count);

// The front end's settings that the display output follows. They may change
// while the game runs (the settings menu), so the device keeps where they are.
// A null entry reads as 0: no frame skipping, normal rendering.
struct gfx_frame_settings_t {
    const int *skip_max;    // frames left out between two shown ones
    int *skip_cur;          // frames still to leave out before the next shown one
    const int *render_mode; // 0 ("normal") copies the picture to the screen
};

struct gfx_t {
    periph_t periph;
    uint8_t *vid;        // 200 rows of 160 colour indexes 0-15
    uint32_t dirty;      // vid holds a frame not yet shown
    uint32_t drop_frame; // frames still to drop (raised by rate control)
    uint32_t b_color;    // border colour last reported
    SDL_Surface *scr;    // the front end's 320x240 back surface (16 or 32 bits)
    gfx_color_t pal_on[32];
    gfx_color_t pal_off[32];
    uint32_t pal_enabled; // which palette the surface was last given
    int32_t ofs_x;        // centring of a 320x200 picture in the video mode
    int32_t ofs_y;
    gfx_palette_fn_t set_palette;  // installed by gfx_init; none without a screen
    gfx_frame_settings_t settings; // given by gfx_set_frame_settings after gfx_init
    uint8_t *shown;                // vid as last put on the screen (same allocation as vid)
    uint64_t frames;               // frames handed over by gfx_frame_tick
    // A screen presents the frames (gfx_present, between slices): the frame
    // mark leaves dirty to it.
    int presents;
};

// The screen areas one frame's copy redrew, for the video layer to take
// over. A screen row is 20 groups of 16 pixels (eight picture pixels); its
// changed groups make runs, a single unchanged group between two changes
// joining them. A run exactly below one of the row before makes that
// rectangle taller; any other starts a rectangle. Once there is no room
// for more, the rest of the rows go into one rectangle across the screen.
enum { GFX_AREA_GROUPS = GFX_VID_W / 8, GFX_AREA_GROUP_W = 16 };
struct gfx_area_t {
    int16_t x, y;
    uint16_t w, h;
};
struct gfx_areas_t {
    enum { ROOM = 255 };
    gfx_area_t areas[ROOM + 1];
    int count = 0;
    // Rows in increasing order, each at most once; bit g of groups for
    // group g. Then finish, once.
    void add(int screen_row, uint32_t groups);
    void finish();

  private:
    enum { RUNS = GFX_AREA_GROUPS / 2 + 1 };
    struct run_t {
        int g0, g1, area; // groups g0 .. g1 - 1
    };
    run_t above[RUNS];
    uint32_t above_groups = 0; // the groups the runs above were made from
    int n_above = 0, above_row = -2;
    int spill_from = -1, spill_to = -1;
};

// The console's 16 colours followed by 16 extra ones the STIC never produces.
extern const uint8_t gfx_stic_palette[32][3];
// gfx_stic_palette as the front end's colours (psp_sdl_rgb), built by gfx_init.
extern uint16_t gfx_stic_palette_rgb[32];

// SDL-free part.
// Clears the record, allocates the picture and makes the device a frame
// mark: 0, or -1 out of memory.
int gfx_setup(gfx_t *gfx);
// The frame mark's tick: the frame is handed over (frames counted; dirty
// cleared unless a screen presents it) and the bus stops at the end of the
// step, so that whoever runs the machine takes the frame between slices.
int32_t gfx_frame_tick(periph_t *gfx, uint32_t len);
void gfx_palette_init(gfx_t *gfx); // pal_on from gfx_stic_palette, pal_off halved
void gfx_set_bord(gfx_t *gfx, int colour);
void gfx_vid_enable(gfx_t *gfx, int enabled);
// Enters the display's state in the registry; machine assembly installs it as
// the registration hook.
void gfx_ser_init(periph_t *gfx);

// Host part. gfx_init sets the record up as gfx_setup does and adds the
// screen; gfx_open_screen adds the screen to a record already set up.
int gfx_init(gfx_t *gfx, int width, int height, int depth, int fullscreen);
int gfx_open_screen(gfx_t *gfx, int fullscreen);
// Puts the frame handed over on the screen and has it presented, or drops
// it as rate control and the frame-skip setting ask. The front end calls it
// between slices, after each frame.
void gfx_present(gfx_t *gfx);
// Where the frame-skip and render settings are; machine assembly gives the
// settings record's fields right after gfx_init.
void gfx_set_frame_settings(gfx_t *gfx, const gfx_frame_settings_t &settings);
void gfx_set_title(const char *title);
