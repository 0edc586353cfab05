#!/bin/sh
# `make install` puts the core where RetroArch's cores live and its info
# file where RetroArch reads core information, and the core shows a frontend
# nothing but its libretro entry points.
set -eu
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --component libretro --prefix "$prefix" >"$prefix/install.log" 2>&1 || {
    cat "$prefix/install.log"
    exit 1
}
status=0
for f in lib/libretro/vireo_libretro.so share/libretro/info/vireo_libretro.info; do
    [ -f "$prefix/$f" ] || { echo "not installed: $f"; status=1; }
done
grep -q '^savestate_features = "deterministic"$' "$prefix/share/libretro/info/vireo_libretro.info" ||
    { echo "the installed info file does not say the core is deterministic"; status=1; }
grep -q '^display_version = "[0-9]' "$prefix/share/libretro/info/vireo_libretro.info" ||
    { echo "the installed info file has no version"; status=1; }
# Only the libretro entry points leave the core.
others=$(nm -D --defined-only "$prefix/lib/libretro/vireo_libretro.so" | awk '{print $3}' |
    grep -v '^retro_' || true)
[ -z "$others" ] || { echo "the core exports more than retro_*:"; echo "$others" | head; status=1; }
nm -D --defined-only "$prefix/lib/libretro/vireo_libretro.so" | grep -q ' retro_run$' ||
    { echo "the installed core has no retro_run"; status=1; }
exit $status
