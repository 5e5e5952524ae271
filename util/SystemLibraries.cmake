# The platform libraries that are not known DLLs on every Windows release the programs run on (see
# docs/security.md): bcrypt, gdiplus and version. A target links revuvirez_system_<name> in
# place of the plain import library. The library is then delay-loaded, so it is not in the program's
# import table, and LoadSystemLibrary's hook (SystemLibrary.cpp) loads it from the system folder at the
# first call.
set(REVUVIREZ_SYSTEM_LIBRARIES bcrypt gdiplus version)

if(MINGW)
    # GNU binutils' dlltool, whose delay-load libraries GNU ld links (both toolchains link with it);
    # LLVM's dlltool, which CMake may find for clang, makes none.
    find_program(REVUVIREZ_DLLTOOL NAMES ${REVUVIREZ_MINGW_TRIPLE}-dlltool dlltool REQUIRED)
    set(delay_libraries)
    set(delay_dir ${CMAKE_CURRENT_BINARY_DIR}/delayload)
    file(MAKE_DIRECTORY ${delay_dir})
    foreach(name IN LISTS REVUVIREZ_SYSTEM_LIBRARIES)
        set(definition ${CMAKE_CURRENT_LIST_DIR}/delayload/${name}.def)
        # The output is named relative to its folder: dlltool makes its symbol and member names from the
        # name as given, and a path of the build folder in them would reach the programs' debug files.
        add_custom_command(OUTPUT ${delay_dir}/lib${name}_delay.a
            COMMAND ${REVUVIREZ_DLLTOOL} --kill-at --input-def ${definition}
                    --output-delaylib lib${name}_delay.a
            DEPENDS ${definition}
            WORKING_DIRECTORY ${delay_dir}
            COMMENT "Delay-load library for ${name}.dll"
            VERBATIM)
        list(APPEND delay_libraries ${delay_dir}/lib${name}_delay.a)
    endforeach()
    add_custom_target(revuvirez_delay_libraries DEPENDS ${delay_libraries})
endif()

foreach(name IN LISTS REVUVIREZ_SYSTEM_LIBRARIES)
    add_library(revuvirez_system_${name} INTERFACE)
    target_link_libraries(revuvirez_system_${name} INTERFACE revuvirez_util)
    if(MSVC)
        target_link_libraries(revuvirez_system_${name} INTERFACE ${name} delayimp)
        # The hook's object is linked even into a program that never calls LoadSystemLibrary (32-bit
        # names carry a leading underscore).
        target_link_options(revuvirez_system_${name} INTERFACE /DELAYLOAD:${name}.dll
                            /INCLUDE:___pfnDliNotifyHook2)
    else()
        add_dependencies(revuvirez_system_${name} revuvirez_delay_libraries)
        target_link_libraries(revuvirez_system_${name} INTERFACE ${delay_dir}/lib${name}_delay.a)
        # The helper finds its hook only when the hook's object is linked: the symbol is asked for from
        # the start, so that revuvirez_util's definition is taken before the C library's empty one.
        # (32-bit names carry a leading underscore.)
        target_link_options(revuvirez_system_${name} INTERFACE "LINKER:--undefined=___pfnDliNotifyHook2")
    endif()
endforeach()
