/* The core in the real RetroArch, with null video, audio and input drivers
 * and a configuration of its own in a scratch home folder: the screenshot
 * after N frames is libvireo's frame N; a state saved and loaded through the
 * network command port is libvireo's own state, and RAM reads through it
 * are the console's RAM.
 *
 *   retroarch_test CASE CORE_DIR RUN_DIR    CORE_DIR holds the core and its info file */
#define _DEFAULT_SOURCE
#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <png.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "check.h"
#include "reference.h"

int check_failures;

static const char *core_dir, *run_dir;
static char scratch[256], core_path[600], log_path[600];
static int port;

static void path_in(char *buf, size_t size, const char *name) {
    snprintf(buf, size, "%s/%s", scratch, name);
}

static void sleep_ms(int ms) {
    struct timespec t = {ms / 1000, (ms % 1000) * 1000000L};
    nanosleep(&t, NULL);
}

static char *slurp(const char *path, size_t *size) {
    FILE *f = fopen(path, "rb");
    if (!f) return NULL;
    fseek(f, 0, SEEK_END);
    long n = ftell(f);
    fseek(f, 0, SEEK_SET);
    char *data = malloc((size_t)n + 1);
    size_t got = fread(data, 1, (size_t)n, f);
    fclose(f);
    data[got] = 0;
    if (size) *size = got;
    return data;
}

/* RetroArch's configuration: null drivers, everything inside the scratch
 * folder, the core and its info file found in CORE_DIR (RetroArch takes a
 * core's save-state support from its info file). */
static void write_config(int commands, const char *extra) {
    char dir[300], path[300];
    static const char *dirs[] = {"home", "home/.config", "system", "states", "saves", "shots"};
    for (size_t i = 0; i < sizeof dirs / sizeof *dirs; i++) {
        path_in(dir, sizeof dir, dirs[i]);
        mkdir(dir, 0755);
    }
    path_in(path, sizeof path, "retroarch.cfg");
    FILE *f = fopen(path, "w");
    fprintf(f,
            "video_driver = \"null\"\naudio_driver = \"null\"\ninput_driver = \"null\"\n"
            "input_joypad_driver = \"null\"\nmenu_driver = \"null\"\nmidi_driver = \"null\"\n"
            "libretro_directory = \"%s\"\nlibretro_info_path = \"%s\"\n"
            "system_directory = \"%s/system\"\nsavestate_directory = \"%s/states\"\n"
            "savefile_directory = \"%s/saves\"\nscreenshot_directory = \"%s/shots\"\n"
            "core_options_path = \"%s/options.cfg\"\n"
            "config_save_on_exit = \"false\"\nsavestate_file_compression = \"false\"\n"
            "savestate_thumbnail_enable = \"false\"\nsort_savestates_enable = \"false\"\n"
            "savestate_auto_load = \"false\"\nsavestate_auto_save = \"false\"\n"
            "quit_press_twice = \"false\"\nhistory_list_enable = \"false\"\n"
            "network_cmd_enable = \"%s\"\nnetwork_cmd_port = \"%d\"\n",
            core_dir, core_dir, scratch, scratch, scratch, scratch, scratch,
            commands ? "true" : "false", port);
    fputs(extra, f);
    fclose(f);
}

/* Starts RetroArch with `args` (NULL-terminated), its log in log_path. */
static pid_t start(const char *const *args) {
    char home[300], config[300];
    path_in(home, sizeof home, "home");
    path_in(config, sizeof config, "retroarch.cfg");
    pid_t pid = fork();
    if (pid == 0) {
        if (!freopen(log_path, "w", stdout) || !freopen(log_path, "a", stderr)) _exit(127);
        setenv("HOME", home, 1);
        /* Where run-ahead's second instance copies the core. */
        setenv("TMPDIR", scratch, 1);
        unsetenv("XDG_CONFIG_HOME");
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        const char *argv[16] = {"retroarch", "-v", "-c", config, "-L", core_path};
        int n = 6;
        while (*args && n < 15) argv[n++] = *args++;
        argv[n] = NULL;
        execvp("retroarch", (char *const *)argv);
        _exit(127);
    }
    return pid;
}

/* The exit status, or -1 (killed) when RetroArch is still running after
 * `seconds`. */
static int finish(pid_t pid, int seconds) {
    int status;
    for (int waited = 0; waited < seconds * 20; waited++) {
        if (waitpid(pid, &status, WNOHANG) == pid) {
            if (WIFSIGNALED(status))
                fprintf(stderr, "RetroArch died of signal %d\n", WTERMSIG(status));
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        sleep_ms(50);
    }
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    fprintf(stderr, "RetroArch still ran after %d s\n", seconds);
    return -1;
}

static void show_log(void) {
    char *log = slurp(log_path, NULL);
    fprintf(stderr, "---- RetroArch's log ----\n%s\n----\n", log ? log : "(none)");
    free(log);
}

/* A PNG file as 0xRRGGBB pixels. */
static uint32_t *read_png(const char *path, int *width, int *height) {
    png_image image;
    memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path)) return NULL;
    image.format = PNG_FORMAT_BGRA;
    uint32_t *pixels = malloc(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, NULL, pixels, 0, NULL)) {
        free(pixels);
        return NULL;
    }
    for (size_t i = 0; i < (size_t)image.width * image.height; i++) pixels[i] &= 0xFFFFFF;
    *width = (int)image.width;
    *height = (int)image.height;
    return pixels;
}

static const char *const demos[] = {"roms/colours.bin", "roms/balls.rom", NULL};

/* retroarch -L core GAME --max-frames=N --max-frames-ss: exit status 0 and a
 * screenshot that is libvireo's frame N + `ahead` (RetroArch counts the
 * frames it showed; run-ahead shows frames that lie `ahead` further on),
 * from `instances` cores that each loaded the game (the core says so in
 * the log once per load). */
static void screenshots(const char *extra, int ahead, int instances) {
    enum { N = 240 };
    write_config(0, extra);
    for (size_t d = 0; d < sizeof demos / sizeof *demos; d++) {
        char game[600] = "", shot[300], frames[32], shot_arg[340];
        if (demos[d]) snprintf(game, sizeof game, "%s/%s", run_dir, demos[d]);
        path_in(shot, sizeof shot, "shot.png");
        unlink(shot);
        snprintf(frames, sizeof frames, "--max-frames=%d", N);
        snprintf(shot_arg, sizeof shot_arg, "--max-frames-ss-path=%s", shot);
        const char *with_game[] = {game, frames, "--max-frames-ss", shot_arg, NULL};
        const char *no_game[] = {frames, "--max-frames-ss", shot_arg, NULL};
        int status = finish(start(demos[d] ? with_game : no_game), 60);
        const char *name = demos[d] ? demos[d] : "no game";
        CHECK(status == 0, "%s: RetroArch's exit status is %d", name, status);
        int w = 0, h = 0;
        uint32_t *png = read_png(shot, &w, &h);
        CHECK(png, "%s: no screenshot %s", name, shot);
        vireo *m = ref_create(demos[d] ? game : NULL, 0, 0);
        /* RetroArch's count could be a frame apart from the core's: the
         * frames around N that the screenshot equals, named on failure. */
        const int want = N + ahead;
        int matches[5] = {0};
        uint32_t *rgb = malloc(320 * 200 * sizeof *rgb);
        for (int f = 1; f <= want + 2 && png && m; f++) {
            vireo_run_frame(m);
            int rw, rh;
            ref_picture(m, rgb, &rw, &rh);
            if (f >= want - 2 && rw == w && rh == h) {
                matches[f - (want - 2)] = memcmp(rgb, png, (size_t)w * h * 4) == 0;
            }
        }
        CHECK(matches[2], "%s: the %dx%d screenshot is not frame %d; it equals frames %s%s%s%s",
              name, w, h, want, matches[0] ? "-2 " : "", matches[1] ? "-1 " : "",
              matches[3] ? "+1 " : "", matches[4] ? "+2" : "");
        char *log = slurp(log_path, NULL);
        int loads = 0;
        for (const char *p = log; p && (p = strstr(p, "[vireo] no exec.bin")); p++) loads++;
        free(log);
        CHECK(loads == instances, "%s: the core loaded the game %d times, not %d", name, loads,
              instances);
        if (check_failures) show_log();
        free(rgb);
        free(png);
        vireo_destroy(m);
    }
}

static void test_screenshot(void) {
    screenshots("", 0, 1);
}

/* Run-ahead with the second instance: RetroArch loads a second copy of the
 * core and hands it states of the first, and shows what it runs ahead. */
static void test_run_ahead(void) {
    screenshots("run_ahead_enabled = \"true\"\nrun_ahead_frames = \"2\"\n"
                "run_ahead_secondary_instance = \"true\"\n",
                2, 2);
}

/* ---- The network command port ---------------------------------------- */

static int sock = -1;

static void command(const char *text) {
    struct sockaddr_in to = {0};
    to.sin_family = AF_INET;
    to.sin_port = htons((uint16_t)port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    sendto(sock, text, strlen(text), 0, (struct sockaddr *)&to, sizeof to);
}

/* A UDP port on 127.0.0.1 that nothing uses now, for RetroArch's command
 * port (tests running side by side each get their own). */
static int free_udp_port(void) {
    int s = socket(AF_INET, SOCK_DGRAM, 0);
    struct sockaddr_in at = {0};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof at;
    int found = 55355;
    if (s >= 0 && bind(s, (struct sockaddr *)&at, sizeof at) == 0 &&
        getsockname(s, (struct sockaddr *)&at, &len) == 0) {
        found = ntohs(at.sin_port);
    }
    if (s >= 0) close(s);
    return found;
}

/* Sends `text` and returns the answer that starts with `prefix` (waiting up
 * to `seconds`), or "" when none came. */
static const char *ask(const char *text, const char *prefix, int seconds) {
    static char answer[4096];
    for (int tries = 0; tries < seconds * 10; tries++) {
        command(text);
        struct timeval tv = {0, 100000};
        setsockopt(sock, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        ssize_t n;
        while ((n = recv(sock, answer, sizeof answer - 1, 0)) > 0) {
            answer[n] = 0;
            if (strncmp(answer, prefix, strlen(prefix)) == 0) return answer;
        }
    }
    return "";
}

/* The bytes READ_CORE_MEMORY answers for `count` bytes at `address`. */
static int read_memory(unsigned address, int count, unsigned char *out) {
    char text[64], prefix[64];
    snprintf(text, sizeof text, "READ_CORE_MEMORY %x %d", address, count);
    snprintf(prefix, sizeof prefix, "READ_CORE_MEMORY %x ", address);
    const char *answer = ask(text, prefix, 3);
    if (!*answer) return -1;
    const char *p = answer + strlen(prefix);
    for (int i = 0; i < count; i++) {
        unsigned byte;
        int used;
        if (sscanf(p, "%x%n", &byte, &used) != 1) return -1;
        out[i] = (unsigned char)byte;
        p += used;
    }
    return 0;
}

/* The core's bytes in a state file: RetroArch wraps them in blocks
 * ("RASTATE", version, then "MEM " with a 32-bit little-endian size). */
static unsigned char *state_file_core_bytes(const char *path, size_t *size) {
    size_t n;
    unsigned char *file = (unsigned char *)slurp(path, &n);
    if (!file) return NULL;
    unsigned char *mem = NULL;
    if (n >= 16 && memcmp(file, "RASTATE", 7) == 0) {
        for (size_t at = 8; at + 8 <= n;) {
            uint32_t len = file[at + 4] | file[at + 5] << 8 | file[at + 6] << 16 |
                           (uint32_t)file[at + 7] << 24;
            if (memcmp(file + at, "MEM ", 4) == 0 && at + 8 + len <= n) {
                mem = malloc(len);
                memcpy(mem, file + at + 8, len);
                *size = len;
                break;
            }
            if (memcmp(file + at, "END ", 4) == 0) break;
            at += 8 + ((len + 7) & ~7u);
        }
    }
    free(file);
    return mem;
}

/* A state file that is complete (RetroArch writes it in the background). */
static unsigned char *wait_for_state(const char *path, size_t *size) {
    for (int tries = 0; tries < 100; tries++) {
        unsigned char *mem = state_file_core_bytes(path, size);
        if (mem) return mem;
        sleep_ms(50);
    }
    return NULL;
}

/* Paused, a state is saved (SAVE_STATE with FRAMEADVANCE in one datagram,
 * so that the paused frontend writes it), the game runs on, the state is
 * loaded back and saved again. Both saves hold the same
 * bytes, and they are libvireo's own state of the game at some frame F,
 * whose RAM READ_CORE_MEMORY read. */
static void test_commands(void) {
    enum { BALL_X = 0x120 }; /* the first ball's x in the demo's RAM: moves every frame */
    port = free_udp_port();
    write_config(1, "");
    sock = socket(AF_INET, SOCK_DGRAM, 0);
    char game[600];
    snprintf(game, sizeof game, "%s/roms/colours.bin", run_dir);
    const char *args[] = {game, NULL};
    pid_t pid = start(args);

    const char *status = ask("GET_STATUS", "GET_STATUS ", 20);
    CHECK(strstr(status, "PLAYING"), "GET_STATUS answers \"%s\"", status);
    command("PAUSE_TOGGLE");
    status = ask("GET_STATUS", "GET_STATUS PAUSED", 5);
    CHECK(*status, "RetroArch does not pause");

    unsigned char before[4], later[4], restored[4];
    CHECK(read_memory(BALL_X * 2, 4, before) == 0, "READ_CORE_MEMORY gets no answer");
    char slot0[300];
    path_in(slot0, sizeof slot0, "states/colours.state");
    command("SAVE_STATE\nFRAMEADVANCE");
    size_t size0 = 0, size1 = 0;
    unsigned char *state0 = wait_for_state(slot0, &size0);
    CHECK(state0, "no state in %s", slot0);

    for (int i = 0; i < 20; i++) {
        command("FRAMEADVANCE");
        sleep_ms(20);
    }
    CHECK(read_memory(BALL_X * 2, 4, later) == 0, "READ_CORE_MEMORY");
    CHECK(memcmp(before, later, 4) != 0, "the ball did not move in 20 frames");
    command("LOAD_STATE\nFRAMEADVANCE");
    sleep_ms(500);
    CHECK(read_memory(BALL_X * 2, 4, restored) == 0 && memcmp(before, restored, 4) == 0,
          "after LOAD_STATE the ball is at %02X%02X, it was at %02X%02X when saved", restored[1],
          restored[0], before[1], before[0]);
    /* The file goes first, so that the wait sees the new one. */
    unlink(slot0);
    command("SAVE_STATE\nFRAMEADVANCE");
    unsigned char *state1 = wait_for_state(slot0, &size1);
    CHECK(state1 && size1 == size0 && memcmp(state0, state1, size0) == 0,
          "the state saved after the load is not the one loaded");
    command("QUIT");
    int exit_status = finish(pid, 20);
    CHECK(exit_status == 0, "RetroArch's exit status after QUIT is %d", exit_status);

    /* The state begins with libvireo's own: it loads, holds the RAM read
     * above, and is byte for byte the state of a console run to the same
     * frame. The pads' few bytes follow. */
    vireo *m = ref_create(game, 0, 0);
    char error[256] = "";
    size_t console = m ? vireo_state_size(m) : 0;
    CHECK(m && state0 && size0 > console && size0 - console <= 16,
          "RetroArch's state is %zu bytes, the console's %zu", size0, console);
    CHECK(m && state0 && size0 > console &&
              vireo_load_state(m, state0, console, error, sizeof error) == 0,
          "libvireo refuses RetroArch's state: %s", error);
    if (m && state0 && size0 > console) {
        uint16_t x = vireo_peek(m, BALL_X), y = vireo_peek(m, BALL_X + 1);
        CHECK(before[0] == (x & 0xFF) && before[1] == x >> 8 && before[2] == (y & 0xFF) &&
                  before[3] == y >> 8,
              "READ_CORE_MEMORY read %02X %02X %02X %02X, the state holds x %04X y %04X", before[0],
              before[1], before[2], before[3], x, y);
        vireo *fresh = ref_create(game, 0, 0);
        unsigned char *mine = malloc(console);
        long found = -1;
        for (long f = 1; f <= 60000 && fresh && found < 0; f++) {
            vireo_run_frame(fresh);
            if (vireo_state_size(fresh) == console && vireo_save_state(fresh, mine, console) == 0 &&
                memcmp(mine, state0, console) == 0) {
                found = f;
            }
        }
        CHECK(found > 0, "no frame of the console has RetroArch's state");
        if (found > 0) printf("RetroArch saved the console's state of frame %ld\n", found);
        free(mine);
        vireo_destroy(fresh);
    }
    if (check_failures) show_log();
    vireo_destroy(m);
    free(state0);
    free(state1);
    close(sock);
}

/* A game the core cannot load: RetroArch says so with the core's reason
 * in its log and ends with its failure status rather than a crash; told to
 * open its menu on such an error, it stays up. */
static void test_bad_game(void) {
    write_config(0, "");
    char bad[300], menu_config[300], appended[340];
    path_in(bad, sizeof bad, "broken.rom");
    FILE *f = fopen(bad, "wb");
    fputs("this is no cartridge image", f);
    fclose(f);
    const char *args[] = {bad, "--max-frames=30", NULL};
    int status = finish(start(args), 30);
    CHECK(status == 1, "RetroArch's exit status on a bad game is %d", status);
    char *log = slurp(log_path, NULL);
    CHECK(log && strstr(log, "[vireo] cannot load") && strstr(log, bad),
          "RetroArch's log lacks the core's reason");
    free(log);

    path_in(menu_config, sizeof menu_config, "menu.cfg");
    f = fopen(menu_config, "w");
    fputs("menu_driver = \"rgui\"\n", f);
    fclose(f);
    snprintf(appended, sizeof appended, "--appendconfig=%s", menu_config);
    const char *menu_args[] = {bad, "--load-menu-on-error", appended, NULL};
    pid_t pid = start(menu_args);
    sleep_ms(3000);
    int up = waitpid(pid, &status, WNOHANG) == 0;
    CHECK(up, "RetroArch did not stay up in its menu");
    if (up) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    if (check_failures) show_log();
}

/* RAM bytes after `what` (FRAMEADVANCE, REWIND): read until they differ
 * from `before` (RetroArch runs the frame after it answers the commands of
 * the same poll), or -1 after `seconds`. */
static int read_after(const char *what, unsigned address, const unsigned char before[4],
                      unsigned char now[4], int seconds) {
    command(what);
    for (int tries = 0; tries < seconds * 20; tries++) {
        if (read_memory(address, 4, now) == 0 && memcmp(now, before, 4) != 0) return 0;
        sleep_ms(50);
    }
    return -1;
}

/* Rewind, paused, frame by frame: it goes back through the frames run
 * before, and running on from there gives the same frames again. */
static void test_rewind(void) {
    enum { BALL_X = 0x120, K = 12 };
    port = free_udp_port();
    write_config(1, "rewind_enable = \"true\"\nrewind_granularity = \"1\"\n"
                    "rewind_buffer_size = \"20\"\n");
    sock = socket(AF_INET, SOCK_DGRAM, 0);
    char game[600];
    snprintf(game, sizeof game, "%s/roms/colours.bin", run_dir);
    const char *args[] = {game, NULL};
    pid_t pid = start(args);
    CHECK(strstr(ask("GET_STATUS", "GET_STATUS ", 20), "PLAYING"), "RetroArch does not play");
    command("PAUSE_TOGGLE");
    CHECK(*ask("GET_STATUS", "GET_STATUS PAUSED", 5), "RetroArch does not pause");

    unsigned char seen[K + 1][4], now[4];
    int ok = read_memory(BALL_X * 2, 4, seen[0]) == 0;
    for (int i = 1; i <= K && ok; i++) {
        ok = read_after("FRAMEADVANCE", BALL_X * 2, seen[i - 1], seen[i], 5) == 0;
        CHECK(ok, "frame %d of %d did not run", i, K);
    }
    /* The first step back loads the state of the frame on show. */
    command("REWIND");
    sleep_ms(500);
    CHECK(ok && read_memory(BALL_X * 2, 4, now) == 0 && memcmp(now, seen[K], 4) == 0,
          "the first step back left frame %d", K);
    for (int i = K - 1; i >= 1 && ok; i--) {
        ok = read_after("REWIND", BALL_X * 2, seen[i + 1], now, 5) == 0;
        CHECK(ok && memcmp(now, seen[i], 4) == 0,
              "rewound to %02X%02X %02X%02X, frame %d had %02X%02X %02X%02X", now[1], now[0],
              now[3], now[2], i, seen[i][1], seen[i][0], seen[i][3], seen[i][2]);
        ok = ok && memcmp(now, seen[i], 4) == 0;
    }
    for (int i = 2; i <= K && ok; i++) {
        ok = read_after("FRAMEADVANCE", BALL_X * 2, seen[i - 1], now, 5) == 0 &&
             memcmp(now, seen[i], 4) == 0;
        CHECK(ok, "frame %d after the rewind is not the frame it was", i);
    }
    command("QUIT");
    CHECK(finish(pid, 20) == 0, "RetroArch did not quit");
    if (check_failures) show_log();
    close(sock);
}

int main(int argc, char **argv) {
    if (argc != 4) {
        fprintf(stderr, "usage: retroarch_test CASE CORE_DIR RUN_DIR\n");
        return 2;
    }
    core_dir = argv[2];
    run_dir = argv[3];
    snprintf(core_path, sizeof core_path, "%s/vireo_libretro.so", core_dir);
    snprintf(scratch, sizeof scratch, "/tmp/vireo-retroarch-XXXXXX");
    if (!mkdtemp(scratch)) {
        perror("mkdtemp");
        return 2;
    }
    path_in(log_path, sizeof log_path, "retroarch.log");
    int found = 1;
    if (strcmp(argv[1], "screenshot") == 0) {
        test_screenshot();
    } else if (strcmp(argv[1], "run_ahead") == 0) {
        test_run_ahead();
    } else if (strcmp(argv[1], "commands") == 0) {
        test_commands();
    } else if (strcmp(argv[1], "rewind") == 0) {
        test_rewind();
    } else if (strcmp(argv[1], "bad_game") == 0) {
        test_bad_game();
    } else {
        found = 0;
    }
    char cmd[400];
    snprintf(cmd, sizeof cmd, "rm -rf '%s'", scratch);
    if (system(cmd) != 0) fprintf(stderr, "could not remove %s\n", scratch);
    if (!found) {
        fprintf(stderr, "no case %s\n", argv[1]);
        return 2;
    }
    return check_failures ? 1 : 0;
}
