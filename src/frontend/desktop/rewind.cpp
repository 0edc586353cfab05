/*
 * Records the machine's state after each frame shown and hands the states back in reverse order.
 * While the rewind is held, desktop_rewind_frame pops and loads instead of pushing, so a frame is
 * either recorded or taken back. Older states are kept as XOR against their successor and can be
 * rebuilt only from the newest end backwards. The free functions share the ring and the held flag;
 * desktop_rewind_start has to create the ring first.
 */
#include "frontend/desktop/rewind.h"

#include <memory>
#include <string>

#include "core/cfg.h"
#include "core/machine_state.h"
#include "frontend/game/machine.h"
#include "frontend/screen/psp_sdl.h"
#include "snd/snd.h"

namespace {

// Seven bits a byte, lowest first, with the top bit set while more follow: 300 becomes 0xAC 0x02,
// and 0 still takes one byte.
void put_number(std::vector<uint8_t> &out, size_t n) {
    do {
        out.push_back(uint8_t((n & 0x7F) | (n > 0x7F ? 0x80 : 0)));
        n >>= 7;
    } while (n);
}

size_t get_number(const std::vector<uint8_t> &in, size_t &at) {
    size_t n = 0;
    for (int shift = 0; at < in.size(); shift += 7) {
        const uint8_t b = in[at++];
        n |= size_t(b & 0x7F) << shift;
        if (!(b & 0x80)) break;
    }
    return n;
}

// Bytes past the end count as zero, so states of different lengths can be compared and the tail of
// a longer older one survives.
uint8_t byte_at(const std::vector<uint8_t> &v, size_t i) {
    return i < v.size() ? v[i] : 0;
}

// `older` against `newer`: its size, then pairs of a run of equal bytes
// and a run of differing ones, these given as older XOR newer.
std::vector<uint8_t> difference(const std::vector<uint8_t> &older,
                                const std::vector<uint8_t> &newer) {
    std::vector<uint8_t> out;
    put_number(out, older.size());
    size_t i = 0;
    while (i < older.size()) {
        const size_t same_from = i;
        while (i < older.size() && older[i] == byte_at(newer, i)) i++;
        const size_t differ_from = i;
        while (i < older.size() && older[i] != byte_at(newer, i)) i++;
        put_number(out, differ_from - same_from);
        put_number(out, i - differ_from);
        // Older {5, 5, 7} against newer {5, 5, 6} gives 3, 2, 1, 1: the size, two equal, one
        // differing, then 7 XOR 6.
        for (size_t k = differ_from; k < i; k++) out.push_back(older[k] ^ byte_at(newer, k));
    }
    return out;
}

std::vector<uint8_t> undo_difference(const std::vector<uint8_t> &diff,
                                     const std::vector<uint8_t> &newer) {
    size_t at = 0;
    std::vector<uint8_t> older(get_number(diff, at));
    size_t i = 0;
    while (i < older.size() && at < diff.size()) {
        const size_t same = get_number(diff, at);
        for (size_t k = 0; k < same && i < older.size(); k++, i++) older[i] = byte_at(newer, i);
        const size_t differ = get_number(diff, at);
        for (size_t k = 0; k < differ && i < older.size() && at < diff.size(); k++, i++)
            older[i] = diff[at++] ^ byte_at(newer, i);
    }
    return older;
}

std::unique_ptr<rewind_ring_t> ring;
bool held = false;

} // namespace

void desktop_rewind_frame() {
    if (!ring) return;
    if (!held) {
        ring->push(cfg_state_bytes(&intv));
        return;
    }
    std::vector<uint8_t> state;
    std::string error;
    if (!ring->pop(&state)) {
        psp_sdl_show_note("rewind: no earlier frame");
        return;
    }
    if (!cfg_load_state_bytes(&intv, state, &error)) {
        // Another game's or configuration's frames: none of them fit now.
        ring->clear();
        psp_sdl_show_note("rewind: " + error);
    }
}

void rewind_ring_t::push(std::vector<uint8_t> state) {
    if (have_newest_) {
        // Has to come before newest_ is replaced: the outgoing state is encoded against the
        // incoming one.
        older_.push_back(difference(newest_, state));
        bytes_ += older_.back().size();
    }
    bytes_ -= newest_.size();
    newest_ = std::move(state);
    bytes_ += newest_.size();
    have_newest_ = true;
    // The newest state stays even when it alone exceeds the budget.
    while (bytes_ > budget_ && !older_.empty()) {
        bytes_ -= older_.front().size();
        older_.pop_front();
    }
}

bool rewind_ring_t::pop(std::vector<uint8_t> *state) {
    if (!have_newest_) return false;
    *state = newest_;
    bytes_ -= newest_.size();
    if (older_.empty()) {
        newest_.clear();
        have_newest_ = false;
        return true;
    }
    // The newest_ passed in is still the state just handed out, the one this difference was taken
    // against.
    newest_ = undo_difference(older_.back(), newest_);
    bytes_ -= older_.back().size();
    bytes_ += newest_.size();
    older_.pop_back();
    return true;
}

void rewind_ring_t::clear() {
    newest_.clear();
    older_.clear();
    have_newest_ = false;
    bytes_ = 0;
}

void desktop_rewind_start(size_t budget) {
    ring = std::make_unique<rewind_ring_t>(budget);
    held = false;
}

void desktop_rewind_hold(bool on) {
    // Repeated calls with the same value stop here, so the sound is paused or resumed once per
    // change.
    if (on == held || !ring) return;
    held = on;
    psp_sdl_show_note(held ? "rewind" : "play");
    if (held)
        audio_pause();
    else
        audio_resume();
}

bool desktop_rewinding() {
    return held;
}

// Needs desktop_rewind_start to have run; a later start destroys the ring this refers to.
const rewind_ring_t &desktop_rewind_ring() {
    return *ring;
}
