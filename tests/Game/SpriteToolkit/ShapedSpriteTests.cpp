/*
 * Pins down the geometry, colliders, bounds editing and error handling of the sliced, clipped and
 * tiled sprites, and how attach points follow a sprite. Sprites are built on an inactive object
 * and woken once configured; tests then call setters and compare the managed arrays with the mesh
 * that was uploaded. Many tests plant a marker vertex or keep an array pointer to tell a rebuild
 * from a skipped or in-place update. Sizes are given in texels, and with the usual 32-texel tile
 * one texel is 0.01 units. Attach point tests switch between three sprite definitions and watch
 * the child transforms.
 */
#include "Game/SpriteToolkit/Sprites/PixClippedSprite.h"
#include "Game/SpriteToolkit/Sprites/PixSlicedSprite.h"
#include "Game/SpriteToolkit/Sprites/PixSpriteAttachPoint.h"
#include "Game/SpriteToolkit/Sprites/PixSpriteGeometry.h"
#include "Game/SpriteToolkit/Sprites/PixTiledSprite.h"
#include "Managed/CorvaEngine/Transform.h"
#include "Runtime/Physics/BoxCollider.h"
#include "tests/Game/SpriteToolkit/SpriteToolkitTestSupport.h"

#include <cmath>
#include <functional>
#include <limits>

namespace SpriteToolkitTests
{
namespace
{
using CorvaEngine::Color;
using CorvaEngine::Color32;
using CorvaEngine::Rect;
using CorvaEngine::Vector4;
using PixToolkit::PixClippedSprite;
using PixToolkit::PixSlicedSprite;
using PixToolkit::PixSpriteAttachPoint;
using PixToolkit::PixSpriteAttachPointDefinition;
using PixToolkit::PixTiledSprite;

const float kNaN = std::numeric_limits<float>::quiet_NaN();

// Compares each component within 1e-4, loose enough for float error in texel-to-unit products;
// what labels a failure inside the case loops.
void ExpectNear(Vector3 actual, Vector3 expected, const std::string& what)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-4f) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-4f) << what;
    EXPECT_NEAR(actual.z, expected.z, 1e-4f) << what;
}

// A 32 x 32-texel sprite with its lower-left corner at the origin.
PixSpriteDefinition* Tile32(const char* name = "tile")
{
    // 32 texels span 0.32 units, so a texel is 0.01 units. The last two arguments are the centre:
    // half the size puts the lower-left corner at the origin.
    return QuadDefinition(name, 0.32f, 0.32f, 0.16f, 0.16f);
}

class ShapedSpriteTest : public SpriteSceneTest
{
protected:
    // The attach point flag array is static and outlives a single test, so it is reset here to
    // keep one test's growth from reaching the next.
    ~ShapedSpriteTest() override { PixSpriteAttachPoint::ResetStatics(); }

    // A filter, a renderer, optionally a box collider, and the sprite kind
    // showing sprite 0 of collection, set up before it wakes.
    template <class T>
    T* NewShaped(PixSpriteCollectionData* collection, const std::function<void(T*)>& setup = {}, bool withBox = false,
                 const char* name = "Shaped")
    {
        // Created inactive, so that the components do not wake until the collection, sprite id and
        // setup changes are in place.
        GameObject* gameObject = MakeObject(name, false);
        AddComponent(*gameObject, &TypeRecords::MeshFilter);
        AddComponent(*gameObject, &TypeRecords::MeshRenderer);
        if (withBox)
            AddComponent(*gameObject, &TypeRecords::BoxCollider);
        T* sprite = Script<T>(*gameObject);
        sprite->collection = collection;
        sprite->spriteId = 0;
        // Runs after the defaults above, so a setup may replace the collection or sprite id as
        // well as set fields of its own.
        if (setup)
            setup(sprite);
        gameObject->SetActive(true);
        // The mesh is looked up after activation because waking is what builds it; a sprite
        // without one is still returned.
        if (sprite->mesh)
            Adopt(sprite->mesh.Get());
        return sprite;
    }
};

// ---- sliced sprite

TEST_F(ShapedSpriteTest, SlicedDefaultsGiveAFiftyTexelGridFromTheOrigin)
{
    Guarded(
        [&]
        {
            auto* sprite = NewShaped<PixSlicedSprite>(NewCollection({Tile32()}));
            EXPECT_EQ(sprite->dimensions, Vector2(50, 50));
            EXPECT_EQ(sprite->anchor, 0);
            EXPECT_FALSE(sprite->borderOnly);
            EXPECT_EQ(sprite->borderLeft, 0.2f);
            // Four columns by four rows of vertices make 16. Their 3 x 3 cells need 9 x 2
            // triangles, or 54 indices. The default 50 texels at 0.01 units put the far corner at
            // 0.5.
            EXPECT_EQ(sprite->GetCurrentVertexCount(), 16);
            const std::vector<Vector3f> vertices = Vertices(sprite->mesh.Get());
            ASSERT_EQ(vertices.size(), 16u);
            EXPECT_EQ(Triangles(sprite->mesh.Get()).size(), 54u);
            EXPECT_NEAR(vertices[0].x, 0.0f, 1e-6f);
            EXPECT_NEAR(vertices[15].x, 0.5f, 1e-5f);
            EXPECT_NEAR(vertices[15].y, 0.5f, 1e-5f);
            EXPECT_TRUE(Errors().empty());
        });
}

TEST_F(ShapedSpriteTest, SlicedBorderOnlyReplacesOnlyTheIndexList)
{
    Guarded(
        [&]
        {
            auto* sprite = NewShaped<PixSlicedSprite>(NewCollection({Tile32()}));
            Nakri::Array<Vector3>* vertices = sprite->meshVertices;
            // A marker no build would produce: if set_BorderOnly rebuilt the vertices, it would be
            // overwritten.
            sprite->meshVertices->GetData()[0] = Vector3(7, 7, 7);
            sprite->set_BorderOnly(true);
            // Leaving out the centre cell drops two triangles: 54 - 6 = 48 indices.
            EXPECT_EQ(sprite->meshIndices->GetLength(), 48);
            EXPECT_EQ(Triangles(sprite->mesh.Get()).size(), 48u);
            EXPECT_EQ(sprite->meshVertices, vertices);
            EXPECT_EQ(sprite->meshVertices->GetData()[0], Vector3(7, 7, 7));
            Nakri::Array<int32_t>* indices = sprite->meshIndices;
            // Setting the value it already has must not allocate a new index array, hence the
            // pointer comparison.
            sprite->set_BorderOnly(true);
            EXPECT_EQ(sprite->meshIndices, indices);
            sprite->set_BorderOnly(false);
            EXPECT_EQ(Triangles(sprite->mesh.Get()).size(), 54u);
        });
}

TEST_F(ShapedSpriteTest, SlicedSettersRefreshOnlyOnChangeAndInPlace)
{
    Guarded(
        [&]
        {
            auto* sprite = NewShaped<PixSlicedSprite>(NewCollection({Tile32()}));
            Nakri::Array<Vector3>* vertices = sprite->meshVertices;
            Nakri::Array<Color32>* colours = sprite->meshColors;
            // same passes the value the sprite already holds and must do nothing; changed passes a
            // new one and must refresh. corner15 is the expected top-right vertex after the
            // change.
            struct Case
            {
                const char* name;
                std::function<void()> same, changed;
                Vector3 corner15;
            };
            // The cases build on each other, so their order counts. A border change leaves the
            // outer corner at 0.5. Dimensions of 80 x 40 move it to (0.8, 0.4), and centring that
            // same size with anchor 4 halves it to (0.4, 0.2).
            const Case cases[] = {
                {"SetBorder",
                 [&] { sprite->SetBorder(0.2f, 0.2f, 0.2f, 0.2f); },
                 [&] { sprite->SetBorder(0.1f, 0.2f, 0.3f, 0.4f); },
                 {0.5f, 0.5f, 0}},
                {"Dimensions",
                 [&] { sprite->set_Dimensions(Vector2(50, 50)); },
                 [&] { sprite->set_Dimensions(Vector2(80, 40)); },
                 {0.8f, 0.4f, 0}},
                {"Anchor", [&] { sprite->set_Anchor(0); }, [&] { sprite->set_Anchor(4); }, {0.4f, 0.2f, 0}},
            };
            for (const Case& c : cases)
            {
                // Vertex 15 is the marker: it survives a skipped refresh and is overwritten by a
                // real one.
                sprite->meshVertices->GetData()[15] = Vector3(7, 7, 7);
                c.same();
                EXPECT_EQ(sprite->meshVertices->GetData()[15], Vector3(7, 7, 7)) << c.name;
                c.changed();
                ExpectNear(sprite->meshVertices->GetData()[15], c.corner15, c.name);
                // The managed array could be right while the mesh is stale, so the uploaded vertex
                // is checked too.
                ExpectNear(Vector3(Vertices(sprite->mesh.Get())[15].x, Vertices(sprite->mesh.Get())[15].y, 0),
                           c.corner15, c.name);
                // The vertex count is fixed at 16, so refreshes reuse the arrays; code holding
                // these pointers sees the new values.
                EXPECT_EQ(sprite->meshVertices, vertices) << c.name;
                EXPECT_EQ(sprite->meshColors, colours) << c.name;
            }
            EXPECT_TRUE(Errors().empty());
        });
}

TEST_F(ShapedSpriteTest, SlicedScriptSettersRefuseNonFiniteValues)
{
    Guarded(
        [&]
        {
            auto* sprite = NewShaped<PixSlicedSprite>(NewCollection({Tile32()}));
            sprite->set_Dimensions(Vector2(kNaN, 10));
            sprite->set_Dimensions(Vector2(10, std::numeric_limits<float>::infinity()));
            // One bad component rejects the whole call: borderLeft stays 0.2 below although the
            // 0.1 passed for it is finite. Each of the three refused calls logs one error.
            sprite->SetBorder(0.1f, kNaN, 0.1f, 0.1f);
            EXPECT_EQ(TakeErrors().size(), 3u);
            EXPECT_EQ(sprite->dimensions, Vector2(50, 50));
            EXPECT_EQ(sprite->borderLeft, 0.2f);
            EXPECT_TRUE(std::isfinite(sprite->meshVertices->GetData()[15].x));
        });
}

TEST_F(ShapedSpriteTest, SlicedConvertsAScaleBasedSetUpByItsPlacement)
{
    Guarded(
        [&]
        {
            // At 0.01 units per texel this is a 32 x 16 texel sprite, so a scale of (2, 3) must
            // turn into dimensions of 64 x 48.
            const float w = 0.32f, h = 0.16f;
            struct Case
            {
                float cx, cy;
                int32_t anchor;
            };
            // Each case places the quad's centre relative to its origin, and the anchor follows
            // from where the origin falls. Anchors count by threes from the lower left: a centre
            // at (0, -h / 2) has the origin at the middle of the top edge, which is 7. The last
            // case is off by 0.001 and must still match anchor 0.
            const Case cases[] = {{0, -h / 2, 7},      {0, 0, 4},      {0, h / 2, 1},
                                  {-w / 2, -h / 2, 8}, {-w / 2, 0, 5}, {-w / 2, h / 2, 2},
                                  {w / 2, -h / 2, 6},  {w / 2, 0, 3},  {w / 2 + 0.001f, h / 2, 0}};
            for (const Case& c : cases)
            {
                auto* sprite = NewShaped<PixSlicedSprite>(NewCollection({QuadDefinition("s", w, h, c.cx, c.cy)}),
                                                          [](PixSlicedSprite* s)
                                                          {
                                                              s->convertScaleOnBuild = true;
                                                              s->scale = Vector3(2, 3, 1);
                                                          });
                EXPECT_EQ(sprite->anchor, c.anchor) << c.cx << " " << c.cy;
                EXPECT_NEAR(sprite->dimensions.x, 64.0f, 1e-3f);
                EXPECT_NEAR(sprite->dimensions.y, 48.0f, 1e-3f);
                // The scale has moved into the dimensions, so it returns to 1; keeping it would
                // enlarge the sprite twice. Clearing the flag stops a later build from converting
                // again.
                EXPECT_EQ(sprite->scale, Vector3(1, 1, 1));
                EXPECT_FALSE(sprite->convertScaleOnBuild);
            }
            EXPECT_TRUE(Errors().empty());
            // A centre at x 0.1 fits neither 0 nor half the width, 0.16. The conversion then falls
            // back to the centre anchor and logs one error carrying the object's name.
            auto* odd = NewShaped<PixSlicedSprite>(
                NewCollection({QuadDefinition("s", w, h, 0.1f, 0.0f)}),
                [](PixSlicedSprite* s) { s->convertScaleOnBuild = true; }, false, "OddPanel");
            EXPECT_EQ(odd->anchor, 4);
            const std::vector<std::string> errors = TakeErrors();
            ASSERT_EQ(errors.size(), 1u);
            EXPECT_NE(errors[0].find("OddPanel"), std::string::npos) << errors[0];
        });
}

TEST_F(ShapedSpriteTest, SlicedFitsTheAdoptedBoxColliderKeepingItsDepth)
{
    Guarded(
        [&]
        {
            auto* sprite = NewShaped<PixSlicedSprite>(NewCollection({Tile32()}), {}, true);
            ASSERT_TRUE(sprite->boxCollider);
            // Values unlike any fit result: x and y must be replaced once fitting is on, while the
            // depth centre 0.3 and depth 0.8 must survive.
            sprite->boxCollider->set_center(Vector3(5, 5, 0.3f));
            sprite->boxCollider->set_size(Vector3(9, 9, 0.8f));
            // Not asked to fit: the collider stays as it is.
            sprite->set_Dimensions(Vector2(100, 20));
            ExpectNear(sprite->boxCollider->get_center(), Vector3(5, 5, 0.3f), "untouched");
            // Turning the flag on fits at once, with no further size change. 100 x 20 texels are
            // 1.0 x 0.2 units, and with the lower-left anchor the centre lies at (0.5, 0.1).
            sprite->set_CreateBoxCollider(true);
            ExpectNear(sprite->boxCollider->get_center(), Vector3(0.5f, 0.1f, 0.3f), "fitted centre");
            ExpectNear(sprite->boxCollider->get_size(), Vector3(1.0f, 0.2f, 0.8f), "fitted size");
        });
}

TEST_F(ShapedSpriteTest, SlicedReshapeBoundsChangesTexelsNotScale)
{
    Guarded(
        [&]
        {
            struct Case
            {
                int32_t anchor;
                Vector3 minDelta, maxDelta;
                Vector2 dimensions;
                Vector3 position;
            };
            // Deltas are in units, dimensions in texels: growing by 10 units adds 10 / 0.01 = 1000
            // texels to the default 50. With anchor 0 the position follows the lower-left corner,
            // so moving the left edge by -0.1 adds 10 texels and shifts the object by -0.1. Anchor
            // 9, past the last of the nine places, gives the same result as anchor 0.
            const Case cases[] = {
                {0, {0, 0, 0}, {10, 0, 0}, {1050, 50}, {0, 0, 0}},
                {9, {0, 0, 0}, {10, 0, 0}, {1050, 50}, {0, 0, 0}},
                {0, {-0.1f, 0, 0}, {0, 0, 0}, {60, 50}, {-0.1f, 0, 0}},
                // Centred: growing the right edge moves the centre half way.
                {4, {0, 0, 0}, {0.5f, 0, 0}, {100, 50}, {0.25f, 0, 0}},
            };
            for (const Case& c : cases)
            {
                auto* sprite = NewShaped<PixSlicedSprite>(NewCollection({Tile32()}),
                                                          [&](PixSlicedSprite* s) { s->anchor = c.anchor; });
                sprite->ReshapeBounds(c.minDelta, c.maxDelta);
                EXPECT_NEAR(sprite->dimensions.x, c.dimensions.x, 1e-2f) << c.anchor;
                EXPECT_NEAR(sprite->dimensions.y, c.dimensions.y, 1e-2f) << c.anchor;
                ExpectNear(sprite->get_transform()->get_position(), c.position, "position");
                EXPECT_EQ(sprite->scale, Vector3(1, 1, 1));
            }
        });
}

TEST_F(ShapedSpriteTest, SlicedWithZeroUnitsPerTexelLogsAndShowsNothing)
{
    Guarded(
        [&]
        {
            PixSpriteDefinition* definition = Tile32();
            // With no units per texel, a size in units cannot be turned back into texels. The
            // build logs once and leaves all vertices at the origin; ReshapeBounds logs once more
            // and leaves the dimensions alone.
            definition->unitsPerTexel = Vector2(0, 0);
            auto* sprite = NewShaped<PixSlicedSprite>(NewCollection({definition}));
            EXPECT_EQ(TakeErrors().size(), 1u);
            for (const Vector3f& v : Vertices(sprite->mesh.Get()))
                EXPECT_TRUE(v.x == 0.0f && v.y == 0.0f && v.z == 0.0f);
            sprite->ReshapeBounds(Vector3(), Vector3(1, 0, 0));
            EXPECT_EQ(TakeErrors().size(), 1u);
            EXPECT_EQ(sprite->dimensions, Vector2(50, 50));
        });
}

// ---- clipped sprite

TEST_F(ShapedSpriteTest, ClipRectReadsAndWritesTheTwoCorners)
{
    Guarded(
        [&]
        {
            auto* sprite = NewShaped<PixClippedSprite>(NewCollection({QuadDefinition("q", 2, 1)}));
            // The rectangle is in fractions of the sprite, given as position and size: the
            // top-right corner becomes (0.25 + 0.5, 0.1 + 0.8). On a 2 x 1 quad centred on the
            // origin, the left edge lies at -1 + 0.25 x 2 = -0.5 and the bottom at -0.5 + 0.1 =
            // -0.4.
            sprite->set_ClipRect(Rect(0.25f, 0.1f, 0.5f, 0.8f));
            EXPECT_EQ(sprite->clipBottomLeft, Vector2(0.25f, 0.1f));
            EXPECT_NEAR(sprite->clipTopRight.x, 0.75f, 1e-6f);
            EXPECT_NEAR(sprite->clipTopRight.y, 0.9f, 1e-6f);
            const Rect rect = sprite->get_ClipRect();
            EXPECT_NEAR(rect.width, 0.5f, 1e-6f);
            EXPECT_NEAR(rect.height, 0.8f, 1e-6f);
            // The getter also leaves its result in clipRectCache, so that field matches the
            // returned rectangle after a read.
            EXPECT_EQ(sprite->clipRectCache.x, rect.x);
            EXPECT_EQ(sprite->clipRectCache.height, rect.height);
            ExpectNear(sprite->meshVertices->GetData()[0], Vector3(-0.5f, -0.4f, 0), "clipped lower left");
            ExpectNear(sprite->meshVertices->GetData()[3], Vector3(0.5f, 0.4f, 0), "clipped upper right");

            // The same value again does not rebuild: the arrays stay.
            Nakri::Array<Vector3>* vertices = sprite->meshVertices;
            sprite->set_ClipTopRight(sprite->clipTopRight);
            sprite->set_ClipBottomLeft(sprite->clipBottomLeft);
            EXPECT_EQ(sprite->meshVertices, vertices);
            sprite->set_ClipTopRight(Vector2(kNaN, 1));
            // An infinite width spoils the whole rectangle: the lower-left corner keeps (0.25,
            // 0.1) rather than taking the finite zeros.
            sprite->set_ClipRect(Rect(0, 0, std::numeric_limits<float>::infinity(), 1));
            EXPECT_EQ(TakeErrors().size(), 2u);
            EXPECT_EQ(sprite->meshVertices, vertices);
            EXPECT_EQ(sprite->clipBottomLeft, Vector2(0.25f, 0.1f));
        });
}

TEST_F(ShapedSpriteTest, ClippedProgressGrowsRightFromAFixedLeftEdge)
{
    Guarded(
        [&]
        {
            auto* sprite = NewShaped<PixClippedSprite>(NewCollection({QuadDefinition("bar", 2, 1)}));
            // The right edge sits at -1 + 2 x progress, and 1.5 is treated as 1. At 0.25 that
            // gives x -0.5 and, with a texture width of 0.25 for the full sprite, a u of 0.0625,
            // so the texture is cut rather than squeezed.
            for (float progress : {0.0f, 0.25f, 0.5f, 1.0f, 1.5f})
            {
                sprite->set_ClipTopRight(Vector2(progress, 1));
                const std::vector<Vector3f> vertices = Vertices(sprite->mesh.Get());
                ASSERT_EQ(vertices.size(), 4u);
                EXPECT_NEAR(vertices[0].x, -1.0f, 1e-6f) << progress;
                EXPECT_NEAR(vertices[1].x, -1.0f + 2.0f * std::fmin(progress, 1.0f), 1e-5f) << progress;
                EXPECT_NEAR(sprite->meshUvs->GetData()[1].x, 0.25f * std::fmin(progress, 1.0f), 1e-6f);
            }
        });
}

TEST_F(ShapedSpriteTest, ClippedNormalsEqualTheCornersAndNonQuadsCollapse)
{
    Guarded(
        [&]
        {
            PixSpriteDefinition* lit = QuadDefinition("lit", 2, 1);
            // Four distinct normals show that clipping copies each corner's normal unchanged
            // instead of blending for the smaller rectangle.
            lit->vertexNormals = ArrayOf<Vector3>({{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, -1}});
            PixSpriteDefinition* flagged = QuadDefinition("flagged", 2, 1);
            // Clipping works on four corners, so a definition with other geometry yields four
            // vertices at the origin, without an error.
            flagged->nonQuadGeometry = true;
            auto* sprite = NewShaped<PixClippedSprite>(NewCollection({lit, flagged}));
            sprite->set_ClipRect(Rect(0.2f, 0.3f, 0.4f, 0.4f));
            ASSERT_EQ(sprite->meshNormals->GetLength(), 4);
            for (int32_t i = 0; i < 4; ++i)
                ExpectNear(sprite->meshNormals->GetData()[i], lit->vertexNormals->GetData()[i], "normal");
            EXPECT_EQ(sprite->meshTangents->GetLength(), 0);
            sprite->set_SpriteId(1);
            for (int32_t i = 0; i < 4; ++i)
                ExpectNear(sprite->meshVertices->GetData()[i], Vector3(0, 0, 0), "collapsed");
            EXPECT_TRUE(Errors().empty());
        });
}

TEST_F(ShapedSpriteTest, ClippedFitsTheHeldBoxToTheVisiblePart)
{
    Guarded(
        [&]
        {
            auto* sprite = NewShaped<PixClippedSprite>(NewCollection({QuadDefinition("q", 2, 1)}), {}, true);
            // Never looked up on awake: only a collider the base sprite holds is fitted.
            EXPECT_FALSE(sprite->boxCollider);
            // Enabled while no collider is held, and the collider's values are set afterwards, so
            // the fit checked below comes from the clip change.
            sprite->set_CreateBoxCollider(true);
            sprite->boxCollider = sprite->GetComponent<CorvaEngine::BoxCollider>();
            ASSERT_TRUE(sprite->boxCollider);
            sprite->boxCollider->set_center(Vector3(0, 0, 0.2f));
            sprite->boxCollider->set_size(Vector3(1, 1, 0.6f));
            // Keeping the left half of the 2-unit width leaves a box 1 wide, centred at -0.5. The
            // depth 0.6 and its centre 0.2 are kept.
            sprite->set_ClipTopRight(Vector2(0.5f, 1));
            ExpectNear(sprite->boxCollider->get_size(), Vector3(1, 1, 0.6f), "half the width, its own depth");
            ExpectNear(sprite->boxCollider->get_center(), Vector3(-0.5f, 0, 0.2f), "centre of the left half");
        });
}

TEST_F(ShapedSpriteTest, ClippedReshapeBoundsRescalesTheSprite)
{
    Guarded(
        [&]
        {
            auto* sprite = NewShaped<PixClippedSprite>(NewCollection({QuadDefinition("q", 2, 1)}));
            // Grows by one unit at the right: the rectangle runs from -1 to 2.
            sprite->ReshapeBounds(Vector3(0, 0, 0), Vector3(1, 0, 0));
            // The width goes from 2 to 3, so the scale is 3 / 2 = 1.5, and the centre of -1 to 2
            // is 0.5. Unlike the sliced and tiled kinds, this one has no texel dimensions to
            // change.
            ExpectNear(sprite->scale, Vector3(1.5f, 1, 1), "scale");
            ExpectNear(sprite->get_transform()->get_position(), Vector3(0.5f, 0, 0), "position");
        });
}

// ---- tiled sprite

TEST_F(ShapedSpriteTest, TiledRebuildsOnEverySizeAnchorScaleOrSpriteChange)
{
    Guarded(
        [&]
        {
            auto* sprite = NewShaped<PixTiledSprite>(NewCollection({Tile32("a"), Tile32("b")}));
            // 50 texels need two 32-texel tiles per axis, the second one cut. Tiles share no
            // vertices: 4 tiles x 4 vertices = 16, and 4 x 6 indices = 24.
            EXPECT_EQ(Vertices(sprite->mesh.Get()).size(), 16u);
            EXPECT_EQ(Triangles(sprite->mesh.Get()).size(), 24u);
            EXPECT_EQ(sprite->GetCurrentVertexCount(), 16);
            struct Case
            {
                const char* name;
                std::function<void()> change;
                size_t vertices;
                Vector3 first;
            };
            // The cases accumulate. 96 x 32 texels are 3 x 1 tiles, hence 12 vertices throughout.
            // Centring moves the first vertex to half the size, (-0.48, -0.16), and an x scale of
            // 2 doubles that to -0.96. The second sprite has the same size, so the corner stays.
            const Case cases[] = {
                {"dimensions", [&] { sprite->set_Dimensions(Vector2(96, 32)); }, 12u, {0, 0, 0}},
                {"anchor", [&] { sprite->set_Anchor(4); }, 12u, {-0.48f, -0.16f, 0}},
                {"scale", [&] { sprite->set_Scale(Vector3(2, 1, 1)); }, 12u, {-0.96f, -0.16f, 0}},
                {"sprite", [&] { sprite->set_SpriteId(1); }, 12u, {-0.96f, -0.16f, 0}},
            };
            for (const Case& c : cases)
            {
                // Both sprites give the same corner, so without this marker the last case could
                // not tell a rebuild from no change.
                sprite->meshVertices->GetData()[0] = Vector3(7, 7, 7);
                c.change();
                const std::vector<Vector3f> vertices = Vertices(sprite->mesh.Get());
                ASSERT_EQ(vertices.size(), c.vertices) << c.name;
                ExpectNear(Vector3(vertices[0].x, vertices[0].y, vertices[0].z), c.first, c.name);
            }
            ExpectNear(sprite->boundsCenter, Vector3(0, 0, 0), "centred");
            // GetCurrentVertexCount still answers 16 although the mesh now holds 12 vertices. Code
            // that needs the real number has to read the array or the mesh.
            EXPECT_EQ(sprite->GetCurrentVertexCount(), 16);
            EXPECT_TRUE(Errors().empty());
        });
}

TEST_F(ShapedSpriteTest, TiledColourChangesWriteOnlyColoursAndArraysFollowTheTileCount)
{
    Guarded(
        [&]
        {
            auto* sprite = NewShaped<PixTiledSprite>(NewCollection({Tile32()}));
            Nakri::Array<Vector3>* vertices = sprite->meshVertices;
            Nakri::Array<int32_t>* indices = sprite->meshIndices;
            // A colour change that rebuilt the geometry would overwrite this marker.
            sprite->meshVertices->GetData()[0] = Vector3(7, 7, 7);
            sprite->set_Color(Color(1, 0, 0, 1));
            EXPECT_EQ(sprite->meshVertices->GetData()[0], Vector3(7, 7, 7));
            for (const ColorRGBA32& colour : Colours(sprite->mesh.Get()))
                EXPECT_TRUE(colour.r == 255 && colour.g == 0 && colour.a == 255);
            // Still 2 x 2 tiles: the same arrays.
            sprite->set_Dimensions(Vector2(60, 60));
            EXPECT_EQ(sprite->meshVertices, vertices);
            EXPECT_EQ(sprite->meshIndices, indices);
            // 100 / 32 rounds up to 4 tiles per axis. 16 tiles need 64 vertices and 96 indices, so
            // new arrays are allocated, and pointers kept from before no longer belong to the
            // sprite.
            sprite->set_Dimensions(Vector2(100, 100));
            EXPECT_NE(sprite->meshVertices, vertices);
            EXPECT_EQ(sprite->meshVertices->GetLength(), 64);
            EXPECT_EQ(sprite->meshColors->GetLength(), 64);
            EXPECT_EQ(sprite->meshIndices->GetLength(), 96);
            // The last vertex exists only since the growth, so red here shows that new tiles take
            // the current colour.
            EXPECT_EQ(Colours(sprite->mesh.Get())[63].r, 255);
        });
}

TEST_F(ShapedSpriteTest, TiledAdoptsItsCollidersAfterTheFirstBuild)
{
    Guarded(
        [&]
        {
            auto* sprite = NewShaped<PixTiledSprite>(
                NewCollection({Tile32()}), [](PixTiledSprite* s) { s->createBoxCollider = true; }, true);
            ASSERT_TRUE(sprite->boxCollider);
            // The first build did not see it.
            ExpectNear(sprite->boxCollider->get_size(), Vector3(1, 1, 1), "untouched by the first build");
            // The collider is held by now, so this rebuild fits it: 64 x 32 texels give 0.64 x
            // 0.32 units, centred at half that from the lower-left anchor.
            sprite->set_Dimensions(Vector2(64, 32));
            ExpectNear(sprite->boxCollider->get_size(), Vector3(0.64f, 0.32f, 1), "fitted");
            ExpectNear(sprite->boxCollider->get_center(), Vector3(0.32f, 0.16f, 0), "fitted centre");
        });
}

TEST_F(ShapedSpriteTest, TiledRefusesMoreVerticesThanAMeshIndexesAndKeepsItsMesh)
{
    Guarded(
        [&]
        {
            auto* sprite = NewShaped<PixTiledSprite>(NewCollection({Tile32()}));
            Nakri::Array<Vector3>* vertices = sprite->meshVertices;
            // 128 x 128 tiles: 65,536 vertices.
            sprite->set_Dimensions(Vector2(32 * 128, 32 * 128));
            EXPECT_EQ(TakeErrors().size(), 1u);
            // The refusal comes before anything is replaced: both the array and the uploaded mesh
            // remain those of the 2 x 2 build.
            EXPECT_EQ(sprite->meshVertices, vertices);
            EXPECT_EQ(Vertices(sprite->mesh.Get()).size(), 16u);
            // Just inside the limit: 127 x 128 tiles.
            sprite->set_Dimensions(Vector2(32 * 127, 32 * 128));
            EXPECT_TRUE(Errors().empty());
            // 127 x 128 tiles x 4 vertices = 65,024, below the refused 65,536.
            EXPECT_EQ(Vertices(sprite->mesh.Get()).size(), 4u * 127 * 128);
            // No finite count: an empty mesh, logged.
            PixSpriteDefinition* flat = Tile32();
            // A tile of zero size makes the tile count a division by zero. Unlike the refusal
            // above, which keeps an earlier mesh, this first build ends with no vertices.
            flat->untrimmedMeshBounds = ArrayOf<Vector3>({{0, 0, 0}, {0, 0, 0}});
            auto* broken = NewShaped<PixTiledSprite>(NewCollection({flat}));
            EXPECT_EQ(TakeErrors().size(), 1u);
            EXPECT_EQ(Vertices(broken->mesh.Get()).size(), 0u);
        });
}

TEST_F(ShapedSpriteTest, TiledNormalsSpreadFromTheDefinitionsCornersStretchedBySize)
{
    Guarded(
        [&]
        {
            PixSpriteDefinition* lit = Tile32();
            lit->vertexNormals = ArrayOf<Vector3>({{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 1}});
            auto* sprite = NewShaped<PixTiledSprite>(NewCollection({lit}));
            ASSERT_EQ(sprite->meshNormals->GetLength(), 16);
            EXPECT_EQ(sprite->meshTangents->GetLength(), 0);
            // The corners are vertex 0 and 3 times size, texel and scale:
            // (0, 0) and (0.16, 0.16), not the rectangle's (0.5, 0.5). The
            // first tile's lower-right vertex at x 0.32 lies at dx 2.
            ExpectNear(sprite->meshNormals->GetData()[0], Vector3(1, 0, 0), "origin corner");
            // With dx 2 and dy 0, just the two lower normals count, and the blend runs on past the
            // second: (1, 0, 0) + 2 x ((0, 1, 0) - (1, 0, 0)) = (-1, 2, 0). The result is neither
            // clamped nor normalised.
            ExpectNear(sprite->meshNormals->GetData()[1], Vector3(-1, 2, 0), "lower right of the first tile");
        });
}

TEST_F(ShapedSpriteTest, TiledReshapeBoundsMovesAndResizes)
{
    Guarded(
        [&]
        {
            auto* sprite = NewShaped<PixTiledSprite>(NewCollection({Tile32()}));
            // The left edge moves out by 0.1 units, adding 10 texels, and the top by 0.2, adding
            // 20: 50 x 50 becomes 60 x 70. Only the left edge's move shifts the object, since its
            // anchor is the lower-left corner.
            sprite->ReshapeBounds(Vector3(-0.1f, 0, 0), Vector3(0, 0.2f, 0));
            EXPECT_NEAR(sprite->dimensions.x, 60.0f, 1e-2f);
            EXPECT_NEAR(sprite->dimensions.y, 70.0f, 1e-2f);
            ExpectNear(sprite->get_transform()->get_position(), Vector3(-0.1f, 0, 0), "moved left");
        });
}

// ---- attach points

PixSpriteAttachPointDefinition* Point(const char* name, Vector3 position, float angle)
{
    auto* point = static_cast<PixSpriteAttachPointDefinition*>(PixSpriteAttachPointDefinition::StaticClass()->New());
    point->name = Text(name);
    point->position = position;
    point->angle = angle;
    return point;
}

// Gives tests a sprite whose id selects the attach points on offer: 0 has hand and muzzle, 1 has
// hand alone at another place, 2 has a null array. Tests call SetUpSprite themselves, inside
// Guarded, before using sprite or points.
class AttachPointTest : public ShapedSpriteTest
{
protected:
    void SetUpSprite(bool deactivateUnused)
    {
        PixSpriteDefinition* both = QuadDefinition("both");
        both->attachPoints = Nakri::Array<PixSpriteAttachPointDefinition*>::New(2);
        both->attachPoints->GetData()[0] = Point("hand", Vector3(1, 2, 0), 30);
        both->attachPoints->GetData()[1] = Point("muzzle", Vector3(3, 0, 0), 0);
        PixSpriteDefinition* handOnly = QuadDefinition("hand only");
        handOnly->attachPoints = Nakri::Array<PixSpriteAttachPointDefinition*>::New(1);
        handOnly->attachPoints->GetData()[0] = Point("hand", Vector3(-1, 0, 0), 45);
        PixSpriteDefinition* none = QuadDefinition("none");
        none->attachPoints = nullptr;
        sprite = NewSprite(NewCollection({both, handOnly, none}));
        GameObject* gameObject = static_cast<GameObject*>(GetCachedNativePointer(sprite->get_gameObject()));
        // Deactivated while the component is added, so that deactivateUnused is set before it
        // wakes and makes its first pass over the points.
        gameObject->SetActive(false);
        points = Script<PixSpriteAttachPoint>(*gameObject);
        points->deactivateUnused = deactivateUnused;
        gameObject->SetActive(true);
    }
    // Indexes the component's list, not the definition's array. The two line up after setup, but
    // an entry keeps its index when the sprite changes to one with fewer points.
    CorvaEngine::Transform* Entry(int32_t i) { return (*points->attachPoints)[i]; }
    std::string EntryName(int32_t i) { return System::String::ToUtf8(Entry(i)->get_name()); }
    bool Active(int32_t i) { return Entry(i)->get_gameObject()->get_activeSelf(); }

    PixSprite* sprite = nullptr;
    PixSpriteAttachPoint* points = nullptr;
};

TEST_F(AttachPointTest, ChildrenAreNamedAfterPointsAndDeactivatedOnlyWhenAsked)
{
    for (bool deactivate : {false, true})
        Guarded(
            [&]
            {
                SetUpSprite(deactivate);
                ASSERT_EQ(points->attachPoints->Count(), 2);
                EXPECT_EQ(EntryName(0), "hand");
                EXPECT_EQ(EntryName(1), "muzzle");
                EXPECT_EQ(Entry(0)->get_parent(), sprite->get_transform());
                ExpectNear(Entry(0)->get_localPosition(), Vector3(1, 2, 0), "hand");
                // Sprite 1 has no muzzle. Its child stays in the list, and is switched off only
                // when deactivateUnused is set.
                sprite->set_SpriteId(1);
                EXPECT_EQ(points->attachPoints->Count(), 2);
                ExpectNear(Entry(0)->get_localPosition(), Vector3(-1, 0, 0), "hand follows");
                EXPECT_NEAR(Entry(0)->get_localEulerAngles().z, 45.0f, 1e-3f);
                EXPECT_EQ(Active(1), !deactivate) << deactivate;
                // Going back to a sprite that has the point must switch its child on again.
                sprite->set_SpriteId(0);
                EXPECT_TRUE(Active(1));
                // A definition without attach points leaves the children alone.
                sprite->set_SpriteId(2);
                EXPECT_TRUE(Active(0));
                EXPECT_TRUE(Errors().empty());
            });
}

TEST_F(AttachPointTest, EntriesOfOneNameAllFollowByTheirFirstSeenName)
{
    Guarded(
        [&]
        {
            SetUpSprite(false);
            auto* extra = static_cast<CorvaEngine::GameObject*>(CorvaEngine::GameObject::StaticClass()->New());
            extra->Construct(Text("hand"));
            Adopt(extra);
            // A second entry named hand, from an object outside the sprite, and then a null entry.
            // The pass must move both hands and step over the null.
            points->attachPoints->Add(extra->get_transform());
            points->attachPoints->Add(nullptr);
            // Renamed after it was first seen (the next pass compares it):
            // still matched as "muzzle".
            sprite->set_SpriteId(1);
            Entry(1)->set_name(Text("renamed"));
            sprite->set_SpriteId(0);
            // Still the two created children plus the two added here: neither the rename nor the
            // null entry made the component create another child.
            EXPECT_EQ(points->attachPoints->Count(), 4);
            ExpectNear(extra->get_transform()->get_localPosition(), Vector3(1, 2, 0), "second hand");
            ExpectNear(Entry(0)->get_localPosition(), Vector3(1, 2, 0), "first hand");
            ExpectNear(Entry(1)->get_localPosition(), Vector3(3, 0, 0), "renamed muzzle");
        });
}

TEST_F(AttachPointTest, MirroredSpritesMirrorPositionsAndAngles)
{
    Guarded(
        [&]
        {
            SetUpSprite(false);
            sprite->set_FlipX(true);
            ExpectNear(Entry(0)->get_localPosition(), Vector3(-1, 2, 0), "mirrored position");
            ExpectNear(Entry(0)->get_localScale(), Vector3(-1, 1, 1), "mirrored scale");
            // Mirroring one axis reverses the turn: 30 degrees becomes -30, read back as 330.
            // Mirroring the second axis as well reverses it again, giving 30.
            EXPECT_NEAR(Entry(0)->get_localEulerAngles().z, 330.0f, 1e-3f);
            sprite->set_FlipY(true);
            EXPECT_NEAR(Entry(0)->get_localEulerAngles().z, 30.0f, 1e-3f);
        });
}

TEST_F(AttachPointTest, TheSharedFlagArrayGrowsPastALongList)
{
    Guarded(
        [&]
        {
            SetUpSprite(true);
            for (int32_t i = 0; i < 40; ++i)
                points->attachPoints->Add(nullptr);
            // The list now has 2 + 40 + 1 = 43 entries, and the last, at index 42, is the muzzle
            // child again. Its flag lies past the long run of nulls.
            points->attachPoints->Add(Entry(1));
            sprite->set_SpriteId(1);
            sprite->set_SpriteId(0);
            // At least 43, since the array needs one flag per entry but is shared between
            // components and may be longer than this list.
            EXPECT_GE(PixSpriteAttachPoint::attachPointUpdated->GetLength(), 43);
            EXPECT_EQ(points->attachPoints->Count(), 43);
            // Sprite 1 left the muzzle unused and sprite 0 used it again, so the child must end up
            // active although it is listed twice.
            EXPECT_TRUE(Active(42));
            EXPECT_TRUE(Errors().empty());
        });
}
} // namespace
} // namespace SpriteToolkitTests
