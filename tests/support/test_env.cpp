// Every test program runs SDL headless: the dummy video and audio drivers,
// unless the caller chose others (some tests pick the disk audio driver).
#include <cstdlib>

namespace {

const bool test_env_ready = [] {
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    return true;
}();

} // namespace
