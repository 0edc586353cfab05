#!/bin/sh
# Builds the zip a handheld owner copies to the SD card: the program, its
# launcher entry, the free run layout and README-handheld.txt, all in one
# folder vireo/ that the program runs from.
#
#   make-zip.sh ENTRY VIREO HEADLESS RUN_DIR TOOLS OUT.zip
#
# ENTRY is the launcher entry in this folder (vireo.gpe, vireo.sh); RUN_DIR the
# built run directory (free ROMs, demos, skins, help); TOOLS the cross
# binutils' prefix (arm-linux-gnueabi-): the programs are packed stripped,
# and the C library version they need goes into the README.
set -eu
entry=$1 vireo=$2 headless=$3 run=$4 tools=$5 out=$6
here=$(cd "$(dirname "$0")" && pwd)
stage=$(dirname "$out")/handheld-stage
rm -rf "$stage" "$out.tmp"
mkdir -p "$stage/vireo"
dest=$stage/vireo

"${tools}strip" -o "$dest/vireo" "$vireo"
"${tools}strip" -o "$dest/vireo-headless" "$headless"
cp "$here/$entry" "$dest/$entry"
chmod 755 "$dest/vireo" "$dest/vireo-headless" "$dest/$entry"
for f in exec.bin grom.bin ecs.bin game.bin game.cfg help.txt; do
    if [ -f "$run/$f" ]; then cp "$run/$f" "$dest/"; fi
done
cp -R "$run/roms" "$run/graphics" "$dest/"
mkdir -p "$dest/set" "$dest/kbd" "$dest/scr"

glibc=$("${tools}objdump" -T "$vireo" | grep -o 'GLIBC_[0-9.]*' | sort -u -V | tail -n 1)
{
    cat "$here/README-handheld.txt"
    echo "C library: glibc ${glibc#GLIBC_} or later."
} >"$dest/README-handheld.txt"

(cd "$stage" && zip -q -r -X "$out.tmp" vireo)
mv "$out.tmp" "$out"
rm -rf "$stage"
