// A temporary run directory for tests that build the machine: system ROMs and
// games written on the spot, removed with the fixture.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

struct test_run_dir {
    std::string path;

    test_run_dir() {
        char tmpl[] = "/tmp/vireo-test-XXXXXX";
        path = mkdtemp(tmpl);
    }
    ~test_run_dir() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    std::string file(const std::string &name) const { return path + "/" + name; }
    // Removes everything in the directory, keeping the directory.
    void clear() const {
        for (const auto &entry : std::filesystem::directory_iterator(path))
            std::filesystem::remove_all(entry.path());
    }

    void write(const std::string &name, const std::vector<uint8_t> &bytes) const {
        std::filesystem::create_directories(std::filesystem::path(file(name)).parent_path());
        FILE *f = fopen(file(name).c_str(), "wb");
        fwrite(bytes.data(), 1, bytes.size(), f);
        fclose(f);
    }
    void write_text(const std::string &name, const std::string &text) const {
        write(name, std::vector<uint8_t>(text.begin(), text.end()));
    }
    void write_words(const std::string &name, const std::vector<uint16_t> &words) const {
        std::vector<uint8_t> bytes;
        for (uint16_t w : words) {
            bytes.push_back((uint8_t)(w >> 8));
            bytes.push_back((uint8_t)w);
        }
        write(name, bytes);
    }
    // The keypad skin: the screen does not open without one.
    void copy_skin() const {
        for (const char *png : {"nums", "nums_t", "nums_s", "nums_c", "nums_c_t", "nums_c_s"})
            copy_asset(std::string("graphics/default/") + png + ".png");
    }
    // Everything the program needs to start on the free demo.
    void copy_free_assets() const {
        for (const char *f : {"exec.bin", "grom.bin", "game.bin", "game.cfg", "help.txt"})
            copy_asset(f);
        copy_skin();
    }
    // Copies a file of the built run directory (the free assets).
    void copy_asset(const std::string &name) const {
        std::filesystem::create_directories(std::filesystem::path(file(name)).parent_path());
        std::filesystem::copy_file(std::string(VIREO_BINARY_DIR) + "/run/" + name, file(name),
                                   std::filesystem::copy_options::overwrite_existing);
    }
};

// The whole contents of a file (empty when it cannot be read).
inline std::vector<uint8_t> slurp(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Inside a child process of a death test: report a failed condition on
// standard error and leave with status 1.
#define CHILD_CHECK(cond)                                                                          \
    do {                                                                                           \
        if (!(cond)) {                                                                             \
            fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond);               \
            _exit(1);                                                                              \
        }                                                                                          \
    } while (0)
