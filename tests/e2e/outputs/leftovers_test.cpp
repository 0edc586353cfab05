// Nothing left behind by vireo-headless: however a run with --wav ends, its
// temporary recording goes; at start it clears away what killed saves left
// in its folders; and a run that saves nothing makes no folder.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/halting_game.h"
#include "support/run_dir.h"

namespace {

namespace fs = std::filesystem;

const std::string headless =
    VIREO_TOOL_RUNNER " " VIREO_BINARY_DIR "/tools/headless/vireo-headless";

std::vector<std::string> names_in(const std::string &dir) {
    std::vector<std::string> out;
    for (const auto &e : fs::directory_iterator(dir)) out.push_back(e.path().filename());
    std::sort(out.begin(), out.end());
    return out;
}

// Starts `command` in a shell of its own process group, so that a signal
// reaches the program under whatever runner starts it.
pid_t start(const std::string &command) {
    const pid_t pid = fork();
    if (pid == 0) {
        setpgid(0, 0);
        execl("/bin/sh", "sh", "-c", ("exec " + command).c_str(), static_cast<char *>(nullptr));
        _exit(127);
    }
    return pid;
}

int finish(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
}

TEST(Leftovers, ARecordingThatDoesNotEndWellLeavesNoFile) {
    struct case_t {
        const char *what;
        long frames;        // of the demo game, 0: of the start-up menu
        int signal;         // sent once the recording has begun, 0 for none
        bool halting_game;  // the cartridge stops the processor
        const char *status; // "exit N" or "signal N"
    } cases[] = {
        {"the start-up menu waits for a button that never comes", 0, 0, false, "exit 3"},
        {"the game stops the processor", 0, 0, true, "exit 1"},
        {"a hangup", 10000000, SIGHUP, false, "signal 1"},
        // A run stopped from the terminal or by a kill ends as killed,
        // not as a finished run with a shortened recording.
        {"Ctrl+C", 10000000, SIGINT, false, "signal 2"},
        {"a kill", 10000000, SIGTERM, false, "signal 15"},
    };
    for (const case_t &c : cases) {
        SCOPED_TRACE(c.what);
        test_run_dir dir;
        dir.copy_free_assets();
        dir.copy_asset("roms/balls.rom");
        if (c.halting_game) {
            ASSERT_NO_FATAL_FAILURE(write_halting_game(dir));
        }
        const std::string out = dir.file("out");
        fs::create_directories(out);
        const std::string game = c.frames ? " --game " + dir.file("roms/balls.rom") + " --frames " +
                                                std::to_string(c.frames)
                                          : " --frames 100";
        const pid_t pid = start(headless + " " + dir.path + game + " --wav " + out +
                                "/sound.wav > " + dir.file("log") + " 2>&1");
        ASSERT_GT(pid, 0);
        if (c.signal) {
            // Once the recording has begun.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (names_in(out).empty() && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            kill(-pid, c.signal);
        }
        const int status = finish(pid);
        const std::string how = WIFEXITED(status) ? "exit " + std::to_string(WEXITSTATUS(status))
                                : WIFSIGNALED(status) ? "signal " + std::to_string(WTERMSIG(status))
                                                      : "?";
        EXPECT_EQ(how, c.status);
        EXPECT_EQ(names_in(out), std::vector<std::string>{});
    }
}

TEST(Leftovers, AtStartKilledSavesAreClearedAndNoFolderIsMadeForNothing) {
    test_run_dir dir;
    dir.copy_free_assets();
    dir.copy_asset("roms/balls.rom");
    // What a save killed a while ago left in the states' folder: its
    // process is gone.
    const pid_t gone = fork();
    if (gone == 0) _exit(0);
    finish(gone);
    const std::string leftover = "sav/.vireo-save-" + std::to_string(gone) + "-0";
    dir.write_text(leftover, "half a state");
    struct timespec old[2];
    clock_gettime(CLOCK_REALTIME, &old[0]);
    old[0].tv_sec -= 300;
    old[1] = old[0];
    ASSERT_EQ(utimensat(AT_FDCWD, dir.file(leftover).c_str(), old, 0), 0);

    const std::string cmd = headless + " " + dir.path + " --game " + dir.file("roms/balls.rom") +
                            " --frames 120 --vid " + dir.file("out.vid") + " > " + dir.file("log") +
                            " 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    EXPECT_EQ(names_in(dir.file("sav")), std::vector<std::string>{});
    for (const char *folder : {"set", "kbd", "scr"})
        EXPECT_FALSE(fs::exists(dir.file(folder))) << folder;
}

} // namespace
