// A game that stops the processor ends the game, not vireo: the program
// keeps running (its menu waits for the user) after printing the message,
// while vireo-headless still ends with status 1 as scripts expect.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "support/halting_game.h"
#include "support/run_dir.h"
#include "support/tool_runner.h"

namespace {

struct StopE2eTest : ::testing::Test {
    test_run_dir dir;
    void SetUp() override {
        dir.copy_free_assets();
        write_halting_game(dir);
    }
};

TEST_F(StopE2eTest, TheProgramOutlivesAHaltedGame) {
    const std::string out = dir.file("out.txt");
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (!freopen(out.c_str(), "w", stdout)) _exit(127);
        setvbuf(stdout, nullptr, _IONBF, 0);
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        // The handheld's program has no command line: it runs in its folder.
        std::vector<std::string> words = tool_argv(VIREO_PROGRAM);
#ifdef VIREO_PLATFORM_GP2X
        if (chdir(dir.path.c_str()) != 0) _exit(127);
#else
        for (const std::string &w :
             {std::string("--portable"), dir.path, std::string("--exec"), dir.file("exec.bin"),
              std::string("--grom"), dir.file("grom.bin"), dir.file("game.bin")})
            words.push_back(w);
#endif
        std::vector<char *> argv;
        for (auto &w : words) argv.push_back(w.data());
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    // Halted at once, the game leaves the program waiting in its menu.
    int status = 0;
    bool running = true;
    for (int i = 0; i < 100 && running; i++) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        running = waitpid(pid, &status, WNOHANG) == 0;
    }
    if (running) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    EXPECT_TRUE(running) << "vireo ended with status "
                         << (WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    const std::vector<uint8_t> text = slurp(out);
    EXPECT_NE(std::string(text.begin(), text.end()).find("HALT! PC=5005 Instr = "),
              std::string::npos);
}

TEST_F(StopE2eTest, TheHeadlessRunnerStillEndsWithStatusOne) {
    const std::string cmd = VIREO_TOOL_RUNNER " " VIREO_BINARY_DIR
                                              "/tools/headless/vireo-headless " +
                            dir.path + " --frames 100 > " + dir.file("out.txt") + " 2>&1";
    const int status = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    const std::vector<uint8_t> text = slurp(dir.file("out.txt"));
    EXPECT_NE(std::string(text.begin(), text.end()).find("HALT! PC=5005 Instr = "),
              std::string::npos);
}

} // namespace
