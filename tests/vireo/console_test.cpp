// The console as a library: every failure comes back as its message and
// leaves the console as it was; states round-trip.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "support/run_dir.h"
#include "vireo/vireo.h"

namespace {

// The adjacent literals join at compile time, so the path is absolute or relative just as the
// build directory is, and the demo ROM must have been built there before these tests run.
const std::string balls_rom = VIREO_BINARY_DIR "/run/roms/balls.rom";

// A file that cannot be opened gives an empty vector and no error, so a caller that indexes into
// the result has to check its size first.
std::vector<uint8_t> read_bytes(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// unique_ptr calls its deleter for non-null pointers only, so a console that could not be created
// never reaches vireo_destroy.
struct console_deleter {
    void operator()(vireo *m) const { vireo_destroy(m); }
};
using console_ptr = std::unique_ptr<vireo, console_deleter>;

// The console with the built-in demo, or with the Intellicart demo.
console_ptr make_console(bool intellicart) {
    // Starts as an empty string so that printing it in a failure message is valid even if the call
    // wrote nothing.
    char error[512] = "";
    console_ptr m(vireo_create(nullptr, error, sizeof error));
    EXPECT_TRUE(m) << error;
    // A failed load is recorded as a test failure, but the console is still returned; callers can
    // only tell a failed creation, by the null pointer.
    if (m && intellicart) {
        EXPECT_EQ(vireo_load_file(m.get(), balls_rom.c_str(), error, sizeof error), 0) << error;
    }
    return m;
}

// Asks the console for the size first and hands over a buffer of exactly that many bytes. A
// refused save marks the test failed but does not end it, and the vector is returned all the same.
std::vector<uint8_t> state_of(vireo *m) {
    std::vector<uint8_t> s(vireo_state_size(m));
    EXPECT_EQ(vireo_save_state(m, s.data(), s.size()), 0);
    return s;
}

// Counts the positions that differ and adds the difference in length: sizes 5 and 3 with one
// mismatch in the first 3 bytes give 2 + 1 = 3. The smaller size is taken from the larger because
// size_t would wrap below zero.
size_t bytes_differing(const std::vector<uint8_t> &a, const std::vector<uint8_t> &b) {
    size_t n = a.size() > b.size() ? a.size() - b.size() : b.size() - a.size();
    for (size_t i = 0; i < std::min(a.size(), b.size()); i++) n += a[i] != b[i];
    return n;
}

// The pictures and sound of the next `frames` frames, with the disc held.
std::vector<uint8_t> play(vireo *m, int frames) {
    std::vector<uint8_t> out;
    // The same input is set on every call, so two consoles in equal states that play equally many
    // frames must return equal bytes. That is what the comparisons in the tests below rest on.
    vireo_pad pad = {4, -1, 1};
    vireo_set_pad(m, 0, &pad);
    for (int f = 0; f < frames; f++) {
        vireo_run_frame(m);
        int w = 0, h = 0;
        const uint8_t *p = vireo_frame(m, &w, &h);
        // The picture is one byte per pixel, w * h in all, and it is copied before the next frame
        // is run.
        out.insert(out.end(), p, p + w * h);
        int16_t audio[2048];
        // The count returned is in 16-bit samples, so it is scaled to bytes below: 700 samples add
        // 1400 bytes. Only the samples reported are appended, never the unset rest of the array.
        const size_t n = vireo_audio(m, audio, 2048);
        const auto *a = reinterpret_cast<const uint8_t *>(audio);
        out.insert(out.end(), a, a + n * sizeof audio[0]);
    }
    return out;
}

// Each case spoils one path in an otherwise default configuration, and the creation has to fail
// with a message that names that very file.
TEST(Console, MissingOrShortSystemRomsFailWithTheirMessage) {
    test_run_dir dir;
    // 100 bytes is below both the 8192 of the EXEC and the 2048 of the GROM, so one file serves
    // all the short cases.
    dir.write("short.bin", std::vector<uint8_t>(100, 1));
    dir.write("grom.bin", std::vector<uint8_t>(2048, 0));
    // The missing file is simply never written. Both strings stay alive for the whole test because
    // the configurations hold plain pointers into them.
    const std::string missing = dir.file("missing.bin"), short_rom = dir.file("short.bin");
    struct rom_case_t {
        const char *what;
        std::function<void(vireo_config *)> set;
        std::string message;
    } cases[] = {
        {"missing EXEC", [&](vireo_config *k) { k->exec_path = missing.c_str(); },
         "errno value: No such file or directory\nERROR:  Could not read EXEC image '" + missing +
             "'"},
        {"short EXEC", [&](vireo_config *k) { k->exec_path = short_rom.c_str(); },
         "the EXEC image is 100 bytes long, shorter than 8192\nERROR:  Could not read EXEC image "
         "'" +
             short_rom + "'"},
        {"short GROM", [&](vireo_config *k) { k->grom_path = short_rom.c_str(); },
         "the GROM image is 100 bytes long, shorter than 2048\nERROR:  Could not read GROM image "
         "'" +
             short_rom + "'"},
        {"short ECS",
         [&](vireo_config *k) {
             k->ecs = 1;
             k->ecs_path = short_rom.c_str();
         },
         "ERROR:  Could not read ECS ROM image '" + short_rom + "'"},
    };
    for (const rom_case_t &c : cases) {
        // The configuration is built anew for each case, so the bad path of one case cannot make
        // the next one fail.
        vireo_config config;
        vireo_config_defaults(&config);
        c.set(&config);
        char error[512] = "";
        EXPECT_EQ(vireo_create(&config, error, sizeof error), nullptr) << c.what;
        // The comparison below takes as many characters from the end of the text as the expected
        // message has. A text shorter than that is compared whole, since the subtraction would
        // wrap around.
        const std::string text = error;
        // The last line is the console's own message; lines before it say
        // what the system reported.
        EXPECT_EQ(text.substr(text.size() < c.message.size() ? 0 : text.size() - c.message.size()),
                  c.message)
            << c.what << ": " << text;
        // The first line break must also sit where the expected message has it, so a line put in
        // front would normally shift it and be noticed. For the one-line ECS message both searches
        // find nothing, which means the text has no second line.
        EXPECT_EQ(text.find('\n'), c.message.find('\n')) << c.what << ": " << text;
        // Without a buffer, or with a small one, the call fails the same way.
        EXPECT_EQ(vireo_create(&config, nullptr, 0), nullptr);
        // Seven letters and the terminator fill the array. Afterwards it must hold the first seven
        // characters of the full message and a terminator, for instance "the EXE" for the short
        // EXEC.
        char small[8] = "xxxxxxx";
        EXPECT_EQ(vireo_create(&config, small, sizeof small), nullptr);
        EXPECT_EQ(std::string(small), text.substr(0, 7));
    }
}

// A system ROM longer than its size is the ROM followed by something else:
// the console starts on its first bytes (an EXEC other than the 8704-byte
// form is the plain one) and says which file was cut and how long it is.
// No more than the ROM's size is read, however long the file.
TEST(Console, LongSystemRomsAreCutToTheirSizeAndNamed) {
    // The test first makes files of exactly the right size and records how a console plays with
    // them, then lengthens one file per case and expects the same play plus a warning.
    test_run_dir dir;
    const std::string exec = dir.file("exec.bin"), grom = dir.file("grom.bin");
    const struct {
        const char *what;
        std::string path;
        off_t size;
        std::string note;
    } cases[] = {
        {"EXEC one byte long", exec, 8193,
         "WARNING:  the EXEC image '" + exec +
             "' is 8193 bytes long; only its first 8192 are used"},
        {"EXEC of 100 MB", exec, 100 << 20,
         "WARNING:  the EXEC image '" + exec +
             "' is 104857600 bytes long; only its first 8192 are used"},
        {"GROM one byte long", grom, 2049,
         "WARNING:  the GROM image '" + grom +
             "' is 2049 bytes long; only its first 2048 are used"},
    };
    // The free ROMs as files of their own sizes, and the console they make.
    std::vector<uint8_t> exec_bytes(8192), grom_bytes(2048);
    {
        console_ptr free_roms = make_console(false);
        ASSERT_TRUE(free_roms);
        // The 4096 words from 0x1000 to 0x1FFF become 8192 bytes, high byte first: a word 0x1234
        // at 0x1000 gives 0x12 in byte 0 and 0x34 in byte 1. Swapping the two would make a
        // different ROM.
        for (size_t i = 0; i < 4096; i++) {
            const uint16_t w = vireo_peek(free_roms.get(), (uint16_t)(0x1000 + i));
            exec_bytes[2 * i] = (uint8_t)(w >> 8);
            exec_bytes[2 * i + 1] = (uint8_t)w;
        }
        // The GROM is read at one byte per address, from 0x3000 to 0x37FF, so only the low half of
        // each word is kept.
        for (size_t i = 0; i < 2048; i++)
            grom_bytes[i] = (uint8_t)vireo_peek(free_roms.get(), (uint16_t)(0x3000 + i));
    }
    // Creates a console from whatever the two files hold at that moment, so the files have to be
    // written before each call. The string passed in collects the log and must outlive the
    // console.
    auto start = [&](std::string *log) {
        vireo_config config;
        vireo_config_defaults(&config);
        config.exec_path = exec.c_str();
        config.grom_path = grom.c_str();
        // A lambda without captures converts to the plain function pointer the C interface takes;
        // the string reaches it through log_user. The level is ignored, so messages of every level
        // are joined together.
        config.log = [](void *user, int, const char *message) {
            *static_cast<std::string *>(user) += message;
        };
        config.log_user = log;
        char error[512] = "";
        console_ptr m(vireo_create(&config, error, sizeof error));
        EXPECT_TRUE(m) << error;
        return m;
    };
    dir.write("exec.bin", exec_bytes);
    dir.write("grom.bin", grom_bytes);
    std::string plain_log;
    console_ptr plain = start(&plain_log);
    ASSERT_TRUE(plain);
    // Files of the exact size must give no warning, otherwise finding one in the cases below would
    // prove little.
    EXPECT_EQ(plain_log.find("WARNING"), std::string::npos) << plain_log;
    const std::vector<uint8_t> expected = play(plain.get(), 60);
    for (const auto &c : cases) {
        // Both files are restored first, because the case before has left one of them too long.
        dir.write("exec.bin", exec_bytes);
        dir.write("grom.bin", grom_bytes);
        // truncate lengthens the file here: the ROM's bytes stay in front and the added part reads
        // as zeros, so the large case needs no 100 MB buffer in the test.
        ASSERT_EQ(truncate(c.path.c_str(), c.size), 0) << c.what;
        std::string log;
        // Declared after the log, so the console is destroyed first and the string it logs to is
        // still there.
        console_ptr m = start(&log);
        ASSERT_TRUE(m) << c.what;
        EXPECT_NE(log.find(c.note), std::string::npos) << c.what << ": " << log;
        EXPECT_EQ(play(m.get(), 60), expected) << c.what;
    }
}

// A failed load or a refused state leaves the console exactly as it was:
// the same state, and it plays on as a console that never saw the call.
TEST(Console, FailedLoadsAndRefusedStatesChangeNothing) {
    test_run_dir dir;
    const std::vector<uint8_t> rom = read_bytes(balls_rom);
    // Guards the edits below: with an empty ROM, as read_bytes returns for a missing file,
    // changing the middle byte would write outside the vector.
    ASSERT_GT(rom.size(), 64u);
    std::vector<uint8_t> damaged_rom = rom, short_rom = rom;
    // An exclusive or with a non-zero value always changes the byte, whatever the ROM holds there.
    damaged_rom[rom.size() / 2] ^= 0x55;
    short_rom.resize(rom.size() / 2);
    dir.write("short.rom", short_rom);
    dir.write("game.bin", std::vector<uint8_t>(64, 0x12));
    dir.write_text("game.cfg", "[macro]\nL other.bin 16 $5000\n");
    const std::vector<uint8_t> raw(64, 0x12);

    for (bool intellicart : {false, true}) {
        // Both consoles play the same frames, but only the first is given the bad calls. The
        // reference shows what its state and play would have been without them.
        console_ptr m = make_console(intellicart), reference = make_console(intellicart);
        // Runs the opposite demo, so that its state is complete and undamaged but belongs to
        // another game.
        console_ptr other = make_console(!intellicart);
        ASSERT_TRUE(m && reference && other);
        play(m.get(), 30);
        play(reference.get(), 30);
        play(other.get(), 30);
        const std::vector<uint8_t> good_state = state_of(m.get());
        std::vector<uint8_t> damaged_state = good_state, short_state = good_state;
        // Flips a single bit in the middle, the smallest damage possible; the length stays right,
        // unlike in the short state.
        damaged_state[damaged_state.size() / 2] ^= 1;
        short_state.resize(short_state.size() / 2);
        const std::vector<uint8_t> other_state = state_of(other.get());

        struct bad_call_t {
            const char *what;
            std::function<int(char *, size_t)> call;
            const char *message; // the message ends with this
        } cases[] = {
            {"damaged .rom",
             [&](char *e, size_t n) {
                 return vireo_load_memory(m.get(), damaged_rom.data(), damaged_rom.size(), nullptr,
                                          e, n);
             },
             "ERROR:  Failed to register Intellicart"},
            {"short .rom file",
             [&](char *e, size_t n) {
                 return vireo_load_file(m.get(), dir.file("short.rom").c_str(), e, n);
             },
             ""},
            {".cfg that loads another file",
             [&](char *e, size_t n) {
                 return vireo_load_memory(m.get(), raw.data(), raw.size(),
                                          "[macro]\nL other.bin 16 $5000\n", e, n);
             },
             "ERROR:  Failed to initialize legacy BIN+CFG game"},
            {"missing file",
             [&](char *e, size_t n) {
                 return vireo_load_file(m.get(), dir.file("none.bin").c_str(), e, n);
             },
             "none.bin: No such file or directory"},
            {"empty image",
             [&](char *e, size_t n) {
                 // The pointer is valid and only the length is zero, so the refusal has to come
                 // from the length.
                 return vireo_load_memory(m.get(), raw.data(), 0, nullptr, e, n);
             },
             ""},
            {"damaged state",
             [&](char *e, size_t n) {
                 return vireo_load_state(m.get(), damaged_state.data(), damaged_state.size(), e, n);
             },
             ""},
            {"short state",
             [&](char *e, size_t n) {
                 return vireo_load_state(m.get(), short_state.data(), short_state.size(), e, n);
             },
             ""},
            {"state of the other game",
             [&](char *e, size_t n) {
                 return vireo_load_state(m.get(), other_state.data(), other_state.size(), e, n);
             },
             ""},
            {"not a state",
             [&](char *e, size_t n) {
                 return vireo_load_state(m.get(), raw.data(), raw.size(), e, n);
             },
             ""},
        };
        for (const bad_call_t &c : cases) {
            // Cleared for every case, so a message left by the previous call cannot pass for this
            // one's.
            char error[1024] = "";
            EXPECT_NE(c.call(error, sizeof error), 0) << c.what;
            const std::string text = error, tail = c.message;
            EXPECT_FALSE(text.empty()) << c.what;
            EXPECT_EQ(text.substr(text.size() < tail.size() ? 0 : text.size() - tail.size()), tail)
                << c.what << ": " << text;
            // Compared after every call rather than once at the end, so a failure names the call
            // that changed the console. The reference does not run inside this loop.
            EXPECT_EQ(state_of(m.get()), state_of(reference.get())) << c.what;
        }
        // Playing on also shows changes that the saved state would not contain.
        EXPECT_EQ(play(m.get(), 30), play(reference.get(), 30)) << "after the failed calls";
    }
}

// Saves after 45 frames and keeps the next 40 as the expected output. Going back on the same
// console, and loading into a new one, must both give those 40 frames again.
TEST(Console, AStateResumesExactlyAndLoadsIntoAFreshConsole) {
    for (bool intellicart : {false, true}) {
        console_ptr m = make_console(intellicart);
        ASSERT_TRUE(m);
        play(m.get(), 45);
        const std::vector<uint8_t> saved = state_of(m.get());
        const std::vector<uint8_t> after = play(m.get(), 40);
        char error[512] = "";
        ASSERT_EQ(vireo_load_state(m.get(), saved.data(), saved.size(), error, sizeof error), 0)
            << error;
        EXPECT_EQ(play(m.get(), 40), after);

        // Too small a buffer is refused and left alone.
        std::vector<uint8_t> small(saved.size() - 1, 0xAB);
        // The buffer is one byte short. Its fill of 0xAB must survive, which shows that the
        // refusal comes before anything is written.
        EXPECT_NE(vireo_save_state(m.get(), small.data(), small.size()), 0);
        EXPECT_EQ(small, std::vector<uint8_t>(saved.size() - 1, 0xAB));

        // This console has not run a frame, so what it plays after the load can come only from the
        // state and the game loaded.
        console_ptr fresh = make_console(intellicart);
        ASSERT_EQ(vireo_load_state(fresh.get(), saved.data(), saved.size(), error, sizeof error), 0)
            << error;
        EXPECT_EQ(play(fresh.get(), 40), after);
        // Nothing of the console's past outside its state decides its future.
        EXPECT_EQ(state_of(fresh.get()), state_of(m.get()));
    }
}

// RetroArch's run-ahead and netplay compare state bytes: a state saved any
// number of frames after a load equals the one saved as many frames into the
// run that never loaded, byte for byte, whichever console loaded it.
TEST(Console, EveryFrameAfterALoadHoldsTheUninterruptedRunsState) {
    struct demo_t {
        const char *what;
        bool intellicart, addons;
    } demos[] = {{"built-in demo", false, false}, {"balls.rom with ECS and voice", true, true}};
    struct frame_t {
        std::vector<uint8_t> state, output;
    };
    // Being a constant, it can be read inside run_on without a capture.
    constexpr int frames = 6;
    for (const demo_t &d : demos) {
        // Unlike make_console it can also switch on ECS and voice. The source and the target of a
        // state are both built here, so they have the same parts and the same game.
        auto build = [&] {
            vireo_config config;
            vireo_config_defaults(&config);
            config.ecs = config.voice = d.addons ? 1 : 0;
            char error[512] = "";
            console_ptr m(vireo_create(&config, error, sizeof error));
            EXPECT_TRUE(m) << error;
            if (m && d.intellicart) {
                EXPECT_EQ(vireo_load_file(m.get(), balls_rom.c_str(), error, sizeof error), 0)
                    << error;
            }
            return m;
        };
        // Entry f holds the output of one frame and the state right after it, that is f + 1 frames
        // past the start, so two runs can be compared index by index.
        auto run_on = [](vireo *m) {
            std::vector<frame_t> out;
            for (int f = 0; f < frames; f++) {
                frame_t fr;
                fr.output = play(m, 1);
                fr.state = state_of(m);
                out.push_back(std::move(fr));
            }
            return out;
        };
        console_ptr m = build();
        ASSERT_TRUE(m) << d.what;
        play(m.get(), 97);
        const std::vector<uint8_t> saved = state_of(m.get());
        // The uninterrupted run: the save was made after frame 97, so these are frames 98 to 103.
        const std::vector<frame_t> whole = run_on(m.get());
        // Played on well past the save, so its buffers hold other samples.
        play(m.get(), 13);

        console_ptr fresh = build();
        ASSERT_TRUE(fresh) << d.what;
        // Gives the second console a past of its own, of another length than the first one's, so
        // that leftovers from before the load would show up as differences.
        play(fresh.get(), 31);
        // The second console comes first, then the one that made the save, which by now has run 97
        // + 6 + 13 = 116 frames and has to go back.
        for (vireo *target : {fresh.get(), m.get()}) {
            const char *who = target == m.get() ? "the same console" : "a second console";
            char error[512] = "";
            ASSERT_EQ(vireo_load_state(target, saved.data(), saved.size(), error, sizeof error), 0)
                << d.what << ": " << error;
            // Saving straight after the load must return the loaded bytes. EXPECT_TRUE on the
            // comparison keeps the contents of the states out of the failure message.
            EXPECT_TRUE(state_of(target) == saved) << d.what << ", " << who << ", on load";
            const std::vector<frame_t> resumed = run_on(target);
            for (int f = 0; f < frames; f++) {
                EXPECT_EQ(resumed[f].output, whole[f].output)
                    << d.what << ", " << who << ", frame " << f + 1 << " after the load";
                // The state is checked apart from the output, since a difference in it may not be
                // seen or heard within these few frames; the number of differing bytes hints at
                // how much is wrong.
                EXPECT_TRUE(resumed[f].state == whole[f].state)
                    << bytes_differing(resumed[f].state, whole[f].state) << " bytes differ, "
                    << d.what << ", " << who << ", frame " << f + 1 << " after the load";
            }
        }
    }
}

} // namespace
