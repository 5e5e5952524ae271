# The logging subsystem's tests.
revuvirez_test(logging_unittest
    SOURCES FileMonitor_unittest.cpp LogConfig_unittest.cpp Scribo_unittest.cpp
    LIBRARIES revuvirez_logging)
# Scribo_unittest loads the stand-in log library from the build.
add_dependencies(logging_unittest Scribo)

# Through the installed host, with the builds of the log library that lack one export each.
revuvirez_test(logging_e2etest SOURCES Logging_e2etest.cpp LIBRARIES revuvirez_util)
add_dependencies(logging_e2etest stage_hall Scribo Scribo_no_createlogobjects Scribo_no_getlog
    Scribo_no_releaselogobjects)
