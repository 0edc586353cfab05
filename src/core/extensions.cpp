// The files the console reads, for vireo_extensions: its own list, which the
// front ends' file browsers and archive readers take as theirs.
#include "vireo/vireo.h"

namespace {

#ifdef VIREO_HAVE_ZIP
constexpr const char *extensions[] = {"bin", "int", "itv", "rom", "zip", "cfg", nullptr};
#else
constexpr const char *extensions[] = {"bin", "int", "itv", "rom", "cfg", nullptr};
#endif

} // namespace

extern "C" const char *const *vireo_extensions(void) {
    return extensions;
}
