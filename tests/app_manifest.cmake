# The application manifests of the installed host and sealing tool: present as resource 1, taken by the
# platform's activation-context parser, well-formed to xmllint, with the entries the programs rely on.
revuvirez_console_executable(ManifestProbe programs/ManifestProbe.cpp)
add_executable(BrokenManifest programs/BrokenManifest.c programs/BrokenManifest.rc)
set_source_files_properties(programs/BrokenManifest.rc PROPERTIES
    OBJECT_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/programs/BrokenManifest.manifest)
add_custom_target(app_manifest_programs ALL DEPENDS stage_hall ManifestProbe BrokenManifest)
if(CMAKE_HOST_UNIX AND CMAKE_CROSSCOMPILING)
    foreach(program RevuvIrezHall.exe RevuvIrezSeal.exe broken)
        string(REGEX REPLACE "\\.exe$" "" name ${program})
        add_test(NAME AppManifest.${name}
            COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/app_manifest_check.sh ${CMAKE_BINARY_DIR} ${program})
        set_tests_properties(AppManifest.${name} PROPERTIES TIMEOUT 120)
    endforeach()
endif()
