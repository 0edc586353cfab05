// Save states over a small registry: what is saved comes back exactly, and a
// file that does not fit is refused with its reason and changes nothing.
#include <gtest/gtest.h>

#include <cstring>

#include "registry/ser.h"
#include "state/state_registry.h"

namespace {

// Registers the members of a plain struct, saves them to bytes, then alters the struct or the
// bytes and loads them back. A load parses the file, compares its header and applies it to the
// registry, stopping at the first step that fails. Damaged files are made either by changing raw
// bytes or by parsing, editing and writing them again, which gets past the checksum to the later
// checks. A second device registers the same sections at later versions, to test loading across
// versions in both directions.
struct rec_t {
    uint8_t width;
    uint16_t word;
};

// A device of every numeric type, a strided field, a fixed key and a name.
struct device_t {
    uint8_t u8[3] = {1, 2, 3};
    int16_t s16 = -2;
    uint32_t u32 = 0xDEADBEEF;
    int64_t s64 = -1234567890123LL;
    uint64_t u64 = ~0ull;
    rec_t recs[4] = {{8, 0x1111}, {8, 0x2222}, {16, 0x3333}, {16, 0x4444}};
    uint32_t fixed = 7;
    char name[8] = "dev";
    int32_t limit = 5; // its check refuses values above 100
    // Set only by the hook that runs after a load, so it tells whether a file got as far as the
    // device.
    bool loaded = false;
};

// Leaves out width, name and loaded; tests that care about width or loaded check them on their
// own.
bool same_values(const device_t &a, const device_t &b) {
    for (int i = 0; i < 4; i++)
        if (a.recs[i].word != b.recs[i].word) return false;
    return !memcmp(a.u8, b.u8, 3) && a.s16 == b.s16 && a.u32 == b.u32 && a.s64 == b.s64 &&
           a.u64 == b.u64 && a.fixed == b.fixed && a.limit == b.limit;
}

// The registry is given the addresses of dev's members, so both have to live equally long.
// GoogleTest builds a new fixture for each test, so every test starts from the default values
// above.
struct StateTest : ::testing::Test {
    ser_registry_t registry;
    device_t dev;
    state_header_t header;
    void SetUp() override {
        header.version = "test";
        header.game_id = 0x1234;
        header.config = STATE_CFG_ECS;
        ser_hier_t *h = ser_new_hierarchy(&registry, "dev");
        ser_register(h, "u8", dev.u8, ser_u8, 3, 0);
        ser_register(h, "s16", &dev.s16, ser_s16, 1, 0);
        ser_register(h, "u32", &dev.u32, ser_u32, 1, 0);
        ser_register(h, "fixed", &dev.fixed, ser_u32, 1, ser_fixed);
        ser_register(h, "name", dev.name, ser_string, 1, 0);
        // Nested under "dev", this becomes a section of its own, which the file and the error
        // messages call dev/sub.
        ser_hier_t *sub = ser_new_hierarchy(h, "sub");
        ser_register(sub, "s64", &dev.s64, ser_s64, 1, 0);
        ser_register(sub, "u64", &dev.u64, ser_u64, 1, 0);
        // The stride is the size of a whole record, so the four elements are the word members and
        // the width bytes between them are stepped over.
        ser_register_strided(sub, "words", &dev.recs[0].word, ser_u16, 4, sizeof(rec_t), 0);
        // Keep this last and s64 first in the section: the "missing" case drops the last field and
        // expects limit, and the "field twice" case repeats the first and expects s64.
        ser_register(sub, "limit", &dev.limit, ser_s32, 1, 0);
        // Both hooks receive &dev, the last member here. The check returns nullptr to accept or
        // the name of the offending field, which ends up in the refusal as dev/sub/limit; the hook
        // after it only records that the load went through.
        ser_set_hooks(sub, {nullptr,
                            [](const void *p) {
                                auto *d = static_cast<const device_t *>(p);
                                return d->limit <= 100 ? nullptr : "limit";
                            },
                            [](void *p) { static_cast<device_t *>(p)->loaded = true; }, &dev});
    }

    bool load(const std::vector<uint8_t> &bytes, std::string *error) {
        state_image_t image;
        // The header comes before the apply because a file from another game can have fields that
        // all fit; only its header tells it apart.
        return state_parse(bytes.data(), bytes.size(), &image, error) &&
               state_check_header(image.header, header, error) &&
               state_apply(&registry, image, error);
    }
    // Every value differs from its default, so a later comparison can tell a loaded field from an
    // untouched one. The limit of 50 stays within what the check accepts.
    void scramble() {
        dev.u8[1] = 99;
        dev.s16 = 5;
        dev.u32 = 0;
        dev.s64 = 1;
        dev.u64 = 2;
        for (rec_t &r : dev.recs) r.word = 0;
        dev.fixed = 8;
        dev.limit = 50;
    }
};

TEST_F(StateTest, EverySavedValueComesBackExactlyAndOnlyThose) {
    const std::vector<uint8_t> bytes = state_save_registry(&registry, header);
    scramble();
    for (rec_t &r : dev.recs) r.width = 0;
    std::string error;
    ASSERT_TRUE(load(bytes, &error)) << error;
    EXPECT_EQ(dev.u8[1], 2);
    EXPECT_EQ(dev.s16, -2);
    EXPECT_EQ(dev.u32, 0xDEADBEEFu);
    EXPECT_EQ(dev.s64, -1234567890123LL);
    EXPECT_EQ(dev.u64, ~0ull);
    EXPECT_EQ(dev.recs[2].word, 0x3333);
    EXPECT_EQ(dev.recs[2].width, 0) << "a strided field writes only its own members";
    // It was 7 at the save and is 8 now, so the byte comparison below also shows that it has no
    // place in the file.
    EXPECT_EQ(dev.fixed, 8u) << "a fixed key is neither saved nor loaded";
    EXPECT_EQ(dev.limit, 5);
    EXPECT_TRUE(dev.loaded);
    // Saved again, the same bytes.
    EXPECT_EQ(state_save_registry(&registry, header), bytes);
}

// Rewrites the file with one field changed by `edit`, keeping it well formed.
std::vector<uint8_t> edited(const std::vector<uint8_t> &bytes,
                            void (*edit)(state_section_t &, std::vector<uint8_t> &)) {
    state_image_t image;
    std::string error;
    // EXPECT rather than ASSERT, since a fatal assertion needs a function that returns void.
    EXPECT_TRUE(state_parse(bytes.data(), bytes.size(), &image, &error));
    // An edit may point a field's data into this buffer, so it has to outlive the edit call: the
    // writer reads the field afterwards.
    std::vector<uint8_t> scratch;
    state_writer_t w;
    for (state_section_t &s : image.sections) {
        // The edit runs before anything of the section is written, so a changed name, field list
        // or data pointer all reach the new file.
        edit(s, scratch);
        w.section(s.name, s.version);
        for (const state_field_t &f : s.fields) w.field(f.name, f.type, f.count, f.data, f.len);
    }
    return w.finish(image.header);
}

TEST_F(StateTest, BadFilesAreRefusedWithTheirReasonAndChangeNothing) {
    const std::vector<uint8_t> good = state_save_registry(&registry, header);
    std::vector<uint8_t> truncated(good.begin(), good.end() - 3);
    // The first bytes are intact, so the file is recognised and refused for its length, not as
    // something foreign.
    std::vector<uint8_t> short_header(good.begin(), good.begin() + 20);
    std::vector<uint8_t> corrupt = good;
    // One flipped bit with the length unchanged leaves only the checksum to notice.
    corrupt[good.size() - 5] ^= 0x10;
    std::vector<uint8_t> magic = good;
    magic[0] = 'X';
    std::vector<uint8_t> version = good;
    // The expected reason quotes this 9 as the state format.
    version[8] = 9;
    std::vector<uint8_t> trailing = good;
    trailing.push_back(0);
    // Both types are two bytes wide, so the data still fits and only the type differs.
    auto wrong_type = edited(good, [](state_section_t &s, std::vector<uint8_t> &) {
        for (state_field_t &f : s.fields)
            if (f.name == "s16") f.type = ser_u16;
    });
    // The count and the length shrink together, which keeps the field consistent in itself; it
    // fails only against the three elements registered.
    auto wrong_count = edited(good, [](state_section_t &s, std::vector<uint8_t> &) {
        for (state_field_t &f : s.fields)
            if (f.name == "u8") f.count = 2, f.len = 2;
    });
    auto missing = edited(good, [](state_section_t &s, std::vector<uint8_t> &) {
        if (s.name == "dev/sub") s.fields.pop_back();
    });
    auto doubled = edited(good, [](state_section_t &s, std::vector<uint8_t> &) {
        if (s.name == "dev/sub") s.name = "dev";
    });
    auto field_twice = edited(good, [](state_section_t &s, std::vector<uint8_t> &) {
        if (s.name == "dev/sub") s.fields.push_back(s.fields.front());
    });
    auto refused = edited(good, [](state_section_t &s, std::vector<uint8_t> &scratch) {
        for (state_field_t &f : s.fields)
            if (f.name == "limit") {
                // Read as a little-endian 32-bit value this is 255, above the 100 that the check
                // allows. The length stays 4, so type and count still match and only the device
                // can refuse it.
                scratch = {0xFF, 0, 0, 0};
                f.data = scratch.data();
            }
    });
    state_header_t other_game = header, other_cfg = header, other_roms = header,
                   unknown_cfg = header;
    other_game.game_id++;
    other_cfg.config |= STATE_CFG_VOICE;
    // Other system ROMs change both identities.
    other_roms.game_id++;
    // With both identities changed the expected reason is the ROMs, so that difference has to be
    // reported ahead of the game's.
    other_roms.system_id++;
    unknown_cfg.config |= 0x80;
    // The files saved in this table are made before the loop first scrambles dev, so they hold the
    // default values.
    const struct {
        const char *what;
        std::vector<uint8_t> bytes;
        std::string reason;
    } cases[] = {
        {"empty", {}, "not a vireo save state"},
        {"truncated", truncated, "truncated"},
        {"short header", short_header, "truncated"},
        {"corrupt", corrupt, "corrupt (CRC mismatch)"},
        {"magic", magic, "not a vireo save state"},
        {"version", version, "made by a newer vireo (state format 9)"},
        {"trailing", trailing, "trailing bytes after the state"},
        {"another game", state_save_registry(&registry, other_game), "it belongs to another game"},
        {"configuration", state_save_registry(&registry, other_cfg),
         "speech module on in the state, off here"},
        {"other system ROMs", state_save_registry(&registry, other_roms), "made with other system ROMs"},
        {"configuration bit", state_save_registry(&registry, unknown_cfg),
         "made by a newer vireo (configuration bits 0x80)"},
        {"type", wrong_type, "field dev/s16 has the wrong type or count"},
        {"count", wrong_count, "field dev/u8 has the wrong type or count"},
        {"missing", missing, "field dev/sub/limit is missing"},
        {"section twice", doubled, "corrupt (section dev appears twice)"},
        {"field twice", field_twice, "corrupt (field dev/sub/s64 appears twice)"},
        {"device refuses", refused, "field dev/sub/limit holds a value the machine cannot reach"},
    };
    for (const auto &c : cases) {
        scramble();
        // The running values now differ from those in the files, so even a partly applied file
        // would show: u32 is 0 here and 0xDEADBEEF there.
        const device_t before = dev;
        std::string error;
        EXPECT_FALSE(load(c.bytes, &error)) << c.what;
        EXPECT_EQ(error, c.reason) << c.what;
        EXPECT_TRUE(same_values(dev, before)) << c.what << ": the running state changed";
        // Nothing resets the flag between cases, so one load that got through would fail the cases
        // after it as well.
        EXPECT_FALSE(dev.loaded) << c.what << ": a refused state reached the device";
    }
}

TEST_F(StateTest, FieldsAndSectionsTheRegistryDoesNotKnowAreSkipped) {
    const std::vector<uint8_t> newer =
        edited(state_save_registry(&registry, header),
               [](state_section_t &s, std::vector<uint8_t> &scratch) {
                   scratch = {1, 2, 3, 4};
                   if (s.name == "dev")
                       s.fields.push_back({"added_later", 42, 1, scratch.data(), 4});
               });
    scramble();
    std::string error;
    EXPECT_TRUE(load(newer, &error)) << error;
    // scramble set this to 0, so its return shows that the known fields still load beside the
    // unknown one.
    EXPECT_EQ(dev.u32, 0xDEADBEEFu);
}

// The device as a later vireo has it: its hierarchy named otherwise on the
// bus but saved under the old section id, and "sub" at version 3, which
// added "mode" in version 2 (0 stands in for it: what the device did before
// it had a mode) and "phase" in version 3 (no value can stand in for it).
struct later_device_t {
    ser_registry_t registry;
    device_t dev;
    // Starts away from 0, so that the default filled in by a load can be seen.
    uint16_t mode[2] = {9, 9};
    uint32_t phase = 9;
    bool loaded = false;
    // The registry is given addresses inside this object, so a copy would still refer to the
    // original; the tests pass it by reference.
    explicit later_device_t(uint32_t sub_version) {
        ser_hier_t *h = ser_new_hierarchy(&registry, "renamed dev");
        ser_set_section(h, "dev", 1);
        ser_register(h, "u8", dev.u8, ser_u8, 3, 0);
        ser_register(h, "s16", &dev.s16, ser_s16, 1, 0);
        ser_register(h, "u32", &dev.u32, ser_u32, 1, 0);
        ser_hier_t *sub = ser_new_hierarchy(h, "sub");
        // No id is given, so the section keeps its own name under the parent's id and is still
        // dev/sub in the file.
        ser_set_section(sub, nullptr, sub_version);
        ser_register(sub, "s64", &dev.s64, ser_s64, 1, 0);
        // Registered between two older keys, so an earlier file can only be matched by name, not
        // by position.
        ser_register(sub, "mode", mode, ser_u16, 2, 0);
        ser_added(sub, "mode", 2, 0);
        ser_register(sub, "u64", &dev.u64, ser_u64, 1, 0);
        ser_register_strided(sub, "words", &dev.recs[0].word, ser_u16, 4, sizeof(rec_t), 0);
        ser_register(sub, "limit", &dev.limit, ser_s32, 1, 0);
        // A version 2 registry has no phase at all, so its files lack the key and it never asks
        // for it.
        if (sub_version >= 3) {
            ser_register(sub, "phase", &phase, ser_u32, 1, 0);
            ser_added_without_default(sub, "phase", 3);
        }
        ser_set_hooks(sub, {nullptr, nullptr, [](void *p) { *static_cast<bool *>(p) = true; },
                            &loaded});
    }
    bool load(const std::vector<uint8_t> &bytes, std::string *error) {
        state_image_t image;
        return state_parse(bytes.data(), bytes.size(), &image, error) &&
               state_apply(&registry, image, error);
    }
};

TEST_F(StateTest, AFileOfAnEarlierSectionVersionLoadsWithTheDefaultsOfWhatWasAddedSince) {
    const std::vector<uint8_t> earlier = state_save_registry(&registry, header);
    std::string error;

    later_device_t later(2);
    ASSERT_TRUE(later.load(earlier, &error)) << error;
    EXPECT_TRUE(same_values(later.dev, dev)) << "a section found under its id";
    EXPECT_EQ(later.mode[0], 0);
    EXPECT_EQ(later.mode[1], 0) << "the default fills every element";
    EXPECT_TRUE(later.loaded);
    // Saved again it is a file of the new version, and loads as it is.
    later.mode[1] = 5;
    const std::vector<uint8_t> resaved = state_save_registry(&later.registry, header);
    // Cleared after the save, so the 5 expected below can only come from the file.
    later.mode[1] = 0;
    ASSERT_TRUE(later.load(resaved, &error)) << error;
    EXPECT_EQ(later.mode[1], 5);

    // Refused, changing nothing: a key without a default that the file is
    // too old to have; the same key missing from a file new enough to have
    // it; a section newer than the running one.
    later_device_t latest(3);
    // The section still says version 2, the version that brought mode in, so the default does not
    // apply and the gap is an error.
    const std::vector<uint8_t> without_mode =
        edited(resaved, [](state_section_t &s, std::vector<uint8_t> &) {
            std::erase_if(s.fields, [](const state_field_t &f) { return f.name == "mode"; });
        });
    const struct {
        const char *what;
        later_device_t &into;
        std::vector<uint8_t> bytes;
        std::string reason;
    } refused[] = {
        {"no default", latest, earlier,
         "field dev/sub/phase is missing (saved by an older vireo; it has no default)"},
        {"missing", later, without_mode, "field dev/sub/mode is missing"},
        {"newer section", later, state_save_registry(&latest.registry, header),
         "made by a newer vireo (section dev/sub version 3)"},
    };
    for (const auto &c : refused) {
        // The successful loads above left this true in later, so it has to be cleared before a
        // refusal can be judged.
        c.into.loaded = false;
        c.into.dev.u32 = 77;
        EXPECT_FALSE(c.into.load(c.bytes, &error)) << c.what;
        EXPECT_EQ(error, c.reason) << c.what;
        EXPECT_EQ(c.into.dev.u32, 77u) << c.what << ": the running state changed";
        EXPECT_FALSE(c.into.loaded) << c.what;
    }
    // And a file of today's sections is too new for the earlier registry.
    scramble();
    const device_t before = dev;
    // The file carries the fixture's own header, so it passes that check and is refused for its
    // section version alone.
    EXPECT_FALSE(load(resaved, &error));
    EXPECT_EQ(error, "made by a newer vireo (section dev/sub version 2)");
    EXPECT_TRUE(same_values(dev, before));
}

} // namespace
