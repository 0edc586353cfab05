/*
 * Pushes keyboard, joystick and quit events through SDL's own queue and checks the button word
 * that the platform layer reports for them. The fixture starts SDL, empties the queue and resets
 * the platform's global input, clock and button state, so a test begins with nothing held. Its
 * take() helper then posts one event and reads the buttons back. Held buttons persist from one
 * take() to the next, so tests either release what they press or expect the accumulated bits. The
 * last tests cover the blocking button wait on a manual clock, the power and LCD requests, and the
 * exit on a quit event.
 */
#include "frontend/platform/platform.h"
#include "support/death_style.h"
#include "support/key_event.h"
#include "support/manual_clock.h"
#include "support/scripted_buttons.h"

#include <SDL.h>
#include <gtest/gtest.h>

namespace {

// Events go through the real SDL queue (dummy video driver).
class DesktopInput : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO | SDL_INIT_JOYSTICK), 0) << SDL_GetError();
        // Whatever start-up left in the queue goes first, or the first peek would handle it
        // together with the test's own event.
        SDL_Event drained;
        while (SDL_PollEvent(&drained)) {
        }
        plat_set_input_source(nullptr);
        plat_use_manual_clock(0);
        plat_reset_buttons();
    }
    void TearDown() override {
        plat_set_clock(nullptr);
        SDL_Quit();
    }

    // Returns the whole held state after the event, not just the change it made. The peek pumps
    // the queue itself, so nothing else has to run between push and read.
    static uint32_t take(SDL_Event event) {
        EXPECT_EQ(SDL_PushEvent(&event), 0) << SDL_GetError();
        gp2x_ctrl_t c;
        gp2xCtrlPeekBufferPositive(&c);
        return c.buttons;
    }
    static SDL_Event pad_button(int button, bool down) {
        SDL_Event e{};
        e.type = down ? SDL_JOYBUTTONDOWN : SDL_JOYBUTTONUP;
        e.jbutton.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.jbutton.button = static_cast<Uint8>(button);
        return e;
    }
    static SDL_Event hat(int value) {
        SDL_Event e{};
        e.type = SDL_JOYHATMOTION;
        e.jhat.value = static_cast<Uint8>(value);
        return e;
    }
    // `which` is the axis number, not the joystick, whose index stays 0 from the zeroed event. The
    // value has to lie in -32768..32767 to survive the cast.
    static SDL_Event axis(int which, int value) {
        SDL_Event e{};
        e.type = SDL_JOYAXISMOTION;
        e.jaxis.axis = static_cast<Uint8>(which);
        e.jaxis.value = static_cast<Sint16>(value);
        return e;
    }
};

// `bits` is the exact word expected while this key alone is held; 0 marks a key that must do
// nothing.
struct KeyCase {
    SDLKey sym;
    uint32_t bits;
};

constexpr KeyCase key_table[] = {
    {SDLK_UP, GP2X_UP},
    {SDLK_DOWN, GP2X_DOWN},
    {SDLK_LEFT, GP2X_LEFT},
    {SDLK_RIGHT, GP2X_RIGHT},
    {SDLK_a, GP2X_A},
    {SDLK_b, GP2X_B},
    {SDLK_x, GP2X_X},
    {SDLK_y, GP2X_Y},
    {SDLK_q, GP2X_LTRIGGER},
    {SDLK_w, GP2X_RTRIGGER},
    {SDLK_RETURN, GP2X_START},
    {SDLK_KP_ENTER, GP2X_START},
    {SDLK_ESCAPE, GP2X_SELECT},
    {SDLK_TAB, GP2X_SELECT},
    {SDLK_PLUS, GP2X_VOLUP},
    {SDLK_EQUALS, GP2X_VOLUP},
    {SDLK_KP_PLUS, GP2X_VOLUP},
    {SDLK_MINUS, GP2X_VOLDOWN},
    {SDLK_KP_MINUS, GP2X_VOLDOWN},
    {SDLK_SPACE, GP2X_JOY_FIRE},
    {SDLK_z, 0},
    {SDLK_F1, 0},
};

TEST_F(DesktopInput, KeysProduceTheHandheldsButtons) {
    for (const KeyCase &c : key_table) {
        SCOPED_TRACE(SDL_GetKeyName(c.sym));
        EXPECT_EQ(take(key_event(c.sym, true)), c.bits);
        // The word has to fall back to 0 before the next row, since a bit left over would add to
        // that row's value.
        EXPECT_EQ(take(key_event(c.sym, false)), 0u);
    }
}

TEST_F(DesktopInput, TwoArrowKeysMakeADiagonal) {
    take(key_event(SDLK_UP, true));
    EXPECT_EQ(take(key_event(SDLK_LEFT, true)), GP2X_UP | GP2X_LEFT);
    EXPECT_EQ(take(key_event(SDLK_UP, false)), GP2X_LEFT);
}

TEST_F(DesktopInput, PlusKeyRaisesTheVolumeOncePerPress) {
    // The manual clock puts 20 ms before each event, so the result does not hang on real time. The
    // expected 60 is an absolute level and therefore depends on the level held before the press.
    plat_manual_advance_us(20'000);
    take(key_event(SDLK_PLUS, true));
    plat_manual_advance_us(20'000);
    take(key_event(SDLK_PLUS, false));
    EXPECT_EQ(gp2xGetSoundVolume(), 60);
}

struct PadCase {
    int button;
    uint32_t bits;
};

// The game-controller database's numbering: south, east, west, north
// land on the handheld's bottom (X), right (B), left (A) and top (Y).
constexpr PadCase pad_table[] = {
    {0, GP2X_X},
    {1, GP2X_B},
    {2, GP2X_A},
    {3, GP2X_Y},
    {4, GP2X_SELECT},
    {5, 0}, // guide              {6, GP2X_START},  {7, GP2X_JOY_FIRE},
    {8, 0},
    {9, GP2X_LTRIGGER},
    {10, GP2X_RTRIGGER},
    {11, GP2X_UP},
    {12, GP2X_DOWN},
    {13, GP2X_LEFT},
    {14, GP2X_RIGHT},
    {15, 0},
};

TEST_F(DesktopInput, GamepadButtonsFollowTheCommonLayout) {
    for (const PadCase &c : pad_table) {
        SCOPED_TRACE(c.button);
        EXPECT_EQ(take(pad_button(c.button, true)), c.bits);
        EXPECT_EQ(take(pad_button(c.button, false)), 0u);
    }
}

TEST_F(DesktopInput, HatReplacesTheDirections) {
    // A stays held to show that a hat event rewrites the direction bits only. Going from RIGHTUP
    // to DOWN drops UP and RIGHT with no release event, because a hat value carries the complete
    // direction mask.
    take(pad_button(2, true)); // west: the handheld's A
    EXPECT_EQ(take(hat(SDL_HAT_RIGHTUP)), GP2X_A | GP2X_UP | GP2X_RIGHT);
    EXPECT_EQ(take(hat(SDL_HAT_DOWN)), GP2X_A | GP2X_DOWN);
    EXPECT_EQ(take(hat(SDL_HAT_CENTERED)), GP2X_A);
}

TEST_F(DesktopInput, AxesPastHalfTravelPressDirections) {
    // Each of the two axes keeps its own pair of directions until its next event. 8000 is about a
    // quarter of full travel, so it clears LEFT and leaves DOWN alone; 20000 is about 61 percent
    // and presses RIGHT.
    EXPECT_EQ(take(axis(0, -32768)), GP2X_LEFT);
    EXPECT_EQ(take(axis(1, 32767)), GP2X_LEFT | GP2X_DOWN);
    EXPECT_EQ(take(axis(0, 8000)), GP2X_DOWN) << "a small deflection is centred";
    EXPECT_EQ(take(axis(0, 20000)), GP2X_RIGHT | GP2X_DOWN);
    EXPECT_EQ(take(axis(1, -20000)), GP2X_RIGHT | GP2X_UP);
    EXPECT_EQ(take(axis(2, 32767)), GP2X_RIGHT | GP2X_UP) << "only the first stick steers";
}

TEST_F(DesktopInput, ButtonWaitSleepsAMillisecondBetweenPolls) {
    const uint64_t start = plat_manual_now_us();
    plat_script_use();
    gp2x_ctrl_t c;
    // Nothing is queued for the first polls: the wait must sleep, not spin,
    // and still deliver the press once it comes.
    static int polls;
    // The counter is static so that the lambda can reach it without a capture; it needs this reset
    // because a static keeps its value when the test is repeated.
    polls = 0;
    plat_set_input_source([](plat_input_t *in) {
        if (++polls < 6) return false;
        *in = {0, GP2X_B};
        return true;
    });
    EXPECT_EQ(gp2xCtrlReadBufferPositive(&c, 1), 1);
    EXPECT_EQ(c.buttons, GP2X_B);
    // Polls 1 to 5 find nothing and poll 6 delivers B, so five sleeps of 1000 us lie between them.
    EXPECT_EQ(plat_manual_now_us() - start, 5'000u);
    plat_set_input_source(nullptr);
}

TEST_F(DesktopInput, ClockRequestsLeaveTheDesktopAlone) {
    gp2xPowerSetClockFrequency(200);
    set_speed_clock(266);
    cpulcd_init(0, nullptr);
    EXPECT_EQ(cpulcd_deinit(), 0);
}

using DesktopInputDeathTest = DesktopInput;

// The peek inside take() must end the process itself: a child that came back from the block would
// fail the check. The child process keeps the test program alive.
TEST_F(DesktopInputDeathTest, ClosingTheWindowEndsTheProgramCleanly) {
    GTEST_FLAG_SET(death_test_style, fresh_child_death_test_style());
    EXPECT_EXIT(
        {
            SDL_Event quit{};
            quit.type = SDL_QUIT;
            take(quit);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
