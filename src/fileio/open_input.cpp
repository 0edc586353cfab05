// Bounded, non-blocking input opens. open() on a FIFO waits for a writer
// and a read of /dev/zero never ends, so the file is opened with O_NONBLOCK
// (which makes open return at once for any kind of file), checked to be a
// regular file of a sane size, and only then switched back to blocking
// reads for stdio.
#include "fileio/fileio.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

int fileio_refuse(int fd, int err, std::string *reason, const std::string &why) {
    if (fd >= 0) close(fd);
    if (reason) *reason = why;
    errno = err;
    return -1;
}

// The descriptor of PATH if it is a regular file of at most MAX_SIZE bytes.
int fileio_open_regular(const char *path, uint64_t max_size, std::string *reason) {
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return fileio_refuse(-1, errno, reason, std::strerror(errno));
    struct stat st;
    if (fstat(fd, &st) != 0) return fileio_refuse(fd, errno, reason, std::strerror(errno));
    if (S_ISDIR(st.st_mode)) return fileio_refuse(fd, EISDIR, reason, "is a directory");
    if (!S_ISREG(st.st_mode)) return fileio_refuse(fd, EINVAL, reason, "not a regular file");
    if (static_cast<uint64_t>(st.st_size) > max_size)
        return fileio_refuse(fd, EFBIG, reason,
                             "larger than " + std::to_string(max_size) + " bytes");
    int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
        return fileio_refuse(fd, errno, reason, std::strerror(errno));
    return fd;
}

} // namespace

std::FILE *fileio_open_input(const char *path, uint64_t max_size, std::string *reason) {
    int fd = fileio_open_regular(path, max_size, reason);
    if (fd < 0) return nullptr;
    std::FILE *f = fdopen(fd, "rb");
    if (!f) fileio_refuse(fd, errno, reason, std::strerror(errno));
    return f;
}

int fileio_read_input(const char *path, uint64_t max_size, std::vector<uint8_t> &bytes,
                      std::string *reason) {
    bytes.clear();
    int fd = fileio_open_regular(path, max_size, reason);
    if (fd < 0) return -1;
    uint8_t chunk[4096];
    for (;;) {
        ssize_t n = read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            bytes.clear();
            return fileio_refuse(fd, errno, reason, std::strerror(errno));
        }
        if (n == 0) break;
        if (bytes.size() + static_cast<size_t>(n) > max_size) {
            bytes.clear();
            return fileio_refuse(fd, EFBIG, reason,
                                 "larger than " + std::to_string(max_size) + " bytes");
        }
        bytes.insert(bytes.end(), chunk, chunk + n);
    }
    close(fd);
    return 0;
}
