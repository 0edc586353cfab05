// The audio device: SDL's pull callback plays the mixer's queue at the
// handheld's volume; its lock is the only thing the two threads share. A
// device of the caller's (snd_set_device) takes SDL's place.
#include <SDL.h>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <string>

#include "snd/snd.h"

namespace {

// Buffer sizes a device may sensibly grant; anything else (0, or seconds of
// latency) falls back to the default.
constexpr int snd_max_granted = 16384;
constexpr int snd_fallback_size = 512;

void snd_sdl_lock() {
    SDL_LockAudio();
}
void snd_sdl_unlock() {
    SDL_UnlockAudio();
}
void snd_sdl_pause(int on) {
    SDL_PauseAudio(on);
}

void snd_put_le32(uint8_t *p, uint32_t v) {
    for (int i = 0; i < 4; i++) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

void snd_wav_record(snd_t *snd, const int16_t *buf, int n) {
    if (!snd->wav_started) {
        if (std::all_of(buf, buf + n, [](int16_t s) { return s == 0; })) return;
        snd->wav_started = 1;
    }
    uint8_t bytes[2];
    for (int i = 0; i < n; i++) {
        const auto s = static_cast<uint16_t>(buf[i]);
        bytes[0] = static_cast<uint8_t>(s);
        bytes[1] = static_cast<uint8_t>(s >> 8);
        fwrite(bytes, 1, 2, snd->wav);
    }
    const long end = ftell(snd->wav);
    if (end < 44) return;
    uint8_t len[4];
    snd_put_le32(len, static_cast<uint32_t>(end - 44));
    fseek(snd->wav, 40, SEEK_SET);
    fwrite(len, 1, 4, snd->wav);
    snd_put_le32(len, static_cast<uint32_t>(end - 8));
    fseek(snd->wav, 4, SEEK_SET);
    fwrite(len, 1, 4, snd->wav);
    fseek(snd->wav, 0, SEEK_END);
}

const snd_audio_ops_t snd_sdl_ops = {snd_sdl_lock, snd_sdl_unlock, snd_sdl_pause, snd_wav_record,
                                     nullptr};
const snd_audio_ops_t *snd_device = nullptr;
// The mixer that has SDL's audio device open: SDL has one per process.
const snd_t *snd_sdl_owner = nullptr;

// The recording grows in a hidden file beside its name and takes the name
// only when it is closed complete, so a failed or killed recording never
// replaces an earlier file of that name. There is one recording at a time.
struct snd_recording_t {
    std::string temp, path;
};
snd_recording_t snd_recording;

FILE *snd_create_temp(const char *wav_name) {
    const std::string path = wav_name;
    const size_t slash = path.rfind('/');
    std::string temp = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) +
                       ".vireo-rec-XXXXXX";
    const int fd = mkstemp(temp.data());
    if (fd < 0) return nullptr;
    FILE *f = fdopen(fd, "wb");
    if (!f) {
        close(fd);
        unlink(temp.c_str());
        return nullptr;
    }
    snd_recording = {temp, path};
    return f;
}

int snd_open_wav(snd_t *snd, const char *wav_name) {
    snd->wav = snd_create_temp(wav_name);
    if (!snd->wav) {
        fprintf(stderr, "snd:  Error opening '%s' for writing.\n", wav_name);
        perror("fopen");
        return -1;
    }
    // 44-byte PCM header, 16-bit mono; the lengths are patched as data comes.
    uint8_t hdr[44] = {'R', 'I', 'F', 'F', 36, 0, 0, 0, 'W', 'A', 'V', 'E',
                       'f', 'm', 't', ' ', 16, 0, 0, 0, 1,   0,   1,   0};
    snd_put_le32(hdr + 24, snd->rate);
    snd_put_le32(hdr + 28, snd->rate * 2);
    hdr[32] = 2;  // bytes per frame
    hdr[34] = 16; // bits per sample
    memcpy(hdr + 36, "data", 4);
    fwrite(hdr, 1, sizeof(hdr), snd->wav);
    return 0;
}

} // namespace

int snd_close_wav(snd_t *snd) {
    if (!snd->wav) return 0;
    bool ok = fflush(snd->wav) == 0 && fsync(fileno(snd->wav)) == 0;
    ok = fclose(snd->wav) == 0 && ok;
    snd->wav = nullptr;
    if (ok && rename(snd_recording.temp.c_str(), snd_recording.path.c_str()) == 0) return 0;
    unlink(snd_recording.temp.c_str());
    return -1;
}

void snd_set_device(const snd_audio_ops_t *dev) {
    snd_device = dev;
}

int snd_init(snd_t *snd, int rate, const char *wav_name) {
    // The record starts afresh; the front end's settings stay.
    const int asked = snd->buf_size > 0 ? snd->buf_size : SND_BUF_SIZE;
    int (*volume_src)() = snd->volume_src;
    int (*enable_src)() = snd->enable_src;
    memset(snd, 0, sizeof(*snd));
    snd->buf_size = asked;
    snd->volume_src = volume_src;
    snd->enable_src = enable_src;
    if (snd_device && rate > 0) {
        snd->ops = snd_device;
        return snd_setup(snd, static_cast<uint32_t>(rate));
    }
    if (rate <= 0 || (!SDL_WasInit(SDL_INIT_AUDIO) && SDL_InitSubSystem(SDL_INIT_AUDIO) < 0)) {
        fprintf(stderr, "snd:  Couldn't open audio: %s\n",
                rate <= 0 ? "invalid sample rate" : SDL_GetError());
        return -1;
    }
    SDL_AudioSpec want{};
    want.freq = rate;
    want.format = AUDIO_S16LSB;
    want.channels = 1;
    want.samples = static_cast<Uint16>(asked);
    want.callback = snd_fill;
    want.userdata = snd;
    // Given no "obtained" SDL_AudioSpec, SDL converts to exactly this format.
    if (SDL_OpenAudio(&want, nullptr) < 0) {
        fprintf(stderr, "snd:  Couldn't open audio: %s\n", SDL_GetError());
        return -1;
    }
    // The device may grant another size; the machine keeps its own.
    snd->device_size = want.samples;
    if (snd->device_size < 1 || snd->device_size > snd_max_granted)
        snd->device_size = snd_fallback_size;
    snd->ops = &snd_sdl_ops;
    if (snd_setup(snd, static_cast<uint32_t>(rate)) < 0) {
        SDL_CloseAudio();
        return -1;
    }
    snd_sdl_owner = snd;
    if (wav_name) return snd_open_wav(snd, wav_name);
    SDL_PauseAudio(1);
    return 0;
}

// Runs on the audio thread with the audio lock held. What the queue cannot
// cover is played as silence and counted as a gap.
void snd_fill(void *userdata, uint8_t *stream, int len) {
    auto *snd = static_cast<snd_t *>(userdata);
    if (len <= 0) return;
    memset(stream, 0, static_cast<size_t>(len));
    const int volume = std::clamp(snd->volume, 0, 100) * SDL_MIX_MAXVOLUME / 100;
    const int want = len / 2;
    int16_t chunk[1024];
    int got = 0;
    while (got < want) {
        const int n = snd_pull(snd, chunk, std::min<int>(want - got, std::size(chunk)));
        if (n == 0) break;
        SDL_MixAudio(stream + 2 * got, reinterpret_cast<const Uint8 *>(chunk),
                     static_cast<Uint32>(2 * n), volume);
        got += n;
    }
    if (got < want) {
        snd->gaps++;
        snd->starved += static_cast<uint64_t>(want - got);
    }
}

void audio_pause() {
    if (!snd_sdl_owner || snd_enabled(snd_sdl_owner)) SDL_PauseAudio(1);
}

void audio_resume() {
    if (!snd_sdl_owner || snd_enabled(snd_sdl_owner)) SDL_PauseAudio(0);
}

void audio_shutdown() {
    SDL_CloseAudio();
    snd_sdl_owner = nullptr;
}
