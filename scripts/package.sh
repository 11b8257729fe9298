#!/usr/bin/env bash
# Builds the Debian package and checks it: scripts/package.sh [BUILD_DIR]
# Without a folder it configures a Release build of the programs in build-package. The package
# lands in the build folder; lintian, desktop-file-validate, appstreamcli and man check it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup-deps.sh"
dir=${1:-"$root/build-package"}
if [ ! -f "$dir/CMakeCache.txt" ]; then
    BUILD_TYPE=${BUILD_TYPE:-Release} "$root/scripts/build.sh" "$dir" -DVORIX_TESTS=OFF \
        -DVORIX_BENCH=OFF
else
    ninja -C "$dir"
fi
rm -f "$dir"/vorixnet_*.deb
(cd "$dir" && cpack -G DEB >/dev/null)
package=$(ls "$dir"/vorixnet_*.deb)
echo "== $package"
dpkg-deb --info "$package" | sed -n '/Package:/,$p'

echo "== lintian"
lintian --fail-on error,warning "$package"

echo "== desktop entry and metainfo"
desktop-file-validate "$root/data/net.vorix.VorixNET.desktop"
appstreamcli validate --no-net --explain "$root/data/net.vorix.VorixNET.metainfo.xml"

echo "== manual pages"
for page in "$root"/docs/man/*.1; do
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null)
    if [ -n "$warnings" ]; then
        echo "$page: $warnings"
        exit 1
    fi
done
echo "package checked: $package"
