/* libvireo run directly: what the core must show and play for the same
 * game and inputs. */
#ifndef VIREO_TESTS_LIBRETRO_REFERENCE_H
#define VIREO_TESTS_LIBRETRO_REFERENCE_H

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#include "vireo/vireo.h"

/* A console on the free ROMs with `game` (NULL: the free demo). */
vireo *ref_create(const char *game, int ecs, int voice);

/* The console's picture in 0xRRGGBB. */
void ref_picture(const vireo *m, uint32_t *rgb, int *width, int *height);

/* True when `picture` (XRGB8888, width x height) is the console's frame;
 * otherwise says where they first differ. */
bool ref_same_picture(const vireo *m, const uint32_t *picture, unsigned width, unsigned height,
                      int frame);

/* True when the interleaved stereo `audio` is the console's new mono
 * samples on both channels (and takes them). */
bool ref_same_audio(vireo *m, const int16_t *audio, size_t frames, int frame);

#endif
