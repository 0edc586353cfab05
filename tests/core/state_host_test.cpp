// A machine's state belongs to the emulated machine alone: it does not
// depend on the audio device the host has (none, a failed one, or one that
// granted another buffer size) nor on the add-ons switched on and off before.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "core/cfg.h"
#include "core/machine_state.h"
#include "periph/machine_timing.h"
#include "registry/ser.h"

namespace {

std::vector<uint8_t> run_file(const char *name) {
    std::ifstream in(std::string(VIREO_BINARY_DIR "/run/") + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The audio devices a host may have.
enum class audio_t { none, failing, small_grant, large_grant };

void nothing() {}
void pause_nothing(int) {}
const snd_audio_ops_t silent_device = {nothing, nothing, pause_nothing, nullptr, nullptr};

// The host's device record, as a front end opens it once the machine is
// built: none, one that failed, or one granted another buffer size than
// the machine's. It plays the machine's output between runs.
struct device_t {
    snd_t snd{};
    bool open = false;
    explicit device_t(audio_t audio, int rate) {
        if (audio == audio_t::none || audio == audio_t::failing) return;
        snd.device_size = audio == audio_t::small_grant ? 256 : 4096;
        snd.ops = &silent_device;
        open = snd_setup(&snd, static_cast<uint32_t>(rate)) == 0;
    }
    ~device_t() { snd_release(&snd); }
};

struct machine_t {
    cfg_t cfg{};
    cfg_host_t host{};
    std::vector<uint8_t> exec = run_file("exec.bin"), grom = run_file("grom.bin"),
                         ecs = run_file("ecs.bin"), game = run_file("game.bin");
    std::vector<char> game_cfg;
    std::unique_ptr<device_t> device;

    explicit machine_t(audio_t audio) {
        const std::vector<uint8_t> text = run_file("game.cfg");
        game_cfg.assign(text.begin(), text.end());
        game_cfg.push_back('\0');
        host.configure = [](cfg_t *c, void *) { c->rate_ctrl = 0; };
        cfg_images_t images{};
        images.exec = {exec.data(), exec.size()};
        images.grom = {grom.data(), grom.size()};
        images.ecs = {ecs.data(), ecs.size()};
        images.game = {game.data(), game.size()};
        images.game_cfg = game_cfg.data();
        std::string error;
        EXPECT_TRUE(cfg_build(&cfg, &host, images, &error)) << error;
        device = std::make_unique<device_t>(audio, cfg.audio_rate);
        cfg.audio_device = device->open;
    }
    ~machine_t() { cfg_teardown(&cfg); }

    // Runs up to the machine's stops (its frames), playing what it made.
    void frames(int n) {
        for (uint64_t left = uint64_t(n) * MACHINE_FRAME_CYCLES; left;) {
            const uint64_t ran = cfg_run(&cfg, left);
            int16_t samples[4096];
            const size_t made = cfg_take_audio(&cfg, samples, 4096);
            if (device->open) snd_play(&device->snd, samples, static_cast<int>(made));
            if (!ran) break;
            left -= ran;
        }
    }
    std::vector<uint8_t> state() { return cfg_state_bytes(&cfg); }
    void load(const std::vector<uint8_t> &bytes) {
        std::string error;
        ASSERT_TRUE(cfg_load_state_bytes(&cfg, bytes, &error)) << error;
    }
    void addons(bool ecs_on, bool voice_on) {
        std::string error;
        ASSERT_EQ(cfg_apply_addons_to(&cfg, ecs_on, voice_on, &error), 0) << error;
        periph_reset(cfg.bus);
    }
};

TEST(StateHost, TheAudioDeviceChangesNothingInAState) {
    const audio_t devices[] = {audio_t::none, audio_t::failing, audio_t::small_grant,
                               audio_t::large_grant};
    // Saved under each device, loaded under each other, it resumes exactly.
    std::vector<std::vector<uint8_t>> saved, after;
    for (audio_t d : devices) {
        machine_t m(d);
        m.frames(50);
        saved.push_back(m.state());
        m.frames(30);
        after.push_back(m.state());
    }
    for (size_t i = 0; i < saved.size(); i++) {
        EXPECT_EQ(saved[i], saved[0]) << "device " << i;
        for (audio_t d : devices) {
            machine_t m(d);
            m.frames(3);
            m.load(saved[i]);
            m.frames(30);
            EXPECT_EQ(m.state(), after[i]) << "saved under " << i << ", loaded under " << int(d);
        }
    }
}

TEST(StateHost, AddOnsSwitchedOnAndOffLeaveNoTrace) {
    machine_t plain(audio_t::none);
    plain.frames(40);
    const std::vector<uint8_t> saved = plain.state();
    plain.frames(30);
    const std::vector<uint8_t> after = plain.state();

    machine_t m(audio_t::none);
    for (int round = 0; round < 2; round++) {
        m.addons(true, true);
        m.frames(20);
        EXPECT_NE(ser_find_hierarchy(m.cfg.bus->registry, "PSG1 AY8914"), nullptr);
        EXPECT_NE(ser_find_hierarchy(m.cfg.bus->registry, "Int. Voice"), nullptr);
        m.addons(false, false);
        m.frames(5);
        EXPECT_EQ(ser_find_hierarchy(m.cfg.bus->registry, "PSG1 AY8914"), nullptr);
        EXPECT_EQ(ser_find_hierarchy(m.cfg.bus->registry, "Int. Voice"), nullptr);
        // Nothing answers at the add-ons' addresses any more.
        EXPECT_EQ(periph_peek(m.cfg.bus, nullptr, 0x4000, 0xFFFF), 0xFFFFu);
    }
    // The state of the machine without add-ons loads, and the game goes on
    // as it did.
    m.load(saved);
    m.frames(30);
    EXPECT_EQ(m.state(), after);
}

} // namespace
