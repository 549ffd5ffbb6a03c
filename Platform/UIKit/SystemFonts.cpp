/*
 * Turns a font request into a fontconfig pattern, lets fontconfig choose a font and describes the
 * choice, provided it really has the family asked for. The lookup uses either the system
 * configuration or one built from test folders, and the two public functions share that choice
 * under one mutex. Results are copied out of fontconfig's patterns before these are destroyed.
 */
#include "Platform/UIKit/SystemFonts.h"

#include "Runtime/Core/Utilities/Word.h"

#include <fontconfig/fontconfig.h>

#include <cctype>
#include <mutex>

namespace uikit
{
namespace
{
std::mutex s_ConfigMutex;
// Null: fontconfig's current (system) configuration.
FcConfig* s_TestConfig = nullptr;


// Compares byte by byte, and both strings must end together, so "Arial" does not equal "Arial
// Black". The casts matter because tolower is undefined for the negative values a plain char may
// hold.
bool EqualIgnoringCase(const char* a, const std::string& b)
{
    size_t i = 0;
    for (; a[i] != '\0' && i < b.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return a[i] == '\0' && i == b.size();
}

std::optional<std::string> StringOf(FcPattern* pattern, const char* object)
{
    FcChar8* value = nullptr;
    if (FcPatternGetString(pattern, object, 0, &value) != FcResultMatch || value == nullptr)
        return std::nullopt;
    // The pattern owns the string it returned, so the copy is what outlives FcPatternDestroy.
    return std::string(reinterpret_cast<const char*>(value));
}

// Weight and slant may be ranges (variable fonts): their lower end counts.
std::optional<double> NumberOf(FcPattern* pattern, const char* object)
{
    int integer = 0;
    if (FcPatternGetInteger(pattern, object, 0, &integer) == FcResultMatch)
        return double(integer);
    double real = 0.0;
    if (FcPatternGetDouble(pattern, object, 0, &real) == FcResultMatch)
        return real;
    // Tried last, after the single values. A weight range of 80 to 200 answers 80, which stays
    // below FC_WEIGHT_BOLD (200).
    FcRange* range = nullptr;
    double begin = 0.0, end = 0.0;
    if (FcPatternGetRange(pattern, object, 0, &range) == FcResultMatch && FcRangeGetDouble(range, &begin, &end))
        return begin;
    return std::nullopt;
}

// The family value of the match that is the one asked for, as the font
// spells it; fontconfig always answers with some font.
std::optional<std::string> MatchedFamily(FcPattern* match, const std::string& asked)
{
    FcChar8* family = nullptr;
    // A font may carry several family names, for instance one per language, so each is tried until
    // the index runs out.
    for (int i = 0; FcPatternGetString(match, FC_FAMILY, i, &family) == FcResultMatch; ++i)
        if (family != nullptr && EqualIgnoringCase(reinterpret_cast<const char*>(family), asked))
            return std::string(reinterpret_cast<const char*>(family));
    return std::nullopt;
}

FontDescriptor Describe(FcPattern* match, std::string family)
{
    FontDescriptor found;
    found.familyName = std::move(family);
    found.name = StringOf(match, FC_POSTSCRIPT_NAME);
    found.styleName = StringOf(match, FC_STYLE);
    found.url = StringOf(match, FC_FILE);
    const std::optional<double> slant = NumberOf(match, FC_SLANT);
    const std::optional<double> weight = NumberOf(match, FC_WEIGHT);
    // With neither value known the traits stay absent, which differs from 0, a font known to be
    // upright and not bold. Oblique fonts count as italic too, since their slant is also above
    // FC_SLANT_ROMAN.
    if (slant || weight)
    {
        uint32_t traits = 0;
        if (slant && *slant > FC_SLANT_ROMAN)
            traits |= kFontItalicTrait;
        if (weight && *weight >= FC_WEIGHT_BOLD)
            traits |= kFontBoldTrait;
        found.symbolicTraits = traits;
    }
    return found;
}
} // namespace

std::optional<FontDescriptor> MatchingFontDescriptor(const FontDescriptor& request)
{
    if (!request.familyName)
        return std::nullopt;
    // Held for the whole lookup, because SetFontFoldersForTesting may destroy the configuration in
    // use.
    std::lock_guard<std::mutex> lock(s_ConfigMutex);
    FcPattern* pattern = FcPatternCreate();
    if (pattern == nullptr)
        return std::nullopt;
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(request.familyName->c_str()));
    // Without traits in the request, slant and weight are left to fontconfig's substitutions.
    if (request.symbolicTraits)
    {
        const uint32_t traits = *request.symbolicTraits;
        FcPatternAddInteger(pattern, FC_SLANT, (traits & kFontItalicTrait) != 0 ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
        FcPatternAddInteger(pattern, FC_WEIGHT, (traits & kFontBoldTrait) != 0 ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    }
    std::optional<FontDescriptor> found;
    // fontconfig expects this order: the configuration's rules first, then defaults for what is
    // still unset, then the match.
    if (FcConfigSubstitute(s_TestConfig, pattern, FcMatchPattern))
    {
        FcDefaultSubstitute(pattern);
        FcResult result = FcResultNoMatch;
        if (FcPattern* match = FcFontMatch(s_TestConfig, pattern, &result))
        {
            // A fallback font of another family is refused here, which leaves the result empty.
            if (std::optional<std::string> family = MatchedFamily(match, *request.familyName))
                found = Describe(match, std::move(*family));
            FcPatternDestroy(match);
        }
    }
    FcPatternDestroy(pattern);
    return found;
}

void SetFontFoldersForTesting(const std::vector<std::string>& folders)
{
    std::lock_guard<std::mutex> lock(s_ConfigMutex);
    // The old configuration goes first, so an empty list ends with null, the system's
    // configuration.
    if (s_TestConfig != nullptr)
        FcConfigDestroy(s_TestConfig);
    s_TestConfig = nullptr;
    if (folders.empty())
        return;
    std::string document = "<fontconfig>";
    // Folder names are escaped because a character such as & or < would break the XML.
    for (const std::string& folder : folders)
        document += "<dir>" + EscapeMarkupText(folder) + "</dir>";
    // Caches beside the first folder, so that fontconfig finds one it may write.
    document += "<cachedir>" + EscapeMarkupText(folders.front() + "/.fontconfig-cache") + "</cachedir></fontconfig>";
    s_TestConfig = FcConfigCreate();
    if (!FcConfigParseAndLoadFromMemory(s_TestConfig, reinterpret_cast<const FcChar8*>(document.c_str()), FcTrue) ||
        !FcConfigBuildFonts(s_TestConfig))
    {
        // When loading fails, lookups return to the system's fonts.
        FcConfigDestroy(s_TestConfig);
        s_TestConfig = nullptr;
    }
}
} // namespace uikit
