// Save states through the real machine: a run broken by a save and a load in
// a fresh process ends exactly as the same run without the break, and a
// state that does not fit the machine is refused with its reason.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "asm/asm.h"
#include "state/state_format.h"
#include "support/run_dir.h"

namespace {

const std::string headless =
    VIREO_TOOL_RUNNER " " VIREO_BINARY_DIR "/tools/headless/vireo-headless";

// The start-up menu comes up by itself after 0.8 s; A takes us back to the game.
const std::string leave_menu = "60 A down\n62 A up\n";

// A cartridge that keeps every device busy: both sound generators with
// tones, noise and envelopes, the speech device fed addresses and FIFO
// words, ECS RAM counting in the main loop (stalled by the STIC's bus
// requests), and every frame a moving MOB, GRAM and background writes, a
// page switch of the ECS ROM at $2000 read back into ECS RAM, and a
// controller read.
const char every_device_asm[] = R"(
ECS_RAM     EQU $4000
PSG0        EQU $1F0
PSG1        EQU $F0
VOICE       EQU $80
COUNT       EQU $102
PAGE        EQU $103
            ORG $5000
            DECLE   $5649, main, frame

main:       MVII    #PSG0, R4
            JSR     R5, sound
            MVII    #PSG1, R4
            JSR     R5, sound
loop:       MVI     ECS_RAM, R0
            INCR    R0
            MVO     R0, ECS_RAM
            MVO     R0, PSG1
            MVO     R0, VOICE+1
            MVI     VOICE, R1
            ANDI    #$8000, R1
            BEQ     loop
            ANDI    #$1F, R0
            MVO     R0, VOICE
            B       loop

; Tones on A and B, noise on A, the envelope on B, for the PSG at R4.
sound:      MVII    #sound_regs, R3
            MVII    #14, R2
sound_reg:  MVI@    R3, R0
            MVO@    R0, R4
            DECR    R2
            BNEQ    sound_reg
            JR      R5
sound_regs: DECLE   $7F, $40, $00, $00, $00, $01, $00, $10, $36, $08, $0E, $0F, $10, $08

frame:      MVI     COUNT, R0
            INCR    R0
            MVO     R0, COUNT
            ANDI    #$FF, R0
            MOVR    R0, R1
            ADDI    #$300, R1
            MVO     R1, $00
            MVII    #$40, R1
            MVO     R1, $08
            MVII    #$0807, R1
            MVO     R1, $10
            MVO     R0, $3800
            MVO     R0, $214
            MVI     PAGE, R1
            XORI    #1, R1
            MVO     R1, PAGE
            ADDI    #$2A50, R1
            MVO     R1, $2FFF
            MVI     $2000, R2
            MVO     R2, ECS_RAM+1
            MVI     $1FF, R2
            MVO     R2, $104
            ANDI    #$0F, R0
            MVO     R0, PSG0+13
            JR      R5
)";

// Empty when equal, else where the two first differ.
std::string first_difference(const std::vector<uint8_t> &a, const std::vector<uint8_t> &b) {
    if (a == b) return "";
    size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i]) i++;
    return "sizes " + std::to_string(a.size()) + " and " + std::to_string(b.size()) +
           ", first difference at byte " + std::to_string(i);
}

// The first field in which two state files differ, "" when none does;
// `ignored` names a field left out of the comparison.
std::string first_field_difference(const std::vector<uint8_t> &a, const std::vector<uint8_t> &b,
                                   const std::string &ignored) {
    state_image_t x, y;
    std::string error;
    if (!state_parse(a.data(), a.size(), &x, &error) ||
        !state_parse(b.data(), b.size(), &y, &error))
        return error;
    if (x.sections.size() != y.sections.size()) return "the sections";
    for (size_t s = 0; s < x.sections.size(); s++) {
        const state_section_t &p = x.sections[s], &q = y.sections[s];
        if (p.name != q.name || p.fields.size() != q.fields.size()) return p.name;
        for (size_t f = 0; f < p.fields.size(); f++) {
            const std::string name = p.name + "/" + p.fields[f].name;
            if (name == ignored) continue;
            if (p.fields[f].len != q.fields[f].len ||
                memcmp(p.fields[f].data, q.fields[f].data, p.fields[f].len) != 0)
                return name;
        }
    }
    return "";
}

struct run_t {
    int status = -1;
    std::vector<uint8_t> vid, dump, state, wav;
    std::string log;
};

struct SaveStateTest : ::testing::Test {
    test_run_dir dir;
    std::string flags; // --ecs --voice for the cartridge that needs them
    std::string menu_script = leave_menu;

    void SetUp() override { dir.copy_free_assets(); }

    void use_every_device_cartridge() {
        asm_result_t cart = asm_assemble(every_device_asm, 0x5000);
        ASSERT_TRUE(cart.ok()) << asm_error_text(cart);
        dir.write_words("game.bin", asm_image(cart));
        dir.write_text("game.cfg", asm_cfg(cart));
        // ECS ROM: a mark at $2000 (page 1), nothing else.
        std::vector<uint16_t> ecs(12288, 0);
        ecs[0] = 0x2222;
        dir.write_words("ecs.bin", ecs);
        flags = " --ecs --voice";
    }

    // Runs `frames` frames; `load` is a state to start from ("" for none).
    run_t run(long frames, const std::string &load, const std::string &tag) {
        dir.write_text("script.txt", load.empty() ? menu_script : "");
        const std::string out = dir.file(tag);
        std::string cmd = headless + " " + dir.path + flags + " --frames " +
                          std::to_string(frames) + " --buttons " + dir.file("script.txt") +
                          " --vid " + out + ".vid --dump " + out + ".dump --wav " + out +
                          ".wav --save-state " + out + ".vst";
        if (!load.empty()) cmd += " --load-state " + load;
        cmd += " > " + out + ".log 2>&1";
        run_t r;
        r.status = std::system(cmd.c_str());
        r.vid = slurp(out + ".vid");
        r.dump = slurp(out + ".dump");
        r.state = slurp(out + ".vst");
        r.wav = slurp(out + ".wav");
        r.log = std::string(reinterpret_cast<const char *>(slurp(out + ".log").data()),
                            slurp(out + ".log").size());
        return r;
    }

    // N frames, save; in a fresh process load and run M frames: the same
    // picture, memory, sound and state as N + M frames in one go (the state
    // maybe but for one field, `unchecked`). A state loaded and saved again
    // at once is the same file.
    void expect_exact_round_trip(long n, long m, const std::string &unchecked = "") {
        const run_t first = run(n, "", "first");
        ASSERT_EQ(first.status, 0) << first.log;
        ASSERT_FALSE(first.state.empty());
        const run_t resumed = run(m, dir.file("first.vst"), "resumed");
        ASSERT_EQ(resumed.status, 0) << resumed.log;
        const run_t straight = run(n + m, "", "straight");
        ASSERT_EQ(straight.status, 0) << straight.log;
        EXPECT_EQ(first_difference(resumed.vid, straight.vid), "") << "picture";
        EXPECT_EQ(first_difference(resumed.dump, straight.dump), "") << "memory";
        EXPECT_EQ(first_field_difference(resumed.state, straight.state, unchecked), "") << "state";
        // The sound after the saved moment: the resumed run's whole output,
        // the end of the straight run's (past both 44-byte headers).
        ASSERT_GT(resumed.wav.size(), 44u + 2 * 8000) << "hardly any sound";
        ASSERT_GE(straight.wav.size(), resumed.wav.size());
        const std::vector<uint8_t> tail(straight.wav.end() - (resumed.wav.size() - 44),
                                        straight.wav.end());
        EXPECT_EQ(first_difference(
                      std::vector<uint8_t>(resumed.wav.begin() + 44, resumed.wav.end()), tail),
                  "")
            << "sound";
        const run_t again = run(0, dir.file("first.vst"), "again");
        ASSERT_EQ(again.status, 0) << again.log;
        EXPECT_EQ(first_difference(again.state, first.state), "") << "state saved again";
        EXPECT_EQ(first_difference(again.vid, first.vid), "") << "picture loaded";
    }
};

TEST_F(SaveStateTest, TheFreeDemoResumesExactly) {
    expect_exact_round_trip(200, 90);
}

// Everything the game sees agrees here, and every field of the state but
// one: the processor's instruction counter (a diagnostic) comes out one
// apart. The run loop counts its passes from the start of each run, and the
// save cuts a run where the straight one goes on, so which instruction
// boundary a request is looked at can move while the cycles stay the same.
TEST_F(SaveStateTest, TheIntellicartDemoResumesExactly) {
    dir.copy_asset("roms/balls.rom");
    flags = " --game " + dir.file("roms/balls.rom");
    expect_exact_round_trip(120, 60, "CP-1610/tot_instr");
}

// The sound the host can play is no part of the machine: a state saved with
// --no-sound is the same file as one saved with sound, and either loads and
// resumes exactly under either.
TEST_F(SaveStateTest, SoundOnOrOffMakesNoDifferenceToAState) {
    dir.write_text("menu.txt", leave_menu);
    auto headless_run = [&](const std::string &args) {
        const std::string cmd = headless + " " + dir.path + " " + args + " > " +
                                dir.file("run.log") + " 2>&1";
        const int status = std::system(cmd.c_str());
        const std::vector<uint8_t> log = slurp(dir.file("run.log"));
        EXPECT_EQ(status, 0) << args << "\n" << std::string(log.begin(), log.end());
    };
    const std::string menu = "--buttons " + dir.file("menu.txt");
    headless_run("--frames 260 " + menu + " --dump " + dir.file("straight.dump") + " --vid " +
                 dir.file("straight.vid"));
    const std::string sound[] = {"", " --no-sound"};
    for (int i = 0; i < 2; i++)
        headless_run("--frames 200 " + menu + sound[i] + " --save-state " +
                     dir.file("saved" + std::to_string(i) + ".vst"));
    EXPECT_EQ(first_difference(slurp(dir.file("saved0.vst")), slurp(dir.file("saved1.vst"))), "");
    for (int saved = 0; saved < 2; saved++)
        for (const std::string &loaded : sound) {
            SCOPED_TRACE("saved with '" + sound[saved] + "', loaded with '" + loaded + "'");
            headless_run("--frames 60" + loaded + " --load-state " +
                         dir.file("saved" + std::to_string(saved) + ".vst") + " --dump " +
                         dir.file("resumed.dump") + " --vid " + dir.file("resumed.vid"));
            EXPECT_EQ(first_difference(slurp(dir.file("resumed.dump")),
                                       slurp(dir.file("straight.dump"))),
                      "")
                << "memory";
            EXPECT_EQ(first_difference(slurp(dir.file("resumed.vid")),
                                       slurp(dir.file("straight.vid"))),
                      "")
                << "picture";
        }
}

// The field `name` of `section` in a state file, as a little-endian number.
uint64_t state_value(const std::vector<uint8_t> &file, const std::string &section,
                     const std::string &name, size_t index = 0) {
    state_image_t image;
    std::string error;
    EXPECT_TRUE(state_parse(file.data(), file.size(), &image, &error)) << error;
    for (const state_section_t &s : image.sections)
        for (const state_field_t &f : s.fields)
            if (s.name == section && f.name == name) {
                const size_t size = f.len / f.count, at = index * size;
                uint64_t v = 0;
                for (size_t b = 0; b < size && at + b < f.len; b++)
                    v |= (uint64_t)f.data[at + b] << (8 * b);
                return v;
            }
    ADD_FAILURE() << "no field " << section << "/" << name;
    return 0;
}

TEST_F(SaveStateTest, EveryDeviceResumesExactlyFromABusRequestAcrossPageSwitches) {
    use_every_device_cartridge();
    // Held a little longer in the menu, the run ends while the processor is
    // stalled by the bus request of a card row's fetch.
    menu_script = "60 A down\n72 A up\n";
    expect_exact_round_trip(150, 40);
    // The saved moment falls inside a granted bus request, and the next
    // frames switch the ECS page back and forth: both had to come back for
    // the runs to agree.
    const std::vector<uint8_t> saved = slurp(dir.file("first.vst"));
    const uint64_t now = state_value(saved, "Master Component/periph", "now");
    EXPECT_LE(state_value(saved, "CP-1610/req_bus", "busak"), now);
    EXPECT_GT(state_value(saved, "CP-1610/req_bus", "busrq_until"), now) << "no bus request";
    const uint64_t page = state_value(saved, "ECS ROM (2xxx)", "sel_page", 2);
    const run_t later = run(1, dir.file("first.vst"), "later");
    EXPECT_NE(state_value(later.state, "ECS ROM (2xxx)", "sel_page", 2), page);
    EXPECT_GT(state_value(saved, "Int. Voice", "fifo_in"), 0u) << "the speech device got no words";
}

TEST_F(SaveStateTest, AStateThatDoesNotFitIsRefusedNamingTheFileAndTheReason) {
    const run_t good = run(100, "", "good");
    ASSERT_EQ(good.status, 0) << good.log;
    std::vector<uint8_t> corrupt = good.state;
    corrupt[corrupt.size() / 2] ^= 1;
    std::vector<uint8_t> magic = good.state;
    magic[0] = 'v';
    std::vector<uint8_t> version = good.state;
    version[8] = 3;
    dir.write("truncated.vst", std::vector<uint8_t>(good.state.begin(), good.state.end() - 100));
    dir.write("corrupt.vst", corrupt);
    dir.write("magic.vst", magic);
    dir.write("version.vst", version);
    dir.write("huge.vst", {});
    ASSERT_EQ(truncate(dir.file("huge.vst").c_str(), 4ll << 30), 0);
    // The same game with the ECS on is another machine.
    dir.write_words("ecs.bin", std::vector<uint16_t>(12288, 0));
    flags = " --ecs";
    const run_t ecs = run(100, "", "ecs");
    ASSERT_EQ(ecs.status, 0) << ecs.log;
    flags = "";
    const struct {
        std::string file, reason;
    } cases[] = {
        {"truncated.vst", "truncated"},
        {"corrupt.vst", "corrupt (CRC mismatch)"},
        {"magic.vst", "not a vireo save state"},
        {"version.vst", "made by a newer vireo (state format 3)"},
        {"huge.vst", "larger than " + std::to_string(state_max_size) + " bytes"},
        {"ecs.vst", "ECS on in the state, off here"},
        {"missing.vst", "No such file or directory"},
    };
    for (const auto &c : cases) {
        const run_t r = run(1, dir.file(c.file), "refused");
        EXPECT_EQ(WEXITSTATUS(r.status), 1) << c.file;
        EXPECT_NE(r.log.find("vireo-headless: cannot load state " + dir.file(c.file) + ": " +
                             c.reason + "\n"),
                  std::string::npos)
            << r.log;
    }
    // Another cartridge in game.bin, same configuration.
    use_every_device_cartridge();
    flags = "";
    const run_t other = run(1, dir.file("good.vst"), "refused");
    EXPECT_NE(other.log.find("it belongs to another game"), std::string::npos) << other.log;
}

} // namespace
