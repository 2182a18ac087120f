// Reading the import directory of a PE32+ file through its section table.
#include "PeImports.h"

#include <windows.h>

#include <cstring>

namespace
{
// The file offset of a relative virtual address, through the section that holds it.
bool RvaToOffset(const std::vector<BYTE>& image, const IMAGE_SECTION_HEADER* pSections,
                 WORD cSections, DWORD dwRva, size_t* pOffset)
{
    for (WORD i = 0; i < cSections; ++i)
    {
        const IMAGE_SECTION_HEADER& section = pSections[i];
        const DWORD cbSection = section.Misc.VirtualSize > section.SizeOfRawData
                                    ? section.Misc.VirtualSize
                                    : section.SizeOfRawData;
        if (dwRva >= section.VirtualAddress && dwRva - section.VirtualAddress < cbSection)
        {
            const size_t offset =
                static_cast<size_t>(section.PointerToRawData) + (dwRva - section.VirtualAddress);
            if (offset >= image.size()) return false;
            *pOffset = offset;
            return true;
        }
    }
    return false;
}
}  // namespace

bool ReadImportedDllNames(const wchar_t* pPath, std::vector<std::string>* pNames)
{
    pNames->clear();
    HANDLE hFile = CreateFileW(pPath, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
    if (hFile == INVALID_HANDLE_VALUE) return false;
    LARGE_INTEGER liSize = {};
    std::vector<BYTE> image;
    DWORD cbRead = 0;
    const bool bRead =
        GetFileSizeEx(hFile, &liSize) && liSize.QuadPart > 0 &&
        liSize.QuadPart < 512 * 1024 * 1024 &&
        (image.resize(static_cast<size_t>(liSize.QuadPart)),
         ReadFile(hFile, image.data(), static_cast<DWORD>(image.size()), &cbRead, nullptr)) &&
        cbRead == image.size();
    CloseHandle(hFile);
    if (!bRead || image.size() < sizeof(IMAGE_DOS_HEADER)) return false;

    IMAGE_DOS_HEADER dos;
    std::memcpy(&dos, image.data(), sizeof(dos));
    const size_t ntOffset = static_cast<size_t>(dos.e_lfanew);
    if (dos.e_magic != IMAGE_DOS_SIGNATURE || dos.e_lfanew < 0 ||
        ntOffset + sizeof(IMAGE_NT_HEADERS64) > image.size())
    {
        return false;
    }
    IMAGE_NT_HEADERS64 nt;
    std::memcpy(&nt, image.data() + ntOffset, sizeof(nt));
    if (nt.Signature != IMAGE_NT_SIGNATURE ||
        nt.OptionalHeader.Magic != IMAGE_NT_OPTIONAL_HDR64_MAGIC)
    {
        return false;
    }
    const size_t sectionsOffset = ntOffset + offsetof(IMAGE_NT_HEADERS64, OptionalHeader) +
                                  nt.FileHeader.SizeOfOptionalHeader;
    const WORD cSections = nt.FileHeader.NumberOfSections;
    if (sectionsOffset + cSections * sizeof(IMAGE_SECTION_HEADER) > image.size()) return false;
    std::vector<IMAGE_SECTION_HEADER> sections(cSections);
    std::memcpy(sections.data(), image.data() + sectionsOffset,
                cSections * sizeof(IMAGE_SECTION_HEADER));

    if (nt.OptionalHeader.NumberOfRvaAndSizes <= IMAGE_DIRECTORY_ENTRY_IMPORT) return true;
    const IMAGE_DATA_DIRECTORY& directory =
        nt.OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (directory.VirtualAddress == 0) return true;
    size_t offset = 0;
    if (!RvaToOffset(image, sections.data(), cSections, directory.VirtualAddress, &offset))
    {
        return false;
    }
    for (; offset + sizeof(IMAGE_IMPORT_DESCRIPTOR) <= image.size();
         offset += sizeof(IMAGE_IMPORT_DESCRIPTOR))
    {
        IMAGE_IMPORT_DESCRIPTOR descriptor;
        std::memcpy(&descriptor, image.data() + offset, sizeof(descriptor));
        if (descriptor.Name == 0) return true;
        size_t nameOffset = 0;
        if (!RvaToOffset(image, sections.data(), cSections, descriptor.Name, &nameOffset))
        {
            return false;
        }
        size_t end = nameOffset;
        while (end < image.size() && image[end] != 0) ++end;
        pNames->emplace_back(reinterpret_cast<const char*>(image.data()) + nameOffset,
                             end - nameOffset);
    }
    return false;
}
