// A small zip archive writer for tests: stored and deflated members, archive
// comments, an optional data descriptor layout (sizes and CRC only after the
// data, as streaming writers produce) and room before the archive.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace zip_writer {

struct member_t {
    std::string name;
    std::string data;
    uint16_t method = 8;          // 0 stored, 8 deflated, anything else written as stored bytes
    bool data_descriptor = false; // zero sizes and CRC in the local header
};

inline std::string deflate_raw(const std::string &in) {
    z_stream zs{};
    deflateInit2(&zs, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&zs, uLong(in.size())), '\0');
    zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(in.data()));
    zs.avail_in = uInt(in.size());
    zs.next_out = reinterpret_cast<Bytef *>(out.data());
    zs.avail_out = uInt(out.size());
    deflate(&zs, Z_FINISH);
    out.resize(zs.total_out);
    deflateEnd(&zs);
    return out;
}

inline void put16(std::string &s, uint32_t v) {
    s += char(v & 0xFF);
    s += char((v >> 8) & 0xFF);
}
inline void put32(std::string &s, uint32_t v) {
    put16(s, v & 0xFFFF);
    put16(s, v >> 16);
}

inline uint32_t crc_of(const std::string &d) {
    return uint32_t(crc32(0, reinterpret_cast<const Bytef *>(d.data()), uInt(d.size())));
}

// The bytes of an archive holding `members`, with `comment` as its comment.
inline std::string build(const std::vector<member_t> &members, const std::string &comment = "",
                         const std::string &prefix = "") {
    std::string out = prefix, cd;
    for (const member_t &m : members) {
        std::string payload = m.method == 8 ? deflate_raw(m.data) : m.data;
        uint32_t crc = crc_of(m.data);
        uint32_t offset = uint32_t(out.size());
        bool dd = m.data_descriptor;
        put32(out, 0x04034B50);
        put16(out, 20);
        put16(out, dd ? 0x0008 : 0);
        put16(out, m.method);
        put32(out, 0); // time, date
        put32(out, dd ? 0 : crc);
        put32(out, dd ? 0 : uint32_t(payload.size()));
        put32(out, dd ? 0 : uint32_t(m.data.size()));
        put16(out, uint32_t(m.name.size()));
        put16(out, 0);
        out += m.name;
        out += payload;
        if (dd) {
            put32(out, 0x08074B50);
            put32(out, crc);
            put32(out, uint32_t(payload.size()));
            put32(out, uint32_t(m.data.size()));
        }
        put32(cd, 0x02014B50);
        put16(cd, 20);
        put16(cd, 20);
        put16(cd, dd ? 0x0008 : 0);
        put16(cd, m.method);
        put32(cd, 0);
        put32(cd, crc);
        put32(cd, uint32_t(payload.size()));
        put32(cd, uint32_t(m.data.size()));
        put16(cd, uint32_t(m.name.size()));
        put16(cd, 0); // extra
        put16(cd, 0); // comment
        put16(cd, 0); // disk
        put16(cd, 0); // internal attributes
        put32(cd, 0); // external attributes
        put32(cd, offset);
        cd += m.name;
    }
    uint32_t cd_offset = uint32_t(out.size());
    out += cd;
    put32(out, 0x06054B50);
    put16(out, 0);
    put16(out, 0);
    put16(out, uint32_t(members.size()));
    put16(out, uint32_t(members.size()));
    put32(out, uint32_t(cd.size()));
    put32(out, cd_offset);
    put16(out, uint32_t(comment.size()));
    out += comment;
    return out;
}

inline void write_file(const std::string &path, const std::string &bytes) {
    std::FILE *f = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

} // namespace zip_writer
