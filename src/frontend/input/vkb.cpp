/*
 * Draws a nine-key on-screen keypad over the game picture and turns button presses into its
 * characters. The directions held pick the key and an action button types it, while a trigger
 * flips between two layouts. Reading input and drawing meet only in shared state: vkb_readInput
 * sets the layout and selected key, and vkb_render draws from them. Nothing is drawn until
 * vkb_load has loaded the skin's six images and vkb_set_screen has given a target surface.
 */
#include "frontend/input/vkb.h"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>

#include "frontend/files/fmgr.h"
#include "frontend/files/folders.h"
#include "frontend/platform/platform.h"

namespace {

std::string vkb_skin_root() {
    return intel_folder_file(INTEL_FOLDER_ASSETS, "graphics/");
}

// Per key, one character slot per action button: Y, A, X, B. Only B types.
enum { VKB_SLOT_Y, VKB_SLOT_A, VKB_SLOT_X, VKB_SLOT_B, VKB_SLOTS = 5 };

// Indexed [layout][row][column][slot], with row 0 at the top. A 0 means the press types nothing,
// as for the top middle key of the second layout.
constexpr char modeChar[2][3][3][VKB_SLOTS] = {
    {
        {{0, 0, 0, '1'}, {0, 0, 0, '2'}, {0, 0, 0, '3'}},
        {{0, 0, 0, '4'}, {0, 0, 0, '5'}, {0, 0, 0, '6'}},
        {{0, 0, 0, '7'}, {0, 0, 0, '8'}, {0, 0, 0, '9'}},
    },
    {
        {{0, 0, 0, 'T'}, {0, 0, 0, 0}, {0, 0, 0, 'T'}},
        {{0, 0, 0, 'L'}, {0, 0, 0, 0}, {0, 0, 0, 'R'}},
        {{0, 0, 0, 'C'}, {0, 0, 0, '0'}, {0, 0, 0, 'E'}},
    },
};

// Per layout: the whole keypad, the keypad drawn while a key off the centre
// is selected, and the highlighted keys in 64x64 cells.
enum { VKB_IMG_WHOLE, VKB_IMG_T, VKB_IMG_S, VKB_IMGS_PER_MODE, VKB_IMAGES = 6 };
const char *const vkb_image_name[VKB_IMAGES] = {
    "/nums.png", "/nums_t.png", "/nums_s.png", "/nums_c.png", "/nums_c_t.png", "/nums_c_s.png",
};

constexpr uint32_t VKB_DIRECTIONS = GP2X_UP | GP2X_DOWN | GP2X_LEFT | GP2X_RIGHT;

int mode;
int selected_x = 1, selected_y = 1;
// Buttons down at the last reading, without directions and right trigger; while it is non-zero no
// new press is accepted.
uint32_t holding;

SDL_Surface *keyBits[VKB_IMAGES];
int initialized;

SDL_Surface *vkb_screen;
int moved_x, moved_y;
int shown;

// Maps a pair of opposite directions to 0, 1 or 2. Neither or both held gives 1, so the selection
// springs back to the centre when the directions are released.
int vkb_axis(uint32_t buttons, uint32_t low, uint32_t high) {
    bool lo = buttons & low, hi = buttons & high;
    if (lo == hi) return 1;
    return lo ? 0 : 2;
}

// With several action buttons down the first match in the order Y, B, X, A wins, so Y and B
// together give Y's empty slot and type nothing.
int vkb_action(uint32_t buttons) {
    int slot;
    if (buttons & GP2X_Y)
        slot = VKB_SLOT_Y;
    else if (buttons & GP2X_B)
        slot = VKB_SLOT_B;
    else if (buttons & GP2X_X)
        slot = VKB_SLOT_X;
    else
        slot = VKB_SLOT_A;
    return modeChar[mode][selected_y][selected_x][slot];
}

// Copes with a partly loaded set, since slots not yet filled are null. Clearing initialized makes
// the next vkb_load read the images again.
void vkb_free_images() {
    for (SDL_Surface *&img : keyBits) {
        if (img) SDL_FreeSurface(img);
        img = nullptr;
    }
    initialized = 0;
}

void vkb_list_skins() {
    // The old names go first, because the listing below overwrites their pointers.
    for (int i = 0; i <= psp_kbd_last_skin && i < VKB_MAX_SKIN; i++) {
        std::free(psp_kbd_skin_dir[i]);
        psp_kbd_skin_dir[i] = nullptr;
    }
    int count = psp_fmgr_get_dir_list(vkb_skin_root().c_str(), VKB_MAX_SKIN, psp_kbd_skin_dir);
    psp_kbd_last_skin = count - 1;
    if (count == 0) {
        std::printf("no keyboard skin in %s directory !\n", vkb_skin_root().c_str());
        std::exit(1);
    }
    if (psp_kbd_skin >= 0 && psp_kbd_skin <= psp_kbd_last_skin) return;
    psp_kbd_skin_first = 0;
    psp_kbd_skin = 0;
    // Index 0 remains the choice when no directory is called "default/", compared without regard
    // to case.
    for (int i = 0; i < count; i++)
        if (strcasecmp(psp_kbd_skin_dir[i], "default/") == 0) psp_kbd_skin = i;
}

} // namespace

int vkb_load() {
    if (initialized) return 1;
    // A skin number that names no listed skin (set before the list was
    // read, or the list changed) is chosen afresh rather than indexed.
    if (psp_kbd_skin_first || psp_kbd_skin < 0 || psp_kbd_skin > psp_kbd_last_skin)
        vkb_list_skins();
    for (int i = 0; i < VKB_IMAGES; i++) {
        std::string path = vkb_skin_root() + psp_kbd_skin_dir[psp_kbd_skin] + vkb_image_name[i];
        keyBits[i] = IMG_Load(path.c_str());
        if (!keyBits[i]) {
            vkb_free_images();
            std::printf("can't load image %s\n", path.c_str());
            std::exit(1);
        }
    }
    initialized = 1;
    return 1;
}

// The images must be freed first: vkb_load returns at once while initialized is set.
void vkb_change_skin() {
    vkb_free_images();
    vkb_load();
}

void vkb_set_screen(SDL_Surface *surface) {
    vkb_screen = surface;
    vkb_moveTo(0, 0);
}

// Offsets count from the position where the keypad touches the screen's bottom right corner, so
// negative values move it left and up. On a screen 320 wide, dx = -85 puts its right edge at x =
// 235.
void vkb_moveTo(int dx, int dy) {
    if (!vkb_screen) return;
    moved_x = vkb_screen->w + dx - VKB_SIZE;
    moved_y = vkb_screen->h + dy - VKB_SIZE;
}

namespace {

// The keypad's square of a 32-bit screen as a 16-bit surface
// (5-6-5 bits, as the 16-bit screen holds them), or back onto the screen.
SDL_Surface *vkb_stage_from(SDL_Surface *screen, const SDL_Rect &area) {
    // The caller frees the returned surface; null means it could not be created or the screen
    // could not be locked.
    SDL_Surface *stage =
        SDL_CreateRGBSurface(SDL_SWSURFACE, area.w, area.h, 16, 0xF800, 0x07E0, 0x001F, 0);
    if (!stage) return nullptr;
    if (SDL_MUSTLOCK(screen) && SDL_LockSurface(screen) < 0) {
        SDL_FreeSurface(stage);
        return nullptr;
    }
    for (int y = 0; y < area.h; y++) {
        const uint8_t *src =
            static_cast<const uint8_t *>(screen->pixels) + (area.y + y) * screen->pitch;
        auto *dst =
            reinterpret_cast<uint16_t *>(static_cast<uint8_t *>(stage->pixels) + y * stage->pitch);
        for (int x = 0; x < area.w; x++) {
            uint32_t pixel;
            std::memcpy(&pixel, src + 4 * (area.x + x), 4);
            Uint8 r, g, b;
            SDL_GetRGB(pixel, screen->format, &r, &g, &b);
            // Keeps the top 5, 6 and 5 bits: r, g, b of 200, 100, 50 become 25, 25, 6, packed as
            // 0xCB26.
            dst[x] = uint16_t((r >> 3) << 11 | (g >> 2) << 5 | b >> 3);
        }
    }
    if (SDL_MUSTLOCK(screen)) SDL_UnlockSurface(screen);
    return stage;
}

void vkb_draw(SDL_Surface *target, int x0, int y0) {
    SDL_Surface **img = keyBits + mode * VKB_IMGS_PER_MODE;
    bool centre = selected_x == 1 && selected_y == 1;
    SDL_Rect dst = {Sint16(x0), Sint16(y0), 0, 0};
    SDL_BlitSurface(img[centre ? VKB_IMG_WHOLE : VKB_IMG_T], nullptr, target, &dst);
    SDL_Rect cell = {Sint16(VKB_CELL * selected_x), Sint16(VKB_CELL * selected_y), VKB_CELL,
                     VKB_CELL};
    // Set afresh because SDL_BlitSurface writes the clipped rectangle back into dst.
    dst = {Sint16(x0 + VKB_KEY_STEP * selected_x), Sint16(y0 + VKB_KEY_STEP * selected_y), 0, 0};
    SDL_BlitSurface(img[VKB_IMG_S], &cell, target, &dst);
}

} // namespace

// The keypad is blended at the 16-bit screen's precision on any screen, so
// it looks, and screenshots, the same on all of them.
void vkb_render() {
    if (!initialized || !vkb_screen) return;
    if (vkb_screen->format->BytesPerPixel != 4) {
        vkb_draw(vkb_screen, moved_x, moved_y);
        return;
    }
    // Only the part of the keypad on the screen is staged, so the pixel copy never reads outside
    // the surface.
    const int x0 = std::max(moved_x, 0), y0 = std::max(moved_y, 0);
    const int x1 = std::min(moved_x + int(VKB_SIZE), vkb_screen->w);
    const int y1 = std::min(moved_y + int(VKB_SIZE), vkb_screen->h);
    if (x0 >= x1 || y0 >= y1) return;
    SDL_Rect area = {Sint16(x0), Sint16(y0), Uint16(x1 - x0), Uint16(y1 - y0)};
    SDL_Surface *stage = vkb_stage_from(vkb_screen, area);
    if (!stage) return;
    // Negative when the keypad sticks out at the left or top: moved_x = -20 gives x0 = 0 and draws
    // at -20, leaving SDL to clip the rest.
    vkb_draw(stage, moved_x - x0, moved_y - y0);
    SDL_BlitSurface(stage, nullptr, vkb_screen, &area);
    SDL_FreeSurface(stage);
}

// Returns the typed character, 1 for SELECT, 2 for START, or 0 for nothing. The characters are
// printable, so they cannot be mistaken for 1 or 2. Up, right and B newly pressed in the first
// layout select column 2, row 0 and return '3'.
int vkb_readInput(uint32_t buttons, uint32_t) {
    int x = vkb_axis(buttons, GP2X_LEFT, GP2X_RIGHT);
    int y = vkb_axis(buttons, GP2X_UP, GP2X_DOWN);
    selected_x = x;
    selected_y = y;

    int answer = 0;
    if (!holding) {
        if (buttons & (GP2X_Y | GP2X_B | GP2X_X | GP2X_A)) {
            answer = vkb_action(buttons);
        } else if (buttons & GP2X_LTRIGGER) {
            mode ^= 1;
        } else if (buttons & GP2X_SELECT) {
            answer = 1;
        } else if (buttons & GP2X_START) {
            answer = 2;
        }
    }
    // Stored after the test above, so a press counts once and all held buttons must be released
    // before the next.
    vkb_hold_buttons(buttons);
    return answer;
}

// Directions are left out so that a key can be typed while they are held to select it.
void vkb_hold_buttons(uint32_t buttons) {
    holding = buttons & ~(VKB_DIRECTIONS | GP2X_RTRIGGER);
}

void vkb_show(int on) {
    shown = on;
}

// Places the keypad anew on each call, overriding any earlier vkb_moveTo. The result tells whether
// the overlay is switched on, not whether anything was drawn.
bool vkb_display_overlay() {
    if (!shown) return false;
    vkb_moveTo(-85, -50);
    vkb_render();
    return true;
}
