/*
 * Resolves a font family and style to a font file and a face index, remembering successes and
 * failures alike. A request not yet settled goes to the platform's font lookup; the file it names
 * is scanned once with FreeType, which registers the faces found in it. When the platform answers
 * with another family, the requested name becomes an alias of that match. The map and the list of
 * fallback families are built on first use and live until their destroy functions are called.
 */
#include "Runtime/Text/SystemFontMap.h"

#include "Runtime/Platform/iOS/CorvaDeviceInfo.h"
#include "Runtime/Platform/iOS/CorvaSystemFonts.h"
#include "Runtime/Text/FreeTypeSupport.h"

#include <map>
#include <memory>
#include <set>

namespace TextRendering
{
namespace
{
struct SystemFontMap
{
    // An entry has three states: a path with a face index is usable, an empty path with index 0 is
    // known to be missing, and index -1 is unsettled and looked up again.
    std::map<FontRef, SystemFontEntry> entries;
    std::set<core::string> scannedFiles;
};

std::unique_ptr<SystemFontMap> s_Map;
std::unique_ptr<std::vector<core::string>> s_FallbackFamilies;

SystemFontMap& Map()
{
    if (!s_Map)
        s_Map = std::make_unique<SystemFontMap>();
    return *s_Map;
}

// Bold is bit 1 and italic bit 2, so bold italic is 3. FindSystemFace takes the same bits apart
// again.
uint32_t StyleBits(bool bold, bool italic)
{
    return (bold ? 1u : 0u) | (italic ? 2u : 0u);
}
} // namespace

const SystemFontEntry* FindSystemFontEntry(const FontRef& ref)
{
    auto found = Map().entries.find(ref);
    return found != Map().entries.end() ? &found->second : nullptr;
}

// The first registration wins: an existing entry is replaced only while its index is -1. A font
// already marked missing therefore stays missing even if a later scan finds it.
void RegisterSystemFont(const FontRef& ref, const core::string& path, int32_t faceIndex)
{
    auto [entry, inserted] = Map().entries.try_emplace(ref);
    if (inserted ||
        (entry->second.faceIndex == -1 && (entry->second.faceIndex != faceIndex || entry->second.path != path)))
    {
        entry->second.path = path;
        entry->second.faceIndex = faceIndex;
    }
}

void MarkSystemFontMissing(const FontRef& ref)
{
    SystemFontEntry& entry = Map().entries[ref];
    entry.path.clear();
    // Index 0 rather than -1 is what makes the failure stick; with -1 each request would query the
    // platform again.
    entry.faceIndex = 0;
}

// The requested name gets its own copy of the match, so later requests find it directly. If the
// match itself is absent or unsettled, both names are marked missing.
const SystemFontEntry* AliasSystemFont(const FontRef& ref, const FontRef& match)
{
    const SystemFontEntry* matched = FindSystemFontEntry(match);
    if (matched != nullptr && matched->faceIndex != -1)
    {
        const SystemFontEntry copy = *matched;
        SystemFontEntry& entry = Map().entries[ref];
        entry = copy;
        return &entry;
    }
    MarkSystemFontMissing(match);
    MarkSystemFontMissing(ref);
    return nullptr;
}

void ScanFontFile(const core::string& path)
{
    FT_Library library = GetFreeTypeLibrary();
    if (library == nullptr)
        return;
    // The loop starts with a count of 1 and learns the real one from the first face opened: a
    // collection of three faces is read at indices 0, 1 and 2. If face 0 cannot be opened the scan
    // ends there, while a later face that fails is just skipped.
    for (FT_Long index = 0, count = 1; index < count; ++index)
    {
        FT_Face face = nullptr;
        if (FT_New_Face(library, path.c_str(), index, &face) != 0)
            continue;
        count = face->num_faces;
        const bool scalable = (face->face_flags & FT_FACE_FLAG_SCALABLE) != 0;
        // Faces without a family name have no key to be stored under, and bitmap-only faces are
        // left out.
        if (face->family_name != nullptr && scalable)
        {
            const uint32_t style = StyleBits((face->style_flags & FT_STYLE_FLAG_BOLD) != 0,
                                             (face->style_flags & FT_STYLE_FLAG_ITALIC) != 0);
            RegisterSystemFont(FontRef(face->family_name, style), path, int32_t(index));
        }
        FT_Done_Face(face);
    }
}

bool IsFontFileScanned(const core::string& path)
{
    return Map().scannedFiles.count(path) != 0;
}

void MarkFontFileScanned(const core::string& path)
{
    Map().scannedFiles.insert(path);
}

// The path and index are written only on success; on failure the caller's values are untouched.
bool FindSystemFace(const FontRef& ref, core::string& path, int32_t& faceIndex)
{
    const SystemFontEntry* entry = FindSystemFontEntry(ref);
    if (entry == nullptr || entry->faceIndex == -1)
    {
        const CorvaSystemFontInfo match =
            CorvaFindSystemFont(ref.family.c_str(), (ref.style & 1u) != 0, (ref.style & 2u) != 0);
        const FontRef matchRef(match.familyName, StyleBits(match.bold, match.italic));
        entry = nullptr;
        if (match.path.empty())
            MarkSystemFontMissing(ref);
        else if (!IsFontFileScanned(match.path))
        {
            ScanFontFile(match.path);
            MarkFontFileScanned(match.path);
            if (match.familyName != ref.family)
                entry = AliasSystemFont(ref, matchRef);
            else
            {
                // The scan may have added the entry, so it has to be looked up again. The file can
                // hold the family without the requested style, in which case the request is marked
                // missing.
                entry = FindSystemFontEntry(ref);
                if (entry == nullptr || entry->faceIndex == -1)
                {
                    MarkSystemFontMissing(ref);
                    entry = nullptr;
                }
            }
        }
        else if (match.familyName != ref.family)
            entry = AliasSystemFont(ref, matchRef);
        else
            MarkSystemFontMissing(ref);
    }
    // Also catches entries remembered as missing, which skip the lookup above but have an empty
    // path.
    if (entry == nullptr || entry->path.empty())
        return false;
    path = entry->path;
    faceIndex = entry->faceIndex;
    return true;
}

void DestroySystemFontMap()
{
    s_Map.reset();
}

// The order is the order of preference: the fixed names, then the platform's own, and "LastResort"
// at the end. The reference stays valid until DestroyFallbackFamilyList.
const std::vector<core::string>& GetFallbackFamilyList()
{
    if (!s_FallbackFamilies)
    {
        s_FallbackFamilies = std::make_unique<std::vector<core::string>>();
        for (const char* name : {"Arial", "Arial Unicode MS", "Helvetica Neue", "Microsoft Sans Serif",
                                 "Microsoft YaHei", "Gulim", "Malgun Gothic", "MS Gothic", "Nirmala UI"})
            s_FallbackFamilies->emplace_back(name);
        // The platform's list ends with a null pointer, and a null list counts as empty.
        for (const char* const* name = CorvaGetFallbackFontNames(); name != nullptr && *name != nullptr; ++name)
            s_FallbackFamilies->emplace_back(*name);
        s_FallbackFamilies->emplace_back("LastResort");
    }
    return *s_FallbackFamilies;
}

void DestroyFallbackFamilyList()
{
    s_FallbackFamilies.reset();
}
} // namespace TextRendering
