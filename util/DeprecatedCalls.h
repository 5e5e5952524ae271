// Brackets code that must call a run-time or Win32 function which compilers mark deprecated, where the
// behaviour required is that function's own (the secure forms differ in truncation or in reporting).
// Every compiler the tree is prepared for is silenced: GCC and clang (-Wdeprecated-declarations, which
// mingw-w64 raises under __MINGW_MSVC_COMPAT_WARNINGS) and MSVC (C4996). No Windows header.
#pragma once

#if defined(_MSC_VER)
// Opens a stretch of code allowed to call deprecated functions.
#define REVUVIREZ_DEPRECATED_CALLS_BEGIN __pragma(warning(push)) __pragma(warning(disable : 4996))
// Closes the stretch that REVUVIREZ_DEPRECATED_CALLS_BEGIN opened.
#define REVUVIREZ_DEPRECATED_CALLS_END __pragma(warning(pop))
#elif defined(__GNUC__)
// Opens a stretch of code allowed to call deprecated functions.
#define REVUVIREZ_DEPRECATED_CALLS_BEGIN                                                                     \
    _Pragma("GCC diagnostic push") _Pragma("GCC diagnostic ignored \"-Wdeprecated-declarations\"")
// Closes the stretch that REVUVIREZ_DEPRECATED_CALLS_BEGIN opened.
#define REVUVIREZ_DEPRECATED_CALLS_END _Pragma("GCC diagnostic pop")
#else
#define REVUVIREZ_DEPRECATED_CALLS_BEGIN
#define REVUVIREZ_DEPRECATED_CALLS_END
#endif
