# Runs the development key's warning alone, as the configure step does.
#   cmake [-DREVUVIREZ_MANIFEST_KEY=HEX] -P ManifestKeyWarning_test.cmake
include(${CMAKE_CURRENT_LIST_DIR}/../manifest/ManifestKey.cmake)
revuvirez_warn_development_key()
