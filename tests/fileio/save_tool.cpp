// Saves its second argument as the file named by its first, through the
// atomic writer, so that tests can run a save in a process of its own
// (with a failing file system preloaded, or to kill it half-way).
#include "fileio/fileio.h"

#include <cstdio>
#include <cstring>

int main(int argc, char **argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s FILE TEXT\n", argv[0]);
        return 2;
    }
    if (fileio_save(argv[1], argv[2], std::strlen(argv[2])) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
