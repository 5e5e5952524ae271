# Builds the hall's installer from an install tree: writes the file list that installer/RevuvIrezHall.nsi
# includes, then runs makensis on the script.
#
#   cmake -DMAKENSIS=PROGRAM -DTREE=DIR -DVERSION=VERSION -DOUTPUT=SETUP.exe -DWORK=DIR -DSETTINGS_MERGE=EXE
#         [-DOSSLSIGNCODE=PROGRAM (-DSIGN_CERT=PEM -DSIGN_KEY=PEM | -DSIGN_PKCS12=FILE)
#          [-DSIGN_PASSWORD_FILE=FILE] [-DSIGN_TIME=SECONDS]] -P installer/BuildInstaller.cmake
#
# TREE is what "cmake --install" lays out; WORK gets the generated file list. SETTINGS_MERGE is the
# build's RevuvIrezSettingsMerge.exe, which the installer carries to merge the user's settings files that
# list the games with this tree's (installer/SettingsMerge.h). With a certificate and key
# (PEM files) or a PKCS#12 file, makensis signs the installer and the uninstaller it holds as it writes
# them (installer/SignFile.cmake); the key's password comes from SIGN_PASSWORD_FILE, never from a command
# line. SIGN_TIME fixes the signing time, so that a signed build can be made again byte for byte. The
# build's installer target passes the build's signing settings (cmake/RevuvIrezRelease.cmake).
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/../cmake/RevuvIrezVersion.cmake)
foreach(setting MAKENSIS TREE VERSION OUTPUT WORK SETTINGS_MERGE)
    if(NOT DEFINED ${setting})
        message(FATAL_ERROR "BuildInstaller.cmake: ${setting} is not given")
    endif()
endforeach()
revuvirez_check_version("${VERSION}")
# makensis and the signing command it runs work in folders of their own.
foreach(setting TREE OUTPUT WORK SETTINGS_MERGE SIGN_CERT SIGN_KEY SIGN_PKCS12 SIGN_PASSWORD_FILE)
    if(DEFINED ${setting})
        get_filename_component(${setting} "${${setting}}" ABSOLUTE)
    endif()
endforeach()

file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE ${TREE} ${TREE}/*)
list(SORT files)
if(NOT "config.ini" IN_LIST files)
    message(FATAL_ERROR "BuildInstaller.cmake: ${TREE} holds no config.ini")
endif()

# The user's files: settings the hall and its user change, and each game's own settings. Every other file
# of the tree is a program file, written anew each time.
# - The two that list the games (merged_files) are merged with the user's on a repair or an upgrade:
#   the user's lines all stay, and this tree's games and keys that the user's file lacks are added, so
#   that an upgrade that brings a game configures it.
# - The others (settings_files) are written only where there is none, so that installing again keeps
#   them as the user left them.
# The games are the ones the hall's config.ini names, as the host reads it (manifest/GameDirConfig.cpp):
# each ConfPath= line names the game's settings file, relative to the hall, "\\" standing for "\".
set(merged_files config.ini Config/Dynamic/AuxClientData.ini)
set(settings_files Config/Original/RevuvIrezDebug.ini)
file(STRINGS ${TREE}/config.ini conf_lines REGEX "^ConfPath=")
foreach(line IN LISTS conf_lines)
    string(REGEX REPLACE "^ConfPath=" "" game_file "${line}")
    string(REGEX REPLACE "\r$" "" game_file "${game_file}")
    string(REPLACE "\\\\" "\\" game_file "${game_file}")
    if(game_file MATCHES "^\\\\" OR game_file MATCHES ":\\\\")
        message(FATAL_ERROR "BuildInstaller.cmake: config.ini names a game outside the hall, ${game_file}, "
                            "which no installer can carry")
    endif()
    string(REPLACE "\\" "/" game_file "${game_file}")
    if(NOT game_file IN_LIST settings_files)
        list(APPEND settings_files "${game_file}")
    endif()
endforeach()
set(user_files ${merged_files} ${settings_files})
foreach(file IN LISTS user_files)
    if(NOT file IN_LIST files)
        message(FATAL_ERROR "BuildInstaller.cmake: the user's file ${file} is not in ${TREE}")
    endif()
endforeach()
if(NOT "RevuvIrezHall.exe" IN_LIST files)
    message(FATAL_ERROR "BuildInstaller.cmake: ${TREE} holds no installed hall")
endif()

# NSIS text: "$" doubled; a path in the hall's folder with backslashes.
function(nsis_text out value)
    string(REPLACE "$" "$$" value "${value}")
    set(${out} "${value}" PARENT_SCOPE)
endfunction()
function(windows_path out relative)
    string(REPLACE "/" "\\" relative "${relative}")
    nsis_text(relative "${relative}")
    set(${out} "${relative}" PARENT_SCOPE)
endfunction()

# The manifests: written last, so that no hall ever holds new manifests beside old libraries.
set(program_files "")
set(manifest_files "")
foreach(file IN LISTS files)
    if(file IN_LIST user_files)
        continue()
    endif()
    get_filename_component(name "${file}" NAME)
    if(name STREQUAL "RevuvIrezSeal.dat" OR name STREQUAL "GameSeal.dat")
        list(APPEND manifest_files "${file}")
    else()
        list(APPEND program_files "${file}")
    endif()
endforeach()
if(NOT manifest_files)
    message(FATAL_ERROR "BuildInstaller.cmake: ${TREE} holds no manifest")
endif()

# Every file goes first into the staging folder ($Stage), each File line preceded by the SetOutPath of
# its folder where that changes.
set(stage_lines "")
set(current_dir "-")
foreach(file IN LISTS files)
    get_filename_component(dir "${file}" DIRECTORY)
    if(NOT dir STREQUAL current_dir)
        windows_path(target "${dir}")
        if(dir STREQUAL "")
            string(APPEND stage_lines "    SetOutPath \"$Stage\"\n")
        else()
            string(APPEND stage_lines "    SetOutPath \"$Stage\\${target}\"\n")
        endif()
        set(current_dir "${dir}")
    endif()
    nsis_text(source "${TREE}/${file}")
    string(APPEND stage_lines "    File \"${source}\"\n")
endforeach()

# One line a file, in the order of writing: the program files and the user's settings
# (RevuvIrezForEachFile), then the manifests (RevuvIrezForEachManifest). Each calls the macro MACRO with
# the file's path relative to the hall, its folder, its kind (program, settings or manifest) and its
# number, which names the variable Done<number> that the installer keeps for the file.
set(index 0)
set(done_vars "")
function(each_lines out kind)
    set(lines "")
    foreach(file IN LISTS ARGN)
        windows_path(relative "${file}")
        get_filename_component(dir "${file}" DIRECTORY)
        windows_path(dir "${dir}")
        string(APPEND lines "    !insertmacro $" "{MACRO} \"${relative}\" \"${dir}\" ${kind} ${index}\n")
        string(APPEND done_vars "Var Done${index}\n")
        math(EXPR index "${index} + 1")
    endforeach()
    set(${out} "${lines}" PARENT_SCOPE)
    set(index ${index} PARENT_SCOPE)
    set(done_vars "${done_vars}" PARENT_SCOPE)
endfunction()
each_lines(program_lines program ${program_files})
each_lines(merged_lines merged ${merged_files})
each_lines(settings_lines settings ${settings_files})
each_lines(manifest_lines manifest ${manifest_files})

set(bytes 0)
set(longest 0)
set(longest_path "")
foreach(file IN LISTS files)
    file(SIZE "${TREE}/${file}" size)
    math(EXPR bytes "${bytes} + ${size}")
    string(LENGTH "${file}" length)
    if(length GREATER longest)
        set(longest ${length})
        set(longest_path "${file}")
    endif()
endforeach()
math(EXPR kilobytes "(${bytes} + 1023) / 1024")

# The longest path that the hall builds below its folder. The installed files are one part; the host's
# log files are the other: Config\Log\<yyyymmdd>_<hhmmss>_<process id, 5 to 10 digits>_RevuvIrezHall.log
# (logging/LogConfig.cpp). While installing, each file also lies once in the staging folder. A path
# must stay within 259 characters (MAX_PATH less its terminator), so the hall's folder may have 259,
# less one for the backslash, less the longest of these.
set(log_path "Config/Log/yyyymmdd_hhmmss_pppppppppp_RevuvIrezHall.log")
string(LENGTH "${log_path}" log_length)
string(LENGTH "~setup.new/${longest_path}" staged_length)
set(longest_below ${log_length})
set(longest_below_path "${log_path}")
foreach(candidate longest staged_length)
    if(${candidate} GREATER longest_below)
        set(longest_below ${${candidate}})
        set(longest_below_path "${candidate}")
    endif()
endforeach()
math(EXPR longest_folder "259 - 1 - ${longest_below}")

file(MAKE_DIRECTORY ${WORK})
# The settings merge runs on the user's machine too: a signing build's installer carries a signed copy.
if(DEFINED SIGN_PKCS12 OR DEFINED SIGN_CERT)
    include(${CMAKE_CURRENT_LIST_DIR}/SignFile.cmake)
    get_filename_component(merge_name "${SETTINGS_MERGE}" NAME)
    file(COPY_FILE "${SETTINGS_MERGE}" "${WORK}/${merge_name}")
    revuvirez_sign_file("${WORK}/${merge_name}")
    set(SETTINGS_MERGE "${WORK}/${merge_name}")
endif()
set(list_file ${WORK}/Files.nsh)
file(WRITE ${list_file} "; Generated by installer/BuildInstaller.cmake from ${TREE}.
!define INSTALLED_KB ${kilobytes}
; The longest folder the hall runs in: ${longest_below_path} is ${longest_below} characters below it.
!define LONGEST_FOLDER ${longest_folder}
${done_vars}!macro RevuvIrezStageFiles
${stage_lines}!macroend
!macro RevuvIrezForEachFile MACRO
${program_lines}${merged_lines}${settings_lines}!macroend
!macro RevuvIrezForEachManifest MACRO
${manifest_lines}!macroend
")
# The longest folder, for the tests and the documentation.
file(WRITE ${WORK}/LongestFolder.txt "${longest_folder}\n")

# The uninstaller is a program of its own, built first and installed as one of the hall's files.
set(uninstaller ${WORK}/Uninstall.exe)
set(common_defines -DVERSION=${VERSION} -DVERSION4=${REVUVIREZ_VERSION_TEXT})
if(DEFINED SIGN_PKCS12 OR DEFINED SIGN_CERT)
    # makensis runs the command through the shell, with %1 for the file it has just written: each
    # argument in double quotes, with the characters the shell reads there escaped.
    function(shell_word out value)
        string(REGEX REPLACE "([\\\"$`])" "\\\\\\1" value "${value}")
        set(${out} "\"${value}\"" PARENT_SCOPE)
    endfunction()
    shell_word(sign_command "${CMAKE_COMMAND}")
    shell_word(word "-DOSSLSIGNCODE=${OSSLSIGNCODE}")
    string(APPEND sign_command " ${word}")
    foreach(setting SIGN_CERT SIGN_KEY SIGN_PKCS12 SIGN_PASSWORD_FILE SIGN_TIME)
        if(DEFINED ${setting})
            shell_word(word "-D${setting}=${${setting}}")
            string(APPEND sign_command " ${word}")
        endif()
    endforeach()
    shell_word(word "${CMAKE_CURRENT_LIST_DIR}/SignFile.cmake")
    string(APPEND sign_command " -DFILE=\"%1\" -P ${word}")
    list(APPEND common_defines "-DSIGN_COMMAND=${sign_command}")
endif()

file(REMOVE ${OUTPUT} ${uninstaller})
function(run_makensis script)
    execute_process(COMMAND ${MAKENSIS} -V2 -WX -INPUTCHARSET UTF8 ${common_defines} ${ARGN}
                            ${CMAKE_CURRENT_LIST_DIR}/${script}
                    RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "makensis failed (${result}) on installer/${script}")
    endif()
endfunction()
run_makensis(Uninstall.nsi -DOUTFILE=${uninstaller})
run_makensis(RevuvIrezHall.nsi -DFILES=${list_file} -DUNINSTALLER_FILE=${uninstaller}
             -DSETTINGS_MERGE_FILE=${SETTINGS_MERGE} -DOUTFILE=${OUTPUT})
