#!/usr/bin/env bash
# Builds the Debian package: `scripts/package.sh` for this machine from the release
# preset (build/release/*.deb), `scripts/package.sh arm64` for 64-bit Arm from the
# cross-built linux-arm64 preset (build/linux-arm64/*.deb). Checks the package with
# lintian, which must report no error and no warning; unpacks it to check that it holds
# both programs, built for its architecture, both manual pages and the documents; and
# runs the README's commands for trying the sample on what it installs (the arm64
# programs under qemu-user, when it is there). Installs the build tools, the cross
# compiler and lintian first when they are missing and this runs as root.
set -euo pipefail
cd "$(dirname "$0")/.."

. scripts/lib/build-tools.sh
need_build_tools
arch=${1:-$(dpkg --print-architecture 2>/dev/null || echo amd64)}
case "$arch" in
  arm64) preset=linux-arm64 triple=aarch64-linux-gnu machine=AArch64 ;;
  amd64) preset=release triple= machine=X86-64 ;;
  *)
    echo "usage: scripts/package.sh [arm64]   (no argument: for this machine, amd64)" >&2
    exit 2
    ;;
esac
if [ -n "$triple" ] && ! command -v "$triple-g++" >/dev/null 2>&1; then
  install_packages --no-recommends "The cross compiler is missing. Install it first" \
    "g++-$triple"
fi
command -v lintian >/dev/null 2>&1 ||
  install_packages "lintian is missing. Install it first" lintian

build=build/$preset
# The maintainer and the home page the package names: the project's own unless set here
# or in the build folder's cache (docs/DEVELOPING.md).
settings=()
for name in FBCONVERT_MAINTAINER FBCONVERT_HOMEPAGE; do
  [ -z "${!name:-}" ] || settings+=("-D$name=${!name}")
done
cmake --preset "$preset" -DFBCONVERT_TESTS=OFF "${settings[@]}" >/dev/null
cmake --build --preset "$preset" -j "$(nproc 2>/dev/null || echo 2)" >/dev/null
cpack_args=()
if [ -n "$triple" ]; then
  # dpkg-shlibdeps reads only this machine's libraries. The same Debian release's
  # libraries give each symbol version the same package version on every architecture,
  # so the Depends come from the versions the programs need, looked up in this
  # machine's symbols files: for each library, the highest.
  host=$(dpkg --print-architecture)
  declare -A package=([libc.so.6]=libc6 [libm.so.6]=libc6 [libstdc++.so.6]=libstdc++6
    [libgcc_s.so.1]=libgcc-s1)
  declare -A least=()
  while read -r library node; do
    p=${package[$library]:-}
    [ -n "$p" ] || { echo "No Debian package known for $library" >&2; exit 1; }
    [ -n "${least[$p]+set}" ] || least[$p]=
    [ -n "$node" ] || continue
    v=$(awk -v s="$node@$node" '$1 == s { print $2; exit }' "/var/lib/dpkg/info/$p:$host.symbols")
    [ -n "$v" ] || { echo "$p: no version for $node in its symbols file" >&2; exit 1; }
    least[$p]=$(printf '%s\n' ${least[$p]} "$v" | sort -V | tail -n 1)
  done < <(readelf -d -V --wide "$build/fbconvert" "$build/fbmkbase" | awk '
    /\(NEEDED\)/ { gsub(/.*\[|\].*/, ""); print }
    / File: / { for (i = 1; i < NF; i++) if ($i == "File:") library = $(i + 1) }
    / Name: / { for (i = 1; i < NF; i++) if ($i == "Name:") print library, $(i + 1) }')
  depends=$(for p in "${!least[@]}"; do
    echo "$p${least[$p]:+ (>= ${least[$p]})}"
  done | sort | paste -s -d, | sed 's/,/, /g')
  echo "Depends: $depends"
  cpack_args=(-D "CPACK_DEBIAN_PACKAGE_DEPENDS=$depends")
fi
rm -f "$build"/*.deb
(cd "$build" && cpack -G DEB "${cpack_args[@]}" >cpack.log 2>&1) ||
  { cat "$build/cpack.log"; exit 1; }
version=$(sed -n 's/^project(fbconvert VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
deb=$(echo "$build/fbconvert_${version}"-*_"$arch.deb")
[ -f "$deb" ] || { echo "cpack made no $deb: $(ls "$build"/*.deb)" >&2; exit 1; }
echo "$deb"
# lintian warns when it runs as root; that line says nothing about the package.
lintian --fail-on error,warning "$deb" 2> >(grep -v 'running with root privileges' >&2)
echo "lintian: no error, no warning"

# What a user gets: unpacked, the package holds the programs, for its architecture, the
# manual pages and the documents.
check=$build/package-check
rm -rf "$check" && mkdir -p "$check/bin"
dpkg-deb -x "$deb" "$check/root"
missing=0
for f in usr/bin/fbconvert usr/bin/fbmkbase usr/share/man/man1/fbconvert.1.gz \
  usr/share/man/man1/fbmkbase.1.gz usr/share/doc/fbconvert/copyright \
  usr/share/doc/fbconvert/changelog.Debian.gz usr/share/doc/fbconvert/changelog.gz \
  usr/share/doc/fbconvert/README.md.gz; do
  if [ ! -s "$check/root/$f" ]; then
    echo "$deb lacks $f" >&2
    missing=$((missing + 1))
  fi
done
for program in fbconvert fbmkbase; do
  if ! readelf -h "$check/root/usr/bin/$program" 2>/dev/null | grep -q "Machine:.*$machine"; then
    echo "$deb: $program is not a program for $arch" >&2
    missing=$((missing + 1))
  fi
done
cmp examples/sample/manifest.txt "$check/root/usr/share/doc/fbconvert/examples/manifest.txt" ||
  missing=$((missing + 1))
cmake -DPROGRAM="$check/root/usr/bin/fbconvert" -P cmake/no_test_hooks.cmake >/dev/null ||
  missing=$((missing + 1))
[ "$missing" = 0 ] || exit 1
echo "dpkg-deb -x: both programs ($machine), both manual pages and the documents;" \
  "fbconvert reads no test setting"

# The package as a newcomer meets it: the README's commands for trying the sample after
# installing the package, run on the programs and the manifest it holds. The arm64
# programs run under qemu-user, through a command of each program's name.
qemu=
if [ -n "$triple" ]; then
  qemu=qemu-${triple%%-*}
  if ! command -v "$qemu" >/dev/null 2>&1; then
    echo "No $qemu (qemu-user): the README's commands were not tried on the package"
    exit 0
  fi
  for program in fbconvert fbmkbase; do
    printf '#!/bin/sh\nexec %s -L /usr/%s %s "$@"\n' "$qemu" "$triple" \
      "$PWD/$check/root/usr/bin/$program" >"$check/bin/$program"
    chmod +x "$check/bin/$program"
  done
fi
awk '/^one, .*After installing the Debian package:$/ { block = 1; next }
     block && /^    / { sub(/^    /, ""); print; seen = 1; next }
     seen { exit }' README.md |
  sed "s#/usr/share/#$PWD/$check/root/usr/share/#; s#/tmp/bbs#$PWD/$check/bbs#g" >"$check/try.sh"
(PATH=$PWD/$check/bin:$PWD/$check/root/usr/bin:$PATH bash -e "$check/try.sh") \
  >"$check/try.log" 2>&1 || true
if ! grep -q 'Total # Files: 26' "$check/try.log"; then
  echo "The README's commands for trying the package did not convert the sample:" >&2
  cat "$check/try.sh" "$check/try.log" >&2
  exit 1
fi
echo "The README's commands for trying the package convert the sample it installs${qemu:+ (under $qemu)}"
