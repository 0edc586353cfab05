// Minimal zip archive reader: lists the members of an archive whose names end
// in one of a few extensions and extracts one member to a temporary file.
// Archives come from the user's card and are untrusted: every size, offset and
// length in them is checked against the bytes actually read.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Result codes of the reader (0 is success).
enum {
    ZIP_ERR_OPEN = 13,     // archive cannot be opened
    ZIP_ERR_FORMAT = 14,   // unreadable, or no central directory
    ZIP_ERR_NO_MATCH = 15, // no member with a wanted extension
    ZIP_ERR_EXTRACT = 16,  // member cannot be extracted
};

// Largest member the reader extracts; a game image is far smaller.
constexpr uint32_t ZIP_MAX_MEMBER = 16u << 20;

struct zip_info_t {
    std::string zip_path;     // archive to list
    std::string zip_ext_list; // 4-character extensions, e.g. ".rom.bin.int.itv"
    // Listing: per member, its name, a NUL byte and its local header offset as
    // 4 bytes little-endian; entries follow each other directly.
    std::vector<char> zip_list;
    int zip_count = 0;       // members listed
    uint32_t zip_offset = 0; // local header offset of the member being extracted
};

// One entry of a listing, decoded.
struct zip_entry_t {
    std::string name;
    uint32_t offset;
};

// Lists the members of info->zip_path matching info->zip_ext_list into
// info->zip_list / zip_count. Returns 0, ZIP_ERR_OPEN, ZIP_ERR_FORMAT or
// ZIP_ERR_NO_MATCH.
int zip_dir(zip_info_t *info);

// Decodes a listing built by zip_dir.
std::vector<zip_entry_t> zip_list_entries(const zip_info_t &info);

// Extracts the member whose local header is at `offset` into
// "<home_dir>/unzip.<ext>" (home_dir: the program directory), whose name goes
// to out_path. Stored and
// deflated members are supported; the data must match the size and CRC-32 of
// the central directory. Returns 0 or ZIP_ERR_EXTRACT (no output file is left
// behind on failure).
int zip_extract(const char *archive, std::string &out_path, uint32_t offset, const char *ext,
                const char *home_dir);
// The same member into memory: 0, or ZIP_ERR_EXTRACT with `bytes` empty.
int zip_read_member(const char *archive, uint32_t offset, std::vector<uint8_t> *bytes);
