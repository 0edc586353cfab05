// The monitor: one command language for looking inside a running console,
// read a line at a time from a script or a terminal, answering in plain,
// deterministic text.
//
//   b ADDR / bd N / bl      breakpoint; delete one (by its number); list them
//   w ADDR [r|w|rw]         watchpoint on reads and/or writes (w by default)
//   s [N] / n / c / f [N]   step N instructions; step over a JSR; continue;
//                           run N frames
//   r / r REG=VALUE         registers, flags, cycle and frame; set one
//   m ADDR [N] / m ADDR=V   dump N words as the processor reads them; write one
//   u ADDR [N]              disassemble N instructions
//   t FILE / t off          trace every instruction to a file
//   stic / psg              the STIC's and the sound generators' registers
//   q                       quit the program
//
// Addresses are $hex, 0xhex or a symbol, each with an optional +offset;
// values are $hex, 0xhex or decimal.
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "debugger/debugger.h"

// What the monitor needs from the machine's owner besides the engine.
struct mon_host_t {
    uint64_t (*frame)(void *user);           // frames run so far
    const char *(*stop_message)(void *user); // the processor's stop, "" while it runs
    void *user;
};

enum {
    MON_MORE = 0, // ready for the next command
    MON_RESUME,   // `c` where the owner runs the machine on by itself
    MON_QUIT,     // `q`
};

struct mon_point_t {
    int id;
    bool watch;
    uint16_t addr;
    int kinds; // watchpoints: DBG_WATCH_* bits
};

struct monitor_t {
    dbg_t *dbg;
    mon_host_t host;
    FILE *out;
    // How far `c` runs when the monitor runs the machine itself.
    uint64_t continue_frames = UINT64_MAX;
    // `c` gives the machine back to its owner (the desktop's game).
    bool resume_returns = false;
    // Where a relative trace file name starts ("" the working directory).
    std::string file_base;
    std::map<uint16_t, std::vector<std::string>> names; // by address, in file order
    std::map<std::string, uint16_t> symbols;
    std::vector<mon_point_t> points;
    int next_id = 1;
    FILE *trace = nullptr;
    bool trace_dbd = false; // the last traced instruction was SDBD
};

void monitor_init(monitor_t *mon, dbg_t *dbg, const mon_host_t &host, FILE *out);
// Closes the trace and leaves the engine without the monitor's points.
void monitor_free(monitor_t *mon);
// Reads a symbol file: "ADDR NAME" a line, ADDR hex. False with the reason.
bool monitor_load_symbols(monitor_t *mon, const std::string &path, std::string *error);
// Runs one command line; returns MON_*. Errors are answered with a line
// and change nothing.
int monitor_command(monitor_t *mon, const std::string &line);
// Prints a stop: its line ("break at $5012 <loop+2>: MVII #$1234, R0"), and
// the registers.
void monitor_report(monitor_t *mon, const dbg_stop_t &stop);
// The text of the instruction at addr with its place, as a stop shows it.
std::string monitor_where(monitor_t *mon, uint16_t addr);
