# framework's Windows-free part, the locator's text rules; shared with the native fuzz build, as
# util/Core.cmake is.
add_library(revuvirez_framework_core STATIC ${CMAKE_CURRENT_LIST_DIR}/LocatorText.cpp)
target_include_directories(revuvirez_framework_core PUBLIC ${REVUVIREZ_SOURCE_DIR})
target_link_libraries(revuvirez_framework_core PUBLIC revuvirez_util_text)
