/* The libretro core in a frontend of the tests' own: the picture, sound and
 * state are libvireo's for the same game and inputs, whatever the core is
 * asked to do (save and restore, two at once, load and unload, bad games,
 * options, the keypad overlay, RAM).
 *
 *   libretro_core_test CASE CORE.so RUN_DIR      RUN_DIR holds the free demos */
#define _DEFAULT_SOURCE
#include <dirent.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "check.h"
#include "frontend.h"
#include "reference.h"

int check_failures;

static const char *core_path, *run_dir;
static char system_dir[256];

#define BIT(id) (1u << RETRO_DEVICE_ID_JOYPAD_##id)

/* The free demos by file, and the demo the core starts without a game. */
static const char *const demos[] = {"roms/colours.bin", "roms/balls.rom", NULL};
enum { DEMO_COUNT = 3 };

static const char *demo_path(int i, char *buf, size_t size) {
    if (!demos[i]) return NULL;
    snprintf(buf, size, "%s/%s", run_dir, demos[i]);
    return buf;
}
static const char *demo_name(int i) {
    return demos[i] ? demos[i] : "no game";
}

static int open_core(fe_core *c) {
    return fe_open(c, core_path, system_dir, false);
}

/* ---- The input script ------------------------------------------------ */

/* RetroPad input over frames [from, to) and the controller it must be. */
typedef struct step {
    int from, to, port;
    uint32_t buttons;
    int16_t x, y;
    vireo_pad pad;
} step;

static const step script[] = {
    {30, 60, 0, BIT(RIGHT), 0, 0, {0, -1, 0}},
    {60, 90, 0, BIT(UP) | BIT(LEFT), 0, 0, {6, -1, 0}},
    {90, 120, 0, 0, -30000, -12000, {7, -1, 0}}, /* the stick: west-north-west */
    {120, 150, 0, BIT(Y) | BIT(B), 0, 0, {-1, -1, 3}},
    {150, 170, 0, BIT(A) | BIT(DOWN), 0, 0, {12, -1, 4}},
    {170, 190, 1, BIT(L), 0, 0, {-1, 10, 0}},
    {190, 210, 1, BIT(R) | BIT(DOWN), 0, 0, {12, 11, 0}},
    {210, 240, 1, 0, 20000, 20000, {14, -1, 0}},    /* south-east */
    {240, 260, 1, BIT(LEFT), 32767, 0, {8, -1, 0}}, /* the d-pad before the stick */
};

static const vireo_pad released = {-1, -1, 0};

/* Sets the frontend's input for `frame` and the controllers the console
 * must get from it. */
static void script_input(fe_core *c, int frame, vireo_pad pads[2]) {
    c->buttons[0] = c->buttons[1] = 0;
    c->stick_x[0] = c->stick_x[1] = c->stick_y[0] = c->stick_y[1] = 0;
    pads[0] = pads[1] = released;
    for (size_t i = 0; i < sizeof script / sizeof *script; i++) {
        const step *s = &script[i];
        if (frame < s->from || frame >= s->to) continue;
        c->buttons[s->port] = s->buttons;
        c->stick_x[s->port] = s->x;
        c->stick_y[s->port] = s->y;
        pads[s->port] = s->pad;
    }
}

static void ref_step(vireo *m, const vireo_pad pads[2]) {
    vireo_set_pad(m, 0, &pads[0]);
    vireo_set_pad(m, 1, &pads[1]);
    vireo_run_frame(m);
}

static uint64_t hash(const void *data, size_t size) {
    const uint8_t *p = data;
    uint64_t h = 1469598103934665603ull;
    for (size_t i = 0; i < size; i++) h = (h ^ p[i]) * 1099511628211ull;
    return h;
}

static uint64_t output_hash(const fe_core *c) {
    return hash(c->picture, (size_t)c->width * c->height * 4) * 31 +
           hash(c->audio, c->audio_frames * 4);
}

/* ---- Cases ----------------------------------------------------------- */

/* Each demo for 400 frames with the input script: every frame's picture and
 * sound are the console's own. */
static void test_demos(void) {
    for (int d = 0; d < DEMO_COUNT; d++) {
        char path[512];
        const char *game = demo_path(d, path, sizeof path);
        fe_core c;
        if (open_core(&c) != 0) {
            check_failures++;
            return;
        }
        CHECK(fe_load(&c, game), "%s does not load", demo_name(d));
        vireo *m = ref_create(game, 0, 0);
        CHECK(m, "the console does not start %s", demo_name(d));
        if (!m) return;
        uint64_t first = 0;
        int changes = 0, bad = 0;
        bool undoubled = false;
        for (int f = 0; f < 400 && bad < 3; f++) {
            vireo_pad pads[2];
            script_input(&c, f, pads);
            fe_run(&c);
            ref_step(m, pads);
            CHECK(c.video_calls == 1 && c.audio_batches <= 1,
                  "%s frame %d: %d pictures, %d batches", demo_name(d), f, c.video_calls,
                  c.audio_batches);
            bool same = ref_same_picture(m, c.picture, c.width, c.height, f) &&
                        ref_same_audio(m, c.audio, c.audio_frames, f);
            CHECK(same, "%s frame %d", demo_name(d), f);
            bad += !same;
            /* The STIC's 160 columns, each shown twice. */
            for (size_t i = 0; i + 1 < (size_t)c.width * c.height && !undoubled; i += 2)
                undoubled = c.picture[i] != c.picture[i + 1];
            uint64_t h = hash(c.picture, (size_t)c.width * c.height * 4);
            if (f == 0) first = h;
            changes += h != first;
        }
        CHECK(changes > 0, "%s: the picture never changes, the comparison shows nothing",
              demo_name(d));
        CHECK(!undoubled, "%s: a pixel differs from its column's twin", demo_name(d));
        vireo_destroy(m);
        fe_unload(&c);
        fe_close(&c);
    }
}

/* A frontend that cannot show XRGB8888 gets RGB565: the console's colours
 * cut to 5, 6 and 5 bits, frame by frame. */
static void test_rgb565(void) {
    fe_core c;
    if (fe_open(&c, core_path, system_dir, true) != 0) {
        check_failures++;
        return;
    }
    char path[512];
    CHECK(fe_load(&c, demo_path(1, path, sizeof path)), "load");
    CHECK(c.format == RETRO_PIXEL_FORMAT_RGB565, "pixel format %d", c.format);
    vireo *m = ref_create(path, 0, 0);
    uint32_t *rgb = malloc(320 * 200 * sizeof *rgb);
    int bad = 0;
    for (int f = 0; f < 120 && m && bad < 3; f++) {
        fe_run(&c);
        vireo_run_frame(m);
        int w, h;
        ref_picture(m, rgb, &w, &h);
        CHECK((unsigned)w == c.width && (unsigned)h == c.height, "frame %d: %ux%u", f, c.width,
              c.height);
        for (int i = 0; i < w * h && (unsigned)w == c.width && (unsigned)h == c.height; i++) {
            uint32_t want = (rgb[i] >> 8 & 0xF800) | (rgb[i] >> 5 & 0x07E0) | (rgb[i] >> 3 & 0x1F);
            if (c.picture[i] != want) {
                CHECK(false, "frame %d: pixel (%d, %d) is %04X, the console's %06X is %04X", f,
                      i % w, i / w, (unsigned)c.picture[i], (unsigned)rgb[i], (unsigned)want);
                bad++;
                break;
            }
        }
    }
    free(rgb);
    vireo_destroy(m);
    fe_unload(&c);
    fe_close(&c);
}

/* Saved at frame K, run on, restored: the same pictures and sound again. K
 * lies where the demos' pictures change from frame to frame. */
static void test_state_round_trip(void) {
    enum { K = 150, SPAN = 120 };
    for (int d = 0; d < DEMO_COUNT; d++) {
        char path[512];
        fe_core c;
        if (open_core(&c) != 0) {
            check_failures++;
            return;
        }
        CHECK(fe_load(&c, demo_path(d, path, sizeof path)), "%s does not load", demo_name(d));
        vireo_pad pads[2];
        for (int f = 0; f < K; f++) {
            script_input(&c, f, pads);
            fe_run(&c);
        }
        size_t size = fe_state_size(&c);
        CHECK(size > 0, "%s: no state", demo_name(d));
        unsigned char *state = malloc(size), *again = malloc(size);
        CHECK(fe_save_state(&c, state, size), "%s: serialize failed", demo_name(d));
        CHECK(!fe_save_state(&c, again, size - 1), "%s: a short buffer takes the state",
              demo_name(d));

        uint64_t first[SPAN];
        int distinct = 0;
        for (int f = 0; f < SPAN; f++) {
            script_input(&c, K + f, pads);
            fe_run(&c);
            first[f] = output_hash(&c);
            distinct += f == 0 || first[f] != first[f - 1];
            CHECK(fe_state_size(&c) == size, "%s: the state size changes at frame %d", demo_name(d),
                  K + f);
        }
        CHECK(distinct > SPAN / 2, "%s: only %d of %d frames differ from the one before",
              demo_name(d), distinct, SPAN);
        unsigned char *end = malloc(size), *end_again = malloc(size);
        fe_save_state(&c, end, size);

        /* A damaged state is refused and changes nothing. */
        memcpy(again, state, size);
        memset(again, 0xA5, size / 2);
        unsigned char *now = malloc(size), *after = malloc(size);
        fe_save_state(&c, now, size);
        CHECK(!fe_load_state(&c, again, size), "%s: a damaged state loads", demo_name(d));
        fe_save_state(&c, after, size);
        CHECK(memcmp(now, after, size) == 0, "%s: a refused state changed the console",
              demo_name(d));

        CHECK(fe_load_state(&c, state, size), "%s: unserialize failed", demo_name(d));
        for (int f = 0; f < SPAN; f++) {
            script_input(&c, K + f, pads);
            fe_run(&c);
            CHECK(output_hash(&c) == first[f], "%s: frame %d differs after the state load",
                  demo_name(d), K + f);
        }
        /* Byte for byte the state of the first run, as netplay compares
         * the states of two players. */
        fe_save_state(&c, end_again, size);
        CHECK(memcmp(end, end_again, size) == 0, "%s: the state at frame %d differs after the load",
              demo_name(d), K + SPAN);
        free(end);
        free(end_again);
        free(state);
        free(again);
        free(now);
        free(after);
        fe_unload(&c);
        fe_close(&c);
    }
}

/* Two cores in one process, as run-ahead's second instance has it: a copy
 * of the library, one demo each, run in turns, each exactly as alone. */
static void test_two_instances(void) {
    char copy[512];
    snprintf(copy, sizeof copy, "%s/vireo_libretro_copy.so", system_dir);
    char cmd[1200];
    snprintf(cmd, sizeof cmd, "cp '%s' '%s'", core_path, copy);
    CHECK(system(cmd) == 0, "%s", cmd);
    fe_core a, b;
    if (fe_open(&a, core_path, system_dir, false) != 0 ||
        fe_open(&b, copy, system_dir, false) != 0) {
        check_failures++;
        return;
    }
    char pa[512], pb[512];
    CHECK(fe_load(&a, demo_path(0, pa, sizeof pa)), "first core");
    CHECK(fe_load(&b, demo_path(1, pb, sizeof pb)), "second core");
    vireo *ma = ref_create(pa, 0, 0), *mb = ref_create(pb, 0, 0);
    int bad = 0;
    for (int f = 0; f < 300 && bad < 3 && ma && mb; f++) {
        vireo_pad pads[2];
        script_input(&a, f, pads);
        fe_run(&a);
        ref_step(ma, pads);
        script_input(&b, 299 - f, pads);
        fe_run(&b);
        ref_step(mb, pads);
        bool same = ref_same_picture(ma, a.picture, a.width, a.height, f) &&
                    ref_same_audio(ma, a.audio, a.audio_frames, f) &&
                    ref_same_picture(mb, b.picture, b.width, b.height, f) &&
                    ref_same_audio(mb, b.audio, b.audio_frames, f);
        CHECK(same, "frame %d", f);
        bad += !same;
    }
    vireo_destroy(ma);
    vireo_destroy(mb);
    fe_unload(&a);
    fe_unload(&b);
    fe_close(&b);
    fe_close(&a);
    unlink(copy);
}

/* Load, run, unload 50 times (with the sanitizers: nothing leaks, nothing
 * is used after it was freed), then once more from a fresh retro_init. */
static void test_reload(void) {
    fe_core c;
    if (open_core(&c) != 0) {
        check_failures++;
        return;
    }
    for (int i = 0; i < 50; i++) {
        char path[512];
        const char *game = demo_path(i % DEMO_COUNT, path, sizeof path);
        CHECK(fe_load(&c, game), "load %d of %s", i, demo_name(i % DEMO_COUNT));
        for (int f = 0; f < 3; f++) fe_run(&c);
        CHECK(c.get_memory_size(RETRO_MEMORY_SYSTEM_RAM) > 0, "load %d: no RAM", i);
        fe_unload(&c);
        CHECK(c.get_memory_data(RETRO_MEMORY_SYSTEM_RAM) == NULL, "unload %d keeps RAM", i);
    }
    c.deinit();
    c.init();
    char path[512];
    CHECK(fe_load(&c, demo_path(0, path, sizeof path)), "load after a new retro_init");
    vireo *m = ref_create(path, 0, 0);
    for (int f = 0; f < 60 && m; f++) {
        fe_run(&c);
        vireo_run_frame(m);
    }
    CHECK(m && ref_same_picture(m, c.picture, c.width, c.height, 60), "after reloading");
    vireo_destroy(m);
    fe_unload(&c);
    fe_close(&c);
}

static void write_file(const char *path, const void *data, size_t size) {
    FILE *f = fopen(path, "wb");
    if (f) {
        fwrite(data, 1, size, f);
        fclose(f);
    }
}

/* A game that cannot be loaded: retro_load_game is false, the log says
 * why, and the frontend goes on to load a good one. */
static void test_bad_games(void) {
    char missing[512], garbage[512], empty_zip[512];
    snprintf(missing, sizeof missing, "%s/no-such-game.rom", system_dir);
    snprintf(garbage, sizeof garbage, "%s/garbage.rom", system_dir);
    snprintf(empty_zip, sizeof empty_zip, "%s/empty.zip", system_dir);
    unsigned char junk[300];
    for (size_t i = 0; i < sizeof junk; i++) junk[i] = (unsigned char)(i * 37 + 11);
    junk[0] = 0xA8; /* looks like an Intellicart image, is none */
    write_file(garbage, junk, sizeof junk);
    write_file(empty_zip, "PK\5\6\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0", 22);

    fe_core c;
    if (open_core(&c) != 0) {
        check_failures++;
        return;
    }
    const char *bad[] = {missing, garbage, empty_zip};
    for (size_t i = 0; i < sizeof bad / sizeof *bad; i++) {
        c.log_length = 0;
        c.log[0] = 0;
        CHECK(!fe_load(&c, bad[i]), "%s loads", bad[i]);
        CHECK(strstr(c.log, "cannot load") && strstr(c.log, bad[i]), "%s: the log says \"%s\"",
              bad[i], c.log);
        CHECK(c.get_memory_data(RETRO_MEMORY_SYSTEM_RAM) == NULL, "%s: RAM after a failed load",
              bad[i]);
        fe_unload(&c);
    }
    char path[512];
    CHECK(fe_load(&c, demo_path(1, path, sizeof path)), "a good game after the bad ones");
    vireo *m = ref_create(path, 0, 0);
    for (int f = 0; f < 30 && m; f++) {
        fe_run(&c);
        vireo_run_frame(m);
    }
    CHECK(m && ref_same_picture(m, c.picture, c.width, c.height, 30), "after the bad games");
    vireo_destroy(m);
    fe_unload(&c);
    fe_close(&c);
}

/* What the core tells the frontend about itself. */
static void test_declarations(void) {
    fe_core c;
    if (open_core(&c) != 0) {
        check_failures++;
        return;
    }
    struct retro_system_info info;
    c.get_system_info(&info);
    CHECK(info.need_fullpath && info.block_extract, "the core must read files and zips itself");
    CHECK(strcmp(info.valid_extensions, "bin|int|itv|rom|zip|cfg") == 0, "extensions \"%s\"",
          info.valid_extensions);
    CHECK(c.no_game, "no game is not supported");

    const char *keys[] = {"vireo_ecs",          "vireo_voice",
                          "vireo_swap",         "vireo_overlay_opacity",
                          "vireo_clear_button", "vireo_enter_button"};
    for (size_t i = 0; i < sizeof keys / sizeof *keys; i++) {
        const fe_option *o = fe_option_named(&c, keys[i]);
        CHECK(o && o->value_count >= 2 && o->category[0], "option %s", keys[i]);
    }
    CHECK(c.category_count >= 2, "%d option categories", c.category_count);
    for (int i = 0; i < 2; i++) {
        const fe_option *o = fe_option_named(&c, keys[i]);
        CHECK(o && strstr(o->info, "next reset"), "%s does not say it waits for a reset", keys[i]);
    }

    CHECK(fe_load(&c, NULL), "no game");
    struct retro_system_av_info av;
    c.get_system_av_info(&av);
    CHECK(av.geometry.base_width == 320 && av.geometry.base_height == 200, "%ux%u",
          av.geometry.base_width, av.geometry.base_height);
    CHECK(av.geometry.aspect_ratio > 1.333f && av.geometry.aspect_ratio < 1.334f, "aspect %f",
          av.geometry.aspect_ratio);
    CHECK(av.timing.fps > 59.92 && av.timing.fps < 59.93, "%f frames per second", av.timing.fps);
    CHECK(av.timing.sample_rate > 0, "sample rate %f", av.timing.sample_rate);
    CHECK(c.format == RETRO_PIXEL_FORMAT_XRGB8888, "pixel format %d", c.format);

    static const struct {
        unsigned device, index, id;
    } bound[] = {
        {RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_UP},
        {RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_DOWN},
        {RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_LEFT},
        {RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_RIGHT},
        {RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_A},
        {RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_B},
        {RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_Y},
        {RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_SELECT},
        {RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_L},
        {RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_R},
        {RETRO_DEVICE_ANALOG, RETRO_DEVICE_INDEX_ANALOG_LEFT, RETRO_DEVICE_ID_ANALOG_X},
        {RETRO_DEVICE_ANALOG, RETRO_DEVICE_INDEX_ANALOG_LEFT, RETRO_DEVICE_ID_ANALOG_Y},
    };
    for (unsigned port = 0; port < 2; port++) {
        for (size_t i = 0; i < sizeof bound / sizeof *bound; i++) {
            CHECK(fe_has_descriptor(&c, port, bound[i].device, bound[i].index, bound[i].id),
                  "no descriptor for port %u device %u id %u", port, bound[i].device, bound[i].id);
        }
    }
    /* Another Clear button is described as soon as the option changes. */
    fe_set_option(&c, "vireo_clear_button", "L2");
    fe_run(&c);
    CHECK(fe_has_descriptor(&c, 0, RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_L2) &&
              !fe_has_descriptor(&c, 0, RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_L),
          "the descriptors keep the old Clear button");
    CHECK(c.map_count == 2 && (c.maps[0].flags & RETRO_MEMDESC_SYSTEM_RAM) &&
              c.maps[0].start == 0x200 && c.maps[1].start == 0x400,
          "memory map of %d ranges", c.map_count);
    fe_unload(&c);
    fe_close(&c);
}

/* The keypad through the overlay: Select held, the d-pad picks, A types.
 * The console gets exactly the keys picked, and the overlay shows only
 * while Select is held. Clear and Enter follow their options. */
static void test_keypad(void) {
    /* The pick starts on 5; RIGHT 6, DOWN 9, A types 9; DOWN Enter, LEFT 0,
     * A types 0; UP 8, UP 5, UP 2, UP wraps to 0, LEFT Clear, A types Clear;
     * RIGHT with A held moves to 0 and types it. */
    static const struct {
        int from, to;
        uint32_t buttons;
        int key;
    } keys[] = {
        {30, 31, BIT(RIGHT), -1},
        {34, 35, BIT(DOWN), -1},
        {40, 55, BIT(A), 9},
        {58, 59, BIT(DOWN), -1},
        {61, 62, BIT(LEFT), -1},
        {64, 70, BIT(A), 0},
        {72, 73, BIT(UP), -1},
        {75, 76, BIT(UP), -1},
        {78, 79, BIT(UP), -1},
        {81, 82, BIT(UP), -1},
        {83, 84, BIT(LEFT), -1},
        {86, 90, BIT(A), 10},
        {90, 92, BIT(A) | BIT(RIGHT), 0},
    };
    enum { SELECT_FROM = 20, SELECT_TO = 100, LAST = 160 };
    fe_core c;
    if (open_core(&c) != 0) {
        check_failures++;
        return;
    }
    char path[512];
    CHECK(fe_load(&c, demo_path(0, path, sizeof path)), "load");
    fe_set_option(&c, "vireo_enter_button", "R2");
    vireo *m = ref_create(path, 0, 0);
    size_t size = fe_state_size(&c), console = m ? vireo_state_size(m) : 0;
    unsigned char *ours = malloc(size), *theirs = malloc(size);
    uint32_t *rgb = malloc(320 * 200 * sizeof *rgb);
    int overlay_frames = 0, bad = 0;
    for (int f = 0; f < LAST && m && bad < 3; f++) {
        vireo_pad pads[2] = {released, released};
        c.buttons[0] = c.buttons[1] = 0;
        if (f >= SELECT_FROM && f < SELECT_TO) c.buttons[0] |= BIT(SELECT);
        for (size_t i = 0; i < sizeof keys / sizeof *keys; i++) {
            if (f >= keys[i].from && f < keys[i].to) {
                c.buttons[0] |= keys[i].buttons;
                pads[0].key = keys[i].key;
            }
        }
        if (f >= 120 && f < 130) c.buttons[1] = BIT(R2), pads[1].key = 11;
        if (f >= 130 && f < 140) c.buttons[1] = BIT(R), pads[1].action = 0;
        if (f >= 140 && f < 150) c.buttons[0] = BIT(L), pads[0].key = 10;
        fe_run(&c);
        ref_step(m, pads);
        fe_save_state(&c, ours, size);
        vireo_save_state(m, theirs, console);
        bool same_state = memcmp(ours, theirs, console) == 0;
        CHECK(same_state, "frame %d: the console's state differs", f);

        /* Pad 1's keypad lies in the left half: the right half is always
         * the game's, the left half only while Select is not held. */
        int w, h, left = 0, right = 0;
        ref_picture(m, rgb, &w, &h);
        for (int i = 0; i < w * h && (unsigned)w == c.width && (unsigned)h == c.height; i++) {
            bool differs = (c.picture[i] & 0xFFFFFF) != rgb[i];
            if (i % w < w / 2)
                left += differs;
            else
                right += differs;
        }
        bool held = f >= SELECT_FROM && f < SELECT_TO;
        overlay_frames += left > 0;
        CHECK(right == 0, "frame %d: %d pixels of the right half are not the game's", f, right);
        CHECK(held || left == 0, "frame %d: the overlay shows without Select", f);
        bad += !same_state || right > 0 || (!held && left > 0);
    }
    CHECK(overlay_frames == SELECT_TO - SELECT_FROM, "the overlay showed in %d frames of %d",
          overlay_frames, SELECT_TO - SELECT_FROM);
    free(rgb);
    free(ours);
    free(theirs);
    vireo_destroy(m);
    fe_unload(&c);
    fe_close(&c);
}

/* A state holds the overlay's pick and the buttons the pick moves on: a
 * key picked before the save, moved off after it, is the one typed after
 * the load; and a d-pad direction held across the save moves nothing. */
static void test_keypad_state(void) {
    static const struct {
        uint32_t buttons;
        bool save, load;
    } frames[] = {
        {BIT(SELECT), false, false},
        {BIT(SELECT) | BIT(RIGHT), false, false}, /* 5 -> 6 */
        {BIT(SELECT), false, false},
        {BIT(SELECT) | BIT(DOWN), true, false},   /* 6 -> 9, saved with DOWN held */
        {BIT(SELECT), false, false},
        {BIT(SELECT) | BIT(LEFT), false, true},   /* 9 -> 8, then the state */
        {BIT(SELECT) | BIT(DOWN) | BIT(A), false, false}, /* DOWN still held: types 9 */
    };
    fe_core c;
    if (open_core(&c) != 0) {
        check_failures++;
        return;
    }
    char path[512];
    CHECK(fe_load(&c, demo_path(0, path, sizeof path)), "load");
    vireo *m = ref_create(path, 0, 0);
    size_t size = fe_state_size(&c), console = m ? vireo_state_size(m) : 0;
    unsigned char *saved = malloc(size), *ours = malloc(size), *theirs = malloc(size);
    for (int f = 0; f < 40; f++) fe_run(&c);
    for (int f = 0; f < 40 && m; f++) ref_step(m, (vireo_pad[2]){released, released});
    for (size_t i = 0; i < sizeof frames / sizeof *frames; i++) {
        c.buttons[0] = frames[i].buttons;
        fe_run(&c);
        if (frames[i].save) CHECK(fe_save_state(&c, saved, size), "save");
        if (frames[i].load) CHECK(fe_load_state(&c, saved, size), "load");
    }
    /* The console the same way: to the save, two frames, back to the save,
     * then the frame that typed. */
    unsigned char *at_save = malloc(console);
    for (int f = 0; f < 4 && m; f++) ref_step(m, (vireo_pad[2]){released, released});
    if (m) vireo_save_state(m, at_save, console);
    for (int f = 0; f < 2 && m; f++) ref_step(m, (vireo_pad[2]){released, released});
    CHECK(m && vireo_load_state(m, at_save, console, NULL, 0) == 0, "the console's own state");
    if (m) ref_step(m, (vireo_pad[2]){{-1, 9, 0}, released});
    free(at_save);
    fe_save_state(&c, ours, size);
    if (m) vireo_save_state(m, theirs, console);
    CHECK(m && memcmp(ours, theirs, console) == 0,
          "after the load the console did not get key 9 alone");
    free(saved);
    free(ours);
    free(theirs);
    vireo_destroy(m);
    fe_unload(&c);
    fe_close(&c);
}

/* True when the frontend's memory map covers all of RETRO_MEMORY_SYSTEM_RAM
 * and every word in it is the console's, low byte first at twice the word
 * address; says otherwise what differs. */
static bool map_is_console_ram(const fe_core *c, const vireo *m) {
    const uint8_t *ram = c->get_memory_data(RETRO_MEMORY_SYSTEM_RAM);
    size_t size = c->get_memory_size(RETRO_MEMORY_SYSTEM_RAM), covered = 0;
    int mismatched = 0, nonzero = 0;
    for (int i = 0; i < c->map_count; i++) {
        const struct retro_memory_descriptor *d = &c->maps[i];
        if (d->ptr != ram || d->offset != covered) {
            fprintf(stderr, "range %d at $%zx is not the next part of the RAM\n", i, d->start);
            return false;
        }
        covered += d->len;
        for (size_t b = 0; b < d->len; b += 2) {
            uint16_t word = (uint16_t)((d->start + b) / 2);
            const uint8_t *p = ram + d->offset + b;
            uint16_t v = vireo_peek(m, word);
            mismatched += p[0] != (v & 0xFF) || p[1] != v >> 8;
            nonzero += v != 0;
        }
    }
    if (covered != size || mismatched || !nonzero) {
        fprintf(stderr, "the map covers %zu of %zu bytes; %d words differ, %d are non-zero\n",
                covered, size, mismatched, nonzero);
        return false;
    }
    return true;
}

/* Swapped controllers at once; the ECS only from the next reset. */
static void test_swap_and_ecs(void) {
    fe_core c;
    if (open_core(&c) != 0) {
        check_failures++;
        return;
    }
    char path[512];
    CHECK(fe_load(&c, demo_path(0, path, sizeof path)), "load");
    vireo *m = ref_create(path, 0, 0);
    size_t size = fe_state_size(&c), console = m ? vireo_state_size(m) : 0;
    unsigned char *ours = malloc(size), *theirs = malloc(size);
    fe_set_option(&c, "vireo_swap", "enabled");
    for (int f = 0; f < 60 && m; f++) {
        vireo_pad pads[2] = {released, released};
        c.buttons[0] = f >= 10 && f < 40 ? BIT(RIGHT) | BIT(Y) : 0;
        if (f >= 10 && f < 40) pads[1] = (vireo_pad){0, -1, 1};
        fe_run(&c);
        ref_step(m, pads);
    }
    fe_save_state(&c, ours, size);
    vireo_save_state(m, theirs, console);
    CHECK(memcmp(ours, theirs, console) == 0, "RetroPad 1 does not play the right controller");

    fe_set_option(&c, "vireo_ecs", "enabled");
    fe_set_option(&c, "vireo_voice", "enabled");
    fe_run(&c);
    vireo_run_frame(m);
    CHECK(fe_state_size(&c) == size, "the add-ons came before the reset");
    vireo_destroy(m);
    fe_reset(&c);
    m = ref_create(path, 1, 1);
    CHECK(m && fe_state_size(&c) - vireo_state_size(m) == size - console &&
              fe_state_size(&c) != size,
          "after the reset the state is %zu bytes, a console with the ECS and voice has %zu",
          fe_state_size(&c), m ? vireo_state_size(m) : 0);
    for (int f = 0; f < 120 && m; f++) {
        fe_run(&c);
        vireo_run_frame(m);
    }
    CHECK(m && ref_same_picture(m, c.picture, c.width, c.height, 120), "with the add-ons");
    if (m) {
        size_t n = fe_state_size(&c), console_now = vireo_state_size(m);
        unsigned char *with = malloc(n), *want = malloc(console_now);
        fe_save_state(&c, with, n);
        vireo_save_state(m, want, console_now);
        CHECK(n > console_now && memcmp(with, want, console_now) == 0,
              "not the console with the ECS and voice");
        free(with);
        free(want);
    }
    /* The ECS's own RAM joins the memory map, at byte $8000. */
    CHECK(c.map_count == 3 && c.maps[2].start == 0x8000 && c.maps[2].len == 2048 * 2,
          "%d ranges in the memory map with the ECS", c.map_count);
    CHECK(m && map_is_console_ram(&c, m), "the memory map with the ECS");
    free(ours);
    free(theirs);
    vireo_destroy(m);
    fe_unload(&c);
    fe_close(&c);
}

/* The RAM as the frontend sees it: the console's words, two bytes each, and
 * what the frontend writes there reaches the console. */
static void test_memory(void) {
    fe_core c;
    if (open_core(&c) != 0) {
        check_failures++;
        return;
    }
    char path[512];
    CHECK(fe_load(&c, demo_path(1, path, sizeof path)), "load");
    vireo *m = ref_create(path, 0, 0);
    for (int f = 0; f < 90 && m; f++) {
        fe_run(&c);
        vireo_run_frame(m);
    }
    uint8_t *ram = c.get_memory_data(RETRO_MEMORY_SYSTEM_RAM);
    size_t size = c.get_memory_size(RETRO_MEMORY_SYSTEM_RAM);
    CHECK(ram && size == (240 + 352) * 2, "%zu bytes of RAM", size);
    CHECK(ram && m && map_is_console_ram(&c, m), "the memory map");
    /* Written by the frontend, seen by the game: the same as a poke. */
    if (ram && m) {
        ram[2 * 240 + 2 * 0x20] = 0x5A; /* word 0x220 */
        vireo_poke(m, 0x220, (uint16_t)((vireo_peek(m, 0x220) & 0xFF00) | 0x5A));
        for (int f = 0; f < 30; f++) {
            fe_run(&c);
            vireo_run_frame(m);
        }
        size_t n = fe_state_size(&c), console = vireo_state_size(m);
        unsigned char *ours = malloc(n), *theirs = malloc(n);
        fe_save_state(&c, ours, n);
        vireo_save_state(m, theirs, console);
        CHECK(memcmp(ours, theirs, console) == 0, "a RAM byte written by the frontend");
        free(ours);
        free(theirs);
    }
    vireo_destroy(m);
    fe_unload(&c);
    fe_close(&c);
}

static const struct {
    const char *name;
    void (*run)(void);
} cases[] = {
    {"demos", test_demos},   {"state", test_state_round_trip}, {"two", test_two_instances},
    {"reload", test_reload}, {"bad_games", test_bad_games},    {"declarations", test_declarations},
    {"keypad", test_keypad}, {"swap_ecs", test_swap_and_ecs},  {"memory", test_memory},
    {"rgb565", test_rgb565}, {"keypad_state", test_keypad_state},
};

int main(int argc, char **argv) {
    if (argc != 4) {
        fprintf(stderr, "usage: libretro_core_test CASE CORE.so RUN_DIR\n");
        return 2;
    }
    core_path = argv[2];
    run_dir = argv[3];
    snprintf(system_dir, sizeof system_dir, "%s/vireo-libretro-XXXXXX", "/tmp");
    if (!mkdtemp(system_dir)) {
        perror("mkdtemp");
        return 2;
    }
    int found = 0;
    for (size_t i = 0; i < sizeof cases / sizeof *cases; i++) {
        if (strcmp(cases[i].name, argv[1]) == 0) {
            cases[i].run();
            found = 1;
        }
    }
    char cmd[400];
    snprintf(cmd, sizeof cmd, "rm -rf '%s'", system_dir);
    if (system(cmd) != 0) fprintf(stderr, "could not remove %s\n", system_dir);
    if (!found) {
        fprintf(stderr, "no case %s\n", argv[1]);
        return 2;
    }
    return check_failures ? 1 : 0;
}
