/* libvireo: the Intellivision console as a library.
 *
 * One `vireo` is one console: its processor, STIC, sound generators, speech
 * module, controllers, memories and cartridge. Consoles share nothing, so a
 * program may run any number of them side by side (one thread per console at
 * a time; the functions of one console are not reentrant). Nothing here
 * exits, prints, reads the working directory or touches SDL: every failure
 * comes back as a value with its message in the caller's buffer, and a
 * failed call leaves the console as it was.
 *
 * Buffers: `error`/`error_size` receive a NUL-terminated message (cut to
 * fit); either may be NULL/0 when the caller does not want it. Pointers the
 * library returns stay valid until the next call on the same console that
 * runs it, loads into it or destroys it.
 *
 * The header is plain C (C11) and compiles as C++. */
#ifndef VIREO_VIREO_H
#define VIREO_VIREO_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct vireo vireo; /* one console */

/* Log levels handed to vireo_config.log. */
enum { VIREO_LOG_DEBUG = 0, VIREO_LOG_INFO = 1, VIREO_LOG_WARN = 2, VIREO_LOG_ERROR = 3 };

typedef struct vireo_config {
    /* System ROM files (exec.bin 8192 or 8704 bytes, grom.bin 2048 bytes,
     * ecs.bin 24576 bytes). NULL: the free ROMs built into the library
     * (the free ECS image is empty: games that call the ECS's own routines
     * need the user's ecs.bin). */
    const char *exec_path, *grom_path, *ecs_path;
    int ecs, voice; /* add-ons present: non-zero on */
    int audio_rate; /* output rate in Hz; 0: the mixer's own */
    /* Called with every message the console has for its user (warnings,
     * which free ROM is in use). NULL: silent. */
    void (*log)(void *user, int level, const char *message);
    void *log_user;
} vireo_config;

typedef struct vireo_pad { /* one hand controller, as held */
    int disc;        /* -1 untouched, 0-15 the disc's 16 directions, 0 = east, counter-clockwise */
    int key;         /* -1 none, 0-9 digits, 10 clear, 11 enter */
    unsigned action; /* bits: 1 top, 2 lower left, 4 lower right */
} vireo_pad;

/* The console's timing, fixed by its crystal. */
#define VIREO_CYCLES_PER_SECOND 894886.25 /* processor cycles (3579545 Hz / 4) */
#define VIREO_FRAME_CYCLES 14934          /* 262 lines of 57 cycles */
#define VIREO_FRAMES_PER_SECOND (VIREO_CYCLES_PER_SECOND / VIREO_FRAME_CYCLES) /* about 59.92 */

/* Fills *config with the defaults: free ROMs, no add-ons, the mixer's rate,
 * no log. */
void vireo_config_defaults(vireo_config *config);

/* Builds a console from `config` (NULL: the defaults) and powers it up with
 * the free demo cartridge attached. NULL on failure, with the reason (a
 * missing or short ROM, an add-on that cannot be built) in `error`. The
 * caller owns the console and frees it with vireo_destroy. */
vireo *vireo_create(const vireo_config *config, char *error, size_t error_size);
/* Frees the console and everything it owns. NULL is ignored. */
void vireo_destroy(vireo *m);

/* Attaches a game and resets the console: .bin/.int/.itv (with the .cfg of
 * the same name beside it when there is one), .rom, or .zip holding one of
 * those. 0 on success; otherwise non-zero with the reason in `error`, and
 * the current game still attached and running as before. */
int vireo_load_file(vireo *m, const char *path, char *error, size_t error_size);
/* The same from memory: `image` is a raw image with `cfg_text` as its
 * memory map, or, with cfg_text NULL, an Intellicart .rom image when it has
 * that form and otherwise a raw image on the default map. The library
 * copies what it needs. */
int vireo_load_memory(vireo *m, const void *image, size_t size, const char *cfg_text,
                      char *error, size_t error_size);
/* The file name extensions vireo_load_file reads, lower case without the dot,
 * ending with NULL ("bin", "int", "itv", "rom", "zip", "cfg"). Constant. */
const char *const *vireo_extensions(void);

/* The console's RESET button, pressed and released in emulated time: the
 * next vireo_run_frame starts from power-up state (RAM kept, as on the
 * console). */
void vireo_reset(vireo *m);
/* Runs the console up to the end of the next STIC frame (14934 cycles on
 * average). Returns 0, or non-zero when the game stopped the processor
 * (HLT, or a jump into nothing): the console then stays halted until the
 * next reset or load, and vireo_stop_message says why. */
int vireo_run_frame(vireo *m);
/* The processor's stop message ("" while it runs). */
const char *vireo_stop_message(const vireo *m);
/* Frames run since the console was created. */
uint64_t vireo_frame_count(const vireo *m);
/* Processor cycles run since the console was created. */
uint64_t vireo_cycles(const vireo *m);

/* The picture the desktop shows, as colour indices 0-15, *width x *height
 * (320 x 200: the STIC's 160 columns doubled), row by row. Owned by the
 * console. */
const uint8_t *vireo_frame(const vireo *m, int *width, int *height);
/* The 16 colours as 0xRRGGBB. Constant. */
void vireo_palette(uint32_t rgb[16]);

/* Copies up to `max` mono samples produced since the last call, oldest
 * first, in emulated time (a frame makes about audio_rate / 59.92); returns
 * how many. Samples not taken are kept, up to about a second. */
size_t vireo_audio(vireo *m, int16_t *samples, size_t max);
/* The output rate in use, in Hz. */
int vireo_audio_rate(const vireo *m);

/* Sets hand controller `pad` (0 left, 1 right) as it is held now; the game
 * sees it from its next read. NULL releases everything. */
void vireo_set_pad(vireo *m, int pad, const vireo_pad *state);
/* ECS keyboard: `key` is row * 8 + column of the keyboard matrix (0-63, see
 * VIREO_ECS_KEY_* below), down non-zero for pressed. Ignored without the ECS. */
void vireo_ecs_key(vireo *m, int key, int down);

/* Save states. The size is fixed for a console with a given game and
 * configuration. vireo_save_state returns 0 with the state in `buffer`, or
 * non-zero when `size` is too small. vireo_load_state returns 0, or
 * non-zero with the reason in `error` and the console unchanged (a state of
 * another game, configuration or system ROMs, a damaged or foreign buffer,
 * values no device could reach). A state holds the emulated machine alone,
 * the same whatever the host plays its sound on. States of earlier vireo
 * versions load (what they lack takes the value it stands for); a state of
 * a newer version is refused as such. */
size_t vireo_state_size(const vireo *m);
int vireo_save_state(vireo *m, void *buffer, size_t size);
int vireo_load_state(vireo *m, const void *buffer, size_t size, char *error, size_t error_size);

/* Memory as the processor reads it, without side effects on any device. */
uint16_t vireo_peek(const vireo *m, uint16_t address);
/* Writes a word as a debugger would: into RAM, or into ROM images as well. */
void vireo_poke(vireo *m, uint16_t address, uint16_t value);

/* ---- For debuggers --------------------------------------------------- */

typedef struct vireo_cpu {
    uint16_t r[8];        /* R0-R7; R7 is the program counter */
    int s, z, o, c, i, d; /* the flags, 0 or 1 */
    uint64_t cycle;       /* processor cycles since creation */
    uint64_t frame;       /* frames since creation */
} vireo_cpu;

void vireo_get_cpu(const vireo *m, vireo_cpu *cpu);
/* Sets register `reg` (0-7) or a flag ('S','Z','O','C','I','D' as reg). */
void vireo_set_cpu_reg(vireo *m, int reg, uint16_t value);

/* Runs exactly one processor instruction (the devices keep pace); returns
 * the cycles it took, 0 when the processor is halted. */
int vireo_step(vireo *m);

/* Breakpoints: vireo_run_frame and vireo_run_until_break stop before an
 * instruction at one of these addresses executes. Setting none costs
 * nothing. vireo_run_frame returns 0 at such a stop with its frame not yet
 * finished (vireo_frame_count unchanged); the next run starts with the
 * instruction stopped at. */
void vireo_set_breakpoints(vireo *m, const uint16_t *addresses, size_t count);

/* Watchpoints on memory accesses: stop after the instruction that made the
 * access. kinds: 1 read, 2 write, 3 both. */
enum { VIREO_WATCH_READ = 1, VIREO_WATCH_WRITE = 2 };
void vireo_set_watchpoints(vireo *m, const uint16_t *addresses, const int *kinds, size_t count);

typedef struct vireo_stop {
    int reason;        /* 0 none, 1 breakpoint, 2 watchpoint, 3 processor stop, 4 end of frame */
    uint16_t pc;       /* where the processor is now */
    uint16_t address;  /* watchpoint: the address accessed */
    int kind;          /* watchpoint: VIREO_WATCH_READ or VIREO_WATCH_WRITE */
    uint16_t value;    /* the value read, or the new value written */
    uint16_t old;      /* write: the value before */
    uint16_t instr_pc; /* watchpoint: the address of the instruction that accessed */
} vireo_stop;

/* Runs until a breakpoint, a watchpoint, a processor stop or the end of
 * `frames` frames; fills *stop and returns its reason. */
int vireo_run_until_break(vireo *m, uint64_t frames, vireo_stop *stop);

/* Called after every instruction while set (a trace). NULL: none, at no
 * cost. */
typedef void (*vireo_instruction_hook)(void *user, uint16_t pc, int cycles);
void vireo_set_instruction_hook(vireo *m, vireo_instruction_hook hook, void *user);

#ifdef __cplusplus
}
#endif

#endif
