// Set-up against SDL's real joystick layer. The SDL 1.2 API here runs on
// SDL 2, whose virtual joysticks stand in for a device plugged into the host.
#include <gtest/gtest.h>

#include <SDL.h>
#include <dlfcn.h>

#include <memory>
#include <string>

#include "cp1600/cp1600.h"
#include "joy/joy.h"
#include "registry/emu_link.h"

namespace {

// The few SDL 2 calls that make and drive a virtual joystick, looked up in
// the SDL 2 library that the SDL 1.2 API is running on.
struct sdl2_virtual_t {
    // The joystick handle travels as void *, since the SDL_Joystick type in scope comes from the
    // SDL 1.2 header while these calls belong to SDL 2.
    int (*init_subsystem)(Uint32);
    int (*attach)(int type, int axes, int buttons, int hats);
    void *(*open)(int index);
    int (*set_axis)(void *, int, Sint16);
    int (*set_button)(void *, int, Uint8);
    int (*set_hat)(void *, int, Uint8);
    void (*update)();

    // RTLD_NOLOAD finds the library only if the process already has it mapped. A false result
    // therefore means that the SDL 1.2 API is not running on SDL 2, or that this SDL 2 lacks one
    // of the calls; the test then skips.
    bool load() {
        void *lib = dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_NOLOAD);
        if (!lib) return false;
        init_subsystem =
            reinterpret_cast<decltype(init_subsystem)>(dlsym(lib, "SDL_InitSubSystem"));
        attach = reinterpret_cast<decltype(attach)>(dlsym(lib, "SDL_JoystickAttachVirtual"));
        open = reinterpret_cast<decltype(open)>(dlsym(lib, "SDL_JoystickOpen"));
        set_axis = reinterpret_cast<decltype(set_axis)>(dlsym(lib, "SDL_JoystickSetVirtualAxis"));
        set_button =
            reinterpret_cast<decltype(set_button)>(dlsym(lib, "SDL_JoystickSetVirtualButton"));
        set_hat = reinterpret_cast<decltype(set_hat)>(dlsym(lib, "SDL_JoystickSetVirtualHat"));
        update = reinterpret_cast<decltype(update)>(dlsym(lib, "SDL_JoystickUpdate"));
        return init_subsystem && attach && open && set_axis && set_button && set_hat && update;
    }
};

constexpr Uint32 SDL2_INIT_JOYSTICK = 0x200;
constexpr int SDL2_JOYSTICK_TYPE_GAMECONTROLLER = 1;

// Passes the function number in R2 and the joystick number in R3. Both registers are rewritten on
// each call, so a test must read R1 and R2 results before calling again.
int call_service(const emu_link_t &link, cp1600_t *cpu, int fn, int jn, int *fail) {
    cpu->r[2] = static_cast<uint16_t>(fn);
    cpu->r[3] = static_cast<uint16_t>(jn);
    return emu_link_service(&link, JOY_EMU_LINK_API)(cpu, fail, nullptr);
}

TEST(JoyInitTest, NoJoystickRegistersNothing) {
    ASSERT_EQ(SDL_Init(0), 0);
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0);
    // The checks below hold only with no device attached, so a host with real joysticks skips
    // them.
    if (SDL_NumJoysticks() != 0) GTEST_SKIP() << "this host has joysticks of its own";
    emu_link_t link;
    ASSERT_EQ(emu_link_init(&link, nullptr), 0);
    testing::internal::CaptureStdout();
    // The next test also passes 1 first and gets a printed report, so the empty output here comes
    // from the lack of joysticks.
    EXPECT_EQ(joy_init(1, nullptr, &link), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(joy_cnt, 0);
    EXPECT_EQ(emu_link_service(&link, JOY_EMU_LINK_API), nullptr);
    SDL_Quit();
}

TEST(JoyInitTest, VirtualJoystickIsCountedOpenedAndCalibrated) {
    ASSERT_EQ(SDL_Init(0), 0);
    sdl2_virtual_t sdl2;
    if (!sdl2.load()) GTEST_SKIP() << "the SDL 1.2 API does not run on SDL 2 here";
    ASSERT_EQ(sdl2.init_subsystem(SDL2_INIT_JOYSTICK), 0);
    // The 3 axes, 5 buttons and 1 hat given here reappear in the expected report below.
    int index = sdl2.attach(SDL2_JOYSTICK_TYPE_GAMECONTROLLER, 3, 5, 1);
    ASSERT_GE(index, 0);
    void *dev = sdl2.open(index);
    ASSERT_NE(dev, nullptr);
    sdl2.set_axis(dev, 0, 20000); // held far off: the centre is taken as 0
    sdl2.set_axis(dev, 1, -500);  // at rest slightly off centre
    sdl2.set_axis(dev, 2, 0);
    sdl2.set_button(dev, 2, 1);
    sdl2.set_hat(dev, 0, SDL_HAT_LEFTUP);
    // The values set above reach SDL's joystick state only at an update, so this must come before
    // joy_init samples the axes.
    sdl2.update();

    emu_link_t link;
    ASSERT_EQ(emu_link_init(&link, nullptr), 0);
    const char *configs[JOY_MAX] = {"push=20,rels=10,4dir", nullptr, nullptr, nullptr};
    testing::internal::CaptureStdout();
    ASSERT_EQ(joy_init(1, configs, &link), 0);
    std::string out = testing::internal::GetCapturedStdout();
    ASSERT_EQ(SDL_NumJoysticks(), 1) << "a joystick besides the virtual one";

    std::string expected = std::string("joy:  Found 1 joystick(s)\n") + "joy:  Joystick JS0 \"" +
                           SDL_JoystickName(0) + "\"\n" +
                           "joy:     3 axes, 0 trackball(s), 1 hat(s), 5 button(s)\n" +
                           "joy:     Cfg:  X-Axis = axis 0, Y-Axis = axis 1\n";
    // Only the start of the output is compared, so joy_init may print more after these lines.
    EXPECT_EQ(out.substr(0, expected.size()), expected) << out;

    ASSERT_EQ(joy_cnt, 1);
    const joy_t &j = joy[0];
    EXPECT_STREQ(j.name, SDL_JoystickName(0));
    EXPECT_NE(j.ptr, nullptr);
    // Full scale is 1 << 22 = 4194304. 20 percent of it is 838860.8, and adding 50 before the
    // division rounds that to 838861.
    EXPECT_EQ(j.push_thresh, (20 * (1 << 22) + 50) / 100);
    EXPECT_EQ(j.dir_type, 4);
    // Axis 7 does not exist on the device; its record must still hold a centre of 0 and the
    // default range.
    struct {
        int axis;
        int16_t pos, ctr;
    } axes[] = {{0, 20000, 0}, {1, -500, -500}, {2, 0, 0}, {7, 0, 0}};
    for (const auto &a : axes) {
        const joy_axis_t &ax = j.axis[a.axis];
        EXPECT_EQ(ax.pos, a.pos) << a.axis;
        EXPECT_EQ(ax.ctr, a.ctr) << a.axis;
        // The range is laid around the centre: axis 1 rests at -500, so it runs from -16883 to
        // 15884.
        EXPECT_EQ(ax.max, a.ctr + 0x4000) << a.axis;
        EXPECT_EQ(ax.min, a.ctr - 0x3FFF) << a.axis;
    }

    // The service answers from these records, and reads buttons live.
    ASSERT_EQ(emu_link_service(&link, JOY_EMU_LINK_API), joy_emu_link);
    auto cpu = std::make_unique<cp1600_t>();
    // Starts at 1 so that the 0 checked after the call proves the service cleared it.
    int fail = 1;
    EXPECT_EQ(call_service(link, cpu.get(), 0, 0, &fail), 1);
    EXPECT_EQ(fail, 0);
    EXPECT_EQ(call_service(link, cpu.get(), 8, 0, &fail), 0xFFF3); // hat 0 NW, the rest absent
    // Axis 0 at 20000 lies beyond its maximum of 16384 and is held at 128, while axis 1 sits on
    // its own centre and gives 0.
    EXPECT_EQ(call_service(link, cpu.get(), 6, 0, &fail), 0);
    EXPECT_EQ(cpu->r[1], 128); // far past the calibrated maximum
    EXPECT_EQ(cpu->r[2], 0);
    // Buttons come back as one bit each: button 2 is held, so 1 << 2 = 0x0004.
    call_service(link, cpu.get(), 7, 0, &fail);
    EXPECT_EQ(cpu->r[1], 0x0004);
    // No second joy_init follows, so the added 1 << 4 = 0x0010 can only come from a fresh read of
    // the device.
    sdl2.set_button(dev, 4, 1);
    sdl2.update();
    call_service(link, cpu.get(), 7, 0, &fail);
    EXPECT_EQ(cpu->r[1], 0x0014);
    EXPECT_EQ(cpu->r[2], 0);
    // Only JS0 exists, so joystick 1 must give 0xFFFF and raise fail.
    EXPECT_EQ(call_service(link, cpu.get(), 1, 1, &fail), 0xFFFF);
    EXPECT_EQ(fail, 1);
}

} // namespace
