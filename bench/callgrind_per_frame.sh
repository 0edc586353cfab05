#!/bin/sh
# Host instructions per emulated frame of the whole machine, SDL included:
# vireo-headless under callgrind, run once to frame 120 and once to frame
# 720; the difference over 600 frames leaves out start-up. On the free
# BIN+CFG demo the start-up menu is left at frame 60; a cartridge given as
# the third argument is loaded at once in its place (no menu), e.g. one of
# the benchmark cartridges in BUILD_DIR/bench/carts/.
#
#   bench/callgrind_per_frame.sh BUILD_DIR [WINDOW_SCALE [CARTRIDGE]]
#
# Prints the figure and keeps both callgrind files (their folder is named on
# the last line) for callgrind_annotate.
set -eu
build=$1
scale=${2:-1}
cart=${3:-}
out=$(mktemp -d)
if [ -n "$cart" ]; then
    set -- --game "$cart"
else
    printf '60 A down\n62 A up\n' > "$out/leave_menu.txt"
    set -- --buttons "$out/leave_menu.txt"
fi
for frames in 120 720; do
    VIREO_SCALE=$scale valgrind --tool=callgrind --callgrind-out-file="$out/callgrind.$frames" \
        "$build/tools/headless/vireo-headless" "$build/run" --frames $frames "$@" >/dev/null 2>&1
done
total() { sed -n 's/^summary: //p' "$out/callgrind.$1"; }
first=$(total 120)
last=$(total 720)
echo "window scale $scale${cart:+, $(basename "$cart")}: $(( (last - first) / 600 )) host instructions per frame"
echo "callgrind files in $out"
