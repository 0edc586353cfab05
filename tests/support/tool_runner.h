// Starting a built program from a test: in a cross build the program is the
// target's and goes through the build's emulator (VIREO_TOOL_RUNNER, e.g.
// "qemu-arm -L SYSROOT"); in a native build it starts directly.
#pragma once

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

// The words that start `program`: the emulator's, then the program.
inline std::vector<std::string> tool_argv(const std::string &program) {
    std::vector<std::string> words;
    std::istringstream runner(VIREO_TOOL_RUNNER);
    for (std::string w; runner >> w;) words.push_back(w);
    words.push_back(program);
    return words;
}

// The environment entry that preloads `library` into the started program
// only: under the emulator LD_PRELOAD would reach the emulator itself.
inline std::string tool_preload(const std::string &library) {
    return (VIREO_TOOL_RUNNER[0] ? "QEMU_SET_ENV=LD_PRELOAD=" : "LD_PRELOAD=") + library;
}

// Runs the built vireo-headless with `args` (words for the shell), its output
// thrown away; its exit status as std::system gives it.
inline int run_headless(const std::string &args) {
    std::string command;
    for (const std::string &w : tool_argv(VIREO_BINARY_DIR "/tools/headless/vireo-headless"))
        command += "'" + w + "' ";
    return std::system((command + args + " >/dev/null 2>&1").c_str());
}
