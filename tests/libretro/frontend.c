/*
 * Hosts a libretro core inside a test program: loads its shared library, installs callbacks and
 * records what the core reports. Each wrapper points the static `current` at its fe_core before
 * calling the core; the callbacks then take scripted input from that record and store pictures,
 * sound, options and log text in it. fe_open must succeed before the other wrappers are used, and
 * fe_close releases the buffers at the end. Because `current` is one shared pointer, calls into
 * different cores must not overlap. The macro has to precede the first include to take effect.
 */
#define _GNU_SOURCE /* RTLD_NODELETE */
#include "frontend.h"

#include <dlfcn.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* libretro's callbacks carry no context: the core being called is this. */
static fe_core *current;

/* A null source becomes an empty string, and text too long for the buffer is cut but still
   terminated. */
static void copy_text(char *to, size_t size, const char *from) {
    snprintf(to, size, "%s", from ? from : "");
}

static void log_cb(enum retro_log_level level, const char *format, ...) {
    (void)level;
    fe_core *c = current;
    va_list args;
    va_start(args, format);
    int n = vsnprintf(c->log + c->log_length, FE_LOG_SIZE - c->log_length, format, args);
    va_end(args);
    if (n > 0) c->log_length += (size_t)n;
    /* vsnprintf returns the length it wanted, not what fitted. With 16380 bytes used, a
       10-character message stores 3 characters and moves the length to 16390; it is pulled back to
       16383, the terminator's place, so the size passed next time cannot wrap below zero. */
    if (c->log_length >= FE_LOG_SIZE) c->log_length = FE_LOG_SIZE - 1;
}

/* Copies the texts into the record and starts each option at its default. A new declaration
   replaces the old one, and options past FE_MAX_OPTIONS are dropped. */
static void keep_options_v2(fe_core *c, const struct retro_core_options_v2 *o) {
    c->option_count = 0;
    for (const struct retro_core_option_v2_definition *d = o->definitions;
         d->key && c->option_count < FE_MAX_OPTIONS; d++) {
        fe_option *opt = &c->options[c->option_count++];
        copy_text(opt->key, sizeof opt->key, d->key);
        copy_text(opt->value, sizeof opt->value, d->default_value);
        copy_text(opt->info, sizeof opt->info, d->info);
        copy_text(opt->category, sizeof opt->category, d->category_key);
        opt->value_count = 0;
        while (d->values[opt->value_count].value) opt->value_count++;
    }
    c->category_count = 0;
    /* The category list may be null, hence the test of k before its key. */
    for (const struct retro_core_option_v2_category *k = o->categories; k && k->key; k++) {
        c->category_count++;
    }
}

/* Returning true tells the core that the request was honoured; false, also the answer to unknown
   commands, tells it to do without. */
static bool environment_cb(unsigned cmd, void *data) {
    fe_core *c = current;
    switch (cmd) {
    case RETRO_ENVIRONMENT_GET_LOG_INTERFACE:
        ((struct retro_log_callback *)data)->log = log_cb;
        return true;
    case RETRO_ENVIRONMENT_GET_SYSTEM_DIRECTORY:
        *(const char **)data = c->system_dir;
        return true;
    case RETRO_ENVIRONMENT_SET_SUPPORT_NO_GAME:
        c->no_game = *(const bool *)data;
        return true;
    case RETRO_ENVIRONMENT_SET_PIXEL_FORMAT: {
        enum retro_pixel_format asked = *(const enum retro_pixel_format *)data;
        /* A refused format leaves c->format as it was, so video_cb keeps decoding by the last
           accepted one. */
        bool shown = asked == RETRO_PIXEL_FORMAT_RGB565 ||
                     (asked == RETRO_PIXEL_FORMAT_XRGB8888 && !c->refuse_xrgb8888);
        if (shown) c->format = asked;
        return shown;
    }
    /* Version 2 steers the core to SET_CORE_OPTIONS_V2, the one option declaration handled here. */
    case RETRO_ENVIRONMENT_GET_CORE_OPTIONS_VERSION:
        *(unsigned *)data = 2;
        return true;
    case RETRO_ENVIRONMENT_SET_CORE_OPTIONS_V2:
        keep_options_v2(c, data);
        return true;
    case RETRO_ENVIRONMENT_GET_VARIABLE: {
        struct retro_variable *var = data;
        /* The core receives a pointer into the record, so a later fe_set_option changes the text
           behind it. */
        const fe_option *opt = fe_option_named(c, var->key);
        var->value = opt ? opt->value : NULL;
        return opt != NULL;
    }
    case RETRO_ENVIRONMENT_GET_VARIABLE_UPDATE:
        *(bool *)data = c->options_updated;
        /* Reading clears the flag, so several fe_set_option calls between two reads are reported
           as one update. */
        c->options_updated = false;
        return true;
    case RETRO_ENVIRONMENT_SET_INPUT_DESCRIPTORS: {
        c->descriptor_count = 0;
        for (const struct retro_input_descriptor *d = data;
             d->description && c->descriptor_count < FE_MAX_DESCRIPTORS; d++) {
            /* The struct is copied but its description still points at the core's own string. */
            c->descriptors[c->descriptor_count++] = *d;
        }
        return true;
    }
    case RETRO_ENVIRONMENT_SET_MEMORY_MAPS: {
        const struct retro_memory_map *map = data;
        c->map_count = 0;
        for (unsigned i = 0; i < map->num_descriptors && i < FE_MAX_MAPS; i++) {
            c->maps[c->map_count++] = map->descriptors[i];
        }
        return true;
    }
    /* Accepted so that the core carries on, but nothing is kept. */
    case RETRO_ENVIRONMENT_SET_CONTROLLER_INFO:
    case RETRO_ENVIRONMENT_SET_MESSAGE:
        return true;
    default:
        return false;
    }
}

static void video_cb(const void *data, unsigned width, unsigned height, size_t pitch) {
    fe_core *c = current;
    c->video_calls++;
    /* A null picture means the core repeats the last frame: the call is counted and the stored
       picture stays. */
    if (!data) return;
    /* Width and height start at 0, so the first real frame allocates the buffer; later ones reuse
       it until the size changes. */
    if (width != c->width || height != c->height) {
        free(c->picture);
        c->picture = malloc((size_t)width * height * sizeof *c->picture);
        c->width = width;
        c->height = height;
    }
    for (unsigned y = 0; y < height; y++) {
        /* Pitch is in bytes and may exceed the visible row, so rows are found by pitch and not by
           width. */
        const uint8_t *row = (const uint8_t *)data + y * pitch;
        for (unsigned x = 0; x < width; x++) {
            uint32_t *p = c->picture + (size_t)y * width + x;
            if (c->format == RETRO_PIXEL_FORMAT_RGB565) {
                uint16_t v;
                memcpy(&v, row + 2 * x, 2);
                *p = v;
            } else {
                memcpy(p, row + 4 * x, 4);
            }
        }
    }
}

static size_t audio_batch_cb(const int16_t *data, size_t frames) {
    fe_core *c = current;
    c->audio_batches++;
    /* Capacity counts stereo frames, two samples each. A first batch of 800 frames reserves 1600
       frames, or 3200 samples, which leaves room for more batches before the next realloc. */
    if (c->audio_frames + frames > c->audio_capacity) {
        c->audio_capacity = (c->audio_frames + frames) * 2;
        c->audio = realloc(c->audio, c->audio_capacity * 2 * sizeof *c->audio);
    }
    memcpy(c->audio + c->audio_frames * 2, data, frames * 2 * sizeof *data);
    c->audio_frames += frames;
    return frames;
}

/* Goes through the batch path, so each single sample also raises audio_batches. */
static void audio_sample_cb(int16_t left, int16_t right) {
    int16_t pair[2] = {left, right};
    audio_batch_cb(pair, 1);
}

/* Nothing to fetch: the test writes the input fields before fe_run. */
static void input_poll_cb(void) {}

static int16_t input_state_cb(unsigned port, unsigned device, unsigned index, unsigned id) {
    fe_core *c = current;
    /* Keys are answered before the port check, so they read the same on any port; the id test
       keeps the index inside the array. */
    if (device == RETRO_DEVICE_KEYBOARD) return id < RETROK_LAST && c->keys[id];
    if (port > 1) return 0;
    /* One bit per button: with buttons[0] = 0x0101, ids 0 and 8 read 1 and the other ids read 0. */
    if (device == RETRO_DEVICE_JOYPAD && id < 16) return (c->buttons[port] >> id) & 1;
    if (device == RETRO_DEVICE_ANALOG && index == RETRO_DEVICE_INDEX_ANALOG_LEFT) {
        return id == RETRO_DEVICE_ID_ANALOG_X ? c->stick_x[port] : c->stick_y[port];
    }
    return 0;
}

int fe_open(fe_core *c, const char *path, const char *system_dir, bool refuse_xrgb8888) {
    /* Wipes the record without freeing anything, so one still in use must go through fe_close
       first. */
    memset(c, 0, sizeof *c);
    c->refuse_xrgb8888 = refuse_xrgb8888;
    c->format = RETRO_PIXEL_FORMAT_0RGB1555;
    copy_text(c->system_dir, sizeof c->system_dir, system_dir);
    /* The core stays mapped after dlclose, so that a leak report at exit
     * can name the core's functions. */
    c->handle = dlopen(path, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!c->handle) {
        fprintf(stderr, "dlopen %s: %s\n", path, dlerror());
        return -1;
    }
/* Writing through void ** avoids a direct cast from an object pointer to a function pointer, which
   ISO C does not define. */
#define SYM(field, name)                                                                           \
    if (!(*(void **)&c->field = dlsym(c->handle, name))) {                                         \
        fprintf(stderr, "%s: no %s\n", path, name);                                                \
        return -1;                                                                                 \
    }
    SYM(init, "retro_init")
    SYM(deinit, "retro_deinit")
    SYM(set_environment, "retro_set_environment")
    SYM(set_video_refresh, "retro_set_video_refresh")
    SYM(set_audio_sample, "retro_set_audio_sample")
    SYM(set_audio_sample_batch, "retro_set_audio_sample_batch")
    SYM(set_input_poll, "retro_set_input_poll")
    SYM(set_input_state, "retro_set_input_state")
    SYM(get_system_info, "retro_get_system_info")
    SYM(get_system_av_info, "retro_get_system_av_info")
    SYM(load_game, "retro_load_game")
    SYM(unload_game, "retro_unload_game")
    SYM(run, "retro_run")
    SYM(reset, "retro_reset")
    SYM(serialize_size, "retro_serialize_size")
    SYM(serialize, "retro_serialize")
    SYM(unserialize, "retro_unserialize")
    SYM(get_memory_data, "retro_get_memory_data")
    SYM(get_memory_size, "retro_get_memory_size")
#undef SYM
    current = c;
    /* The environment callback goes in before init, as libretro requires. The core may call it at
       once, which is why `current` is already set. */
    c->set_environment(environment_cb);
    c->set_video_refresh(video_cb);
    c->set_audio_sample(audio_sample_cb);
    c->set_audio_sample_batch(audio_batch_cb);
    c->set_input_poll(input_poll_cb);
    c->set_input_state(input_state_cb);
    c->init();
    return 0;
}

/* deinit must run while the library is still open. The final wipe nulls the handle and buffers, so
   closing the same record twice does nothing more. */
void fe_close(fe_core *c) {
    if (c->handle) {
        current = c;
        if (c->deinit) c->deinit();
        dlclose(c->handle);
    }
    free(c->picture);
    free(c->audio);
    memset(c, 0, sizeof *c);
}

bool fe_load(fe_core *c, const char *game_path) {
    current = c;
    /* Only the path is filled in, with no data and size 0, so the core has to read the file
       itself. The struct lives on the stack and lasts only for this call. */
    struct retro_game_info game = {game_path, NULL, 0, NULL};
    return c->load_game(game_path ? &game : NULL);
}

void fe_unload(fe_core *c) {
    current = c;
    c->unload_game();
}

void fe_run(fe_core *c) {
    current = c;
    /* Sound and counters restart with each run, while the picture is kept so that a repeated frame
       still has one to show. */
    c->audio_frames = 0;
    c->video_calls = 0;
    c->audio_batches = 0;
    c->run();
}

void fe_reset(fe_core *c) {
    current = c;
    c->reset();
}

size_t fe_state_size(fe_core *c) {
    current = c;
    return c->serialize_size();
}

/* The caller owns the buffer and gets its size from fe_state_size. */
bool fe_save_state(fe_core *c, void *data, size_t size) {
    current = c;
    return c->serialize(data, size);
}

bool fe_load_state(fe_core *c, const void *data, size_t size) {
    current = c;
    return c->unserialize(data, size);
}

/* The value is not checked against the option's declared list, and the update flag is raised even
   if the text is unchanged. */
int fe_set_option(fe_core *c, const char *key, const char *value) {
    for (int i = 0; i < c->option_count; i++) {
        if (strcmp(c->options[i].key, key) == 0) {
            copy_text(c->options[i].value, sizeof c->options[i].value, value);
            c->options_updated = true;
            return 0;
        }
    }
    return -1;
}

/* The result points into the record: it goes stale when the core declares its options again or the
   record is closed. */
const fe_option *fe_option_named(const fe_core *c, const char *key) {
    for (int i = 0; i < c->option_count; i++) {
        if (strcmp(c->options[i].key, key) == 0) return &c->options[i];
    }
    return NULL;
}

bool fe_has_descriptor(const fe_core *c, unsigned port, unsigned device, unsigned index,
                       unsigned id) {
    for (int i = 0; i < c->descriptor_count; i++) {
        const struct retro_input_descriptor *d = &c->descriptors[i];
        /* An empty description counts as no descriptor, even when port, device, index and id
           match. */
        if (d->port == port && d->device == device && d->index == index && d->id == id &&
            d->description[0]) {
            return true;
        }
    }
    return false;
}
