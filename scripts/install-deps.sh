#!/bin/sh
# Installs the Debian packages a make target needs, in groups, and only those missing:
#   install-deps.sh [GROUP...]     (no group: build, tests and bench: all `make test` needs)
#   install-deps.sh --list [GROUP...]   prints the groups' packages and installs nothing
# Says which packages it installs. A new group is a variable below and a line in group().
set -eu

# build: the plug-ins, the Standalone app and the command-line tools (`make`, `make install`,
# `make package`).
BUILD="build-essential cmake pkg-config ccache juce-modules-source juce-modules-source-data
juce-tools libflac-dev libvorbis-dev libogg-dev libx11-dev libsoxr-dev dpkg-dev"

# format: the formatter `make format` and the check `make test` starts with.
FORMAT="clang-format"

# tests: what the suite builds against and the hosts and checkers it runs (`make test`,
# `make test-release`): GoogleTest, clang with its sanitizer runtimes, a private X server and
# xdotool for the windows, lilv's tools, jalv, JACK and Ardour as real hosts, ngspice for the
# physics, lintian for the package, the fonts the artwork is drawn with; lv2file, lv2proc and
# Audacity as the LV2 hosts that know control ports only, sordi and lv2-dev to validate the ttl
# against the LV2 schemas.
TESTS="libgtest-dev clang libclang-rt-14-dev xvfb xdotool x11-utils xsettingsd lilv-utils liblilv-dev
jalv jackd2 ardour ngspice lintian fonts-dejavu-core lv2file lv2proc sordi lv2-dev audacity"

# bench: Google Benchmark and callgrind (`make bench`; the release suite builds the benchmarks
# too, so that they keep compiling).
BENCH="libbenchmark-dev valgrind"

# artwork: the fonts the editor's images, the preset page's pictures and the analysis are drawn
# with (`make artwork`, `make presets-doc`).
ARTWORK="fonts-dejavu-core"

# demo: the recorded guitar clip `make demo` renders (without it a plucked string is made) and
# the fonts of its analysis pictures.
DEMO="sonic-pi-samples $ARTWORK"

# bench-peers: the other LV2 tube stages `make bench-peers` measures against.
BENCH_PEERS="guitarix-lv2 zam-plugins"

# windows: the MinGW-w64 cross compiler and zlib, GoogleTest's sources for the test programs,
# Wine to run them, NSIS and zip for the packages (`make windows`, `make package-windows`,
# `make test-windows`); the other libraries come from Debian's source packages
# (scripts/windows/build-deps.sh), for which apt gets a deb-src line.
WINDOWS="g++-mingw-w64-x86-64-posix libz-mingw-w64-dev googletest wine wine64 nsis zip dpkg-dev"

group()
{
    case "$1" in
        build) echo "$BUILD" ;;
        format) echo "$FORMAT" ;;
        tests) echo "$TESTS $FORMAT" ;;
        bench) echo "$BENCH" ;;
        artwork) echo "$ARTWORK" ;;
        demo) echo "$DEMO" ;;
        bench-peers | --bench-peers) echo "$BENCH_PEERS" ;;
        windows) echo "$WINDOWS" ;;
        *)
            echo "install-deps: no group '$1' (build, format, tests, bench, artwork, demo, bench-peers, windows)" >&2
            exit 2
            ;;
    esac
}

list=false
if [ "${1:-}" = "--list" ]; then
    list=true
    shift
fi
[ $# -eq 0 ] && set -- build tests bench

packages=""
for g in "$@"; do
    p=$(group "$g")
    packages="$packages $p"
    $list && echo "$g:" $p
done
$list && exit 0

missing=""
for p in $packages; do
    case " $missing " in *" $p "*) continue ;; esac
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing="$missing $p"
    fi
done

# The Windows build's libraries come from source packages.
source_packages()
{
    case " $* " in
        *" windows "*) "$(dirname "$0")/windows/enable-source-packages.sh" ;;
    esac
}

if [ -z "$missing" ]; then
    source_packages "$@"
    exit 0
fi

if [ "$(id -u)" -eq 0 ]; then
    SUDO=""
elif command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
    SUDO="sudo -n"
else
    echo "install-deps: missing packages ($*):$missing" >&2
    echo "install-deps: run this script as root, or give this user sudo rights" >&2
    exit 1
fi

echo "install-deps: installing for $*:$missing"
export DEBIAN_FRONTEND=noninteractive
# jackd2 asks about real-time priority; answer for it.
echo "jackd2 jackd/tweak_rt_limits boolean false" | $SUDO debconf-set-selections 2>/dev/null || true
$SUDO apt-get update -qq
# shellcheck disable=SC2086
$SUDO apt-get install -y -qq --no-install-recommends $missing >/dev/null
echo "install-deps: installed$missing"
source_packages "$@"
