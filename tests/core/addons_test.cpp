// The add-ons are off by default, but the machine builds them when its
// enable fields are set: the ECS (paged ROMs, RAM, second sound generator,
// keyboard on pad pair 1), the speech device, and the refused parallel-port
// adapter. Each machine is built in a child process.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "asm/asm.h"
#include "core/cfg.h"
#include "frontend/game/machine.h"
#include "frontend/screen/psp_sdl.h"
#include "support/run_dir.h"

namespace {

using ::testing::ExitedWithCode;

// Builds complete machines in child processes and checks which add-on devices end up on the bus.
// The fixture fills a run directory with made-up ROM and game images. build() enters that
// directory, installs an override that sets enable fields, and runs cfg_init. The tests then
// compare device names and their order, peek and write bus addresses, and report through the exit
// status and stderr. The last tests build a plain machine and switch its add-ons through
// cfg_apply_addons instead.
struct AddonsTest : ::testing::Test {
    test_run_dir dir;
    void SetUp() override {
        asm_result_t boot = asm_assemble("ORG $1000\nloop: B loop\n", 0x1000);
        ASSERT_TRUE(boot.ok()) << asm_error_text(boot);
        std::vector<uint16_t> exec = asm_image(boot);
        exec.resize(4096, 0);
        dir.write_words("exec.bin", exec);
        dir.write("grom.bin", std::vector<uint8_t>(2048, 0));
        dir.write_words("game.bin", std::vector<uint16_t>(16, 0x1234));
        dir.write_text("game.cfg", "[mapping]\n$0000 - $000F = $5000\n");
        // The ECS image: word i of page k holds k * $1000 + (i & $FFF) + $1000.
        std::vector<uint16_t> ecs(12288);
        // The top digit tells which 4K block of the file a word came from: word 5 is 0x1005, word
        // 4096 + 5 is 0x2005 and word 8192 + 5 is 0x3005. The peeks below rely on this.
        for (int i = 0; i < 12288; i++) ecs[i] = (uint16_t)(0x1000 * (i / 4096 + 1) + (i & 0xFFF));
        dir.write_words("ecs.bin", ecs);
        dir.copy_skin();
    }
    // Call it only inside the child, as it changes the working directory and builds the program's
    // one static machine. The override has to be set before cfg_init, which reads the enable
    // fields while it creates devices; null leaves the defaults.
    cfg_t *build(cfg_override_t enable) {
        CHILD_CHECK(chdir(dir.path.c_str()) == 0);
        CHILD_CHECK(psp_sdl_init());
        cfg_set_override(enable);
        return cfg_init(0, nullptr);
    }
};

std::vector<std::string> registered(const cfg_t *c) {
    std::vector<std::string> names;
    // The bus links each new device at the head of reset_list, so inserting at the front turns the
    // list back into registration order: C, B, A becomes A, B, C.
    for (periph_t *p = c->bus->reset_list; p; p = p->next) names.insert(names.begin(), p->name);
    return names;
}

bool has(const std::vector<std::string> &names, const char *name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

using AddonsDeathTest = AddonsTest;

TEST_F(AddonsDeathTest, DefaultsBuildNoAddOn) {
    auto child = [&] {
        cfg_t *c = build(nullptr);
        std::vector<std::string> names = registered(c);
        for (const char *n :
             {"PSG1 AY8914", "Pad Pair 1", "ECS RAM", "ECS ROM (2xxx)", "Int. Voice"})
            CHILD_CHECK(!has(names, n));
        // No device claims 0x4000 without the ECS, and an unclaimed address reads as all ones.
        CHILD_CHECK(periph_peek(c->bus, nullptr, 0x4000, 0) == 0xFFFF);
        // The child has to end itself: a death test whose statement returns counts as failed.
        exit(0);
    };
    EXPECT_EXIT(child(), ExitedWithCode(0), "");
}

TEST_F(AddonsDeathTest, EcsDevicesTakeTheirPlacesInTheRegistrationOrder) {
    auto child = [&] {
        cfg_t *c = build([](cfg_t *m) { m->ecs_enable = 1; });
        std::vector<std::string> names = registered(c);
        auto at = [&](const char *n) {
            return std::find(names.begin(), names.end(), n) - names.begin();
        };
        const char *order[] = {"CP-1610",        "PSG0 AY8914",    "PSG1 AY8914",    "[Graphics]",
                               "Scratch RAM",    "System RAM",     "EXEC ROM",       "ECS RAM",
                               "ECS ROM (2xxx)", "ECS ROM (7xxx)", "ECS ROM (Exxx)", "Pad Pair 0",
                               "Pad Pair 1",     "STIC",           "[Event]"};
        // Presence is checked first because at() gives names.size() for a missing name, which
        // would pass as "later than the rest" in the order check.
        for (size_t i = 0; i < std::size(order); i++) CHILD_CHECK(has(names, order[i]));
        // Only the relative order of neighbours is compared, so another device, such as "[Sound]"
        // after "[Graphics]", may stand between two of them.
        for (size_t i = 1; i < std::size(order); i++) CHILD_CHECK(at(order[i - 1]) < at(order[i]));

        // Page 0 shows at $7000 only; selecting page 1 of segment 2 reveals $2000.
        CHILD_CHECK(periph_peek(c->bus, nullptr, 0x7000, 0) == 0x2000);
        CHILD_CHECK(periph_peek(c->bus, nullptr, 0x2000, 0) == 0xFFFF);
        periph_write(c->bus, nullptr, 0x2FFF, 0x2A51);
        // Segment 2 shows the first 4K block of the file, hence 0x1005 for offset 5.
        CHILD_CHECK(periph_peek(c->bus, nullptr, 0x2005, 0) == 0x1005);
        // Segment E is still hidden, so the write to 0x2FFF switched its own segment and no other.
        CHILD_CHECK(periph_peek(c->bus, nullptr, 0xE005, 0) == 0xFFFF);
        periph_write(c->bus, nullptr, 0xEFFF, 0xEA51);
        CHILD_CHECK(periph_peek(c->bus, nullptr, 0xE005, 0) == 0x3005);

        // ECS RAM is 8 bits wide at $4000.
        periph_write(c->bus, nullptr, 0x4001, 0x1234);
        CHILD_CHECK(periph_peek(c->bus, nullptr, 0x4001, 0) == 0x34);
        // The keyboard pair sits at $F0 next to the second sound generator.
        CHILD_CHECK(c->pad1.keyboard_mode == 1);
        CHILD_CHECK(c->pad1.periph.bus == c->bus);
        CHILD_CHECK(c->psg1.periph.bus == c->bus);
        exit(0);
    };
    EXPECT_EXIT(child(), ExitedWithCode(0), "");
}

TEST_F(AddonsDeathTest, EcsWithoutItsRomStops) {
    unlink(dir.file("ecs.bin").c_str());
    // There is no exit(0) here: build() itself must end the process with status 1.
    auto child = [&] { build([](cfg_t *m) { m->ecs_enable = 1; }); };
    // The closing \n$ demands that this message is the last thing on stderr.
    EXPECT_EXIT(child(), ExitedWithCode(1),
                "ERROR:  Could not read ECS ROM image '" + dir.file("ecs.bin") + "'\n$");
}

TEST_F(AddonsDeathTest, SpeechDeviceAnswersAt0x80WithSoundOn) {
    auto child = [&] {
        cfg_t *c = build([](cfg_t *m) { m->ivc_enable = 1; });
        CHILD_CHECK(c->audio_rate > 0); // the dummy audio driver opens
        std::vector<std::string> names = registered(c);
        CHILD_CHECK(has(names, "Int. Voice"));
        auto at = [&](const char *n) {
            return std::find(names.begin(), names.end(), n) - names.begin();
        };
        CHILD_CHECK(at("PSG0 AY8914") < at("Int. Voice"));
        CHILD_CHECK(at("Int. Voice") < at("[Graphics]"));
        // The read table is indexed by the address shifted right by 4, so 0x80 falls in entry 8,
        // which stands for 0x80 to 0x8F. Comparing the pointer shows who answers there without
        // performing a read.
        CHILD_CHECK(c->bus->rd_tbl[0][0x80 >> 4] == &c->ivoice.periph);
        exit(0);
    };
    EXPECT_EXIT(child(), ExitedWithCode(0), "");
}

TEST_F(AddonsDeathTest, SpeechNeedsSound) {
    auto child = [&] {
        // The enable field alone is not enough: with a rate of 0 neither the mixer nor the speech
        // device is registered.
        cfg_t *c = build([](cfg_t *m) {
            m->ivc_enable = 1;
            m->audio_rate = 0;
        });
        CHILD_CHECK(!has(registered(c), "Int. Voice"));
        CHILD_CHECK(!has(registered(c), "[Sound]"));
        exit(0);
    };
    EXPECT_EXIT(child(), ExitedWithCode(0), "");
}

TEST_F(AddonsDeathTest, ParallelPortAdaptersAreRefused) {
    // Setting the field to 1 selects the port that the message reports as 0x378.
    auto child = [&] { build([](cfg_t *m) { m->lptpad0_port = 1; }); };
    EXPECT_EXIT(child(), ExitedWithCode(1),
                "Error:  LPTPAD support is not compiled in.\n"
                "ERROR:  Failed to initialize LPTPAD #0 at 0x378\n$");
    // Giving both adapters the same port must also end the start-up with status 1.
    auto same_ports = [&] {
        build([](cfg_t *m) {
            m->lptpad0_port = 2;
            m->lptpad1_port = 2;
        });
    };
    EXPECT_EXIT(same_ports(), ExitedWithCode(1), "");
}

TEST_F(AddonsDeathTest, MissingCgcDeviceStopsWithItsMessage) {
    auto child = [&] {
        build([](cfg_t *m) {
            // Zero is a real device number here, so it requests the device rather than turning it
            // off.
            m->cgc0_num = 0;
            // The field is a plain char pointer, so the literal needs the cast; nothing may write
            // through it.
            m->cgc_dev = const_cast<char *>("/nonexistent/cgc");
        });
    };
    EXPECT_EXIT(child(), ExitedWithCode(1), "ERROR:  Failed to initialize CGC #0 as pad pair 0\n$");
}

} // namespace

// Switching the add-ons of the running machine (the settings' ECS and Voice
// at a game load or reset): an add-on built late answers like one built at
// start-up, switched off it is taken off the bus and out of the machine,
// and switched on again it is a fresh one, there once.
TEST_F(AddonsDeathTest, SwitchingAddOnsOnARunningMachine) {
    auto child = [&] {
        cfg_t *c = build(nullptr);
        periph_tick(c->bus, 50000); // a running machine: the bus's time is not 0
        // The first argument switches the ECS, the second the speech device; 0 means success.
        CHILD_CHECK(cfg_apply_addons(true, true) == 0);
        std::vector<std::string> names = registered(c);
        for (const char *n :
             {"PSG1 AY8914", "Pad Pair 1", "ECS RAM", "ECS ROM (7xxx)", "Int. Voice"})
            CHILD_CHECK(has(names, n));
        // The sign of the enable fields carries the state: positive is on, negative is off.
        CHILD_CHECK(c->ecs_enable > 0 && c->ivc_enable > 0);
        CHILD_CHECK(periph_peek(c->bus, nullptr, 0x7000, 0) == 0x2000);
        periph_write(c->bus, nullptr, 0x4001, 0x1234);
        CHILD_CHECK(periph_peek(c->bus, nullptr, 0x4001, 0) == 0x34);
        CHILD_CHECK(periph_peek(c->bus, nullptr, 0x80, 0) == 0x8000);
        // They join at the present, with nothing to make up.
        CHILD_CHECK(c->psg1.periph.now == c->bus->periph.now);
        CHILD_CHECK(c->ivoice.periph.now == c->bus->periph.now);
        periph_tick(c->bus, 30000);

        CHILD_CHECK(cfg_apply_addons(false, false) == 0);
        CHILD_CHECK(c->ecs_enable < 0 && c->ivc_enable < 0);
        // One address for each part that must be gone: ECS RAM, an ECS ROM page, the speech
        // device, and the second sound generator with its keyboard pair.
        for (uint32_t a : {0x4001u, 0x7000u, 0x80u, 0xF0u})
            CHILD_CHECK(periph_peek(c->bus, nullptr, a, 0) == 0xFFFF);
        // The vector is a copy of the names, so it must be taken again after each switch.
        names = registered(c);
        for (const char *n :
             {"PSG1 AY8914", "Pad Pair 1", "ECS RAM", "ECS ROM (7xxx)", "Int. Voice"})
            CHILD_CHECK(!has(names, n));
        CHILD_CHECK(c->snd.src_cnt == 1); // only PSG0 is mixed
        // Running on after the removal exercises the tick list without the detached devices.
        periph_tick(c->bus, 30000);

        CHILD_CHECK(cfg_apply_addons(true, false) == 0);
        // 0x34 was stored here before the switch-off, so a zero proves that the old contents did
        // not survive.
        CHILD_CHECK(periph_peek(c->bus, nullptr, 0x4001, 0) == 0); // a fresh ECS's RAM
        CHILD_CHECK(periph_peek(c->bus, nullptr, 0x7000, 0) == 0x2000);
        CHILD_CHECK(periph_peek(c->bus, nullptr, 0x80, 0) == 0xFFFF);
        names = registered(c);
        CHILD_CHECK(std::count(names.begin(), names.end(), "PSG1 AY8914") == 1);
        int ticking = 0;
        // Counts by address, since a device linked twice would be ticked twice; each match adds 1.
        for (periph_t *p = c->bus->tick_list; p; p = p->tick_next) ticking += p == &c->psg1.periph;
        CHILD_CHECK(ticking == 1);
        exit(0);
    };
    EXPECT_EXIT(child(), ExitedWithCode(0), "");
}

TEST_F(AddonsDeathTest, EcsSwitchedOnWithoutItsRomStaysOffAndTheGameRuns) {
    unlink(dir.file("ecs.bin").c_str());
    auto child = [&] {
        cfg_t *c = build(nullptr);
        // Unlike at start-up, a missing ROM is returned as -1 and the process lives on, though the
        // same message is printed.
        CHILD_CHECK(cfg_apply_addons(true, false) == -1);
        CHILD_CHECK(c->ecs_enable < 0);
        CHILD_CHECK(periph_peek(c->bus, nullptr, 0x4000, 0) == 0xFFFF);
        periph_tick(c->bus, 30000);
        exit(0);
    };
    EXPECT_EXIT(child(), ExitedWithCode(0),
                "ERROR:  Could not read ECS ROM image '" + dir.file("ecs.bin") + "'\n$");
}
