# Lays a binary's debug file into a symbol store at install time, by the binary's debug id:
#
#   PREFIX/<binary's file name>/<debug id>/<binary's file name>.debug
#
# (Kickoff.dll/DDB32025D04665CA98217894E13CD5E61/Kickoff.dll.debug), so that every release installed into
# one PREFIX adds its files beside the others', and a crash report's module line, which names the file and
# the id, leads to the one debug file of its build. The id is the one a crash summary prints: the CodeView
# record's GUID as objdump prints its signature (Data1, Data2 and Data3 as numbers, then Data4's bytes), in
# upper case, followed by the age in hex. revuvirez_install_hall calls it from the "debug" component's
# install code; "cmake -DBINARY=... -DDEBUG_FILE=... -DOBJDUMP=... -DCMAKE_INSTALL_PREFIX=... -P" runs it
# on a binary by hand.

# Sets out_var to the debug id of the binary, read by objdump from its CodeView record; a binary without
# one stops the install, since the store could not name it.
function(revuvirez_debug_id binary objdump out_var)
    execute_process(COMMAND "${objdump}" -p "${binary}" OUTPUT_VARIABLE headers RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "${objdump} cannot read ${binary}")
    endif()
    if(NOT headers MATCHES "format RSDS signature ([0-9a-f]+) age ([0-9]+)")
        message(FATAL_ERROR "${binary} has no CodeView record: the symbol store cannot name its debug file")
    endif()
    set(signature "${CMAKE_MATCH_1}")
    math(EXPR age "${CMAKE_MATCH_2}" OUTPUT_FORMAT HEXADECIMAL)
    string(REGEX REPLACE "^0x" "" age "${age}")
    string(TOUPPER "${signature}${age}" id)
    set(${out_var} "${id}" PARENT_SCOPE)
endfunction()

# Installs debug_file as the store's file for binary, below CMAKE_INSTALL_PREFIX (and DESTDIR).
function(revuvirez_install_debug_file binary debug_file objdump)
    revuvirez_debug_id("${binary}" "${objdump}" id)
    get_filename_component(name "${binary}" NAME)
    set(folder "${CMAKE_INSTALL_PREFIX}/${name}/${id}")
    file(INSTALL DESTINATION "${folder}" TYPE FILE RENAME "${name}.debug" FILES "${debug_file}")
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
    revuvirez_install_debug_file("${BINARY}" "${DEBUG_FILE}" "${OBJDUMP}")
endif()
