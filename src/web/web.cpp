// The page's door into libvireo: the C interface exported as it is, plus two
// calls whose arguments JavaScript can pass without building C records
// (strings for the system ROM paths, numbers for a controller), and the
// console's messages handed to the module's onLog.
#include <emscripten/emscripten.h>

#include "vireo/vireo.h"

// clang-format off
EM_JS(void, web_log_to_page, (int level, const char *message), {
    if (Module.onLog) Module.onLog(level, UTF8ToString(message));
});
// clang-format on

namespace {

void log_to_page(void *, int level, const char *message) {
    web_log_to_page(level, message);
}

const char *path_or_free(const char *path) {
    return path && path[0] ? path : nullptr;
}

} // namespace

extern "C" {

// A console with the system ROMs in the module's file system ("" for the
// free ones), its messages going to the page.
EMSCRIPTEN_KEEPALIVE vireo *web_create(const char *exec_path, const char *grom_path,
                                       const char *ecs_path, int ecs, int voice, char *error,
                                       size_t error_size) {
    vireo_config config;
    vireo_config_defaults(&config);
    config.exec_path = path_or_free(exec_path);
    config.grom_path = path_or_free(grom_path);
    config.ecs_path = path_or_free(ecs_path);
    config.ecs = ecs;
    config.voice = voice;
    config.log = log_to_page;
    return vireo_create(&config, error, error_size);
}

EMSCRIPTEN_KEEPALIVE void web_set_pad(vireo *m, int pad, int disc, int key, unsigned action) {
    const vireo_pad state{disc, key, action};
    vireo_set_pad(m, pad, &state);
}

} // extern "C"
