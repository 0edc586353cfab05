// The EMU_LINK service table (dispatch through SIN is tested with the processor).
#include <gtest/gtest.h>

#include "registry/emu_link.h"

namespace {

// Checks the service table kept in an emu_link_t: emu_link_init sets it up, emu_link_register
// fills it, and emu_link_service looks a number up, giving null where nothing is registered. Every
// test initialises its own local table before using it. The two stub services are never called;
// they serve as distinct addresses to compare.
int service_a(cp1600_t *, int *, void *) {
    return 1;
}
int service_b(cp1600_t *, int *, void *) {
    return 2;
}

TEST(EmuLink, InitHasPingAtZero) {
    emu_link_t link;
    ASSERT_EQ(emu_link_init(&link, nullptr), 0);
    EXPECT_EQ(link.api.size(), 16u);
    EXPECT_EQ(link.cnt, 1);
    ASSERT_EQ(emu_link_service(&link, 0), emu_link_ping);
    // Starts nonzero so that the 0 found afterwards must have been written by the ping.
    int fail = 7;
    EXPECT_EQ(emu_link_ping(nullptr, &fail, nullptr), 0);
    EXPECT_EQ(fail, 0);
    EXPECT_EQ(emu_link_service(&link, 1), nullptr);
}

TEST(EmuLink, TableDoublesPastTheNumberAndCountFollowsTheHighest) {
    emu_link_t link;
    ASSERT_EQ(emu_link_init(&link, nullptr), 0);
    ASSERT_EQ(emu_link_register(&link, service_a, 40, nullptr), 0);
    // 16 doubles to 32, which still has no entry 40, and then to 64.
    EXPECT_EQ(link.api.size(), 64u);
    EXPECT_EQ(link.cnt, 40);
    EXPECT_EQ(emu_link_service(&link, 39), nullptr);
    EXPECT_EQ(emu_link_service(&link, 40), service_a);
    ASSERT_EQ(emu_link_register(&link, service_b, 8, nullptr), 0);
    // A number below the highest leaves cnt alone, since it does not count services.
    EXPECT_EQ(link.cnt, 40);
    ASSERT_EQ(emu_link_register(&link, service_a, 16, nullptr), 0);
    EXPECT_EQ(link.api.size(), 64u);
}

TEST(EmuLink, ReassignmentWarnsAndReplaces) {
    emu_link_t link;
    ASSERT_EQ(emu_link_init(&link, nullptr), 0);
    std::string message;
    emu_link_register(&link, service_a, 8, &message);
    EXPECT_EQ(message, "");
    EXPECT_EQ(emu_link_register(&link, service_b, 8, &message), 0);
    EXPECT_EQ(message, "emu_link: Warning: API 8 reassigned\n");
    EXPECT_EQ(emu_link_service(&link, 8), service_b);
}

TEST(EmuLink, TwoTablesKeepTheirOwnServices) {
    emu_link_t one, two;
    ASSERT_EQ(emu_link_init(&one, nullptr), 0);
    ASSERT_EQ(emu_link_init(&two, nullptr), 0);
    std::string message;
    ASSERT_EQ(emu_link_register(&one, service_a, 8, &message), 0);
    ASSERT_EQ(emu_link_register(&two, service_b, 8, &message), 0);
    EXPECT_EQ(message, "") << "the second table's 8 was free";
    ASSERT_EQ(emu_link_register(&two, service_a, 40, &message), 0);
    EXPECT_EQ(emu_link_service(&one, 8), service_a);
    EXPECT_EQ(emu_link_service(&two, 8), service_b);
    EXPECT_EQ(one.cnt, 8);
    EXPECT_EQ(one.api.size(), 16u);
    // Only the other table grew, so 40 lies past this one's 16 entries and the lookup must give
    // null.
    EXPECT_EQ(emu_link_service(&one, 40), nullptr);
}

} // namespace
