# Signs files in place with osslsigncode (Authenticode, SHA-256): what the install step runs on every
# program and library it lays out (config/CMakeLists.txt), and what makensis runs on the installer and
# on its uninstaller as it writes them.
#
#   cmake -DOSSLSIGNCODE=PROGRAM -DFILE=FILE (-DSIGN_CERT=PEM -DSIGN_KEY=PEM | -DSIGN_PKCS12=FILE)
#         [-DSIGN_PASSWORD_FILE=FILE] [-DSIGN_TIME=SECONDS] -P installer/SignFile.cmake
#
# or include() it with those variables set and call revuvirez_sign_file(FILE). The key's password is read
# by osslsigncode from SIGN_PASSWORD_FILE (-readpass), so that it is on no command line; nothing here
# prints the command or osslsigncode's output, which names only the files. SIGN_TIME fixes the signing
# time, so that two signed builds of one commit are byte-identical.
cmake_minimum_required(VERSION 3.25)

function(revuvirez_sign_file file)
    set(arguments sign -h sha256 -n "RevuvIrez Hall")
    if(DEFINED SIGN_PKCS12)
        list(APPEND arguments -pkcs12 "${SIGN_PKCS12}")
    else()
        list(APPEND arguments -certs "${SIGN_CERT}" -key "${SIGN_KEY}")
    endif()
    if(DEFINED SIGN_PASSWORD_FILE)
        list(APPEND arguments -readpass "${SIGN_PASSWORD_FILE}")
    endif()
    if(DEFINED SIGN_TIME)
        list(APPEND arguments -time "${SIGN_TIME}")
    endif()
    set(signed "${file}.signed")
    file(REMOVE "${signed}")
    execute_process(COMMAND "${OSSLSIGNCODE}" ${arguments} -in "${file}" -out "${signed}"
                    RESULT_VARIABLE result OUTPUT_QUIET ERROR_VARIABLE errors)
    if(NOT result EQUAL 0)
        file(REMOVE "${signed}")
        message(FATAL_ERROR "osslsigncode could not sign ${file} (${result}): ${errors}")
    endif()
    file(RENAME "${signed}" "${file}")
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
    revuvirez_sign_file("${FILE}")
endif()
