/*
 * Exercises the sprite renderer from its setters through mesh generation, render node filling,
 * drawing, serialization and device loss. The fixture installs a recording device, and its helpers
 * build sprites and renderers and push a renderer through a one-node queue. A recorder component
 * on each made game object collects tiling notices in a process-wide list, which shows whether a
 * change regenerated the layout. A test that draws calls PrepareRenderData before Fill, then
 * inspects the node, the recorded device calls or the generated mesh. Graphics caps and the notice
 * list are global, so SetUp puts both back to a known state.
 */
#include "Runtime/Core/Utilities/RuntimeInitialize.h"
#include "Runtime/GfxDevice/GfxDeviceResourceCallbacks.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Mesh/VertexFormat.h"
#include "Runtime/Graphics/SpriteDrawing.h"
#include "Runtime/Graphics/SpriteRenderData.h"
#include "Runtime/Services/Jobs/Jobs.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "tests/Runtime/Core/Managers/ManagerTestSupport.h"
#include "tests/Runtime/Graphics/RendererTestSupport.h"
#include "tests/Runtime/Services/Logging/LogCapture.h"
#include "tests/TestSupport/RecordingGfxDevice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace
{
// The tiling properties the renderers of a test sent, in order.
std::vector<SpriteTilingProperty>& SentProperties()
{
    // One list serves the whole process because the message callback is a plain function with no
    // access to the fixture. SetUp clears it, and tests clear it again to ignore notices from
    // their own preparation.
    static std::vector<SpriteTilingProperty> s_Sent;
    return s_Sent;
}

void OnTilingPropertyChange(Object*, int32_t, MessageData* data)
{
    // Stores a copy of the property, so entries stay usable after the message has been handled.
    SentProperties().push_back(*data->GetData<const SpriteTilingProperty*>());
}

class SpriteRendererTest : public RendererObjectsTest
{
protected:
    static void SetUpTestSuite()
    {
        RendererObjectsTest::SetUpTestSuite();
        RunRuntimeInitializations();
        StaticVertexFormat::InitializeAll();
        // The static initializer runs once per process, so the callback is not registered again if
        // the suite is set up a second time. Resolving comes after registering, so that it
        // includes the new callback.
        static const bool registered = []
        {
            GetMessageHandler().RegisterCallback(&g_TestRecorderType, kOnSpriteTilingPropertyChange,
                                                 &OnTilingPropertyChange, &TypeRecords::SpriteTilingProperty);
            GetMessageHandler().ResolveCallbacks();
            return true;
        }();
        (void)registered;
    }
    void SetUp() override
    {
        RendererObjectsTest::SetUp();
        // The caps are global and a test may change them, so they return to defaults here and
        // again in TearDown. This happens before the stencil states are created, so those are made
        // under the default caps.
        GetGraphicsCaps() = GraphicsCaps();
        CreateSpriteMaskStencilStates();
        SentProperties().clear();
    }
    void TearDown() override
    {
        // Empties the queue while the base fixture is still intact, so no node from the last Fill
        // is held when that fixture tears down.
        queue.Reset(0);
        RendererObjectsTest::TearDown();
        GetGraphicsCaps() = GraphicsCaps();
    }

    // A sprite of the pixel size at 100 pixels per unit with a readable
    // texture and its own quad, borders in pixels.
    Sprite& MakeDrawable(float width, float height, const Vector2f& pivot = Vector2f(0.5f, 0.5f))
    {
        return m_Sprites.MakeDrawable(Rectf(0, 0, width, height), pivot, 100.0f);
    }

    // A renderer on a game object that also hears the tiling notices.
    SpriteRenderer& MakeRenderer(const char* name, Sprite* sprite)
    {
        GameObject& gameObject = Make(name, {&TypeRecords::SpriteRenderer});
        // The recorder is added before SetSprite, so the notice sent for the first sprite is
        // already heard. Passing a null sprite sends no notice and leaves the size to be taken
        // from the next sprite set.
        AddComponent(gameObject, &g_TestRecorderType);
        SpriteRenderer& renderer = *gameObject.QueryComponent<SpriteRenderer>();
        renderer.SetSprite(sprite);
        return renderer;
    }

    int32_t Fill(SpriteRenderer& renderer)
    {
        // Each call discards the previous node, so an index or node reference from an earlier Fill
        // must not be used afterwards. On success the node stays queued for the test to inspect;
        // on a negative result the queue is emptied at once.
        queue.Reset(1);
        RenderNodeRequest request{&renderer, 0.0f, 0, &queue.GetMainThreadPages()};
        const int32_t index = renderer.FillRenderNode(queue, request);
        if (index < 0)
            queue.Reset(0);
        return index;
    }

    RecordingGfxDevice device;
    // Members are destroyed in reverse order: the queue first, then the installation, and last the
    // device it points to. Keep the device declared above the other two.
    ScopedGfxDevice installed{&device};
    RenderNodeQueue queue{kMemRenderer};
};

TEST_F(SpriteRendererTest, RegistrationAndResetValues)
{
    EXPECT_EQ(212, TypeRecords::SpriteRenderer.persistentTypeID);
    EXPECT_STREQ("Renderer", TypeRecords::SpriteRenderer.base->className);
    Sprite& sprite = MakeDrawable(100, 100);
    SpriteRenderer& renderer = MakeRenderer("r", &sprite);
    EXPECT_EQ(kRendererTypeSprite, renderer.GetRendererType());
    EXPECT_EQ(0u, renderer.GetCastShadows());
    EXPECT_FALSE(renderer.GetReceiveShadows());
    EXPECT_EQ(ColorRGBAf(1, 1, 1, 1), renderer.GetColor());
    EXPECT_FALSE(renderer.GetFlipX());
    EXPECT_FALSE(renderer.GetFlipY());
    EXPECT_EQ(0, renderer.GetMaskInteraction());
    // The generated render data is listed from creation on, even though this renderer still draws
    // simple.
    EXPECT_TRUE(IsSlicedRenderDataListed(renderer.GetSlicedRenderData()));

    // Reset restores the layout and leaves sprite, colour and flips alone,
    // without regenerating.
    renderer.SetColor(ColorRGBAf(1, 0, 0, 1));
    renderer.SetFlipX(true);
    renderer.SetDrawMode(kSpriteDrawModeTiled);
    renderer.SetSize(Vector2f(3, 2));
    renderer.SetSpriteTileMode(kSpriteTileModeAdaptive);
    renderer.SetAdaptiveModeThreshold(0.25f);
    renderer.SetMaskInteraction(2);
    // Drops the notices from the setters above, so the check at the end sees only what Reset
    // itself sends.
    SentProperties().clear();
    renderer.Reset();
    EXPECT_EQ(kSpriteDrawModeSimple, renderer.GetDrawMode());
    EXPECT_EQ(Vector2f(1, 1), renderer.GetSize());
    EXPECT_FLOAT_EQ(0.5f, renderer.GetAdaptiveModeThreshold());
    EXPECT_EQ(kSpriteTileModeContinuous, renderer.GetSpriteTileMode());
    EXPECT_EQ(0, renderer.GetMaskInteraction());
    EXPECT_EQ(ColorRGBAf(1, 0, 0, 1), renderer.GetColor());
    EXPECT_TRUE(renderer.GetFlipX());
    EXPECT_EQ(&sprite, renderer.GetSprite());
    EXPECT_TRUE(SentProperties().empty());
}

TEST_F(SpriteRendererTest, TheFirstSpriteSetsTheSizeAndTheSameSpriteChangesNothing)
{
    Sprite& first = MakeDrawable(256, 128);
    Sprite& second = MakeDrawable(64, 64);
    SpriteRenderer& renderer = MakeRenderer("r", nullptr);
    // The size is pixels divided by pixels per unit: 256 / 100 = 2.56 and 128 / 100 = 1.28. The
    // later 64 x 64 sprite would give 0.64, so an overwritten size would show.
    renderer.SetSprite(&first);
    EXPECT_FLOAT_EQ(2.56f, renderer.GetSize().x);
    EXPECT_FLOAT_EQ(1.28f, renderer.GetSize().y);
    EXPECT_TRUE(renderer.IsLinkedToSprite());
    EXPECT_TRUE(renderer.GetWasSpriteAssigned());
    ASSERT_EQ(1u, SentProperties().size());

    renderer.SetSprite(&first);
    EXPECT_EQ(1u, SentProperties().size()) << "the same sprite regenerates nothing";

    renderer.SetSprite(&second);
    EXPECT_FLOAT_EQ(2.56f, renderer.GetSize().x) << "only a renderer without a sprite takes the size";
    EXPECT_EQ(&second, renderer.GetCachedSprite());
    EXPECT_EQ(2u, SentProperties().size());
}

TEST_F(SpriteRendererTest, SizedBoundsFollowPivotAndFlips)
{
    // The box is the size laid around the pivot, and a flip mirrors it about the pivot. With size
    // (2, 1) and pivot (0.25, 1), x runs from -0.25 * 2 = -0.5 to 0.75 * 2 = 1.5 and y from -1 to
    // 0. With pivot (0, 0), x runs from 0 to 2, and flipping x turns that into -2 to 0. The depth
    // stays 0.1 to either side.
    struct Case
    {
        const char* name;
        Vector2f pivot;
        bool flipX, flipY;
        Vector3f min, max;
    } cases[] = {
        {"centred", Vector2f(0.5f, 0.5f), false, false, Vector3f(-1, -0.5f, -0.1f), Vector3f(1, 0.5f, 0.1f)},
        {"flipped x from the corner", Vector2f(0, 0), true, false, Vector3f(-2, 0, -0.1f), Vector3f(0, 1, 0.1f)},
        {"flipped y from the corner", Vector2f(0, 0), false, true, Vector3f(0, -1, -0.1f), Vector3f(2, 0, 0.1f)},
        {"quarter pivot", Vector2f(0.25f, 1), false, false, Vector3f(-0.5f, -1, -0.1f), Vector3f(1.5f, 0, 0.1f)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Sprite& sprite = MakeDrawable(100, 100, c.pivot);
        SpriteRenderer& renderer = MakeRenderer(c.name, &sprite);
        renderer.SetFlipX(c.flipX);
        renderer.SetFlipY(c.flipY);
        // Size and flips are set while the renderer still draws simple, so this also checks that
        // switching to sliced picks up values stored earlier.
        renderer.SetSize(Vector2f(2, 1));
        renderer.SetDrawMode(kSpriteDrawModeSliced);
        const AABB bounds = renderer.GetTransformInfo().localAABB;
        EXPECT_TRUE(Near(bounds.GetMin(), c.min)) << bounds.GetMin().x << " " << bounds.GetMin().y;
        EXPECT_TRUE(Near(bounds.GetMax(), c.max)) << bounds.GetMax().x << " " << bounds.GetMax().y;
    }
}

TEST_F(SpriteRendererTest, MaterialPropertiesCarryTheTextureAndTheMask)
{
    Sprite& sprite = MakeDrawable(64, 32);
    SpriteRenderer& renderer = MakeRenderer("r", &sprite);
    const ShaderPropertySheet* sheet = renderer.GetCustomProperties();
    ASSERT_NE(nullptr, sheet);
    const Texture2D* texture = sprite.GetRenderData().texture.Resolve();
    ASSERT_NE(nullptr, texture);
    FastPropertyName mainTex, texelSize, mask;
    mainTex.Init("_MainTex");
    texelSize.Init("_MainTex_TexelSize");
    mask.Init("_MaskInteractionEnabled");
    const int texIndex = sheet->FindProperty(mainTex, kShaderParamTexture);
    ASSERT_GE(texIndex, 0);
    EXPECT_EQ(texture->GetTextureID().m_ID, sheet->GetTextureValue(texIndex).texEnv.textureID);
    EXPECT_EQ(2, sheet->GetTextureValue(texIndex).texEnv.dimension);
    const int sizeIndex = sheet->FindProperty(texelSize, kShaderParamVector);
    ASSERT_GE(sizeIndex, 0);
    // The vector holds one over the width, one over the height, then the width and height, for a
    // texture as large as the 64 x 32 sprite.
    EXPECT_EQ(Vector4f(1.0f / 64, 1.0f / 32, 64, 32), sheet->GetVector(sizeIndex));
    const int maskIndex = sheet->FindProperty(mask, kShaderParamFloat);
    ASSERT_GE(maskIndex, 0);
    EXPECT_EQ(0.0f, sheet->GetFloat(maskIndex));
    renderer.SetMaskInteraction(1);
    // The sheet pointer fetched at the start is used again without another GetCustomProperties
    // call, so the setter has to update that same sheet. The index is looked up afresh rather than
    // assumed to be unchanged.
    EXPECT_EQ(1.0f, sheet->GetFloat(sheet->FindProperty(mask, kShaderParamFloat)));
}

TEST_F(SpriteRendererTest, TwoMaterialsWarnAndMakeNoNode)
{
    Sprite& sprite = MakeDrawable(64, 64);
    SpriteRenderer& renderer = MakeRenderer("Hero", &sprite);
    Material& material = MakeMaterial("m");
    renderer.SetMaterialCount(1);
    renderer.SetMaterial(material.GetInstanceID(), 0);
    // First shows that the same renderer yields a node with one material, so the refusal below can
    // only come from the second material.
    ASSERT_TRUE(renderer.PrepareRenderData());
    const int32_t index = Fill(renderer);
    ASSERT_GE(index, 0);
    const RenderNode& node = queue.GetNodes()[index];
    // The sprite's ID is the batching key. The probe indices are unset and both probe usage fields
    // in the settings are zero.
    EXPECT_EQ(sprite.GetSpriteID(), node.batchingKey);
    EXPECT_EQ(1u, node.batchingFlags);
    EXPECT_EQ(kNoProbeIndex, node.lightProbeProxyVolumeIndex);
    EXPECT_EQ(kNoProbeIndex, node.reflectionProbeIndices[0]);
    EXPECT_EQ(0u, node.rendererData.settings & (kReflectionProbeUsageMask | kLightProbeUsageMask));
    queue.Reset(0);

    renderer.SetMaterialCount(2);
    LogCapture log;
    // The refusal is reported both ways: -1 instead of a node index, and a warning that names the
    // game object.
    EXPECT_EQ(-1, Fill(renderer));
    EXPECT_NE(std::string::npos, log.Text().find("Hero has more than 1 material attached to its SpriteRenderer. Use "
                                                 "Debug Inspector to reset the SpriteRenderer's material list."));
}

TEST_F(SpriteRendererTest, ADestroyedSpriteDrawsNothingUntilALiveOneIsLinked)
{
    Sprite& sprite = MakeDrawable(64, 64);
    Sprite& other = MakeDrawable(32, 32);
    SpriteRenderer& renderer = MakeRenderer("r", &sprite);
    // The ID is saved first because the sprite can't be asked for it once it is destroyed.
    const int32_t id = sprite.GetInstanceID();
    DestroySingleObject(&sprite);
    // The renderer keeps the ID of the lost sprite but drops its cached pointer, so code that
    // needs a live sprite must test the pointer and not the ID.
    EXPECT_EQ(id, renderer.GetSpriteInstanceID());
    EXPECT_EQ(nullptr, renderer.GetCachedSprite());
    EXPECT_EQ(nullptr, renderer.GetRenderData());
    // Preparing succeeds with no sprite to prepare; it is the fill that declines to make a node. A
    // true result here therefore does not promise a node.
    EXPECT_TRUE(renderer.PrepareRenderData());
    EXPECT_EQ(-1, Fill(renderer));
    renderer.UpdateSpriteLink();
    EXPECT_EQ(-1, Fill(renderer)) << "the destroyed sprite does not come back";

    renderer.SetSprite(&other);
    ASSERT_TRUE(renderer.PrepareRenderData());
    EXPECT_GE(Fill(renderer), 0);
}

TEST_F(SpriteRendererTest, ColourFromAScriptReachesTheNextNodeWithoutRegeneration)
{
    Sprite& sprite = MakeDrawable(100, 100);
    SpriteRenderer& renderer = MakeRenderer("r", &sprite);
    renderer.SetDrawMode(kSpriteDrawModeSliced);
    renderer.SetSize(Vector2f(2, 2));
    ASSERT_TRUE(renderer.PrepareRenderData());
    // Kept to compare with the mesh in the node: a changed pointer would mean that setting the
    // colour had generated the mesh again.
    const SharedMeshData* mesh = renderer.GetRenderData()->GetMeshData();
    // Clears the notices of the mode and size changes, so the list stays empty unless the colour
    // change sends one.
    SentProperties().clear();
    renderer.SetColor(ColorRGBAf(0.25f, 0.5f, 0.75f, 1));
    const int32_t index = Fill(renderer);
    ASSERT_GE(index, 0);
    const SpriteRenderNodeData& data = *static_cast<const SpriteRenderNodeData*>(queue.GetNodes()[index].customData);
    EXPECT_EQ(ColorRGBAf(0.25f, 0.5f, 0.75f, 1), data.color);
    EXPECT_EQ(mesh, data.meshData) << "the generated mesh is drawn as it was";
    EXPECT_TRUE(SentProperties().empty());
    // The draw writes the colour into every vertex (position, colour, uv).
    device.draws.clear();
    RenderNodeDrawArgs args{0, 0x09};
    // Calls the node's own render function directly, so the recording device sees one draw for
    // this node.
    queue.GetNodes()[index].render(queue.GetNodes(), index, &args);
    ASSERT_EQ(1u, device.draws.size());
    const RecordingGfxDevice::RecordedDraw& draw = device.draws.back();
    const std::vector<uint8_t>& bytes = RecordingGfxDevice::BufferBytes(draw.streams[0].buffer);
    const uint32_t stride = draw.streams[0].stride;
    // The float colour is packed into the 32-bit form stored in a vertex, so that whole values can
    // be compared.
    const uint32_t expected = ColorRGBA32::FromColorRGBAf(ColorRGBAf(0.25f, 0.5f, 0.75f, 1)).GetUInt32();
    for (uint32_t v = 0; v < mesh->m_VertexData.GetVertexCount(); ++v)
    {
        uint32_t color;
        // Vertex v starts at (baseVertex + v) * stride in the buffer, since the draw need not
        // begin at its start. The colour follows the three position floats, hence 12 bytes further
        // on. It is copied out with memcpy because the byte buffer holds no uint32_t objects to
        // point at.
        std::memcpy(&color, bytes.data() + (draw.ranges[0].baseVertex + v) * stride + 12, 4);
        EXPECT_EQ(expected, color) << "vertex " << v;
    }
}

TEST_F(SpriteRendererTest, RegenerationTellsTheCollidersTheLayout)
{
    // 100 x 50 pixels with borders 10, 5, 20, 15 at 100 pixels per unit.
    Sprite& sprite = MakeDrawable(100, 50, Vector2f(0.25f, 0.5f));
    SpriteRenderer& renderer = MakeRenderer("r", nullptr);
    renderer.SetSprite(&sprite);
    renderer.SetDrawMode(kSpriteDrawModeTiled);
    renderer.SetSpriteTileMode(kSpriteTileModeAdaptive);
    renderer.SetSize(Vector2f(3, 2));
    ASSERT_FALSE(SentProperties().empty());
    // This refers into the shared list, so it must be read before any call that could send another
    // notice and move the elements. SetSize ran last, so the entry holds the finished layout.
    const SpriteTilingProperty& last = SentProperties().back();
    EXPECT_EQ(Vector2f(0.25f, 0.5f), last.pivot);
    // The old size is the sprite's own, 100 / 100 by 50 / 100 units, and not the size the renderer
    // had before the change.
    EXPECT_EQ(Vector2f(1.0f, 0.5f), last.oldSize);
    EXPECT_EQ(Vector2f(3, 2), last.newSize);
    EXPECT_EQ(2, last.drawMode);
    EXPECT_TRUE(last.adaptiveTiling);
    EXPECT_FLOAT_EQ(0.5f, last.adaptiveTilingThreshold);
    // The notice and the getter have to agree, so a listener may use either one.
    EXPECT_FALSE(SpriteTilingPropertyDiffers(last, renderer.GetSpriteTilingProperty()));

    // Without a sprite only the draw mode is filled.
    renderer.SetSprite(nullptr);
    const SpriteTilingProperty empty = renderer.GetSpriteTilingProperty();
    EXPECT_EQ(2, empty.drawMode);
    EXPECT_EQ(Vector2f(0, 0), empty.newSize);
}

TEST_F(SpriteRendererTest, OutOfRangeModesFromAFileDrawAsSimple)
{
    Sprite& sprite = MakeDrawable(100, 100);
    SpriteRenderer& renderer = MakeRenderer("r", &sprite);
    // A size other than the sprite's own 1 x 1 shows which one is used: the bounds below keep
    // extent 0.5, where a size of 3 would give 1.5.
    renderer.SetSize(Vector2f(3, 3));
    for (int32_t mode : {-1, 3, 77})
    {
        SCOPED_TRACE(mode);
        renderer.SetDrawMode(mode);
        // Getting the sprite's own render data back, by address, shows that no mesh was generated
        // for the bad mode.
        EXPECT_EQ(&sprite.GetRenderData(), renderer.GetRenderData());
        EXPECT_EQ(0, renderer.GetSpriteTilingProperty().drawMode);
        EXPECT_TRUE(
            SameBox(renderer.GetTransformInfo().localAABB, AABB(Vector3f(0, 0, 0), Vector3f(0.5f, 0.5f, 0.1f))));
    }
    renderer.SetDrawMode(kSpriteDrawModeSimple);
    // An out-of-range mask value is accepted by the setter and becomes 0 in the node.
    renderer.SetMaskInteraction(9);
    ASSERT_TRUE(renderer.PrepareRenderData());
    const int32_t index = Fill(renderer);
    ASSERT_GE(index, 0);
    EXPECT_EQ(0u, static_cast<const SpriteRenderNodeData*>(queue.GetNodes()[index].customData)->maskInteraction);
}

TEST_F(SpriteRendererTest, UnusableSizesGiveTheFallbackQuad)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    Sprite& sprite = MakeDrawable(100, 100);
    // Covers NaN, both infinities and a negative, on either axis. One bad component is enough,
    // even when the other is a usable 1.
    for (const Vector2f size : {Vector2f(nan, 1), Vector2f(inf, 1), Vector2f(1, -inf), Vector2f(-2, 1)})
    {
        SpriteRenderer& renderer = MakeRenderer("r", &sprite);
        renderer.SetDrawMode(kSpriteDrawModeTiled);
        // Starts after the draw mode is set, so it captures only what the bad size and the mesh
        // generated from it would log.
        LogCapture log;
        renderer.SetSize(size);
        const SharedMeshData* mesh = renderer.GetRenderData()->GetMeshData();
        ASSERT_NE(nullptr, mesh);
        // Four vertices and six indices are one quad of two triangles, where tiling would need a
        // quad for each tile.
        EXPECT_EQ(4u, mesh->m_VertexData.GetVertexCount());
        EXPECT_EQ(6u, mesh->GetIndexCount());
        EXPECT_TRUE(log.lines.empty()) << log.Text();
    }
}

// Reads the fields of a renderer in another layout into one that drew
// simple, then finishes the load with the mode.
void LoadLayout(SpriteRenderer& source, SpriteRenderer& target, int32_t mode)
{
    // As a copy: the target stays on its game object.
    dynamic_array<uint8_t> bytes = WriteObjectFields(source, kTransferCloning);
    ReadObjectFields<BinaryStreamReader>(target, bytes, kTransferCloning);
    // Must follow the read, because it compares the draw mode just loaded with the mode passed in.
    // This is the step that may rescale the transform.
    target.AfterLoad(mode);
}

TEST_F(SpriteRendererTest, SwitchingToSlicedOnLoadKeepsTheWorldSize)
{
    // A 1 x 1 unit sprite: simple bounds extent (0.5, 0.5).
    Sprite& sprite = MakeDrawable(100, 100);
    // Only mode 0 rescales. With size (2, 4) the sliced extent is (1, 2) against the simple (0.5,
    // 0.5), so a scale of 3 becomes 3 * 0.5 / 1 = 1.5 on x and 3 * 0.5 / 2 = 0.75 on y. The world
    // width stays 1 * 3 = 2 * 1.5 = 3. The z scale of 5 is untouched in each case.
    struct Case
    {
        const char* name;
        int32_t mode;
        Vector2f size;
        Vector3f scale;
    } cases[] = {
        {"mode 0", 0, Vector2f(2, 4), Vector3f(1.5f, 0.75f, 5)},
        // No extent on y afterwards: y keeps its scale rather than dividing by 0.
        {"mode 0, no height", 0, Vector2f(2, 0), Vector3f(1.5f, 3, 5)},
        {"mode 1", 1, Vector2f(2, 4), Vector3f(3, 3, 5)},
        {"mode 2", 2, Vector2f(2, 4), Vector3f(3, 3, 5)},
        {"mode 4", 4, Vector2f(2, 4), Vector3f(3, 3, 5)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        SpriteRenderer& source = MakeRenderer("source", &sprite);
        source.SetDrawMode(kSpriteDrawModeSliced);
        source.SetSize(c.size);
        // The target is left drawing simple, so the loaded fields really switch it to sliced.
        SpriteRenderer& target = MakeRenderer("target", &sprite);
        Transform& transform = TransformOf(target.GetGameObject());
        transform.SetLocalScale(Vector3f(3, 3, 5));
        LoadLayout(source, target, c.mode);
        EXPECT_EQ(kSpriteDrawModeSliced, target.GetDrawMode());
        EXPECT_TRUE(Near(transform.GetLocalScale(), c.scale))
            << transform.GetLocalScale().x << " " << transform.GetLocalScale().y;
    }
}

TEST_F(SpriteRendererTest, TheDeviceDropAndRebuildListsReachEveryGeneratedMesh)
{
    Sprite& sprite = MakeDrawable(100, 100);
    std::vector<SpriteRenderer*> renderers;
    for (const char* name : {"a", "b"})
    {
        SpriteRenderer& renderer = MakeRenderer(name, &sprite);
        renderer.SetDrawMode(kSpriteDrawModeSliced);
        renderer.SetSize(Vector2f(2, 2));
        ASSERT_TRUE(renderer.PrepareRenderData());
        ASSERT_NE(nullptr, renderer.GetSlicedRenderData()->GetMeshBuffers()->indexBuffer);
        renderers.push_back(&renderer);
    }
    // The buffers above and this state must exist before the release, or the null checks after it
    // would pass without proving anything.
    ASSERT_NE(nullptr, GetSpriteMaskStencilState(1));
    // Taken just before the release, so that earlier deletions are not counted. Two renderers with
    // a vertex and an index buffer each make at least 4 more.
    const size_t deletes = device.CountOf("DeleteBuffer");
    GetGfxResourcesReleasedCallbacks().Invoke();
    for (SpriteRenderer* renderer : renderers)
    {
        const MeshBuffers* buffers = renderer->GetSlicedRenderData()->GetMeshBuffers();
        EXPECT_EQ(nullptr, buffers->indexBuffer);
        // The generated mesh data survives the loss of its buffers and is marked for another
        // upload.
        EXPECT_TRUE(renderer->GetSlicedRenderData()->NeedsUpload());
    }
    EXPECT_GE(device.CountOf("DeleteBuffer"), deletes + 4) << "two buffers of each renderer";
    for (uint32_t i = 0; i < 3; ++i)
        EXPECT_EQ(nullptr, GetSpriteMaskStencilState(i));
    // The stencil states come back with this callback.
    GetGfxResourcesRecreatedCallbacks().Invoke();
    for (uint32_t i = 0; i < 3; ++i)
        EXPECT_NE(nullptr, GetSpriteMaskStencilState(i));
}

TEST_F(SpriteRendererTest, AGeneratedMeshListedTwiceIsRefusedAndGoesWithItsRenderer)
{
    Sprite& sprite = MakeDrawable(100, 100);
    SpriteRenderer& renderer = MakeRenderer("r", &sprite);
    SpriteRenderData* data = renderer.GetSlicedRenderData();
    const size_t count = GetSlicedRenderDataCount();
    {
        // The renderer listed this data when it was created, so registering it again is the
        // duplicate.
        LogCapture log;
        RegisterSlicedRenderData(data);
        EXPECT_NE(std::string::npos, log.Text().find("Attempt to insert 9Slice RenderData twice"));
    }
    EXPECT_EQ(count, GetSlicedRenderDataCount());
    DestroyObjectChecked(&renderer.GetGameObject());
    // One removal must be enough: had the duplicate been stored, an entry would remain after the
    // renderer is gone.
    EXPECT_EQ(count - 1, GetSlicedRenderDataCount());
    // The data went with its renderer, so from here the pointer is only an address to look up and
    // must not be dereferenced.
    EXPECT_FALSE(IsSlicedRenderDataListed(data));
    // The walk touches only live entries (the sanitizer checks).
    GetGfxResourcesReleasedCallbacks().Invoke();
    GetGfxResourcesRecreatedCallbacks().Invoke();
}

TEST_F(SpriteRendererTest, AFillJobKeepsItsMeshDataAndReadersWaitForIt)
{
    // With worker threads present, the tiled fills below can run as jobs beside the test instead
    // of finishing inside SetSize.
    CreateJobQueue("Corva Job System", "Worker Thread", 2);
    Sprite& sprite = MakeDrawable(100, 100);
    SpriteRenderer& renderer = MakeRenderer("r", &sprite);
    renderer.SetDrawMode(kSpriteDrawModeTiled);
    renderer.SetSize(Vector2f(20, 20));
    // Readers wait: the tiles are all there, and the job dropped its reference.
    SpriteRenderData* data = renderer.GetRenderData();
    ASSERT_NE(nullptr, data);
    EXPECT_EQ(1600u, data->GetMeshData()->m_VertexData.GetVertexCount());
    EXPECT_EQ(1600u, data->GetMeshData()->m_SubMeshes[0].vertexCount);
    // A single reference is left, the renderer's own, so the job's reference was released before
    // the wait ended.
    EXPECT_EQ(1, data->GetMeshData()->GetRefCount());
    EXPECT_FALSE(renderer.IsRenderDataReady()) << "generated data always goes to the main thread";
    ASSERT_TRUE(renderer.PrepareRenderData());
    EXPECT_NE(nullptr, data->GetMeshBuffers());

    // Destroyed while a fill runs: the job keeps the mesh data alive itself.
    for (int i = 0; i < 8; ++i)
    {
        // Nothing between SetSize and the destruction asks for the render data, so the fill may
        // still be running when its owner goes. Repeating it with 40 x 40 tiles gives that overlap
        // more chances to occur.
        SpriteRenderer& doomed = MakeRenderer("doomed", &sprite);
        doomed.SetDrawMode(kSpriteDrawModeTiled);
        doomed.SetSize(Vector2f(40, 40));
        DestroyObjectChecked(&doomed.GetGameObject());
    }
    // Run what is left here; the workers finish the jobs they hold on exit.
    while (ExecuteJobFromQueue())
    {
    }
    DestroyJobQueue();
}
} // namespace
