#!/usr/bin/env bash
# Cross-builds the Windows programs and the whole test suite with mingw-w64 (the windows
# preset) and runs the suite under wine. Installs the cross compiler, wine and the
# GoogleTest sources first when they are missing and this runs as root on Debian;
# otherwise says what to install. GoogleTest is built once with the same toolchain into
# build/windows-deps; wine keeps its own prefix in build/windows-wine.
set -euo pipefail
cd "$(dirname "$0")/.."

. scripts/lib/build-tools.sh
need_build_tools
packages=()
command -v x86_64-w64-mingw32-g++-posix >/dev/null 2>&1 || packages+=(g++-mingw-w64-x86-64-posix)
command -v wine >/dev/null 2>&1 || packages+=(wine wine64)
[ -f /usr/src/googletest/CMakeLists.txt ] || packages+=(googletest)
if [ ${#packages[@]} -gt 0 ]; then
  if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null 2>&1; then
    echo "Installing: ${packages[*]}"
    DEBIAN_FRONTEND=noninteractive apt-get update -q
    DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${packages[@]}"
  else
    echo "Missing tools. Install them first, e.g.: sudo apt-get install ${packages[*]}" >&2
    exit 2
  fi
fi

jobs=$(nproc 2>/dev/null || echo 2)
toolchain=$PWD/cmake/mingw-w64-x86_64.cmake
deps=$PWD/build/windows-deps
if [ ! -f "$deps/lib/cmake/GTest/GTestConfig.cmake" ]; then
  echo "Building GoogleTest for Windows into $deps"
  cmake -S /usr/src/googletest -B build/windows-googletest -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$deps" -DBUILD_GMOCK=OFF >/dev/null
  cmake --build build/windows-googletest -j "$jobs" >/dev/null
  cmake --install build/windows-googletest >/dev/null
fi

# One wine session for the whole build and suite: its server and background programs
# start once, here, with nothing of ours on their standard streams (ctest would wait on
# them), and stop when this script ends.
export WINEPREFIX=$PWD/build/windows-wine WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
mkdir -p "$WINEPREFIX"
stop_wine() { wineserver -k >/dev/null 2>&1 || true; }
trap stop_wine EXIT
wineserver -p </dev/null >/dev/null 2>&1
wineboot --init </dev/null >/dev/null 2>&1

cmake --preset windows -DFBCONVERT_TESTS=ON
cmake --build --preset windows -j "$jobs"
ctest --test-dir build/windows -j "$jobs" --output-on-failure --no-tests=error
