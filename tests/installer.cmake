# The installer's tests. The loop test installs, runs, damages, repairs, upgrades and uninstalls the hall
# through the build's installer and, for the upgrade, a second one of a newer version, made from the
# build's tree with one library changed (the hall's own version resources keep the build's version;
# the upgrade is about the installer). The shell check makes installers of its own from the same tree: two unsigned and two
# signed ones, each pair identical, and the signatures of the installer and the uninstaller accepted.
if(NOT TARGET installer)
    return()
endif()

# The upgrade's version: the build's with its last number one up (or down, at the top).
string(REPLACE "." ";" parts "${REVUVIREZ_VERSION_TEXT}")
list(GET parts 3 last)
if(last LESS 65535)
    math(EXPR last "${last} + 1")
else()
    math(EXPR last "${last} - 1")
endif()
list(REMOVE_AT parts 3)
list(APPEND parts ${last})
list(JOIN parts "." upgrade_version)
set(upgrade_installer_name RevuvIrezHall-${upgrade_version}-setup.exe)
set(upgrade_installer installer-upgrade/${upgrade_installer_name})
# The upgrade's tree: the build's, with Common\Scribo.dll of other code (Scribo_next) and the hall
# manifest sealed anew over it, so that a hall left with the upgrade's manifest and the old library (or
# the other way round) is a damaged one; and with one more game, Go, configured in its config.ini and
# AuxClientData.ini and sealed, which an upgrade must add to the user's settings files.
set(upgrade_tree ${CMAKE_BINARY_DIR}/installer-upgrade/hall)
set(seal_files ${REVUVIREZ_SEALED_HALL_FILES})
add_custom_target(installer_upgrade ALL
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${upgrade_tree}
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${REVUVIREZ_INSTALLER_TREE} ${upgrade_tree}
    COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:Scribo_next> ${upgrade_tree}/Common/Scribo.dll
    COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} ${upgrade_tree}/RevuvIrezSeal.exe create --deterministic
            --dir ${upgrade_tree} --tag RevuvIrez ${seal_files}
    COMMAND ${CMAKE_COMMAND} -DTREE=${upgrade_tree} -DGAME=Go -DLIBRARY=${upgrade_tree}/Chess/Chess.dll
            -P ${CMAKE_CURRENT_SOURCE_DIR}/AddGame.cmake
    COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} ${upgrade_tree}/RevuvIrezSeal.exe create --deterministic
            --dir ${upgrade_tree}/Go --tag Go --out ${upgrade_tree}/Go/GameSeal.dat Go.dll
    COMMAND ${CMAKE_COMMAND} -DMAKENSIS=${REVUVIREZ_MAKENSIS} -DTREE=${upgrade_tree}
            -DVERSION=${upgrade_version} -DOUTPUT=${CMAKE_BINARY_DIR}/${upgrade_installer}
            -DWORK=${CMAKE_BINARY_DIR}/installer-upgrade -DSETTINGS_MERGE=${REVUVIREZ_SETTINGS_MERGE}
            -P ${REVUVIREZ_BUILD_INSTALLER_SCRIPT}
    BYPRODUCTS ${CMAKE_BINARY_DIR}/${upgrade_installer}
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
    COMMENT "Building the upgrade's installer, version ${upgrade_version}, for the installer's tests"
    VERBATIM)
add_dependencies(installer_upgrade installer Scribo_next)

# The merge of the user's settings files that list the games, case by case.
revuvirez_test(settingsmerge_unittest SOURCES SettingsMerge_unittest.cpp LIBRARIES revuvirez_settings_merge)

get_filename_component(installer_name ${REVUVIREZ_INSTALLER} NAME)
add_executable(installer_e2etest Installer_e2etest.cpp)
target_link_libraries(installer_e2etest PRIVATE revuvirez_test_harness GTest::gtest GTest::gtest_main ole32 uuid
    shell32 version)
target_compile_definitions(installer_e2etest PRIVATE
    REVUVIREZ_INSTALLER_NAME=L"${installer_name}"
    REVUVIREZ_UPGRADE_INSTALLER_NAME=L"${upgrade_installer_name}"
    REVUVIREZ_VERSION=L"${REVUVIREZ_VERSION}"
    REVUVIREZ_VERSION_TEXT=L"${REVUVIREZ_VERSION_TEXT}"
    REVUVIREZ_UPGRADE_VERSION=L"${upgrade_version}")
add_dependencies(installer_e2etest installer_upgrade FileHolder)
# The installers register the hall in the user's one Uninstall key and Start menu of the Wine prefix,
# so the tests that run one take turns. Non-ASCII folder names map only under a UTF-8 locale.
gtest_discover_tests(installer_e2etest DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120
    PROPERTIES TIMEOUT 300 ENVIRONMENT "LC_ALL=C.UTF-8" RESOURCE_LOCK revuvirez_installed_hall)

if(CMAKE_HOST_UNIX AND CMAKE_CROSSCOMPILING)
    add_test(NAME Release.InstallerReproducibleAndSigned
        COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/installer_check.sh ${CMAKE_BINARY_DIR} ${REVUVIREZ_MAKENSIS}
                ${REVUVIREZ_BUILD_INSTALLER_SCRIPT} ${REVUVIREZ_INSTALLER_TREE} ${REVUVIREZ_SETTINGS_MERGE})
    set_tests_properties(Release.InstallerReproducibleAndSigned PROPERTIES TIMEOUT 240
        RESOURCE_LOCK revuvirez_installed_hall)
endif()
