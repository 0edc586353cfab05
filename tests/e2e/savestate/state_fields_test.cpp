// Every field a save state holds, against the whole machine with both
// add-ons: a real state is loaded again with one field set to a value it
// could hold on disk (0, 1, -1, the type's least and greatest, a random one)
// and the CRC made right. The machine either refuses the file, naming that
// field, or takes it and plays on for a second. Under the sanitizers this is
// the proof that no value in a well-formed file reaches memory it must not
// or arithmetic that overflows.
#include <gtest/gtest.h>
#include <zlib.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "core/cfg.h"
#include "core/machine_state.h"
#include "frontend/files/settings.h"
#include "frontend/game/game_load.h"
#include "frontend/game/machine.h"
#include "frontend/game/main_loop.h"
#include "frontend/input/kbd.h"
#include "frontend/screen/psp_sdl.h"
#include "periph/machine_timing.h"
#include "registry/ser.h"
#include "state/state_format.h"
#include "support/emulated_clock.h"
#include "support/run_dir.h"

namespace {

main_loop_t loop;

// Frames of emulated time.
void run_frames(int frames) {
    const uint64_t end = intv.bus->periph.now + uint64_t(frames) * MACHINE_FRAME_CYCLES;
    while (intv.bus->periph.now < end && main_loop_step(&loop)) {
    }
}

void start_machine(const test_run_dir &dir) {
    dir.copy_free_assets();
    for (const char *f : {"ecs.bin", "roms/balls.rom", "roms/colours.bin", "roms/colours.cfg"})
        dir.copy_asset(f);
    ASSERT_EQ(chdir(dir.path.c_str()), 0);
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    emulated_clock_use();
    cfg_set_override([](cfg_t *c) { c->rate_ctrl = 0; });
    intel_force_addons(true, true);
    intel_global_init();
    ASSERT_EQ(psp_sdl_init(), 1);
    cfg_init(0, nullptr);
    psp_kbd_skip_startup_menu();
    // A state that sends the processor into the weeds ends the game, not the test.
    main_loop_stop_games_with([](const char *) { return 0; });
    loop = {&intv, 0};
}

// The values a field of `type` can be given, as the low bytes of a 64-bit
// pattern, each once. Beside the ends of the type's range, -64: a check
// that wraps around lets a value just short of the top through, and a few
// steps of an index from there still miss its table.
std::vector<uint64_t> probe_values(int type, std::mt19937_64 &rng) {
    const int bits = 8 * ser_type_size(type);
    const uint64_t ones = bits == 64 ? ~0ull : (1ull << bits) - 1;
    const bool is_signed = type % 2 == 1;
    const uint64_t min = is_signed ? 1ull << (bits - 1) : 0;
    const uint64_t max = is_signed ? min - 1 : ones;
    std::vector<uint64_t> values;
    for (uint64_t v :
         {uint64_t(0), uint64_t(1), ones, min, max, uint64_t(-64) & ones, uint64_t(rng() & ones)})
        if (std::find(values.begin(), values.end(), v) == values.end()) values.push_back(v);
    return values;
}

// `bytes` with every element of the field at `offset` set to `value` and the
// CRC over the body made right.
std::vector<uint8_t> with_field(std::vector<uint8_t> bytes, size_t offset, const state_field_t &f,
                                uint64_t value) {
    const int size = ser_type_size(f.type);
    for (uint32_t i = 0; i < f.count; i++)
        for (int b = 0; b < size; b++) bytes[offset + i * size + b] = uint8_t(value >> (8 * b));
    const uLong crc = crc32(crc32(0, nullptr, 0), bytes.data() + state_header_size,
                            uInt(bytes.size() - state_header_size));
    for (int b = 0; b < 4; b++) bytes[44 + b] = uint8_t(crc >> (8 * b));
    return bytes;
}

struct coverage_t {
    int fields = 0, values = 0, refused = 0, accepted = 0;
};

// Walks every field of the machine's state as it is now.
void walk_fields(coverage_t *cov) {
    const std::vector<uint8_t> real = cfg_state_bytes(&intv);
    state_image_t image;
    std::string error;
    ASSERT_TRUE(state_parse(real.data(), real.size(), &image, &error)) << error;
    std::mt19937_64 rng(24);
    for (const state_section_t &s : image.sections) {
        for (const state_field_t &f : s.fields) {
            if (ser_type_size(f.type) == 0) continue;
            const std::string name = s.name + "/" + f.name;
            const size_t offset = size_t(f.data - real.data());
            cov->fields++;
            for (uint64_t v : probe_values(f.type, rng)) {
                cov->values++;
                const std::vector<uint8_t> bytes = with_field(real, offset, f, v);
                if (bytes == real) continue; // the value it already holds
                if (!cfg_load_state_bytes(&intv, bytes, &error)) {
                    cov->refused++;
                    EXPECT_TRUE(error.rfind("field", 0) == 0 &&
                                error.find(" " + name + " ") != std::string::npos)
                        << name << " = " << v << ": " << error;
                    continue;
                }
                cov->accepted++;
                run_frames(60);
                ASSERT_TRUE(cfg_load_state_bytes(&intv, real, &error)) << name << ": " << error;
            }
        }
    }
}

TEST(StateFields, EveryValueOfEveryFieldIsRefusedByNameOrRuns) {
    test_run_dir dir;
    ASSERT_NO_FATAL_FAILURE(start_machine(dir));
    coverage_t cov;
    // An Intellicart game that speaks, and a BIN+CFG one: each brings its
    // own cartridge fields.
    for (const char *game : {"roms/balls.rom", "roms/colours.bin"}) {
        ASSERT_EQ(intel_load_rom(game, 0), 0) << game;
        run_frames(240);
        // Into the picture, where the STIC fetches card rows.
        while (intv.stic.phase != 7) main_loop_step(&loop);
        ASSERT_GT(intv.ecs_enable, 0) << game << ": the ECS stays on across the load";
        ASSERT_GT(intv.ivc_enable, 0) << game << ": the voice stays on across the load";
        ASSERT_NO_FATAL_FAILURE(walk_fields(&cov));
    }
    printf("%d fields, %d values: %d refused, %d accepted and run\n", cov.fields, cov.values,
           cov.refused, cov.accepted);
    EXPECT_GT(cov.refused, 0);
    EXPECT_GT(cov.accepted, 0);
}

} // namespace
