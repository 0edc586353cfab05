#include "fileio/fileio.h"
#include "frontend/files/folders.h"
#include "frontend/menus/menu.h"
#include "menu_common.h"
#include "frontend/platform/platform.h"
#include "frontend/screen/psp_sdl.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using namespace menu_ui;

namespace {

enum { HELP_MAX_LINES = 256, HELP_PAGE = 24, HELP_WIDTH = 53, HELP_LINE_MAX = 512 };

std::vector<std::string> psp_help;
int psp_help_size = -1; // not loaded yet
int psp_help_current = 0;

void psp_help_load() {
    psp_help_current = 0;
    psp_help.clear();
    // Read lines are bounded below; the opener keeps a FIFO from hanging the menu.
    std::FILE *f = fileio_open_input(intel_folder_file(INTEL_FOLDER_ASSETS, "help.txt").c_str(),
                                     FILEIO_ANY_SIZE, nullptr);
    if (!f) {
        psp_help.push_back("no help file found !");
    } else {
        char line[HELP_LINE_MAX];
        while (psp_help.size() < HELP_MAX_LINES && std::fgets(line, sizeof line, f)) {
            line[std::strcspn(line, "\r\n")] = '\0';
            psp_help.push_back(line);
        }
        std::fclose(f);
    }
    // An empty file leaves the count at 0: it is read again next time.
    psp_help_size = int(psp_help.size());
}

void psp_display_screen_help() {
    psp_sdl_blit_background();
    for (int i = 0; i < HELP_PAGE && psp_help_current + i < psp_help_size; i++) {
        std::string text = string_fill_with_space(psp_help[psp_help_current + i], HELP_WIDTH);
        print(0, 10 * i, text.c_str(), CYAN);
    }
}

} // namespace

void psp_help_menu() {
    wait_no_button();
    if (psp_help_size <= 0) psp_help_load();
    repeat_t input(REPEAT_US);
    for (;;) {
        psp_display_screen_help();
        psp_sdl_flip();
        uint32_t b = input.wait();
        if (b & GP2X_SELECT) break;
        if (b & GP2X_UP) {
            if (psp_help_current > 0) psp_help_current--;
        } else if (b & GP2X_DOWN) {
            if (psp_help_current + 1 < psp_help_size) psp_help_current++;
        } else if (b & GP2X_LEFT) {
            psp_help_current = std::max(psp_help_current - HELP_PAGE, 0);
        } else if (b & GP2X_RIGHT) {
            if (psp_help_current + HELP_PAGE + 1 < psp_help_size) psp_help_current += HELP_PAGE;
        }
    }
    // SELECT must not reach the main menu, where it would close it.
    wait_no_button();
}
