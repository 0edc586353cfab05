// A 16-bit mono PCM WAV file written as samples come: into a temporary file
// beside the destination, renamed into place only once it is complete, so
// an interrupted run never leaves a half-written file under the real name.
// Nor does it leave the temporary file: it goes when the program exits or
// dies of a signal it can catch before the recording was closed.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

struct wav_writer_t {
    std::string path, temp;
    FILE *f = nullptr;
    uint32_t rate = 0;
    uint64_t samples = 0;
    bool failed = false;
};

// Opens the temporary file and writes a header for `rate` Hz; false on error.
bool wav_open(wav_writer_t *w, const std::string &path, uint32_t rate);
void wav_append(wav_writer_t *w, const int16_t *s, int n);
// Fills in the lengths and renames the file into place; false (and no file
// under the real name) if anything failed on the way.
bool wav_close(wav_writer_t *w);
