// The text fitter, the wavy text, the random swap and the game's sprite over
// toolkit text meshes of a font whose glyphs are unit squares.
#include "Game/Scripts/GameLiterals.h"
#include "Game/Scripts/Menus/RandomSwap.h"
#include "Game/Scripts/Menus/TextEffects.h"
#include "Game/SpriteToolkit/Text/PixFontData.h"
#include "Game/SpriteToolkit/Text/PixTextMesh.h"
#include "Managed/CorvaEngine/Time.h"
#include "Managed/CorvaEngine/Transform.h"
#include "Runtime/Core/TypeSystem/ClassRegistrationList.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Mono/ScriptingObjectWrapper.h"
#include "tests/Game/Scripts/EchoSceneTestSupport.h"
#include "tests/Game/Scripts/GameScriptsTestSupport.h"
#include "tests/Game/SpriteToolkit/TextTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace GameScriptsTests
{
namespace
{
using CorvaEngine::GameObject;
using CorvaEngine::Vector3;
using PixToolkit::PixFontChar;
using PixToolkit::PixFontData;
using PixToolkit::PixTextMesh;

class TextEffectsTest : public EchoSceneTest
{
protected:
    TextEffectsTest()
    {
        GameObject* holder = NewObject("Font");
        font = Add<PixFontData>(holder);
        Guarded(
            [&]
            {
                font->lineHeight = 1.0f;
                // The character code is the index into this array, so the test texts have to stay
                // within the 128 ASCII codes.
                font->characters = Nakri::Array<PixFontChar*>::New(128);
                for (int32_t c = 0; c < 128; ++c)
                    font->characters->GetData()[c] = SpriteToolkitTests::GlyphFor(c);
            });
    }
    // A text mesh of the font, inactive until the test has set it up.
    PixTextMesh* NewText(const char* text, int32_t anchor, Vector3 position = Vector3())
    {
        GameObject* line = NewObject("Text", position);
        ::GameObject& native = *static_cast<::GameObject*>(GetCachedNativePointer(line));
        // The mesh filter and renderer go onto the native object before the text mesh is added and
        // built.
        AddComponent(native, &TypeRecords::MeshFilter);
        AddComponent(native, &TypeRecords::MeshRenderer);
        PixTextMesh* textMesh = Add<PixTextMesh>(line);
        Guarded(
            [&]
            {
                textMesh->data->dataVersion = 1;
                textMesh->data->font = font;
                textMesh->data->text = S(text);
                textMesh->data->anchor = anchor;
                // The longest text of these tests has 17 characters, the mark included, so this
                // limit cuts none of them off.
                textMesh->data->maxCharacters = 64;
                // Built as a scene's text mesh is when it wakes.
                textMesh->ForceBuild();
            });
        return textMesh;
    }
    Game::TextFitter* Fitter(PixTextMesh* textMesh, float maxWidth, bool skipWhenMarked = false)
    {
        Game::TextFitter* fitter = nullptr;
        Guarded(
            [&]
            {
                // Started at the next frame.
                fitter = textMesh->get_gameObject()->AddComponent<Game::TextFitter>();
                // Both settings have to be in place before the frame below, because the fitter's
                // start already works with them.
                fitter->maxWidth = maxWidth;
                fitter->skipWhenMarked = skipWhenMarked;
            });
        Frame();
        return fitter;
    }
    // Committed by the update manager at the end of the frame.
    void SetText(PixTextMesh* textMesh, const char* text)
    {
        Guarded([&] { textMesh->set_text(S(text)); });
        Frame();
    }
    static Vector3 ScaleOf(PixTextMesh* textMesh)
    {
        Vector3 scale;
        // The value leaves the lambda through a local of the caller, as in the other helpers that
        // read under Guarded.
        Guarded([&] { scale = textMesh->get_scale(); });
        return scale;
    }
    static float LocalY(CorvaEngine::Component* component)
    {
        float y = 0.0f;
        Guarded([&] { y = component->get_transform()->get_localPosition().y; });
        return y;
    }

    PixFontData* font = nullptr;
};

TEST_F(TextEffectsTest, TheFitterKeepsANarrowTextAndHalvesOneTwiceAsWide)
{
    // The scale is the limit divided by the text's width, but at most 1: 8 letters in 8 units stay
    // as they are, and 16 give 8 / 16 = 0.5. An empty text has no width to divide by and keeps its
    // scale.
    const struct
    {
        const char* text;
        float maxWidth;
        float scale;
    } cases[] = {
        {"ABCD", 8.0f, 1.0f}, {"ABCDEFGH", 8.0f, 1.0f}, {"ABCDEFGHIJKLMNOP", 8.0f, 0.5f},
        {"WW", 2.0f, 0.5f},   {"", 8.0f, 1.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        // Anchor 3 is the middle left one, for which fitting does not move the text.
        PixTextMesh* textMesh = NewText(c.text, 3);
        Fitter(textMesh, c.maxWidth);
        const Vector3 scale = ScaleOf(textMesh);
        EXPECT_FLOAT_EQ(scale.x, c.scale);
        EXPECT_FLOAT_EQ(scale.y, c.scale);
        // Only the two axes of the text's plane are scaled.
        EXPECT_FLOAT_EQ(scale.z, 1.0f);
    }
}

TEST_F(TextEffectsTest, TheFitterFollowsTextChangesNeverGrowsPastItsStartAndKeepsTheAnchoredEdge)
{
    // Upper left, lower left, middle left: the top and bottom anchors keep
    // the text centred on its start line; the middle one stays put.
    const struct
    {
        int32_t anchor;
        // With a line height of 1, text hung from y = 10 is centred at 9.5. At half scale its
        // centre would be 9.75, so it goes down by 0.25; the lower anchor mirrors this.
        float shift;
    } cases[] = {{0, -0.25f}, {6, 0.25f}, {3, 0.0f}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.anchor);
        // The start height is not zero, so a shift that forgot the start position would show.
        PixTextMesh* textMesh = NewText("AB", c.anchor, Vector3(3.0f, 10.0f, 0.0f));
        Game::TextFitter* fitter = Fitter(textMesh, 8.0f);
        EXPECT_FLOAT_EQ(ScaleOf(textMesh).x, 1.0f);
        SetText(textMesh, "ABCDEFGHIJKLMNOP");
        EXPECT_FLOAT_EQ(ScaleOf(textMesh).x, 0.5f);
        EXPECT_FLOAT_EQ(LocalY(fitter), 10.0f + c.shift);
        // Shorter again: back to the start scale, no larger.
        SetText(textMesh, "A");
        // One letter in 8 units would allow a scale of 8; the start scale caps it. The height is
        // exactly 10 again, so shifts are taken from the start and do not add up over changes.
        EXPECT_FLOAT_EQ(ScaleOf(textMesh).x, 1.0f);
        EXPECT_FLOAT_EQ(LocalY(fitter), 10.0f);
    }

    // A marked text is left as it is.
    PixTextMesh* marked = NewText("AB", 0);
    Fitter(marked, 8.0f, true);
    // Without the mark, 17 characters in 8 units would be shrunk. The same letters without it are
    // fitted next, so the mark is judged anew for each text.
    SetText(marked, "^ABCDEFGHIJKLMNOP");
    EXPECT_FLOAT_EQ(ScaleOf(marked).x, 1.0f);
    SetText(marked, "ABCDEFGHIJKLMNOP");
    EXPECT_FLOAT_EQ(ScaleOf(marked).x, 0.5f);
}

TEST_F(TextEffectsTest, AFitterWithoutATextMeshLogsItsErrorAndDoesNothing)
{
    GameObject* bare = NewObject("Bare");
    Game::TextFitter* fitter = Add<Game::TextFitter>(bare);
    Frame();
    EXPECT_FALSE(fitter->textMesh);
    const std::vector<std::string> errors = Errors();
    // The count is asserted first, because the next line reads the first entry.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], GameLiterals::TextFitterNoTextMesh);
}

TEST_F(TextEffectsTest, TheWaveSetsEachVisibleCharactersValueFromTheTimeClamped)
{
    PixTextMesh* textMesh = NewText("ABCDEF", 0);
    // Only four of the six letters are visible, which leaves indices 4 and 5 outside the wave.
    Guarded([&] { textMesh->set_maxCharacters(4); });
    Game::WavyText* wave = Add<Game::WavyText>(textMesh->get_gameObject());
    wave->textMesh = textMesh;
    // A swing of 0.8 around 0.5 reaches from -0.3 to 1.3, so the clamp is put to work at both
    // ends.
    wave->amplitude = 0.8f;
    for (int32_t frame = 0; frame < 3; ++frame)
    {
        Frame();
        float t = 0.0f;
        // The time is read after the frame, when it still has the value that the wave used in it.
        Guarded([&] { t = CorvaEngine::Time::get_time(); });
        for (int32_t i = 0; i < 4; ++i)
        {
            // Neighbours are 5 radians apart. At t = 0 the first letter would get 0.5, and the
            // second 0.5 + 0.8 * sin(5), about -0.27, which is clamped to 0.
            const float expected = std::clamp(0.5f + 0.8f * std::sin(t * 10.0f + float(i) * 5.0f), 0.0f, 1.0f);
            float value = -1.0f;
            Guarded([&] { value = textMesh->GetCharacterAlpha(i); });
            EXPECT_NEAR(value, expected, 1e-5f) << frame << " " << i;
        }
        float hidden = -1.0f;
        Guarded([&] { hidden = textMesh->GetCharacterAlpha(4); });
        EXPECT_FLOAT_EQ(hidden, 1.0f) << "a character past the visible ones keeps its value";
    }
}

TEST_F(TextEffectsTest, ChanceZeroNeverSwapsAndChanceOneAlwaysDoes)
{
    // The two ends must not depend on the random draw, and sixteen tries each make it unlikely
    // that a wrong one passes by luck.
    for (const float chance : {0.0f, 1.0f})
        for (int32_t draw = 0; draw < 16; ++draw)
        {
            SCOPED_TRACE(testing::Message() << chance << " " << draw);
            GameObject* a = NewObject("A", Vector3(1.0f, 2.0f, 3.0f));
            GameObject* b = NewObject("B", Vector3(-4.0f, 5.0f, 0.0f));
            Game::RandomSwap* swap = nullptr;
            Guarded(
                [&]
                {
                    // The object is off while the component is set up, so the swap cannot run
                    // before its chance and its partner are known.
                    a->SetActive(false);
                    swap = a->AddComponent<Game::RandomSwap>();
                    swap->chance = chance;
                    swap->other = b->get_transform();
                    a->SetActive(true);
                });
            Frame();
            Vector3 atA;
            Vector3 atB;
            Guarded(
                [&]
                {
                    atA = a->get_transform()->get_position();
                    atB = b->get_transform()->get_position();
                });
            // All three coordinates are compared, so a swap that left z behind would fail: 3 and 0
            // have to change places too.
            EXPECT_EQ(atA, chance == 1.0f ? Vector3(-4.0f, 5.0f, 0.0f) : Vector3(1.0f, 2.0f, 3.0f));
            EXPECT_EQ(atB, chance == 1.0f ? Vector3(1.0f, 2.0f, 3.0f) : Vector3(-4.0f, 5.0f, 0.0f));
        }
}

TEST_F(TextEffectsTest, TheGameSpriteIsTheToolkitsSpriteUnderItsOwnName)
{
    const Nakri::ClassInfo* sprite = Game::GameSprite::StaticClass();
    // An alias of the toolkit's class would report the toolkit's name, so this asks for a class of
    // its own, and the next line for its base.
    EXPECT_EQ(ClassName(sprite), "GameSprite");
    EXPECT_TRUE(sprite->IsSubclassOf(PixToolkit::PixSprite::StaticClass()));
}
} // namespace
} // namespace GameScriptsTests
