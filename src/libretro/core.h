// One running core: the console, the options it runs with, what the
// frontend sees of it (picture, sound, RAM) and the state of the two pads.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <libretro.h>

#include "ecs_keyboard.h"
#include "options.h"
#include "pad_input.h"
#include "ram_window.h"
#include "vireo/vireo.h"

// The frontend's callbacks, as libretro hands them to the core.
struct lr_host {
    retro_environment_t environment;
    retro_video_refresh_t video;
    retro_audio_sample_batch_t audio;
    retro_input_poll_t poll;
    retro_input_state_t input;
};

struct lr_core {
    retro_log_printf_t log = nullptr;
    std::string system_dir;          // empty: the frontend has none
    std::string game_path;           // empty: the free demo
    lr_options options{};            // as the frontend has them now
    bool ecs = false, voice = false; // the add-ons of the console that runs
    vireo *m = nullptr;
    bool halted = false; // the game stopped the processor; said once

    retro_pixel_format format = RETRO_PIXEL_FORMAT_XRGB8888;
    uint32_t palette[16] = {};
    int width = 0, height = 0;
    // The console's picture as last converted, and the same in the
    // frontend's format; only the rows that changed are converted again.
    std::vector<uint8_t> indices;
    std::vector<uint32_t> picture;
    std::vector<uint16_t> picture565;
    // The picture with the keypad overlay over it, while it shows.
    std::vector<uint32_t> shown;
    std::vector<uint16_t> shown565;
    std::vector<int16_t> mono, stereo;

    lr_pad_input pads[2];
    lr_ecs_keyboard keyboard;
    lr_ram_window ram{};

    lr_core() = default;
    lr_core(const lr_core &) = delete;
    lr_core &operator=(const lr_core &) = delete;
    ~lr_core() { vireo_destroy(m); }
};

void lr_log(const lr_core *core, retro_log_level level, const char *format, ...)
    __attribute__((format(printf, 3, 4)));

// Called once the frontend's environment is known (retro_init).
void lr_core_start(lr_core *core, retro_environment_t env);
// Builds the console with the options' add-ons and attaches `path` (NULL:
// the free demo). False with the reason logged when either fails.
bool lr_core_load(lr_core *core, const lr_host &host, const char *path);
// Frees the console and forgets the game; the core can load again.
void lr_core_unload(lr_core *core);
// RESET, or a new console when an add-on option changed since the load.
void lr_core_reset(lr_core *core, const lr_host &host);
void lr_core_run(lr_core *core, const lr_host &host);
void lr_core_av_info(const lr_core *core, retro_system_av_info *info);
// A state is the console's own state bytes followed by what the core keeps
// of the pads between frames (the overlay's pick and the buttons of the
// last frame), so that a loaded state replays the same inputs to the same
// frames, overlay and all.
inline constexpr size_t lr_pad_state_size = 5; // per pad: pick, then the buttons (LE)
size_t lr_core_state_size(const lr_core *core);
bool lr_core_save_state(lr_core *core, void *data, size_t size);
bool lr_core_load_state(lr_core *core, const void *data, size_t size);
