#include "wav_writer.h"

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The temporary file of the recording in progress, for the exit and signal
// handlers: a run that ends any other way than through wav_close (a script
// that runs dry, a stopped game, a kill) takes it along. A fixed buffer, as
// a signal handler may not allocate.
char pending_temp[4096];
volatile sig_atomic_t pending = 0;

void remove_pending() {
    if (pending) unlink(pending_temp);
    pending = 0;
}

void on_fatal_signal(int sig) {
    remove_pending();
    signal(sig, SIG_DFL);
    raise(sig);
}

// Once per process. A signal the caller ignores (nohup) stays ignored.
void watch_exits() {
    static bool watching = false;
    if (watching) return;
    watching = true;
    atexit(remove_pending);
    for (int sig : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE}) {
        struct sigaction old {};
        if (sigaction(sig, nullptr, &old) != 0 || old.sa_handler != SIG_DFL) continue;
        struct sigaction sa {};
        sa.sa_handler = on_fatal_signal;
        sigemptyset(&sa.sa_mask);
        sigaction(sig, &sa, nullptr);
    }
}

void put_le16(uint8_t *p, uint32_t v) {
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
}

void put_le32(uint8_t *p, uint32_t v) {
    put_le16(p, v);
    put_le16(p + 2, v >> 16);
}

// The 44-byte header of a PCM file of `bytes` bytes of data.
void header(uint8_t *h, uint32_t rate, uint32_t bytes) {
    memcpy(h, "RIFF", 4);
    // The RIFF size leaves out the first 8 bytes of the file: 44 - 8 = 36, plus the data.
    put_le32(h + 4, 36 + bytes);
    memcpy(h + 8, "WAVEfmt ", 8);
    put_le32(h + 16, 16);
    put_le16(h + 20, 1); // PCM
    put_le16(h + 22, 1); // mono
    put_le32(h + 24, rate);
    put_le32(h + 28, rate * 2);
    put_le16(h + 32, 2);
    put_le16(h + 34, 16);
    memcpy(h + 36, "data", 4);
    put_le32(h + 40, bytes);
}

// A WAV file's data length is 32 bits: past that, samples are not kept.
constexpr uint64_t max_samples = (0xFFFFFFFFull - 36) / 2;

} // namespace

bool wav_open(wav_writer_t *w, const std::string &path, uint32_t rate) {
    w->path = path;
    w->temp = path + ".tmp" + std::to_string(getpid());
    w->rate = rate;
    w->samples = 0;
    w->failed = false;
    if (w->temp.size() >= sizeof pending_temp) return false;
    watch_exits();
    w->f = fopen(w->temp.c_str(), "wb");
    if (!w->f) return false;
    memcpy(pending_temp, w->temp.c_str(), w->temp.size() + 1);
    pending = 1;
    uint8_t h[44];
    header(h, rate, 0);
    w->failed = fwrite(h, 1, sizeof h, w->f) != sizeof h;
    return !w->failed;
}

void wav_append(wav_writer_t *w, const int16_t *s, int n) {
    if (!w->f || w->failed) return;
    uint8_t bytes[2];
    for (int i = 0; i < n && w->samples < max_samples; i++, w->samples++) {
        put_le16(bytes, (uint16_t)s[i]);
        if (fwrite(bytes, 1, 2, w->f) != 2) w->failed = true;
    }
}

bool wav_close(wav_writer_t *w) {
    if (!w->f) return false;
    uint8_t h[44];
    header(h, w->rate, (uint32_t)(2 * w->samples));
    bool ok =
        !w->failed && fseek(w->f, 0, SEEK_SET) == 0 && fwrite(h, 1, sizeof h, w->f) == sizeof h;
    ok = fclose(w->f) == 0 && ok;
    w->f = nullptr;
    if (ok) ok = rename(w->temp.c_str(), w->path.c_str()) == 0;
    if (!ok) remove(w->temp.c_str());
    pending = 0;
    return ok;
}
