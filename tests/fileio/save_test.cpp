// The atomic writer: a save replaces the old file only when the new one is
// complete on disk. Failures and kills are made for real in a saving
// program of its own, with a preloaded file system that fails or stalls
// one call of the save.
#include "fileio/fileio.h"
#include "support/run_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// Tests the two save functions of fileio both in this process and in a separate save tool. The
// failure and kill tests go through spawn_save, which preloads the shim and names the call to
// disturb in environment variables; wait_status then collects how the tool ended. A test works in
// its own save_dir, whose names() listing shows whether a temporary file stayed behind. Files the
// tests need for themselves, ending in .err and .ready, lie beside that folder so that they don't
// appear in the listing.
extern char **environ;

namespace {

namespace fs = std::filesystem;

struct save_dir : test_run_dir {
    // The directory iterator gives no fixed order, so the names are sorted before they are
    // compared. Dot files are listed too, which is what makes a leftover temporary file visible.
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto &e : fs::directory_iterator(path)) out.push_back(e.path().filename());
        std::sort(out.begin(), out.end());
        return out;
    }
};

// A file that cannot be opened reads as empty text, not as an error.
std::string read_text(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The unnamed stream is closed at the end of the statement, so the text is in the file before the
// caller goes on.
void write_text(const std::string &path, const std::string &text) {
    std::ofstream(path, std::ios::binary) << text;
}

// The texts differ in length, 16 and 25 bytes, so half a save (12 bytes) can be mistaken for
// neither.
const std::string old_text = "snd=1\nclock=200\n";
const std::string new_text = "snd=0\nclock=133\nrender=2\n";

TEST(FileioSave, ReplacesTheOldFileKeepingItsModeAndLeavingNothingBehind) {
    save_dir dir;
    const std::string f = dir.file("game.set");
    write_text(f, old_text);
    chmod(f.c_str(), 0640);
    ASSERT_EQ(fileio_save(f.c_str(), new_text.data(), new_text.size()), 0);
    EXPECT_EQ(read_text(f), new_text);
    struct stat st;
    ASSERT_EQ(stat(f.c_str(), &st), 0);
    // The mask drops the file type bits that st_mode also carries.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(dir.names(), std::vector<std::string>{"game.set"});
}

TEST(FileioSave, SavesANameAsLongAsTheFileSystemAllows) {
    save_dir dir;
    const std::string f = dir.file(std::string(200, 'n') + ".set");
    ASSERT_EQ(fileio_save(f.c_str(), new_text.data(), new_text.size()), 0);
    EXPECT_EQ(read_text(f), new_text);
}

TEST(FileioSave, AFolderThatIsNotThereFailsWithTheSystemsReason) {
    save_dir dir;
    const std::string f = dir.file("missing/game.set");
    // Cleared first, so that the ENOENT below can only come from this save.
    errno = 0;
    EXPECT_EQ(fileio_save(f.c_str(), new_text.data(), new_text.size()), -1);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_TRUE(dir.names().empty());
}

TEST(FileioSave, AStreamSavesWhatWasPrintedAndAnAbandonedOneKeepsTheOldFile) {
    save_dir dir;
    const std::string f = dir.file("game.kbd");
    write_text(f, old_text);
    EXPECT_EQ(fileio_save_stream(f.c_str(),
                                 [](std::FILE *out) {
                                     std::fputs("UP=1\n", out);
                                     return std::fprintf(out, "DOWN=%d\n", 2) > 0;
                                 }),
              0);
    EXPECT_EQ(read_text(f), "UP=1\nDOWN=2\n");

    errno = 0;
    EXPECT_EQ(fileio_save_stream(f.c_str(),
                                 [](std::FILE *out) {
                                     // Some text is already printed when the callback gives up, so
                                     // the save has something to throw away.
                                     std::fputs("half", out);
                                     // The callback's own reason must still be in errno after the
                                     // save has cleaned up and returned.
                                     errno = ENOSPC;
                                     return false;
                                 }),
              -1);
    EXPECT_EQ(errno, ENOSPC);
    EXPECT_EQ(read_text(f), "UP=1\nDOWN=2\n");
    EXPECT_EQ(dir.names(), std::vector<std::string>{"game.kbd"});
}

// Starts the save tool on FILE with TEXT under the preloaded file system,
// its standard error going to ERR. Under an emulator (a cross build's
// qemu-user) the preload is handed to the emulated program alone (-E), so
// that the emulator itself does not try to load it.
pid_t spawn_save(const std::vector<std::string> &shim_env, const std::string &file,
                 const std::string &text, const std::string &err) {
    const std::string preload = std::string("LD_PRELOAD=") + FILEIO_FAIL_SHIM;
    std::vector<std::string> args;
    // The setting is split at blanks into a command and its options; with no words in it the tool
    // is started directly.
    std::istringstream emulator(FILEIO_EMULATOR);
    for (std::string word; emulator >> word;) args.push_back(word);
    const bool emulated = !args.empty();
    if (emulated) args.insert(args.end(), {"-E", preload});
    args.insert(args.end(), {FILEIO_SAVE_TOOL, file, text});
    std::vector<std::string> env_text = shim_env;
    if (!emulated) env_text.push_back(preload);
    // An inherited LD_PRELOAD is left out, so that it can't stand beside or replace the shim's.
    for (char **e = environ; *e; ++e)
        if (std::strncmp(*e, "LD_PRELOAD=", 11) != 0) env_text.push_back(*e);
    // These pointers lead into the strings of args and env_text, so neither vector may change from
    // here until the spawn. Both lists must end with a null pointer.
    std::vector<char *> argv, envp;
    for (auto &s : args) argv.push_back(s.data());
    argv.push_back(nullptr);
    for (auto &s : env_text) envp.push_back(s.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = -1;
    // The program is looked up in PATH, so an emulator can be given by its bare name. The call
    // returns its error number, with 0 for success.
    EXPECT_EQ(posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Returns the raw status: callers must ask WIFEXITED or WIFSIGNALED before they take an exit code
// from it.
int wait_status(pid_t pid) {
    int status = 0;
    EXPECT_EQ(waitpid(pid, &status, 0), pid);
    return status;
}

// The words must be spelled as the shim compares them. An unknown word disturbs nothing: the save
// would succeed and the tests below would fail.
const char *const save_calls[] = {"write", "fsync", "close", "rename"};

TEST(FileioSave, AFailingCallKeepsTheOldFileAndReportsTheFailure) {
    for (const char *call : save_calls) {
        SCOPED_TRACE(call);
        save_dir dir;
        const std::string f = dir.file("game.set");
        write_text(f, old_text);
        pid_t pid =
            spawn_save({std::string("VIREO_SHIM_FAIL=") + call}, f, new_text, dir.path + ".err");
        int status = wait_status(pid);
        ASSERT_TRUE(WIFEXITED(status));
        // The tool exits with 1 for a failed save and with 2 for wrong arguments, so 1 shows that
        // the save was really tried.
        EXPECT_EQ(WEXITSTATUS(status), 1);
        // The tool prints this with perror and never sets a locale, so the text for EIO is the
        // plain English one.
        EXPECT_EQ(read_text(dir.path + ".err"), f + ": Input/output error\n");
        EXPECT_EQ(read_text(f), old_text);
        EXPECT_EQ(dir.names(), std::vector<std::string>{"game.set"});
        fs::remove(dir.path + ".err");
    }
}

TEST(FileioSave, ShortWritesStillSaveEveryByte) {
    save_dir dir;
    const std::string f = dir.file("game.set");
    write_text(f, old_text);
    // The shim cuts each write to the temporary file to one byte, so the 25 bytes arrive only if
    // the writer goes on after a short count.
    int status = wait_status(spawn_save({"VIREO_SHIM_SHORT=1"}, f, new_text, "/dev/null"));
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(read_text(f), new_text);
}

TEST(FileioSave, AProgramKilledWhileItSavesLeavesTheOldFileIntact) {
    for (const char *call : save_calls) {
        SCOPED_TRACE(call);
        save_dir dir;
        const std::string f = dir.file("game.set");
        const std::string ready = dir.path + ".ready";
        write_text(f, old_text);
        pid_t pid =
            spawn_save({std::string("VIREO_SHIM_STALL=") + call, "VIREO_SHIM_READY=" + ready}, f,
                       new_text, "/dev/null");
        // The ready file appears once the tool is inside the chosen call. The time limit turns a
        // save that never gets there into a failure instead of an endless wait.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!fs::exists(ready) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_TRUE(fs::exists(ready));
        // SIGKILL can't be caught, so the tool gets no chance to tidy up; that is why the folder's
        // listing isn't checked here.
        kill(pid, SIGKILL);
        int status = wait_status(pid);
        EXPECT_TRUE(WIFSIGNALED(status));
        // Holds for rename too, since the shim stalls before it passes the call on.
        EXPECT_EQ(read_text(f), old_text);
        fs::remove(ready);
    }
}

// Sets a file's times `seconds` into the past.
void age(const std::string &path, int seconds) {
    struct timespec t[2];
    clock_gettime(CLOCK_REALTIME, &t[0]);
    // The first entry is the access time, the second the modification time; both are set alike.
    t[0].tv_sec -= seconds;
    t[1] = t[0];
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), t, 0), 0);
}

// What a killed save leaves is cleared by the next save into the folder
// once it is a minute old and its process is gone; a save of a process that
// still runs, a younger file and files of other names stay.
TEST(FileioSave, TheNextSaveClearsWhatKilledSavesLeftBehind) {
    save_dir dir;
    const std::string f = dir.file("game.set");
    write_text(f, old_text);
    pid_t pid = spawn_save({"VIREO_SHIM_STALL=rename", "VIREO_SHIM_READY=" + dir.path + ".ready"},
                           f, new_text, "/dev/null");
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!fs::exists(dir.path + ".ready") && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    kill(pid, SIGKILL);
    // Until it is waited for, a killed child remains as a zombie and its process number still
    // counts as existing.
    wait_status(pid);
    fs::remove(dir.path + ".ready");
    std::vector<std::string> left = dir.names();
    left.erase(std::remove(left.begin(), left.end(), "game.set"), left.end());
    ASSERT_EQ(left.size(), 1u) << "the killed save left no file";
    const std::string killed = left[0];

    // Each name is spared for one reason: this test's own process still runs, the young file is
    // never aged though its process is gone, and the last has one number too many.
    const std::string running = ".vireo-save-" + std::to_string(getpid()) + "-7";
    const std::string young = ".vireo-save-" + std::to_string(pid) + "-8";
    const std::string other = ".vireo-save-" + std::to_string(pid) + "-8-9";
    for (const std::string &name : {running, young, other, std::string(".vireo-save-x")})
        write_text(dir.file(name), "half");
    // The young file is missing from this list on purpose. An ASSERT inside age() only leaves
    // age(), so the wrapper is needed to stop the test.
    for (const std::string &name : {killed, running, other, std::string(".vireo-save-x")})
        ASSERT_NO_FATAL_FAILURE(age(dir.file(name), 2 * FILEIO_LEFTOVER_AGE));

    // Saving under another name shows that the clearing covers the whole folder, not just
    // leftovers of the same file.
    ASSERT_EQ(fileio_save(dir.file("other.kbd").c_str(), "A=1\n", 4), 0);
    std::vector<std::string> expected = {".vireo-save-x", running, young, other, "game.set",
                                         "other.kbd"};
    // The order of the names depends on the process numbers, so it can't be written down in
    // advance.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(dir.names(), expected);
}

} // namespace
