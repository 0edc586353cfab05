// The files of the cartridge kinds: their extensions, and the file a game's
// name stands for. On its own so the front ends' file checks can ask it
// without the console.
#pragma once

#include <string>

enum cfg_game_t { CFG_GAME_NONE, CFG_GAME_BINCFG, CFG_GAME_ICART };

// The extensions of each kind's files (".rom"), null-terminated.
extern const char *const cfg_icart_extensions[];
extern const char *const cfg_bincfg_extensions[];

// The file a game's name stands for and the kind that reads it. A name with
// one of a kind's extensions (in any case) is that file: an Intellicart image
// only when it is there to read, a raw image whatever (`named`: its reader
// says why it does not open). A name with another extension is looked for
// with the kinds' extensions added (.rom, .bin, .int, .itv); one without is
// first itself, as a raw image, then the same. False when no file is found.
struct cfg_game_file_t {
    cfg_game_t kind = CFG_GAME_NONE;
    std::string path;
    bool named = false;
};
bool cfg_find_game(const char *name, cfg_game_file_t *file);
