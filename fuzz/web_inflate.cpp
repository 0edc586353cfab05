// The browser build's own inflate takes untrusted archives: any bytes as a
// raw deflate stream must decode exactly as zlib decodes them, or fail
// where zlib fails, under the sanitizers.
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "web/zlib/inflate.h"

namespace {

constexpr size_t MOST = 1u << 20;

// zlib on the whole input with room for one byte past MOST: true with the
// output and the bytes the stream took when it ends within MOST.
bool zlib_inflate(const uint8_t *data, size_t size, std::vector<uint8_t> &out, size_t &used) {
    z_stream zs{};
    if (inflateInit2(&zs, -MAX_WBITS) != Z_OK) std::abort();
    out.resize(MOST + 1);
    zs.next_in = const_cast<Bytef *>(data);
    zs.avail_in = uInt(size);
    zs.next_out = out.data();
    zs.avail_out = uInt(out.size());
    const int rc = inflate(&zs, Z_FINISH);
    out.resize(zs.total_out);
    used = zs.total_in;
    inflateEnd(&zs);
    return rc == Z_STREAM_END && out.size() <= MOST;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::vector<uint8_t> theirs, mine;
    size_t their_used = 0, my_used = 0;
    const bool they = zlib_inflate(data, size, theirs, their_used);
    const bool me = inflate_whole(data, size, MOST, mine, &my_used) == INFLATE_DONE;
    if (they != me) std::abort();
    if (me && (mine != theirs || my_used != their_used)) std::abort();
    return 0;
}
