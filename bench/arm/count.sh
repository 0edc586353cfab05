#!/bin/sh
# Counts the guest instructions the cross-built program executes per emulated
# frame, under qemu-user with the counting plugin insn_count.c, for the
# BIN+CFG demo and the Intellicart demo with the display on, or for the
# cartridge images named. The figures do not depend on the speed of the
# machine qemu runs on.
#
#   bench/arm/count.sh [BUILD [CARTRIDGE...]]     BUILD defaults to build-armel
#   e.g. bench/arm/count.sh build-armel build-armel/bench/carts/busy.bin
#
# Each demo runs twice, with 0 and with 600 measured frames after the same
# start-up and warm-up; (count600 - count0) / 600 is one frame's cost.
set -eu
cd "$(dirname "$0")/../.."
build=${1:-build-armel}
[ $# -gt 0 ] && shift
case "$(file -b "$build/bench/arm/vireo-frame-cost")" in
*aarch64*) qemu=qemu-aarch64 ;;
*ARM*) qemu=qemu-arm ;;
*) echo "count: $build/bench/arm/vireo-frame-cost is not an ARM program" >&2; exit 1 ;;
esac
plugin=$build/insn_count.so
cc -O2 -shared -fPIC -fvisibility=hidden -Wall -Wextra -Werror -o "$plugin" bench/arm/insn_count.c

frames=600
count() { # ARGS... -> "program libraries" of one run
    out=$build/insn_count.txt
    SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy "$qemu" -L "$build/sysroot" \
        -plugin "$plugin,out=$PWD/$out" "$build/bench/arm/vireo-frame-cost" "$@" >/dev/null
    awk '{ print $2, $4 }' "$out"
}
report() { # NAME FLAGS...: one line for one game
    name=$1
    shift
    set -- $(count "$@" 0) $(count "$@" $frames)
    awk -v demo="$name" -v f="$frames" -v p0="$1" -v l0="$2" -v p1="$3" -v l1="$4" 'BEGIN {
        p = (p1 - p0) / f; l = (l1 - l0) / f
        printf "count: %s: %.3f M guest instructions per frame (%.3f M in the program, %.3f M in the shared libraries)\n",
            demo, (p + l) / 1e6, p / 1e6, l / 1e6 }'
}
if [ $# -eq 0 ]; then
    report "BIN+CFG demo"
    report "Intellicart demo" --icart
else
    for cart in "$@"; do
        case $cart in /*) path=$cart ;; *) path=$PWD/$cart ;; esac
        report "$(basename "$cart")" --cart "$path"
    done
fi
