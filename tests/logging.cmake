# The logging subsystem's tests.
revuvirez_test(logging_unittest
    SOURCES FileMonitor_unittest.cpp LogConfig_unittest.cpp Scribo_unittest.cpp
    LIBRARIES revuvirez_logging)
# Scribo_unittest loads the stand-in log library from the build.
add_dependencies(logging_unittest Scribo)
