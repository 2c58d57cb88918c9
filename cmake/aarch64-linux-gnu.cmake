# Cross-compiles the Linux programs for 64-bit Arm (Debian's arm64) with Debian's
# g++-aarch64-linux-gnu; tests run under qemu-aarch64.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(FBCONVERT_CROSS_TRIPLE aarch64-linux-gnu)
set(FBCONVERT_QEMU_CPU aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-gnu-cross.cmake)
