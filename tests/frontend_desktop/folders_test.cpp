// Where the desktop program keeps things: the XDG rules, the first start
// that makes the folders and copies the demos, a folder that cannot be
// made, and the user's system ROMs taking precedence over the free ones.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>

#include "frontend/desktop/folders.h"
#include "support/run_dir.h"

namespace {

namespace fs = std::filesystem;

// Checks first where the folders lie, using a made-up environment, and then what happens when they
// are created and searched on disk. The location test fills this map and passes fake_getenv to the
// code in place of the system's lookup, so the real HOME never matters. The FirstStart tests skip
// that step: they set the three paths themselves, inside a run directory, and call
// desktop_folders_prepare or desktop_system_file on them.
std::map<std::string, std::string> fake_env;

// Returns null for an unset name, as getenv does, but an empty string for a variable set to
// nothing, so both situations can be tested. The pointer refers into fake_env and goes stale once
// the map is assigned again.
const char *fake_getenv(const char *name) {
    auto it = fake_env.find(name);
    return it == fake_env.end() ? nullptr : it->second.c_str();
}

TEST(DesktopFolders, XdgVariablesOrTheHomeFolder) {
    const struct {
        std::map<std::string, std::string> env;
        const char *config, *data;
    } cases[] = {
        {{{"HOME", "/home/ann"}}, "/home/ann/.config/vireo", "/home/ann/.local/share/vireo"},
        {{{"HOME", "/home/ann"}, {"XDG_CONFIG_HOME", "/cfg"}, {"XDG_DATA_HOME", "/dat"}},
         "/cfg/vireo",
         "/dat/vireo"},
        // Empty or relative values do not count.
        {{{"HOME", "/home/ann"}, {"XDG_CONFIG_HOME", ""}, {"XDG_DATA_HOME", "rel/dir"}},
         "/home/ann/.config/vireo",
         "/home/ann/.local/share/vireo"},
    };
    for (const auto &c : cases) {
        fake_env = c.env;
        desktop_folders_t f;
        std::string error;
        ASSERT_TRUE(desktop_folders_locate(fake_getenv, "", &f, &error)) << error;
        EXPECT_EQ(f.config, c.config);
        EXPECT_EQ(f.data, c.data);
    }

    // A portable folder wins over HOME and is used as it stands for both kinds of data, with no
    // "vireo" added below it.
    fake_env = {{"HOME", "/home/ann"}};
    desktop_folders_t portable;
    std::string error;
    ASSERT_TRUE(desktop_folders_locate(fake_getenv, "/media/stick", &portable, &error));
    EXPECT_EQ(portable.config, "/media/stick");
    EXPECT_EQ(portable.data, "/media/stick");

    // With neither HOME nor the XDG variables there is nowhere to go, and the message has to point
    // the user to --portable.
    fake_env = {};
    desktop_folders_t none;
    EXPECT_FALSE(desktop_folders_locate(fake_getenv, "", &none, &error));
    EXPECT_NE(error.find("--portable"), std::string::npos) << error;
}

struct FirstStart : ::testing::Test {
    test_run_dir dir;
    desktop_folders_t f;
    void SetUp() override {
        // The order is config, data, share. Only share receives files here; the two folders under
        // home are left for the code under test to make.
        f = {dir.file("home/.config/vireo"), dir.file("home/.local/share/vireo"),
             dir.file("share")};
        dir.write_text("share/roms/colours.bin", "colours");
        dir.write_text("share/roms/colours.cfg", "[mapping]\n");
        dir.write_text("share/exec.bin", "free exec");
        dir.write_text("share/grom.bin", "free grom");
    }
    // A file that cannot be opened reads as an empty string, so a missing copy fails the
    // comparison with its expected text.
    std::string read(const std::string &path) {
        std::ifstream in(path);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};

TEST_F(FirstStart, MakesTheFoldersAndCopiesTheDemosOnce) {
    // An empty string means success; otherwise the return value is the message for the user.
    EXPECT_EQ(desktop_folders_prepare(f), "");
    for (const char *sub : {"/set", "/kbd"}) EXPECT_TRUE(fs::is_directory(f.config + sub)) << sub;
    for (const char *sub : {"/roms", "/scr", "/sav"})
        EXPECT_TRUE(fs::is_directory(f.data + sub)) << sub;
    EXPECT_EQ(read(f.data + "/roms/colours.bin"), "colours");
    EXPECT_EQ(read(f.data + "/roms/colours.cfg"), "[mapping]\n");
    // No temporary file may stay behind next to the finished copy.
    EXPECT_FALSE(fs::exists(f.data + "/roms/colours.bin.tmp"));

    // Later starts leave roms/ to the user: a deleted demo stays deleted.
    fs::remove(f.data + "/roms/colours.bin");
    EXPECT_EQ(desktop_folders_prepare(f), "");
    EXPECT_FALSE(fs::exists(f.data + "/roms/colours.bin"));
}

TEST_F(FirstStart, UsersSystemRomsComeFirst) {
    EXPECT_EQ(desktop_system_file(f, "exec.bin"), f.share + "/exec.bin");
    dir.write_text("home/.local/share/vireo/exec.bin", "my exec");
    EXPECT_EQ(desktop_system_file(f, "exec.bin"), f.data + "/exec.bin");
    EXPECT_EQ(desktop_system_file(f, "grom.bin"), f.share + "/grom.bin");
    // A folder of that name is the user's mistake, to be named when the
    // machine reads it, not passed over for the free ROM.
    fs::create_directories(f.data + "/grom.bin");
    EXPECT_EQ(desktop_system_file(f, "grom.bin"), f.data + "/grom.bin");
}

TEST_F(FirstStart, AFolderThatCannotBeMadeIsNamedOnce) {
    // A file where the config folder should be.
    dir.write_text("home/.config", "not a folder");
    const std::string message = desktop_folders_prepare(f);
    // The blocked .config stops both set and kbd from being made, yet the message must stay on one
    // line.
    EXPECT_NE(message.find(f.config + "/set"), std::string::npos) << message;
    EXPECT_EQ(message.find('\n'), std::string::npos) << message;
}

TEST_F(FirstStart, AFolderWithoutWritePermissionIsNamed) {
    // Permission bits do not hold root back, so the write would succeed and no message would come.
    if (geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
    desktop_folders_t ro = f;
    ro.config = dir.file("ro/vireo");
    // Both subfolders exist beforehand, so nothing under config is left to create and the
    // complaint has to come from finding set unwritable.
    fs::create_directories(ro.config + "/set");
    fs::create_directories(ro.config + "/kbd");
    chmod(ro.config.c_str(), 0555);
    chmod((ro.config + "/set").c_str(), 0555);
    const std::string ro_message = desktop_folders_prepare(ro);
    // Write permission returns before the checks, so the tree can be deleted even if one of them
    // fails.
    chmod((ro.config + "/set").c_str(), 0755);
    chmod(ro.config.c_str(), 0755);
    EXPECT_NE(ro_message.find("cannot write in the folder " + ro.config + "/set"),
              std::string::npos)
        << ro_message;
}

} // namespace
