/*
 * Tests how a font picks the data and material it draws with, how it finds glyphs through a
 * character map, and how old size settings are upgraded. GetActiveData is the centre of most
 * tests: it returns the font itself or a platform variant and fills materialInstance on the data
 * it returns. A resolved variant is cached in activeData until ForgetPlatformData clears it. The
 * active platform is set through a static call, so it carries over from one step to the next
 * within a test.
 */
#include "Game/SpriteToolkit/PixSystem.h"
#include "tests/Game/SpriteToolkit/TextTestSupport.h"

namespace SpriteToolkitTests
{
namespace
{
using PixToolkit::PixFont;
using PixToolkit::PixSpriteSizingMode;
using PixToolkit::PixSystem;
using FontTest = TextSceneTest;

TEST_F(FontTest, AFontWithoutVariantsDrawsItselfWithItsMaterialOrItsOwnClone)
{
    Guarded(
        [&]
        {
            PixFontData* font = NewFont();
            EXPECT_EQ(font->GetActiveData(), font);
            EXPECT_EQ(font->materialInstance.Get(), font->material.Get());

            PixFontData* cloned = NewFont("Cloned");
            // With this flag set, the first GetActiveData makes a separate material. The second
            // call below must hand back the same one, otherwise a new clone would pile up with
            // every call.
            cloned->instantiateMaterial = true;
            ASSERT_EQ(cloned->GetActiveData(), cloned);
            CorvaEngine::Material* clone = cloned->materialInstance.Get();
            ASSERT_NE(clone, nullptr);
            Adopt(clone);
            EXPECT_NE(clone, cloned->material.Get());
            EXPECT_EQ(int32_t(clone->get_hideFlags()), 52);
            EXPECT_EQ(cloned->GetActiveData(), cloned);
            EXPECT_EQ(cloned->materialInstance.Get(), clone);
            // The clone is this font's own and goes with it.
            cloned->OnDestroy();
            EXPECT_FALSE(CorvaEngine::Object::IsAlive(clone));
        });
}

TEST_F(FontTest, InstancedFontsInACollectionUseTheCollectionsInstance)
{
    Guarded(
        [&]
        {
            PixSpriteCollectionData* atlas = NewCollection({QuadDefinition("g")}, 2);
            PixFontData* font = NewFont();
            font->instantiateMaterial = true;
            font->spriteCollection = atlas;
            // The font's material is entry 1 of the collection's list, and that position selects
            // entry 1 of materialInstances. The font therefore shares the collection's instance
            // and makes no clone of its own.
            font->material = atlas->materials->GetData()[1];
            font->GetActiveData();
            ASSERT_NE(atlas->materialInstances, nullptr);
            EXPECT_EQ(font->materialInstance.Get(), atlas->materialInstances->GetData()[1]);

            PixFontData* stranger = NewFont("Stranger");
            stranger->instantiateMaterial = true;
            stranger->spriteCollection = atlas;
            // This font keeps the material it was made with, which has no match in the
            // collection's list, so there is no instance to share and materialInstance stays null.
            stranger->GetActiveData();
            EXPECT_EQ(stranger->materialInstance.Get(), nullptr);
        });
}

TEST_F(FontTest, VariantsResolveByPlatformOnceUntilForgotten)
{
    struct Case
    {
        const char* platform;
        const char* names[2];
        const char* ids[2];
        int32_t expected;
    };
    // The last number is the index into variants. Platform 2x matches the second name and gives 1,
    // while 4x matches neither name and falls back to entry 0.
    const Case cases[] = {
        {"2x", {"1x", "2x"}, {"lo", "hi"}, 1},
        {"4x", {"1x", "2x"}, {"lo", "hi"}, 0},
        {"2x", {"1x", "2x"}, {"lo", ""}, 0},
    };
    Guarded(
        [&]
        {
            PixFontData* variants[2] = {NewFont("Lo"), NewFont("Hi")};
            AddVariant("lo", variants[0]);
            AddVariant("hi", variants[1]);
            for (const Case& c : cases)
            {
                PixFontData* font = NewFont("Font");
                font->hasPlatformVariants = true;
                font->platformNames = Nakri::Array<System::String*>::New(2);
                font->platformAssetIds = Nakri::Array<System::String*>::New(2);
                for (int32_t i = 0; i < 2; ++i)
                {
                    font->platformNames->GetData()[i] = Text(c.names[i]);
                    font->platformAssetIds->GetData()[i] = Text(c.ids[i]);
                }
                PixSystem::set_ActivePlatform(Text(c.platform));
                EXPECT_EQ(font->GetActiveData(), variants[c.expected]) << c.platform;
                // Resolving the outer font also resolves the variant's own material, so the
                // variant is ready to draw without a separate call.
                EXPECT_EQ(variants[c.expected]->materialInstance.Get(), variants[c.expected]->material.Get());
            }
            // Cached while its material resolves; forgetting resolves again.
            PixFontData* font = NewFont("Again");
            font->hasPlatformVariants = true;
            // With no platform names there is nothing to match, yet the single id at index 0 is
            // still used. This is the same fallback as for an unknown platform.
            font->platformNames = Nakri::Array<System::String*>::New(0);
            font->platformAssetIds = Nakri::Array<System::String*>::New(1);
            font->platformAssetIds->GetData()[0] = Text("lo");
            EXPECT_EQ(font->GetActiveData(), variants[0]);
            EXPECT_EQ(font->activeData.Get(), variants[0]);
            // Clears both the cached variant and the material instance, and the next GetActiveData
            // has to look up the id afresh.
            font->ForgetPlatformData();
            EXPECT_FALSE(font->activeData);
            EXPECT_FALSE(font->materialInstance);
            EXPECT_EQ(font->GetActiveData(), variants[0]);
            EXPECT_TRUE(Errors().empty());
        });
}

TEST_F(FontTest, AnUnloadableVariantIsLoggedAndTheFontDrawsItsOwnData)
{
    Guarded(
        [&]
        {
            PixFontData* font = NewFont("Font");
            font->hasPlatformVariants = true;
            font->platformAssetIds = Nakri::Array<System::String*>::New(1);
            // No variant has been added under this id yet, so the lookup fails. The font then
            // returns itself, logs one error and leaves activeData empty.
            font->platformAssetIds->GetData()[0] = Text("missing");
            EXPECT_EQ(font->GetActiveData(), font);
            EXPECT_FALSE(font->activeData);
            EXPECT_EQ(TakeErrors().size(), 1u);
            // Nothing cached: the variant is tried again once it exists.
            PixFontData* variant = NewFont("Late");
            AddVariant("missing", variant);
            EXPECT_EQ(font->GetActiveData(), variant);
        });
}

TEST_F(FontTest, StoreCharacterMapWritesTheMapsOrder)
{
    Guarded(
        [&]
        {
            PixFontData* font = NewFont();
            auto* map = PixFontData::CharacterMap::New();
            PixFontChar* a = GlyphFor('a');
            PixFontChar* z = GlyphFor(0);
            map->Add('a', a);
            map->Add(0, z);
            // Copies the map into the parallel lists mapKeys and mapValues. An entry's key and
            // glyph share one index, and the lists keep the order of insertion, here 'a' and then
            // 0.
            font->StoreCharacterMap(map);
            ASSERT_EQ(font->mapKeys->Count(), 2);
            EXPECT_EQ((*font->mapKeys)[0], 'a');
            EXPECT_EQ((*font->mapValues)[1], z);
            font->useCharacterMap = true;
            int32_t resolved = -1;
            // The map has no 'q', so the glyph under key 0 stands in for it, and resolved reports
            // the key actually used rather than the one asked for.
            EXPECT_EQ(font->Glyph('q', &resolved), z);
            EXPECT_EQ(resolved, 0);
            EXPECT_EQ(font->Glyph('a', &resolved), a);
            EXPECT_EQ(resolved, 'a');
        });
}

TEST_F(FontTest, FontSettingsUpgradeFromTheLegacyFields)
{
    struct Case
    {
        int32_t version;
        bool toolkitCamera;
        PixSpriteSizingMode mode;
        float pixelsPerMeter;
        float orthoSize;
        float height;
        bool logged;
    };
    // Version 0 with the toolkit camera sets only mode and pixelsPerMeter. Version 0 without it
    // takes orthoSize 3 and height 480 from the old target fields. Version 1 keeps 100, 10 and 640
    // although the old fields are filled in, because an upgraded font must not be converted twice.
    const Case cases[] = {
        {0, true, PixSpriteSizingMode::PixelsPerMeter, 1.0f, 10.0f, 640.0f, true},
        {0, false, PixSpriteSizingMode::Explicit, 100.0f, 3.0f, 480.0f, true},
        {1, false, PixSpriteSizingMode::PixelsPerMeter, 100.0f, 10.0f, 640.0f, false},
    };
    Guarded(
        [&]
        {
            for (const Case& c : cases)
            {
                auto* font = Script<PixFont>(*MakeObject("Settings"));
                font->settingsVersion = c.version;
                font->useToolkitCamera = c.toolkitCamera;
                font->targetOrthoSize = 3.0f;
                font->targetHeight = 480;
                // Empties the log so that the count below covers this case alone: one entry for a
                // real upgrade, none for a font already at version 1.
                log.entries.clear();
                font->UpgradeSettings();
                EXPECT_EQ(font->settingsVersion, 1);
                EXPECT_EQ(font->sizeSettings->mode, c.mode);
                EXPECT_FLOAT_EQ(font->sizeSettings->pixelsPerMeter, c.pixelsPerMeter);
                EXPECT_FLOAT_EQ(font->sizeSettings->orthoSize, c.orthoSize);
                EXPECT_FLOAT_EQ(font->sizeSettings->referenceHeight, c.height);
                EXPECT_EQ(log.entries.size(), c.logged ? 1u : 0u);
            }
        });
}
} // namespace
} // namespace SpriteToolkitTests
