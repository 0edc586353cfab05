// The emulated console ("Master Component") as one record: every device, the
// system ROM images, the configuration and the requests the run loop reads.
// cfg_build builds it, with the devices a front end adds (a screen, an audio
// device, a button handler, pacing) or without them; cfg_load_bin swaps the
// attached game. Nothing here prints, exits or touches the host: failures
// come back as their messages.
#pragma once

#include <climits>
#include <cstdint>
#include <string>

#include "ay8910/ay8910.h"
#include "bincfg/bincfg.h"
#include "core/cart_files.h"
#include "cp1600/cp1600.h"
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

struct cfg_t;

// The log a front end gives the machine: the start-up notes and warnings that
// the programs print. Levels as in the C interface (1 info, 2 warning).
using cfg_log_t = void (*)(void *user, int level, const char *message);

// What a front end tells the console it is built for: its configuration,
// how it reads its buttons, what it hears of the machine. Every member may
// be null. The console is built without a screen, an audio device, a button
// handler, joysticks or pacing: a front end adds those around it once it is
// built, and runs them between slices (the display and the input keep their
// places on the bus as marks that stop it).
struct cfg_host_t {
    // Runs after the record is cleared and given its defaults and file
    // names, before anything is built: the configuration the host wants.
    void (*configure)(cfg_t *cfg, void *user);
    // The front end reads its buttons at each of the input's moments: the
    // bus stops there (cfg_input_t).
    bool polls_input;
    // After a state has been put into the machine: the pacing starts afresh.
    void (*state_loaded)(cfg_t *cfg);
    cfg_log_t log;
    void *user; // handed to configure, log and stopped
    // Told when the game stops the processor (null: the processor just
    // halts); the processor's odd-instruction notes go to the log as
    // warnings.
    cp1600_stop_handler_t stopped;
};

// The system ROMs and the initial game, when they come from memory instead of
// the files named in the record (the library's built-in free images).
// Value-initialise them ({}): a null `data` reads the named file.
struct cfg_image_t {
    const uint8_t *data;
    size_t size;
};
struct cfg_images_t {
    cfg_image_t exec, grom, ecs, game;
    const char *game_cfg; // the initial raw game's memory map
};

// The console input's place on the bus ("[Event]"), twice a frame: it marks
// the buttons due and, for a front end that polls them then, stops the bus
// at that moment, so that they are read between slices.
struct cfg_input_t {
    periph_t periph;
    int due;
    int stops;
};

struct cfg_t {
    periph_bus_t *bus;
    gfx_t gfx;
    snd_t snd;
    cfg_input_t input;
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
    // The front end's: its audio device is not to be opened (the output
    // unheard), or is open and plays the machine's output.
    int no_audio_device;
    int audio_device;
    int psg_accutick;
    int psg_window;
    int ecs_enable;
    int ivc_enable;
    int ivc_window;
    char *ivc_tname;
    int ivc_page_files; // the speech ROM pages of the working directory are read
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
    const cfg_host_t *host;
    cfg_images_t images;
    // The mixed output: taken by cfg_take_audio (for the host's audio
    // device, or the library's caller), the oldest dropped past the ring's
    // size.
    int16_t *audio_ring;
    uint64_t audio_in, audio_out;
    // What is left of the slice a stop cut short while a front end serves
    // the stop (0 while the bus runs): the slice's end is the machine's time
    // as the front end sees it (cfg_slice_end).
    uint32_t slice_left;
    int attached; // cfg_game_t: the kind of game on the bus
    bool ecs_built, voice_built, ecs_mapped, voice_mapped;
};

// Samples the mixed output keeps for the front end: a little over a second.
enum { CFG_AUDIO_RING = 65536 };

// Names one of the machine's files (fn_exec, fn_grom, fn_game, fn_ecs);
// false when the name does not fit.
bool cfg_set_file(char (&field)[CFG_NAME_LEN], const std::string &path);

// Builds the console into `cfg` (cleared first; the host's configure runs
// after the defaults). False with the message (what the programs print
// before they stop with status 1) in *error.
bool cfg_build(cfg_t *cfg, const cfg_host_t *host, const cfg_images_t &images,
               std::string *error);
// Frees what cfg_build and the games allocated. The registry's entries go too.
void cfg_teardown(cfg_t *cfg);
// Attaches the game in `path` in place of the running one (see
// vireo_load_file); 0, or 1 with the running game kept and the reason, when
// there is one to give, in *error.
int cfg_load_bin_into(cfg_t *cfg, const char *path, std::string *error = nullptr);
// Whether `image` has the form of an Intellicart .rom image (its header).
bool cfg_looks_like_icart(const uint8_t *image, size_t size);

// The length of the next slice: up to the STIC's next phase change.
uint32_t cfg_slice(const cfg_t *cfg);
// Runs the console up to `cycles` more cycles (all ones: no limit) or until a
// device asked the bus to stop (the frame shown, the buttons due). Returns
// the cycles run.
uint64_t cfg_run(cfg_t *cfg, uint64_t cycles);
// The end of the slice under way: the bus's time runs to it as the slice
// starts, and stays there while a front end serves a stop within it.
inline uint64_t cfg_slice_end(const cfg_t *cfg) {
    return cfg->bus->periph.now + cfg->slice_left;
}
// Mixed samples not yet taken: up to `max` into `out`; returns how many.
size_t cfg_take_audio(cfg_t *cfg, int16_t *out, size_t max);

// Switches the ECS and the speech module on or off (the speech module only
// with sound on); the change takes effect at the console's next reset. 0, or
// -1 when an add-on could not be built (the ECS ROM image is missing or
// short: the message is in *error, and that add-on stays off).
int cfg_apply_addons_to(cfg_t *cfg, bool ecs, bool voice, std::string *error);
// Reads fn_ecs (or the ECS image given in memory) into ecs_img; false with
// the message in *error when it cannot.
bool cfg_read_ecs_image(cfg_t *c, std::string *error);
// Builds the ECS (its ROM image, paged ROMs, RAM, sound generator and
// keyboard pair), not yet on the bus: the one set-up of the add-on, at
// assembly and when it is switched on. False with the message in *error.
bool cfg_build_ecs(cfg_t *c, std::string *error);
// Registers a device on the machine's bus, or stops assembly with the bus's
// message (only while cfg_build runs).
void cfg_register(periph_bus_t *bus, periph_t *dev, uint32_t lo, uint32_t hi, const char *name);
// Notes which add-ons cfg_init built.
void cfg_addons_built(cfg_t *c);

// Which kind of game is attached (what cfg_load_bin replaces; cart_files.h
// lists the kinds).
cfg_game_t cfg_attached_game_of(const cfg_t *cfg);

// The kinds of cartridge the machine takes, a row each: how a game of the
// kind is recognised in memory, read, put on the bus, taken off and named
// in a state. Another kind is another row.
struct cfg_cart_kind_t {
    cfg_game_t kind;
    const char *name;
    // The extensions of its files (".rom"), null-terminated.
    const char *const *extensions;
    // Whether an image without a memory map has this kind's form.
    bool (*probe)(const uint8_t *image, size_t size);
    // Reads the image (with its memory map where the kind has one) into the
    // machine's record for the kind, not yet on the bus; false with the
    // message a load fails with, and any game on the bus left as it was.
    bool (*read)(cfg_t *cfg, const uint8_t *image, size_t size, const char *cfg_text,
                 std::string *error);
    // Puts the record's game on the bus, its memory cacheable and its state
    // in the registry; takes it off again, out of the registry.
    void (*attach)(cfg_t *cfg);
    void (*detach)(cfg_t *cfg);
    // The game's identity for save states, whatever its file is called.
    uint32_t (*identity)(const cfg_t *cfg);
};
// The row of a kind (null for CFG_GAME_NONE), and the row that takes an
// image in memory: BIN+CFG with a map, otherwise the first whose form it has.
const cfg_cart_kind_t *cfg_cart_kind(cfg_game_t kind);
const cfg_cart_kind_t &cfg_cart_kind_for(const uint8_t *image, size_t size, const char *cfg_text);
// A game from memory in place of the running one (see vireo_load_memory):
// 0, or 1 with the running game kept and the reason in *error.
int cfg_load_memory(cfg_t *cfg, const uint8_t *image, size_t size, const char *cfg_text,
                    std::string *error);

// Hands a message to the host's log, when there is one.
void cfg_log(const cfg_t *cfg, int level, const char *message);
