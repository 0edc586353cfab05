// Rewind: the save states of the last frames kept in memory, the newest
// whole and each older one as its difference from the next newer (the
// bytes that differ, runs of equal bytes left out), within a budget of
// bytes that drops the oldest first. A held key steps back one frame per
// frame shown; letting go plays on from there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

inline constexpr size_t REWIND_BUDGET = 64u << 20;

class rewind_ring_t {
  public:
    explicit rewind_ring_t(size_t budget) : budget_(budget) {}
    // Keeps `state` as the newest.
    void push(std::vector<uint8_t> state);
    // Takes out the newest into *state; false when none is left.
    bool pop(std::vector<uint8_t> *state);
    void clear();
    size_t frames() const { return newest_.empty() && older_.empty() ? 0 : older_.size() + 1; }
    size_t bytes() const { return bytes_; }

  private:
    size_t budget_;
    size_t bytes_ = 0;
    std::vector<uint8_t> newest_;
    bool have_newest_ = false;
    std::deque<std::vector<uint8_t>> older_; // oldest first
};

// Starts the rewind with an empty ring.
void desktop_rewind_start(size_t budget = REWIND_BUDGET);
// After every frame shown: the frame's state goes into the ring, or, while
// the rewind is held, the machine goes back to the state before.
void desktop_rewind_frame();
// Holds (true) or lets go of the rewind; says so in a note.
void desktop_rewind_hold(bool held);
bool desktop_rewinding();
const rewind_ring_t &desktop_rewind_ring();
