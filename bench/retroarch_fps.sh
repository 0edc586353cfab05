#!/bin/sh
# Frames per second of the libretro core in RetroArch (null video, audio and
# input drivers, no vsync, no audio sync: as fast as it runs) against
# vireo-headless on the same game and frame count, sound made in both.
#
#   bench/retroarch_fps.sh BUILD [GAME] [FRAMES]     GAME: default the free BIN+CFG demo
set -eu
build=${1:?usage: retroarch_fps.sh BUILD [GAME] [FRAMES]}
game=${2:-$build/run/roms/colours.bin}
frames=${3:-20000}
core=$build/src/libretro/vireo_libretro.so
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/home/.config" "$scratch/system" "$scratch/states" "$scratch/saves"
cat >"$scratch/retroarch.cfg" <<CFG
video_driver = "null"
audio_driver = "null"
input_driver = "null"
input_joypad_driver = "null"
menu_driver = "null"
video_vsync = "false"
audio_sync = "false"
audio_enable = "true"
vrr_runloop_enable = "false"
fastforward_ratio = "0.0"
libretro_directory = "$(dirname "$core")"
libretro_info_path = "$(dirname "$core")"
system_directory = "$scratch/system"
savestate_directory = "$scratch/states"
savefile_directory = "$scratch/saves"
config_save_on_exit = "false"
CFG

now() { date +%s.%N; }
t0=$(now)
HOME=$scratch/home TMPDIR=$scratch retroarch -c "$scratch/retroarch.cfg" -L "$core" "$game" \
    --max-frames="$frames" >"$scratch/retroarch.log" 2>&1 ||
    { tail -n 20 "$scratch/retroarch.log"; exit 1; }
t1=$(now)
"$build/tools/headless/vireo-headless" "$build/run" --game "$game" --frames "$frames" \
    >"$scratch/headless.log" 2>&1 || { tail -n 20 "$scratch/headless.log"; exit 1; }
t2=$(now)
awk -v f="$frames" -v a="$t0" -v b="$t1" -v c="$t2" 'BEGIN {
    printf "RetroArch (null drivers): %d frames in %.2f s, %.0f frames/s\n", f, b - a, f / (b - a)
    printf "vireo-headless:           %d frames in %.2f s, %.0f frames/s\n", f, c - b, f / (c - b)
}'
