#!/bin/sh
# Started by a 64-bit handheld's launcher. The program there is the desktop
# build (its buttons arrive as a gamepad); --portable keeps its ROMs, games,
# settings and screenshots in its own folder, as on the GP2X.
cd "$(dirname "$0")" || exit 1
exec ./vireo --portable "$PWD" "$@"
