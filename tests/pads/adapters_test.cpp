// Controller adapters: the CGC serial adapter, run against a pseudo terminal
// whose other end plays the adapter, and the parallel-port refusal.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>

#include "pads/pads.h"

namespace {

using namespace std::chrono_literals;

// The adapter's side of the line: answers every poll (the bytes 3, 2) with
// the two controller bytes of the moment, unless told to keep silent.
class FakeAdapter {
  public:
    // The members' initialisers have all run before this body, and the thread starts last, so
    // serve() finds an open master and its flags already set.
    FakeAdapter() {
        EXPECT_EQ(openpty(&master_, &slave_, nullptr, nullptr, nullptr), 0);
        path_ = ttyname(slave_);
        thread_ = std::thread([this] { serve(); });
    }
    // The thread is joined before the slave closes. A test that has already hung up can still come
    // through here: the second hang_up() finds nothing to join or close.
    ~FakeAdapter() {
        hang_up();
        close(slave_);
    }
    const std::string &path() const { return path_; }
    // Both bytes travel in one atomic word, so serve() can't send half of an old answer with half
    // of a new one: 0x5A and 0xA5 become 0x5AA5.
    void answer(uint8_t a, uint8_t b) { reply_ = uint16_t(a << 8 | b); }
    void keep_silent() { silent_ = true; }
    int polls() const { return polls_; }
    // Closing the master hangs the line up: every later poll fails.
    void hang_up() {
        // The flag must be set before the join, or serve() would never leave its loop, and the
        // master closes only after the thread has stopped using it.
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        if (master_ >= 0) close(master_);
        master_ = -1;
    }

  private:
    void serve() {
        uint8_t prev = 0;
        while (!stop_) {
            pollfd pfd = {master_, POLLIN, 0};
            // The 10 ms limit lets the loop look at stop_ again even when the line is quiet;
            // without it the join could wait forever.
            if (poll(&pfd, 1, 10) <= 0) continue;
            uint8_t b;
            if (read(master_, &b, 1) != 1) continue;
            // Set-up restarts input flow, which sends a START character first.
            if (prev == 3 && b == 2) {
                // A poll counts even when no answer follows, which is how a test can tell that a
                // silent adapter has been asked.
                polls_++;
                if (!silent_) {
                    // The high byte goes first: it is the one read at offset 14, the low byte at
                    // offset 15.
                    uint8_t out[2] = {uint8_t(reply_ >> 8), uint8_t(reply_)};
                    EXPECT_EQ(write(master_, out, 2), 2);
                }
            }
            // Keeping the last byte finds a poll whose two bytes arrive in separate reads, and a
            // stray byte ahead of the 3 does no harm.
            prev = b;
        }
    }

    int master_ = -1, slave_ = -1;
    std::string path_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> silent_{false};
    std::atomic<uint16_t> reply_{0xFFFF};
    std::atomic<int> polls_{0};
};

// Waits for results that another thread produces: the condition is tried about every millisecond,
// and after 10 seconds the wait fails instead of hanging the test.
bool eventually(const std::function<bool()> &done) {
    auto limit = std::chrono::steady_clock::now() + 10s;
    while (!done()) {
        if (std::chrono::steady_clock::now() > limit) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// The polling thread may raise this plain field at the same moment, so it is read atomically.
uint32_t errors_of(pad_cgc_t &cgc) {
    return std::atomic_ref<uint32_t>(cgc.error_count).load();
}

int count(const std::string &text, const std::string &what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
    return n;
}

uint32_t rd(pad_cgc_t &cgc, uint32_t offset) {
    return pad_cgc_read(&cgc.periph, nullptr, offset, 0xFFFF);
}

// The records and lines outlive the polling threads: the reaper runs before
// the members go.
class CgcTest : public ::testing::Test {
  protected:
    // This also runs when an ASSERT leaves a test early, so no thread is left polling after a
    // failure.
    void TearDown() override { pad_cgc_reaper(); }
    // One more than the limit, so that a test can fill every place and still have an adapter to be
    // refused.
    FakeAdapter adapters[PAD_CGC_MAX + 1];
    pad_cgc_t cgcs[PAD_CGC_MAX + 1];
    FakeAdapter &adapter = adapters[0];
    pad_cgc_t &cgc = cgcs[0];
};

TEST_F(CgcTest, PortsReadTheAdaptersLatestAnswer) {
    adapter.answer(0x5A, 0xA5);
    testing::internal::CaptureStdout();
    ASSERT_EQ(pad_cgc_init(&cgc, 0x1F0, 0, adapter.path().c_str()), 0);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "pads_cgc:  CGC @ \"" + adapter.path() + "\" (fd " + std::to_string(cgc.fd) +
                       ") mapped to $01FE-$01FF\n");
    EXPECT_EQ(cgc.periph.read, pad_cgc_read);
    EXPECT_EQ(cgc.periph.peek, pad_cgc_read);
    EXPECT_EQ(cgc.periph.write, pad_cgc_write);
    EXPECT_EQ(cgc.periph.poke, pad_cgc_write);
    EXPECT_EQ(cgc.periph.tick, nullptr);
    EXPECT_EQ(cgc.periph.addr_mask, 15u);
    EXPECT_EQ(cgc.periph.max_tick, 0xFFFFFFFFu);

    ASSERT_TRUE(eventually([&] { return rd(cgc, 14) == 0x5A; }));
    EXPECT_EQ(rd(cgc, 15), 0xA5u);
    adapter.answer(0x7E, 0x3C);
    ASSERT_TRUE(eventually([&] { return rd(cgc, 15) == 0x3C; }));
    EXPECT_EQ(rd(cgc, 14), 0x7Eu);

    // Offsets without a port give 32 one bits, as does a port set to output; a controller at rest
    // gives only 0xFF.
    for (uint32_t ofs = 0; ofs < 14; ofs++) EXPECT_EQ(rd(cgc, ofs), 0xFFFFFFFFu) << ofs;
    pad_cgc_write(&cgc.periph, nullptr, 8, 0x40); // port A an output: not driven
    EXPECT_EQ(rd(cgc, 14), 0xFFFFFFFFu);
    EXPECT_EQ(rd(cgc, 15), 0x3Cu);
    // One write sets both directions: bit 0x40 is port A's and bit 0x80 port B's, so A returns to
    // input here while B becomes an output.
    pad_cgc_write(&cgc.periph, nullptr, 8, 0x80);
    EXPECT_EQ(rd(cgc, 14), 0x7Eu);
    EXPECT_EQ(rd(cgc, 15), 0xFFFFFFFFu);

    testing::internal::CaptureStdout();
    pad_cgc_reaper();
    out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(count(out, "\npad_cgc_scanner:  Approx scanning rate for fd "), 1) << out;
    EXPECT_EQ(errors_of(cgc), 0u);
    EXPECT_GT(adapter.polls(), 1);
}

TEST_F(CgcTest, ThreadEndsAfterTheSixthError) {
    adapter.answer(0x11, 0x22);
    testing::internal::CaptureStdout();
    ASSERT_EQ(pad_cgc_init(&cgc, 0xF0, 1, adapter.path().c_str()), 0);
    EXPECT_EQ(count(testing::internal::GetCapturedStdout(), "mapped to $00FE-$00FF\n"), 1);
    // A real answer has to arrive first; otherwise the 0xFF expected below could be just the
    // resting value from before any poll.
    ASSERT_TRUE(eventually([&] { return rd(cgc, 15) == 0x22; }));
    // Kept now because the messages are compared after the reaper has run, and stopping an adapter
    // sets its fd to -1.
    int fd = cgc.fd;

    testing::internal::CaptureStderr();
    adapter.hang_up();
    // Waiting for at least 6 lets a count that overshoots fail at the exact comparison below.
    ASSERT_TRUE(eventually([&] { return errors_of(cgc) >= 6; }));
    // A thread still polling a hung-up line would fail again at once.
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(errors_of(cgc), 6u);
    EXPECT_EQ(rd(cgc, 14), 0xFFu);
    EXPECT_EQ(rd(cgc, 15), 0xFFu);
    testing::internal::CaptureStdout();
    pad_cgc_reaper();
    // A thread that gave up because of errors reports no scanning rate, unlike one that was
    // stopped.
    EXPECT_EQ(count(testing::internal::GetCapturedStdout(), "scanning rate"), 0);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(count(err, "pad_cgc: Error reading CGC fd " + std::to_string(fd) + "\n"), 6) << err;
    EXPECT_EQ(count(err, "Too many errors"), 1) << err;
    EXPECT_TRUE(err.ends_with("pad_cgc: Too many errors:  Exiting thread\n")) << err;
}

// The polling thread's errors reach the ports from the fifth one on; an
// output port is never driven.
TEST_F(CgcTest, ErrorLimitOnReads) {
    struct {
        uint32_t errors;
        uint8_t a, b;
    } cases[] = {{0, 0x12, 0x34}, {4, 0x12, 0x34}, {5, 0xFF, 0xFF}, {6, 0xFF, 0xFF}};
    for (const auto &c : cases) {
        // No thread runs here, so the count stays exactly as set. Reads give up one error before
        // the thread does: 4 still gives 0x12, 5 gives 0xFF.
        cgc = pad_cgc_t{};
        cgc.port_value[0] = 0x12;
        cgc.port_value[1] = 0x34;
        cgc.error_count = c.errors;
        EXPECT_EQ(rd(cgc, 14), c.a) << c.errors << " errors";
        EXPECT_EQ(rd(cgc, 15), c.b) << c.errors << " errors";
    }
}

TEST_F(CgcTest, SetUpFailures) {
    char tmpl[] = "/tmp/vireo_cgc_XXXXXX";
    // An ordinary file can be opened but is not a terminal, so set-up gets past open() and fails
    // at tcgetattr().
    int fd = mkstemp(tmpl);
    ASSERT_GE(fd, 0);
    close(fd);
    struct {
        std::string path, message;
    } cases[] = {
        {"/nonexistent/cgc", "open(): No such file or directory\n"
                             "Could not open CGC device \"/nonexistent/cgc\".\n"},
        {tmpl, std::string("tcgetattr(): Inappropriate ioctl for device\n"
                           "Could not control CGC device \"") +
                   tmpl + "\".\n"},
    };
    for (const auto &c : cases) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(pad_cgc_linux_init(&cgc, 0x1F0, c.path.c_str()), -1);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message);
    }
    // Neither failure may use up a place.
    EXPECT_EQ(cgc_threads, 0);
    unlink(tmpl);
}

TEST_F(CgcTest, FifthAdapterIsRefused) {
    testing::internal::CaptureStdout();
    for (int i = 0; i < PAD_CGC_MAX; i++)
        EXPECT_EQ(pad_cgc_linux_init(&cgcs[i], 0x1F0, adapters[i].path().c_str()), 0);
    testing::internal::GetCapturedStdout();

    const char *fifth = adapters[PAD_CGC_MAX].path().c_str();
    testing::internal::CaptureStderr();
    // The path is a working terminal, so only the full table can be the cause of the refusal.
    EXPECT_EQ(pad_cgc_linux_init(&cgcs[PAD_CGC_MAX], 0x1F0, fifth), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Too many CGCs registered!\n");

    testing::internal::CaptureStdout();
    pad_cgc_reaper();
    EXPECT_EQ(count(testing::internal::GetCapturedStdout(), "scanning rate"), PAD_CGC_MAX);
    // The flag stays at 1 after the reaper returns, so the set-up below has to succeed from that
    // state.
    EXPECT_EQ(reaper, 1);
    // Stopped adapters free their places.
    testing::internal::CaptureStdout();
    EXPECT_EQ(pad_cgc_linux_init(&cgcs[PAD_CGC_MAX], 0x1F0, fifth), 0);
    testing::internal::GetCapturedStdout();
}

// A console going away stops its own adapter only: the others go on polling,
// and the place it held is free again.
TEST_F(CgcTest, StoppingOneAdapterLeavesTheOthersRunning) {
    adapters[0].answer(0x01, 0x02);
    adapters[1].answer(0x03, 0x04);
    testing::internal::CaptureStdout();
    for (int i = 0; i < 2; i++)
        ASSERT_EQ(pad_cgc_linux_init(&cgcs[i], 0x1F0, adapters[i].path().c_str()), 0);
    ASSERT_TRUE(eventually([&] { return rd(cgcs[1], 15) == 0x04; }));
    pad_cgc_stop(&cgcs[0]);
    pad_cgc_stop(&cgcs[0]); // no longer running: nothing happens
    EXPECT_EQ(cgcs[0].fd, -1);
    EXPECT_EQ(cgc_threads, 1);
    // The remaining adapter has moved down from place 1 to place 0, leaving no gap in the table.
    EXPECT_EQ(cgc_struct[0], &cgcs[1]);

    // Taken once the stop has returned; the wait for the second adapter's new answer then gives a
    // thread still running time to poll again.
    const int stopped_polls = adapters[0].polls();
    adapters[1].answer(0x05, 0x06);
    ASSERT_TRUE(eventually([&] { return rd(cgcs[1], 15) == 0x06; }));
    EXPECT_EQ(adapters[0].polls(), stopped_polls);
    EXPECT_EQ(errors_of(cgcs[1]), 0u);

    // These are PAD_CGC_MAX - 1 adapters beside the one still running, so the last fits only if
    // the stopped one gave up its place.
    for (int i = 2; i <= PAD_CGC_MAX; i++)
        EXPECT_EQ(pad_cgc_linux_init(&cgcs[i], 0x1F0, adapters[i].path().c_str()), 0) << i;
    pad_cgc_reaper();
    // The capture has been open since the first set-up, so it holds the line of the adapter
    // stopped alone plus PAD_CGC_MAX from the reaper.
    EXPECT_EQ(count(testing::internal::GetCapturedStdout(), "scanning rate"), PAD_CGC_MAX + 1);
}

// An adapter that stops answering must not hold the program's exit hostage.
TEST_F(CgcTest, ReaperStopsAThreadWaitingForASilentAdapter) {
    // Must come before set-up, or the first poll could still be answered.
    adapter.keep_silent();
    testing::internal::CaptureStdout();
    ASSERT_EQ(pad_cgc_linux_init(&cgc, 0x1F0, adapter.path().c_str()), 0);
    // Once the poll has arrived, the thread is waiting for its answer, which is the state the
    // reaper has to break.
    ASSERT_TRUE(eventually([&] { return adapter.polls() >= 1; }));
    pad_cgc_reaper();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(errors_of(cgc), 0u);
    // The thread waits for the missing answer rather than asking again, and being stopped in that
    // wait counts as no error.
    EXPECT_EQ(adapter.polls(), 1);
    EXPECT_EQ(rd(cgc, 14), 0xFFu); // no answer yet: controllers at rest
    EXPECT_EQ(cgc_threads, 0);
}

// Refusal shows both ways: the same -1 as a failed CGC set-up, and a message on stderr.
TEST(LptpadTest, SetUpIsRefused) {
    pad_lptpad_t lpt{};
    testing::internal::CaptureStderr();
    EXPECT_EQ(pad_lptpad_init(&lpt, 0x1F0), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Error:  LPTPAD support is not compiled in.\n");
}

} // namespace
