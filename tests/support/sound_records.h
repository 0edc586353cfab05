// Sound records for tests. The machine never frees its devices, but tests
// make many: these hand back what the mixer, a source buffer, the sound
// generator and the speech device allocated, so the leak checker stays quiet.
#pragma once

#include <cstdio>
#include <cstdlib>

#include "ay8910/ay8910.h"
#include "ivoice/ivoice.h"
#include "snd/snd.h"

struct test_snd : snd_t {
    test_snd() : snd_t{} {}
    ~test_snd() { snd_release(this); }
};

struct test_buf : snd_buf_t {
    test_buf() : snd_buf_t{} {}
    ~test_buf() { test_buf::release(*this); }
    static void release(snd_buf_t &b) {
        ::free(b.storage);
        ::free(b.dirty);
        ::free(b.free);
    }
};

struct test_psg : ay8910_t {
    test_psg() : ay8910_t{} {}
    ~test_psg() {
        ::free(window);
        test_buf::release(src.sndbuf);
        if (trace) fclose(trace);
    }
};

struct test_iv : ivoice_t {
    test_iv() : ivoice_t{} {}
    ~test_iv() {
        ::free(window);
        test_buf::release(src.sndbuf);
        for (uint8_t *p : loaded_pages) ::free(p);
    }
};
