#include "core/cfg.h"
#include "periph/machine_timing.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/machine_state.h"
#include "fileio/fileio.h"
#include "registry/emu_link.h"
#include "registry/ser.h"

namespace {

// A failure of assembly: the message the programs print before status 1.
struct cfg_failure {
    std::string message;
};

std::string cfg_format(const char *fmt, va_list ap) {
    va_list copy;
    va_copy(copy, ap);
    const int n = vsnprintf(nullptr, 0, fmt, copy);
    va_end(copy);
    std::string out(n > 0 ? (size_t)n : 0, '\0');
    if (n > 0) vsnprintf(out.data(), out.size() + 1, fmt, ap);
    return out;
}

// Assembly's failures leave through cfg_build, which turns them into its
// result; `detail` (the system's reason) goes first, as the programs print it.
[[noreturn]] void cfg_stop_after(const std::string &detail, const char *fmt, ...)
    __attribute__((format(printf, 2, 3)));
[[noreturn]] void cfg_stop(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

void cfg_stop_after(const std::string &detail, const char *fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    std::string message = detail + cfg_format(fmt, ap);
    va_end(ap);
    throw cfg_failure{message};
}

void cfg_stop(const char *fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    std::string message = cfg_format(fmt, ap);
    va_end(ap);
    throw cfg_failure{message};
}

void cfg_check(const result_t &r) {
    if (!r) cfg_stop("%s", r.error.c_str());
}

// A system ROM's first `keep` bytes, from the record's memory or from its
// file, of which no more than that is read; `size` is the whole length.
bool cfg_rom_bytes(const char *name, const cfg_image_t &given, size_t keep,
                   std::vector<uint8_t> &bytes, uint64_t *size, std::string *detail) {
    if (given.data) {
        bytes.assign(given.data, given.data + std::min(given.size, keep));
        *size = given.size;
        return true;
    }
    std::string reason;
    std::FILE *f = fileio_open_input(name, FILEIO_ANY_SIZE, &reason);
    if (!f) {
        *detail = "errno value: " + reason + "\n";
        return false;
    }
    struct stat st;
    *size = fstat(fileno(f), &st) == 0 ? (uint64_t)st.st_size : 0;
    bytes.resize(keep);
    bytes.resize(std::fread(bytes.data(), 1, keep, f));
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed) *detail = "errno value: " + std::string(strerror(errno ? errno : EIO)) + "\n";
    return !failed;
}

// A system ROM shorter than its size holds no ROM: say how long it is.
// A longer one is the ROM followed by something else, which is left
// unread; the file is named with the bytes that were not used.
bool cfg_rom_size_ok(uint64_t size, size_t need, const char *what, std::string *detail) {
    if (size < need) {
        *detail = std::string(what) + " is " + std::to_string(size) + " bytes long, shorter than " +
                  std::to_string(need) + "\n";
        return false;
    }
    return true;
}

void cfg_rom_said_long(cfg_t *c, uint64_t size, size_t used, const char *what, const char *name) {
    if (size <= used) return;
    const std::string note = "WARNING:  " + std::string(what) + " '" + name + "' is " +
                             std::to_string(size) + " bytes long; only its first " +
                             std::to_string(used) + " are used\n";
    cfg_log(c, 2, note.c_str());
}

// Big-endian words from the start of `bytes`; how many were whole.
size_t cfg_words(const std::vector<uint8_t> &bytes, size_t offset, size_t count, uint16_t *out) {
    size_t n = 0;
    for (; n < count && offset + 2 * n + 1 < bytes.size(); n++)
        out[n] = (uint16_t)(bytes[offset + 2 * n] << 8 | bytes[offset + 2 * n + 1]);
    return n;
}

// "<cwd>/<leaf>" in a buffer of the longest path the system takes; a longer
// working directory cannot be named and stops assembly instead of
// overflowing. Without a working directory (every image in memory) the
// names are the leaves alone.
void cfg_file_name(char *out, const char *cwd, const char *leaf) {
    int n = snprintf(out, CFG_NAME_LEN, *cwd ? "%s/%s" : "%s%s", cwd, leaf);
    if (n < 0 || n >= CFG_NAME_LEN)
        cfg_stop("ERROR:  Working directory name too long for '%s' (at most %d characters)\n", leaf,
                 CFG_NAME_LEN - 2 - (int)strlen(leaf));
}

// Reads the EXEC image; returns whether it has the EXEC2 form (exactly
// 8704 bytes). Any other length of at least 8192 bytes is the plain form.
bool cfg_read_exec(cfg_t *c) {
    std::vector<uint8_t> bytes;
    std::string detail;
    uint64_t size = 0;
    if (!cfg_rom_bytes(c->fn_exec, c->images.exec, 8704, bytes, &size, &detail) ||
        !cfg_rom_size_ok(size, 8192, "the EXEC image", &detail) ||
        cfg_words(bytes, 0, 4096, c->exec_img) != 4096)
        cfg_stop_after(detail, "ERROR:  Could not read EXEC image '%s'\n", c->fn_exec);
    const bool exec2 = size == 8704;
    if (exec2 && cfg_words(bytes, 8192, 256, c->exec_img + 4096) != 256)
        cfg_stop("ERROR:  Could not read EXEC2 image '%s'\n", c->fn_exec);
    if (!exec2) cfg_rom_said_long(c, size, 8192, "the EXEC image", c->fn_exec);
    return exec2;
}

void cfg_read_grom(cfg_t *c) {
    std::vector<uint8_t> bytes;
    std::string detail;
    uint64_t size = 0;
    if (!cfg_rom_bytes(c->fn_grom, c->images.grom, 2048, bytes, &size, &detail) ||
        !cfg_rom_size_ok(size, 2048, "the GROM image", &detail) || bytes.size() < 2048)
        cfg_stop_after(detail, "ERROR:  Could not read GROM image '%s'\n", c->fn_grom);
    cfg_rom_said_long(c, size, 2048, "the GROM image", c->fn_grom);
    for (int i = 0; i < 2048; i++) c->grom_img[i] = bytes[i];
}

// Opens and decodes an Intellicart image into the machine's device.
bool cfg_icart_load(cfg_t *c, FILE *f) {
    bool ok = icart_init(&c->icart, f, nullptr) == 0;
    fclose(f);
    return ok;
}

// ---- BIN+CFG: a raw image and its memory map (the default map without one)

bool bincfg_probe(const uint8_t *, size_t size) {
    return size >= 2;
}

bool bincfg_read(cfg_t *c, const uint8_t *image, size_t size, const char *cfg_text,
                 std::string *error) {
    legacy_t staged{};
    if (legacy_read_bincfg_memory(image, size, cfg_text, &staged) != 0) {
        *error = "ERROR:  Failed to initialize legacy BIN+CFG game\n";
        return false;
    }
    // The running game (of either kind) goes only once the new one has read.
    if (c->attached == CFG_GAME_BINCFG) legacy_unregister(&c->legacy, c->bus);
    c->legacy = staged;
    return true;
}

void bincfg_attach(cfg_t *c) {
    cfg_check(legacy_register(&c->legacy, c->bus));
    cfg_check(legacy_cacheable(&c->legacy, &c->cp1600));
    legacy_ser_init(&c->legacy, c->bus->registry);
}

void bincfg_detach(cfg_t *c) {
    legacy_unregister(&c->legacy, c->bus);
}

// ---- Intellicart: a .rom image, which carries its own memory map

bool icart_probe(const uint8_t *image, size_t size) {
    return cfg_looks_like_icart(image, size);
}

bool icart_read(cfg_t *c, const uint8_t *image, size_t size, const char *, std::string *error) {
    FILE *f = size ? fmemopen(const_cast<uint8_t *>(image), size, "rb") : nullptr;
    // A decoded image takes the device's record; one that does not decode
    // leaves it as it was.
    if (!f || !cfg_icart_load(c, f)) {
        *error = "ERROR:  Failed to register Intellicart\n";
        return false;
    }
    return true;
}

void icart_attach(cfg_t *c) {
    std::string error;
    if (icart_register(&c->icart, c->bus, &c->cp1600, 0x8000A, &error) && !error.empty())
        cfg_stop("%s", error.c_str());
    icart_ser_init(&c->icart, c->bus->registry);
}

void icart_detach(cfg_t *c) {
    icart_unregister(&c->icart, c->bus);
}

// Intellicart first: its form is strict, while any image is a raw one.
const cfg_cart_kind_t cart_kinds[] = {
    {CFG_GAME_ICART, "Intellicart", cfg_icart_extensions, icart_probe, icart_read, icart_attach,
     icart_detach, cfg_icart_identity},
    {CFG_GAME_BINCFG, "BIN+CFG", cfg_bincfg_extensions, bincfg_probe, bincfg_read, bincfg_attach,
     bincfg_detach, cfg_bincfg_identity},
};

void cfg_detach_game(cfg_t *c) {
    if (const cfg_cart_kind_t *kind = cfg_cart_kind((cfg_game_t)c->attached)) kind->detach(c);
    c->attached = CFG_GAME_NONE;
}

void cfg_attach(cfg_t *c, cfg_game_t game) {
    cfg_cart_kind(game)->attach(c);
    c->attached = game;
    c->game_id = cfg_game_identity(c);
}

void cfg_attach_bincfg(cfg_t *c) {
    cfg_attach(c, CFG_GAME_BINCFG);
}

void cfg_attach_icart(cfg_t *c) {
    cfg_attach(c, CFG_GAME_ICART);
}

void cfg_set_defaults(cfg_t *c) {
    c->audio_rate = 44100;
    c->psg_accutick = 1;
    c->psg_window = -1;
    c->ecs_enable = -1;
    c->ivc_enable = -1;
    c->ivc_window = -1;
    c->fullscreen = 0;
    c->disp_res = 0;
    c->lptpad0_port = c->lptpad1_port = 0;
    c->cgc0_num = c->cgc1_num = -1;
    c->rate_ctrl = 1;
    c->do_exit = c->do_reset = 0;
}

// Out-of-range ports stop assembly without a word.
void cfg_check_lpt_ports(cfg_t *c) {
    if (c->lptpad0_port < 0 || c->lptpad0_port > 3 || c->lptpad1_port < 0 || c->lptpad1_port > 3 ||
        (c->lptpad0_port && c->lptpad0_port == c->lptpad1_port))
        cfg_stop("%s", "");
}

const uint32_t lpt_port_addr[4] = {0, 0x378, 0x278, 0x3BC};

// The mixed output, kept for the front end.
void cfg_audio_sink(snd_t *snd, const int16_t *buf, int n) {
    auto *c = static_cast<cfg_t *>(snd->sink);
    // Only the ring's last fill of a longer buffer would stay.
    if (n > CFG_AUDIO_RING) {
        c->audio_in += (uint64_t)(n - CFG_AUDIO_RING);
        buf += n - CFG_AUDIO_RING;
        n = CFG_AUDIO_RING;
    }
    const size_t at = (size_t)(c->audio_in & (CFG_AUDIO_RING - 1));
    const size_t first = std::min<size_t>((size_t)n, CFG_AUDIO_RING - at);
    std::memcpy(c->audio_ring + at, buf, first * sizeof(int16_t));
    std::memcpy(c->audio_ring, buf + first, ((size_t)n - first) * sizeof(int16_t));
    c->audio_in += (uint64_t)n;
    if (c->audio_in - c->audio_out > CFG_AUDIO_RING) c->audio_out = c->audio_in - CFG_AUDIO_RING;
}
// Played on the machine's own thread: nothing to lock, nothing to pause.
void cfg_sink_nothing() {}
void cfg_sink_pause(int) {}
const snd_audio_ops_t cfg_sink_ops = {cfg_sink_nothing, cfg_sink_nothing, cfg_sink_pause, nullptr,
                                      cfg_audio_sink};

int cfg_open_sink(cfg_t *c) {
    memset(&c->snd, 0, sizeof c->snd);
    c->audio_ring = static_cast<int16_t *>(calloc(CFG_AUDIO_RING, sizeof(int16_t)));
    if (!c->audio_ring) return -1;
    c->snd.ops = &cfg_sink_ops;
    c->snd.sink = c;
    return snd_setup(&c->snd, (uint32_t)c->audio_rate);
}

} // namespace

void cfg_register(periph_bus_t *bus, periph_t *dev, uint32_t lo, uint32_t hi, const char *name) {
    cfg_check(periph_register(bus, dev, lo, hi, name));
}

bool cfg_looks_like_icart(const uint8_t *image, size_t size) {
    // An Intellicart image starts with 0xA8, then its segment count and
    // that count's complement.
    return size >= 3 && image[0] == 0xA8 && (uint8_t)(image[1] ^ image[2]) == 0xFF;
}

bool cfg_set_file(char (&field)[CFG_NAME_LEN], const std::string &path) {
    if (path.size() >= CFG_NAME_LEN) return false;
    std::strcpy(field, path.c_str());
    return true;
}

cfg_game_t cfg_attached_game_of(const cfg_t *c) {
    return (cfg_game_t)c->attached;
}

void cfg_log(const cfg_t *c, int level, const char *message) {
    if (c->host && c->host->log) c->host->log(c->host->user, level, message);
}

namespace {

// What reading the images found and building the devices chose, for the
// registration.
struct cfg_parts_t {
    bool exec2 = false;                // the EXEC image has the EXEC2 form
    cfg_game_t game = CFG_GAME_BINCFG; // the kind of the initial game
    uint32_t lpt0 = 0, lpt1 = 0;       // parallel-port pads' addresses, 0 none
    bool ecs = false;
    bool voice = false;
};

// The initial game given in memory: the kind it has, read into its record.
cfg_game_t cfg_read_game_memory(cfg_t *c) {
    const cfg_image_t &g = c->images.game;
    const cfg_cart_kind_t &kind = cfg_cart_kind_for(g.data, g.size, c->images.game_cfg);
    std::string error;
    if (!kind.read(c, g.data, g.size, c->images.game_cfg, &error)) throw cfg_failure{error};
    return kind.kind;
}

// Steps 1-8: a cleared record with its defaults and file names, the
// registry's entries, the bus, the system ROMs and the initial game.
cfg_parts_t cfg_read_images(cfg_t *c, const cfg_host_t *host, const cfg_images_t &images) {
    cfg_parts_t parts;
    // 1. Clear, defaults, file names.
    memset(c, 0, sizeof *c);
    c->host = host;
    c->images = images;
    cfg_set_defaults(c);
    // The programs name their files after the working directory; a console
    // given its game in memory names only what it is given.
    const bool from_files = !images.game.data;
    char cwd[PATH_MAX] = "";
    if (from_files && !getcwd(cwd, sizeof cwd))
        cfg_stop("ERROR:  Cannot determine the working directory\n");
    cfg_file_name(c->fn_exec, cwd, "exec.bin");
    cfg_file_name(c->fn_grom, cwd, "grom.bin");
    cfg_file_name(c->fn_game, cwd, "game.bin");
    cfg_file_name(c->fn_ecs, cwd, "ecs.bin");
    if (host && host->configure) host->configure(c, host->user);

    // 3-5. Parallel ports and the bus; the mixer sizes its own buffers.
    cfg_check_lpt_ports(c);
    parts.lpt0 = lpt_port_addr[c->lptpad0_port];
    parts.lpt1 = lpt_port_addr[c->lptpad1_port];
    std::string bus_error;
    c->bus = periph_new(16, 16, 4, &bus_error);
    if (!c->bus) cfg_stop("%s", bus_error.c_str());
    strcpy(c->bus->periph.name, "Master Component");

    // 2. State registry: the bus's, so it comes after the bus.
    ser_hier_t *h = ser_new_hierarchy(c->bus->registry, "cfg");
    ser_register(h, "ecs_enable", &c->ecs_enable, ser_s32, 1, ser_fixed);
    ser_register(h, "ivc_enable", &c->ivc_enable, ser_s32, 1, ser_fixed);
    ser_register(h, "ivc_tname", &c->ivc_tname, ser_string, 1, 0);

    // 6-8. System ROMs and the initial game.
    parts.exec2 = cfg_read_exec(c);
    cfg_read_grom(c);
    if (c->images.game.data) {
        parts.game = cfg_read_game_memory(c);
        return parts;
    }
    cfg_game_file_t file;
    if (!cfg_find_game(c->fn_game, &file) ||
        (file.kind == CFG_GAME_BINCFG &&
         legacy_bincfg(&c->legacy, file.path.c_str(), file.named) != 0))
        cfg_stop("ERROR:  Failed to initialize legacy BIN+CFG game\n");
    parts.game = CFG_GAME_BINCFG;
    if (file.kind == CFG_GAME_ICART) {
        snprintf(c->fn_game, CFG_NAME_LEN, "%s", file.path.c_str());
        std::string reason;
        FILE *f = fileio_open_input(c->fn_game, FILEIO_ANY_SIZE, &reason);
        if (!f)
            cfg_stop_after("errno value: " + reason + "\n",
                           "ERROR:  Failed to register Intellicart\n");
        if (!cfg_icart_load(c, f)) cfg_stop("ERROR:  Failed to register Intellicart\n");
        parts.game = CFG_GAME_ICART;
    }
    return parts;
}

// Steps 9-25: every device built, in order.
void cfg_build_devices(cfg_t *c, cfg_parts_t &parts) {
    // 9-24. Devices.
    const cfg_host_t *host = c->host;
    cfg_log(c, 1, "vireo:  Initializing Master Component and peripherals...\n");
    std::string link_error;
    if (emu_link_init(c->bus->emu_link, &link_error))
        cfg_stop("%sERROR:  Failed to initialize EMU_LINK\n", link_error.c_str());
    if (gfx_setup(&c->gfx)) cfg_stop("ERROR:  Failed to initialize graphics\n");
    // The machine makes its sound into its own queue: its sound chips, and
    // so its states, are the same whatever audio device a front end plays
    // it on.
    if (c->audio_rate && cfg_open_sink(c)) cfg_stop("ERROR:  Failed to initialize sound\n");
    if (cp1600_init(&c->cp1600, 0x1000, 0x1004))
        cfg_stop("ERROR:  Failed to initialize CP-1610 CPU\n");
    if (host && host->stopped) cp1600_set_stop_handler(&c->cp1600, host->stopped, host->user);
    cp1600_set_warn(
        &c->cp1600,
        [](void *user, const char *text) { cfg_log(static_cast<cfg_t *>(user), 2, text); }, c);
    if (mem_make_ram(&c->scr_ram, 8, 0x100, 8) || mem_make_ram(&c->sys_ram, 16, 0x200, 9) ||
        mem_make_9600a(&c->sys_ram_b, 0x300, 8))
        cfg_stop("ERROR:  Failed to initialize RAMs\n");
    if (stic_init(&c->stic, c->grom_img, &c->cp1600.req_bus, &c->gfx, 0))
        cfg_stop("ERROR:  Failed to initialize STIC\n");

    parts.ecs = c->ecs_enable > 0;
    const bool ecs = parts.ecs;
    if (ay8910_init(&c->psg0, 0x1F0, &c->snd, c->audio_rate, c->psg_window, c->psg_accutick))
        cfg_stop("ERROR:  Failed to initialize PSG#1 (AY8914)\n");
    if (pad_init(&c->pad0, 0x1F0, 0)) cfg_stop("ERROR:  Failed to initialize game pads\n");
    if (ecs) {
        std::string error;
        if (!cfg_build_ecs(c, &error)) throw cfg_failure{error};
    }
    pad_bind_inputs(&c->inputs, &c->pad0, &c->do_reset);
    if (parts.lpt0 && pad_lptpad_init(&c->lptpad0, 0x1F0))
        cfg_stop("ERROR:  Failed to initialize LPTPAD #0 at 0x%.3X\n", parts.lpt0);
    if (ecs && parts.lpt1 && pad_lptpad_init(&c->lptpad1, 0xF0))
        cfg_stop("ERROR:  Failed to initialize LPTPAD #1 at 0x%.3X\n", parts.lpt1);
    if (c->cgc0_num >= 0 && pad_cgc_init(&c->cgc0, 0x1F0, c->cgc0_num, c->cgc_dev))
        cfg_stop("ERROR:  Failed to initialize CGC #%d as pad pair 0\n", c->cgc0_num);
    if (ecs && c->cgc1_num >= 0 && pad_cgc_init(&c->cgc1, 0xF0, c->cgc1_num, c->cgc_dev))
        cfg_stop("ERROR:  Failed to initialize CGC #%d as pad pair 1\n", c->cgc1_num);
    // The input keeps its place and pace on the bus with or without a host
    // that reads buttons: the console runs on the same schedule either way.
    c->input = cfg_input_t{};
    c->input.periph.tick = [](periph_t *p, uint32_t cycles) {
        auto *input = reinterpret_cast<cfg_input_t *>(p);
        input->due = 1;
        if (input->stops) periph_request_stop_after_step(p);
        return (int32_t)cycles;
    };
    c->input.periph.min_tick = c->input.periph.max_tick = MACHINE_INPUT_POLL_CYCLES;
    c->input.stops = host && host->polls_input;
    parts.voice = c->ivc_enable > 0 && c->audio_rate > 0;
    if (parts.voice &&
        (ivoice_init(&c->ivoice, 0x80, &c->snd, c->audio_rate, c->ivc_window, c->ivc_tname) ||
         (c->ivc_page_files && ivoice_load_page_files(&c->ivoice))))
        cfg_stop("ERROR:  Failed to initialize Intellivoice\n");

    // 25. EXEC ROM: an 8704-byte image holds the auxiliary ROM first.
    if (parts.exec2) {
        if (mem_make_rom(&c->exec, 10, 0x1000, 12, c->exec_img + 256) ||
            mem_make_rom(&c->exec2, 10, 0x400, 8, c->exec_img))
            cfg_stop("ERROR:  Failed to initialize EXEC2 ROM\n");
    } else if (mem_make_rom(&c->exec, 10, 0x1000, 12, c->exec_img)) {
        cfg_stop("ERROR:  Failed to initialize EXEC ROM\n");
    }
}

// Steps 26-28: the devices on the bus, the game attached, the cacheable code
// areas.
void cfg_register_devices(cfg_t *c, const cfg_parts_t &parts) {
    // 26. Registration; the order fixes tick order and (reversed) reset order.
    // Each device enters its state in the registry as it registers.
    cfg_state_init(c);
    periph_bus_t *bus = c->bus;
    const bool ecs = parts.ecs;
    cfg_register(bus, &c->cp1600.periph, 0, 0, "CP-1610");
    cfg_register(bus, &c->psg0.periph, 0x1F0, 0x1FF, "PSG0 AY8914");
    if (ecs) cfg_register(bus, &c->psg1.periph, 0xF0, 0xFF, "PSG1 AY8914");
    if (parts.voice) cfg_register(bus, &c->ivoice.periph, 0x80, 0x81, "Int. Voice");
    cfg_register(bus, &c->gfx.periph, 0, 0, "[Graphics]");
    if (c->audio_rate) cfg_register(bus, &c->snd.periph, 0, 0, "[Sound]");
    cfg_register(bus, &c->scr_ram.periph, 0x100, 0x1EF, "Scratch RAM");
    cfg_register(bus, &c->sys_ram.periph, 0x200, 0x35F, "System RAM");
    if (parts.exec2) {
        cfg_register(bus, &c->sys_ram_b.periph, 0x360, 0x3FF, "System RAM B");
        cfg_register(bus, &c->exec.periph, 0x1000, 0x1FFF, "EXEC2 main");
        cfg_register(bus, &c->exec2.periph, 0x400, 0x4FF, "EXEC2 aux.");
    } else {
        cfg_register(bus, &c->exec.periph, 0x1000, 0x1FFF, "EXEC ROM");
    }
    if (ecs) {
        cfg_register(bus, &c->ecs_ram.periph, 0x4000, 0x47FF, "ECS RAM");
        cfg_register(bus, &c->ecs_rom[0].periph, 0x2000, 0x2FFF, "ECS ROM (2xxx)");
        cfg_register(bus, &c->ecs_rom[1].periph, 0x7000, 0x7FFF, "ECS ROM (7xxx)");
        cfg_register(bus, &c->ecs_rom[2].periph, 0xE000, 0xEFFF, "ECS ROM (Exxx)");
    }
    cfg_register(bus, &c->pad0.periph, 0x1F0, 0x1FF, "Pad Pair 0");
    if (ecs) cfg_register(bus, &c->pad1.periph, 0xF0, 0xFF, "Pad Pair 1");
    if (parts.lpt0) cfg_register(bus, &c->lptpad0.periph, 0x1F0, 0x1FF, "LPTPAD #0");
    if (ecs && parts.lpt1) cfg_register(bus, &c->lptpad1.periph, 0xF0, 0xFF, "LPTPAD #1");
    if (c->cgc0_num >= 0) cfg_register(bus, &c->cgc0.periph, 0x1F0, 0x1FF, "CGC #0");
    if (ecs && c->cgc1_num >= 0) cfg_register(bus, &c->cgc1.periph, 0xF0, 0xFF, "CGC #1");
    cfg_register(bus, &c->stic.ctrl_periph, 0x00, 0x7F, "STIC");
    cfg_register(bus, &c->stic.btab_periph, 0x200, 0x2EF, "STIC (BTAB)");
    cfg_register(bus, &c->stic.gmem_periph, 0x3000, 0x3FFF, "STIC (GRAM)");
    cfg_register(bus, &c->input.periph, 0, 0, "[Event]");

    // 27-28. The game, then the code areas the processor may cache.
    cfg_attach(c, parts.game);
    cfg_addons_built(c);
    cfg_check(cp1600_cacheable(&c->cp1600, 0x200, 0x35F, 1));
    cp1600_cacheable(&c->cp1600, 0x1000, 0x1FFF, 0);
    cp1600_cacheable(&c->cp1600, 0x3000, 0x37FF, 0);
}

} // namespace

bool cfg_build(cfg_t *c, const cfg_host_t *host, const cfg_images_t &images, std::string *error) {
    try {
        cfg_parts_t parts = cfg_read_images(c, host, images);
        cfg_build_devices(c, parts);
        cfg_register_devices(c, parts);
        return true;
    } catch (const cfg_failure &f) {
        *error = f.message;
        return false;
    }
}

namespace {

void cfg_free_sound_buffers(snd_buf_t *buf) {
    free(buf->storage);
    free(buf->dirty);
    free(buf->free);
    buf->storage = nullptr;
    buf->dirty = buf->free = nullptr;
}

} // namespace

void cfg_teardown(cfg_t *c) {
    if (c->bus) {
        cfg_detach_game(c);
        periph_delete(c->bus);
        c->bus = nullptr;
    }
    // A game read but never attached (assembly stopped after reading it).
    legacy_unregister(&c->legacy, nullptr);
    free(c->gfx.vid);
    c->gfx.vid = nullptr;
    snd_release(&c->snd);
    free(c->audio_ring);
    c->audio_ring = nullptr;
    cp1600_free(&c->cp1600);
    // The RAMs' words; the ROMs read the record's own images.
    for (mem_t *ram : {&c->scr_ram, &c->sys_ram, &c->sys_ram_b, &c->ecs_ram}) {
        free(ram->image);
        ram->image = nullptr;
    }
    for (ay8910_t *psg : {&c->psg0, &c->psg1}) {
        free(psg->window);
        psg->window = nullptr;
        cfg_free_sound_buffers(&psg->src.sndbuf);
    }
    free(c->ivoice.window);
    c->ivoice.window = nullptr;
    cfg_free_sound_buffers(&c->ivoice.src.sndbuf);
    for (uint8_t *&page : c->ivoice.loaded_pages) {
        free(page);
        page = nullptr;
    }
}

namespace {

// Attaches a raw image loaded into `staged`, in place of the running game.
void cfg_take_bincfg(cfg_t *c, legacy_t &staged, const char *name) {
    cfg_detach_game(c);
    c->legacy = staged;
    staged = legacy_t{};
    snprintf(c->fn_game, CFG_NAME_LEN, "%s", name);
    cfg_attach_bincfg(c);
}

// Attaches the Intellicart image in `f` (closed here), in place of the
// running game; false, with the running game kept, when it does not decode.
bool cfg_take_icart(cfg_t *c, FILE *f, const char *name) {
    const cfg_game_t before = (cfg_game_t)c->attached;
    if (!cfg_icart_load(c, f)) return false;
    // A decoded Intellicart image has already released an earlier one; a
    // game of another kind comes off the bus.
    if (before != CFG_GAME_ICART) cfg_detach_game(c);
    c->attached = CFG_GAME_NONE;
    snprintf(c->fn_game, CFG_NAME_LEN, "%s", name);
    cfg_attach_icart(c);
    return true;
}

} // namespace

// Attaches another game to the running machine. The new image is loaded
// aside first; only once it has loaded is the old game taken off the bus, so
// a failed load leaves the running game as it was.
int cfg_load_bin_into(cfg_t *c, const char *path, std::string *error) try {
    char name[CFG_NAME_LEN];
    if (!path || strlen(path) >= sizeof name) return 1;
    strcpy(name, path);

    cfg_game_file_t file;
    if (!cfg_find_game(name, &file)) return 1;
    if (file.kind == CFG_GAME_BINCFG) {
        legacy_t staged{};
        if (legacy_bincfg(&staged, file.path.c_str(), file.named) != 0) return 1;
        cfg_take_bincfg(c, staged, name);
        return 0;
    }

    char icart_name[CFG_NAME_LEN];
    int n = snprintf(icart_name, sizeof icart_name, "%s", file.path.c_str());
    if (n < 0 || n >= (int)sizeof icart_name) return 1;
    std::string reason;
    FILE *f = fileio_open_input(icart_name, FILEIO_ANY_SIZE, &reason);
    if (!f) {
        if (error) *error = "cannot read " + std::string(icart_name) + ": " + reason + "\n";
        return 1;
    }
    return cfg_take_icart(c, f, icart_name) ? 0 : 1;
} catch (const cfg_failure &f) {
    if (error) *error = f.message;
    return 1;
}

const cfg_cart_kind_t *cfg_cart_kind(cfg_game_t kind) {
    for (const cfg_cart_kind_t &k : cart_kinds)
        if (k.kind == kind) return &k;
    return nullptr;
}

const cfg_cart_kind_t &cfg_cart_kind_for(const uint8_t *image, size_t size, const char *cfg_text) {
    if (!cfg_text)
        for (const cfg_cart_kind_t &k : cart_kinds)
            if (k.probe(image, size)) return k;
    return *cfg_cart_kind(CFG_GAME_BINCFG);
}

int cfg_load_memory(cfg_t *c, const uint8_t *image, size_t size, const char *cfg_text,
                    std::string *error) try {
    const cfg_cart_kind_t &kind = cfg_cart_kind_for(image, size, cfg_text);
    const cfg_game_t before = (cfg_game_t)c->attached;
    if (!kind.read(c, image, size, cfg_text, error)) return 1;
    // The record of the kind holds the new game now; a game of the other
    // kind still on the bus comes off.
    if (before != kind.kind) cfg_detach_game(c);
    c->attached = CFG_GAME_NONE;
    c->fn_game[0] = '\0';
    cfg_attach(c, kind.kind);
    return 0;
} catch (const cfg_failure &f) {
    *error = f.message;
    return 1;
}

uint32_t cfg_slice(const cfg_t *c) {
    const uint64_t stic_now = c->stic.ctrl_periph.now;
    const uint64_t cpu_now = c->cp1600.periph.now;
    uint64_t s = c->stic.next_phase - stic_now;
    uint64_t k = cpu_now > stic_now ? cpu_now - stic_now : stic_now - cpu_now;
    if (s > k) s -= k;
    if (s <= 4) s = 5;
    return (uint32_t)s;
}

uint64_t cfg_run(cfg_t *c, uint64_t cycles) {
    uint64_t ran = 0;
    while (ran < cycles) {
        const uint64_t s = cfg_slice(c);
        const uint32_t len = (uint32_t)(cycles - ran < s ? cycles - ran : s);
        const uint32_t done = periph_tick(c->bus, len);
        // A slice the bus gave up for a stop is not taken up again: the next
        // one is measured afresh from the machine as it is, so where the
        // machine goes from here depends on its state alone (a state loaded
        // into another console goes on exactly as this one).
        const bool stopped = periph_take_stop(c->bus);
        ran += stopped ? done : len;
        if (stopped) break;
    }
    return ran;
}

size_t cfg_take_audio(cfg_t *c, int16_t *out, size_t max) {
    const size_t n = (size_t)std::min<uint64_t>(max, c->audio_in - c->audio_out);
    const size_t from = (size_t)(c->audio_out & (CFG_AUDIO_RING - 1));
    const size_t first = std::min<size_t>(n, CFG_AUDIO_RING - from);
    std::memcpy(out, c->audio_ring + from, first * sizeof(int16_t));
    std::memcpy(out + first, c->audio_ring, (n - first) * sizeof(int16_t));
    c->audio_out += n;
    return n;
}
