// The state registry: one per machine, duplicate names refused with the
// message the machine stops with, flags climb to every ancestor.
#include <gtest/gtest.h>

#include "periph/periph.h"
#include "registry/ser.h"

namespace {

// Checks the tree of named state: hierarchies hang from a registry or from another hierarchy, and
// keys under them hold the addresses of the caller's variables. A refused hierarchy comes back as
// null and the reason stays in the registry's error text, which is why tests end by checking that
// it is empty. Each test builds its own registries, so names can repeat between tests.
TEST(Ser, KeysKeepOrderAndFlagsPropagateUpwards) {
    ser_registry_t reg;
    ser_hier_t *top = ser_new_hierarchy(&reg, "ser_test_top");
    ser_hier_t *sub = ser_new_hierarchy(top, "sub");
    int a = 0, b = 0;
    ser_register(sub, "a", &a, ser_s32, 1, 0);
    EXPECT_EQ(sub->flags, 2u);
    EXPECT_EQ(top->flags, 2u);
    ser_register(sub, "b", &b, ser_s32, 1, 1);
    // Flags are combined by OR: a last argument of 0 contributed 2 and this 1 contributes 1,
    // giving 3 here and in the parent.
    EXPECT_EQ(sub->flags, 3u);
    EXPECT_EQ(top->flags, 3u);
    ASSERT_NE(sub->keys, nullptr);
    EXPECT_STREQ(sub->keys->name, "a");
    EXPECT_STREQ(sub->keys->next->name, "b");
    EXPECT_EQ(ser_find_hierarchy(top, "sub"), sub);
    ser_delete_hierarchy(&reg, "ser_test_top");
    EXPECT_EQ(ser_find_hierarchy(&reg, "ser_test_top"), nullptr);
    EXPECT_EQ(reg.error, "");
}

TEST(Ser, DeletedHierarchyNameMayBeUsedAgain) {
    ser_registry_t reg;
    ser_new_hierarchy(&reg, "Paged ROM 0");
    ser_delete_hierarchy(&reg, "Paged ROM 0");
    EXPECT_NE(ser_new_hierarchy(&reg, "Paged ROM 0"), nullptr);
    EXPECT_EQ(reg.error, "");
}

TEST(Ser, SameNameUnderDifferentParentsIsAllowed) {
    ser_registry_t reg;
    ser_hier_t *x = ser_new_hierarchy(&reg, "ser_x");
    ser_hier_t *y = ser_new_hierarchy(&reg, "ser_y");
    // Two refusals would both be null and compare equal; the empty error below also rules out a
    // single one.
    EXPECT_NE(ser_new_hierarchy(x, "periph"), ser_new_hierarchy(y, "periph"));
    EXPECT_EQ(reg.error, "");
}

// Two machines in one process name their devices alike and never see each
// other's entries.
TEST(Ser, TwoRegistriesHoldTheSameNamesApart) {
    ser_registry_t one, two;
    int a = 1, b = 2;
    ser_hier_t *h1 = ser_new_hierarchy(&one, "Master Component");
    ser_hier_t *h2 = ser_new_hierarchy(&two, "Master Component");
    ASSERT_NE(h1, nullptr);
    ASSERT_NE(h2, nullptr);
    ser_register(h1, "event_count", &a, ser_u32, 1, 0);
    ser_register(h2, "event_count", &b, ser_u32, 1, 0);
    EXPECT_EQ(ser_find_key(ser_find_hierarchy(&one, "Master Component"), "event_count")->data, &a);
    EXPECT_EQ(ser_find_key(ser_find_hierarchy(&two, "Master Component"), "event_count")->data, &b);
    ser_delete_hierarchy(&one, "Master Component");
    EXPECT_EQ(ser_find_hierarchy(&one, "Master Component"), nullptr);
    EXPECT_EQ(ser_find_hierarchy(&two, "Master Component"), h2);
    EXPECT_EQ(one.error, "");
    EXPECT_EQ(two.error, "");
}

// A refused name leaves the registry as it was, keeps the first message,
// and everything registered under the refused hierarchy is dropped quietly.
TEST(Ser, DuplicatesAreRefusedWithTheFirstMessage) {
    ser_registry_t reg;
    ser_hier_t *h = ser_new_hierarchy(&reg, "cfg_dup");
    int v = 0, w = 0;
    ser_register(h, "ecs_enable", &v, ser_s32, 1, 0);

    ser_hier_t *again = ser_new_hierarchy(&reg, "cfg_dup");
    EXPECT_EQ(again, nullptr);
    EXPECT_EQ(reg.error, "Error: Duplicate hier 'cfg_dup' in serializer\n");
    // A null parent yields null again without a new error, so callers can register a whole subtree
    // without checking each step.
    EXPECT_EQ(ser_new_hierarchy(again, "periph"), nullptr);
    ser_register(again, "x", &w, ser_s32, 1, 0);
    periph_t p{};
    periph_ser_register(&p, again);

    ser_register(h, "ecs_enable", &w, ser_s32, 1, 0);
    EXPECT_EQ(reg.error, "Error: Duplicate hier 'cfg_dup' in serializer\n") << "the first stays";
    // The entry still points to v, so the refused key did not replace the first variable with w.
    EXPECT_EQ(ser_find_key(h, "ecs_enable")->data, &v);
    EXPECT_EQ(h->keys->next, nullptr);
    EXPECT_EQ(reg.top->next, nullptr);

    // A fresh registry is needed to see the duplicate key message, since the other one already
    // holds its first error and keeps it.
    ser_registry_t keys;
    ser_hier_t *k = ser_new_hierarchy(&keys, "dev");
    ser_register(k, "ecs_enable", &v, ser_s32, 1, 0);
    ser_register(k, "ecs_enable", &w, ser_s32, 1, 0);
    EXPECT_EQ(keys.error, "Error: Duplicate key 'ecs_enable' in serializer\n");
    EXPECT_EQ(ser_find_key(k, "ecs_enable")->data, &v);
}

TEST(Ser, PeriphHeaderKeys) {
    ser_registry_t reg;
    periph_t p{};
    ser_hier_t *h = ser_new_hierarchy(&reg, "ser_periph");
    periph_ser_register(&p, h);
    const char *names[] = {"name",     "addr_base", "addr_mask", "min_tick",
                           "max_tick", "now",       "next_tick"};
    // Paired with names by index. Only "now" is 64 bits wide.
    const int types[] = {ser_string, ser_u32, ser_u32, ser_u32, ser_u32, ser_u64, ser_u32};
    ser_key_t *k = h->keys;
    for (int i = 0; i < 7; i++, k = k->next) {
        // Stops the test on a short list, before the null key is dereferenced.
        ASSERT_NE(k, nullptr);
        EXPECT_STREQ(k->name, names[i]);
        EXPECT_EQ(k->type, types[i]);
    }
    // After seven steps the list must be used up, so an added header key fails here until both
    // tables include it.
    EXPECT_EQ(k, nullptr);
    EXPECT_EQ(ser_find_key(h, "now")->data, &p.now);
}

} // namespace
