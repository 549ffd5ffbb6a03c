/*
 * Tests how sprite geometry is held, checked, loaded and drawn, with a recording device standing
 * where a graphics device would be. SetGeometry writes a mesh straight into a sprite's render
 * data, PrepareRenderData makes the texture coordinates and the uploaded buffers, and the
 * assertions read back mesh data or recorded calls. The node tests go further: MakeShown lists
 * renderers as visible, the queue functions turn that list into render nodes, and the nodes'
 * render or renderList callbacks issue the draws. Nodes hold references on the shared geometry
 * until the queue is reset. Recorded calls and draws pile up, so they are cleared just ahead of a
 * step that counts them.
 */
#include "Runtime/Core/Utilities/RuntimeInitialize.h"
#include "Runtime/GfxDevice/GpuInstancing.h"
#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/DynamicVBO.h"
#include "Runtime/Graphics/Mesh/VertexFormat.h"
#include "Runtime/Graphics/SpriteDrawing.h"
#include "Runtime/Graphics/SpriteRenderData.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Services/Jobs/Jobs.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "tests/Runtime/Core/Managers/ManagerTestSupport.h"
#include "tests/Runtime/Graphics/RendererTestSupport.h"
#include "tests/Runtime/Services/Logging/LogCapture.h"
#include "tests/TestSupport/RecordingGfxDevice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// Searched for as a part of the captured log text, so whatever the log puts around the message
// does not matter.
const char* kIncomplete = "Incomplete mesh data in Sprite. Please reimport or recreate the Sprite.";

struct Quad
{
    Vector3f positions[4];
    Vector2f uvs[4];
};

// The geometry of the sprite's render data: vertices, indices, submeshes.
void SetGeometry(SpriteRenderData& rd, const std::vector<Vector3f>& positions, const std::vector<uint16_t>& indices,
                 size_t subMeshes = 1, size_t indexBytes = size_t(-1))
{
    // The acquired block carries a reference that the Release below gives back; a missing Release
    // would upset the reference counts that later tests compare.
    SharedMeshData* data = rd.AcquireWritableMeshData();
    ResizeSpriteVertexData(*data, uint32_t(positions.size()));
    ResizeSpriteIndexBuffer(*data, uint32_t(indices.size()));
    std::memcpy(data->m_IndexBuffer.data(), indices.data(), indices.size() * 2);
    // Size_t(-1) keeps the natural size. Any other value cuts the buffer after the copy, since
    // copying six indices (12 bytes) into a buffer already cut to 1 byte would write past its end.
    if (indexBytes != size_t(-1))
        data->m_IndexBuffer.resize_uninitialized(indexBytes);
    uint8_t* p = data->m_VertexData.GetChannelDataPtr(kShaderChannelVertex);
    // Positions are interleaved with the other channels, so each one is written a whole stride
    // after the last, not 12 bytes after it.
    const uint32_t stride = data->m_VertexData.GetChannelStride(kShaderChannelVertex);
    for (size_t i = 0; i < positions.size(); ++i)
        std::memcpy(p + i * stride, &positions[i], sizeof(Vector3f));
    // Each submesh gets the full index and vertex counts. Asking for two therefore changes just
    // the number of submeshes, and the check can be tested for that alone.
    data->m_SubMeshes.clear();
    for (size_t s = 0; s < subMeshes; ++s)
    {
        SubMesh sub;
        sub.indexCount = uint32_t(indices.size());
        sub.vertexCount = uint32_t(positions.size());
        data->m_SubMeshes.push_back(sub);
    }
    data->Release();
    // Marks the texture coordinates as stale, so the next PrepareRenderData works from the new
    // geometry.
    rd.MarkDirty();
}

// Copies the first texture coordinate of each vertex out of the interleaved data, 8 bytes for two
// floats, so the result stays usable if the mesh block is replaced later.
std::vector<Vector2f> UVsOf(const SpriteRenderData& rd)
{
    const SharedMeshData* data = rd.GetMeshData();
    std::vector<Vector2f> out(data->m_VertexData.GetVertexCount());
    const uint8_t* p = data->m_VertexData.GetChannelDataPtr(kShaderChannelTexCoord0);
    for (size_t i = 0; i < out.size(); ++i)
        std::memcpy(&out[i], p + i * data->m_VertexData.GetChannelStride(kShaderChannelTexCoord0), 8);
    return out;
}

const std::vector<Vector3f> kQuad = {{0, 0, 0}, {32, 0, 0}, {0, 32, 0}, {32, 32, 0}};
// Two triangles that share the edge between vertices 1 and 2: six indices over four vertices, the
// counts that later assertions expect.
const std::vector<uint16_t> kQuadIndices = {0, 1, 2, 2, 1, 3};

class SpriteRenderDataTest : public RendererObjectsTest
{
protected:
    // Runs once for the suite, base class first. The static vertex formats are set up before any
    // test uploads a mesh, and the upload test expects a non-null format.
    static void SetUpTestSuite()
    {
        RendererObjectsTest::SetUpTestSuite();
        RunRuntimeInitializations();
        StaticVertexFormat::InitializeAll();
    }
    void SetUp() override
    {
        RendererObjectsTest::SetUp();
        // The capabilities are global, so they are put back to defaults both before and after a
        // test; a change made by one test cannot reach the next.
        GetGraphicsCaps() = GraphicsCaps();
        CreateSpriteMaskStencilStates();
    }
    void TearDown() override
    {
        RendererObjectsTest::TearDown();
        GetGraphicsCaps() = GraphicsCaps();
    }

    // A sprite on a readable texture of the size with the geometry.
    Sprite& MakeDrawable(int32_t textureWidth, int32_t textureHeight, const std::vector<Vector3f>& positions,
                         const std::vector<uint16_t>& indices)
    {
        // The sprite rectangle covers the whole texture and the pivot is (0, 0), so positions can
        // be read as pixels: x = 64 on a 256 wide texture is a quarter of the way across.
        Sprite& sprite = MakeSprite(Rectf(0, 0, float(textureWidth), float(textureHeight)), Vector2f(0, 0), 100.0f);
        std::vector<ColorRGBA32> pixels(size_t(textureWidth) * textureHeight);
        m_Sprites.SetTexturePixels(sprite, pixels.data(), textureWidth, textureHeight);
        SetGeometry(sprite.GetRenderData(), positions, indices);
        return sprite;
    }

    // Declared ahead of the scoped installer, so it is built first and destroyed last and the
    // installed pointer stays valid. Both exist before SetUp runs, so the stencil states are
    // created with this device installed.
    RecordingGfxDevice device;
    ScopedGfxDevice installed{&device};
};

TEST_F(SpriteRenderDataTest, TextureCoordinatesByRotation)
{
    struct Case
    {
        uint32_t rotation;
        float downscale;
        // Worked from the vertex (64, 32) on a 256 by 128 texture: 64 / 256 = 0.25 and 32 / 128 =
        // 0.25. A downscale of 0.5 halves both to 0.125. Rotation 1 mirrors u to 1 - 0.25 = 0.75,
        // rotation 2 mirrors v, and rotation 3 mirrors both.
        Vector2f expected;
    } cases[] = {
        {0, 1.0f, {0.25f, 0.25f}}, {0, 0.5f, {0.125f, 0.125f}}, {1, 1.0f, {0.75f, 0.25f}},
        {2, 1.0f, {0.25f, 0.75f}}, {3, 1.0f, {0.75f, 0.75f}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.rotation);
        // One vertex is enough here. The indices 0, 0, 0 form a triangle without area that still
        // refers to an existing vertex.
        Sprite& sprite = MakeDrawable(256, 128, {{64, 32, 0}}, {0, 0, 0});
        SpriteRenderData& rd = sprite.GetRenderData();
        rd.textureRect = Rectf(0, 0, 256, 128);
        // The rotation starts at bit 2 of the settings, so rotation 3 is stored as 12.
        rd.settingsRaw = c.rotation << 2;
        rd.downscaleMultiplier = c.downscale;
        // Called directly rather than through PrepareRenderData, which shows the state between the
        // two steps: coordinates are done, the upload is still due.
        rd.GenerateUVs(false, Vector2f(0, 0), Rectf(0, 0, 256, 128));
        EXPECT_FALSE(rd.NeedsUVs());
        EXPECT_TRUE(rd.NeedsUpload());
        EXPECT_EQ(c.expected, UVsOf(rd)[0]);
    }

    // Rotations of 4 and more keep the stored coordinates but count as done.
    Sprite& sprite = MakeDrawable(256, 128, {{64, 32, 0}}, {0, 0, 0});
    SpriteRenderData& rd = sprite.GetRenderData();
    {
        SharedMeshData* data = rd.AcquireWritableMeshData();
        // Values that the formula would not give for this vertex (it would give 0.25, 0.25), so an
        // overwrite would be noticed.
        const Vector2f stored(0.9f, 0.8f);
        std::memcpy(data->m_VertexData.GetChannelDataPtr(kShaderChannelTexCoord0), &stored, 8);
        data->Release();
    }
    rd.settingsRaw = 4u << 2;
    rd.GenerateUVs(false, Vector2f(0, 0), Rectf(0, 0, 256, 128));
    EXPECT_EQ(Vector2f(0.9f, 0.8f), UVsOf(rd)[0]);
    EXPECT_FALSE(rd.NeedsUVs());
    EXPECT_TRUE(rd.NeedsUpload());

    // Without a texture nothing happens.
    rd.texture = PPtr<Texture2D>();
    rd.MarkDirty();
    // Failing must leave the coordinates marked as needed, so that a later attempt does not take
    // them for finished.
    EXPECT_FALSE(sprite.PrepareRenderData());
    EXPECT_TRUE(rd.NeedsUVs());
}

TEST_F(SpriteRenderDataTest, UploadNamesItsBuffersAndSkipsAOneByteIndexBuffer)
{
    Sprite& sprite = MakeDrawable(64, 64, kQuad, kQuadIndices);
    ASSERT_TRUE(sprite.PrepareRenderData());
    EXPECT_TRUE(sprite.IsRenderDataReady());
    // The recorded calls keep their order, so the first name belongs to the vertex buffer and the
    // second to the index buffer.
    const std::vector<std::string> names = device.CallsNamed({"SetBufferName"});
    ASSERT_EQ(2u, names.size());
    EXPECT_NE(std::string::npos, names[0].find("Sprite-Mesh-VB"));
    EXPECT_NE(std::string::npos, names[1].find("Sprite-Mesh-IB"));
    EXPECT_NE(nullptr, sprite.GetRenderData().GetMeshBuffers()->vertexFormat);

    Sprite& broken = MakeDrawable(64, 64, kQuad, kQuadIndices);
    // Replaces the geometry with the same quad but a single index byte, less than one 16-bit
    // index. Preparing still succeeds, and only the vertex buffer is made and named.
    SetGeometry(broken.GetRenderData(), kQuad, kQuadIndices, 1, 1);
    device.calls.clear();
    ASSERT_TRUE(broken.PrepareRenderData());
    EXPECT_EQ(1u, device.CallsNamed({"SetBufferName"}).size()) << "no index buffer";
    EXPECT_EQ(nullptr, broken.GetRenderData().GetMeshBuffers()->indexBuffer);
}

TEST_F(SpriteRenderDataTest, IncompleteMeshDataIsWarnedAndNeverDrawn)
{
    struct Case
    {
        const char* name;
        std::vector<uint16_t> indices;
        size_t subMeshes;
        size_t indexBytes;
        // Whether the check is expected to log the warning. In these cases it returns false
        // exactly when it warns; the empty mesh further down is the one that fails without a word.
        bool warns;
    } cases[] = {
        {"complete", kQuadIndices, 1, size_t(-1), false},
        {"one index byte", kQuadIndices, 1, 1, true},
        {"two submeshes", kQuadIndices, 2, size_t(-1), true},
        {"an index past the vertices", {0, 1, 4}, 1, size_t(-1), true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        SpriteRenderData rd;
        SetGeometry(rd, kQuad, c.indices, c.subMeshes, c.indexBytes);
        // Opened after the geometry is set, so the captured text comes from the check alone. A
        // fresh capture in each pass keeps one case's warning out of the next.
        LogCapture log;
        EXPECT_EQ(!c.warns, CheckSpriteMeshData(*rd.GetMeshData()));
        EXPECT_EQ(c.warns, log.Text().find(kIncomplete) != std::string::npos);
    }
    // No vertices: skipped silently.
    SpriteRenderData empty;
    LogCapture log;
    SetGeometry(empty, {}, kQuadIndices);
    EXPECT_FALSE(CheckSpriteMeshData(*empty.GetMeshData()));
    EXPECT_EQ("", log.Text());
}

// The older stored layout: a vertex list and an index list.
struct StoredSpriteVertexV1
{
    // The Transfer calls below run in stored order, position before texture coordinate. Swapping
    // them would describe another layout than the one under test.
    Vector3f pos;
    Vector2f uv;
    static const char* GetTypeString() { return "SpriteVertex"; }
    template <class T> void Transfer(T& transfer)
    {
        transfer.SetVersion(1);
        TRANSFER(pos);
        TRANSFER(uv);
    }
};
struct StoredRenderDataV1
{
    PPtr<Texture2D> texture;
    dynamic_array<StoredSpriteVertexV1> vertices = dynamic_array<StoredSpriteVertexV1>(kMemTempAlloc);
    dynamic_array<uint16_t> indices = dynamic_array<uint16_t>(kMemTempAlloc);
    // Four different numbers, so that a swapped or skipped field shows up when the loaded
    // rectangle is compared.
    Rectf textureRect{1, 2, 3, 4};
    static const char* GetTypeString() { return "SpriteRenderData"; }
    template <class T> void Transfer(T& transfer)
    {
        transfer.SetVersion(1);
        TRANSFER(texture);
        TRANSFER(vertices);
        transfer.Align();
        TRANSFER(indices);
        // Indices take two bytes each, so an odd count would leave the rectangle's floats off a
        // four-byte boundary without this step. The six used here fill 12 bytes.
        transfer.Align();
        TRANSFER(textureRect);
    }
};
// Holds just the name and the old render data, a subset of what a sprite has, which is why the
// test reads it with ReadObjectConverted and not with the plain field reader.
struct StoredSpriteV1
{
    core::string m_Name{"old"};
    StoredRenderDataV1 m_RD;
    static const char* GetTypeString() { return "Sprite"; }
    template <class T> void Transfer(T& transfer)
    {
        TRANSFER(m_Name);
        TRANSFER(m_RD);
    }
};

TEST_F(SpriteRenderDataTest, VersionOneGeometryLoadsAsOneTriangleSubmesh)
{
    StoredSpriteV1 stored;
    // Vertex i sits at (i, 2i, 0) with u = 0.25 * i. Multiples of a quarter are exact in a float,
    // so the loaded coordinates can be compared for equality.
    for (int i = 0; i < 4; ++i)
        stored.m_RD.vertices.push_back({Vector3f(float(i), float(2 * i), 0), Vector2f(0.25f * i, 0.5f)});
    for (uint16_t index : kQuadIndices)
        stored.m_RD.indices.push_back(index);
    Sprite& sprite = MakeSprite(Rectf(0, 0, 1, 1), Vector2f(0.5f, 0.5f), 100.0f);
    ReadObjectConverted(sprite, stored);
    const SharedMeshData& data = *sprite.GetRenderData().GetMeshData();
    ASSERT_EQ(1u, data.m_SubMeshes.size());
    EXPECT_EQ(6u, data.m_SubMeshes[0].indexCount);
    EXPECT_EQ(4u, data.m_SubMeshes[0].vertexCount);
    EXPECT_EQ(0, data.m_SubMeshes[0].topology);
    // The vertices run from (0, 0, 0) to (3, 6, 0), yet the extent is zero: loading the old layout
    // does not work out bounds for the submesh it creates.
    EXPECT_EQ(Vector3f(0, 0, 0), data.m_SubMeshes[0].localAABB.m_Extent);
    EXPECT_EQ(6u, data.GetIndexCount());
    // The fourth index is 2, the start of the second triangle, so adding 1 gives 3.
    EXPECT_EQ(3, data.GetIndices()[3] + 1);
    EXPECT_EQ((std::vector<Vector2f>{{0, 0.5f}, {0.25f, 0.5f}, {0.5f, 0.5f}, {0.75f, 0.5f}}),
              UVsOf(sprite.GetRenderData()));
    EXPECT_EQ(Rectf(1, 2, 3, 4), sprite.GetRenderData().textureRect);
    EXPECT_TRUE(CheckSpriteMeshData(data));
}

TEST_F(SpriteRenderDataTest, CurrentLayoutRoundTripsAndSharedGeometryIsCopiedOnWrite)
{
    Sprite& sprite = MakeDrawable(64, 64, kQuad, kQuadIndices);
    SpriteRenderData& rd = sprite.GetRenderData();
    rd.settingsRaw = 0x1234;
    rd.uvTransform = Vector4f(2, 3, 4, 5);
    // A second reference makes the block shared before the write. Without it there would be no
    // other owner, and nothing would force the render data onto a block of its own.
    SharedMeshData* held = rd.AcquireMeshData();
    dynamic_array<uint8_t> bytes = WriteObjectFields(sprite);
    Sprite& copy = MakeSprite(Rectf(0, 0, 1, 1), Vector2f(0.5f, 0.5f), 100.0f);
    ReadObjectFields<BinaryStreamReader>(copy, bytes);
    EXPECT_EQ(0x1234u, copy.GetRenderData().settingsRaw);
    EXPECT_EQ(Vector4f(2, 3, 4, 5), copy.GetRenderData().uvTransform);
    EXPECT_EQ(6u, copy.GetRenderData().GetMeshData()->GetIndexCount());
    EXPECT_TRUE(CheckSpriteMeshData(*copy.GetRenderData().GetMeshData()));
    // The write unshared first: the held reference keeps the old block.
    EXPECT_NE(held, rd.GetMeshData());
    EXPECT_EQ(1, held->GetRefCount());
    // This is the last reference to the old block; the render data has already moved to its own.
    held->Release();
}

TEST_F(SpriteRenderDataTest, StencilStatesAndDeviceColour)
{
    struct Case
    {
        int32_t interaction;
        // With interaction 0 the stencil test is off. The other two have a write mask of 0, so
        // drawing a sprite never alters the mask it is tested against. The reference is the left
        // side of the comparison: a reference of 1 passes LEqual where the buffer holds 1, and
        // Greater where it holds 0.
        uint8_t enable, writeMask, func;
    } cases[] = {{0, 0, 255, kFuncAlways}, {1, 1, 0, kFuncLEqual}, {2, 1, 0, kFuncGreater}};
    for (const Case& c : cases)
    {
        const DeviceStencilState* state = CreateSpriteMaskStencilState(c.interaction);
        ASSERT_NE(nullptr, state);
        EXPECT_EQ(c.enable, state->sourceState.stencilEnable);
        EXPECT_EQ(255, state->sourceState.readMask);
        EXPECT_EQ(c.writeMask, state->sourceState.writeMask);
        EXPECT_EQ(c.func, state->sourceState.stencilFuncFront);
        EXPECT_EQ(c.func, state->sourceState.stencilFuncBack);
        EXPECT_EQ(kStencilOpKeep, state->sourceState.stencilPassOpFront);
    }
    // Interactions end at 2; a value past that yields null instead of a default state.
    EXPECT_EQ(nullptr, CreateSpriteMaskStencilState(3));

    // One sample for each part of the curve: 0.04 lies on the straight part near black, 0.5 on the
    // sRGB power curve (about 0.214), 1 must stay 1, and 2 takes a plain power of 2.2 (about
    // 4.59).
    EXPECT_FLOAT_EQ(0.04f / 12.92f, SpriteGammaToLinear(0.04f));
    EXPECT_FLOAT_EQ(std::pow((0.5f + 0.055f) / 1.055f, 2.4f), SpriteGammaToLinear(0.5f));
    EXPECT_FLOAT_EQ(1.0f, SpriteGammaToLinear(1.0f));
    EXPECT_FLOAT_EQ(std::pow(2.0f, 2.2f), SpriteGammaToLinear(2.0f));
    // Gamma space packs as it is; alpha never changes.
    EXPECT_EQ(ColorRGBA32(128, 0, 255, 128).GetUInt32(),
              SpriteColorToDeviceColor(ColorRGBAf(128 / 255.0f, 0, 1, 128 / 255.0f)));
}

// Nodes made the way culling makes them, then drawn on the recording device.
class SpriteNodeTest : public SpriteRenderDataTest
{
protected:
    void TearDown() override
    {
        // Nodes hold geometry references and point at renderers, so they are dropped before the
        // base class tears its objects down.
        queue.Reset(0);
        SpriteRenderDataTest::TearDown();
    }

    SpriteRenderer& MakeShown(const char* name, Sprite& sprite)
    {
        SpriteRenderer& renderer = MakeSpriteRenderer(name, &sprite);
        // The last field is the list's size before the push, so entries are numbered 0, 1, 2 in
        // the order they are shown.
        visible.push_back(VisibleRenderer{&renderer, uint32_t(kRendererTypeSprite), 0, int32_t(visible.size())});
        return renderer;
    }

    RenderNodeCullingLists Lists()
    {
        // The result points into the visible vector without copying it. Call this after the last
        // MakeShown, because a push may move the vector's storage. The lists that are not filled
        // stay empty.
        RenderNodeCullingLists culling{};
        culling.lists[0] = {visible.data(), visible.size()};
        return culling;
    }

    // The vertex bytes of the last draw's first stream, as floats.
    std::vector<float> LastDrawFloats(size_t count)
    {
        // ASSERT macros cannot be used in a function that returns a value, hence the expectation
        // followed by an explicit early return.
        EXPECT_FALSE(device.draws.empty());
        if (device.draws.empty())
            return {};
        const RecordingGfxDevice::RecordedDraw& draw = device.draws.back();
        const std::vector<uint8_t>& bytes = RecordingGfxDevice::BufferBytes(draw.streams[0].buffer);
        std::vector<float> out(count);
        // Starts at the draw's base vertex, since the dynamic buffer may hold earlier data.
        // Everything is copied as raw bits, so a packed colour takes one float slot and has to be
        // copied out again to be read.
        std::memcpy(out.data(), bytes.data() + draw.ranges[0].baseVertex * draw.streams[0].stride, count * 4);
        return out;
    }

    std::vector<VisibleRenderer> visible;
    RenderNodeQueue queue{kMemRenderer};
};

TEST_F(SpriteNodeTest, JobsDeferUnreadyDataAndTheMainThreadUploads)
{
    Sprite& sprite = MakeDrawable(64, 64, kQuad, kQuadIndices);
    sprite.AfterLoad(4);
    MakeShown("a", sprite);
    // The queue is filled in two steps. This one starts the jobs, which leave a sprite without
    // uploaded buffers aside; FinishRenderNodeQueue then prepares it on the calling thread and
    // adds its node.
    RenderNodeJobData* job = PrepareRenderNodeQueue(queue, Lists(), 0);
    ASSERT_NE(nullptr, job);
    EXPECT_EQ(0u, device.CountOf("CreateVertexBuffer")) << "job threads never upload";
    FinishRenderNodeQueue(job);
    EXPECT_EQ(2u, device.CountOf("CreateVertexBuffer"));
    ASSERT_EQ(1, queue.GetCount());
    const RenderNode& node = queue.GetNodes()[0];
    // The key comes from the sprite and not from the renderer, so nodes that show the same sprite
    // carry equal keys.
    EXPECT_EQ(sprite.GetSpriteID(), node.batchingKey);
    EXPECT_EQ(3u, node.batchingFlags);
    // The node holds the geometry: one reference besides the sprite's.
    EXPECT_EQ(2, sprite.GetRenderData().GetMeshData()->GetRefCount());
    queue.Reset(0);
    EXPECT_EQ(1, sprite.GetRenderData().GetMeshData()->GetRefCount());
}

TEST_F(SpriteNodeTest, TheSingleDrawCopiesThroughTheDynamicBuffer)
{
    Sprite& sprite = MakeDrawable(64, 64, kQuad, kQuadIndices);
    sprite.AfterLoad(4);
    SpriteRenderer& renderer = MakeShown("a", sprite);
    renderer.SetFlipX(true);
    renderer.SetColor(ColorRGBAf(1, 0, 0, 1));
    renderer.SetMaskInteraction(2);
    ASSERT_TRUE(PrepareAndFinishRenderNodeQueue(Lists(), 0, queue) || queue.GetCount() == 1);
    ASSERT_EQ(1, queue.GetCount());
    device.calls.clear();
    device.draws.clear();
    RenderNodeDrawArgs args{0, 0x09};
    RenderNode& node = queue.GetNodes()[0];
    // Draws the one node through its callback, with the arguments giving the channels to supply.
    // The sprite is flipped in x, red, and uses mask interaction 2, and each of these is looked
    // for below.
    node.render(queue.GetNodes(), 0, &args);
    ASSERT_EQ(1u, device.draws.size());
    // Position mirrored in x, the colour, the texture coordinate (0, 0 from
    // the upload's generation at pivot (0, 0)).
    const std::vector<float> first = LastDrawFloats(6);
    // Negative zero compares equal to zero, so this line cannot prove the flip; the second vertex
    // below does.
    EXPECT_FLOAT_EQ(-0.0f, first[0]);
    const std::vector<float> second = [&] { return LastDrawFloats(12); }();
    // Each vertex takes six float slots: three for position, one for the colour and two for the
    // texture coordinate. Slot 6 is therefore the x of the second vertex, 32 mirrored to -32.
    EXPECT_FLOAT_EQ(-32.0f, second[6]);
    uint32_t color;
    std::memcpy(&color, &first[3], 4);
    EXPECT_EQ(ColorRGBA32(255, 0, 0, 255).GetUInt32(), color);
    // 12 bytes of position, 4 of packed colour and 8 of texture coordinate make 24.
    EXPECT_EQ(24u, device.draws.back().streams[0].stride);
    const std::vector<std::string> stencil = device.CallsNamed({"SetStencilState"});
    ASSERT_EQ(1u, stencil.size());
    EXPECT_NE(std::string::npos, stencil[0].find(" 1")) << stencil[0];

    // A requested normal is generated: the stride grows by three floats.
    device.draws.clear();
    // Adds bit 0x02 to the earlier 0x09. The normal brings 12 more bytes, so the stride goes from
    // 24 to 36.
    args.channelMask = 0x0B;
    node.render(queue.GetNodes(), 0, &args);
    ASSERT_EQ(1u, device.draws.size());
    EXPECT_EQ(36u, device.draws.back().streams[0].stride);
}

TEST_F(SpriteNodeTest, BatchingJoinsSmallSpritesAndSplitsOnMaskInteraction)
{
    Sprite& small = MakeDrawable(64, 64, kQuad, kQuadIndices);
    small.AfterLoad(4);
    // 301 vertices: too many to start a batch.
    std::vector<Vector3f> many(301, Vector3f(1, 1, 0));
    Sprite& big = MakeDrawable(64, 64, many, {0, 1, 2});
    big.AfterLoad(4);
    struct Case
    {
        const char* name;
        // Each entry is a sprite with the mask interaction its renderer gets.
        std::vector<std::pair<Sprite*, uint32_t>> nodes;
        bool allowed;
        size_t draws;
        // Stencil changes expected during the draws. Interaction 0 sets no state, so going from 0
        // to 1, 1 costs two draws but a single stencil call.
        size_t stencils;
    } cases[] = {
        {"three small ones", {{&small, 0}, {&small, 0}, {&small, 0}}, true, 1, 0},
        {"not allowed", {{&small, 0}, {&small, 0}}, false, 2, 0},
        {"mask interaction changes", {{&small, 0}, {&small, 1}, {&small, 1}}, true, 2, 1},
        {"a big first node", {{&big, 0}, {&small, 0}}, true, 2, 0},
        // Only the first node's size decides whether a batch starts.
        {"a big node joins", {{&small, 0}, {&big, 0}}, true, 1, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The renderers of the case before are still listed here and would add nodes of their own.
        visible.clear();
        std::vector<SpriteRenderer*> renderers;
        for (const auto& entry : c.nodes)
        {
            SpriteRenderer& r = MakeShown(c.name, *entry.first);
            r.SetMaskInteraction(entry.second);
            renderers.push_back(&r);
        }
        PrepareAndFinishRenderNodeQueue(Lists(), 0, queue);
        ASSERT_EQ(int32_t(c.nodes.size()), queue.GetCount());
        // In the case's order: ready sprites make their nodes on the jobs,
        // before the ones the main thread prepares.
        std::vector<uint32_t> indices;
        // Finds each renderer's node by pointer. In the case with the big sprite first, the small
        // one is already uploaded from earlier cases and gets node 0, so the indices come out as
        // 1, 0 and restore the wanted order.
        for (SpriteRenderer* r : renderers)
            for (int32_t i = 0; i < queue.GetCount(); ++i)
                if (queue.GetNodes()[i].renderer == r)
                    indices.push_back(uint32_t(i));
        ASSERT_EQ(c.nodes.size(), indices.size());
        // Each case on a frame of its own, so the dynamic buffer has room.
        const uint32_t ended = AdvanceDynamicVBOMainThreadFrame();
        device.GetDynamicVBO()->NewFrame(ended);
        device.calls.clear();
        device.draws.clear();
        RenderNode* nodes = queue.GetNodes();
        // The run is drawn through the first node's callback, which suits all of them as they are
        // all sprites. The null layout at the end means no instancing, so joining has to happen in
        // the dynamic buffer.
        nodes[0].renderList(nodes, indices.data(), indices.data(), uint32_t(indices.size()), 0x09, c.allowed, nullptr);
        EXPECT_EQ(c.draws, device.draws.size());
        EXPECT_EQ(c.stencils, device.CountOf("SetStencilState"));
        // The neutral sheet once; the renderers' own sheets go through the
        // shared path, which the device copies too.
        EXPECT_EQ(1u, device.CountOf("SetShaderPropertiesCopied") - device.CountOf("SetShaderPropertiesShared"));
        queue.Reset(0);
    }
}

TEST_F(SpriteNodeTest, AnInstancedRunDrawsEachSpriteOnceWithItsInstancesFlipsAndColours)
{
    Sprite& a = MakeDrawable(64, 64, kQuad, kQuadIndices);
    a.AfterLoad(4);
    Sprite& b = MakeDrawable(32, 32, kQuad, kQuadIndices);
    b.AfterLoad(4);
    struct Shown
    {
        Sprite* sprite;
        bool flipX;
        bool flipY;
        ColorRGBAf color;
    };
    // The two renderers of sprite a stand side by side so they can share a draw, and sprite b ends
    // the run. Flips and colours all differ, which would expose a mix-up between instances.
    const Shown shown[] = {
        {&a, true, false, ColorRGBAf(1, 0, 0, 1)},
        {&a, false, true, ColorRGBAf(0, 1, 0, 0.5f)},
        {&b, false, false, ColorRGBAf(0, 0, 1, 1)},
    };
    std::vector<SpriteRenderer*> renderers;
    for (const Shown& entry : shown)
    {
        SpriteRenderer& r = MakeShown("instanced", *entry.sprite);
        r.SetFlipX(entry.flipX);
        r.SetFlipY(entry.flipY);
        r.SetColor(entry.color);
        renderers.push_back(&r);
    }
    PrepareAndFinishRenderNodeQueue(Lists(), 0, queue);
    ASSERT_EQ(3, queue.GetCount());
    std::vector<uint32_t> indices;
    for (SpriteRenderer* r : renderers)
        for (int32_t i = 0; i < queue.GetCount(); ++i)
            if (queue.GetNodes()[i].renderer == r)
                indices.push_back(uint32_t(i));
    ASSERT_EQ(3u, indices.size());

    // A pass whose instancing block holds matrices, flips and colours.
    GpuProgramParameters parameters;
    GpuProgramParameters::ConstantBuffer buffer;
    buffer.kind = GpuProgramParameters::kConstantBufferInstancing;
    const char* arrays[] = {"corva_ObjectToWorldArray", "corva_SpriteFlipArray", "corva_SpriteRendererColorArray"};
    for (const char* array : arrays)
    {
        FastPropertyName name;
        name.Init(array);
        // Compares pointers, not text: only the first entry of the array is the matrix, with 4
        // rows where the vectors have 1.
        const bool matrix = array == arrays[0];
        buffer.values.push_back(GpuProgramParameters::ValueParameter{
            name.index, 0, 8, 0, uint8_t(matrix ? 4 : 1), 4, uint8_t(matrix ? GpuProgramParameters::kFlagMatrix : 0)});
    }
    parameters.m_ConstantBuffers.push_back(buffer);
    const GpuProgramParameters* stages[kShaderStageCount] = {&parameters};
    InstancingLayout layout;
    ComputeInstancingLayout(layout, stages);
    // Follows from the array length of 8 given to each value above. Three nodes fit well within
    // it, so the run is not split for lack of room.
    ASSERT_EQ(8u, layout.maxInstances);

    std::vector<float> flips;
    std::vector<float> colors;
    device.propertiesCopied = [&](const ShaderPropertySheet& sheet)
    {
        const auto read = [&](const char* text, std::vector<float>& out)
        {
            FastPropertyName name;
            name.Init(text);
            const int index = sheet.FindProperty(name, kShaderParamVector);
            // Sheets without the array leave the earlier capture alone, so an unrelated sheet
            // copied later does not wipe the result.
            if (index < 0)
                return;
            const uint32_t descriptor = sheet.GetDescriptor(index);
            // The descriptor counts vectors, so three instances give 3 * 4 = 12 floats.
            out.resize(size_t(ShaderPropertySheet::GetDescriptorCount(descriptor)) * 4);
            std::memcpy(out.data(), sheet.GetValueData() + ShaderPropertySheet::GetDescriptorOffset(descriptor),
                        out.size() * 4);
        };
        read("corva_SpriteFlipArray", flips);
        read("corva_SpriteRendererColorArray", colors);
    };
    device.calls.clear();
    device.draws.clear();
    RenderNode* nodes = queue.GetNodes();
    const uint32_t subMeshes[3] = {0, 0, 0};
    nodes[0].renderList(nodes, indices.data(), subMeshes, 3, 0x09, true, &layout);
    // The callback refers to locals of this test while the device outlives them, so it is removed
    // as soon as the draws are done.
    device.propertiesCopied = nullptr;

    // Sprite a's two nodes in one draw, sprite b's in another, from the
    // sprites' own uploaded buffers.
    ASSERT_EQ(2u, device.draws.size());
    const uint32_t instances[] = {2, 1};
    for (size_t d = 0; d < 2; ++d)
    {
        const RecordingGfxDevice::RecordedDraw& draw = device.draws[d];
        ASSERT_EQ(1u, draw.ranges.size());
        EXPECT_EQ(instances[d], draw.ranges[0].instanceCount) << d;
        EXPECT_EQ(uint32_t(kPrimitiveTriangles), uint32_t(draw.ranges[0].topology)) << d;
        // The count is for one instance: the quad's six indices, also where the draw has two
        // instances.
        EXPECT_EQ(6u, draw.ranges[0].indexCount) << d;
        EXPECT_NE(nullptr, draw.indexBuffer) << d;
        EXPECT_EQ(0x09u, draw.channelMask) << d;
    }
    EXPECT_NE(device.draws[0].indexBuffer, device.draws[1].indexBuffer);
    EXPECT_EQ(0u, device.CountOf("DrawChunk")) << "no copy through the dynamic buffer";
    // Flips as 1 - 2 flip in x and y, the colours as given, in run order.
    const std::vector<float> expectedFlips = {-1, 1, 0, 0, 1, -1, 0, 0, 1, 1, 0, 0};
    const std::vector<float> expectedColors = {1, 0, 0, 1, 0, 1, 0, 0.5f, 0, 0, 1, 1};
    EXPECT_EQ(expectedFlips, flips);
    EXPECT_EQ(expectedColors, colors);
    queue.Reset(0);
}

// Worker threads take references on shared geometry while the main thread
// prepares the rest; the queue's release drops every one of them.
TEST_F(SpriteNodeTest, WorkerThreadsShareTheGeometry)
{
    CreateJobQueue("Corva Job System", "Worker Thread", 4);
    Sprite& ready = MakeDrawable(64, 64, kQuad, kQuadIndices);
    ready.AfterLoad(4);
    // Uploading this sprite up front lets the jobs make its nodes themselves, while the other is
    // left for the main thread.
    ASSERT_TRUE(ready.PrepareRenderData());
    Sprite& unready = MakeDrawable(64, 64, kQuad, kQuadIndices);
    unready.AfterLoad(4);
    // Every tenth renderer shows the unready sprite: 20 of the 200, which leaves 180 for the ready
    // one.
    for (int i = 0; i < 200; ++i)
        MakeShown("many", i % 10 == 0 ? unready : ready);
    PrepareAndFinishRenderNodeQueue(Lists(), 0, queue);
    EXPECT_EQ(200, queue.GetCount());
    // The sprite's own reference plus one for each of its 180 nodes. Several threads raise this
    // count at once, so an update lost between them would show up as a smaller number.
    EXPECT_EQ(1 + 180, ready.GetRenderData().GetMeshData()->GetRefCount());
    queue.Reset(0);
    EXPECT_EQ(1, ready.GetRenderData().GetMeshData()->GetRefCount());
    EXPECT_EQ(1, unready.GetRenderData().GetMeshData()->GetRefCount());
    // Ends the four workers once no node is left, so that tests run after this one start without
    // them.
    DestroyJobQueue();
}
} // namespace
