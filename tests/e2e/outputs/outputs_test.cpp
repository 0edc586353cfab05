// The headless runner's outputs for the free demos, pinned byte for byte: the
// picture, the memory dump, the sound and the screenshot of fixed runs. Any
// change in how the machine is built, scheduled or driven that moves a cycle
// or a sample shows up here. A deliberate change of the console's behaviour
// updates the table, with the reason in its commit.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/run_dir.h"

namespace {

const std::string headless =
    VIREO_TOOL_RUNNER " " VIREO_BINARY_DIR "/tools/headless/vireo-headless";

uint64_t fnv1a(const std::vector<uint8_t> &bytes) {
    uint64_t h = 0xcbf29ce484222325ull;
    for (uint8_t b : bytes) h = (h ^ b) * 0x100000001b3ull;
    return h;
}

// The screenshot's pixels: the file's compressed bytes depend on the zlib
// that wrote them, the picture does not.
std::vector<uint8_t> png_pixels(const std::string &path) {
    png_image img{};
    img.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&img, path.c_str())) return {};
    img.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> px(PNG_IMAGE_SIZE(img));
    if (!png_image_finish_read(&img, nullptr, px.data(), 0, nullptr)) return {};
    return px;
}

struct pinned_run {
    const char *args; // after DIR --frames 300
    uint64_t vid, dump, wav, png;
};

// Recorded from the runner as it was before the machine became a library;
// the runs with a game and add-ons since --ecs and --voice hold for the game
// given (the ECS's memory and the demo's speech in the dump and the sound).
const pinned_run runs[] = {
    {"--buttons menu.txt", 0xd47890f5f5f14ebaull, 0x3bbfc68c698abe52ull, 0xb932a97cd2ca4d75ull,
     0xa574ae20f1272945ull},
    {"--buttons menu.txt --ecs", 0xd47890f5f5f14ebaull, 0x82395489ba31f49aull,
     0xb932a97cd2ca4d75ull, 0xa574ae20f1272945ull},
    {"--buttons menu.txt --voice", 0xd47890f5f5f14ebaull, 0xb0ccc72eebb6770aull,
     0x1036c9f78ea6cf95ull, 0xa574ae20f1272945ull},
    {"--game roms/colours.bin", 0x5975488c24fb05d8ull, 0xc308a7a57aab628aull, 0xb1bb41d9f78289eeull,
     0x99ba9cee7cad1a45ull},
    {"--game roms/colours.bin --ecs --voice", 0x5975488c24fb05d8ull, 0x1efdb6848ea1ac8aull,
     0xb1bb41d9f78289eeull, 0x99ba9cee7cad1a45ull},
    {"--game roms/balls.rom", 0x88806f3286d4142aull, 0xd7c5d9457ed608a3ull, 0x3a0096a35898809full,
     0x80c9841a64065bb5ull},
    {"--game roms/balls.rom --ecs", 0x88806f3286d4142aull, 0x244a5e96224ba48bull,
     0x3a0096a35898809full, 0x80c9841a64065bb5ull},
    {"--game roms/balls.rom --voice", 0x88806f3286d4142aull, 0xe3d091281d26b9b9ull,
     0xe0deacea378971efull, 0x80c9841a64065bb5ull},
    {"--game roms/balls.rom --ecs --voice", 0x88806f3286d4142aull, 0x99f43c8e0b022341ull,
     0xe0deacea378971efull, 0x80c9841a64065bb5ull},
    {"--game roms/balls.rom --buttons play.txt", 0x88806f3286d4142aull, 0xd7c5d9457ed608a3ull,
     0xc5f3f805f4747003ull, 0x9ae96fdf62d27afdull},
};

TEST(PinnedOutputs, EveryRunGivesTheRecordedBytes) {
    test_run_dir dir;
    dir.copy_free_assets();
    for (const char *f : {"ecs.bin", "roms/colours.bin", "roms/colours.cfg", "roms/balls.rom"})
        dir.copy_asset(f);
    // Without a game the start-up menu comes up after 0.8 s; A leaves it.
    dir.write_text("menu.txt", "60 A down\n62 A up\n");
    // The disc, an action button and the keypad reach the game.
    dir.write_text("play.txt", "20 RIGHT down\n40 RIGHT up\n50 A down\n55 A up\n"
                               "70 START down\n72 START up\n80 B down\n84 B up\n");
    for (const pinned_run &r : runs) {
        SCOPED_TRACE(r.args);
        for (const char *out : {"out.vid", "out.dump", "out.wav", "out.png"})
            std::remove(dir.file(out).c_str());
        const std::string cmd = "cd " + dir.path + " && " + headless + " . --frames 300 " + r.args +
                                " --vid out.vid --dump out.dump --wav out.wav" +
                                " --png out.png > log.txt 2>&1";
        ASSERT_EQ(std::system(cmd.c_str()), 0) << slurp(dir.file("log.txt")).data();
        const std::vector<uint8_t> vid = slurp(dir.file("out.vid"));
        const std::vector<uint8_t> dump = slurp(dir.file("out.dump"));
        const std::vector<uint8_t> wav = slurp(dir.file("out.wav"));
        const std::vector<uint8_t> png = png_pixels(dir.file("out.png"));
        ASSERT_EQ(vid.size(), 160u * 200u);
        ASSERT_EQ(dump.size(), 2u * 0x10000u);
        ASSERT_GT(wav.size(), 44u);
        ASSERT_EQ(png.size(), 320u * 240u * 3u);
        EXPECT_EQ(fnv1a(vid), r.vid);
        EXPECT_EQ(fnv1a(dump), r.dump);
        EXPECT_EQ(fnv1a(wav), r.wav);
        EXPECT_EQ(fnv1a(png), r.png);
    }
}

} // namespace
