#!/usr/bin/env bash
# Usage: scripts/fuzz.sh TARGET SECONDS
# Builds the fuzz preset (clang, libFuzzer, AddressSanitizer, UndefinedBehaviorSanitizer)
# and runs one fuzz target for SECONDS seconds. TARGET is records, wrap or conversion.
# The run starts from the committed seeds in fuzz/corpus/TARGET, copied into the working
# corpus fuzz/corpus-run/TARGET (not committed), which keeps what the runs find. A crash,
# a failed invariant, a leak or a hang of one input ends the run with a non-zero status;
# the input that did it is saved in fuzz/corpus-run/artifacts/TARGET/.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

targets="records wrap conversion"
if [ $# -ne 2 ] || ! [[ " $targets " == *" $1 "* ]] || ! [[ "$2" =~ ^[0-9]+$ ]]; then
  echo "usage: scripts/fuzz.sh TARGET SECONDS   (TARGET: ${targets// /, })" >&2
  exit 2
fi
target=$1
seconds=$2

# clang with its libFuzzer and sanitizer runtimes: installed when missing and this runs as
# root, otherwise the script says what to install.
have_fuzzer() {
  command -v clang++ >/dev/null 2>&1 || return 1
  local probe
  probe=$(mktemp -d)
  printf 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }\n' \
    >"$probe/probe.cc"
  clang++ -fsanitize=fuzzer,address,undefined "$probe/probe.cc" -o "$probe/probe" >/dev/null 2>&1
  local rc=$?
  rm -rf "$probe"
  return $rc
}
if ! have_fuzzer; then
  if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null 2>&1; then
    echo "Installing: clang and its runtimes"
    DEBIAN_FRONTEND=noninteractive apt-get update -q
    DEBIAN_FRONTEND=noninteractive apt-get install -y -q clang
    if ! have_fuzzer; then
      major=$(clang++ -dumpversion | cut -d. -f1)
      DEBIAN_FRONTEND=noninteractive apt-get install -y -q "libclang-rt-$major-dev"
    fi
  fi
  if ! have_fuzzer; then
    echo "clang with libFuzzer is missing. Install it first, e.g.: sudo apt-get install clang libclang-rt-14-dev" >&2
    exit 2
  fi
fi

# Per target: the largest input worth trying, and how long one input may take (the
# conversion makes 1000 area passes per input).
case "$target" in
  records) max_len=2048 timeout=10 ;;
  wrap) max_len=1100 timeout=10 ;;
  conversion) max_len=8192 timeout=30 ;;
esac

jobs=$(nproc 2>/dev/null || echo 2)
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz --target "${target}_fuzzer" -j "$jobs"

corpus="$root/fuzz/corpus-run/$target"
artifacts="$root/fuzz/corpus-run/artifacts/$target"
mkdir -p "$corpus" "$artifacts"
cp -n "$root/fuzz/corpus/$target"/* "$corpus/" 2>/dev/null || true

options=(-max_total_time="$seconds" -max_len="$max_len" -timeout="$timeout" -rss_limit_mb=2048
  -artifact_prefix="$artifacts/" -print_final_stats=1)
if [ -f "$root/fuzz/$target.dict" ]; then options+=(-dict="$root/fuzz/$target.dict"); fi

# The targets make their files in a folder of their own under TMPDIR: in memory when it can.
if [ -z "${TMPDIR:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ]; then export TMPDIR=/dev/shm; fi

echo "Fuzzing $target for $seconds seconds (corpus $corpus)"
# Paths are absolute: the conversion target works in a folder of its own.
"$root/build/fuzz/fuzz/${target}_fuzzer" "$corpus" "${options[@]}"
