// Atomic saves: write a temporary file beside the target, make it durable,
// then rename it into place. rename() within one folder replaces the old
// file in one step, so a reader, a crash or a kill sees either the old
// file or the complete new one, never an empty or half-written file.
#include "fileio/fileio.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string fileio_folder_of(const std::string &path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

constexpr char fileio_temp_prefix[] = ".vireo-save-";

// The process that made a temporary file, from its name
// ".vireo-save-PID-SERIAL"; 0 for a name of any other form.
pid_t fileio_temp_owner(const char *name) {
    const size_t n = sizeof fileio_temp_prefix - 1;
    if (std::strncmp(name, fileio_temp_prefix, n) != 0) return 0;
    char *end = nullptr;
    errno = 0;
    const unsigned long pid = std::strtoul(name + n, &end, 10);
    if (errno || end == name + n || *end != '-' || pid == 0 || pid > INT_MAX) return 0;
    const char *serial = end + 1;
    std::strtoul(serial, &end, 10);
    if (end == serial || *end) return 0;
    return static_cast<pid_t>(pid);
}

// A process that still runs may still rename its file; one we may not
// signal runs too.
bool fileio_process_runs(pid_t pid) {
    return pid == getpid() || kill(pid, 0) == 0 || errno == EPERM;
}

// A short name of our own, so that even a target whose name is as long as
// the filesystem allows has a temporary sibling; O_EXCL never reuses a
// file that exists, whoever left it.
int fileio_create_temp(const std::string &folder, std::string &temp) {
    static std::atomic<unsigned> serial{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        temp = folder + "/.vireo-save-" + std::to_string(getpid()) + "-" + std::to_string(serial++);
        int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

// write() may take fewer bytes than offered (a signal, a pipe-like file
// system); only an error or no progress at all is a failure.
bool fileio_write_all(int fd, const unsigned char *p, size_t size) {
    while (size > 0) {
        ssize_t n = write(fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = EIO;
            return false;
        }
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// The rename itself must reach the disk too; a file system that cannot
// sync a folder still has the new file in place, so this is best effort.
void fileio_sync_folder(const std::string &folder) {
    int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

// Removes the temporary file of a failed save without losing the errno
// that says why it failed.
int fileio_abandon(int fd, const std::string &temp) {
    int err = errno;
    if (fd >= 0) close(fd);
    unlink(temp.c_str());
    errno = err;
    return -1;
}

} // namespace

void fileio_sweep_saves(const char *folder) {
    DIR *dir = opendir(folder);
    if (!dir) return;
    const time_t now = time(nullptr);
    while (const dirent *e = readdir(dir)) {
        const pid_t owner = fileio_temp_owner(e->d_name);
        if (!owner || fileio_process_runs(owner)) continue;
        const std::string path = std::string(folder) + "/" + e->d_name;
        struct stat st;
        if (lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
            now - st.st_mtime > FILEIO_LEFTOVER_AGE)
            unlink(path.c_str());
    }
    closedir(dir);
}

int fileio_save(const char *path, const void *data, size_t size) {
    const std::string target(path);
    const std::string folder = fileio_folder_of(target);
    fileio_sweep_saves(folder.c_str());
    std::string temp;
    int fd = fileio_create_temp(folder, temp);
    if (fd < 0) return -1;
    struct stat old;
    if (stat(path, &old) == 0 && S_ISREG(old.st_mode) && fchmod(fd, old.st_mode & 07777) != 0)
        return fileio_abandon(fd, temp);
    if (!fileio_write_all(fd, static_cast<const unsigned char *>(data), size) || fsync(fd) != 0)
        return fileio_abandon(fd, temp);
    if (close(fd) != 0) return fileio_abandon(-1, temp);
    if (rename(temp.c_str(), path) != 0) return fileio_abandon(-1, temp);
    fileio_sync_folder(folder);
    return 0;
}

int fileio_save_stream(const char *path, const std::function<bool(std::FILE *)> &write) {
    char *buf = nullptr;
    size_t size = 0;
    std::FILE *mem = open_memstream(&buf, &size);
    if (!mem) return -1;
    errno = 0;
    bool composed = write(mem);
    int err = errno ? errno : EIO;
    composed = std::fclose(mem) == 0 && composed;
    int result = -1;
    if (composed) {
        result = fileio_save(path, buf, size);
    } else {
        errno = err;
    }
    int save_err = errno;
    std::free(buf);
    errno = save_err;
    return result;
}
