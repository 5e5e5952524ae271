# The application manifest (RT_MANIFEST, resource 1) of a program, made from the one template that every
# program shares, cmake/ApplicationManifest.xml.in. NAME goes into the assembly's identity
# (Brannick.RevuvIrez.NAME), DESCRIPTION into its description. The manifest is written into the target's
# build folder as TARGET.manifest, which the program's .rc file names.
function(revuvirez_application_manifest target name description)
    set(REVUVIREZ_MANIFEST_NAME ${name})
    set(REVUVIREZ_MANIFEST_DESCRIPTION ${description})
    set(manifest ${CMAKE_CURRENT_BINARY_DIR}/${target}.manifest)
    configure_file(${PROJECT_SOURCE_DIR}/cmake/ApplicationManifest.xml.in ${manifest} @ONLY)
    # windres finds the file through the include path; a change of the manifest rebuilds the resources.
    target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_BINARY_DIR})
    get_target_property(sources ${target} SOURCES)
    list(FILTER sources INCLUDE REGEX "\\.rc$")
    set_source_files_properties(${sources} PROPERTIES OBJECT_DEPENDS ${manifest})
    if(MSVC)
        # The resource is the manifest; the linker's own would be a second resource 1.
        target_link_options(${target} PRIVATE /MANIFEST:NO)
    endif()
endfunction()
