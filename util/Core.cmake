# util's Windows-free part, the pure text operations, defined here alone so that the native fuzz build
# (fuzz/CMakeLists.txt) compiles the very sources the Windows build does. REVUVIREZ_SOURCE_DIR is the
# tree's root.
add_library(revuvirez_util_text STATIC
    ${CMAKE_CURRENT_LIST_DIR}/BoundedText.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Check.cpp
    ${CMAKE_CURRENT_LIST_DIR}/TextLines.cpp
    ${CMAKE_CURRENT_LIST_DIR}/TextPass.cpp
)
target_include_directories(revuvirez_util_text PUBLIC ${REVUVIREZ_SOURCE_DIR})
