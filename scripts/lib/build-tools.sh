# Sourced by the scripts that build: `need_build_tools [gtest]` makes sure CMake and a C++
# compiler are there (and GoogleTest with `gtest`). When something is missing it installs
# it with apt-get if this runs as root, otherwise says what to install and exits with 2.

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

need_build_tools() {
  local packages=()
  command -v cmake >/dev/null 2>&1 || packages+=(cmake make)
  command -v c++ >/dev/null 2>&1 || command -v g++ >/dev/null 2>&1 || packages+=(g++)
  if [ "${1:-}" = gtest ] && [ ! -f /usr/include/gtest/gtest.h ]; then
    packages+=(libgtest-dev googletest)
  fi
  [ ${#packages[@]} -gt 0 ] || return 0
  install_packages "Missing build tools. Install them first" "${packages[@]}"
}
