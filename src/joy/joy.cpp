// Finding, opening and calibrating the host's joysticks.
#include "joy/joy.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "registry/emu_link.h"

// Both stay null and 0 when SDL fails to start or reports no joysticks, so a reader has to check
// joy_cnt before indexing the table.
joy_t *joy = nullptr;
int joy_cnt = 0;

namespace {

// Defaults: push at about 17 %, release at 10 %, 16 directions.
constexpr int32_t JOY_PUSH_DEFAULT = 699050;
constexpr int32_t JOY_RELEASE_DEFAULT = 419430;
constexpr uint8_t JOY_DIR_16 = 1;
constexpr int16_t JOY_CENTRE_SLOP = 1000;

// SDL's hat bits to the compass codes the service reports.
int joy_hat_code(Uint8 hat) {
    // The diagonals are single case values because SDL defines them as two direction bits
    // combined. The centred position falls to the default, as does a combination SDL does not
    // name.
    switch (hat) {
    case SDL_HAT_RIGHT:
        return 0;
    case SDL_HAT_RIGHTUP:
        return 1;
    case SDL_HAT_UP:
        return 2;
    case SDL_HAT_LEFTUP:
        return 3;
    case SDL_HAT_LEFT:
        return 4;
    case SDL_HAT_LEFTDOWN:
        return 5;
    case SDL_HAT_DOWN:
        return 6;
    case SDL_HAT_RIGHTDOWN:
        return 7;
    default:
        return JOY_HAT_CENTRED;
    }
}

// A stick at rest sits near zero; one that reads far off at start-up is
// held, so its resting place is taken to be the middle.
void joy_calibrate(joy_t *j) {
    uint64_t now = SDL_GetTicks();
    for (int a = 0; a < JOY_AXES; a++) {
        joy_axis_t &ax = j->axis[a];
        // An axis the stick lacks counts as resting at 0, so SDL is not asked for it. The pointer
        // must be open, which is why joy_init calls this only after a successful open.
        int16_t v = a < j->num_axes ? SDL_JoystickGetAxis(j->ptr, a) : 0;
        ax.pos = v;
        // A reading of 600 becomes the centre, with range -15783 to 16984; a reading of 20000
        // gives centre 0 and range -16383 to 16384. The slop of 1000 also keeps both ends inside
        // int16_t.
        ax.ctr = (v >= -JOY_CENTRE_SLOP && v <= JOY_CENTRE_SLOP) ? v : 0;
        ax.prv_ctr = ax.ctr;
        ax.max = static_cast<int16_t>(ax.ctr + 0x4000);
        ax.min = static_cast<int16_t>(ax.ctr - 0x3FFF);
        ax.last = now;
    }
    for (int h = 0; h < JOY_HATS; h++)
        j->hat_dir[h] =
            h < j->num_hats ? joy_hat_code(SDL_JoystickGetHat(j->ptr, h)) : JOY_HAT_CENTRED;
}

void joy_set_defaults(joy_t *j) {
    j->push_thresh = JOY_PUSH_DEFAULT;
    j->release_thresh = JOY_RELEASE_DEFAULT;
    j->autocenter = 0;
    j->dir_type = JOY_DIR_16;
    j->x_axis = 0;
    j->y_axis = 1;
    // A joystick that fails to open is not calibrated, and the zero left by calloc would mean
    // east.
    for (int h = 0; h < JOY_HATS; h++) j->hat_dir[h] = JOY_HAT_CENTRED;
}

[[noreturn]] void joy_out_of_memory() {
    fputs("joy: out of memory\n", stderr);
    exit(1);
}

} // namespace

int joy_init(int verbose, const char *const *configs, emu_link_t *link) {
    // Harmless when the button reader has started the subsystem already.
    if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0) return 0;
    // SDL returns a negative number on error, which the next test treats like no joysticks.
    int count = SDL_NumJoysticks();
    if (count <= 0) return 0;
    if (count > JOY_MAX) count = JOY_MAX;
    if (verbose) printf("joy:  Found %d joystick(s)\n", count);

    joy_t *recs = static_cast<joy_t *>(calloc(count, sizeof(joy_t)));
    if (!recs) joy_out_of_memory();
    joy = recs;
    joy_cnt = count;

    for (int i = 0; i < count; i++) {
        joy_t *j = &joy[i];
        joy_set_defaults(j);
        const char *name = SDL_JoystickName(i);
        j->name = strdup(name ? name : "");
        if (!j->name) joy_out_of_memory();
        if (verbose) printf("joy:  Joystick JS%d \"%s\"\n", i, j->name);

        // A failed open keeps its record with zero axes and hats, so the index still matches the
        // configs entry.
        j->ptr = SDL_JoystickOpen(i);
        if (!j->ptr) {
            if (verbose) printf("joy:     Unavailable:  Could not open.\n");
        } else {
            j->num_axes = SDL_JoystickNumAxes(j->ptr);
            j->num_balls = SDL_JoystickNumBalls(j->ptr);
            j->num_hats = SDL_JoystickNumHats(j->ptr);
            j->num_buttons = SDL_JoystickNumButtons(j->ptr);
            joy_calibrate(j);
            if (verbose)
                printf("joy:     %d axes, %d trackball(s), %d hat(s), %d button(s)\n", j->num_axes,
                       j->num_balls, j->num_hats, j->num_buttons);
        }
        // This comes last, because the defaults and the calibration would overwrite the ranges and
        // thresholds it sets.
        if (configs && configs[i] && configs[i][0]) joy_config(i, configs[i]);
    }

    std::string warning;
    emu_link_register(link, joy_emu_link, JOY_EMU_LINK_API, &warning);
    fputs(warning.c_str(), stderr);
    return 0;
}
