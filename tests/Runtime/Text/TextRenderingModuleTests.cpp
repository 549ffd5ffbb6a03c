/*
 * Checks that the text module hooks itself into the engine when created, unhooks itself when
 * destroyed, and passes its operations on to the generators and fonts. The tests reach it through
 * GetITextRendering and fire the engine's own callback lists, so they cover the path from an
 * engine event to the static generator cache. That cache, the player loop table and the callback
 * lists are process-wide, so what a test registers has to be gone before the next one starts.
 */
#include "Runtime/GfxDevice/GfxDeviceResourceCallbacks.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Services/Callbacks/EngineCallbacks.h"
#include "Runtime/Text/TextMeshGenerator.h"
#include "Runtime/Text/TextRenderingModule.h"
#include "tests/Runtime/Text/FontTestSupport.h"

#include <gtest/gtest.h>

using namespace TextRendering;

namespace
{
class TextRenderingModuleTest : public FontTest
{
protected:
    // Takes the module down before the base fixture, while the fonts still exist. One test has
    // destroyed it by then, so DestroyTextRenderingModule has to accept a call without a module.
    void TearDown() override
    {
        DestroyTextRenderingModule();
        FontTest::TearDown();
    }

    // Sets advances but no glyph rects, which is enough for caret and width arithmetic: carets lie
    // at 0, 5, 10 and 15 for "abc".
    Font* MakeStatic()
    {
        Font* font = MakeFont();
        font->SetFontSize(10);
        font->SetLineSpacing(12.0f);
        for (uint32_t code : {'a', 'b', 'c'})
        {
            CharacterInfo info;
            info.index = code;
            info.advance = 5.0f;
            font->GetImpl().m_CharacterRects.push_back(info);
        }
        font->BuildCharacterCache();
        return font;
    }
};

// The generator is requested again before each event, because a clearing step proves nothing on a
// cache that is already empty. Destruction is tested the same way, with one generator still
// cached.
TEST_F(TextRenderingModuleTest, CreationRegistersEverywhereAndDestructionUndoesIt)
{
    EXPECT_EQ(nullptr, GetITextRendering());
    CreateTextRenderingModule();
    ASSERT_NE(nullptr, GetITextRendering());
    EXPECT_EQ(&TextMeshGenerator::ReleaseUnused, GetPlayerLoopTable().slots[kPlayerLoopHookTextCache]);
    EXPECT_EQ(1u, EngineCallbacks::Get().sceneLoadOperationCompleted.GetNumRegistered());
    EXPECT_EQ(1u, GetGfxResourcesRecreatedCallbacks().GetNumRegistered());
    EXPECT_EQ(1u, GetGfxResourcesReleasedCallbacks().GetNumRegistered());

    Font* font = MakeStatic();
    const UTF16String text("abc", kMemTempAlloc);
    GetITextRendering()->GetGenerator(text, font, 0, 0, false, false, ColorRGBA32(255, 255, 255, 255), 0, 0, 4, 1, 1,
                                      0);
    EXPECT_EQ(1u, TextMeshGenerator::GetCacheSize());
    EngineCallbacks::Get().sceneLoadOperationCompleted.Invoke();
    EXPECT_EQ(0u, TextMeshGenerator::GetCacheSize()) << "a scene load clears the generators";
    GetITextRendering()->GetGenerator(text, font, 0, 0, false, false, ColorRGBA32(255, 255, 255, 255), 0, 0, 4, 1, 1,
                                      0);
    GetGfxResourcesReleasedCallbacks().Invoke();
    EXPECT_EQ(0u, TextMeshGenerator::GetCacheSize()) << "released device resources clear them too";

    GetITextRendering()->GetGenerator(text, font, 0, 0, false, false, ColorRGBA32(255, 255, 255, 255), 0, 0, 4, 1, 1,
                                      0);
    DestroyTextRenderingModule();
    EXPECT_EQ(nullptr, GetITextRendering());
    EXPECT_EQ(nullptr, GetPlayerLoopTable().slots[kPlayerLoopHookTextCache]);
    EXPECT_EQ(0u, EngineCallbacks::Get().sceneLoadOperationCompleted.GetNumRegistered());
    EXPECT_EQ(0u, GetGfxResourcesRecreatedCallbacks().GetNumRegistered());
    EXPECT_EQ(0u, GetGfxResourcesReleasedCallbacks().GetNumRegistered());
    EXPECT_EQ(0u, TextMeshGenerator::GetCacheSize());
}

TEST_F(TextRenderingModuleTest, OperationsForwardToTheGeneratorAndTheFont)
{
    CreateTextRenderingModule();
    ITextRendering& module = *GetITextRendering();
    Font* font = MakeStatic();
    const UTF16String text("abc", kMemTempAlloc);
    const ColorRGBA32 white(255, 255, 255, 255);
    TextMeshGenerator* generator = module.GetGenerator(text, font, 0, 0, false, false, white, 0, 0, 4, 1, 1, 0);
    // Equal pointers show that the module shares the static cache and keeps none of its own.
    EXPECT_EQ(generator, TextMeshGenerator::Get(text, font, 0, 0, false, false, white, 0, 0, 4, 1, 1, 0));
    const Rectf rect(10, 0, 100, 20);
    // Caret 2 is at 10 in the text and the rect starts at 10, so the result is 20. In reverse, x
    // 21 is 11 inside the rect, nearest to the caret at 10, and gives index 2.
    EXPECT_EQ(20.0f, module.GetCursorPosition(*generator, rect, 2).x);
    EXPECT_EQ(generator->GetCursorIndexAtPosition(rect, Vector2f(21, 1)),
              module.GetCursorIndexAtPosition(*generator, rect, Vector2f(21, 1)));
    EXPECT_EQ(2, module.GetCursorIndexAtPosition(*generator, rect, Vector2f(21, 1)));
    // Two characters take 10 of the 12 units; a third would need 15.
    EXPECT_EQ(2, module.GetCharactersThatFitWithinWidth(*font, text, 0, 0, 12.0f));
    module.ClearCache();
    EXPECT_EQ(0u, TextMeshGenerator::GetCacheSize());
}

TEST_F(TextRenderingModuleTest, RecreatedDeviceResourcesResetDynamicFontsWithoutTellingScripts)
{
    CreateTextRenderingModule();
    Font* font = MakeDynamicFont(kDejaVuSansPath, 16);
    const std::vector<UTF16> abc = Utf16(u"abc");
    ASSERT_TRUE(font->RequestCharactersInTexture(abc.data(), 3, 16, 0, nullptr, 1.0f));
    ASSERT_FALSE(font->GetImpl().m_CharacterRects.empty());
    // Reset after the first request, so that just the notifications caused by the callback are
    // counted.
    s_Notifications = 0;
    GetGfxResourcesRecreatedCallbacks().Invoke();
    EXPECT_TRUE(font->GetImpl().m_CharacterRects.empty());
    EXPECT_EQ(0, s_Notifications);
    // The font stays usable after the reset: the same request succeeds and fills the emptied list
    // with three glyphs again.
    ASSERT_TRUE(font->RequestCharactersInTexture(abc.data(), 3, 16, 0, nullptr, 1.0f));
    EXPECT_EQ(3u, font->GetImpl().m_CharacterRects.size()) << "rendered again at the next request";
}
} // namespace
