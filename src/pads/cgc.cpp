// CGC serial adapters: a pair of real hand controllers behind a serial
// device, polled by a thread of its own. The poll is the two bytes 3, 2;
// the adapter answers with one byte per controller, already in the
// active-low form the game reads.
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <system_error>

#include "pads/pads.h"
#include "notes/notes.h"

// The adapters of the whole process: serial lines and threads are the
// process's, whichever console a record belongs to, and the exit handler
// must find every one still running. Changed under cgc_lock.
int cgc_threads = 0;
std::thread cgc_thread[PAD_CGC_MAX];
pad_cgc_t *cgc_struct[PAD_CGC_MAX];
int reaper = 0;

namespace {

std::mutex cgc_lock;

enum : uint32_t {
    CGC_OFS_ENABLE = 8,
    CGC_OFS_PORT_A = 14,
    CGC_OFS_PORT_B = 15,
    CGC_ALL_ONES = 0xFFFFFFFF,
};

// How often a thread waiting for the adapter looks at its quit flag, so an
// adapter that stopped answering cannot hold up the program's exit.
constexpr int CGC_QUIT_CHECK_MS = 20;

pad_cgc_t *cgc_of(periph_t *p) {
    return reinterpret_cast<pad_cgc_t *>(p);
}

// A field of the record that the adapter's thread shares, accessed
// atomically in place: std::atomic_ref's operations on the compiler's
// builtins, since not every C++ library (emscripten's) has atomic_ref yet.
// std::memory_order's values are the builtins' __ATOMIC_ constants.
template <class T>
struct cgc_shared_ref {
    T &field;
    T load(std::memory_order order = std::memory_order_seq_cst) const {
        return __atomic_load_n(&field, static_cast<int>(order));
    }
    void store(T value, std::memory_order order = std::memory_order_seq_cst) const {
        __atomic_store_n(&field, value, static_cast<int>(order));
    }
    T fetch_add(T value, std::memory_order order = std::memory_order_seq_cst) const {
        return __atomic_fetch_add(&field, value, static_cast<int>(order));
    }
};
static_assert(static_cast<int>(std::memory_order_relaxed) == __ATOMIC_RELAXED &&
              static_cast<int>(std::memory_order_seq_cst) == __ATOMIC_SEQ_CST);

template <class T>
cgc_shared_ref<T> cgc_shared(T &field) {
    return {field};
}

bool cgc_quitting(pad_cgc_t *cgc) {
    return cgc_shared(cgc->quit).load() != 0;
}

enum cgc_io_t { CGC_IO_OK, CGC_IO_FAILED, CGC_IO_EOF, CGC_IO_QUIT };

cgc_io_t cgc_read_byte(pad_cgc_t *cgc, uint8_t *byte) {
    for (;;) {
        pollfd pfd = {cgc->fd, POLLIN, 0};
        int ready = poll(&pfd, 1, CGC_QUIT_CHECK_MS);
        if (cgc_quitting(cgc)) return CGC_IO_QUIT;
        if (ready < 0 && errno != EINTR) return CGC_IO_FAILED;
        if (ready <= 0) continue;
        ssize_t n = read(cgc->fd, byte, 1);
        if (n == 1) return CGC_IO_OK;
        if (n == 0) return CGC_IO_EOF;
        if (errno != EINTR && errno != EAGAIN) return CGC_IO_FAILED;
    }
}

cgc_io_t cgc_poll(pad_cgc_t *cgc, uint8_t reply[2]) {
    static const uint8_t poll_cmd[2] = {3, 2};
    if (write(cgc->fd, poll_cmd, sizeof poll_cmd) != sizeof poll_cmd) return CGC_IO_FAILED;
    // Wait for the poll to leave rather than discard pending output: a write
    // returns while its bytes still sit in the driver, and flushing then
    // drops the poll itself, leaving the adapter with nothing to answer.
    if (tcdrain(cgc->fd) != 0) return CGC_IO_FAILED;
    for (int i = 0; i < 2; i++) {
        cgc_io_t r = cgc_read_byte(cgc, &reply[i]);
        if (r != CGC_IO_OK) return r;
    }
    // Anything past the two answer bytes is stale: the next poll starts clean.
    if (tcflush(cgc->fd, TCIFLUSH) != 0) return CGC_IO_FAILED;
    return CGC_IO_OK;
}

int cgc_fail_control(int fd, const char *what, const char *path) {
    note_errno(what, errno);
    note(NOTE_ERROR, "Could not control CGC device \"%s\".\n", path);
    close(fd);
    return -1;
}

} // namespace

int pad_cgc_init(pad_cgc_t *cgc, uint32_t address_base, int, const char *path) {
    return pad_cgc_linux_init(cgc, address_base, path);
}

int pad_cgc_linux_init(pad_cgc_t *cgc, uint32_t address_base, const char *path) {
    std::lock_guard<std::mutex> hold(cgc_lock);
    if (cgc_threads >= PAD_CGC_MAX) {
        note(NOTE_ERROR, "%s", "Too many CGCs registered!\n");
        return -1;
    }

    // Not our controlling terminal, and not handed on to the launcher the
    // program execs into on exit.
    int fd = open(path, O_RDWR | O_SYNC | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        note_errno("open()", errno);
        note(NOTE_ERROR, "Could not open CGC device \"%s\".\n", path);
        return -1;
    }

    termios tio;
    if (tcgetattr(fd, &tio) != 0) return cgc_fail_control(fd, "tcgetattr()", path);
    cfmakeraw(&tio);
    if (cfsetispeed(&tio, B57600) != 0 || cfsetospeed(&tio, B57600) != 0)
        return cgc_fail_control(fd, "cfsetispeed()", path);
    if (tcsetattr(fd, TCSANOW, &tio) != 0) return cgc_fail_control(fd, "tcsetattr()", path);
    tcflow(fd, TCOON);
    tcflow(fd, TCION);

    // The record is complete before the thread starts: afterwards only the
    // shared fields change under it.
    *cgc = pad_cgc_t{};
    cgc->periph.read = pad_cgc_read;
    cgc->periph.peek = pad_cgc_read;
    cgc->periph.write = pad_cgc_write;
    cgc->periph.poke = pad_cgc_write;
    cgc->periph.min_tick = 0;
    cgc->periph.max_tick = 0xFFFFFFFF;
    cgc->periph.addr_base = address_base;
    cgc->periph.addr_mask = 15;
    cgc->fd = fd;
    // Until the first answer the controllers read as untouched.
    cgc->port_value[0] = 0xFF;
    cgc->port_value[1] = 0xFF;

    try {
        void *notes_user = nullptr;
        const notes_sink_t notes_sink = notes_current_sink(&notes_user);
        cgc_thread[cgc_threads] = std::thread([cgc, notes_sink, notes_user] {
            notes_scope_t scope(notes_sink, notes_user);
            pad_cgc_scanner(cgc);
        });
    } catch (const std::system_error &) {
        note(NOTE_ERROR, "%s", "Could not fork CGC scanning thread.\n");
        close(fd);
        return -1;
    }
    if (!reaper) {
        atexit(pad_cgc_reaper);
        reaper = 1;
    }
    cgc_struct[cgc_threads++] = cgc;

    note(NOTE_INFO, "pads_cgc:  CGC @ \"%s\" (fd %d) mapped to $%.4X-$%.4X\n", path, fd,
           address_base + CGC_OFS_PORT_A, address_base + CGC_OFS_PORT_B);
    return 0;
}

uint32_t pad_cgc_read(periph_t *p, periph_t *, uint32_t offset, uint32_t) {
    pad_cgc_t *cgc = cgc_of(p);
    if (offset != CGC_OFS_PORT_A && offset != CGC_OFS_PORT_B) return CGC_ALL_ONES;
    if (cgc->port_is_output[offset & 1]) return CGC_ALL_ONES;
    // A failing adapter reads as controllers at rest rather than as stale
    // presses. The two bytes may come from different polls.
    if (cgc_shared(cgc->error_count).load(std::memory_order_relaxed) >= PAD_CGC_ERROR_LIMIT)
        return 0xFF;
    return cgc_shared(cgc->port_value[offset & 1]).load(std::memory_order_relaxed);
}

void pad_cgc_write(periph_t *p, periph_t *, uint32_t offset, uint32_t data) {
    pad_cgc_t *cgc = cgc_of(p);
    if (offset != CGC_OFS_ENABLE) return;
    cgc->port_is_output[0] = (data >> 6) & 1;
    cgc->port_is_output[1] = (data >> 7) & 1;
}

void pad_cgc_scanner(pad_cgc_t *cgc) {
    auto start = std::chrono::steady_clock::now();
    uint64_t polls = 0;
    while (!cgc_quitting(cgc)) {
        uint8_t reply[2];
        polls++;
        errno = 0;
        cgc_io_t r = cgc_poll(cgc, reply);
        if (r == CGC_IO_QUIT) break;
        if (r == CGC_IO_OK) {
            cgc_shared(cgc->port_value[0]).store(reply[0], std::memory_order_relaxed);
            cgc_shared(cgc->port_value[1]).store(reply[1], std::memory_order_relaxed);
            continue;
        }
        // End of file sets no system error; there is none to report then.
        if (r == CGC_IO_FAILED) note_errno("pad_cgc", errno);
        note(NOTE_ERROR, "pad_cgc: Error reading CGC fd %d\n", cgc->fd);
        uint32_t errors = cgc_shared(cgc->error_count).fetch_add(1) + 1;
        if (errors > PAD_CGC_ERROR_LIMIT) {
            note(NOTE_ERROR, "%s", "pad_cgc: Too many errors:  Exiting thread\n");
            return;
        }
    }
    auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
                       std::chrono::steady_clock::now() - start)
                       .count();
    if (elapsed < 1) elapsed = 1;
    note(NOTE_INFO, "\npad_cgc_scanner:  Approx scanning rate for fd %d:  %7.2fHz / ctrlr\n", cgc->fd,
           polls * 1000.0 / elapsed);
}

namespace {

// Waits for adapter i's thread, which has been told to quit, and closes its
// line.
void cgc_finish(int i) {
    if (cgc_thread[i].joinable()) cgc_thread[i].join();
    close(cgc_struct[i]->fd);
    cgc_struct[i]->fd = -1;
}

} // namespace

void pad_cgc_stop(pad_cgc_t *cgc) {
    std::lock_guard<std::mutex> hold(cgc_lock);
    for (int i = 0; i < cgc_threads; i++) {
        if (cgc_struct[i] != cgc) continue;
        cgc_shared(cgc->quit).store(1);
        cgc_finish(i);
        for (int k = i + 1; k < cgc_threads; k++) {
            cgc_thread[k - 1] = std::move(cgc_thread[k]);
            cgc_struct[k - 1] = cgc_struct[k];
        }
        cgc_struct[--cgc_threads] = nullptr;
        return;
    }
}

void pad_cgc_reaper() {
    std::lock_guard<std::mutex> hold(cgc_lock);
    for (int i = 0; i < cgc_threads; i++) cgc_shared(cgc_struct[i]->quit).store(1);
    for (int i = 0; i < cgc_threads; i++) {
        cgc_finish(i);
        cgc_struct[i] = nullptr;
    }
    cgc_threads = 0;
}
