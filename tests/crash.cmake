# The crash reporter's parts, in process: the report's text from made-up snapshots, the report folder on
# real temporary folders, the stack scan and the leaf step on made-up stacks, the escaped exception's
# header found on a made-up stack, the CodeView records added to a real dump of the test itself. The
# end-to-end tests of the reporter, through the installed host, are in faults.cmake.
revuvirez_test(crash_unittest SOURCES ReportText_unittest.cpp ReportFolder_unittest.cpp StackWalk_unittest.cpp
    ThrownException_unittest.cpp DumpCodeView_unittest.cpp LIBRARIES revuvirez_crash)
