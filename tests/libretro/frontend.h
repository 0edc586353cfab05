/* A small libretro frontend for the tests: loads a core with dlopen, hands
 * it scripted RetroPad and keyboard input, keeps what it shows, plays and
 * declares (picture, sound, options, input descriptors, memory map, log). */
#ifndef VIREO_TESTS_LIBRETRO_FRONTEND_H
#define VIREO_TESTS_LIBRETRO_FRONTEND_H

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#include <libretro.h>

enum { FE_MAX_OPTIONS = 32, FE_MAX_DESCRIPTORS = 64, FE_MAX_MAPS = 8, FE_LOG_SIZE = 16384 };

typedef struct fe_option {
    char key[64];
    char value[64];
    char info[512];
    char category[64];
    int value_count;
} fe_option;

typedef struct fe_core {
    void *handle;
    void (*init)(void);
    void (*deinit)(void);
    void (*set_environment)(retro_environment_t);
    void (*set_video_refresh)(retro_video_refresh_t);
    void (*set_audio_sample)(retro_audio_sample_t);
    void (*set_audio_sample_batch)(retro_audio_sample_batch_t);
    void (*set_input_poll)(retro_input_poll_t);
    void (*set_input_state)(retro_input_state_t);
    void (*get_system_info)(struct retro_system_info *);
    void (*get_system_av_info)(struct retro_system_av_info *);
    bool (*load_game)(const struct retro_game_info *);
    void (*unload_game)(void);
    void (*run)(void);
    void (*reset)(void);
    size_t (*serialize_size)(void);
    bool (*serialize)(void *, size_t);
    bool (*unserialize)(const void *, size_t);
    void *(*get_memory_data)(unsigned);
    size_t (*get_memory_size)(unsigned);

    /* What the frontend offers: XRGB8888 unless refused (then RGB565). */
    bool refuse_xrgb8888;

    /* What the core declared. */
    char system_dir[512];
    bool no_game;
    enum retro_pixel_format format;
    fe_option options[FE_MAX_OPTIONS];
    int option_count;
    int category_count;
    bool options_updated;
    struct retro_input_descriptor descriptors[FE_MAX_DESCRIPTORS];
    int descriptor_count;
    struct retro_memory_descriptor maps[FE_MAX_MAPS];
    int map_count;
    char log[FE_LOG_SIZE];
    size_t log_length;

    /* The last frame, as XRGB8888 (or RGB565 in the low 16 bits when the
     * core sent that), and the last frame's sound. */
    uint32_t *picture;
    unsigned width, height;
    int video_calls;
    int16_t *audio; /* interleaved stereo */
    size_t audio_frames, audio_capacity;
    int audio_batches;

    /* Input for the next retro_run. */
    uint32_t buttons[2]; /* bit RETRO_DEVICE_ID_JOYPAD_* */
    int16_t stick_x[2], stick_y[2];
    bool keys[RETROK_LAST];
} fe_core;

/* dlopen + retro_set_* + retro_init; the system folder is `system_dir`.
 * `refuse_xrgb8888` makes the frontend one that shows RGB565 only.
 * 0 on success, or -1 with the reason on stderr. */
int fe_open(fe_core *core, const char *path, const char *system_dir, bool refuse_xrgb8888);
void fe_close(fe_core *core);

/* Every call into the core goes through these, so that the callbacks know
 * which core called them. */
bool fe_load(fe_core *core, const char *game_path); /* NULL: no game */
void fe_unload(fe_core *core);
void fe_run(fe_core *core);
void fe_reset(fe_core *core);
size_t fe_state_size(fe_core *core);
bool fe_save_state(fe_core *core, void *data, size_t size);
bool fe_load_state(fe_core *core, const void *data, size_t size);

/* Sets an option's value as the user would; the core sees it at its next
 * retro_run (or reset). 0, or -1 when the core has no such option. */
int fe_set_option(fe_core *core, const char *key, const char *value);
const fe_option *fe_option_named(const fe_core *core, const char *key);
bool fe_has_descriptor(const fe_core *core, unsigned port, unsigned device, unsigned index,
                       unsigned id);

#endif
