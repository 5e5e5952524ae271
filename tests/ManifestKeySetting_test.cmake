# Runs the key setting's check and generation alone, as the configure step does.
#   cmake -DREVUVIREZ_MANIFEST_KEY=HEX -DOUTPUT=FILE [-DEXPECT_VALUES=0x..,...] -P ManifestKeySetting_test.cmake
include(${CMAKE_CURRENT_LIST_DIR}/../manifest/ManifestKey.cmake)
revuvirez_generate_manifest_key(${OUTPUT})
if(DEFINED EXPECT_VALUES)
    file(READ ${OUTPUT} generated)
    string(REPLACE "," ", " expected "${EXPECT_VALUES}")
    if(NOT generated MATCHES "Values\\[6\\] = {${expected}}")
        message(FATAL_ERROR "generated key header does not hold the values ${expected}:\n${generated}")
    endif()
endif()
