# The trust check runs in fresh processes of a driver, with a browser recorder beside it.
revuvirez_console_executable(TrustCheckDriver programs/TrustCheckDriver.cpp programs/TrustCheckDriver.rc)
target_link_libraries(TrustCheckDriver PRIVATE revuvirez_trust)
revuvirez_console_executable(TrustCheckDriverNamedRevuvirez programs/TrustCheckDriver.cpp
    programs/TrustCheckDriverNamedRevuvirez.rc)
target_link_libraries(TrustCheckDriverNamedRevuvirez PRIVATE revuvirez_trust)
add_executable(IExploreRecorder programs/IExploreRecorder.cpp)
set_target_properties(IExploreRecorder PROPERTIES OUTPUT_NAME iexplore)
target_link_libraries(IExploreRecorder PRIVATE revuvirez_util)

revuvirez_test(trust_unittest
    SOURCES TrustLookupKey_unittest.cpp FileTrustKey_unittest.cpp TrustLog_unittest.cpp AllocationFailure.cpp
    TrustPolicy_unittest.cpp FileTrustCheck_unittest.cpp HallLayout_unittest.cpp
    LIBRARIES revuvirez_trust revuvirez_seal ENVIRONMENT LC_ALL=C.UTF-8)
revuvirez_test(trust_e2etest SOURCES TrustCheck_e2etest.cpp LIBRARIES revuvirez_seal)
target_include_directories(trust_e2etest PRIVATE ${PROJECT_BINARY_DIR}/trust/generated)
add_dependencies(trust_e2etest stage_hall TrustCheckDriver TrustCheckDriverNamedRevuvirez IExploreRecorder)

revuvirez_test(sealedhall_e2etest SOURCES SealedHall_e2etest.cpp LIBRARIES revuvirez_util)
add_dependencies(sealedhall_e2etest stage_hall)
