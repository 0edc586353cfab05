// Save states of the whole machine: the registry's state of every device in
// a file, with the game's identity and the machine's configuration in the
// header, and the load that refuses anything that does not fit the running
// machine without touching it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct cfg_t;

// Enters the state the devices cannot enter themselves (the bus's time, the
// input change counter, the devices without a registry hook of their own)
// and installs the devices' hooks. Machine assembly calls it before it
// registers the devices.
void cfg_state_init(cfg_t *cfg);

// The identity of the attached game: a CRC-32 of its images and memory map
// as attached. Machine assembly computes it at every attach, before the game
// runs; a state's header adds the system ROMs the machine runs.
uint32_t cfg_game_identity(const cfg_t *cfg);
// The identities of the two kinds of cartridge (their rows' identity).
uint32_t cfg_bincfg_identity(const cfg_t *cfg);
uint32_t cfg_icart_identity(const cfg_t *cfg);

// The state of the machine as a file image, and the same written to `path`
// (atomically). False with the reason in *error.
std::vector<uint8_t> cfg_state_bytes(cfg_t *cfg);
bool cfg_save_state(cfg_t *cfg, const char *path, std::string *error);

// Puts the state in `bytes` (or in the file `path`) into the running
// machine. Refused, with the machine untouched and the reason in *error:
// a truncated, corrupt or foreign file, another game's state, another
// configuration, a field of the wrong type or count, values no device can
// run from.
bool cfg_load_state_bytes(cfg_t *cfg, const std::vector<uint8_t> &bytes, std::string *error);
bool cfg_load_state(cfg_t *cfg, const char *path, std::string *error);
