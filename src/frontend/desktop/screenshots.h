// The desktop's screenshots: numbered on from the highest one already in
// scr/, so that no run of the program overwrites an earlier picture, and
// each saved or failed one said in a note under the picture.
#pragma once

#include <string>

// The number after the highest N of the screenshot_N.png files in `dir`
// (0 when there is none, or no such folder).
int desktop_next_screenshot(const std::string &dir);

// Saves the screen as scr/screenshot_N.png of the program directory, N the
// next number, and shows "screenshot_N.png saved" or why it was not.
void desktop_save_screenshot();
