// The sound path on an audio device in real time: the whole machine paced by
// rate control, playing a cartridge that holds channel A at a constant level
// (so every silent sample the device plays is a gap) and switches channel B
// on and off every 30 frames.
//
//   audio_bench [--seconds N]    (default 10)
//
// SDL's disk driver is the device unless SDL_AUDIODRIVER names another; its
// file goes to a temporary folder. Figures: the gaps (runs of silent
// samples) in what the device played from 2.5 s on; the device's clock
// against the console's, from the file's growth; and the latency from the
// processor's write that switches channel B on to the audio callback that
// hands the first louder sample to the device, mean and worst (the
// callback is the mixer's own, wrapped to look at what it delivers); then
// the mixer's own counts from the start to the end of the run: short
// callbacks and samples dropped at its queue (the catch-up bursts after
// the start and after the start-up menu).
#include <SDL.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "asm/asm.h"
#include "core/cfg.h"
#include "frontend/game/machine.h"
#include "frontend/platform/platform.h"
#include "headless/headless.h"
#include "periph/machine_timing.h"
#include "snd/snd.h"

namespace {

namespace fs = std::filesystem;

const char *const cartridge = R"(
            ORG $5000
            DECLE $5649
            DECLE start
            DECLE frame
start:      MVII #$3F, R0       ; tone and noise off: constant levels
            MVO R0, $1F8
            MVII #$0F, R0
            MVO R0, $1FB        ; channel A at full level, always
loop:       B loop
frame:      MVI $320, R0        ; frame count
            INCR R0
            MVO R0, $320
            CMPI #30, R0
            BNEQ done
            CLRR R0
            MVO R0, $320
            MVI $321, R0        ; channel B: 0 and 15 in turn
            XORI #$0F, R0
            MVO R0, $321
            MVO R0, $1FC
done:       JR R5
)";

double wall() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

std::mutex lock;
std::vector<double> switched_on; // wall times of the writes that switch B on
void (*psg_write)(periph_t *, periph_t *, uint32_t, uint32_t);

void watch_write(periph_t *p, periph_t *bus, uint32_t offset, uint32_t data) {
    if (offset == 12 && (data & 15)) {
        std::lock_guard<std::mutex> g(lock);
        switched_on.push_back(wall());
    }
    psg_write(p, bus, offset, data);
}

// Reads the device's file as it grows.
struct watcher_t {
    std::string path;
    std::atomic<bool> counting{false}, done{false};
    int channels = 0;
    long gaps = 0, silent = 0;
    double rate_bytes = 0;

    void run() {
        FILE *f = nullptr;
        while (!f && !done) {
            f = fopen(path.c_str(), "rb");
            if (!f) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (!f) return;
        std::vector<int16_t> buf(1 << 16);
        size_t total = 0;
        bool in_gap = false;
        double t0 = 0;
        for (;;) {
            const bool last = done;
            const size_t n = fread(buf.data(), 2, buf.size(), f);
            const double now = wall();
            if (n && !t0) t0 = now;
            total += n;
            if (!channels && t0 && now - t0 > 1.5) {
                // The device's rate picks mono or stereo: 44100 or 88200 values a second.
                channels = total / (now - t0) > 66150 ? 2 : 1;
            }
            for (size_t i = 0; channels && i < n; i += channels) {
                const int16_t v = buf[i];
                if (counting) {
                    if (v == 0 && !in_gap) gaps++;
                    silent += v == 0;
                    in_gap = v == 0;
                }
            }
            if (n == 0) {
                if (last) break;
                clearerr(f);
                std::this_thread::sleep_for(std::chrono::microseconds(500));
            }
        }
        rate_bytes = total * 2.0 / (wall() - t0);
        fclose(f);
    }
};

// The mixer's callback, and a look at what it hands over: the first louder
// sample after a switch closes that switch's latency.
std::atomic<bool> measuring{false};
std::vector<double> latency;
size_t next_switch = 0;
bool loud = false;

void watch_fill(void *snd, uint8_t *stream, int len) {
    snd_fill(snd, stream, len);
    const double now = wall();
    const auto *s = reinterpret_cast<const int16_t *>(stream);
    std::lock_guard<std::mutex> g(lock);
    for (int i = 0; i < len / 2; i++) {
        const bool now_loud = s[i] > 7000; // A alone plays about 5461 at volume 50
        if (now_loud && !loud && next_switch < switched_on.size()) {
            if (measuring) latency.push_back(now - switched_on[next_switch]);
            next_switch = switched_on.size();
        }
        loud = now_loud;
    }
}

// Opens the device again as the mixer did, with the wrapped callback.
bool watch_callback() {
    SDL_CloseAudio();
    SDL_AudioSpec want{};
    want.freq = 44100;
    want.format = AUDIO_S16LSB;
    want.channels = 1;
    want.samples = static_cast<Uint16>(intv_audio.buf_size);
    want.callback = watch_fill;
    want.userdata = &intv_audio;
    if (SDL_OpenAudio(&want, nullptr) < 0) return false;
    SDL_PauseAudio(1);
    return true;
}

} // namespace

int main(int argc, char **argv) {
    double seconds = 10;
    for (int i = 1; i + 1 < argc; i++)
        if (!strcmp(argv[i], "--seconds")) seconds = atof(argv[i + 1]);

    char tmpl[] = "/tmp/vireo-audio-XXXXXX";
    const fs::path dir = mkdtemp(tmpl);
    const fs::path run = VIREO_BINARY_DIR "/run";
    for (const char *f : {"exec.bin", "grom.bin", "help.txt"}) fs::copy_file(run / f, dir / f);
    fs::copy(run / "graphics", dir / "graphics", fs::copy_options::recursive);
    asm_result_t game = asm_assemble(cartridge, 0x5000);
    if (!game.ok()) return 1;
    {
        std::ofstream bin(dir / "game.bin", std::ios::binary);
        for (uint16_t w : asm_image(game)) bin.put(char(w >> 8)).put(char(w));
        std::ofstream(dir / "game.cfg") << asm_cfg(game);
    }
    setenv("SDL_AUDIODRIVER", "disk", 0);
    const std::string raw = (dir / "device.raw").string();
    setenv("SDL_DISKAUDIOFILE", raw.c_str(), 1);

    headless_options_t opt;
    opt.dir = dir.string();
    opt.real_time = true;
    const std::vector<headless_event_t> leave_menu = {{60, GP2X_BTN_A, true},
                                                      {62, GP2X_BTN_A, false}};
    watcher_t w;
    w.path = raw;
    if (headless_start(opt, leave_menu)) return 1;
    psg_write = intv.psg0.periph.write;
    intv.psg0.periph.write = watch_write;
    if (!watch_callback()) return 1;
    std::thread watcher([&] { w.run(); });

    const double fps = MACHINE_CYCLES_PER_SECOND / MACHINE_FRAME_CYCLES;
    headless_advance((long)(2.5 * fps));
    w.counting = true;
    measuring = true;
    const double t0 = wall();
    headless_advance((long)((2.5 + seconds) * fps));
    const double counted = wall() - t0;
    SDL_LockAudio();
    const uint32_t short_calls = intv_audio.gaps;
    const uint64_t starved = intv_audio.starved, dropped = intv_audio.dropped;
    SDL_UnlockAudio();
    w.counting = false;
    measuring = false;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    w.done = true;
    watcher.join();
    fs::remove_all(dir);

    double mean = 0, worst = 0;
    for (double l : latency) mean += l / latency.size(), worst = std::max(worst, l);
    printf("audio (%s driver): %ld gaps (%ld silent samples) in %.1f s; device clock %.4fx "
           "nominal; latency from a register write to the audio callback: mean %.1f ms, worst %.1f "
           "ms over %zu switches\n",
           getenv("SDL_AUDIODRIVER"), w.gaps, w.silent, counted,
           w.rate_bytes / (2.0 * 44100 * std::max(w.channels, 1)), 1000 * mean, 1000 * worst,
           latency.size());
    printf("mixer since start: %u callbacks found the queue short (%llu samples), %llu samples "
           "dropped at the queue, device clock learned as %.4fx\n",
           short_calls, (unsigned long long)starved, (unsigned long long)dropped,
           intv_audio.steer.clock);
    return 0;
}
