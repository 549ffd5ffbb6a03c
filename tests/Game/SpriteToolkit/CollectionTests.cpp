/*
 * Checks the toolkit's settings singleton and its sprite collections. The settings tests cover the
 * instance with and without a stored asset, the platform search and loading by id. The collection
 * tests centre on get_ResolvedInstance, which picks a platform variant or prepares the
 * collection's own materials and textures, and on the lookups by name and id. Preparation fills
 * materialInstances and textureInstances, so tests read these arrays after that call, and the last
 * tests follow what is cloned, shared, rebuilt and destroyed.
 */
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Mono/TextAsset.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "tests/Game/SpriteToolkit/SpriteToolkitTestSupport.h"
#include "tests/TestSupport/TestPaths.h"

#include <fstream>
#include <iterator>

namespace SpriteToolkitTests
{
namespace
{
using PixToolkit::PixPlatformEntry;
using PixToolkit::PixSystem;

using SettingsTest = SpriteSceneTest;

TEST_F(SettingsTest, WithoutAResourceInstanceIsAFreshDefaultAndInstanceIfLoadedIsNull)
{
    Guarded(
        [&]
        {
            // Neither this call nor the platform search may create the settings, so both are tried
            // before get_Instance, which does. Once it has run, the same object comes back and its
            // three platforms can be found by name.
            EXPECT_EQ(PixSystem::get_InstanceIfLoaded(), nullptr);
            EXPECT_EQ(PixSystem::FindAssetPlatform(Text("1x")), nullptr);
            PixSystem* settings = PixSystem::get_Instance();
            ASSERT_NE(settings, nullptr);
            Adopt(settings);
            ASSERT_EQ(settings->assetPlatforms->GetLength(), 3);
            const float scales[] = {1.0f, 2.0f, 4.0f};
            for (int32_t i = 0; i < 3; ++i)
            {
                EXPECT_EQ(settings->assetPlatforms->GetData()[i]->scale, scales[i]);
                EXPECT_EQ(PixSystem::FindAssetPlatform(settings->assetPlatforms->GetData()[i]->name),
                          settings->assetPlatforms->GetData()[i]);
            }
            EXPECT_EQ(PixSystem::get_Instance(), settings);
            EXPECT_EQ(PixSystem::FindAssetPlatform(Text("8x")), nullptr);
        });
}

TEST_F(SettingsTest, ALoadedSettingsAssetIsTheInstanceAndItsPlatformsAreSearched)
{
    Guarded(
        [&]
        {
            auto* stored = CorvaEngine::ScriptableObject::CreateInstance<PixSystem>();
            Adopt(stored);
            stored->assetPlatforms = Nakri::Array<PixPlatformEntry*>::New(2);
            // Two entries share a name but not a scale, so the scale that comes back tells which
            // entry the search stopped at.
            stored->assetPlatforms->GetData()[0] = PixPlatformEntry::New(Text("retina"), 2.0f);
            stored->assetPlatforms->GetData()[1] = PixPlatformEntry::New(Text("retina"), 3.0f);
            AddResource(PixSystem::kSettingsResourcePath, stored);
            EXPECT_EQ(PixSystem::get_InstanceIfLoaded(), stored);
            EXPECT_EQ(PixSystem::get_Instance(), stored);
            // The first match.
            EXPECT_EQ(PixSystem::FindAssetPlatform(Text("retina"))->scale, 2.0f);
            // With a stored asset, its entries are the whole search list; no default platforms are
            // added to them.
            EXPECT_EQ(PixSystem::FindAssetPlatform(Text("1x")), nullptr);
        });
}

// A resource id carries no type, so an id may lead to an object of another class. The typed load
// then returns null, just as it does for an id that is absent, so one null check covers both cases
// and a material is never handled as a collection.
TEST_F(SettingsTest, VariantsLoadOnlyAsTheClassAskedFor)
{
    Guarded(
        [&]
        {
            PixSpriteCollectionData* variant = TenQuads();
            AddVariant("atlas@2x", variant);
            AddVariant("material", NewMaterial("not a collection"));
            EXPECT_EQ(PixSystem::LoadResourceByAssetId<PixSpriteCollectionData>(Text("atlas@2x")), variant);
            EXPECT_EQ(PixSystem::LoadResourceByAssetId<PixSpriteCollectionData>(Text("material")), nullptr);
            EXPECT_EQ(PixSystem::LoadResourceByAssetId<PixSpriteCollectionData>(Text("absent")), nullptr);
            Adopt(PixSystem::get_Instance());
        });
}

TEST_F(SettingsTest, ActivePlatformStartsEmptyAndKeepsWhatIsSet)
{
    Guarded(
        [&]
        {
            EXPECT_EQ(System::String::ToUtf8(PixSystem::get_ActivePlatform()), "");
            System::String* name = Text("2x");
            PixSystem::set_ActivePlatform(name);
            // Compares the string objects, not their text, which is what lets the next step tell a
            // kept name from a replaced one.
            EXPECT_EQ(PixSystem::get_ActivePlatform(), name);
            // An equal name changes nothing: the first object stays.
            PixSystem::set_ActivePlatform(Text("2x"));
            EXPECT_EQ(PixSystem::get_ActivePlatform(), name);
        });
}

using CollectionTest = SpriteSceneTest;

// Effective ortho size and reference pixels belong together: pixels / (2 * ortho) is the number of
// pixels in a unit. By density the ortho size is fixed at 0.5, so 100 pixels give 100 per unit. In
// explicit mode the pixels are the reference height, so 768 with ortho size 5 gives 76.8 per unit.
TEST_F(CollectionTest, SizingRecordsRelatePixelsToUnits)
{
    using PixToolkit::PixSpriteSizing;
    using Mode = PixToolkit::PixSpriteSizingMode;
    Guarded(
        [&]
        {
            struct Case
            {
                const char* name;
                PixSpriteSizing* sizing;
                Mode mode;
                float orthoSize, pixelsPerMeter, width, height, effectiveOrtho, referencePixels;
            };
            // The legacy flag decides which arguments count. With true the record becomes one
            // pixel per unit and 7 and 320 are ignored, so 3 and 480 x 480 remain from before.
            // With false it becomes explicit with ortho size 7 and height 320, while the width
            // keeps its 960.
            PixSpriteSizing* legacyUnit = PixSpriteSizing::ForExplicit(3.0f, 480.0f);
            legacyUnit->SetFromLegacy(true, 7.0f, 320.0f);
            PixSpriteSizing* legacy = PixSpriteSizing::get_Default();
            legacy->SetFromLegacy(false, 7.0f, 320.0f);
            // Starts from a record that differs in mode, density and sizes, so a field that
            // CopyFrom missed would show in the table.
            PixSpriteSizing* copy = PixSpriteSizing::ForUnitPixels();
            copy->CopyFrom(PixSpriteSizing::ForExplicit(5.0f, 1024.0f, 768.0f));
            const Case cases[] = {
                {"default", PixSpriteSizing::get_Default(), Mode::PixelsPerMeter, 10, 100, 960, 640, 0.5f, 100},
                {"fresh", static_cast<PixSpriteSizing*>(PixSpriteSizing::StaticClass()->New()), Mode::PixelsPerMeter,
                 10, 100, 960, 640, 0.5f, 100},
                {"explicit", PixSpriteSizing::ForExplicit(5.0f, 1024.0f, 768.0f), Mode::Explicit, 5, 100, 1024, 768, 5,
                 768},
                {"explicit square", PixSpriteSizing::ForExplicit(3.0f, 480.0f), Mode::Explicit, 3, 100, 480, 480, 3,
                 480},
                {"unit pixels", PixSpriteSizing::ForUnitPixels(), Mode::PixelsPerMeter, 10, 1, 960, 640, 0.5f, 1},
                {"legacy unit pixels", legacyUnit, Mode::PixelsPerMeter, 3, 1, 480, 480, 0.5f, 1},
                {"legacy", legacy, Mode::Explicit, 7, 100, 960, 320, 7, 320},
                {"copy", copy, Mode::Explicit, 5, 100, 1024, 768, 5, 768},
            };
            for (const Case& c : cases)
            {
                SCOPED_TRACE(c.name);
                EXPECT_EQ(c.sizing->mode, c.mode);
                EXPECT_EQ(c.sizing->orthoSize, c.orthoSize);
                EXPECT_EQ(c.sizing->pixelsPerMeter, c.pixelsPerMeter);
                EXPECT_EQ(c.sizing->referenceWidth, c.width);
                EXPECT_EQ(c.sizing->referenceHeight, c.height);
                EXPECT_EQ(c.sizing->get_EffectiveOrthoSize(), c.effectiveOrtho);
                EXPECT_EQ(c.sizing->get_ReferencePixels(), c.referencePixels);
            }
        });
}

// The active platform's position in platformNames selects the entry of platformAssetIds at the
// same position. 2x is at 1 and loads "hi"; 4x is not listed and falls back to position 0, "lo".
// The fallback is normal operation, so no errors may be logged.
TEST_F(CollectionTest, PlatformVariantsFallBackToTheFirstIdentifier)
{
    struct Case
    {
        const char* platform;
        std::vector<const char*> ids;
        int expected; // variant index
    };
    const Case cases[] = {
        {"2x", {"lo", "hi"}, 1}, {"1x", {"lo", "hi"}, 0}, {"4x", {"lo", "hi"}, 0},
        {"", {"lo", "hi"}, 0},   {"2x", {"lo", ""}, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string("platform '") + c.platform + "'");
        Guarded(
            [&]
            {
                PixSpriteCollectionData* variants[] = {TenQuads(), TenQuads()};
                // Each pass registers new collections under the same two ids, so those of the pass
                // before are removed first.
                resources->GetContainer().clear();
                AddVariant("lo", variants[0]);
                AddVariant("hi", variants[1]);
                // The collection has no sprites of its own. The count of 10 below can therefore
                // come from the variant alone.
                PixSpriteCollectionData* collection = NewCollection({});
                collection->hasPlatformVariants = true;
                collection->platformNames = Nakri::Array<System::String*>::New(2);
                collection->platformNames->GetData()[0] = Text("1x");
                collection->platformNames->GetData()[1] = Text("2x");
                collection->platformAssetIds = Nakri::Array<System::String*>::New(2);
                for (int i = 0; i < 2; ++i)
                    collection->platformAssetIds->GetData()[i] = Text(c.ids[i]);
                PixSystem::set_ActivePlatform(Text(c.platform));
                EXPECT_EQ(collection->get_ResolvedInstance(), variants[c.expected]);
                EXPECT_EQ(collection->get_SpriteCount(), 10);
            });
    }
    Adopt(PixSystem::get_InstanceIfLoaded());
    EXPECT_TRUE(TakeErrors().empty());
}

TEST_F(CollectionTest, AnUnloadableVariantIsLoggedActsEmptyAndIsTriedAgain)
{
    Guarded(
        [&]
        {
            PixSpriteCollectionData* collection = NewCollection({}, 1, "Menus");
            collection->hasPlatformVariants = true;
            // There is an id but no platform name to match, so the lookup goes to the first id,
            // for which no resource exists yet.
            collection->platformNames = Nakri::Array<System::String*>::New(0);
            collection->platformAssetIds = Nakri::Array<System::String*>::New(1);
            collection->platformAssetIds->GetData()[0] = Text("menus@1x");
            EXPECT_EQ(collection->get_ResolvedInstance(), nullptr);
            EXPECT_EQ(collection->get_SpriteCount(), 0);
            // While the variant is missing, lookups behave as on an empty collection: the name
            // search returns the caller's default and no id is valid.
            EXPECT_EQ(collection->GetSpriteIdByName(Text("s1"), -1), -1);
            EXPECT_FALSE(collection->IsValidSpriteId(0));
            const std::vector<std::string> errors = TakeErrors();
            ASSERT_FALSE(errors.empty());
            // The message has to name both the collection and the id, or the missing resource
            // could not be traced.
            EXPECT_NE(errors[0].find("Menus"), std::string::npos) << errors[0];
            EXPECT_NE(errors[0].find("menus@1x"), std::string::npos) << errors[0];

            // A sprite on it shows nothing and does not fail.
            PixSprite* sprite = NewSprite(collection, 3);
            // Takes the sprite through an id change as well as its creation, since both have to
            // cope with a collection that has no definitions.
            sprite->set_SpriteId(5);
            EXPECT_EQ(sprite->get_CurrentSprite(), nullptr);
            EXPECT_EQ(Vertices(sprite->mesh.Get()).size(), 0u);

            // Nothing was cached: once the variant is there it is found.
            PixSpriteCollectionData* variant = TenQuads();
            AddVariant("menus@1x", variant);
            EXPECT_EQ(collection->get_ResolvedInstance(), variant);
            EXPECT_EQ(collection->get_SpriteCount(), 10);
            Adopt(PixSystem::get_InstanceIfLoaded());
        });
}

// Lookups by name give an id, lookups by id are checked for range and for a usable definition. Ids
// are positions in the definitions array, so the five slots here are 0 to 4.
TEST_F(CollectionTest, NameLookupsIdsAndValidity)
{
    Guarded(
        [&]
        {
            PixSpriteCollectionData* collection =
                NewCollection({QuadDefinition(""), QuadDefinition("rock"), QuadDefinition("tree"),
                               QuadDefinition("rock"), QuadDefinition("")});
            // A duplicated name resolves to the higher id.
            EXPECT_EQ(collection->GetSpriteIdByName(Text("rock")), 3);
            EXPECT_EQ(collection->GetSpriteIdByName(Text("tree")), 2);
            // Without a default a miss returns 0, which is also the id of the first slot. Callers
            // that must tell the two apart pass a default such as -1 or ask HasSpriteName.
            EXPECT_EQ(collection->GetSpriteIdByName(Text("bush")), 0);
            EXPECT_EQ(collection->GetSpriteIdByName(Text("bush"), -1), -1);
            EXPECT_EQ(collection->GetSpriteIdByName(nullptr, 7), 7);
            // Empty slots are entered too, under the empty name.
            EXPECT_TRUE(collection->HasSpriteName(Text("")));
            EXPECT_EQ(collection->GetSpriteIdByName(Text("")), 4);
            EXPECT_FALSE(collection->HasSpriteName(Text("bush")));
            EXPECT_EQ(collection->GetSpriteDefinition(Text("tree")), collection->definitions->GetData()[2]);
            EXPECT_EQ(collection->GetSpriteDefinition(Text("bush")), nullptr);
            // -1 and 5 lie outside the five slots. 0 and 4 lie inside and hold definitions but are
            // still refused, so being in range is not enough for an id to be valid.
            const struct
            {
                int32_t id;
                bool valid;
            } ids[] = {{-1, false}, {0, false}, {1, true}, {4, false}, {5, false}};
            for (const auto& c : ids)
                EXPECT_EQ(collection->IsValidSpriteId(c.id), c.valid) << c.id;
            EXPECT_EQ(collection->get_FirstValidDefinitionIndex(), 1);
            EXPECT_EQ(collection->get_FirstValidDefinition(), collection->definitions->GetData()[1]);
            // With no usable definition the index is -1, so it has to be checked before it is used
            // on the array.
            EXPECT_EQ(NewCollection({QuadDefinition("")})->get_FirstValidDefinitionIndex(), -1);
        });
}

// Resolving turns each definition's material reference into an index into the collection's
// material pages. It is done once and remembered in materialIndicesResolved, and it overwrites
// whatever index was stored before.
TEST_F(CollectionTest, MaterialIndicesFollowTheMaterialsOrTheFirstPage)
{
    Guarded(
        [&]
        {
            PixSpriteCollectionData* collection =
                NewCollection({QuadDefinition("a"), QuadDefinition("b"), QuadDefinition("c"), QuadDefinition("d")}, 3);
            Nakri::Array<CorvaEngine::Material*>* pages = collection->materials;
            CorvaEngine::Material* first = pages->GetData()[0];
            // After these two lines the pages are null, the second material, and the second
            // material again. That makes position 1 the first non-null page and position 2 the
            // last match for that material.
            pages->GetData()[0] = nullptr;
            pages->GetData()[2] = pages->GetData()[1];
            Nakri::Array<PixSpriteDefinition*>* d = collection->definitions;
            d->GetData()[0]->material = pages->GetData()[1];
            d->GetData()[1]->material = first; // not a page any more
            d->GetData()[2]->material = nullptr;
            // A stale index far outside the three pages; it must be replaced by 2, the place of
            // the definition's material.
            d->GetData()[3]->materialIndex = 9;
            d->GetData()[3]->material = pages->GetData()[1];
            collection->ResolveMaterialIndices();
            // The later duplicate wins; anything else takes the first non-null page.
            EXPECT_EQ(d->GetData()[0]->materialIndex, 2);
            EXPECT_EQ(d->GetData()[1]->materialIndex, 1);
            EXPECT_EQ(d->GetData()[2]->materialIndex, 1);
            EXPECT_EQ(d->GetData()[3]->materialIndex, 2);
            EXPECT_TRUE(collection->materialIndicesResolved);
            // Once only.
            d->GetData()[0]->materialIndex = 5;
            collection->ResolveMaterialIndices();
            EXPECT_EQ(d->GetData()[0]->materialIndex, 5);
            EXPECT_TRUE(TakeErrors().empty());

            // With no page left there is nothing to point at. The old index stays, one error is
            // logged and the flag stays false, so a later call can still resolve once materials
            // are there.
            PixSpriteCollectionData* bare = NewCollection({QuadDefinition("a")}, 2);
            bare->materials->GetData()[0] = nullptr;
            bare->materials->GetData()[1] = nullptr;
            bare->definitions->GetData()[0]->materialIndex = 1;
            bare->ResolveMaterialIndices();
            EXPECT_EQ(bare->definitions->GetData()[0]->materialIndex, 1);
            EXPECT_FALSE(bare->materialIndicesResolved);
            EXPECT_EQ(TakeErrors().size(), 1u);
        });
}

// Reads in binary mode so that no byte of an image is translated as a line ending. A file that
// cannot be opened gives an empty string and no error here.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Adds encoded image pages to the sprite scene. A test builds a collection with Instanced, reads
// get_ResolvedInstance to decode and clone, and then calls AdoptInstances for the objects that
// this made. Native and MainTexture look behind the managed wrappers at what the engine really
// holds.
class PreparedCollectionTest : public SpriteSceneTest
{
protected:
    CorvaEngine::TextAsset* Page(const std::string& bytes)
    {
        TextAsset* asset = NewTestObject<TextAsset>();
        // The length is passed along because image data contains zero bytes, at which a plain C
        // string would end.
        asset->SetScript(core::string(bytes.data(), bytes.size()));
        auto* wrapper = static_cast<CorvaEngine::TextAsset*>(GetOrCreateScriptingWrapper(asset));
        Adopt(wrapper);
        return wrapper;
    }
    static std::string Png() { return ReadFile(std::string(CORVA_TEST_DATA_DIR) + "/image-load-corpus/rgb-8.png"); }
    static Texture2D* Native(CorvaEngine::Texture2D* texture)
    {
        return static_cast<Texture2D*>(GetCachedNativePointer(texture));
    }
    // Reads the texture from the engine material, so the result is compared with native textures
    // and not with managed wrappers.
    static Texture* MainTexture(CorvaEngine::Material* material)
    {
        FastPropertyName name;
        name.Init("_MainTex");
        return static_cast<::Material*>(GetCachedNativePointer(material))->GetTexture(name);
    }
    // Two pages, three definitions over them, materials cloned.
    PixSpriteCollectionData* Instanced(std::vector<std::string> pages, std::vector<int32_t> textureIndex)
    {
        PixSpriteCollectionData* collection =
            NewCollection({QuadDefinition("a"), QuadDefinition("b"), QuadDefinition("c")}, 2);
        collection->definitions->GetData()[1]->materialIndex = 1;
        // Lies past the two materials on purpose, so that preparation meets an index it has to
        // refuse.
        collection->definitions->GetData()[2]->materialIndex = 7;
        collection->instantiateMaterials = true;
        collection->textureFilterMode = 0;
        collection->generateMipMaps = true;
        collection->encodedTextures = Nakri::Array<CorvaEngine::TextAsset*>::New(int32_t(pages.size()));
        for (size_t i = 0; i < pages.size(); ++i)
            collection->encodedTextures->GetData()[i] = Page(pages[i]);
        collection->materialTextureIndex = ArrayOf<int32_t>(textureIndex);
        return collection;
    }
    // Has to follow get_ResolvedInstance, since it reads the lengths of arrays that preparation
    // creates. It is called again whenever a collection has been prepared anew, because the
    // objects are then different ones.
    void AdoptInstances(PixSpriteCollectionData* collection)
    {
        for (int32_t i = 0; i < collection->materialInstances->GetLength(); ++i)
            Adopt(collection->materialInstances->GetData()[i]);
        for (int32_t i = 0; i < collection->textureInstances->GetLength(); ++i)
            Adopt(collection->textureInstances->GetData()[i]);
    }
};

TEST_F(PreparedCollectionTest, InstancedMaterialsAreClonedOnceWithTheirDecodedPages)
{
    Guarded(
        [&]
        {
            // The crossed order tells a real mapping from one that simply pairs material i with
            // page i.
            PixSpriteCollectionData* collection = Instanced({Png(), Png()}, {1, 0});
            ASSERT_EQ(collection->get_ResolvedInstance(), collection);
            AdoptInstances(collection);
            Nakri::Array<CorvaEngine::Material*>* instances = collection->materialInstances;
            ASSERT_EQ(instances->GetLength(), 2);
            ASSERT_EQ(collection->textureInstances->GetLength(), 2);
            for (int32_t i = 0; i < 2; ++i)
            {
                // The clone has to be a different object, or setting its texture would change the
                // material asset that the collection refers to.
                EXPECT_NE(instances->GetData()[i], collection->materials->GetData()[i]);
                Texture2D* texture = Native(collection->textureInstances->GetData()[i]);
                ASSERT_NE(texture, nullptr);
                EXPECT_EQ(texture->GetDataWidth(), 13);
                EXPECT_EQ(texture->GetTextureFormat(), kTexFormatARGB32);
                // Filter mode and mipmaps must come from the collection's settings. The pixels are
                // not kept readable after the upload.
                EXPECT_EQ(texture->GetSettings().m_FilterMode, 0);
                EXPECT_TRUE(texture->HasMipMap());
                EXPECT_FALSE(texture->GetIsReadable());
            }
            // Material 0 shows the second page, material 1 the first.
            EXPECT_EQ(MainTexture(instances->GetData()[0]), Native(collection->textureInstances->GetData()[1]));
            EXPECT_EQ(MainTexture(instances->GetData()[1]), Native(collection->textureInstances->GetData()[0]));
            Nakri::Array<PixSpriteDefinition*>* d = collection->definitions;
            EXPECT_EQ(d->GetData()[0]->materialInstance.Get(), instances->GetData()[0]);
            EXPECT_EQ(d->GetData()[1]->materialInstance.Get(), instances->GetData()[1]);
            // An index past the pages renders with nothing rather than past the array.
            EXPECT_EQ(d->GetData()[2]->materialInstance.Get(), nullptr);

            // Prepared once: a second access makes nothing new.
            collection->get_ResolvedInstance();
            // The very same array, not just equal contents: a second preparation would have made a
            // new one.
            EXPECT_EQ(collection->materialInstances, instances);
            EXPECT_EQ(TakeErrors(), std::vector<std::string>{});
        });
}

// With no index array there is no mapping to follow, so both materials take page 0, even though a
// second page exists.
TEST_F(PreparedCollectionTest, WithoutATextureIndexEveryCloneShowsTheFirstPage)
{
    Guarded(
        [&]
        {
            PixSpriteCollectionData* collection = Instanced({Png(), Png()}, {});
            collection->get_ResolvedInstance();
            AdoptInstances(collection);
            for (int32_t i = 0; i < 2; ++i)
                EXPECT_EQ(MainTexture(collection->materialInstances->GetData()[i]),
                          Native(collection->textureInstances->GetData()[0]));
        });
}

TEST_F(PreparedCollectionTest, APageThatFailsToDecodeIsLoggedAndItsMaterialKeepsItsTexture)
{
    Guarded(
        [&]
        {
            // Material 0 is mapped to page 1, the broken one, and material 1 to page 0. One
            // failure must not affect the other material, and its slot in textureInstances stays
            // as null so that the positions still agree with the page numbers.
            PixSpriteCollectionData* collection = Instanced({Png(), "not an image"}, {1, 0});
            FastPropertyName name;
            name.Init("_MainTex");
            collection->get_ResolvedInstance();
            AdoptInstances(collection);
            EXPECT_EQ(collection->textureInstances->GetData()[1], nullptr);
            EXPECT_EQ(MainTexture(collection->materialInstances->GetData()[0]), nullptr);
            EXPECT_EQ(MainTexture(collection->materialInstances->GetData()[1]),
                      Native(collection->textureInstances->GetData()[0]));
            const std::vector<std::string> errors = TakeErrors();
            EXPECT_FALSE(errors.empty());
        });
}

// Without instantiateMaterials the instance array holds the material assets themselves. The
// collection does not own them, so destroying it must leave them alive for other users.
TEST_F(PreparedCollectionTest, SharedMaterialsAreUsedAsTheyAreAndNeverDestroyed)
{
    Guarded(
        [&]
        {
            PixSpriteCollectionData* collection = NewCollection({QuadDefinition("a")}, 1);
            collection->get_ResolvedInstance();
            CorvaEngine::Material* page = collection->materials->GetData()[0];
            EXPECT_EQ(collection->materialInstances->GetData()[0], page);
            EXPECT_EQ(collection->definitions->GetData()[0]->materialInstance.Get(), page);
            CorvaEngine::Object::DestroyImmediate(collection);
            EXPECT_TRUE(CorvaEngine::Object::IsAlive(page));
        });
}

// Ownership decides what dies with the collection. Clones belong to it, so they go while the pages
// they were cloned from stay. Pages belong to it when it was created at run time. Decoded textures
// are its own work and go in both cases.
TEST_F(PreparedCollectionTest, TeardownDestroysWhatTheCollectionMade)
{
    struct Case
    {
        const char* name;
        bool instantiate;
        bool createdAtRuntime;
        bool pagesDie;
        bool clonesDie;
    };
    const Case cases[] = {
        {"instanced", true, false, false, true},
        {"made at run time", false, true, true, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Guarded(
            [&]
            {
                // One page for both materials, so the two share a single decoded texture.
                PixSpriteCollectionData* collection = Instanced({Png()}, {0, 0});
                collection->instantiateMaterials = c.instantiate;
                collection->createdAtRuntime = c.createdAtRuntime;
                collection->get_ResolvedInstance();
                AdoptInstances(collection);
                // The pointers are collected before the collection is destroyed, because its
                // arrays are not to be relied on afterwards.
                std::vector<CorvaEngine::Object*> pages, clones, textures;
                for (int32_t i = 0; i < 2; ++i)
                {
                    pages.push_back(collection->materials->GetData()[i]);
                    clones.push_back(collection->materialInstances->GetData()[i]);
                }
                for (int32_t i = 0; i < collection->textureInstances->GetLength(); ++i)
                    textures.push_back(collection->textureInstances->GetData()[i]);
                CorvaEngine::Object::DestroyImmediate(collection);
                for (CorvaEngine::Object* page : pages)
                    EXPECT_EQ(CorvaEngine::Object::IsAlive(page), !c.pagesDie);
                // Without cloning the instances are the pages themselves, and the loop above has
                // already checked those; clonesDie says nothing about them.
                if (c.instantiate)
                {
                    for (CorvaEngine::Object* clone : clones)
                        EXPECT_EQ(CorvaEngine::Object::IsAlive(clone), !c.clonesDie);
                }
                for (CorvaEngine::Object* texture : textures)
                    EXPECT_FALSE(CorvaEngine::Object::IsAlive(texture));
            });
    }
}

// Both calls return the collection to its unprepared state, but they differ in what they destroy.
// ResetPlatformData removes the decoded textures and just lets go of the clones, while
// UnloadTextures destroys the clones too. Both leave materialInstances null, which makes the next
// access prepare again.
TEST_F(PreparedCollectionTest, ResetPlatformDataAndUnloadTexturesLetTheNextAccessPrepareAgain)
{
    Guarded(
        [&]
        {
            PixSpriteCollectionData* collection = Instanced({Png()}, {0, 0});
            collection->get_ResolvedInstance();
            AdoptInstances(collection);
            CorvaEngine::Texture2D* decoded = collection->textureInstances->GetData()[0];
            CorvaEngine::Material* clone = collection->materialInstances->GetData()[0];
            collection->ResetPlatformData();
            EXPECT_EQ(collection->materialInstances, nullptr);
            // The texture array is left empty rather than null, so its length can still be read
            // after a reset.
            EXPECT_EQ(collection->textureInstances->GetLength(), 0);
            EXPECT_FALSE(CorvaEngine::Object::IsAlive(decoded));
            // The clones are not the reset's to destroy.
            EXPECT_TRUE(CorvaEngine::Object::IsAlive(clone));

            collection->get_ResolvedInstance();
            AdoptInstances(collection);
            // The first clone is still alive, so a different pointer here proves that a new clone
            // was made and the old one was not picked up again.
            EXPECT_NE(collection->materialInstances->GetData()[0], clone);
            CorvaEngine::Material* second = collection->materialInstances->GetData()[0];
            collection->UnloadTextures();
            EXPECT_FALSE(CorvaEngine::Object::IsAlive(second));
            EXPECT_EQ(collection->materialInstances, nullptr);
        });
}
} // namespace
} // namespace SpriteToolkitTests
