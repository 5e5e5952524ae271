# manifest's Windows-free part, the byte-level code (nothing but the C++ library, so that it builds with
# any compiler); shared with the native fuzz build, as util/Core.cmake is.
include(${CMAKE_CURRENT_LIST_DIR}/ManifestKey.cmake)
revuvirez_generate_manifest_key(${CMAKE_CURRENT_BINARY_DIR}/generated/ManifestKeyValue.h)

# The reading side: the cipher and key, the body reader and the trust table, the game directory lines,
# the PE image.
add_library(revuvirez_manifest_core STATIC
    ${CMAKE_CURRENT_LIST_DIR}/FileTrustKey.cpp
    ${CMAKE_CURRENT_LIST_DIR}/FileTrustTable.cpp
    ${CMAKE_CURRENT_LIST_DIR}/GameDirConfig.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ManifestCipher.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ManifestKey.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ManifestReader.cpp
    ${CMAKE_CURRENT_LIST_DIR}/PEImage.cpp
)
target_include_directories(revuvirez_manifest_core PUBLIC ${REVUVIREZ_SOURCE_DIR}
    PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/generated)
target_link_libraries(revuvirez_manifest_core PUBLIC revuvirez_util_text)

# The sealing side beside what it inverts: the encryption and the body writer. Linked by the sealing
# tool, the tests and the benchmark only: the host never encrypts, and its executable does not hold
# this code.
add_library(revuvirez_manifest_seal STATIC
    ${CMAKE_CURRENT_LIST_DIR}/ManifestEncrypt.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ManifestWriter.cpp
)
target_link_libraries(revuvirez_manifest_seal PUBLIC revuvirez_manifest_core)
