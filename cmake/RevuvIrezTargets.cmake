# Small helpers shared by the folders' CMakeLists.

# The image settings of every program and library the hall installs (kind: EXECUTABLE or LIBRARY).
# - OS and subsystem version 6.1: the programs need Windows 7 SP1 (the import list the tests keep says
#   why), and an older Windows then refuses them with its own message instead of failing on a missing
#   import. GNU ld's default is 4.0.
# - Executables are terminal-server aware: Remote Desktop sessions then give them no per-user copies of
#   the system's INI files and registry keys. (A DLL's flag is ignored.)
# - NO_SEH: no code in these images registers a frame-based exception handler (i686 GCC unwinds with
#   DWARF tables, and the run-time libraries linked in use vectored handlers and the top-level filter
#   only; docs/security.md gives the evidence, which the Release.NoFrameHandlers test checks).
# GNU ld keeps DYNAMIC_BASE, NX_COMPAT and the relocations by default.
function(revuvirez_image_options target kind)
    if(NOT MINGW)
        return()
    endif()
    target_link_options(${target} PRIVATE
        "LINKER:--major-os-version=6,--minor-os-version=1,--major-subsystem-version=6,--minor-subsystem-version=1"
        "LINKER:--no-seh")
    if(kind STREQUAL "EXECUTABLE")
        target_link_options(${target} PRIVATE "LINKER:--tsaware")
    endif()
endfunction()

# A GUI-subsystem program with the wide entry point wWinMain. (MSVC finds the wide entry points by
# itself; mingw needs -municode.)
function(revuvirez_gui_executable target)
    add_executable(${target} WIN32 ${ARGN})
    revuvirez_image_options(${target} EXECUTABLE)
    if(MINGW)
        target_link_options(${target} PRIVATE -municode)
    endif()
endfunction()

# A console program with the wide entry point wmain.
function(revuvirez_console_executable target)
    add_executable(${target} ${ARGN})
    revuvirez_image_options(${target} EXECUTABLE)
    if(MINGW)
        target_link_options(${target} PRIVATE -municode)
    endif()
endfunction()

# A DLL named exactly as given (no "lib" prefix), exporting its functions under their bare names.
function(revuvirez_component target output_name)
    add_library(${target} SHARED ${ARGN})
    revuvirez_image_options(${target} LIBRARY)
    set_target_properties(${target} PROPERTIES PREFIX "" OUTPUT_NAME ${output_name})
    if(MINGW)
        # cdecl exports already carry bare names; this keeps stdcall ones from gaining an @N suffix.
        # (MSVC would need a .def file for that; every export of abi/ComponentAbi.h is cdecl.)
        target_link_options(${target} PRIVATE -Wl,--kill-at)
    endif()
endfunction()

# Installs a target into the hall layout (DESTINATION relative to the hall's root) and records it, so
# that the tests' staged hall is installed only after everything in it is built.
#
# With the GNU toolchains the hall gets a copy without debug sections or symbols, made after each link
# into the build's "release" folder. The debug information goes into NAME.debug there, which the copy
# names in its .gnu_debuglink section (with the debug file's CRC), so that gdb or addr2line finds it
# beside the binary or in a folder given to them. The debug files are installed only on request:
# "cmake --install BUILD --component debug --prefix DIR" lays them out as a symbol store, by each binary's
# file name and debug id (cmake/RevuvIrezDebugStore.cmake), so that one DIR holds those of every release.
# Stripping leaves the code section and the entry point as they were, and the sealing at install reads
# the stripped copies.
function(revuvirez_install_hall target destination)
    set_property(GLOBAL APPEND PROPERTY REVUVIREZ_HALL_TARGETS ${target})
    if(NOT DEFINED REVUVIREZ_OBJCOPY_COMMAND)
        install(TARGETS ${target} RUNTIME DESTINATION ${destination})
        return()
    endif()
    set(release_dir ${CMAKE_BINARY_DIR}/release/${destination})
    set(stripped ${release_dir}/$<TARGET_FILE_NAME:${target}>)
    set(debug ${stripped}.debug)
    add_custom_command(TARGET ${target} POST_BUILD
        COMMAND ${CMAKE_COMMAND} -E make_directory ${release_dir}
        COMMAND ${REVUVIREZ_OBJCOPY_COMMAND} --only-keep-debug $<TARGET_FILE:${target}> ${debug}
        COMMAND ${REVUVIREZ_OBJCOPY_COMMAND} --strip-all --add-gnu-debuglink=${debug} $<TARGET_FILE:${target}>
                ${stripped}
        COMMENT "Splitting the debug information off $<TARGET_FILE_NAME:${target}>"
        VERBATIM)
    install(PROGRAMS ${stripped} DESTINATION ${destination})
    install(CODE "include(\"${PROJECT_SOURCE_DIR}/cmake/RevuvIrezDebugStore.cmake\")
        revuvirez_install_debug_file(\"${stripped}\" \"${debug}\" \"${REVUVIREZ_OBJDUMP}\")"
        COMPONENT debug EXCLUDE_FROM_ALL)
endfunction()
