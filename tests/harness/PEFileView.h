// A test's own bounded reader of a 32-bit PE file's headers and import table, apart from the product's
// PE code so that the tests check that code against a reading of their own.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace TestHarness
{

// One imported function: its library as the import table spells it, and its name (or "#N" for an
// import by ordinal).
struct Import
{
    std::string Dll;
    std::string Function;
};

// A 32-bit PE file read whole, every read bounded by the file's size.
class PEFileView
{
public:
    explicit PEFileView(std::vector<unsigned char> bytes) : Bytes(std::move(bytes))
    {
        uint32_t ntHeaders = 0;
        uint32_t signature = 0;
        Valid = Read(0x3C, ntHeaders) && Read(ntHeaders, signature) && signature == IMAGE_NT_SIGNATURE &&
                Read(ntHeaders, Headers) && Headers.OptionalHeader.Magic == IMAGE_NT_OPTIONAL_HDR32_MAGIC;
        SectionTable = uint64_t{ntHeaders} + offsetof(IMAGE_NT_HEADERS32, OptionalHeader) +
                       Headers.FileHeader.SizeOfOptionalHeader;
    }

    // True for a 32-bit PE file whose headers lie within it.
    bool IsValid() const { return Valid; }
    const IMAGE_FILE_HEADER& File() const { return Headers.FileHeader; }
    const IMAGE_OPTIONAL_HEADER32& Optional() const { return Headers.OptionalHeader; }

    // The libraries the import directory names, in its order; a malformed table is reported and ends
    // the list.
    std::vector<std::string> ImportedLibraries() const
    {
        std::vector<std::string> libraries;
        const IMAGE_DATA_DIRECTORY& directory = Optional().DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
        if (Optional().NumberOfRvaAndSizes <= IMAGE_DIRECTORY_ENTRY_IMPORT || directory.VirtualAddress == 0)
            return libraries;
        for (uint32_t descriptor = directory.VirtualAddress;; descriptor += sizeof(IMAGE_IMPORT_DESCRIPTOR))
        {
            IMAGE_IMPORT_DESCRIPTOR entry = {};
            if (!ReadRva(descriptor, entry))
            {
                ADD_FAILURE() << "the import directory runs past the end of the file";
                return libraries;
            }
            if (entry.Name == 0)
                return libraries; // the all-zero descriptor ends the table
            std::string dll;
            if (!ReadText(entry.Name, dll))
            {
                ADD_FAILURE() << "an import names its library outside the file";
                return libraries;
            }
            libraries.push_back(dll);
        }
    }

    // The functions of the import directory; a malformed table is reported and ends the list.
    std::vector<Import> Imports() const
    {
        std::vector<Import> imports;
        const IMAGE_DATA_DIRECTORY& directory = Optional().DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
        if (Optional().NumberOfRvaAndSizes <= IMAGE_DIRECTORY_ENTRY_IMPORT || directory.VirtualAddress == 0)
            return imports;
        for (uint32_t descriptor = directory.VirtualAddress;; descriptor += sizeof(IMAGE_IMPORT_DESCRIPTOR))
        {
            IMAGE_IMPORT_DESCRIPTOR entry = {};
            if (!ReadRva(descriptor, entry))
            {
                ADD_FAILURE() << "the import directory runs past the end of the file";
                return imports;
            }
            if (entry.Name == 0)
                return imports; // the all-zero descriptor ends the table
            std::string dll;
            // The lookup table names the functions; old linkers left it out and the address table held
            // the names instead.
            const uint32_t lookup =
                entry.OriginalFirstThunk != 0 ? entry.OriginalFirstThunk : entry.FirstThunk;
            if (!ReadText(entry.Name, dll))
            {
                ADD_FAILURE() << "an import names its library outside the file";
                return imports;
            }
            for (uint32_t thunk = lookup;; thunk += sizeof(uint32_t))
            {
                uint32_t value = 0;
                if (!ReadRva(thunk, value))
                {
                    ADD_FAILURE() << "the import lookup table of " << dll << " runs past the end of the file";
                    return imports;
                }
                if (value == 0)
                    break;
                std::string function;
                if (value & IMAGE_ORDINAL_FLAG32)
                    function = "#" + std::to_string(value & 0xFFFF);
                else if (!ReadText(value + offsetof(IMAGE_IMPORT_BY_NAME, Name), function))
                {
                    ADD_FAILURE() << "an import of " << dll << " is named outside the file";
                    return imports;
                }
                imports.push_back({dll, function});
            }
        }
    }

    // The guard fields of the load configuration (32-bit layout), as the loader reads them. Addresses are
    // virtual addresses at the image's preferred base, as the file holds them.
    struct GuardConfig
    {
        bool Present = false; // a load configuration long enough to hold GuardFlags
        uint32_t Size = 0;
        uint32_t CheckFunctionPointer = 0;
        uint32_t FunctionTable = 0;
        uint32_t FunctionCount = 0;
        uint32_t Flags = 0;
        uint32_t LongJumpCount = 0;
    };

    GuardConfig Guard() const
    {
        GuardConfig guard;
        const IMAGE_DATA_DIRECTORY& directory = Optional().DataDirectory[IMAGE_DIRECTORY_ENTRY_LOAD_CONFIG];
        if (Optional().NumberOfRvaAndSizes <= IMAGE_DIRECTORY_ENTRY_LOAD_CONFIG ||
            directory.VirtualAddress == 0)
            return guard;
        // Offsets of the fields in the 32-bit layout.
        const uint32_t base = directory.VirtualAddress;
        if (!ReadRva(base, guard.Size) || guard.Size < 0x5C)
            return guard;
        guard.Present = ReadRva(base + 0x48, guard.CheckFunctionPointer) &&
                        ReadRva(base + 0x50, guard.FunctionTable) &&
                        ReadRva(base + 0x54, guard.FunctionCount) && ReadRva(base + 0x58, guard.Flags);
        if (guard.Size >= 0x78)
            guard.Present = guard.Present && ReadRva(base + 0x74, guard.LongJumpCount);
        return guard;
    }

    // The addresses (relative to the image) of GuardCFFunctionTable, each entry as wide as GuardFlags'
    // stride says; a table outside the file is reported and gives none.
    std::vector<uint32_t> GuardFunctions(const GuardConfig& guard) const
    {
        std::vector<uint32_t> functions;
        const uint32_t stride = sizeof(uint32_t) + (guard.Flags >> 28);
        const uint32_t table = guard.FunctionTable - Optional().ImageBase;
        for (uint32_t i = 0; i < guard.FunctionCount; ++i)
        {
            uint32_t rva = 0;
            if (!ReadRva(table + i * stride, rva))
            {
                ADD_FAILURE() << "the guard's function table runs past the end of the file";
                return {};
            }
            functions.push_back(rva);
        }
        return functions;
    }

    // The section that holds an address relative to the image, in the file or in memory only; false for
    // none.
    bool SectionOf(uint32_t rva, IMAGE_SECTION_HEADER& found) const
    {
        return SectionHolding(rva, false, found);
    }

    // A 32-bit value of the file at an address relative to the image.
    bool ReadValue(uint32_t rva, uint32_t& value) const { return ReadRva(rva, value); }

private:
    template <typename Value> bool Read(uint64_t offset, Value& value) const
    {
        if (offset > Bytes.size() || Bytes.size() - offset < sizeof(Value))
            return false;
        std::memcpy(&value, Bytes.data() + offset, sizeof(Value));
        return true;
    }

    // The section that holds an address relative to the image: within the bytes it has in the file
    // (inFile), or within the larger of those and its size in memory.
    bool SectionHolding(uint32_t rva, bool inFile, IMAGE_SECTION_HEADER& found) const
    {
        for (uint16_t i = 0; i < File().NumberOfSections; ++i)
        {
            IMAGE_SECTION_HEADER section = {};
            if (!Read(SectionTable + uint64_t{i} * sizeof(section), section))
                return false;
            const uint32_t size =
                inFile ? section.SizeOfRawData : std::max(section.Misc.VirtualSize, section.SizeOfRawData);
            if (rva >= section.VirtualAddress && rva - section.VirtualAddress < size)
            {
                found = section;
                return true;
            }
        }
        return false;
    }

    // The file offset of an address relative to the image, through the section that holds it.
    bool FileOffset(uint32_t rva, uint64_t& offset) const
    {
        IMAGE_SECTION_HEADER section = {};
        if (!SectionHolding(rva, true, section))
            return false;
        offset = uint64_t{section.PointerToRawData} + (rva - section.VirtualAddress);
        return true;
    }

    template <typename Value> bool ReadRva(uint32_t rva, Value& value) const
    {
        uint64_t offset = 0;
        return FileOffset(rva, offset) && Read(offset, value);
    }

    // A NUL-terminated name that ends within the file.
    bool ReadText(uint32_t rva, std::string& text) const
    {
        uint64_t offset = 0;
        if (!FileOffset(rva, offset) || offset >= Bytes.size())
            return false;
        const char* start = reinterpret_cast<const char*>(Bytes.data()) + offset;
        const size_t length = strnlen(start, Bytes.size() - offset);
        if (length == Bytes.size() - offset)
            return false;
        text.assign(start, length);
        return true;
    }

    std::vector<unsigned char> Bytes;
    IMAGE_NT_HEADERS32 Headers = {};
    uint64_t SectionTable = 0;
    bool Valid = false;
};

} // namespace TestHarness
