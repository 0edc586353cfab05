// EMU_LINK service 8: a game asks about the host's joysticks. R2 selects
// the query, R3 the joystick; answers come back in R0-R3.
#include "cp1600/cp1600.h"
#include "joy/joy.h"

namespace {

// Answers one query about one joystick: the request is checked, the record picked, and the result
// left in the CPU's registers and the return value. Positions, limits and hats come from the
// stored record, while buttons are read from SDL at the moment of the call. R2 and R3 are copied
// first because answers overwrite them.
enum {
    JOY_FN_COUNT,
    JOY_FN_GEOMETRY,
    JOY_FN_RAW,
    JOY_FN_MIN,
    JOY_FN_MAX,
    JOY_FN_CENTRE,
    JOY_FN_SCALED,
    JOY_FN_BUTTONS,
    JOY_FN_HATS,
};

constexpr int JOY_SCALE = 128;

// Position relative to the centre, -128 at the minimum and 128 at the
// maximum. Readings past a calibrated limit stay at the limit.
int joy_scaled(const joy_axis_t &ax) {
    // Each side has its own span, so an off-centre stick still reaches both ends. With centre 0
    // and maximum 16384, a position of 8192 gives 64.
    int span = ax.pos > ax.ctr ? ax.max - ax.ctr : ax.ctr - ax.min;
    if (span == 0) span = 1;
    int v = (ax.pos - ax.ctr) * JOY_SCALE / span;
    if (v > JOY_SCALE) v = JOY_SCALE;
    if (v < -JOY_SCALE) v = -JOY_SCALE;
    return v;
}

uint32_t joy_buttons(const joy_t &j) {
    uint32_t bits = 0;
    if (!j.ptr) return 0;
    for (int b = 0; b < j.num_buttons && b < 32; b++)
        if (SDL_JoystickGetButton(j.ptr, b)) bits |= 1u << b;
    return bits;
}

void joy_pair(cp1600_t *cpu, int x, int y) {
    // Negative values go out as 16-bit two's complement: -128 becomes 0xFF80.
    cpu->r[1] = static_cast<uint16_t>(x);
    cpu->r[2] = static_cast<uint16_t>(y);
}

} // namespace

int joy_emu_link(cp1600_t *cpu, int *fail, void *) {
    int fn = cpu->r[2];
    int jn = cpu->r[3];
    *fail = 0;
    // The count query needs no joystick, so R3 is ignored for it.
    if (fn > JOY_FN_HATS || (fn != JOY_FN_COUNT && jn >= joy_cnt)) {
        *fail = 1;
        return 0xFFFF;
    }
    if (fn == JOY_FN_COUNT) return joy_cnt;

    const joy_t &j = joy[jn];
    const joy_axis_t &x = j.axis[j.x_axis];
    const joy_axis_t &y = j.axis[j.y_axis];
    switch (fn) {
    case JOY_FN_GEOMETRY:
        cpu->r[1] = static_cast<uint16_t>(j.num_balls);
        cpu->r[2] = static_cast<uint16_t>(j.num_hats);
        cpu->r[3] = static_cast<uint16_t>(j.num_buttons);
        return j.num_axes;
    case JOY_FN_RAW:
        joy_pair(cpu, x.pos, y.pos);
        return 0;
    case JOY_FN_MIN:
        joy_pair(cpu, x.min, y.min);
        return 0;
    case JOY_FN_MAX:
        joy_pair(cpu, x.max, y.max);
        return 0;
    case JOY_FN_CENTRE:
        joy_pair(cpu, x.ctr, y.ctr);
        return 0;
    case JOY_FN_SCALED:
        joy_pair(cpu, joy_scaled(x), joy_scaled(y));
        return j.disc_dir;
    case JOY_FN_BUTTONS: {
        uint32_t bits = joy_buttons(j);
        joy_pair(cpu, bits & 0xFFFF, bits >> 16);
        return 0;
    }
    default: {
        int hats = 0;
        // Hat 0 takes the lowest four bits. Four centred hats give 0xFFFF, the value also returned
        // on failure, so only *fail tells the two apart.
        for (int h = 0; h < JOY_HATS; h++) hats |= (j.hat_dir[h] & 0xF) << (4 * h);
        return hats;
    }
    }
}
