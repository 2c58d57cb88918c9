# Sourced by the scripts that build: `need_build_tools [gtest]` makes sure CMake and a C++
# compiler new enough are there (and GoogleTest with `gtest`). When something is missing
# it installs it with apt-get if this runs as root, otherwise says what to install and
# exits with 2; a version too old it names with what the build needs.

# `install_packages [--no-recommends] ADVICE PACKAGE...` installs the packages with
# apt-get if this runs as root (without the packages they only recommend, when asked);
# otherwise prints ADVICE (what is missing, to install first) with the command that
# installs them, and exits with 2.
install_packages() {
  local options=()
  if [ "$1" = --no-recommends ]; then
    options+=(--no-install-recommends)
    shift
  fi
  local advice=$1
  shift
  if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null 2>&1; then
    echo "Installing: $*"
    DEBIAN_FRONTEND=noninteractive apt-get update -q
    DEBIAN_FRONTEND=noninteractive apt-get install -y -q -o DPkg::Lock::Timeout=300 \
      "${options[@]}" "$@"
  else
    echo "$advice, e.g.: sudo apt-get install ${options[*]}${options[*]:+ }$*" >&2
    exit 2
  fi
}

# What the build needs: CMake 3.25 (the presets' format) and a C++20 compiler, GCC 12 or
# Clang 14 with the C++ library of GCC 12. Debian 12 and Ubuntu 24.04 have them as their
# cmake and g++; Ubuntu 22.04 has CMake 3.22 and GCC 11, with g++-12 as a package of its
# own and a newer CMake from Kitware's APT repository or `pip install cmake`.
FBCONVERT_CMAKE_LEAST=3.25
FBCONVERT_GCC_LEAST=12
FBCONVERT_CLANG_LEAST=14

# `version_at_least VERSION LEAST` succeeds when VERSION is LEAST or later.
version_at_least() {
  [ "$(printf '%s\n%s\n' "$2" "$1" | sort -V | head -n 1)" = "$2" ]
}

# `need_build_tools [gtest]` makes sure CMake, make and a C++ compiler of the versions
# above are there (and GoogleTest with `gtest`): missing ones it installs as root with
# apt-get; a version too old it names with what is needed, and exits with 2. When the
# default g++ is too old but a g++-N new enough is installed, it exports CXX=g++-N so that
# CMake takes that one.
need_build_tools() {
  local packages=() problems=() version cxx
  if ! command -v cmake >/dev/null 2>&1; then
    packages+=(cmake)
  else
    version=$(cmake --version | sed -n '1s/^cmake version \([0-9][0-9.]*\).*/\1/p')
    version_at_least "${version:-0}" "$FBCONVERT_CMAKE_LEAST" ||
      problems+=("CMake ${version:-of unknown version} found; the build needs CMake $FBCONVERT_CMAKE_LEAST or later (Debian 12 and Ubuntu 24.04 have it; on Ubuntu 22.04 take it from Kitware's APT repository, apt.kitware.com, or with 'pip install cmake')")
  fi
  command -v make >/dev/null 2>&1 || packages+=(make)
  cxx=${CXX:-}
  if [ -z "$cxx" ]; then
    if command -v c++ >/dev/null 2>&1; then
      cxx=c++
    elif command -v g++ >/dev/null 2>&1; then
      cxx=g++
    fi
  fi
  if [ -z "$cxx" ]; then
    packages+=(g++)
  elif ! command -v "$cxx" >/dev/null 2>&1; then
    problems+=("CXX names $cxx, which is not installed")
  elif "$cxx" --version 2>/dev/null | head -n 1 | grep -qi clang; then
    version=$("$cxx" -dumpversion 2>/dev/null)
    version_at_least "${version:-0}" "$FBCONVERT_CLANG_LEAST" ||
      problems+=("$cxx is Clang ${version:-of unknown version}; the build needs Clang $FBCONVERT_CLANG_LEAST or GCC $FBCONVERT_GCC_LEAST or later")
  else
    version=$("$cxx" -dumpfullversion -dumpversion 2>/dev/null | head -n 1)
    if ! version_at_least "${version:-0}" "$FBCONVERT_GCC_LEAST"; then
      local newer="" n
      for n in 14 13 12; do
        if command -v "g++-$n" >/dev/null 2>&1; then
          newer=g++-$n
          break
        fi
      done
      if [ -n "$newer" ] && [ -z "${CXX:-}" ]; then
        echo "$cxx is GCC $version; building with $newer (CXX=$newer)" >&2
        export CXX=$newer
      elif [ -z "${CXX:-}" ] && [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null 2>&1; then
        packages+=("g++-$FBCONVERT_GCC_LEAST")
        export CXX=g++-$FBCONVERT_GCC_LEAST
      else
        problems+=("$cxx is GCC ${version:-of unknown version}; the build needs GCC $FBCONVERT_GCC_LEAST or later (on Ubuntu 22.04: sudo apt-get install g++-12, then build with CXX=g++-12)")
      fi
    fi
  fi
  if [ "${1:-}" = gtest ] && [ ! -f /usr/include/gtest/gtest.h ]; then
    packages+=(libgtest-dev googletest)
  fi
  if [ ${#problems[@]} -gt 0 ]; then
    printf 'Build tools too old: %s.\n' "${problems[@]}" >&2
    exit 2
  fi
  [ ${#packages[@]} -gt 0 ] || return 0
  install_packages "Missing build tools. Install them first" "${packages[@]}"
}
