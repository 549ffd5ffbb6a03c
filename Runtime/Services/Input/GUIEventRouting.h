#pragma once

#include "Runtime/Core/Math/Rectf.h"
#include "Runtime/Core/Math/Vector2f.h"
#include "Runtime/Services/Modules/ModuleInterfaces.h"

#include <cstdint>

// Where a style places a content's image against its text.
enum GUIImagePosition : int32_t
{
    kGUIImageLeft = 0,
    kGUIImageAbove = 1,
    kGUIImageOnly = 2,
    kGUITextOnly = 3,
};

// The text-rendering module's layout of a content's text. With a rect the
// text may take the rect's width, less the displayed width of an image on
// its left: iconWidth when that is not 0, else the image scaled down to fit
// the rect. imageSize is null for a content without an image. Null for
// image-only placement and while no text-rendering module runs.
TextRendering::TextMeshGenerator* LayoutGUIContentText(const GUIContent& content, const GUIStyle& style,
                                                       const UTF16String& text, GUIImagePosition imagePosition,
                                                       const Vector2f* imageSize, float iconWidth, const Rectf* rect);
