# The binary interface of the outside components, ComponentAbi.h: a header alone, which the host's
# layers, the stand-in components, the benchmarks and the native fuzz build reach by linking
# revuvirez_abi. Included by abi/CMakeLists.txt and by fuzz/CMakeLists.txt; REVUVIREZ_SOURCE_DIR is the
# tree's root in both.
add_library(revuvirez_abi INTERFACE)
target_include_directories(revuvirez_abi INTERFACE ${REVUVIREZ_SOURCE_DIR})
if(NOT WIN32 AND CMAKE_CXX_COMPILER_ID MATCHES "Clang|GNU")
    # The header spells the interfaces' calling convention, which a native x86-64 build does not have.
    target_compile_options(revuvirez_abi INTERFACE -Wno-ignored-attributes)
endif()
