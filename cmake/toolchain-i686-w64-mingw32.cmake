# Cross-compiles for 32-bit Windows with mingw-w64 and runs what it builds under Wine.
#
# The posix thread model is required: the win32 model has no std::mutex, and GoogleTest needs it.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)

set(REVUVIREZ_MINGW_TRIPLE i686-w64-mingw32)
set(CMAKE_C_COMPILER ${REVUVIREZ_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${REVUVIREZ_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${REVUVIREZ_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${REVUVIREZ_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# Packages too (GoogleTest): the build machine's own are for Linux.
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Test executables, and the tools the build runs (the sealing tool), start through Wine.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run.sh)
