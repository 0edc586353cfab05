// The file I/O every part of vireo shares: saving a file so that a failure
// or a kill never loses the previous good copy, and opening an input file
// so that a FIFO, a device or an endless stream can neither hang nor flood
// the program. No SDL; usable by the chips, the front end and the tools.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

// Saves SIZE bytes at DATA as the file PATH, atomically: the bytes go to a
// temporary file in the same folder, every write, the flush to disk and the
// close are checked, and only then is it renamed over PATH. On any failure
// the temporary file is removed, PATH is left as it was, errno tells why
// and the result is -1; 0 on success. The new file takes the old one's mode
// bits; a symbolic link at PATH is replaced by the file, not followed. A kill
// half-way may leave a hidden ".vireo-save-PID-N" file beside PATH, never a
// damaged PATH; the next save into the folder clears such files away
// (fileio_sweep_saves).
int fileio_save(const char *path, const void *data, size_t size);

// Seconds after which the temporary file of a save whose process is gone is
// taken for a leftover.
constexpr long FILEIO_LEFTOVER_AGE = 60;

// Removes from FOLDER the temporary files of saves that were killed: those
// whose process (named in the file's name) no longer runs and that are
// older than FILEIO_LEFTOVER_AGE. Programs call it at start for the
// folders they save into.
void fileio_sweep_saves(const char *folder);

// As fileio_save, for savers that print or stream: WRITE composes the file
// on an in-memory stream and returns false to abandon the save (errno is
// then EIO unless WRITE set it).
int fileio_save_stream(const char *path, const std::function<bool(std::FILE *)> &write);

// The bound for readers that limit what they read themselves (a fixed
// number of words, a parser's own cap): the file's size is then no reason
// to refuse it.
constexpr uint64_t FILEIO_ANY_SIZE = UINT64_MAX;

// Opens PATH for reading without ever blocking on it: links are followed,
// and only a regular file of at most MAX_SIZE bytes is accepted. On refusal
// returns nullptr, sets errno and, when REASON is given, stores why in it
// (the system's reason, "not a regular file", "is a directory" or "larger
// than N bytes"), for a message that names the file.
std::FILE *fileio_open_input(const char *path, uint64_t max_size, std::string *reason);

// Reads the whole of PATH, opened as fileio_open_input does, into BYTES; a
// file that grows past MAX_SIZE while it is read is refused too. Returns 0,
// or -1 with errno and REASON set as for fileio_open_input.
int fileio_read_input(const char *path, uint64_t max_size, std::vector<uint8_t> &bytes,
                      std::string *reason);

// Position of the "." that starts NAME's extension, looked for in the file
// name only (a "." in a folder's name, roms/v1.2/game, is none); npos
// without one.
size_t fileio_extension_dot(const std::string &name);
