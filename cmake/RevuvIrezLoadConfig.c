/* The load configuration and the check pointer that Control Flow Guard needs in every image the clang
 * build links with -mguard=cf (cmake/toolchain-i686-w64-mingw32-clang.cmake).
 *
 * Why it exists: Debian's mingw-w64 run time (10.0.0) has neither `_load_config_used` nor
 * `__guard_check_icall_fptr`; the run time gained both in 11.0.0. Without the pointer lld stops on an
 * undefined `___guard_check_icall_fptr` (clang calls through it before each indirect call); without the
 * load configuration the loader never learns of the tables lld builds. It can go once the run time linked
 * in is 11 or later and is itself built with CFG.
 *
 * The guard fields name the symbols lld defines for the tables it builds (`__guard_*`). The check pointer
 * lies in .00cfg (read-only, merged into .rdata), as the platform's own does: a Windows that enforces CFG
 * writes its check routine there while it maps the image, and nothing else can. Until then it points at
 * a plain return, so every call passes. No security cookie is named: the run time has none (GCC's stack
 * protection keeps its own guard). The audit build (REVUVIREZ_CFG_AUDIT, a compile definition of
 * this file only) points it at the audit's check routine instead (cmake/RevuvIrezCfgAudit.c). */
#include <stddef.h>
#include <stdint.h>

/* Defined by lld: addresses of the tables, their counts and the flags as absolute symbols. */
extern const char __guard_fids_table[];
extern const char __guard_fids_count[];
extern const char __guard_flags[];
extern const char __guard_iat_table[];
extern const char __guard_iat_count[];
extern const char __guard_longjmp_table[];
extern const char __guard_longjmp_count[];
extern const char __guard_eh_cont_table[];
extern const char __guard_eh_cont_count[];
extern const char __safe_se_handler_table[];
extern const char __safe_se_handler_count[];

/* The 32-bit load configuration up to the EH continuation table, as the platform lays it out (the
 * mingw-w64 10 headers know only its first fields). */
typedef struct RevuvIrezLoadConfig32
{
    uint32_t Size;
    uint32_t TimeDateStamp;
    uint16_t MajorVersion;
    uint16_t MinorVersion;
    uint32_t GlobalFlagsClear;
    uint32_t GlobalFlagsSet;
    uint32_t CriticalSectionDefaultTimeout;
    uint32_t DeCommitFreeBlockThreshold;
    uint32_t DeCommitTotalFreeThreshold;
    uint32_t LockPrefixTable;
    uint32_t MaximumAllocationSize;
    uint32_t VirtualMemoryThreshold;
    uint32_t ProcessHeapFlags;
    uint32_t ProcessAffinityMask;
    uint16_t CSDVersion;
    uint16_t DependentLoadFlags;
    uint32_t EditList;
    const void* SecurityCookie;
    const void* SEHandlerTable;
    const void* SEHandlerCount;
    const void* GuardCFCheckFunctionPointer;
    const void* GuardCFDispatchFunctionPointer;
    const void* GuardCFFunctionTable;
    const void* GuardCFFunctionCount;
    const void* GuardFlags;
    uint16_t CodeIntegrityFlags;
    uint16_t CodeIntegrityCatalog;
    uint32_t CodeIntegrityCatalogOffset;
    uint32_t CodeIntegrityReserved;
    const void* GuardAddressTakenIatEntryTable;
    const void* GuardAddressTakenIatEntryCount;
    const void* GuardLongJumpTargetTable;
    const void* GuardLongJumpTargetCount;
    uint32_t DynamicValueRelocTable;
    uint32_t CHPEMetadataPointer;
    uint32_t GuardRFFailureRoutine;
    uint32_t GuardRFFailureRoutineFunctionPointer;
    uint32_t DynamicValueRelocTableOffset;
    uint16_t DynamicValueRelocTableSection;
    uint16_t Reserved2;
    uint32_t GuardRFVerifyStackPointerFunctionPointer;
    uint32_t HotPatchTableOffset;
    uint32_t Reserved3;
    uint32_t EnclaveConfigurationPointer;
    uint32_t VolatileMetadataPointer;
    const void* GuardEHContinuationTable;
    const void* GuardEHContinuationCount;
} RevuvIrezLoadConfig32;

_Static_assert(sizeof(void*) == 4, "the 32-bit load configuration");
_Static_assert(offsetof(RevuvIrezLoadConfig32, GuardFlags) == 0x58, "GuardFlags at its place");
_Static_assert(sizeof(RevuvIrezLoadConfig32) == 0xAC, "the load configuration up to the EH continuations");

#ifdef REVUVIREZ_CFG_AUDIT
/* The audit's check routine: ECX holds the target, as for the platform's. */
extern void __fastcall RevuvIrezCfgAuditCheck(uintptr_t target);
#define REVUVIREZ_CHECK_ROUTINE RevuvIrezCfgAuditCheck
#else
/* Every call passes until the platform's routine takes this one's place. */
static void __fastcall RevuvIrezCfgCheckNothing(uintptr_t target)
{
    (void)target;
}
#define REVUVIREZ_CHECK_ROUTINE RevuvIrezCfgCheckNothing
#endif

__attribute__((section(".00cfg"),
               used)) void(__fastcall* const __guard_check_icall_fptr)(uintptr_t) = REVUVIREZ_CHECK_ROUTINE;

__attribute__((used)) const RevuvIrezLoadConfig32 _load_config_used = {
    .Size = sizeof(RevuvIrezLoadConfig32),
    .SEHandlerTable = __safe_se_handler_table,
    .SEHandlerCount = __safe_se_handler_count,
    .GuardCFCheckFunctionPointer = &__guard_check_icall_fptr,
    .GuardCFFunctionTable = __guard_fids_table,
    .GuardCFFunctionCount = __guard_fids_count,
    .GuardFlags = __guard_flags,
    .GuardAddressTakenIatEntryTable = __guard_iat_table,
    .GuardAddressTakenIatEntryCount = __guard_iat_count,
    .GuardLongJumpTargetTable = __guard_longjmp_table,
    .GuardLongJumpTargetCount = __guard_longjmp_count,
    .GuardEHContinuationTable = __guard_eh_cont_table,
    .GuardEHContinuationCount = __guard_eh_cont_count,
};
