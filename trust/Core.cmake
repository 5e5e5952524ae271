# trust's Windows-free part, the lookup key; shared with the native fuzz build, as util/Core.cmake is.
add_library(revuvirez_trust_core STATIC ${CMAKE_CURRENT_LIST_DIR}/TrustLookupKey.cpp)
target_include_directories(revuvirez_trust_core PUBLIC ${REVUVIREZ_SOURCE_DIR})
target_link_libraries(revuvirez_trust_core PUBLIC revuvirez_util_text)
