// The desktop window's size: it opens at the scale asked for, or at the
// largest whole scale that fits the screen when that is too large, and can
// be resized at will, the picture then scaled by the largest whole number
// that fits, centred with black borders, 4:3 as the console's screen. The
// SDL 1.2 layer runs on SDL2, whose window and renderer are reached at run
// time; where the library is a real SDL 1.2 the window keeps its size.
#pragma once

#include <string>

// The largest scale of the 320x240 screen, at most `wanted` and at least 1,
// that fits `width` x `height` pixels.
int desktop_fit_scale(int wanted, int width, int height);

// After the screen has opened (resizable): sizes the window at `wanted`
// scale or the largest that fits the screen's usable area, centred, and asks
// for whole-number scaling. The answer is "" or a note of the cut ("scale 6
// does not fit the screen: 4").
std::string desktop_window_size_start(int wanted);

// Gives the window the installed icon, found from the share folder; false
// when there is none.
bool desktop_window_set_icon(const std::string &share);
