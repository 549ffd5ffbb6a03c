#pragma once

#include "Runtime/Services/Modules/ModuleInterfaces.h"

struct GlobalCallbacks;

namespace TextRendering
{
// The text module: forwards to the text mesh generator and to fonts, and
// ties their caches to the frame, scene loads and device resets.
class TextRenderingModule : public ITextRendering
{
public:
    TextMeshGenerator* GetGenerator(const UTF16String& text, Font* font, int32_t anchor, int32_t alignment,
                                    bool richText, bool pixelCorrect, ColorRGBA32 color, int32_t fontSize,
                                    float wrapWidth, float tabSize, float lineSpacing, float scale,
                                    int32_t style) override;
    Vector2f GetCursorPosition(TextMeshGenerator& generator, const Rectf& rect, int32_t index) override;
    int32_t GetCursorIndexAtPosition(TextMeshGenerator& generator, const Rectf& rect, const Vector2f& point) override;
    void ClearCache() override;
    int32_t GetCharactersThatFitWithinWidth(Font& font, const UTF16String& text, int32_t size, uint32_t style,
                                            float width) override;
    // GUI styles (and so their layouts) come with the immediate-mode GUI's
    // styles, which are not in this build: no layout.
    TextMeshGenerator* GetGUIContentLayout(const GUIContent& content, const GUIStyle& style, const UTF16String& text,
                                           int32_t intSetting0, int32_t intSetting1, float floatSetting0,
                                           float floatSetting1, float availableWidth) override;
};

void CreateTextRenderingModule();
void DestroyTextRenderingModule();
void RegisterTextRenderingModule(GlobalCallbacks& callbacks);
} // namespace TextRendering
