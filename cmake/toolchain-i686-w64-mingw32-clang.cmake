# Cross-compiles for 32-bit Windows with Debian's clang against the same mingw-w64 headers and the same
# posix-thread libstdc++ as the GCC toolchain, whose settings (target root, Wine) this file takes over.
# windres compiles the resources, as with GCC.
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-i686-w64-mingw32.cmake)

# The mingw GCC driver links (GNU ld), with the link rules rewritten to call it in place of clang: lld
# does not link the posix libstdc++ here.
set(REVUVIREZ_LINK_DRIVER_C ${CMAKE_C_COMPILER})
set(REVUVIREZ_LINK_DRIVER_CXX ${CMAKE_CXX_COMPILER})
set(CMAKE_USER_MAKE_RULES_OVERRIDE ${CMAKE_CURRENT_LIST_DIR}/clang-gcc-link-rules.cmake)

set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_C_COMPILER_TARGET ${REVUVIREZ_MINGW_TRIPLE})
set(CMAKE_CXX_COMPILER_TARGET ${REVUVIREZ_MINGW_TRIPLE})

# clang finds the mingw-w64 headers by itself, but not GCC's C++ library; it takes the posix build of it,
# as the GCC toolchain does.
set(REVUVIREZ_MINGW_GCC_DIR /usr/lib/gcc/${REVUVIREZ_MINGW_TRIPLE}/12-posix)
set(CMAKE_CXX_FLAGS_INIT "-isystem ${REVUVIREZ_MINGW_GCC_DIR}/include/c++ \
-isystem ${REVUVIREZ_MINGW_GCC_DIR}/include/c++/${REVUVIREZ_MINGW_TRIPLE}")
