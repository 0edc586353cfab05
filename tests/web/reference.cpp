// Native libvireo beside the page, for the page's tests: the same console
// (free ROMs, free demo) run for the same frames with the same controller
// changes, and its speed here.
//
//   web_reference frame FRAMES [--game FILE] [AT:PAD:DISC:KEY:ACTION ...]
//       runs FRAMES frames (of FILE when given, loaded as the page does);
//       before frame AT (counted from 0) sets PAD as given. Prints {"frames":N,"width":W,"height":H,"palette":[...],
//       "pixels":"<base64 of the colour indices>"}.
//   web_reference bench FRAMES [--game FILE]
//       prints {"fps":F}: frames per second of vireo_run_frame alone.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "vireo/vireo.h"

namespace {

struct change {
    long at;
    int pad;
    vireo_pad state;
};

std::string base64(const uint8_t *p, size_t n) {
    static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t i = 0; i < n; i += 3) {
        const uint32_t v = (uint32_t(p[i]) << 16) | (i + 1 < n ? uint32_t(p[i + 1]) << 8 : 0) |
                           (i + 2 < n ? p[i + 2] : 0);
        out += digits[(v >> 18) & 63];
        out += digits[(v >> 12) & 63];
        out += i + 1 < n ? digits[(v >> 6) & 63] : '=';
        out += i + 2 < n ? digits[v & 63] : '=';
    }
    return out;
}

int usage() {
    std::fprintf(stderr, "usage: web_reference frame FRAMES [--game FILE] [AT:PAD:DISC:KEY:ACTION ...]\n"
                         "       web_reference bench FRAMES [--game FILE]\n");
    return 2;
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 3) return usage();
    const std::string mode = argv[1];
    const long frames = std::strtol(argv[2], nullptr, 10);
    if (frames <= 0 || (mode != "frame" && mode != "bench")) return usage();

    std::vector<change> changes;
    const char *game = nullptr;
    for (int i = 3; i < argc; i++) {
        if (std::strcmp(argv[i], "--game") == 0 && i + 1 < argc) {
            game = argv[++i];
            continue;
        }
        change c{};
        unsigned action = 0;
        if (std::sscanf(argv[i], "%ld:%d:%d:%d:%u", &c.at, &c.pad, &c.state.disc, &c.state.key,
                        &action) != 5)
            return usage();
        c.state.action = action;
        changes.push_back(c);
    }

    char error[512];
    vireo *m = vireo_create(nullptr, error, sizeof error);
    if (!m) {
        std::fprintf(stderr, "web_reference: %s\n", error);
        return 1;
    }
    if (game && vireo_load_file(m, game, error, sizeof error) != 0) {
        std::fprintf(stderr, "web_reference: %s: %s\n", game, error);
        vireo_destroy(m);
        return 1;
    }
    std::vector<int16_t> samples(65536);

    if (mode == "bench") {
        const auto t0 = std::chrono::steady_clock::now();
        for (long f = 0; f < frames; f++) {
            vireo_run_frame(m);
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        std::printf("{\"fps\":%.1f}\n", frames / seconds);
        vireo_destroy(m);
        return 0;
    }

    for (long f = 0; f < frames; f++) {
        for (const change &c : changes)
            if (c.at == f) vireo_set_pad(m, c.pad, &c.state);
        vireo_run_frame(m);
        vireo_audio(m, samples.data(), samples.size());
    }
    int width = 0, height = 0;
    const uint8_t *pixels = vireo_frame(m, &width, &height);
    uint32_t palette[16];
    vireo_palette(palette);
    std::printf("{\"frames\":%llu,\"width\":%d,\"height\":%d,\"palette\":[",
                (unsigned long long)vireo_frame_count(m), width, height);
    for (int i = 0; i < 16; i++) std::printf("%s%u", i ? "," : "", palette[i]);
    std::printf("],\"pixels\":\"%s\"}\n", base64(pixels, size_t(width) * height).c_str());
    vireo_destroy(m);
    return 0;
}
