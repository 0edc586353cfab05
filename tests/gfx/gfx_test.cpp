// The display output on SDL's dummy video driver: the picture doubled into
// screen rows 10-209, dropped and skipped frames, render modes and the
// screenshot countdown, checked on the screen surface and the PNG written.
#include <SDL.h>
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "frontend/files/settings.h"
#include "frontend/screen/psp_sdl.h"
#include "gfx/gfx.h"
#include "support/run_dir.h"

namespace {

// The whole program runs in a scratch directory with a scr/ for screenshots.
class ScratchScreen : public ::testing::Environment {
  public:
    void SetUp() override {
        dir = std::make_unique<test_run_dir>();
        ASSERT_EQ(chdir(dir->path.c_str()), 0);
        std::filesystem::create_directories("scr");
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        // Opened directly with SDL and not through psp_sdl_init, at a fixed depth of 16 bits; the
        // uint16_t pixel access in this file relies on that depth.
        back_surface = SDL_SetVideoMode(320, 240, 16, SDL_SWSURFACE);
        ASSERT_NE(back_surface, nullptr) << SDL_GetError();
    }
    void TearDown() override {
        SDL_Quit();
        // SDL owns the video surface and frees it in SDL_Quit, so the pointer would dangle if it
        // were kept.
        back_surface = nullptr;
        dir.reset();
    }
    std::unique_ptr<test_run_dir> dir;
};

[[maybe_unused]] auto *const scratch = ::testing::AddGlobalTestEnvironment(new ScratchScreen);

// Painted over the screen before a frame, so that a pixel the display left alone can be told from
// one it drew. This works only as long as no palette colour under test has the same value.
constexpr uint16_t SENTINEL = 0x1234;

class Gfx : public ::testing::Test {
  protected:
    void SetUp() override {
        // The settings are global, so a frame skip or render mode chosen by one test would
        // otherwise carry over into the next.
        INTEL = intel_t{};
        std::strcpy(INTEL.home_dir, ".");
        psp_screenshot_mode = 0;
        ASSERT_EQ(gfx_init(&gfx, 320, 200, 16, 0), 0);
        // The display gets pointers to the settings, not copies: a test can change INTEL later and
        // the next frame follows it.
        gfx_set_frame_settings(
            &gfx, {&INTEL.psp_skip_max_frame, &INTEL.psp_skip_cur_frame, &INTEL.intel_render_mode});
        fill_screen(SENTINEL);
    }
    // gfx_init allocates the picture and leaves it to the caller to release with free.
    void TearDown() override { std::free(gfx.vid); }

    static uint16_t px(int x, int y) {
        // The pitch is in bytes, hence halved to step over rows of 16-bit pixels.
        return static_cast<const uint16_t *>(
            back_surface->pixels)[y * (back_surface->pitch / 2) + x];
    }
    // Through the screen's own drawing, as everything but the display output
    // draws.
    static void fill_screen(uint16_t v) { psp_sdl_clear_screen(v); }
    // A new frame whose every byte is `colour`, handed over by the frame
    // mark and presented; whether it reached the screen.
    bool show(uint8_t colour) {
        std::memset(gfx.vid, colour, GFX_VID_W * GFX_VID_H);
        gfx.dirty = 1;
        // Clearing the screen also makes the next frame a whole one, so a picture equal to the
        // last is drawn again and still counts as shown.
        fill_screen(SENTINEL);
        // The device must use up exactly the cycles of one frame; the tick comes before the
        // present, which then deals with the frame it marked.
        EXPECT_EQ(gfx.periph.tick(&gfx.periph, GFX_FRAME_CYCLES), GFX_FRAME_CYCLES);
        gfx_present(&gfx);
        // The picture has a single colour, so one pixel inside it is enough to tell.
        return px(100, 100) == gfx_stic_palette_rgb[colour];
    }

    gfx_t gfx{};
};

TEST_F(Gfx, InitSetsUpTheDeviceOnTheBackSurface) {
    EXPECT_EQ(gfx.scr, back_surface);
    // Written as a number and not as GFX_FRAME_CYCLES, so a changed constant is noticed. Equal
    // minimum and maximum make every tick one frame long.
    EXPECT_EQ(gfx.periph.min_tick, 14934u);
    EXPECT_EQ(gfx.periph.max_tick, 14934u);
    EXPECT_EQ(gfx.periph.read, nullptr);
    EXPECT_EQ(gfx.periph.reset, nullptr);
    EXPECT_EQ(gfx.pal_enabled, 0u);
    for (int i = 0; i < GFX_VID_W * GFX_VID_H; i++) ASSERT_EQ(gfx.vid[i], 0) << i;
    EXPECT_EQ(gfx_stic_palette_rgb[12], psp_sdl_rgb(255, 78, 87));
    EXPECT_EQ(gfx_stic_palette_rgb[31], psp_sdl_rgb(255, 255, 255));
}

TEST_F(Gfx, PictureIsDoubledIntoRows10To209) {
    // The colour changes with both row and column, so a picture shifted by one pixel either way
    // would not match.
    for (int r = 0; r < GFX_VID_H; r++)
        for (int x = 0; x < GFX_VID_W; x++) gfx.vid[r * GFX_VID_W + x] = uint8_t((r + x) & 15);
    gfx.vid[0] = 12;
    gfx.dirty = 1;
    gfx_present(&gfx);
    EXPECT_EQ(gfx.dirty, 0u);
    EXPECT_EQ(px(0, 10), psp_sdl_rgb(255, 78, 87));
    EXPECT_EQ(px(1, 10), psp_sdl_rgb(255, 78, 87));
    for (int r = 0; r < GFX_VID_H; r++)
        for (int x = 0; x < GFX_VID_W; x++) {
            if (r == 0 && x == 0) continue;
            uint16_t want = gfx_stic_palette_rgb[(r + x) & 15];
            // Picture pixel (x, r) covers screen pixels 2x and 2x + 1 on row 10 + r: (50, 30),
            // colour 80 & 15 = 0, lands on (100, 40) and (101, 40).
            ASSERT_EQ(px(2 * x, 10 + r), want) << x << "," << r;
            ASSERT_EQ(px(2 * x + 1, 10 + r), want) << x << "," << r;
        }
    // Rows 9 and 210 are the first ones outside the picture, rows 0 and 239 the edges of the
    // screen; none of them may be touched.
    for (int x = 0; x < 320; x++) {
        ASSERT_EQ(px(x, 9), SENTINEL) << x;
        ASSERT_EQ(px(x, 210), SENTINEL) << x;
        ASSERT_EQ(px(x, 0), SENTINEL) << x;
        ASSERT_EQ(px(x, 239), SENTINEL) << x;
    }
}

// Pixels changed behind the screen's back show which rows a frame redrew.
TEST_F(Gfx, OnlyRowsWhosePictureChangedAreRedrawnWhileTheScreenIsIntact) {
    // Writes straight into the surface, so the screen layer does not learn of it and still takes
    // its frame as intact.
    auto poke = [](int x, int y) {
        static_cast<uint16_t *>(back_surface->pixels)[y * (back_surface->pitch / 2) + x] = SENTINEL;
    };
    auto frame = [&] {
        gfx.dirty = 1;
        gfx_present(&gfx);
    };
    std::memset(gfx.vid, 3, GFX_VID_W * GFX_VID_H);
    frame();
    ASSERT_TRUE(psp_sdl_frame_intact());
    poke(0, 50);
    poke(0, 110);
    // Picture row 100 is screen row 110. Pixel 7 lies in the same group of eight as pixel 0, so
    // redrawing that group also wipes the mark at (0, 110), while the mark on row 50 stays.
    gfx.vid[100 * GFX_VID_W + 7] = 9;
    frame();
    EXPECT_EQ(px(14, 110), gfx_stic_palette_rgb[9]);
    EXPECT_EQ(px(0, 110), gfx_stic_palette_rgb[3]) << "a changed group is redrawn whole";
    EXPECT_EQ(px(0, 50), SENTINEL) << "an unchanged row is left alone";
    frame();
    EXPECT_EQ(px(0, 50), SENTINEL) << "the same picture again redraws nothing";

    // Anything else presenting the screen makes the next frame whole.
    psp_sdl_flip();
    // The flip alone ends the intact state, without any pixel having changed; the next frame then
    // repairs the mark left on row 50.
    EXPECT_FALSE(psp_sdl_frame_intact());
    frame();
    EXPECT_EQ(px(0, 50), gfx_stic_palette_rgb[3]);
    poke(0, 60);
    psp_sdl_back2_put_char(300, 0, 0, 'A'); // and so does any drawing
    frame();
    EXPECT_EQ(px(0, 60), gfx_stic_palette_rgb[3]);
}

TEST_F(Gfx, OnlyTheChangedGroupsOfARowAreRedrawn) {
    std::memset(gfx.vid, 3, GFX_VID_W * GFX_VID_H);
    gfx.dirty = 1;
    gfx_present(&gfx);
    ASSERT_TRUE(psp_sdl_frame_intact());
    // Picture pixels 0 and 159 change; pixel 80 sits in a group between.
    static_cast<uint16_t *>(back_surface->pixels)[60 * (back_surface->pitch / 2) + 160] = SENTINEL;
    // Picture row 50 is screen row 60. Pixels 0 and 159 fall into the first and last of the 20
    // groups, and the mark at screen x = 160 lies in group 10, so redrawing the span between the
    // two changes would wipe it.
    gfx.vid[50 * GFX_VID_W] = 9;
    gfx.vid[50 * GFX_VID_W + 159] = 9;
    gfx.dirty = 1;
    gfx_present(&gfx);
    EXPECT_EQ(px(0, 60), gfx_stic_palette_rgb[9]);
    EXPECT_EQ(px(319, 60), gfx_stic_palette_rgb[9]);
    EXPECT_EQ(px(2, 60), gfx_stic_palette_rgb[3]);
    EXPECT_EQ(px(160, 60), SENTINEL);
}

// Any byte of any group gives that group away, and only it: after each
// change the screen shows the new colour over the group's 16 screen pixels
// and its neighbours keep a mark drawn over them.
TEST_F(Gfx, EachGroupIsRedrawnForAChangeInAnyOfItsBytes) {
    std::memset(gfx.vid, 3, GFX_VID_W * GFX_VID_H);
    gfx.dirty = 1;
    gfx_present(&gfx);
    ASSERT_TRUE(psp_sdl_frame_intact());
    uint16_t *screen = static_cast<uint16_t *>(back_surface->pixels);
    const int pitch = back_surface->pitch / 2;
    // Bytes 0, 3, 4 and 7 are the ends of both four-byte halves of a group, so a comparison that
    // missed part of a group would show up here.
    for (int g = 0; g < GFX_VID_W / 8; g++)
        for (int k : {0, 3, 4, 7}) {
            // The row moves along with the group, so the changes are not all tested on one line:
            // group 2, byte 3 is row 17, picture pixel 19.
            const int row = (7 * g + k) % GFX_VID_H, x = 8 * g + k;
            // Marks the whole screen row, which makes any group drawn without need lose its mark.
            for (int sx = 0; sx < 320; sx++) screen[(10 + row) * pitch + sx] = SENTINEL;
            // The new values are 4, 7, 8 and 11, so they differ from the 3 around them.
            gfx.vid[row * GFX_VID_W + x] = uint8_t(4 + k);
            gfx.dirty = 1;
            gfx_present(&gfx);
            for (int sx = 0; sx < 320; sx++) {
                // The position inside the group, negative or above 7 for its neighbours. With g =
                // 2 and k = 3, screen pixels 38 and 39 give 3 and take the new colour, the rest of
                // 32 to 47 shows colour 3, and 48 gives 8, where the mark must remain.
                const int in = sx / 2 - 8 * g;
                const uint16_t want = in < 0 || in > 7 ? SENTINEL
                                      : in == k        ? gfx_stic_palette_rgb[4 + k]
                                                       : gfx_stic_palette_rgb[3];
                ASSERT_EQ(px(sx, 10 + row), want) << "group " << g << ", byte " << k;
            }
            // Puts the picture back and presents it, so the next round again differs from the last
            // frame in a single byte.
            gfx.vid[row * GFX_VID_W + x] = 3;
            gfx.dirty = 1;
            gfx_present(&gfx);
        }
}

// On a 32-bit screen (the desktop's) the picture is written in that
// screen's own format: the same colours, widened, and only what changed.
TEST_F(Gfx, A32BitScreenTakesThePictureInItsOwnFormat) {
    SDL_Surface *narrow = back_surface;
    SDL_Surface *wide = SDL_CreateRGBSurface(SDL_SWSURFACE, 320, 240, 32, 0x00FF0000, 0x0000FF00,
                                             0x000000FF, 0xFF000000);
    ASSERT_NE(wide, nullptr);
    // Must come before gfx_init, which takes the surface to draw on from back_surface.
    back_surface = wide;
    // A display of its own, since the fixture's one was set up for the 16-bit surface.
    gfx_t g{};
    ASSERT_EQ(gfx_init(&g, 320, 200, 32, 0), 0);
    auto at = [&](int x, int y) -> uint32_t & {
        return static_cast<uint32_t *>(wide->pixels)[y * 320 + x];
    };
    for (int r = 0; r < GFX_VID_H; r++)
        for (int x = 0; x < GFX_VID_W; x++) g.vid[r * GFX_VID_W + x] = uint8_t((r + 3 * x) & 15);
    g.dirty = 1;
    gfx_present(&g);
    // Ends both loops at the first wrong pixel, so a wrong format reports one failure and not
    // thousands.
    bool all = true;
    for (int r = 0; r < GFX_VID_H && all; r++)
        for (int x = 0; x < GFX_VID_W && all; x++) {
            const uint32_t want = psp_sdl_pixel(gfx_stic_palette_rgb[(r + 3 * x) & 15]);
            all = at(2 * x, 10 + r) == want && at(2 * x + 1, 10 + r) == want;
            EXPECT_TRUE(all) << x << "," << r;
        }
    // A newly created surface is zeroed, so rows outside the picture must still read 0.
    for (int x = 0; x < 320; x++) {
        ASSERT_EQ(at(x, 9), 0u) << x;
        ASSERT_EQ(at(x, 210), 0u) << x;
    }
    Uint8 red, green, blue;
    // Splitting the wide pixel and packing it again must give the same 5-6-5 colour, however the
    // added low bits are filled.
    SDL_GetRGB(psp_sdl_pixel(gfx_stic_palette_rgb[12]), wide->format, &red, &green, &blue);
    EXPECT_EQ(psp_sdl_rgb(red, green, blue), psp_sdl_rgb(255, 78, 87)) << "the colour, widened";

    // Intact, a change redraws its group and leaves the rest.
    EXPECT_TRUE(psp_sdl_frame_intact());
    // Screen x = 100 is picture pixel 50, in group 6; the change at pixel 7 is in group 0, so this
    // mark has to survive.
    at(100, 110) = 0x12345678;
    g.vid[100 * GFX_VID_W + 7] = 9;
    g.dirty = 1;
    gfx_present(&g);
    EXPECT_EQ(at(14, 110), psp_sdl_pixel(gfx_stic_palette_rgb[9]));
    EXPECT_EQ(at(100, 110), 0x12345678u);
    // The fixture frees only its own picture, so this one is released here.
    std::free(g.vid);
    back_surface = narrow; // the next test's gfx_init builds its tables afresh
    SDL_FreeSurface(wide);
}

// A plain rectangle in screen pixels, with equality so that whole lists can be compared in one
// check.
struct area {
    int x, y, w, h;
    bool operator==(const area &) const = default;
};

// Hands each row with its mask of changed groups to the collector, bit g standing for the 16
// screen pixels from 16 * g. The call to finish closes the rectangles still growing, so it must
// come before the count is read.
std::vector<area> areas_of(const std::vector<std::pair<int, uint32_t>> &rows) {
    gfx_areas_t a;
    for (auto [row, groups] : rows) a.add(row, groups);
    a.finish();
    std::vector<area> out;
    for (int i = 0; i < a.count; i++)
        out.push_back({a.areas[i].x, a.areas[i].y, a.areas[i].w, a.areas[i].h});
    return out;
}

// A rectangle grows downwards only while the next row has exactly the same run. Mask 0b1011 has
// groups 0, 1 and 3 set; the single gap is drawn along, giving one run 64 pixels wide. 0b11001 has
// a gap of two and gives x = 0, width 16, and x = 48, width 32. Rectangles are expected in the
// order they end: with two objects side by side, the left one stops a row earlier and comes first.
TEST(GfxAreas, RunsOfChangedGroupsBecomeRectanglesThatGrowDownwards) {
    struct {
        const char *what;
        std::vector<std::pair<int, uint32_t>> rows;
        std::vector<area> want;
    } cases[] = {
        {"one group", {{10, 1u << 3}}, {{48, 10, 16, 1}}},
        {"the same run on three rows", {{20, 0x30}, {21, 0x30}, {22, 0x30}}, {{64, 20, 32, 3}}},
        {"one unchanged group joins two runs", {{10, 0b1011}}, {{0, 10, 64, 1}}},
        {"two unchanged groups part them", {{10, 0b11001}}, {{0, 10, 16, 1}, {48, 10, 32, 1}}},
        {"a row with a gap above starts afresh",
         {{10, 1}, {12, 1}},
         {{0, 10, 16, 1}, {0, 12, 16, 1}}},
        {"a run that differs starts afresh",
         {{10, 0b11}, {11, 0b111}},
         {{0, 10, 32, 1}, {0, 11, 48, 1}}},
        {"two objects side by side, one ending first",
         {{30, 0x3u | 0xCu << 8}, {31, 0x3u | 0xCu << 8}, {32, 0xCu << 8}},
         {{0, 30, 32, 2}, {160, 30, 32, 3}}},
        {"the last group and no groups", {{10, 1u << 19}, {11, 0}}, {{304, 10, 16, 1}}},
    };
    for (const auto &c : cases) EXPECT_EQ(areas_of(c.rows), c.want) << c.what;
}

// Whatever the changes, every changed group is inside a rectangle handed on,
// and the room for rectangles is never exceeded.
TEST(GfxAreas, EveryChangedGroupIsCoveredWhenTheRoomRunsOut) {
    // A fixed start value gives the same masks on every run, so a failure can be repeated.
    uint32_t seed = 12345;
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u; };
    for (int frame = 0; frame < 20; frame++) {
        std::vector<std::pair<int, uint32_t>> rows;
        // The top four bits give 0 to 15, so about three rows in four have changes, each with a
        // random mask of 20 groups. Such broken-up masks leave little to merge and use up the
        // room.
        for (int r = 10; r < 210; r++)
            if (next() >> 28 < 12) rows.push_back({r, (next() >> 8) & ((1u << 20) - 1)});
        const std::vector<area> got = areas_of(rows);
        // One rectangle beyond ROOM is allowed for.
        ASSERT_LE(got.size(), size_t(gfx_areas_t::ROOM) + 1);
        for (auto [row, groups] : rows)
            for (int g = 0; g < 20; g++) {
                if (!(groups >> g & 1)) continue;
                bool covered = false;
                // One rectangle has to contain the group's full 16 pixels on this row. Covering
                // unchanged groups as well is accepted, since that costs only extra drawing.
                for (const area &a : got)
                    covered |=
                        a.x <= 16 * g && 16 * g + 16 <= a.x + a.w && a.y <= row && row < a.y + a.h;
                ASSERT_TRUE(covered) << "frame " << frame << " row " << row << " group " << g;
            }
    }
}

TEST_F(Gfx, DroppedFramesKeepTheFrameForLater) {
    gfx.drop_frame = 2;
    std::memset(gfx.vid, 5, GFX_VID_W * GFX_VID_H);
    gfx.dirty = 1;
    // With drop_frame at 2, the first two calls count it down and leave dirty set; the third
    // copies the waiting picture. A frame left out by the skip setting is different: it is used up
    // and never shown.
    for (int tick = 1; tick <= 3; tick++) {
        gfx_present(&gfx);
        bool shown = px(100, 100) == gfx_stic_palette_rgb[5];
        EXPECT_EQ(shown, tick == 3) << tick;
        EXPECT_EQ(gfx.dirty, tick == 3 ? 0u : 1u) << tick;
    }
    EXPECT_EQ(gfx.drop_frame, 0u);
    // Without a new frame nothing is copied.
    std::memset(gfx.vid, 6, GFX_VID_W * GFX_VID_H);
    // dirty is 0 now, so the new bytes in the picture must not reach the screen.
    gfx_present(&gfx);
    EXPECT_EQ(px(100, 100), gfx_stic_palette_rgb[5]);
}

TEST_F(Gfx, BorderChangeAloneCausesARedraw) {
    std::memset(gfx.vid, 3, GFX_VID_W * GFX_VID_H);
    // The test leaves dirty alone, so setting the border has to be what makes the next present
    // draw.
    gfx_set_bord(&gfx, 4);
    gfx_present(&gfx);
    EXPECT_EQ(px(100, 100), gfx_stic_palette_rgb[3]);
}

TEST_F(Gfx, FrameSkipLeavesOutTheSetNumberOfFrames) {
    INTEL.psp_skip_max_frame = 2;
    std::vector<bool> shown;
    // A maximum of 2 shows one frame and leaves out two, so frames 0, 3 and 6 appear.
    for (int f = 0; f < 7; f++) shown.push_back(show(uint8_t(1 + f)));
    EXPECT_EQ(shown, (std::vector<bool>{true, false, false, true, false, false, true}));
    EXPECT_EQ(gfx.dirty, 0u) << "a skipped frame is consumed";

    // The running count is cleared too, so the rest of a skip cycle cannot swallow the first of
    // these frames.
    INTEL.psp_skip_max_frame = 0;
    INTEL.psp_skip_cur_frame = 0;
    for (int f = 0; f < 3; f++) EXPECT_TRUE(show(uint8_t(8 + f))) << f;
}

// The pixel at (x, y) of a PNG file, or {-1, -1, -1} when it cannot be read.
std::array<int, 3> png_pixel(const std::string &path, int x, int y) {
    png_image img{};
    img.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&img, path.c_str())) return {-1, -1, -1};
    // Set after the header is read and before the buffer is sized: it asks libpng for three bytes
    // per pixel, whatever the file holds.
    img.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> buf(PNG_IMAGE_SIZE(img));
    // A different width is refused as well; the -1 values can never equal a real component, so a
    // comparison against them fails plainly.
    if (!png_image_finish_read(&img, nullptr, buf.data(), 0, nullptr) || img.width != 320)
        return {-1, -1, -1};
    const uint8_t *p = &buf[(y * img.width + x) * 3];
    return {p[0], p[1], p[2]};
}

TEST_F(Gfx, ScreenshotIsTakenWhenTheCountdownRunsOut) {
    const std::string file = "scr/screenshot_0.png";
    std::filesystem::remove(file);
    INTEL.screenshot_id = 0;
    // With one frame dropped first, the countdown stays at 3, then goes 2, 1, 0 over the three
    // shown frames, and the file is written at 0.
    psp_screenshot_mode = 3;
    gfx.drop_frame = 1;
    EXPECT_FALSE(show(2)) << "dropped";
    EXPECT_EQ(psp_screenshot_mode, 3) << "a dropped frame does not count";
    EXPECT_TRUE(show(2));
    EXPECT_TRUE(show(2));
    EXPECT_FALSE(std::filesystem::exists(file));
    // Colour 12 appears in this last frame only, so finding it in the file proves that the copy
    // comes before the screenshot.
    EXPECT_TRUE(show(12));
    EXPECT_EQ(psp_screenshot_mode, 0);
    ASSERT_TRUE(std::filesystem::exists(file));
    // The picture just copied is in the file (5-6-5 screen colours).
    EXPECT_EQ(png_pixel(file, 100, 100), (std::array<int, 3>{248, 76, 80}));
}

TEST_F(Gfx, OtherRenderModesStillFlipAndTakeScreenshots) {
    const std::string file = "scr/screenshot_0.png";
    std::filesystem::remove(file);
    // In this mode the picture is not copied and the mark stays on screen, yet the frame is used
    // up and the countdown still runs from 1 to 0.
    INTEL.intel_render_mode = 1;
    psp_screenshot_mode = 1;
    EXPECT_FALSE(show(12));
    EXPECT_EQ(px(100, 100), SENTINEL);
    EXPECT_EQ(gfx.dirty, 0u);
    EXPECT_TRUE(std::filesystem::exists(file));
    EXPECT_EQ(psp_screenshot_mode, 0);
}

TEST_F(Gfx, NoScreenSurfaceIsFatal) {
    // The block runs in a child process, so clearing back_surface there does not disturb the tests
    // that follow. The pattern must match the child's error output.
    EXPECT_EXIT(
        {
            back_surface = nullptr;
            gfx_t other{};
            gfx_init(&other, 320, 200, 16, 0);
        },
        ::testing::ExitedWithCode(1), "^gfx/SDL Error:.*\n$");
}

} // namespace
