/*
 * Runs one emulated console for a libretro frontend. Loading reads the options, builds a console
 * from the user's ROMs or the free ones, agrees on a pixel format and attaches the RAM window.
 * Each frame then passes pads and keyboard to the console, carries the frontend's RAM writes in,
 * runs, copies RAM back out, and sends picture and sound. The console's add-ons are fixed when it
 * is built, so core->ecs and core->voice describe the running one while core->options holds what
 * the user wants next; a reset brings the two together.
 */
#include "core.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

#include "keypad_overlay.h"

namespace {

// Indexed by the console's own level number, 0 to 3, so the order matters.
constexpr retro_log_level log_levels[] = {RETRO_LOG_DEBUG, RETRO_LOG_INFO, RETRO_LOG_WARN,
                                          RETRO_LOG_ERROR};

void console_log(void *user, int level, const char *message) {
    // An unknown level is logged as a warning, since it would otherwise index outside log_levels.
    if (level < 0 || level > 3) level = VIREO_LOG_WARN;
    // One line each in the frontend's log, whether the message ends its line or not.
    size_t n = std::strlen(message);
    while (n > 0 && (message[n - 1] == '\n' || message[n - 1] == '\r')) n--;
    lr_log(static_cast<const lr_core *>(user), log_levels[level], "%.*s\n", static_cast<int>(n),
           message);
}

// Anything of the name in the system folder is the user's: what is no ROM
// (a directory, a file of the wrong size) is refused by the console with
// the file's name and the reason, rather than passed over for the free one.
bool is_there(const std::string &path) {
    struct stat st;
    // lstat does not follow links, so a dangling link counts as present too and is reported by the
    // console instead of being silently replaced.
    return lstat(path.c_str(), &st) == 0;
}

// The user's system ROM `name` from the frontend's system folder, or "" for
// the free one built into the library (said in the log).
std::string system_rom(const lr_core *core, const char *name, const char *free_one) {
    // Without this test an empty folder name would turn into a path at the root of the file
    // system.
    if (!core->system_dir.empty()) {
        std::string path = core->system_dir + "/" + name;
        if (is_there(path)) {
            lr_log(core, RETRO_LOG_INFO, "%s: %s\n", name, path.c_str());
            return path;
        }
    }
    lr_log(core, RETRO_LOG_INFO, "no %s in the system folder \"%s\": using %s\n", name,
           core->system_dir.c_str(), free_one);
    return "";
}

// A console with the options' add-ons and the game, or NULL with the
// reason logged.
vireo *build_console(lr_core *core, bool ecs, bool voice) {
    // The config below only borrows pointers into these strings, so they have to stay alive until
    // vireo_create has returned. An empty string becomes a null path, which selects the built-in
    // ROM.
    std::string exec = system_rom(core, "exec.bin", "the free boot ROM");
    std::string grom = system_rom(core, "grom.bin", "the free character ROM");
    std::string ecs_rom = ecs ? system_rom(core, "ecs.bin", "the free, empty ECS ROM") : "";
    vireo_config config;
    vireo_config_defaults(&config);
    config.exec_path = exec.empty() ? nullptr : exec.c_str();
    config.grom_path = grom.empty() ? nullptr : grom.c_str();
    config.ecs_path = ecs_rom.empty() ? nullptr : ecs_rom.c_str();
    config.ecs = ecs;
    config.voice = voice;
    // Messages logged while the console is being created or is loading the game already go to the
    // frontend through this hook, so the core must outlive the console.
    config.log = console_log;
    config.log_user = core;

    char error[512];
    vireo *m = vireo_create(&config, error, sizeof error);
    if (!m) {
        lr_log(core, RETRO_LOG_ERROR, "cannot start the console: %s\n", error);
        return nullptr;
    }
    if (!core->game_path.empty() &&
        vireo_load_file(m, core->game_path.c_str(), error, sizeof error) != 0) {
        lr_log(core, RETRO_LOG_ERROR, "cannot load \"%s\": %s\n", core->game_path.c_str(), error);
        // The console exists by now but nobody owns it yet, so a failed load has to free it here.
        vireo_destroy(m);
        return nullptr;
    }
    return m;
}

// Takes ownership of m and frees the console it replaces. Callers build the new console first, so
// a failed build never costs them the old one. Clearing the keyboard sets its resend flag, and the
// new console is then told about all mapped keys at the next poll.
void use_console(lr_core *core, vireo *m, bool ecs, bool voice) {
    vireo_destroy(core->m);
    core->m = m;
    core->ecs = ecs;
    core->voice = voice;
    core->halted = false;
    core->keyboard = {};
    lr_ram_attach(&core->ram, m, ecs);
}

// What each RetroPad button does, for the frontend's input menus.
void describe_input(const lr_core *core, retro_environment_t env) {
    static constexpr struct {
        unsigned device, index, id;
        const char *text;
    } fixed[] = {
        {RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_UP, "Disc up / keypad: up"},
        {RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_DOWN, "Disc down / keypad: down"},
        {RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_LEFT, "Disc left / keypad: left"},
        {RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_RIGHT, "Disc right / keypad: right"},
        {RETRO_DEVICE_ANALOG, RETRO_DEVICE_INDEX_ANALOG_LEFT, RETRO_DEVICE_ID_ANALOG_X,
         "Disc (16 directions) X"},
        {RETRO_DEVICE_ANALOG, RETRO_DEVICE_INDEX_ANALOG_LEFT, RETRO_DEVICE_ID_ANALOG_Y,
         "Disc (16 directions) Y"},
        {RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_Y, "Top action button"},
        {RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_B, "Lower left action button"},
        {RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_A,
         "Lower right action button / keypad: type the key"},
        {RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_SELECT, "Keypad (hold)"},
    };
    std::vector<retro_input_descriptor> descriptors;
    for (unsigned port = 0; port < 2; port++) {
        // Both ports get the same ten fixed entries plus the two configurable buttons, which makes
        // 25 descriptors with the terminator.
        for (const auto &f : fixed) descriptors.push_back({port, f.device, f.index, f.id, f.text});
        descriptors.push_back(
            {port, RETRO_DEVICE_JOYPAD, 0, core->options.clear_button, "Keypad Clear"});
        descriptors.push_back(
            {port, RETRO_DEVICE_JOYPAD, 0, core->options.enter_button, "Keypad Enter"});
    }
    // libretro finds the end of the array by its null description.
    descriptors.push_back({0, 0, 0, 0, nullptr});
    env(RETRO_ENVIRONMENT_SET_INPUT_DESCRIPTORS, descriptors.data());
}

void read_options(lr_core *core, retro_environment_t env) {
    lr_options before = core->options;
    core->options = lr_options_read(env);
    // The descriptions depend on the options only through these two buttons, so other changes need
    // no new menu.
    if (core->options.clear_button != before.clear_button ||
        core->options.enter_button != before.enter_button) {
        describe_input(core, env);
    }
    // Compared with the running console and not with the previous options, so an add-on switched
    // on and back off before a reset raises no message. During the first load there is no console
    // to compare with.
    if (core->m && (core->options.ecs != core->ecs || core->options.voice != core->voice)) {
        // The duration is counted in frames: 180 is three seconds at 60 frames a second.
        static const retro_message message = {"vireo: the add-ons change at the next reset", 180};
        env(RETRO_ENVIRONMENT_SET_MESSAGE, const_cast<retro_message *>(&message));
        lr_log(core, RETRO_LOG_INFO, "ECS %s, voice %s from the next reset\n",
               core->options.ecs ? "on" : "off", core->options.voice ? "on" : "off");
    }
}

lr_buttons read_pad(const lr_host &host, unsigned port) {
    lr_buttons b = {0, 0, 0};
    // The bit number is the RetroPad id, from 0 to 15: Select has id 2 and sets 0x0004, A has id 8
    // and sets 0x0100. Saved states store this layout.
    for (unsigned id = 0; id <= RETRO_DEVICE_ID_JOYPAD_R3; id++) {
        if (host.input(port, RETRO_DEVICE_JOYPAD, 0, id)) b.pressed |= 1u << id;
    }
    b.x = host.input(port, RETRO_DEVICE_ANALOG, RETRO_DEVICE_INDEX_ANALOG_LEFT,
                     RETRO_DEVICE_ID_ANALOG_X);
    b.y = host.input(port, RETRO_DEVICE_ANALOG, RETRO_DEVICE_INDEX_ANALOG_LEFT,
                     RETRO_DEVICE_ID_ANALOG_Y);
    return b;
}

uint16_t rgb565(uint32_t c) {
    // Keeps the top 5, 6 and 5 bits of red, green and blue: 0xF0C040 becomes 0xF000 | 0x0600 |
    // 0x0008 = 0xF608.
    return static_cast<uint16_t>((c >> 8 & 0xF800) | (c >> 5 & 0x07E0) | (c >> 3 & 0x001F));
}

// Converts the rows whose colour indices changed since the last call, then sends the stored
// picture. With a keypad showing, it sends a copy with the overlay drawn in.
void present(lr_core *core, const lr_host &host, const lr_buttons buttons[2]) {
    int width, height;
    const uint8_t *frame = vireo_frame(core->m, &width, &height);
    const size_t w = static_cast<size_t>(width), n = w * height;
    const bool in565 = core->format == RETRO_PIXEL_FORMAT_RGB565;
    // The sizes differ on the first frame after a load, which empties indices, and when the
    // picture changes size. The comparison must then be skipped: a row of colour 0 would match the
    // zeroed copy and stay unconverted.
    const bool fresh = core->indices.size() != n;
    if (fresh) {
        core->indices.resize(n);
        core->picture.resize(n);
        if (in565) core->picture565.resize(n);
    }
    for (size_t y = 0; y < static_cast<size_t>(height); y++) {
        const uint8_t *row = frame + y * w;
        uint8_t *seen = core->indices.data() + y * w;
        if (!fresh && std::memcmp(row, seen, w) == 0) continue;
        std::memcpy(seen, row, w);
        uint32_t *out = core->picture.data() + y * w;
        // The mask keeps the index inside the 16-entry palette.
        for (size_t x = 0; x < w; x++) out[x] = core->palette[row[x] & 15];
        if (in565) {
            uint16_t *out565 = core->picture565.data() + y * w;
            for (size_t x = 0; x < w; x++) out565[x] = rgb565(out[x]);
        }
    }

    const bool overlay = lr_overlay_shown(buttons[0]) || lr_overlay_shown(buttons[1]);
    if (!overlay) {
        if (in565)
            host.video(core->picture565.data(), width, height, w * sizeof(uint16_t));
        else
            host.video(core->picture.data(), width, height, w * sizeof(uint32_t));
        return;
    }
    // The overlay goes on a copy because picture is reused for unchanged rows; drawing into it
    // would leave the keypad behind after Select is released and blend it again on each frame.
    core->shown = core->picture;
    for (int port = 0; port < 2; port++) {
        if (lr_overlay_shown(buttons[port])) {
            lr_overlay_draw(core->shown.data(), width, height, port, core->pads[port].picked,
                            core->options.overlay_alpha);
        }
    }
    if (!in565) {
        host.video(core->shown.data(), width, height, w * sizeof(uint32_t));
        return;
    }
    core->shown565.resize(n);
    for (size_t i = 0; i < n; i++) core->shown565[i] = rgb565(core->shown[i]);
    host.video(core->shown565.data(), width, height, w * sizeof(uint16_t));
}

// The frame's sound, the same sample on both channels, in one batch.
void play(lr_core *core, const lr_host &host) {
    core->mono.resize(4096);
    core->stereo.clear();
    size_t got;
    // Drained until the console has no more, so a frame with over 4096 samples still goes out
    // whole and none are left for the next one.
    while ((got = vireo_audio(core->m, core->mono.data(), core->mono.size())) > 0) {
        for (size_t i = 0; i < got; i++) {
            core->stereo.push_back(core->mono[i]);
            core->stereo.push_back(core->mono[i]);
        }
    }
    // The callback counts stereo frames: 735 mono samples make 1470 values, sent as 735.
    if (!core->stereo.empty()) host.audio(core->stereo.data(), core->stereo.size() / 2);
}

} // namespace

void lr_log(const lr_core *core, retro_log_level level, const char *format, ...) {
    if (!core || !core->log) return;
    char text[1024];
    va_list args;
    va_start(args, format);
    // Longer messages are cut to 1023 characters. The finished text is passed on as an argument of
    // "%s", so a percent sign in a file name is not read as a format again.
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    core->log(level, "[vireo] %s", text);
}

void lr_core_start(lr_core *core, retro_environment_t env) {
    retro_log_callback logging;
    // Comes first so that later steps can log; until a log function is known, lr_log drops its
    // messages.
    if (env(RETRO_ENVIRONMENT_GET_LOG_INTERFACE, &logging)) core->log = logging.log;
    const char *dir = nullptr;
    if (env(RETRO_ENVIRONMENT_GET_SYSTEM_DIRECTORY, &dir) && dir) core->system_dir = dir;
    vireo_palette(core->palette);
}

bool lr_core_load(lr_core *core, const lr_host &host, const char *path) {
    retro_environment_t env = host.environment;
    // The path and the options must be set before build_console, which takes the game from
    // core->game_path.
    core->game_path = path ? path : "";
    core->options = lr_options_read(env);
    describe_input(core, env);
    if (!path) lr_log(core, RETRO_LOG_INFO, "no game: starting the free demo\n");
    vireo *m = build_console(core, core->options.ecs, core->options.voice);
    if (!m) return false;

    retro_pixel_format format = RETRO_PIXEL_FORMAT_XRGB8888;
    // The frontend may refuse 32-bit colour, and present then keeps a second picture in RGB565.
    // The format has to be settled before the first picture is sent.
    if (!env(RETRO_ENVIRONMENT_SET_PIXEL_FORMAT, &format)) {
        format = RETRO_PIXEL_FORMAT_RGB565;
        env(RETRO_ENVIRONMENT_SET_PIXEL_FORMAT, &format);
    }
    core->format = format;
    core->indices.clear(); // converted again, whole, in this format
    use_console(core, m, core->options.ecs, core->options.voice);
    // Read before any frame has run, because lr_core_av_info reports this size to the frontend.
    vireo_frame(m, &core->width, &core->height);
    lr_ram_describe(&core->ram, env);
    return true;
}

void lr_core_unload(lr_core *core) {
    vireo_destroy(core->m);
    // The pointer must not outlive the console, since the destructor and use_console both free
    // core->m. The log function and system folder stay for the next load.
    core->m = nullptr;
    core->game_path.clear();
    core->halted = false;
    for (auto &pad : core->pads) pad = {};
    core->keyboard = {};
}

void lr_core_reset(lr_core *core, const lr_host &host) {
    read_options(core, host.environment);
    // With unchanged add-ons the same console is reset in place, which keeps its ROMs and game
    // loaded.
    if (core->options.ecs == core->ecs && core->options.voice == core->voice) {
        vireo_reset(core->m);
        core->halted = false;
        return;
    }
    // The old console stays in place until the new one has been built with its game. If that
    // fails, the old one is reset with the add-ons it has.
    vireo *m = build_console(core, core->options.ecs, core->options.voice);
    if (!m) {
        lr_log(core, RETRO_LOG_WARN, "the console keeps its add-ons\n");
        vireo_reset(core->m);
        return;
    }
    lr_log(core, RETRO_LOG_INFO, "reset with ECS %s, voice %s\n", core->options.ecs ? "on" : "off",
           core->options.voice ? "on" : "off");
    use_console(core, m, core->options.ecs, core->options.voice);
    // The RAM window now belongs to another console, possibly with a different ECS setting, so the
    // frontend is told of it again.
    lr_ram_describe(&core->ram, host.environment);
}

void lr_core_run(lr_core *core, const lr_host &host) {
    bool updated = false;
    if (host.environment(RETRO_ENVIRONMENT_GET_VARIABLE_UPDATE, &updated) && updated) {
        read_options(core, host.environment);
    }
    // libretro wants the poll before the input state is read in a frame.
    host.poll();
    lr_buttons buttons[2] = {read_pad(host, 0), read_pad(host, 1)};
    for (int port = 0; port < 2; port++) {
        vireo_pad pad = lr_pad_map(&core->pads[port], buttons[port], core->options);
        // Swapping changes only which controller receives the pad. The key picked and its overlay
        // stay with the physical port.
        vireo_set_pad(core->m, core->options.swap ? 1 - port : port, &pad);
    }
    if (core->ecs) lr_ecs_keyboard_poll(&core->keyboard, core->m, host.input);

    // Writes the frontend made to RAM between frames, such as cheats, must go in before the
    // console runs, and the refresh afterwards shows it the result.
    lr_ram_write_back(&core->ram, core->m);
    // A stopped processor is logged once, not 60 times a second; pictures and sound keep going
    // out.
    if (vireo_run_frame(core->m) != 0 && !core->halted) {
        core->halted = true;
        lr_log(core, RETRO_LOG_WARN, "the game stopped the processor: %s\n",
               vireo_stop_message(core->m));
    }
    lr_ram_refresh(&core->ram, core->m);
    // Every frame is drawn and sent, even where GET_AUDIO_VIDEO_ENABLE says
    // the frontend does not want it: RetroArch with its null video driver
    // says so of every frame, and counts frames (--max-frames) by the
    // pictures it is sent.
    present(core, host, buttons);
    play(core, host);
}

void lr_core_av_info(const lr_core *core, retro_system_av_info *info) {
    *info = {};
    info->geometry.base_width = info->geometry.max_width = static_cast<unsigned>(core->width);
    info->geometry.base_height = info->geometry.max_height = static_cast<unsigned>(core->height);
    info->geometry.aspect_ratio = 4.0f / 3.0f;
    info->timing.fps = VIREO_FRAMES_PER_SECOND;
    info->timing.sample_rate = core->m ? vireo_audio_rate(core->m) : 0;
}

size_t lr_core_state_size(const lr_core *core) {
    // The pads add ten bytes, five for each. Zero tells the frontend there is nothing to save.
    return core->m ? vireo_state_size(core->m) + 2 * lr_pad_state_size : 0;
}

bool lr_core_save_state(lr_core *core, void *data, size_t size) {
    if (!core->m || size < lr_core_state_size(core)) return false;
    // Brings in RAM the frontend has changed since the last frame, which the state would otherwise
    // miss.
    lr_ram_write_back(&core->ram, core->m);
    size_t console = vireo_state_size(core->m);
    auto *bytes = static_cast<uint8_t *>(data);
    if (vireo_save_state(core->m, bytes, console) != 0) return false;
    uint8_t *p = bytes + console;
    for (const lr_pad_input &pad : core->pads) {
        p[0] = static_cast<uint8_t>(pad.picked);
        // Lowest byte first on any host: Select with A, 0x0104, is stored as 04 01 00 00.
        for (int i = 0; i < 4; i++) p[1 + i] = static_cast<uint8_t>(pad.last_pressed >> (8 * i));
        p += lr_pad_state_size;
    }
    return true;
}

bool lr_core_load_state(lr_core *core, const void *data, size_t size) {
    if (!core->m) return false;
    if (size != lr_core_state_size(core)) {
        lr_log(core, RETRO_LOG_ERROR, "state not loaded: %zu bytes, this console's have %zu\n",
               size, lr_core_state_size(core));
        return false;
    }
    size_t console = vireo_state_size(core->m);
    const auto *bytes = static_cast<const uint8_t *>(data);
    // The pads are read into temporaries and checked before the console is touched, so a bad key
    // number leaves both the console and the pads as they were.
    lr_pad_input pads[2];
    const uint8_t *p = bytes + console;
    for (lr_pad_input &pad : pads) {
        if (p[0] >= LR_KEYPAD_KEYS) {
            lr_log(core, RETRO_LOG_ERROR, "state not loaded: no keypad key %u\n", p[0]);
            return false;
        }
        pad.picked = p[0];
        pad.last_pressed = 0;
        // Widened to unsigned first, because a byte of 0x80 or more shifted by 24 would not fit an
        // int.
        for (int i = 0; i < 4; i++) pad.last_pressed |= uint32_t{p[1 + i]} << (8 * i);
        p += lr_pad_state_size;
    }
    char error[512];
    if (vireo_load_state(core->m, bytes, console, error, sizeof error) != 0) {
        lr_log(core, RETRO_LOG_ERROR, "state not loaded: %s\n", error);
        return false;
    }
    core->pads[0] = pads[0];
    core->pads[1] = pads[1];
    core->halted = false;
    // The ECS keys are told to the console again: the state's may not be
    // the ones held now.
    core->keyboard.resend = true;
    // The frontend's copy still holds RAM from before the load, and the next write-back works from
    // that copy.
    lr_ram_refresh(&core->ram, core->m);
    return true;
}
