/*
 * Connects the engine's text interface to the cached text mesh generators and to fonts. Creation
 * builds one module object, publishes it through SetITextRendering and ties the static generator
 * cache to the player loop, scene loads and graphics resource events; destruction undoes those
 * ties and empties the cache. The module object has no state of its own, so its methods pass
 * straight through, and s_Module makes a repeated create or destroy a no-op.
 */
#include "Runtime/Text/TextRenderingModule.h"

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/GfxDevice/GfxDeviceResourceCallbacks.h"
#include "Runtime/Player/GlobalCallbacks.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Services/Callbacks/EngineCallbacks.h"
#include "Runtime/Text/TextMeshGenerator.h"

namespace TextRendering
{
namespace
{
// Non-null from creation to destruction; it is the guard that keeps the callbacks from being
// registered twice.
TextRenderingModule* s_Module = nullptr;

void TextRenderingModuleFirstHook() {}

void ClearGeneratorCache()
{
    TextMeshGenerator::ClearCache();
}

void RebuildFontTextures()
{
    RebuildAllFontTextures();
}
} // namespace

// The scale becomes the generator's pixels per point. The result belongs to the generator cache,
// so callers neither delete it nor keep it past their next request.
TextMeshGenerator* TextRenderingModule::GetGenerator(const UTF16String& text, Font* font, int32_t anchor,
                                                     int32_t alignment, bool richText, bool pixelCorrect,
                                                     ColorRGBA32 color, int32_t fontSize, float wrapWidth,
                                                     float tabSize, float lineSpacing, float scale, int32_t style)
{
    return TextMeshGenerator::Get(text, font, anchor, alignment, richText, pixelCorrect, color, fontSize, wrapWidth,
                                  tabSize, lineSpacing, scale, style);
}

Vector2f TextRenderingModule::GetCursorPosition(TextMeshGenerator& generator, const Rectf& rect, int32_t index)
{
    return generator.GetCursorPosition(rect, index);
}

int32_t TextRenderingModule::GetCursorIndexAtPosition(TextMeshGenerator& generator, const Rectf& rect,
                                                      const Vector2f& point)
{
    return generator.GetCursorIndexAtPosition(rect, point);
}

void TextRenderingModule::ClearCache()
{
    TextMeshGenerator::ClearCache();
}

// Asks the font directly, so no generator is built or cached for the measurement.
int32_t TextRenderingModule::GetCharactersThatFitWithinWidth(Font& font, const UTF16String& text, int32_t size,
                                                             uint32_t style, float width)
{
    return font.GetCharactersThatFitWithinWidth(text.GetText(), text.GetLength(), size, style, width);
}

// The result is null for every input, so callers need a path without a layout.
TextMeshGenerator* TextRenderingModule::GetGUIContentLayout(const GUIContent&, const GUIStyle&, const UTF16String&,
                                                            int32_t, int32_t, float, float, float)
{
    return nullptr;
}

void CreateTextRenderingModule()
{
    if (s_Module != nullptr)
        return;
    s_Module = CORVA_NEW(TextRenderingModule, kMemFont)();
    SetITextRendering(s_Module);
    // The slot holds a single function, so this replaces whatever was there before.
    GetPlayerLoopTable().slots[kPlayerLoopHookTextCache] = &TextMeshGenerator::ReleaseUnused;
    EngineCallbacks::Get().sceneLoadOperationCompleted.Register(&ClearGeneratorCache);
    GetGfxResourcesRecreatedCallbacks().Register(&RebuildFontTextures);
    GetGfxResourcesReleasedCallbacks().Register(&ClearGeneratorCache);
}

void DestroyTextRenderingModule()
{
    if (s_Module == nullptr)
        return;
    CORVA_DELETE(s_Module, kMemFont);
    s_Module = nullptr;
    SetITextRendering(nullptr);
    // Cleared only while it still holds this module's function, so a later owner of the slot is
    // left alone.
    if (GetPlayerLoopTable().slots[kPlayerLoopHookTextCache] == &TextMeshGenerator::ReleaseUnused)
        GetPlayerLoopTable().slots[kPlayerLoopHookTextCache] = nullptr;
    EngineCallbacks::Get().sceneLoadOperationCompleted.Unregister(&ClearGeneratorCache);
    GetGfxResourcesRecreatedCallbacks().Unregister(&RebuildFontTextures);
    GetGfxResourcesReleasedCallbacks().Unregister(&ClearGeneratorCache);
    // The cache is static and outlives the module object, so deleting the module does not free the
    // generators.
    TextMeshGenerator::ClearCache();
}

void RegisterTextRenderingModule(GlobalCallbacks& callbacks)
{
    callbacks.moduleExtraHooks.Register(&TextRenderingModuleFirstHook);
    callbacks.moduleInitializeHooks.Register(&CreateTextRenderingModule);
    callbacks.moduleCleanupHooks.Register(&DestroyTextRenderingModule);
}
} // namespace TextRendering
