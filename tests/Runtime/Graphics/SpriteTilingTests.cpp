/*
 * Checks how the sliced and tiled sprite modes lay out their quads, and how collider polygons and
 * boxes follow the same layout. The mesh tests build a sprite with MakeBordered, pass it through
 * Generate and compare the copied buffers with worked positions. The collider tests need no
 * renderer: they describe a layout with Property, run the path generators through TilePolygon or
 * TileBox, wait for the jobs and compare point lists with SamePaths. Apart from one 2 x 2 case,
 * sprites measure 1 x 1 unit with a centred pivot, so a layout of width w starts at -w/2.
 */
#include "Runtime/Core/Utilities/RuntimeInitialize.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Mesh/VertexFormat.h"
#include "Runtime/Graphics/SpriteRenderData.h"
#include "Runtime/Graphics/SpriteTiling.h"
#include "Runtime/Services/Geometry/Polygon2D.h"
#include "Runtime/Services/Jobs/Jobs.h"
#include "tests/Runtime/Core/Managers/ManagerTestSupport.h"
#include "tests/Runtime/Graphics/RendererTestSupport.h"
#include "tests/Runtime/Services/Logging/LogCapture.h"
#include "tests/TestSupport/RecordingGfxDevice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace
{
// A copy of the mesh in plain vectors, which stays valid whatever the renderer does afterwards.
// The sub-mesh counts sit beside the buffers so that a test can catch a sub-mesh record that
// disagrees with the data it describes.
struct MeshContents
{
    std::vector<Vector3f> positions;
    std::vector<Vector2f> uvs;
    std::vector<uint16_t> indices;
    uint32_t subMeshIndices;
    uint32_t subMeshVertices;
};

// Walks each channel by its own stride, since positions and uvs may be interleaved in one buffer.
// Both vectors take their size from the one vertex count, so index i means the same vertex in
// each.
MeshContents ContentsOf(const SharedMeshData& mesh)
{
    MeshContents out;
    const VertexData& v = mesh.m_VertexData;
    out.positions.resize(v.GetVertexCount());
    out.uvs.resize(v.GetVertexCount());
    for (size_t i = 0; i < out.positions.size(); ++i)
    {
        // The stride is counted in bytes, and memcpy reads the value without assuming that the
        // address is aligned for the vector type.
        std::memcpy(&out.positions[i],
                    v.GetChannelDataPtr(kShaderChannelVertex) + i * v.GetChannelStride(kShaderChannelVertex),
                    sizeof(Vector3f));
        std::memcpy(&out.uvs[i],
                    v.GetChannelDataPtr(kShaderChannelTexCoord0) + i * v.GetChannelStride(kShaderChannelTexCoord0),
                    sizeof(Vector2f));
    }
    out.indices.assign(mesh.GetIndices(), mesh.GetIndices() + mesh.GetIndexCount());
    // A mesh without sub-meshes reports zero here instead of reading element 0 of an empty list.
    // Where there are several, the first one alone is looked at.
    out.subMeshIndices = mesh.m_SubMeshes.empty() ? 0 : mesh.m_SubMeshes[0].indexCount;
    out.subMeshVertices = mesh.m_SubMeshes.empty() ? 0 : mesh.m_SubMeshes[0].vertexCount;
    return out;
}

// Prepares what mesh generation reads: the runtime initializations, the static vertex formats,
// default graphics caps and a recording device in place of a real one.
class SpriteTilingTest : public RendererObjectsTest
{
protected:
    static void SetUpTestSuite()
    {
        // Static functions are not virtual, and this one hides the base version, so the base
        // set-up has to be called by name.
        RendererObjectsTest::SetUpTestSuite();
        RunRuntimeInitializations();
        StaticVertexFormat::InitializeAll();
    }
    void SetUp() override
    {
        RendererObjectsTest::SetUp();
        // The caps are global state. Resetting them before each test keeps a value left by an
        // earlier test from changing the generated mesh.
        GetGraphicsCaps() = GraphicsCaps();
    }

    // A sprite of the pixel size at 100 pixels per unit, borders in pixels,
    // on a texture of its size.
    Sprite& MakeBordered(float width, float height, const Vector4f& border,
                         const Vector2f& pivot = Vector2f(0.5f, 0.5f))
    {
        Sprite& sprite = m_Sprites.MakeDrawable(Rectf(0, 0, width, height), pivot, 100.0f);
        SetSpriteBorder(sprite, border);
        return sprite;
    }

    // The generated mesh of a renderer of the sprite, as readers see it.
    MeshContents Generate(Sprite& sprite, int32_t drawMode, const Vector2f& size, bool adaptive = false)
    {
        // Each call makes a new renderer, and the mode and size are set before the render data is
        // fetched, so the mesh describes the finished settings. In the cases below, draw mode 1 is
        // sliced and 2 is tiled; the tile mode matters to the second.
        SpriteRenderer& renderer = MakeSpriteRenderer("r", &sprite);
        renderer.SetSpriteTileMode(adaptive ? kSpriteTileModeAdaptive : kSpriteTileModeContinuous);
        renderer.SetDrawMode(drawMode);
        renderer.SetSize(size);
        return ContentsOf(*renderer.GetRenderData()->GetMeshData());
    }

    // Declared before the scope that points to it: members are destroyed in reverse order, so the
    // scope ends while the device still exists.
    RecordingGfxDevice device;
    ScopedGfxDevice installed{&device};
};

// Runs each layout twice: once through ComputeSpriteSlices for the number of slices, and once
// through a renderer for the final quads. The two counts differ when tiling, where one slice is
// filled with several quads: a 2.5-unit strip of a 1-unit sprite is one slice and three quads, the
// third half as wide.
TEST_F(SpriteTilingTest, SlicesAndTilesOfTheExampleLayouts)
{
    struct Quad
    {
        float x0, y0, x1, y1;
    };
    // Sprite size and border are in pixels, the layout size and the quads in units. With 25-pixel
    // borders and a size of 3 x 2, the columns are cut at -1.5, -1.25, 1.25 and 1.5 and the rows
    // at -1, -0.75, 0.75 and 1. Quads count row by row from the bottom left, so 4 is the centre
    // and 8 the top right. At a width of 0.3, two 0.25 borders do not fit: each shrinks to 0.15
    // and the middle column disappears, which leaves 2 x 3 slices.
    struct Case
    {
        const char* name;
        float spritePixels;
        Vector4f border;
        int32_t drawMode;
        // Adaptive tiling uses whole tiles and stretches them to fit. A length of 2.4 has a
        // fraction of 0.4, not above the 0.5 threshold, and gives two tiles of 1.2; 2.6 goes above
        // it and gives three of about 0.867.
        bool adaptive;
        Vector2f size;
        uint32_t slices;
        // Some quads by index, as bottom-left and top-right corners.
        std::vector<std::pair<size_t, Quad>> quads;
        uint32_t quadCount;
    } cases[] = {
        {"sliced",
         100,
         Vector4f(25, 25, 25, 25),
         1,
         false,
         Vector2f(3, 2),
         9,
         {{0, {-1.5f, -1, -1.25f, -0.75f}}, {4, {-1.25f, -0.75f, 1.25f, 0.75f}}, {8, {1.25f, 0.75f, 1.5f, 1}}},
         9},
        {"sliced narrower than its borders",
         100,
         Vector4f(25, 25, 25, 25),
         1,
         false,
         Vector2f(0.3f, 2),
         6,
         {{0, {-0.15f, -1, 0, -0.75f}}, {1, {0, -1, 0.15f, -0.75f}}},
         6},
        {"sliced without borders",
         100,
         Vector4f(0, 0, 0, 0),
         1,
         false,
         Vector2f(3, 2),
         1,
         {{0, {-1.5f, -1, 1.5f, 1}}},
         1},
        {"continuous",
         100,
         Vector4f(0, 0, 0, 0),
         2,
         false,
         Vector2f(2.5f, 1),
         1,
         {{0, {-1.25f, -0.5f, -0.25f, 0.5f}}, {2, {0.75f, -0.5f, 1.25f, 0.5f}}},
         3},
        {"adaptive below the threshold",
         100,
         Vector4f(0, 0, 0, 0),
         2,
         true,
         Vector2f(2.4f, 1),
         1,
         {{0, {-1.2f, -0.5f, 0, 0.5f}}, {1, {0, -0.5f, 1.2f, 0.5f}}},
         2},
        {"adaptive above the threshold",
         100,
         Vector4f(0, 0, 0, 0),
         2,
         true,
         Vector2f(2.6f, 1),
         1,
         {{0, {-1.3f, -0.5f, -1.3f + 2.6f / 3, 0.5f}}, {2, {1.3f - 2.6f / 3, -0.5f, 1.3f, 0.5f}}},
         3},
        // n = 2.5, but the fraction 0.5 is not above 0.5 x the 2-unit source.
        {"adaptive, a 2 x 2 sprite",
         200,
         Vector4f(0, 0, 0, 0),
         2,
         true,
         Vector2f(5, 2),
         1,
         {{0, {-2.5f, -1, 0, 1}}, {1, {0, -1, 2.5f, 1}}},
         2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Sprite& sprite = MakeBordered(c.spritePixels, c.spritePixels, c.border);
        SpriteSlice slices[kMaxSpriteSlices];
        uint32_t sliceCount = 0;
        // The pivot is centred, so the layout begins half its size to the left of and below the
        // origin: a 3 x 2 size starts at (-1.5, -1).
        const Vector2f offset(-0.5f * c.size.x, -0.5f * c.size.y);
        // Borders and sprite size are divided by the 100 pixels per unit that MakeBordered uses,
        // so that they are in the same units as the layout size.
        ComputeSpriteSlices(c.border / 100.0f, offset, c.size, Vector2f(c.spritePixels, c.spritePixels) / 100.0f,
                            slices, sliceCount);
        EXPECT_EQ(c.slices, sliceCount);

        const MeshContents mesh = Generate(sprite, c.drawMode, c.size, c.adaptive);
        // These two must stop the test on failure, because the loops below index both buffers by
        // quad.
        ASSERT_EQ(4 * c.quadCount, mesh.positions.size());
        ASSERT_EQ(6 * c.quadCount, mesh.indices.size());
        EXPECT_EQ(6 * c.quadCount, mesh.subMeshIndices);
        EXPECT_EQ(4 * c.quadCount, mesh.subMeshVertices);
        for (uint32_t q = 0; q < c.quadCount; ++q)
        {
            // Every quad owns four vertices, so its indices are a fixed pattern moved up by 4 * q:
            // quad 1 expects 4, 6, 5 and 4, 7, 6. Sharing vertices between neighbouring quads
            // would break both this pattern and the uvs, which may restart at each tile.
            const uint16_t k = uint16_t(4 * q);
            const std::vector<uint16_t> expected = {k, uint16_t(k + 2), uint16_t(k + 1),
                                                    k, uint16_t(k + 3), uint16_t(k + 2)};
            EXPECT_EQ(expected, std::vector<uint16_t>(mesh.indices.begin() + 6 * q, mesh.indices.begin() + 6 * q + 6));
        }
        for (const auto& [index, quad] : c.quads)
        {
            SCOPED_TRACE(index);
            // The four vertices go round the quad from the bottom left: bottom right, top right,
            // top left. The uv checks in the next test depend on the same order.
            const Vector3f* v = &mesh.positions[4 * index];
            EXPECT_TRUE(Near(v[0], Vector3f(quad.x0, quad.y0, 0)));
            EXPECT_TRUE(Near(v[1], Vector3f(quad.x1, quad.y0, 0)));
            EXPECT_TRUE(Near(v[2], Vector3f(quad.x1, quad.y1, 0)));
            EXPECT_TRUE(Near(v[3], Vector3f(quad.x0, quad.y1, 0)));
        }
    }
}

// Partial tiles must be cropped, not squeezed: the uvs are cut by the same fraction as the quad.
// The full first tile provides the sprite's uv range, and the other quads are measured against it,
// so the test does not depend on where the sprite lies in its texture.
TEST_F(SpriteTilingTest, APartialTileShowsThatPartOfTheSprite)
{
    Sprite& sprite = MakeBordered(100, 100, Vector4f(0, 0, 0, 0));
    const MeshContents mesh = Generate(sprite, 2, Vector2f(2.5f, 1));
    // Three tiles of four vertices. The third tile owns vertices 8 to 11, read below.
    ASSERT_EQ(12u, mesh.uvs.size());
    const Vector2f lo = mesh.uvs[0];
    const Vector2f hi = mesh.uvs[2];
    // Without a real range the comparisons below would prove little: if lo.x equalled hi.x, the
    // midpoint would equal both and a wrong crop would pass.
    EXPECT_LT(lo.x, hi.x);
    // The third tile: u from the left edge to the middle, v whole.
    EXPECT_FLOAT_EQ(lo.x, mesh.uvs[8].x);
    EXPECT_FLOAT_EQ(lo.x + 0.5f * (hi.x - lo.x), mesh.uvs[9].x);
    EXPECT_FLOAT_EQ(hi.y, mesh.uvs[10].y);

    // Sliced: the corner slices show the corner quarter of the texture.
    Sprite& bordered = MakeBordered(100, 100, Vector4f(25, 25, 25, 25));
    // The border is 25 of 100 pixels, so the corner quad ends a quarter of the way into the uv
    // range, although on screen it is a much smaller part of the 3 x 2 layout. The range measured
    // on the borderless sprite serves here too, as both sprites cover the same rectangle.
    const MeshContents sliced = Generate(bordered, 1, Vector2f(3, 2));
    EXPECT_FLOAT_EQ(sliced.uvs[0].x, lo.x);
    EXPECT_FLOAT_EQ(sliced.uvs[2].x, lo.x + 0.25f * (hi.x - lo.x));
    EXPECT_FLOAT_EQ(sliced.uvs[2].y, lo.y + 0.25f * (hi.y - lo.y));
}

// When tiling is impossible the renderer still gets a usable mesh: one quad stretched over the
// requested size. Too many tiles also logs an error text, while a size without area stays silent.
// For 200 x 200 there would be 40000 tiles, hence 4 x 40000 = 160000 vertices and 6 x 40000 =
// 240000 indices in the message.
TEST_F(SpriteTilingTest, SizesBeyondTheLimitsOrWithoutAreaGiveOneStretchedQuad)
{
    Sprite& sprite = MakeBordered(100, 100, Vector4f(0, 0, 0, 0));
    struct Case
    {
        const char* name;
        Vector2f size;
        const char* message;
    } cases[] = {
        {"too many tiles", Vector2f(200, 200),
         "Cannot generate 9 slice most likely because the size is too big. Requires 160000 vertices and 240000 "
         "indices"},
        {"no width", Vector2f(0, 1), nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A new capture for each case, opened before the mesh is generated, so the message of the
        // first case cannot fail the silent second one.
        LogCapture log;
        const MeshContents mesh = Generate(sprite, 2, c.size);
        ASSERT_EQ(4u, mesh.positions.size());
        // The stretched quad has its own index order, unlike the 0, 2, 1, 0, 3, 2 of the tiled
        // quads, which shows that the fallback path made it.
        EXPECT_EQ((std::vector<uint16_t>{0, 1, 3, 1, 2, 3}), mesh.indices);
        EXPECT_TRUE(Near(mesh.positions[0], Vector3f(-0.5f * c.size.x, -0.5f * c.size.y, 0)));
        EXPECT_TRUE(Near(mesh.positions[2], Vector3f(0.5f * c.size.x, 0.5f * c.size.y, 0)));
        if (c.message != nullptr)
            EXPECT_NE(std::string::npos, log.Text().find(c.message)) << log.Text();
        else
            EXPECT_TRUE(log.lines.empty()) << log.Text();
    }
}

// The vertex count is worked out before the buffers are filled, so both steps must agree on the
// number of tiles. At this length a rounding difference of a single tile would show in the counts.
TEST_F(SpriteTilingTest, TheCountAndTheFillAgreeJustBelowTheLimit)
{
    // 16383 quads: 65532 vertices, the most a 1 x 1 tile layout reaches.
    Sprite& sprite = MakeBordered(100, 100, Vector4f(0, 0, 0, 0));
    LogCapture log;
    const MeshContents mesh = Generate(sprite, 2, Vector2f(16383, 1));
    EXPECT_EQ(65532u, mesh.positions.size());
    EXPECT_EQ(65532u, mesh.subMeshVertices);
    // The highest index names the last of the 65532 vertices, so the final tile was written and
    // its index did not wrap in 16 bits.
    EXPECT_EQ(uint16_t(65531), *std::max_element(mesh.indices.begin(), mesh.indices.end()));
    EXPECT_TRUE(log.lines.empty()) << log.Text();
}

// --- Tiled collider shapes -------------------------------------------------

SpriteTilingProperty Property(int32_t drawMode, float border, const Vector2f& size, bool adaptive = false)
{
    SpriteTilingProperty p;
    p.border = Vector4f(border, border, border, border);
    p.pivot = Vector2f(0.5f, 0.5f);
    p.oldSize = Vector2f(1, 1);
    p.newSize = size;
    p.drawMode = drawMode;
    p.adaptiveTiling = adaptive;
    p.adaptiveTilingThreshold = 0.5f;
    return p;
}

// Turns point lists into the polygon type the generators take, keeping the order of paths and
// points, since the expected results depend on which point comes last.
Polygon2D Paths(const std::vector<std::vector<Vector2f>>& paths)
{
    Polygon2D polygon(kMemTempAlloc);
    polygon.SetPathCount(int(paths.size()));
    for (size_t i = 0; i < paths.size(); ++i)
    {
        Polygon2D::TPath path(kMemTempAlloc);
        path.assign(paths[i].begin(), paths[i].end());
        polygon.SetPath(int(i), path);
    }
    return polygon;
}

std::vector<std::vector<Vector2f>> PathsOf(const Polygon2D& polygon)
{
    std::vector<std::vector<Vector2f>> out;
    for (size_t i = 0; i < polygon.GetPathCount(); ++i)
        out.emplace_back(polygon.GetPath(i).begin(), polygon.GetPath(i).end());
    return out;
}

// Counter-clockwise from the bottom-left corner. TiledRect lists the same cycle but begins at the
// top left, because SamePaths compares start points as well.
std::vector<Vector2f> Rect(float x0, float y0, float x1, float y1)
{
    return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}

// A Rect after tiling: the split starts each path at its last point.
std::vector<Vector2f> TiledRect(float x0, float y0, float x1, float y1)
{
    return {{x0, y1}, {x0, y0}, {x1, y0}, {x1, y1}};
}

// Strict about the order of paths and of points within a path; only the coordinates have a
// tolerance, 1e-5 for each axis. The same outline begun at another corner therefore fails. On
// failure both lists are printed in full.
testing::AssertionResult SamePaths(const std::vector<std::vector<Vector2f>>& actual,
                                   const std::vector<std::vector<Vector2f>>& expected)
{
    auto text = [](const std::vector<std::vector<Vector2f>>& paths)
    {
        std::string s;
        for (const auto& path : paths)
        {
            s += "[";
            for (const Vector2f& p : path)
                s += "(" + std::to_string(p.x) + ", " + std::to_string(p.y) + ")";
            s += "]";
        }
        return s;
    };
    bool same = actual.size() == expected.size();
    // Once a difference is found both loops stop, and sizes are compared before elements, so
    // neither list is read past its end.
    for (size_t i = 0; same && i < actual.size(); ++i)
    {
        same = actual[i].size() == expected[i].size();
        for (size_t j = 0; same && j < actual[i].size(); ++j)
            same = std::fabs(actual[i][j].x - expected[i][j].x) <= 1e-5f &&
                   std::fabs(actual[i][j].y - expected[i][j].y) <= 1e-5f;
    }
    if (same)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << text(actual) << " is not " << text(expected);
}

std::vector<std::vector<Vector2f>> TilePolygon(const SpriteTilingProperty& property,
                                               const std::vector<std::vector<Vector2f>>& input)
{
    // Jobs fill it: heap memory, not a thread's temporary stack.
    Polygon2D output(kMemDefault);
    JobWaitHandle job;
    GenerateTiledPolygonPaths(job, property, 3, Paths(input), output, 0.0025f);
    // The output may still be being written until the jobs are done, so it is read after this wait
    // and must outlive it.
    WaitForJobs(job);
    return PathsOf(output);
}

std::vector<std::vector<Vector2f>> TileBox(const SpriteTilingProperty& property, const Vector2f& minimum,
                                           const Vector2f& maximum)
{
    // Jobs fill it: heap memory, not a thread's temporary stack.
    Polygon2D output(kMemDefault);
    JobWaitHandle job;
    GenerateTiledBoxPaths(job, property, minimum, maximum, output, 0.0025f);
    WaitForJobs(job);
    return PathsOf(output);
}

// Covers the comparison that tells whether two tiling descriptions differ. Each case changes one
// field of a common base, and the result must be the same with the arguments swapped.
TEST(SpriteTilingPropertyTest, ThresholdsWithinAMillionthAreEqualEveryOtherFieldExactly)
{
    const SpriteTilingProperty base = Property(2, 0.25f, Vector2f(3, 2));
    struct Case
    {
        const char* name;
        void (*change)(SpriteTilingProperty&);
        bool differs;
    } cases[] = {
        {"threshold by 5e-7", [](SpriteTilingProperty& p) { p.adaptiveTilingThreshold += 5e-7f; }, false},
        {"threshold by 3e-6", [](SpriteTilingProperty& p) { p.adaptiveTilingThreshold += 3e-6f; }, true},
        {"border by a float step", [](SpriteTilingProperty& p) { p.border.x = std::nextafter(p.border.x, 1.0f); },
         true},
        {"pivot", [](SpriteTilingProperty& p) { p.pivot.y = std::nextafter(p.pivot.y, 1.0f); }, true},
        {"sprite size", [](SpriteTilingProperty& p) { p.oldSize.x += 1e-7f; }, true},
        {"size", [](SpriteTilingProperty& p) { p.newSize.y = std::nextafter(p.newSize.y, 3.0f); }, true},
        {"draw mode", [](SpriteTilingProperty& p) { p.drawMode = 1; }, true},
        {"adaptive", [](SpriteTilingProperty& p) { p.adaptiveTiling = true; }, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        SpriteTilingProperty changed = base;
        c.change(changed);
        EXPECT_EQ(c.differs, SpriteTilingPropertyDiffers(base, changed));
        EXPECT_EQ(c.differs, SpriteTilingPropertyDiffers(changed, base));
    }
}

// Each input path is cut at the border lines, and its pieces are then moved, scaled or repeated as
// their slice is in the mesh. Results come out slice by slice or tile by tile, in the order
// listed.
TEST(TiledColliderShapeTest, PolygonsFollowTheSlicedAndTiledLayout)
{
    // Across the left border, x = -0.4 lies 0.1 inside the sprite's edge and stays 0.1 inside the
    // new edge, at -1.4, while x = -0.1 in the centre is scaled by 5 to -0.5. Continuous tiles of
    // a 2.5-unit layout have their centres at -0.75, 0.25 and 1.25, so the last square spans 1.15
    // to 1.35 and is cut at 1.25. Adaptive tiles for 2.4 are 1.2 wide with centres at -0.6 and
    // 0.6, and the half width grows from 0.1 to 0.12.
    struct Case
    {
        const char* name;
        SpriteTilingProperty property;
        std::vector<std::vector<Vector2f>> input;
        std::vector<std::vector<Vector2f>> expected;
    } cases[] = {
        // The centre slice grows from 0.5 to 2.5 x 1.5: scaled by 5 and 3.
        {"inside the centre",
         Property(1, 0.25f, Vector2f(3, 2)),
         {Rect(-0.1f, -0.1f, 0.1f, 0.1f)},
         {TiledRect(-0.5f, -0.3f, 0.5f, 0.3f)}},
        // Cut at the left border line: the left part keeps its size and
        // moves out with the edge, the right part is scaled.
        {"across the left border",
         Property(1, 0.25f, Vector2f(3, 2)),
         {Rect(-0.4f, -0.1f, -0.1f, 0.1f)},
         {{{-1.4f, 0.3f}, {-1.4f, -0.3f}, {-1.25f, -0.3f}, {-1.25f, 0.3f}},
          {{-1.25f, -0.3f}, {-0.5f, -0.3f}, {-0.5f, 0.3f}, {-1.25f, 0.3f}}}},
        // One copy per tile; the partial third column is cut at the layout's
        // right edge, the path re-entering through its crossing point.
        {"continuous tiles",
         Property(2, 0.0f, Vector2f(2.5f, 1)),
         {Rect(-0.1f, -0.1f, 0.1f, 0.1f)},
         {TiledRect(-0.85f, -0.1f, -0.65f, 0.1f),
          TiledRect(0.15f, -0.1f, 0.35f, 0.1f),
          {{1.25f, 0.1f}, {1.15f, 0.1f}, {1.15f, -0.1f}, {1.25f, -0.1f}}}},
        {"adaptive tiles stretch",
         Property(2, 0.0f, Vector2f(2.4f, 1), true),
         {Rect(-0.1f, -0.1f, 0.1f, 0.1f)},
         {TiledRect(-0.72f, -0.1f, -0.48f, 0.1f), TiledRect(0.48f, -0.1f, 0.72f, 0.1f)}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(SamePaths(TilePolygon(c.property, c.input), c.expected));
    }
}

// The tolerance applies to the points after scaling, not to the input: a gap is dropped when it is
// small in the final shape. A path left with fewer than three points encloses nothing and is
// removed.
TEST(TiledColliderShapeTest, PointsWithinTheToleranceAreDroppedAndShortPathsGo)
{
    // The centre slice shrinks from 0.5 to 0.1: everything scales by 0.2.
    const SpriteTilingProperty property = Property(1, 0.25f, Vector2f(0.6f, 0.6f));
    struct Case
    {
        const char* name;
        std::vector<Vector2f> path;
        // Points expected in the single resulting path; 0 means that no path may be left at all.
        size_t points;
    } cases[] = {
        {"a square that stays apart", Rect(-0.1f, -0.1f, 0.1f, 0.1f), 4},
        // 0.01 apart become 0.002, within 0.0025: one corner goes.
        {"a corner too close", {{-0.1f, -0.1f}, {0.1f, -0.1f}, {0.1f, 0.1f}, {0.1f, 0.11f}}, 3},
        {"left with two points", {{-0.1f, -0.1f}, {0.1f, -0.1f}, {0.1f, -0.09f}}, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto paths = TilePolygon(property, {c.path});
        if (c.points == 0)
            EXPECT_TRUE(paths.empty());
        else
        {
            ASSERT_EQ(1u, paths.size());
            EXPECT_EQ(c.points, paths[0].size());
        }
    }
    // Paths that reduce to single points in every region give nothing.
    EXPECT_TRUE(TilePolygon(property, {{{0, 0}, {0, 0}, {0, 0}}}).empty());
}

// Tests the split step alone, before any slice is moved or scaled. Regions count row by row from
// the bottom left, and the points they receive are relative to the region's own bottom-left
// corner.
TEST(TiledColliderShapeTest, SegmentsFromARightColumnToALowerLeftRegionAreCut)
{
    // From region 5 (middle row, right) to region 3 (middle row, left) the
    // lower-numbered region lies on the left; from region 2 (bottom right)
    // to region 3 it lies on the right, and the cut must still happen.
    const SpriteTilingProperty property = Property(1, 0.25f, Vector2f(1, 1));
    const std::vector<Vector2f> path = {{0.4f, -0.4f}, {-0.4f, 0.0f}, {0.4f, 0.0f}};
    Polygon2D input = Paths({path});
    dynamic_array<dynamic_array<Vector2f>> regions[kMaxSpriteSlices];
    // Each region's list gets its memory label before the split fills it.
    for (auto& region : regions)
        region.set_memory_label(kMemTempAlloc);
    SplitPathsIntoRegions(property, input, regions);
    // The segment from (0.4, -0.4) to (-0.4, 0) crosses x = -0.25 at
    // y = -0.075 and x = 0.25 at y = -0.325: region 4 gets the first (it is
    // relative to (-0.25, -0.25)), region 2 the second (relative to
    // (0.25, -0.5)).
    const auto has = [&regions](int region, const Vector2f& point)
    {
        for (const auto& path : regions[region])
            for (const Vector2f& p : path)
                if (std::fabs(p.x - point.x) < 1e-5f && std::fabs(p.y - point.y) < 1e-5f)
                    return true;
        return false;
    };
    // Both crossings give the same local point: -0.075 + 0.25 for region 4 and -0.325 + 0.5 for
    // region 2 are each 0.175, on the left edge of the region.
    EXPECT_TRUE(has(4, Vector2f(0, 0.175f)));
    EXPECT_TRUE(has(2, Vector2f(0, 0.175f)));
}

// Boxes take a shorter way than polygons. One covering the whole sprite becomes a single rectangle
// over the layout, even when tiled, while a smaller one is repeated for each tile. Corners run
// clockwise from the bottom left, the opposite way round to Rect.
TEST(TiledColliderShapeTest, BoxesGiveOneRectangleOrOnePerTile)
{
    struct Case
    {
        const char* name;
        SpriteTilingProperty property;
        Vector2f minimum, maximum;
        std::vector<std::vector<Vector2f>> expected;
    } cases[] = {
        {"the whole sprite, sliced",
         Property(1, 0.25f, Vector2f(3, 2)),
         Vector2f(-0.5f, -0.5f),
         Vector2f(0.5f, 0.5f),
         {{{-1.5f, -1}, {-1.5f, 1}, {1.5f, 1}, {1.5f, -1}}}},
        {"the whole sprite, tiled",
         Property(2, 0.0f, Vector2f(2.5f, 1)),
         Vector2f(-0.5f, -0.5f),
         Vector2f(0.5f, 0.5f),
         {{{-1.25f, -0.5f}, {-1.25f, 0.5f}, {1.25f, 0.5f}, {1.25f, -0.5f}}}},
        // Inside the middle: one rectangle per tile, the last cut at the edge.
        {"a smaller box, tiled",
         Property(2, 0.0f, Vector2f(2.5f, 1)),
         Vector2f(-0.25f, -0.25f),
         Vector2f(0.25f, 0.25f),
         {{{-1, -0.25f}, {-1, 0.25f}, {-0.5f, 0.25f}, {-0.5f, -0.25f}},
          {{0, -0.25f}, {0, 0.25f}, {0.5f, 0.25f}, {0.5f, -0.25f}},
          {{1, -0.25f}, {1, 0.25f}, {1.25f, 0.25f}, {1.25f, -0.25f}}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(SamePaths(TileBox(c.property, c.minimum, c.maximum), c.expected));
    }
}

// Results must not depend on how the work is shared out. The reference results are made before a
// job queue exists, then the same calls are repeated with three workers. SamePaths also compares
// the order of paths, so output gathered in order of completion would fail.
TEST(TiledColliderShapeTest, TheJobsGiveWhatTheCallerThreadGives)
{
    // Less its two 0.25 borders, the layout is 3.8 x 3.2, which is 7.6 by 6.4 sprite centres of
    // 0.5, so neither direction comes out even.
    const SpriteTilingProperty property = Property(2, 0.25f, Vector2f(4.3f, 3.7f));
    const std::vector<std::vector<Vector2f>> input = {Rect(-0.45f, -0.45f, 0.45f, 0.45f),
                                                      {{-0.3f, -0.2f}, {0.3f, -0.2f}, {0.0f, 0.4f}}};
    const auto inline_ = TilePolygon(property, input);
    const auto box = TileBox(property, Vector2f(-0.4f, -0.3f), Vector2f(0.35f, 0.45f));
    CreateJobQueue("Corva Job System", "Worker Thread", 3);
    const auto jobs = TilePolygon(property, input);
    const auto boxJobs = TileBox(property, Vector2f(-0.4f, -0.3f), Vector2f(0.35f, 0.45f));
    DestroyJobQueue();
    // Two empty results would compare as equal, so the reference must contain something.
    EXPECT_FALSE(inline_.empty());
    EXPECT_TRUE(SamePaths(jobs, inline_));
    EXPECT_TRUE(SamePaths(boxJobs, box));
}
} // namespace
