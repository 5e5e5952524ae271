// No platform library is taken from the hall's folder: the installed host's and sealing tool's import
// tables name known DLLs only, and libraries planted in the hall's folder under the names of the other
// platform libraries they use stay unloaded while both programs run as usual.
#include "TestHarness.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

using namespace TestHarness;

namespace
{

// The known DLLs of every Windows release the programs run on, from Windows 7 on, for 32-bit processes
// on 32-bit and on 64-bit Windows (docs/security.md says where the lists come from): the
// names that each release's list holds, lower-cased. The loader takes these from the system folder
// whatever lies beside the program.
const std::vector<std::string> KnownOnEveryRelease = {
    "advapi32.dll", "clbcatq.dll",  "comdlg32.dll", "difxapi.dll", "gdi32.dll",    "imagehlp.dll",
    "imm32.dll",    "kernel32.dll", "msctf.dll",    "msvcrt.dll",  "normaliz.dll", "nsi.dll",
    "ole32.dll",    "oleaut32.dll", "psapi.dll",    "rpcrt4.dll",  "sechost.dll",  "setupapi.dll",
    "shell32.dll",  "shlwapi.dll",  "user32.dll",   "wldap32.dll", "ws2_32.dll",
};
// Not a known DLL, but the system maps it into every process before anything else is loaded, so an
// import of it is bound to that copy and never searched for.
constexpr char MappedIntoEveryProcess[] = "ntdll.dll";

// The platform libraries the programs load by name that are not known DLLs on every release.
const wchar_t* const PlatformLibraries[] = {L"version", L"bcrypt", L"gdiplus"};

std::string LowerAscii(std::string text)
{
    for (char& c : text)
    {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

TEST(PlatformLibraries, ImportTablesNameOnlyKnownDlls)
{
    for (const wchar_t* program : {L"RevuvIrezHall.exe", L"RevuvIrezSeal.exe"})
    {
        SCOPED_TRACE(Narrow(program));
        const PEFileView image(ReadBytes(StagedHallDir() + L"\\" + program));
        ASSERT_TRUE(image.IsValid()) << "not a 32-bit PE file";
        const std::vector<std::string> libraries = image.ImportedLibraries();
        // Every program imports the kernel at least; an empty list would mean the reader saw nothing.
        EXPECT_FALSE(libraries.empty());
        std::string unknown;
        for (const std::string& library : libraries)
        {
            if (LowerAscii(library) != MappedIntoEveryProcess &&
                std::find(KnownOnEveryRelease.begin(), KnownOnEveryRelease.end(), LowerAscii(library)) ==
                    KnownOnEveryRelease.end())
                unknown += " " + library;
        }
        EXPECT_EQ("", unknown)
            << "imported, but neither ntdll nor a known DLL on every release from Windows 7 on";
    }
}

// Has Wine prefer a library beside the program to its own for the platform libraries' names, for the
// programs of one executable name, as Windows does for any library that is not a known DLL: the
// per-program form of WINEDLLOVERRIDES="version,bcrypt,gdiplus=n,b". (Wine takes that variable only
// from the environment that Wine itself is started with, not from the block a test hands CreateProcess.)
// Other programs of that name in the prefix, which have no such libraries in their folders, still load
// Wine's own: the next place searched is the system folder.
class NativeFirstOverride
{
public:
    explicit NativeFirstOverride(const std::wstring& program)
        : Key(L"Software\\Wine\\AppDefaults\\" + program + L"\\DllOverrides")
    {
        HKEY key = nullptr;
        if (RegCreateKeyExW(HKEY_CURRENT_USER, Key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                            nullptr) != ERROR_SUCCESS)
        {
            ADD_FAILURE() << "cannot create " << Narrow(Key);
            return;
        }
        for (const wchar_t* platform : PlatformLibraries)
        {
            const wchar_t order[] = L"native,builtin";
            EXPECT_EQ(ERROR_SUCCESS, RegSetValueExW(key, platform, 0, REG_SZ,
                                                    reinterpret_cast<const BYTE*>(order), sizeof(order)));
        }
        EXPECT_EQ(ERROR_SUCCESS, RegCloseKey(key));
    }
    ~NativeFirstOverride()
    {
        // A key left behind changes nothing for halls without planted libraries.
        (void)RegDeleteTreeW(HKEY_CURRENT_USER, Key.c_str());
        (void)RegDeleteKeyW(HKEY_CURRENT_USER, Key.c_str());
    }
    NativeFirstOverride(const NativeFirstOverride&) = delete;
    NativeFirstOverride& operator=(const NativeFirstOverride&) = delete;

private:
    std::wstring Key;
};

class PlantedLibraries : public ::testing::Test
{
protected:
    // Plants the three libraries in the hall's folder, each recording its loads into LoadRecord().
    void SetUp() override
    {
        for (const wchar_t* platform : PlatformLibraries)
            CopyFileTo(ExeDir() + L"\\Planted_" + platform + L".dll",
                       Hall / (std::wstring(platform) + L".dll"));
        Hall.Options.Environment[L"REVUVIREZ_PLANTED_LOG"] = LoadRecord();
    }

    std::wstring LoadRecord() const { return Records / L"planted.txt"; }

    // The recorded loads of planted libraries, but for the one that Wine makes in every program with a
    // window: Wine's user32.dll (unlike Windows') imports version.dll, so with the native-first setting
    // the loader takes the planted version.dll for it while it starts the process, before the program's
    // first line and whatever the program does.
    std::vector<std::string> LoadsBeyondWinesOwn() const
    {
        const std::string winesOwn = LowerAscii(Narrow(Hall / L"version.dll static"));
        std::vector<std::string> loads;
        for (const std::string& line : SplitLines(ReadText(LoadRecord())))
        {
            if (!line.empty() && LowerAscii(line) != winesOwn)
                loads.push_back(line);
        }
        return loads;
    }

    TempDir Records;
    InstalledHall Hall;
};

TEST_F(PlantedLibraries, HostRunsAndChecksWithoutLoadingThem)
{
    const NativeFirstOverride nativeFirst(L"RevuvIrezHall.exe");
    TraceTrustCheck(Hall);
    const InstalledHall::Result result = Hall.Run();
    EXPECT_EQ(0u, result.ExitCode);
    EXPECT_EQ(std::vector<std::string>(), LoadsBeyondWinesOwn())
        << "planted libraries were loaded into the host";
    // Wine's own load of the planted version.dll at the process's start shows that the setting is in
    // effect: a planted library the host loaded by name would have been taken.
    EXPECT_NE(std::string::npos,
              LowerAscii(ReadText(LoadRecord())).find(LowerAscii(Narrow(Hall / L"version.dll static"))))
        << "the native-first setting took no effect, so the test shows nothing";
    EXPECT_TRUE(result.Prompts.empty());
    // Both checked libraries were read and their digests (through bcrypt) matched.
    EXPECT_TRUE(HasLineWith(result.HostLines, "\\Scribo.dll; PE Md5 Matched"));
    EXPECT_TRUE(HasLineWith(result.HostLines, "\\MorixFact.dll; PE Md5 Matched"));
    EXPECT_TRUE(Contains(result.Journal, L"MorixFact MorixSetDllSafe 0")) << "the run did not reach its end";
}

// The host's one use of version.dll: after OK on the damaged-files prompt it reads its own version
// resource. Had it taken the planted version.dll (which exports nothing), the call would end the process
// with an exception; through the system's library it finds its own name and goes on.
TEST_F(PlantedLibraries, HostReadsItsVersionResourceThroughTheSystemLibrary)
{
    const NativeFirstOverride nativeFirst(L"RevuvIrezHall.exe");
    TraceTrustCheck(Hall);
    DamageAndAnswerOk(Hall, Records / L"iexplore.log");
    const InstalledHall::Result result = Hall.Run();
    EXPECT_EQ(0u, result.ExitCode);
    ExpectAnsweredOk(result);
    EXPECT_TRUE(Contains(result.Journal, L"MorixFact MorixSetDllSafe 0")) << "the run did not go on after OK";
    EXPECT_EQ(std::vector<std::string>(), LoadsBeyondWinesOwn())
        << "planted libraries were loaded into the host";
}

TEST_F(PlantedLibraries, SealToolVerifiesWithoutLoadingThem)
{
    const NativeFirstOverride nativeFirst(L"RevuvIrezSeal.exe");
    ProcessOptions options;
    options.Arguments = L"verify --dir \"" + Hall.Dir() + L"\"";
    options.Environment = Hall.Options.Environment;
    // The tool takes its key from the environment first: a key the test's own shell sets is not the run's.
    options.Environment[L"REVUVIREZ_MANIFEST_KEY"] = L"";
    options.StandardOutput = Records / L"out.txt";
    options.StandardError = Records / L"err.txt";
    EXPECT_EQ(0u, RunToEnd(Hall / L"RevuvIrezSeal.exe", options));
    // A console program: Wine's user32 is not in it, so no planted library may be loaded at all.
    EXPECT_EQ("", ReadText(LoadRecord())) << "planted libraries were loaded into the sealing tool";
    const std::string out = ReadText(options.StandardOutput);
    EXPECT_NE(std::string::npos, out.find("OK")) << out << ReadText(options.StandardError);
    EXPECT_EQ(std::string::npos, out.find("MISMATCH")) << out;
}

} // namespace
