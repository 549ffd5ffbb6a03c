/*
 * Works out how much width a content's text may take beside its image, then asks the
 * text-rendering module for the layout.
 */
#include "Runtime/Services/Input/GUIEventRouting.h"

#include <algorithm>
#include <cmath>

TextRendering::TextMeshGenerator* LayoutGUIContentText(const GUIContent& content, const GUIStyle& style,
                                                       const UTF16String& text, GUIImagePosition imagePosition,
                                                       const Vector2f* imageSize, float iconWidth, const Rectf* rect)
{
    TextRendering::ITextRendering* textRendering = GetITextRendering();
    if (imagePosition == kGUIImageOnly || textRendering == nullptr)
        return nullptr;

    // Stays 0 when there is no rect, and is passed on as such.
    float width = 0.0f;
    if (rect != nullptr)
    {
        width = rect->width;
        // Only an image on the left takes width from the text; the other placements keep the full
        // rect.
        if (imageSize != nullptr && imagePosition == kGUIImageLeft)
        {
            float imageWidth = iconWidth;
            if (imageWidth == 0.0f && imageSize->x > 0.0f && imageSize->y > 0.0f)
            {
                // Images are shrunk to fit the rect, never enlarged.
                const float scale =
                    std::clamp(std::min(rect->width / imageSize->x, rect->height / imageSize->y), 0.0f, 1.0f);
                // Rounds to whole pixels. A 100 by 100 image in a 200 by 50 rect has scale 0.5 and
                // width 50, leaving 150 for the text.
                imageWidth = std::floor(imageSize->x * scale + 0.5f);
            }
            width -= imageWidth;
        }
    }
    return textRendering->GetGUIContentLayout(content, style, text, 3, 1, 16.0f, 1.0f, width);
}
