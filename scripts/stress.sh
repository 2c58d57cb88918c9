#!/bin/bash
# Attacks on a conversion run as a hostile environment makes them, many runs each: too
# slow for the test suite, which keeps the one case that shows each fault found here.
#
#   scripts/stress.sh [ATTACK...]     (default: all of them)
#
#   signals   an interrupt (INT, TERM, HUP, ALRM, USR1, ...) or a kill at a random moment
#             of a run that replaces an earlier run's outputs: afterwards the outputs are
#             all old or all new, the report with them, nothing staged is left, and after
#             a kill a --prune run converges
#   twice     two runs at once, into the same folders, another drive C: from the same
#             current folder, and with the same report: one waits for none, nothing mixes
#   limits    each descriptor limit from 4 to 24: a clear message, nothing changed or left
#   disk      a small file system of each size and inode count as drive C: (needs root):
#             the run completes or says which output could not be written, nothing left
#   threads   the entries converted on the run's own thread and by the threads, in
#             stretches of several sizes, on every collapse way, on generated bases (wide,
#             deep) and damaged copies of them: outputs, console, messages and status the
#             same byte for byte
#
# RUNS (default 200) sets the runs of each loop. The programs are those of the dev preset
# (fbconvert_for_tests, for the threads' setting) and the release preset (fbconvert).
set -u
cd "$(dirname "$0")/.." || exit
ROOT=$PWD
RUNS=${RUNS:-200}
cmake --preset release >/dev/null && cmake --build --preset release -j "$(nproc)" >/dev/null || exit 1
cmake --preset dev >/dev/null && cmake --build --preset dev -j "$(nproc)" \
  --target fbconvert_for_tests fbbench-gen >/dev/null || exit 1
FB=$ROOT/build/release/fbconvert
FBT=$ROOT/build/dev/fbconvert_for_tests
MKBASE=$ROOT/build/release/fbmkbase
GEN=$ROOT/build/dev/bench/fbbench-gen
S=$(mktemp -d "${TMPDIR:-/tmp}/fbconvert-stress.XXXXXX")
trap 'umount "$S"/disk/c 2>/dev/null; rm -rf "$S"' EXIT
FAILED=0
fail() { echo "FAIL: $*"; FAILED=$((FAILED + 1)); }

# Two sample bases: the old one has area 3 as area 11 and another description, so a run
# on the new one changes, makes and (with --prune) removes files.
sed -e 's/^area 3 /area 11 /' -e 's/Star Blaster 2.1/Star Blaster 2.0/' \
  examples/sample/manifest.txt >"$S/old.txt"
"$MKBASE" "$S/old.txt" "$S/base-old/d/RA" >/dev/null
"$MKBASE" examples/sample/manifest.txt "$S/base-new/d/RA" >/dev/null

# run W BASE PROGRAM ARGS...: runs PROGRAM in W/c/tbbs with drive C: W/c and D: BASE/d.
run() {
  local w=$1 base=$2 prog=$3
  shift 3
  (cd "$w/c/tbbs" && RA='D:\RA' FBCONVERT_DRIVE_C="$w/c" FBCONVERT_DRIVE_D="$base/d" \
    exec "$prog" "$@")
}
# exec_in W BASE PROGRAM ARGS...: as run, in this (background) shell, which becomes the
# program, so that a signal sent to its process id reaches the program.
exec_in() {
  local w=$1 base=$2 prog=$3
  shift 3
  cd "$w/c/tbbs" || exit
  RA='D:\RA' FBCONVERT_DRIVE_C="$w/c" FBCONVERT_DRIVE_D="$base/d" exec "$prog" "$@"
}
# state W: what the outputs below W/c hold, one line a file, the lock files left out.
state() { (cd "$1/c" && find . -type f ! -name .fbconvert.lock ! -name report.txt | sort | xargs -r sha1sum); }
staged_left() { find "$1" -name '*.fbconvert-tmp' -o -name '*.fbconvert-old'; }
# prepare W: W/c holds the outputs of a run on the old base and an earlier report.
prepare() {
  rm -rf "$1"
  mkdir -p "$1/c/tbbs/files"
  run "$1" "$S/base-old" "$FB" >/dev/null 2>&1
  echo "an earlier report" >"$1/c/tbbs/report.txt"
}

attack_signals() {
  local w=$S/sig signals=(INT TERM HUP ALRM USR1 USR2 QUIT PROF VTALRM XCPU) i
  local -A new
  local opts_list=("" "--prune" "--report report.txt" "--prune --report report.txt")
  for i in "${!opts_list[@]}"; do
    prepare "$w"
    # shellcheck disable=SC2086
    run "$w" "$S/base-new" "$FB" ${opts_list[$i]} >/dev/null 2>&1
    new[$i]=$(state "$w")
  done
  prepare "$w"
  local old
  old=$(state "$w")
  cp -a "$w/c" "$S/sig-old"
  for ((n = 0; n < RUNS; n++)); do
    rm -rf "$w/c"
    cp -a "$S/sig-old" "$w/c"
    i=$((RANDOM % ${#opts_list[@]}))
    local sig=${signals[RANDOM % ${#signals[@]}]} kill=$((RANDOM % 7 == 0))
    ((kill)) && sig=KILL && i=1
    # shellcheck disable=SC2086
    exec_in "$w" "$S/base-new" "$FB" ${opts_list[$i]} >/dev/null 2>"$S/err" &
    local pid=$!
    sleep "0.0$((RANDOM % 25))"
    kill -"$sig" "$pid" 2>/dev/null
    { wait "$pid"; } 2>/dev/null
    local status=$? now report
    now=$(state "$w")
    report=$(head -c 40 "$w/c/tbbs/report.txt")
    if ((kill)); then
      run "$w" "$S/base-new" "$FB" --prune >/dev/null 2>&1 || fail "signals: a --prune run after a kill failed"
      [ "$(state "$w")" = "${new[1]}" ] || fail "signals: a --prune run after a kill did not converge"
      [ -z "$(staged_left "$w")" ] || fail "signals: staged files left after a kill and a re-run"
      continue
    fi
    [ -z "$(staged_left "$w")" ] || fail "signals: SIG$sig (${opts_list[$i]}): staged files left"
    if [ "$now" = "$old" ] && [ $status -ne 0 ]; then
      [ "$report" = "an earlier report" ] || fail "signals: SIG$sig stopped the run, and the report changed"
    elif [ "$now" = "${new[$i]}" ] && [ $status -eq 0 ]; then
      [[ ${opts_list[$i]} != *report* || $report != "an earlier report" ]] ||
        fail "signals: a complete run kept the earlier report"
    else
      fail "signals: SIG$sig (${opts_list[$i]}): status $status, outputs neither all old nor all new"
    fi
  done
  echo "signals: $RUNS runs"
}

attack_twice() {
  local w=$S/twice
  for ((n = 0; n < RUNS / 4; n++)); do
    for kind in same other-c report; do
      rm -rf "$w"
      mkdir -p "$w/c/tbbs/files" "$w/c2/tbbs/files"
      local second_c=$w/c second_dir=$w/c/tbbs
      [ $kind = other-c ] && second_c=$w/c2
      [ $kind = report ] && second_c=$w/c2 && second_dir=$w/c2/tbbs
      (cd "$w/c/tbbs" && RA='D:\RA' FBCONVERT_DRIVE_C="$w/c" FBCONVERT_DRIVE_D="$S/base-new/d" \
        "$FB" --prune --report "$w/report.txt" >/dev/null 2>"$w/err1") &
      local first=$!
      sleep "0.0$((RANDOM % 10))"
      (cd "$second_dir" && RA='D:\RA' FBCONVERT_DRIVE_C="$second_c" FBCONVERT_DRIVE_D="$S/base-new/d" \
        "$FB" --prune --report "$w/report.txt" >/dev/null 2>"$w/err2")
      local second=$?
      wait "$first"
      local status=$?
      for pair in "$status:$w/err1" "$second:$w/err2"; do
        local st=${pair%%:*} err=${pair#*:}
        [ "$st" = 0 ] || grep -q 'in use by another fbconvert run' "$err" ||
          fail "twice ($kind): status $st: $(head -c 200 "$err")"
      done
      [ -z "$(staged_left "$w")" ] || fail "twice ($kind): staged files left"
      grep -q 'Closed all files\|conversion' "$w/report.txt" 2>/dev/null || fail "twice ($kind): no whole report"
    done
  done
  echo "twice: $((RUNS / 4 * 3)) pairs"
}

attack_limits() {
  local w=$S/limits old
  prepare "$w"
  old=$(state "$w")
  cp -a "$w/c" "$S/limits-old"
  for n in $(seq 4 24); do
    rm -rf "$w/c"
    cp -a "$S/limits-old" "$w/c"
    (ulimit -n "$n" && run "$w" "$S/base-new" "$FB" --prune --report "$S/limits-report.txt") \
      >"$S/out" 2>"$S/err"
    local status=$?
    [ -z "$(staged_left "$w")$(staged_left "$S" | grep limits-report)" ] ||
      fail "limits: $n descriptors: staged files left"
    if [ $status -ne 0 ]; then
      [ "$(state "$w")" = "$old" ] || fail "limits: $n descriptors: a failed run changed files"
      grep -q 'no file was changed\|Too many open files' "$S/err" ||
        fail "limits: $n descriptors: status $status without a reason: $(head -c 200 "$S/err")"
    fi
  done
  echo "limits: 4 to 24 descriptors"
}

attack_disk() {
  if [ "$(id -u)" != 0 ]; then
    echo "disk: skipped (a file system of its own needs root)"
    return
  fi
  local w=$S/disk old new
  prepare "$w"
  old=$(state "$w")
  cp -a "$w/c" "$S/disk-old"
  run "$w" "$S/base-new" "$FB" --prune >/dev/null 2>&1
  new=$(state "$w")
  rm -rf "$w/c"
  mkdir -p "$w/c"
  for limit in $(seq 4 4 120 | sed 's/.*/size=&k/') $(seq 2 40 | sed 's/.*/nr_inodes=&/'); do
    mount -t tmpfs -o "$limit" tmpfs "$w/c" || return
    if cp -a "$S/disk-old/." "$w/c/" 2>/dev/null; then
      run "$w" "$S/base-new" "$FB" --prune --report report.txt >"$S/out" 2>"$S/err"
      local status=$? now
      now=$(state "$w")
      [ -z "$(staged_left "$w")" ] || fail "disk: $limit: staged files left"
      if [ $status = 0 ]; then
        [ "$now" = "$new" ] || fail "disk: $limit: a complete run did not write every output"
      else
        [ "$now" = "$old" ] || fail "disk: $limit: a failed run changed files"
        grep -q 'no file was changed' "$S/err" || fail "disk: $limit: $(head -c 200 "$S/err")"
      fi
    fi
    umount "$w/c"
  done
  echo "disk: each size and inode count"
}

# same BASE ARGS...: the runs on one thread and on several agree byte for byte.
same() {
  local base=$1 way units
  shift
  for way in portable sse2 avx2 avx512; do
    local one=$S/same/serial
    rm -rf "$S/same"
    mkdir -p "$one/c/tbbs/files"
    FBCONVERT_COLLAPSE_WAY=$way FBCONVERT_TEST_UNITS=serial run "$one" "$base" "$FBT" "$@" \
      >"$one/out" 2>"$one/err"
    echo $? >"$one/status"
    for units in 1 3 64 2048; do
      local several=$S/same/$units
      mkdir -p "$several/c/tbbs/files"
      FBCONVERT_COLLAPSE_WAY=$way FBCONVERT_TEST_UNITS=$units run "$several" "$base" "$FBT" "$@" \
        >"$several/out" 2>"$several/err"
      echo $? >"$several/status"
      sed -i "s#$several#W#g" "$several/err"
      sed "s#$one#W#g" "$one/err" >"$S/same/serial.err"
      rm -f "$one"/c/tbbs/.fbconvert.lock "$one"/c/tbbs/files/.fbconvert.lock \
        "$several"/c/tbbs/.fbconvert.lock "$several"/c/tbbs/files/.fbconvert.lock
      if ! diff -r "$one/c" "$several/c" >/dev/null || ! cmp -s "$one/out" "$several/out" ||
        ! cmp -s "$S/same/serial.err" "$several/err" || ! cmp -s "$one/status" "$several/status"; then
        fail "threads: $base ($way, stretches of $units, $*) differs from one thread"
      fi
      rm -rf "$several"
    done
  done
}

# damage SOURCE TARGET: TARGET is SOURCE with bytes of its area files changed, some cut.
damage() {
  rm -rf "$2"
  cp -a "$1" "$2"
  local f size
  for f in "$2"/d/RA/filebase/hdr/* "$2"/d/RA/filebase/txt/*; do
    size=$(stat -c %s "$f")
    ((size == 0)) && continue
    for _ in 1 2 3; do
      # shellcheck disable=SC2059  # the byte is made by its escape
      printf "\\x$(printf %02x $((RANDOM % 256)))" |
        dd of="$f" bs=1 seek=$(((RANDOM * 32768 + RANDOM) % size)) conv=notrunc status=none
    done
    ((RANDOM % 6 == 0)) && truncate -s $(((RANDOM * 32768 + RANDOM) % size)) "$f"
  done
}

attack_threads() {
  "$GEN" "$S/wide" 300 40 >/dev/null
  "$GEN" "$S/deep" 1 60000 >/dev/null
  same "$S/base-new"
  same "$S/base-new" --prune --nameless-comments
  same "$S/wide"
  same "$S/deep"
  for ((n = 0; n < RUNS / 20; n++)); do
    damage "$S/wide" "$S/damaged"
    same "$S/damaged"
  done
  echo "threads: the sample, wide, deep and $((RUNS / 20)) damaged bases"
}

attacks=("$@")
[ ${#attacks[@]} -eq 0 ] && attacks=(signals twice limits disk threads)
for a in "${attacks[@]}"; do
  case $a in
    signals | twice | limits | disk | threads) "attack_$a" ;;
    *)
      echo "unknown attack: $a" >&2
      exit 2
      ;;
  esac
done
echo "$FAILED failures"
[ $FAILED -eq 0 ]
