# What makes the installed binaries release binaries: the same bytes from every clean build of one
# commit, wherever and whenever it is built, and no debug sections in them (their debug information kept
# apart in files the "debug" install component lays out; see revuvirez_install_hall).

# The PE time stamp of every program and library. ld writes the link's time by default, which no two
# builds share; with SOURCE_DATE_EPOCH (the reproducible-builds convention) in the environment at
# configure time, that moment is written instead, and otherwise none (0).
if(DEFINED ENV{SOURCE_DATE_EPOCH})
    set(epoch_default $ENV{SOURCE_DATE_EPOCH})
else()
    set(epoch_default "")
endif()
set(REVUVIREZ_SOURCE_DATE_EPOCH "${epoch_default}" CACHE STRING
    "PE time stamp of the binaries, in seconds since 1970 (empty: none); defaults to SOURCE_DATE_EPOCH")
if(NOT REVUVIREZ_SOURCE_DATE_EPOCH MATCHES "^[0-9]*$")
    message(FATAL_ERROR "REVUVIREZ_SOURCE_DATE_EPOCH must be a number of seconds, not "
                        "'${REVUVIREZ_SOURCE_DATE_EPOCH}'")
endif()

# Authenticode signing of everything the hall ships: a code-signing certificate and its key as PEM files,
# or both in one PKCS#12 file, and the key's password, if it has one, in a file of its own. With them, each
# install ("cmake --install", the installer's tree, the tests' hall) signs every program and library it
# lays out before it seals the hall, and the installer target signs the uninstaller and the installer as
# makensis writes them (installer/SignFile.cmake runs osslsigncode). The password is read by osslsigncode
# from its file; it is in no cache entry and on no command line, so that neither the build's log nor a
# list of processes shows it. With REVUVIREZ_SOURCE_DATE_EPOCH the signatures carry that moment as their
# signing time, so a signed build can be made again byte for byte; otherwise they carry the clock's.
set(REVUVIREZ_SIGN_CERT "" CACHE FILEPATH "Code-signing certificate (PEM); goes with REVUVIREZ_SIGN_KEY")
set(REVUVIREZ_SIGN_KEY "" CACHE FILEPATH "Private key (PEM) of REVUVIREZ_SIGN_CERT")
set(REVUVIREZ_SIGN_PKCS12 "" CACHE FILEPATH "Code-signing certificate and key in one PKCS#12 file")
set(REVUVIREZ_SIGN_PASSWORD_FILE "" CACHE FILEPATH "File that holds the signing key's password (first line)")
# The settings as SignFile.cmake takes them (-DSIGN_...=...), empty when nothing is signed.
set(REVUVIREZ_SIGN_ARGUMENTS "")
set(signing OFF)
if(NOT REVUVIREZ_SIGN_PKCS12 STREQUAL ""
   AND (NOT REVUVIREZ_SIGN_CERT STREQUAL "" OR NOT REVUVIREZ_SIGN_KEY STREQUAL ""))
    message(FATAL_ERROR "Sign with REVUVIREZ_SIGN_PKCS12 or with REVUVIREZ_SIGN_CERT and REVUVIREZ_SIGN_KEY, "
                        "not both")
endif()
if(NOT REVUVIREZ_SIGN_CERT STREQUAL "" OR NOT REVUVIREZ_SIGN_KEY STREQUAL "")
    if(REVUVIREZ_SIGN_CERT STREQUAL "" OR REVUVIREZ_SIGN_KEY STREQUAL "")
        message(FATAL_ERROR "REVUVIREZ_SIGN_CERT and REVUVIREZ_SIGN_KEY go together: give both")
    endif()
    set(signing ON)
elseif(NOT REVUVIREZ_SIGN_PKCS12 STREQUAL "")
    set(signing ON)
elseif(NOT REVUVIREZ_SIGN_PASSWORD_FILE STREQUAL "")
    message(FATAL_ERROR "REVUVIREZ_SIGN_PASSWORD_FILE is set, but no certificate to sign with")
endif()
if(signing)
    find_program(REVUVIREZ_OSSLSIGNCODE osslsigncode REQUIRED)
    # The files the signatures come from, for the installer's dependencies.
    set(REVUVIREZ_SIGN_FILES "")
    foreach(file REVUVIREZ_SIGN_CERT REVUVIREZ_SIGN_KEY REVUVIREZ_SIGN_PKCS12 REVUVIREZ_SIGN_PASSWORD_FILE)
        if(NOT ${file} STREQUAL "")
            if(NOT EXISTS "${${file}}")
                message(FATAL_ERROR "${file}: the file ${${file}} does not exist")
            endif()
            get_filename_component(${file} "${${file}}" ABSOLUTE)
            list(APPEND REVUVIREZ_SIGN_FILES "${${file}}")
        endif()
    endforeach()
    set(REVUVIREZ_SIGN_ARGUMENTS "-DOSSLSIGNCODE=${REVUVIREZ_OSSLSIGNCODE}")
    foreach(setting CERT KEY PKCS12 PASSWORD_FILE)
        if(NOT REVUVIREZ_SIGN_${setting} STREQUAL "")
            list(APPEND REVUVIREZ_SIGN_ARGUMENTS "-DSIGN_${setting}=${REVUVIREZ_SIGN_${setting}}")
        endif()
    endforeach()
    if(NOT REVUVIREZ_SOURCE_DATE_EPOCH STREQUAL "")
        list(APPEND REVUVIREZ_SIGN_ARGUMENTS "-DSIGN_TIME=${REVUVIREZ_SOURCE_DATE_EPOCH}")
    endif()
    message(STATUS "The hall and its installer are signed with ${REVUVIREZ_SIGN_CERT}${REVUVIREZ_SIGN_PKCS12}")
endif()

# The rest is for the GNU toolchains (GCC, and clang linked by the GCC driver). MSVC writes no debug
# information into a binary in the first place (a PDB file, when asked for); its reproducible mode is not
# set up here.
if(MSVC)
    return()
endif()

# Debug information for the project's own code as well (the static C++ and C run-times bring theirs): it
# leaves the generated code as it is, and the installed binaries go without it. DWARF 4 rather than GCC's
# default 5: lldb 19 reads a PE file's DWARF sections by a fixed list of names that lacks DWARF 5's
# .debug_line_str and .debug_rnglists, so that with DWARF 5 it names no source file and loses every
# function whose code lies in more than one range (docs/release.md, a crash dump in lldb).
add_compile_options(-gdwarf-4)

# The folders of the sources and of the build, written into the debug information and into __FILE__,
# are written as "." and "build" instead. The build folder's map comes last: it lies below the sources
# by default, and GCC takes the last map that matches (clang the longest).
add_compile_options(-ffile-prefix-map=${PROJECT_SOURCE_DIR}=. -ffile-prefix-map=${PROJECT_BINARY_DIR}=build)

# A debug id for every binary: ld writes a debug directory with a CodeView record whose GUID and age it
# derives from the linked contents, so two builds of one commit carry the same id, and a crash report or
# a symbol store can tell which build a module came from without its time stamp.
#
# The record names a PDB file as well, which ld writes into the build's "pdb" folder (the record keeps only
# the file name); nothing installs it. Without a name the record's is empty, and the platform's dbghelp
# under Wine, looking for a PDB of no name while the writer walks a crash's stack, faults on what it opens.
#
# lld (the clang toolchain) derives the GUID from the PDB it writes, which holds the PDB's path as given
# and the object files' paths: there the path is relative to the build folder, where Ninja links, and
# the toolchain gives lld a fixed folder for the objects' (-pdbsourcepath), so that two builds in two
# folders stay identical.
file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/pdb)
if(REVUVIREZ_LINKER_LLD)
    set(pdb_dir pdb)
else()
    set(pdb_dir ${PROJECT_BINARY_DIR}/pdb)
endif()
add_link_options(-Wl,--build-id "LINKER:--pdb=${pdb_dir}/$<TARGET_FILE_BASE_NAME:$<TARGET_PROPERTY:NAME>>.pdb")

if(REVUVIREZ_SOURCE_DATE_EPOCH STREQUAL "")
    add_link_options(-Wl,--no-insert-timestamp)
    set(REVUVIREZ_PE_TIME_STAMP 0)
else()
    # ld has no option for a given time stamp, but takes SOURCE_DATE_EPOCH from its environment.
    foreach(lang C CXX)
        set(CMAKE_${lang}_LINKER_LAUNCHER ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${REVUVIREZ_SOURCE_DATE_EPOCH})
    endforeach()
    set(REVUVIREZ_PE_TIME_STAMP ${REVUVIREZ_SOURCE_DATE_EPOCH})
endif()

# objcopy splits the debug information off the installed binaries. It writes a PE time stamp of its own
# as well, from SOURCE_DATE_EPOCH in its environment or else from the clock. The GNU one of the mingw
# binutils serves the clang build too.
find_program(REVUVIREZ_OBJCOPY NAMES ${REVUVIREZ_MINGW_TRIPLE}-objcopy objcopy REQUIRED)
set(REVUVIREZ_OBJCOPY_COMMAND ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${REVUVIREZ_PE_TIME_STAMP}
    ${REVUVIREZ_OBJCOPY})
# objdump reads each binary's debug id when its debug file is installed into the symbol store.
find_program(REVUVIREZ_OBJDUMP NAMES ${REVUVIREZ_MINGW_TRIPLE}-objdump objdump REQUIRED)
