// The state registry: duplicate names are fatal, flags climb to every ancestor.
#include <gtest/gtest.h>

#include "periph/periph.h"
#include "registry/ser.h"

namespace {

// The last argument of ser_register feeds the flags, which are gathered by OR: 0 gives 2, and the
// later 1 makes it 3, on the parent as well as on the hierarchy itself.
TEST(Ser, KeysKeepOrderAndFlagsPropagateUpwards) {
    ser_hier_t *top = ser_new_hierarchy(nullptr, "ser_test_top");
    ser_hier_t *sub = ser_new_hierarchy(top, "sub");
    int a = 0, b = 0;
    ser_register(sub, "a", &a, ser_s32, 1, 0);
    EXPECT_EQ(sub->flags, 2u);
    EXPECT_EQ(top->flags, 2u);
    ser_register(sub, "b", &b, ser_s32, 1, 1);
    EXPECT_EQ(sub->flags, 3u);
    EXPECT_EQ(top->flags, 3u);
    ASSERT_NE(sub->keys, nullptr);
    // The first key registered heads the list, so new keys are appended.
    EXPECT_STREQ(sub->keys->name, "a");
    EXPECT_STREQ(sub->keys->next->name, "b");
    EXPECT_EQ(ser_find_hierarchy(top, "sub"), sub);
    // The registry holds the addresses of the locals a and b, so the hierarchy has to go before
    // they do.
    ser_delete_hierarchy(nullptr, "ser_test_top");
    EXPECT_EQ(ser_find_hierarchy(nullptr, "ser_test_top"), nullptr);
}

TEST(Ser, DeletedHierarchyNameMayBeUsedAgain) {
    ser_new_hierarchy(nullptr, "Paged ROM 0");
    ser_delete_hierarchy(nullptr, "Paged ROM 0");
    EXPECT_NE(ser_new_hierarchy(nullptr, "Paged ROM 0"), nullptr);
    ser_delete_hierarchy(nullptr, "Paged ROM 0");
}

TEST(Ser, SameNameUnderDifferentParentsIsAllowed) {
    ser_hier_t *x = ser_new_hierarchy(nullptr, "ser_x");
    ser_hier_t *y = ser_new_hierarchy(nullptr, "ser_y");
    // Names need to be unique only among the children of one parent.
    EXPECT_NE(ser_new_hierarchy(x, "periph"), ser_new_hierarchy(y, "periph"));
    ser_delete_hierarchy(nullptr, "ser_x");
    ser_delete_hierarchy(nullptr, "ser_y");
}

// The fatal calls run in child processes, so the parent still holds a single "cfg_dup" to delete
// at the end. The anchored patterns allow no other output.
TEST(SerDeathTest, DuplicatesAreFatal) {
    ser_hier_t *h = ser_new_hierarchy(nullptr, "cfg_dup");
    int v = 0;
    ser_register(h, "ecs_enable", &v, ser_s32, 1, 0);
    EXPECT_EXIT(ser_new_hierarchy(nullptr, "cfg_dup"), ::testing::ExitedWithCode(1),
                "^Error: Duplicate hier 'cfg_dup' in serializer\n$");
    EXPECT_EXIT(ser_register(h, "ecs_enable", &v, ser_s32, 1, 0), ::testing::ExitedWithCode(1),
                "^Error: Duplicate key 'ecs_enable' in serializer\n$");
    ser_delete_hierarchy(nullptr, "cfg_dup");
}

TEST(Ser, PeriphHeaderKeys) {
    periph_t p{};
    ser_hier_t *h = ser_new_hierarchy(nullptr, "ser_periph");
    periph_ser_register(&p, h);
    const char *names[] = {"name",     "addr_base", "addr_mask", "min_tick",
                           "max_tick", "now",       "next_tick"};
    const int types[] = {ser_string, ser_u32, ser_u32, ser_u32, ser_u32, ser_u64, ser_u32};
    ser_key_t *k = h->keys;
    // The list is walked in step with the two tables and must end after the seventh key, so a key
    // added, removed or moved in periph_ser_register fails here.
    for (int i = 0; i < 7; i++, k = k->next) {
        ASSERT_NE(k, nullptr);
        EXPECT_STREQ(k->name, names[i]);
        EXPECT_EQ(k->type, types[i]);
    }
    EXPECT_EQ(k, nullptr);
    // The key points at the live field, not at a copy.
    EXPECT_EQ(ser_find_key(h, "now")->data, &p.now);
    ser_delete_hierarchy(nullptr, "ser_periph");
}

} // namespace
