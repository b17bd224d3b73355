# Cross-build for 64-bit Windows with mingw-w64. This tree exists only so that the
# tests can run under 64-bit Wine on machines whose kernel runs no 32-bit code;
# the i686 tree (mingw-i686.cmake) is the product.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

# Static runtime: the programs import system DLLs only.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Tests are Windows executables; ctest runs them through the session's 64-bit
# loader (scripts/wine-session.sh puts a "wine" for it on PATH).
set(CMAKE_CROSSCOMPILING_EMULATOR wine)
