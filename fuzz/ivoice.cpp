// The speech device on arbitrary speech data. The input's first byte gives
// the number of two-byte commands that follow (a game's register traffic and
// the time between its writes); the bytes after them stand in for a page
// file (the optional sp0256 page files come from outside).
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "ivoice/ivoice.h"
#include "periph/machine_timing.h"
#include "snd/snd.h"

namespace {

snd_t snd;
ivoice_t iv;
uint8_t page[4096];

void drain() {
    snd_buf_t &b = iv.src.sndbuf;
    for (int i = 0; i < b.num_dirty; i++) b.free[b.num_free++] = b.dirty[i];
    b.num_dirty = 0;
}

void tick(uint32_t len) {
    const int32_t r = iv.periph.tick(&iv.periph, len);
    iv.periph.now += static_cast<uint64_t>(r < 0 ? -static_cast<int64_t>(r) : r);
    drain();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool ready = [] {
        if (snd_setup(&snd, 44100) || ivoice_init(&iv, 0x80, &snd, 44100, -1, nullptr)) abort();
        return true;
    }();
    (void)ready;

    if (size < 1) return 0;
    size_t commands = data[0];
    if (1 + 2 * commands > size) commands = (size - 1) / 2;
    const uint8_t *cmd = data + 1;
    const uint8_t *rest = cmd + 2 * commands;
    const size_t rest_len = size - 1 - 2 * commands;
    memset(page, 0, sizeof page);
    memcpy(page, rest, rest_len < sizeof page ? rest_len : sizeof page);
    ivoice_reset(&iv.periph);
    for (int p = 1; p < 16; p++) iv.rom_pages[p] = page;

    uint64_t budget = 40 * MACHINE_FRAME_CYCLES; // bounded emulated time per input
    for (size_t i = 0; i < commands && budget; i++) {
        const uint32_t v = static_cast<uint32_t>(cmd[2 * i] << 8 | cmd[2 * i + 1]);
        // The top two bits choose: address, FIFO word, read, or time passing.
        switch (v >> 14) {
        case 0:
            iv.periph.write(&iv.periph, nullptr, 0, v & 0xFF);
            break;
        case 1:
            iv.periph.write(&iv.periph, nullptr, 1, v & 0x7FF);
            break;
        case 2:
            (void)iv.periph.read(&iv.periph, nullptr, v & 1, 0xFFFF);
            break;
        default: {
            const uint32_t len = 1 + (v & 0x3FFF) * 4;
            const uint32_t step = len < budget ? len : static_cast<uint32_t>(budget);
            tick(step < iv.periph.max_tick ? step : iv.periph.max_tick);
            budget -= step;
        }
        }
        if (iv.fifo_in - iv.fifo_out > 64) abort(); // the FIFO holds 64 words at most
    }
    // Let whatever was started finish speaking.
    for (int f = 0; f < 4; f++) tick(iv.periph.max_tick);
    return 0;
}
