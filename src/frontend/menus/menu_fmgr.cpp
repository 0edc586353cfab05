/*
 * Lets the user choose a file on screen and hands it to the loader its extension calls for.
 * psp_fmgr_menu runs one visit: it sets the kind, finds that kind's start directory, lets
 * psp_file_request browse and passes the answer to load_chosen. The browser and its helpers share
 * the listing: entries are stored in files, shown in the order of the pointers in sortfiles and
 * counted by nfiles, with sel as the selected row. Key presses may push sel or top out of range,
 * and clamp_window puts them right before the next drawing.
 */
#include "frontend/menus/menu_fmgr.h"

#include "frontend/files/fmgr.h"
#include "frontend/files/folders.h"
#include "frontend/files/recent.h"
#include "frontend/files/settings.h"
#include "zip/zip.h"
#include "frontend/game/game_check.h"
#include "frontend/game/game_load.h"
#include "frontend/input/kbd.h"
#include "frontend/menus/menu.h"
#include "menu_common.h"
#include "frontend/platform/platform.h"
#include "frontend/screen/psp_sdl.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>

using namespace fmgr;
using namespace menu_ui;

namespace {

enum {
    NAME_WIDTH = 30,
    // The desktop's rows take the screen's width; a longer selected name
    // scrolls through it, a step every SCROLL_MS after a pause of SCROLL_HOLD
    // steps at either end.
    DESKTOP_NAME_WIDTH = 52,
    SCROLL_MS = 200,
    SCROLL_HOLD = 5,
    PATH_Y = 4,
};

// Empty until start_dir_of first needs them; psp_file_request then writes through its reference,
// so they last from one visit to the next.
std::string user_filedir_rom, user_filedir_kbd, user_filedir_set;
std::string load_problem;
int scroll_step = 0; // steps of the selected name's scrolling so far

// On the desktop the game browser lists, after "..", an entry that opens
// the last games played, each shown with its whole path.
const std::string RECENT_ENTRY = "[Last games played]/";
const std::string RECENT_TITLE = "Last games played";
// While set, the rows' names are whole paths, and the browser's `dir` still holds the folder to go
// back to.
bool in_recent = false;
const fmgr_entry_t *recent_entry = nullptr; // in the listing, or null

bool offers_recent() {
    return desktop_ways() && user_file_format == FMGR_FORMAT_ROM &&
           !intel_recent_games(intel_recent_file()).empty();
}

// Lists `dir`, with the entry of the last games where they are offered.
void list_dir(const std::string &dir) {
    in_recent = false;
    recent_entry = nullptr;
    getDir(dir);
    if (!offers_recent() || nfiles >= FMGR_MAX_FILES) return;
    files[nfiles] = {true, RECENT_ENTRY};
    recent_entry = &files[nfiles];
    // Moves the last row first because the ranges overlap: with 3 entries, rows 1 and 2 become 2
    // and 3, row 0 stays and row 1 is free for the new entry.
    std::copy_backward(sortfiles + 1, sortfiles + nfiles, sortfiles + nfiles + 1);
    sortfiles[1] = &files[nfiles];
    nfiles++;
}

void list_recent() {
    in_recent = true;
    recent_entry = nullptr;
    files[0] = {true, ".."};
    sortfiles[0] = &files[0];
    nfiles = 1;
    for (const std::string &game : intel_recent_games(intel_recent_file())) {
        files[nfiles] = {false, game};
        sortfiles[nfiles] = &files[nfiles];
        nfiles++;
    }
    sel = nfiles > 1 ? 1 : 0;
}

// The browser's start directory for a kind, first the program's own
// sub-directory, then wherever the last file of that kind was chosen.
std::string &start_dir_of(int kind) {
    std::string &dir = kind == FMGR_FORMAT_KBD   ? user_filedir_kbd
                       : kind == FMGR_FORMAT_SET ? user_filedir_set
                                                 : user_filedir_rom;
    if (dir.empty()) {
        dir = kind == FMGR_FORMAT_KBD   ? intel_folder(INTEL_FOLDER_KBD) + "/"
              : kind == FMGR_FORMAT_SET ? intel_folder(INTEL_FOLDER_SET) + "/"
                                        : std::string(INTEL.home_dir) + "/roms/";
    }
    return dir;
}

void clear_listing() {
    for (fmgr_entry_t &e : files) e = {};
    nfiles = 0;
}

// The window of `name` shown at this step of its scrolling.
std::string scrolled(const std::string &name) {
    // A 60-character name has over = 8 and a cycle of 18 steps: steps 0 to 5 show it from the
    // start, step 6 from character 1, steps 13 to 17 from character 8, and step 18 begins again.
    const int over = int(name.size()) - DESKTOP_NAME_WIDTH;
    if (over <= 0) return name;
    const int cycle = over + 2 * SCROLL_HOLD;
    const int at = std::clamp(scroll_step % cycle - SCROLL_HOLD, 0, over);
    return name.substr(size_t(at), DESKTOP_NAME_WIDTH);
}

// The folder at the top, its end kept when it is too long for the width.
void display_path(const std::string &dir) {
    const size_t width = DESKTOP_NAME_WIDTH;
    // The dots count in the width: of a 60-character path the last 49 are kept, which makes 52.
    std::string shown = dir.size() <= width ? dir : "..." + dir.substr(dir.size() - width + 3);
    print(0, PATH_Y, shown.c_str(), WHITE);
}

// Draws the rows without presenting them; the caller flips. psp_file_request turns the pointer's y
// back into a row with the same 15 and 10, so both must change together.
void display_listing(int top, const std::string &dir) {
    psp_sdl_blit_background();
    const bool desktop = desktop_ways();
    if (desktop) display_path(in_recent ? RECENT_TITLE : dir);
    for (int i = 0; i < FMGR_WINDOW && top + i < nfiles; i++) {
        const std::string &full = sortfiles[top + i]->name;
        const bool selected = top + i == sel;
        std::string name = !desktop   ? string_fill_with_space(full, NAME_WIDTH)
                           : selected ? string_fill_with_space(scrolled(full), DESKTOP_NAME_WIDTH)
                                      : string_fill_with_space(full, DESKTOP_NAME_WIDTH);
        print(0, 15 + 10 * i, name.c_str(), selected ? CYAN : GREY);
    }
}

// Goes to the parent of `dir` ("./roms/games/" becomes "./roms/") and selects
// the directory just left. A path without a parent ("./") stays as it is.
void go_up(std::string &dir, int &top) {
    // `dir` did not change when the last games were opened, so listing it again is enough; their
    // entry stands in row 1.
    if (in_recent) {
        list_dir(dir);
        sel = 1;
        return;
    }
    std::string path = dir;
    if (!path.empty() && path.back() == '/') path.pop_back();
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return;
    std::string left = path.substr(slash + 1) + "/";
    dir = path.substr(0, slash + 1);
    list_dir(dir);
    sel = 0;
    for (int k = 0; k < nfiles; k++) {
        if (sortfiles[k]->name == left) {
            sel = k;
            // Leaves three rows above the selection; a negative value is put right by
            // clamp_window.
            top = k - 3;
            break;
        }
    }
}

// Closes the gap among the pointers only; the entries in files don't move, so the other pointers
// stay valid.
void remove_from_listing(int index) {
    std::copy(sortfiles + index + 1, sortfiles + nfiles, sortfiles + index);
    nfiles--;
}

void confirm_delete(const std::string &path) {
    print(190, 70, "Delete a file", RED);
    print(170, 80, "press X to confirm !", RED);
    psp_sdl_flip();
    wait_no_button();
    bool confirmed = wait_button() & GP2X_X;
    // X also opens files in the browser, so it must be up before the browser reads the buttons
    // again.
    wait_no_button();
    if (!confirmed) return;
    remove_from_listing(sel);
    std::remove(path.c_str());
}

// Keeps the selection inside the listing and the window around it.
void clamp_window(int &top) {
    // sel is brought into the listing before top follows it, by no more than brings it into view.
    // The browser relies on this when it steps sel past either end.
    top = std::max(0, std::min(top, nfiles - FMGR_WINDOW));
    sel = std::max(0, std::min(sel, nfiles - 1));
    if (sel >= top + FMGR_WINDOW) top = sel - FMGR_WINDOW + 1;
    top = std::min(top, sel);
}

int load_chosen(const std::string &path, int kind) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
        load_problem = "it is gone";
        return -1;
    }
    int rc;
    switch (psp_fmgr_getExtId(path.c_str())) {
    case FMGR_FORMAT_ZIP:
        // Only the game browser looks inside archives.
        if (kind != FMGR_FORMAT_ROM) return 1;
        rc = intel_load_rom(path.c_str(), 1);
        break;
    case FMGR_FORMAT_ROM:
        rc = intel_load_rom(path.c_str(), 0);
        break;
    case FMGR_FORMAT_KBD:
        rc = intel_kbd_load(path.c_str());
        break;
    case FMGR_FORMAT_SET:
        rc = intel_load_file_settings(path.c_str());
        break;
    default:
        return 1;
    }
    if (desktop_ways() && kind == FMGR_FORMAT_ROM) {
        if (rc != 0)
            load_problem = intel_game_problem(path);
        else
            intel_recent_add(intel_recent_file(), path);
    }
    // Never 0, which psp_fmgr_menu keeps for a visit without a choice.
    return rc == 0 ? 1 : -1;
}

} // namespace

// Returns 1 with the chosen path in out_path, or 0 when the user leaves. start_dir follows when a
// file is chosen from a folder or its deletion is asked for, not by mere browsing.
int psp_file_request(std::string &out_path, std::string &start_dir) {
    clear_listing();
    std::string dir = start_dir.substr(0, 511);
    if (dir.empty() || dir.back() != '/') dir += '/';
    list_dir(dir);
    int top = 0;
    clamp_window(top);
    repeat_t input(REPEAT_US);
    int shown_sel = -1;
    for (;;) {
        if (sel != shown_sel) scroll_step = 0;
        shown_sel = sel;
        display_listing(top, dir);
        psp_sdl_flip();
        uint32_t b = desktop_ways() ? input.wait_for(SCROLL_MS) : input.wait();
        if (!b) {
            scroll_step++;
            continue;
        }
        // Rows are 10 high: y 15 to 24 is row 0. The test for y >= 15 is needed because the
        // division rounds towards zero, and y 10 would give row 0 as well.
        const int row = (plat_pointer_y() - 15) / 10;
        const bool on_row = plat_pointer_y() >= 15 && row < FMGR_WINDOW && top + row < nfiles;
        b = pointer_action(b, input.repeated(), on_row ? top + row : -1, sel);
        const fmgr_entry_t &cur = *sortfiles[sel];
        if (b & (GP2X_B | GP2X_X)) {
            if (cur.is_dir && cur.name == "..") {
                go_up(dir, top);
            } else if (&cur == recent_entry) {
                list_recent();
            } else if (cur.is_dir) {
                // Must come before list_dir, which may overwrite the entry `cur` refers to.
                dir += cur.name;
                list_dir(dir);
                sel = 0;
            } else if (in_recent) {
                out_path = cur.name;
                in_recent = false;
                return 1;
            } else {
                out_path = dir + cur.name;
                start_dir = dir;
                return 1;
            }
        } else if (b & GP2X_Y) {
            go_up(dir, top);
        } else if (b & (GP2X_A | GP2X_SELECT)) {
            return 0;
        } else if (b & GP2X_UP) {
            sel--;
        } else if (b & GP2X_DOWN) {
            sel++;
        } else if (b & GP2X_LEFT) {
            sel -= 10;
        } else if (b & GP2X_RIGHT) {
            sel += 10;
        } else if ((b & GP2X_RTRIGGER) && !cur.is_dir && !in_recent) {
            // Not offered among the last games, whose names are whole paths that must not follow
            // `dir`.
            std::string path = dir + cur.name;
            start_dir = dir;
            confirm_delete(path);
        }
        clamp_window(top);
    }
}

int psp_fmgr_menu(int kind) {
    wait_no_button();
    // Set before the listing is made, since offers_recent reads it.
    user_file_format = kind;
    std::string path;
    int r = 0;
    load_problem.clear();
    if (psp_file_request(path, start_dir_of(kind))) r = load_chosen(path, kind);
    wait_no_button();
    return r;
}

const std::string &psp_fmgr_load_problem() {
    return load_problem;
}

// Loads the first entry with a game's extension and ignores the rest. Returns the image loader's
// result, or 1 when the archive can't be read or unpacked or holds no game.
int intel_load_zip(const char *path) {
    zip_info_t info;
    info.zip_path = path;
    info.zip_ext_list = fmgr_zip_game_extensions();
    if (zip_dir(&info) != 0) return 1;
    for (const zip_entry_t &e : zip_list_entries(info)) {
        if (psp_fmgr_getExtId(e.name.c_str()) != FMGR_FORMAT_ROM) continue;
        info.zip_offset = e.offset;
        std::string ext = e.name.substr(e.name.rfind('.') + 1);
        std::string image;
        if (zip_extract(path, image, info.zip_offset, ext.c_str(), INTEL.home_dir) != 0) return 1;
        int rc = intel_load_image(image.c_str(), e.name.c_str());
        std::remove(image.c_str());
        return rc;
    }
    return 1;
}
