#pragma once

// The installed font files that dynamic fonts fall back to: a family and a
// style in, the file that holds the best match out.

#include "Platform/UIKit/SystemFonts.h"
#include "Runtime/Core/Containers/String.h"

// All strings empty and both flags false when nothing matched.
struct CorvaSystemFontInfo
{
    // The PostScript name.
    core::string fontName;
    core::string familyName;
    core::string styleName;
    // The font file's path.
    core::string path;
    bool bold = false;
    bool italic = false;
};

// The longest font file path a record holds; a longer one reads as none.
constexpr size_t kSystemFontMaxPathBytes = 256;

// The installed face of the family that best matches the style, with its
// real traits (a family without a bold italic face answers another face).
CorvaSystemFontInfo CorvaFindSystemFont(const char* familyName, bool bold, bool italic);
CorvaSystemFontInfo CorvaDescribeSystemFont(const uikit::FontDescriptor& descriptor);
