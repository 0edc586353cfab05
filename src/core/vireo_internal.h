// The console record behind the C interface, for the library's own files
// (the debugger's functions live beside vireo.cpp on top of it).
#pragma once

#include <cstdint>
#include <string>

#include "core/cfg.h"
#include "vireo/vireo.h"

enum { VIREO_FRAME_W = 2 * GFX_VID_W, VIREO_FRAME_H = GFX_VID_H };

struct vireo_debug_t;

struct vireo {
    cfg_t cfg; // the machine: bus, devices, registry
    cfg_host_t host;
    vireo_config config;
    std::string exec_path, grom_path, ecs_path; // copies of the configuration's
    std::string stop_message;                    // the processor's last stop, "" while it runs
    bool reset_pending = false;                  // vireo_reset waits for the next frame
    uint64_t frames = 0;
    // The picture as the last frame handed it over, every pixel doubled.
    uint8_t frame[VIREO_FRAME_W * VIREO_FRAME_H] = {};
    vireo_debug_t *debug = nullptr; // the debugger, from its first use
};

// The console that owns a processor (the stop handler's way back).
vireo *vireo_of_cpu(cp1600_t *cpu);
// Runs the machine until the display takes its next frame; the picture is
// then in m->frame. False when a debugger stop (a breakpoint, a watchpoint)
// came first: the frame goes on with the next run.
bool vireo_run_to_frame(vireo *m);
// Runs the machine until the bus gives up (a frame's end, a debugger stop);
// true when a frame ended, its picture then in m->frame.
bool vireo_run_slice(vireo *m);
// The debugger's end with its console (vireo_debug.cpp).
void vireo_debug_free(vireo *m);
// Lets the processor go on after a debugger stop of an earlier run.
void vireo_debug_resume(vireo *m);
