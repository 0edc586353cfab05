// The window's mouse events as the button reader sees them, through the
// real SDL queue (dummy video driver): the menus get the pointer's button
// with its row and the wheel as the arrows, the game gets no presses, and
// no release is ever lost.
#include <gtest/gtest.h>

#include <SDL.h>

#include "frontend/desktop/desktop_keys.h"
#include "frontend/desktop/window_events.h"
#include "frontend/input/kbd.h"
#include "frontend/platform/platform.h"
#include "support/key_event.h"
#include "support/manual_clock.h"

namespace {

SDL_Event mouse(int button, bool down, int y = 0) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.button = static_cast<Uint8>(button);
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.button.y = static_cast<Uint16>(y);
    return e;
}

uint32_t take(SDL_Event event) {
    EXPECT_EQ(SDL_PushEvent(&event), 0) << SDL_GetError();
    gp2x_ctrl_t c;
    gp2xCtrlPeekBufferPositive(&c);
    return c.buttons;
}

TEST(DesktopWindowEvents, MouseButtonsDriveTheMenusOnly) {
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    plat_set_input_source(nullptr);
    plat_use_manual_clock(0);
    plat_reset_buttons();
    plat_set_event_hook(desktop_window_event);
    pad_inputs_t inputs{};
    event_init(&inputs); // the start-up: not in the game yet

    const struct {
        int button;
        bool down;
        int y;
        uint32_t held_after;
    } menu_steps[] = {
        {SDL_BUTTON_LEFT, true, 87, GP2X_POINTER},
        {SDL_BUTTON_LEFT, false, 0, 0},
        {SDL_BUTTON_WHEELDOWN, true, 0, GP2X_DOWN},
        {SDL_BUTTON_WHEELDOWN, false, 0, 0},
        {SDL_BUTTON_WHEELUP, true, 0, GP2X_UP},
        {SDL_BUTTON_WHEELUP, false, 0, 0},
        {SDL_BUTTON_RIGHT, true, 0, 0},
    };
    for (const auto &s : menu_steps)
        EXPECT_EQ(take(mouse(s.button, s.down, s.y)), s.held_after) << s.button << " " << s.down;
    EXPECT_EQ(plat_pointer_y(), 87);

    // In the game nothing is pressed, but a press from the menu is let go.
    EXPECT_EQ(take(mouse(SDL_BUTTON_LEFT, true, 40)), GP2X_POINTER);
    psp_kbd_skip_startup_menu();
    EXPECT_EQ(take(mouse(SDL_BUTTON_LEFT, false)), 0u);
    for (int button : {SDL_BUTTON_LEFT, SDL_BUTTON_WHEELUP, SDL_BUTTON_WHEELDOWN})
        EXPECT_EQ(take(mouse(button, true, 100)), 0u) << button;
    EXPECT_EQ(plat_pointer_y(), 40);

    plat_set_event_hook(nullptr);
    plat_set_clock(nullptr);
    SDL_Quit();
}

// A host key chosen for a button presses that button during play, and the
// button's usual key no longer does; other keys stay as they were. In the
// menus the usual keys still work.
TEST(DesktopWindowEvents, ChosenHostKeysReplaceTheUsualOnes) {
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    plat_set_input_source(nullptr);
    plat_use_manual_clock(0);
    plat_reset_buttons();
    plat_set_key_buttons(desktop_key_button);
    desktop_keys_offer_choice();
    pad_inputs_t inputs{};
    event_init(&inputs);
    psp_kbd_reset_mapping();
    psp_kbd_host_key[KBD_A] = SDLK_k;
    psp_kbd_host_key[KBD_UP] = SDLK_i;

    EXPECT_EQ(take(key_event(SDLK_a, true)), GP2X_A) << "the menus keep the usual key";
    EXPECT_EQ(take(key_event(SDLK_a, false)), 0u);
    psp_kbd_skip_startup_menu(); // the game's mapping is the default one
    psp_kbd_host_key[KBD_A] = SDLK_k;
    psp_kbd_host_key[KBD_UP] = SDLK_i;
    const struct {
        SDLKey key;
        uint32_t bits;
    } cases[] = {{SDLK_k, GP2X_A}, {SDLK_a, 0},      {SDLK_i, GP2X_UP},
                 {SDLK_UP, 0},     {SDLK_b, GP2X_B}, {SDLK_DOWN, GP2X_DOWN}};
    for (const auto &c : cases) {
        EXPECT_EQ(take(key_event(c.key, true)), c.bits) << SDL_GetKeyName(c.key);
        EXPECT_EQ(take(key_event(c.key, false)), 0u) << SDL_GetKeyName(c.key);
    }
    EXPECT_EQ(psp_kbd_host_keys.name(KBD_A, SDLK_k), "k");
    EXPECT_EQ(psp_kbd_host_keys.name(KBD_B, 0), "b");
    EXPECT_EQ(psp_kbd_host_keys.name(KBD_JOY_FIRE, 0), "space");
    EXPECT_EQ(psp_kbd_host_keys.name(KBD_A, 100000), "key 100000");

    psp_kbd_reset_mapping();
    plat_set_key_buttons(nullptr);
    plat_set_clock(nullptr);
    SDL_Quit();
}

} // namespace
