#!/usr/bin/env bash
# Installs the Debian packages the build, the tests, the fuzzers and the simulated interfaces
# need. Safe to run again; does nothing when everything is there.
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config
    libgtest-dev libgmock-dev libbenchmark-dev
    clang libclang-rt-14-dev clang-format
    iproute2 python3
    lintian desktop-file-utils appstream man-db dpkg-dev fakeroot file
    qt6-base-dev qt6-base-dev-tools xvfb xauth
    libmpv-dev lame espeak-ng libx11-6 libxext6
    chromium
)

missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
        missing+=("$package")
done
if ((${#missing[@]})); then
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    $sudo apt-get update -q
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# OLA, the Art-Net peer of the Art-Net tests: its library installed, its programs only unpacked
# (installing the `ola` package would register and start an olad service on the host).
ola_root=/opt/vorix-ola
if ! dpkg-query -W -f='${Status}' libola1 2>/dev/null | grep -q "install ok installed"; then
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    $sudo apt-get update -q
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends libola1
fi
if [ ! -x "$ola_root/usr/bin/olad" ]; then
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    download=$(mktemp -d)
    chmod 755 "$download"  # apt's download user writes here
    (cd "$download" && apt-get download ola)
    $sudo mkdir -p "$ola_root"
    $sudo dpkg-deb -x "$download"/ola_*.deb "$ola_root"
    rm -rf "$download"
fi
