// The C interface: one console per `vireo`, built by machine assembly without
// any host device, run frame by frame, errors handed back as text.
#include "vireo/vireo.h"

#include <bit>
#include <cstddef>
#include <cstring>
#include <new>
#include <strings.h>
#include <string>
#include <vector>

#include "core/machine_state.h"
#include "vireo_internal.h"
#include "fileio/fileio.h"
#ifdef VIREO_HAVE_ZIP
#include "zip/zip.h"
#endif
#include "notes/notes.h"
#include "state/state_format.h"

// The free assets, built into the library (see src/core/CMakeLists.txt).
extern const uint8_t free_asset_exec[], free_asset_grom[], free_asset_ecs[],
    free_asset_game[], free_asset_game_cfg[];
extern const size_t free_asset_exec_size, free_asset_grom_size, free_asset_ecs_size,
    free_asset_game_size, free_asset_game_cfg_size;

extern "C" {
// Declared ahead of its definition because load_zip, in the unnamed namespace below, hands the
// unpacked image to it.
static int vireo_load_memory_unguarded(vireo *m, const void *image, size_t size,
                                       const char *cfg_text, char *error, size_t error_size);
}

namespace {

// An image or map no console reads comes near this.
constexpr uint64_t max_game_size = 16u << 20;

// Messages go out without their last line feed: the caller decides how a
// line ends.
void put_error(char *error, size_t error_size, std::string message) {
    while (!message.empty() && message.back() == '\n') message.pop_back();
    if (!error || !error_size) return;
    // Cut to fit with room for the terminator: an error_size of 8 keeps at most 7 characters of
    // the message.
    const size_t n = message.size() < error_size - 1 ? message.size() : error_size - 1;
    memcpy(error, message.data(), n);
    error[n] = '\0';
}

// Serves both as the host's log, set in vireo_create_unguarded, and as the end of call_notes_t's
// sink. The text is copied because its line feeds are trimmed.
void vireo_log(void *user, int level, const char *message) {
    const auto *m = static_cast<const vireo *>(user);
    if (!m->config.log) return;
    std::string text = message;
    while (!text.empty() && text.back() == '\n') text.pop_back();
    m->config.log(m->config.log_user, level, text.c_str());
}

// The devices' notes during one call into the console: to the user's log as
// they come, the errors also kept for the call's message should it fail.
class call_notes_t {
  public:
    explicit call_notes_t(const vireo *m) : m_(m), scope_(sink, this) {}
    // The message of a failed call: the errors said on the way, then `last`.
    std::string failure(const std::string &last) const { return errors_ + last; }

  private:
    static void sink(void *user, int level, const char *text) {
        auto *self = static_cast<call_notes_t *>(user);
        // Errors are collected untrimmed, so that in failure() each keeps its own line ending
        // before the next one. Lower levels go to the log only.
        if (level >= NOTE_ERROR) self->errors_ += text;
        vireo_log(const_cast<vireo *>(self->m_), level, text);
    }
    const vireo *m_;
    std::string errors_;
    // Must stay the last member: members are built in the order they are declared, so errors_ is
    // ready before a note can reach sink, and is destroyed only after the scope has ended.
    notes_scope_t scope_;
};

// Called by cfg_build once the record has its defaults, so a setting left alone here keeps its
// default: an audio_rate of 0 or less does not turn sound off. The add-ons are set to 1 or -1, and
// the code that reads them tests for greater than 0.
void vireo_configure(cfg_t *c, void *user) {
    const auto *m = static_cast<const vireo *>(user);
    const vireo_config &k = m->config;
    c->rate_ctrl = 0;
    c->ecs_enable = k.ecs ? 1 : -1;
    c->ivc_enable = k.voice ? 1 : -1;
    if (k.audio_rate > 0) c->audio_rate = k.audio_rate;
    if (k.exec_path) cfg_set_file(c->fn_exec, m->exec_path);
    if (k.grom_path) cfg_set_file(c->fn_grom, m->grom_path);
    if (k.ecs_path) cfg_set_file(c->fn_ecs, m->ecs_path);
}

// Keeps the text of the stop for vireo_stop_message. It stays until a reset, a newly attached game
// or a loaded state clears it.
void vireo_note_stop(cp1600_t *, void *user, const cp1600_stop_t &stop) {
    static_cast<vireo *>(user)->stop_message = stop.message;
}

// Copies the picture out of the graphics record, each pixel cut to its low four bits (a palette
// index from 0 to 15) and written twice, so that a row comes out twice as wide.
void take_frame(vireo *m) {
    const uint8_t *src = m->cfg.gfx.vid;
    uint8_t *dst = m->frame;
    // Four pixels at a time: their bytes spread apart in a 64-bit word and
    // each doubled, stored as one (byte order is the same both ways on a
    // little-endian host; a big-endian one takes the plain loop).
    static_assert(GFX_VID_W * GFX_VID_H % 4 == 0);
    const int n = GFX_VID_W * GFX_VID_H;
    if constexpr (std::endian::native == std::endian::little) {
        for (int i = 0; i < n; i += 4) {
            uint32_t four;
            memcpy(&four, src + i, sizeof four);
            // Pixels 1, 2, 3, 4 load as 0x04030201. The next step parts them into pairs,
            // 0x0000040300000201, the one after into single bytes, 0x0004000300020001, and the
            // last doubles each, 0x0404030302020101, which is stored as 1 1 2 2 3 3 4 4.
            uint64_t x = four & 0x0F0F0F0Fu;
            x = (x | x << 16) & 0x0000FFFF0000FFFFull;
            x = (x | x << 8) & 0x00FF00FF00FF00FFull;
            x |= x << 8;
            memcpy(dst + 2 * i, &x, sizeof x);
        }
    } else {
        for (int i = 0; i < n; i++) dst[2 * i] = dst[2 * i + 1] = src[i] & 15;
    }
}

// A game just attached starts from the console's reset, as a cartridge
// plugged in with the power off.
void start_game(vireo *m) {
    periph_reset(m->cfg.bus);
    // Cleared after the bus reset, so the message of the game that stopped before does not outlive
    // it. A reset asked for earlier is covered by this one and is dropped.
    m->stop_message.clear();
    m->reset_pending = false;
}


bool has_extension(const char *path, const char *ext) {
    const char *dot = strrchr(path, '.');
    // A dot followed by a slash belongs to a folder: "games.zip/pong" has no extension. The
    // comparison ignores case, and ext is given without its dot.
    return dot && !strchr(dot, '/') && strcasecmp(dot + 1, ext) == 0;
}

#ifdef VIREO_HAVE_ZIP
// The first game image in the archive (.rom, .bin, .int or .itv), loaded as
// vireo_load_memory loads an image without a map.
int load_zip(vireo *m, const char *path, char *error, size_t error_size) {
    zip_info_t info;
    info.zip_path = path;
    info.zip_ext_list = ".rom.bin.int.itv";
    if (zip_dir(&info) != 0) {
        put_error(error, error_size, std::string("no game in ") + path);
        return 1;
    }
    const std::vector<zip_entry_t> entries = zip_list_entries(info);
    std::vector<uint8_t> image;
    // Only the first listed entry is tried; if it cannot be read, the load fails without going on
    // to the next one.
    if (entries.empty() || zip_read_member(path, entries[0].offset, &image) != 0) {
        put_error(error, error_size, std::string("cannot read ") + path);
        return 1;
    }
    return vireo_load_memory_unguarded(m, image.data(), image.size(), nullptr, error, error_size);
}
#else
int load_zip(vireo *, const char *path, char *error, size_t error_size) {
    put_error(error, error_size, std::string("cannot read ") + path + ": no zip support here");
    return 1;
}
#endif

// The 16 disc directions as the controller's compass bits, counter-clockwise
// from east; in-between directions close both neighbours.
constexpr uint32_t disc_bits[16] = {0x01, 0x03, 0x02, 0x06, 0x04, 0x0C, 0x08, 0x18,
                                    0x10, 0x30, 0x20, 0x60, 0x40, 0xC0, 0x80, 0x81};
// Keypad 0-9, clear, enter, then the top, lower-left and lower-right action
// buttons: the wires each closes.
constexpr uint32_t key_codes[15] = {0x48, 0x81, 0x41, 0x21, 0x82, 0x42, 0x22, 0x84,
                                    0x44, 0x24, 0x88, 0x28, 0xA0, 0x60, 0xC0};

} // namespace

// Steps outward from the processor to the cfg_t that holds it, then to the vireo that holds that.
// The pointer must be the cp1600 member of a vireo's own cfg; any other cp1600_t would give a
// meaningless address.
vireo *vireo_of_cpu(cp1600_t *cpu) {
    // The processor is a member of the console's machine record.
    char *cfg = reinterpret_cast<char *>(cpu) - offsetof(cfg_t, cp1600);
    return reinterpret_cast<vireo *>(cfg - offsetof(vireo, cfg));
}

// Runs until a device stops the bus, and returns true only if a new picture was completed on the
// way. Then the frame is counted and copied, so m->frame changes only at whole frames.
bool vireo_run_slice(vireo *m) {
    cfg_t *c = &m->cfg;
    // A reset asked for by vireo_reset happens here, between slices, and before the frame count is
    // read, so that the comparison below covers only what cfg_run does.
    if (m->reset_pending) start_game(m);
    const uint64_t before = c->gfx.frames;
    cfg_run(c, ~0ull);
    if (c->gfx.frames == before) return false;
    m->frames++;
    take_frame(m);
    return true;
}

// Repeats slices, since the bus can stop for other reasons than a finished frame. False means that
// the processor's brk was set before the frame was complete.
bool vireo_run_to_frame(vireo *m) {
    vireo_debug_resume(m);
    while (!vireo_run_slice(m))
        if (m->cfg.cp1600.brk) return false;
    return true;
}

extern "C" {

void vireo_config_defaults(vireo_config *config) {
    // All zeros means the built-in system images, both add-ons off, the default audio rate and no
    // log.
    memset(config, 0, sizeof *config);
}

static vireo *vireo_create_unguarded(const vireo_config *config, char *error, size_t error_size) {
    vireo *m = new (std::nothrow) vireo;
    if (!m) {
        put_error(error, error_size, "out of memory");
        return nullptr;
    }
    if (config)
        m->config = *config;
    else
        vireo_config_defaults(&m->config);
    vireo_config &k = m->config;
    if (k.exec_path) m->exec_path = k.exec_path;
    if (k.grom_path) m->grom_path = k.grom_path;
    if (k.ecs_path) m->ecs_path = k.ecs_path;
    // The copied config still points at the caller's strings. Pointing it at the copies held in m
    // lets the caller free its own as soon as the call returns, while null still means that no
    // path was given.
    k.exec_path = k.exec_path ? m->exec_path.c_str() : nullptr;
    k.grom_path = k.grom_path ? m->grom_path.c_str() : nullptr;
    k.ecs_path = k.ecs_path ? m->ecs_path.c_str() : nullptr;

    m->host = cfg_host_t{};
    m->host.configure = vireo_configure;
    m->host.log = vireo_log;
    m->host.user = m;
    m->host.stopped = vireo_note_stop;
    cfg_images_t images{};
    // An image is supplied only where no path was given; one left with null data makes the build
    // read the named file instead.
    if (!k.exec_path) images.exec = {free_asset_exec, free_asset_exec_size};
    if (!k.grom_path) images.grom = {free_asset_grom, free_asset_grom_size};
    if (!k.ecs_path) images.ecs = {free_asset_ecs, free_asset_ecs_size};
    images.game = {free_asset_game, free_asset_game_size};
    images.game_cfg = reinterpret_cast<const char *>(free_asset_game_cfg);
    std::string message;
    call_notes_t notes(m);
    if (!cfg_build(&m->cfg, &m->host, images, &message)) {
        put_error(error, error_size, notes.failure(message));
        // The build may have stopped halfway, so what it allocated is freed first, while the
        // record inside m still exists.
        cfg_teardown(&m->cfg);
        delete m;
        return nullptr;
    }
    // Gives vireo_frame a picture before the first run. It is not counted in m->frames.
    take_frame(m);
    return m;
}

void vireo_destroy(vireo *m) {
    if (!m) return;
    vireo_debug_free(m);
    cfg_teardown(&m->cfg);
    delete m;
}

static int vireo_load_file_unguarded(vireo *m, const char *path, char *error, size_t error_size) {
    if (!path) {
        put_error(error, error_size, "no file named");
        return 1;
    }
    if (has_extension(path, "zip")) return load_zip(m, path, error, error_size);
    std::string message;
    call_notes_t notes(m);
    if (cfg_load_bin_into(&m->cfg, path, &message) != 0) {
        // The loader gave no reason, so the file is opened once more just to learn one. If it
        // opens, the general "cannot load" message is used.
        if (message.empty()) {
            std::string reason;
            if (FILE *f = fileio_open_input(path, FILEIO_ANY_SIZE, &reason))
                fclose(f);
            else
                message = "cannot read " + std::string(path) + ": " + reason;
        }
        put_error(error, error_size,
                  notes.failure(message.empty() ? "cannot load " + std::string(path) : message));
        return 1;
    }
    // Reached only when the new game is attached; after a failure the running game goes on without
    // a reset.
    start_game(m);
    return 0;
}

static int vireo_load_memory_unguarded(vireo *m, const void *image, size_t size, const char *cfg_text,
                      char *error, size_t error_size) {
    const auto *bytes = static_cast<const uint8_t *>(image);
    // The limit is 16 << 20, or 16777216 bytes; an image of exactly that size is still accepted.
    if (!bytes || !size || size > max_game_size) {
        put_error(error, error_size, "no game image");
        return 1;
    }
    call_notes_t notes(m);
    std::string message;
    if (cfg_load_memory(&m->cfg, bytes, size, cfg_text, &message) != 0) {
        put_error(error, error_size, notes.failure(message));
        return 1;
    }
    start_game(m);
    return 0;
}


void vireo_reset(vireo *m) {
    // Only noted here: the next slice carries it out. Until then memory and the stop message stay
    // as they are, and loading a game or a state cancels it.
    m->reset_pending = true;
}

// Returns 1 once the processor has halted, otherwise 0. The notes object is there for its scope:
// device notes reach the user's log while the frame runs.
int vireo_run_frame(vireo *m) {
    call_notes_t notes(m);
    vireo_run_to_frame(m);
    return m->cfg.cp1600.halted ? 1 : 0;
}

const char *vireo_stop_message(const vireo *m) {
    return m->stop_message.c_str();
}

uint64_t vireo_frame_count(const vireo *m) {
    return m->frames;
}

uint64_t vireo_cycles(const vireo *m) {
    return m->cfg.bus->periph.now;
}

const uint8_t *vireo_frame(const vireo *m, int *width, int *height) {
    if (width) *width = VIREO_FRAME_W;
    if (height) *height = VIREO_FRAME_H;
    return m->frame;
}

void vireo_palette(uint32_t rgb[16]) {
    for (int i = 0; i < 16; i++)
        rgb[i] = (uint32_t)gfx_stic_palette[i][0] << 16 | (uint32_t)gfx_stic_palette[i][1] << 8 |
                 gfx_stic_palette[i][2];
}

size_t vireo_audio(vireo *m, int16_t *samples, size_t max) {
    if (!m->cfg.audio_ring) return 0;
    return cfg_take_audio(&m->cfg, samples, max);
}

int vireo_audio_rate(const vireo *m) {
    return m->cfg.audio_rate;
}

// Replaces the whole state of one hand controller; a null state releases everything. Both
// controllers live in pad0, as its left and right inputs.
void vireo_set_pad(vireo *m, int pad, const vireo_pad *state) {
    if (pad != 0 && pad != 1) return;
    uint32_t *words = pad == 0 ? m->cfg.pad0.left_inputs : m->cfg.pad0.right_inputs;
    uint32_t next[PAD_WORDS] = {};
    if (state) {
        // Values out of range, such as -1, mean nothing is pressed. Zero is a real input for both:
        // disc 0 is east (0x01) and key 0 is keypad 0 (0x48), so a zeroed vireo_pad is not an idle
        // one.
        if (state->disc >= 0 && state->disc < 16) next[PAD_DIR] = disc_bits[state->disc];
        if (state->key >= 0 && state->key < 12) next[state->key] = key_codes[state->key];
        for (int b = 0; b < 3; b++)
            if (state->action & (1u << b)) next[PAD_A_T + b] = key_codes[PAD_A_T + b];
    }
    // An unchanged state leaves the event counter alone, so callers may set the pad on every
    // frame; the counter moves only on real changes.
    if (memcmp(words, next, sizeof next) == 0) return;
    memcpy(words, next, sizeof next);
    m->cfg.inputs.event_count++;
}

void vireo_ecs_key(vireo *m, int key, int down) {
    if (key < 0 || key >= 64 || m->cfg.ecs_enable <= 0) return;
    uint32_t &row = m->cfg.pad1.kbd_rows[key / 8];
    const uint32_t bits = 1u << (key % 8);
    const uint32_t was = row;
    // Key 10 is row 1, bit 2: pressing sets 0x04, releasing clears 0x0404, which is that bit and
    // the one eight places higher in the same word.
    row = down ? row | bits : row & ~(bits | bits << 8);
    if (row != was) m->cfg.inputs.event_count++;
}

size_t vireo_state_size(const vireo *m) {
    // Builds a complete state just to measure it, so it costs as much as a save.
    return cfg_state_bytes(const_cast<cfg_t *>(&m->cfg)).size();
}

int vireo_save_state(vireo *m, void *buffer, size_t size) {
    const std::vector<uint8_t> bytes = cfg_state_bytes(&m->cfg);
    // A buffer that is too small gets nothing written to it, not a partial state.
    if (!buffer || size < bytes.size()) return 1;
    memcpy(buffer, bytes.data(), bytes.size());
    return 0;
}

static int vireo_load_state_unguarded(vireo *m, const void *buffer, size_t size, char *error, size_t error_size) {
    if (!buffer || size > state_max_size) {
        put_error(error, error_size, "not a vireo state");
        return 1;
    }
    const auto *p = static_cast<const uint8_t *>(buffer);
    std::string message;
    call_notes_t notes(m);
    if (!cfg_load_state_bytes(&m->cfg, std::vector<uint8_t>(p, p + size), &message)) {
        put_error(error, error_size, message);
        return 1;
    }
    // Dropped only after the load succeeds: a reset still pending would run at the next slice and
    // wipe out the state just loaded. A refused state leaves both the pending reset and the stop
    // message in place.
    m->reset_pending = false;
    m->stop_message.clear();
    return 0;
}

uint16_t vireo_peek(const vireo *m, uint16_t address) {
    return (uint16_t)periph_peek(m->cfg.bus, nullptr, address, 0xFFFF);
}

void vireo_poke(vireo *m, uint16_t address, uint16_t value) {
    periph_poke(m->cfg.bus, nullptr, address, value);
}

// Out of memory anywhere in a load fails the call, as any other reason does.
vireo *vireo_create(const vireo_config *config, char *error, size_t error_size) {
    try {
        return vireo_create_unguarded(config, error, error_size);
    } catch (const std::bad_alloc &) {
        put_error(error, error_size, "out of memory");
        return nullptr;
    }
}

int vireo_load_file(vireo *m, const char *path, char *error, size_t error_size) {
    try {
        return vireo_load_file_unguarded(m, path, error, error_size);
    } catch (const std::bad_alloc &) {
        put_error(error, error_size, "out of memory");
        return 1;
    }
}

int vireo_load_memory(vireo *m, const void *image, size_t size, const char *cfg_text,
                      char *error, size_t error_size) {
    try {
        return vireo_load_memory_unguarded(m, image, size, cfg_text, error, error_size);
    } catch (const std::bad_alloc &) {
        put_error(error, error_size, "out of memory");
        return 1;
    }
}

int vireo_load_state(vireo *m, const void *buffer, size_t size, char *error, size_t error_size) {
    try {
        return vireo_load_state_unguarded(m, buffer, size, error, error_size);
    } catch (const std::bad_alloc &) {
        put_error(error, error_size, "out of memory");
        return 1;
    }
}

} // extern "C"
