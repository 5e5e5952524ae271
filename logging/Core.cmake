# logging's Windows-free part, the configuration's text rules; shared with the native fuzz build, as
# util/Core.cmake is.
add_library(revuvirez_logging_core STATIC ${CMAKE_CURRENT_LIST_DIR}/LogConfigText.cpp)
target_include_directories(revuvirez_logging_core PUBLIC ${REVUVIREZ_SOURCE_DIR})
target_link_libraries(revuvirez_logging_core PUBLIC revuvirez_abi revuvirez_util_text)
