#!/usr/bin/env bash
# Benchmarks the release build on synthetic installations and compares each with the
# sequential I/O floor measured in the same run: every input read once through one reused
# buffer, then as many bytes as the run's outputs hold written into one new file
# (fbbench-floor). Each case is timed two ways, each against its own floor:
#   durable     the converter as it is, which puts its outputs in place only once they are
#               on the disk, against `dfloor`, the floor that fsyncs its file: the floor of
#               a run that keeps its outputs through a power cut (`dratio` = run / dfloor);
#   page cache  the converter with its own syncs made no-ops (fsync, fdatasync, syncfs,
#               sync and sync_file_range return at once: bench/fbbench-nosync.so, loaded
#               through LD_PRELOAD; Linux only), against `floor`, which leaves its file in
#               the page cache (`ratio` = nosync / floor). It shows what the run costs
#               besides waiting for the disk.
# The outputs are removed before each timed run of the converter, and the floor's file
# before each of its runs; the four runs alternate, and each starts with nothing of the
# others' left to write to the disk (`sync`).
#
#   scripts/bench.sh [CASE...]    cases: empty (one area without entries: the fixed cost of a run), small
#                                 (10 x 1000), wide (1000 x 1000), deep (1 x 500000);
#                                 default: small, wide, deep
#   RUNS=N scripts/bench.sh       timed runs per case, the median reported (default 7)
#   SIZES='1 2 4' scripts/bench.sh wide deep
#                                 each case at each of these multiples of its entries per
#                                 area (default 1; the areas stay as they are), named
#                                 CASExN; with the peak memory and the time per entry side
#                                 by side, whether the cost is linear in the entries
#   CALLGRIND=0 scripts/bench.sh  skip the instruction count (one run under callgrind,
#                                 skipped anyway when valgrind is not installed)
#   STRACE=0 scripts/bench.sh     skip the system call count (one run under strace -c -f,
#                                 skipped anyway when strace is not installed; its table
#                                 is kept in bench/cases/CASE/strace.txt)
#   PROGRAM=PATH scripts/bench.sh time that fbconvert instead of this tree's release
#                                 build (e.g. an older commit's, for a before and after)
#   REPORT=1 scripts/bench.sh     time the runs with --report (to the case's report.txt)
#   FOLDERS=1 scripts/bench.sh    with the areas' folders on drive C:, a file in them per
#                                 entry but for every 100th and one more, so that the
#                                 report checks the files on disk against them
#
# Instructions are counted per entry and system calls per area; for the empty case both
# are the run's totals. Unlike wall times, neither varies with what else the machine does.
#
# The installations are generated once into bench/cases/ (git-ignored) and reused, the
# area folders too (bench/cases/CASE/areas, linked as C:\FILES when FOLDERS=1).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
runs=${RUNS:-7}
cases=("$@")
[ ${#cases[@]} -gt 0 ] || cases=(small wide deep)
read -r -a sizes <<<"${SIZES:-1}"
for factor in "${sizes[@]}"; do
  [[ $factor =~ ^[1-9][0-9]*$ ]] || { echo "SIZES: not a whole multiple: $factor" >&2; exit 2; }
done
gen_version=1
callgrind=${CALLGRIND:-1}
strace=${STRACE:-1}
args=()
[ "${REPORT:-0}" = 0 ] || args=(--report report.txt)
command -v valgrind >/dev/null 2>&1 || callgrind=0
command -v strace >/dev/null 2>&1 || strace=0

cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc 2>/dev/null || echo 2)" \
  --target fbconvert fbbench-gen fbbench-measure fbbench-floor \
  $([ "$(uname -s)" != Linux ] || echo fbbench-nosync) >/dev/null
bin=$root/build/release
measure=$bin/bench/fbbench-measure
floor_program=$bin/bench/fbbench-floor
program=${PROGRAM:-$bin/fbconvert}
nosync=$bin/bench/fbbench-nosync.so
[ -f "$nosync" ] || { nosync=; echo "no fbbench-nosync.so here (Linux only): no page-cache run" >&2; }

median() { sort -g | awk '{v[NR]=$1} END {print (NR%2) ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2}'; }

printf '%-8s %9s %12s %9s %9s %9s %9s %7s %9s %9s %7s %10s %10s %s\n' case median entries/s \
  ns/entry "in MB/s" "peak MiB" dfloor dratio nosync floor ratio instr/ent calls/area \
  "(cores: $(nproc))"
for base in "${cases[@]}"; do
for factor in "${sizes[@]}"; do
  case $base in
    empty) areas=1 entries=0 ;;
    small) areas=10 entries=1000 ;;
    wide) areas=1000 entries=1000 ;;
    deep) areas=1 entries=500000 ;;
    *) echo "unknown case: $base" >&2; exit 2 ;;
  esac
  name=$base
  if [ "$factor" != 1 ]; then
    [ "$entries" != 0 ] || continue  # nothing to multiply
    name=${base}x$factor entries=$((entries * factor))
  fi
  dir=$root/bench/cases/$name
  stamp="$gen_version $areas $entries"
  if [ "$(cat "$dir/.stamp" 2>/dev/null)" != "$stamp" ]; then
    echo "generating $name ($areas areas x $entries entries)..." >&2
    rm -rf "$dir"
    "$bin/bench/fbbench-gen" "$dir" "$areas" "$entries"
    echo "$stamp" >"$dir/.stamp"
  fi
  if [ "${FOLDERS:-0}" != 0 ]; then
    if [ "$(cat "$dir/areas/.stamp" 2>/dev/null)" != "$stamp" ]; then
      echo "generating the area folders of $name..." >&2
      rm -rf "$dir/areas"
      "$bin/bench/fbbench-gen" --area-folders "$dir/areas" "$areas" "$entries"
      echo "$stamp" >"$dir/areas/.stamp"
    fi
    ln -sfn ../areas "$dir/c/FILES"
  else
    rm -f "$dir/c/FILES"
  fi
  export RA='D:\RA' FBCONVERT_DRIVE_C=$dir/c FBCONVERT_DRIVE_D=$dir/d
  remove_outputs() { find "$dir/c" "$dir/work" -type f -delete; }
  times=() nosyncs=() rss=() floors=() dfloors=()
  for _ in $(seq "$runs"); do
    for kind in durable nosync; do
      [ $kind = durable ] || [ -n "$nosync" ] || continue
      remove_outputs
      sync
      preload=()
      [ $kind = durable ] || preload=(env LD_PRELOAD="$nosync")
      read -r t k status < <(cd "$dir/work" && "${preload[@]}" "$measure" "$program" "${args[@]}")
      [ "$status" = 0 ] || { echo "fbconvert ($kind) failed on $name (status $status)" >&2; exit 1; }
      if [ $kind = durable ]; then times+=("$t"); else nosyncs+=("$t"); fi
      rss+=("$k")
    done
    out_bytes=$(find "$dir/c" "$dir/work" -type f -printf '%s\n' | awk '{s+=$1} END {print s+0}')
    for kind in floor dfloor; do
      rm -f "$dir/floor.out"
      sync
      no_sync=()
      [ $kind = dfloor ] || no_sync=(--no-sync)
      read -r t _ status < <("$measure" "$floor_program" "${no_sync[@]}" "$dir/floor.out" "$out_bytes" "$dir/d")
      [ "$status" = 0 ] || { echo "fbbench-floor failed on $name" >&2; exit 1; }
      if [ $kind = floor ]; then floors+=("$t"); else dfloors+=("$t"); fi
    done
  done
  rm -f "$dir/floor.out"
  in_bytes=$(find "$dir/d" -type f -printf '%s\n' | awk '{s+=$1} END {print s}')
  ipe=-
  if [ "$callgrind" = 1 ]; then
    remove_outputs
    ir=$(cd "$dir/work" && valgrind --tool=callgrind --callgrind-out-file=/dev/null \
      "$program" "${args[@]}" 2>&1 >/dev/null | awk '/Collected :/ {print $NF}')
    ipe=$(awk -v i="$ir" -v e=$((areas * entries)) 'BEGIN {printf "%.0f", e ? i/e : i}')
  fi
  cpa=-
  if [ "$strace" = 1 ]; then
    remove_outputs
    (cd "$dir/work" && strace -c -f -o "$dir/strace.txt" "$program" "${args[@]}" >/dev/null)
    calls=$(awk '$NF == "total" {print $4}' "$dir/strace.txt")
    cpa=$(awk -v c="$calls" -v a="$areas" 'BEGIN {printf "%.1f", a ? c/a : c}')
  fi
  t=$(printf '%s\n' "${times[@]}" | median)
  ns=-
  [ ${#nosyncs[@]} = 0 ] || ns=$(printf '%s\n' "${nosyncs[@]}" | median)
  peak=$(printf '%s\n' "${rss[@]}" | sort -n | tail -1)
  floor=$(printf '%s\n' "${floors[@]}" | median)
  dfloor=$(printf '%s\n' "${dfloors[@]}" | median)
  awk -v n="$name" -v t="$t" -v e=$((areas * entries)) -v b="$in_bytes" -v k="$peak" -v f="$floor" \
    -v d="$dfloor" -v s="$ns" -v i="$ipe" -v c="$cpa" \
    'BEGIN {printf "%-8s %8.4fs %12.0f %9s %9.1f %9.1f %8.4fs %7.2f %9s %8.4fs %7s %10s %10s\n",
            n, t, e/t, e ? sprintf("%.0f", t/e*1e9) : "-", b/t/1e6, k/1024, d, t/d,
            s == "-" ? "-" : sprintf("%.4fs", s), f, s == "-" ? "-" : sprintf("%.2f", s/f), i, c}'
done
done
