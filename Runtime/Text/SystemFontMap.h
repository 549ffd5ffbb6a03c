#pragma once

// The installed fonts that dynamic fonts fall back to: the process-wide map
// from a family and style to a font file and face index, filled by scanning
// the files the system's font lookup names, and the fixed list of fallback
// families.

#include "Runtime/Core/Containers/String.h"

#include <cstdint>
#include <vector>

namespace TextRendering
{
// A family name and style bits (bit 0 bold, bit 1 italic).
struct FontRef
{
    core::string family;
    uint32_t style = 0;

    FontRef() = default;
    FontRef(const core::string& familyName, uint32_t styleBits) : family(familyName), style(styleBits) {}
    FontRef(const char* familyName, uint32_t styleBits) : family(familyName), style(styleBits) {}

    bool operator<(const FontRef& other) const
    {
        const int order = family.compare(other.family);
        return order != 0 ? order < 0 : style < other.style;
    }
};

// An entry with an empty path records that the family and style are absent.
struct SystemFontEntry
{
    core::string path;
    int32_t faceIndex = 0;
};

// The entry of the key, null when there is none.
const SystemFontEntry* FindSystemFontEntry(const FontRef& ref);
// A new key is inserted; an existing one is replaced only while its face
// index is -1 and the new index or path differs.
void RegisterSystemFont(const FontRef& ref, const core::string& path, int32_t faceIndex);
void MarkSystemFontMissing(const FontRef& ref);
// Copies the match's entry to ref; when the match has none both are marked
// missing and the result is null.
const SystemFontEntry* AliasSystemFont(const FontRef& ref, const FontRef& match);
// Registers every scalable face of the file with a family name.
void ScanFontFile(const core::string& path);
bool IsFontFileScanned(const core::string& path);
void MarkFontFileScanned(const core::string& path);

// The file and face index of the installed font for ref, through the map or
// the system's font lookup; false when it is not installed.
bool FindSystemFace(const FontRef& ref, core::string& path, int32_t& faceIndex);

void DestroySystemFontMap();

// The families tried when no name of a font has a character, in order.
const std::vector<core::string>& GetFallbackFamilyList();
void DestroyFallbackFamilyList();
} // namespace TextRendering
