// The emulated console ("Master Component") as one static record: every
// device, the system ROM images, the configuration and the main loop's
// requests. cfg_init builds it; cfg_load_bin swaps the attached game.
#pragma once

#include <climits>
#include <cstdint>
#include <string>

#include "ay8910/ay8910.h"
#include "bincfg/bincfg.h"
#include "core/speed.h"
#include "cp1600/cp1600.h"
#include "frontend/input/kbd.h"
#include "gfx/gfx.h"
#include "icart/icart.h"
#include "ivoice/ivoice.h"
#include "mem/mem.h"
#include "pads/pads.h"
#include "periph/periph.h"
#include "snd/snd.h"
#include "stic/stic.h"

// File names are as long as the system allows a path to be.
enum { CFG_NAME_LEN = PATH_MAX };

struct cfg_t {
    periph_bus_t *bus;
    gfx_t gfx;
    snd_t snd;
    speed_t speed;
    event_t event;
    cp1600_t cp1600;
    ay8910_t psg0, psg1;
    ivoice_t ivoice;
    stic_t stic;
    pad_t pad0, pad1;
    pad_inputs_t inputs; // the console input table, bound to pad0 and do_reset
    pad_lptpad_t lptpad0, lptpad1;
    pad_cgc_t cgc0, cgc1;
    mem_t exec;
    mem_t exec2;
    mem_t sys_ram;
    mem_t sys_ram_b;
    mem_t scr_ram;
    icart_t icart;
    legacy_t legacy;
    mem_t ecs_rom[3];
    mem_t ecs_ram;
    uint16_t exec_img[4352];
    uint16_t grom_img[2048];
    uint16_t ecs_img[12288];
    int audio_rate;
    int psg_accutick;
    int psg_window;
    int ecs_enable;
    int ivc_enable;
    int ivc_window;
    char *ivc_tname;
    int fullscreen;
    int disp_res;
    int lptpad0_port, lptpad1_port;
    int cgc0_num, cgc1_num;
    char *cgc_dev;
    int rate_ctrl;
    char fn_exec[CFG_NAME_LEN];
    char fn_grom[CFG_NAME_LEN];
    char fn_game[CFG_NAME_LEN];
    char fn_ecs[CFG_NAME_LEN];
    int do_exit, do_reset;
    uint32_t game_id; // identity of the attached game, for save states
};

// The one machine of the program.
extern cfg_t intv;

// Hooks run by cfg_init after clearing the record and setting its defaults
// and file names, before anything is built: tests use them to enable the
// add-ons, the desktop program to name the system ROMs it found.
using cfg_override_t = void (*)(cfg_t *cfg);
void cfg_set_override(cfg_override_t fn);

// Names one of the machine's files (fn_exec, fn_grom, fn_game, fn_ecs);
// false when the name does not fit.
bool cfg_set_file(char (&field)[CFG_NAME_LEN], const std::string &path);

cfg_t *cfg_init(int argc, char **argv);
int cfg_load_bin(const char *path);

// Switches the ECS and the speech module of the one machine on or off
// (the speech module only with sound on); the change takes effect at the
// console's next reset. 0, or -1 when an add-on could not be built (the ECS
// ROM image is missing or short: the message is on standard error, and that
// add-on stays off).
int cfg_apply_addons(bool ecs, bool voice);
// Reads fn_ecs into ecs_img; false after the message when it cannot.
bool cfg_read_ecs_image(cfg_t *c);
// Registers a device on the machine's bus, or stops with the bus's message.
void cfg_register(periph_bus_t *bus, periph_t *dev, uint32_t lo, uint32_t hi, const char *name);
// Notes which add-ons cfg_init built.
void cfg_addons_built(const cfg_t *c);

// Which kind of game is attached (what cfg_load_bin replaces).
enum cfg_game_t { CFG_GAME_NONE, CFG_GAME_BINCFG, CFG_GAME_ICART };
cfg_game_t cfg_attached_game();
