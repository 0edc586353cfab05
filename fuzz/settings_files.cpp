// Settings (.set) and mapping (.kbd) files are hand-edited text on the card:
// read any bytes as both, under the sanitizers.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "frontend/files/settings.h"
#include "frontend/input/kbd.h"

namespace {

const std::string &input_path() {
    static const std::string path = [] {
        char tmpl[] = "/tmp/vireo_fuzz_settings_XXXXXX";
        return std::string(mkdtemp(tmpl)) + "/in.set";
    }();
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::FILE *f = std::fopen(input_path().c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    intel_load_file_settings(input_path().c_str());
    psp_kbd_load_mapping(input_path().c_str());
    return 0;
}
