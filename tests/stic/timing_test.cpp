// The frame state machine: phase durations under both delays, the INTRM and
// BUSRQ values written to the processor's request lines, the display-enable
// handshake and the card-row fetch with its advance rule.
#include <algorithm>
#include <map>

#include "stic_fixture.h"

namespace {

TEST_F(SticTest, TickConsumesOnlyUpToThePhaseChange) {
    periph_t *p = &s->ctrl_periph;
    EXPECT_EQ(stic_tick(p, 30), 30);
    EXPECT_EQ(p->max_tick, 57u);
    EXPECT_EQ(s->phase, 0u);
    // stic_tick returns the cycles it used and leaves p->now to its caller, as in run_phase. From
    // 30, a tick of 100 stops at the change due at 57, so 27 are used.
    p->now = 30;
    EXPECT_EQ(stic_tick(p, 100), 27) << "phase 0 is due at cycle 57";
    EXPECT_EQ(s->phase, 1u);
    EXPECT_EQ(s->next_phase, 57u + 2900);
    EXPECT_EQ(p->min_tick, 1u);
    EXPECT_EQ(p->max_tick, 2900u);
    EXPECT_EQ(req.pending, uint32_t(CP1600_INTRM));
}

// One pair of delays with the lengths they give. The four cases fit phase2 = 120 + h + 114 * v,
// and phase14 makes up the difference: 239 + 793 and 925 + 107 are both 1032, so the frame keeps
// its length.
struct Delays {
    int h, v;
    uint64_t phase2, phase14; // durations that depend on the delays
};

class SticPhases : public SticTest, public ::testing::WithParamInterface<Delays> {};

// run_phase returns the moment a phase starts, and by then next_phase holds its end, so next_phase
// - t is the length of the phase just entered.
TEST_P(SticPhases, DurationsAndRequestsOfAnEnabledFrame) {
    const Delays &d = GetParam();
    uint64_t t0 = run_phase();
    // The processor takes the interrupt and enables the display.
    req.intak = t0 + 12;
    // The write has to come after intak and before phase 1, which turns it into vid_enable. The
    // delays go straight into the registers, in place before phase 2 is sized.
    wr(0x0020, 0, t0 + 20);
    s->reg[0x30] = d.h;
    s->reg[0x31] = d.v;

    uint64_t t = run_phase();
    EXPECT_EQ(t, t0 + 2900);
    EXPECT_EQ(s->vid_enable, 1u);
    EXPECT_EQ(req.next_busrq, t + 896);
    EXPECT_EQ(s->next_phase - t, 896u);

    struct Row {
        uint64_t len, busrq_len, next_busrq;
    };
    std::vector<Row> rows = {{d.phase2, 68, d.phase2}};
    for (int p = 3; p <= 13; p++) rows.push_back({912, 108, 912});
    rows.push_back({d.phase14, 108, d.phase14});
    uint64_t total = 2900 + 896;
    for (size_t i = 0; i < rows.size(); i++) {
        SCOPED_TRACE(i + 2);
        // Stale values, so that the checks below pass only if the phase itself raises the request
        // and clears the old grant.
        req.busak = 5;
        req.pending = 0;
        t = run_phase();
        EXPECT_EQ(s->next_phase - t, rows[i].len);
        EXPECT_EQ(req.pending, uint32_t(CP1600_BUSRQ));
        EXPECT_EQ(req.busrq_until, t + rows[i].busrq_len);
        EXPECT_EQ(req.busak, 0u);
        EXPECT_EQ(req.next_busrq, t + rows[i].next_busrq);
        total += rows[i].len;
    }

    req.pending = 0;
    req.busak = 5;
    uint64_t before = req.busrq_until;
    t = run_phase();
    EXPECT_EQ(s->next_phase - t, 74u);
    // With no vertical delay, phase 15 makes one more, shorter request and announces none after
    // it. Otherwise it must leave pending, busak and busrq_until as they were.
    if (d.v == 0) {
        EXPECT_EQ(req.pending, uint32_t(CP1600_BUSRQ));
        EXPECT_EQ(req.busrq_until, t + 38);
        EXPECT_EQ(req.busak, 0u);
        EXPECT_EQ(req.next_busrq, NEVER);
    } else {
        EXPECT_EQ(req.pending, 0u) << "no last request when the picture is delayed";
        EXPECT_EQ(req.busrq_until, before);
        EXPECT_EQ(req.busak, 5u);
    }
    EXPECT_EQ(total + 74, 14934u);

    // Next frame: the interrupt one cycle after the announced time, and the
    // registers closed until the processor takes it.
    gfx.dirty = 0;
    t = run_phase();
    EXPECT_EQ(t, t0 + 14934);
    EXPECT_EQ(req.pending, uint32_t(CP1600_INTRM));
    EXPECT_EQ(req.intrq_until, t + 2920);
    EXPECT_EQ(req.next_intrq, t + 14933);
    EXPECT_EQ(req.intak, NEVER);
    // The register window ends when phase 1 is due and the graphics memory window when phase 2 is:
    // 2900 + 896 = 3796.
    EXPECT_EQ(s->ctrl_until, t + 2900);
    EXPECT_EQ(s->gmem_until, t + 3796);
    EXPECT_EQ(gfx.dirty, 1u);
    EXPECT_EQ(gfx.pal_enabled, 1u);
    EXPECT_EQ(s->vid_enable, 0u);
    EXPECT_EQ(rd(0x0028, t + 20), 0x0008u) << "interrupt not yet taken";
}

INSTANTIATE_TEST_SUITE_P(Delays, SticPhases,
                         ::testing::Values(Delays{0, 0, 120, 912}, Delays{5, 1, 239, 793},
                                           Delays{0, 3, 462, 570}, Delays{7, 7, 925, 107}),
                         [](const auto &info) {
                             return "h" + std::to_string(info.param.h) + "v" +
                                    std::to_string(info.param.v);
                         });

TEST_F(SticTest, WithoutTheHandshakeNothingIsDrawnAndTheWindowsOpen) {
    vid.assign(vid.size(), 0xAB);
    // Two solid objects overlap, at X 50 and 52 on the same Y. Drawing them would set their
    // collision bits, so the zeros checked later show that no frame was drawn.
    mob(0, STIC_X_VIS | STIC_X_INTR | 50, 40, a_card(CARD_SOLID));
    mob(1, STIC_X_VIS | STIC_X_INTR | 52, 40, a_card(CARD_SOLID));
    uint64_t t0 = run_phase();
    req.intak = t0 + 12;
    req.pending = 0;
    req.next_busrq = 777;
    s->reg[0x2C] = 0x3FF3;

    run_phase();
    EXPECT_EQ(s->vid_enable, 0u);
    EXPECT_EQ(s->ctrl_until, NEVER);
    EXPECT_EQ(s->gmem_until, NEVER);
    // Accepted, but after phase 1: it does not count for this frame or the next.
    wr(0x0020, 0, t0 + 5000);
    EXPECT_EQ(s->de_pending, 1u);
    for (int p = 2; p <= 15; p++) run_phase();
    EXPECT_EQ(req.pending, 0u);
    EXPECT_EQ(req.next_busrq, 777u);

    // The late write must not survive into these frames: if it were still pending at phase 1,
    // vid_enable would be set.
    for (int frame = 1; frame <= 2; frame++) {
        SCOPED_TRACE(frame);
        gfx.dirty = 0;
        gfx.pal_enabled = 1;
        uint64_t t = run_phase();
        EXPECT_EQ(t, t0 + 14934 * frame);
        EXPECT_EQ(req.pending, uint32_t(CP1600_INTRM));
        EXPECT_EQ(req.intak, t0 + 12) << "left to the processor while the display is off";
        EXPECT_EQ(gfx.dirty, 1u);
        EXPECT_EQ(gfx.pal_enabled, 0u);
        for (int p = 1; p <= 15; p++) run_phase();
        EXPECT_EQ(s->vid_enable, 0u);
    }
    EXPECT_EQ(std::count(vid.begin(), vid.end(), 0xAB), long(vid.size()));
    EXPECT_EQ(coll(0), 0u);
    EXPECT_EQ(coll(1), 0u);

    // A write between phase 0 and phase 1 enables the frame; the next phase 0
    // draws it.
    uint64_t t = run_phase();
    wr(0x0020, 0, t + 100);
    run_phase();
    EXPECT_EQ(s->vid_enable, 1u);
    for (int p = 2; p <= 15; p++) run_phase();
    run_phase();
    EXPECT_EQ(px(8, 12), 3) << "top border drawn in the border colour";
    EXPECT_EQ(coll(0), 0x02u);
    EXPECT_EQ(coll(1), 0x01u);
}

TEST_F(SticTest, CardRowsAdvanceOnlyAfterATimelyGrant) {
    constexpr int64_t MISSED = INT64_MIN;
    struct Case {
        const char *name;
        // Keyed by the phase about to run: grants[p] answers the request made by phase p - 1 and
        // decides whether bt row p - 3 advances. A late grant for phase 5 makes bt row 2 repeat
        // btab row 1, and the later rows stay one behind.
        std::map<int, int64_t> grants; // phase -> busak relative to busrq_until
        std::vector<int> rows;         // btab row fetched into each bt row
    } cases[] = {
        {"all in time", {}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
        {"41 before the end", {{5, -41}}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
        {"40 before the end", {{5, -40}}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
        {"39 before the end", {{5, -39}}, {0, 1, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
        {"missed", {{4, MISSED}}, {0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
        {"row 0 never repeats", {{3, MISSED}}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
        {"twice", {{4, -10}, {14, 0}}, {0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 9}},
    };
    // Each card holds its row in the high byte and its column in the low one, so a mismatch shows
    // which card was fetched: card 45 is 0x0205.
    for (int i = 0; i < STIC_CARDS; i++) s->btab[i] = uint16_t(0x100 * (i / 20) + i % 20);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        uint64_t t0 = run_phase();
        req.intak = t0;
        wr(0x0020, 0, t0);
        run_phase();
        run_phase();
        for (int p = 3; p <= 14; p++) {
            auto g = c.grants.find(p);
            int64_t rel = g == c.grants.end() ? -60 : g->second;
            // MISSED is a marker, not an offset, so it is tested before the addition. With a
            // request ending at 1000, -39 gives 961, one cycle too late to advance the row.
            req.busak = rel == MISSED ? NEVER : req.busrq_until + rel;
            run_phase();
        }
        for (int r = 0; r < 12; r++)
            for (int col = 0; col < 20; col++)
                ASSERT_EQ(s->bt[20 * r + col], s->btab[20 * c.rows[r] + col]) << r << "," << col;
        run_phase();
    }
}

// A damaged phase counter runs as its low four bits: 16 starts a frame with
// its interrupt, 30 is the last card row's phase.
TEST_F(SticTest, CorruptPhaseRunsAsItsLowBits) {
    req.pending = 0;
    s->phase = 16;
    run_phase();
    EXPECT_EQ(s->phase, 1u);
    EXPECT_EQ(req.pending, CP1600_INTRM);

    s->phase = 30;
    run_phase();
    EXPECT_EQ(s->phase, 15u);
    // A row is 20 cards, so a higher index would take the fetch past the end of btab.
    EXPECT_LE(s->fetch_idx, uint32_t(STIC_CARDS - 20));
}

} // namespace
