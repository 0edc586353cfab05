// The EMU_LINK service table (dispatch through SIN is tested with the processor).
#include <gtest/gtest.h>

#include "registry/emu_link.h"

namespace {

// The two services are only compared by address here and are not called.
int service_a(cp1600_t *, int *, void *) {
    return 1;
}
int service_b(cp1600_t *, int *, void *) {
    return 2;
}

TEST(EmuLink, InitHasPingAtZero) {
    ASSERT_EQ(emu_link_init(), 0);
    EXPECT_EQ(emu_link_api_alloc, 16);
    EXPECT_EQ(emu_link_api_cnt, 1);
    ASSERT_EQ(emu_link_service(0), emu_link_ping);
    // Starts non-zero so that the 0 below proves that ping writes it.
    int fail = 7;
    EXPECT_EQ(emu_link_ping(nullptr, &fail, nullptr), 0);
    EXPECT_EQ(fail, 0);
    EXPECT_EQ(emu_link_service(1), nullptr);
}

TEST(EmuLink, TableDoublesPastTheNumberAndCountFollowsTheHighest) {
    ASSERT_EQ(emu_link_init(), 0);
    // Number 40 does not fit in 16 slots, so the size doubles to 32 and then 64. The count jumps
    // to 40 although slot 39 stays empty and reads as null.
    ASSERT_EQ(emu_link_register(service_a, 40), 0);
    EXPECT_EQ(emu_link_api_alloc, 64);
    EXPECT_EQ(emu_link_api_cnt, 40);
    EXPECT_EQ(emu_link_service(39), nullptr);
    EXPECT_EQ(emu_link_service(40), service_a);
    // A lower number must leave the count at the highest one.
    ASSERT_EQ(emu_link_register(service_b, 8), 0);
    EXPECT_EQ(emu_link_api_cnt, 40);
    ASSERT_EQ(emu_link_register(service_a, 16), 0);
    EXPECT_EQ(emu_link_api_alloc, 64);
}

// Reassigning is reported on stderr but still takes effect: the later service wins.
TEST(EmuLink, ReassignmentWarnsAndReplaces) {
    ASSERT_EQ(emu_link_init(), 0);
    emu_link_register(service_a, 8);
    testing::internal::CaptureStderr();
    emu_link_register(service_b, 8);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "emu_link: Warning: API 8 reassigned\n");
    EXPECT_EQ(emu_link_service(8), service_b);
}

} // namespace
