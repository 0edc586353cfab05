// Input files: only a regular file (after links) of a bounded size is
// opened, and nothing a user can name in its place blocks the opener or
// floods the reader.
#include "fileio/fileio.h"
#include "support/run_dir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

using input_dir = test_run_dir;

// One thing a user could name as an input file, together with the exact message and errno that
// refusing it must give.
struct refusal_case {
    const char *what;
    // Builds the obstacle inside the test's fresh folder; a case that needs nothing built just
    // ignores the folder.
    std::function<std::string(const input_dir &)> make; // returns the path to open
    const char *reason;
    int err;
};

// The entries share the limit of 64 bytes that the test passes, so the last case is one byte over
// it. Links are judged by what they lead to, so a link to a FIFO gives the same reason as the
// FIFO.
const refusal_case refusals[] = {
    {"FIFO",
     [](const input_dir &d) {
         // No writer ever opens this FIFO, so a plain blocking open for reading would hang the
         // test here.
         mkfifo(d.file("game.bin").c_str(), 0600);
         return d.file("game.bin");
     },
     "not a regular file", EINVAL},
    {"directory",
     [](const input_dir &d) {
         fs::create_directory(d.file("game.bin"));
         return d.file("game.bin");
     },
     "is a directory", EISDIR},
    {"endless device", [](const input_dir &) { return std::string("/dev/zero"); },
     "not a regular file", EINVAL},
    {"dangling link",
     [](const input_dir &d) {
         fs::create_symlink(d.file("gone.bin"), d.file("game.bin"));
         return d.file("game.bin");
     },
     "No such file or directory", ENOENT},
    {"looping link",
     [](const input_dir &d) {
         // A link may be made before its target exists, which lets the two point at each other:
         // game.bin to b.bin and back.
         fs::create_symlink(d.file("b.bin"), d.file("game.bin"));
         fs::create_symlink(d.file("game.bin"), d.file("b.bin"));
         return d.file("game.bin");
     },
     "Too many levels of symbolic links", ELOOP},
    {"link to a FIFO",
     [](const input_dir &d) {
         mkfifo(d.file("pipe").c_str(), 0600);
         fs::create_symlink(d.file("pipe"), d.file("game.bin"));
         return d.file("game.bin");
     },
     "not a regular file", EINVAL},
    {"too large",
     [](const input_dir &d) {
         // The unnamed stream is destroyed at the end of this statement, so all 65 bytes are in
         // the file before the path is returned.
         std::ofstream(d.file("game.set")) << std::string(65, 'x');
         return d.file("game.set");
     },
     "larger than 64 bytes", EFBIG},
};

TEST(FileioOpenInput, RefusesAnythingButABoundedRegularFileAtOnceSayingWhy) {
    for (const refusal_case &c : refusals) {
        SCOPED_TRACE(c.what);
        input_dir dir;
        const std::string path = c.make(dir);
        std::string reason;
        // Cleared so that an errno left over from building the case cannot pass for one set by the
        // open.
        errno = 0;
        EXPECT_EQ(fileio_open_input(path.c_str(), 64, &reason), nullptr);
        EXPECT_EQ(reason, c.reason);
        EXPECT_EQ(errno, c.err);

        // Starts with one byte in it, so that finding it empty shows a refused read clears the
        // caller's vector.
        std::vector<uint8_t> bytes = {1};
        reason.clear();
        EXPECT_EQ(fileio_read_input(path.c_str(), 64, bytes, &reason), -1);
        EXPECT_EQ(reason, c.reason);
        EXPECT_TRUE(bytes.empty());
    }
}

TEST(FileioOpenInput, OpensARegularFileThroughALinkForOrdinaryBlockingReads) {
    input_dir dir;
    // Exactly the limit of 64 bytes, which must still be accepted: the bound is inclusive.
    std::ofstream(dir.file("real.cfg")) << std::string(64, 'c');
    fs::create_symlink(dir.file("real.cfg"), dir.file("game.cfg"));
    std::FILE *f = fileio_open_input(dir.file("game.cfg").c_str(), 64, nullptr);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(fcntl(fileno(f), F_GETFL) & O_NONBLOCK, 0);
    // Larger than the file, so a count of 64 comes from reaching its end and not from a full
    // buffer.
    char buf[80];
    EXPECT_EQ(std::fread(buf, 1, sizeof buf, f), 64u);
    std::fclose(f);

    std::vector<uint8_t> bytes;
    ASSERT_EQ(fileio_read_input(dir.file("game.cfg").c_str(), 64, bytes, nullptr), 0);
    EXPECT_EQ(bytes, std::vector<uint8_t>(64, 'c'));
}

// Files of /proc say they are empty and then give many bytes: the bound
// holds on what is read, not only on what the file claims.
TEST(FileioOpenInput, TheReaderStopsAtTheBoundWhateverTheFileClaims) {
    std::vector<uint8_t> bytes;
    std::string reason;
    // A check of the claimed size alone would let this through, as 0 is within 16.
    ASSERT_EQ(fileio_read_input("/proc/self/maps", 16, bytes, &reason), -1);
    EXPECT_EQ(reason, "larger than 16 bytes");
    EXPECT_EQ(errno, EFBIG);
    EXPECT_TRUE(bytes.empty());
}

} // namespace
