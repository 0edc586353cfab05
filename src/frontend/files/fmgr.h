// The file browser: one directory listed at a time, directories first, files
// filtered by the kind wanted (game images and archives, mapping files,
// settings files), and the chosen file handed to its loader. The same lister
// finds the keypad's skin directories.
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

// Lists `path`: ".." first, then its directories and the files of the kind
// browsed (zip archives too, except in the mapping browser), sorted.
void getDir(const std::string &path);

// Lists the sub-directories of `path` (names with "/" appended), sorted, at
// most `max` of them; stores a malloc'ed copy of each name in `names` and
// returns the count (0 when the directory cannot be opened).
int psp_fmgr_get_dir_list(const char *path, int max, char **names);

// Sorts list[first..last]: directories before files, names compared on
// upper-cased copies.
void sort(fmgr_entry_t **list, int first, int last);

// Runs the browser for kind FMGR_FORMAT_ROM, _KBD or _SET and loads the chosen
// file: 1 loaded, -1 the file cannot be examined or its loader failed, 0
// cancelled.
int psp_fmgr_menu(int kind);

// The browsing loop: 1 with the chosen file in out_path (start_dir becomes its
// directory), or 0 when cancelled.
int psp_file_request(std::string &out_path, std::string &start_dir);

// Loads the first game image of a zip archive into the running machine: the
// member is extracted to the temporary file, attached, and the temporary file
// removed whatever the result. The save name comes from the member's name.
// 0 on success, non-zero on failure (the running game is then untouched).
int intel_load_zip(const char *path);
