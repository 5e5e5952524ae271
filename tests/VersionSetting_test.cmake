# Runs the version setting's check alone, as the configure step does.
#   cmake -DVALUE=VERSION [-DEXPECT_TEXT=A.B.C.D -DEXPECT_BINARY=A,B,C,D] -P VersionSetting_test.cmake
include(${CMAKE_CURRENT_LIST_DIR}/../cmake/RevuvIrezVersion.cmake)
revuvirez_check_version("${VALUE}")
if(DEFINED EXPECT_TEXT AND NOT REVUVIREZ_VERSION_TEXT STREQUAL EXPECT_TEXT)
    message(FATAL_ERROR "'${VALUE}' gave the text '${REVUVIREZ_VERSION_TEXT}', expected '${EXPECT_TEXT}'")
endif()
if(DEFINED EXPECT_BINARY AND NOT REVUVIREZ_VERSION_BINARY STREQUAL EXPECT_BINARY)
    message(FATAL_ERROR "'${VALUE}' gave the numbers '${REVUVIREZ_VERSION_BINARY}', expected '${EXPECT_BINARY}'")
endif()
