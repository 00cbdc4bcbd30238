# Cross-compiling for 64-bit Windows with Debian's mingw-w64 toolchain (posix threads).
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/MingwToolchain.cmake ...
# The C++ runtime, libgcc and winpthread are linked statically, so that the binaries import only
# the system's own DLLs.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)

set(LOWKRAFT_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${LOWKRAFT_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${LOWKRAFT_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${LOWKRAFT_MINGW_TRIPLE}-windres)
set(CMAKE_AR ${LOWKRAFT_MINGW_TRIPLE}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${LOWKRAFT_MINGW_TRIPLE}-gcc-ranlib-posix CACHE FILEPATH "")

set(CMAKE_FIND_ROOT_PATH /usr/${LOWKRAFT_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++ -static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++ -static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++ -static")
