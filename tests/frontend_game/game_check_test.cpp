// The reasons a game image is refused, for each kind of file a user gives:
// every case is a real file on disk, read the way a load reads it.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "../icart/rom_writer.h"
#include "../zip/zip_writer.h"
#include "frontend/files/settings.h"
#include "frontend/game/game_check.h"
#include "support/run_dir.h"

namespace {

std::string text_of(const std::vector<uint8_t> &bytes) {
    return std::string(bytes.begin(), bytes.end());
}

TEST(GameCheck, SaysWhyAnImageWouldNotLoad) {
    test_run_dir dir;
    snprintf(INTEL.home_dir, sizeof INTEL.home_dir, "%s", dir.path.c_str());
    const std::vector<uint8_t> rom = make_rom({rom_pages(0x50, 0x50)}, rom_tables{});
    std::vector<uint8_t> cut = rom;
    cut.resize(cut.size() / 2);
    std::vector<uint8_t> bad_crc = rom;
    bad_crc[10] ^= 1;
    dir.write("good.rom", rom);
    dir.write("cut.rom", cut);
    dir.write("crc.rom", bad_crc);
    dir.write_text("junk.rom", "not a cartridge");
    dir.write_words("plain.bin", std::vector<uint16_t>(256, 0x0004));
    dir.write_text("empty.bin", "");
    dir.write_text("odd.bin", "x");
    dir.write_text("game.zip", zip_writer::build({{"notes.txt", "n"}, {"g.rom", text_of(rom)}}));
    dir.write_text("junk.zip", zip_writer::build({{"junk.rom", "not a cartridge"}}));
    dir.write_text("notes.zip", zip_writer::build({{"notes.txt", "n"}}));
    dir.write_text("fake.zip", "not an archive at all");

    const struct {
        const char *file, *problem;
    } cases[] = {
        {"good.rom", ""},
        {"plain.bin", ""},
        {"game.zip", ""},
        {"junk.rom", "not a game image vireo reads"},
        {"cut.rom", "a cut-short Intellicart image"},
        {"crc.rom", "an Intellicart image with a bad checksum"},
        {"empty.bin", "an image shorter than one word"},
        {"odd.bin", "an image shorter than one word"},
        {"junk.zip", "junk.rom: not a game image vireo reads"},
        {"notes.zip", "no game image in the archive"},
        {"fake.zip", "not a zip archive vireo reads"},
    };
    // A message may go on after what it must say first.
    for (const auto &c : cases) {
        const std::string problem = intel_game_problem(dir.file(c.file));
        EXPECT_EQ(problem.substr(0, std::strlen(c.problem)), c.problem) << c.file;
        EXPECT_EQ(problem.empty(), !*c.problem) << c.file << ": " << problem;
    }
    // The archive's member was unpacked beside the program and removed again.
    EXPECT_FALSE(std::filesystem::exists(dir.file("unzip.rom")));
}

} // namespace
