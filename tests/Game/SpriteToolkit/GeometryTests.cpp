/*
 * Checks the functions that count, write and index the vertices of simple, clipped, sliced and
 * tiled sprites, along with colours, anchors, corner normals and collider meshes. A caller counts
 * first, sizes its arrays from the counts, then writes positions, uvs and indices into a slot that
 * starts at an offset. Most expected numbers come from a 32-texel tile at 0.01 units per texel
 * whose u runs from 0 to 0.25 and v from 0 to 1. Arrays prefilled with marker values reveal writes
 * outside the slot. Shapes that a quad-only function does not take pass quietly, while short or
 * missing arrays give false and one logged error.
 */
#include "Game/SpriteToolkit/Sprites/PixSpriteGeometry.h"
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
using CorvaEngine::Matrix4x4;
using CorvaEngine::Vector4;
using PixToolkit::PixSpriteGeometry;
using Geometry = PixToolkit::PixSpriteGeometry;

// Marks entries that no writer should touch. None of the sprites written over it reach 9 units, so
// a stray write cannot be mistaken for the marker.
const Vector3 kSentinel(9.0f, 9.0f, 9.0f);

void ExpectNear(Vector3 actual, Vector3 expected, const char* what)
{
    // The tolerance is a thousandth of a texel at 0.01 units per texel. It absorbs float rounding
    // but still shows a whole-texel or tenth-of-a-texel mistake.
    EXPECT_NEAR(actual.x, expected.x, 1e-5f) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-5f) << what;
    EXPECT_NEAR(actual.z, expected.z, 1e-5f) << what;
}

void ExpectNear(Vector2 actual, Vector2 expected, const char* what)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-5f) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-5f) << what;
}

// Creates an array in which every entry holds the same value, so that a later comparison shows
// which entries a call changed.
template <class T> Nakri::Array<T>* Filled(int32_t length, T value)
{
    auto* array = Nakri::Array<T>::New(length);
    std::fill_n(array->GetData(), length, value);
    return array;
}

// A 32 x 32-texel sprite with its lower-left corner at the origin.
PixSpriteDefinition* Tile32()
{
    // The centre of 0.16 minus half the size of 0.32 puts the corner at 0. Tests can then read
    // positions directly as texels times 0.01.
    return QuadDefinition("tile", 0.32f, 0.32f, 0.16f, 0.16f);
}

// Signed area of triangle (a, b, c) in the xy plane: every toolkit quad is
// wound clockwise seen from the camera, so the area is negative.
float SignedArea(Vector3 a, Vector3 b, Vector3 c)
{
    // The result is twice the area, which is enough because only the sign is used. For (0,0),
    // (0,1), (1,0) it is 0 * 0 - 1 * 1 = -1, which is clockwise.
    return (b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y);
}

class GeometryTest : public SpriteSceneTest
{
};

TEST_F(GeometryTest, CountsByKindAndShape)
{
    Guarded(
        [&]
        {
            PixSpriteDefinition* quad = Tile32();
            PixSpriteDefinition* triangle = QuadDefinition("triangle");
            // Three vertices make this a shape that only the simple functions take. The clipped
            // and sliced counts return 0 and 0 for it without logging.
            triangle->vertexPositions = ArrayOf<Vector3>({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
            triangle->triangleIndices = ArrayOf<int32_t>({0, 2, 1});
            struct Case
            {
                const char* name;
                PixSpriteDefinition* definition;
                int32_t kind;
                int32_t vertices, indices;
            };
            // A sliced sprite is a grid of 4 x 4 vertices with nine cells of six indices, 54 in
            // all, or 48 when the centre cell is left out. For tiles, 50 / 32 rounds up to 2 on
            // both axes, so four tiles give 16 vertices and 24 indices.
            const Case cases[] = {
                {"simple quad", quad, 0, 4, 6},         {"simple triangle", triangle, 0, 3, 3},
                {"clipped quad", quad, 1, 4, 6},        {"clipped triangle", triangle, 1, 0, 0},
                {"sliced quad", quad, 2, 16, 54},       {"sliced border only", quad, 3, 16, 48},
                {"sliced triangle", triangle, 2, 0, 0}, {"tiled 50 x 50 of 32", quad, 4, 16, 24},
                {"no definition", nullptr, 1, 0, 0},
            };
            for (const Case& c : cases)
            {
                // Starting at -1 proves that the functions write both counts even when the answer
                // is 0, as for the null definition.
                int32_t vertices = -1, indices = -1;
                switch (c.kind)
                {
                case 0:
                    Geometry::CountSimpleGeometry(vertices, indices, c.definition);
                    break;
                case 1:
                    Geometry::CountClippedGeometry(vertices, indices, c.definition);
                    break;
                case 2:
                    Geometry::CountSlicedGeometry(vertices, indices, c.definition, false);
                    break;
                case 3:
                    Geometry::CountSlicedGeometry(vertices, indices, c.definition, true);
                    break;
                case 4:
                    Geometry::CountTiledGeometry(vertices, indices, c.definition, Vector2(50, 50));
                    break;
                }
                EXPECT_EQ(vertices, c.vertices) << c.name;
                EXPECT_EQ(indices, c.indices) << c.name;
            }
            EXPECT_TRUE(Errors().empty());
        });
}

TEST_F(GeometryTest, WritersFillTheirSlotOfABatchedArrayAndOffsetTheirIndices)
{
    Guarded(
        [&]
        {
            PixSpriteDefinition* quad = Tile32();
            // The one offset serves both the vertex slot and the index slot, while kFirst is the
            // number of the sprite's first vertex inside the batch. Keeping the two values
            // different shows up any mix-up between where an index is stored and what it refers
            // to.
            constexpr int32_t kOffset = 5, kFirst = 100;
            struct Case
            {
                const char* name;
                int32_t vertices, indices;
            };
            const Case cases[] = {{"simple", 4, 6}, {"clipped", 4, 6}, {"sliced", 16, 54}, {"tiled", 16, 24}};
            for (int32_t kind = 0; kind < 4; ++kind)
            {
                const Case& c = cases[kind];
                // One spare entry follows the slot. For the simple case the array has 10 entries,
                // the slot is 5 to 8, and entries 0, 4 and 9 must keep the marker.
                auto* positions = Filled(kOffset + c.vertices + 1, kSentinel);
                auto* uvs = Filled(kOffset + c.vertices + 1, Vector2(9, 9));
                auto* indices = Filled<int32_t>(kOffset + c.indices + 1, -7);
                Vector3 centre, extents;
                switch (kind)
                {
                case 0:
                    Geometry::WriteSimpleGeometry(positions, uvs, nullptr, nullptr, kOffset, quad, Vector3(1, 1, 1));
                    // Geometry and indices are written by separate calls that must agree on the
                    // definition and, for sliced and tiled sprites, on the border flag or the
                    // dimensions. Otherwise the indices would name vertices that were never
                    // written.
                    Geometry::WriteSimpleIndices(indices, kOffset, kFirst, quad);
                    break;
                case 1:
                    Geometry::WriteClippedGeometry(positions, uvs, kOffset, centre, extents, quad, Vector3(1, 1, 1),
                                                   Vector2(0, 0), Vector2(1, 1), 0, 0.5f);
                    Geometry::WriteClippedIndices(indices, kOffset, kFirst, quad);
                    break;
                case 2:
                    Geometry::WriteSlicedGeometry(positions, uvs, kOffset, centre, extents, quad, 0, Vector3(1, 1, 1),
                                                  Vector2(50, 50), Vector2(0.2f, 0.2f), Vector2(0.2f, 0.2f), 0, 0.5f);
                    Geometry::WriteSlicedIndices(indices, kOffset, kFirst, quad, false);
                    break;
                case 3:
                    Geometry::WriteTiledGeometry(positions, uvs, kOffset, centre, extents, quad, 0, Vector3(1, 1, 1),
                                                 Vector2(50, 50), 0, 0.5f);
                    Geometry::WriteTiledIndices(indices, kOffset, kFirst, quad, Vector2(50, 50));
                    break;
                }
                // Looks at the first entry of the array and at the neighbours directly before and
                // after the slot, where an error of one in the offset or the count would land.
                for (int32_t i : {0, kOffset - 1, kOffset + c.vertices})
                    ExpectNear(positions->GetData()[i], kSentinel, c.name);
                // Lower-left corner of the first quad at the slot's start.
                ExpectNear(positions->GetData()[kOffset], Vector3(0, 0, 0), c.name);
                for (int32_t i : {0, kOffset - 1, kOffset + c.indices})
                    EXPECT_EQ(indices->GetData()[i], -7) << c.name;
                // Indices have to lie in [kFirst, kFirst + vertices), for example 100 to 103 for
                // the simple quad. A lower or higher value would draw from another sprite's
                // vertices in the batch.
                for (int32_t i = 0; i < c.indices; ++i)
                {
                    EXPECT_GE(indices->GetData()[kOffset + i], kFirst) << c.name;
                    EXPECT_LT(indices->GetData()[kOffset + i], kFirst + c.vertices) << c.name;
                }
            }
            EXPECT_TRUE(Errors().empty());
        });
}

TEST_F(GeometryTest, ReshapedQuadsRunLowerLeftLowerRightUpperLeftUpperRight)
{
    Guarded(
        [&]
        {
            PixSpriteDefinition* quad = QuadDefinition("q", 2.0f, 1.0f);
            // Sixteen entries are more than either call below needs; both write their quad to
            // entries 0 to 3.
            auto* positions = Nakri::Array<Vector3>::New(16);
            auto* uvs = Nakri::Array<Vector2>::New(16);
            Vector3 centre, extents;
            Geometry::WriteClippedGeometry(positions, uvs, 0, centre, extents, quad, Vector3(1, 1, 1), Vector2(0, 0),
                                           Vector2(1, 1), 0, 0.5f);
            // The quad is 2 x 1 around the origin, so its corners lie at plus or minus 1 and 0.5.
            // The upper left comes before the upper right, so the four vertices run in two rows
            // and not around the outline.
            const Vector3 corners[] = {{-1, -0.5f, 0}, {1, -0.5f, 0}, {-1, 0.5f, 0}, {1, 0.5f, 0}};
            const Vector2 cornerUvs[] = {{0, 0}, {0.25f, 0}, {0, 1}, {0.25f, 1}};
            for (int32_t i = 0; i < 4; ++i)
            {
                ExpectNear(positions->GetData()[i], corners[i], "clipped corner");
                ExpectNear(uvs->GetData()[i], cornerUvs[i], "clipped uv");
            }
            // A cut tile keeps the same order.
            PixSpriteDefinition* tile = Tile32();
            // The dimensions are in texels: 16 of 32 on each axis leaves one tile cut to half. The
            // corner lands at 0.16 units, u stops at 0.125 of 0.25 and v at 0.5 of 1.
            Geometry::WriteTiledGeometry(positions, uvs, 0, centre, extents, tile, 0, Vector3(1, 1, 1), Vector2(16, 16),
                                         0, 0.5f);
            const Vector3 cut[] = {{0, 0, 0}, {0.16f, 0, 0}, {0, 0.16f, 0}, {0.16f, 0.16f, 0}};
            const Vector2 cutUvs[] = {{0, 0}, {0.125f, 0}, {0, 0.5f}, {0.125f, 0.5f}};
            for (int32_t i = 0; i < 4; ++i)
            {
                ExpectNear(positions->GetData()[i], cut[i], "cut tile corner");
                ExpectNear(uvs->GetData()[i], cutUvs[i], "cut tile uv");
            }
        });
}

// Covers how colour, multiplier and premultiplication combine. The multiplier scales alpha, and
// premultiplied colours then have red, green and blue scaled by that final alpha as well.
TEST_F(GeometryTest, SpriteColoursPlainAndPremultiplied)
{
    Guarded(
        [&]
        {
            struct Case
            {
                const char* name;
                Color colour;
                float multiplier;
                bool premultiplied;
                Color32 expected;
            };
            // Conversion to bytes truncates: 0.5 * 255 = 127.5 becomes 127, not 128. In the
            // premultiplied row with a half multiplier, alpha drops to 0.5 first and white turns
            // to 127 as a result, whereas the plain row keeps 255.
            const Case cases[] = {
                {"premultiplied half alpha", Color(1, 1, 1, 0.5f), 1.0f, true, Color32(127, 127, 127, 127)},
                {"plain half multiplier", Color(1, 1, 1, 1), 0.5f, false, Color32(255, 255, 255, 127)},
                {"premultiplied half multiplier", Color(1, 1, 1, 1), 0.5f, true, Color32(127, 127, 127, 127)},
                {"plain tint kept", Color(1, 0.5f, 0, 0.5f), 1.0f, false, Color32(255, 127, 0, 127)},
            };
            for (const Case& c : cases)
            {
                // Six entries with four written from index 1 leave one untouched entry at either
                // end, at 0 and 5.
                auto* colours = Filled(6, Color32(1, 2, 3, 4));
                Geometry::WriteSpriteColors(colours, 1, 4, c.colour, c.multiplier, c.premultiplied);
                for (int32_t i = 0; i < 6; ++i)
                {
                    const Color32 expected = i >= 1 && i < 5 ? c.expected : Color32(1, 2, 3, 4);
                    const Color32 actual = colours->GetData()[i];
                    EXPECT_EQ(actual.r, expected.r) << c.name << " " << i;
                    EXPECT_EQ(actual.g, expected.g) << c.name << " " << i;
                    EXPECT_EQ(actual.b, expected.b) << c.name << " " << i;
                    EXPECT_EQ(actual.a, expected.a) << c.name << " " << i;
                }
            }
            // A count of zero or less returns before the array is looked at. That is why the null
            // array further down neither fails nor logs an error.
            for (int32_t count : {0, -3})
            {
                auto* colours = Filled(2, Color32(1, 2, 3, 4));
                Geometry::WriteSpriteColors(colours, 0, count, Color(1, 1, 1, 1), 1.0f, false);
                EXPECT_EQ(colours->GetData()[0].r, 1) << count;
                // Nothing to write needs no array either.
                Geometry::WriteSpriteColors(nullptr, 0, count, Color(1, 1, 1, 1), 1.0f, false);
            }
            EXPECT_TRUE(Errors().empty());
        });
}

// The anchor number works as row * 3 + column. The column gives 0, half or the full width, and the
// rows give the full height, half and 0 in that order. Numbers outside 0 to 8 give no offset at
// all.
TEST_F(GeometryTest, AnchorPixelOffsetTruncatesTowardZero)
{
    Guarded(
        [&]
        {
            struct Case
            {
                int32_t anchor;
                float width, height;
                Vector2 expected;
            };
            // Halves are cut toward zero: 33 / 2 = 16.5 becomes 16 and -16.5 becomes -16, where
            // rounding down would give -17. Full sizes are truncated too, so 33.7 becomes 33.
            const Case cases[] = {
                {0, 33, 17, {0, 17}},     {1, 33, 17, {16, 17}},     {2, 33, 17, {33, 17}}, {3, 33, 17, {0, 8}},
                {4, 33, 17, {16, 8}},     {5, 33, 17, {33, 8}},      {6, 33, 17, {0, 0}},   {7, 33, 17, {16, 0}},
                {8, 33, 17, {33, 0}},     {9, 33, 17, {0, 0}},       {-1, 33, 17, {0, 0}},  {8, 33.7f, 17.9f, {33, 0}},
                {4, -33, -17, {-16, -8}}, {0, 5.5f, -2.5f, {0, -2}},
            };
            for (const Case& c : cases)
            {
                const Vector2 offset = Geometry::AnchorPixelOffset(c.anchor, c.width, c.height);
                // Exact comparison is right here because the results are whole numbers, which
                // floats of this size hold without error.
                EXPECT_EQ(offset.x, c.expected.x) << c.anchor << " " << c.width;
                EXPECT_EQ(offset.y, c.expected.y) << c.anchor << " " << c.height;
            }
        });
}

TEST_F(GeometryTest, ClippedGeometryMapsThroughTheUntrimmedThenTheTrimmedBounds)
{
    Guarded(
        [&]
        {
            // Untrimmed 2 x 2 around the origin; the trimmed geometry is its right half.
            PixSpriteDefinition* trimmed = QuadDefinition("trimmed", 1.0f, 2.0f, 0.5f, 0.0f);
            // The first entry of the bounds is the centre and the second the full size, so the
            // untrimmed box spans -1 to 1 while the quad's own vertices span x from 0 to 1.
            trimmed->untrimmedMeshBounds = ArrayOf<Vector3>({{0, 0, 0}, {2, 2, 0}});
            PixSpriteDefinition* whole = QuadDefinition("whole", 2.0f, 1.0f);
            PixSpriteDefinition* turned = QuadDefinition("turned", 2.0f, 1.0f);
            // With this orientation the region is turned in the atlas: moving right across the
            // sprite raises v, and moving up raises u. An x clip therefore has to cut v.
            turned->atlasOrientation = 2;
            struct Case
            {
                const char* name;
                PixSpriteDefinition* definition;
                Vector2 bottomLeft, topRight;
                Vector3 lo, hi;
                Vector2 uv[4];
            };
            // Clip fractions first become positions in the untrimmed box and are then limited to
            // the trimmed one. For the trimmed sprite, 0.75 gives x = -1 + 0.75 * 2 = 0.5, which
            // is half of the trimmed width and so u = 0.125. A fraction of 0.25 gives -0.5, left
            // of the trim, and the quad collapses to zero width at x = 0.
            const Case cases[] = {
                {"whole",
                 whole,
                 {0, 0},
                 {1, 1},
                 {-1, -0.5f, 0},
                 {1, 0.5f, 0},
                 {{0, 0}, {0.25f, 0}, {0, 1}, {0.25f, 1}}},
                {"left half",
                 whole,
                 {0, 0},
                 {0.5f, 1},
                 {-1, -0.5f, 0},
                 {0, 0.5f, 0},
                 {{0, 0}, {0.125f, 0}, {0, 1}, {0.125f, 1}}},
                {"outside 0 to 1 acts as 0 and 1",
                 whole,
                 {-1, -2},
                 {3, 1.5f},
                 {-1, -0.5f, 0},
                 {1, 0.5f, 0},
                 {{0, 0}, {0.25f, 0}, {0, 1}, {0.25f, 1}}},
                {"outside the trim collapses at the nearer edge",
                 trimmed,
                 {0, 0},
                 {0.25f, 1},
                 {0, -1, 0},
                 {0, 1, 0},
                 {{0, 0}, {0, 0}, {0, 1}, {0, 1}}},
                {"through the trim",
                 trimmed,
                 {0, 0},
                 {0.75f, 1},
                 {0, -1, 0},
                 {0.5f, 1, 0},
                 {{0, 0}, {0.125f, 0}, {0, 1}, {0.125f, 1}}},
                {"turned right half starts v half way",
                 turned,
                 {0.5f, 0},
                 {1, 1},
                 {0, -0.5f, 0},
                 {1, 0.5f, 0},
                 {{0, 0.5f}, {0, 1}, {0.25f, 0.5f}, {0.25f, 1}}},
                {"turned left half keeps the u range and halves v",
                 turned,
                 {0, 0},
                 {0.5f, 1},
                 {-1, -0.5f, 0},
                 {0, 0.5f, 0},
                 {{0, 0}, {0, 0.5f}, {0.25f, 0}, {0.25f, 0.5f}}},
            };
            for (const Case& c : cases)
            {
                // Exactly four entries, the least the writer accepts at offset 0.
                auto* positions = Nakri::Array<Vector3>::New(4);
                auto* uvs = Nakri::Array<Vector2>::New(4);
                Vector3 centre, extents;
                Geometry::WriteClippedGeometry(positions, uvs, 0, centre, extents, c.definition, Vector3(1, 1, 1),
                                               c.bottomLeft, c.topRight, 0.25f, 0.75f);
                // Entries 0 and 3 are opposite corners, and the next two checks build the
                // remaining corners from them. A swap of entries 1 and 2 would be caught there.
                ExpectNear(positions->GetData()[0], c.lo, c.name);
                ExpectNear(positions->GetData()[3], c.hi, c.name);
                ExpectNear(positions->GetData()[1], Vector3(c.hi.x, c.lo.y, 0), c.name);
                ExpectNear(positions->GetData()[2], Vector3(c.lo.x, c.hi.y, 0), c.name);
                for (int32_t i = 0; i < 4; ++i)
                    ExpectNear(uvs->GetData()[i], c.uv[i], c.name);
                // The last two arguments of the call, 0.25 and 0.75, come back unchanged as the z
                // of the centre and of the extents. Only x and y are derived from the clipped
                // corners.
                ExpectNear(centre, Vector3((c.lo.x + c.hi.x) / 2, (c.lo.y + c.hi.y) / 2, 0.25f), c.name);
                ExpectNear(extents, Vector3((c.hi.x - c.lo.x) / 2, (c.hi.y - c.lo.y) / 2, 0.75f), c.name);
            }
            // Scaled and mirrored: extents keep their sign.
            auto* positions = Nakri::Array<Vector3>::New(4);
            auto* uvs = Nakri::Array<Vector2>::New(4);
            Vector3 centre, extents;
            // An x scale of -2 moves the left edge from -1 to 2 and the right edge to -2, so half
            // the span is (-2 - 2) / 2 = -2. Code that reads these extents has to cope with a
            // negative value.
            Geometry::WriteClippedGeometry(positions, uvs, 0, centre, extents, whole, Vector3(-2, 1, 1), Vector2(0, 0),
                                           Vector2(1, 1), 0, 0.5f);
            ExpectNear(positions->GetData()[0], Vector3(2, -0.5f, 0), "mirrored lower left");
            ExpectNear(extents, Vector3(-2, 0.5f, 0.5f), "mirrored extents");
            EXPECT_TRUE(Errors().empty());
        });
}

TEST_F(GeometryTest, NonQuadsGiveNoClippedOrSlicedGeometryAndZeroBounds)
{
    Guarded(
        [&]
        {
            PixSpriteDefinition* triangle = QuadDefinition("triangle");
            // Only the vertex count changes. The arrays below are big enough for a sliced sprite,
            // so the lack of output comes from the shape and not from a short array.
            triangle->vertexPositions = ArrayOf<Vector3>({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
            auto* positions = Filled(16, kSentinel);
            auto* uvs = Filled(16, Vector2(9, 9));
            auto* indices = Filled<int32_t>(54, -7);
            // Starting at 5 shows that the bounds are actively set to zero. A caller that reuses
            // its variables would otherwise keep the bounds of an earlier sprite.
            Vector3 centre(5, 5, 5), extents(5, 5, 5);
            Geometry::WriteClippedGeometry(positions, uvs, 0, centre, extents, triangle, Vector3(1, 1, 1),
                                           Vector2(0, 0), Vector2(1, 1), 1, 1);
            ExpectNear(centre, Vector3(0, 0, 0), "clipped centre");
            ExpectNear(extents, Vector3(0, 0, 0), "clipped extents");
            centre = extents = Vector3(5, 5, 5);
            Geometry::WriteSlicedGeometry(positions, uvs, 0, centre, extents, triangle, 0, Vector3(1, 1, 1),
                                          Vector2(50, 50), Vector2(0.2f, 0.2f), Vector2(0.2f, 0.2f), 1, 1);
            ExpectNear(centre, Vector3(0, 0, 0), "sliced centre");
            ExpectNear(extents, Vector3(0, 0, 0), "sliced extents");
            Geometry::WriteClippedIndices(indices, 0, 0, triangle);
            Geometry::WriteSlicedIndices(indices, 0, 0, triangle, false);
            ExpectNear(positions->GetData()[0], kSentinel, "positions untouched");
            EXPECT_EQ(indices->GetData()[0], -7);
            // A shape that does not fit is treated as having nothing to draw, in line with the
            // zero counts, and is not reported as an error.
            EXPECT_TRUE(Errors().empty());
        });
}

TEST_F(GeometryTest, SlicedBordersAreFractionsOfTheQuadAndKeepTheirTexelWidth)
{
    Guarded(
        [&]
        {
            PixSpriteDefinition* quad = Tile32();
            auto* positions = Nakri::Array<Vector3>::New(16);
            auto* uvs = Nakri::Array<Vector2>::New(16);
            Vector3 centre, extents;
            // Borders of a quarter of 32 texels: 8 texels, 0.08 units, at any size.
            for (float width : {100.0f, 200.0f})
            {
                // Borders are fractions of the definition's own size, not of the requested
                // dimensions. Changing the width from 100 to 200 therefore stretches the middle
                // column only.
                Geometry::WriteSlicedGeometry(positions, uvs, 0, centre, extents, quad, 0, Vector3(1, 1, 1),
                                              Vector2(width, 50), Vector2(0.25f, 0.25f), Vector2(0.25f, 0.25f), 0,
                                              0.5f);
                const float w = width * 0.01f;
                // At width 100, w is 1 and the columns are 0, 0.08, 0.92 and 1. The texture splits
                // at the same fractions: 0.25 * 0.25 = 0.0625 and 0.75 * 0.25 = 0.1875.
                const float columns[] = {0, 0.08f, w - 0.08f, w};
                const float rows[] = {0, 0.08f, 0.42f, 0.5f};
                const float columnU[] = {0, 0.0625f, 0.1875f, 0.25f};
                const float rowV[] = {0, 0.25f, 0.75f, 1};
                for (int32_t r = 0; r < 4; ++r)
                    for (int32_t c = 0; c < 4; ++c)
                    {
                        // Vertices are stored row by row from the bottom, four to a row, so column
                        // c of row r is entry 4 * r + c.
                        ExpectNear(positions->GetData()[4 * r + c], Vector3(columns[c], rows[r], 0), "grid");
                        ExpectNear(uvs->GetData()[4 * r + c], Vector2(columnU[c], rowV[r]), "grid uv");
                    }
            }
            // Smaller than the two borders: the middle row and column invert.
            Geometry::WriteSlicedGeometry(positions, uvs, 0, centre, extents, quad, 0, Vector3(1, 1, 1),
                                          Vector2(10, 10), Vector2(0.25f, 0.25f), Vector2(0.25f, 0.25f), 0, 0.5f);
            // At 10 texels the sprite is 0.1 units wide and each border still takes 0.08. The
            // third column therefore falls at 0.1 - 0.08 = 0.02, left of the second at 0.08,
            // because borders are neither shrunk nor limited to fit.
            EXPECT_LT(positions->GetData()[2].x, positions->GetData()[1].x);
            EXPECT_LT(positions->GetData()[8].y, positions->GetData()[4].y);
            ExpectNear(positions->GetData()[2], Vector3(0.02f, 0, 0), "inverted column");
        });
}

TEST_F(GeometryTest, SlicedAnchorsAreWholeTexelsAndBoundsAreScaled)
{
    Guarded(
        [&]
        {
            PixSpriteDefinition* quad = Tile32();
            auto* positions = Nakri::Array<Vector3>::New(16);
            auto* uvs = Nakri::Array<Vector2>::New(16);
            struct Case
            {
                int32_t anchor;
                Vector2 originTexels;
            };
            // Origins are negative shifts in whole texels: half of 33 is 16.5, cut to 16. The rows
            // run the other way from AnchorPixelOffset, since anchors 0 to 2 have no y shift here
            // and 6 to 8 shift by the full height. Numbers outside 0 to 8 behave like 0.
            const Case cases[] = {{0, {0, 0}},     {1, {-16, 0}},  {2, {-33, 0}}, {3, {0, -8}},
                                  {4, {-16, -8}},  {5, {-33, -8}}, {6, {0, -17}}, {7, {-16, -17}},
                                  {8, {-33, -17}}, {9, {0, 0}},    {-4, {0, 0}}};
            for (const Case& c : cases)
            {
                Vector3 centre, extents;
                // The x scale of 2 is applied after the anchor shift, so it scales the shift as
                // well as the size.
                Geometry::WriteSlicedGeometry(positions, uvs, 0, centre, extents, quad, c.anchor, Vector3(2, 1, 1),
                                              Vector2(33, 17), Vector2(0.1f, 0.1f), Vector2(0.1f, 0.1f), 0.3f, 0.4f);
                const Vector3 origin(c.originTexels.x * 0.01f, c.originTexels.y * 0.01f, 0);
                ExpectNear(positions->GetData()[0], Vector3(2 * origin.x, origin.y, 0), "anchor origin");
                ExpectNear(positions->GetData()[15], Vector3(2 * (origin.x + 0.33f), origin.y + 0.17f, 0), "far");
                // The bounds follow the truncated origin. For anchor 4 the centre is 2 * (0.165 -
                // 0.16) = 0.01, not 0, because the odd half texel remains.
                ExpectNear(centre, Vector3(2 * (0.165f + origin.x), 0.085f + origin.y, 0.3f), "centre");
                ExpectNear(extents, Vector3(0.33f, 0.085f, 0.4f), "extents");
            }
        });
}

// Uses CountTiledGeometry to size the arrays, as a caller would, and then looks at the last tile
// of the first row and the first tile of the top row, where the cuts fall.
TEST_F(GeometryTest, TiledCountsFullAndCutTiles)
{
    Guarded(
        [&]
        {
            PixSpriteDefinition* tile = Tile32();
            struct Case
            {
                const char* name;
                Vector2 dimensions;
                Vector3 scale;
                int32_t columns, rows;
                float lastFx, lastFy;
            };
            // lastFx and lastFy say how much of the last column and row is left. With 50 of 32
            // texels, one whole tile leaves 18, hence 18 / 32. At 63.95 the second tile lacks only
            // 0.05 of a texel and counts as whole, so its edge must reach 0.64 and not 0.6395.
            const Case cases[] = {
                {"default 50 of 32", {50, 50}, {1, 1, 1}, 2, 2, 18.0f / 32, 18.0f / 32},
                {"exactly three wide", {96, 32}, {1, 1, 1}, 3, 1, 1, 1},
                {"two and a half", {80, 32}, {1, 1, 1}, 3, 1, 0.5f, 1},
                {"two and a half mirrored", {80, 32}, {-1, 1, 1}, 3, 1, 0.5f, 1},
                {"short of whole by under a tenth of a texel", {63.95f, 32}, {1, 1, 1}, 2, 1, 1, 1},
            };
            for (const Case& c : cases)
            {
                int32_t vertices = 0, indices = 0;
                // The count takes no scale, so a mirrored sprite has as many tiles as a plain one;
                // only the positions change sign.
                Geometry::CountTiledGeometry(vertices, indices, tile, c.dimensions);
                const int32_t tiles = c.columns * c.rows;
                // These have to hold before going on, because the counts size the arrays and the
                // checks below index them by columns and rows.
                ASSERT_EQ(vertices, 4 * tiles) << c.name;
                ASSERT_EQ(indices, 6 * tiles) << c.name;
                auto* positions = Nakri::Array<Vector3>::New(vertices);
                auto* uvs = Nakri::Array<Vector2>::New(vertices);
                Vector3 centre, extents;
                Geometry::WriteTiledGeometry(positions, uvs, 0, centre, extents, tile, 0, c.scale, c.dimensions, 0,
                                             0.5f);
                const float sx = c.scale.x;
                // The last tile of the first row.
                const int32_t last = 4 * (c.columns - 1);
                const float x0 = sx * 0.32f * float(c.columns - 1);
                ExpectNear(positions->GetData()[last], Vector3(x0, 0, 0), c.name);
                ExpectNear(positions->GetData()[last + 1], Vector3(x0 + sx * 0.32f * c.lastFx, 0, 0), c.name);
                ExpectNear(uvs->GetData()[last + 1], Vector2(0.25f * c.lastFx, 0), c.name);
                // The first tile is whole unless it is the last too.
                if (c.columns > 1)
                    ExpectNear(positions->GetData()[3], Vector3(sx * 0.32f, 0.32f * (c.rows > 1 ? 1 : c.lastFy), 0),
                               c.name);
                if (c.rows > 1)
                {
                    // First vertex of the top row, 8 for two columns and two rows. Entry top + 2
                    // is the upper left corner of that tile, which shows the y cut without any x
                    // cut.
                    const int32_t top = 4 * c.columns * (c.rows - 1);
                    ExpectNear(positions->GetData()[top + 2], Vector3(0, 0.32f * (c.rows - 1 + c.lastFy), 0), c.name);
                    ExpectNear(uvs->GetData()[top + 2], Vector2(0, c.lastFy), c.name);
                }
            }
            EXPECT_TRUE(Errors().empty());
        });
}

TEST_F(GeometryTest, TiledAnchorsAreNotTruncatedAndTurnedRegionsSwapTheCut)
{
    Guarded(
        [&]
        {
            PixSpriteDefinition* tile = Tile32();
            auto* positions = Nakri::Array<Vector3>::New(16);
            auto* uvs = Nakri::Array<Vector2>::New(16);
            Vector3 centre, extents;
            // Anchor 4 shifts by exactly half, -0.165 and -0.085, where the sliced writer would
            // use -0.16 and -0.08. The bounds are therefore centred on 0 even with odd texel
            // sizes.
            Geometry::WriteTiledGeometry(positions, uvs, 0, centre, extents, tile, 4, Vector3(1, 1, 1), Vector2(33, 17),
                                         0.3f, 0.4f);
            ExpectNear(centre, Vector3(0, 0, 0.3f), "middle centre bounds");
            ExpectNear(extents, Vector3(0.165f, 0.085f, 0.4f), "extents");
            ExpectNear(positions->GetData()[0], Vector3(-0.165f, -0.085f, 0), "first tile at the anchor");
            Geometry::WriteTiledGeometry(positions, uvs, 0, centre, extents, tile, 8, Vector3(1, 1, 1), Vector2(33, 17),
                                         0, 0.5f);
            ExpectNear(positions->GetData()[0], Vector3(-0.33f, -0.17f, 0), "upper right");

            // A turned region: the x cut runs along v, the y cut along u.
            tile->atlasOrientation = 1;
            // 16 of 32 texels cut x to 0.5 and 24 of 32 cut y to 0.75. In the turned region the
            // 0.5 applies to v and the 0.75 to u, giving 0.25 * 0.75 = 0.1875, while the positions
            // keep x and y as they are.
            Geometry::WriteTiledGeometry(positions, uvs, 0, centre, extents, tile, 0, Vector3(1, 1, 1), Vector2(16, 24),
                                         0, 0.5f);
            ExpectNear(uvs->GetData()[0], Vector2(0, 0), "turned u0");
            ExpectNear(uvs->GetData()[1], Vector2(0, 0.5f), "turned lower right");
            ExpectNear(uvs->GetData()[2], Vector2(0.25f * 0.75f, 0), "turned upper left");
            ExpectNear(uvs->GetData()[3], Vector2(0.25f * 0.75f, 0.5f), "turned upper right");
            ExpectNear(positions->GetData()[3], Vector3(0.16f, 0.24f, 0), "turned cut size");
        });
}

TEST_F(GeometryTest, TiledIndicesRepeatTheDefinitionsQuadPerTile)
{
    Guarded(
        [&]
        {
            PixSpriteDefinition* tile = Tile32();
            auto* indices = Nakri::Array<int32_t>::New(24);
            // The third argument is the first vertex number. Tile t then starts at 10 + 4 * t, so
            // the second tile uses vertices 14 to 17.
            Geometry::WriteTiledIndices(indices, 0, 10, tile, Vector2(50, 50));
            for (int32_t t = 0; t < 4; ++t)
                for (int32_t k = 0; k < 6; ++k)
                    EXPECT_EQ(indices->GetData()[6 * t + k], 10 + 4 * t + PixToolkit::kQuadTriangleIndices[k]);
        });
}

// A position's place within the span gives dx and dy, and the four corners, in the order lower
// left, lower right, upper left, upper right, are weighted by (1-dx)(1-dy), dx(1-dy), (1-dx)dy and
// dx*dy.
TEST_F(GeometryTest, CornerNormalsAreBilinearWeights)
{
    Guarded(
        [&]
        {
            auto* positions =
                ArrayOf<Vector3>({{0, 0, 0}, {2, 0, 0}, {0, 1, 0}, {2, 1, 0}, {0.5f, 0.25f, 0}, {4, 0, 0}});
            // The first three corners are unit axes, so each component of a result can be traced
            // to its weight. The fourth is all ones and adds its weight to every component.
            auto* corners = ArrayOf<Vector3>({{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 1}});
            auto* cornerTangents = ArrayOf<Vector4>({{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, -1}, {1, 1, 1, -1}});
            auto* normals = Nakri::Array<Vector3>::New(6);
            // Shorter than the positions: only the entries it has are written.
            auto* tangents = Filled(5, Vector4(7, 7, 7, 7));
            // The results are plain weighted sums and are not normalised: the inside point gives
            // (0.625, 0.25, 0.25), which is shorter than 1.
            Geometry::InterpolateCornerNormals(positions, corners, cornerTangents, normals, tangents, Vector3(0, 0, 0),
                                               Vector3(2, 1, 0));
            for (int32_t i = 0; i < 4; ++i)
                ExpectNear(normals->GetData()[i], corners->GetData()[i], "corner");
            // dx 0.25, dy 0.25: w = 0.5625, 0.1875, 0.1875, 0.0625.
            ExpectNear(normals->GetData()[4], Vector3(0.625f, 0.25f, 0.25f), "inside");
            // Outside the span the weights extrapolate (dx 2).
            ExpectNear(normals->GetData()[5], Vector3(-1, 2, 0), "extrapolated");
            // The w of a tangent is blended like its other components, here to 0.375 + 0.125 =
            // 0.5, so it does not have to come out as 1 or -1.
            const Vector4 t = tangents->GetData()[4];
            EXPECT_NEAR(t.w, 0.5625f + 0.1875f - 0.1875f - 0.0625f, 1e-5f);
            // Corner arrays other than four entries are skipped.
            auto* untouched = Filled(6, kSentinel);
            Geometry::InterpolateCornerNormals(positions, ArrayOf<Vector3>({{1, 0, 0}}), nullptr, untouched, nullptr,
                                               Vector3(0, 0, 0), Vector3(2, 1, 0));
            ExpectNear(untouched->GetData()[0], kSentinel, "three corners skipped");
            // A flat span gives finite normals.
            Geometry::InterpolateCornerNormals(positions, corners, nullptr, normals, nullptr, Vector3(0, 0, 0),
                                               Vector3(0, 0, 0));
            EXPECT_TRUE(std::isfinite(normals->GetData()[4].x));
        });
}

TEST_F(GeometryTest, BoxColliderMeshFacesOutwardAndMirrorsTakeTheBackwardTable)
{
    Guarded(
        [&]
        {
            // Outward: each forward triangle's normal points away from the box centre.
            for (int32_t t = 0; t < 12; ++t)
            {
                const int32_t* tri = &Geometry::boxIndicesForward[3 * t];
                const Vector3 a = Geometry::boxUnitVertices[tri[0]], b = Geometry::boxUnitVertices[tri[1]],
                              c = Geometry::boxUnitVertices[tri[2]];
                // The cross product depends on the order of the corners, so a triangle listed the
                // wrong way round gives a negative dot product with its own centre point, seen
                // from the origin.
                const Vector3 normal = Vector3::Cross(b - a, c - a);
                EXPECT_GT(Vector3::Dot(normal, (a + b + c) / 3.0f), 0.0f) << t;
                // The backward table holds the same triangles with the last two corners swapped.
                // Swapping two corners turns the facing round without changing the area covered.
                const int32_t* back = &Geometry::boxIndicesBackward[3 * t];
                EXPECT_EQ(back[0], tri[0]);
                EXPECT_EQ(back[1], tri[2]);
                EXPECT_EQ(back[2], tri[1]);
            }
            struct Case
            {
                const char* name;
                Vector3 diagonal, extraScale;
                bool forward;
            };
            // The choice depends on the matrix and the extra scale together: one mirror flips the
            // facing and takes the backward table, while two cancel out. A flattened axis counts
            // as not mirrored.
            const Case cases[] = {
                {"identity", {1, 1, 1}, {1, 1, 1}, true},
                {"mirrored matrix", {-1, 1, 1}, {1, 1, 1}, false},
                {"mirrored extra scale", {1, 1, 1}, {1, -1, 1}, false},
                {"both mirrored", {-1, 1, 1}, {1, 1, -1}, true},
                {"flat", {1, 0, 1}, {1, 1, 1}, true},
            };
            for (const Case& c : cases)
            {
                Matrix4x4 matrix = Matrix4x4::identityMatrix;
                matrix.m00 = c.diagonal.x;
                matrix.m11 = c.diagonal.y;
                matrix.m22 = c.diagonal.z;
                matrix.m03 = 10;
                // Room for 2 skipped entries plus 8 vertices, and for 4 skipped entries plus 36
                // indices, which is an exact fit.
                auto* positions = Nakri::Array<Vector3>::New(10);
                auto* indices = Nakri::Array<int32_t>::New(40);
                Geometry::WriteBoxColliderMesh(positions, indices, 2, 4, 100, Vector3(1, 2, 3), Vector3(0.5f, 1, 2),
                                               matrix, c.extraScale);
                const int32_t* table = c.forward ? Geometry::boxIndicesForward : Geometry::boxIndicesBackward;
                for (int32_t j = 0; j < 36; ++j)
                    EXPECT_EQ(indices->GetData()[4 + j], 100 + table[j]) << c.name;
                // Vertex 7 is (1, 1, 1): centre plus half size, scaled, then the matrix.
                const Vector3 e = c.extraScale;
                // The extra scale acts on the centre as well as the half size. With no mirroring,
                // x is (1 + 0.5) * 1 = 1.5 before the matrix and 11.5 after its shift of 10; with
                // the mirrored matrix it is -1.5 + 10 = 8.5.
                const Vector3 local((1 + 0.5f) * e.x, (2 + 1) * e.y, (3 + 2) * e.z);
                ExpectNear(positions->GetData()[2 + 7],
                           Vector3(c.diagonal.x * local.x + 10, c.diagonal.y * local.y, c.diagonal.z * local.z),
                           c.name);
            }
            // The scratch matrix holds only the last call's box.
            Matrix4x4 identity = Matrix4x4::identityMatrix;
            auto* positions = Nakri::Array<Vector3>::New(8);
            auto* indices = Nakri::Array<int32_t>::New(36);
            // boxTransform is shared by all calls, and the loop above left a moved and scaled box
            // in it. The call has to overwrite it fully, or the shift and size of the earlier box
            // would leak into this one.
            Geometry::WriteBoxColliderMesh(positions, indices, 0, 0, 0, Vector3(0, 0, 0), Vector3(1, 1, 1), identity,
                                           Vector3(1, 1, 1));
            ExpectNear(positions->GetData()[7], Vector3(1, 1, 1), "unit box after a moved one");
            EXPECT_EQ(Geometry::boxTransform.m03, 0.0f);
            EXPECT_EQ(Geometry::boxTransform.m00, 1.0f);
        });
}

// Unlike the box writer, this one looks only at the matrix to choose between the front and back
// tables. The extra scale still moves the points.
TEST_F(GeometryTest, DefinitionColliderMeshChoosesItsTableByTheMatrixAlone)
{
    Guarded(
        [&]
        {
            PixSpriteDefinition* definition = QuadDefinition("collider");
            definition->colliderPoints = ArrayOf<Vector3>({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
            definition->colliderTrianglesFront = ArrayOf<int32_t>({0, 1, 2});
            definition->colliderTrianglesBack = ArrayOf<int32_t>({0, 2, 1});
            struct Case
            {
                float m00;
                Vector3 extraScale;
                std::vector<int32_t> expected;
            };
            // The vertex base is 5, so the front table 0, 1, 2 becomes 5, 6, 7 and the back table
            // 0, 2, 1 becomes 5, 7, 6.
            const Case cases[] = {
                {1, {1, 1, 1}, {5, 6, 7}},
                {-1, {1, 1, 1}, {5, 7, 6}},
                // A mirrored extra scale does not enter the test.
                {1, {-1, 1, 1}, {5, 6, 7}},
            };
            for (const Case& c : cases)
            {
                Matrix4x4 matrix = Matrix4x4::identityMatrix;
                matrix.m00 = c.m00;
                auto* positions = Nakri::Array<Vector3>::New(4);
                auto* indices = Nakri::Array<int32_t>::New(4);
                Geometry::WriteDefinitionColliderMesh(positions, indices, 1, 1, 5, definition, matrix, c.extraScale);
                for (int32_t j = 0; j < 3; ++j)
                    EXPECT_EQ(indices->GetData()[1 + j], c.expected[j]) << c.m00;
                // Entry 2 is the definition's second point, (1, 0, 0), because writing starts at
                // entry 1. In the last case it lands at -1 even though the front table was used.
                ExpectNear(positions->GetData()[2], Vector3(c.m00 * c.extraScale.x, 0, 0), "scaled point");
            }
        });
}

TEST_F(GeometryTest, EveryKindFacesTheSameWay)
{
    Guarded(
        [&]
        {
            PixSpriteDefinition* quad = Tile32();
            auto check = [](const char* name, Nakri::Array<Vector3>* positions, Nakri::Array<int32_t>* indices)
            {
                // Without this, an empty index array would skip the loop and the check would pass
                // with nothing tested.
                ASSERT_GT(indices->GetLength(), 0) << name;
                for (int32_t t = 0; t < indices->GetLength() / 3; ++t)
                {
                    const int32_t* tri = &indices->GetData()[3 * t];
                    // The comparison is strict, so a triangle squeezed to zero area fails as well
                    // as one facing the wrong way.
                    EXPECT_LT(SignedArea(positions->GetData()[tri[0]], positions->GetData()[tri[1]],
                                         positions->GetData()[tri[2]]),
                              0.0f)
                        << name << " triangle " << t;
                }
            };
            Vector3 centre, extents;
            const Vector3 one(1, 1, 1);
            {
                auto* positions = Nakri::Array<Vector3>::New(4);
                auto* uvs = Nakri::Array<Vector2>::New(4);
                auto* indices = Nakri::Array<int32_t>::New(6);
                Geometry::WriteSimpleGeometry(positions, uvs, nullptr, nullptr, 0, quad, one);
                Geometry::WriteSimpleIndices(indices, 0, 0, quad);
                check("simple", positions, indices);
                // Reuses the arrays of the simple sprite. The clipped quad has the same four
                // vertices and six indices, so nothing of the earlier sprite remains.
                Geometry::WriteClippedGeometry(positions, uvs, 0, centre, extents, quad, one, Vector2(0.1f, 0.2f),
                                               Vector2(0.7f, 0.9f), 0, 0.5f);
                Geometry::WriteClippedIndices(indices, 0, 0, quad);
                check("clipped", positions, indices);
            }
            {
                auto* positions = Nakri::Array<Vector3>::New(16);
                auto* uvs = Nakri::Array<Vector2>::New(16);
                auto* indices = Nakri::Array<int32_t>::New(54);
                // The size is well above both borders together, at most 0.55 * 32 = 17.6 texels
                // per axis. A smaller sprite would invert its middle cells and turn their facing.
                Geometry::WriteSlicedGeometry(positions, uvs, 0, centre, extents, quad, 4, one, Vector2(100, 60),
                                              Vector2(0.25f, 0.2f), Vector2(0.3f, 0.25f), 0, 0.5f);
                Geometry::WriteSlicedIndices(indices, 0, 0, quad, false);
                check("sliced", positions, indices);
                // The border cells alone are the first 48 entries: the centre cell is last.
                for (int32_t j = 48; j < 54; ++j)
                    EXPECT_TRUE(indices->GetData()[j] == 5 || indices->GetData()[j] == 6 ||
                                indices->GetData()[j] == 9 || indices->GetData()[j] == 10);
            }
            {
                int32_t vertices = 0, count = 0;
                // 70 x 40 texels give 3 columns and 2 rows, so 24 vertices and 36 indices. The cut
                // tiles at the right and top edges have their facing checked too.
                Geometry::CountTiledGeometry(vertices, count, quad, Vector2(70, 40));
                auto* positions = Nakri::Array<Vector3>::New(vertices);
                auto* uvs = Nakri::Array<Vector2>::New(vertices);
                auto* indices = Nakri::Array<int32_t>::New(count);
                Geometry::WriteTiledGeometry(positions, uvs, 0, centre, extents, quad, 0, one, Vector2(70, 40), 0,
                                             0.5f);
                Geometry::WriteTiledIndices(indices, 0, 0, quad, Vector2(70, 40));
                check("tiled", positions, indices);
            }
        });
}

TEST_F(GeometryTest, WritersRefuseShortOrMissingArraysAndWriteNothing)
{
    Guarded(
        [&]
        {
            PixSpriteDefinition* quad = Tile32();
            Matrix4x4 identity = Matrix4x4::identityMatrix;
            struct Case
            {
                const char* name;
                // Takes the three arrays in one common form, so that a single loop can drive
                // writers with different parameters. Each lambda uses just the arrays its writer
                // needs.
                std::function<bool(Nakri::Array<Vector3>*, Nakri::Array<Vector2>*, Nakri::Array<int32_t>*)> write;
                int32_t positions, uvs, indices;
            };
            Vector3 centre, extents;
            const Vector3 one(1, 1, 1);
            // The numbers are array lengths, mostly one entry too few for the call. Where an
            // offset is used it counts toward the need: the box writes 36 indices from entry 1 and
            // needs 37, so 36 is short. The negative offset case gets 8 entries to make the offset
            // the only reason for refusal.
            const Case cases[] = {
                {"simple positions short",
                 [&](auto* p, auto* u, auto*)
                 { return Geometry::WriteSimpleGeometry(p, u, nullptr, nullptr, 0, quad, one); },
                 3, 4, 0},
                {"simple uvs short at an offset",
                 [&](auto* p, auto* u, auto*)
                 { return Geometry::WriteSimpleGeometry(p, u, nullptr, nullptr, 1, quad, one); },
                 5, 4, 0},
                {"simple indices short",
                 [&](auto*, auto*, auto* i) { return Geometry::WriteSimpleIndices(i, 0, 0, quad); }, 0, 0, 5},
                {"clipped positions short",
                 [&](auto* p, auto* u, auto*) {
                     return Geometry::WriteClippedGeometry(p, u, 0, centre, extents, quad, one, Vector2(0, 0),
                                                           Vector2(1, 1), 0, 0.5f);
                 },
                 3, 4, 0},
                {"clipped negative offset",
                 [&](auto* p, auto* u, auto*) {
                     return Geometry::WriteClippedGeometry(p, u, -1, centre, extents, quad, one, Vector2(0, 0),
                                                           Vector2(1, 1), 0, 0.5f);
                 },
                 8, 8, 0},
                {"clipped indices short",
                 [&](auto*, auto*, auto* i) { return Geometry::WriteClippedIndices(i, 1, 0, quad); }, 0, 0, 6},
                {"sliced uvs short",
                 [&](auto* p, auto* u, auto*)
                 {
                     return Geometry::WriteSlicedGeometry(p, u, 0, centre, extents, quad, 0, one, Vector2(50, 50),
                                                          Vector2(0.2f, 0.2f), Vector2(0.2f, 0.2f), 0, 0.5f);
                 },
                 16, 15, 0},
                {"sliced indices short",
                 [&](auto*, auto*, auto* i) { return Geometry::WriteSlicedIndices(i, 0, 0, quad, false); }, 0, 0, 48},
                {"tiled positions short",
                 [&](auto* p, auto* u, auto*) {
                     return Geometry::WriteTiledGeometry(p, u, 0, centre, extents, quad, 0, one, Vector2(50, 50), 0,
                                                         0.5f);
                 },
                 15, 16, 0},
                {"tiled indices short",
                 [&](auto*, auto*, auto* i) { return Geometry::WriteTiledIndices(i, 0, 0, quad, Vector2(50, 50)); }, 0,
                 0, 23},
                {"box indices short",
                 [&](auto* p, auto*, auto* i)
                 { return Geometry::WriteBoxColliderMesh(p, i, 0, 1, 0, Vector3(), one, identity, one); },
                 8, 0, 36},
                {"missing arrays",
                 [&](auto*, auto*, auto*)
                 {
                     // Both arrays are missing here, yet the loop below still expects a single
                     // error for the whole call.
                     return Geometry::WriteClippedGeometry(nullptr, nullptr, 0, centre, extents, quad, one,
                                                           Vector2(0, 0), Vector2(1, 1), 0, 0.5f);
                 },
                 0, 0, 0},
                {"missing definition",
                 [&](auto* p, auto* u, auto*)
                 { return Geometry::WriteSimpleGeometry(p, u, nullptr, nullptr, 0, nullptr, one); },
                 4, 4, 0},
            };
            for (const Case& c : cases)
            {
                auto* positions = Filled(c.positions, kSentinel);
                auto* uvs = Filled(c.uvs, Vector2(9, 9));
                auto* indices = Filled<int32_t>(c.indices, -7);
                EXPECT_FALSE(c.write(positions, uvs, indices)) << c.name;
                // The writer has to test the sizes before it stores anything. If it checked entry
                // by entry, a batch would be left with half a sprite in it.
                for (int32_t i = 0; i < c.positions; ++i)
                    ExpectNear(positions->GetData()[i], kSentinel, c.name);
                for (int32_t i = 0; i < c.uvs; ++i)
                    ExpectNear(uvs->GetData()[i], Vector2(9, 9), c.name);
                for (int32_t i = 0; i < c.indices; ++i)
                    EXPECT_EQ(indices->GetData()[i], -7) << c.name;
                EXPECT_EQ(TakeErrors().size(), 1u) << c.name;
            }
        });
}

TEST_F(GeometryTest, ZeroSizesAreRefusedWithoutANonFiniteCount)
{
    Guarded(
        [&]
        {
            PixSpriteDefinition* noTile = Tile32();
            // The tile width comes from the size entry of these bounds, and an x of 0 would put a
            // division by zero into the number of columns.
            noTile->untrimmedMeshBounds = ArrayOf<Vector3>({{0, 0, 0}, {0, 0.32f, 0}});
            PixSpriteDefinition* noTrim = Tile32();
            noTrim->meshBounds = ArrayOf<Vector3>({{0, 0, 0}, {0.32f, 0, 0}});
            PixSpriteDefinition* noTexel = Tile32();
            // Zero units per texel in x would make texel sizes infinite for any function that
            // divides by it.
            noTexel->unitsPerTexel = Vector2(0, 0.01f);
            // NaN compares false with everything, so an ordinary range check can let it through.
            // Converting NaN or infinity to an integer is undefined in C++, which is why the count
            // must be refused before the conversion.
            const float nan = std::numeric_limits<float>::quiet_NaN();
            const float inf = std::numeric_limits<float>::infinity();

            struct TiledCase
            {
                const char* name;
                PixSpriteDefinition* definition;
                Vector2 dimensions;
                bool logged;
            };
            // Zero tile size and non-finite dimensions are reported as errors. Negative dimensions
            // and zero units per texel simply give no tiles and stay out of the log. Both groups
            // must end with counts of 0.
            const TiledCase tiled[] = {
                {"zero untrimmed size", noTile, {50, 50}, true},
                {"NaN dimensions", Tile32(), {nan, 50}, true},
                {"infinite dimensions", Tile32(), {inf, 50}, true},
                {"negative dimensions", Tile32(), {-50, -50}, false},
                {"zero units per texel", noTexel, {50, 50}, false},
            };
            for (const TiledCase& c : tiled)
            {
                int32_t vertices = -1, indices = -1;
                Geometry::CountTiledGeometry(vertices, indices, c.definition, c.dimensions);
                EXPECT_EQ(vertices, 0) << c.name;
                EXPECT_EQ(indices, 0) << c.name;
                EXPECT_EQ(TakeErrors().size(), c.logged ? 1u : 0u) << c.name;
            }

            auto* positions = Filled(16, kSentinel);
            auto* uvs = Filled(16, Vector2(9, 9));
            Vector3 centre(5, 5, 5), extents(5, 5, 5);
            // The trimmed height is 0, so a clip position has no fraction within it. The writer
            // refuses, but still resets the bounds to zero first, so the caller is not left with
            // the values of 5.
            EXPECT_FALSE(Geometry::WriteClippedGeometry(positions, uvs, 0, centre, extents, noTrim, Vector3(1, 1, 1),
                                                        Vector2(0, 0), Vector2(1, 1), 0, 0.5f));
            EXPECT_EQ(TakeErrors().size(), 1u);
            ExpectNear(centre, Vector3(0, 0, 0), "clipped bounds reset");
            // The definition that gave a quiet zero count for tiles is an error here, since the
            // sliced writer is asked to fill a fixed grid of 16 vertices.
            EXPECT_FALSE(Geometry::WriteSlicedGeometry(positions, uvs, 0, centre, extents, noTexel, 0, Vector3(1, 1, 1),
                                                       Vector2(50, 50), Vector2(0.2f, 0.2f), Vector2(0.2f, 0.2f), 0,
                                                       0.5f));
            EXPECT_EQ(TakeErrors().size(), 1u);
            // Both refused calls were given this same array, so one look at its first entry covers
            // the two of them.
            ExpectNear(positions->GetData()[0], kSentinel, "nothing written");
        });
}
} // namespace
} // namespace SpriteToolkitTests
