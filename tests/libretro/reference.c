/*
 * Runs a console through libvireo directly and checks pictures and sound produced elsewhere
 * against it. The caller makes the console with ref_create and advances it itself; the comparisons
 * then look at its present frame and its waiting samples, and stop at the first difference, which
 * they print to stderr. Their `frame` argument serves only to label that message.
 */
#include "reference.h"

#include <stdio.h>
#include <stdlib.h>

vireo *ref_create(const char *game, int ecs, int voice) {
    vireo_config config;
    vireo_config_defaults(&config);
    config.ecs = ecs;
    config.voice = voice;
    char error[512];
    vireo *m = vireo_create(&config, error, sizeof error);
    if (!m) {
        fprintf(stderr, "vireo_create: %s\n", error);
        return NULL;
    }
    if (game && vireo_load_file(m, game, error, sizeof error) != 0) {
        fprintf(stderr, "vireo_load_file %s: %s\n", game, error);
        vireo_destroy(m);
        return NULL;
    }
    return m;
}

/* The caller's `rgb` must have room for the whole frame. vireo_frame fills in the size that the
   loop reads, and `& 15` keeps each index within the 16 palette entries. */
void ref_picture(const vireo *m, uint32_t *rgb, int *width, int *height) {
    uint32_t palette[16];
    vireo_palette(palette);
    const uint8_t *frame = vireo_frame(m, width, height);
    for (int i = 0; i < *width * *height; i++) rgb[i] = palette[frame[i] & 15];
}

bool ref_same_picture(const vireo *m, const uint32_t *picture, unsigned width, unsigned height,
                      int frame) {
    int w, h;
    vireo_frame(m, &w, &h);
    /* Sizes must agree before the pixel loop, which indexes `picture` by the console's own w * h. */
    if ((unsigned)w != width || (unsigned)h != height) {
        fprintf(stderr, "frame %d: %ux%u, the console's is %dx%d\n", frame, width, height, w, h);
        return false;
    }
    uint32_t *rgb = malloc((size_t)w * h * sizeof *rgb);
    ref_picture(m, rgb, &w, &h);
    bool same = true;
    for (int i = 0; i < w * h && same; i++) {
        /* The mask drops the unused top byte: 0xFF123456 equals 0x123456. */
        if ((picture[i] & 0xFFFFFF) != rgb[i]) {
            fprintf(stderr, "frame %d: pixel (%d, %d) is %06X, the console's %06X\n", frame, i % w,
                    i / w, (unsigned)(picture[i] & 0xFFFFFF), (unsigned)rgb[i]);
            same = false;
        }
    }
    free(rgb);
    return same;
}

bool ref_same_audio(vireo *m, const int16_t *audio, size_t frames, int frame) {
    int16_t mono[8192];
    size_t n = 0, got;
    /* Gathers samples until none are left or 8192 are held, so they are consumed even when the
       comparison then fails. */
    while (n < sizeof mono / sizeof *mono &&
           (got = vireo_audio(m, mono + n, sizeof mono / sizeof *mono - n)) > 0) {
        n += got;
    }
    if (n != frames) {
        fprintf(stderr, "frame %d: %zu sound frames, the console made %zu\n", frame, frames, n);
        return false;
    }
    for (size_t i = 0; i < n; i++) {
        if (audio[2 * i] != mono[i] || audio[2 * i + 1] != mono[i]) {
            fprintf(stderr, "frame %d: sample %zu is %d/%d, the console's %d\n", frame, i,
                    audio[2 * i], audio[2 * i + 1], mono[i]);
            return false;
        }
    }
    return true;
}
