#include "core/cfg.h"

#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/machine_state.h"
#include "core/main_loop.h"
#include "fileio/fileio.h"
#include "frontend/files/settings.h"
#include "frontend/platform/platform.h"
#include "joy/joy.h"
#include "registry/emu_link.h"
#include "registry/ser.h"

cfg_t intv;

namespace {

cfg_override_t cfg_override = nullptr;
cfg_game_t attached = CFG_GAME_NONE;

[[noreturn]] void cfg_stop(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

void cfg_stop(const char *fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    vfprintf(stderr, fmt, ap);
    va_end(ap);
    exit(1);
}

void cfg_check(const result_t &r) {
    if (!r) cfg_stop("%s", r.error.c_str());
}

void cfg_report_errno() {
    if (errno) perror("errno value");
}

// Opens a system image, or the game image at start-up, through the bounded
// opener; a refusal is reported as the system's errors are.
FILE *cfg_open_image(const char *name) {
    std::string reason;
    FILE *f = fileio_open_input(name, FILEIO_ANY_SIZE, &reason);
    if (!f) fprintf(stderr, "errno value: %s\n", reason.c_str());
    return f;
}

// "<cwd>/<leaf>" in a buffer of the longest path the system takes; a longer
// working directory cannot be named and stops the program instead of
// overflowing.
void cfg_file_name(char *out, const char *cwd, const char *leaf) {
    int n = snprintf(out, CFG_NAME_LEN, "%s/%s", cwd, leaf);
    if (n < 0 || n >= CFG_NAME_LEN)
        cfg_stop("ERROR:  Working directory name too long for '%s' (at most %d characters)\n", leaf,
                 CFG_NAME_LEN - 2 - (int)strlen(leaf));
}

long cfg_file_size(FILE *f) {
    if (fseek(f, 0, SEEK_END) != 0) return -1;
    long size = ftell(f);
    rewind(f);
    return size;
}

// Reads the EXEC image; returns whether it has the EXEC2 form.
bool cfg_read_exec(cfg_t *c) {
    FILE *f = cfg_open_image(c->fn_exec);
    errno = 0;
    if (!f || file_read_rom16(f, 4096, c->exec_img) != 4096) {
        cfg_report_errno();
        cfg_stop("ERROR:  Could not read EXEC image '%s'\n", c->fn_exec);
    }
    bool exec2 = cfg_file_size(f) == 8704;
    if (exec2) {
        errno = 0;
        if (fseek(f, 8192, SEEK_SET) != 0 || file_read_rom16(f, 256, c->exec_img + 4096) != 256) {
            cfg_report_errno();
            cfg_stop("ERROR:  Could not read EXEC2 image '%s'\n", c->fn_exec);
        }
    }
    fclose(f);
    return exec2;
}

void cfg_read_grom(cfg_t *c) {
    FILE *f = cfg_open_image(c->fn_grom);
    errno = 0;
    if (!f || file_read_rom8(f, 2048, c->grom_img) != 2048) {
        cfg_report_errno();
        cfg_stop("ERROR:  Could not read GROM image '%s'\n", c->fn_grom);
    }
    fclose(f);
}

// Opens and decodes an Intellicart image into the machine's device.
bool cfg_icart_load(cfg_t *c, const char *name) {
    std::string reason;
    FILE *f = fileio_open_input(name, FILEIO_ANY_SIZE, &reason);
    if (!f) {
        fprintf(stderr, "cannot read %s: %s\n", name, reason.c_str());
        return false;
    }
    bool ok = icart_init(&c->icart, f, nullptr) == 0;
    fclose(f);
    return ok;
}

void cfg_detach_game(cfg_t *c) {
    if (attached == CFG_GAME_BINCFG) legacy_unregister(&c->legacy, c->bus);
    if (attached == CFG_GAME_ICART) icart_unregister(&c->icart, c->bus);
    attached = CFG_GAME_NONE;
}

void cfg_attach_bincfg(cfg_t *c) {
    cfg_check(legacy_register(&c->legacy, c->bus));
    cfg_check(legacy_cacheable(&c->legacy, &c->cp1600));
    legacy_ser_init(&c->legacy, c->bus->registry);
    attached = CFG_GAME_BINCFG;
    c->game_id = cfg_game_identity(c);
}

void cfg_attach_icart(cfg_t *c) {
    std::string error;
    if (icart_register(&c->icart, c->bus, &c->cp1600, 0x8000A, &error) && !error.empty())
        cfg_stop("%s", error.c_str());
    icart_ser_init(&c->icart, c->bus->registry);
    attached = CFG_GAME_ICART;
    c->game_id = cfg_game_identity(c);
}

void cfg_set_defaults(cfg_t *c) {
    c->audio_rate = 44100;
    c->psg_accutick = 1;
    c->psg_window = -1;
    c->ecs_enable = intel_ecs_wanted() ? 1 : -1;
    c->ivc_enable = intel_voice_wanted() ? 1 : -1;
    c->ivc_window = -1;
    c->fullscreen = 0;
    c->disp_res = 0;
    c->lptpad0_port = c->lptpad1_port = 0;
    c->cgc0_num = c->cgc1_num = -1;
    c->rate_ctrl = 1;
    c->do_exit = c->do_reset = 0;
}

void cfg_check_lpt_ports(cfg_t *c) {
    if (c->lptpad0_port < 0 || c->lptpad0_port > 3 || c->lptpad1_port < 0 || c->lptpad1_port > 3 ||
        (c->lptpad0_port && c->lptpad0_port == c->lptpad1_port))
        exit(1);
}

const uint32_t lpt_port_addr[4] = {0, 0x378, 0x278, 0x3BC};

} // namespace

void cfg_register(periph_bus_t *bus, periph_t *dev, uint32_t lo, uint32_t hi, const char *name) {
    cfg_check(periph_register(bus, dev, lo, hi, name));
}

bool cfg_set_file(char (&field)[CFG_NAME_LEN], const std::string &path) {
    if (path.size() >= CFG_NAME_LEN) return false;
    std::strcpy(field, path.c_str());
    return true;
}

void cfg_set_override(cfg_override_t fn) {
    cfg_override = fn;
}
cfg_game_t cfg_attached_game() {
    return attached;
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

// Steps 1-8: a cleared record with its defaults and file names, the
// registry's entries, the bus, the system ROMs and the initial game.
cfg_parts_t cfg_read_images(cfg_t *c) {
    cfg_parts_t parts;
    // 1. Clear, defaults, file names.
    memset(c, 0, sizeof *c);
    attached = CFG_GAME_NONE;
    cfg_set_defaults(c);
    char cwd[PATH_MAX];
    if (!getcwd(cwd, sizeof cwd)) cfg_stop("ERROR:  Cannot determine the working directory\n");
    cfg_file_name(c->fn_exec, cwd, "exec.bin");
    cfg_file_name(c->fn_grom, cwd, "grom.bin");
    cfg_file_name(c->fn_game, cwd, "game.bin");
    cfg_file_name(c->fn_ecs, cwd, "ecs.bin");
    if (cfg_override) cfg_override(c);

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
    char *r = legacy_bincfg(&c->legacy, c->fn_game);
    if (!r) cfg_stop("ERROR:  Failed to initialize legacy BIN+CFG game\n");
    parts.game = CFG_GAME_BINCFG;
    if (r != c->fn_game) {
        snprintf(c->fn_game, CFG_NAME_LEN, "%s", r);
        free(r);
        FILE *f = cfg_open_image(c->fn_game);
        if (!f) cfg_stop("ERROR:  Failed to register Intellicart\n");
        if (icart_init(&c->icart, f, nullptr)) cfg_stop("ERROR:  Failed to register Intellicart\n");
        fclose(f);
        parts.game = CFG_GAME_ICART;
    }
    return parts;
}

// Steps 9-25: every device built, in order.
void cfg_build_devices(cfg_t *c, cfg_parts_t &parts) {
    // 9-24. Devices.
    printf("vireo:  Initializing Master Component and peripherals...\n");
    std::string link_error;
    if (emu_link_init(c->bus->emu_link, &link_error))
        cfg_stop("%sERROR:  Failed to initialize EMU_LINK\n", link_error.c_str());
    if (gfx_init(&c->gfx, 320, 200, 16, c->fullscreen))
        cfg_stop("ERROR:  Failed to initialize graphics\n");
    gfx_set_frame_settings(
        &c->gfx, {&INTEL.psp_skip_max_frame, &INTEL.psp_skip_cur_frame, &INTEL.intel_render_mode});
    if (c->audio_rate && snd_init(&c->snd, c->audio_rate, nullptr)) {
        fprintf(stderr, "WARNING:  Failed to initialize sound.  Disabled.\n");
        c->audio_rate = 0;
    }
    // The audio thread must stop before the program's teardown at exit (a
    // fatal error, or leaving from the menu) frees what its callback reads.
    if (c->audio_rate) atexit(audio_shutdown);
    // The mixer plays at the handheld's volume while the front end's sound
    // setting is on.
    snd_set_volume_source(&c->snd, gp2xGetSoundVolume);
    snd_set_enable_source(&c->snd, [] { return INTEL.intel_snd_enable; });
    if (cp1600_init(&c->cp1600, 0x1000, 0x1004))
        cfg_stop("ERROR:  Failed to initialize CP-1610 CPU\n");
    cp1600_set_stop_handler(&c->cp1600, main_loop_processor_stopped, nullptr);
    cp1600_set_warn(
        &c->cp1600, [](void *, const char *text) { fputs(text, stderr); }, nullptr);
    if (mem_make_ram(&c->scr_ram, 8, 0x100, 8) || mem_make_ram(&c->sys_ram, 16, 0x200, 9) ||
        mem_make_9600a(&c->sys_ram_b, 0x300, 8))
        cfg_stop("ERROR:  Failed to initialize RAMs\n");
    if (stic_init(&c->stic, c->grom_img, &c->cp1600.req_bus, &c->gfx, 0))
        cfg_stop("ERROR:  Failed to initialize STIC\n");

    parts.ecs = c->ecs_enable > 0;
    const bool ecs = parts.ecs;
    if (ecs) {
        if (!cfg_read_ecs_image(c)) exit(1);
        if (mem_make_prom(&c->ecs_rom[0], 16, 0x2000, 4096, 1, c->ecs_img + 0) ||
            mem_make_prom(&c->ecs_rom[1], 16, 0x7000, 4096, 0, c->ecs_img + 4096) ||
            mem_make_prom(&c->ecs_rom[2], 16, 0xE000, 4096, 1, c->ecs_img + 8192))
            cfg_stop("ERROR:  Can't make Paged ROM from ECS image\n");
        if (mem_make_ram(&c->ecs_ram, 8, 0x4000, 11)) cfg_stop("ERROR:  Can't allocate ECS RAM\n");
    }
    if (ay8910_init(&c->psg0, 0x1F0, &c->snd, c->audio_rate, c->psg_window, c->psg_accutick))
        cfg_stop("ERROR:  Failed to initialize PSG#1 (AY8914)\n");
    if (ecs && ay8910_init(&c->psg1, 0xF0, &c->snd, c->audio_rate, c->psg_window, c->psg_accutick))
        cfg_stop("ERROR:  Failed to initialize PSG#2 (AY8914)\n");
    if (pad_init(&c->pad0, 0x1F0, 0)) cfg_stop("ERROR:  Failed to initialize game pads\n");
    if (ecs && pad_init(&c->pad1, 0xF0, 1)) cfg_stop("ERROR:  Failed to ECS input device\n");
    pad_bind_inputs(&c->inputs, &c->pad0, &c->do_reset);
    if (parts.lpt0 && pad_lptpad_init(&c->lptpad0, 0x1F0))
        cfg_stop("ERROR:  Failed to initialize LPTPAD #0 at 0x%.3X\n", parts.lpt0);
    if (ecs && parts.lpt1 && pad_lptpad_init(&c->lptpad1, 0xF0))
        cfg_stop("ERROR:  Failed to initialize LPTPAD #1 at 0x%.3X\n", parts.lpt1);
    if (c->cgc0_num >= 0 && pad_cgc_init(&c->cgc0, 0x1F0, c->cgc0_num, c->cgc_dev))
        cfg_stop("ERROR:  Failed to initialize CGC #%d as pad pair 0\n", c->cgc0_num);
    if (ecs && c->cgc1_num >= 0 && pad_cgc_init(&c->cgc1, 0xF0, c->cgc1_num, c->cgc_dev))
        cfg_stop("ERROR:  Failed to initialize CGC #%d as pad pair 1\n", c->cgc1_num);
    if (c->rate_ctrl && speed_init(&c->speed, &c->gfx, 1))
        cfg_stop("ERROR:  Failed to initialize rate control.\n");
    const char *joy_cfg[4] = {nullptr, nullptr, nullptr, nullptr};
    if (joy_init(1, joy_cfg, c->bus->emu_link))
        cfg_stop("ERROR:  Failed to initialize joystick subsystem.\n");
    if (event_init(&c->event, &c->inputs))
        cfg_stop("ERROR:  Failed to initialize event subsystem.\n");
    parts.voice = c->ivc_enable > 0 && c->audio_rate > 0;
    if (parts.voice &&
        ivoice_init(&c->ivoice, 0x80, &c->snd, c->audio_rate, c->ivc_window, c->ivc_tname))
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
    cfg_register(bus, &c->event.periph, 0, 0, "[Event]");
    if (c->rate_ctrl) cfg_register(bus, &c->speed.periph, 0, 0, "[Rate Ctrl]");

    // 27-28. The game, then the code areas the processor may cache.
    if (parts.game == CFG_GAME_ICART)
        cfg_attach_icart(c);
    else
        cfg_attach_bincfg(c);
    cfg_addons_built(c);
    cfg_check(cp1600_cacheable(&c->cp1600, 0x200, 0x35F, 1));
    cp1600_cacheable(&c->cp1600, 0x1000, 0x1FFF, 0);
    cp1600_cacheable(&c->cp1600, 0x3000, 0x37FF, 0);
}

} // namespace

cfg_t *cfg_init(int, char **) {
    cfg_t *c = &intv;
    cfg_parts_t parts = cfg_read_images(c);
    cfg_build_devices(c, parts);
    cfg_register_devices(c, parts);
    return c;
}

// Attaches another game to the running machine. The new image is loaded
// aside first; only once it has loaded is the old game taken off the bus, so
// a failed load leaves the running game as it was.
int cfg_load_bin(const char *path) {
    cfg_t *c = &intv;
    char name[CFG_NAME_LEN];
    if (!path || strlen(path) >= sizeof name) return 1;
    strcpy(name, path);

    static legacy_t staged;
    staged = legacy_t{};
    char *r = legacy_bincfg(&staged, name);
    if (!r) return 1;
    if (r == name) {
        cfg_detach_game(c);
        c->legacy = staged;
        staged = legacy_t{};
        strcpy(c->fn_game, name);
        cfg_attach_bincfg(c);
        return 0;
    }

    char icart_name[CFG_NAME_LEN];
    int n = snprintf(icart_name, sizeof icart_name, "%s", r);
    free(r);
    if (n < 0 || n >= (int)sizeof icart_name) return 1;
    const cfg_game_t before = attached;
    if (!cfg_icart_load(c, icart_name)) return 1;
    // A decoded Intellicart image has already released an earlier one.
    if (before == CFG_GAME_BINCFG) legacy_unregister(&c->legacy, c->bus);
    attached = CFG_GAME_NONE;
    strcpy(c->fn_game, icart_name);
    cfg_attach_icart(c);
    return 0;
}
