// Host joystick records: every joystick SDL can open, with its axis
// calibration and thresholds, answered to games through EMU_LINK service 8.
// The console's own inputs are not driven from here; the handheld's buttons
// reach the console through the button mapping.
#pragma once

#include <SDL_joystick.h>

#include <cstdint>

struct cp1600_t;

enum {
    JOY_MAX = 4,
    JOY_AXES = 8,
    JOY_HATS = 4,
    JOY_EMU_LINK_API = 8,
    JOY_HAT_CENTRED = 15,
    JOY_THRESH_ONE = 1 << 22, // thresholds are fractions of 2^22 = 100 %
};

struct joy_axis_t {
    int16_t max, min, ctr, pos; // host units
    uint8_t inv;                // the configured range ran from high to low
    int16_t prv_ctr;
    uint64_t last; // SDL ticks (ms) of the last change
};

struct joy_t {
    char *name;
    int num_axes, num_balls, num_hats, num_buttons;
    SDL_Joystick *ptr; // null when the joystick could not be opened
    int32_t push_thresh, release_thresh;
    uint8_t autocenter;
    uint8_t dir_type; // 1: 16 directions, 2: 8, 4: 4
    joy_axis_t axis[JOY_AXES];
    int hat_dir[JOY_HATS]; // 0 E, 1 NE ... 7 SE counter-clockwise, 15 centred
    int disc_dir;
    int x_axis, y_axis;
};

struct emu_link_t;

extern joy_t *joy;
extern int joy_cnt;

// Finds and opens the host's joysticks (at most JOY_MAX) and registers the
// EMU_LINK service in `link`. configs holds one configuration string per
// joystick; the table and any entry may be null (or empty) for none. Returns 0.
int joy_init(int verbose, const char *const *configs, emu_link_t *link);

// Applies a configuration string to joystick j: comma-separated items
// "xaxis=N", "yaxis=N", "ac", "noac", "push=P", "rels=P", "4dir", "8dir",
// "16dir", "xrng=A:B", "yrng=A:B" (P, A, B in percent), optionally quoted.
void joy_config(int j, const char *config);

// EMU_LINK service 8: R2 selects the query, R3 the joystick.
int joy_emu_link(cp1600_t *cpu, int *fail, void *table);
