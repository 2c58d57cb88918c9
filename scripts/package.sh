#!/usr/bin/env bash
# Builds the release preset and the Debian package from it (build/release/*.deb), then
# checks the package with lintian, which must report no error and no warning. Installs
# the build tools and lintian first when they are missing and this runs as root.
set -euo pipefail
cd "$(dirname "$0")/.."

. scripts/lib/build-tools.sh
need_build_tools
command -v lintian >/dev/null 2>&1 ||
  install_packages "lintian is missing. Install it first" lintian

cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc 2>/dev/null || echo 2)" >/dev/null
rm -f build/release/*.deb
(cd build/release && cpack -G DEB >cpack.log 2>&1) || { cat build/release/cpack.log; exit 1; }
deb=$(echo build/release/*.deb)
echo "$deb"
# lintian warns when it runs as root; that line says nothing about the package.
lintian --fail-on error,warning "$deb" 2> >(grep -v 'running with root privileges' >&2)
echo "lintian: no error, no warning"
