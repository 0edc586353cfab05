#include "zip/zip.h"

#include <zlib.h>

#include "fileio/fileio.h"
#include "notes/notes.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <strings.h>

namespace {

constexpr uint32_t SIG_END_RECORD = 0x06054B50;
constexpr size_t END_RECORD_SIZE = 22;
// The end record sits within its own size plus the longest comment (16-bit
// length) of the end of the file.
constexpr size_t END_SEARCH_SPAN = END_RECORD_SIZE + 0xFFFF;
constexpr size_t CD_HEADER_SIZE = 46;
constexpr size_t LOCAL_HEADER_SIZE = 30;
constexpr size_t CHUNK = 16384;

constexpr uint16_t METHOD_STORED = 0;
constexpr uint16_t METHOD_DEFLATED = 8;

struct file_closer {
    void operator()(std::FILE *f) const { std::fclose(f); }
};
using file_ptr = std::unique_ptr<std::FILE, file_closer>;

uint16_t get16(const uint8_t *p) {
    return uint16_t(p[0] | p[1] << 8);
}
uint32_t get32(const uint8_t *p) {
    return uint32_t(get16(p)) | uint32_t(get16(p + 2)) << 16;
}

// One member as the central directory describes it.
struct cd_entry_t {
    std::string name;
    uint16_t method;
    uint32_t crc;
    uint32_t csize;
    uint32_t usize;
    uint32_t local_offset;
};

// The archive file with its size known, and exact positioned reads.
class archive_t {
  public:
    bool open(const char *path) {
        std::string reason;
        file_.reset(fileio_open_input(path, FILEIO_ANY_SIZE, &reason));
        if (!file_) note(NOTE_ERROR, "cannot read %s: %s\n", path, reason.c_str());
        if (!file_ || fseeko(file_.get(), 0, SEEK_END) != 0) return false;
        off_t end = ftello(file_.get());
        if (end < 0) return false;
        size_ = uint64_t(end);
        return true;
    }
    uint64_t size() const { return size_; }
    // Reads exactly len bytes at pos; false if they are not all in the file.
    bool read(uint64_t pos, void *dst, size_t len) {
        if (pos > size_ || len > size_ - pos) return false;
        if (fseeko(file_.get(), off_t(pos), SEEK_SET) != 0) return false;
        return std::fread(dst, 1, len, file_.get()) == len;
    }

  private:
    file_ptr file_;
    uint64_t size_ = 0;
};

// Finds the end record and reads the central directory it points at.
// Returns 0 or ZIP_ERR_FORMAT.
int read_central_directory(archive_t &ar, std::vector<uint8_t> &cd, unsigned &entries) {
    size_t span = size_t(std::min<uint64_t>(ar.size(), END_SEARCH_SPAN));
    if (span < END_RECORD_SIZE) return ZIP_ERR_FORMAT;
    uint64_t base = ar.size() - span;
    std::vector<uint8_t> tail(span);
    if (!ar.read(base, tail.data(), span)) return ZIP_ERR_FORMAT;

    // Search from the end: a stray signature inside member data or an
    // earlier archive is then never preferred to the real record.
    for (size_t p = span - END_RECORD_SIZE + 1; p-- > 0;) {
        const uint8_t *rec = tail.data() + p;
        if (get32(rec) != SIG_END_RECORD) continue;
        unsigned total = get16(rec + 10);
        uint32_t size = get32(rec + 12);
        uint32_t offset = get32(rec + 16);
        if (total == 0) continue;
        if (size == 0) return ZIP_ERR_FORMAT;
        // A directory outside the file means the signature was not a record.
        if (uint64_t(offset) + size > base + p) continue;
        cd.resize(size);
        if (!ar.read(offset, cd.data(), size)) return ZIP_ERR_FORMAT;
        entries = total;
        return 0;
    }
    return ZIP_ERR_FORMAT;
}

// Walks the central directory, stopping at the first header that does not fit
// in the bytes read.
std::vector<cd_entry_t> parse_entries(const std::vector<uint8_t> &cd, unsigned total) {
    std::vector<cd_entry_t> out;
    size_t pos = 0;
    for (unsigned i = 0; i < total; i++) {
        if (cd.size() - pos < CD_HEADER_SIZE) break;
        const uint8_t *h = cd.data() + pos;
        size_t name_len = get16(h + 28);
        size_t skip = CD_HEADER_SIZE + name_len + get16(h + 30) + get16(h + 32);
        if (cd.size() - pos - CD_HEADER_SIZE < name_len) break;
        out.push_back({std::string(reinterpret_cast<const char *>(h + CD_HEADER_SIZE), name_len),
                       get16(h + 10), get32(h + 16), get32(h + 20), get32(h + 24), get32(h + 42)});
        if (cd.size() - pos < skip) break;
        pos += skip;
    }
    return out;
}

int load_entries(const char *path, archive_t &ar, std::vector<cd_entry_t> &entries) {
    if (!ar.open(path)) return ZIP_ERR_OPEN;
    std::vector<uint8_t> cd;
    unsigned total = 0;
    if (int rc = read_central_directory(ar, cd, total)) return rc;
    entries = parse_entries(cd, total);
    return 0;
}

bool matches_ext(const std::string &name, const std::string &ext_list) {
    if (name.size() < 4) return false;
    const char *tail = name.c_str() + name.size() - 4;
    for (size_t i = 0; i + 4 <= ext_list.size(); i += 4) {
        if (strncasecmp(tail, ext_list.c_str() + i, 4) == 0) return true;
    }
    return false;
}

// Output sink that writes to the file and keeps size and CRC-32 of the data.
// Where an extracted member goes: a file, or (out null) memory.
struct sink_t {
    std::FILE *out;
    std::vector<uint8_t> *bytes = nullptr;
    uint64_t size = 0;
    uLong crc = crc32(0, nullptr, 0);
    bool put(const uint8_t *data, size_t len) {
        size += len;
        if (size > ZIP_MAX_MEMBER) return false;
        crc = crc32(crc, data, uInt(len));
        if (!out) {
            bytes->insert(bytes->end(), data, data + len);
            return true;
        }
        return std::fwrite(data, 1, len, out) == len;
    }
};

bool copy_stored(archive_t &ar, uint64_t pos, uint32_t len, sink_t &sink) {
    uint8_t buf[CHUNK];
    while (len > 0) {
        size_t n = std::min<size_t>(len, CHUNK);
        if (!ar.read(pos, buf, n) || !sink.put(buf, n)) return false;
        pos += n;
        len -= uint32_t(n);
    }
    return true;
}

bool inflate_raw(archive_t &ar, uint64_t pos, uint32_t len, uint32_t expected, sink_t &sink) {
    z_stream zs{};
    if (inflateInit2(&zs, -MAX_WBITS) != Z_OK) return false;
    std::unique_ptr<z_stream, int (*)(z_stream *)> guard(&zs, inflateEnd);
    uint8_t in[CHUNK];
    uint8_t out[CHUNK];
    int rc = Z_OK;
    while (rc == Z_OK) {
        // Once the compressed data is used up, inflate either flushes what it
        // still holds or answers Z_BUF_ERROR: a truncated stream fails.
        if (zs.avail_in == 0 && len > 0) {
            size_t n = std::min<size_t>(len, CHUNK);
            if (!ar.read(pos, in, n)) return false;
            pos += n;
            len -= uint32_t(n);
            zs.next_in = in;
            zs.avail_in = uInt(n);
        }
        zs.next_out = out;
        zs.avail_out = CHUNK;
        rc = inflate(&zs, Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END) return false;
        if (!sink.put(out, CHUNK - zs.avail_out) || sink.size > expected) return false;
    }
    return true;
}

bool extract_entry(archive_t &ar, const cd_entry_t &e, sink_t &sink) {
    if (e.usize > ZIP_MAX_MEMBER) return false;
    uint8_t local[LOCAL_HEADER_SIZE];
    if (!ar.read(e.local_offset, local, sizeof local)) return false;
    uint64_t data =
        uint64_t(e.local_offset) + LOCAL_HEADER_SIZE + get16(local + 26) + get16(local + 28);
    if (data > ar.size() || e.csize > ar.size() - data) return false;
    bool ok = false;
    if (e.method == METHOD_STORED) {
        ok = e.csize == e.usize && copy_stored(ar, data, e.csize, sink);
    } else if (e.method == METHOD_DEFLATED) {
        ok = inflate_raw(ar, data, e.csize, e.usize, sink);
    }
    return ok && sink.size == e.usize && sink.crc == e.crc;
}

} // namespace

int zip_dir(zip_info_t *info) {
    archive_t ar;
    std::vector<cd_entry_t> entries;
    if (int rc = load_entries(info->zip_path.c_str(), ar, entries)) return rc;
    info->zip_list.clear();
    info->zip_count = 0;
    for (const cd_entry_t &e : entries) {
        // A NUL inside a name would break the listing's NUL-terminated names.
        if (e.name.find('\0') != std::string::npos || !matches_ext(e.name, info->zip_ext_list))
            continue;
        info->zip_list.insert(info->zip_list.end(), e.name.begin(), e.name.end());
        info->zip_list.push_back('\0');
        for (int b = 0; b < 4; b++) info->zip_list.push_back(char(e.local_offset >> (8 * b)));
        info->zip_count++;
    }
    return info->zip_count ? 0 : ZIP_ERR_NO_MATCH;
}

std::vector<zip_entry_t> zip_list_entries(const zip_info_t &info) {
    std::vector<zip_entry_t> out;
    const std::vector<char> &l = info.zip_list;
    size_t pos = 0;
    while (pos < l.size()) {
        size_t end = pos;
        while (end < l.size() && l[end] != '\0') end++;
        if (l.size() - end < 5) break;
        const uint8_t *off = reinterpret_cast<const uint8_t *>(l.data() + end + 1);
        out.push_back({std::string(l.data() + pos, end - pos), get32(off)});
        pos = end + 5;
    }
    return out;
}

int zip_read_member(const char *archive, uint32_t offset, std::vector<uint8_t> *bytes) {
    bytes->clear();
    archive_t ar;
    std::vector<cd_entry_t> entries;
    if (load_entries(archive, ar, entries)) return ZIP_ERR_EXTRACT;
    for (const cd_entry_t &e : entries) {
        if (e.local_offset != offset) continue;
        sink_t sink{nullptr, bytes};
        if (extract_entry(ar, e, sink)) return 0;
        bytes->clear();
        return ZIP_ERR_EXTRACT;
    }
    return ZIP_ERR_EXTRACT;
}

int zip_extract(const char *archive, std::string &out_path, uint32_t offset, const char *ext,
                const char *home_dir) {
    out_path = std::string(home_dir) + "/unzip." + ext;
    // The extension names the temporary file; it must not reach another directory.
    if (std::strchr(ext, '/')) return ZIP_ERR_EXTRACT;

    archive_t ar;
    std::vector<cd_entry_t> entries;
    if (load_entries(archive, ar, entries)) return ZIP_ERR_EXTRACT;
    const cd_entry_t *entry = nullptr;
    for (const cd_entry_t &e : entries) {
        if (e.local_offset == offset) {
            entry = &e;
            break;
        }
    }
    if (!entry) return ZIP_ERR_EXTRACT;

    file_ptr out(std::fopen(out_path.c_str(), "wb"));
    if (!out) return ZIP_ERR_EXTRACT;
    sink_t sink{out.get()};
    bool ok = extract_entry(ar, *entry, sink);
    ok = std::fclose(out.release()) == 0 && ok;
    if (!ok) {
        std::remove(out_path.c_str());
        return ZIP_ERR_EXTRACT;
    }
    return 0;
}
