// The on-screen keypad: cursor, layouts and the once-per-press rule, skins
// chosen from ./graphics/ and drawn onto a real SDL surface from PNG images
// written here with libpng.
#include "frontend/input/vkb.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "frontend/input/kbd.h"
#include "frontend/platform/platform.h"
#include "support/manual_clock.h"
#include "support/scripted_buttons.h"

namespace fs = std::filesystem;

namespace {

// Checks the on-screen keypad from three sides: the answers of vkb_readInput, the skin that
// vkb_change_skin picks, and the pixels drawn. For the last two, write_skin makes PNG images whose
// flat colours encode skin, layout or cell, and the fixture reads single pixels back from a 16-bit
// surface. The keypad's held buttons, layout and skin are global and outlive a test, so tests
// release the buttons with vkb_readInput(0, 0) and set the layout with force_layout before they
// rely on either.
struct rgb_t {
    uint8_t r, g, b;
    bool operator==(const rgb_t &) const = default;
};

// Steps of 8 in red and 4 in green are one level each in the 5-6-5 screen format, so neighbouring
// skins and layouts stay distinct once drawn. Skin 2 in layout 1 gives {24, 4, 248}.
rgb_t whole_colour(int skin, int layout) {
    return {uint8_t(8 * (1 + skin)), uint8_t(4 * layout), 248};
}
rgb_t t_colour(int skin, int layout) {
    return {uint8_t(8 * (1 + skin)), uint8_t(4 * layout), 120};
}
// Numbers the nine cells by red from 8 to 72: column 2, row 1 in layout 1 gives {48, 132, 0}.
rgb_t cell_colour(int layout, int cx, int cy) {
    return {uint8_t(8 * (1 + cx + 3 * cy)), uint8_t(128 + 4 * layout), 0};
}

void write_png(const fs::path &path, int w, int h, const std::function<rgb_t(int, int)> &pixel) {
    FILE *f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, f);
    png_set_IHDR(png, info, w, h, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<png_byte> row(3 * w);
    for (int y = 0; y < h; y++) {
        for (int x = 0; x < w; x++) {
            rgb_t c = pixel(x, y);
            row[3 * x] = c.r;
            row[3 * x + 1] = c.g;
            row[3 * x + 2] = c.b;
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
}

// A skin whose images tell where each drawn pixel came from.
void write_skin(const fs::path &dir, int skin, const char *skip = nullptr) {
    fs::create_directories(dir);
    const char *suffix[2] = {"", "_c"};
    for (int layout = 0; layout < 2; layout++) {
        std::string base = std::string("nums") + suffix[layout];
        auto file = [&](const std::string &name) { return dir / (base + name + ".png"); };
        auto wanted = [&](const std::string &name) {
            return !skip || file(name).filename() != skip;
        };
        if (wanted(""))
            write_png(file(""), 150, 150, [&](int, int) { return whole_colour(skin, layout); });
        if (wanted("_t"))
            write_png(file("_t"), 150, 150, [&](int, int) { return t_colour(skin, layout); });
        if (wanted("_s"))
            write_png(file("_s"), 192, 192,
                      [&](int x, int y) { return cell_colour(layout, x / 64, y / 64); });
    }
}

class VkbTest : public ::testing::Test {
  protected:
    fs::path old_cwd, dir;
    SDL_Surface *screen = nullptr;

    void SetUp() override {
        old_cwd = fs::current_path();
        dir = fs::temp_directory_path() /
              (std::string("vireo_vkb_") + std::to_string(getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        fs::current_path(dir);
        screen = SDL_CreateRGBSurface(SDL_SWSURFACE, 320, 240, 16, 0xF800, 0x07E0, 0x001F, 0);
        ASSERT_NE(screen, nullptr);
        vkb_readInput(0, 0);
    }
    void TearDown() override {
        // The keypad was handed this surface to draw on, so it is taken away before the surface is
        // freed.
        vkb_set_screen(nullptr);
        SDL_FreeSurface(screen);
        fs::current_path(old_cwd);
        fs::remove_all(dir);
    }

    // Chooses the skins afresh, as at start-up, with the skin setting given.
    static void choose_skin(int setting) {
        psp_kbd_skin = setting;
        psp_kbd_skin_first = 1;
        vkb_change_skin();
    }
    rgb_t at(int x, int y) const {
        // pitch is the row length in bytes, possibly padded; halved it counts 16-bit pixels. With
        // a pitch of 640, (2, 1) is element 322.
        uint16_t p = static_cast<uint16_t *>(screen->pixels)[y * screen->pitch / 2 + x];
        rgb_t c;
        SDL_GetRGB(p, screen->format, &c.r, &c.g, &c.b);
        return c;
    }
    void clear() { SDL_FillRect(screen, nullptr, 0); }
    // A colour as the screen holds it.
    rgb_t shown(rgb_t c) const {
        // Packing to 5-6-5 drops low bits, so an expected colour makes the same round trip before
        // it is compared with a pixel.
        SDL_GetRGB(SDL_MapRGB(screen->format, c.r, c.g, c.b), screen->format, &c.r, &c.g, &c.b);
        return c;
    }
};

// The layout shown is kept from one use to the next; find it by typing.
void force_layout(int layout) {
    vkb_readInput(0, 0);
    // With no direction held the cursor is on the centre key, which types 5 among the digits and
    // nothing in the other layout; LTRIGGER then swaps layouts if needed. The releases in between
    // make each press count as new.
    int shown = vkb_readInput(GP2X_B, 0) == '5' ? 0 : 1;
    vkb_readInput(0, 0);
    if (shown != layout) vkb_readInput(GP2X_LTRIGGER, 0);
    vkb_readInput(0, 0);
}

TEST(VkbInput, BTypesTheKeyUnderTheCursorInEitherLayout) {
    struct Direction {
        uint32_t bits;
        int column, row;
    } directions[] = {
        {GP2X_UP | GP2X_LEFT, 0, 0},
        {GP2X_UP, 1, 0},
        {GP2X_UP | GP2X_RIGHT, 2, 0},
        {GP2X_LEFT, 0, 1},
        {0, 1, 1},
        {GP2X_RIGHT, 2, 1},
        {GP2X_DOWN | GP2X_LEFT, 0, 2},
        {GP2X_DOWN, 1, 2},
        {GP2X_DOWN | GP2X_RIGHT, 2, 2},
        {GP2X_LEFT | GP2X_RIGHT, 1, 1},
        {GP2X_UP | GP2X_DOWN, 1, 1},
    };
    // The zeros mark keys without a character and are reached by index, 3 * row + column, so down
    // and right gives entry 8: 9 or E. A digit placed straight after a zero escape would be read
    // as part of it.
    const char *keys[2] = {"123456789", "T\0TL\0RC0E"};
    for (int layout = 0; layout < 2; layout++) {
        force_layout(layout);
        for (const Direction &d : directions) {
            vkb_readInput(d.bits, 0);
            EXPECT_EQ(vkb_readInput(d.bits | GP2X_B, 0), keys[layout][3 * d.row + d.column])
                << "layout " << layout << " bits " << d.bits;
            vkb_readInput(0, 0);
        }
    }
}

// The steps form one sequence, each judged against the buttons held before it, so their order
// matters; a {0, 0} step is what lets a key answer again.
TEST(VkbInput, OnlyBTypesAndAnswersComeOncePerPress) {
    force_layout(0);
    struct Step {
        uint32_t buttons;
        int answer;
    } steps[] = {
        {GP2X_UP | GP2X_LEFT, 0},
        {GP2X_UP | GP2X_LEFT | GP2X_B, '1'},
        {GP2X_UP | GP2X_LEFT | GP2X_B | GP2X_A, 0}, // still held from the last key
        {GP2X_A, 0},
        {0, 0},
        {GP2X_Y, 0}, // Y, A and X have no characters
        {0, 0},
        {GP2X_X, 0},
        {0, 0},
        {GP2X_A, 0},
        {0, 0},
        {GP2X_RTRIGGER, 0}, // the directions and RTRIGGER are not held back
        {GP2X_RTRIGGER | GP2X_B, '5'},
        {0, 0},
        {GP2X_SELECT, 1},
        {GP2X_SELECT, 0},
        {0, 0},
        {GP2X_START, 2},
        {0, 0},
        {GP2X_LTRIGGER, 0}, // to the action layout
        {GP2X_LTRIGGER | GP2X_B, 0},
        {GP2X_DOWN | GP2X_RIGHT, 0},
        {GP2X_DOWN | GP2X_RIGHT | GP2X_B, 'E'},
        {0, 0},
        {GP2X_B, 0}, // the centre of the action layout is empty
        {0, 0},
        {GP2X_LTRIGGER, 0}, // back to digits
        {0, 0},
        {GP2X_B, '5'},
    };
    int n = 0;
    for (const Step &s : steps) EXPECT_EQ(vkb_readInput(s.buttons, 0), s.answer) << "step " << n++;
    vkb_readInput(0, 0);
}

TEST(VkbInput, HeldButtonsCountAsPressedBefore) {
    force_layout(0);
    // START counts as already down, so the first read answers 0; only after a release does it give
    // its 2.
    vkb_hold_buttons(GP2X_START | GP2X_UP);
    EXPECT_EQ(vkb_readInput(GP2X_START, 0), 0);
    EXPECT_EQ(vkb_readInput(0, 0), 0);
    EXPECT_EQ(vkb_readInput(GP2X_START, 0), 2);
    vkb_readInput(0, 0);
}

// The index i used for the colours equals the skin number only because the names are given in the
// order the keypad lists them. Out of range, a directory named default in either case wins, else
// skin 0; setting 2 is within 0 to 2 and stays.
TEST_F(VkbTest, SkinSettingOutOfRangeChoosesDefaultOrTheFirst) {
    struct Case {
        std::vector<std::string> dirs;
        int setting, chosen;
    } cases[] = {
        {{"alpha", "Default", "zeta"}, 99, 1},
        {{"alpha", "beta", "zeta"}, 99, 0},
        {{"alpha", "beta", "default"}, -1, 2},
        {{"alpha", "beta", "zeta"}, 2, 2},
    };
    for (const Case &c : cases) {
        fs::remove_all("graphics");
        for (size_t i = 0; i < c.dirs.size(); i++)
            write_skin(fs::path("graphics") / c.dirs[i], int(i));
        choose_skin(c.setting);
        EXPECT_EQ(psp_kbd_skin, c.chosen) << c.dirs[0] << " setting " << c.setting;
        EXPECT_EQ(psp_kbd_last_skin, 2);
        EXPECT_EQ(std::string(psp_kbd_skin_dir[c.chosen]), c.dirs[c.chosen] + "/");

        // The images drawn are the chosen skin's.
        force_layout(0);
        vkb_set_screen(screen);
        clear();
        vkb_render();
        // (170, 90) is the keypad's top left corner, 320 - 150 and 240 - 150, clear of the
        // highlighted centre key, so the base image shows there.
        EXPECT_EQ(at(170, 90), shown(whole_colour(c.chosen, 0)));
    }
}

TEST_F(VkbTest, SkinNumberOutsideTheListIsChosenAfresh) {
    for (const char *d : {"alpha", "default", "zeta"}) write_skin(fs::path("graphics") / d, 0);
    choose_skin(0);
    psp_kbd_skin_first = 0;
    psp_kbd_skin = 7;
    vkb_change_skin();
    EXPECT_EQ(psp_kbd_skin, 1);
}

TEST_F(VkbTest, RenderDrawsTheLayoutAndTheHighlightedKey) {
    write_skin("graphics/default", 0);
    choose_skin(-1);
    vkb_set_screen(screen);
    vkb_moveTo(-85, -50); // the game's placement: (85, 40)
    struct Case {
        int layout;
        uint32_t direction;
        int column, row;
    } cases[] = {
        {0, 0, 1, 1},
        {0, GP2X_UP | GP2X_RIGHT, 2, 0},
        {1, GP2X_DOWN | GP2X_LEFT, 0, 2},
        {1, 0, 1, 1},
    };
    for (const Case &c : cases) {
        force_layout(c.layout);
        vkb_readInput(c.direction, 0);
        clear();
        vkb_render();
        bool centre = c.column == 1 && c.row == 1;
        rgb_t base = centre ? whole_colour(0, c.layout) : t_colour(0, c.layout);
        // Cells are 64 pixels wide but only 43 apart, so they overlap; the last one starts at 86
        // and ends at 86 + 64 = 150, the keypad's edge.
        int hx = 85 + 43 * c.column, hy = 40 + 43 * c.row;
        SCOPED_TRACE(testing::Message()
                     << "layout " << c.layout << " key " << c.column << "," << c.row);
        // A corner of the keypad away from the highlight, and the highlight's
        // own corners: the 64x64 cell of the key, 43 pixels per key.
        int far_x = c.column == 0 ? 85 + 149 : 85, far_y = c.row == 0 ? 40 + 149 : 40;
        EXPECT_EQ(at(far_x, far_y), shown(base));
        EXPECT_EQ(at(hx, hy), shown(cell_colour(c.layout, c.column, c.row)));
        EXPECT_EQ(at(hx + 63, hy + 63), shown(cell_colour(c.layout, c.column, c.row)));
        EXPECT_EQ(at(84, 40), (rgb_t{0, 0, 0})) << "left of the keypad untouched";
        EXPECT_EQ(at(85, 39), (rgb_t{0, 0, 0})) << "above the keypad untouched";
        vkb_readInput(0, 0);
    }
}

TEST_F(VkbTest, SetScreenPlacesTheKeypadBottomRight) {
    write_skin("graphics/default", 0);
    choose_skin(-1);
    force_layout(0);
    vkb_set_screen(screen);
    clear();
    vkb_render();
    EXPECT_EQ(at(170, 90), shown(whole_colour(0, 0)));
    EXPECT_EQ(at(319, 239), shown(whole_colour(0, 0)));
    EXPECT_EQ(at(169, 90), (rgb_t{0, 0, 0}));
}

TEST_F(VkbTest, DisplayDrawsTheKeypadOnlyInKeypadMode) {
    write_skin("graphics/default", 0);
    choose_skin(-1);
    force_layout(0);
    vkb_set_screen(screen);
    plat_use_manual_clock(10'000'000);
    plat_script_use();
    plat_reset_buttons();
    event_init(nullptr);

    clear();
    vkb_display_overlay();
    EXPECT_EQ(at(85, 40), (rgb_t{0, 0, 0}));

    psp_kbd_enter_vkb();
    ASSERT_EQ(psp_kbd_is_vkb_mode(), 1);
    clear();
    // vkb_set_screen put the keypad at (170, 90), yet it must appear at (85, 40): the test itself
    // never calls vkb_moveTo, so the code it calls has to place it.
    vkb_display_overlay();
    EXPECT_EQ(at(85, 40), shown(whole_colour(0, 0)));
    EXPECT_EQ(at(84, 40), (rgb_t{0, 0, 0}));
    event_init(nullptr);
}

TEST_F(VkbTest, NoSkinDirectoryEndsTheProgram) {
    fs::create_directories("graphics");
    // The statement runs in a child process, so the exit does not end the test run. Death tests
    // match standard error only, hence the dup2 of standard output onto it.
    EXPECT_EXIT(
        {
            dup2(2, 1);
            choose_skin(-1);
        },
        ::testing::ExitedWithCode(1), "^no keyboard skin in \\./graphics/ directory !\n$");
}

TEST_F(VkbTest, MissingImageEndsTheProgramNamingIt) {
    // The missing image belongs to the second layout, so the failure shows that both layouts are
    // loaded when the skin is chosen. The double slash in the message fits the slash kept at the
    // end of psp_kbd_skin_dir.
    write_skin("graphics/default", 0, "nums_c_s.png");
    EXPECT_EXIT(
        {
            dup2(2, 1);
            choose_skin(-1);
        },
        ::testing::ExitedWithCode(1), "^can't load image \\./graphics/default//nums_c_s\\.png\n$");
}

} // namespace
