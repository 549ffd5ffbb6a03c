/*
 * Tests halos and lens flares from their records to the vertices drawn, then the stored form of a
 * flare. The fixture sets up the managers, a 64 by 64 screen and the two built-in shaders, and
 * destroys its scene objects before those managers. Halo tests read the recorded draws and their
 * matrices, or call the vertex writer directly. Flare tests register a camera, update a record and
 * run Update, which moves the visibility kept per camera; a fake raycast plays the part of the
 * physics. The remaining tests check texture cells, colours and reading a flare whose element
 * count is too large.
 */
#include "Platform/UIKit/ScreenState.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/Flare.h"
#include "Runtime/Camera/FlareLayer.h"
#include "Runtime/Camera/FlareManager.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/HaloManager.h"
#include "Runtime/Core/GameManager.h"
#include "Runtime/Core/Math/ColorSpaceConversion.h"
#include "Runtime/Core/Math/Quaternionf.h"
#include "Runtime/Core/Messages/MessageHandler.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/GI/RenderManager.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Services/Modules/ModuleInterfaces.h"
#include "tests/Runtime/Graphics/CommandBufferTestSupport.h"
#include "tests/Runtime/Serialization/SerializationTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace commandbuffertest
{
namespace
{
// Row 0, column 3 holds the x offset, so the result moves points along x and nothing else.
Matrix4x4f Translation(float x)
{
    Matrix4x4f m;
    m.SetIdentity();
    m.Get(0, 3) = x;
    return m;
}

// Compares exactly, with no tolerance. That suits matrices that are set and later put back, not
// ones that are recalculated.
bool Same(const Matrix4x4f& a, const Matrix4x4f& b)
{
    for (int i = 0; i < 16; ++i)
        if (a.GetPtr()[i] != b.GetPtr()[i])
            return false;
    return true;
}

// The matrices each draw was made with.
class MatrixDevice : public CommandTestDevice
{
public:
    void DrawBuffers(GfxBuffer* indexBuffer, const GfxVertexStream* streams, int streamCount,
                     const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* declaration,
                     uint32_t channelMask) override
    {
        // Read at the moment of the draw, because the code that draws puts the earlier matrices
        // back afterwards and they could no longer be seen.
        drawViews.push_back(GetViewMatrix());
        drawWorlds.push_back(GetWorldMatrix());
        CommandTestDevice::DrawBuffers(indexBuffer, streams, streamCount, ranges, rangeCount, declaration, channelMask);
    }
    // Clearing draws does not clear these, so index 0 is the first draw made since the device was
    // created.
    std::vector<Matrix4x4f> drawViews, drawWorlds;
};

// Cameras, lights' halo and flare records and the two built-in shaders.
class HalosAndFlaresTest : public CommandBufferTest
{
protected:
    void SetUp() override
    {
        CommandBufferTest::SetUp();
        // A static local is initialised once per process, so the camera type's hook and the
        // message callbacks are set up by the first test alone, however many fixtures follow.
        static const bool started = []
        {
            ClassImplementation::Find(&TypeRecords::Camera)->initializeHook();
            GetMessageHandler().ResolveCallbacks();
            return true;
        }();
        (void)started;
        ResetScreenState();
        ReportScreenGeometry(64, 64, kLandscapeLeft);
        RenderManager::Create();
        HaloManager::Create();
        settings = &Make<GraphicsSettings>();
        SetGameManager(kManagerGraphicsSettings, settings);
        // The halo and flare code finds its shaders through these settings, so the references are
        // filled in before a test draws.
        settings->m_LightHalo.m_Shader.instanceID =
            mapper->FindShader(core::string("Hidden/Internal-Halo"))->GetInstanceID();
        settings->m_LensFlare.m_Shader.instanceID =
            mapper->FindShader(core::string("Hidden/Internal-Flare"))->GetInstanceID();
    }
    void TearDown() override
    {
        // Objects go in the reverse order of their creation, and before the flare, halo and render
        // managers that their components may still call while being destroyed.
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            DestroyObjectChecked(*it);
        FlareManager::Destroy();
        HaloManager::Destroy();
        SetGameManager(kManagerGraphicsSettings, nullptr);
        RenderManager::Destroy();
        ResetScreenState();
        CommandBufferTest::TearDown();
    }

    // A perspective camera at the origin looking down +z, current for the render manager.
    Camera& MakeCamera()
    {
        // The null pointer ends the list of component names.
        GameObject* object = CreateGameObject("camera", "Transform", "Camera", nullptr);
        m_Objects.push_back(object);
        Camera& camera = *object->QueryComponent<Camera>();
        camera.SetFar(100.0f);
        // The camera made last becomes the current one. A test with several cameras has to choose
        // again before it updates.
        GetRenderManager()->SetCurrentCamera(&camera);
        return camera;
    }
    // Makes a plain object that only supplies a position and a layer for a halo or flare. The
    // fixture keeps it in m_Objects and destroys it in TearDown.
    Transform& MakeObject(const Vector3f& position, uint32_t layer = 0)
    {
        GameObject* object = CreateGameObject("light", "Transform", nullptr);
        m_Objects.push_back(object);
        object->SetLayer(layer);
        object->GetTransformPtr()->SetPosition(position);
        return *object->GetTransformPtr();
    }

    // Declared before the scope object below, so the device exists when it is installed and
    // outlives its removal.
    MatrixDevice matrixDevice;
    ScopedGfxDevice matrixInstalled{&matrixDevice};
    GraphicsSettings* settings = nullptr;
    std::vector<GameObject*> m_Objects;
};

// --- Halos -----------------------------------------------------------------------------------------------------------

TEST_F(HalosAndFlaresTest, HaloHandlesFollowTheLastRecordAndDeletionKeepsTheOrder)
{
    // A new handle is one more than that of the last record, or 1 in an empty list. With 1 and 3
    // left after the deletion the next is 4; once 4 is deleted, 3 is last again and 4 is given out
    // once more. Handle 2 does not come back.
    HaloManager& halos = *HaloManager::Get();
    EXPECT_EQ(halos.AddHalo(), 1);
    EXPECT_EQ(halos.AddHalo(), 2);
    EXPECT_EQ(halos.AddHalo(), 3);
    halos.DeleteHalo(2);
    ASSERT_EQ(halos.GetHalos().size(), 2u);
    EXPECT_EQ(halos.GetHalos()[0].handle, 1);
    EXPECT_EQ(halos.GetHalos()[1].handle, 3);
    EXPECT_EQ(halos.AddHalo(), 4);
    halos.DeleteHalo(4);
    EXPECT_EQ(halos.AddHalo(), 4) << "the last handle is given out again";
    // Refers to the record inside the manager's list, so it is only read before the list changes
    // again.
    const HaloManager::Halo& fresh = halos.GetHalos().back();
    EXPECT_EQ(fresh.color, ColorRGBA32(0, 0, 0, 255));
    EXPECT_EQ(fresh.size, 1.0f);
    EXPECT_EQ(fresh.layerMask, 1);
}

TEST_F(HalosAndFlaresTest, HalosInViewAreDrawnInBlocksUnderIdentityMatrices)
{
    Camera& camera = MakeCamera();
    // Clears bit 3 alone: the camera draws all layers but layer 3.
    camera.SetCullingMask(~(1u << 3));
    HaloManager& halos = *HaloManager::Get();
    const auto halo = [&](const Vector3f& position, uint32_t layer)
    {
        // Each halo has size 1 and a layer mask that matches the layer of its object, so only its
        // position and the camera's mask decide whether it is drawn.
        const int32_t handle = halos.AddHalo();
        halos.UpdateHalo(handle, &MakeObject(position, layer), ColorRGBAf(1, 1, 1, 1), 1u << layer, 1.0f);
    };
    halo(Vector3f(0, 0, -5), 0);   // behind the camera
    halo(Vector3f(0, 0, 0.5f), 0); // closer than its size
    halo(Vector3f(0, 0, 5), 3);    // a layer the camera does not draw
    // Depths run from 5 to 69, all before the far plane at 100. One halo more than a block of 64
    // forces a second block.
    for (int i = 0; i < 65; ++i)
        halo(Vector3f(0, 0, 5.0f + float(i)), 0);

    // Two different matrices, neither the identity, so the checks can tell that each was replaced
    // for the draw and then put back in its own slot.
    const Matrix4x4f view = Translation(4.0f), world = Translation(6.0f);
    matrixDevice.SetViewMatrix(view);
    matrixDevice.SetWorldMatrix(world);
    matrixDevice.draws.clear();
    CameraCullingResult results;
    halos.RenderHalos(results, context, camera.GetWorldToCameraMatrix());
    ASSERT_EQ(matrixDevice.draws.size(), 1u);
    std::vector<uint32_t> counts;
    for (const DrawBuffersRange& range : matrixDevice.draws[0].ranges)
        counts.push_back(range.vertexCount);
    // Both blocks go out in one draw as two ranges: 64 halos of 21 vertices, then the single one
    // left over. The three halos placed outside the view add nothing.
    EXPECT_EQ(counts, (std::vector<uint32_t>{64 * 21, 21}));
    EXPECT_TRUE(Same(matrixDevice.drawViews[0], Identity()));
    EXPECT_TRUE(Same(matrixDevice.drawWorlds[0], Identity()));
    EXPECT_TRUE(Same(matrixDevice.GetViewMatrix(), view));
    EXPECT_TRUE(Same(matrixDevice.GetWorldMatrix(), world));

    // A replacement-shader render draws none.
    results.replacementShader = &PassShader("Tests/Replacement", 1);
    matrixDevice.draws.clear();
    halos.RenderHalos(results, context, camera.GetWorldToCameraMatrix());
    EXPECT_TRUE(matrixDevice.draws.empty());
}

TEST_F(HalosAndFlaresTest, AHaloFadesAsItNearsTheCameraPlane)
{
    struct Case
    {
        float depth;
        uint8_t channel;
    };
    // f = floor(d x -255 / size - 255 + 0.5) + 1 in 256ths, from 2 sizes in.
    for (const Case& c : {Case{-3.0f, 200}, Case{-2.0f, 200}, Case{-1.5f, uint8_t(200 * 128 / 256)},
                          Case{-1.0f, uint8_t(200 * 1 / 256)}})
    {
        // The writer fills one halo's full set of vertices, so the array needs room for all of
        // them.
        HaloVertex vertices[HaloManager::kVerticesPerHalo];
        HaloManager::WriteHaloVertices(Vector3f(0, 0, c.depth), ColorRGBA32(200, 200, 200, 200), 1.0f, true, false,
                                       vertices);
        EXPECT_EQ(ColorRGBA32::FromUInt32(vertices[0].color).r, c.channel) << c.depth;
        EXPECT_EQ(vertices[0].u, 0.5f);
        EXPECT_EQ(vertices[2].u, 0.0f);
        EXPECT_EQ(vertices[2].v, 0.5f);
    }
}

// --- Flares ----------------------------------------------------------------------------------------------------------

// Hits everything on the layers of the mask it answers for.
class FakeRaycast : public IRaycast
{
public:
    // The ray itself is ignored: the answer depends only on whether the cast's mask shares a layer
    // with blockedLayers. The distance is kept so that a test can check how far was looked.
    bool Raycast(const Ray&, int32_t layerMask, int32_t triggerInteraction, RaycastHit&, float distance) override
    {
        EXPECT_EQ(0, triggerInteraction) << "flares take the settings' trigger choice";
        lengths.push_back(distance);
        return (uint32_t(layerMask) & blockedLayers) != 0;
    }
    // The remaining overrides only complete the interface and do nothing.
    void RaycastAll(const Ray&, int32_t, int32_t, RaycastHitArray&, float) override {}
    void CollideParticlesWithWorld(const dynamic_array<ParticleCollisionPacket>&, int32_t,
                                   const ParticleCollisionSettings&, dynamic_array<ParticleCollisionEvent>&,
                                   dynamic_array<ParticleForceRecord>&) override
    {
    }
    void ApplyParticleForces(const dynamic_array<ParticleForceRecord>&) override {}
    void TestParticlesAgainstColliders(dynamic_array<ParticleCollisionPacket>&,
                                       const dynamic_array<Corva::Component*>&) override
    {
    }
    GameObject* GetHitGameObject(const RaycastHit&) override { return nullptr; }
    // Zero blocks no layer, so a new fake lets each ray through.
    uint32_t blockedLayers = 0;
    std::vector<float> lengths;
};

TEST_F(HalosAndFlaresTest, FreedFlareRecordsAreReusedWithTheirVisibilityZeroedForEveryCamera)
{
    Camera& camera = MakeCamera();
    Camera& other = MakeCamera();
    FlareManager& flares = FlareManager::Get();
    // A flare handle is also the index into each camera's visibility list, unlike a halo handle,
    // which has to be looked up.
    const int32_t first = flares.AddFlare();
    const int32_t second = flares.AddFlare();
    flares.AddCamera(camera);
    flares.AddCamera(other);
    ASSERT_EQ(flares.GetVisibility(camera)->size(), 2u);
    Transform& object = MakeObject(Vector3f(0, 0, 10));
    flares.UpdateFlare(first, 0, &object, false, ColorRGBAf(1, 1, 1, 1), 1, 0, 1.0f, 0.5f);
    // Creating the second camera made that one current, so the first is chosen again before
    // Update.
    GetRenderManager()->SetCurrentCamera(&camera);
    flares.Update();
    // One update raised the visibility from 0 by the step of 0.5 given above.
    EXPECT_EQ((*flares.GetVisibility(camera))[first], 0.5f);
    flares.DeleteFlare(first);
    EXPECT_EQ(flares.AddFlare(), first);
    // Without the zeroing, the new flare would take over the 0.5 of the deleted one and start half
    // visible.
    EXPECT_EQ((*flares.GetVisibility(camera))[first], 0.0f);
    EXPECT_EQ((*flares.GetVisibility(other))[first], 0.0f);
    EXPECT_TRUE(flares.GetFlares()[first].used);
    // The second record is still in use and the first was taken again, so this flare is appended.
    // The visibility lists grow with it, from 2 entries to 3.
    EXPECT_EQ(flares.AddFlare(), second + 1);
    EXPECT_EQ(flares.GetVisibility(other)->size(), 3u);
    flares.RemoveCamera(other);
    EXPECT_EQ(flares.GetVisibility(other), nullptr);
}

TEST_F(HalosAndFlaresTest, FlaresAreSeenStrictlyInsideTheViewBeforeTheFarPlaneAndNotBehindColliders)
{
    Camera& camera = MakeCamera();
    FlareManager& flares = FlareManager::Get();
    flares.AddCamera(camera);
    FakeRaycast raycast;
    // Colliders sit on layer 4 only. A flare that ignores that layer gets past them; one that
    // ignores nothing is blocked.
    raycast.blockedLayers = 1u << 4;
    struct Case
    {
        const char* name;
        Vector3f position;
        bool directional;
        uint32_t ignoreLayers;
        bool physics;
        float visible;
    };
    // Orthographic over -1..1: the right edge of the view is x = 1 exactly.
    camera.SetOrthographic(true);
    // A half height of 1 and an aspect of 1 give a half width of 1, so the edge cases fall on the
    // boundary without rounding.
    camera.SetOrthographicSize(1.0f);
    camera.SetAspect(1.0f);
    const float edge = 1.0f;
    // The cases differ from the first in as little as possible: "without physics" has the same
    // empty ignore mask as "behind a collider" and is visible only because no raycast is
    // installed. The directional flare lies behind the camera at z = -1 and still counts as in
    // view, since its direction decides and not its position.
    const Case cases[] = {
        {"in view", Vector3f(0, 0, 10), false, 1u << 4, true, 1.0f},
        {"on the viewport's edge", Vector3f(edge, 0, 10), false, 1u << 4, true, 0.0f},
        {"on the other edge", Vector3f(-edge, 0, 10), false, 1u << 4, true, 0.0f},
        {"past the far plane", Vector3f(0, 0, 150), false, 1u << 4, true, 0.0f},
        {"behind a collider", Vector3f(0, 0, 10), false, 0u, true, 0.0f},
        {"without physics", Vector3f(0, 0, 10), false, 0u, false, 1.0f},
        {"directional, never past the far plane", Vector3f(0, 0, -1), true, 1u << 4, true, 1.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        SetIRaycast(c.physics ? &raycast : nullptr);
        raycast.lengths.clear();
        // A record starts at visibility 0 even when it is reused, so one update with a step of 1
        // takes it straight to its final value.
        const int32_t handle = flares.AddFlare();
        Transform& object = MakeObject(Vector3f(0, 0, 0));
        // Half a turn about y makes the light shine along -z, towards a camera that looks down +z.
        if (c.directional)
            object.SetRotation(QuaternionFromAxisAngle(Vector3f(0, 1, 0), 3.14159265f));
        object.SetPosition(c.position);
        flares.UpdateFlare(handle, 0, &object, c.directional, ColorRGBAf(1, 1, 1, 1), 1, int32_t(c.ignoreLayers), 1.0f,
                           1.0f);
        flares.Update();
        EXPECT_NEAR((*flares.GetVisibility(camera))[handle], c.visible, 1e-6f);
        if (c.directional && c.physics)
        {
            // A directional light has no distance of its own, so its ray gets a fixed length
            // instead of the way to the object.
            EXPECT_EQ(raycast.lengths.back(), 10000.0f);
        }
        flares.DeleteFlare(handle);
    }
    // The fake is a local variable, so the global pointer to it is cleared before it goes out of
    // scope.
    SetIRaycast(nullptr);
}

TEST_F(HalosAndFlaresTest, FlaresFadeInByTheStepAndOutAtHalfOfIt)
{
    // Carried from the first loop into the second, so the fade out starts from the full visibility
    // that the fade in reached.
    float visibility = 0.0f;
    std::vector<float> in, out;
    for (int frame = 0; frame < 3; ++frame)
        in.push_back(visibility = StepFlareVisibility(visibility, true, 0.4f));
    for (int frame = 0; frame < 5; ++frame)
        out.push_back(visibility = StepFlareVisibility(visibility, false, 0.4f));
    // The third step would reach 1.2 and is held at 1.
    EXPECT_EQ(in, (std::vector<float>{0.4f, 0.8f, 1.0f}));
    ASSERT_EQ(out.size(), 5u);
    // Fading out takes half the step, 0.2 a frame: 0.8, 0.6, 0.4, 0.2, 0. Repeated subtraction
    // rounds, hence the tolerance.
    EXPECT_NEAR(out[0], 0.8f, 1e-6f);
    EXPECT_NEAR(out[3], 0.2f, 1e-6f);
    EXPECT_NEAR(out[4], 0.0f, 1e-6f);
}

TEST_F(HalosAndFlaresTest, VisibilityJobsTakeTenFlaresEachAndACameraWithoutALayerNone)
{
    Camera& camera = MakeCamera();
    FlareManager& flares = FlareManager::Get();
    for (int i = 0; i < 25; ++i)
    {
        const int32_t handle = flares.AddFlare();
        flares.UpdateFlare(handle, 0, &MakeObject(Vector3f(0, 0, 10)), false, ColorRGBAf(1, 1, 1, 1), 1, 0, 1, 1);
    }
    flares.Update();
    EXPECT_EQ(flares.GetVisibilityJobCount(), 0) << "no flare layer";
    flares.AddCamera(camera);
    flares.Update();
    // 25 flares in groups of ten make three jobs, the last with five.
    EXPECT_EQ(flares.GetVisibilityJobCount(), 3);

    // The flare layer adds and removes its camera.
    GameObject& object = *camera.GetGameObjectPtr();
    FlareLayer* layer = static_cast<FlareLayer*>(AddComponent(object, &TypeRecords::FlareLayer));
    ASSERT_NE(layer, nullptr);
    // Takes the camera out by hand, so that a list found after the layer is switched off and on
    // again can only come from the layer.
    flares.RemoveCamera(camera);
    layer->SetEnabled(false);
    layer->SetEnabled(true);
    EXPECT_NE(flares.GetVisibility(camera), nullptr);
    layer->SetEnabled(false);
    EXPECT_EQ(flares.GetVisibility(camera), nullptr);
}

TEST_F(HalosAndFlaresTest, ElementCellsFollowTheLayoutsWithTheirInsets)
{
    const Vector2f inset(0.01f, 0.02f);
    struct Case
    {
        int32_t layout, index;
        float cell[4];
    };
    // Cells are left, bottom, right, top, with the inset taken off each side. Layout 0, index 1
    // covers x 0 to 0.5 and y 0.5 to 0.75, which gives 0.01, 0.52, 0.49, 0.73. Layout 1 differs
    // for indices 0 and 2: their left and bottom edges have no inset, while indices 3 and 6 have
    // it on all four sides.
    const Case cases[] = {
        {0, 0, {0.01f, 0.02f, 0.99f, 0.48f}},  {0, 1, {0.01f, 0.52f, 0.49f, 0.73f}},
        {0, 2, {0.51f, 0.52f, 0.99f, 0.73f}},  {0, 4, {0.51f, 0.77f, 0.99f, 0.98f}},
        {1, 0, {0.0f, 0.0f, 0.99f, 0.48f}},    {1, 2, {0.0f, 0.75f, 0.49f, 0.98f}},
        {1, 3, {0.51f, 0.52f, 0.74f, 0.605f}}, {1, 6, {0.76f, 0.645f, 0.99f, 0.73f}},
        {3, 3, {0.51f, 0.52f, 0.99f, 0.98f}},  {2, 0, {0.01f, 0.02f, 0.99f, 0.98f}},
    };
    for (const Case& c : cases)
    {
        float cell[4];
        FlareElementCell(c.layout, c.index, inset, cell);
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(cell[i], c.cell[i], 1e-6f) << "layout " << c.layout << " index " << c.index << " edge " << i;
    }
}

TEST_F(HalosAndFlaresTest, FlareColoursGoThroughGammaAndBackInALinearProject)
{
    FlareElement element;
    element.m_Color = ColorRGBAf(0.5f, 0.5f, 0.5f, 1.0f);
    // Keeps the light's colour out of the result, so the channel checked below comes from the
    // element's own 0.5.
    element.m_UseLightColor = false;
    FlareGeometry flare{};
    flare.worldToCamera = Identity();
    // Camera space looks down -z. Negating z puts the flare, 10 units ahead in the world, at -10,
    // as the last check expects.
    flare.worldToCamera.Get(2, 2) = -1.0f;
    flare.brightness = 1.0f;
    flare.position = Vector3f(0, 0, 10);
    // Layout 2 has a single cell, the whole texture, so with no inset the v coordinates are
    // exactly 0 and 1.
    flare.textureLayout = 2;
    flare.perspective = true;
    flare.elementCount = 1;
    flare.elements = &element;
    for (bool linear : {false, true})
    {
        flare.linearColorSpace = linear;
        FlareVertex quad[4];
        WriteFlareVertices(flare, quad);
        // 0.5 becomes the byte 128 first. In a linear project that byte is converted to linear
        // space and rounded again, so the expected value starts from 128 / 255 and not from 0.5.
        const uint8_t expected = linear ? uint8_t(std::lround(GammaToLinearSpace(128 / 255.0f) * 255.0f)) : 128;
        EXPECT_EQ(ColorRGBA32::FromUInt32(quad[0].color).g, expected) << linear;
        // V flipped: the cell's bottom edge reads 1.
        EXPECT_EQ(quad[0].v, 1.0f);
        EXPECT_EQ(quad[1].v, 0.0f);
        EXPECT_NEAR(quad[2].position.z, -10.0f, 1e-5f);
    }
}

TEST_F(HalosAndFlaresTest, AStoredFlareReadsBackAndAnElementCountPastItsBytesReadsNone)
{
    Flare& source = Make<Flare>();
    source.SetTextureInstanceID(0);
    source.m_TextureLayout = 3;
    source.m_TextureInset = Vector2f(0.25f, 0.5f);
    source.m_FadeValue = 0.75f;
    source.m_UseFade = true;
    FlareElement element;
    element.m_ImageIndex = 2;
    element.m_Position = -0.5f;
    element.m_Zoom = true;
    source.m_Elements.push_back(element);
    // The list holds its own copy of the element, so the same variable can be changed and added as
    // the second one.
    element.m_ImageIndex = 5;
    source.m_Elements.push_back(element);
    dynamic_array<uint8_t> bytes = WriteToBytes(source);

    Flare& read = Make<Flare>();
    // The read has to use up exactly the bytes written; a field missing on either side would make
    // the sizes differ.
    ASSERT_EQ(ReadFromBytes<BinaryStreamReader>(read, bytes), bytes.size());
    EXPECT_EQ(read.m_TextureLayout, 3);
    EXPECT_EQ(read.m_TextureInset.y, 0.5f);
    EXPECT_EQ(read.m_FadeValue, 0.75f);
    EXPECT_TRUE(read.m_UseFade);
    ASSERT_EQ(read.m_Elements.size(), 2u);
    EXPECT_EQ(read.m_Elements[1].m_ImageIndex, 5);
    EXPECT_EQ(read.m_Elements[0].m_Position, -0.5f);
    EXPECT_TRUE(read.m_Elements[0].m_Zoom);

    // The count sits before the elements and the trailing fade value and flag.
    const size_t countAt = bytes.size() - 8 - 2 * size_t(FlareElement::kMinimumStreamSize) - 4;
    // 3 is one more than the elements stored, the closest count that must fail. The last two are
    // the largest signed value and, read as signed, -1.
    for (uint32_t count : {3u, 1000u, 0x7FFFFFFFu, 0xFFFFFFFFu})
    {
        // Each count is patched into a new copy, so the good bytes stay as they were for the next
        // round.
        dynamic_array<uint8_t> corrupt(bytes);
        std::memcpy(corrupt.data() + countAt, &count, 4);
        Flare& target = Make<Flare>();
        LogCapture quiet;
        ReadFromBytes<BinaryStreamReader>(target, corrupt);
        // A count that cannot fit gives no elements at all, not the two that could still have been
        // read.
        EXPECT_TRUE(target.m_Elements.empty()) << count;
    }
}
} // namespace
} // namespace commandbuffertest
