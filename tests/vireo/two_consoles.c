/* Two consoles in one process share nothing: run interleaved, each gives
 * the same pictures, sound and state as when it runs alone. Written in C, as
 * a program that only has the header would use the library. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "vireo/vireo.h"

/* Runs two consoles one after the other and then again frame by frame in turn, and demands the
   same result from both runs. step feeds a console its input, runs one frame and folds picture and
   sound into a record; finish adds the saved state and destroys the console, so it has to come
   after the last step. compare then sets the solo record against the interleaved one. Failed
   checks are counted rather than fatal, so one run reports all mismatches before main returns 1. */
enum { FRAMES = 600, AUDIO_MAX = 4096 };

/* Must start zeroed: audio_hash 0 means that no sound has been hashed yet. finish allocates state
   and main frees it. */
typedef struct {
    uint64_t frame_hash[FRAMES];
    uint64_t audio_hash;
    size_t audio_count;
    int audio_rate;
    unsigned char *state;
    size_t state_size;
} record;

/* FNV-1a: xor a byte in, then multiply, wrapping at 64 bits. As h is passed in, a hash can be
   continued: hashing A and then B from that result equals hashing A and B joined. */
static uint64_t fnv(uint64_t h, const void *data, size_t size) {
    const unsigned char *p = (const unsigned char *)data;
    for (size_t i = 0; i < size; i++) h = (h ^ p[i]) * 1099511628211ull;
    return h;
}

static int failures = 0;
/* The do/while makes the macro a single statement, so it also works as the body of an unbraced if. */
#define CHECK(cond, ...)                                                                          \
    do {                                                                                          \
        if (!(cond)) {                                                                            \
            fprintf(stderr, __VA_ARGS__);                                                         \
            fputc('\n', stderr);                                                                  \
            failures++;                                                                           \
        }                                                                                         \
    } while (0)

/* Console 0 runs the built-in demo on the defaults; console 1 the
 * Intellicart demo with the ECS and the speech module. */
static vireo *make(int which, const char *rom) {
    vireo_config config;
    char error[256];
    vireo_config_defaults(&config);
    if (which == 1) config.ecs = config.voice = 1;
    vireo *m = vireo_create(&config, error, sizeof error);
    if (!m) {
        fprintf(stderr, "console %d: %s\n", which, error);
        exit(1);
    }
    /* The ROM is loaded for console 1 alone; console 0 ignores the path. */
    if (which == 1 && vireo_load_file(m, rom, error, sizeof error) != 0) {
        fprintf(stderr, "%s: %s\n", rom, error);
        exit(1);
    }
    return m;
}

/* Each console is played differently: the disc turns, keys and buttons are
 * pressed at frames that depend on the console. */
static void play(vireo *m, int which, int frame) {
    vireo_pad pad = {-1, -1, 0};
    /* The phase moves on every 20 frames and repeats after 160. At frame 0 console 0 is in phase 0
       and turns the disc, while console 1 is in phase 3 and touches nothing. */
    const int phase = (frame / 20 + which * 3) % 8;
    if (phase < 3) pad.disc = (frame / 10 + which * 5) % 16;
    /* For console 0 phase 4 first comes at frame 80, giving key 4; for console 1 at frame 20,
       giving key 1. */
    if (phase == 4) pad.key = (frame / 20) % 12;
    if (phase == 6) pad.action = (unsigned)(1 + which);
    /* Set on every frame, so a control that is no longer held goes back to -1 or 0. The console's
       number also selects which pad is used. */
    vireo_set_pad(m, which, &pad);
    if (frame == 400) vireo_reset(m);
}

static void step(vireo *m, int which, int frame, record *r) {
    int16_t audio[AUDIO_MAX];
    int w = 0, h = 0;
    play(m, which, frame);
    vireo_run_frame(m);
    const uint8_t *pixels = vireo_frame(m, &w, &h);
    r->frame_hash[frame] = fnv(1469598103934665603ull, pixels, (size_t)w * (size_t)h);
    size_t n = vireo_audio(m, audio, AUDIO_MAX);
    /* The first call starts from the FNV offset basis, later ones go on from the last hash, so the
       result covers the sound of the whole run as one stream. */
    r->audio_hash = fnv(r->audio_hash ? r->audio_hash : 1469598103934665603ull, audio,
                        n * sizeof audio[0]);
    r->audio_count += n;
}

static void finish(vireo *m, record *r) {
    r->audio_rate = vireo_audio_rate(m);
    r->state_size = vireo_state_size(m);
    r->state = (unsigned char *)malloc(r->state_size);
    if (!r->state || vireo_save_state(m, r->state, r->state_size) != 0) {
        fprintf(stderr, "cannot save the state\n");
        exit(1);
    }
    vireo_destroy(m);
}

static void compare(const record *alone, const record *together, int which) {
    int first_bad = -1;
    /* Stops at the first difference, the frame that is worth reporting. */
    for (int f = 0; f < FRAMES && first_bad < 0; f++)
        if (alone->frame_hash[f] != together->frame_hash[f]) first_bad = f;
    CHECK(first_bad < 0, "console %d: frame %d differs when run beside the other", which,
          first_bad);
    CHECK(alone->audio_count == together->audio_count && alone->audio_hash == together->audio_hash,
          "console %d: sound differs (%zu samples alone, %zu beside the other)", which,
          alone->audio_count, together->audio_count);
    /* The sizes are compared first so that memcmp cannot read past the shorter buffer. */
    CHECK(alone->state_size == together->state_size &&
              memcmp(alone->state, together->state, alone->state_size) == 0,
          "console %d: state differs", which);
}

int main(int argc, char **argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: %s INTELLICART-DEMO.rom\n", argv[0]);
        return 2;
    }
    /* Static storage zeroes the records, which step relies on for audio_hash and audio_count. */
    static record alone[2], together[2];
    for (int which = 0; which < 2; which++) {
        vireo *m = make(which, argv[1]);
        for (int f = 0; f < FRAMES; f++) step(m, which, f, &alone[which]);
        finish(m, &alone[which]);
    }
    /* Both consoles exist before either runs a frame, so anything they shared would show from the
       start. */
    vireo *a = make(0, argv[1]), *b = make(1, argv[1]);
    for (int f = 0; f < FRAMES; f++) {
        step(a, 0, f, &together[0]);
        step(b, 1, f, &together[1]);
    }
    finish(a, &together[0]);
    finish(b, &together[1]);
    for (int which = 0; which < 2; which++) {
        const record *r = &alone[which];
        /* A run that shows nothing or plays nothing would compare equal too. */
        int changes = 0;
        for (int f = 1; f < FRAMES; f++) changes += r->frame_hash[f] != r->frame_hash[f - 1];
        CHECK(changes > 10, "console %d: the picture hardly changes (%d times)", which, changes);
        const double expected = FRAMES * r->audio_rate / VIREO_FRAMES_PER_SECOND;
        CHECK(r->audio_count > expected * 0.95 && r->audio_count < expected * 1.05,
              "console %d: %zu samples for %d frames at %d Hz", which, r->audio_count, FRAMES,
              r->audio_rate);
        compare(r, &together[which], which);
    }
    /* The two demos are different consoles. */
    CHECK(memcmp(alone[0].frame_hash, alone[1].frame_hash, sizeof alone[0].frame_hash) != 0,
          "both consoles show the same pictures");
    for (int which = 0; which < 2; which++) {
        free(alone[which].state);
        free(together[which].state);
    }
    if (failures) return 1;
    printf("two consoles: %d frames each, identical alone and interleaved\n", FRAMES);
    return 0;
}
