# Cross-compiles barpic.exe for 64-bit Windows with Debian's mingw-w64 (the posix thread model,
# which std::thread and friends need) and runs what it builds, the tests included, under Wine.
#   cmake -S . -B build-windows -G Ninja --toolchain cmake/mingw-w64-x86_64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(BARPIC_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${BARPIC_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${BARPIC_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${BARPIC_MINGW_TRIPLET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${BARPIC_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Debian's wrapper picks the 64-bit loader for a 64-bit program.
find_program(BARPIC_WINE NAMES wine wine64)
if(BARPIC_WINE)
  # Through a wrapper that runs again a test program that Wine ended before it started.
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../tests/support/wine-run)
endif()
