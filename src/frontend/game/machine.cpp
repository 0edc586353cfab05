#include "frontend/game/machine.h"

#include <cstdio>
#include <cstdlib>

#include "frontend/files/settings.h"
#include "frontend/game/main_loop.h"
#include "frontend/platform/platform.h"
#include "notes/notes.h"
#include "joy/joy.h"

cfg_t intv;
speed_t intv_speed;
snd_t intv_audio;

namespace {

cfg_override_t cfg_override = nullptr;

void host_configure(cfg_t *c, void *) {
    c->ecs_enable = intel_ecs_wanted() ? 1 : -1;
    c->ivc_enable = intel_voice_wanted() ? 1 : -1;
    c->ivc_page_files = 1;
    if (cfg_override) cfg_override(c);
}

void host_log(void *, int level, const char *message) {
    fputs(message, level >= 2 ? stderr : stdout);
}

int host_open_display(gfx_t *gfx, int fullscreen) {
    if (gfx_open_screen(gfx, fullscreen)) return -1;
    gfx_set_frame_settings(
        gfx, {&INTEL.psp_skip_max_frame, &INTEL.psp_skip_cur_frame, &INTEL.intel_render_mode});
    return 0;
}

int host_open_audio(int rate) {
    snd_t *snd = &intv_audio;
    if (snd_init(snd, rate, nullptr)) return -1;
    // The audio thread must stop before the program's teardown at exit (a
    // fatal error, or leaving from the menu) frees what its callback reads.
    atexit(audio_shutdown);
    // The mixer plays at the handheld's volume while the front end's sound
    // setting is on.
    snd_set_volume_source(snd, gp2xGetSoundVolume);
    snd_set_enable_source(snd, [] { return INTEL.intel_snd_enable; });
    return 0;
}

// The program's parts around the machine once it is built: the screen, the
// audio device, rate control, the joysticks and the button handler; false
// with the message the program stops with.
bool host_attach(cfg_t *c, std::string *error) {
    if (host_open_display(&c->gfx, c->fullscreen)) {
        *error = "ERROR:  Failed to initialize graphics\n";
        return false;
    }
    if (c->audio_rate && !c->no_audio_device) {
        if (host_open_audio(c->audio_rate))
            host_log(nullptr, 2, "WARNING:  Failed to initialize sound.  Disabled.\n");
        else
            c->audio_device = 1;
    }
    if (c->rate_ctrl && speed_init(&intv_speed, &c->gfx, 1)) {
        *error = "ERROR:  Failed to initialize rate control.\n";
        return false;
    }
    const char *joy_cfg[4] = {nullptr, nullptr, nullptr, nullptr};
    if (joy_init(1, joy_cfg, c->bus->emu_link)) {
        *error = "ERROR:  Failed to initialize joystick subsystem.\n";
        return false;
    }
    if (event_init(&c->inputs)) {
        *error = "ERROR:  Failed to initialize event subsystem.\n";
        return false;
    }
    return true;
}

void host_state_loaded(cfg_t *c) {
    if (!c->rate_ctrl) return;
    intv_speed.periph.now = c->bus->periph.now;
    speed_resync(&intv_speed);
}

// The devices' notes are printed as they come, for the whole run of the
// program, on its main thread.
notes_scope_t *const program_notes = new notes_scope_t(host_log, nullptr);

const cfg_host_t program_host = {host_configure,
                                 true,
                                 host_state_loaded,
                                 host_log,
                                 nullptr,
                                 main_loop_processor_stopped};

} // namespace

void cfg_set_override(cfg_override_t fn) {
    cfg_override = fn;
}

cfg_t *cfg_init(int, char **) {
    std::string error;
    if (!cfg_build(&intv, &program_host, cfg_images_t{}, &error) || !host_attach(&intv, &error)) {
        fflush(stdout);
        fputs(error.c_str(), stderr);
        exit(1);
    }
    return &intv;
}

int cfg_load_bin(const char *path) {
    std::string error;
    const int r = cfg_load_bin_into(&intv, path, &error);
    if (r && !error.empty()) fputs(error.c_str(), stderr);
    return r;
}

int cfg_apply_addons(bool ecs, bool voice) {
    std::string error;
    const int result = cfg_apply_addons_to(&intv, ecs, voice, &error);
    if (!error.empty()) fputs(error.c_str(), stderr);
    return result;
}

cfg_game_t cfg_attached_game() {
    return cfg_attached_game_of(&intv);
}
