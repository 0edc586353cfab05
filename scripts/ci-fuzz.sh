#!/bin/sh
# CI: fuzz smoke. Builds every libFuzzer target of fuzz/ with clang under
# AddressSanitizer and UndefinedBehaviorSanitizer in build-fuzz/, and runs
# each for a bounded time from its seeds: the files kept in
# fuzz/corpus/NAME/ plus the free assets' cartridges, which the run-dir
# target builds, and for the assembler the assets' sources. New inputs go
# to build-fuzz/corpus/NAME/, findings to build-fuzz/findings/.
# FUZZ_SECONDS sets the time per target (default 20).
set -eu
cd "$(dirname "$0")/.."
build=build-fuzz
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
seconds=${FUZZ_SECONDS:-20}

targets=$(sed -n 's/^vireo_add_fuzzer(\([A-Za-z0-9_]*\).*/\1/p' fuzz/*.cmake | sort)
mkdir -p "$build"
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DVIREO_WERROR=ON -DVIREO_FUZZ=ON \
    -DVIREO_SANITIZE=address,undefined >"$build/configure.log" 2>&1 ||
    { cat "$build/configure.log"; echo "ci-fuzz: configure failed"; exit 1; }
# shellcheck disable=SC2086
cmake --build "$build" -j "$jobs" --target run-dir $targets

seeds="$build/seeds"
rm -rf "$seeds" "$build/findings"
mkdir -p "$build/findings"
clean=0 found=0 total_runs=0
for t in $targets; do
    name=${t#fuzz_}
    mkdir -p "$seeds/$name" "$build/corpus/$name"
    [ -d "fuzz/corpus/$name" ] && cp fuzz/corpus/"$name"/* "$seeds/$name/"
    case $name in
    icart_*) cp "$build"/run/roms/*.rom "$seeds/$name/" ;;
    bincfg_*) cp "$build"/run/roms/*.cfg "$build/run/game.cfg" "$seeds/$name/" ;;
    asm) cp assets/*/*.asm "$seeds/$name/" ;;
    esac
    log="$build/findings/$t.log"
    if "$build/fuzz/$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -print_final_stats=1 -artifact_prefix="$build/findings/$t-" \
        "$build/corpus/$name" "$seeds/$name" >"$log" 2>&1; then
        clean=$((clean + 1))
    else
        found=$((found + 1))
        echo "ci-fuzz: $t found a fault:"
        grep -E 'ERROR|runtime error|SUMMARY|Test unit written' "$log" | head -n 20
    fi
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
    cov=$(grep -o 'cov: [0-9]*' "$log" | tail -n 1)
    echo "ci-fuzz: $t: ${runs:-0} executions, ${cov:-cov: ?}"
    total_runs=$((total_runs + ${runs:-0}))
done
echo "ci-fuzz: $clean clean, $found with findings, of $((clean + found)) fuzz targets" \
    "(${seconds} s each, $total_runs executions)"
[ "$found" -eq 0 ]
