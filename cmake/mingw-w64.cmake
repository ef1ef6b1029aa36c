# What both Windows cross builds share: Debian's mingw-w64 with the posix
# thread model (std::mutex and std::thread need it), for the processor the
# including toolchain file names. The compiler runtime and winpthread are
# linked statically, so the programs need no DLL beside the system's.
set(CMAKE_SYSTEM_NAME Windows)
set(QDX_MINGW_TRIPLE ${CMAKE_SYSTEM_PROCESSOR}-w64-mingw32)

set(CMAKE_C_COMPILER ${QDX_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QDX_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${QDX_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${QDX_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
