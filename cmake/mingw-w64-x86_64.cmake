# Cross-compiles the Windows programs with Debian's mingw-w64 (the posix thread model,
# which GoogleTest's std::mutex needs). Everything is linked statically, so fbconvert.exe
# and fbmkbase.exe need no DLL beyond the system's. Tests run under wine when it is there.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(FBCONVERT_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${FBCONVERT_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${FBCONVERT_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${FBCONVERT_MINGW}-windres)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Libraries and packages (GoogleTest) come from the mingw-w64 tree and from the folder
# scripts/test-windows.sh installs the Windows build of GoogleTest into.
set(FBCONVERT_WINDOWS_DEPS "${CMAKE_CURRENT_LIST_DIR}/../build/windows-deps"
    CACHE PATH "Prefix holding the Windows builds of the test dependencies")
set(CMAKE_FIND_ROOT_PATH /usr/${FBCONVERT_MINGW} ${FBCONVERT_WINDOWS_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Test programs (and GoogleTest's listing of their tests at build time) run under wine, in
# a wine prefix of the build's own.
find_program(FBCONVERT_WINE NAMES wine wine64)
set(FBCONVERT_WINE_PREFIX "${CMAKE_CURRENT_LIST_DIR}/../build/windows-wine"
    CACHE PATH "The wine prefix the Windows tests run in")
if(FBCONVERT_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR env WINEPREFIX=${FBCONVERT_WINE_PREFIX} WINEDEBUG=-all
                                    ${FBCONVERT_WINE})
endif()
