// Where the desktop program keeps things. What the user makes lives in the
// user's own folders (XDG base directories): settings and button mappings
// under the config folder, games, screenshots, saves and the user's own
// system ROMs under the data folder. What ships with the program (the free
// system ROMs, demos, skins, help) is read from its share folder. The
// handheld build does none of this: everything there is in its own folder.
#pragma once

#include <string>

struct desktop_folders_t {
    std::string config; // set/ kbd/
    std::string data;   // roms/ scr/ sav/, the user's exec.bin, grom.bin, ecs.bin
    std::string share;  // the program's own files, read only
};

// Looks a variable up in the environment; tests pass their own.
using desktop_getenv_t = const char *(*)(const char *name);

// The user's folders: $XDG_CONFIG_HOME/vireo and $XDG_DATA_HOME/vireo, each
// variable used only when it holds an absolute path, otherwise
// $HOME/.config/vireo and $HOME/.local/share/vireo. With `portable` set,
// both are that folder. false with a message when there is no home folder.
bool desktop_folders_locate(desktop_getenv_t env, const std::string &portable,
                            desktop_folders_t *out, std::string *error);

// The program's share folder: ../share/vireo beside the executable when it
// is installed, else the build tree's run folder.
std::string desktop_share_dir();

// Makes the folders (parents included). When roms/ is made, which is the
// user's first start, the free demos of share/roms/ are copied into it.
// Returns "" or one line saying what could not be made or written.
std::string desktop_folders_prepare(const desktop_folders_t &f);

// A system ROM: the user's own in the data folder when there is anything of
// that name there (what is not a ROM is then refused by name), else the
// free one in the share folder.
std::string desktop_system_file(const desktop_folders_t &f, const std::string &name);
