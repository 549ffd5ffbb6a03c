/*
 * Checks PixSprite, the sprite component, from its first build through changes of colour, scale,
 * id and collection to its 2D and 3D colliders and its destruction. A typical test builds
 * definitions, puts them in a collection, makes a sprite from it, calls setters and compares the
 * results with worked values. Results are read on two sides: the sprite's managed arrays and
 * fields, and the native mesh, renderer or collider behind them. Errors collect in a log that
 * TakeErrors empties, so an error count covers the time since the previous call. Change notices go
 * to one static list, which the fixture clears as it is constructed. Where a starting value must
 * be in place for the first build, the object is made inactive, filled in and then activated.
 */
#include "Managed/CorvaEngine/Transform.h"
#include "Runtime/Physics/BoxCollider.h"
#include "Runtime/Physics/MeshCollider.h"
#include "Runtime/Physics2D/BoxCollider2D.h"
#include "Runtime/Physics2D/EdgeCollider2D.h"
#include "Runtime/Physics2D/PolygonCollider2D.h"
#include "tests/Game/SpriteToolkit/SpriteToolkitTestSupport.h"

namespace SpriteToolkitTests
{
namespace
{
using CorvaEngine::Color;
using CorvaEngine::Color32;
using PixToolkit::PixBaseSprite;
using PixToolkit::PixSpriteColliderKind;
using PixToolkit::PixSpriteColliderPath;
using PixToolkit::PixSpritePhysicsKind;

// The list is a function static because Noted is a plain function with no fixture to write to. It
// therefore outlives a single test.
std::vector<std::string>& Changes()
{
    static std::vector<std::string> changes;
    return changes;
}

// The target given when the handler was made is a string, so an entry in the list is the handler's
// own label. That lets a test with several handlers tell which ran and in what order. The cast is
// unchecked: a handler built on Noted must have a string as its target.
void Noted(System::Object* target, PixBaseSprite*)
{
    Changes().push_back(System::String::ToUtf8(static_cast<System::String*>(target)));
}

// Compares a native vector with a managed one, allowing a difference below 1e-5 in x, y and z
// separately. A NaN component makes the result false.
bool Near(Vector3f a, Vector3 b)
{
    return std::fabs(a.x - b.x) < 1e-5f && std::fabs(a.y - b.y) < 1e-5f && std::fabs(a.z - b.z) < 1e-5f;
}

// Bridges the native and managed colour types. The channels are bytes, so equality is exact and an
// expected colour has to go through the same rounding, which is why the tests build it with
// Color32::FromColor.
bool SameColour(ColorRGBA32 a, Color32 b)
{
    return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}

class SpriteTest : public SpriteSceneTest
{
protected:
    // Drops the notices of the previous test. Without this the counts and sequences expected below
    // would depend on the order in which tests run.
    SpriteTest() { Changes().clear(); }
    // Reads the sprite's managed vertex array, not the uploaded mesh. The index is not checked, so
    // it must be below the current vertex count.
    static Vector3 Corner(PixSprite* sprite, int32_t i) { return sprite->meshVertices->GetData()[i]; }
    // Reads the bounds held by the native mesh, so a test sees what was uploaded and not what the
    // sprite computes on request through GetBounds.
    static AABB Bounds(PixSprite* sprite) { return NativeMesh(sprite->mesh.Get()).GetLocalAABB(); }
};

TEST_F(SpriteTest, AwakeBuildsTheDefinitionsGeometryAndFixesAnOutOfRangeId)
{
    Guarded(
        [&]
        {
            PixSpriteCollectionData* atlas = TenQuads();
            // Id 40 is past the ten definitions. On the first build such an id falls back to 0,
            // whereas set_SpriteId clamps a number that is too large to the last id, 9.
            PixSprite* sprite = NewSprite(atlas, 40);
            EXPECT_EQ(sprite->spriteId, 0);
            PixSpriteDefinition* definition = atlas->definitions->GetData()[0];
            const std::vector<Vector3f> vertices = Vertices(sprite->mesh.Get());
            ASSERT_EQ(vertices.size(), 4u);
            for (int32_t i = 0; i < 4; ++i)
                EXPECT_TRUE(Near(vertices[i], definition->vertexPositions->GetData()[i])) << i;
            // Pins the winding of the two triangles as well as their corners. The layout test
            // further down relies on the same six indices.
            EXPECT_EQ(Triangles(sprite->mesh.Get()), std::vector<int32_t>({0, 3, 1, 2, 3, 0}));
            // No normals or tangents in the definition: empty channels.
            EXPECT_FALSE(NativeMesh(sprite->mesh.Get()).HasChannel(kShaderChannelNormal));
            EXPECT_FALSE(NativeMesh(sprite->mesh.Get()).HasChannel(kShaderChannelTangent));
            EXPECT_EQ(sprite->meshNormals->GetLength(), 0);
            // The UV and index arrays are the definition's own.
            EXPECT_EQ(sprite->get_MeshUVs(), definition->vertexUvs);
            EXPECT_EQ(sprite->get_MeshIndices(), definition->triangleIndices);
            for (ColorRGBA32 colour : Colours(sprite->mesh.Get()))
                EXPECT_TRUE(SameColour(colour, Color32(255, 255, 255, 255)));
            EXPECT_EQ(sprite->get_CachedRenderer()->get_sharedMaterial(), atlas->materials->GetData()[0]);
            EXPECT_EQ(static_cast<Object*>(GetCachedNativePointer(sprite->mesh.Get()))->GetHideFlags(), 52);
            EXPECT_TRUE(TakeErrors().empty());
        });
}

TEST_F(SpriteTest, SortOrderSetsTheRendererAndTheBoundsDepth)
{
    Guarded(
        [&]
        {
            // Created inactive so that the collection and sort order are already set when
            // activation builds the sprite. On an active object the build could run before these
            // fields are filled in.
            GameObject* gameObject = MakeObject("Layered", false);
            AddComponent(*gameObject, &TypeRecords::MeshFilter);
            AddComponent(*gameObject, &TypeRecords::MeshRenderer);
            auto* sprite = Script<PixSprite>(*gameObject);
            sprite->collection = TenQuads();
            sprite->sortOrder = 3;
            gameObject->SetActive(true);
            // The mesh exists only after activation, so this has to follow SetActive.
            Adopt(sprite->mesh.Get());
            EXPECT_EQ(sprite->get_SortingOrder(), 3);
            // One step of sort order shifts the centre of the bounds by -0.01 in z, so order 3
            // gives -0.03. Higher orders thus have a lower z.
            EXPECT_NEAR(Bounds(sprite).GetCenter().z, -0.03f, 1e-6f);
            sprite->set_SortingOrder(5);
            EXPECT_EQ(sprite->sortOrder, 5);
            EXPECT_EQ(sprite->get_CachedRenderer()->get_sortingOrder(), 5);
            const CorvaEngine::Bounds adjusted =
                PixBaseSprite::AdjustedMeshBounds(CorvaEngine::Bounds(Vector3(1, 2, 3), Vector3(4, 4, 4)), -2);
            // The z of the centre is replaced, not offset: it was 3 and order -2 makes it 0.02.
            // The x of 1 passes through unchanged.
            EXPECT_EQ(adjusted.get_center().z, 0.02f);
            EXPECT_EQ(adjusted.get_center().x, 1.0f);
        });
}

TEST_F(SpriteTest, ColourSettersCompareButAlphaAlwaysRefreshes)
{
    Guarded(
        [&]
        {
            PixSprite* sprite = NewSprite(TenQuads());
            const Color32 blank(0, 0, 0, 0);
            // A planted colour shows whether the setter rewrote the colours.
            auto plant = [&] { sprite->meshColors->GetData()[0] = blank; };
            // Alpha is enough to tell. The planted colour has alpha 0, and a refresh of this
            // opaque white sprite would write a non-zero alpha.
            auto rewritten = [&] { return sprite->meshColors->GetData()[0].a != 0; };
            plant();
            // White is already the current colour, so the setter returns without touching the
            // array. The planted value stays in place and serves the next two checks too.
            sprite->set_Color(Color(1, 1, 1, 1));
            EXPECT_FALSE(rewritten());
            sprite->set_AlphaMultiplier(1.0f);
            EXPECT_FALSE(rewritten());
            // The value is again unchanged, but this setter does not compare and rewrites the
            // colours. Callers that set the same alpha repeatedly pay for a refresh on each call.
            sprite->set_Alpha(1.0f);
            EXPECT_TRUE(rewritten());

            const std::vector<Vector3f> before = Vertices(sprite->mesh.Get());
            const AABB bounds = Bounds(sprite);
            sprite->set_Color(Color(1, 0.5f, 0, 0.5f));
            sprite->set_AlphaMultiplier(0.5f);
            // The multiplier acts on alpha only: 0.5 times 0.5 gives 0.25, while red 1 and green
            // 0.5 stay as set. The premultiplied test below uses the same inputs and gets
            // different colour channels.
            const Color32 expected = Color32::FromColor(Color(1, 0.5f, 0, 0.25f));
            for (ColorRGBA32 colour : Colours(sprite->mesh.Get()))
                EXPECT_TRUE(SameColour(colour, expected));
            // Colour changes touch the colours only.
            const std::vector<Vector3f> after = Vertices(sprite->mesh.Get());
            for (size_t i = 0; i < before.size(); ++i)
                EXPECT_EQ(after[i], before[i]);
            EXPECT_EQ(Bounds(sprite).GetCenter(), bounds.GetCenter());
            EXPECT_EQ(Bounds(sprite).GetExtent(), bounds.GetExtent());
        });
}

TEST_F(SpriteTest, PremultipliedCollectionsScaleTheColourByItsAlpha)
{
    Guarded(
        [&]
        {
            PixSpriteCollectionData* atlas = TenQuads();
            // Set before the sprite is made, so the first colours are already built with the flag
            // on.
            atlas->premultipliedAlpha = true;
            PixSprite* sprite = NewSprite(atlas);
            sprite->set_Color(Color(1, 0.5f, 0, 0.5f));
            sprite->set_AlphaMultiplier(0.5f);
            // The final alpha is 0.5 times 0.5, or 0.25. It then scales the colour channels once:
            // red 1 becomes 0.25 and green 0.5 becomes 0.125. Alpha itself is not multiplied a
            // second time.
            const Color32 expected = Color32::FromColor(Color(0.25f, 0.125f, 0, 0.25f));
            for (ColorRGBA32 colour : Colours(sprite->mesh.Get()))
                EXPECT_TRUE(SameColour(colour, expected));
        });
}

TEST_F(SpriteTest, ScaleMirrorsAndRefreshesPositionsAndBounds)
{
    Guarded(
        [&]
        {
            PixSprite* sprite = NewSprite(TenQuads());
            sprite->add_SpriteChanged(PixToolkit::PixSpriteChangedHandler::New(Text("changed"), &Noted));
            // A scale equal to the current one is no change, so no notice is sent. The later count
            // of one therefore belongs to the flip alone.
            sprite->set_Scale(Vector3(1, 1, 1));
            EXPECT_TRUE(Changes().empty());
            // Flipping has no state of its own: it is the sign of the scale. Scale x goes from 1
            // to -1 and corner 0 moves from x -1 to x 1.
            sprite->set_FlipX(true);
            EXPECT_TRUE(sprite->get_FlipX());
            EXPECT_FALSE(sprite->get_FlipY());
            EXPECT_EQ(sprite->get_Scale().x, -1.0f);
            EXPECT_EQ(Corner(sprite, 0).x, 1.0f);
            EXPECT_EQ(Changes().size(), 1u);
            // The quad is 2 wide and 1 high, so this scale makes it 4 by 3. The size stays
            // positive although scale x is negative, because bounds measure extent and not
            // direction.
            sprite->set_Scale(Vector3(-2, 3, 1));
            const CorvaEngine::Bounds bounds = sprite->GetBounds();
            EXPECT_EQ(bounds.get_size().x, 4.0f);
            EXPECT_EQ(bounds.get_size().y, 3.0f);
            EXPECT_NEAR(Bounds(sprite).GetExtent().x, 2.0f, 1e-6f);
            // Corner 3 lies at half the height, 0.5, which scale y of 3 takes to 1.5.
            EXPECT_EQ(Corner(sprite, 3).y, 1.5f);
            // Removing the flip changes the sign and keeps the magnitude, so -2 becomes 2 and not
            // 1.
            sprite->set_FlipX(false);
            EXPECT_EQ(sprite->get_Scale().x, 2.0f);
        });
}

TEST_F(SpriteTest, SpriteIdsAreClampedAndUnknownNamesRefused)
{
    Guarded(
        [&]
        {
            PixSpriteCollectionData* atlas = TenQuads();
            PixSprite* sprite = NewSprite(atlas, 3);
            // Setting an id clamps it to the range 0 to 9 at both ends: 1000 becomes 9 and -5
            // becomes 0. Neither adds to the error log, which is read further down and holds one
            // entry.
            sprite->set_SpriteId(1000);
            EXPECT_EQ(sprite->spriteId, 9);
            sprite->set_SpriteId(-5);
            EXPECT_EQ(sprite->spriteId, 0);
            EXPECT_TRUE(sprite->SetSprite(Text("s4")));
            EXPECT_EQ(sprite->spriteId, 4);
            // A name that is not in the collection returns false, logs one error containing the
            // name and leaves id 4 selected.
            EXPECT_FALSE(sprite->SetSprite(Text("nothing")));
            EXPECT_EQ(sprite->spriteId, 4);
            const std::vector<std::string> errors = TakeErrors();
            ASSERT_EQ(errors.size(), 1u);
            EXPECT_NE(errors[0].find("nothing"), std::string::npos);
            // This is a lookup only. The current sprite is still number 4, as the next check
            // shows.
            EXPECT_EQ(sprite->GetSpriteIdByName(Text("s7")), 7);
            EXPECT_EQ(sprite->get_CurrentSprite(), atlas->definitions->GetData()[4]);
            EXPECT_EQ(sprite->get_DefinitionVertexCount(), 4);
            EXPECT_EQ(sprite->get_DefinitionIndexCount(), 6);
            // The UVs follow the sprite.
            EXPECT_EQ(sprite->get_MeshUVs(), atlas->definitions->GetData()[4]->vertexUvs);
        });
}

// The fast refresh leaves the mesh's triangles alone, so the definitions here are given different
// index arrays. Which array the mesh holds afterwards tells which refresh ran.
TEST_F(SpriteTest, SameLayoutChangesTakeTheFastRefreshJudgedWithTheOldId)
{
    Guarded(
        [&]
        {
            PixSpriteDefinition* other = QuadDefinition("other");
            other->triangleIndices = ArrayOf<int32_t>({0, 1, 2, 2, 1, 3});
            // Has four vertices and six indices like the plain quads, but the flag puts it in
            // another class. Comparing counts alone would wrongly choose the fast refresh for it.
            PixSpriteDefinition* flagged = QuadDefinition("flagged");
            flagged->nonQuadGeometry = true;
            flagged->triangleIndices = ArrayOf<int32_t>({0, 1, 3, 3, 2, 0});
            // Differs in both counts, with 6 vertices and 12 indices. Switching to it and back
            // checks that the arrays are resized in both directions.
            PixSpriteDefinition* six = QuadDefinition("six", 3.0f);
            six->nonQuadGeometry = true;
            six->vertexPositions = ArrayOf<Vector3>({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {2, 0, 0}, {2, 1, 0}});
            six->vertexUvs = ArrayOf<Vector2>({{0, 0}, {0.5f, 0}, {0, 1}, {0.5f, 1}, {1, 0}, {1, 1}});
            six->triangleIndices = ArrayOf<int32_t>({0, 3, 1, 2, 3, 0, 1, 5, 4, 3, 5, 1});
            PixSpriteCollectionData* atlas = NewCollection({QuadDefinition("quad"), other, flagged, six});
            PixSprite* sprite = NewSprite(atlas);
            const std::vector<int32_t> quad = {0, 3, 1, 2, 3, 0};

            // Quad to quad: positions and UVs only, the triangles stay.
            sprite->set_SpriteId(1);
            // Definition 1 lists other indices, yet the mesh keeps those of definition 0. That is
            // the sign that the fast refresh was taken.
            EXPECT_EQ(Triangles(sprite->mesh.Get()), quad);
            // Into a differently classed geometry of the same count: the full refresh.
            sprite->set_SpriteId(2);
            EXPECT_EQ(Triangles(sprite->mesh.Get()), std::vector<int32_t>({0, 1, 3, 3, 2, 0}));
            sprite->set_SpriteId(3);
            EXPECT_EQ(Vertices(sprite->mesh.Get()).size(), 6u);
            EXPECT_EQ(Triangles(sprite->mesh.Get()).size(), 12u);
            EXPECT_EQ(sprite->meshColors->GetLength(), 6);
            sprite->set_SpriteId(0);
            EXPECT_EQ(Vertices(sprite->mesh.Get()).size(), 4u);
            EXPECT_EQ(Triangles(sprite->mesh.Get()), quad);

            // An old id past the definitions takes the full refresh.
            sprite->spriteId = 77;
            sprite->set_SpriteId(1);
            EXPECT_EQ(Triangles(sprite->mesh.Get()), std::vector<int32_t>({0, 1, 2, 2, 1, 3}));
        });
}

TEST_F(SpriteTest, AnotherCollectionOrNoneAndForceBuild)
{
    Guarded(
        [&]
        {
            PixSpriteCollectionData* first = TenQuads();
            // The two widths identify the sprite shown: corner 0 lies at minus half the width, so
            // "a" gives x -2 and "b" gives x -3.
            PixSpriteCollectionData* second = NewCollection({QuadDefinition("a", 4.0f), QuadDefinition("b", 6.0f)});
            PixSprite* sprite = NewSprite(first, 2);
            sprite->add_SpriteChanged(PixToolkit::PixSpriteChangedHandler::New(Text("changed"), &Noted));
            // Collection and id change together and send a single notice. Two separate notices
            // would let a handler see the new collection with the old id.
            EXPECT_TRUE(sprite->SetSprite(second, Text("b")));
            EXPECT_EQ(sprite->get_Collection(), second);
            EXPECT_EQ(sprite->spriteId, 1);
            EXPECT_EQ(Corner(sprite, 0).x, -3.0f);
            EXPECT_EQ(sprite->get_CachedRenderer()->get_sharedMaterial(), second->materials->GetData()[0]);
            EXPECT_TRUE(sprite->UsesSpriteCollection(second));
            // The name is looked up in the new collection before anything is switched. As "b" is
            // not in the first one, the sprite keeps its collection and sends no notice.
            EXPECT_FALSE(sprite->SetSprite(first, Text("b")));
            EXPECT_EQ(sprite->get_Collection(), second);
            EXPECT_EQ(Changes().size(), 1u);
            // Discards the error from the failed name, so that the count of two below belongs to
            // the two null collections.
            TakeErrors();

            // A null collection is refused and the old one kept.
            sprite->set_Collection(nullptr);
            sprite->SetSprite(static_cast<PixSpriteCollectionData*>(nullptr), 0);
            EXPECT_EQ(sprite->get_Collection(), second);
            EXPECT_EQ(TakeErrors().size(), 2u);

            // Puts the id past the two definitions behind the setter's back. ForceBuild repairs it
            // to 0, as the first build does, and the corner at -2 shows that the geometry of "a"
            // was really built.
            sprite->spriteId = 12;
            sprite->ForceBuild();
            EXPECT_EQ(sprite->spriteId, 0);
            EXPECT_EQ(Corner(sprite, 0).x, -2.0f);
            // One notice came from the earlier switch to "b" and two from the steps after it. The
            // total does not show which of those steps sent them.
            EXPECT_EQ(Changes().size(), 3u);
        });
}

// A handler may remove itself while the notice is being delivered. The remaining handlers must
// still get that same notice, and the removed one must get no further notices.
TEST_F(SpriteTest, HandlersThatLeaveWhileTheNoticeRunsDoNotStopTheOthers)
{
    // The handler below captures nothing, so it can reach the sprite and its own handler object
    // only through statics.
    static PixSprite* s_Sprite = nullptr;
    static PixToolkit::PixSpriteChangedHandler* s_Leaving = nullptr;
    Guarded(
        [&]
        {
            s_Sprite = NewSprite(TenQuads());
            s_Leaving = PixToolkit::PixSpriteChangedHandler::New(Text("leaving"),
                                                                 [](System::Object* target, PixBaseSprite* sprite)
                                                                 {
                                                                     Noted(target, sprite);
                                                                     s_Sprite->remove_SpriteChanged(s_Leaving);
                                                                 });
            s_Sprite->add_SpriteChanged(s_Leaving);
            s_Sprite->add_SpriteChanged(PixToolkit::PixSpriteChangedHandler::New(Text("staying"), &Noted));
            s_Sprite->set_SpriteId(1);
            s_Sprite->set_SpriteId(2);
            // The first id change reaches both handlers in the order they were added. The second
            // reaches only the one that stayed.
            EXPECT_EQ(Changes(), std::vector<std::string>({"leaving", "staying", "staying"}));
        });
    // The statics outlive the test, so they are cleared to avoid keeping pointers to objects of a
    // finished scene.
    s_Sprite = nullptr;
    s_Leaving = nullptr;
}

TEST_F(SpriteTest, ReshapeBoundsMovesTheUntrimmedEdges)
{
    struct Case
    {
        const char* name;
        Vector3 scale;
        // The two deltas move the lower and the upper corner of the untrimmed bounds. The quad
        // starts with x from -1 to 1, so a maxDelta of 1 makes it 3 wide, which is a scale of 1.5.
        Vector3 minDelta;
        Vector3 maxDelta;
        float scaleX;
        float leftEdge; // world x of the sprite's left edge afterwards
    };
    const Case cases[] = {
        {"widened to the right", {1, 1, 1}, {0, 0, 0}, {1, 0, 0}, 1.5f, -1.0f},
        {"widened to the left", {1, 1, 1}, {-1, 0, 0}, {0, 0, 0}, 1.5f, -2.0f},
        {"mirrored", {-1, 1, 1}, {0, 0, 0}, {1, 0, 0}, -1.5f, -1.0f},
        {"below a tenth of a texel", {1, 1, 1}, {0, 0, 0}, {-1.9995f, 0, 0}, 1.0f, -1.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Guarded(
            [&]
            {
                PixSprite* sprite = NewSprite(TenQuads());
                sprite->set_Scale(c.scale);
                // Scaling works about the object's origin, so holding one edge still also means
                // moving the object. In the first case half the width becomes 1.5, and the
                // position must go to x 0.5 for the left edge to stay at -1. In the last case the
                // width would shrink to 0.0005, so both scale and edge are left as they were.
                sprite->ReshapeBounds(c.minDelta, c.maxDelta);
                EXPECT_NEAR(sprite->get_Scale().x, c.scaleX, 1e-5f);
                EXPECT_EQ(sprite->get_Scale().y, 1.0f);
                const float x = sprite->get_transform()->get_position().x;
                const CorvaEngine::Bounds bounds = sprite->GetUntrimmedBounds();
                // World x of the left edge: object position plus the centre of the bounds less
                // half the width. Measuring the edge, not the position alone, also covers the
                // mirrored case.
                EXPECT_NEAR(x + bounds.get_center().x - bounds.get_extents().x, c.leftEdge, 1e-5f);
            });
    }
}

TEST_F(SpriteTest, CollectionsWithoutDefinitionsBuildNothing)
{
    Guarded(
        [&]
        {
            // With no definitions there is no valid id to clamp to. The setters and ForceBuild
            // must cope with that, and the mesh still exists but has no vertices.
            PixSprite* sprite = NewSprite(NewCollection({}));
            sprite->set_SpriteId(3);
            sprite->set_Color(Color(1, 0, 0, 1));
            sprite->set_Scale(Vector3(2, 2, 2));
            sprite->ForceBuild();
            EXPECT_EQ(Vertices(sprite->mesh.Get()).size(), 0u);
            EXPECT_EQ(sprite->get_CurrentSprite(), nullptr);
            EXPECT_EQ(sprite->GetCurrentVertexCount(), 0);
        });
}

TEST_F(SpriteTest, InconsistentDefinitionsAreLoggedOnceAndDrawNothing)
{
    struct Case
    {
        const char* name;
        // Damages one aspect of a good quad, so a failing case points to a single check. The
        // entries capture nothing and so convert to a plain function pointer.
        void (*spoil)(PixSpriteDefinition*);
    };
    const Case cases[] = {
        {"short UVs",
         [](PixSpriteDefinition* d) {
             d->vertexUvs = ArrayOf<Vector2>({{0, 0}, {1, 0}});
         }},
        {"no positions", [](PixSpriteDefinition* d) { d->vertexPositions = nullptr; }},
        {"index past the vertices",
         [](PixSpriteDefinition* d) {
             // Four vertices allow indices 0 to 3, so 4 is the first value out of range.
             d->triangleIndices = ArrayOf<int32_t>({0, 1, 4});
         }},
        {"negative index",
         [](PixSpriteDefinition* d) {
             d->triangleIndices = ArrayOf<int32_t>({0, -1, 2});
         }},
        {"short bounds",
         [](PixSpriteDefinition* d) {
             d->meshBounds = ArrayOf<Vector3>({{0, 0, 0}});
         }},
        {"box without its points",
         [](PixSpriteDefinition* d)
         {
             d->colliderKind = PixSpriteColliderKind::Box;
             // A box needs two points, its centre and its half size. Only the centre is given
             // here.
             d->colliderPoints = ArrayOf<Vector3>({{0, 0, 0}});
         }},
        {"mesh collider triangles past the points",
         [](PixSpriteDefinition* d)
         {
             d->colliderKind = PixSpriteColliderKind::Mesh;
             d->colliderPoints = ArrayOf<Vector3>({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
             // Indexes the collider's three points, not the four sprite vertices, so 3 is already
             // out of range.
             d->colliderTrianglesFront = ArrayOf<int32_t>({0, 1, 3});
             d->colliderTrianglesBack = ArrayOf<int32_t>({0, 2, 1});
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Guarded(
            [&]
            {
                PixSpriteDefinition* bad = QuadDefinition("bad");
                c.spoil(bad);
                PixSpriteCollectionData* atlas = NewCollection({QuadDefinition("good"), bad});
                PixSprite* sprite = NewSprite(atlas, 1);
                // Scale, colour and id changes each give the sprite another occasion to meet the
                // bad definition. Only one error may come of them, even after leaving the sprite
                // and returning to it.
                sprite->set_Scale(Vector3(2, 1, 1));
                sprite->set_Color(Color(0, 1, 0, 1));
                sprite->set_SpriteId(0);
                sprite->set_SpriteId(1);
                EXPECT_EQ(TakeErrors().size(), 1u);
                // A bad definition must not leave the sprite stuck: moving to the good one brings
                // back its four vertices.
                sprite->set_SpriteId(0);
                EXPECT_EQ(Vertices(sprite->mesh.Get()).size(), 4u);
            });
    }
}

// Colliders.

PixSpriteDefinition* Boxed(const char* name, PixSpritePhysicsKind physics, Vector3 centre, Vector3 half)
{
    PixSpriteDefinition* definition = QuadDefinition(name);
    definition->physicsKind = physics;
    definition->colliderKind = PixSpriteColliderKind::Box;
    // Point 0 is the centre and point 1 the half size, so a half of 1 becomes a collider size of 2
    // at unit scale.
    definition->colliderPoints = ArrayOf<Vector3>({centre, half});
    return definition;
}

PixSpriteDefinition* Meshed(const char* name)
{
    PixSpriteDefinition* definition = QuadDefinition(name);
    definition->colliderKind = PixSpriteColliderKind::Mesh;
    definition->colliderPoints = ArrayOf<Vector3>({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    definition->colliderTrianglesFront = ArrayOf<int32_t>({0, 1, 2});
    // The same triangle as the front list with its last two indices swapped, which reverses the
    // winding. A test can thus tell from the order which list was used.
    definition->colliderTrianglesBack = ArrayOf<int32_t>({0, 2, 1});
    definition->colliderConvex = true;
    return definition;
}

PixSpriteColliderPath* Path(std::vector<Vector2> points)
{
    auto* path = static_cast<PixSpriteColliderPath*>(PixSpriteColliderPath::StaticClass()->New());
    path->points = ArrayOf<Vector2>(points);
    return path;
}

// Makes a 2D definition with the requested number of polygon and edge outlines. The loop index
// goes into a coordinate, so the outlines differ: polygon 1 has its third point at (1, 1) and edge
// 1 ends at (2, 1).
PixSpriteDefinition* Outlined(const char* name, int32_t polygons, int32_t edges)
{
    PixSpriteDefinition* definition = QuadDefinition(name);
    definition->physicsKind = PixSpritePhysicsKind::Physics2D;
    definition->colliderKind = PixSpriteColliderKind::Mesh;
    definition->polygonShapes2D = Nakri::Array<PixSpriteColliderPath*>::New(polygons);
    for (int32_t i = 0; i < polygons; ++i)
        definition->polygonShapes2D->GetData()[i] = Path({{0, 0}, {1, 0}, {float(i), 1}});
    definition->edgeShapes2D = Nakri::Array<PixSpriteColliderPath*>::New(edges);
    for (int32_t i = 0; i < edges; ++i)
        definition->edgeShapes2D->GetData()[i] = Path({{0, 0}, {2, float(i)}});
    return definition;
}

// The cast is unchecked, so the caller must name the native type that really stands behind the
// wrapper.
template <class T> T* Native(CorvaEngine::Object* wrapper)
{
    return static_cast<T*>(GetCachedNativePointer(wrapper));
}

using ColliderTest = SpriteTest;

// ColliderTest is another name for SpriteTest: the fixture is the same, but these tests are listed
// under their own suite.
TEST_F(ColliderTest, BoxCollidersFollowTheScaleAndParkForOtherKinds)
{
    Guarded(
        [&]
        {
            PixSpriteDefinition* none = QuadDefinition("none");
            none->colliderKind = PixSpriteColliderKind::None;
            PixSpriteCollectionData* atlas =
                NewCollection({Boxed("box", PixSpritePhysicsKind::Physics3D, {0.5f, 0, 0}, {1, 0.5f, 0.1f}), none});
            PixSprite* sprite = NewSprite(atlas);
            ASSERT_TRUE(sprite->boxCollider);
            sprite->set_Scale(Vector3(2, -1, 1));
            BoxCollider* box = Native<BoxCollider>(sprite->boxCollider.Get());
            // The centre x of 0.5 times scale 2 gives 1. The size is twice the half size times the
            // scale: 4 in x, -1 in y and 0.2 in z. The 3D box keeps the sign of the scale, while
            // the 2D box further down does not.
            EXPECT_EQ(box->GetCenter(), Vector3f(1, 0, 0));
            EXPECT_EQ(box->GetSize(), Vector3f(4, -1, 0.2f));
            sprite->set_SpriteId(1);
            // A sprite without a collider does not remove the box but shrinks it to zero and moves
            // it far away in z. The component survives, so the pointer fetched above is still
            // usable here.
            EXPECT_EQ(box->GetCenter(), Vector3f(0, 0, -100000));
            EXPECT_EQ(box->GetSize(), Vector3f(0, 0, 0));
            EXPECT_TRUE(TakeErrors().empty());
        });
}

TEST_F(ColliderTest, MeshCollidersTakeTheTrianglesThatFaceTheScale)
{
    struct Case
    {
        Vector3 scale;
        std::vector<int32_t> triangles;
    };
    // One negative axis mirrors the shape and calls for the back triangles. Two cancel each other
    // out, so the front ones apply again. A zero scale counts as not mirrored.
    const Case cases[] = {
        {{1, 1, 1}, {0, 1, 2}}, {{-1, 1, 1}, {0, 2, 1}}, {{-1, -1, 1}, {0, 1, 2}}, {{0, 1, 1}, {0, 1, 2}}};
    for (const Case& c : cases)
    {
        Guarded(
            [&]
            {
                GameObject* gameObject = MakeObject("Rock", false);
                AddComponent(*gameObject, &TypeRecords::MeshFilter);
                AddComponent(*gameObject, &TypeRecords::MeshRenderer);
                auto* sprite = Script<PixSprite>(*gameObject);
                sprite->collection = NewCollection({Meshed("rock")});
                // Written to the field before activation, so the collider mesh is built with this
                // scale from the start and not refreshed by the setter.
                sprite->scale = c.scale;
                gameObject->SetActive(true);
                Adopt(sprite->mesh.Get());
                ASSERT_TRUE(sprite->meshCollider);
                ASSERT_TRUE(sprite->meshColliderMesh);
                Adopt(sprite->meshColliderMesh.Get());
                EXPECT_EQ(Triangles(sprite->meshColliderMesh.Get()), c.triangles);
                // Point 1 is (1, 0, 0), so its scaled x equals the scale itself.
                EXPECT_EQ(sprite->meshColliderPositions->GetData()[1].x, c.scale.x);
                MeshCollider* collider = Native<MeshCollider>(sprite->meshCollider.Get());
                EXPECT_TRUE(collider->GetConvex());
                EXPECT_EQ(collider->GetSharedMeshID(), Native<Object>(sprite->meshColliderMesh.Get())->GetInstanceID());
            });
    }
}

TEST_F(ColliderTest, AMeshColliderThatConflictsWithABoxIsAnErrorOnlyWhilePlaying)
{
    for (bool playing : {true, false})
    {
        SCOPED_TRACE(playing ? "playing" : "not playing");
        Guarded(
            [&]
            {
                SetGamePlaying(playing);
                GameObject* gameObject = MakeObject("Crate", false);
                AddComponent(*gameObject, &TypeRecords::MeshFilter);
                AddComponent(*gameObject, &TypeRecords::MeshRenderer);
                // The box is there before the sprite wakes. The sprite adopts it as its own
                // collider and does not add a mesh collider beside it, whether playing or not.
                // Only the report of the conflict depends on playing.
                AddComponent(*gameObject, &TypeRecords::BoxCollider);
                auto* sprite = Script<PixSprite>(*gameObject);
                sprite->collection = NewCollection({Meshed("crate")});
                gameObject->SetActive(true);
                Adopt(sprite->mesh.Get());
                EXPECT_TRUE(sprite->boxCollider);
                EXPECT_FALSE(sprite->meshCollider);
                const std::vector<std::string> errors = TakeErrors();
                EXPECT_EQ(errors.size(), playing ? 1u : 0u);
                if (!errors.empty())
                {
                    // The message has to carry the object's name so that the object can be found
                    // in the scene.
                    EXPECT_NE(errors[0].find("Crate"), std::string::npos) << errors[0];
                }
            });
    }
}

TEST_F(ColliderTest, FlatBoxesAreSizedWithoutSigns)
{
    Guarded(
        [&]
        {
            PixSprite* sprite = NewSprite(
                NewCollection({Boxed("flat", PixSpritePhysicsKind::Physics2D, {0.5f, 0.25f, 0}, {1, 0.5f, 0})}));
            ASSERT_TRUE(sprite->boxCollider2D);
            sprite->set_Scale(Vector3(-2, 1, 1));
            BoxCollider2D* box = Native<BoxCollider2D>(sprite->boxCollider2D.Get());
            // The offset follows the sign of the scale, 0.5 times -2 giving -1, but the size uses
            // its magnitude: 2 times 1 times 2 gives 4.
            EXPECT_EQ(box->GetOffset(), Vector2f(-1, 0.25f));
            EXPECT_EQ(box->GetSize(), Vector2f(4, 1));
            EXPECT_TRUE(box->GetEnabled());
            EXPECT_FALSE(sprite->boxCollider);
        });
}

TEST_F(ColliderTest, OutlineCollidersGrowAndAreSwitchedOffNeverDestroyed)
{
    Guarded(
        [&]
        {
            PixSpriteDefinition* off = QuadDefinition("off");
            off->physicsKind = PixSpritePhysicsKind::Physics2D;
            off->colliderKind = PixSpriteColliderKind::None;
            PixSpriteCollectionData* atlas = NewCollection({Outlined("one", 1, 1), Outlined("three", 3, 2), off});
            PixSprite* sprite = NewSprite(atlas);
            // Reports the enabled states in list order, for polygon and edge lists alike. The
            // length of the result is the number of colliders kept, so the comparisons below check
            // both.
            auto enabled = [](auto* list)
            {
                std::vector<bool> states;
                for (int32_t i = 0; i < list->Count(); ++i)
                    states.push_back((*list)[i]->get_enabled());
                return states;
            };
            EXPECT_EQ(enabled(sprite->polygonColliders2D), std::vector<bool>({true}));
            sprite->set_SpriteId(1);
            EXPECT_EQ(enabled(sprite->polygonColliders2D), std::vector<bool>({true, true, true}));
            EXPECT_EQ(enabled(sprite->edgeColliders2D), std::vector<bool>({true, true}));
            // Going from three polygons back to one switches off the surplus at the end of the
            // list. The components stay on the object for reuse, which is why three are still
            // counted.
            sprite->set_SpriteId(0);
            EXPECT_EQ(enabled(sprite->polygonColliders2D), std::vector<bool>({true, false, false}));
            EXPECT_EQ(enabled(sprite->edgeColliders2D), std::vector<bool>({true, false}));
            EXPECT_EQ(sprite->get_gameObject()->GetComponents<CorvaEngine::PolygonCollider2D>()->GetLength(), 3);

            // Scaled outlines are copies; unit scale hands over the definition's own.
            sprite->set_Scale(Vector3(2, 1, 1));
            // Edge 0 runs from (0, 0) to (2, 0), and scale x of 2 takes its end to (4, 0).
            const dynamic_array<Vector2f>& points = Native<EdgeCollider2D>((*sprite->edgeColliders2D)[0])->GetPoints();
            ASSERT_EQ(points.size(), 2u);
            EXPECT_EQ(points[1], Vector2f(4, 0));

            // A definition without a collider switches off both lists but empties neither, and two
            // edge components remain on the object.
            sprite->set_SpriteId(2);
            EXPECT_EQ(enabled(sprite->polygonColliders2D), std::vector<bool>({false, false, false}));
            EXPECT_EQ(enabled(sprite->edgeColliders2D), std::vector<bool>({false, false}));
            EXPECT_EQ(sprite->get_gameObject()->GetComponents<CorvaEngine::EdgeCollider2D>()->GetLength(), 2);
        });
}

TEST_F(ColliderTest, EnsureBoxColliderKeepsOneBoxOfThePhysicsKind)
{
    Guarded(
        [&]
        {
            PixSpriteDefinition* flat = QuadDefinition("flat");
            flat->physicsKind = PixSpritePhysicsKind::Physics2D;
            PixSpriteDefinition* solid = QuadDefinition("solid");
            PixSprite* sprite = NewSprite(NewCollection({solid, flat}));
            CorvaEngine::GameObject* gameObject = sprite->get_gameObject();
            // Puts a box of the wrong kind on the object for the sprite to find. The current
            // definition is 3D, so the call must remove this one and add a 3D box.
            gameObject->AddComponent<CorvaEngine::BoxCollider2D>();
            sprite->EnsureBoxCollider();
            EXPECT_EQ(gameObject->GetComponent<CorvaEngine::BoxCollider2D>(), nullptr);
            EXPECT_NE(gameObject->GetComponent<CorvaEngine::BoxCollider>(), nullptr);
            EXPECT_TRUE(sprite->boxCollider);
            sprite->set_SpriteId(1);
            sprite->EnsureBoxCollider();
            // Removal has to take effect within the call, as the lookup follows at once. The
            // sprite must also drop its reference to the old 3D box, which the last check covers.
            EXPECT_EQ(gameObject->GetComponent<CorvaEngine::BoxCollider>(), nullptr);
            EXPECT_NE(gameObject->GetComponent<CorvaEngine::BoxCollider2D>(), nullptr);
            EXPECT_FALSE(sprite->boxCollider);
        });
}

TEST_F(SpriteTest, ADestroyedSpriteTakesItsMeshesWithItAndAMissingMeshIsMadeAgain)
{
    Guarded(
        [&]
        {
            PixSprite* sprite = NewSprite(NewCollection({Meshed("rock")}));
            CorvaEngine::Mesh* first = sprite->mesh.Get();
            // Takes the mesh away behind the sprite's back. Build has to notice that its reference
            // is dead and make a new mesh, not fill the old one.
            CorvaEngine::Object::DestroyImmediate(first);
            sprite->Build();
            ASSERT_TRUE(sprite->mesh);
            EXPECT_NE(sprite->mesh.Get(), first);
            EXPECT_EQ(Vertices(sprite->mesh.Get()).size(), 4u);
            // Both meshes are fetched before the sprite is destroyed, since its fields should not
            // be read afterwards. The collider mesh is checked too because it is a separate object
            // that the sprite must also release.
            CorvaEngine::Mesh* mesh = sprite->mesh.Get();
            CorvaEngine::Mesh* colliderMesh = sprite->meshColliderMesh.Get();
            ASSERT_NE(colliderMesh, nullptr);
            CorvaEngine::Object::DestroyImmediate(sprite);
            // The normal destroy: gone once the frame's delayed destroys run.
            calls->Update(kRunDynamicFrameRate);
            EXPECT_FALSE(CorvaEngine::Object::IsAlive(mesh));
            EXPECT_FALSE(CorvaEngine::Object::IsAlive(colliderMesh));
        });
}

TEST_F(SpriteTest, AddComponentMakesASpriteByIdOrName)
{
    Guarded(
        [&]
        {
            PixSpriteCollectionData* atlas = TenQuads();
            GameObject* gameObject = MakeObject("Made");
            AddComponent(*gameObject, &TypeRecords::MeshFilter);
            AddComponent(*gameObject, &TypeRecords::MeshRenderer);
            // The sprite is complete on return: the name has been resolved to id 6 and the mesh is
            // filled.
            PixSprite* sprite = PixSprite::AddComponent(Managed(gameObject), atlas, Text("s6"));
            ASSERT_NE(sprite, nullptr);
            Adopt(sprite->mesh.Get());
            EXPECT_EQ(sprite->spriteId, 6);
            EXPECT_EQ(Vertices(sprite->mesh.Get()).size(), 4u);
            // An unknown name yields null instead of a sprite showing some default. The one error
            // names both the collection and the name that was not found.
            EXPECT_EQ(PixSprite::AddComponent(Managed(MakeObject("None")), atlas, Text("s60")), nullptr);
            const std::vector<std::string> errors = TakeErrors();
            ASSERT_EQ(errors.size(), 1u);
            EXPECT_NE(errors[0].find("Atlas"), std::string::npos);
            EXPECT_NE(errors[0].find("s60"), std::string::npos);
        });
}
} // namespace
} // namespace SpriteToolkitTests
