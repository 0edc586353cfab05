// The desktop program's monitor on its terminal: F2 in the window pauses the
// game and opens it, a breakpoint the game then reaches opens it again, and
// `q` ends the program.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "asm/asm.h"
#include "support/run_dir.h"
#include "support/x_session.h"

namespace {

namespace fs = std::filesystem;
using namespace x_session;

// Loops for ever once the free boot ROM has started it.
constexpr const char *game = R"(
        ORG $5000
        DECLE $5649, start, 0
start:  CLRR R0
loop:   INCR R0
        JSR R5, sub
        B loop
sub:    ADDR R0, R2
        JR R5
)";

// Owns one run of the program: a scratch folder, an X server, the window, and the child process,
// whose input is a pipe and whose output goes to log.txt. Tests write commands to the pipe and
// poll the log for answers.
struct DesktopMonitorE2E : ::testing::Test {
    test_run_dir dir;
    server_t x;
    window_t window;
    pid_t pid = -1;
    int commands = -1; // the program's standard input
    int status = -1;

    // Runs before the members are destroyed, so the child is gone before its display and folder.
    // The test on pid matters: kill(-1, ...) would signal every process the user may signal.
    ~DesktopMonitorE2E() override {
        if (commands >= 0) close(commands);
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
        }
    }

    void start_vireo() {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        pid = fork();
        if (pid == 0) {
            dup2(fds[0], 0);
            // While the child kept its own copy of the write end, closing the test's end could
            // never give it end of file.
            close(fds[1]);
            if (chdir(dir.path.c_str()) != 0) _exit(127);
            int log = open("log.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(log, 1);
            dup2(log, 2);
            // A driver inherited from the environment could keep the window off the X server,
            // where xdotool must reach it.
            unsetenv("SDL_VIDEODRIVER");
            setenv("SDL_AUDIODRIVER", "dummy", 1);
            const std::string args = " --portable " + dir.path + " --sym " + dir.file("game.sym") +
                                     " " + dir.file("game.bin");
            // The shell's exec keeps the process number, so pid stays valid for finding the
            // window, killing and waiting.
            execl("/bin/sh", "sh", "-c",
                  ("exec " VIREO_TOOL_RUNNER " " VIREO_BINARY_DIR "/src/core/vireo" + args).c_str(),
                  static_cast<char *>(nullptr));
            _exit(127);
        }
        close(fds[0]);
        commands = fds[1];
    }

    std::string log() const {
        const std::vector<uint8_t> text = slurp(dir.file("log.txt"));
        return std::string(text.begin(), text.end());
    }
    bool log_has(const std::string &text) {
        return wait_for([&] { return log().find(text) != std::string::npos; }, 30s);
    }
    // The caller supplies the newline that ends each command.
    void type(const std::string &line) {
        ASSERT_EQ(write(commands, line.data(), line.size()), static_cast<ssize_t>(line.size()));
    }
};

TEST_F(DesktopMonitorE2E, F2OpensTheMonitorAndABreakpointStopsTheGame) {
    if (!on_path("Xvfb") || !on_path("xdotool"))
        GTEST_SKIP() << "the desktop end-to-end test needs Xvfb and xdotool (scripts/install-deps)";
    fs::copy(VIREO_BINARY_DIR "/run", dir.path,
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    const asm_result_t res = asm_assemble(game, 0x5000);
    ASSERT_TRUE(res.ok()) << asm_error_text(res);
    std::vector<uint16_t> words = asm_image(res);
    dir.write_words("game.bin", words);
    dir.write_text("game.cfg", asm_cfg(res));
    dir.write_text("game.sym", asm_symbols(res));

    ASSERT_TRUE(x.start("1280x1024x24")) << "Xvfb did not start";
    start_vireo();
    ASSERT_TRUE(window.find(x.dpy, pid)) << "no vireo window\n" << log();
    // On a loaded machine the window may take the focus late: press F2
    // until the monitor answers.
    for (int i = 0; i < 10 && log().find("pause at $") == std::string::npos; i++) {
        window.focus();
        run_text("xdotool key F2");
        wait_for([&] { return log().find("pause at $") != std::string::npos; }, 3s);
    }
    ASSERT_NE(log().find("pause at $"), std::string::npos) << log();
    type("b sub\nc\n");
    // A second F2 still queued opens the monitor once more: go on from it.
    size_t pauses = 1;
    // Three header words fill $5000-$5002, CLRR $5003, INCR $5004, JSR $5005-$5007 and B
    // $5008-$5009, so sub is at $500A.
    const std::string brk = "break at $500A <sub>: ADDR R0, R2";
    ASSERT_TRUE(wait_for(
        [&] {
            const std::string text = log();
            size_t n = 0;
            for (size_t at = 0; (at = text.find("pause at $", at)) != std::string::npos; at++) n++;
            // The log only grows, so a higher count means a new pause holding the game before the
            // breakpoint; recording it avoids answering it again at the next poll.
            if (n > pauses) {
                pauses = n;
                type("c\n");
            }
            return text.find(brk) != std::string::npos;
        },
        30s))
        << log();
    type("q\n");
    ASSERT_TRUE(wait_for([&] { return waitpid(pid, &status, WNOHANG) == pid; }, 30s)) << log();
    // Already reaped: the destructor must not signal a number the system may have reused.
    pid = -1;
    ASSERT_TRUE(WIFEXITED(status)) << log();
    EXPECT_EQ(WEXITSTATUS(status), 0) << log();
}

} // namespace
