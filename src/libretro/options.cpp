/*
 * Tells the frontend which settings exist and turns its text answers into the flags and numbers of
 * lr_options. One table, definitions, serves both directions: lr_options_declare hands it over
 * whole or flattens it into plain strings, and value_of takes a default from it when the frontend
 * has no answer. lr_options_read looks the options up by key, so a key renamed in the table has to
 * be renamed there too. Nothing is cached, and every read asks the frontend again.
 */
#include "options.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The value strings have to match LR_BUTTON_VALUES letter for letter, because button_of compares
// them with strcmp and returns its fallback for a choice it does not find.
struct button_choice {
    const char *value;
    unsigned id;
};

// Buttons free for Clear and Enter: A, B and Y are the action buttons and
// Select holds the keypad overlay.
constexpr button_choice button_choices[] = {
    {"L", RETRO_DEVICE_ID_JOYPAD_L},   {"R", RETRO_DEVICE_ID_JOYPAD_R},
    {"L2", RETRO_DEVICE_ID_JOYPAD_L2}, {"R2", RETRO_DEVICE_ID_JOYPAD_R2},
    {"L3", RETRO_DEVICE_ID_JOYPAD_L3}, {"R3", RETRO_DEVICE_ID_JOYPAD_R3},
    {"X", RETRO_DEVICE_ID_JOYPAD_X},   {"Start", RETRO_DEVICE_ID_JOYPAD_START},
};

// A null second member gives the choice no label of its own, so the frontend shows the value
// itself; the null pair ends the list.
#define LR_BUTTON_VALUES                                                                           \
    {                                                                                              \
        {"L", nullptr}, {"R", nullptr}, {"L2", nullptr}, {"R2", nullptr}, {"L3", nullptr},         \
            {"R3", nullptr}, {"X", nullptr}, {"Start", nullptr}, {                                 \
            nullptr, nullptr                                                                       \
        }                                                                                          \
    }

#define LR_ON_OFF                                                                                  \
    {                                                                                              \
        {"disabled", "Off"}, {"enabled", "On"}, {                                                  \
            nullptr, nullptr                                                                       \
        }                                                                                          \
    }

retro_core_option_v2_category categories[] = {
    {"system", "System", "The add-ons plugged into the console."},
    {"input", "Input", "Controllers and the keypad."},
    {nullptr, nullptr, nullptr},
};

// Each default has to be one of its entry's values. The entry with the null key stops the loops
// below, so new options go above it.
retro_core_option_v2_definition definitions[] = {
    {"vireo_ecs", "System > ECS computer module", "ECS computer module",
     "The ECS adds a second sound generator, more memory and the keyboard (the RetroKeyboard). "
     "Applies at the next reset.",
     nullptr, "system", LR_ON_OFF, "disabled"},
    {"vireo_voice", "System > Speech module", "Speech module",
     "The speech module lets games talk. Applies at the next reset.", nullptr, "system", LR_ON_OFF,
     "disabled"},
    {"vireo_swap", "Input > Swap controllers", "Swap controllers",
     "RetroPad 1 plays the console's right controller and RetroPad 2 the left one.", nullptr,
     "input", LR_ON_OFF, "disabled"},
    {"vireo_overlay_opacity",
     "Input > Keypad overlay opacity",
     "Keypad overlay opacity",
     "How solid the on-screen keypad is that holding Select shows.",
     nullptr,
     "input",
     {{"25", "25%"}, {"50", "50%"}, {"75", "75%"}, {"100", "100%"}, {nullptr, nullptr}},
     "75"},
    {"vireo_clear_button", "Input > Keypad Clear button", "Keypad Clear button",
     "The RetroPad button that presses the keypad's Clear key.", nullptr, "input", LR_BUTTON_VALUES,
     "L"},
    {"vireo_enter_button", "Input > Keypad Enter button", "Keypad Enter button",
     "The RetroPad button that presses the keypad's Enter key.", nullptr, "input", LR_BUTTON_VALUES,
     "R"},
    {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, {{nullptr, nullptr}}, nullptr},
};

retro_core_options_v2 options_v2 = {categories, definitions};

// "Description; default|other|..." for frontends without option structures.
void declare_plain(retro_environment_t env) {
    // All the strings are finished before a pointer into them is taken: texts may move its strings
    // while it grows, which could leave earlier c_str() pointers dangling.
    std::vector<std::string> texts;
    for (const auto *d = definitions; d->key; d++) {
        // The plain form takes the first value as the default, so it goes in front and the loop
        // skips it to avoid listing it twice. The opacity option becomes "Input > Keypad overlay
        // opacity; 75|25|50|100".
        std::string text = std::string(d->desc) + "; " + d->default_value;
        for (const auto *v = d->values; v->value; v++) {
            if (std::strcmp(v->value, d->default_value) != 0) text += std::string("|") + v->value;
        }
        texts.push_back(text);
    }
    std::vector<retro_variable> vars;
    for (size_t i = 0; definitions[i].key; i++)
        vars.push_back({definitions[i].key, texts[i].c_str()});
    vars.push_back({nullptr, nullptr});
    env(RETRO_ENVIRONMENT_SET_VARIABLES, vars.data());
}

// The frontend's value wins, then the table's default. The result is never null, so callers can
// pass it straight to strcmp or atoi.
const char *value_of(retro_environment_t env, const char *key) {
    retro_variable var = {key, nullptr};
    if (env(RETRO_ENVIRONMENT_GET_VARIABLE, &var) && var.value) return var.value;
    for (const auto *d = definitions; d->key; d++) {
        if (std::strcmp(d->key, key) == 0) return d->default_value;
    }
    return "";
}

unsigned button_of(retro_environment_t env, const char *key, unsigned fallback) {
    const char *value = value_of(env, key);
    for (const auto &choice : button_choices) {
        if (std::strcmp(choice.value, value) == 0) return choice.id;
    }
    return fallback;
}

} // namespace

void lr_options_declare(retro_environment_t env) {
    unsigned version = 0;
    if (!env(RETRO_ENVIRONMENT_GET_CORE_OPTIONS_VERSION, &version)) version = 0;
    if (version >= 2 && env(RETRO_ENVIRONMENT_SET_CORE_OPTIONS_V2, &options_v2)) return;
    declare_plain(env);
}

lr_options lr_options_read(retro_environment_t env) {
    lr_options o;
    o.ecs = std::strcmp(value_of(env, "vireo_ecs"), "enabled") == 0;
    o.voice = std::strcmp(value_of(env, "vireo_voice"), "enabled") == 0;
    o.swap = std::strcmp(value_of(env, "vireo_swap"), "enabled") == 0;
    int percent = std::atoi(value_of(env, "vireo_overlay_opacity"));
    // Text that is not a number comes out of atoi as 0 and so also lands on 75, the table's
    // default.
    if (percent <= 0 || percent > 100) percent = 75;
    // Multiplying first keeps the fraction in integer arithmetic: 75 gives 19125 / 100 = 191,
    // where 75 / 100 alone would be 0.
    o.overlay_alpha = static_cast<unsigned>(percent * 255 / 100);
    o.clear_button = button_of(env, "vireo_clear_button", RETRO_DEVICE_ID_JOYPAD_L);
    o.enter_button = button_of(env, "vireo_enter_button", RETRO_DEVICE_ID_JOYPAD_R);
    return o;
}
