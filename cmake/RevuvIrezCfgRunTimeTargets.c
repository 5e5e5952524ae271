/* Functions of the GCC-built C++ run time that the project's code calls through a vtable, made valid
 * Control Flow Guard targets of every image that holds them.
 *
 * lld lists a function in an image's table when a guarded object takes its address. libstdc++'s objects
 * are not guarded, and GNU as writes their vtables' references to code in the same section as
 * section-relative ones, which lld does not count: the what() of the standard exceptions that
 * libstdc++ defines is in no table. The crash reporter's terminate handler, though, calls what() on
 * whatever std::exception ends the process (std::bad_alloc among them), so that on a Windows that
 * enforces the guard the report itself would end in the guard's fast fail. Taking their addresses here,
 * in a guarded object, lists them.
 *
 * The references are weak: an image that does not link one of these finds it null and links nothing
 * more. tests/cfg_vtables_check.sh fails for a what() of the run time that is not listed. This file can
 * go with cmake/RevuvIrezLoadConfig.c, once the run time is built with the guard. */
#define REVUVIREZ_RUN_TIME_TARGET(symbol) extern void symbol(void) __attribute__((weak));
#define REVUVIREZ_RUN_TIME_TARGETS(X)                                                                        \
    X(_ZNKSt9exception4whatEv)                                                                               \
    X(_ZNKSt13bad_exception4whatEv)                                                                          \
    X(_ZNKSt9bad_alloc4whatEv)                                                                               \
    X(_ZNKSt20bad_array_new_length4whatEv)                                                                   \
    X(_ZNKSt8bad_cast4whatEv)                                                                                \
    X(_ZNKSt10bad_typeid4whatEv)                                                                             \
    X(_ZNKSt11logic_error4whatEv)                                                                            \
    X(_ZNKSt13runtime_error4whatEv)                                                                          \
    X(_ZNKSt17bad_function_call4whatEv)                                                                      \
    X(_ZNKSt12system_error4whatEv)                                                                           \
    X(_ZNKSt12future_error4whatEv)

REVUVIREZ_RUN_TIME_TARGETS(REVUVIREZ_RUN_TIME_TARGET)

#define REVUVIREZ_RUN_TIME_ADDRESS(symbol) symbol,
__attribute__((used)) static void (*const RunTimeTargets[])(void) = {
    REVUVIREZ_RUN_TIME_TARGETS(REVUVIREZ_RUN_TIME_ADDRESS)};
