/* The test programs' checks: a failed check says where and why, and the
 * program's status is the count of failures. */
#ifndef VIREO_TESTS_LIBRETRO_CHECK_H
#define VIREO_TESTS_LIBRETRO_CHECK_H

#include <stdio.h>

extern int check_failures;

#define CHECK(cond, ...)                                                                           \
    do {                                                                                           \
        if (!(cond)) {                                                                             \
            check_failures++;                                                                      \
            fprintf(stderr, "%s:%d: check failed: %s: ", __FILE__, __LINE__, #cond);               \
            fprintf(stderr, __VA_ARGS__);                                                          \
            fputc('\n', stderr);                                                                   \
        }                                                                                          \
    } while (0)

#endif
