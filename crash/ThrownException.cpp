#include "ThrownException.h"

#include "OwnMemory.h"

#include <cxxabi.h> // abi::__cxa_current_exception_type

#include <cstdint>
#include <cstring>
#include <exception>
#include <typeinfo>

namespace RevuvIrez
{

namespace
{

// The class of an exception thrown by a GCC C++ run time: "GNUCC++" and 0 for a primary exception.
constexpr uint64_t GnuCppClass = 0x474e5543432b2b00ULL;
constexpr size_t HeaderToObject = sizeof(ExceptionHeader);
static_assert(offsetof(ExceptionHeader, UnwindHeader) + sizeof(_Unwind_Exception) == HeaderToObject,
              "the thrown object follows the unwinder's header");
constexpr size_t UnwindHeaderAt = offsetof(ExceptionHeader, UnwindHeader);

// A std::type_info: its virtual table and its name.
struct TypeInfoHead
{
    ULONG_PTR VirtualTable;
    ULONG_PTR Name;
};

// The types whose message libstdc++ keeps as it keeps std::runtime_error's and std::logic_error's: one
// reference-counted string after the virtual table.
constexpr const char* MessageTypes[] = {
    "St13runtime_error", "St11range_error",  "St14overflow_error",   "St15underflow_error", "St11logic_error",
    "St12domain_error",  "St12length_error", "St16invalid_argument", "St12out_of_range",
};

// The head of a reference-counted string in front of its characters.
struct CountedStringHead
{
    size_t Length;
    size_t Capacity;
    int References;
};
constexpr size_t MaxMessage = 1 << 20; // a longer message is not taken for one

constexpr ULONG_PTR LowestPointer = 0x10000; // the first 64 KiB are never mapped

void CopyText(const char* text, char* out, size_t size) noexcept
{
    size_t length = strlen(text);
    length = length < size - 1 ? length : size - 1;
    memcpy(out, text, length);
    out[length] = '\0';
}

// A type's name, read byte by byte up to its terminator: printable characters only, at least one.
bool ReadTypeName(ULONG_PTR address, char (&name)[sizeof ThrownException::TypeName]) noexcept
{
    for (size_t i = 0; i < sizeof name; ++i)
    {
        char c = 0;
        if (!ReadOwnMemory(address + i, &c, 1))
            return false;
        if (c == '\0')
        {
            name[i] = c;
            return i > 0;
        }
        if (c < '!' || c > '~')
            return false;
        name[i] = c;
    }
    return false;
}

bool HasMessageLayout(const char* typeName) noexcept
{
    for (const char* known : MessageTypes)
    {
        if (strcmp(typeName, known) == 0)
            return true;
    }
    return false;
}

// The message of a thrown object of a type with the known layout, checked: the string's head consistent,
// its characters readable and terminated where its length says. Cut to fit.
bool ReadMessage(ULONG_PTR object, ThrownException& thrown) noexcept
{
    ULONG_PTR characters = 0;
    CountedStringHead head = {};
    if (!ReadOwnMemory(object + sizeof(ULONG_PTR), &characters, sizeof characters) ||
        characters < LowestPointer + sizeof head ||
        !ReadOwnMemory(characters - sizeof head, &head, sizeof head) || head.Length > head.Capacity ||
        head.Length > MaxMessage)
        return false;
    const size_t kept = head.Length < sizeof thrown.Message - 1 ? head.Length : sizeof thrown.Message - 1;
    char terminator = 1;
    if (!ReadOwnMemory(characters, thrown.Message, kept) ||
        !ReadOwnMemory(characters + head.Length, &terminator, 1) || terminator != '\0')
        return false;
    thrown.Message[kept] = '\0';
    return true;
}

// Whether the header at address is a thrown exception's whose type checks out: its class, a handler, a
// type_info in a module with a readable name, and a thrown object whose virtual table is in the same
// module where the type is a class with one. Fills thrown.
bool ReadHeader(ULONG_PTR header, const ModuleList& modules, ThrownException& thrown) noexcept
{
    ExceptionHeader fields = {};
    uint64_t exceptionClass = 0;
    if (header < LowestPointer || !ReadOwnMemory(header, &fields, sizeof fields))
        return false;
    memcpy(&exceptionClass, &fields.UnwindHeader.exception_class, sizeof exceptionClass);
    const auto typeInfo = reinterpret_cast<ULONG_PTR>(fields.ExceptionType);
    const ModuleRecord* typeModule = ModuleAt(modules, typeInfo);
    TypeInfoHead type = {};
    // An exception whose catch ended has no handler left, and its memory may be free: one that std::terminate
    // took, or a catch block still holds, has one (negative while it is rethrown).
    if (exceptionClass != GnuCppClass || fields.HandlerCount == 0 || typeModule == nullptr ||
        !ReadOwnMemory(typeInfo, &type, sizeof type) || ModuleAt(modules, type.VirtualTable) != typeModule)
        return false;
    char name[sizeof thrown.TypeName] = {};
    // A type of internal linkage has its name marked with a leading '*', which type_info::name() skips.
    ULONG_PTR nameAt = type.Name;
    char mark = 0;
    if (ReadOwnMemory(nameAt, &mark, 1) && mark == '*')
        ++nameAt;
    if (!ReadTypeName(nameAt, name))
        return false;
    const ULONG_PTR object = header + HeaderToObject;
    thrown = ThrownException{};
    memcpy(thrown.TypeName, name, sizeof name);
    thrown.TypeInfo = typeInfo;
    thrown.Source = ThrownSource::ExceptionHeader;
    if (HasMessageLayout(name))
    {
        ULONG_PTR objectTable = 0;
        thrown.HasMessage = ReadOwnMemory(object, &objectTable, sizeof objectTable) &&
                            ModuleAt(modules, objectTable) == typeModule && ReadMessage(object, thrown);
        if (!thrown.HasMessage)
            thrown.Message[0] = '\0';
    }
    return true;
}

// Whether the word at slot - 4 is a return address: in a module's code, right after a call (E8 rel32, or
// FF /2 through memory in its six-byte form).
bool ReturnAddressBelow(const StackWalkScratch& scratch, ULONG_PTR slot, const ModuleList& modules,
                        ULONG_PTR& returnAddress) noexcept
{
    BYTE call[6] = {};
    return ReadStackMemory(scratch, slot - sizeof(ULONG_PTR), &returnAddress, sizeof returnAddress) &&
           InCode(modules, returnAddress) && ReadOwnMemory(returnAddress - sizeof call, call, sizeof call) &&
           (call[1] == 0xE8 || (call[0] == 0xFF && call[1] == 0x15));
}

// Whether frame is a frame pointer of the chain: the caller's saved above it on the stack, a return
// address after it, and the same one frame further.
bool FramePointerAt(const StackWalkScratch& scratch, ULONG_PTR frame, const FaultingThread& thread,
                    const ModuleList& modules) noexcept
{
    for (int link = 0; link < 2; ++link)
    {
        ULONG_PTR saved = 0;
        ULONG_PTR returnAddress = 0;
        if (!ReadStackMemory(scratch, frame, &saved, sizeof saved) || saved <= frame ||
            saved >= thread.StackBase ||
            !ReturnAddressBelow(scratch, frame + 2 * sizeof(ULONG_PTR), modules, returnAddress))
            return false;
        frame = saved;
    }
    return true;
}

// The part of a thread's stack that is searched, and what the search reads it with.
struct SearchedStack
{
    const FaultingThread& Thread;
    const ModuleList& Modules;
    StackWalkScratch& Scratch;
    ULONG_PTR From;
    ULONG_PTR To;
};

// The throw's caller just after its call of the run time's throw, which takes the thrown object and its
// type as its first two arguments: the outermost such pair on the searched part of the stack under a
// return address (the run time's own calls with the same arguments lie below it), and the first frame
// pointer of a chain above it.
bool FindThrowCall(const SearchedStack& stack, ULONG_PTR object, ULONG_PTR typeInfo,
                   CONTEXT& context) noexcept
{
    ULONG_PTR found = 0;
    ULONG_PTR foundReturn = 0;
    for (ULONG_PTR slot = stack.From + sizeof(ULONG_PTR); slot + 2 * sizeof(ULONG_PTR) <= stack.To;
         slot += sizeof(ULONG_PTR))
    {
        ULONG_PTR arguments[2] = {};
        ULONG_PTR returnAddress = 0;
        if (ReadStackMemory(stack.Scratch, slot, arguments, sizeof arguments) && arguments[0] == object &&
            arguments[1] == typeInfo && ReturnAddressBelow(stack.Scratch, slot, stack.Modules, returnAddress))
        {
            found = slot;
            foundReturn = returnAddress;
        }
    }
    if (found == 0)
        return false;
    for (ULONG_PTR frame = found;
         frame + 2 * sizeof(ULONG_PTR) <= stack.Thread.StackBase && frame < found + ThrowSearchSize;
         frame += sizeof(ULONG_PTR))
    {
        if (FramePointerAt(stack.Scratch, frame, stack.Thread, stack.Modules))
        {
            context = {};
            context.ContextFlags = CONTEXT_CONTROL | CONTEXT_INTEGER;
            context.Eip = static_cast<DWORD>(foundReturn);
            context.Esp = static_cast<DWORD>(found);
            context.Ebp = static_cast<DWORD>(frame);
            return true;
        }
    }
    return false;
}

} // namespace

void TakeCurrentException(ThrownException& thrown) noexcept
{
    const std::type_info* type = abi::__cxa_current_exception_type();
    if (type == nullptr)
        return;
    thrown = ThrownException{};
    thrown.Source = ThrownSource::TerminateHandler;
    thrown.TypeInfo = reinterpret_cast<ULONG_PTR>(type);
    CopyText(type->name(), thrown.TypeName, sizeof thrown.TypeName);
    // The host's own exception in the host's own run time: what() is the host's code.
    try
    {
        throw;
    }
    catch (const std::exception& exception)
    {
        CopyText(exception.what(), thrown.Message, sizeof thrown.Message);
        thrown.HasMessage = true;
    }
    catch (...)
    {
    }
}

bool FindThrownException(ULONG_PTR from, const FaultingThread& thread, const ModuleList& modules,
                         StackWalkScratch& scratch, FoundThrow& found) noexcept
{
    found.CallFound = false;
    from &= ~static_cast<ULONG_PTR>(sizeof(ULONG_PTR) - 1);
    if (thread.StackBase == 0 || from < thread.StackLimit || from >= thread.StackBase)
        return false;
    const ULONG_PTR to =
        thread.StackBase - from > ThrowSearchSize ? from + ThrowSearchSize : thread.StackBase;
    const SearchedStack stack = {thread, modules, scratch, from, to};
    ThrownException& thrown = found.Exception;
    for (ULONG_PTR slot = from; slot < to; slot += sizeof(ULONG_PTR))
    {
        ULONG_PTR word = 0;
        if (!ReadStackMemory(scratch, slot, &word, sizeof word) || word < LowestPointer ||
            (word >= thread.StackLimit && word < thread.StackBase) || ModuleAt(modules, word) != nullptr)
            continue;
        // A pointer to the unwinder's header, which the run time hands on, or to the thrown object.
        const ULONG_PTR header =
            word - UnwindHeaderAt >= LowestPointer && ReadHeader(word - UnwindHeaderAt, modules, thrown)
                ? word - UnwindHeaderAt
            : word - HeaderToObject >= LowestPointer && ReadHeader(word - HeaderToObject, modules, thrown)
                ? word - HeaderToObject
                : 0;
        if (header == 0)
            continue;
        found.CallFound = FindThrowCall(stack, header + HeaderToObject, thrown.TypeInfo, found.CallContext);
        return true;
    }
    return false;
}

void DemangleTypeName(const char* mangled, char* out, size_t size) noexcept
{
    // <nested-name> ::= N <source-name>+ E, with St for std:: in front of an unqualified one; each
    // <source-name> is its length in decimal and its characters.
    const char* at = mangled;
    bool nested = false;
    size_t used = 0;
    auto put = [&](const char* text, size_t length) noexcept {
        const size_t room = size - 1 - used;
        length = length < room ? length : room;
        memcpy(out + used, text, length);
        used += length;
    };
    if (at[0] == 'S' && at[1] == 't')
    {
        put("std::", 5);
        at += 2;
    }
    else if (at[0] == 'N')
    {
        nested = true;
        ++at;
        if (at[0] == 'S' && at[1] == 't')
        {
            put("std::", 5);
            at += 2;
        }
    }
    bool understood = *at >= '1' && *at <= '9';
    for (bool firstName = true; understood && *at >= '1' && *at <= '9'; firstName = false)
    {
        size_t length = 0;
        while (*at >= '0' && *at <= '9' && length < 4096)
            length = length * 10 + static_cast<size_t>(*at++ - '0');
        if (strnlen(at, length) < length)
        {
            understood = false;
            break;
        }
        if (!firstName)
            put("::", 2);
        put(at, length);
        at += length;
        if (!nested)
            break;
    }
    understood = understood && (nested ? at[0] == 'E' && at[1] == '\0' : at[0] == '\0');
    if (!understood)
    {
        used = 0;
        put(mangled, strlen(mangled));
    }
    out[used] = '\0';
}

} // namespace RevuvIrez
