// The console's controller ports. Both hand controllers, and the ECS keyboard,
// are read through the two 8-bit I/O ports of a sound generator: the pad
// device answers at those ports over the generator's 16 addresses, turning
// the console input words into the active-low patterns the game reads.
// Also here: the console input table the front end presses, the serial (CGC)
// controller adapters that can stand in for a pad pair, and the refusal of
// the parallel-port adapter.
#pragma once

#include <array>
#include <cstdint>
#include <thread>

#include "periph/periph.h"

// ------------------------------------------------------------------------
// Pad pair
// ------------------------------------------------------------------------

// The 17 input words of one hand controller. Words 0-14 hold their key code
// while pressed and 0 while released; the two disc words hold compass bits
// (bit 0 E, 1 NE, 2 N, 3 NW, 4 W, 5 SW, 6 S, 7 SE).
enum pad_word_t {
    PAD_KP0 = 0, // keypad 0..9 are words 0..9
    PAD_KPC = 10,
    PAD_KPE = 11,
    PAD_A_T = 12,  // top action button
    PAD_A_L = 13,  // left action button
    PAD_A_R = 14,  // right action button
    PAD_DISC = 15, // compass bits of separately held directions, accumulated
    PAD_DIR = 16,  // one whole direction at a time
    PAD_WORDS = 17,
};

enum { PAD_KBD_ROWS = 8 };

struct pad_t {
    periph_t periph;
    uint32_t last_event_count; // event_count when the ports were last computed
    uint32_t keyboard_mode;    // 0 hand controllers, 1 ECS keyboard
    uint8_t port_value[2];     // what the game reads at offset 14 (port A) and 15 (port B)
    uint8_t port_is_output[2]; // 1 once the game made that port an output
    uint32_t left_inputs[PAD_WORDS];
    uint32_t right_inputs[PAD_WORDS];
    // One word per keyboard matrix row: bits 0-7 columns pressed, bits 8-15
    // the same columns pressed as a shifted key.
    uint32_t kbd_rows[PAD_KBD_ROWS];
    // Bit 0: the game has been shown SHIFT; bit 1: shifted keys wait for SHIFT.
    uint32_t kbd_shift_state;
    // The change counter of the input table that presses this pair (see
    // pad_inputs_t); a constant 0 until pad_bind_inputs names one.
    const uint32_t *event_count;
};

int pad_init(pad_t *pad, uint32_t address_base, uint32_t keyboard_mode);
uint32_t pad_read(periph_t *pad, periph_t *bus, uint32_t offset, uint32_t data);
void pad_write(periph_t *pad, periph_t *bus, uint32_t offset, uint32_t data);
int32_t pad_tk_event(periph_t *pad, uint32_t cycles);
// Enters a pad pair's state in the registry; machine assembly installs it as
// the registration hook.
void pad_ser_init(periph_t *pad);

// ------------------------------------------------------------------------
// Console input table
// ------------------------------------------------------------------------

// Row numbers are the console key numbers used by the button mapping.
enum {
    PAD_KEY_RESET = 0,
    PAD_KEY_LEFT_FIRST = 1,   // rows 1-46: left controller
    PAD_KEY_SIDE_ROWS = 46,   // row n + 46 is the right-hand twin of row n
    PAD_KEY_RIGHT_FIRST = 47, // rows 47-92: right controller
    PAD_KEY_COUNT = 93,
};

// Releasing a row sets word = (word & and_release) | or_release; pressing
// sets word = (word & and_press) | or_press.
struct psp_intel_key_t {
    char name[16];
    uint32_t and_release;
    uint32_t and_press;
    uint32_t or_release;
    uint32_t or_press;
};

// The rows' names and rules, the same for every console.
extern const std::array<psp_intel_key_t, PAD_KEY_COUNT> psp_intel_key_to_name;

// One console's input table: the word each row changes (null: the row has no
// target and is skipped) and the change counter. Every change of a console
// input word increments event_count; a pad's tick recomputes the
// hand-controller ports only when it has moved.
struct pad_inputs_t {
    std::array<uint32_t *, PAD_KEY_COUNT> word;
    uint32_t event_count;
};

// Points rows 1-92 at the words of `pad` (the hand-controller pair), row 0
// "RESET" at the machine's reset request, and `pad` at the table's counter.
// Either may be null: its rows then have no target.
void pad_bind_inputs(pad_inputs_t *inputs, pad_t *pad, int *reset_request);

// Apply a row's press or release rule and count the change. A null table,
// rows outside 0-92 and rows without a target are ignored.
void pad_input_press(pad_inputs_t *inputs, int row);
void pad_input_release(pad_inputs_t *inputs, int row);

// ------------------------------------------------------------------------
// Parallel-port adapter (not supported: its set-up always fails)
// ------------------------------------------------------------------------

struct pad_lptpad_t {
    periph_t periph;
};

int pad_lptpad_init(pad_lptpad_t *lptpad, uint32_t address_base);

// ------------------------------------------------------------------------
// CGC serial adapters
// ------------------------------------------------------------------------

// A CGC connects a pair of real hand controllers through a serial device.
// A polling thread per adapter keeps the two latest controller bytes; the
// emulation thread reads them without a lock. The fields the two threads
// share (error_count, port_value, quit) are only touched by atomic
// operations in place (cgc.cpp), so the record itself stays a plain struct.
struct pad_cgc_t {
    periph_t periph;
    uint32_t error_count;
    uint8_t port_is_output[2];
    int fd;
    uint8_t port_value[2]; // first byte of a reply at offset 14, second at 15
    uint8_t quit;
};

enum { PAD_CGC_MAX = 4, PAD_CGC_ERROR_LIMIT = 5 };

extern int cgc_threads;
extern std::thread cgc_thread[PAD_CGC_MAX];
extern pad_cgc_t *cgc_struct[PAD_CGC_MAX];
extern int reaper;

int pad_cgc_init(pad_cgc_t *cgc, uint32_t address_base, int cgc_num, const char *path);
int pad_cgc_linux_init(pad_cgc_t *cgc, uint32_t address_base, const char *path);
uint32_t pad_cgc_read(periph_t *cgc, periph_t *bus, uint32_t offset, uint32_t data);
void pad_cgc_write(periph_t *cgc, periph_t *bus, uint32_t offset, uint32_t data);
void pad_cgc_scanner(pad_cgc_t *cgc);
// Stops one adapter's polling thread, waits for it and closes its device,
// giving its place back: what the owner of the record does before the
// record goes. An adapter not running is left alone.
void pad_cgc_stop(pad_cgc_t *cgc);
// Stops every polling thread, waits for it and closes its device; afterwards
// no adapter is registered, so calling it again is harmless.
void pad_cgc_reaper();
