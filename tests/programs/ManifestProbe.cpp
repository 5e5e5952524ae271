// Reads the application manifest (RT_MANIFEST, resource 1) of a program or library and asks the platform's
// activation-context parser to take it, as the loader does when the program starts.
//
//   ManifestProbe BINARY [OUT]   writes the manifest's bytes to OUT when given
//
// Exit codes: 0 the manifest is there and parses; 2 usage or unreadable binary; 3 no resource 1 of type
// RT_MANIFEST; 4 CreateActCtxW refuses it; 5 OUT cannot be written.
#include <windows.h>

#include <cstdio>
#include <cwchar>

namespace
{

// The resource the loader reads a program's manifest from (CREATEPROCESS_MANIFEST_RESOURCE_ID).
constexpr WORD ManifestResource = 1;

int Report(int code, const wchar_t* what, DWORD error = ERROR_SUCCESS)
{
    if (error != ERROR_SUCCESS)
        std::fwprintf(stderr, L"ManifestProbe: %ls (error %lu)\n", what, error);
    else
        std::fwprintf(stderr, L"ManifestProbe: %ls\n", what);
    return code;
}

// Copies the resource's bytes out of the binary, mapped as data so that none of its code runs.
int ExtractManifest(const wchar_t* binary, const wchar_t* out)
{
    HMODULE module =
        LoadLibraryExW(binary, nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    if (module == nullptr)
        return Report(2, L"cannot map the binary as data", GetLastError());
    int code = 0;
    HRSRC resource = FindResourceW(module, MAKEINTRESOURCEW(ManifestResource), RT_MANIFEST);
    HGLOBAL data = resource != nullptr ? LoadResource(module, resource) : nullptr;
    const void* bytes = data != nullptr ? LockResource(data) : nullptr;
    if (bytes == nullptr)
        code = Report(3, L"no RT_MANIFEST resource 1");
    else if (out != nullptr)
    {
        const DWORD size = SizeofResource(module, resource);
        HANDLE file =
            CreateFileW(out, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        DWORD written = 0;
        const bool ok = file != INVALID_HANDLE_VALUE && WriteFile(file, bytes, size, &written, nullptr) &&
                        written == size;
        const DWORD error = GetLastError();
        if (file != INVALID_HANDLE_VALUE)
            CloseHandle(file);
        if (!ok)
            code = Report(5, L"cannot write the manifest out", error);
    }
    FreeLibrary(module);
    return code;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc != 2 && argc != 3)
        return Report(2, L"usage: ManifestProbe BINARY [OUT]");
    const int extracted = ExtractManifest(argv[1], argc == 3 ? argv[2] : nullptr);
    if (extracted != 0)
        return extracted;

    ACTCTXW context = {};
    context.cbSize = sizeof(context);
    context.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID;
    context.lpSource = argv[1];
    context.lpResourceName = MAKEINTRESOURCEW(ManifestResource);
    HANDLE handle = CreateActCtxW(&context);
    if (handle == INVALID_HANDLE_VALUE)
        return Report(4, L"CreateActCtxW refuses the manifest", GetLastError());
    ReleaseActCtx(handle);
    return 0;
}
