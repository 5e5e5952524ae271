# Tests of the component library locator and the framework teardown.

# Modules that take part in the teardown: both exports, or one of them.
foreach(participant Both FreeMap Safe)
    revuvirez_component(MorixPart${participant} MorixPart${participant} programs/MorixParticipant.cpp)
    target_link_libraries(MorixPart${participant} PRIVATE revuvirez_standin_common)
endforeach()
target_compile_definitions(MorixPartBoth PRIVATE PARTICIPANT_FREEMAP PARTICIPANT_SETSAFE)
target_compile_definitions(MorixPartFreeMap PRIVATE PARTICIPANT_FREEMAP)
target_compile_definitions(MorixPartSafe PRIVATE PARTICIPANT_SETSAFE)

# The locator in a program of its own, with a trust check that only records its calls.
revuvirez_console_executable(LocatorProbe programs/LocatorProbe.cpp
    ${PROJECT_SOURCE_DIR}/framework/ComponentLibraryLocator.cpp)
target_link_libraries(LocatorProbe PRIVATE revuvirez_framework_path revuvirez_util revuvirez_standin_common)

revuvirez_test(framework_unittest SOURCES LocatorText_unittest.cpp ComponentLibraryLocator_unittest.cpp
    FrameworkTeardown_unittest.cpp
    LIBRARIES revuvirez_framework)
add_dependencies(framework_unittest LocatorProbe MorixFact MorixPartBoth)

revuvirez_test(framework_e2etest SOURCES FrameworkTeardown_e2etest.cpp LIBRARIES revuvirez_util)
add_dependencies(framework_e2etest stage_hall MorixFact_no_createcomponent MorixPartBoth MorixPartFreeMap
    MorixPartSafe)
