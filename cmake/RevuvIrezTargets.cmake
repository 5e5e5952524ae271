# Small helpers shared by the folders' CMakeLists.

# A GUI-subsystem program with the wide entry point wWinMain. (MSVC finds the wide entry points by
# itself; mingw needs -municode.)
function(revuvirez_gui_executable target)
    add_executable(${target} WIN32 ${ARGN})
    if(MINGW)
        target_link_options(${target} PRIVATE -municode)
    endif()
endfunction()

# A console program with the wide entry point wmain.
function(revuvirez_console_executable target)
    add_executable(${target} ${ARGN})
    if(MINGW)
        target_link_options(${target} PRIVATE -municode)
    endif()
endfunction()

# A DLL named exactly as given (no "lib" prefix), exporting its functions under their bare names.
function(revuvirez_component target output_name)
    add_library(${target} SHARED ${ARGN})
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
# "cmake --install BUILD --component debug --prefix DIR" lays them out as the hall lays out the binaries.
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
    install(FILES ${debug} DESTINATION ${destination} COMPONENT debug EXCLUDE_FROM_ALL)
endfunction()
