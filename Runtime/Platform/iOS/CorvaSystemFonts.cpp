/*
 * Asks the platform for the installed font closest to a family and style, then copies the match's
 * descriptor into a record of engine strings.
 */
#include "Runtime/Platform/iOS/CorvaSystemFonts.h"

namespace
{
core::string EngineString(const std::optional<std::string>& text)
{
    return text ? core::string(text->data(), text->size(), kMemString) : core::string();
}
} // namespace

CorvaSystemFontInfo CorvaFindSystemFont(const char* familyName, bool bold, bool italic)
{
    if (familyName == nullptr)
        return CorvaSystemFontInfo();
    uikit::FontDescriptor request;
    request.familyName = familyName;
    // With neither flag the traits are set to 0, not left unset, so the request still states a
    // style.
    request.symbolicTraits = (italic ? uikit::kFontItalicTrait : 0u) | (bold ? uikit::kFontBoldTrait : 0u);
    const std::optional<uikit::FontDescriptor> match = uikit::MatchingFontDescriptor(request);
    return match ? CorvaDescribeSystemFont(*match) : CorvaSystemFontInfo();
}

CorvaSystemFontInfo CorvaDescribeSystemFont(const uikit::FontDescriptor& descriptor)
{
    CorvaSystemFontInfo info;
    // A path of 256 bytes is kept; at 257 the path stays empty while the names and flags are still
    // filled.
    if (descriptor.url && !descriptor.url->empty() && descriptor.url->size() <= kSystemFontMaxPathBytes)
        info.path = EngineString(descriptor.url);
    info.familyName = EngineString(descriptor.familyName);
    info.fontName = EngineString(descriptor.name);
    info.styleName = EngineString(descriptor.styleName);
    if (descriptor.symbolicTraits)
    {
        info.italic = (*descriptor.symbolicTraits & uikit::kFontItalicTrait) != 0;
        info.bold = (*descriptor.symbolicTraits & uikit::kFontBoldTrait) != 0;
    }
    return info;
}
