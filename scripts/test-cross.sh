#!/usr/bin/env bash
# Cross-builds the Linux programs and the whole test suite for arm64 (the linux-arm64
# preset) and for s390x, a big-endian machine (linux-s390x), both at once, and runs each
# suite under qemu-user. Then checks that each target's programs do what the native ones
# do, byte for byte: the sample base fbmkbase makes, and the files, report, console,
# messages and exit status of fbconvert on the sample, on a larger synthetic base and on
# each fatal path. Installs the cross compilers, qemu-user and the GoogleTest sources
# first when they are missing and this runs as root on Debian; otherwise says what to
# install. GoogleTest is built once per target into build/TRIPLE-deps.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

. scripts/lib/build-tools.sh
need_build_tools
# preset:triple:qemu's name for the processor
targets=(linux-arm64:aarch64-linux-gnu:aarch64 linux-s390x:s390x-linux-gnu:s390x)
packages=()
for target in "${targets[@]}"; do
  IFS=: read -r preset triple cpu <<<"$target"
  command -v "$triple-g++" >/dev/null 2>&1 || packages+=("g++-$triple")
  command -v "qemu-$cpu" >/dev/null 2>&1 || packages+=(qemu-user)
done
[ -f /usr/src/googletest/CMakeLists.txt ] || packages+=(googletest)
# qemu-user only recommends registering itself with the kernel (binfmt_misc), which
# the suite does not need: the emulator is named wherever a target program starts.
[ ${#packages[@]} -eq 0 ] ||
  install_packages --no-recommends "Missing tools. Install them first" \
    $(printf '%s\n' "${packages[@]}" | sort -u)

jobs=$(nproc 2>/dev/null || echo 2)

# build_and_test PRESET TRIPLE: GoogleTest for the target (once), then the preset with
# the tests, and the suite under qemu.
build_and_test() {
  local preset=$1 triple=$2
  local toolchain=$PWD/cmake/$triple.cmake deps=$PWD/build/$triple-deps
  if [ ! -f "$deps/lib/cmake/GTest/GTestConfig.cmake" ]; then
    echo "Building GoogleTest for $triple into $deps"
    cmake -S /usr/src/googletest -B "build/$triple-googletest" \
      -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_INSTALL_PREFIX="$deps" -DBUILD_GMOCK=OFF >/dev/null
    cmake --build "build/$triple-googletest" -j "$jobs" >/dev/null
    cmake --install "build/$triple-googletest" >/dev/null
  fi
  cmake --preset "$preset" -DFBCONVERT_TESTS=ON
  cmake --build --preset "$preset" -j "$jobs"
  ctest --test-dir "build/$preset" -j "$jobs" --output-on-failure --no-tests=error
}

# Both targets build and test side by side, each with a log of its own; each may take
# every core, as one often waits on the other's linking or on qemu.
pids=()
for target in "${targets[@]}"; do
  IFS=: read -r preset triple cpu <<<"$target"
  mkdir -p build
  build_and_test "$preset" "$triple" >"build/$preset.log" 2>&1 &
  pids+=($!)
done

# Meanwhile, the native programs: the dev build of scripts/test.sh when there is one,
# else the release build, with the synthetic base's generator.
native=build/dev
if [ ! -x "$native/fbconvert" ] || [ ! -x "$native/fbmkbase" ] ||
  [ ! -x "$native/bench/fbbench-gen" ]; then
  native=build/release
  cmake --preset release >/dev/null
  cmake --build --preset release -j "$jobs" --target fbconvert fbmkbase fbbench-gen >/dev/null
fi
native=$root/$native

failures=0
i=0
for target in "${targets[@]}"; do
  IFS=: read -r preset triple cpu <<<"$target"
  if wait "${pids[$i]}"; then
    echo "$preset under qemu-$cpu: $(grep 'tests passed' "build/$preset.log")"
  else
    cat "build/$preset.log"
    echo "$preset: the build or the suite under qemu-$cpu failed (build/$preset.log)" >&2
    failures=$((failures + 1))
  fi
  i=$((i + 1))
done
[ "$failures" = 0 ] || exit 1

check=$root/build/cross-check
rm -rf "$check"
mkdir -p "$check"

# The sample base, made by the native fbmkbase into the folder d/RA of the current one.
sample() { "$native/fbmkbase" "$root/examples/sample/manifest.txt" d/RA >/dev/null; }

# run NAME SYSTEM ARGS SETUP COMMAND...: in a fresh installation, always at the same
# path (so that messages naming a file are the same), SETUP is run and then COMMAND
# with ARGS converts it; the installation, console, messages and status are kept as
# NAME.SYSTEM.
run() {
  local name=$1 system=$2 args=$3 setup=$4
  shift 4
  local dir=$check/run status=0
  mkdir -p "$dir/c/tbbs/files" "$dir/d" "$dir/work"
  (cd "$dir" && eval "$setup")
  # shellcheck disable=SC2086  # ARGS are words
  (cd "$dir/work" && RA='D:\RA' FBCONVERT_DRIVE_C="$dir/c" FBCONVERT_DRIVE_D="$dir/d" \
    "$@" $args >../console.txt 2>../messages.txt) || status=$?
  echo "$status" >"$dir/status"
  # The report's heading names the time the run started: the one line that may differ.
  if [ -f "$dir/report.txt" ]; then sed -i 's/^started: .*/started: {time}/' "$dir/report.txt"; fi
  mv "$dir" "$check/$name.$system"
}

# compare NAME ARGS SETUP: the native programs and each target's give the same files.
compare() {
  local name=$1 args=$2 setup=$3
  run "$name" native "$args" "$setup" "$native/fbconvert"
  for target in "${targets[@]}"; do
    IFS=: read -r preset triple cpu <<<"$target"
    run "$name" "$preset" "$args" "$setup" "qemu-$cpu" -L "/usr/$triple" \
      "$root/build/$preset/fbconvert"
    if ! diff -r "$check/$name.native" "$check/$name.$preset" >/dev/null; then
      echo "The native and the $preset programs differ on: $name" >&2
      diff -r "$check/$name.native" "$check/$name.$preset" | head -20 >&2 || true
      failures=$((failures + 1))
    fi
  done
}

compare sample '--report ../report.txt' sample
compare synthetic '--report ../report.txt' "\"$native/bench/fbbench-gen\" . 40 500 >/dev/null"
compare check '--check' sample
compare no-config '' 'sample && rm d/RA/config.ra'
compare no-groups '' 'sample && rm d/RA/FGROUPS.RA'
compare no-areas '' 'sample && rm d/RA/files.ra'
compare no-description-file '' 'sample && rm d/RA/filebase/txt/fdb3.txt'
compare no-output-folder '' 'sample && rm -r c/tbbs/files'
compare config-is-a-folder '' 'sample && rm d/RA/config.ra && mkdir d/RA/config.ra'
compare header-is-a-folder '' \
  'sample && rm d/RA/filebase/hdr/fdb2.hdr && mkdir d/RA/filebase/hdr/fdb2.hdr'
compare allfiles-is-a-folder '' 'sample && mkdir work/allfiles.txt'
compare menu-is-a-folder '' 'sample && mkdir work/filemenu.sdl'
if ! grep -q 'Total # Files: 26' "$check/sample.native/console.txt" ||
  [ "$(cat "$check/synthetic.native/status")" != 0 ]; then
  echo "The native programs did not convert the sample and the synthetic base" >&2
  failures=$((failures + 1))
fi

# Each target's fbmkbase writes the same sample base as the native one.
"$native/fbmkbase" examples/sample/manifest.txt "$check/fbmkbase.native" >/dev/null
for target in "${targets[@]}"; do
  IFS=: read -r preset triple cpu <<<"$target"
  "qemu-$cpu" -L "/usr/$triple" "build/$preset/fbmkbase" examples/sample/manifest.txt \
    "$check/fbmkbase.$preset" >/dev/null
  if ! diff -r "$check/fbmkbase.native" "$check/fbmkbase.$preset" >/dev/null; then
    echo "The native and the $preset fbmkbase write different sample bases" >&2
    failures=$((failures + 1))
  fi
done

[ "$failures" = 0 ] || exit 1
echo "scripts/test-cross.sh: the arm64 and s390x programs agree with the native ones byte" \
  "for byte on the sample base, on the sample's and a synthetic base's conversion and" \
  "report, and on every fatal path"
