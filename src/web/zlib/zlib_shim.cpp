// zlib's raw inflate on inflate_whole: the compressed bytes are gathered as
// the caller hands them over and decoded once they hold the whole stream.
// A caller that runs out of input gets Z_BUF_ERROR, as from zlib.
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "web/zlib/inflate.h"

namespace {

// The largest member a stream may inflate to; game images are far smaller.
constexpr size_t MOST_OUT = 64u << 20;

struct state_t {
    std::vector<uint8_t> in, out;
    size_t given = 0; // of `out`, already handed to the caller
    bool whole = false;
};

} // namespace

extern "C" {

int inflateInit2(z_stream *strm, int window_bits) {
    if (!strm || window_bits != -MAX_WBITS) return Z_STREAM_ERROR;
    strm->state = new (std::nothrow) state_t;
    strm->total_in = strm->total_out = 0;
    strm->msg = nullptr;
    return strm->state ? Z_OK : Z_MEM_ERROR;
}

int inflate(z_stream *strm, int) {
    if (!strm || !strm->state) return Z_STREAM_ERROR;
    auto &s = *static_cast<state_t *>(strm->state);
    bool progress = false;
    if (!s.whole && strm->avail_in > 0) {
        s.in.insert(s.in.end(), strm->next_in, strm->next_in + strm->avail_in);
        strm->total_in += strm->avail_in;
        strm->next_in += strm->avail_in;
        strm->avail_in = 0;
        progress = true;
        switch (inflate_whole(s.in.data(), s.in.size(), MOST_OUT, s.out, nullptr)) {
        case INFLATE_DONE:
            s.whole = true;
            s.in.clear();
            break;
        case INFLATE_NEED_MORE:
            break;
        case INFLATE_BAD:
            strm->msg = "invalid deflate data";
            return Z_DATA_ERROR;
        }
    }
    if (!s.whole) return progress ? Z_OK : Z_BUF_ERROR;
    const size_t n = std::min<size_t>(strm->avail_out, s.out.size() - s.given);
    if (n) std::memcpy(strm->next_out, s.out.data() + s.given, n);
    s.given += n;
    strm->next_out += n;
    strm->avail_out -= uInt(n);
    strm->total_out += n;
    return s.given == s.out.size() ? Z_STREAM_END : Z_OK;
}

int inflateEnd(z_stream *strm) {
    if (!strm) return Z_STREAM_ERROR;
    delete static_cast<state_t *>(strm->state);
    strm->state = nullptr;
    return Z_OK;
}

uLong crc32(uLong crc, const Bytef *buf, uInt len) {
    if (!buf) return 0;
    return crc_update(uint32_t(crc), buf, len);
}

} // extern "C"
