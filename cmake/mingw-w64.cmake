# Cross toolchain: 64-bit Windows with MinGW-w64, POSIX thread model, static runtime.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

# The cross-built libraries live in a cache outside the clone (scripts/build-mingw-deps.sh).
if(NOT DUV_MINGW_PREFIX)
  if(DEFINED ENV{DUV_MINGW_PREFIX})
    set(DUV_MINGW_PREFIX "$ENV{DUV_MINGW_PREFIX}")
  elseif(DEFINED ENV{XDG_CACHE_HOME})
    set(DUV_MINGW_PREFIX "$ENV{XDG_CACHE_HOME}/duvodedov2/mingw64")
  else()
    set(DUV_MINGW_PREFIX "$ENV{HOME}/.cache/duvodedov2/mingw64")
  endif()
endif()
set(DUV_MINGW_PREFIX "${DUV_MINGW_PREFIX}" CACHE PATH "Prefix of the MinGW-built dependencies")

set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32 "${DUV_MINGW_PREFIX}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run.sh")
