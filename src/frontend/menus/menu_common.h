// Pieces shared by the menu screens and the file browser: colours, text
// drawing, the one-second messages and the key-repeat rule.
#pragma once

#include <cstdint>

namespace menu_ui {

enum : uint32_t {
    REPEAT_US = 150000,          // held buttons repeat in the menus and the browser
    REPEAT_KEYBOARD_US = 100000, // and a little faster in the keyboard menu
    // On the desktop a held key repeats as keyboards do: a press acts at
    // once, a key still held after 0.4 s again, then 12 times a second.
    DESKTOP_REPEAT_DELAY_US = 400000,
    DESKTOP_REPEAT_US = 83334,
    MESSAGE_MS = 1000,
    BUTTON_MASK = 0xFFFF, // the reader's bits; anything above is ignored
};

enum colour_t { WHITE, GREY, CYAN, YELLOW, RED, GREEN };

void print(int x, int y, const char *text, colour_t colour);
// Prints a message over the finished screen, presents it and holds it for a
// second.
void message(int x, int y, const char *text, colour_t colour);
// Black screen in both buffers, before the game picture comes back.
void clear_screens();
// Sleeps a moment between polls.
void idle();
// Waits until no button is held.
void wait_no_button();
// Waits for some button and returns the bits held.
uint32_t wait_button();

// Whether the menus follow the desktop's ways (psp_menu_desktop_ways).
bool desktop_ways();

// A mouse click in a menu whose rows are items: on the item already
// selected it makes that item act (B), on another (`pointed`, -1 for none)
// it only selects it. Buttons without the pointer's bit pass unchanged; a
// held mouse button does not repeat.
uint32_t pointer_action(uint32_t buttons, bool repeated, int pointed, int &selected);

// An action runs when the buttons differ from those of the previous action,
// or when the same buttons are still held after more than the repeat period.
// With the desktop's ways a release is seen too, so every press acts and
// only a held key repeats, after the desktop's delay and at its rate.
class repeat_t {
  public:
    explicit repeat_t(uint32_t period_us) : period_us_(period_us) {}
    // Waits for the buttons of the next action.
    uint32_t wait();
    // The same, for at most `ms` of the buttons' time stamps: 0 when none
    // came by then.
    uint32_t wait_for(uint32_t ms);
    // Reads the buttons once; true when they make an action.
    bool poll(uint32_t &buttons, uint32_t &time_stamp);
    // Whether the last action was a held button's repeat.
    bool repeated() const { return repeats_ > 0; }

  private:
    bool due(uint32_t buttons, uint32_t time_stamp);
    bool due_desktop(uint32_t buttons, uint32_t time_stamp);
    uint32_t period_us_;
    uint32_t last_buttons_ = 0;
    uint32_t last_time_ = 0;
    int repeats_ = 0; // actions of the buttons held since they were pressed
};

} // namespace menu_ui
