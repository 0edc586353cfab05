/*
 * Feeds a first-in, first-out queue to the installed input source: press, release and idle calls
 * append steps, and each poll takes one off the front.
 */
#include "support/scripted_buttons.h"

#include <deque>

#include "frontend/platform/platform.h"

namespace {

// A scripted step is an input change, or a poll that finds nothing.
struct script_step_t {
    bool event;
    plat_input_t change;
};

std::deque<script_step_t> script;

bool script_source(plat_input_t *in) {
    if (script.empty()) return false;
    const script_step_t step = script.front();
    script.pop_front();
    // An idle step leaves *in untouched and returns false, as an empty script does: press, idle 2,
    // release polls as true, false, false, true.
    if (step.event) *in = step.change;
    return step.event;
}

} // namespace

void plat_script_use() {
    script.clear();
    plat_set_input_source(script_source);
}

void plat_script_press(int button) {
    script.push_back({true, {0, gp2x_button_bits(button)}});
}
void plat_script_release(int button) {
    script.push_back({true, {gp2x_button_bits(button), 0}});
}

void plat_script_idle(int polls) {
    for (int i = 0; i < polls; ++i) script.push_back({false, {0, 0}});
}

void plat_script_tap(int button) {
    plat_script_press(button);
    plat_script_release(button);
}

int plat_script_pending() {
    return static_cast<int>(script.size());
}
