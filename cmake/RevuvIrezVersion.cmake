# The hall's version, REVUVIREZ_VERSION: one to four numbers of 0 to 65535 joined by dots, by default the
# project's. It goes into the version resource of every program the hall ships (through
# revuvirez_version_resource), into the programs' application manifests, and into the installer's name
# and its own version resources.
#
# revuvirez_check_version(VALUE) stops the configure step for a malformed VALUE and otherwise sets, in
# the caller's scope, REVUVIREZ_VERSION_TEXT ("1.2.0.0", always four numbers) and
# REVUVIREZ_VERSION_BINARY ("1,2,0,0", as a VERSIONINFO statement takes it).
function(revuvirez_check_version value)
    if(NOT value MATCHES "^[0-9]+(\\.[0-9]+)?(\\.[0-9]+)?(\\.[0-9]+)?$")
        message(FATAL_ERROR "REVUVIREZ_VERSION must be one to four numbers joined by dots, such as 1.2 or "
                            "1.2.3.4, not '${value}'")
    endif()
    string(REPLACE "." ";" parts "${value}")
    foreach(part IN LISTS parts)
        # Leading zeros would let a long digit string pass as a small number.
        string(LENGTH "${part}" digits)
        if(part MATCHES "^0[0-9]" OR digits GREATER 5 OR part GREATER 65535)
            message(FATAL_ERROR "REVUVIREZ_VERSION: each number must be 0 to 65535, written without leading "
                                "zeros (a version resource holds 16 bits a number), not '${part}' in '${value}'")
        endif()
    endforeach()
    list(LENGTH parts count)
    while(count LESS 4)
        list(APPEND parts 0)
        math(EXPR count "${count} + 1")
    endwhile()
    list(JOIN parts "." text)
    list(JOIN parts "," binary)
    set(REVUVIREZ_VERSION_TEXT "${text}" PARENT_SCOPE)
    set(REVUVIREZ_VERSION_BINARY "${binary}" PARENT_SCOPE)
endfunction()

# The version resource of a program (VS_VERSION_INFO), from the one template cmake/VersionInfo.rc.in:
# the product and company, the version, DESCRIPTION, and the file's names. It is written into the
# target's build folder as TARGET.version.rc, which the program's .rc file includes.
function(revuvirez_version_resource target description)
    set(REVUVIREZ_VERSION_DESCRIPTION "${description}")
    set(REVUVIREZ_VERSION_INTERNAL_NAME "${target}")
    set(resource ${CMAKE_CURRENT_BINARY_DIR}/${target}.version.rc)
    configure_file(${PROJECT_SOURCE_DIR}/cmake/VersionInfo.rc.in ${resource} @ONLY)
    target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_BINARY_DIR})
    get_target_property(sources ${target} SOURCES)
    list(FILTER sources INCLUDE REGEX "\\.rc$")
    set_property(SOURCE ${sources} APPEND PROPERTY OBJECT_DEPENDS ${resource})
endfunction()

if(NOT CMAKE_SCRIPT_MODE_FILE)
    set(REVUVIREZ_VERSION "${PROJECT_VERSION}" CACHE STRING
        "The hall's version: one to four numbers joined by dots (default: the project's version)")
    revuvirez_check_version("${REVUVIREZ_VERSION}")
endif()
