#!/bin/sh
# Builds the static Windows x86-64 libraries that Debian's JUCE leaves out (libpng, libjpeg-turbo,
# FLAC, Ogg, Vorbis; soxr for the renderer; googletest for the tests) from Debian's source
# packages into PREFIX, with the MinGW-w64 toolchain file beside this script. zlib comes from
# Debian's libz-mingw-w64-dev. A finished prefix whose stamp matches this script and the source
# versions is kept as it is, so a rebuild costs nothing.
#   build-deps.sh PREFIX [JOBS]
set -eu

[ $# -ge 1 ] || { echo "usage: build-deps.sh PREFIX [JOBS]" >&2; exit 2; }
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$1"
prefix=$(cd "$1" && pwd)
jobs=${2:-$(nproc)}
toolchain="$here/Toolchain.cmake"
sources="$prefix.src"

PACKAGES="libpng1.6 libjpeg-turbo flac libogg libvorbis libsoxr"

versions=""
for p in $PACKAGES; do
    v=$(apt-cache showsrc "$p" 2>/dev/null | sed -n 's/^Version: //p' | head -n 1)
    [ -n "$v" ] || { echo "build-deps: no source package $p (is there a deb-src line? scripts/install-deps.sh adds one)" >&2; exit 1; }
    versions="$versions $p=$v"
done
gtest=$(dpkg-query -W -f='${Version}' googletest 2>/dev/null || true)
stamp="$(cksum <"$0" | cut -d' ' -f1) $(cksum <"$toolchain" | cut -d' ' -f1)$versions googletest=$gtest"
if [ -f "$prefix/.stamp" ] && [ "$(cat "$prefix/.stamp")" = "$stamp" ]; then
    exit 0
fi

echo "build-deps: building$versions into $prefix"
rm -rf "$prefix" "$sources"
mkdir -p "$prefix" "$sources"
cd "$sources"
# shellcheck disable=SC2086
apt-get source -qq $PACKAGES >/dev/null 2>&1 || apt-get source -q $PACKAGES

# One static library: configure, build and install it with the toolchain.
build() {
    name=$1
    src=$2
    shift 2
    cmake -S "$src" -B "$sources/build-$name" -G "Unix Makefiles" \
        -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DGLOWSTAGE_WINDOWS_DEPS="$prefix" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_PREFIX_PATH="$prefix" \
        -DBUILD_SHARED_LIBS=OFF -DCMAKE_POSITION_INDEPENDENT_CODE=ON "$@" >"$sources/$name.log" 2>&1 \
        && cmake --build "$sources/build-$name" --parallel "$jobs" >>"$sources/$name.log" 2>&1 \
        && cmake --install "$sources/build-$name" >>"$sources/$name.log" 2>&1 \
        || { tail -n 40 "$sources/$name.log" >&2; echo "build-deps: $name failed (log: $sources/$name.log)" >&2; exit 1; }
}
folder() { find "$sources" -maxdepth 1 -type d -name "$1-*" | head -n 1; }

build ogg "$(folder libogg)" -DINSTALL_DOCS=OFF -DBUILD_TESTING=OFF
build vorbis "$(folder libvorbis)"
build flac "$(folder flac)" -DBUILD_PROGRAMS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_TESTING=OFF -DBUILD_DOCS=OFF \
    -DBUILD_CXXLIBS=OFF -DINSTALL_MANPAGES=OFF -DWITH_OGG=ON -DWITH_STACK_PROTECTOR=OFF
build png "$(folder libpng1.6)" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF
build jpeg "$(folder libjpeg-turbo)" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=OFF -DWITH_SIMD=OFF
build soxr "$(folder libsoxr)" -DBUILD_TESTS=OFF -DBUILD_EXAMPLES=OFF -DWITH_OPENMP=OFF -DWITH_LSR_BINDINGS=OFF
build googletest /usr/src/googletest -Dgtest_disable_pthreads=OFF

# The fix-ups the static Windows build needs:
# - FLAC's headers declare its functions as DLL imports unless told the library is static;
sed -i 's/^Cflags: \(.*\)$/Cflags: \1 -DFLAC__NO_DLL/' "$prefix/lib/pkgconfig/flac.pc"
# - the framework's JPEG loader reads the library's internal header too;
cp "$(folder libjpeg-turbo)/jpegint.h" "$prefix/include/"
# - that loader includes the library inside a namespace of its own, after <windows.h>: the
#   library's boolean must be declared there too (the same type rpcndr.h gives it);
sed -i 's|^#ifndef __RPCNDR_H__.*$|#if 1 /* declared in every namespace that includes it */|' "$prefix/include/jconfig.h"
# - soxr writes no pkg-config file on Windows.
cat >"$prefix/lib/pkgconfig/soxr.pc" <<PC
prefix=$prefix
libdir=\${prefix}/lib
includedir=\${prefix}/include

Name: soxr
Description: High quality, one-dimensional sample-rate conversion library
Version: $(echo "$versions" | sed -n 's/.*libsoxr=\([0-9.]*\).*/\1/p')
Libs: -L\${libdir} -lsoxr
Cflags: -I\${includedir}
PC

rm -rf "$sources"
echo "$stamp" >"$prefix/.stamp"
echo "build-deps: done"
