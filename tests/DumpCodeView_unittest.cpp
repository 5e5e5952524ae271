// The modules' CodeView records added to a minidump: a dump of this test process, written by the platform's
// dbghelp into a real file, completed and read back with the platform's reader; the record of each module
// is checked against the bytes of the module's file on disk.
#include "crash/DumpCodeView.h"

#include "TestHarness.h"
#include "util/DbghelpFunctions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

using namespace TestHarness;
using RevuvIrez::AddDumpCodeViewRecords;
using RevuvIrez::UniqueHandle;

namespace
{

constexpr char CodeViewSignature[] = "RSDS";
constexpr size_t CodeViewHeadSize = 24; // the signature, the GUID and the age

UniqueHandle OpenReadWrite(const std::wstring& path, DWORD disposition)
{
    return UniqueHandle(CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, disposition,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
}

// A minidump of this process, as the crash writer asks for it (without the exception), into path.
void WriteOwnDump(const std::wstring& path)
{
    const RevuvIrez::DbghelpFunctions* dbghelp = RevuvIrez::DbghelpLibrary();
    ASSERT_NE(dbghelp, nullptr);
    const UniqueHandle file = OpenReadWrite(path, CREATE_ALWAYS);
    ASSERT_TRUE(file);
    const auto type = static_cast<MINIDUMP_TYPE>(MiniDumpNormal | MiniDumpWithDataSegs |
                                                 MiniDumpWithThreadInfo | MiniDumpWithUnloadedModules);
    ASSERT_TRUE(dbghelp->WriteDump(GetCurrentProcess(), GetCurrentProcessId(), file.get(), type, nullptr,
                                   nullptr, nullptr));
}

// AddDumpCodeViewRecords on the file at path; its result, or -1 where the file cannot be opened.
int AddRecords(const std::wstring& path)
{
    const UniqueHandle file = OpenReadWrite(path, OPEN_EXISTING);
    EXPECT_TRUE(file);
    return file ? AddDumpCodeViewRecords(file.get()) : -1;
}

// One module of a dump read back: its file and the bytes its CodeView record points at.
struct DumpModule
{
    std::wstring Path;
    std::vector<unsigned char> CodeView;
};

// The module list of the dump in bytes, read with the platform's reader.
std::vector<DumpModule> ReadModules(std::vector<unsigned char>& bytes)
{
    std::vector<DumpModule> modules;
    const RevuvIrez::DbghelpFunctions* dbghelp = RevuvIrez::DbghelpLibrary();
    MINIDUMP_DIRECTORY* directory = nullptr;
    void* stream = nullptr;
    ULONG size = 0;
    if (dbghelp == nullptr ||
        !dbghelp->ReadDumpStream(bytes.data(), ModuleListStream, &directory, &stream, &size))
    {
        ADD_FAILURE() << "the dump has no module list";
        return modules;
    }
    const auto* list = static_cast<const MINIDUMP_MODULE_LIST*>(stream);
    for (ULONG i = 0; i < list->NumberOfModules; ++i)
    {
        const MINIDUMP_MODULE& module = list->Modules[i];
        const auto* name = reinterpret_cast<const MINIDUMP_STRING*>(bytes.data() + module.ModuleNameRva);
        DumpModule read;
        read.Path.assign(name->Buffer, name->Length / sizeof(wchar_t));
        if (module.CvRecord.DataSize != 0 &&
            module.CvRecord.Rva + static_cast<size_t>(module.CvRecord.DataSize) <= bytes.size())
            read.CodeView.assign(bytes.begin() + module.CvRecord.Rva,
                                 bytes.begin() + module.CvRecord.Rva + module.CvRecord.DataSize);
        modules.push_back(read);
    }
    return modules;
}

std::wstring OwnPath()
{
    wchar_t path[MAX_PATH] = {};
    EXPECT_NE(GetModuleFileNameW(nullptr, path, MAX_PATH), 0U);
    return path;
}

class DumpCodeView : public ::testing::Test
{
protected:
    TempDir Folder;
    std::wstring Dump = Folder / L"own.dmp";
};

TEST_F(DumpCodeView, GivesEachModuleTheRecordOfItsFile)
{
    WriteOwnDump(Dump);
    const std::vector<unsigned char> written = ReadBytes(Dump);
    std::vector<unsigned char> before = written;
    int emptyBefore = 0;
    for (const DumpModule& module : ReadModules(before))
        emptyBefore += module.CodeView.empty() ? 1 : 0;

    const int added = AddRecords(Dump);
    std::vector<unsigned char> completed = ReadBytes(Dump);
    // The records come after what dbghelp wrote, in modules whose entries were empty.
    EXPECT_GT(completed.size(), written.size());
    EXPECT_GT(added, 0);
    EXPECT_LE(added, emptyBefore);

    bool ownSeen = false;
    int withRecord = 0;
    for (const DumpModule& module : ReadModules(completed))
    {
        if (module.CodeView.empty())
            continue;
        ++withRecord;
        SCOPED_TRACE(std::string(module.Path.begin(), module.Path.end()));
        ASSERT_GT(module.CodeView.size(), CodeViewHeadSize);
        EXPECT_EQ(memcmp(module.CodeView.data(), CodeViewSignature, 4), 0);
        EXPECT_EQ(module.CodeView.back(), 0) << "the PDB name is not ended by a null";
        // The record is the one the module's file carries, byte for byte (the image maps it unchanged).
        const std::vector<unsigned char> file = ReadBytes(module.Path);
        EXPECT_NE(std::search(file.begin(), file.end(), module.CodeView.begin(), module.CodeView.end()),
                  file.end())
            << "the record is not in the module's file";
        if (_wcsicmp(module.Path.c_str(), OwnPath().c_str()) == 0)
        {
            ownSeen = true;
            const std::string pdb(module.CodeView.begin() + CodeViewHeadSize, module.CodeView.end() - 1);
            EXPECT_EQ(pdb, "crash_unittest.pdb");
        }
    }
    EXPECT_TRUE(ownSeen) << "this program's module has no record";
    EXPECT_GE(withRecord, added);
}

// A dump whose modules have their records, as a writer that fills them leaves it, stays byte for byte.
TEST_F(DumpCodeView, LeavesRecordsThatAreThere)
{
    WriteOwnDump(Dump);
    ASSERT_GT(AddRecords(Dump), 0);
    const std::vector<unsigned char> completed = ReadBytes(Dump);
    EXPECT_EQ(AddRecords(Dump), 0);
    EXPECT_TRUE(ReadBytes(Dump) == completed) << "a second completion changed the dump";
}

// A file that is no dump, or a dump cut short, is left whole.
TEST_F(DumpCodeView, LeavesWhatIsNoWholeDump)
{
    WriteOwnDump(Dump);
    const std::vector<unsigned char> dump = ReadBytes(Dump);
    const struct
    {
        const char* Name;
        std::vector<unsigned char> Bytes;
    } cases[] = {
        {"empty", {}},
        {"text", {'M', 'D', 'M', 'P', ' ', 'n', 'o', ' ', 'd', 'u', 'm', 'p'}},
        {"the header alone",
         std::vector<unsigned char>(dump.begin(), dump.begin() + sizeof(MINIDUMP_HEADER))},
    };
    for (const auto& entry : cases)
    {
        SCOPED_TRACE(entry.Name);
        const std::wstring path = Folder / L"cut.dmp";
        WriteBytes(path, entry.Bytes);
        EXPECT_EQ(AddRecords(path), 0);
        EXPECT_TRUE(ReadBytes(path) == entry.Bytes);
    }
}

} // namespace
