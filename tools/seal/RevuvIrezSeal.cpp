// RevuvIrezSeal: makes, prints and checks the hall's integrity manifests. Run "RevuvIrezSeal --help".
#include "ConsoleText.h"
#include "SealChecks.h" // WarnOfPatternForms
#include "SealCommandLine.h"
#include "SealCommands.h"
#include "SealHelp.h"

#include "util/BcryptFunctions.h"

#include <exception>
#include <new> // std::bad_alloc

using namespace RevuvIrez;

namespace
{

[[nodiscard]] int Run(int argc, wchar_t** argv)
{
    SealCommandLine parsed;
    const int status = ParseSealCommandLine(argc, argv, parsed);
    // A command line that is refused gives JSON when it looks as if it asks for it; one that is taken,
    // when it does (help is text).
    if (status == SealExitSuccess)
        SetJsonOutput(!parsed.HelpAsked && parsed.Arguments.Format == SealFormat::Json);
    StartJsonOutput(SealCommandName(parsed.Command));
    if (status != SealExitSuccess)
    {
        PrintError(parsed.Problem);
        PrintError(L"run \"RevuvIrezSeal --help\" for the usage");
        return status;
    }
    if (parsed.HelpAsked)
    {
        PrintLine(SealHelpText);
        return SealExitSuccess;
    }
    WarnOfPatternForms(parsed.Arguments.Excludes);
    // Creating and verifying digest code sections, and creating also draws random bytes: without the
    // system's cryptography library neither can be done at all, which is not a finding about the files.
    if ((parsed.Command == SealCommand::Create || parsed.Command == SealCommand::Verify) &&
        BcryptLibrary() == nullptr)
    {
        PrintError(L"the system's MD5 and random source is missing: bcrypt.dll cannot be loaded from the "
                   L"system folder");
        return SealExitUnusable;
    }

    if (parsed.Command == SealCommand::Create)
        return RunCreate(parsed.Arguments);
    if (parsed.Command == SealCommand::Dump)
        return RunDump(parsed.Arguments);
    if (parsed.Command == SealCommand::Repair)
        return RunRepair(parsed.Arguments);
    return RunVerify(parsed.Arguments);
}

// The tool's one boundary that tells its user which exception ended the run, so a try of its own rather
// than NoThrow.
[[nodiscard]] int RunAndReport(int argc, wchar_t** argv)
{
    try
    {
        return Run(argc, argv);
    }
    catch (const std::bad_alloc&)
    {
        PrintError(L"out of memory");
        return SealExitUnusable;
    }
    catch (const std::exception&)
    {
        PrintError(L"an unexpected error ended the run");
        return SealExitUnusable;
    }
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    SetJsonOutput(AsksForJson(argc, argv));
    const int exitCode = RunAndReport(argc, argv);
    // A run that did what it was asked ends with its summary line; any other gets this one to read.
    if (exitCode != SealExitSuccess && exitCode != SealExitDamaged)
        PrintJsonError(exitCode);
    return exitCode;
}
