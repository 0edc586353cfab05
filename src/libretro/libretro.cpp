// The libretro entry points. libretro hands its callbacks to the core
// through global setters and calls the core without a context, so these
// callbacks and the one pointer to the running core are the core's only
// globals.
#include <cstring>
#include <new>
#include <string>

#include <libretro.h>

#include "core.h"
#include "options.h"

namespace {

retro_environment_t environment_cb;
retro_video_refresh_t video_cb;
retro_audio_sample_batch_t audio_batch_cb;
retro_input_poll_t input_poll_cb;
retro_input_state_t input_state_cb;
lr_core *core;

lr_host host() {
    return {environment_cb, video_cb, audio_batch_cb, input_poll_cb, input_state_cb};
}

// "bin|int|itv|..." from the library's own list; built once, then constant.
const char *extensions() {
    static const std::string list = [] {
        std::string s;
        for (const char *const *e = vireo_extensions(); *e; e++)
            s += (s.empty() ? "" : "|") + std::string(*e);
        return s;
    }();
    return list.c_str();
}

} // namespace

RETRO_API unsigned retro_api_version(void) {
    return RETRO_API_VERSION;
}

RETRO_API void retro_set_environment(retro_environment_t cb) {
    environment_cb = cb;
    bool no_game = true;
    cb(RETRO_ENVIRONMENT_SET_SUPPORT_NO_GAME, &no_game);
    lr_options_declare(cb);
    static const retro_controller_description pads[] = {{"RetroPad", RETRO_DEVICE_JOYPAD}};
    static const retro_controller_info ports[] = {{pads, 1}, {pads, 1}, {nullptr, 0}};
    cb(RETRO_ENVIRONMENT_SET_CONTROLLER_INFO, const_cast<retro_controller_info *>(ports));
}

RETRO_API void retro_set_video_refresh(retro_video_refresh_t cb) {
    video_cb = cb;
}
RETRO_API void retro_set_audio_sample(retro_audio_sample_t) {}
RETRO_API void retro_set_audio_sample_batch(retro_audio_sample_batch_t cb) {
    audio_batch_cb = cb;
}
RETRO_API void retro_set_input_poll(retro_input_poll_t cb) {
    input_poll_cb = cb;
}
RETRO_API void retro_set_input_state(retro_input_state_t cb) {
    input_state_cb = cb;
}

RETRO_API void retro_init(void) {
    delete core;
    core = new (std::nothrow) lr_core;
    if (core) lr_core_start(core, environment_cb);
}

RETRO_API void retro_deinit(void) {
    delete core;
    core = nullptr;
}

RETRO_API void retro_get_system_info(retro_system_info *info) {
    std::memset(info, 0, sizeof *info);
    info->library_name = "vireo";
    info->library_version = VIREO_VERSION;
    info->valid_extensions = extensions();
    // vireo reads the .cfg beside a .bin and the members of a .zip itself.
    info->need_fullpath = true;
    info->block_extract = true;
}

RETRO_API void retro_get_system_av_info(retro_system_av_info *info) {
    if (core) lr_core_av_info(core, info);
}

RETRO_API void retro_set_controller_port_device(unsigned, unsigned) {}

RETRO_API bool retro_load_game(const retro_game_info *game) {
    if (!core) return false;
    return lr_core_load(core, host(), game && game->path ? game->path : nullptr);
}

RETRO_API bool retro_load_game_special(unsigned, const retro_game_info *, size_t) {
    return false;
}

RETRO_API void retro_unload_game(void) {
    if (core) lr_core_unload(core);
}

RETRO_API void retro_reset(void) {
    if (core && core->m) lr_core_reset(core, host());
}

RETRO_API void retro_run(void) {
    if (core && core->m) lr_core_run(core, host());
}

RETRO_API size_t retro_serialize_size(void) {
    return core ? lr_core_state_size(core) : 0;
}

RETRO_API bool retro_serialize(void *data, size_t size) {
    return core && lr_core_save_state(core, data, size);
}

RETRO_API bool retro_unserialize(const void *data, size_t size) {
    return core && lr_core_load_state(core, data, size);
}

// Cheats reach the console through the memory map, where the frontend
// writes RAM itself; the core takes no cheat codes of its own.
RETRO_API void retro_cheat_reset(void) {}
RETRO_API void retro_cheat_set(unsigned, bool, const char *) {}

RETRO_API unsigned retro_get_region(void) {
    return RETRO_REGION_NTSC;
}

RETRO_API void *retro_get_memory_data(unsigned id) {
    return core && core->m && id == RETRO_MEMORY_SYSTEM_RAM ? core->ram.bytes : nullptr;
}

RETRO_API size_t retro_get_memory_size(unsigned id) {
    return core && core->m && id == RETRO_MEMORY_SYSTEM_RAM ? core->ram.words * 2 : 0;
}
