#!/bin/bash
# Attacks on a conversion run as a hostile environment makes them, many runs each: too
# slow for the test suite, which keeps the one case that shows each fault found here.
#
#   scripts/stress.sh [ATTACK...]     (default: all of them)
#
#   signals   an interrupt (INT, TERM, HUP, ALRM, USR1, ...) or a kill at a random moment
#             of a run (on the sample and on a generated base, within the time a run
#             takes) that replaces an earlier run's outputs: afterwards the outputs are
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
#   inject    (needs strace) at the Kth call of each system call of a run, for every K:
#             the call fails (a full disk, an I/O error, no descriptor, no thread, no
#             memory, a refused right), an interrupt comes, or a kill: the run completes
#             or stops saying so with nothing changed; after a kill each output is whole,
#             old or new, and a re-run leaves nothing staged; and a call the system
#             refuses every time (a file's handle, room set aside): the run completes
#   inflight  another program at a random moment of a run on a generated base (within
#             the time a run takes, as for the signals and the second run of twice):
#             removes, replaces or links a staged file, moves the output folder or mounts
#             over it (as root), cuts or grows an input; the run completes with every output new
#             or stops with nothing changed, and leaves nothing staged
#   memory    an allocation that fails at each point of the run (the test build), on one
#             thread and by the threads, the same bytes both ways; and each address-space
#             limit (ulimit -v): the run completes or stops out of memory, nothing changed
#
# RUNS (default 200) sets the runs of each loop; CALLS (a list, e.g. renameat,unlinkat)
# keeps inject to the faults of those system calls. The programs are those of the dev preset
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
trap 'umount "$S"/disk/c "$S"/inflight/c/tbbs/files 2>/dev/null; rm -rf "$S"' EXIT
FAILED=0
fail() { echo "FAIL: $*"; FAILED=$((FAILED + 1)); }
# took_ms CMD...: the milliseconds CMD takes, the median of three runs.
took_ms() {
  local times=() start
  for _ in 1 2 3; do
    start=$(date +%s%N)
    "$@" >/dev/null 2>&1
    times+=($((($(date +%s%N) - start) / 1000000)))
  done
  printf '%s\n' "${times[@]}" | sort -n | sed -n 2p
}
# moment MS: a random moment, in seconds for sleep, within a run that takes MS
# milliseconds and a quarter of that after it, so that most signals and other programs'
# acts come while the run is at work: a run on the sample takes a few milliseconds.
moment() { awk -v ms="$1" -v r="$RANDOM" 'BEGIN { printf "%.4f\n", (ms + 1) * 1.25 * r / 32768 / 1000 }'; }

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
  "$GEN" "$S/signals-base" 300 40 >/dev/null
  STOPPED=0
  signals_on "$S/base-new"
  signals_on "$S/signals-base"
  echo "signals: $RUNS runs on the sample and $RUNS on a generated base, $STOPPED stopped by the signal"
}

# signals_on BASE: the signals attack on runs that replace the outputs of the old sample
# base with those of BASE.
signals_on() {
  local w=$S/sig signals=(INT TERM HUP ALRM USR1 USR2 QUIT PROF VTALRM XCPU) i base=$1
  local -A new
  local opts_list=("" "--prune" "--report report.txt" "--prune --report report.txt")
  for i in "${!opts_list[@]}"; do
    prepare "$w"
    # shellcheck disable=SC2086
    run "$w" "$base" "$FB" ${opts_list[$i]} >/dev/null 2>&1
    new[$i]=$(state "$w")
  done
  prepare "$w"
  local old ms
  old=$(state "$w")
  rm -rf "$S/sig-old"
  cp -a "$w/c" "$S/sig-old"
  # shellcheck disable=SC2317  # called through took_ms
  again() { rm -rf "$w/c" && cp -a "$S/sig-old" "$w/c" && run "$w" "$base" "$FB" --prune --report report.txt; }
  ms=$(took_ms again)
  for ((n = 0; n < RUNS; n++)); do
    rm -rf "$w/c"
    cp -a "$S/sig-old" "$w/c"
    i=$((RANDOM % ${#opts_list[@]}))
    local sig=${signals[RANDOM % ${#signals[@]}]} kill=$((RANDOM % 7 == 0))
    ((kill)) && sig=KILL && i=1
    # shellcheck disable=SC2086
    exec_in "$w" "$base" "$FB" ${opts_list[$i]} >/dev/null 2>"$S/err" &
    local pid=$!
    sleep "$(moment "$ms")"
    kill -"$sig" "$pid" 2>/dev/null
    { wait "$pid"; } 2>/dev/null
    local status=$? now report
    [ $status -eq 0 ] || STOPPED=$((STOPPED + 1))
    now=$(state "$w")
    report=$(head -c 40 "$w/c/tbbs/report.txt")
    if ((kill)); then
      run "$w" "$base" "$FB" --prune >/dev/null 2>&1 || fail "signals: a --prune run after a kill failed"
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
}

attack_twice() {
  local w=$S/twice ms
  # shellcheck disable=SC2317  # called through took_ms
  once() { rm -rf "$w" && mkdir -p "$w/c/tbbs/files" && run "$w" "$S/base-new" "$FB" --prune --report "$w/report.txt"; }
  ms=$(took_ms once)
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
      sleep "$(moment "$ms")"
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
  # On a generated base, where the threads hold several areas' files and staged files
  # wait to be written: each limit completes as a run without it, or stops at a file
  # with nothing changed.
  local g=$S/limits-gen
  "$GEN" "$g/base" 300 40 >/dev/null
  mkdir -p "$g/ref"
  cp -a "$S/limits-old" "$g/ref/c"
  run "$g/ref" "$g/base" "$FB" --prune >"$g/ref.out" 2>"$g/ref.err"
  sed -i "s#$g/ref#W#g" "$g/ref.err"
  for n in $(seq 6 2 90); do
    rm -rf "$g/w" && mkdir -p "$g/w" && cp -a "$S/limits-old" "$g/w/c"
    (ulimit -n "$n" && run "$g/w" "$g/base" "$FB" --prune) >"$g/out" 2>"$g/err"
    local status=$?
    sed -i "s#$g/w#W#g" "$g/err"
    [ -z "$(staged_left "$g/w")" ] || fail "limits: $n descriptors, generated base: staged files left"
    if [ $status -eq 0 ]; then
      if ! diff -r -x .fbconvert.lock "$g/ref/c" "$g/w/c" >/dev/null || ! cmp -s "$g/ref.out" "$g/out" ||
        ! cmp -s "$g/ref.err" "$g/err"; then
        fail "limits: $n descriptors, generated base: not what a run without the limit writes"
      fi
    else
      [ "$(state "$g/w")" = "$old" ] || fail "limits: $n descriptors, generated base: a failed run changed files"
      grep -q 'no file was changed' "$g/err" || fail "limits: $n descriptors, generated base: $(tail -c 200 "$g/err")"
    fi
  done
  # Each process limit (ulimit -u, which binds no root run): as nobody, from a copy of the
  # program every user may start, the threads that do not start leave the run to those
  # that do, byte for byte what a run without the limit writes.
  if [ "$(id -u)" = 0 ] && command -v setpriv >/dev/null; then
    local u=$S/nproc
    rm -rf "$u" && mkdir -p "$u/w/c/tbbs/files" "$u/ref/c/tbbs/files"
    cp "$FB" "$u/fbconvert"
    run "$u/ref" "$S/base-new" "$u/fbconvert" --prune >"$u/ref.out" 2>"$u/ref.err"
    sed -i "s#$u/ref#W#g" "$u/ref.err"
    chmod -R a+rwX "$S"
    for n in 1 2 3 4 5 6 8; do
      rm -rf "$u/w/c/tbbs/files/"* "$u/w/c/tbbs/"*.*
      setpriv --reuid=nobody --regid=nogroup --clear-groups bash -c "ulimit -u $n && cd '$u/w/c/tbbs' &&
        RA='D:\RA' FBCONVERT_DRIVE_C='$u/w/c' FBCONVERT_DRIVE_D='$S/base-new/d' \
        exec '$u/fbconvert' --prune" >"$u/out" 2>"$u/err"
      local status=$?
      sed -i "s#$u/w#W#g" "$u/err"
      [ $status -eq 0 ] || [ $n -lt 2 ] || fail "limits: $n processes: status $status: $(tail -c 200 "$u/err")"
      if [ $status -eq 0 ] && { ! diff -r -x .fbconvert.lock "$u/ref/c" "$u/w/c" >/dev/null ||
        ! cmp -s "$u/ref.out" "$u/out" || ! cmp -s "$u/ref.err" "$u/err"; }; then
        fail "limits: $n processes: not what a run without the limit writes"
      fi
    done
  fi
  echo "limits: 4 to 24 descriptors, 6 to 90 on a generated base, 1 to 8 processes"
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
    # "program": the stretches the program cuts itself (a big area's first ones smaller)
    for units in 1 3 64 2048 program; do
      local several=$S/same/$units
      mkdir -p "$several/c/tbbs/files"
      if [ "$units" = program ]; then
        FBCONVERT_COLLAPSE_WAY=$way run "$several" "$base" "$FBT" "$@" >"$several/out" 2>"$several/err"
      else
        FBCONVERT_COLLAPSE_WAY=$way FBCONVERT_TEST_UNITS=$units run "$several" "$base" "$FBT" "$@" \
          >"$several/out" 2>"$several/err"
      fi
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

# whole_or_new OLD NEW NOW: each file of NOW (state lines) is as in OLD or in NEW.
whole_or_new() {
  local hash file
  while read -r hash file; do
    [ -z "$file" ] && continue
    printf "%s\n%s\n" "$1" "$2" | grep -qxF "$hash  $file" || echo "$file"
  done <<<"$3"
}

# stopped_or_complete TAG STATUS OLD NEW NOW ERR OUT: the run completed (every output new;
# a log it could not write aside) or stopped saying so with every file as it was; stopped
# before it began (its libraries not loaded, no handler set yet), it says nothing.
stopped_or_complete() {
  local tag=$1 status=$2 old=$3 new=$4 now=$5 err=$6 out=$7
  if [ "$now" = "$new" ] && [ "$status" -eq 0 ]; then
    return
  elif [ "$now" = "$new" ] && [ "$status" -eq 1 ] && grep -q 'standard output\|standard error' "$err"; then
    return
  elif [ "$now" = "$old" ] && [ "$status" -ne 0 ]; then
    grep -q 'no file was changed\|the commit was undone' "$err" "$out" ||
      ! grep -q '^fbconvert: \|^RA ver' "$err" "$out" ||
      fail "$tag: status $status, nothing changed, but it says: $(tail -c 200 "$err")"
  else
    fail "$tag: status $status, outputs neither all old nor all new: $(tail -c 200 "$err")"
  fi
}

# outputs STATE: the lines of STATE (as state prints it) of outputs, not temporaries.
outputs() { grep -v 'fbconvert-tmp$\|fbconvert-old$' <<<"$1"; }

# synced_before_renames LOG: names each staged file that the strace -f -y log LOG shows
# written and not written to the disk since (fdatasync, fsync) when the first staged
# file is renamed: what a power cut then could leave empty under an output's name.
synced_before_renames() {
  awk '
    $2 ~ /^rename/ && /fbconvert-tmp/ && !/ = -1 / { for (p in dirty) print p; exit }
    {
      call = $2; sub(/\(.*/, "", call)
      path = $0; if (!sub(/^[^<]*</, "", path)) next; sub(/>.*/, "", path)
    }
    path !~ /\.fbconvert-tmp$/ || / = -1 / { next }
    call ~ /^(write|pwrite64|writev|pwritev|fallocate|ftruncate)$/ { dirty[path] = 1 }
    call ~ /^(fdatasync|fsync)$/ { delete dirty[path] }
  ' "$1"
}

attack_inject() {
  if ! command -v strace >/dev/null; then
    echo "inject: skipped (no strace)"
    return
  fi
  local w=$S/inject old trials=0
  local errors=(openat:EMFILE openat:ENOSPC openat:EIO write:ENOSPC write:EIO pread64:EIO
    read:EIO fdatasync:EIO fsync:EIO sync_file_range:EIO rename:EBUSY link:EMLINK link:ENOSPC
    unlink:EIO close:EIO getdents64:EIO newfstatat:EIO statx:EIO statfs:EIO clone3:EAGAIN
    clone:EAGAIN mmap:ENOMEM fchmod:EPERM fchown:EPERM flock:EIO fcntl:EIO
    getcwd:ENOENT readlink:EIO faccessat2:EIO rt_sigaction:EINVAL rt_sigprocmask:EINVAL
    renameat:EBUSY renameat:EIO unlinkat:EIO name_to_handle_at:EIO sched_getaffinity:EINVAL
    fallocate:ENOSPC fallocate:EOPNOTSUPP)
  local signals=(openat:INT write:TERM fdatasync:HUP sync_file_range:INT rename:INT link:TERM
    unlink:HUP close:INT pread64:TERM futex:INT clone3:HUP rt_sigprocmask:INT getdents64:TERM
    fchmod:INT flock:HUP newfstatat:INT fsync:TERM openat:QUIT renameat:INT unlinkat:TERM
    name_to_handle_at:HUP)
  local kills=(rename:KILL link:KILL fdatasync:KILL fsync:KILL unlink:KILL openat:KILL write:KILL
    renameat:KILL unlinkat:KILL)
  prepare "$w"
  old=$(state "$w")
  cp -a "$w/c" "$S/inject-old"
  for opts in "" "--prune --report report.txt"; do
    local new
    # shellcheck disable=SC2086
    run "$w" "$S/base-new" "$FB" $opts >/dev/null 2>&1
    new=$(state "$w")
    rm -rf "$w/c" && cp -a "$S/inject-old" "$w/c"
    # shellcheck disable=SC2086
    run "$w" "$S/base-new" strace -f -qq -c -o "$S/calls" "$FB" $opts >/dev/null 2>&1
    local fault
    for fault in "${errors[@]/:/:error=}" "${signals[@]/:/:signal=}" "${kills[@]/:/:signal=}"; do
      local call=${fault%%:*} calls k
      [ -z "${CALLS:-}" ] || [[ ,$CALLS, == *,$call,* ]] || continue
      calls=$(awk -v c="$call" '$NF == c { print $4 }' "$S/calls")
      [ -z "$calls" ] && continue
      for ((k = 1; k <= calls + 1; k++)); do
        rm -rf "$w/c" && cp -a "$S/inject-old" "$w/c"
        # shellcheck disable=SC2086
        run "$w" "$S/base-new" strace -f -qq -o /dev/null -e trace="$call" \
          -e inject="$fault:when=$k" "$FB" $opts >"$S/out" 2>"$S/err"
        local status=$? now tag="$fault:when=$k ($opts)"
        trials=$((trials + 1))
        now=$(state "$w")
        if [[ $fault == *KILL ]]; then
          # What a killed run staged the next run removes.
          [ -z "$(whole_or_new "$old" "$new" "$(outputs "$now")")" ] ||
            fail "inject: $tag: neither old nor new: $(whole_or_new "$old" "$new" "$(outputs "$now")")"
          # shellcheck disable=SC2086
          run "$w" "$S/base-new" "$FB" $opts >/dev/null 2>&1
          [ -z "$(staged_left "$w")" ] || fail "inject: $tag: staged files left after a re-run"
          continue
        fi
        # A second name the commit could not remove is named, and the next run removes it.
        if grep -q 'during the commit could not be removed' "$S/err"; then
          find "$w" -name '*.fbconvert-old' -delete
          now=$(state "$w")
        fi
        [ -z "$(staged_left "$w")" ] || fail "inject: $tag: staged files left"
        stopped_or_complete "inject: $tag" $status "$old" "$new" "$now" "$S/err" "$S/out"
        # (a run a failure stops writes its report; one an interrupt stops, none)
        if [ "$now" = "$old" ] && [[ $opts == *report* && $fault == *signal=* ]]; then
          [ "$(head -c 40 "$w/c/tbbs/report.txt")" = "an earlier report" ] ||
            fail "inject: $tag: a run that stopped replaced the report"
        fi
      done
    done
  done
  # A call the system refuses every time (a container's filter, a file system without
  # it): the run completes as ever, every output new, nothing left.
  for opts in "" "--prune --report report.txt"; do
    rm -rf "$w/c" && cp -a "$S/inject-old" "$w/c"
    # shellcheck disable=SC2086
    run "$w" "$S/base-new" "$FB" $opts >/dev/null 2>&1
    new=$(state "$w")
    for fault in name_to_handle_at:EPERM name_to_handle_at:ENOSYS name_to_handle_at:EOPNOTSUPP \
      fallocate:EOPNOTSUPP sched_getaffinity:EPERM; do
      [ -z "${CALLS:-}" ] || [[ ,$CALLS, == *,${fault%%:*},* ]] || continue
      rm -rf "$w/c" && cp -a "$S/inject-old" "$w/c"
      # shellcheck disable=SC2086
      run "$w" "$S/base-new" strace -f -qq -o /dev/null -e trace="${fault%%:*}" \
        -e inject="${fault/:/:error=}" "$FB" $opts >"$S/out" 2>"$S/err"
      local status=$?
      trials=$((trials + 1))
      if [ $status -ne 0 ] || [ "$(state "$w")" != "$new" ] || [ -n "$(staged_left "$w")" ]; then
        fail "inject: $fault every time ($opts): status $status: $(tail -c 200 "$S/err")"
      fi
    done
  done
  # Every staged file is on the disk before the first rename, on a generated base too.
  "$GEN" "$S/inject-base" 300 40 >/dev/null
  for opts in "" "--prune --report report.txt"; do
    rm -rf "$w/c" && cp -a "$S/inject-old" "$w/c"
    # shellcheck disable=SC2086
    run "$w" "$S/inject-base" strace -f -y -qq -o "$S/order" \
      -e trace=write,pwrite64,writev,pwritev,fallocate,ftruncate,fdatasync,fsync,rename,renameat,renameat2 \
      "$FB" $opts >/dev/null 2>&1
    local unsynced
    unsynced=$(synced_before_renames "$S/order")
    [ -z "$unsynced" ] || fail "inject: ($opts) renamed while not on the disk: $unsynced"
    trials=$((trials + 1))
  done
  echo "inject: $trials runs"
}

attack_inflight() {
  local w=$S/inflight old new trials=0 act hits=0
  "$GEN" "$S/inflight-base" 300 40 >/dev/null
  prepare "$w"
  old=$(state "$w")
  cp -a "$w/c" "$S/inflight-old"
  run "$w" "$S/inflight-base" "$FB" >/dev/null 2>&1
  new=$(state "$w")
  local ms
  # shellcheck disable=SC2317  # called through took_ms
  again() { rm -rf "$w/c" && cp -a "$S/inflight-old" "$w/c" && run "$w" "$S/inflight-base" "$FB"; }
  ms=$(took_ms again)
  local acts=(remove replace link move truncate grow)
  [ "$(id -u)" = 0 ] && acts+=(mount)
  for act in "${acts[@]}"; do
    for ((n = 0; n < RUNS / 10; n++)); do
      local files=$w/c/tbbs/files base=$S/inflight-now
      rm -rf "$w/c" "$base" && cp -a "$S/inflight-old" "$w/c" && cp -a "$S/inflight-base" "$base"
      exec_in "$w" "$base" "$FB" >"$S/out" 2>"$S/err" &
      local pid=$!
      sleep "$(moment "$ms")"
      local staged txt hdr
      staged=$(find "$files" "$w/c/tbbs" -maxdepth 1 -name '*.fbconvert-tmp' 2>/dev/null | shuf -n1)
      txt=$(find "$base/d/RA/filebase/txt" -type f | shuf -n1)
      hdr=$(find "$base/d/RA/filebase/hdr" -type f | shuf -n1)
      case $act in
        remove) [ -n "$staged" ] && rm -f "$staged" ;;
        # as a program moves a file of its own over another
        replace) [ -n "$staged" ] && echo "another program's" >"$S/other" && mv -f "$S/other" "$staged" ;;
        link) [ -n "$staged" ] && ln -f "$staged" "$S/linked" 2>/dev/null ;;
        move) mv "$files" "$files.moved" && mkdir "$files" ;;
        mount) mount -t tmpfs tmpfs "$files" ;;
        truncate) truncate -s $((RANDOM % 2000)) "$txt" "$hdr" ;;
        grow) head -c 100000 /dev/urandom >>"$txt" && head -c 19400 /dev/urandom >>"$hdr" ;;
      esac
      { wait "$pid"; } 2>/dev/null
      local status=$? tag="inflight: $act #$n"
      trials=$((trials + 1))
      [ -n "$staged" ] && hits=$((hits + 1))
      rm -f "$S/linked"
      case $act in
        move)
          [ -z "$(staged_left "$w")" ] || fail "$tag: staged files left"
          if [ $status -ne 0 ]; then
            [ -z "$(find "$files" -mindepth 1 ! -name .fbconvert.lock)" ] || fail "$tag: wrote into the new folder"
            rm -rf "$files" && mv "$files.moved" "$files"
            [ "$(state "$w")" = "$old" ] || fail "$tag: stopped, and the moved folder changed"
          fi
          continue
          ;;
        mount)
          [ $status -ne 0 ] && [ -n "$(find "$files" -mindepth 1 ! -name .fbconvert.lock)" ] &&
            fail "$tag: stopped, and wrote into the folder mounted over its own"
          umount "$files"
          [ -z "$(staged_left "$w")" ] || fail "$tag: staged files left"
          [ $status -eq 0 ] || [ "$(state "$w")" = "$old" ] || fail "$tag: stopped, and files changed"
          continue
          ;;
      esac
      local now
      now=$(state "$w")
      # what a replaced staged file was, were it renamed
      grep -rlq "another program's" "$w/c" --exclude='*.fbconvert-tmp' && fail "$tag: another program's file put in place"
      if [ "$act" = replace ]; then
        # The other program's file stays where it put it (its mv may also have come after
        # the run put its own in place); the rest is the run's.
        local others
        others=$(grep -rl "another program's" "$w/c" --include='*.fbconvert-tmp')
        [ $status -ne 0 ] && [ -z "$others" ] && fail "$tag: another program's file removed"
        # shellcheck disable=SC2086  # one path a line, none with a space
        [ -z "$others" ] || rm -f $others
        now=$(state "$w")
      fi
      [ -z "$(staged_left "$w")" ] || fail "$tag: staged files left"
      if [ "$act" = truncate ] || [ "$act" = grow ]; then
        # the conversion is of what the run read: complete, or nothing changed
        [ $status -eq 0 ] || [ "$now" = "$old" ] || fail "$tag: stopped, and files changed"
        [ $status -le 1 ] || fail "$tag: status $status: $(tail -c 200 "$S/err")"
        continue
      fi
      stopped_or_complete "$tag" $status "$old" "$new" "$now" "$S/err" "$S/out"
    done
  done
  echo "inflight: $trials runs, $hits while the run had staged files"
}

attack_memory() {
  local w=$S/memory old trials=0 opts point
  prepare "$w"
  old=$(state "$w")
  cp -a "$w/c" "$S/memory-old"
  # at W UNITS POINT OPTS...: a run of the test build with an allocation failing at POINT
  at() {
    local at_w=$1 units=$2 at_point=$3
    shift 3
    rm -rf "$at_w" && mkdir -p "$at_w" && cp -a "$S/memory-old" "$at_w/c"
    FBCONVERT_TEST_UNITS=$units FBCONVERT_TEST_OUT_OF_MEMORY=$at_point run "$at_w" "$S/base-new" \
      "$FBT" "$@" >"$at_w.out" 2>"$at_w.err"
    echo $? >"$at_w.status"
    trials=$((trials + 1))
    sed -i "s#$at_w#W#g" "$at_w.err"
    local tag="memory: $at_point ($units, $*)"
    [ -z "$(staged_left "$at_w")" ] || fail "$tag: staged files left"
    grep -q 'Sanitizer\|runtime error' "$at_w.err" && fail "$tag: $(head -c 200 "$at_w.err")"
    [ "$(cat "$at_w.status")" = 0 ] || [ "$(state "$at_w")" = "$old" ] || fail "$tag: stopped, and files changed"
  }
  for opts in "" "--prune" "--prune --report report.txt"; do
    for point in $(seq 1 12 | sed 's/^/area:/') area:500 area:1000 report sync aside rename undo; do
      # shellcheck disable=SC2086
      at "$S/memory-1" serial "$point" $opts
      # shellcheck disable=SC2086
      at "$S/memory-n" 3 "$point" $opts
      if ! cmp -s "$S/memory-1.out" "$S/memory-n.out" || ! cmp -s "$S/memory-1.err" "$S/memory-n.err" ||
        ! cmp -s "$S/memory-1.status" "$S/memory-n.status" ||
        ! diff -r -x .fbconvert.lock -x report.txt "$S/memory-1/c" "$S/memory-n/c" >/dev/null; then
        fail "memory: $point ($opts): one thread and the threads differ"
      fi
    done
    for point in $(seq 1 30 | sed 's/^/entries:/') thread:1 thread:2 thread:3 thread:4; do
      # shellcheck disable=SC2086
      at "$S/memory-n" 3 "$point" $opts
      # shellcheck disable=SC2086
      at "$S/memory-n" 1 "$point" $opts
    done
  done
  # Real allocations refused: each address-space limit, on a generated base.
  "$GEN" "$S/memory-base" 300 40 >/dev/null
  local kb
  for kb in $(seq 8000 4000 120000); do
    rm -rf "$w/c" && cp -a "$S/memory-old" "$w/c"
    (ulimit -v "$kb" && run "$w" "$S/memory-base" "$FB" --prune) >"$S/out" 2>"$S/err"
    local status=$?
    trials=$((trials + 1))
    [ -z "$(staged_left "$w")" ] || fail "memory: ulimit -v $kb: staged files left"
    [ $status -le 1 ] || fail "memory: ulimit -v $kb: status $status: $(tail -c 200 "$S/err")"
    [ $status -eq 0 ] || [ "$(state "$w")" = "$old" ] || fail "memory: ulimit -v $kb: stopped, and files changed"
  done
  echo "memory: $trials runs"
}

attacks=("$@")
[ ${#attacks[@]} -eq 0 ] && attacks=(signals twice limits disk threads inject inflight memory)
for a in "${attacks[@]}"; do
  case $a in
    signals | twice | limits | disk | threads | inject | inflight | memory) "attack_$a" ;;
    *)
      echo "unknown attack: $a" >&2
      exit 2
      ;;
  esac
done
echo "$FAILED failures"
[ $FAILED -eq 0 ]
