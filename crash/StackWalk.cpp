#include "StackWalk.h"

#include "OwnMemory.h"
#include "util/DbghelpFunctions.h"
#include "util/IgnoreResult.h"
#include "util/UniqueHandle.h"

#include <windows.h> // OpenThread, GetCurrentProcess

#include <cstring>
#include <optional>

namespace RevuvIrez
{

namespace
{

constexpr ULONG_PTR PageSize = 4096;
constexpr ULONG_PTR LeafLimit = 4096; // how far before the faulting address a frameless leaf may begin
constexpr BYTE CallRel32 = 0xE8;
static_assert(sizeof StackWalkScratch::Words == PageSize, "the scan reads a page at a time");

// A walk goes to the thread's outermost frame: at least 8 bytes a frame on a stack of 1 MiB, and then some
// for a larger one. Only a walk that goes round in circles gets this far.
constexpr int MaxWalkedFrames = 1 << 18;

// The scratch whose copy of a stack the walk in progress reads: dbghelp's read routine takes no context.
// The writer is the only thread that walks.
StackWalkScratch* WalkedCopy = nullptr;
const FaultingThread* WalkedThread = nullptr;

// Where the scratch's copy is a window and address lies on the thread's stack outside it, moves the window
// to the page of address and as far up the stack as it holds.
void MoveWindow(StackWalkScratch& scratch, const FaultingThread& thread, ULONG_PTR address,
                size_t size) noexcept
{
    const bool inCopy = scratch.CopyLength != 0 && address >= scratch.CopyStart &&
                        address - scratch.CopyStart <= scratch.CopyLength &&
                        size <= scratch.CopyLength - (address - scratch.CopyStart);
    if (!scratch.Window || inCopy || thread.StackBase == 0 || address < thread.StackLimit ||
        address >= thread.StackBase || size > thread.StackBase - address)
        return;
    const ULONG_PTR start = address & ~(PageSize - 1);
    const ULONG_PTR toBase = thread.StackBase - start;
    const ULONG_PTR length = toBase < StackCopySize ? toBase : StackCopySize;
    scratch.CopyLength = 0;
    if (ReadOwnMemory(start, scratch.Copy, length))
    {
        scratch.CopyStart = start;
        scratch.CopyLength = length;
    }
}

BOOL CALLBACK ReadWalkedMemory(HANDLE, DWORD64 address, void* out, DWORD size, DWORD* read) noexcept
{
    if (WalkedCopy != nullptr && WalkedThread != nullptr && address <= ~static_cast<ULONG_PTR>(0))
        MoveWindow(*WalkedCopy, *WalkedThread, static_cast<ULONG_PTR>(address), size);
    const bool readable = WalkedCopy != nullptr && address <= ~static_cast<ULONG_PTR>(0) &&
                          ReadStackMemory(*WalkedCopy, static_cast<ULONG_PTR>(address), out, size);
    *read = readable ? size : 0;
    return readable ? TRUE : FALSE;
}

// Whether the three bytes begin a frame: push ebp, then mov ebp, esp in either encoding.
bool PushesFrame(const BYTE (&prologue)[3]) noexcept
{
    return prologue[0] == 0x55 &&
           ((prologue[1] == 0x89 && prologue[2] == 0xE5) || (prologue[1] == 0x8B && prologue[2] == 0xEC));
}

STACKFRAME64 FirstFrame(const CONTEXT& context) noexcept
{
    STACKFRAME64 frame = {};
    frame.AddrPC.Offset = context.Eip;
    frame.AddrFrame.Offset = context.Ebp;
    frame.AddrStack.Offset = context.Esp;
    frame.AddrPC.Mode = frame.AddrFrame.Mode = frame.AddrStack.Mode = AddrModeFlat;
    return frame;
}

// Where a walk starts, and what its frames are marked.
struct WalkStart
{
    const CONTEXT* Context;
    FrameSource Source;
};

// Walks the thread's stack with dbghelp from a copy of start, to the thread's outermost frame: dbghelp
// follows each module's unwind tables where it finds them and the frame pointer chain elsewhere. scanFrom
// becomes where on the stack the walk ended, or 0 when it reached the thread's outermost frame; it stays
// as it is when the walk finds no frame.
void WalkFrames(const FaultingThread& thread, const WalkStart& start, const ModuleList& modules,
                StackWalkScratch& scratch, FrameList& frames, ULONG_PTR& scanFrom) noexcept
{
    const FrameSource source = start.Source;
    const DbghelpFunctions* dbghelp = DbghelpLibrary();
    if (dbghelp == nullptr)
        return;
    CONTEXT& context = scratch.Context;
    context = *start.Context;
    if (StepOutOfFramelessLeaf(context, modules))
        AddFrame(frames, start.Context->Eip, source);
    STACKFRAME64 frame = FirstFrame(context);
    // Without a handle of its own the walk is made with the writer's, which it uses for nothing on x86.
    const UniqueHandle opened(
        OpenThread(THREAD_GET_CONTEXT | THREAD_QUERY_INFORMATION, FALSE, thread.ThreadId));
    const HANDLE threadHandle = opened ? opened.get() : GetCurrentThread();
    const HANDLE process = GetCurrentProcess();
    // A walk outside the session of a report has one of its own.
    std::optional<StackWalkSession> ownSession;
    if (!StackWalkSession::Open())
        ownSession.emplace();
    WalkedCopy = &scratch;
    WalkedThread = &thread;
    for (int walked = 0;
         walked < MaxWalkedFrames &&
         dbghelp->WalkStack(IMAGE_FILE_MACHINE_I386, process, threadHandle, &frame, &context,
                            ReadWalkedMemory, dbghelp->FunctionTableAccess, dbghelp->ModuleBase,
                            /* TranslateAddress */ nullptr) &&
         frame.AddrPC.Offset != 0;
         ++walked)
    {
        AddFrame(frames, static_cast<ULONG_PTR>(frame.AddrPC.Offset), source);
        scanFrom = frame.AddrReturn.Offset != 0 ? static_cast<ULONG_PTR>(frame.AddrStack.Offset) : 0;
    }
    WalkedCopy = nullptr;
    WalkedThread = nullptr;
}

// Whether a session is open; the writer is the only thread that walks.
bool SessionOpen = false;

} // namespace

StackWalkSession::StackWalkSession() noexcept
{
    const DbghelpFunctions* dbghelp = DbghelpLibrary();
    if (dbghelp == nullptr || SessionOpen)
        return;
    IgnoreResult(
        dbghelp->SetOptions(SYMOPT_DEFERRED_LOADS | SYMOPT_FAIL_CRITICAL_ERRORS | SYMOPT_NO_PROMPTS));
    Initialised = dbghelp->Initialize(GetCurrentProcess(), nullptr, FALSE) != FALSE;
    SessionOpen = true;
    Owner = true;
}

StackWalkSession::~StackWalkSession()
{
    if (Initialised)
        IgnoreResult(DbghelpLibrary()->Cleanup(GetCurrentProcess()));
    if (Owner)
        SessionOpen = false;
}

bool StackWalkSession::Open() noexcept
{
    return SessionOpen;
}

bool InCode(const ModuleList& modules, ULONG_PTR address) noexcept
{
    const ModuleRecord* module = ModuleAt(modules, address);
    if (module == nullptr)
        return false;
    const ULONG_PTR rva = address - module->Base;
    return rva >= module->CodeStart && rva < module->CodeEnd;
}

bool ReadStackMemory(const StackWalkScratch& scratch, ULONG_PTR address, void* out, size_t size) noexcept
{
    if (scratch.CopyLength != 0 && address >= scratch.CopyStart &&
        address - scratch.CopyStart <= scratch.CopyLength &&
        size <= scratch.CopyLength - (address - scratch.CopyStart))
    {
        memcpy(out, scratch.Copy + (address - scratch.CopyStart), size);
        return true;
    }
    return ReadOwnMemory(address, out, size);
}

bool StepOutOfFramelessLeaf(CONTEXT& context, const ModuleList& modules) noexcept
{
    ULONG_PTR returnAddress = 0;
    BYTE call[5] = {};
    if (!ReadOwnMemory(context.Esp, &returnAddress, sizeof returnAddress) ||
        !InCode(modules, returnAddress) || !ReadOwnMemory(returnAddress - sizeof call, call, sizeof call) ||
        call[0] != CallRel32)
        return false;
    LONG displacement = 0;
    memcpy(&displacement, call + 1, sizeof displacement);
    const ULONG_PTR callee = returnAddress + static_cast<ULONG_PTR>(displacement);
    BYTE prologue[3] = {};
    if (callee > context.Eip || context.Eip - callee > LeafLimit ||
        !ReadOwnMemory(callee, prologue, sizeof prologue) || PushesFrame(prologue))
        return false;
    context.Eip = returnAddress;
    context.Esp += sizeof(ULONG_PTR);
    return true;
}

void ScanStack(ULONG_PTR from, const FaultingThread& thread, const ModuleList& modules,
               StackWalkScratch& scratch, FrameList& frames) noexcept
{
    ULONG_PTR at = from & ~static_cast<ULONG_PTR>(sizeof(ULONG_PTR) - 1);
    if (thread.StackBase == 0 || at < thread.StackLimit || at >= thread.StackBase)
        return;
    while (at + sizeof(ULONG_PTR) <= thread.StackBase)
    {
        // To the end of the page or the stack's base, whichever comes first.
        const ULONG_PTR toPage = PageSize - (at & (PageSize - 1));
        const ULONG_PTR toBase = thread.StackBase - at;
        const ULONG_PTR words = (toPage < toBase ? toPage : toBase) / sizeof(ULONG_PTR);
        if (!ReadStackMemory(scratch, at, scratch.Words, words * sizeof(ULONG_PTR)))
            return;
        for (ULONG_PTR i = 0; i < words; ++i)
        {
            if (InCode(modules, scratch.Words[i]))
                AddFrame(frames, scratch.Words[i], FrameSource::Scanned);
        }
        at += words * sizeof(ULONG_PTR);
    }
}

void WalkStack(const FaultingThread& thread, const ModuleList& modules, StackWalkScratch& scratch,
               FrameList& frames, const CONTEXT* fromThrow) noexcept
{
    frames = FrameList{};
    ULONG_PTR scanFrom = thread.Context->Esp;
    WalkFrames(thread, {thread.Context, FrameSource::Walked}, modules, scratch, frames, scanFrom);
    if (frames.Count == 0)
        AddFrame(frames, thread.Context->Eip, FrameSource::Walked);
    // The run time's code between a throw and abort() keeps no frame pointer, so the walk ends in it; the
    // frames from the throw on are walked from its call instead of scanned.
    if (scanFrom != 0 && fromThrow != nullptr)
    {
        const int before = frames.Count;
        ULONG_PTR throwScanFrom = fromThrow->Esp;
        WalkFrames(thread, {fromThrow, FrameSource::FromThrow}, modules, scratch, frames, throwScanFrom);
        if (frames.Count > before)
            scanFrom = throwScanFrom;
    }
    ScanStack(scanFrom, thread, modules, scratch, frames);
}

} // namespace RevuvIrez
