#!/bin/sh
# Installs the Debian packages the build, the tests and the tools need; only those missing.
# With --bench-peers also the other LV2 tube stages `make bench-peers` measures against.
set -eu

PACKAGES="
build-essential
cmake
pkg-config
ccache
clang
clang-format
libclang-rt-14-dev
juce-modules-source
juce-modules-source-data
juce-tools
libflac-dev
libvorbis-dev
libogg-dev
libgtest-dev
libbenchmark-dev
fonts-dejavu-core
xvfb
xdotool
libx11-dev
x11-utils
xsettingsd
lilv-utils
liblilv-dev
jalv
jackd2
ardour
valgrind
dpkg-dev
lintian
sonic-pi-samples
libsoxr-dev
ngspice
g++-mingw-w64-x86-64-posix
libz-mingw-w64-dev
wine
wine64
nsis
zip
googletest
"

if [ "${1:-}" = "--bench-peers" ]; then
    PACKAGES="$PACKAGES guitarix-lv2 zam-plugins"
fi

missing=""
for p in $PACKAGES; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing="$missing $p"
    fi
done

if [ -z "$missing" ]; then
    # The Windows build's libraries come from source packages.
    exec "$(dirname "$0")/windows/enable-source-packages.sh"
fi

if [ "$(id -u)" -eq 0 ]; then
    SUDO=""
elif command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
    SUDO="sudo -n"
else
    echo "install-deps: missing packages:$missing" >&2
    echo "install-deps: run this script as root, or give this user sudo rights" >&2
    exit 1
fi

echo "install-deps: installing$missing"
export DEBIAN_FRONTEND=noninteractive
# jackd2 asks about real-time priority; answer for it.
echo "jackd2 jackd/tweak_rt_limits boolean false" | $SUDO debconf-set-selections 2>/dev/null || true
$SUDO apt-get update -qq
# shellcheck disable=SC2086
$SUDO apt-get install -y -qq --no-install-recommends $missing >/dev/null
"$(dirname "$0")/windows/enable-source-packages.sh"
