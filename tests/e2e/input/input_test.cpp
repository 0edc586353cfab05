// The whole machine, headless, with a test cartridge that copies both
// controller ports into RAM every frame: the program's own button events
// (the desktop's keys and gamepad, or the handheld's joystick numbers)
// pushed into the real SDL event queue reach the game through the button
// reader, the mapping and the pad device, and so do the keys typed on the
// on-screen keypad.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <unistd.h>

#include "asm/asm.h"
#include "frontend/game/main_loop.h"
#include "frontend/files/settings.h"
#include "frontend/game/game_load.h"
#include "frontend/input/kbd.h"
#include "frontend/platform/platform.h"
#include "frontend/screen/psp_sdl.h"
#include "periph/machine_timing.h"
#include "support/key_event.h"
#include "support/machine_in_process.h"
#include "support/run_dir.h"

namespace {

// Every frame the boot ROM calls the cartridge's frame routine, which copies
// port A (right controller) to $120 and port B (left controller) to $121.
const char *const cartridge = R"(
            ORG $5000
            DECLE $5649         ; vireo cartridge mark
            DECLE start
            DECLE frame
start:      B start
frame:      MVI $1FE, R0
            MVO R0, $120
            MVI $1FF, R0
            MVO R0, $121
            JR R5
)";

// A second game: the same copies, and a mark at $124 that shows it runs.
const char *const second_cartridge = R"(
            ORG $5000
            DECLE $5649
            DECLE start
            DECLE frame
start:      B start
frame:      MVI $1FE, R0
            MVO R0, $120
            MVI $1FF, R0
            MVO R0, $121
            MVII #$55, R0
            MVO R0, $124
            JR R5
)";

constexpr uint32_t frame_cycles = MACHINE_FRAME_CYCLES;

class InputE2E : public ::testing::Test {
  protected:
    static test_run_dir *dir;
    static main_loop_t loop;

    static void SetUpTestSuite() {
        dir = new test_run_dir;
        ASSERT_NO_FATAL_FAILURE(start_machine_in(*dir, cartridge));
        // No menus in this test: the start-up menu passes without showing.
        psp_menu_hooks = {nullptr, nullptr};
        loop = {&intv, 0};
        run_frames(60);
    }

    static void run_frames(int frames) {
        uint64_t end = intv.bus->periph.now + uint64_t(frames) * frame_cycles;
        while (intv.bus->periph.now < end) ASSERT_NE(main_loop_step(&loop), 0);
    }
    static uint32_t ram(uint32_t addr) {
        return periph_peek(intv.bus, nullptr, addr, 0xFFFF) & 0xFF;
    }

    static void push(const SDL_Event &e) {
        SDL_Event copy = e;
        ASSERT_EQ(SDL_PushEvent(&copy), 0) << SDL_GetError();
    }
    static void joy_button(int button, bool down) {
        SDL_Event e{};
        e.type = down ? SDL_JOYBUTTONDOWN : SDL_JOYBUTTONUP;
        e.jbutton.which = 0;
        e.jbutton.button = uint8_t(button);
        e.jbutton.state = down ? SDL_PRESSED : SDL_RELEASED;
        push(e);
    }
    static void key(SDLKey sym, bool down) { push(key_event(sym, down)); }
    // Steps the main loop (a slice each) until the console's RESET is held.
    static bool reset_pressed_within(int steps) {
        for (int i = 0; i < steps; i++) {
            if (intv.do_reset) return true;
            main_loop_step(&loop);
        }
        return intv.do_reset != 0;
    }
    // Runs frame by frame until the game's copy of port B shows `value`.
    static bool port_b_shows(uint32_t value, int max_frames) {
        for (int i = 0; i < max_frames; i++) {
            run_frames(1);
            if (ram(0x121) == value) return true;
        }
        return false;
    }
    // A handheld button as the program's platform delivers it: a desktop
    // key, or the handheld's own joystick button.
    static void button(int gp2x_button, bool down) {
#ifdef VIREO_PLATFORM_GP2X
        joy_button(gp2x_button, down);
#else
        static const std::map<int, SDLKey> keys = {
            {GP2X_BTN_A, SDLK_a},          {GP2X_BTN_B, SDLK_b},   {GP2X_BTN_Y, SDLK_y},
            {GP2X_BTN_RTRIGGER, SDLK_w},   {GP2X_BTN_UP, SDLK_UP}, {GP2X_BTN_LEFT, SDLK_LEFT},
            {GP2X_BTN_START, SDLK_RETURN}, {no_button, SDLK_F12},
        };
        key(keys.at(gp2x_button), down);
#endif
    }
    // Holds a button long enough for the keypad to see it, then lets go.
    static void keypad_press(int gp2x_button) {
        button(gp2x_button, true);
        run_frames(15);
        button(gp2x_button, false);
        run_frames(15);
    }
    // An event that changes no button.
    static constexpr int no_button = 19;
};

test_run_dir *InputE2E::dir;
main_loop_t InputE2E::loop;

// The handheld's A: on the handheld its own joystick button; on the desktop
// the left of a gamepad's face buttons, its west button, number 2 in SDL's
// game-controller numbering.
#ifdef VIREO_PLATFORM_GP2X
constexpr int pad_button_a = GP2X_BTN_A;
#else
constexpr int pad_button_a = 2;
#endif

TEST_F(InputE2E, NothingPressedReadsAllOnes) {
    EXPECT_EQ(ram(0x120), 0xFFu);
    EXPECT_EQ(ram(0x121), 0xFFu);
}

TEST_F(InputE2E, JoystickButtonAIsKeypadOneOnTheLeftController) {
    joy_button(pad_button_a, true);
    run_frames(3);
    EXPECT_EQ(ram(0x121), 0x7Eu);
    EXPECT_EQ(ram(0x120), 0xFFu);
    joy_button(pad_button_a, false);
    run_frames(3);
    EXPECT_EQ(ram(0x121), 0xFFu);
}

TEST_F(InputE2E, ButtonsPlayTheController) {
    struct Case {
        int button;
        uint32_t port_b;
    } cases[] = {
        {GP2X_BTN_A, 0x7E},                  // keypad 1
        {GP2X_BTN_Y, uint8_t(~0xA0)},        // top action button
        {GP2X_BTN_RTRIGGER, uint8_t(~0x28)}, // keypad enter
        {GP2X_BTN_UP, uint8_t(~0x04)},       // disc north
    };
    for (const Case &c : cases) {
        button(c.button, true);
        run_frames(3);
        EXPECT_EQ(ram(0x121), c.port_b) << "button " << c.button;
        button(c.button, false);
        run_frames(3);
        EXPECT_EQ(ram(0x121), 0xFFu) << "button " << c.button;
    }
}

TEST_F(InputE2E, PlayerTwoPlaysTheRightControllerPort) {
    INTEL.psp_active_joystick = 1;
    button(GP2X_BTN_A, true);
    run_frames(3);
    EXPECT_EQ(ram(0x120), 0x7Eu);
    EXPECT_EQ(ram(0x121), 0xFFu);
    button(GP2X_BTN_A, false);
    run_frames(3);
    INTEL.psp_active_joystick = 0;
    EXPECT_EQ(ram(0x120), 0xFFu);
}

TEST_F(InputE2E, KeypadOverlayTypesDigits) {
    keypad_press(GP2X_BTN_START); // START: the keypad comes up
    ASSERT_EQ(psp_kbd_is_vkb_mode(), 1);

    // B on the centre key types 5, held for just over 0.3 s, once per press.
    button(GP2X_BTN_B, true);
    EXPECT_TRUE(port_b_shows(uint8_t(~0x42), 15));
    EXPECT_TRUE(port_b_shows(0xFF, 25));
    run_frames(30);
    EXPECT_EQ(ram(0x121), 0xFFu) << "B still held: nothing typed again";
    button(GP2X_BTN_B, false);
    run_frames(15);

    // UP and LEFT select the top-left key: 1.
    button(GP2X_BTN_UP, true);
    button(GP2X_BTN_LEFT, true);
    run_frames(15);
    button(GP2X_BTN_B, true);
    EXPECT_TRUE(port_b_shows(0x7E, 15));
    button(GP2X_BTN_B, false);
    button(GP2X_BTN_UP, false);
    button(GP2X_BTN_LEFT, false);
    EXPECT_TRUE(port_b_shows(0xFF, 25));
    run_frames(15);

    // START again leaves the keypad. The keypad looks at the buttons only
    // every 0.15 s and then waits for them to be released, all inside the
    // emulation: queue the press, events that change no button (a key
    // without a meaning, or a button with none) to stand for the time START
    // stays down, and the release, so that the wait ends.
    button(GP2X_BTN_START, true);
    for (int i = 0; i < 60; i++) button(no_button, true);
    button(GP2X_BTN_START, false);
    run_frames(45);
    EXPECT_EQ(psp_kbd_is_vkb_mode(), 0);
    button(GP2X_BTN_A, true);
    run_frames(3);
    EXPECT_EQ(ram(0x121), 0x7Eu) << "normal play again";
    button(GP2X_BTN_A, false);
    run_frames(3);
}

TEST_F(InputE2E, LoadingAGameResetsIntoItAndAFailedLoadKeepsIt) {
    asm_result_t game = asm_assemble(second_cartridge, 0x5000);
    ASSERT_TRUE(game.ok()) << asm_error_text(game);
    dir->write_words("roms/second.bin", asm_image(game));
    dir->write_text("roms/second.cfg", asm_cfg(game));
    dir->write_text("kbd/second.kbd", "A=12\n"); // A plays keypad enter in this game
    ASSERT_NE(ram(0x124), 0x55u);

    ASSERT_EQ(intel_load_rom("./roms/second.bin", 0), 0);
    EXPECT_STREQ(INTEL.save_name, "second");
    EXPECT_TRUE(reset_pressed_within(200)) << "the console's RESET is held after the load";
    run_frames(60);
    EXPECT_EQ(intv.do_reset, 0);
    EXPECT_EQ(ram(0x124), 0x55u) << "the new game runs after the reset";
    button(GP2X_BTN_A, true);
    run_frames(3);
    EXPECT_EQ(ram(0x121), uint8_t(~0x28)) << "the game's own mapping";
    button(GP2X_BTN_A, false);
    run_frames(3);

    EXPECT_NE(intel_load_rom("./roms/missing.bin", 0), 0);
    EXPECT_STREQ(INTEL.save_name, "second");
    EXPECT_FALSE(reset_pressed_within(200)) << "no reset after a failed load";
    EXPECT_EQ(psp_kbd_mapping[KBD_A], 12);
    periph_poke(intv.bus, nullptr, 0x124, 0);
    run_frames(3);
    EXPECT_EQ(ram(0x124), 0x55u) << "the game keeps running";
    psp_kbd_reset_mapping();
}

} // namespace
