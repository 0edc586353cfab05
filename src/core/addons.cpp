// The add-ons of a running machine. The user switches the ECS and the
// speech module in the settings; the machine takes the change at the next
// game load or reset. An add-on is built when it is switched on and taken
// apart when it is switched off: off the bus, out of the registry (so a
// state is the same as one of a machine that never had it) and out of the
// mix. A device that joins late starts at the bus's present time instead of
// making up the time it missed.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/cfg.h"
#include "fileio/fileio.h"
#include "registry/ser.h"

namespace {

void start_now(cfg_t *c, periph_t *dev) {
    dev->now = c->bus->periph.now;
}

bool build_ecs(cfg_t *c, std::string *error) {
    if (!cfg_build_ecs(c, error)) return false;
    start_now(c, &c->psg1.periph);
    c->psg1.sound_time = c->bus->periph.now;
    start_now(c, &c->pad1.periph);
    return true;
}

bool build_voice(cfg_t *c) {
    if (ivoice_init(&c->ivoice, 0x80, &c->snd, c->audio_rate, c->ivc_window, c->ivc_tname) ||
        (c->ivc_page_files && ivoice_load_page_files(&c->ivoice)))
        return false;
    c->ivoice.periph.ser_init = ivoice_ser_init;
    start_now(c, &c->ivoice.periph);
    c->ivoice.half_time = 2 * c->bus->periph.now;
    return true;
}

// Registration after assembly: a refusal is reported, not a stop.
void attach(periph_bus_t *bus, periph_t *dev, uint32_t lo, uint32_t hi, const char *name,
            std::string *error) {
    result_t r = periph_register(bus, dev, lo, hi, name);
    if (!r && error->empty()) *error = r.error;
}

// Registering a device that is already on the bus adds its addresses only.
void map_ecs(cfg_t *c, bool on, std::string *error) {
    periph_bus_t *bus = c->bus;
    if (on) {
        attach(bus, &c->psg1.periph, 0xF0, 0xFF, "PSG1 AY8914", error);
        attach(bus, &c->ecs_ram.periph, 0x4000, 0x47FF, "ECS RAM", error);
        attach(bus, &c->ecs_rom[0].periph, 0x2000, 0x2FFF, "ECS ROM (2xxx)", error);
        attach(bus, &c->ecs_rom[1].periph, 0x7000, 0x7FFF, "ECS ROM (7xxx)", error);
        attach(bus, &c->ecs_rom[2].periph, 0xE000, 0xEFFF, "ECS ROM (Exxx)", error);
        attach(bus, &c->pad1.periph, 0xF0, 0xFF, "Pad Pair 1", error);
    } else {
        for (periph_t *dev : {&c->psg1.periph, &c->ecs_ram.periph, &c->ecs_rom[0].periph,
                              &c->ecs_rom[1].periph, &c->ecs_rom[2].periph, &c->pad1.periph})
            periph_unmap(bus, dev);
    }
    c->ecs_mapped = on;
    c->ecs_enable = on ? 1 : -1;
}

// Takes a device off the bus and its state out of the registry.
void detach(periph_bus_t *bus, periph_t *dev) {
    if (dev->bus != bus) return;
    char name[sizeof dev->name];
    memcpy(name, dev->name, sizeof name);
    periph_unregister(bus, dev);
    if (ser_find_hierarchy(bus->registry, name)) ser_delete_hierarchy(bus->registry, name);
}

void free_source(snd_t *snd, snd_buf_t *buf) {
    snd_unregister(snd, buf);
    free(buf->storage);
    free(buf->dirty);
    free(buf->free);
    buf->storage = nullptr;
    buf->dirty = buf->free = nullptr;
}

void remove_ecs(cfg_t *c) {
    for (periph_t *dev : {&c->psg1.periph, &c->ecs_ram.periph, &c->ecs_rom[0].periph,
                          &c->ecs_rom[1].periph, &c->ecs_rom[2].periph, &c->pad1.periph})
        detach(c->bus, dev);
    free_source(&c->snd, &c->psg1.src.sndbuf);
    free(c->psg1.window);
    c->psg1.window = nullptr;
    free(c->ecs_ram.image);
    c->ecs_ram.image = nullptr;
    c->ecs_built = c->ecs_mapped = false;
    c->ecs_enable = -1;
}

void remove_voice(cfg_t *c) {
    detach(c->bus, &c->ivoice.periph);
    free_source(&c->snd, &c->ivoice.src.sndbuf);
    free(c->ivoice.window);
    c->ivoice.window = nullptr;
    for (uint8_t *&page : c->ivoice.loaded_pages) {
        free(page);
        page = nullptr;
    }
    c->voice_built = c->voice_mapped = false;
    c->ivc_enable = -1;
}

void map_voice(cfg_t *c, bool on, std::string *error) {
    if (on)
        attach(c->bus, &c->ivoice.periph, 0x80, 0x81, "Int. Voice", error);
    else
        periph_unmap(c->bus, &c->ivoice.periph);
    c->voice_mapped = on;
    c->ivc_enable = on ? 1 : -1;
}

} // namespace

void cfg_addons_built(cfg_t *c) {
    c->ecs_built = c->ecs_mapped = c->ecs_enable > 0;
    c->voice_built = c->voice_mapped = c->ivc_enable > 0 && c->audio_rate > 0;
}

bool cfg_read_ecs_image(cfg_t *c, std::string *error) {
    std::vector<uint8_t> bytes;
    std::string reason;
    if (c->images.ecs.data)
        bytes.assign(c->images.ecs.data, c->images.ecs.data + c->images.ecs.size);
    else if (fileio_read_input(c->fn_ecs, 1 << 24, bytes, &reason) != 0)
        *error = "errno value: " + reason + "\n";
    if (bytes.size() >= 2 * 12288) {
        for (int i = 0; i < 12288; i++) c->ecs_img[i] = (uint16_t)(bytes[2 * i] << 8 | bytes[2 * i + 1]);
        return true;
    }
    *error += "ERROR:  Could not read ECS ROM image '" + std::string(c->fn_ecs) + "'\n";
    return false;
}

bool cfg_build_ecs(cfg_t *c, std::string *error) {
    if (!cfg_read_ecs_image(c, error)) return false;
    const char *failed = nullptr;
    if (mem_make_prom(&c->ecs_rom[0], 16, 0x2000, 4096, 1, c->ecs_img + 0) ||
        mem_make_prom(&c->ecs_rom[1], 16, 0x7000, 4096, 0, c->ecs_img + 4096) ||
        mem_make_prom(&c->ecs_rom[2], 16, 0xE000, 4096, 1, c->ecs_img + 8192))
        failed = "ERROR:  Can't make Paged ROM from ECS image\n";
    else if (mem_make_ram(&c->ecs_ram, 8, 0x4000, 11))
        failed = "ERROR:  Can't allocate ECS RAM\n";
    else if (ay8910_init(&c->psg1, 0xF0, &c->snd, c->audio_rate, c->psg_window, c->psg_accutick))
        failed = "ERROR:  Failed to initialize PSG#2 (AY8914)\n";
    else if (pad_init(&c->pad1, 0xF0, 1))
        failed = "ERROR:  Failed to ECS input device\n";
    if (failed) {
        *error += failed;
        return false;
    }
    // The pad pair's record is cleared by its set-up: its registry hook again.
    c->pad1.periph.ser_init = pad_ser_init;
    return true;
}

int cfg_apply_addons_to(cfg_t *c, bool ecs, bool voice, std::string *error) {
    int result = 0;
    if (!ecs && c->ecs_built) remove_ecs(c);
    if (ecs != c->ecs_mapped) {
        if (ecs && !c->ecs_built && !(c->ecs_built = build_ecs(c, error)))
            result = -1;
        else
            map_ecs(c, ecs, error);
    }
    // The speech module plays through the sound output; without one it is
    // not built, as at start-up.
    voice = voice && c->audio_rate > 0;
    if (!voice && c->voice_built) remove_voice(c);
    if (voice != c->voice_mapped) {
        if (voice && !c->voice_built && !(c->voice_built = build_voice(c)))
            result = -1;
        else
            map_voice(c, voice, error);
    }
    return result;
}
