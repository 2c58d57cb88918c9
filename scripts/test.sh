#!/usr/bin/env bash
# Configures, builds and runs the whole test suite with the dev preset (AddressSanitizer
# and UndefinedBehaviorSanitizer). Installs the build tools first when they are missing
# and this runs as root; otherwise says what to install.
set -euo pipefail
cd "$(dirname "$0")/.."

missing=()
command -v cmake >/dev/null 2>&1 || missing+=(cmake)
command -v c++ >/dev/null 2>&1 || command -v g++ >/dev/null 2>&1 || missing+=(g++)
[ -f /usr/include/gtest/gtest.h ] || missing+=(libgtest-dev)
if [ ${#missing[@]} -gt 0 ]; then
  packages=()
  for m in "${missing[@]}"; do
    case "$m" in
      cmake) packages+=(cmake make) ;;
      g++) packages+=(g++) ;;
      libgtest-dev) packages+=(libgtest-dev googletest) ;;
    esac
  done
  if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null 2>&1; then
    echo "Installing: ${packages[*]}"
    DEBIAN_FRONTEND=noninteractive apt-get update -q
    DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${packages[@]}"
  else
    echo "Missing build tools. Install them first, e.g.: sudo apt-get install ${packages[*]}" >&2
    exit 2
  fi
fi

jobs=$(nproc 2>/dev/null || echo 2)
cmake --preset dev
cmake --build --preset dev -j "$jobs"
ctest --preset dev -j "$jobs"
