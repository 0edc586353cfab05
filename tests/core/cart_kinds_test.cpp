// The machine's cartridge kinds: which kind takes an image in memory, and
// which file and kind a game's name stands for.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/cfg.h"
#include "support/run_dir.h"

namespace {

using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;

// Checks how a cartridge kind is chosen, first from bytes in memory and then from a game's name.
// The first test runs the kinds' probes and the chooser over small images, with and without a
// memory map. The second writes a set of files, lets cfg_find_game pick one and loads raw images
// through legacy_bincfg. It then reads one word from a temporary bus to prove which file was
// taken.
TEST(CartKinds, ProbesTellAnIntellicartImageFromARawOne) {
    // icart and raw are the answers expected from the two probes. The header is recognised by its
    // third byte being the complement of the second: 0x02 and 0xFD match, 0x02 and 0xFC do not. A
    // raw image needs just one whole word, that is two bytes.
    const struct {
        const char *what;
        std::vector<uint8_t> image;
        bool icart, raw;
    } cases[] = {
        {"an Intellicart header", {0xA8, 0x02, 0xFD, 0x00, 0x50, 0x5F}, true, true},
        {"a header whose count has no complement", {0xA8, 0x02, 0xFC, 0x00}, false, true},
        {"a raw image", {0x02, 0x75, 0x00, 0x04, 0x01, 0x00}, false, true},
        {"a single word", {0xA8, 0x02}, false, true},
        {"too short for a word", {0xA8}, false, false},
        {"empty", {}, false, false},
    };
    const cfg_cart_kind_t &icart = *cfg_cart_kind(CFG_GAME_ICART);
    const cfg_cart_kind_t &raw = *cfg_cart_kind(CFG_GAME_BINCFG);
    // The "none" kind has no record, so callers must check for null before they use the result.
    EXPECT_EQ(cfg_cart_kind(CFG_GAME_NONE), nullptr);
    for (const auto &c : cases) {
        const uint8_t *data = c.image.data();
        const size_t size = c.image.size();
        EXPECT_EQ(icart.probe(data, size), c.icart) << c.what;
        EXPECT_EQ(raw.probe(data, size), c.raw) << c.what;
        // The raw kind is also the fallback: the one-byte and empty images are given it although
        // its own probe refuses them.
        EXPECT_EQ(cfg_cart_kind_for(data, size, nullptr).kind,
                  c.icart ? CFG_GAME_ICART : CFG_GAME_BINCFG)
            << c.what;
        // With a memory map, an image is a raw one whatever its form.
        EXPECT_EQ(cfg_cart_kind_for(data, size, "[mapping]\n0 - FF = 5000\n").kind, CFG_GAME_BINCFG)
            << c.what;
    }
}

// Makes test data that differs between files at the same index: word 0 is 0x1237 with salt 3 but
// 0x1230 with salt 4. The mask keeps the sum within 16 bits.
uint32_t word(uint32_t i, uint32_t salt) {
    return ((i * 0x0101 + 0x1234) ^ salt) & 0xFFFF;
}

TEST(CartKinds, NameSearchOrder) {
    test_run_dir dir;
    const struct {
        const char *what;
        std::vector<std::string> files;
        std::string name, result; // "none", or kind and file found
        uint16_t salt;            // which raw image was loaded
    } cases[] = {
        {"name itself first", {"game", "game.rom", "game.bin"}, "game", "BIN+CFG game", 1},
        {".rom before .bin", {"game.rom", "game.bin"}, "game", "Intellicart game.rom", 0},
        {".bin before .int", {"game.bin", "game.int", "game.itv"}, "game", "BIN+CFG game.bin", 3},
        {".int before .itv", {"game.int", "game.itv"}, "game", "BIN+CFG game.int", 4},
        {".itv last", {"game.itv"}, "game", "BIN+CFG game.itv", 5},
        {"nothing there", {}, "game", "none", 0},
        {"extension in any case", {"game.ROM"}, "game.ROM", "Intellicart game.ROM", 0},
        {"a missing .rom is not searched for", {"game.bin"}, "game.rom", "none", 0},
        {"a missing .bin tries nothing else", {"game.int"}, "game.bin", "none", 0},
        {".INT named", {"game.INT"}, "game.INT", "BIN+CFG game.INT", 4},
        {"other extension: name kept whole",
         {"game.old.bin", "game.old"},
         "game.old",
         "BIN+CFG game.old.bin",
         3},
        {"other extension: never the name itself", {"game.old"}, "game.old", "none", 0},
        {"trailing dot", {"game.bin"}, "game.", "BIN+CFG game.bin", 3},
        {"a dot in a directory is no extension",
         {"v1.2/game.bin"},
         "v1.2/game",
         "BIN+CFG v1.2/game.bin",
         3},
    };
    // Derives the salt from the extension, ignoring case. Searching for a slash as well as a dot
    // keeps "v1.2/game" from yielding "2/game"; with neither present, npos + 1 wraps to 0 and the
    // whole name is used.
    auto salt_of = [](const std::string &f) -> uint16_t {
        std::string ext = f.substr(f.find_last_of("/.") + 1);
        for (auto &ch : ext) ch = (char)tolower(ch);
        return ext == "bin" ? 3 : ext == "int" ? 4 : ext == "itv" ? 5 : 1;
    };
    for (const auto &c : cases) {
        // Files of the previous case would otherwise take part in this search.
        dir.clear();
        mkdir(dir.file("v1.2").c_str(), 0755);
        for (const auto &f : c.files) {
            std::vector<uint8_t> bytes;
            for (uint32_t i = 0; i < 0x100; i++) {
                const uint32_t w = word(i, salt_of(f));
                // Words are stored high byte first. The .rom files get the same raw data with no
                // Intellicart header, so the kind expected for them comes from the name and not
                // from the contents.
                bytes.push_back((uint8_t)(w >> 8));
                bytes.push_back((uint8_t)w);
            }
            dir.write(f, bytes);
        }
        CaptureStderr();
        cfg_game_file_t file;
        std::string result = "none";
        auto legacy = std::make_unique<legacy_t>();
        memset(static_cast<void *>(legacy.get()), 0, sizeof *legacy);
        // A raw image found is read as well: a named one that is not there
        // is found, and fails only then.
        if (cfg_find_game(dir.file(c.name).c_str(), &file) &&
            (file.kind != CFG_GAME_BINCFG ||
             legacy_bincfg(legacy.get(), file.path.c_str(), file.named) == 0))
            result = std::string(cfg_cart_kind(file.kind)->name) + " " +
                     file.path.substr(dir.path.size() + 1);
        const std::string err = GetCapturedStderr();
        EXPECT_EQ(result, c.result) << c.what;
        // Only raw images were loaded above, so only they can be put on a bus and read.
        if (result.rfind("BIN+CFG", 0) == 0) {
            periph_bus_t *bus = periph_new(16, 16, 4);
            legacy_register(legacy.get(), bus);
            // No .cfg file was written, so this reads the file's first word through the default
            // map. For game.bin that is 0x1234 ^ 3 = 0x1237.
            EXPECT_EQ(periph_read(bus, nullptr, 0x5000, 0xFFFF), word(0, c.salt)) << c.what;
            // The image leaves the bus before the bus is deleted, and its record is freed only at
            // the end of the iteration.
            legacy_unregister(legacy.get(), bus);
            periph_delete(bus);
        }
        // A lone game.itv is the one case that announces the files it tries; the others, including
        // failed searches, must stay silent.
        if (c.files.size() == 1 && c.files[0] == "game.itv") {
            EXPECT_EQ(err, "Trying " + dir.file("game.itv") + ", " + dir.file("game.cfg") + "\n");
        } else {
            EXPECT_EQ(err, "") << c.what;
        }
    }
}

} // namespace
