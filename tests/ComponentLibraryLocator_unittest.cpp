/*
 * Checks how Morix.ini leads to the path of a component library, at two levels. The table test
 * writes each layout of files into a fresh folder, resolves the configuration file and hands the
 * result to ResolveLibraryPath, so the second step runs only where the first succeeds. The
 * fixture's tests run LocatorProbe.exe in a folder of its own and compare the whole journal of the
 * run, in order, with the expected lines. The folder is known only at run time, so the table
 * writes it as placeholders that Expand fills in.
 */
#include "framework/ComponentLibraryLocator.h"

#include "framework/LocatorText.h"

#include "TestHarness.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using namespace RevuvIrez;
using namespace TestHarness;

namespace
{

// text with "{D}" and "{/}" replaced by dir and by dir written with forward slashes.
std::wstring Expand(std::wstring text, const std::wstring& dir)
{
    // Only the folder's own separators change: for dir C:\T\a, "{/}/fwd/x.dll" becomes
    // C:/T/a/fwd/x.dll, and whatever else the text holds stays as written.
    std::wstring slashDir = dir;
    for (wchar_t& c : slashDir)
        c = c == L'\\' ? L'/' : c;
    // Each pass searches from the start again, so the loop ends only if dir does not itself
    // contain the placeholder.
    for (size_t at; (at = text.find(L"{D}")) != std::wstring::npos;)
        text.replace(at, 3, dir);
    for (size_t at; (at = text.find(L"{/}")) != std::wstring::npos;)
        text.replace(at, 3, slashDir);
    return text;
}

struct Layout
{
    const char* Name;
    // Files below the folder, each with its text; "{D}" in a text stands for the folder, "{/}" for the
    // folder written with forward slashes.
    std::vector<std::pair<std::wstring, std::string>> Files;
    // What Morix.ini in the folder resolves to, "{D}" for the folder; empty when the resolution fails.
    std::wstring ConfigFile;
    // Empty when ResolveLibraryPath fails, and not looked at when ConfigFile is empty. The folder
    // with a bare backslash is a success: no DLL value was found, or it was too long.
    std::wstring LibraryPath;
};

// Morix.ini, 1.ini, 2.ini, ... each redirecting by an absolute path to the next; the last names x.dll
// beside itself.
std::vector<std::pair<std::wstring, std::string>> AbsoluteChain(int redirects)
{
    // For redirects 3, Morix.ini leads to 1.ini, that to 2.ini and that to 3.ini, which holds the
    // DLL: three redirects in four files. With 1 the loop adds nothing; redirects must be at least
    // 1, or Morix.ini would name a file that is not in the list.
    std::vector<std::pair<std::wstring, std::string>> files;
    files.push_back({L"Morix.ini", "[Redirect]\r\nPath={D}\\1.ini\r\n"});
    for (int i = 1; i < redirects; ++i)
        files.push_back(
            {std::to_wstring(i) + L".ini", "[Redirect]\r\nPath={D}\\" + std::to_string(i + 1) + ".ini\r\n"});
    files.push_back(
        {std::to_wstring(redirects) + L".ini", "[361]\r\nDLL=x.dll\r\nNotUseDefaultDllPath=1\r\n"});
    return files;
}

TEST(ComponentLibraryLocator, ResolvesEachLayoutOfConfigurationFiles)
{
    // Too long whatever the temporary folder's path is. The row with 255 units differs: there the
    // value is read, and it is the folder put before it that makes the path too long.
    const std::string longName(300, 'n');
    // The rows fix which rule wins. A relative redirect is taken from the folder of the file that
    // names it and ends the chain, while after an absolute one the next file's redirect is
    // followed too: cfg\Other.ini stays the result although it names Third.ini, but a\Second.ini
    // gives way to b\Third.ini. A redirect to a missing file still resolves to that file. An
    // overlong DLL counts as none, whereas an overlong DllPath or redirect makes its step fail.
    const Layout layouts[] = {
        {"no Morix.ini", {}, L"{D}\\Morix.ini", L"{D}\\"},
        {"DLL relative, no default folder",
         {{L"Morix.ini", "[361]\r\nDLL=MorixFact.dll\r\n"}},
         L"{D}\\Morix.ini",
         L"{D}\\MorixFact.dll"},
        {"relative redirect",
         {{L"Morix.ini", "[Redirect]\r\nPath=cfg\\Other.ini\r\n[361]\r\nDLL=Wrong.dll\r\n"},
          {L"cfg\\Other.ini", "[361]\r\nDLL=MorixFact.dll\r\nNotUseDefaultDllPath=1\r\n"}},
         L"{D}\\cfg\\Other.ini",
         L"{D}\\cfg\\MorixFact.dll"},
        {"relative redirect to a file that redirects again",
         {{L"Morix.ini", "[Redirect]\r\nPath=cfg\\Other.ini\r\n"},
          {L"cfg\\Other.ini",
           "[Redirect]\r\nPath={D}\\Third.ini\r\n[361]\r\nDLL=x.dll\r\nNotUseDefaultDllPath=1\r\n"},
          {L"Third.ini", "[361]\r\nDLL=Wrong.dll\r\nNotUseDefaultDllPath=1\r\n"}},
         L"{D}\\cfg\\Other.ini",
         L"{D}\\cfg\\x.dll"},
        {"absolute redirect to a file that redirects by an absolute path",
         {{L"Morix.ini", "[Redirect]\r\nPath={D}\\a\\Second.ini\r\n"},
          {L"a\\Second.ini", "[Redirect]\r\nPath={D}\\b\\Third.ini\r\n[361]\r\nDLL=Wrong.dll\r\n"},
          {L"b\\Third.ini", "[361]\r\nDLL=x.dll\r\nNotUseDefaultDllPath=1\r\n"}},
         L"{D}\\b\\Third.ini",
         L"{D}\\b\\x.dll"},
        {"absolute redirect, then a relative one",
         {{L"Morix.ini", "[Redirect]\r\nPath={D}\\a\\Second.ini\r\n"},
          {L"a\\Second.ini", "[Redirect]\r\nPath=Third.ini\r\n"},
          {L"a\\Third.ini", "[361]\r\nDLL=x.dll\r\nNotUseDefaultDllPath=1\r\n"}},
         L"{D}\\a\\Third.ini",
         L"{D}\\a\\x.dll"},
        {"redirect to a missing file",
         {{L"Morix.ini", "[Redirect]\r\nPath={D}\\missing.ini\r\n"}},
         L"{D}\\missing.ini",
         L"{D}\\"},
        {"blank redirect",
         {{L"Morix.ini", "[Redirect]\r\nPath=\" \t \"\r\n[361]\r\nDLL=x.dll\r\n"}},
         L"{D}\\Morix.ini",
         L"{D}\\x.dll"},
        {"NotUseDefaultDllPath 1 passes over DllPath",
         {{L"Morix.ini",
           "[361]\r\nDLL=x.dll\r\nNotUseDefaultDllPath=1\r\n[DefaultValue]\r\nDllPath=lib\r\n"}},
         L"{D}\\Morix.ini",
         L"{D}\\x.dll"},
        {"NotUseDefaultDllPath beginning with 1, within 10 characters",
         {{L"Morix.ini",
           "[361]\r\nDLL=x.dll\r\nNotUseDefaultDllPath=\"  1yes\"\r\n[DefaultValue]\r\nDllPath=lib\r\n"}},
         L"{D}\\Morix.ini",
         L"{D}\\x.dll"},
        {"NotUseDefaultDllPath too long counts as not set",
         {{L"Morix.ini",
           "[361]\r\nDLL=x.dll\r\nNotUseDefaultDllPath=1234567890\r\n[DefaultValue]\r\nDllPath=lib\r\n"}},
         L"{D}\\Morix.ini",
         L"{D}\\lib\\x.dll"},
        {"NotUseDefaultDllPath 0 with a relative DllPath",
         {{L"Morix.ini",
           "[361]\r\nDLL=x.dll\r\nNotUseDefaultDllPath=0\r\n[DefaultValue]\r\nDllPath=lib\r\n"}},
         L"{D}\\Morix.ini",
         L"{D}\\lib\\x.dll"},
        {"DllPath absolute",
         {{L"Morix.ini", "[361]\r\nDLL=x.dll\r\n[DefaultValue]\r\nDllPath=C:\\Libs\r\n"}},
         L"{D}\\Morix.ini",
         L"C:\\Libs\\x.dll"},
        {"DllPath ending in a backslash",
         {{L"Morix.ini", "[361]\r\nDLL=x.dll\r\n[DefaultValue]\r\nDllPath=C:\\Libs\\\r\n"}},
         L"{D}\\Morix.ini",
         L"C:\\Libs\\\\x.dll"},
        {"DLL absolute with inner blanks",
         {{L"Morix.ini", "[361]\r\nDLL=C:\\Program Files\\Hall\\MorixFact.dll\r\nNotUseDefaultDllPath=1\r\n"
                         "[DefaultValue]\r\nDllPath=lib\r\n"}},
         L"{D}\\Morix.ini",
         L"C:\\Program Files\\Hall\\MorixFact.dll"},
        {"DLL quoted with blanks and tabs around it",
         {{L"Morix.ini", "[361]\r\nDLL=\" \tC:\\Program Files\\Hall\\MorixFact.dll \t\"\r\n"}},
         L"{D}\\Morix.ini",
         L"C:\\Program Files\\Hall\\MorixFact.dll"},
        {"forward slashes only",
         {{L"Morix.ini", "[Redirect]\r\nPath={/}/fwd/Other.ini\r\n"},
          {L"fwd\\Other.ini", "[361]\r\nDLL=x.dll\r\nNotUseDefaultDllPath=1\r\n"}},
         L"{/}/fwd/Other.ini",
         L"{/}/fwd/x.dll"},
        {"relative redirect with forward slashes",
         {{L"Morix.ini", "[Redirect]\r\nPath=fwd/Other.ini\r\n"},
          {L"fwd\\Other.ini", "[361]\r\nDLL=x.dll\r\nNotUseDefaultDllPath=1\r\n"}},
         L"{D}\\fwd/Other.ini",
         L"{D}\\fwd/x.dll"},
        {"DLL too long",
         {{L"Morix.ini", "[361]\r\nDLL=" + longName + "\r\nNotUseDefaultDllPath=1\r\n"}},
         L"{D}\\Morix.ini",
         L"{D}\\"},
        {"DLL fits, its join does not",
         {{L"Morix.ini", "[361]\r\nDLL=" + std::string(255, 'n') + "\r\nNotUseDefaultDllPath=1\r\n"}},
         L"{D}\\Morix.ini",
         L""},
        {"DllPath too long",
         {{L"Morix.ini", "[361]\r\nDLL=x.dll\r\n[DefaultValue]\r\nDllPath=C:\\" + longName + "\r\n"}},
         L"{D}\\Morix.ini",
         L""},
        {"redirect too long", {{L"Morix.ini", "[Redirect]\r\nPath=C:\\" + longName + "\r\n"}}, L"", L""},
        {"redirect loop",
         {{L"Morix.ini", "[Redirect]\r\nPath={D}\\a.ini\r\n"},
          {L"a.ini", "[Redirect]\r\nPath={D}\\Morix.ini\r\n"}},
         L"",
         L""},
        {"the longest chain of absolute redirects", AbsoluteChain(MaxAbsoluteRedirects),
         L"{D}\\" + std::to_wstring(MaxAbsoluteRedirects) + L".ini", L"{D}\\x.dll"},
        {"one absolute redirect too many", AbsoluteChain(MaxAbsoluteRedirects + 1), L"", L""},
    };

    for (const Layout& layout : layouts)
    {
        SCOPED_TRACE(layout.Name);
        // One folder for each row, so that no file of an earlier layout can take part in a later
        // one.
        TempDir dir;
        for (const auto& file : layout.Files)
            WriteText(dir / file.first, Narrow(Expand(Widen(file.second), dir.Path())));
        const auto expected = [&](const std::wstring& text) { return Expand(text, dir.Path()); };

        wchar_t configFile[PathCapacity];
        // Filled with units other than zero, so that the comparison passes only if the function
        // itself wrote a terminated text. That holds for a failure as well, which must leave an
        // empty text and not part of a path.
        wmemset(configFile, L'#', PathCapacity);
        const int resolved = ResolveConfigFile((dir / L"Morix.ini").c_str(), configFile, PathCapacity);
        EXPECT_EQ(layout.ConfigFile.empty() ? 0 : 1, resolved);
        EXPECT_EQ(expected(layout.ConfigFile), configFile);
        // Without a configuration file the second step has no input.
        if (!resolved)
            continue;

        wchar_t libraryPath[PathCapacity];
        wmemset(libraryPath, L'#', PathCapacity);
        // Takes the file just resolved, not Morix.ini, because relative DLL and DllPath values are
        // joined to the folder of that file: cfg\Other.ini with DLL=MorixFact.dll gives
        // cfg\MorixFact.dll.
        EXPECT_EQ(layout.LibraryPath.empty() ? 0 : 1, ResolveLibraryPath(configFile, libraryPath));
        EXPECT_EQ(expected(layout.LibraryPath), libraryPath);
    }
}

TEST(ComponentLibraryLocator, ReadComponentValueKeepsInnerBlanksAndRefusesWhatDoesNotFit)
{
    TempDir dir;
    const std::wstring file = dir / L"Morix.ini";
    // The quotes keep the outer blanks and the tab in the value as the file gives it, so that
    // their removal is put to the test. The DLL key of [Other] would show a read from the wrong
    // section.
    WriteText(file, "[361]\r\nDLL=\"  C:\\Program Files\\Hall\\MorixFact.dll\t \"\r\nLong=123456789\r\n"
                    "[Other]\r\nDLL=wrong\r\n");
    wchar_t value[PathCapacity];
    EXPECT_EQ(1, ReadComponentValue(file.c_str(), nullptr, L"dll", value, PathCapacity)); // keys without case
    EXPECT_STREQ(L"C:\\Program Files\\Hall\\MorixFact.dll", value);
    // A default is trimmed as a value from the file is, and a null default gives an empty text.
    // Both count as success, so 1 does not tell that the key exists.
    EXPECT_EQ(1, ReadComponentValue(file.c_str(), L" 0 ", L"Missing", value, PathCapacity));
    EXPECT_STREQ(L"0", value);
    EXPECT_EQ(1, ReadComponentValue(file.c_str(), nullptr, L"Missing", value, PathCapacity));
    EXPECT_STREQ(L"", value);
    // Nine digits and the terminating zero need exactly 10 units. With 9 the call fails and
    // empties the buffer rather than cut the value short.
    EXPECT_EQ(1, ReadComponentValue(file.c_str(), nullptr, L"Long", value, 10));
    EXPECT_STREQ(L"123456789", value);
    EXPECT_EQ(0, ReadComponentValue(file.c_str(), nullptr, L"Long", value, 9));
    EXPECT_STREQ(L"", value);
}

// The locator run in LocatorProbe.exe, laid out in a folder of its own with the files of a layout.
class LocatorProbeRun : public ::testing::Test
{
protected:
    // The copy is what runs, so the files beside it are those the test has placed and not those of
    // ExeDir.
    LocatorProbeRun() { CopyFileTo(ExeDir() + L"\\LocatorProbe.exe", Dir / L"LocatorProbe.exe"); }

    // Runs the probe once and returns its journal. A preload is the library the probe is to have
    // loaded before it asks the locator; empty stands for none.
    std::vector<std::wstring> Run(const std::wstring& preload = L"")
    {
        const std::wstring journal = Dir / L"journal.txt";
        // A test may run the probe twice in the same folder, and lines left by the first run must
        // not be read as the second one's.
        DeleteIfPresent(journal);
        ProcessOptions options;
        options.Arguments = preload;
        options.Environment[L"REVUVIREZ_JOURNAL"] = journal;
        // EXPECT rather than ASSERT, which GoogleTest allows only in functions that return void.
        // After a failed run the journal is still read and compared.
        EXPECT_EQ(0u, RunToEnd(Dir / L"LocatorProbe.exe", options));
        return ReadJournal(journal);
    }

    void AddLibrary(const std::wstring& relative)
    {
        // Whatever the name, the content is that of MorixFact.dll, so copies differ by path alone.
        CopyFileTo(ExeDir() + L"\\MorixFact.dll", Dir / relative);
    }

    // GoogleTest builds a new fixture for each test, so the folder is shared by the runs of one
    // test only.
    TempDir Dir;
};

TEST_F(LocatorProbeRun, TrustChecksAndLoadsTheLibraryThatMorixIniNames)
{
    AddLibrary(L"lib\\MorixFact.dll");
    WriteText(Dir / L"Morix.ini", "[361]\r\nDLL=MorixFact.dll\r\n[DefaultValue]\r\nDllPath=lib\r\n");
    const std::wstring library = Dir / L"lib\\MorixFact.dll";
    // The order counts: the trust check's line has to come before the line of the located library.
    const std::vector<std::wstring> expected = {
        L"CheckFileTrust " + library + L" morixpointer_t",
        L"Located " + library,
    };
    EXPECT_EQ(expected, Run());
}

TEST_F(LocatorProbeRun, TakesTheLoadedLibraryWithoutReadingMorixIniOrCheckingIt)
{
    // Were Morix.ini read, it would give the copy named MorixOther.dll.
    AddLibrary(L"MorixFact.dll");
    AddLibrary(L"MorixOther.dll");
    WriteText(Dir / L"Morix.ini", "[361]\r\nDLL=MorixOther.dll\r\nNotUseDefaultDllPath=1\r\n");
    // The whole journal is compared, so a CheckFileTrust line would fail the test; its absence
    // here is what shows that no check was made.
    const std::vector<std::wstring> expected = {
        L"Located " + (Dir / L"MorixFact.dll"),
        L"Loaded after release no", // no reference of the locator's own
    };
    EXPECT_EQ(expected, Run(L"MorixFact.dll"));
}

TEST_F(LocatorProbeRun, GivesNullWhenTheLibraryCannotBeFoundOrLoaded)
{
    // Morix.ini names a missing file: checked and tried, not loaded.
    WriteText(Dir / L"Morix.ini", "[361]\r\nDLL=MorixFact.dll\r\nNotUseDefaultDllPath=1\r\n");
    std::vector<std::wstring> expected = {
        L"CheckFileTrust " + (Dir / L"MorixFact.dll") + L" morixpointer_t",
        L"Located null",
    };
    EXPECT_EQ(expected, Run());

    // An endless chain of redirects: no path at all, so nothing is checked or loaded.
    WriteText(Dir / L"Morix.ini", "[Redirect]\r\nPath=" + Narrow(Dir / L"Morix.ini") + "\r\n");
    // With the library in place, null can come only from the redirects: a fallback to the copy
    // beside the probe would show up as its path in the Located line.
    AddLibrary(L"MorixFact.dll");
    // Morix.ini names itself by an absolute path, so every reading is one more redirect until
    // MaxAbsoluteRedirects is exceeded.
    expected = {L"Located null"};
    EXPECT_EQ(expected, Run());
}

} // namespace
