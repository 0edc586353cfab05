/* The part of zlib's interface the console's libraries use (raw inflate and
 * CRC-32), for the browser build, which has no zlib: the same names on our
 * own decoder (inflate.cpp). inflate() takes its input as given and answers
 * once the whole stream is in; output comes out as zlib's does, as much as
 * fits each call. */
#ifndef VIREO_WEB_ZLIB_H
#define VIREO_WEB_ZLIB_H

#ifdef __cplusplus
extern "C" {
#endif

typedef unsigned char Bytef;
typedef unsigned int uInt;
typedef unsigned long uLong;

typedef struct z_stream_s {
    const Bytef *next_in;
    uInt avail_in;
    uLong total_in;
    Bytef *next_out;
    uInt avail_out;
    uLong total_out;
    const char *msg;
    void *state; /* the decoder's own */
} z_stream;

enum { Z_OK = 0, Z_STREAM_END = 1, Z_STREAM_ERROR = -2, Z_DATA_ERROR = -3, Z_MEM_ERROR = -4, Z_BUF_ERROR = -5 };
enum { Z_NO_FLUSH = 0, Z_FINISH = 4 };
#define MAX_WBITS 15

/* Only raw deflate: window_bits -MAX_WBITS. */
int inflateInit2(z_stream *strm, int window_bits);
int inflate(z_stream *strm, int flush);
int inflateEnd(z_stream *strm);
uLong crc32(uLong crc, const Bytef *buf, uInt len);

#ifdef __cplusplus
}
#endif

#endif
