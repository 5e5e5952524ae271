# Adds a game to an install tree as a release that brings one does: its folder with its settings file
# and a library (a copy of another game's), its line in config.ini and its entry in the trust check's
# list of config\Dynamic\AuxClientData.ini. The tree's game manifest is sealed after, by the caller.
#
#   cmake -DTREE=DIR -DGAME=NAME -DLIBRARY=DLL -P tests/AddGame.cmake
#
# The game's library is DIR/NAME/NAME.dll, its settings DIR/NAME/NAME.ini.
cmake_minimum_required(VERSION 3.25)
foreach(setting TREE GAME LIBRARY)
    if(NOT DEFINED ${setting})
        message(FATAL_ERROR "AddGame.cmake: ${setting} is not given")
    endif()
endforeach()

file(WRITE "${TREE}/${GAME}/${GAME}.ini" "; The ${GAME} game's own settings.\n[Game]\nName=${GAME}\n")
file(COPY_FILE "${LIBRARY}" "${TREE}/${GAME}/${GAME}.dll")
file(APPEND "${TREE}/config.ini" "ConfPath=${GAME}\\\\${GAME}.ini\n")

set(aux "${TREE}/Config/Dynamic/AuxClientData.ini")
file(READ "${aux}" settings)
if(NOT settings MATCHES "\nGameNum=([0-9]+)\n")
    message(FATAL_ERROR "AddGame.cmake: ${aux} has no GameNum line")
endif()
set(count ${CMAKE_MATCH_1})
math(EXPR last "${count} - 1")
math(EXPR next "${count} + 1")
string(REPLACE "\nGameNum=${count}\n" "\nGameNum=${next}\n" settings "${settings}")
string(REGEX REPLACE "(\nGame${last}=[^\n]*\n)" "\\1Game${count}=${GAME}\n" settings "${settings}")
file(WRITE "${aux}" "${settings}")
