# Cross-compiles for 32-bit Windows with Debian's clang 19 and links with its lld 19, against the same
# mingw-w64 headers, run time and posix-thread libstdc++ as the GCC toolchain, whose settings (target
# root, Wine) this file takes over. windres compiles the resources, as with GCC.
#
# Every image is built with Control Flow Guard: clang checks each indirect call through
# __guard_check_icall_fptr, and lld writes the table of the functions whose address is taken and sets
# GUARD_CF. The load configuration that points the loader at them is the project's own
# (cmake/RevuvIrezLoadConfig.c, linked into every image when REVUVIREZ_CONTROL_FLOW_GUARD is on): the
# run time of Debian's mingw-w64 has none. docs/security.md says what the guard covers and what not.
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-i686-w64-mingw32.cmake)

set(CMAKE_C_COMPILER clang-19)
set(CMAKE_CXX_COMPILER clang++-19)
set(CMAKE_C_COMPILER_TARGET ${REVUVIREZ_MINGW_TRIPLE})
set(CMAKE_CXX_COMPILER_TARGET ${REVUVIREZ_MINGW_TRIPLE})
set(REVUVIREZ_CONTROL_FLOW_GUARD ON)
set(REVUVIREZ_LINKER_LLD ON)

# clang finds the mingw-w64 headers by itself, but takes the win32-thread build of GCC's C++ library;
# this takes the posix build of it, as the GCC toolchain does, headers and libraries (its folder searched
# before the one clang adds). The posix libstdc++ needs winpthreads, which the GCC driver links by itself.
set(REVUVIREZ_MINGW_GCC_DIR /usr/lib/gcc/${REVUVIREZ_MINGW_TRIPLE}/12-posix)
# scripts/tidy.sh configures a tree that it never builds, for the compile commands of Debian's
# clang-tidy (14), which does not know -mguard: the guard's flag is left out of them.
if(REVUVIREZ_TIDY_COMMANDS)
    set(revuvirez_guard_flag "")
else()
    set(revuvirez_guard_flag "-mguard=cf")
endif()
set(CMAKE_C_FLAGS_INIT "${revuvirez_guard_flag}")
set(CMAKE_CXX_FLAGS_INIT "${revuvirez_guard_flag} -isystem ${REVUVIREZ_MINGW_GCC_DIR}/include/c++ \
-isystem ${REVUVIREZ_MINGW_GCC_DIR}/include/c++/${REVUVIREZ_MINGW_TRIPLE}")
# --no-guard-longjmp: lld would otherwise claim a longjmp target table, and an empty one, since no object
# marks its setjmp sites (winpthreads calls _setjmp3 and longjmp, built by GCC).
# (lld takes an archive's members wherever it stands on the line, so -lpthread may come first.)
#
# The debug id (cmake/RevuvIrezRelease.cmake: --build-id and --pdb) is lld's CodeView record, whose GUID
# lld derives from the linked contents. lld writes the PDB's whole path into the record, where GNU ld
# writes its file name only; -pdbaltpath keeps the name alone, so that no build folder is written into
# the binaries and two builds in two folders stay identical. With the name, Wine's dbghelp reads the
# record as it reads GNU ld's (a record without one makes it fault while the crash reporter writes).
# The PDB's own paths are kept out of the GUID too (cmake/RevuvIrezRelease.cmake, -pdbsourcepath).
# A PDB turns lld's COFF symbol table off, which GNU ld writes and the debug files keep for nm and
# lldb: -debug:symtab writes it again.
# The C links take the C++ run time's options too (-static-libstdc++), which clang notes as unused.
#
# lld drops the frame descriptions of libstdc++'s COMDAT functions (std::wstring's among them), whose
# sections carry no symbol in Debian's archive: an exception thrown through them would end in
# std::terminate. The links take a copy of the archive with those symbols added
# (cmake/RevuvIrezEhFrameSymbols.py says what and why), written at configure time into lld-runtime/ of
# each tree, try_compile's too (a quarter of a second), and searched before GCC's folder. The folder is
# named relative to the tree, where Ninja links: lld writes its command line into the PDB, whose
# contents make the debug id, and a build folder's whole path would make two builds differ.
set(revuvirez_lld_runtime_dir ${CMAKE_BINARY_DIR}/lld-runtime)
set(revuvirez_eh_frame_tool ${CMAKE_CURRENT_LIST_DIR}/RevuvIrezEhFrameSymbols.py)
set(revuvirez_libstdcxx ${REVUVIREZ_MINGW_GCC_DIR}/libstdc++.a)
set(revuvirez_libstdcxx_copy ${revuvirez_lld_runtime_dir}/libstdc++.a)
if(NOT EXISTS ${revuvirez_libstdcxx_copy}
   OR ${revuvirez_libstdcxx} IS_NEWER_THAN ${revuvirez_libstdcxx_copy}
   OR ${revuvirez_eh_frame_tool} IS_NEWER_THAN ${revuvirez_libstdcxx_copy})
    find_program(REVUVIREZ_PYTHON3 python3 REQUIRED)
    file(MAKE_DIRECTORY ${revuvirez_lld_runtime_dir})
    execute_process(
        COMMAND ${REVUVIREZ_PYTHON3} ${revuvirez_eh_frame_tool} ${revuvirez_libstdcxx} ${revuvirez_libstdcxx_copy}.new
        RESULT_VARIABLE revuvirez_eh_frame_result)
    if(NOT revuvirez_eh_frame_result EQUAL 0)
        message(FATAL_ERROR "could not write ${revuvirez_libstdcxx_copy}")
    endif()
    file(RENAME ${revuvirez_libstdcxx_copy}.new ${revuvirez_libstdcxx_copy})
endif()
set(revuvirez_link_flags "-fuse-ld=lld -mguard=cf -Wl,--no-guard-longjmp -Wl,--Xlink=-pdbaltpath:%_PDB% -Wl,--Xlink=-debug:symtab -Wl,--Xlink=-pdbsourcepath:/build \
-Llld-runtime -L${REVUVIREZ_MINGW_GCC_DIR} -lpthread -Wno-unused-command-line-argument")
foreach(kind EXE SHARED MODULE)
    set(CMAKE_${kind}_LINKER_FLAGS_INIT "${revuvirez_link_flags}")
endforeach()
