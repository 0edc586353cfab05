/*
 * Tests zip_dir and zip_extract on archives built in memory by zip_writer, and on ones from the
 * zip program when it is there. The fixture writes an archive into the test's run directory, lists
 * its image members and extracts the first of them by the offset the listing gave. Damage is made
 * by patching bytes at fixed places in the zip records. Listing and extraction have separate error
 * codes, so a damaged member must still list properly before its extraction is seen to fail.
 */
#include "zip/zip.h"
#include "support/run_dir.h"
#include "zip_writer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <unistd.h>

namespace {

using zip_writer::member_t;

// The same seed gives the same bytes. They hardly compress, so deflate keeps them nearly as they
// are, which the damage tests below depend on.
std::string random_bytes(size_t n, unsigned seed) {
    std::mt19937 gen(seed);
    std::string s(n, '\0');
    for (char &c : s) c = char(gen());
    return s;
}

// A file that cannot be opened reads as an empty string, so use exists() to tell a missing file
// from an empty one.
std::string read_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

bool exists(const std::string &path) {
    return access(path.c_str(), F_OK) == 0;
}

class ZipTest : public ::testing::Test {
  protected:
    std::string path(const std::string &name) const { return dir_ + "/" + name; }
    // Returns the full path, so the call can stand directly as the archive argument of list or
    // extract_first.
    std::string write(const std::string &name, const std::string &bytes) const {
        zip_writer::write_file(path(name), bytes);
        return path(name);
    }
    int list(const std::string &archive, zip_info_t &info) const {
        info.zip_path = archive;
        // The wanted extensions are run together in one string, each with its dot.
        info.zip_ext_list = ".rom.bin.int.itv";
        return zip_dir(&info);
    }
    std::vector<std::string> names(const zip_info_t &info) const {
        std::vector<std::string> out;
        for (const zip_entry_t &e : zip_list_entries(info)) out.push_back(e.name);
        return out;
    }
    // Lists the archive and extracts its first image member; returns the
    // extraction result and the extracted bytes.
    int extract_first(const std::string &archive, std::string &data) const {
        zip_info_t info;
        // A listing error is passed on unchanged. A test that expects ZIP_ERR_EXTRACT therefore
        // also proves that the listing worked.
        if (int rc = list(archive, info)) return rc;
        std::vector<zip_entry_t> e = zip_list_entries(info);
        std::string out;
        int rc = zip_extract(archive.c_str(), out, e.at(0).offset, "rom", dir_.c_str());
        // Checked before the result is looked at: the output name is expected to be set even when
        // extraction fails.
        EXPECT_EQ(out, path("unzip.rom"));
        // On failure data keeps what the caller put there.
        if (rc == 0) data = read_file(out);
        return rc;
    }

    // Has to be declared before dir_, whose initialiser reads it: members are initialised in the
    // order of declaration.
    test_run_dir run_dir_;
    std::string dir_ = run_dir_.path;
};

// Many members with long names: a central directory far above 64 KiB.
std::vector<member_t> many_members(int n) {
    std::vector<member_t> m;
    // Each name is at least 55 bytes and a directory entry adds 46, so 1500 members take over
    // 150,000 bytes.
    for (int i = 0; i < n; i++) {
        m.push_back(
            {"a_rather_long_directory_name/and_a_long_file_name_" + std::to_string(i) + ".txt", "x",
             0});
    }
    // The one image comes last, so a reader that stops early in the directory finds nothing.
    m.push_back({"last/game.itv", "game", 8});
    return m;
}

TEST_F(ZipTest, ListsMatchingMembersOfValidArchives) {
    // The expected names are in archive order. The end record is 22 bytes long, so a 240-byte
    // comment puts its start 262 bytes before the end, outside a 256-byte window; 65535 is the
    // most the 16-bit comment length can express.
    struct Case {
        const char *what;
        std::string bytes;
        std::vector<std::string> listed;
    } cases[] = {
        {"filter by extension, any case, directories kept",
         zip_writer::build({{"readme.txt", "hello"},
                            {"GAME.ROM", "rom data"},
                            {"sub/demo.bin", "bin", 0},
                            {"x.int", "i"},
                            {"y.itv", "v"},
                            {"game.cfg", "[mapping]"},
                            {".rom", "r"},
                            {"om", "too short"}}),
         {"GAME.ROM", "sub/demo.bin", "x.int", "y.itv", ".rom"}},
        {"tiny archive", zip_writer::build({{"a.rom", "1", 0}}), {"a.rom"}},
        {"comment just past a 256-byte window",
         zip_writer::build({{"a.rom", "1"}}, std::string(240, 'c')),
         {"a.rom"}},
        {"longest comment",
         zip_writer::build({{"a.rom", "1"}}, std::string(65535, 'c')),
         {"a.rom"}},
        {"comment holding an end-record signature",
         zip_writer::build({{"a.rom", "1"}}, std::string("PK\x05\x06", 4) + std::string(40, 'z')),
         {"a.rom"}},
        {"data before the archive",
         zip_writer::build({{"b.bin", "2"}}, "", std::string(5000, 'p')),
         {"b.bin"}},
        {"central directory above 64 KiB",
         zip_writer::build(many_members(1500)),
         {"last/game.itv"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        zip_info_t info;
        ASSERT_EQ(list(write("t.zip", c.bytes), info), 0);
        EXPECT_EQ(info.zip_count, int(c.listed.size()));
        EXPECT_EQ(names(info), c.listed);
    }
    // Confirms that the tiny case really is smaller than that window: 36 bytes of member, 51 of
    // directory and 22 of end record make 109.
    EXPECT_LT(zip_writer::build({{"a.rom", "1", 0}}).size(), 256u);
}

TEST_F(ZipTest, ListingReportsItsFailures) {
    std::string good = zip_writer::build({{"a.rom", "data"}});
    std::string no_cd = good;
    // Without a comment the end record is the last 22 bytes, and the directory offset starts 6
    // from the end. Its low byte becomes 127, while the whole archive is shorter than that.
    no_cd[no_cd.size() - 6] = char(0x7F); // directory offset far past the end
    // Takes away the 22-byte end record and the last 8 bytes of the directory.
    std::string truncated = good.substr(0, good.size() - 30);
    std::string zero_size = good;
    // The four bytes that start 10 from the end hold the directory's size.
    std::memset(&zero_size[zero_size.size() - 10], 0, 4);
    struct Case {
        const char *what;
        std::string bytes;
        int result;
    } cases[] = {
        {"not a zip", random_bytes(3000, 1), ZIP_ERR_FORMAT},
        {"empty file", "", ZIP_ERR_FORMAT},
        {"empty archive", zip_writer::build({}), ZIP_ERR_FORMAT},
        {"directory outside the file", no_cd, ZIP_ERR_FORMAT},
        {"end record cut off", truncated, ZIP_ERR_FORMAT},
        {"directory of size 0", zero_size, ZIP_ERR_FORMAT},
        {"no image member", zip_writer::build({{"readme.txt", "x"}, {"game.cfg", "y"}}),
         ZIP_ERR_NO_MATCH},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        zip_info_t info;
        EXPECT_EQ(list(write("t.zip", c.bytes), info), c.result);
    }
    zip_info_t info;
    // A file that does not exist has its own code, unlike the empty file above, which is a format
    // error.
    EXPECT_EQ(list(path("missing.zip"), info), ZIP_ERR_OPEN);
}

TEST_F(ZipTest, ExtractsStoredAndDeflatedMembers) {
    std::string text;
    for (int i = 0; i < 5000; i++) text += "line " + std::to_string(i) + "\n";
    struct Case {
        const char *what;
        member_t member;
    } cases[] = {
        {"deflated, several chunks", {"g.rom", text, 8}},
        {"stored", {"g.rom", random_bytes(40000, 2), 0}},
        {"deflated incompressible", {"g.rom", random_bytes(70000, 3), 8}},
        {"sizes after the data", {"g.rom", text, 8, true}},
        {"empty member", {"g.rom", "", 8}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // readme.txt comes first, so the wanted member does not start at offset 0 and the listing
        // has to skip one.
        std::string archive =
            write("t.zip", zip_writer::build({{"readme.txt", "r"}, c.member}, "comment"));
        // A marker for the empty member: data must be replaced by an empty string, not merely left
        // alone.
        std::string data = "unset";
        ASSERT_EQ(extract_first(archive, data), 0);
        EXPECT_EQ(data, c.member.data);
    }
}

// Archive byte offset of the first member's data (local header of 30 bytes,
// no extra field).
size_t data_offset(const std::string &name) {
    return 30 + name.size();
}

TEST_F(ZipTest, DamagedOrUnsupportedMembersFailWithoutLeavingAFile) {
    std::string payload = random_bytes(20000, 4);

    std::string flipped = zip_writer::build({{"g.rom", payload, 8}});
    // The flipped bit changes a content byte but not the stream's structure, so inflating succeeds
    // and just the CRC gives the damage away.
    flipped[data_offset("g.rom") + 10000] ^= 0x40; // inside a stored deflate block

    // Half the compressed size in the directory: the stream ends early.
    std::string truncated_stream = zip_writer::build({{"g.rom", std::string(50000, 'a'), 8}});
    {
        // Searching from the end finds the header in the central directory, past any payload
        // bytes.
        size_t cd = truncated_stream.rfind(std::string("PK\x01\x02", 4));
        // The compressed size is at offset 20, low byte first. Two of its four bytes are enough,
        // as 50000 equal letters pack to far less than 64 KiB.
        uint32_t csize = uint8_t(truncated_stream[cd + 20]) | uint8_t(truncated_stream[cd + 21])
                                                                  << 8;
        truncated_stream[cd + 20] = char((csize / 2) & 0xFF);
        truncated_stream[cd + 21] = char((csize / 2) >> 8);
    }

    // Overwrites a 32-bit little-endian field of the last directory entry, in a copy of the
    // archive. The offsets used below are 16 for the CRC, 20 for the packed size, 24 for the real
    // size and 42 for the local header's position.
    auto with_cd_field = [](std::string bytes, size_t field, uint32_t value) {
        size_t cd = bytes.rfind(std::string("PK\x01\x02", 4));
        for (int b = 0; b < 4; b++) bytes[cd + field + b] = char(value >> (8 * b));
        return bytes;
    };
    // 17 MiB of zeros pack into a small archive, so it is the unpacked size that exceeds the
    // limit.
    std::string zeros(17u << 20, '\0');

    struct Case {
        const char *what;
        std::string bytes;
    } cases[] = {
        {"data damaged, still inflates", flipped},
        {"stored data damaged",
         [&] {
             std::string s = zip_writer::build({{"g.rom", payload, 0}});
             s[data_offset("g.rom") + 5] ^= 1;
             return s;
         }()},
        {"stream cut short", truncated_stream},
        {"wrong CRC in the directory",
         with_cd_field(zip_writer::build({{"g.rom", payload, 8}}), 16, 0x12345678)},
        {"real size above the directory's",
         with_cd_field(zip_writer::build({{"g.rom", payload, 8}}), 24, 100)},
        {"stored size mismatch",
         with_cd_field(zip_writer::build({{"g.rom", payload, 0}}), 24, 100)},
        {"unsupported method", zip_writer::build({{"g.rom", payload, 12}})},
        {"member above 16 MiB", zip_writer::build({{"g.rom", zeros, 8}})},
        {"data beyond the end of the file",
         with_cd_field(zip_writer::build({{"g.rom", payload, 0}}), 20, 1u << 30)},
        {"local header beyond the end of the file",
         with_cd_field(zip_writer::build({{"g.rom", payload, 0}}), 42, 1u << 30)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::string data;
        EXPECT_EQ(extract_first(write("t.zip", c.bytes), data), ZIP_ERR_EXTRACT);
        // All cases extract to the same name, so a file left by one would also show up in the
        // next.
        EXPECT_FALSE(exists(path("unzip.rom")));
    }
}

TEST_F(ZipTest, ExtractRefusesOffsetsAndNamesOutsideTheArchive) {
    std::string archive = write("t.zip", zip_writer::build({{"g.rom", "abc"}}));
    std::string out;
    // Offset 7 lies inside the local header, not at its start.
    EXPECT_EQ(zip_extract(archive.c_str(), out, 7, "rom", dir_.c_str()), ZIP_ERR_EXTRACT);
    // The extension becomes part of the output's name, so one with a path in it could lead out of
    // the directory.
    EXPECT_EQ(zip_extract(archive.c_str(), out, 0, "../x", dir_.c_str()), ZIP_ERR_EXTRACT);
    EXPECT_EQ(zip_extract(path("missing.zip").c_str(), out, 0, "rom", dir_.c_str()),
              ZIP_ERR_EXTRACT);
    // The same archive and offset work with a plain extension, so the refusals above are due to
    // their arguments. The extension names the output alone: g.rom comes out as unzip.bin.
    EXPECT_EQ(zip_extract(archive.c_str(), out, 0, "bin", dir_.c_str()), 0);
    EXPECT_EQ(read_file(path("unzip.bin")), "abc");
}

// Archives made by the zip program, when it is installed.
TEST_F(ZipTest, ReadsArchivesOfTheZipProgram) {
    if (std::system("command -v zip >/dev/null 2>&1") != 0) GTEST_SKIP() << "zip not installed";
    std::string text;
    for (int i = 0; i < 3000; i++) text += "row " + std::to_string(i * 7) + "\n";
    write("game.bin", text);
    write("notes.txt", "notes");
    // -0 makes zip store the members, -9 makes it deflate them.
    for (const char *level : {"-0", "-9"}) {
        SCOPED_TRACE(level);
        // The old archive is removed first because zip would otherwise update it. The comment is
        // read from standard input by -z.
        std::string cmd = "cd '" + dir_ + "' && rm -f z.zip && zip -q " + level +
                          " z.zip notes.txt game.bin && echo 'a comment' | zip -q -z z.zip";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        std::string data;
        ASSERT_EQ(extract_first(path("z.zip"), data), 0);
        EXPECT_EQ(data, text);
    }
}

} // namespace
