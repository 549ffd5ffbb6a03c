#pragma once

// Font descriptors over fontconfig: the attributes that name a font, and
// the installed font that best matches a request.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace uikit
{
// Symbolic traits of a font.
constexpr uint32_t kFontItalicTrait = 1u << 0;
constexpr uint32_t kFontBoldTrait = 1u << 1;

// A font descriptor: each attribute may be absent.
struct FontDescriptor
{
    std::optional<std::string> familyName;
    // The PostScript name.
    std::optional<std::string> name;
    std::optional<std::string> styleName;
    // The path of the font file (the descriptor's file URL).
    std::optional<std::string> url;
    std::optional<uint32_t> symbolicTraits;
};

// The installed font that best matches the request's family name and
// traits, described by that font's own attributes (its real traits, which
// may differ from the ones asked for). The family name is mandatory: when
// no installed font has it (compared ignoring case), there is no match.
std::optional<FontDescriptor> MatchingFontDescriptor(const FontDescriptor& request);

// Makes the lookups see only the fonts in these folders; an empty list
// returns to the system's configuration. For tests.
void SetFontFoldersForTesting(const std::vector<std::string>& folders);
} // namespace uikit
