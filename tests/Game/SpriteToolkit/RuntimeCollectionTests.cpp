/*
 * Builds sprite collections at run time from a texture, from arrays of regions or from packer
 * text, and checks their geometry, scale, material, ownership and errors. One test pins
 * CreateDefinition to numbers worked out by hand; the tests of the larger factories then use
 * CreateDefinition for their expected values, so a change to it shows up there first. The fixture
 * registers a stand-alone sprite shader with a script mapper, which the builder needs for its
 * materials. Later tests cover the component that generates a collection from its texture when it
 * wakes and must destroy it again. What a build returns is handed to Adopt or Keep for cleanup.
 */
#include "Game/Scripts/GameLiterals.h"
#include "Game/SpriteToolkit/Sprites/PixRuntimeCollectionBuilder.h"
#include "Game/SpriteToolkit/Sprites/PixSpriteFromTexture.h"
#include "Game/SpriteToolkit/Sprites/PixTiledSprite.h"
#include "Managed/CorvaEngine/Texture.h"
#include "Managed/CorvaEngine/Transform.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "tests/Game/SpriteToolkit/SpriteToolkitTestSupport.h"

#include <cmath>
#include <functional>
#include <set>

namespace SpriteToolkitTests
{
namespace
{
using CorvaEngine::Rect;
using PixToolkit::PixBaseSprite;
using PixToolkit::PixRuntimeCollectionBuilder;
using PixToolkit::PixSpriteFromTexture;
using PixToolkit::PixSpriteSizing;

// The tolerance is absolute: at 0.01 units a texel, 1e-6 is a ten-thousandth of a texel. A NaN
// fails the comparison, so it counts as different.
bool RcClose(Vector3 a, Vector3 b)
{
    return std::fabs(a.x - b.x) < 1e-6f && std::fabs(a.y - b.y) < 1e-6f && std::fabs(a.z - b.z) < 1e-6f;
}
// UVs need a tighter limit than positions, because the edge shift under test is 0.001 / 128, about
// 7.8e-6. Just above 1, neighbouring floats are about 1.2e-7 apart, so a coordinate there has to
// match exactly.
bool RcClose(Vector2 a, Vector2 b)
{
    return std::fabs(a.x - b.x) < 1e-7f && std::fabs(a.y - b.y) < 1e-7f;
}

Nakri::Array<bool>* RcFlags(std::initializer_list<bool> values)
{
    auto* flags = Nakri::Array<bool>::New(int32_t(values.size()));
    int32_t i = 0;
    for (bool value : values)
        flags->GetData()[i++] = value;
    return flags;
}

// A scene whose script mapper knows the built-in sprite shader by name.
class RuntimeCollectionTest : public SpriteSceneTest
{
protected:
    RuntimeCollectionTest()
    {
        // The mapper has to be installed and know the shader by name before a test builds
        // anything, since the builder finds the shader through that name.
        mapper = NewTestObject<ScriptMapper>();
        SetGameManager(kManagerScriptMapper, mapper);
        spriteShader = NewTestObject<Shader>();
        spriteShader->SetName(GameLiterals::RuntimeSpriteShader);
        mapper->AddShader(*spriteShader, GameLiterals::RuntimeSpriteShader);
    }
    ~RuntimeCollectionTest() override
    {
        // The order matters: the objects made by the test go while the shader and mapper still
        // exist, then the manager slot is cleared so that it does not point at a destroyed mapper.
        // The shader goes last because the mapper has it registered.
        DestroyMade();
        SetGameManager(kManagerScriptMapper, nullptr);
        DestroySingleObject(mapper);
        DestroySingleObject(spriteShader);
    }

    CorvaEngine::Texture2D* NewTexture(int32_t width, int32_t height, const char* name = "tex")
    {
        // New makes the script object and Construct then gives it its size, which the builder
        // measures when the caller passes no width and height.
        auto* texture = static_cast<CorvaEngine::Texture2D*>(CorvaEngine::Texture2D::StaticClass()->New());
        texture->Construct(width, height);
        texture->set_name(Text(name));
        Adopt(texture);
        return texture;
    }
    // The collection and everything on its object are the test's to destroy.
    PixSpriteCollectionData* Keep(PixSpriteCollectionData* collection)
    {
        // Null passes through, so a build that failed reaches the caller's own ASSERT_NE with its
        // message.
        if (collection != nullptr)
        {
            Adopt(collection->get_gameObject());
            // The material is not a component of the object, so it is adopted by itself.
            Adopt(collection->defaultMaterial.Get());
        }
        return collection;
    }
    // Taken before and after a build that must fail, the two counts show whether it left an object
    // behind.
    static size_t Count(const TypeRecord* type)
    {
        dynamic_array<Object*> found;
        FindObjectsOfType(type, found, false);
        return found.size();
    }
    static PixSpriteSizing* PixelsPerMeter(float value) { return PixSpriteSizing::ForPixelsPerMeter(value); }
    // The corners come in the order lower left, lower right, upper left, upper right, so entries 0
    // and 3 are the low and the high corner. Several tests check just those two.
    static std::vector<Vector3> Positions(PixSpriteDefinition* d)
    {
        return {d->vertexPositions->GetData(), d->vertexPositions->GetData() + d->vertexPositions->GetLength()};
    }
    static std::vector<Vector2> Uvs(PixSpriteDefinition* d)
    {
        return {d->vertexUvs->GetData(), d->vertexUvs->GetData() + d->vertexUvs->GetLength()};
    }
    static void ExpectSameGeometry(PixSpriteDefinition* got, PixSpriteDefinition* expected, const std::string& where)
    {
        // The loops below read four corners, so the length is asserted first. A failed ASSERT
        // returns from this helper alone; the calling test goes on.
        ASSERT_EQ(got->vertexPositions->GetLength(), 4) << where;
        EXPECT_EQ(System::String::ToUtf8(got->name), System::String::ToUtf8(expected->name)) << where;
        EXPECT_EQ(got->atlasOrientation, expected->atlasOrientation) << where;
        for (int i = 0; i < 4; ++i)
        {
            EXPECT_TRUE(RcClose(got->vertexPositions->GetData()[i], expected->vertexPositions->GetData()[i]))
                << where << " vertex " << i;
            EXPECT_TRUE(RcClose(got->vertexUvs->GetData()[i], expected->vertexUvs->GetData()[i])) << where << " uv " << i;
        }
        // Entry 0 holds the centre of the bounds and entry 1 their full size.
        for (int i = 0; i < 2; ++i)
            EXPECT_TRUE(RcClose(got->meshBounds->GetData()[i], expected->meshBounds->GetData()[i])) << where;
    }

    // The fixture makes both in its constructor and destroys both in its destructor; they are not
    // adopted.
    ScriptMapper* mapper = nullptr;
    Shader* spriteShader = nullptr;
};

TEST_F(RuntimeCollectionTest, DefinitionsOfUprightAndRotatedRegions)
{
    Guarded(
        [&]
        {
            const Rect region(0, 0, 64, 32);
            // The anchor is in texels from the top-left corner of the sprite, y counting down. For
            // this 64 x 32 region it is the exact centre, so the corners lie evenly about the
            // origin: (64 - 32) x 0.01 = 0.32 across and 16 x 0.01 = 0.16 up.
            const Vector2 anchor(32, 16);
            PixSpriteDefinition* upright = PixRuntimeCollectionBuilder::CreateDefinition(
                Text("up"), false, 128, 128, 0.01f, region, Rect(0, 0, 64, 32), anchor);
            const std::vector<Vector3> uprightCorners = {
                {-0.32f, -0.16f, 0}, {0.32f, -0.16f, 0}, {-0.32f, 0.16f, 0}, {0.32f, 0.16f, 0}};
            // Region y counts down from the top of the texture while v counts up, hence the 1
            // minus. Across, both edges move in by 0.001 texel: 0 becomes 0.001 and 64 becomes
            // 63.999. Up and down they move out, 32 to 32.001 and 0 to -0.001.
            const float uL = 0.001f / 128, uR = 63.999f / 128, vB = 1 - 32.001f / 128, vT = 1 + 0.001f / 128;
            // For a region that touches the top of the texture the outward shift puts v just past
            // 1. This is expected and is not clamped.
            EXPECT_GT(vT, 1.0f);
            for (int i = 0; i < 4; ++i)
                EXPECT_TRUE(RcClose(Positions(upright)[i], uprightCorners[i])) << i;
            const std::vector<Vector2> uprightUvs = {{uL, vB}, {uR, vB}, {uL, vT}, {uR, vT}};
            for (int i = 0; i < 4; ++i)
                EXPECT_TRUE(RcClose(Uvs(upright)[i], uprightUvs[i])) << i;
            EXPECT_EQ(upright->atlasOrientation, 0);
            EXPECT_TRUE(RcClose(upright->meshBounds->GetData()[0], Vector3(0, 0, 0)));
            EXPECT_TRUE(RcClose(upright->meshBounds->GetData()[1], Vector3(0.64f, 0.32f, 0)));
            EXPECT_TRUE(RcClose(upright->untrimmedMeshBounds->GetData()[1], Vector3(0.64f, 0.32f, 0)));
            EXPECT_TRUE(RcClose(upright->unitsPerTexel, Vector2(0.01f, 0.01f)));
            EXPECT_EQ(upright->colliderKind, PixToolkit::PixSpriteColliderKind::Unset);
            EXPECT_EQ(upright->vertexNormals->GetLength(), 0);
            EXPECT_EQ(upright->vertexTangents->GetLength(), 0);
            // The two triangles share the diagonal from corner 0 to corner 3, and both run
            // clockwise with x to the right and y up.
            EXPECT_EQ(std::vector<int32_t>(upright->triangleIndices->GetData(), upright->triangleIndices->GetData() + 6),
                      (std::vector<int32_t>{0, 3, 1, 2, 3, 0}));

            // The same region stored turned: a 32-wide, 64-high sprite.
            PixSpriteDefinition* turned = PixRuntimeCollectionBuilder::CreateDefinition(
                Text("turned"), true, 128, 128, 0.01f, region, Rect(0, 0, 32, 64), anchor);
            // The anchor stays at 32, 16 but the sprite is now 32 wide and 64 high. The right edge
            // is therefore (32 - 32) x 0.01 = 0, the top stays at 0.16, and the bottom is (16 -
            // 64) x 0.01 = -0.48.
            const std::vector<Vector3> turnedCorners = {
                {-0.32f, -0.48f, 0}, {0.0f, -0.48f, 0}, {-0.32f, 0.16f, 0}, {0.0f, 0.16f, 0}};
            for (int i = 0; i < 4; ++i)
                EXPECT_TRUE(RcClose(Positions(turned)[i], turnedCorners[i])) << i;
            // A quarter turn: going right along the sprite goes down the texture, from vT to vB,
            // and going up the sprite goes right in the texture, from uL to uR.
            const std::vector<Vector2> turnedUvs = {{uL, vT}, {uL, vB}, {uR, vT}, {uR, vB}};
            for (int i = 0; i < 4; ++i)
                EXPECT_TRUE(RcClose(Uvs(turned)[i], turnedUvs[i])) << i;
            EXPECT_EQ(turned->atlasOrientation, 2);
            // The bounds follow the turned corners: x from -0.32 to 0 has its centre at -0.16, and
            // y from -0.48 to 0.16 has the same.
            EXPECT_TRUE(RcClose(turned->meshBounds->GetData()[0], Vector3(-0.16f, -0.16f, 0)));
            EXPECT_TRUE(RcClose(turned->meshBounds->GetData()[1], Vector3(0.32f, 0.64f, 0)));
        });
}

TEST_F(RuntimeCollectionTest, CollectionsTakeTheScaleOfEitherSizingMode)
{
    // The scale is in units per texel. The other two are the factors MakePixelPerfect multiplies
    // by the camera's pixel size, and in each case their product is 1 / scale, for example 0.2 x
    // 320 = 64 and 10 / 640 = 1 / 64.
    struct Case
    {
        const char* name;
        PixSpriteSizing* sizing;
        float scale, inverseOrthoSize, halfReferenceHeight;
    };
    Guarded(
        [&]
        {
            // Pixels per meter gives 1 / value as the scale, a fixed 2 and half the value. The
            // explicit form gives twice the orthographic size over the height, 1 / size and half
            // the height; the width of 960 does not enter into these results.
            const std::vector<Case> cases = {
                {"pixels per meter 100", PixelsPerMeter(100), 0.01f, 2.0f, 50.0f},
                {"pixels per meter 50", PixelsPerMeter(50), 0.02f, 2.0f, 25.0f},
                {"explicit 5 over 640", PixSpriteSizing::ForExplicit(5.0f, 960.0f, 640.0f), 10.0f / 640.0f, 0.2f,
                 320.0f},
            };
            for (const Case& c : cases)
            {
                CorvaEngine::Texture2D* texture = NewTexture(128, 128);
                PixSpriteCollectionData* collection = Keep(PixRuntimeCollectionBuilder::CreateFromTexture(
                    texture, c.sizing, Rect(0, 0, 64, 32), Vector2(32, 16)));
                ASSERT_NE(collection, nullptr) << c.name;
                EXPECT_FLOAT_EQ(collection->inverseOrthoSize, c.inverseOrthoSize) << c.name;
                EXPECT_FLOAT_EQ(collection->halfReferenceHeight, c.halfReferenceHeight) << c.name;
                PixSpriteDefinition* d = collection->definitions->GetData()[0];
                EXPECT_FLOAT_EQ(d->unitsPerTexel.x, c.scale) << c.name;
                EXPECT_FLOAT_EQ(d->unitsPerTexel.y, c.scale) << c.name;
                // The upper-right corner lies 32 and 16 texels from the anchor, so at 10 / 640 it
                // is at 0.5, 0.25.
                EXPECT_TRUE(RcClose(Positions(d)[3], Vector3(32 * c.scale, 16 * c.scale, 0))) << c.name;
            }
        });
}

TEST_F(RuntimeCollectionTest, ACollectionHasOneMaterialOnTheTextureAndTakesItWhenDestroyed)
{
    Guarded(
        [&]
        {
            // All three runs share this texture, so destroying a collection must leave it usable
            // for the next one.
            CorvaEngine::Texture2D* texture = NewTexture(128, 64);
            std::set<int32_t> stamps;
            for (int run = 0; run < 3; ++run)
            {
                PixSpriteCollectionData* collection = Keep(
                    PixRuntimeCollectionBuilder::CreateFromTexture(texture, PixelsPerMeter(100), Rect(0, 0, 8, 8),
                                                                   Vector2(4, 4)));
                ASSERT_NE(collection, nullptr);
                // MakePixelPerfect accepts this version under a toolkit camera without an error;
                // version 1 logs one.
                EXPECT_EQ(collection->dataVersion, 3);
                EXPECT_TRUE(collection->createdAtRuntime);
                EXPECT_FALSE(collection->premultipliedAlpha);
                // The stamp is never negative and stays below the largest 32-bit value.
                EXPECT_GE(collection->buildStamp, 0);
                EXPECT_LT(collection->buildStamp, 2147483647);
                stamps.insert(collection->buildStamp);
                EXPECT_EQ(System::String::ToUtf8(collection->get_gameObject()->get_name()),
                          GameLiterals::RuntimeCollectionObjectName);
                ASSERT_EQ(collection->materials->GetLength(), 1);
                CorvaEngine::Material* material = collection->materials->GetData()[0];
                // One material serves everywhere: the list, the default, the definition and the
                // resolved instance all have to name the same object, or destroying the collection
                // could miss one.
                EXPECT_EQ(material, collection->defaultMaterial.Get());
                // The script object is a wrapper; the shader is compared on the native material
                // behind it, where the fixture's own shader pointer can be matched.
                auto* native = static_cast<::Material*>(GetCachedNativePointer(material));
                EXPECT_EQ(native->GetShader(), spriteShader);
                // The main texture is checked where the real sprite shader
                // draws it (the headless pixel tests).
                ASSERT_EQ(collection->textures->GetLength(), 1);
                EXPECT_EQ(collection->textures->GetData()[0], texture);
                PixSpriteDefinition* d = collection->definitions->GetData()[0];
                EXPECT_EQ(System::String::ToUtf8(d->name), GameLiterals::RuntimeSpriteName);
                EXPECT_EQ(d->material.Get(), material);
                // The sprite lookups see the new sprite.
                EXPECT_EQ(collection->GetSpriteIdByName(Text(GameLiterals::RuntimeSpriteName), -1), 0);
                EXPECT_EQ(collection->get_ResolvedInstance()->DefinitionAt(0)->materialInstance.Get(), material);

                // Only the object is destroyed here. The material is a separate asset, so it dies
                // only if the collection destroys it on its way out.
                CorvaEngine::Object::DestroyImmediate(collection->get_gameObject());
                EXPECT_FALSE(CorvaEngine::Object::IsAlive(material));
            }
            // One repeat among the three stamps is tolerated, but a stamp that stays the same for
            // every build fails.
            EXPECT_GE(stamps.size(), 2u);
            EXPECT_TRUE(TakeErrors().empty());
        });
}

TEST_F(RuntimeCollectionTest, TheFourFormsOfCreateFromTexture)
{
    Guarded(
        [&]
        {
            // The 64 x 32 size differs between its sides, so a form that mixed up width and height
            // would give other UVs.
            CorvaEngine::Texture2D* texture = NewTexture(64, 32);
            PixSpriteSizing* sizing = PixelsPerMeter(100);
            auto names = ArrayOf<System::String*>({Text("a"), Text("b")});
            auto regions = ArrayOf<Rect>({Rect(0, 0, 16, 8), Rect(16, 0, 8, 16)});
            auto anchors = ArrayOf<Vector2>({Vector2(8, 4), Vector2(2, 3)});
            // Builds the expected definition of each sprite from the same names, regions and
            // anchors, at the 0.01 units a texel of 100 pixels per meter. What differs between the
            // forms is passed in: the atlas size, the trims and the turns.
            auto expect = [&](PixSpriteCollectionData* collection, const char* form, int32_t w, int32_t h,
                              std::vector<Rect> trims, std::vector<bool> rotated)
            {
                ASSERT_NE(collection, nullptr) << form;
                ASSERT_EQ(collection->definitions->GetLength(), 2) << form;
                for (int i = 0; i < 2; ++i)
                    ExpectSameGeometry(collection->definitions->GetData()[i],
                                       PixRuntimeCollectionBuilder::CreateDefinition(
                                           names->GetData()[i], rotated[size_t(i)], w, h, 0.01f,
                                           regions->GetData()[i], trims[size_t(i)], anchors->GetData()[i]),
                                       std::string(form) + " sprite " + std::to_string(i));
            };
            // Without trims, a sprite that is not turned gets an offset of zero and the size of
            // its region; the region's own position, 16, 0 for the second, is not carried into the
            // trim.
            const std::vector<Rect> untrimmed = {Rect(0, 0, 16, 8), Rect(0, 0, 8, 16)};

            // The collection data's factory: the texture's size, nothing trimmed or turned.
            expect(Keep(PixSpriteCollectionData::CreateFromTexture(texture, sizing, names, regions, anchors)),
                   "names", 64, 32, untrimmed, {false, false});

            // Explicit size (another than the texture's), trims and turns.
            auto trims = ArrayOf<Rect>({Rect(1, 2, 20, 10), Rect(0, 1, 18, 9)});
            // Only the second sprite is turned, which shows that the flags are applied entry by
            // entry.
            auto turned = RcFlags({false, true});
            // UVs are divided by the 256 x 128 given here, not by the texture's 64 x 32, so an
            // atlas description can refer to a size other than that of the loaded texture.
            expect(Keep(PixRuntimeCollectionBuilder::CreateFromTexture(texture, sizing, names, regions, trims,
                                                                       anchors, turned, 256, 128)),
                   "explicit", 256, 128, {Rect(1, 2, 20, 10), Rect(0, 1, 18, 9)}, {false, true});

            // The full form onto a holder, turned but without trims: the
            // default trim of a turned region swaps its sides.
            GameObject* holder = MakeObject("Holder");
            // Null for the trims asks for the defaults. The second region is 8 x 16 and turned, so
            // its default trim is 16 x 8.
            PixSpriteCollectionData* onHolder = PixRuntimeCollectionBuilder::CreateFromTexture(
                Managed(holder), texture, sizing, names, regions, nullptr, anchors, 64, 32, turned);
            // The holder came from MakeObject, so just the material is handed over here.
            Adopt(onHolder != nullptr ? onHolder->defaultMaterial.Get() : nullptr);
            expect(onHolder, "full", 64, 32, {Rect(0, 0, 16, 8), Rect(0, 0, 16, 8)}, {false, true});
            // Given a holder, the builder adds the collection to it and makes no object of its
            // own.
            EXPECT_EQ(onHolder->get_gameObject(), Managed(holder));

            // The single-region form.
            PixSpriteCollectionData* single =
                Keep(PixRuntimeCollectionBuilder::CreateFromTexture(texture, sizing, Rect(16, 0, 8, 16), Vector2(2, 3)));
            // This form takes no name, so the sprite gets the fixed runtime name, and the size
            // comes from the texture.
            ASSERT_NE(single, nullptr);
            ASSERT_EQ(single->definitions->GetLength(), 1);
            ExpectSameGeometry(single->definitions->GetData()[0],
                               PixRuntimeCollectionBuilder::CreateDefinition(Text(GameLiterals::RuntimeSpriteName),
                                                                             false, 64, 32, 0.01f, Rect(16, 0, 8, 16),
                                                                             Rect(0, 0, 8, 16), Vector2(2, 3)),
                               "single");
            EXPECT_TRUE(TakeErrors().empty());
        });
}

// What one packer entry should turn into: the region as stored in the atlas, the trim as an offset
// and an untrimmed size, and the anchor in texels.
struct RcPackerEntry
{
    const char* name;
    Rect region;
    Rect trim;
    Vector2 anchor;
    bool rotated;
};

// A packer text with the atlas size its header gives and the entries that should come out, in
// order.
struct RcPackerCase
{
    const char* what;
    const char* text;
    int32_t width, height;
    std::vector<RcPackerEntry> entries;
};

TEST_F(RuntimeCollectionTest, PackerTextEntries)
{
    // Lines up to the first ~ are the header with w and h; after that each ~ ends an entry. n is
    // the name, s the region, o the trim and r 1 a turn. The anchor is half the trim size, cut
    // toward zero: 33 x 17 gives 16, 8 and a width of -3 gives -1. An entry with no s line, such
    // as b after a, takes over the last region 2 3 9 5, but its trim is the default 0 0 9 5 and it
    // is upright.
    const std::vector<RcPackerCase> cases = {
        {"header size wins, default trim and centre truncated",
         "w 256\nh 128\n~\nn a\ns 1 2 33 17\n~\n",
         256,
         128,
         {{"a", Rect(1, 2, 33, 17), Rect(0, 0, 33, 17), Vector2(16, 8), false}}},
        {"a trim line sets the untrimmed size",
         "w 64\nh 64\n~\nn a\ns 4 4 10 10\no 3 1 20 14\n~\n",
         64,
         64,
         {{"a", Rect(4, 4, 10, 10), Rect(3, 1, 20, 14), Vector2(10, 7), false}}},
        {"a turned region swaps the default trim",
         "w 64\nh 64\n~\nn t\ns 0 0 33 17\nr 1\n~\n",
         64,
         64,
         {{"t", Rect(0, 0, 33, 17), Rect(0, 0, 17, 33), Vector2(8, 16), true}}},
        {"r other than 1 is upright",
         "w 64\nh 64\n~\nn t\ns 0 0 8 8\nr 2\n~\n",
         64,
         64,
         {{"t", Rect(0, 0, 8, 8), Rect(0, 0, 8, 8), Vector2(4, 4), false}}},
        {"the region and the trim carry over, the name and flags do not",
         "w 64\nh 64\n~\nn a\ns 2 3 9 5\no 1 1 12 8\nr 1\n~\nn b\n~\n",
         64,
         64,
         {{"a", Rect(2, 3, 9, 5), Rect(1, 1, 12, 8), Vector2(6, 4), true},
          {"b", Rect(2, 3, 9, 5), Rect(0, 0, 9, 5), Vector2(4, 2), false}}},
        {"an entry after the last ~ is dropped",
         "w 64\nh 64\n~\nn a\ns 0 0 4 4\n~\nn b\ns 4 0 4 4\n",
         64,
         64,
         {{"a", Rect(0, 0, 4, 4), Rect(0, 0, 4, 4), Vector2(2, 2), false}}},
        {"p, q and unknown lines, empty lines and CRLF",
         "w 32\r\n\r\nx what\r\nh 16\r\n~\r\nn a\r\np 1 2\r\nq 3\r\nz 9\r\n\r\ns 0 0 6 6\r\n~\r\n",
         32,
         16,
         {{"a", Rect(0, 0, 6, 6), Rect(0, 0, 6, 6), Vector2(3, 3), false}}},
        {"entry lines before the header ends are ignored",
         "n early\ns 1 1 1 1\nw 16\nh 16\n~\nn a\ns 0 0 2 2\n~\n",
         16,
         16,
         {{"a", Rect(0, 0, 2, 2), Rect(0, 0, 2, 2), Vector2(1, 1), false}}},
        {"negative sizes truncate toward zero",
         "w 16\nh 16\n~\nn a\ns 0 0 -3 5\n~\n",
         16,
         16,
         {{"a", Rect(0, 0, -3, 5), Rect(0, 0, -3, 5), Vector2(-1, 2), false}}},
    };
    Guarded(
        [&]
        {
            // No header in the cases gives 8 x 8, so UVs divided by the texture's size instead of
            // the header's would not match.
            CorvaEngine::Texture2D* texture = NewTexture(8, 8);
            for (const RcPackerCase& c : cases)
            {
                PixSpriteCollectionData* collection = Keep(
                    PixSpriteCollectionData::CreateFromPackerText(PixelsPerMeter(100), Text(c.text), texture));
                ASSERT_NE(collection, nullptr) << c.what;
                // The count catches an entry that was never closed by ~, which must not come out
                // as a sprite, and entry lines placed before the header ends.
                ASSERT_EQ(collection->definitions->GetLength(), int32_t(c.entries.size())) << c.what;
                for (size_t i = 0; i < c.entries.size(); ++i)
                {
                    const RcPackerEntry& e = c.entries[i];
                    ExpectSameGeometry(collection->definitions->GetData()[i],
                                       PixRuntimeCollectionBuilder::CreateDefinition(
                                           Text(e.name), e.rotated, c.width, c.height, 0.01f, e.region, e.trim,
                                           e.anchor),
                                       std::string(c.what) + " entry " + std::to_string(i));
                }
                EXPECT_TRUE(TakeErrors().empty()) << c.what;
            }
        });
}

// A build that must return null, and a piece of the single error it must log.
struct RcRefusedCase
{
    const char* what;
    // Held as a function so that the build runs inside the loop, after the objects have been
    // counted, and not while the table is filled.
    std::function<PixSpriteCollectionData*(CorvaEngine::Texture2D*)> build;
    // Text the error must hold ("" for any).
    const char* mentions;
};

TEST_F(RuntimeCollectionTest, MalformedInputIsRefusedAndLeavesNothing)
{
    // Wraps a packer text in a build function. Only the pointer is captured, which is enough
    // because the texts are string literals and live as long as the program; the script string is
    // made when the build runs.
    auto packer = [](const char* text)
    {
        return [text](CorvaEngine::Texture2D* texture)
        { return PixRuntimeCollectionBuilder::CreateFromPackerText(PixSpriteSizing::get_Default(), Text(text), texture); };
    };
    const std::vector<RcRefusedCase> cases = {
        {"a width that is no number", packer("w 12a\nh 8\n~\n"), "line 1"},
        {"a height without a value", packer("w 8\nh\n~\n"), "line 2"},
        {"a width beyond 32 bits", packer("w 4294967296\nh 8\n~\n"), "line 1"},
        {"a short region line", packer("w 8\nh 8\n~\nn a\ns 1 2 3\n~\n"), "line 5"},
        {"a region field that is no number", packer("w 8\nh 8\n~\nn a\ns 1 2 3 x\n~\n"), "\"s 1 2 3 x\""},
        {"a short trim line", packer("w 8\nh 8\n~\nn a\ns 0 0 2 2\no 1\n~\n"), "line 6"},
        {"a rotation that is no number", packer("w 8\nh 8\n~\nn a\nr yes\n~\n"), "line 5"},
        {"no header size", packer("~\nn a\ns 0 0 2 2\n~\n"), "0 x 0"},
        {"no text", [](CorvaEngine::Texture2D* texture)
         { return PixRuntimeCollectionBuilder::CreateFromPackerText(PixSpriteSizing::get_Default(), nullptr, texture); },
         ""},
        {"no sizing", [](CorvaEngine::Texture2D* texture)
         { return PixRuntimeCollectionBuilder::CreateFromTexture(texture, nullptr, Rect(0, 0, 2, 2), Vector2()); },
         "sizing"},
        {"a sizing of zero pixels per meter", [](CorvaEngine::Texture2D* texture)
         {
             // One over zero pixels per meter has no finite value, so the sizing is refused before
             // a definition is made.
             return PixRuntimeCollectionBuilder::CreateFromTexture(texture, PixSpriteSizing::ForPixelsPerMeter(0),
                                                                   Rect(0, 0, 2, 2), Vector2());
         },
         "sizing"},
        {"no texture to measure", [](CorvaEngine::Texture2D*)
         {
             // No size is passed in this form, so there is nothing to divide the UVs by without a
             // texture.
             return PixRuntimeCollectionBuilder::CreateFromTexture(nullptr, PixSpriteSizing::get_Default(),
                                                                   Rect(0, 0, 2, 2), Vector2());
         },
         "texture"},
        {"names and regions of different lengths", [](CorvaEngine::Texture2D* texture)
         {
             // One name against two regions and two anchors: the arrays are read side by side and
             // must agree in length.
             return PixRuntimeCollectionBuilder::CreateFromTexture(
                 texture, PixSpriteSizing::get_Default(), ArrayOf<System::String*>({Text("a")}),
                 ArrayOf<Rect>({Rect(), Rect()}), ArrayOf<Vector2>({Vector2(), Vector2()}));
         },
         "length"},
        {"anchors missing", [](CorvaEngine::Texture2D* texture)
         {
             // Missing anchors are reported as a length error; unlike trims and turns, they have
             // no default.
             return PixRuntimeCollectionBuilder::CreateFromTexture(
                 texture, PixSpriteSizing::get_Default(), ArrayOf<System::String*>({Text("a")}),
                 ArrayOf<Rect>({Rect()}), nullptr);
         },
         "length"},
        {"trims of another length", [](CorvaEngine::Texture2D* texture)
         {
             // An empty array of trims is not the same as null: null asks for the defaults, while
             // an empty one has the wrong length for one region.
             return PixRuntimeCollectionBuilder::CreateFromTexture(
                 texture, PixSpriteSizing::get_Default(), ArrayOf<System::String*>({Text("a")}),
                 ArrayOf<Rect>({Rect()}), ArrayOf<Rect>({}), ArrayOf<Vector2>({Vector2()}), nullptr, 8, 8);
         },
         "length"},
        {"a zero size given", [](CorvaEngine::Texture2D* texture)
         {
             // Null trims and turns are allowed here, so the height of 0 is the one thing wrong,
             // and the error names the size as 8 x 0.
             return PixRuntimeCollectionBuilder::CreateFromTexture(
                 texture, PixSpriteSizing::get_Default(), ArrayOf<System::String*>({Text("a")}),
                 ArrayOf<Rect>({Rect()}), nullptr, ArrayOf<Vector2>({Vector2()}), nullptr, 8, 0);
         },
         "8 x 0"},
    };
    Guarded(
        [&]
        {
            // The texture is made before the counts, and one texture serves every case, so the
            // counts below change only through a build.
            CorvaEngine::Texture2D* texture = NewTexture(4, 4);
            const size_t objects = Count(&TypeRecords::GameObject);
            const size_t materials = Count(&TypeRecords::Material);
            for (const RcRefusedCase& c : cases)
            {
                EXPECT_EQ(c.build(texture), nullptr) << c.what;
                // Taking the errors also empties the list, so each case is judged by its own
                // single error.
                const std::vector<std::string> errors = TakeErrors();
                ASSERT_EQ(errors.size(), 1u) << c.what;
                // Searching for an empty text finds it at position 0, so a case with no words to
                // look for accepts any message.
                EXPECT_NE(errors[0].find(c.mentions), std::string::npos) << c.what << ": " << errors[0];
                // A refused build must not leave a half-made object or material; the counts have
                // to equal those from before the first case, so a leak also shows in the cases
                // after it.
                EXPECT_EQ(Count(&TypeRecords::GameObject), objects) << c.what;
                EXPECT_EQ(Count(&TypeRecords::Material), materials) << c.what;
            }
        });
}

TEST_F(RuntimeCollectionTest, SpriteKindsMadeFromATextureBringTheirRenderer)
{
    Guarded(
        [&]
        {
            CorvaEngine::Texture2D* texture = NewTexture(32, 32);
            // The call returns a finished object: sprite, filter, renderer and a collection of its
            // own made from the texture.
            CorvaEngine::GameObject* made =
                PixSprite::CreateFromTexture(texture, PixelsPerMeter(100), Rect(0, 0, 16, 16), Vector2(8, 8));
            ASSERT_NE(made, nullptr);
            Adopt(made);
            EXPECT_EQ(System::String::ToUtf8(made->get_name()), GameLiterals::RuntimeSpriteObjectName);
            auto* sprite = made->GetComponent<PixSprite>();
            ASSERT_NE(sprite, nullptr);
            // The mesh and the collection are separate from the made object, so each is handed
            // over for cleanup as well.
            Adopt(sprite->mesh.Get());
            PixSpriteCollectionData* collection = Keep(sprite->get_Collection());
            ASSERT_NE(collection, nullptr);
            EXPECT_TRUE(collection->createdAtRuntime);
            EXPECT_EQ(sprite->spriteId, 0);
            ASSERT_NE(made->GetComponent<CorvaEngine::MeshFilter>(), nullptr);
            auto* renderer = made->GetComponent<CorvaEngine::MeshRenderer>();
            ASSERT_NE(renderer, nullptr);
            // The renderer must already show the collection's material without a further call from
            // the test.
            EXPECT_EQ(renderer->get_sharedMaterial(), collection->defaultMaterial.Get());
            const std::vector<Vector3f> vertices = Vertices(sprite->mesh.Get());
            ASSERT_EQ(vertices.size(), 4u);
            // 16 texels about an anchor at 8, 8 reach 8 x 0.01 = 0.08 to each side, so corner 0 is
            // at -0.08 and corner 3 at 0.08.
            EXPECT_NEAR(vertices[0].x, -0.08f, 1e-6f);
            EXPECT_NEAR(vertices[3].y, 0.08f, 1e-6f);

            // The generic form for another kind.
            CorvaEngine::GameObject* tiled = PixBaseSprite::CreateFromTexture<PixToolkit::PixTiledSprite>(
                texture, PixelsPerMeter(100), Rect(0, 0, 8, 8), Vector2(4, 4));
            ASSERT_NE(tiled, nullptr);
            Adopt(tiled);
            auto* tiledSprite = tiled->GetComponent<PixToolkit::PixTiledSprite>();
            ASSERT_NE(tiledSprite, nullptr);
            Keep(tiledSprite->get_Collection());
            EXPECT_NE(tiled->GetComponent<CorvaEngine::MeshRenderer>(), nullptr);

            // The scripting API's mesh renderer is the engine's, whoever added it.
            GameObject* bare = MakeObject("Bare");
            auto* added = Managed(bare)->AddComponent<CorvaEngine::MeshRenderer>();
            ASSERT_NE(added, nullptr);
            // The wrapper alone proves little, so the type record of the native object behind it
            // is compared with the engine's own.
            EXPECT_EQ(static_cast<Object*>(GetCachedNativePointer(added))->GetType(), &TypeRecords::MeshRenderer);
            // A lookup by the base type has to return the very same wrapper, not a second one.
            EXPECT_EQ(Managed(bare)->GetComponent<CorvaEngine::Renderer>(), added);
            GameObject* native = MakeObject("Native");
            // The other direction: a renderer added on the native side has to be found through the
            // scripting type.
            AddComponent(*native, &TypeRecords::MeshRenderer);
            EXPECT_NE(Managed(native)->GetComponent<CorvaEngine::MeshRenderer>(), nullptr);

            // A failed build makes no object.
            const size_t objects = Count(&TypeRecords::GameObject);
            // The null sizing makes the collection fail, and the sprite's object must not be left
            // behind without one.
            EXPECT_EQ(PixSprite::CreateFromTexture(texture, nullptr, Rect(0, 0, 8, 8), Vector2()), nullptr);
            EXPECT_EQ(TakeErrors().size(), 1u);
            EXPECT_EQ(Count(&TypeRecords::GameObject), objects);
        });
}

// ---- sprite from texture

class SpriteFromTextureTest : public RuntimeCollectionTest
{
protected:
    // A woken component on an object with a filter, a renderer and a sprite
    // (or a bare object).
    PixSpriteFromTexture* NewFromTexture(CorvaEngine::Texture2D* texture, int32_t anchor = 4, bool withSprite = true)
    {
        // The object starts inactive so that the texture and anchor are set before the component
        // wakes; waking is what builds the collection, and it would otherwise find no texture.
        GameObject* gameObject = MakeObject("Shown", false);
        if (withSprite)
        {
            AddComponent(*gameObject, &TypeRecords::MeshFilter);
            AddComponent(*gameObject, &TypeRecords::MeshRenderer);
            Script<PixSprite>(*gameObject);
        }
        auto* component = Script<PixSpriteFromTexture>(*gameObject);
        component->texture = texture;
        component->anchor = anchor;
        // Wakes the component, which generates the collection and, on a bare object, adds the
        // sprite.
        gameObject->SetActive(true);
        // Looked up after waking so that a sprite added by the component has its mesh handed over
        // too.
        if (auto* sprite = Managed(gameObject)->GetComponent<PixSprite>())
            Adopt(sprite->mesh.Get());
        return component;
    }
    static CorvaEngine::GameObject* Generated(PixSpriteFromTexture* component)
    {
        // Null when nothing has been generated, so callers check the result before they use it.
        return component->generatedCollection ? component->generatedCollection->get_gameObject() : nullptr;
    }
};

TEST_F(SpriteFromTextureTest, TheAnchorPlacesTheOrigin)
{
    struct Case
    {
        const char* what;
        int32_t width, height, anchor;
        Vector3 lo, hi;
    };
    // Anchors count from the lower left: 0 is the lower-left corner, 4 the centre and 8 the upper
    // right, at 0.01 units a texel. Half of 5 is cut to 2, so that sprite runs from -0.02 to 0.03.
    // Anchor 12 leaves the origin at texel 0, 0, the top-left corner, and the 4 texels of height
    // all lie below it.
    const std::vector<Case> cases = {
        {"centred by default", 128, 64, 4, {-0.64f, -0.32f, 0}, {0.64f, 0.32f, 0}},
        {"lower left", 128, 64, 0, {0, 0, 0}, {1.28f, 0.64f, 0}},
        {"upper right", 128, 64, 8, {-1.28f, -0.64f, 0}, {0, 0, 0}},
        {"odd width truncated", 5, 4, 4, {-0.02f, -0.02f, 0}, {0.03f, 0.02f, 0}},
        {"no such anchor: the top-left corner", 8, 4, 12, {0, -0.04f, 0}, {0.08f, 0, 0}},
    };
    Guarded(
        [&]
        {
            for (const Case& c : cases)
            {
                // Each case gets a new component and texture, so nothing generated for one case is
                // reused by the next.
                PixSpriteFromTexture* component = NewFromTexture(NewTexture(c.width, c.height), c.anchor);
                ASSERT_TRUE(component->get_HasGeneratedCollection()) << c.what;
                PixSpriteDefinition* d = component->generatedCollection->DefinitionAt(0);
                ASSERT_NE(d, nullptr) << c.what;
                EXPECT_TRUE(RcClose(Positions(d)[0], c.lo)) << c.what;
                EXPECT_TRUE(RcClose(Positions(d)[3], c.hi)) << c.what;
                EXPECT_EQ(component->get_Sprite()->get_Collection(), component->generatedCollection.Get()) << c.what;
                EXPECT_EQ(component->get_Sprite()->spriteId, 0) << c.what;
            }
            EXPECT_TRUE(TakeErrors().empty());
        });
}

TEST_F(SpriteFromTextureTest, GeneratedObjectsAreHiddenAndNamedAfterTheTexture)
{
    Guarded(
        [&]
        {
            PixSpriteFromTexture* component = NewFromTexture(NewTexture(16, 16, "Crate"));
            const std::string expected = std::string(GameLiterals::GeneratedSpritePrefix) + "Crate";
            CorvaEngine::GameObject* generated = Generated(component);
            ASSERT_NE(generated, nullptr);
            EXPECT_EQ(System::String::ToUtf8(generated->get_name()), expected);
            EXPECT_EQ(int32_t(generated->get_hideFlags()), 52);
            // The generated object is a root of its own, so it does not go away with the sprite's
            // object through the hierarchy; the component has to destroy it.
            EXPECT_EQ(generated->get_transform()->get_parent(), nullptr);
            PixSpriteCollectionData* collection = component->generatedCollection.Get();
            EXPECT_EQ(System::String::ToUtf8(collection->collectionName), expected);
            // The material is read through the definition, the same one the sprite's renderer is
            // compared with below.
            CorvaEngine::Material* material = collection->DefinitionAt(0)->material.Get();
            EXPECT_EQ(System::String::ToUtf8(material->get_name()), expected);
            EXPECT_EQ(int32_t(material->get_hideFlags()), 54);
            EXPECT_EQ(component->get_Sprite()->get_CachedRenderer()->get_sharedMaterial(), material);
        });
}

TEST_F(SpriteFromTextureTest, CreateAndForceBuildReplaceWhatWasGenerated)
{
    Guarded(
        [&]
        {
            PixSpriteFromTexture* component = NewFromTexture(NewTexture(16, 16, "First"));
            // Both pointers are taken before the rebuild, because afterwards the component leads
            // only to the new collection.
            CorvaEngine::GameObject* first = Generated(component);
            CorvaEngine::Material* firstMaterial = component->generatedCollection->DefinitionAt(0)->material.Get();

            component->texture = NewTexture(32, 8, "Second");
            component->ForceBuild();
            EXPECT_FALSE(CorvaEngine::Object::IsAlive(first));
            EXPECT_FALSE(CorvaEngine::Object::IsAlive(firstMaterial));
            CorvaEngine::GameObject* second = Generated(component);
            ASSERT_NE(second, nullptr);
            EXPECT_EQ(System::String::ToUtf8(second->get_name()), std::string(GameLiterals::GeneratedSpritePrefix) + "Second");
            // 32 x 8 texels about the centre reach 16 and 4 texels from it, which is 0.16 and
            // 0.04.
            EXPECT_TRUE(RcClose(Positions(component->generatedCollection->DefinitionAt(0))[3], Vector3(0.16f, 0.04f, 0)));

            // Create copies the sizing and keeps the texture and anchor.
            PixSpriteSizing* explicitSizing = PixSpriteSizing::ForExplicit(1.0f, 100.0f, 200.0f);
            CorvaEngine::Texture2D* third = NewTexture(20, 20, "Third");
            component->Create(explicitSizing, third, 0);
            EXPECT_FALSE(CorvaEngine::Object::IsAlive(second));
            // The component must hold its own copy, so that a later change to the caller's sizing
            // does not reach it.
            EXPECT_NE(component->sizing, explicitSizing);
            EXPECT_EQ(component->sizing->mode, PixToolkit::PixSpriteSizingMode::Explicit);
            EXPECT_FLOAT_EQ(component->sizing->referenceHeight, 200.0f);
            EXPECT_EQ(component->texture.Get(), third);
            EXPECT_EQ(component->anchor, 0);
            EXPECT_TRUE(RcClose(Positions(component->generatedCollection->DefinitionAt(0))[3], Vector3(0.2f, 0.2f, 0)));

            // A null texture leaves none, the old one destroyed all the same.
            CorvaEngine::GameObject* last = Generated(component);
            // The component's own sizing is passed back in, so Create has to cope with copying
            // from the object it already holds.
            component->Create(component->sizing, nullptr, 4);
            EXPECT_FALSE(CorvaEngine::Object::IsAlive(last));
            EXPECT_FALSE(component->get_HasGeneratedCollection());
            EXPECT_TRUE(Errors().empty());
            // Not just errors: no entry in the log, of whatever kind, may mention the component,
            // as rebuilding and clearing are ordinary uses.
            for (const auto& entry : log.entries)
                EXPECT_EQ(entry.message.find("PixSpriteFromTexture"), std::string::npos) << entry.message;
        });
}

TEST_F(SpriteFromTextureTest, DestroyingTheComponentLeavesNothing)
{
    Guarded(
        [&]
        {
            PixSpriteFromTexture* component = NewFromTexture(NewTexture(16, 16));
            CorvaEngine::GameObject* generated = Generated(component);
            CorvaEngine::Material* material = component->generatedCollection->DefinitionAt(0)->material.Get();
            // Fetched now because it is reached through the component, which is about to be
            // destroyed.
            CorvaEngine::Renderer* renderer = component->get_Sprite()->get_CachedRenderer();
            // Makes sure there is a material to begin with; otherwise the null check at the end
            // would prove nothing.
            ASSERT_NE(renderer->get_sharedMaterial(), nullptr);
            // Only the component goes. The object, its sprite and its renderer stay, so the
            // renderer must be made to let go of the material that is destroyed with the
            // collection.
            CorvaEngine::Object::DestroyImmediate(component);
            EXPECT_FALSE(CorvaEngine::Object::IsAlive(generated));
            EXPECT_FALSE(CorvaEngine::Object::IsAlive(material));
            EXPECT_EQ(renderer->get_sharedMaterial(), nullptr);
        });
}

TEST_F(SpriteFromTextureTest, AnObjectWithoutASpriteGetsASimpleSpriteAndItsRenderer)
{
    Guarded(
        [&]
        {
            // The object is bare: it has no filter, renderer or sprite until the component wakes.
            PixSpriteFromTexture* component = NewFromTexture(NewTexture(16, 16), 4, false);
            auto* sprite = component->get_gameObject()->GetComponent<PixSprite>();
            ASSERT_NE(sprite, nullptr);
            Adopt(sprite->mesh.Get());
            // The component must use the sprite it added, and hold one and the same as the object
            // does.
            EXPECT_EQ(component->get_Sprite(), sprite);
            EXPECT_EQ(sprite->get_Collection(), component->generatedCollection.Get());
            EXPECT_NE(component->get_gameObject()->GetComponent<CorvaEngine::MeshFilter>(), nullptr);
            EXPECT_NE(component->get_gameObject()->GetComponent<CorvaEngine::MeshRenderer>(), nullptr);
            // Four vertices show that the added sprite has built its mesh from the generated
            // collection, not just that the parts exist.
            EXPECT_EQ(Vertices(sprite->mesh.Get()).size(), 4u);
            // Adding the sprite is reported exactly once, and as a note: the list of errors stays
            // empty.
            size_t notes = 0;
            for (const auto& entry : log.entries)
                if (entry.message.find("simple sprite is added") != std::string::npos)
                    ++notes;
            EXPECT_EQ(notes, 1u);
            EXPECT_TRUE(Errors().empty());
        });
}
} // namespace
} // namespace SpriteToolkitTests
