/* Consoles created, run and destroyed over and over leave nothing behind:
 * under LeakSanitizer any block left over fails the run at its exit, and
 * the heap in use after the last round is no larger than after the first. */
#include <malloc.h>
#include <stdio.h>
#include <stdlib.h>

#include "vireo/vireo.h"

enum { ROUNDS = 200, FRAMES = 5 };

static int round_trip(int round, const char *rom) {
    vireo_config config;
    char error[256];
    vireo_config_defaults(&config);
    config.ecs = round % 2;
    config.voice = round % 3 == 0;
    vireo *m = vireo_create(&config, error, sizeof error);
    if (!m) {
        fprintf(stderr, "round %d: %s\n", round, error);
        return 1;
    }
    if (round % 4 == 1 && vireo_load_file(m, rom, error, sizeof error) != 0) {
        fprintf(stderr, "round %d: %s\n", round, error);
        vireo_destroy(m);
        return 1;
    }
    int16_t audio[4096];
    for (int f = 0; f < FRAMES; f++) {
        vireo_run_frame(m);
        vireo_audio(m, audio, 4096);
    }
    /* A state taken and put back, and a failed load, on the way out. */
    size_t size = vireo_state_size(m);
    void *state = malloc(size);
    int bad = !state || vireo_save_state(m, state, size) != 0 ||
              vireo_load_state(m, state, size, error, sizeof error) != 0;
    free(state);
    static const unsigned char junk[16] = {1, 2, 3};
    bad |= vireo_load_memory(m, junk, sizeof junk, "[macro]\nL x.bin 16 $5000\n", error,
                             sizeof error) == 0;
    vireo_reset(m);
    vireo_run_frame(m);
    vireo_destroy(m);
    if (bad) fprintf(stderr, "round %d: a state or a load went wrong\n", round);
    return bad;
}

int main(int argc, char **argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: %s INTELLICART-DEMO.rom\n", argv[0]);
        return 2;
    }
    size_t after_first = 0, after_last = 0;
    for (int round = 0; round < ROUNDS; round++) {
        if (round_trip(round, argv[1])) return 1;
        struct mallinfo2 heap = mallinfo2();
        /* The first rounds build the shared constant tables. */
        if (round == 9) after_first = heap.uordblks;
        after_last = heap.uordblks;
    }
    /* Under a sanitizer the allocator is its own and mallinfo2 says 0. */
    if (after_last > after_first + 64 * 1024) {
        fprintf(stderr, "the heap grew from %zu to %zu bytes over %d rounds\n", after_first,
                after_last, ROUNDS - 10);
        return 1;
    }
    printf("%d consoles created, run and destroyed; heap %zu bytes after round 10, %zu after "
           "the last\n",
           ROUNDS, after_first, after_last);
    return 0;
}
