/*
 * Draws GUI textures on a recording device and reads the vertices, indices and material properties
 * back. The fixture registers the built-in shaders, makes a 16 x 8 texture and sets the pixel
 * scale; a test then issues a draw and decodes the buffer ranges the device recorded for it.
 * Covered are snapped plain quads, nine-slice grids, the rounded-rectangle properties, rejected
 * input and the choice of passes. The last test needs no device, as it checks the snapping
 * functions alone.
 */
#include "Runtime/Camera/GUITexture.h"

#include "Runtime/Graphics/Mesh/VertexFormat.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Shaders/Material.h"
#include "tests/Runtime/Services/Logging/LogCapture.h"
#include "tests/Runtime/Shaders/ShaderObjectTestSupport.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

namespace
{
// One GUI texture vertex as the draw's vertex buffer holds it.
struct Vertex
{
    // Field order and size have to match the buffer exactly, since bytes are copied straight into
    // this struct: 12 bytes of position, 4 of color and 8 of texture coordinates, 24 in all.
    float x, y, z;
    uint32_t color;
    float u, v;
};

// The built-in shaders in the script mapper over the recording device.
class GUITextureTest : public shaderobjecttest::ShaderObjectTest
{
protected:
    void SetUp() override
    {
        ShaderObjectTest::SetUp();
        ScriptMapper& mapper = InstallMapper();
        for (const WrittenShader& shader : builtins)
            if (Shader* object = PPtr<Shader>(IDOf("Library/corva default resources", shader.identifier)).Resolve())
                mapper.AddShader(*object, core::string(shader.name.c_str()));
        // The pass application leaves the fake device's programs unset.
        device.shaderActive[kShaderStageVertex] = true;
        texture = &Make<Texture2D>();
        ASSERT_TRUE(texture->InitTexture(16, 8, kTexFormatRGBA32, 0, 1, -1, 0));
        // The scale is global and one test sets it to 2, so it is put back before each test.
        SetGUIPixelScale(1.0f);
        StaticVertexFormat::InitializeAll();
    }

    // Copies out the vertices of one recorded draw. A draw number beyond those recorded throws
    // from at(), which fails the test instead of reading stray memory.
    std::vector<Vertex> DrawnVertices(size_t draw = 0) const
    {
        const auto& recorded = device.draws.at(draw);
        const DrawBuffersRange& range = recorded.ranges.at(0);
        const std::vector<uint8_t>& bytes = RecordingGfxDevice::BufferBytes(recorded.streams.at(0).buffer);
        std::vector<Vertex> vertices(range.vertexCount);
        // The range counts in vertices, so the sum of base and first vertex is turned into bytes
        // here. With a base of 4 and a first vertex of 0 the copy starts at byte 96.
        const size_t start = size_t(range.baseVertex + range.firstVertex) * sizeof(Vertex);
        EXPECT_LE(start + vertices.size() * sizeof(Vertex), bytes.size());
        std::memcpy(vertices.data(), bytes.data() + start, vertices.size() * sizeof(Vertex));
        return vertices;
    }

    // Unlike the vertex range, the index range already gives its start in bytes. Indices are 16
    // bits wide, hence the factor 2, and are returned as stored, without the base vertex added.
    std::vector<uint16_t> DrawnIndices(size_t draw = 0) const
    {
        const auto& recorded = device.draws.at(draw);
        const DrawBuffersRange& range = recorded.ranges.at(0);
        const std::vector<uint8_t>& bytes = RecordingGfxDevice::BufferBytes(recorded.indexBuffer);
        std::vector<uint16_t> indices(range.indexCount);
        EXPECT_LE(range.firstIndexByte + indices.size() * 2, bytes.size());
        std::memcpy(indices.data(), bytes.data() + range.firstIndexByte, indices.size() * 2);
        return indices;
    }

    // Material properties are looked up by this name type, so the tests build one from the
    // shader's property text.
    static FastPropertyName Name(const char* name)
    {
        FastPropertyName property;
        property.Init(name);
        return property;
    }

    Texture2D* texture = nullptr;
};

TEST_F(GUITextureTest, APlainQuadHasItsEdgesSnappedAndTheSourceRectangleFlippedInV)
{
    const ColorRGBA32 color(10, 20, 30, 40);
    // All four borders are 0, which gives a single quad of four vertices in place of the sixteen
    // of a bordered draw. Pass -1 asks for all passes.
    DrawGUITexture(Rectf(10.4f, 20.6f, 30.2f, 40.0f), texture, Rectf(0.25f, 0.5f, 0.5f, 0.25f), 0, 0, 0, 0, color, 1.0f,
                   0.0f, 0.0f, nullptr, -1);
    ASSERT_EQ(1u, device.draws.size());
    const std::vector<Vertex> v = DrawnVertices();
    ASSERT_EQ(4u, v.size());
    // x 10 to 41 and y 21 to 61: each edge rounded, the larger y edge first.
    const float expected[4][4] = {
        {10, 61, 0.25f, 0.5f}, {41, 61, 0.75f, 0.5f}, {10, 21, 0.25f, 0.75f}, {41, 21, 0.75f, 0.75f}};
    for (size_t i = 0; i < 4; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(expected[i][0], v[i].x);
        EXPECT_EQ(expected[i][1], v[i].y);
        EXPECT_EQ(0.0f, v[i].z);
        EXPECT_FLOAT_EQ(expected[i][2], v[i].u);
        EXPECT_FLOAT_EQ(expected[i][3], v[i].v);
        EXPECT_EQ(color.GetUInt32(), v[i].color);
    }
    // Two triangles that share the diagonal between vertices 1 and 2.
    EXPECT_EQ((std::vector<uint16_t>{0, 2, 1, 1, 2, 3}), DrawnIndices());
}

TEST_F(GUITextureTest, BordersMakeANineSliceGridOfSixteenVertices)
{
    // 16 x 8 texels; left 4, right 2, top 1, bottom 3 pixels at two texels a pixel.
    DrawGUITextureWithBorders(Rectf(0.0f, 0.0f, 100.0f, 50.0f), texture, 4, 2, 1, 3, ColorRGBA32(255, 255, 255, 255),
                              nullptr, 2.0f);
    ASSERT_EQ(1u, device.draws.size());
    const std::vector<Vertex> v = DrawnVertices();
    ASSERT_EQ(16u, v.size());
    const float xs[4] = {0, 4, 98, 100};
    // Positions use the border in pixels, coordinates the border in texels: 4 pixels on the left
    // are 8 of 16 texels, 2 on the right are 4 of 16.
    const float us[4] = {0.0f, 8.0f / 16.0f, 1.0f - 4.0f / 16.0f, 1.0f};
    const float ys[4] = {50, 47, 1, 0};
    // Rows start at the largest y, so the bottom border comes first. Its 3 pixels are 6 of 8
    // texels and the top one's single pixel is 2 of 8, which together use up the height: both
    // inner rows get v 0.75.
    const float vs[4] = {0.0f, 6.0f / 8.0f, 1.0f - 2.0f / 8.0f, 1.0f};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
        {
            SCOPED_TRACE(testing::Message() << "row " << r << " column " << c);
            // Vertices are stored row by row, four to a row, so row 2, column 1 is vertex 9.
            const Vertex& vertex = v[size_t(4 * r + c)];
            EXPECT_EQ(xs[c], vertex.x);
            EXPECT_EQ(ys[r], vertex.y);
            EXPECT_FLOAT_EQ(us[c], vertex.u);
            EXPECT_FLOAT_EQ(vs[r], vertex.v);
        }
    const std::vector<uint16_t> indices = DrawnIndices();
    // Nine cells of two triangles, 6 indices a cell. Cell (r, c) starts at vertex 4r + c, and its
    // other corners are 1, 4 and 5 further on, which gives 10, 14, 11 and 15 for the last cell.
    ASSERT_EQ(54u, indices.size());
    EXPECT_EQ((std::vector<uint16_t>{0, 4, 1, 1, 4, 5}), std::vector<uint16_t>(indices.begin(), indices.begin() + 6));
    // The last cell (2, 2).
    EXPECT_EQ((std::vector<uint16_t>{10, 14, 11, 11, 14, 15}), std::vector<uint16_t>(indices.end() - 6, indices.end()));
}

// One material is used for all cases and read after each draw, so the values checked are those the
// latest draw wrote.
TEST_F(GUITextureTest, TheMaterialGetsTheTextureAndTheRoundedRectangleProperties)
{
    Material* material = nullptr;
    {
        ScriptMapper* mapper = GetScriptMapper();
        ASSERT_NE(nullptr, mapper);
        Shader* shader = mapper->FindShader(core::string("Hidden/Internal-GUITexture"));
        ASSERT_NE(nullptr, shader);
        // The test owns this material and destroys it at the end.
        material = Material::CreateMaterial(*shader, Material::kEngineMaterialHideFlags);
    }
    struct Case
    {
        Rectf rect;
        float borderWidth, cornerRadius;
        float expectedBorder, expectedRadius;
    };
    // The radius is cut to a whole number and held to half the shorter side, itself rounded: 30.7
    // on a height of 10 gives 5, 3.9 on a height of 12 gives 3. Huge and NaN radii end at that
    // bound as well, and a negative border becomes 0.
    const Case cases[] = {
        {Rectf(1.25f, 2.5f, 40.0f, 10.0f), 2.0f, 30.7f, 2.0f, 5.0f}, // half the height bounds it
        {Rectf(0.0f, 0.0f, 9.0f, 40.0f), -3.0f, 20.0f, 0.0f, 5.0f},  // half of 9 rounds to 5
        {Rectf(0.0f, 0.0f, 40.0f, 40.0f), 1.0f, 6.9f, 1.0f, 6.0f},   // truncated
        {Rectf(0.0f, 0.0f, 100.0f, 12.0f), 0.0f, 10.0f, 0.0f, 6.0f},
        {Rectf(0.0f, 0.0f, 100.0f, 12.0f), 0.0f, 3.9f, 0.0f, 3.0f},
        {Rectf(0.0f, 0.0f, 100.0f, 12.0f), 0.0f, 1e30f, 0.0f, 6.0f},
        {Rectf(0.0f, 0.0f, 100.0f, 12.0f), 0.0f, std::numeric_limits<float>::quiet_NaN(), 0.0f, 6.0f},
    };
    SetGUIPixelScale(2.0f);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.cornerRadius);
        DrawGUITexture(c.rect, texture, Rectf(0, 0, 1, 1), 0, 0, 0, 0, ColorRGBA32(), 1.0f, c.borderWidth,
                       c.cornerRadius, material, -1);
        // The rectangle travels as a color: x, y, width and height in r, g, b and a. It keeps its
        // fractions, such as 1.25, although the quad itself is snapped.
        const ColorRGBAf rect = material->GetColor(Name("_Rect"));
        EXPECT_EQ(c.rect.x, rect.r) << "not snapped";
        EXPECT_EQ(c.rect.y, rect.g);
        EXPECT_EQ(c.rect.width, rect.b);
        EXPECT_EQ(c.rect.height, rect.a);
        EXPECT_EQ(c.expectedBorder, material->GetFloat(Name("_BorderWidth")));
        EXPECT_EQ(c.expectedRadius, material->GetFloat(Name("_CornerRadius")));
        EXPECT_EQ(2.0f, material->GetFloat(Name("_PixelScale")));
        EXPECT_EQ(texture, material->GetTexture(Name("_MainTex")));
    }
    EXPECT_EQ(std::size(cases), device.draws.size());
    DestroySingleObject(material);
}

TEST_F(GUITextureTest, ANullTextureOrAPassBeyondTheMaterialIsReportedAndNothingDrawn)
{
    LogCapture capture;
    DrawGUITextureFullRect(Rectf(0, 0, 10, 10), nullptr, ColorRGBA32(), nullptr);
    EXPECT_NE(std::string::npos, capture.Text().find("DrawGUITexture: texture is null"));
    EXPECT_EQ(0u, device.draws.size());

    // Clears the first message, so that the next searches can only match what the second draw
    // logs.
    capture.lines.clear();
    // With no material given, the draw falls back on one with a single pass. Pass 3 is refused
    // with a message, while pass 0 draws.
    DrawGUITextureFullRect(Rectf(0, 0, 10, 10), texture, ColorRGBA32(), nullptr, 3);
    EXPECT_NE(std::string::npos, capture.Text().find("Invalid pass number (3) for Graphics.DrawTexture. Material="))
        << capture.Text();
    EXPECT_NE(std::string::npos, capture.Text().find(", npasses=1"));
    EXPECT_EQ(0u, device.draws.size());

    DrawGUITextureFullRect(Rectf(0, 0, 10, 10), texture, ColorRGBA32(), nullptr, 0);
    EXPECT_EQ(1u, device.draws.size()) << "pass 0 alone";
}

TEST_F(GUITextureTest, EqualBordersOnASquareTextureGiveInnerCoordinatesAtTheBorders)
{
    Texture2D& square = Make<Texture2D>();
    ASSERT_TRUE(square.InitTexture(64, 64, kTexFormatRGBA32, 0, 1, -1, 0));
    DrawGUITextureWithBorders(Rectf(0.0f, 0.0f, 64.0f, 64.0f), &square, 4, 4, 4, 4, ColorRGBA32(), nullptr, 1.0f);
    ASSERT_EQ(1u, device.draws.size());
    const std::vector<Vertex> v = DrawnVertices();
    ASSERT_EQ(16u, v.size());
    // Columns sit next to each other and rows four apart, so vertices 1 and 2 hold the inner u
    // values and vertices 4 and 8 the inner v values. At one texel a pixel, 4 pixels of 64 give
    // 4/64 from either side.
    EXPECT_FLOAT_EQ(4.0f / 64.0f, v[1].u);
    EXPECT_FLOAT_EQ(60.0f / 64.0f, v[2].u);
    EXPECT_FLOAT_EQ(4.0f / 64.0f, v[4].v);
    EXPECT_FLOAT_EQ(60.0f / 64.0f, v[8].v);
}

// The passes come from subshader 0, as many as the active subshader has.
TEST_F(GUITextureTest, PassesOfSubshaderZeroAreDrawnOneOrAll)
{
    using namespace shaderobjecttest;
    SerializedShader parsed =
        ShaderOf("Test/TwoPasses", {SubShaderOf({NormalPass("a"), NormalPass("b")}),
                                    SubShaderOf({NormalPass("c"), NormalPass("d"), NormalPass("e")})});
    parsed.m_SubShaders[0].m_LOD = 500;
    parsed.m_SubShaders[1].m_LOD = 100;
    // The limit has to be in force while the shader loads: 500 is above 200, so subshader 1 with
    // LOD 100 becomes the active one. It is lifted again right after, as it is global, and the
    // active index stays as chosen.
    GetShaderGlobalMaximumLOD() = 200;
    Shader& shader = Load(parsed);
    GetShaderGlobalMaximumLOD() = INT_MAX;
    ASSERT_EQ(1, shader.GetActiveSubShaderIndex()) << "subshader 0 is above the maximum LOD";
    Material* material = Material::CreateMaterial(shader, Material::kEngineMaterialHideFlags);
    ASSERT_EQ(3, material->GetPassCount());
    struct Case
    {
        int pass;
        size_t draws;
        bool error;
    };
    // The pass number is checked against the active subshader's three passes, but drawing uses the
    // two of subshader 0. All passes therefore make 2 draws, pass 2 is accepted and draws nothing,
    // and pass 3 is reported.
    const Case cases[] = {{-1, 2, false}, {1, 1, false}, {2, 0, false}, {3, 0, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.pass);
        device.draws.clear();
        // Made anew for each case, so a message from one case is not found in the next.
        LogCapture capture;
        DrawGUITextureFullRect(Rectf(0, 0, 10, 10), texture, ColorRGBA32(), material, c.pass);
        EXPECT_EQ(c.draws, device.draws.size()) << "subshader 0 has no third pass";
        EXPECT_EQ(c.error, capture.Text().find("Invalid pass number (3) for Graphics.DrawTexture. Material=") !=
                               std::string::npos)
            << capture.Text();
    }
    DestroySingleObject(material);
}

TEST(GUISnapTest, EachEdgeRoundsOnItsOwn)
{
    struct Case
    {
        Rectf in, out;
    };
    // Width and height come from the rounded edges, not from rounding the size. x 0.4 to 1.6
    // becomes 0 to 2, so a width of 1.2 grows to 2, while -0.5 to 0.4 becomes 0 to 0 and a width
    // of 0.9 vanishes. A size of 0 stays 0, as both edges round alike.
    const Case cases[] = {
        {Rectf(0.4f, 0.6f, 1.2f, 1.2f), Rectf(0, 1, 2, 1)},
        {Rectf(-0.5f, -1.6f, 0.9f, 3.0f), Rectf(0, -2, 0, 3)},
        {Rectf(2.5f, 2.49f, 0.0f, 0.0f), Rectf(3, 2, 0, 0)},
        {Rectf(0.4f, 0.4f, 10.2f, 10.2f), Rectf(0, 0, 11, 11)},
    };
    for (const Case& c : cases)
    {
        const Rectf r = GUISnapRect(c.in);
        EXPECT_EQ(c.out.x, r.x);
        EXPECT_EQ(c.out.y, r.y);
        EXPECT_EQ(c.out.width, r.width);
        EXPECT_EQ(c.out.height, r.height);
    }
    // Halves go up for negative values too: -1.5 becomes -1, not -2.
    EXPECT_EQ(Vector2f(3.0f, -1.0f), GUISnapPoint(Vector2f(2.5f, -1.5f)));
}
} // namespace
