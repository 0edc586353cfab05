// The whole machine on random system ROMs, random memory and random
// cartridges: every run either keeps going for its frames or ends through
// one of the processor's own fatal exits (running into data, HLT). A crash,
// a hang or a sanitizer report fails the run. Each run is one machine in a
// child process (a death test), since the machine is one static record per
// program; the seeds are fixed, so every run repeats exactly.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "asm/asm.h"
#include "core/cfg.h"
#include "frontend/game/machine.h"
#include "frontend/platform/platform.h"
#include "headless/headless.h"
#include "icart/rom_writer.h"
#include "support/run_dir.h"

namespace {

constexpr long run_frames = 120;

// A run ends well when it ran its frames (the child prints this) or when the
// processor stops the program on purpose. Machine start-up messages and the
// processor's warnings may come first; stdout is joined to stderr in the child.
const char *const well_ended = "(ran 120 frames"
                               "|CPU off in the weeds @ PC == [0-9a-f]{4}, w = [0-9a-f]{4}\n"
                               "instruction count: [0-9]+"
                               "|HALT! PC=[0-9A-F]{4} Instr = +[0-9]+ MS = +[0-9]+)\n$";

bool exited_0_or_1(int status) {
    return WIFEXITED(status) && (WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == 1);
}

// Raw engine output only: std's distributions may differ between libraries.
using rng_t = std::mt19937;
uint32_t below(rng_t &r, uint32_t n) {
    return r() % n;
}

// Mostly decles, so that random data runs for a while as instructions
// before it reaches a word with the upper bits set; now and then a full word.
uint16_t random_word(rng_t &r) {
    return below(r, 8) ? r() & 0x3FF : r() & 0xFFFF;
}

std::vector<uint16_t> random_words(rng_t &r, size_t n) {
    std::vector<uint16_t> w(n);
    for (auto &x : w) x = random_word(r);
    return w;
}

std::string hex(uint32_t v) {
    char b[8];
    snprintf(b, sizeof b, "$%04X", v & 0xFFFF);
    return b;
}

std::string reg(uint32_t n) {
    return "R" + std::to_string(n);
}

// An address a program touches: mostly the console's device windows (STIC
// registers, Scratch RAM, sound generator and controller ports, System RAM,
// GROM and GRAM, the cartridge), sometimes anywhere.
uint32_t random_address(rng_t &r) {
    static constexpr uint32_t windows[][2] = {{0x0000, 0x40},  {0x0100, 0xF0},   {0x01F0, 0x10},
                                              {0x0200, 0x160}, {0x3000, 0x1000}, {0x5000, 0x1000}};
    if (below(r, 6) == 0) return below(r, 0x10000);
    const auto &w = windows[below(r, 6)];
    return w[0] + below(r, w[1]);
}

// One random statement of a program whose every statement carries a label
// l0..l(n-1), so that jumps and branches land on instructions. `dst` is the
// number of registers it may write (R0 up to R5 in the main line: R6 the
// stack, R7 the program counter; fewer in the frame routine, which must
// keep R5 for its return); pointers come from R1 up to dst-1.
std::string random_statement(rng_t &r, uint32_t n, uint32_t dst) {
    static const char *const alu[] = {"ADD", "SUB", "CMP", "AND", "XOR"};
    static const char *const regop[] = {"MOVR", "ADDR", "SUBR", "CMPR", "ANDR", "XORR"};
    static const char *const oneop[] = {"TSTR", "CLRR", "INCR", "DECR", "COMR", "NEGR", "ADCR"};
    static const char *const shift[] = {"SWAP", "SLL", "RLC", "SLLC", "SLR", "SAR", "RRC", "SARC"};
    static const char *const branch[] = {"B",    "BC",  "BNC", "BOV", "BNOV", "BPL",  "BMI", "BEQ",
                                         "BNEQ", "BLT", "BGE", "BLE", "BGT",  "BUSC", "BESC"};
    static const char *const plain[] = {"NOP", "CLRC", "SETC", "EIS", "DIS", "TCI", "SIN"};
    const std::string d = reg(below(r, dst)), s = reg(below(r, 8)), m = reg(1 + below(r, dst - 1));
    const std::string a = hex(random_address(r)), label = "l" + std::to_string(below(r, n));
    switch (below(r, 16)) {
    case 0:
        return "MVO " + s + ", " + a;
    case 1:
        return "MVI " + a + ", " + d;
    case 2:
        return "MVII #" + hex(below(r, 0x400)) + ", " + d;
    case 3:
        return "SDBD\nMVII #" + a + ", " + m;
    case 4:
        return "MVO@ " + s + ", " + m;
    case 5:
        return "MVI@ " + m + ", " + d;
    case 6:
        return std::string(alu[below(r, 5)]) + " " + a + ", " + d;
    case 7:
        return std::string(alu[below(r, 5)]) + "@ " + m + ", " + d;
    case 8:
        return std::string(regop[below(r, 6)]) + " " + s + ", " + d;
    case 9:
        return std::string(oneop[below(r, 7)]) + " " + d;
    case 10:
        return std::string(shift[below(r, 8)]) + " " + reg(below(r, 4)) + ", " +
               std::to_string(1 + below(r, 2));
    case 11:
        return "GSWD " + reg(below(r, 4)) + "\nRSWD " + s;
    case 12:
        return std::string(branch[below(r, 15)]) + " " + label;
    case 13:
        return dst > 4 ? "PSHR " + s + "\nPULR " + d : "NOP";
    case 14:
        return plain[below(r, 7)];
    default:
        return below(r, 4) ? "J " + label : "DECLE " + hex(random_word(r));
    }
}

// A random program at `org`: `n` statements in a loop, and a frame routine
// that returns through R5. The occasional raw DECLE is data in the code.
std::string random_program(rng_t &r, uint32_t org, uint32_t n, bool cartridge) {
    std::string src = "ORG " + hex(org) + "\n";
    if (cartridge) src += "DECLE $5649, l0, " + std::string(below(r, 4) ? "frame" : "0") + "\n";
    for (uint32_t i = 0; i < n; i++)
        src += "l" + std::to_string(i) + ": " + random_statement(r, n, 6) + "\n";
    src += "B l0\nframe: ";
    for (uint32_t i = below(r, 8); i > 0; i--) src += random_statement(r, n, 4) + "\n";
    return src + "JR R5\n";
}

// The program's words, then random data up to `size` words.
std::vector<uint16_t> assemble(rng_t &r, const std::string &src, size_t size) {
    asm_result_t res = asm_assemble(src, 0);
    EXPECT_TRUE(res.ok()) << asm_error_text(res);
    std::vector<uint16_t> image = asm_image(res);
    while (image.size() < size) image.push_back(random_word(r));
    return image;
}

// Extra .cfg lines over the whole address space: more ROM (paged or not),
// RAM of 8 or 16 bits, write-only memory, bank-switched and preloaded spans.
// At most three of them, so no 2K range ever gets more than eight devices.
std::string random_cfg_lines(rng_t &r, uint32_t file_words) {
    std::string mapping, memattr, other;
    for (uint32_t i = below(r, 4); i > 0; i--) {
        const uint32_t a = below(r, 0x10000) & ~0xFu, len = 16 + (below(r, 0x800) & ~0xFu);
        const uint32_t from = below(r, file_words);
        const uint32_t to = std::min(from + len - 1, file_words - 1);
        switch (below(r, 5)) {
        case 0:
            mapping += hex(from) + " - " + hex(to) + " = " + hex(a) + "\n";
            break;
        case 1:
            mapping += hex(from) + " - " + hex(to) + " = " + hex(a) + " PAGE " +
                       std::to_string(below(r, 16)) + "\n";
            break;
        case 2: {
            static const char *const kinds[] = {"RAM", "ROM", "WOM"};
            memattr += hex(a) + " - " + hex(a + len - 1) + " = " + kinds[below(r, 3)] + " " +
                       (below(r, 2) ? "8" : "16") + "\n";
            break;
        }
        case 3:
            other += "[bankswitch]\n" + hex(a) + " - " + hex(a + len - 1) + "\n";
            break;
        default:
            other += "[preload]\n" + hex(from) + " - " + hex(to) + " = " + hex(a) + "\n";
            break;
        }
    }
    return mapping + (memattr.empty() ? "" : "[memattr]\n" + memattr) + other;
}

struct RobustnessDeathTest : ::testing::Test {
    test_run_dir dir;
    void SetUp() override {
        for (const char *f : {"exec.bin", "grom.bin", "help.txt", "graphics/default/nums.png",
                              "graphics/default/nums_t.png", "graphics/default/nums_s.png",
                              "graphics/default/nums_c.png", "graphics/default/nums_c_t.png",
                              "graphics/default/nums_c_s.png"})
            dir.copy_asset(f);
    }

    void write_random_bincfg(rng_t &r, const std::string &name) {
        const std::vector<uint16_t> words = assemble(
            r, random_program(r, 0x5000, 20 + below(r, 300), true), 0x400 + below(r, 0x1C00));
        const uint32_t n = (uint32_t)words.size();
        dir.write_words(name + ".bin", words);
        dir.write_text(name + ".cfg", "[mapping]\n$0000 - " + hex(std::min(n, 0x1000u) - 1) +
                                          " = $5000\n" + random_cfg_lines(r, n));
    }

    // An Intellicart image with the cartridge pages $50-$5F, up to three more
    // segments anywhere and random attributes; now and then with a few bytes
    // spoiled, which its checks may or may not catch.
    void write_random_icart(rng_t &r, const std::string &name) {
        std::vector<rom_segment> segs;
        segs.push_back(
            {0x50, 0x5F, assemble(r, random_program(r, 0x5000, 20 + below(r, 300), true), 0x1000)});
        for (uint32_t i = below(r, 4); i > 0; i--) {
            const uint8_t first = (uint8_t)below(r, 256);
            const uint8_t last = (uint8_t)std::min<uint32_t>(255, first + below(r, 8));
            segs.push_back({first, last, random_words(r, (last - first + 1) * 256u)});
        }
        rom_tables t;
        for (int range = 0; range < 32; range++) {
            t.attr[range] = (uint8_t)(below(r, 3) ? 0 : below(r, 16));
            t.fine[range] = below(r, 2) ? 0x07 : (uint8_t)below(r, 256);
        }
        t.attr[0x5000 >> 11] |= 1;
        std::vector<uint8_t> image = make_rom(segs, t);
        if (below(r, 3) == 0)
            for (uint32_t i = 1 + below(r, 4); i > 0; i--)
                image[below(r, image.size())] ^= 1 + below(r, 255);
        dir.write(name, image);
    }

    // Inside the child: the program's own start-up in the run directory; the
    // start-up menu that comes up after 0.8 s is left with A.
    static void start_machine(const std::string &path) {
        CHILD_CHECK(dup2(2, 1) == 1);
        headless_options_t opt;
        opt.dir = path;
        opt.frames = run_frames;
        CHILD_CHECK(headless_start(opt, {{60, GP2X_BTN_A, true}, {62, GP2X_BTN_A, false}}) == 0);
    }
    [[noreturn]] static void run_to_the_end() {
        headless_advance(run_frames);
        fflush(stdout);
        fprintf(stderr, "ran %ld frames\n", run_frames);
        exit(0);
    }
};

const unsigned seeds[] = {1, 2, 3, 5, 8, 13, 21, 34, 55, 89, 144, 233};

TEST_F(RobustnessDeathTest, RandomSystemRomsAndMemory) {
    for (unsigned seed : seeds) {
        rng_t r(seed);
        dir.write_words("exec.bin",
                        assemble(r, random_program(r, 0x1000, 20 + below(r, 300), false), 4096));
        std::vector<uint8_t> grom(2048);
        for (auto &b : grom) b = (uint8_t)r();
        dir.write("grom.bin", grom);
        write_random_bincfg(r, "game");
        const std::vector<uint16_t> scratch = random_words(r, 0xF0), sys = random_words(r, 0x160);
        EXPECT_EXIT(
            {
                start_machine(dir.path);
                for (uint32_t a = 0; a < scratch.size(); a++)
                    periph_poke(intv.bus, nullptr, 0x100 + a, scratch[a]);
                for (uint32_t a = 0; a < sys.size(); a++)
                    periph_poke(intv.bus, nullptr, 0x200 + a, sys[a]);
                run_to_the_end();
            },
            exited_0_or_1, well_ended)
            << "seed " << seed;
    }
}

TEST_F(RobustnessDeathTest, RandomBinCfgCartridges) {
    for (unsigned seed : seeds) {
        rng_t r(seed);
        write_random_bincfg(r, "game");
        EXPECT_EXIT(
            {
                start_machine(dir.path);
                run_to_the_end();
            },
            exited_0_or_1, well_ended)
            << "seed " << seed;
    }
}

// Loaded into the running machine as the menu does it, then the console is
// reset; a load that fails leaves the boot ROM's own screen running.
TEST_F(RobustnessDeathTest, RandomIntellicartsLoadedIntoTheRunningMachine) {
    for (unsigned seed : seeds) {
        rng_t r(seed);
        write_random_bincfg(r, "game");
        write_random_icart(r, "cart.rom");
        EXPECT_EXIT(
            {
                start_machine(dir.path);
                cfg_load_bin(dir.file("cart.rom").c_str());
                periph_reset(intv.bus);
                run_to_the_end();
            },
            exited_0_or_1, well_ended)
            << "seed " << seed;
    }
}

} // namespace
