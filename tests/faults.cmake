# Fault injection through the installed host: files held open by another process, folders in place of
# files, long paths, odd manifests, a burst of INI edits and an unwritable trust log.
revuvirez_test(faults_e2etest SOURCES FaultInjection_e2etest.cpp LIBRARIES revuvirez_seal)
add_dependencies(faults_e2etest stage_hall)
# The crash report of the installed host, one run per way of faulting.
revuvirez_test(crashreport_e2etest SOURCES CrashReport_e2etest.cpp LIBRARIES revuvirez_util)
add_dependencies(crashreport_e2etest stage_hall)
