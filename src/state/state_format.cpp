// Encoding and decoding of the save-state file. Every length read from a
// file is checked against what is left before it is used.
#include "state/state_format.h"

#include <cstring>

#include "state/crc32.h"

namespace {

void put_u8(std::vector<uint8_t> &out, uint32_t v) {
    out.push_back((uint8_t)v);
}
void put_u16(std::vector<uint8_t> &out, uint32_t v) {
    // Low byte first on hosts of either byte order, since the shift works on the value and not on
    // memory: 0x1234 goes out as 34 12.
    for (int i = 0; i < 2; i++) out.push_back((uint8_t)(v >> (8 * i)));
}
void put_u32(std::vector<uint8_t> &out, uint32_t v) {
    for (int i = 0; i < 4; i++) out.push_back((uint8_t)(v >> (8 * i)));
}
void put_name(std::vector<uint8_t> &out, const std::string &name) {
    // The length takes 16 bits, so a name must stay below 65536 bytes.
    put_u16(out, (uint32_t)name.size());
    out.insert(out.end(), name.begin(), name.end());
}

// Reads p[0] to p[3] unchecked, so the caller must know that four bytes are there. Going byte by
// byte, it needs no alignment.
uint32_t get_u32(const uint8_t *p) {
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

uint32_t body_crc(const uint8_t *data, size_t len) {
    return state_crc32(0, data, len);
}

// A cursor over the body that refuses to read past its end.
struct reader_t {
    const uint8_t *p;
    size_t left;
    bool take(size_t n, const uint8_t **out) {
        // Comparing with what is left, rather than adding n to p, cannot overflow however large n
        // is. A refusal moves nothing and leaves *out unset.
        if (n > left) return false;
        *out = p;
        p += n;
        left -= n;
        return true;
    }
    bool u8(uint32_t *v) {
        const uint8_t *b;
        if (!take(1, &b)) return false;
        *v = b[0];
        return true;
    }
    bool u16(uint32_t *v) {
        const uint8_t *b;
        if (!take(2, &b)) return false;
        *v = (uint32_t)b[0] | (uint32_t)b[1] << 8;
        return true;
    }
    bool u32(uint32_t *v) {
        const uint8_t *b;
        if (!take(4, &b)) return false;
        *v = get_u32(b);
        return true;
    }
    bool name(std::string *s) {
        uint32_t n;
        const uint8_t *b;
        // The order matters: n has a value only once u16 has succeeded.
        if (!u16(&n) || !take(n, &b)) return false;
        s->assign((const char *)b, n);
        return true;
    }
};

// Whether count, type and len agree is not asked here; bind_fields compares them with the
// registry's key.
bool parse_field(reader_t &r, state_field_t *f) {
    uint32_t type, len;
    if (!r.name(&f->name) || !r.u8(&type) || !r.u32(&f->count) || !r.u32(&len)) return false;
    f->type = (int)type;
    f->len = len;
    return r.take(len, &f->data);
}

bool parse_body(reader_t r, uint32_t format, std::vector<state_section_t> *sections) {
    uint32_t count;
    if (!r.u32(&count)) return false;
    // The count comes from the file, so nothing is reserved by it: one that is too large ends at
    // the first read past the body.
    for (uint32_t s = 0; s < count; s++) {
        state_section_t sec;
        uint32_t fields;
        // In format 1 the version word is not read, and sec.version keeps its initial 1.
        if (!r.name(&sec.name) || (format >= 2 && !r.u32(&sec.version)) || !r.u32(&fields))
            return false;
        for (uint32_t i = 0; i < fields; i++) {
            state_field_t f;
            if (!parse_field(r, &f)) return false;
            sec.fields.push_back(std::move(f));
        }
        sections->push_back(std::move(sec));
    }
    // Bytes left after the last section mean the counts do not match the body, so it is refused.
    return r.left == 0;
}

} // namespace

// The file is written in one pass: the header's room first, and each count
// and the CRC put in place once known.
state_writer_t::state_writer_t() : out_(state_header_size + 4) {
    out_.reserve(1 << 16); // more than a machine's state: no growing on the way
}

void state_writer_t::close_section() {
    if (!open_) return;
    put_u32_at(count_at_, fields_);
    open_ = false;
}

void state_writer_t::section(const std::string &name, uint32_t version) {
    close_section();
    put_name(out_, name);
    put_u32(out_, version);
    // Kept as an offset, because out_ may move its storage as it grows.
    count_at_ = out_.size();
    put_u32(out_, 0);
    fields_ = 0;
    sections_++;
    open_ = true;
}

// The address returned holds only until out_ grows again, as the next field or section makes it
// do.
uint8_t *state_writer_t::field(const std::string &name, int type, uint32_t count, size_t len) {
    put_name(out_, name);
    put_u8(out_, (uint32_t)type);
    put_u32(out_, count);
    put_u32(out_, (uint32_t)len);
    fields_++;
    const size_t at = out_.size();
    out_.resize(at + len);
    return out_.data() + at;
}

void state_writer_t::field(const std::string &name, int type, uint32_t count, const uint8_t *bytes,
                           size_t len) {
    if (len) memcpy(field(name, type, count, len), bytes, len);
}

void state_writer_t::put_u32_at(size_t at, uint32_t v) {
    for (int i = 0; i < 4; i++) out_[at + i] = (uint8_t)(v >> (8 * i));
}

std::vector<uint8_t> state_writer_t::finish(const state_header_t &h) {
    close_section();
    // The body starts with the section count, in the four bytes the constructor added after the
    // header's room.
    put_u32_at(state_header_size, sections_);
    const size_t body_len = out_.size() - state_header_size;
    // The pushes below set the offsets that state_parse reads: format at 8, header length at 12,
    // version text at 16, game at 32, configuration at 36, body length at 40, CRC at 44 and system
    // ROMs at 48, which ends at 52.
    std::vector<uint8_t> head(state_magic, state_magic + sizeof state_magic);
    put_u32(head, state_format_version); // the layout written here, whatever h says
    put_u32(head, (uint32_t)state_header_size);
    char version[16] = {};
    // Copies at most 15 characters into the zeroed array, so the last byte stays zero.
    strncpy(version, h.version.c_str(), sizeof version - 1);
    head.insert(head.end(), version, version + sizeof version);
    put_u32(head, h.game_id);
    put_u32(head, h.config);
    put_u32(head, (uint32_t)body_len);
    put_u32(head, body_crc(out_.data() + state_header_size, body_len));
    put_u32(head, h.system_id);
    memcpy(out_.data(), head.data(), state_header_size);
    return std::move(out_);
}

bool state_parse(const uint8_t *data, size_t len, state_image_t *out, std::string *error) {
    if (len < sizeof state_magic || memcmp(data, state_magic, sizeof state_magic) != 0) {
        *error = "not a vireo save state";
        return false;
    }
    // Enough for the format at 8 and the header length at 12, the two words needed before the
    // header's size is known.
    if (len < 16) {
        *error = "truncated";
        return false;
    }
    out->header.format = get_u32(data + 8);
    if (out->header.format > state_format_version) {
        *error = "made by a newer vireo (state format " + std::to_string(out->header.format) + ")";
        return false;
    }
    if (out->header.format < 1) {
        *error = "format version " + std::to_string(out->header.format) + " is not supported";
        return false;
    }
    const uint32_t header_len = get_u32(data + 12);
    if (header_len < state_header_min_size) {
        *error = "corrupt header";
        return false;
    }
    // With at least 48 bytes of header present, the fixed offsets up to the CRC at 44 can be read.
    if (len < header_len) {
        *error = "truncated";
        return false;
    }
    out->header.version.assign((const char *)data + 16, strnlen((const char *)data + 16, 15));
    out->header.game_id = get_u32(data + 32);
    out->header.config = get_u32(data + 36);
    // A 48-byte header ends before this word, so it is read only when the header's length covers
    // it.
    out->header.has_system_id = header_len >= state_header_size;
    out->header.system_id = out->header.has_system_id ? get_u32(data + 48) : 0;
    const uint32_t body_len = get_u32(data + 40);
    // header_len is at most len by now, so the subtraction cannot wrap. A 100-byte file with a
    // 52-byte header must name a body of exactly 48.
    if (body_len > len - header_len) {
        *error = "truncated";
        return false;
    }
    if (body_len < len - header_len) {
        *error = "trailing bytes after the state";
        return false;
    }
    const uint8_t *body = data + header_len;
    if (body_crc(body, body_len) != get_u32(data + 44)) {
        *error = "corrupt (CRC mismatch)";
        return false;
    }
    // Drops what an earlier parse left in *out. After a failure below, *out may hold some of the
    // sections, so it counts only when true is returned.
    out->sections.clear();
    if (!parse_body(reader_t{body, body_len}, out->header.format, &out->sections)) {
        *error = "corrupt body";
        return false;
    }
    return true;
}
