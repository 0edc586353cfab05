#!/bin/sh
# `make install` puts libvireo (static and shared), its header and vireo.pc
# where a program finds them through pkg-config; a C program built against
# each runs two consoles, and the shared library shows only the C interface.
#   install_test.sh BUILD_DIR TWO_CONSOLES_SOURCE INTELLICART_DEMO
set -eu
build=$1 source=$2 demo=$3
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --component libvireo --prefix "$prefix" >"$prefix/install.log" 2>&1 || {
    cat "$prefix/install.log"
    exit 1
}
pc=$(find "$prefix" -name vireo.pc | head -n 1)
[ -n "$pc" ] || { echo "no vireo.pc installed"; exit 1; }
export PKG_CONFIG_PATH="$(dirname "$pc")"
cc=${CC:-cc}
status=0

# The static library: every object it needs is inside, the rest is in Libs.private.
# shellcheck disable=SC2046
"$cc" -std=c11 $(pkg-config --cflags vireo) "$source" -o "$prefix/static" \
    -L"$(pkg-config --variable=libdir vireo)" -Wl,-Bstatic -lvireo -Wl,-Bdynamic \
    $(pkg-config --libs-only-l --static vireo | sed 's/-lvireo//') ||
    { echo "a C program does not link against the installed libvireo.a"; status=1; }
[ $status -ne 0 ] || "$prefix/static" "$demo" >/dev/null || { echo "the static build fails"; status=1; }

# The shared library.
# shellcheck disable=SC2046
"$cc" -std=c11 $(pkg-config --cflags vireo) "$source" -o "$prefix/shared" $(pkg-config --libs vireo) ||
    { echo "a C program does not link against the installed libvireo.so"; status=1; }
if [ $status -eq 0 ]; then
    export LD_LIBRARY_PATH="$(pkg-config --variable=libdir vireo)"
    ldd "$prefix/shared" | grep -q "libvireo.so.* => $prefix" ||
        { echo "the program is not linked to the installed libvireo.so"; status=1; }
    "$prefix/shared" "$demo" >/dev/null || { echo "the shared build fails"; status=1; }
fi
so=$(pkg-config --variable=libdir vireo)/libvireo.so
others=$(nm -D --defined-only "$so" | awk '{print $3}' | grep -v '^vireo_' || true)
[ -z "$others" ] || { echo "libvireo.so exports more than vireo_*:"; echo "$others" | head; status=1; }
exit $status
