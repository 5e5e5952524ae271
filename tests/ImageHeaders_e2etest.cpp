// The installed programs and libraries, stand-ins and the demo game included, as the loader sees them:
// each declares Windows 7 (6.1) as its OS and subsystem version, keeps the platform's hardening
// (relocatable, no-execute data, no frame-based exception handlers, terminal-server aware programs),
// and imports nothing that is not on the list of known imports or that needs more than Windows 7 SP1.
// The clang tree's images carry Control Flow Guard as well, and the GCC tree's none.
#include "KnownImports.h"
#include "TestHarness.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using namespace TestHarness;

namespace
{

// The binaries that every installed hall holds, relative to its root; others may join them.
const wchar_t* const ExpectedBinaries[] = {
    L"RevuvIrezHall.exe", L"RevuvIrezSeal.exe",  L"Kickoff.dll",      L"MorixFact.dll",
    L"fabrik2.dll",       L"Common\\Scribo.dll", L"Chess\\Chess.dll",
};

bool EndsWithNoCase(const std::wstring& text, const wchar_t* suffix)
{
    const size_t length = wcslen(suffix);
    return text.size() >= length && _wcsicmp(text.c_str() + text.size() - length, suffix) == 0;
}

// The .exe and .dll files under dir, relative to root, found through every subfolder.
void CollectBinaries(const std::wstring& root, const std::wstring& relative, std::vector<std::wstring>& found)
{
    const std::wstring dir = relative.empty() ? root : root + L"\\" + relative;
    (void)ForEachEntry(dir + L"\\*", [&](const WIN32_FIND_DATAW& entry) {
        const std::wstring name = relative.empty() ? entry.cFileName : relative + L"\\" + entry.cFileName;
        if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            CollectBinaries(root, name, found);
        else if (EndsWithNoCase(name, L".exe") || EndsWithNoCase(name, L".dll"))
            found.push_back(name);
    });
}

std::vector<std::wstring> InstalledBinaries()
{
    std::vector<std::wstring> found;
    CollectBinaries(StagedHallDir(), L"", found);
    for (const wchar_t* expected : ExpectedBinaries)
    {
        bool present = false;
        for (const std::wstring& name : found)
            present = present || _wcsicmp(name.c_str(), expected) == 0;
        EXPECT_TRUE(present) << Narrow(expected) << " is not in the installed hall";
    }
    return found;
}

PEFileView ReadImage(const std::wstring& relative)
{
    return PEFileView(ReadBytes(StagedHallDir() + L"\\" + relative));
}

TEST(ImageHeaders, EveryBinaryDeclaresWindows7AndKeepsTheHardening)
{
    for (const std::wstring& name : InstalledBinaries())
    {
        SCOPED_TRACE(Narrow(name));
        const PEFileView image = ReadImage(name);
        ASSERT_TRUE(image.IsValid()) << "not a 32-bit PE file";
        const IMAGE_OPTIONAL_HEADER32& optional = image.Optional();
        const bool executable = EndsWithNoCase(name, L".exe");
        EXPECT_EQ(IMAGE_FILE_MACHINE_I386, image.File().Machine);
        EXPECT_EQ(!executable, (image.File().Characteristics & IMAGE_FILE_DLL) != 0);

        // An older Windows refuses an image that declares a newer one, with its own message.
        EXPECT_EQ(6, optional.MajorOperatingSystemVersion);
        EXPECT_EQ(1, optional.MinorOperatingSystemVersion);
        EXPECT_EQ(6, optional.MajorSubsystemVersion);
        EXPECT_EQ(1, optional.MinorSubsystemVersion);

        const WORD characteristics = optional.DllCharacteristics;
        EXPECT_NE(0, characteristics & IMAGE_DLLCHARACTERISTICS_DYNAMIC_BASE) << "not relocatable (ASLR)";
        EXPECT_NE(0, characteristics & IMAGE_DLLCHARACTERISTICS_NX_COMPAT)
            << "not marked for no-execute data";
        EXPECT_NE(0, characteristics & IMAGE_DLLCHARACTERISTICS_NO_SEH) << "not marked NO_SEH";
        // Meaningful for executables only: a DLL's flag is ignored, and the linker sets none.
        EXPECT_EQ(executable, (characteristics & IMAGE_DLLCHARACTERISTICS_TERMINAL_SERVER_AWARE) != 0);
        // DYNAMIC_BASE does nothing for an image the loader cannot move: the relocations must be there.
        EXPECT_EQ(0, image.File().Characteristics & IMAGE_FILE_RELOCS_STRIPPED);
        ASSERT_GT(optional.NumberOfRvaAndSizes, static_cast<DWORD>(IMAGE_DIRECTORY_ENTRY_BASERELOC));
        EXPECT_NE(0u, optional.DataDirectory[IMAGE_DIRECTORY_ENTRY_BASERELOC].Size) << "no relocations";
        EXPECT_NE(0u, optional.DataDirectory[IMAGE_DIRECTORY_ENTRY_BASERELOC].VirtualAddress);
    }
}

#if REVUVIREZ_CONTROL_FLOW_GUARD
std::string ToHex(uint32_t value)
{
    char text[9] = {};
    (void)snprintf(text, sizeof text, "%X", static_cast<unsigned>(value));
    return text;
}

std::string SectionName(const IMAGE_SECTION_HEADER& section)
{
    return std::string(reinterpret_cast<const char*>(section.Name),
                       strnlen(reinterpret_cast<const char*>(section.Name), 8));
}

// GuardFlags' bits, as the platform's headers (newer than these) name them.
constexpr uint32_t GuardCfInstrumented = 0x100;
constexpr uint32_t GuardCfFunctionTablePresent = 0x400;
constexpr uint32_t GuardCfLongJumpTablePresent = 0x10000;

bool Executable(const IMAGE_SECTION_HEADER& section)
{
    return (section.Characteristics & IMAGE_SCN_MEM_EXECUTE) != 0;
}

// The clang tree's images as a Windows that enforces Control Flow Guard reads them: GUARD_CF set, a load
// configuration that names the table of valid call targets and the check pointer, the table sorted (the
// platform searches it by halves) and each of its entries in code, and the check pointer in read-only
// data, where only the loader writes it, holding the address of code. No longjmp table is claimed: none
// of the run time's setjmp sites is marked.
TEST(ImageHeaders, EveryBinaryCarriesTheControlFlowGuardTables)
{
    for (const std::wstring& name : InstalledBinaries())
    {
        SCOPED_TRACE(Narrow(name));
        const PEFileView image = ReadImage(name);
        ASSERT_TRUE(image.IsValid()) << "not a 32-bit PE file";
        const uint32_t imageBase = image.Optional().ImageBase;
        EXPECT_NE(0, image.Optional().DllCharacteristics & IMAGE_DLLCHARACTERISTICS_GUARD_CF)
            << "not GUARD_CF";

        const PEFileView::GuardConfig guard = image.Guard();
        ASSERT_TRUE(guard.Present) << "no load configuration with the guard's fields";
        EXPECT_EQ(GuardCfInstrumented | GuardCfFunctionTablePresent,
                  guard.Flags &
                      (GuardCfInstrumented | GuardCfFunctionTablePresent | GuardCfLongJumpTablePresent))
            << std::hex << "GuardFlags 0x" << guard.Flags;
        EXPECT_EQ(0u, guard.LongJumpCount);

        const std::vector<uint32_t> functions = image.GuardFunctions(guard);
        EXPECT_LT(0u, functions.size()) << "an empty table of call targets";
        EXPECT_TRUE(std::is_sorted(functions.begin(), functions.end()))
            << "the table is not in address order";
        std::string outsideCode;
        for (uint32_t rva : functions)
        {
            IMAGE_SECTION_HEADER section = {};
            if (!image.SectionOf(rva, section) || !Executable(section))
                outsideCode += " 0x" + ToHex(rva);
        }
        EXPECT_EQ("", outsideCode) << "entries of the table outside the code";

        IMAGE_SECTION_HEADER pointerSection = {}, routineSection = {};
        const uint32_t pointer = guard.CheckFunctionPointer - imageBase;
        ASSERT_TRUE(guard.CheckFunctionPointer != 0 && image.SectionOf(pointer, pointerSection))
            << "the check pointer lies in no section";
        EXPECT_EQ(0u, pointerSection.Characteristics & (IMAGE_SCN_MEM_WRITE | IMAGE_SCN_MEM_EXECUTE))
            << "the check pointer is in " << SectionName(pointerSection) << ", which is not read-only data";
        uint32_t routine = 0;
        ASSERT_TRUE(image.ReadValue(pointer, routine));
        EXPECT_TRUE(image.SectionOf(routine - imageBase, routineSection) && Executable(routineSection))
            << "the check pointer holds 0x" << ToHex(routine) << ", which is not code of the image";
    }
}
#else
// GNU ld writes neither the guard's tables nor its flag: the GCC tree's images have no Control Flow
// Guard (docs/security.md), and none may claim it.
TEST(ImageHeaders, TheGccTreeHasNoControlFlowGuard)
{
    for (const std::wstring& name : InstalledBinaries())
    {
        SCOPED_TRACE(Narrow(name));
        const PEFileView image = ReadImage(name);
        ASSERT_TRUE(image.IsValid()) << "not a 32-bit PE file";
        EXPECT_EQ(0, image.Optional().DllCharacteristics & IMAGE_DLLCHARACTERISTICS_GUARD_CF);
        const PEFileView::GuardConfig guard = image.Guard();
        EXPECT_TRUE(!guard.Present || (guard.Flags == 0 && guard.FunctionCount == 0));
    }
}
#endif

TEST(KnownImports, EveryImportIsListedAndNeedsNoMoreThanWindows7)
{
    const WindowsClient supported = Windows7;
    for (const std::wstring& name : InstalledBinaries())
    {
        SCOPED_TRACE(Narrow(name));
        const PEFileView image = ReadImage(name);
        ASSERT_TRUE(image.IsValid()) << "not a 32-bit PE file";
        const std::vector<Import> imports = image.Imports();
        // Every binary imports the kernel at least; an empty list would mean the reader saw nothing.
        EXPECT_FALSE(imports.empty());
        std::string unknown, tooNew;
        for (const Import& import : imports)
        {
            const KnownImport* known = FindKnownImport(import.Dll, import.Function);
            if (known == nullptr)
                unknown += " " + import.Dll + "!" + import.Function;
            else if (known->Minimum.Major > supported.Major ||
                     (known->Minimum.Major == supported.Major && known->Minimum.Minor > supported.Minor))
                tooNew += " " + import.Dll + "!" + import.Function + " (" + known->Minimum.Name + ")";
        }
        EXPECT_EQ("", unknown) << "imported, but not on the list of known imports (tests/KnownImports.cpp): "
                                  "add each with its minimum supported client";
        EXPECT_EQ("", tooNew) << "imported, but newer than " << supported.Name
                              << ": look these up at run time, with a fallback";
    }
}

} // namespace
