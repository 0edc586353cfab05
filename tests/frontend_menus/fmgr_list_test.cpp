/*
 * Checks how the file browser classifies names, then filters, orders and caps what it finds, using
 * real files and folders. A test fills its directory first; listing() then picks a kind, has
 * getDir() read the directory into the fmgr tables and copies the names out. The kind and the
 * natural-order switch live outside the fixture and hold until set again. Whole lists are
 * compared, so the directory must hold nothing but what the test put there.
 */
#include "frontend/files/fmgr.h"
#include "support/run_dir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

class FmgrListTest : public ::testing::Test {
  protected:
    void file(const std::string &name) const {
        std::FILE *f = std::fopen((dir_ + name).c_str(), "w");
        ASSERT_NE(f, nullptr) << name;
        std::fclose(f);
    }
    void subdir(const std::string &name) const {
        ASSERT_EQ(mkdir((dir_ + name).c_str(), 0755), 0) << name;
    }
    // The kind must be set before getDir(), which filters by it. Names are copied to strings so
    // that a result outlives the next call, which fills the same table. sub needs its own trailing
    // slash.
    std::vector<std::string> listing(int kind, const std::string &sub = "") const {
        fmgr::user_file_format = kind;
        getDir(dir_ + sub);
        std::vector<std::string> out;
        for (int i = 0; i < fmgr::nfiles; i++) out.push_back(fmgr::sortfiles[i]->name);
        return out;
    }

    test_run_dir run_dir_;
    std::string dir_ = run_dir_.path + "/";
};

using names = std::vector<std::string>;

// The text after the last dot decides, whole and case-blind: "a.b.Itv" is a ROM, while
// "a.rom.txt", "a.romx" and the dotless "rom" get FMGR_FORMAT_ZERO.
TEST_F(FmgrListTest, KindsByExtension) {
    struct Case {
        const char *name;
        int kind;
    } cases[] = {
        {"a.rom", FMGR_FORMAT_ROM}, {"a.INT", FMGR_FORMAT_ROM},      {"a.b.Itv", FMGR_FORMAT_ROM},
        {"a.bin", FMGR_FORMAT_ROM}, {"a.sta", FMGR_FORMAT_STATE},    {"a.kbd", FMGR_FORMAT_KBD},
        {"a.ZIP", FMGR_FORMAT_ZIP}, {"a.set", FMGR_FORMAT_SET},      {"a.cfg", FMGR_FORMAT_ZERO},
        {"rom", FMGR_FORMAT_ZERO},  {"a.rom.txt", FMGR_FORMAT_ZERO}, {"a.romx", FMGR_FORMAT_ZERO},
    };
    for (const Case &c : cases) EXPECT_EQ(psp_fmgr_getExtId(c.name), c.kind) << c.name;
}

TEST_F(FmgrListTest, DirectoriesFirstThenNamesIgnoringCase) {
    for (const char *f :
         {"BETA.ROM", "alpha.rom", "gamma.zip", "Delta.bin", "notes.txt", ".hidden.rom"})
        file(f);
    subdir("Rom");
    subdir("aaa");
    subdir(".git");
    EXPECT_EQ(listing(FMGR_FORMAT_ROM),
              (names{"..", "aaa/", "Rom/", "alpha.rom", "BETA.ROM", "Delta.bin", "gamma.zip"}));
}

// The desktop's natural order: numbers by value, case-blind, folders first;
// the handheld's order stays byte-wise for the same directory.
TEST_F(FmgrListTest, NaturalOrderPutsTwoBeforeTenAndFoldersFirst) {
    for (const char *f : {"game10.rom", "Game2.rom", "game1.rom", "game02b.rom", "zeta.rom",
                          "Alpha 9.bin", "alpha 10.bin", "x007.rom", "x7.rom"})
        file(f);
    subdir("disc 10");
    subdir("Disc 9");
    // 2 and 02 tie by value, so the next characters decide and "Game2." precedes "game02b" ('.' is
    // below 'b'). x007 and x7 tie to the end; the one with more leading zeros goes first.
    const names natural = {"..",           "Disc 9/",   "disc 10/",  "Alpha 9.bin",
                           "alpha 10.bin", "game1.rom", "Game2.rom", "game02b.rom",
                           "game10.rom",   "x007.rom",  "x7.rom",    "zeta.rom"};
    fmgr_set_natural_order(true);
    EXPECT_EQ(listing(FMGR_FORMAT_ROM), natural);
    fmgr_set_natural_order(false);
    // Case is still ignored, but digits compare one by one: "disc 10" precedes "Disc 9" as '1' <
    // '9', and "game1.rom" precedes "game10.rom" as '.' < '0'.
    EXPECT_EQ(listing(FMGR_FORMAT_ROM),
              (names{"..", "disc 10/", "Disc 9/", "alpha 10.bin", "Alpha 9.bin", "game02b.rom",
                     "game1.rom", "game10.rom", "Game2.rom", "x007.rom", "x7.rom", "zeta.rom"}));

    // The longest numbers do not fit in 64 bits, so converting them to plain integers could not
    // order them.
    const struct {
        const char *a, *b;
        bool less;
    } pairs[] = {{"a2", "a10", true},
                 {"a10", "a2", false},
                 {"A1", "a2", true},
                 {"a", "a1", true},
                 {"a99999999999999999999", "a100000000000000000000", true},
                 {"a01", "a1", true},
                 {"a1", "a01", false},
                 {"b", "A", false}};
    for (const auto &p : pairs) EXPECT_EQ(fmgr_natural_less(p.a, p.b), p.less) << p.a << " " << p.b;
}

TEST_F(FmgrListTest, FiltersPerKindWithArchivesOutsideTheMappingBrowser) {
    for (const char *f : {"g.rom", "g.kbd", "g.set", "g.zip", "g.sta", "g.cfg"}) file(f);
    subdir("sub");
    EXPECT_EQ(listing(FMGR_FORMAT_ROM), (names{"..", "sub/", "g.rom", "g.zip"}));
    EXPECT_EQ(listing(FMGR_FORMAT_KBD), (names{"..", "sub/", "g.kbd"}));
    EXPECT_EQ(listing(FMGR_FORMAT_SET), (names{"..", "sub/", "g.set", "g.zip"}));
}

// Bytes 0x80 and above compare as negative values, and a two-byte character's
// second byte is never upper-cased.
TEST_F(FmgrListTest, HighBytesSortFirstAndTwoByteCharactersStayAsTheyAre) {
    // Literals are split where a hex digit follows the escape, which would otherwise swallow it;
    // 'x' is no hex digit, so \xC0x needs no split.
    for (const char *f : {"Zed.rom", "\xC0x.rom",
                          "\x81"
                          "a.rom",
                          "\x81"
                          "B.rom",
                          "\xC1"
                          "a.rom",
                          "\xC1"
                          "B.rom"})
        file(f);
    // As signed bytes 0x81 is -127, 0xC0 is -64 and 0xC1 is -63, all below 'Z'. 0x81 opens a
    // two-byte character, so 'B' (0x42) stays below 'a' (0x61); after 0xC1 the 'a' counts as 'A'
    // and precedes 'B'.
    EXPECT_EQ(listing(FMGR_FORMAT_ROM), (names{"..",
                                               "\x81"
                                               "B.rom",
                                               "\x81"
                                               "a.rom",
                                               "\xC0x.rom",
                                               "\xC1"
                                               "a.rom",
                                               "\xC1"
                                               "B.rom",
                                               "Zed.rom"}));
}

TEST_F(FmgrListTest, MissingDirectoryListsOnlyParent) {
    EXPECT_EQ(listing(FMGR_FORMAT_ROM, "missing/"), (names{".."}));
}

TEST_F(FmgrListTest, ListingStopsAtTableSize) {
    // Starting at 10000 keeps all numbers five digits wide, so text order and number order agree.
    for (int i = 0; i < 2100; i++) file("f" + std::to_string(10000 + i) + ".rom");
    names l = listing(FMGR_FORMAT_ROM);
    ASSERT_EQ(l.size(), size_t(FMGR_MAX_FILES));
    EXPECT_EQ(l[0], "..");
    // Starts at 2 to leave ".." out. Which files made it into the table is not checked, as
    // directory read order is unspecified.
    for (size_t i = 2; i < l.size(); i++) EXPECT_LT(l[i - 1], l[i]);
}

TEST_F(FmgrListTest, SubDirectoryListHasOnlyDirectoriesSorted) {
    for (const char *d : {"default", "Blue", "alpha", ".hidden"}) subdir(d);
    file("zfile.png");
    char *got[8] = {};
    ASSERT_EQ(psp_fmgr_get_dir_list(dir_.c_str(), 8, got), 3);
    EXPECT_STREQ(got[0], "alpha/");
    EXPECT_STREQ(got[1], "Blue/");
    EXPECT_STREQ(got[2], "default/");
    // The names are the caller's to free; slots left null are harmless to free().
    for (char *g : got) std::free(g);

    char *two[2] = {};
    EXPECT_EQ(psp_fmgr_get_dir_list(dir_.c_str(), 2, two), 2);
    for (char *g : two) std::free(g);
    EXPECT_EQ(psp_fmgr_get_dir_list((dir_ + "missing").c_str(), 8, got), 0);
}

} // namespace
