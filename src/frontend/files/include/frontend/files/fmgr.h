// The file browser's listing: one directory listed at a time, directories
// first, files filtered by the kind wanted (game images and archives, mapping
// files, settings files). The same lister finds the keypad's skin
// directories; the browser's screen is in frontend/menus/menu_fmgr.h.
#pragma once

#include <string>

// File kinds, by extension.
enum {
    FMGR_FORMAT_ZERO = 0, // not listed
    FMGR_FORMAT_ROM = 1,  // .rom .int .itv .bin
    FMGR_FORMAT_STATE = 2,
    FMGR_FORMAT_KBD = 3,
    FMGR_FORMAT_ZIP = 4,
    FMGR_FORMAT_SET = 5,
};

enum { FMGR_MAX_FILES = 2048, FMGR_WINDOW = 20 };

struct fmgr_entry_t {
    bool is_dir;
    std::string name; // a directory's name ends in "/"
};

// The listing: `files` holds the entries as read, `sortfiles` their order,
// `nfiles` how many are listed; `sel` is the selected index, kept from one
// browser use to the next.
namespace fmgr {
extern fmgr_entry_t files[FMGR_MAX_FILES];
extern fmgr_entry_t *sortfiles[FMGR_MAX_FILES];
extern int nfiles;
extern int sel;
extern int user_file_format;
} // namespace fmgr

// The kind of a file name, from the text after its last "." (any case).
int psp_fmgr_getExtId(const char *name);
// The game images a zip member may be, as the zip reader's list of
// 4-character extensions (".bin.int..."): the console's own list.
const std::string &fmgr_zip_game_extensions();

// Lists `path`: ".." first, then its directories and the files of the kind
// browsed (zip archives too, except in the mapping browser), sorted.
void getDir(const std::string &path);

// Lists the sub-directories of `path` (names with "/" appended), sorted, at
// most `max` of them; stores a malloc'ed copy of each name in `names` and
// returns the count (0 when the directory cannot be opened).
int psp_fmgr_get_dir_list(const char *path, int max, char **names);

// Sorts list[first..last]: directories before files, names compared on
// upper-cased copies (or in natural order, when switched on).
void sort(fmgr_entry_t **list, int first, int last);

// Natural order for the listings, off by default (the handheld's order):
// directories first, letters compared without case and runs of digits as
// numbers, so "game2" comes before "game10".
void fmgr_set_natural_order(bool on);
// Whether name a comes before name b in natural order.
bool fmgr_natural_less(const std::string &a, const std::string &b);
