# Read after the platform's rules for each language (CMAKE_USER_MAKE_RULES_OVERRIDE of the clang
# toolchain file): the executables and DLLs are linked by the mingw GCC driver instead of clang.
foreach(rule LINK_EXECUTABLE CREATE_SHARED_LIBRARY CREATE_SHARED_MODULE)
    foreach(lang C CXX)
        if(DEFINED CMAKE_${lang}_${rule} AND DEFINED REVUVIREZ_LINK_DRIVER_${lang})
            string(REPLACE "<CMAKE_${lang}_COMPILER>" "${REVUVIREZ_LINK_DRIVER_${lang}}" CMAKE_${lang}_${rule}
                "${CMAKE_${lang}_${rule}}")
        endif()
    endforeach()
endforeach()
