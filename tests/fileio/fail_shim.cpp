// Preloaded into a saving program to make its file system misbehave on
// demand, on the temporary files of an atomic save only (their names hold
// ".vireo-save-"):
//   VIREO_SHIM_FAIL=write|fsync|close|rename   that call fails with EIO
//   VIREO_SHIM_STALL=write|fsync|close|rename  that call creates the file
//       named by VIREO_SHIM_READY and waits for ever (a write first
//       writes half of its bytes), so that the test can kill the program
//       in the middle of the save
//   VIREO_SHIM_SHORT=1                         write takes one byte a call
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

const char marker[] = ".vireo-save-";

bool shim_is(const char *var, const char *op) {
    const char *v = std::getenv(var);
    return v && std::strcmp(v, op) == 0;
}

bool shim_fd_is_temp(int fd) {
    char link[64], target[4096];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    ssize_t n = readlink(link, target, sizeof target - 1);
    if (n < 0) return false;
    target[n] = '\0';
    return std::strstr(target, marker) != nullptr;
}

[[noreturn]] void shim_stall() {
    if (const char *ready = std::getenv("VIREO_SHIM_READY")) {
        using open_fn = int (*)(const char *, int, ...);
        int fd =
            reinterpret_cast<open_fn>(dlsym(RTLD_NEXT, "open"))(ready, O_CREAT | O_WRONLY, 0600);
        if (fd >= 0) reinterpret_cast<int (*)(int)>(dlsym(RTLD_NEXT, "close"))(fd);
    }
    for (;;) pause();
}

template <typename Fn>
Fn shim_next(const char *name) {
    return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" ssize_t write(int fd, const void *buf, size_t count) {
    static auto next = shim_next<ssize_t (*)(int, const void *, size_t)>("write");
    if (!shim_fd_is_temp(fd)) return next(fd, buf, count);
    if (shim_is("VIREO_SHIM_FAIL", "write")) {
        errno = EIO;
        return -1;
    }
    if (shim_is("VIREO_SHIM_STALL", "write")) {
        next(fd, buf, count / 2);
        fsync(fd);
        shim_stall();
    }
    if (shim_is("VIREO_SHIM_SHORT", "1") && count > 1) count = 1;
    return next(fd, buf, count);
}

extern "C" int fsync(int fd) {
    static auto next = shim_next<int (*)(int)>("fsync");
    if (shim_fd_is_temp(fd)) {
        if (shim_is("VIREO_SHIM_FAIL", "fsync")) {
            errno = EIO;
            return -1;
        }
        if (shim_is("VIREO_SHIM_STALL", "fsync")) shim_stall();
    }
    return next(fd);
}

// Like the kernel's close, a failing close still releases the descriptor.
extern "C" int close(int fd) {
    static auto next = shim_next<int (*)(int)>("close");
    if (shim_fd_is_temp(fd)) {
        if (shim_is("VIREO_SHIM_STALL", "close")) shim_stall();
        if (shim_is("VIREO_SHIM_FAIL", "close")) {
            next(fd);
            errno = EIO;
            return -1;
        }
    }
    return next(fd);
}

extern "C" int rename(const char *from, const char *to) {
    static auto next = shim_next<int (*)(const char *, const char *)>("rename");
    if (std::strstr(from, marker)) {
        if (shim_is("VIREO_SHIM_STALL", "rename")) shim_stall();
        if (shim_is("VIREO_SHIM_FAIL", "rename")) {
            errno = EIO;
            return -1;
        }
    }
    return next(from, to);
}
