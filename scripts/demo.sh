#!/usr/bin/env bash
# Builds the release programs, builds the sample Remote Access installation of
# examples/sample into demo/ (made afresh), converts it with fbconvert and shows what
# came out. Installs CMake and g++ first when they are missing and this runs as root.
#
#   demo/d/RA/            the Remote Access installation (drive D:, RA=D:\RA)
#   demo/c/tbbs/files/    the TBBS file section the converter writes (drive C:)
#   demo/                 the current folder of the run: filemenu.sdl, allfiles.txt
#   demo/console.txt      what the converter printed
#   demo/report.txt       its report of what the conversion kept, hid, cut and changed
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

. scripts/lib/build-tools.sh
need_build_tools

# The release preset builds the two programs alone, without the tests.
jobs=$(nproc 2>/dev/null || echo 2)
echo "== Building the release programs into build/release/"
cmake --preset release >/dev/null
cmake --build --preset release -j "$jobs" >/dev/null
bin="$root/build/release"

echo "== Building the sample installation into demo/d/RA/"
rm -rf demo
mkdir -p demo/c/tbbs/files demo/d
"$bin/fbmkbase" examples/sample/manifest.txt demo/d/RA

# Output files end their lines in CR LF and hold code-page-437 text: shown here with
# plain line ends, converted for this terminal where iconv can.
show() {
  if command -v iconv >/dev/null 2>&1; then
    tr -d '\r' | iconv -f CP437 -t UTF-8 2>/dev/null || true
  else
    tr -d '\r'
  fi
}

echo "== Converting, in demo/:"
echo "   RA='D:\\RA' FBCONVERT_DRIVE_C=$root/demo/c FBCONVERT_DRIVE_D=$root/demo/d fbconvert --report report.txt"
status=0
(cd demo && RA='D:\RA' FBCONVERT_DRIVE_C="$root/demo/c" FBCONVERT_DRIVE_D="$root/demo/d" \
  "$bin/fbconvert" --report report.txt >console.txt) || status=$?
echo
echo "-- the console (demo/console.txt, $(wc -l <demo/console.txt) lines), its start and end:"
head -n 24 demo/console.txt | show
echo "   ..."
tail -n 4 demo/console.txt | show
echo "   ($(grep -c "Can't find RA HDR file" demo/console.txt) of the 1000 area numbers have no header file.)"
if [ "$status" != 0 ]; then
  echo "fbconvert ended with status $status" >&2
  exit "$status"
fi

echo "-- the files produced:"
for f in demo/filemenu.sdl demo/allfiles.txt $(cd demo && ls c/tbbs/files | sort -V | sed 's|^|demo/c/tbbs/files/|'); do
  printf '   %-30s %6d bytes %4d lines\n' "$f" "$(wc -c <"$f")" "$(wc -l <"$f")"
done

for f in c/tbbs/files/files.far filemenu.sdl c/tbbs/files/FGROUP03.FAR c/tbbs/files/1.dir \
  allfiles.txt; do
  echo
  echo "-- head of demo/$f:"
  head -n 12 "demo/$f" | show
done
echo
echo "Done. Look around demo/, or run scripts/test.sh for the test suite."
