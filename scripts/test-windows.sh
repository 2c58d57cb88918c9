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
command -v groff >/dev/null 2>&1 || packages+=(groff-base)  # the manuals as plain text
command -v unzip >/dev/null 2>&1 || packages+=(unzip)
[ ${#packages[@]} -eq 0 ] || install_packages "Missing tools. Install them first" "${packages[@]}"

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
stop_wine() {
  wineserver -k >/dev/null 2>&1 || true
  wineserver -w >/dev/null 2>&1 || true  # gone before anything starts wine again
}
stop_wine  # a server that an earlier run left in this prefix
trap stop_wine EXIT
wineserver -p </dev/null >/dev/null 2>&1
wineboot --init </dev/null >/dev/null 2>&1

cmake --preset windows -DFBCONVERT_TESTS=ON
cmake --build --preset windows -j "$jobs"
# Now and then wine fails to start a program at all (no output, within milliseconds): a
# test that fails is run once more, and fails the suite only when it fails again.
ctest --test-dir build/windows -j "$jobs" --output-on-failure --no-tests=error \
  --repeat until-pass:2

# The same runs by the Linux and the Windows programs give the same files byte for byte,
# the same console once CR LF is read as LF, and the same exit status: the sample, and
# each fatal path. The Linux programs are the dev build of scripts/test.sh when there is
# one, else the release build.
linux=build/dev
if [ ! -x "$linux/fbconvert" ] || [ ! -x "$linux/fbmkbase" ]; then
  linux=build/release
  cmake --preset release >/dev/null
  cmake --build --preset release -j "$jobs" >/dev/null
fi
check=build/windows-check
rm -rf "$check"
failures=0
# compare NAME SETUP: SETUP changes the sample installation in the current folder
# (d/RA, c/tbbs/files, work) before both programs convert their own copy of it.
compare() {
  local name=$1 setup=$2 system
  for system in linux windows; do
    mkdir -p "$check/$name/$system/c/tbbs/files" "$check/$name/$system/d" \
      "$check/$name/$system/work"
    "$linux/fbmkbase" examples/sample/manifest.txt "$check/$name/$system/d/RA" >/dev/null
    (cd "$check/$name/$system" && eval "$setup")
  done
  local l=$check/$name/linux w=$check/$name/windows
  local ls=0 ws=0
  (cd "$l/work" && RA='D:\RA' FBCONVERT_DRIVE_C="$PWD/../c" FBCONVERT_DRIVE_D="$PWD/../d" \
    "$OLDPWD/$linux/fbconvert" >../console.txt 2>/dev/null) || ls=$?
  # The program prints its banner first, so a run without any console output is one wine
  # failed to start (see above): it is tried once more, as CTest does.
  local attempt
  for attempt in 1 2; do
    ws=0
    (cd "$w/work" && RA='D:\RA' FBCONVERT_DRIVE_C="$(winepath -w ../c)" \
      FBCONVERT_DRIVE_D="$(winepath -w ../d)" wine "$OLDPWD/build/windows/fbconvert.exe" \
      >../console.crlf 2>/dev/null) || ws=$?
    [ ! -s "$w/console.crlf" ] || break
    echo "wine started no program on: $name (attempt $attempt)" >&2
  done
  # The Windows console is in text mode: every line ends in CR LF, once.
  if grep -q -v $'\r$' "$w/console.crlf"; then
    echo "Windows console line without CR LF on: $name" >&2
    failures=$((failures + 1))
  fi
  sed 's/\r$//' "$w/console.crlf" >"$w/console.txt" && rm "$w/console.crlf"
  if [ "$ls" != "$ws" ] || ! diff -r "$l" "$w" >/dev/null; then
    echo "Linux and Windows differ on: $name (exit status $ls and $ws)" >&2
    diff -r "$l" "$w" | head -20 >&2 || true
    failures=$((failures + 1))
  fi
}
compare sample true
compare no-config 'rm d/RA/config.ra'
compare no-groups 'rm d/RA/FGROUPS.RA'
compare no-areas 'rm d/RA/files.ra'
compare no-description-file 'rm d/RA/filebase/txt/fdb3.txt'
compare no-output-folder 'rm -r c/tbbs/files'
compare config-is-a-folder 'rm d/RA/config.ra && mkdir d/RA/config.ra'
compare header-is-a-folder 'rm d/RA/filebase/hdr/fdb2.hdr && mkdir d/RA/filebase/hdr/fdb2.hdr'
compare allfiles-is-a-folder 'mkdir work/allfiles.txt'
compare menu-is-a-folder 'mkdir work/filemenu.sdl'

# The zip a Windows user unpacks: the programs and their documents, the text files with
# CR LF line ends.
version=$(sed -n 's/^project(fbconvert VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
zip=fbconvert-$version-win64.zip
(cd build/windows && rm -f "$zip" && cpack -G ZIP >/dev/null)
unpacked=$check/zip
unzip -q "build/windows/$zip" -d "$unpacked"
for f in fbconvert.exe fbmkbase.exe README.txt CHANGELOG.txt LICENSE.txt fbconvert.txt \
  fbmkbase.txt examples/sample/manifest.txt; do
  if [ ! -s "$unpacked/fbconvert-$version-win64/$f" ]; then
    echo "build/windows/$zip lacks $f" >&2
    failures=$((failures + 1))
  elif [[ $f != *.exe ]] && grep -q -v $'\r$' "$unpacked/fbconvert-$version-win64/$f"; then
    echo "build/windows/$zip: $f has a line without CR LF" >&2
    failures=$((failures + 1))
  fi
done

# Stock Windows opens no Markdown file: the documents are .txt.
if unzip -Z1 "build/windows/$zip" | grep '\.md$' >&2; then
  echo "build/windows/$zip holds Markdown files, which Windows does not open" >&2
  failures=$((failures + 1))
fi

# The README's cmd.exe commands for a newcomer, as typed on a machine with nothing else
# on it: the zip unpacked into C:\, its folder put on the PATH, the sample built and
# converted in folders of its own (C:\SAMPLE), the summary found in the log, and no
# C:\TBBS made: trying the sample never touches a board's folders.
readme=$check/readme
mkdir -p "$readme"
rm -rf "$WINEPREFIX/drive_c/TBBS" "$WINEPREFIX/drive_c/SAMPLE" "$WINEPREFIX/drive_c/fbconvert-"*
cp -r "$unpacked/fbconvert-$version-win64" "$WINEPREFIX/drive_c/"
# readme_block TEXT: the lines of the indented block that follows the README line ending
# in TEXT.
readme_block() {
  awk -v text="$1" 'index($0, text) > 0 && index($0, text) == length($0) - length(text) + 1 {
         block = 1; next }
       block && /^    / { sub(/^    /, ""); print; seen = 1; next }
       seen { exit }' README.md
}
{
  readme_block 'put that folder on the `PATH` of this window:'
  readme_block 'output kept in a log:'
} | sed 's/$/\r/' >"$readme/commands.bat"
(cd "$readme" && wine cmd /c commands.bat </dev/null >console.txt 2>&1) || true
# Wine's findstr finds nothing, so the summary the README's findstr shows is looked for
# in the log itself.
if ! grep -q "fbconvert $version" "$readme/console.txt" ||
  ! grep -q -x $'0\r' "$readme/console.txt" ||
  ! grep -q -x $' File Areas checked: 1000, Areas converted: 7, Total # Files: 26\r' \
    "$WINEPREFIX/drive_c/SAMPLE/C/TBBS/convert.log" ||
  [ ! -s "$WINEPREFIX/drive_c/SAMPLE/C/TBBS/FILES/files.far" ] ||
  [ -e "$WINEPREFIX/drive_c/TBBS" ]; then
  echo "The README's cmd.exe commands did not convert the sample:" >&2
  cat "$readme/commands.bat" >&2
  tail -n 5 "$readme/console.txt" >&2
  failures=$((failures + 1))
fi

# Ctrl-C part-way through a run: wine hands a SIGINT to the program as a console Ctrl-C.
# The run waits on a console pipe that is not read; the staged files must go, no output
# be made (the lock files a run leaves aside), and the status be 130.
interrupt=$check/interrupt
mkdir -p "$interrupt/c/tbbs/files" "$interrupt/d" "$interrupt/work"
"$linux/fbmkbase" examples/sample/manifest.txt "$interrupt/d/RA" >/dev/null
for n in $(seq 20 400); do  # enough areas for the console to fill the pipe
  cp "$interrupt/d/RA/filebase/hdr/fdb1.hdr" "$interrupt/d/RA/filebase/hdr/fdb$n.hdr"
  cp "$interrupt/d/RA/filebase/txt/fdb1.txt" "$interrupt/d/RA/filebase/txt/fdb$n.txt"
done
mkfifo "$interrupt/console"
exec 3<>"$interrupt/console"
(cd "$interrupt/work" && RA='D:\RA' FBCONVERT_DRIVE_C="$(winepath -w ../c)" \
  FBCONVERT_DRIVE_D="$(winepath -w ../d)" exec wine "$OLDPWD/build/windows/fbconvert.exe" \
  >../console 2>../err) &
run=$!
for _ in $(seq 1 200); do
  [ -e "$interrupt/c/tbbs/files/.100.dir.fbconvert-tmp" ] && break
  sleep 0.1
done
kill -INT "$run"
status=0
wait "$run" || status=$?
exec 3<&-
# The handler removes staged files the run still holds open; wine removes such a file when
# its last handle closes, which can come a moment after the program's status is known.
leftover() { find "$interrupt/c" "$interrupt/work" -mindepth 1 -type f ! -name .fbconvert.lock; }
for _ in $(seq 1 30); do
  [ -z "$(leftover)" ] && break
  sleep 0.1
done
if [ "$status" != 130 ] || [ "$(cat "$interrupt/err")" != $'fbconvert: interrupted: no file was changed\r' ] ||
  [ -n "$(leftover)" ]; then
  echo "Ctrl-C did not leave the Windows run's outputs as they were (status $status):" >&2
  cat "$interrupt/err" >&2
  leftover | head >&2
  failures=$((failures + 1))
fi

[ "$failures" = 0 ] || exit 1
echo "scripts/test-windows.sh: Linux and Windows runs agree on the sample and every fatal" \
  "path; Ctrl-C leaves the outputs as they were; the README's cmd.exe commands convert the" \
  "sample; build/windows/$zip holds the programs and their documents"
