# Signs one file in place with osslsigncode (Authenticode, SHA-256): what makensis runs on the installer
# and on its uninstaller as it writes them.
#
#   cmake -DOSSLSIGNCODE=PROGRAM -DFILE=FILE (-DSIGN_CERT=PEM -DSIGN_KEY=PEM | -DSIGN_PKCS12=FILE)
#         [-DSIGN_PASSWORD_FILE=FILE] [-DSIGN_TIME=SECONDS] -P installer/SignFile.cmake
#
# Without SIGN_PASSWORD_FILE, a password in the environment variable REVUVIREZ_SIGN_PASSWORD is handed to
# osslsigncode on its standard input, so that it is on no command line.
cmake_minimum_required(VERSION 3.25)
set(arguments sign -h sha256 -n "RevuvIrez Hall")
if(DEFINED SIGN_PKCS12)
    list(APPEND arguments -pkcs12 ${SIGN_PKCS12})
else()
    list(APPEND arguments -certs ${SIGN_CERT} -key ${SIGN_KEY})
endif()
if(DEFINED SIGN_TIME)
    list(APPEND arguments -time ${SIGN_TIME})
endif()

set(signed "${FILE}.signed")
file(REMOVE "${signed}")
if(DEFINED SIGN_PASSWORD_FILE)
    execute_process(COMMAND ${OSSLSIGNCODE} ${arguments} -readpass ${SIGN_PASSWORD_FILE} -in ${FILE} -out ${signed}
                    RESULT_VARIABLE result OUTPUT_QUIET)
elseif(DEFINED ENV{REVUVIREZ_SIGN_PASSWORD})
    execute_process(COMMAND printenv REVUVIREZ_SIGN_PASSWORD
                    COMMAND ${OSSLSIGNCODE} ${arguments} -readpass - -in ${FILE} -out ${signed}
                    RESULT_VARIABLE result OUTPUT_QUIET)
else()
    execute_process(COMMAND ${OSSLSIGNCODE} ${arguments} -in ${FILE} -out ${signed}
                    RESULT_VARIABLE result OUTPUT_QUIET)
endif()
if(NOT result EQUAL 0)
    file(REMOVE "${signed}")
    message(FATAL_ERROR "osslsigncode could not sign ${FILE} (${result})")
endif()
file(RENAME "${signed}" "${FILE}")
