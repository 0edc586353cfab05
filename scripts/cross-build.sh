#!/bin/sh
# Builds the whole program, its tools and its tests for an ARM target in
# build-ARCH/: the host's packages and the target's sysroot first (both
# through install-deps), then a cross configuration with warnings as errors.
#
#   cross-build.sh armel|arm64 [TARGET...]
#
# armel is the handheld's class (ARMv5TE, soft float, the handheld's own
# platform file); arm64 is today's Linux handhelds. JOBS sets the build's
# parallelism; TARGETs default to everything.
set -eu
cd "$(dirname "$0")/.."
arch=${1:-}
case "$arch" in
armel) toolchain=cmake/arm-linux-gnueabi.cmake ;;
arm64) toolchain=cmake/aarch64-linux-gnu.cmake ;;
*) echo "usage: cross-build.sh armel|arm64 [TARGET...]" >&2; exit 2 ;;
esac
shift
build=build-$arch
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}

./scripts/install-deps
./scripts/install-deps --sysroot "$arch" "$build/sysroot"
cmake -S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DVIREO_SYSROOT="$PWD/$build/sysroot" -DVIREO_WERROR=ON >"$build/configure.log" 2>&1 ||
    { cat "$build/configure.log"; echo "cross-build: $arch configure failed" >&2; exit 1; }
if [ $# -gt 0 ]; then
    cmake --build "$build" -j "$jobs" --target "$@"
else
    cmake --build "$build" -j "$jobs"
fi
