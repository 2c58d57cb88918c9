#!/usr/bin/env bash
# Benchmarks the release build on synthetic installations and compares each with the I/O
# floor measured in the same run: reading every input file and writing as many bytes as
# the outputs hold.
#
#   scripts/bench.sh [CASE...]    cases: small (10 x 1000), wide (1000 x 1000),
#                                 deep (1 x 500000); default: all three
#   RUNS=N scripts/bench.sh       runs per case (default 5)
#
# The installations are generated once into bench/cases/ (git-ignored) and reused.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
runs=${RUNS:-5}
cases=("$@")
[ ${#cases[@]} -gt 0 ] || cases=(small wide deep)
gen_version=1

cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc 2>/dev/null || echo 2)" \
  --target fbconvert fbbench-gen fbbench-measure >/dev/null
bin=$root/build/release
measure=$bin/bench/fbbench-measure

median() { sort -g | awk '{v[NR]=$1} END {print (NR%2) ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2}'; }

printf '%-6s %9s %12s %9s %9s %9s %7s %s\n' case median entries/s "in MB/s" "peak MiB" floor ratio "(cores: $(nproc))"
for name in "${cases[@]}"; do
  case $name in
    small) areas=10 entries=1000 ;;
    wide) areas=1000 entries=1000 ;;
    deep) areas=1 entries=500000 ;;
    *) echo "unknown case: $name" >&2; exit 2 ;;
  esac
  dir=$root/bench/cases/$name
  stamp="$gen_version $areas $entries"
  if [ "$(cat "$dir/.stamp" 2>/dev/null)" != "$stamp" ]; then
    echo "generating $name ($areas areas x $entries entries)..." >&2
    rm -rf "$dir"
    "$bin/bench/fbbench-gen" "$dir" "$areas" "$entries"
    echo "$stamp" >"$dir/.stamp"
  fi
  export RA='D:\RA' FBCONVERT_DRIVE_C=$dir/c FBCONVERT_DRIVE_D=$dir/d
  times=() rss=()
  for _ in $(seq "$runs"); do
    read -r t k status < <(cd "$dir/work" && "$measure" "$bin/fbconvert")
    [ "$status" = 0 ] || { echo "fbconvert failed on $name (status $status)" >&2; exit 1; }
    times+=("$t") rss+=("$k")
  done
  in_bytes=$(find "$dir/d" -type f -printf '%s\n' | awk '{s+=$1} END {print s}')
  out_bytes=$(find "$dir/c" "$dir/work" -type f -printf '%s\n' | awk '{s+=$1} END {print s+0}')
  floors=()
  for _ in $(seq "$runs"); do
    read -r t _ _ < <("$measure" bash -c \
      "find '$dir/d' -type f -exec cat {} + >/dev/null && head -c $out_bytes /dev/zero >'$dir/floor.out'")
    floors+=("$t")
  done
  rm -f "$dir/floor.out"
  t=$(printf '%s\n' "${times[@]}" | median)
  peak=$(printf '%s\n' "${rss[@]}" | sort -n | tail -1)
  floor=$(printf '%s\n' "${floors[@]}" | median)
  awk -v n="$name" -v t="$t" -v e=$((areas * entries)) -v b="$in_bytes" -v k="$peak" -v f="$floor" \
    'BEGIN {printf "%-6s %8.3fs %12.0f %9.1f %9.1f %8.3fs %7.2f\n", n, t, e/t, b/t/1e6, k/1024, f, t/f}'
done
