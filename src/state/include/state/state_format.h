// The save-state file format: a fixed header (magic, format version, the
// vireo version, the game's identity and the machine's configuration) and a
// body of named sections, one per registry hierarchy, each with the version
// of its contents and a list of named, typed, counted fields. Everything is little-endian; a CRC-32 covers the
// body. This layer knows bytes only: it neither reads the registry nor
// touches the machine, so bad files can be examined without risk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr char state_magic[8] = {'V', 'I', 'R', 'E', 'O', 'V', 'S', 'T'};
// Format 2 gives every section a version; format 1 files, whose sections
// have none, are read as version 1 of each.
constexpr uint32_t state_format_version = 2;
// The header this vireo writes; files of earlier ones have the first 48
// bytes of it (no system ROM identity), and a reader skips what a later one
// may add after it (the header names its own length).
constexpr size_t state_header_size = 52;
constexpr size_t state_header_min_size = 48;
// No machine state comes near this; anything larger is refused unread.
constexpr size_t state_max_size = 4u << 20;

// Header bits of the machine's configuration.
constexpr uint32_t STATE_CFG_ECS = 1;
constexpr uint32_t STATE_CFG_VOICE = 2;

struct state_header_t {
    uint32_t format = state_format_version;
    std::string version; // of the program that wrote the file, at most 15 characters
    uint32_t game_id = 0;   // the game's and system ROMs' identity together
    uint32_t system_id = 0; // the system ROMs' alone, when has_system_id
    bool has_system_id = true;
    uint32_t config = 0; // STATE_CFG_*
};

// A field as found in a file: its bytes stay in the file's buffer.
struct state_field_t {
    std::string name;
    int type = 0; // the registry's type numbers
    uint32_t count = 0;
    const uint8_t *data = nullptr;
    size_t len = 0;
};

struct state_section_t {
    std::string name; // the hierarchy's path of section ids, levels joined by '/'
    uint32_t version = 1;
    std::vector<state_field_t> fields;
};

struct state_image_t {
    state_header_t header;
    std::vector<state_section_t> sections;
};

// Builds a file: header first, then sections of fields in order.
class state_writer_t {
  public:
    state_writer_t();
    void section(const std::string &name, uint32_t version = 1);
    // `bytes` holds count elements of the type, already little-endian.
    void field(const std::string &name, int type, uint32_t count, const uint8_t *bytes, size_t len);
    // The same with the len bytes of the value left for the caller to fill
    // (before the next call) at the address returned.
    uint8_t *field(const std::string &name, int type, uint32_t count, size_t len);
    // The file; the writer is spent.
    std::vector<uint8_t> finish(const state_header_t &header);

  private:
    void close_section();
    void put_u32_at(size_t at, uint32_t v);
    std::vector<uint8_t> out_;
    size_t count_at_ = 0; // where the open section's field count goes
    uint32_t sections_ = 0;
    uint32_t fields_ = 0;
    bool open_ = false;
};

// Checks the magic, version, sizes and CRC and splits the body into
// sections; false with the reason in *error. Fields point into `data`.
bool state_parse(const uint8_t *data, size_t len, state_image_t *out, std::string *error);
