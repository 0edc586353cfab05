// Every test program runs SDL headless: the dummy video and audio drivers,
// unless the caller chose others (some tests pick the disk audio driver).
// The devices' notes are printed as the programs print them, so tests read
// them on standard output and standard error.
#include <cstdio>
#include <cstdlib>

#include "notes/notes.h"

namespace {

const bool test_env_ready = [] {
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    return true;
}();

notes_scope_t *const test_notes = new notes_scope_t(
    [](void *, int level, const char *message) {
        fputs(message, level >= NOTE_WARN ? stderr : stdout);
    },
    nullptr);

} // namespace
