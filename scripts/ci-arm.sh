#!/bin/sh
# CI: the program on ARM. Each target is cross-built once in build-ARCH/
# (scripts/cross-build.sh: the whole program, its tools, its tests and the
# handheld package) and its whole test suite runs once under qemu-user with
# SDL's dummy drivers: armel, the handheld's class, with the handheld's own
# platform file, and arm64. Then the ARM cost per emulated frame is counted
# in guest instructions (bench/arm/count.sh).
set -eu
cd "$(dirname "$0")/.."
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}

status=0
summary=""
for arch in armel arm64; do
    build=build-$arch
    t0=$(date +%s)
    if ! sh scripts/cross-build.sh "$arch"; then
        echo "ci-arm: $arch build failed"
        status=1
        summary="$summary $arch: build failed;"
        continue
    fi
    t1=$(date +%s)
    rc=0
    ctest --test-dir "$build" --output-on-failure -j "$jobs" --timeout 600 \
        --output-junit "$PWD/$build/ctest.xml" >"$build/ctest.log" 2>&1 || rc=$?
    grep -v '^ *Start \|Passed' "$build/ctest.log" | tail -n 40
    count() { grep -o "$1=\"[0-9]*\"" "$build/ctest.xml" | head -n 1 | tr -dc 0-9; }
    total=$(count tests) failed=$(count failures) skipped=$(count skipped)
    [ "$rc" -eq 0 ] || status=1
    zip=$(ls "$build"/vireo-handheld-*.zip)
    summary="$summary $arch: $((total - failed - skipped)) passed, $failed failed, $skipped skipped of $total (build $((t1 - t0)) s, tests $(($(date +%s) - t1)) s, $(basename "$zip") $(wc -c <"$zip") bytes);"
done

if [ "$status" -eq 0 ]; then
    sh bench/arm/count.sh build-armel || status=1
fi
echo "ci-arm:$summary"
exit $status
