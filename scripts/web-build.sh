#!/bin/sh
# Builds the browser page with emscripten: libvireo compiled to WebAssembly
# and the page, in OUT/site (a folder any static web server can serve).
#
#   web-build.sh [OUT [NATIVE_RUN_DIR]]
#
# OUT defaults to build-web; the free ROMs and demos come from a native
# build's run directory (build/run by default), which must be built first.
# JOBS sets the build's parallelism.
set -eu
cd "$(dirname "$0")/.."
out=${1:-build-web}
assets=$(cd "${2:-build/run}" && pwd)
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
# Debian's emscripten finds its JavaScript tools (acorn) through NODE_PATH.
export NODE_PATH="${NODE_PATH:+$NODE_PATH:}/usr/share/nodejs"

if [ ! -f "$out/build.ninja" ]; then
    mkdir -p "$out"
    launcher=""
    command -v ccache >/dev/null 2>&1 &&
        launcher="-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache"
    # shellcheck disable=SC2086
    emcmake cmake -S . -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVIREO_WERROR=ON \
        -DVIREO_WEB_ASSETS="$assets" $launcher >"$out/configure.log" 2>&1 ||
        { cat "$out/configure.log"; echo "web-build: configure failed" >&2; rm -f "$out/build.ninja"; exit 1; }
fi
cmake --build "$out" -j "$jobs" --target vireo_web web-page
