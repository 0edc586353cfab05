/*
 * Draws an on-screen keypad of two 3x3 layouts and turns button states into typed characters or
 * requests to leave it. Each poll passes through vkb_readInput, which takes the selected key from
 * the directions and answers 0 for nothing, 1 for SELECT, 2 for START or a character code. Drawing
 * uses the same layout and selection, so the picture follows the last poll. Nothing is drawn until
 * vkb_load has read the images and vkb_set_screen has supplied a surface.
 */
#include "frontend/input/vkb.h"

#include <SDL.h>
#include <SDL_image.h>

#include <cstdio>
#include <cstdlib>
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

// Indexed by layout, row, column and slot: layout 0, row 2, column 0 with B types '7'. A 0 entry
// types nothing, since it equals the answer for no input.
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

// 0 or 1; picks both the character table and the matching group of three images.
int mode;
int selected_x = 1, selected_y = 1;
// Buttons still down from an earlier poll; while it is non-zero, no new press is acted on.
uint32_t holding;

SDL_Surface *keyBits[VKB_IMAGES];
int initialized;

// Borrowed from the caller and never freed here.
SDL_Surface *vkb_screen;
int moved_x, moved_y;
int shown;

// Neither or both of two opposite directions give the centre, 1; low alone gives 0 and high alone
// 2.
int vkb_axis(uint32_t buttons, uint32_t low, uint32_t high) {
    bool lo = buttons & low, hi = buttons & high;
    if (lo == hi) return 1;
    return lo ? 0 : 2;
}

// With several buttons down the first test wins, so Y together with B types nothing.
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

void vkb_free_images() {
    // Also cleans up after a partly failed load, when the later entries are still null.
    for (SDL_Surface *&img : keyBits) {
        if (img) SDL_FreeSurface(img);
        img = nullptr;
    }
    initialized = 0;
}

void vkb_list_skins() {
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
    // A choice that is still in range survives a new listing; otherwise "default/" is looked for,
    // with entry 0 as the fallback.
    if (psp_kbd_skin >= 0 && psp_kbd_skin <= psp_kbd_last_skin) return;
    psp_kbd_skin_first = 0;
    psp_kbd_skin = 0;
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

void vkb_change_skin() {
    // Freeing also clears initialized; without that vkb_load would return at once and keep the old
    // skin.
    vkb_free_images();
    vkb_load();
}

void vkb_set_screen(SDL_Surface *surface) {
    vkb_screen = surface;
    vkb_moveTo(0, 0);
}

void vkb_moveTo(int dx, int dy) {
    if (!vkb_screen) return;
    // Offsets count from the surface's bottom right corner, so negative values move the keypad
    // left and up.
    moved_x = vkb_screen->w + dx - VKB_SIZE;
    moved_y = vkb_screen->h + dy - VKB_SIZE;
}

void vkb_render() {
    if (!initialized || !vkb_screen) return;
    // Layout 1 starts at image 3, "/nums_c.png".
    SDL_Surface **img = keyBits + mode * VKB_IMGS_PER_MODE;
    bool centre = selected_x == 1 && selected_y == 1;
    SDL_Rect dst = {Sint16(moved_x), Sint16(moved_y), 0, 0};
    SDL_BlitSurface(img[centre ? VKB_IMG_WHOLE : VKB_IMG_T], nullptr, vkb_screen, &dst);
    SDL_Rect cell = {Sint16(VKB_CELL * selected_x), Sint16(VKB_CELL * selected_y), VKB_CELL,
                     VKB_CELL};
    // Set afresh because SDL_BlitSurface writes the clipped rectangle back into dst. Source cells
    // and keys on screen have separate spacings.
    dst = {Sint16(moved_x + VKB_KEY_STEP * selected_x), Sint16(moved_y + VKB_KEY_STEP * selected_y),
           0, 0};
    SDL_BlitSurface(img[VKB_IMG_S], &cell, vkb_screen, &dst);
}

int vkb_readInput(uint32_t buttons, uint32_t) {
    int x = vkb_axis(buttons, GP2X_LEFT, GP2X_RIGHT);
    int y = vkb_axis(buttons, GP2X_UP, GP2X_DOWN);
    selected_x = x;
    selected_y = y;

    int answer = 0;
    // A held button acts once: keeping the left trigger down flips the layout a single time, and
    // every watched button must be up before the next press counts.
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
    vkb_hold_buttons(buttons);
    return answer;
}

void vkb_hold_buttons(uint32_t buttons) {
    // Directions and the right trigger are left out, so the selection can move while they are held
    // without blocking a key press.
    holding = buttons & ~(VKB_DIRECTIONS | GP2X_RTRIGGER);
}

void vkb_show(int on) {
    shown = on;
}

bool vkb_display_overlay() {
    if (!shown) return false;
    vkb_moveTo(-85, -50);
    vkb_render();
    return true;
}
