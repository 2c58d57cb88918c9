# Cross-compiles the Linux programs for IBM Z (Debian's s390x), a big-endian machine,
# with Debian's g++-s390x-linux-gnu; tests run under qemu-s390x.
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(FBCONVERT_CROSS_TRIPLE s390x-linux-gnu)
set(FBCONVERT_QEMU_CPU s390x)
include(${CMAKE_CURRENT_LIST_DIR}/linux-gnu-cross.cmake)
