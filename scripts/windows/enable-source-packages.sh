#!/bin/sh
# The Windows build compiles a few libraries from Debian's source packages (build-deps.sh):
# adds a deb-src line for the system's own release where apt has none (as root; otherwise it
# says so and leaves the rest of the set-up alone).
set -eu

apt-cache showsrc libogg 2>/dev/null | grep -q '^Version:' && exit 0

list=/etc/apt/sources.list.d/glowstage-sources.sources
if [ "$(id -u)" -eq 0 ]; then
    SUDO=""
elif command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
    SUDO="sudo -n"
else
    # Only the Windows build needs them: the Linux build goes on without.
    echo "enable-source-packages: apt has no source packages, which the Windows build needs; run scripts/install-deps.sh as root to add them" >&2
    exit 0
fi

. /etc/os-release
echo "enable-source-packages: adding Debian's source packages for $VERSION_CODENAME ($list)"
$SUDO tee "$list" >/dev/null <<LIST
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: $VERSION_CODENAME $VERSION_CODENAME-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
LIST
$SUDO apt-get update -qq
