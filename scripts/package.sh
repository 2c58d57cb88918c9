#!/usr/bin/env bash
# Builds the release preset and the Debian package from it (build/release/*.deb), then
# checks the package with lintian, which must report no error and no warning, and runs
# the README's commands for trying the sample on what the package installs. Installs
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

# The package as a newcomer meets it: the README's commands for trying the sample after
# installing the package, run on the programs and the manifest it holds, unpacked here.
check=build/release/package-check
rm -rf "$check" && mkdir -p "$check"
dpkg-deb -x "$deb" "$check/root"
cmp examples/sample/manifest.txt "$check/root/usr/share/doc/fbconvert/examples/manifest.txt"
awk '/^one, .*After installing the Debian package:$/ { block = 1; next }
     block && /^    / { sub(/^    /, ""); print; seen = 1; next }
     seen { exit }' README.md |
  sed "s#/usr/share/#$PWD/$check/root/usr/share/#; s#/tmp/bbs#$PWD/$check/bbs#g" >"$check/try.sh"
(PATH=$PWD/$check/root/usr/bin:$PATH bash -e "$check/try.sh") >"$check/try.log" 2>&1 || true
if ! grep -q 'Total # Files: 26' "$check/try.log"; then
  echo "The README's commands for trying the package did not convert the sample:" >&2
  cat "$check/try.sh" "$check/try.log" >&2
  exit 1
fi
echo "The README's commands for trying the package convert the sample it installs"
