/*
 * Checks how a sprite's outline is traced from texture alpha or taken from its polygon mesh, how
 * physics shapes are stored, and when pixels can be read back. Most cases use a small texture with
 * one opaque block, whose outline can be worked out by hand. GenerateOutline fills the paths
 * passed to it; when it has nothing to trace it must leave them untouched, so several tests put a
 * marker path in first.
 */
#include "Runtime/Services/SpriteOutline/OutlineGenerator.h"
#include "Runtime/Services/SpriteOutline/SpriteOutlinePaths.h"
#include "tests/Runtime/Graphics/RendererTestSupport.h"
#include "tests/Runtime/Services/Logging/LogCapture.h"

#include <algorithm>
#include <limits>
#include <string>

namespace
{
const char* kUnreadable = "Sprite outline generation failed - could not read texture pixel data. Did you forget to "
                          "make the texture readable?";

// A 12 x 8 texture, transparent but for an opaque block at x 4..7, y 3..4
// (rows from the bottom).
std::vector<ColorRGBA32> BlockTexture()
{
    // Every pixel is white and only alpha sets the block apart, so a trace that finds the block
    // can only have followed alpha.
    std::vector<ColorRGBA32> pixels(12 * 8, ColorRGBA32(255, 255, 255, 0));
    for (int y = 3; y <= 4; ++y)
        for (int x = 4; x <= 7; ++x)
            pixels[y * 12 + x].a = 255;
    return pixels;
}

// Starts inside out, with min at +infinity and max at -infinity, so the first point replaces both.
// Without any points it stays that way.
struct Box2
{
    Vector2f min{std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity()};
    Vector2f max{-std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()};
};

// Takes all paths together. Comparing boxes rather than points keeps a test independent of where a
// path starts and how many points it has.
Box2 BoundsOf(const Sprite::PhysicsShape& paths)
{
    Box2 box;
    for (const dynamic_array<Vector2f>& path : paths)
        for (const Vector2f& p : path)
        {
            box.min = Vector2f(std::min(box.min.x, p.x), std::min(box.min.y, p.y));
            box.max = Vector2f(std::max(box.max.x, p.x), std::max(box.max.y, p.y));
        }
    return box;
}

class SpritePhysicsOutlineTest : public RendererTest
{
protected:
    // Two pixels make one unit here, so a pixel of outline counts as 0.5 in the expected values.
    Sprite& MakeBlockSprite(const Rectf& rect, const Vector2f& pivot)
    {
        Sprite& sprite = MakeSprite(rect, pivot, 2.0f);
        const std::vector<ColorRGBA32> pixels = BlockTexture();
        m_Sprites.SetTexturePixels(sprite, pixels.data(), 12, 8);
        return sprite;
    }
};

TEST_F(SpritePhysicsOutlineTest, OutlineIsInUnitsAroundThePivot)
{
    struct Case
    {
        const char* name;
        Rectf rect;
        Vector2f pivot;
        // The block's outline, two pixels out (extrusion 1 and the tracer's offset of 1), in units.
        Vector2f min, max;
    };
    const Case cases[] = {
        // Block at x 2..5, y 2..3 of the rectangle, outline x 0..8, y 0..6 pixels, pivot (4, 3).
        {"centred pivot", Rectf(2, 1, 8, 6), Vector2f(0.5f, 0.5f), Vector2f(-2, -1.5f), Vector2f(2, 1.5f)},
        {"corner pivot", Rectf(2, 1, 8, 6), Vector2f(0, 0), Vector2f(0, 0), Vector2f(4, 3)},
        // Half a pixel past the right edge: cut to x 4..11, still traced; the
        // outline stops at the cut's left edge, the pivot lies half a pixel left of it.
        {"rounded past the edge", Rectf(4.5f, 1, 8, 6), Vector2f(0, 0), Vector2f(0.25f, 0), Vector2f(3.25f, 3)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Sprite& sprite = MakeBlockSprite(c.rect, c.pivot);
        Sprite::PhysicsShape paths(kMemDefault);
        // An extrusion of 0 is traced as 1. In the first case x runs 0..8 pixels; less the pivot's
        // 4 and divided by 2 pixels per unit, that is -2..2, and y goes from 0..6 to -1.5..1.5.
        // Moving the pivot to the corner shifts the same outline to 0..4 and 0..3.
        sprite.GenerateOutline(0, false, paths, 0, 1.0f);
        ASSERT_EQ(paths.size(), 1u);
        const Box2 box = BoundsOf(paths);
        EXPECT_FLOAT_EQ(box.min.x, c.min.x);
        EXPECT_FLOAT_EQ(box.min.y, c.min.y);
        EXPECT_FLOAT_EQ(box.max.x, c.max.x);
        EXPECT_FLOAT_EQ(box.max.y, c.max.y);
    }
}

TEST_F(SpritePhysicsOutlineTest, ExtrusionOfTheSpriteWhenNegative)
{
    Sprite& sprite = MakeBlockSprite(Rectf(0, 0, 12, 8), Vector2f(0.5f, 0.5f));
    sprite.SetExtrude(2);
    Sprite::PhysicsShape own(kMemDefault), two(kMemDefault), one(kMemDefault);
    // -1 asks for the sprite's own extrusion, set to 2 above, so this must match the explicit 2
    // that follows.
    sprite.GenerateOutline(0, false, own, -1, 1.0f);
    sprite.GenerateOutline(0, false, two, 2, 1.0f);
    sprite.GenerateOutline(0, false, one, 1, 1.0f);
    EXPECT_FLOAT_EQ(BoundsOf(own).max.x, BoundsOf(two).max.x);
    EXPECT_FLOAT_EQ(BoundsOf(own).min.y, BoundsOf(two).min.y);
    // One more pixel of extrusion is 0.5 units at 2 pixels per unit. The wider outline ends at x
    // 11 (block edge 8, extrusion 2, offset 1), inside the 12 pixel texture, so no clipping hides
    // the difference.
    EXPECT_FLOAT_EQ(BoundsOf(two).max.x - BoundsOf(one).max.x, 0.5f);
}

TEST_F(SpritePhysicsOutlineTest, NoOutlineOutsideTheTextureOrWithoutItsPixels)
{
    Sprite::PhysicsShape paths(kMemDefault);
    // The marker path tells "left alone" apart from "cleared".
    paths.resize(1, dynamic_array<Vector2f>(kMemDefault), true);
    paths[0].push_back(Vector2f(7, 7));

    // Two pixels past the right edge: nothing traced, nothing reported, nothing changed.
    Sprite& outside = MakeBlockSprite(Rectf(6, 1, 8, 6), Vector2f(0, 0));
    {
        LogCapture log;
        outside.GenerateOutline(0, false, paths, 0, 1.0f);
        EXPECT_EQ(log.Text(), "");
    }
    ASSERT_EQ(paths.size(), 1u);
    EXPECT_EQ(paths[0].size(), 1u);

    Sprite& unreadable = MakeSprite(Rectf(0, 0, 12, 8), Vector2f(0.5f, 0.5f), 2.0f);
    // The rectangle fits the texture this time, so only the missing pixels can stop the trace.
    // Unlike the case above, this one is reported.
    unreadable.GetRenderData().texture = PPtr<Texture2D>(&m_Sprites.MakeUnreadableTexture(12, 8));
    {
        LogCapture log;
        unreadable.GenerateOutline(0, false, paths, 0, 1.0f);
        EXPECT_NE(log.Text().find(kUnreadable), std::string::npos);
    }
    // Left as it was.
    ASSERT_EQ(paths.size(), 1u);
    EXPECT_EQ(paths[0].size(), 1u);
}

TEST_F(SpritePhysicsOutlineTest, PhysicsShapeIsCopiedUnderTheSpritesLabel)
{
    Sprite& sprite = MakeSprite(Rectf(0, 0, 4, 4), Vector2f(0.5f, 0.5f), 1.0f);
    EXPECT_TRUE(sprite.GetPhysicsShape().empty());
    Sprite::PhysicsShape shape(kMemDefault);
    // The second path stays empty on purpose: it must survive the copy as an empty path and not be
    // dropped.
    shape.resize(2, dynamic_array<Vector2f>(kMemDefault), true);
    for (const Vector2f& p : {Vector2f(-1, -1), Vector2f(1, -1), Vector2f(0, 1)})
        shape[0].push_back(p);
    sprite.SetPhysicsShape(shape);
    // Changing the source after the call shows that the sprite keeps points of its own.
    shape[0][0] = Vector2f(5, 5);
    ASSERT_EQ(sprite.GetPhysicsShape().size(), 2u);
    EXPECT_EQ(sprite.GetPhysicsShape()[0][0], Vector2f(-1, -1));
    EXPECT_TRUE(sprite.GetPhysicsShape()[1].empty());
    // The source was made under kMemDefault, so a copy that carried its label along would fail
    // here. The inner arrays have labels of their own and are checked separately.
    EXPECT_EQ(sprite.GetPhysicsShape().get_memory_label(), sprite.GetMemoryLabel());
    EXPECT_EQ(sprite.GetPhysicsShape()[0].get_memory_label(), sprite.GetMemoryLabel());
}

// Standard vectors let whole sets of paths be compared with ==, where the order of the paths and
// the starting point of each count too.
std::vector<std::vector<Vector2f>> PointsOf(const Sprite::PhysicsShape& paths)
{
    std::vector<std::vector<Vector2f>> out;
    for (const dynamic_array<Vector2f>& path : paths)
        out.emplace_back(path.begin(), path.end());
    return out;
}

TEST_F(SpritePhysicsOutlineTest, ExtrusionAndDetailAreClampedAsTheTracerTakesThem)
{
    // A ring, so that tolerance and extrusion change the traced points.
    std::vector<ColorRGBA32> pixels(40 * 40, ColorRGBA32(255, 255, 255, 0));
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x)
        {
            const float d = std::hypot(x - 19.5f, y - 19.5f);
            // Keeps pixels between 6 and 14 from the centre, which gives the shape both an outer
            // and an inner edge.
            if (d > 6 && d < 14)
                pixels[y * 40 + x].a = 255;
        }
    Sprite& sprite = MakeSprite(Rectf(0, 0, 40, 40), Vector2f(0.5f, 0.5f), 1.0f);
    m_Sprites.SetTexturePixels(sprite, pixels.data(), 40, 40);
    // Runs the sprite's own path to the tracer, starting from an empty shape each time so that
    // results do not mix.
    auto trace = [&](int32_t extrude, float detail)
    {
        Sprite::PhysicsShape paths(kMemDefault);
        sprite.GenerateOutline(0, true, paths, extrude, detail);
        return PointsOf(paths);
    };
    // What the tracer makes of the same pixels directly, around the pivot (20, 20).
    auto direct = [&](int32_t extrusion, float tolerance)
    {
        // Calls the tracer with the exact extrusion and tolerance, past any clamping by the
        // sprite. At 1 pixel per unit the points need no scaling, only the shift by the pivot, 40
        // * 0.5 = 20.
        OutlineGenerator generator;
        generator.Generate(pixels.data(), 40, 40, 0, 1, extrusion, OutlinePath::kMethodVertexRemoval, tolerance, 1.0f);
        std::vector<std::vector<Vector2f>> out;
        for (size_t i = 0; i < generator.GetPathCount(); ++i)
        {
            out.emplace_back();
            for (const OutlinePoint& p : generator.GetPath(i).points)
                out.back().push_back(Vector2f(p.x - 20.0f, p.y - 20.0f));
        }
        return out;
    };
    // Extrusion is held to 1..32: 0 traces as 1 and 40 as 32. The third check proves that the two
    // limits give different outlines, without which the first two would say little.
    EXPECT_EQ(trace(0, 1.0f), trace(1, 1.0f));
    EXPECT_EQ(trace(40, 1.0f), trace(32, 1.0f));
    EXPECT_NE(trace(1, 1.0f), trace(32, 1.0f));
    // Tolerance is one minus detail: 0.25 becomes 0.75 and 1 becomes 0. Detail above 1 counts as
    // 1.
    EXPECT_EQ(direct(1, 0.75f), trace(1, 0.25f));
    EXPECT_EQ(direct(1, 0.0f), trace(1, 1.0f));
    EXPECT_EQ(trace(1, 1.0f), trace(1, 2.0f));
    // A negative detail is not turned round to 1.5; the result equals a direct trace with -0.5
    // itself as the tolerance.
    EXPECT_EQ(direct(1, -0.5f), trace(1, -0.5f));
    // Guards the checks above: if tolerance made no difference to this ring, they would hold
    // whatever value was passed.
    EXPECT_NE(trace(1, 0.25f), trace(1, 1.0f));
}

TEST_F(SpritePhysicsOutlineTest, AnEmptyRectangleAtTheEdgeLeavesTheOutline)
{
    Sprite::PhysicsShape paths(kMemDefault);
    paths.resize(1, dynamic_array<Vector2f>(kMemDefault), true);
    paths[0].push_back(Vector2f(7, 7));
    // The first two start exactly at the right edge (x 12) and the top edge (y 8) of the texture;
    // the others have no size or a negative one. The paths are shared by all rounds, so a change
    // made by one would also show in the next.
    for (const Rectf& rect : {Rectf(12, 0, 0.5f, 8), Rectf(0, 8, 12, 0.5f), Rectf(3, 3, 0, 0), Rectf(3, 3, -1, -1)})
    {
        Sprite& sprite = MakeBlockSprite(rect, Vector2f(0, 0));
        LogCapture log;
        sprite.GenerateOutline(0, false, paths, 0, 1.0f);
        EXPECT_EQ("", log.Text());
        ASSERT_EQ(1u, paths.size());
        EXPECT_EQ(1u, paths[0].size());
    }
}

TEST_F(SpritePhysicsOutlineTest, APolygonSpriteTakesTheBoundaryOfItsMesh)
{
    Sprite& sprite = MakeSprite(Rectf(0, 0, 4, 4), Vector2f(0.5f, 0.5f), 100.0f);
    sprite.SetIsPolygon(true);
    SharedMeshData* data = sprite.GetRenderData().AcquireWritableMeshData();
    ResizeSpriteVertexData(*data, 4);
    const Vector3f corners[4] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
    uint8_t* p = data->m_VertexData.GetChannelDataPtr(kShaderChannelVertex);
    // Vertices are stepped by the channel's stride, since other channels may lie between the
    // positions; 12 bytes are the three floats of one position.
    for (int i = 0; i < 4; ++i)
        std::memcpy(p + i * data->m_VertexData.GetChannelStride(kShaderChannelVertex), &corners[i], 12);
    // Triangles 0,1,2 and 2,1,3 share the edge between 1 and 2, which they run through in opposite
    // directions. The edges left over go 0, 1, 3, 2, which is the square expected below.
    const uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
    ResizeSpriteIndexBuffer(*data, 6);
    std::memcpy(data->m_IndexBuffer.data(), indices, 12);
    // Gives back the reference taken by AcquireWritableMeshData, now that vertices and indices are
    // written.
    data->Release();

    Sprite::PhysicsShape paths(kMemDefault);
    sprite.GenerateOutline(200, true, paths, 0, 0.25f);
    ASSERT_EQ(1u, paths.size());
    // The shared diagonal goes; the four outer edges chain end to start.
    EXPECT_EQ((std::vector<Vector2f>{{0, 0}, {1, 0}, {1, 1}, {0, 1}}),
              std::vector<Vector2f>(paths[0].begin(), paths[0].end()));

    // An index past the vertices is left out, never read.
    dynamic_array<Vector2f> path(kMemDefault);
    const uint16_t bad[6] = {0, 1, 2, 2, 1, 9};
    // Index 9 is out of range for 4 vertices. Three points remain once it is left out.
    ExtractMeshOutline(bad, 6, p, 20, 4, path);
    EXPECT_EQ(3u, path.size());
}

TEST_F(SpritePhysicsOutlineTest, GetPixels32NeedsRoomForTheWholeLevel)
{
    std::vector<ColorRGBA32> pixels(64 * 32);
    // The pixel's index is split over red and green, so all 2048 pixels differ and a shifted or
    // flipped copy would not compare equal.
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = ColorRGBA32(uint8_t(i), uint8_t(i >> 8), 7, 255);
    Texture2D& texture = m_Sprites.MakeTexture(pixels.data(), 64, 32);
    std::vector<ColorRGBA32> out(64 * 32);
    {
        LogCapture log;
        // The level needs 64 * 32 = 2048 pixels, so 2047 is the largest size that must be refused.
        EXPECT_FALSE(texture.GetPixels32(0, out.data(), 2047));
        EXPECT_NE(
            std::string::npos,
            log.Text().find("GetPixels32 failed: insufficent pixel buffer size (2047), must be at least 64 x 32"));
    }
    EXPECT_TRUE(texture.GetPixels32(0, out.data(), 2048));
    EXPECT_EQ(pixels, out);

    // Without CPU pixels: false, silently.
    Texture2D& unreadable = m_Sprites.MakeUnreadableTexture(64, 32);
    LogCapture log;
    // The buffer is large enough here, so the failure comes from the missing pixels alone.
    EXPECT_FALSE(unreadable.GetPixels32(0, out.data(), 2048));
    EXPECT_EQ("", log.Text());
}
} // namespace
