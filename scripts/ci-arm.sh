#!/bin/sh
# CI: the handheld's own target, 32-bit little-endian ARM. Cross-builds the
# emulated chips and their tests in build-arm/, runs the tests under qemu-arm
# (ctest and test discovery go through the toolchain's emulator), and compiles
# the handheld's platform layer with the cross compiler. That layer is host
# code (SDL), which a chips-only build leaves out; the SDL 1.2 headers are
# architecture independent, so a compile against them proves the register and
# launcher code builds for the handheld.
set -eu
cd "$(dirname "$0")/.."
build=build-arm
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}

mkdir -p "$build"
cmake -S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/arm-linux-gnueabi.cmake \
    -DVIREO_CHIPS_ONLY=ON -DVIREO_WERROR=ON >"$build/configure.log" 2>&1 ||
    { cat "$build/configure.log"; echo "ci-arm: configure failed"; exit 1; }
cmake --build "$build" -j "$jobs"

platform_failed=0
mkdir -p "$build/platform"
for src in gp2x buttons clock time; do
    if ! arm-linux-gnueabi-g++ -std=c++20 -Wall -Wextra -Werror -O2 -Isrc \
        $(sdl-config --cflags) -c "src/frontend/platform/$src.cpp" \
        -o "$build/platform/$src.o"; then
        echo "ci-arm: src/frontend/platform/$src.cpp does not compile for the handheld"
        platform_failed=$((platform_failed + 1))
    fi
done

status=0
ctest --test-dir "$build" --output-on-failure -j "$jobs" --timeout 300 \
    --output-junit "$PWD/$build/ctest.xml" >"$build/ctest.log" 2>&1 || status=$?
grep -v '^ *Start \|Passed' "$build/ctest.log" | tail -n 40
count() { grep -o "$1=\"[0-9]*\"" "$build/ctest.xml" | head -n 1 | tr -dc 0-9; }
total=$(count tests) failed=$(count failures) skipped=$(count skipped)
echo "ci-arm: $((total - failed - skipped)) passed, $failed failed, $skipped skipped of $total" \
    "chips tests on 32-bit ARM (qemu-arm); handheld platform layer:" \
    "$((4 - platform_failed)) of 4 files compile"
[ "$status" -eq 0 ] && [ "$platform_failed" -eq 0 ]
