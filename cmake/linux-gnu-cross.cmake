# Shared by the Linux cross toolchain files: each sets FBCONVERT_CROSS_TRIPLE (the Debian
# cross compiler's prefix, e.g. aarch64-linux-gnu) and CMAKE_SYSTEM_PROCESSOR, then
# includes this file. The compilers are Debian's g++-TRIPLE; the target's libraries come
# from /usr/TRIPLE, and GoogleTest from the folder scripts/test-cross.sh builds it into.
# Test programs (and GoogleTest's listing of their tests at build time) run under
# qemu-user with the target's libraries from /usr/TRIPLE.
set(CMAKE_SYSTEM_NAME Linux)

set(CMAKE_C_COMPILER ${FBCONVERT_CROSS_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${FBCONVERT_CROSS_TRIPLE}-g++)

set(FBCONVERT_CROSS_DEPS "${CMAKE_CURRENT_LIST_DIR}/../build/${FBCONVERT_CROSS_TRIPLE}-deps"
    CACHE PATH "Prefix holding the target's builds of the test dependencies")
set(CMAKE_FIND_ROOT_PATH /usr/${FBCONVERT_CROSS_TRIPLE} ${FBCONVERT_CROSS_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(FBCONVERT_QEMU qemu-${FBCONVERT_QEMU_CPU})
if(FBCONVERT_QEMU)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${FBCONVERT_QEMU} -L /usr/${FBCONVERT_CROSS_TRIPLE})
endif()
