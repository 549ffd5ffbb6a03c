/*
 * Checks the sprite's bounds arithmetic, the field layout it serializes, and that its shape,
 * rectangles and name survive being written and read back. Shapes are converted between the
 * engine's arrays and standard vectors, so they can be written as literals and compared as a
 * whole. Layout checks turn the type tree into indented text lines and pick out the direct
 * children of one node. The transfer tests share a fixture that creates and destroys one sprite
 * for each test.
 */
#include "Runtime/Graphics/Sprite.h"

#include "Runtime/Core/Utilities/RuntimeInitialize.h"
#include "tests/Runtime/Core/Managers/ManagerTestSupport.h"
#include "tests/Runtime/Core/ObjectModelTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
TEST(Sprite, BoundsFollowThePivotOffsetAndFlips)
{
    EnsureObjectModelStarted();
    Sprite* sprite =
        static_cast<Sprite*>(CreateObjectFromType(&TypeRecords::Sprite, 0, kMemBaseObject, kCreateObjectDefault));
    ASSERT_NE(nullptr, sprite);
    EXPECT_FLOAT_EQ(100.0f, sprite->GetPixelsToUnits());
    // 200 x 100 pixels at 100 per unit: 2 x 1 units, pivot a quarter in from the left, at the bottom.
    sprite->Initialize(Rectf(10.0f, 20.0f, 200.0f, 100.0f), Vector2f(0.25f, 0.0f), 100.0f);
    // The offset is the pivot's distance from the centre in pixels: (0.25 - 0.5) * 200 = -50 and
    // (0 - 0.5) * 100 = -50. The rectangle's position of (10, 20) does not enter into it.
    EXPECT_EQ(Vector2f(-50.0f, -50.0f), sprite->GetOffset());

    // With the pivot a quarter in, x runs from -0.25 * 2 = -0.5 to 0.75 * 2 = 1.5. The offset (1,
    // -1) shifts the box to 0.5 and 2.5 on x. Flipping x mirrors the unshifted box about the
    // pivot, giving -1.5 to 0.5.
    struct Case
    {
        Vector2f offset;
        bool flipX;
        bool flipY;
        Vector3f min;
        Vector3f max;
    } cases[] = {
        {{0.0f, 0.0f}, false, false, {-0.5f, 0.0f, -0.1f}, {1.5f, 1.0f, 0.1f}},
        {{1.0f, -1.0f}, false, false, {0.5f, -1.0f, -0.1f}, {2.5f, 0.0f, 0.1f}},
        {{0.0f, 0.0f}, true, false, {-1.5f, 0.0f, -0.1f}, {0.5f, 1.0f, 0.1f}},
        {{0.0f, 0.0f}, false, true, {-0.5f, -1.0f, -0.1f}, {1.5f, 0.0f, 0.1f}},
    };
    for (const Case& c : cases)
    {
        const AABB bounds = sprite->GetBounds(c.offset, c.flipX, c.flipY);
        for (int i = 0; i < 3; ++i)
        {
            EXPECT_NEAR(c.min[i], bounds.GetMin()[i], 1e-6f) << c.flipX << c.flipY << " axis " << i;
            EXPECT_NEAR(c.max[i], bounds.GetMax()[i], 1e-6f) << c.flipX << c.flipY << " axis " << i;
        }
    }
    DestroySingleObject(sprite);
}

std::vector<std::vector<Vector2f>> ShapeOf(const Sprite& sprite)
{
    std::vector<std::vector<Vector2f>> out;
    for (const dynamic_array<Vector2f>& path : sprite.GetPhysicsShape())
        out.emplace_back(path.begin(), path.end());
    return out;
}

void SetShape(Sprite& sprite, const std::vector<std::vector<Vector2f>>& shape)
{
    Sprite::PhysicsShape paths;
    for (const std::vector<Vector2f>& points : shape)
    {
        // The path is added before its points are assigned, so an empty path is kept as an entry
        // and not lost.
        paths.push_back(dynamic_array<Vector2f>());
        paths.back().assign(points.begin(), points.end());
    }
    sprite.SetPhysicsShape(paths);
}

class SpriteTransferTest : public testing::Test
{
protected:
    void SetUp() override { sprite = NewTestObject<Sprite>(); }
    void TearDown() override { DestroySingleObject(sprite); }

    Sprite* sprite = nullptr;
};

// The lines of the type tree at one depth below the named node (or the root).
std::vector<std::string> ChildrenOf(const std::vector<std::string>& tree, const std::string& parent)
{
    // Each level of the tree is indented by two spaces. A parent found at indent 2 has its
    // children at indent 4; deeper lines are skipped, and the first line back at indent 2 or less
    // ends the list. The parent is matched as a substring and the first hit wins, so the name
    // given must not occur in an earlier line. A parent that isn't found gives an empty list.
    std::vector<std::string> out;
    size_t depth = 0;
    size_t i = 0;
    if (!parent.empty())
    {
        for (; i < tree.size() && tree[i].find(parent) == std::string::npos; ++i)
        {
        }
        if (i == tree.size())
            return out;
        depth = tree[i].find_first_not_of(' ');
        ++i;
    }
    else
        i = 1;
    for (; i < tree.size(); ++i)
    {
        const size_t d = tree[i].find_first_not_of(' ');
        if (d <= depth && !parent.empty())
            break;
        if (d == depth + 2)
            out.push_back(tree[i].substr(d));
    }
    return out;
}

TEST_F(SpriteTransferTest, LayoutOfTheSpriteAndItsRenderData)
{
    const std::vector<std::string> tree = DescribeTypeTree(*sprite);
    // The comparison is ordered, so moving a field fails it just as adding, removing or retyping
    // one does.
    EXPECT_EQ((std::vector<std::string>{"m_Name: string", "m_Rect: Rectf", "m_Offset: Vector2f", "m_Border: Vector4f",
                                        "m_PixelsToUnits: float", "m_Pivot: Vector2f", "m_Extrude: unsigned int",
                                        "m_IsPolygon: bool (aligned)", "m_RenderDataKey: pair",
                                        "m_AtlasTags: vector (aligned)", "m_SpriteAtlas: PPtr<SpriteAtlas> (aligned)",
                                        "m_RD: SpriteRenderData (aligned)", "m_PhysicsShape: vector (aligned)"}),
              ChildrenOf(tree, ""));
    EXPECT_EQ((std::vector<std::string>{"first: GUID", "second: SInt64"}), ChildrenOf(tree, "m_RenderDataKey"));
    EXPECT_EQ((std::vector<std::string>{
                  "texture: PPtr<Texture2D>", "alphaTexture: PPtr<Texture2D>", "m_SubMeshes: vector (aligned)",
                  "m_IndexBuffer: vector (aligned)", "m_VertexData: VertexData (aligned)", "textureRect: Rectf",
                  "textureRectOffset: Vector2f", "atlasRectOffset: Vector2f", "settingsRaw: unsigned int",
                  "uvTransform: Vector4f", "downscaleMultiplier: float"}),
              ChildrenOf(tree, "m_RD: "));
}

TEST_F(SpriteTransferTest, PhysicsShapeRoundTrips)
{
    // No paths, one path without points, and an empty path between filled ones: the first two must
    // stay distinct after reading.
    const std::vector<std::vector<std::vector<Vector2f>>> kShapes = {
        {},
        {{}},
        {{{0.0f, 0.0f}, {1.0f, 0.0f}, {0.0f, 1.0f}}, {}, {{-0.5f, 0.25f}}},
    };
    // With the rectangle and the render data's texture and rectangle the splash screen reads.
    sprite->Initialize(Rectf(2.0f, 3.0f, 40.0f, 20.0f), Vector2f(0.5f, 0.5f), 100.0f);
    // The texture outlives the loop because the sprite refers to it in each pass and its ID is
    // compared after the conversion.
    Texture2D* texture = NewTestObject<Texture2D>();
    sprite->GetRenderData().texture = PPtr<Texture2D>(texture);
    sprite->GetRenderData().textureRect = Rectf(4.0f, 6.0f, 40.0f, 20.0f);
    for (const auto& shape : kShapes)
    {
        sprite->SetName("leaf");
        SetShape(*sprite, shape);
        dynamic_array<uint8_t> bytes = WriteObjectFields(*sprite);

        // The readers replace a shape the sprite already has.
        Sprite* copy = NewTestObject<Sprite>();
        // Four paths are more than any shape tested has, so a reader that appended or left old
        // entries would be caught.
        SetShape(*copy, {{{9.0f, 9.0f}}, {{8.0f, 8.0f}}, {}, {}});
        ReadObjectFields<BinaryStreamReader>(*copy, bytes);
        EXPECT_STREQ("leaf", copy->GetName());
        EXPECT_EQ(shape, ShapeOf(*copy)) << shape.size();
        EXPECT_EQ(sprite->GetRect(), copy->GetRect());
        EXPECT_EQ(sprite->GetRenderData().textureRect, copy->GetRenderData().textureRect);

        Sprite* converted = NewTestObject<Sprite>();
        // The converting copy also has to replace an existing shape, here with a point that
        // appears in none of the sources.
        SetShape(*converted, {{{9.0f, 9.0f}}});
        CopyObjectConverted(*sprite, *converted);
        EXPECT_STREQ("leaf", converted->GetName());
        EXPECT_EQ(sprite->GetRect(), converted->GetRect());
        EXPECT_EQ(sprite->GetRenderData().textureRect, converted->GetRenderData().textureRect);
        // References survive the copy between objects (loose bytes hold none).
        EXPECT_EQ(texture->GetInstanceID(), converted->GetRenderData().texture.GetInstanceID());
        EXPECT_EQ(shape, ShapeOf(*converted)) << shape.size();

        DestroySingleObject(copy);
        DestroySingleObject(converted);
    }
    DestroySingleObject(texture);
}
} // namespace
