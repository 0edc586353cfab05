// The console keeps the same time whatever the host does with its sound: a
// program that keeps the processor busy while the STIC takes the bus every
// frame grants the bus on the same cycles and draws the same frames with
// sound off, with sound on through SDL's audio thread, through the
// emulated-time sink and with the speech device; and vireo-headless with
// sound on gives the same picture, memory and audio bytes run after run.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "asm/asm.h"
#include "core/cfg.h"
#include "frontend/game/machine.h"
#include "frontend/game/main_loop.h"
#include "frontend/files/settings.h"
#include "frontend/input/kbd.h"
#include "frontend/platform/platform.h"
#include "frontend/screen/psp_sdl.h"
#include "periph/machine_timing.h"
#include "snd/snd.h"
#include "support/emulated_clock.h"
#include "support/run_dir.h"

namespace {

// The boot ROM enables the display every frame, so the STIC asks for the bus
// for every card row. Meanwhile the cartridge's loop writes the PSG all the
// time (tone period and volume follow a counter), runs SDBD pairs during
// which no request is taken, and puts the counter on screen; its frame
// routine keeps the counter of each of the last 16 frames at $320.
const char *const cartridge = R"(
            ORG $5000
            DECLE $5649
            DECLE start
            DECLE frame
start:      MVII #$3E, R0       ; tone A on, noise off
            MVO R0, $1F8
            CLRR R1
loop:       INCR R1
            MVO R1, $1F0        ; tone period low byte
            MOVR R1, R2
            SWAP R2
            MVO R2, $1F4        ; and high bits
            MOVR R1, R3
            ANDI #$0F, R3
            MVO R3, $1FB        ; volume A
            SDBD
            MVII #$0123, R2
            ADDR R1, R2
            SDBD
            ANDI #$07F8, R2
            MVO R2, $200        ; a card of the top row
            MVO R1, $310
            B loop
frame:      MVI $311, R0        ; frame count
            INCR R0
            MVO R0, $311
            ANDI #$0F, R0
            ADDI #$20, R0
            MOVR R0, R4
            ADDI #$300, R4
            MVI $310, R1
            MVO@ R1, R4         ; $320 + frame % 16: the loop's count
            MOVR R0, R2
            SLL R2, 2
            ADDI #$200, R2      ; a card further down, different each frame
            MVO@ R1, R2
            JR R5
)";

constexpr double cycles_per_second = MACHINE_CYCLES_PER_SECOND;
constexpr uint32_t frame_cycles = MACHINE_FRAME_CYCLES;
constexpr int run_frames = 240;

void quiet_lock() {}
void quiet_unlock() {}
void quiet_pause(int) {}
void quiet_play(snd_t *, const int16_t *, int) {}
const snd_audio_ops_t emulated_sink = {quiet_lock, quiet_unlock, quiet_pause, nullptr, quiet_play};

enum class sound_t { off, sdl_thread, emulated_sink, with_speech };
sound_t config;

void configure(cfg_t *c) {
    c->rate_ctrl = 0;
    if (config == sound_t::off) c->audio_rate = 0;
    if (config == sound_t::with_speech) c->ivc_enable = 1;
}

// One record per slice of the main loop: where the processor stands and the
// last bus grant and interrupt it answered.
struct slice_t {
    uint64_t cpu_now, busak, intak;
};

// Builds the machine in a child process (one machine per process), runs it
// and writes what it saw to `out`: the slices, then the picture, then RAM.
void run_child(const test_run_dir &dir, sound_t sound, const std::string &out) {
    CHILD_CHECK(chdir(dir.path.c_str()) == 0);
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    config = sound;
    if (sound == sound_t::emulated_sink) snd_set_device(&emulated_sink);
    emulated_clock_use();
    cfg_set_override(configure);
    intel_global_init();
    CHILD_CHECK(psp_sdl_init() == 1);
    cfg_init(0, nullptr);
    CHILD_CHECK((intv.audio_rate != 0) == (sound != sound_t::off));
    psp_menu_hooks = {nullptr, nullptr};
    main_loop_t loop = {&intv, 0};
    std::vector<slice_t> slices;
    const uint64_t end = uint64_t(run_frames) * frame_cycles;
    while (intv.bus->periph.now < end) {
        CHILD_CHECK(main_loop_step(&loop) != 0);
        const req_bus_t &r = intv.cp1600.req_bus;
        slices.push_back({intv.cp1600.periph.now, r.busak, r.intak});
    }
    FILE *f = fopen(out.c_str(), "wb");
    CHILD_CHECK(f);
    const uint64_t n = slices.size();
    fwrite(&n, sizeof n, 1, f);
    fwrite(slices.data(), sizeof(slice_t), slices.size(), f);
    fwrite(intv.gfx.vid, 1, 160 * 200, f);
    for (uint32_t a = 0x200; a < 0x360; a++) {
        const uint16_t w = uint16_t(periph_peek(intv.bus, nullptr, a, 0xFFFF));
        fwrite(&w, sizeof w, 1, f);
    }
    CHILD_CHECK(fclose(f) == 0);
    fflush(stdout);
    _exit(0);
}

struct Timing : ::testing::Test {
    test_run_dir dir;
    void SetUp() override {
        for (const char *f : {"exec.bin", "grom.bin", "help.txt"}) dir.copy_asset(f);
        dir.copy_skin();
        asm_result_t game = asm_assemble(cartridge, 0x5000);
        ASSERT_TRUE(game.ok()) << asm_error_text(game);
        dir.write_words("game.bin", asm_image(game));
        dir.write_text("game.cfg", asm_cfg(game));
    }

    std::vector<uint8_t> run(sound_t sound, const std::string &name) {
        const std::string out = dir.file(name);
        const pid_t pid = fork();
        if (pid == 0) run_child(dir, sound, out);
        int status = -1;
        EXPECT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << name;
        return slurp(out);
    }
};

struct seen_t {
    std::vector<slice_t> slices;
    std::vector<uint8_t> vid;
    std::vector<uint16_t> ram; // $200-$35F
};

seen_t parse(const std::vector<uint8_t> &bytes) {
    seen_t s;
    uint64_t n = 0;
    if (bytes.size() < sizeof n) return s;
    memcpy(&n, bytes.data(), sizeof n);
    const size_t want = sizeof n + n * sizeof(slice_t) + 160 * 200 + 0x160 * 2;
    if (bytes.size() != want) return s;
    const uint8_t *p = bytes.data() + sizeof n;
    s.slices.resize(n);
    memcpy(s.slices.data(), p, n * sizeof(slice_t));
    p += n * sizeof(slice_t);
    s.vid.assign(p, p + 160 * 200);
    p += 160 * 200;
    s.ram.resize(0x160);
    memcpy(s.ram.data(), p, 0x160 * 2);
    return s;
}

TEST_F(Timing, BusGrantsAndFramesAreTheSameWithSoundOnOrOff) {
    const seen_t off = parse(run(sound_t::off, "off.bin"));
    ASSERT_FALSE(off.slices.empty());
    // The fixture does what it should: the bus is granted many times a frame
    // and the loop's counts are on record.
    int grants = 0;
    for (size_t i = 1; i < off.slices.size(); i++)
        grants += off.slices[i].busak != off.slices[i - 1].busak && off.slices[i].busak != 0 &&
                  off.slices[i].busak != ~0ULL;
    EXPECT_GT(grants, 10 * run_frames);
    EXPECT_NE(off.ram[0x120], 0);
    EXPECT_NE(off.ram[0x120], off.ram[0x121]);

    const struct {
        sound_t sound;
        const char *name;
    } cases[] = {{sound_t::sdl_thread, "on-sdl.bin"},
                 {sound_t::emulated_sink, "on-sink.bin"},
                 {sound_t::with_speech, "on-speech.bin"}};
    for (const auto &c : cases) {
        const seen_t on = parse(run(c.sound, c.name));
        ASSERT_EQ(on.slices.size(), off.slices.size()) << c.name;
        for (size_t i = 0; i < on.slices.size(); i++) {
            ASSERT_EQ(on.slices[i].cpu_now, off.slices[i].cpu_now) << c.name << " slice " << i;
            ASSERT_EQ(on.slices[i].busak, off.slices[i].busak) << c.name << " slice " << i;
            ASSERT_EQ(on.slices[i].intak, off.slices[i].intak) << c.name << " slice " << i;
        }
        EXPECT_EQ(on.vid, off.vid) << c.name;
        EXPECT_EQ(on.ram, off.ram) << c.name;
    }
}

const std::string headless =
    VIREO_TOOL_RUNNER " " VIREO_BINARY_DIR "/tools/headless/vireo-headless";

// Ten runs started together, as a user scripting a batch would, compete for
// the host; what they produce must not notice.
TEST_F(Timing, HeadlessRunsWithSoundGiveTheSameBytes) {
    const std::string script = "60 A down\n62 A up\n"; // leave the start-up menu
    dir.write_text("script.txt", script);
    constexpr int runs = 10;
    std::vector<pid_t> pids;
    for (int i = 0; i < runs; i++) {
        const std::string n = std::to_string(i);
        const std::string cmd = headless + " " + dir.path + " --frames 200 --buttons " +
                                dir.file("script.txt") + " --vid " + dir.file(n + ".vid") +
                                " --dump " + dir.file(n + ".dump") + " --wav " +
                                dir.file(n + ".wav") + " > " + dir.file(n + ".log") + " 2>&1";
        const pid_t pid = fork();
        if (pid == 0) {
            execl("/bin/sh", "sh", "-c", cmd.c_str(), static_cast<char *>(nullptr));
            _exit(127);
        }
        pids.push_back(pid);
    }
    for (pid_t pid : pids) {
        int status = -1;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    const std::vector<uint8_t> vid = slurp(dir.file("0.vid"));
    const std::vector<uint8_t> dump = slurp(dir.file("0.dump"));
    const std::vector<uint8_t> wav = slurp(dir.file("0.wav"));
    ASSERT_EQ(vid.size(), 160U * 200);
    ASSERT_EQ(dump.size(), 2U * 65536);
    // A PCM file of whole mixer buffers covering the emulated time, and not
    // silence: the cartridge plays all the while.
    ASSERT_GT(wav.size(), 44U);
    EXPECT_EQ(std::string(wav.begin(), wav.begin() + 4), "RIFF");
    EXPECT_EQ((wav.size() - 44) % (2 * 512), 0U);
    const double seconds = double(wav.size() - 44) / 2 / 44100;
    EXPECT_GT(seconds, 2.5);
    EXPECT_LT(seconds, 200.0 * frame_cycles / cycles_per_second);
    size_t loud = 0;
    for (size_t i = 44; i + 1 < wav.size(); i += 2) loud += (wav[i] | wav[i + 1] << 8) != 0;
    EXPECT_GT(loud, (wav.size() - 44) / 8); // a quarter of the samples
    for (int i = 1; i < runs; i++) {
        const std::string n = std::to_string(i);
        EXPECT_EQ(slurp(dir.file(n + ".vid")), vid) << "run " << i;
        EXPECT_EQ(slurp(dir.file(n + ".dump")), dump) << "run " << i;
        EXPECT_EQ(slurp(dir.file(n + ".wav")), wav) << "run " << i;
    }
}

} // namespace
