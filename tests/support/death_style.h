// The death-test style for a child that must start as a fresh process (SDL
// has threads running): gtest's "threadsafe" style re-executes the test
// program. A cross build runs its tests under qemu-user, where a target
// program cannot execute another one itself; there the child is forked.
#pragma once

inline const char *fresh_child_death_test_style() {
    return VIREO_TOOL_RUNNER[0] ? "fast" : "threadsafe";
}
