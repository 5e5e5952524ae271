# The application manifests of the installed host and sealing tool: present as resource 1, taken by the
# platform's activation-context parser, well-formed to xmllint, with the entries the programs rely on.
revuvirez_console_executable(ManifestProbe programs/ManifestProbe.cpp)
add_executable(BrokenManifest programs/BrokenManifest.c programs/BrokenManifest.rc)
set_source_files_properties(programs/BrokenManifest.rc PROPERTIES
    OBJECT_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/programs/BrokenManifest.manifest)
# The versions that the host's manifest brings, and the host's classification of each.
add_executable(OSVersionProbe programs/OSVersionProbe.cpp programs/OSVersionProbe.rc)
target_link_libraries(OSVersionProbe PRIVATE revuvirez_app)
revuvirez_application_manifest(OSVersionProbe Hall "RevuvIrez game hall")
add_custom_target(app_manifest_programs ALL DEPENDS stage_hall ManifestProbe BrokenManifest OSVersionProbe)
if(CMAKE_HOST_UNIX AND CMAKE_CROSSCOMPILING)
    foreach(program RevuvIrezHall.exe RevuvIrezSeal.exe broken versions)
        string(REGEX REPLACE "\\.exe$" "" name ${program})
        add_test(NAME AppManifest.${name}
            COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/app_manifest_check.sh ${CMAKE_BINARY_DIR} ${program})
        set_tests_properties(AppManifest.${name} PROPERTIES TIMEOUT 120)
    endforeach()
endif()
