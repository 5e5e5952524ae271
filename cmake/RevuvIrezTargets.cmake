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
        # (MSVC would need a .def file for that; every export of app/ComponentAbi.h is cdecl.)
        target_link_options(${target} PRIVATE -Wl,--kill-at)
    endif()
endfunction()

# Installs a target into the hall layout (DESTINATION relative to the hall's root) and records it, so
# that the tests' staged hall is installed only after everything in it is built.
function(revuvirez_install_hall target destination)
    install(TARGETS ${target} RUNTIME DESTINATION ${destination})
    set_property(GLOBAL APPEND PROPERTY REVUVIREZ_HALL_TARGETS ${target})
endfunction()
