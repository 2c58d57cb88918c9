#!/usr/bin/env bash
# Configures, builds and runs the whole test suite with the dev preset (AddressSanitizer
# and UndefinedBehaviorSanitizer). Installs the build tools first when they are missing
# and this runs as root; otherwise says what to install.
set -euo pipefail
cd "$(dirname "$0")/.."

. scripts/lib/build-tools.sh
need_build_tools gtest

jobs=$(nproc 2>/dev/null || echo 2)
cmake --preset dev
cmake --build --preset dev -j "$jobs"
ctest --preset dev -j "$jobs"
