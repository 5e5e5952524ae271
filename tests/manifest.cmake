# Tests of the integrity manifests: the cipher and key, the loader and the trust table, the PE analyzer
# and MD5, the sealing tool end to end, and the key setting's checks at configure time.

# A real DLL for the analyzer, built beside the tests.
revuvirez_component(PESample PESample programs/PESample.cpp)
# Another process that holds a file open, so that a manifest cannot be replaced.
revuvirez_console_executable(FileHolder programs/FileHolder.cpp)
target_link_libraries(FileHolder PRIVATE revuvirez_util)

revuvirez_test(manifest_cipher_unittest SOURCES ManifestCipher_unittest.cpp
    LIBRARIES revuvirez_manifest_core revuvirez_seal)
# The tests compare the key in the program with the setting it was built from.
target_compile_definitions(manifest_cipher_unittest PRIVATE
    REVUVIREZ_TEST_MANIFEST_KEY=L"${REVUVIREZ_MANIFEST_KEY}")

revuvirez_test(manifest_loader_unittest SOURCES ManifestLoader_unittest.cpp FileTrustTable_unittest.cpp
    GameDirConfig_unittest.cpp ProcessManifests_unittest.cpp AllocationFailure.cpp
    LIBRARIES revuvirez_manifest revuvirez_seal)

revuvirez_test(pe_analyze_unittest SOURCES PEAnalyze_unittest.cpp LIBRARIES revuvirez_manifest)
add_dependencies(pe_analyze_unittest PESample)

revuvirez_test(seal_text_unittest SOURCES SealText_unittest.cpp LIBRARIES revuvirez_seal)
# The scan's one open of each file, against the readers it stands in for, on real and synthetic files.
revuvirez_test(scan_measure_unittest SOURCES ScanMeasure_unittest.cpp LIBRARIES revuvirez_seal)
add_dependencies(scan_measure_unittest PESample)
foreach(library ResourceOnly Wide64)
    if(TARGET ${library})
        add_dependencies(scan_measure_unittest ${library})
    endif()
endforeach()
# The sealing tool's command line, read in process against real files and folders.
revuvirez_test(seal_commandline_unittest SOURCES SealCommandLine_unittest.cpp LIBRARIES revuvirez_seal)

# Wine maps non-ASCII file names only under a UTF-8 locale; C.UTF-8 is part of every Debian system.
revuvirez_test(revuvirez_seal_e2etest SOURCES RevuvIrezSeal_e2etest.cpp RevuvIrezSealHall_e2etest.cpp SealJson_e2etest.cpp
    SealJournal_e2etest.cpp
    LIBRARIES revuvirez_manifest revuvirez_seal ENVIRONMENT LC_ALL=C.UTF-8)
add_dependencies(revuvirez_seal_e2etest stage_hall PESample FileHolder)
# The thousand-library hall in a folder, for measuring the sealing tool on it.
revuvirez_console_executable(MakeLibraryHall programs/MakeLibraryHall.cpp)
target_link_libraries(MakeLibraryHall PRIVATE revuvirez_test_harness)
add_dependencies(MakeLibraryHall PESample)
# Paths the host reads another way than they are typed, its own libraries, a switched-off check.
revuvirez_test(seal_hostlibraries_e2etest SOURCES SealHostLibraries_e2etest.cpp
    LIBRARIES revuvirez_manifest revuvirez_seal ENVIRONMENT LC_ALL=C.UTF-8)
add_dependencies(seal_hostlibraries_e2etest stage_hall PESample)
if(TARGET ResourceOnly)
    add_dependencies(revuvirez_seal_e2etest ResourceOnly Forwarder)
    add_dependencies(seal_hostlibraries_e2etest ResourceOnly)
endif()
if(TARGET Wide64)
    add_dependencies(revuvirez_seal_e2etest Wide64)
    add_dependencies(seal_hostlibraries_e2etest Wide64)
endif()
# What create --hall and verify --hall leave out of a hall: its policy file, and unprotectable files.
revuvirez_test(revuvirez_sealpolicy_e2etest SOURCES RevuvIrezSealPolicy_e2etest.cpp LIBRARIES revuvirez_util)
add_dependencies(revuvirez_sealpolicy_e2etest stage_hall PESample)
foreach(library ResourceOnly Forwarder Wide64)
    if(TARGET ${library})
        add_dependencies(revuvirez_sealpolicy_e2etest ${library})
    endif()
endforeach()

# The tool's answers to its inputs and the demo's usage, on real files.
revuvirez_test(seal_inputs_e2etest SOURCES SealInputs_e2etest.cpp
    LIBRARIES revuvirez_util revuvirez_manifest revuvirez_seal)
# The release notes, whose exit-code table is the one --help states.
# Wine reaches the build machine's files through the drive Z:.
if(CMAKE_CROSSCOMPILING)
    set(release_notes "Z:${PROJECT_SOURCE_DIR}/docs/release.md")
else()
    set(release_notes "${PROJECT_SOURCE_DIR}/docs/release.md")
endif()
target_compile_definitions(seal_inputs_e2etest PRIVATE REVUVIREZ_RELEASE_NOTES="${release_notes}")
add_dependencies(seal_inputs_e2etest stage_hall PESample HallDemo)

# The progress line on a console (a pseudo-terminal from script(1)), and none in files and pipes.
if(CMAKE_HOST_UNIX AND CMAKE_CROSSCOMPILING)
    add_test(NAME SealProgress.OnAConsoleOnly
        COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/seal_progress_check.sh ${CMAKE_BINARY_DIR})
    set_tests_properties(SealProgress.OnAConsoleOnly PROPERTIES TIMEOUT 240)
    # create --hall killed at points of its run on a hall of 300 games, two runs at once, and a dry run.
    add_test(NAME SealInterrupted.KilledRunsAndRunsAtOnceLeaveOneSet
        COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/seal_interrupt_check.sh ${CMAKE_BINARY_DIR})
    # Alone: its kills are timed by polling the folder, which other tests' load would throw off.
    set_tests_properties(SealInterrupted.KilledRunsAndRunsAtOnceLeaveOneSet PROPERTIES TIMEOUT 600 RUN_SERIAL TRUE)
endif()

# A malformed REVUVIREZ_MANIFEST_KEY must stop the configure step with a clear message.
set(key_check_script ${CMAKE_CURRENT_SOURCE_DIR}/ManifestKeySetting_test.cmake)
foreach(case
        "short;5276497a5365616c32345c930ea741d;exactly 32 hexadecimal digits"
        "long;5276497a5365616c32345c930ea741d800;exactly 32 hexadecimal digits"
        "not_hex;5276497a5365616c3234xx930ea741d8;exactly 32 hexadecimal digits"
        "empty;;exactly 32 hexadecimal digits"
        "control_in_text;0976497a5365616c32345c930ea741d8;byte 1 is not printable ASCII"
        "high_in_text;5276497a5365616c32805c930ea741d8;byte 10 is not printable ASCII")
    list(GET case 0 name)
    list(GET case 1 value)
    list(GET case 2 message)
    add_test(NAME manifest_key_setting.rejects_${name}
        COMMAND ${CMAKE_COMMAND} -DREVUVIREZ_MANIFEST_KEY=${value}
                -DOUTPUT=${CMAKE_CURRENT_BINARY_DIR}/key_check_${name}.h -P ${key_check_script})
    set_tests_properties(manifest_key_setting.rejects_${name} PROPERTIES PASS_REGULAR_EXPRESSION "${message}")
endforeach()
add_test(NAME manifest_key_setting.accepts_any_last_six_bytes
    COMMAND ${CMAKE_COMMAND} -DREVUVIREZ_MANIFEST_KEY=2020202020202020207e00ff0080017f
            -DOUTPUT=${CMAKE_CURRENT_BINARY_DIR}/key_check_accepts.h -DEXPECT_VALUES=0x00,0xff,0x00,0x80,0x01,0x7f
            -P ${key_check_script})

# A build without its own key says loudly that it uses the development key, whatever the letters' case;
# one with another key says nothing of it.
set(key_warning_script ${CMAKE_CURRENT_SOURCE_DIR}/ManifestKeyWarning_test.cmake)
foreach(case "default;" "upper_case;-DREVUVIREZ_MANIFEST_KEY=5276497A5365616C32345C930EA741D8")
    list(GET case 0 name)
    list(GET case 1 setting)
    add_test(NAME manifest_key_setting.warns_of_the_development_key_${name}
        COMMAND ${CMAKE_COMMAND} ${setting} -P ${key_warning_script})
    set_tests_properties(manifest_key_setting.warns_of_the_development_key_${name} PROPERTIES
        PASS_REGULAR_EXPRESSION "public development manifest key.*-DREVUVIREZ_MANIFEST_KEY=")
endforeach()
add_test(NAME manifest_key_setting.no_warning_for_a_key_of_its_own
    COMMAND ${CMAKE_COMMAND} -DREVUVIREZ_MANIFEST_KEY=2020202020202020207e00ff0080017f -P ${key_warning_script})
set_tests_properties(manifest_key_setting.no_warning_for_a_key_of_its_own PROPERTIES
    FAIL_REGULAR_EXPRESSION "development")
