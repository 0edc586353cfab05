// Settings (.set) and button-mapping (.kbd) files are plain text the user can
// edit or bring from elsewhere: read any bytes as both, under the sanitizers.
#include "frontend/files/settings.h"
#include "frontend/input/kbd.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const std::string path = [] {
        char tmpl[] = "/tmp/vireo_fuzz_settings_XXXXXX";
        return std::string(mkdtemp(tmpl)) + "/in.txt";
    }();
    std::FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);

    intel_default_settings();
    intel_load_file_settings(path.c_str());
    psp_kbd_load_mapping(path.c_str());
    return 0;
}
