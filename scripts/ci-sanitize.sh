#!/bin/sh
# CI: the sanitizer builds. The whole test suite once with clang under
# AddressSanitizer (leak checking on) and UndefinedBehaviorSanitizer in
# build-asan/; the tests whose code runs on more than one thread (the audio
# callback against the mixer, the CGC adapters' polling threads) under
# ThreadSanitizer in build-tsan/.
set -eu
cd "$(dirname "$0")/.."
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}

configure() { # build-dir sanitizers
    mkdir -p "$1"
    CC=clang CXX=clang++ cmake -S . -B "$1" -G Ninja -DVIREO_WERROR=ON \
        -DVIREO_SANITIZE="$2" >"$1/configure.log" 2>&1 ||
        { cat "$1/configure.log"; echo "ci-sanitize: configure of $1 failed"; exit 1; }
}

# Runs ctest in $1 (extra ctest arguments follow $2, the name of the run's
# log) and adds its results to the counts.
passed=0 failed=0 skipped=0 total=0
run_tests() {
    dir=$1 tag=$2
    shift 2
    st=0
    ctest --test-dir "$dir" --output-on-failure -j "$jobs" --timeout 300 \
        --output-junit "$PWD/$dir/ctest-$tag.xml" "$@" >"$dir/ctest-$tag.log" 2>&1 || st=$?
    grep -v '^ *Start \|Passed' "$dir/ctest-$tag.log" | tail -n 60
    t=$(count tests "$dir/ctest-$tag.xml") f=$(count failures "$dir/ctest-$tag.xml")
    s=$(count skipped "$dir/ctest-$tag.xml")
    total=$((total + t)) failed=$((failed + f)) skipped=$((skipped + s))
    passed=$((passed + t - f - s))
    return "$st"
}
count() { grep -o "$1=\"[0-9]*\"" "$2" | head -n 1 | tr -dc 0-9; }
summary() { echo "$passed passed, $failed failed, $skipped skipped of $total"; }

# The only suppression: SDL's video-mode surface. SDL_SetVideoMode
# allocates it inside the SDL 1.2 compatibility layer over SDL2, and that
# layer's SDL_Quit does not free it; it is SDL's own block, not ours.
configure build-asan address,undefined
cat >build-asan/lsan.supp <<'EOF'
leak:libSDL2-2.0.so
EOF
cmake --build build-asan -j "$jobs"
status=0
# The tests that open real video drivers (SDL's off-screen driver; the
# program itself and its window on Xvfb) load the system's GL and D-Bus
# libraries and unload the GL ones at SDL_Quit: what those keep can no longer
# be traced to a library, so these alone run without the leak check.
offscreen='^(ScreenInit.OffscreenFallbackCountsAsNoDisplay|DesktopE2E.MenuScreenshotLoadRomAndExit|DesktopMonitorE2E.F2OpensTheMonitorAndABreakpointStopsTheGame|InstalledWindow.KeysSettingsScreenshotAndClosing|DesktopWindowDeathTest.WindowAndFullScreenScaleByWholeNumbers)$'
export LSAN_OPTIONS="suppressions=$PWD/build-asan/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ASAN_OPTIONS=detect_leaks=1 run_tests build-asan leaks -E "$offscreen" || status=1
ASAN_OPTIONS=detect_leaks=0 run_tests build-asan offscreen -R "$offscreen" || status=1
asan_summary=$(summary)

passed=0 failed=0 skipped=0 total=0
configure build-tsan thread
cmake --build build-tsan -j "$jobs" --target tests/snd/all tests/pads/all
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
run_tests build-tsan/tests/snd tsan || status=1
run_tests build-tsan/tests/pads tsan || status=1
tsan_summary=$(summary)

echo "ci-sanitize: address+undefined: $asan_summary;" \
    "thread (sound, controllers): $tsan_summary"
exit "$status"
