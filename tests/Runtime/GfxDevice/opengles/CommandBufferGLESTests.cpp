// Command buffers, halos, lens flares and the cubemap tools drawn headless on
// the OpenGL ES device on Mesa through the camera, with the built-in shaders
// as the data builder writes them, read back from the GPU.

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CubemapTools.h"
#include "Runtime/Camera/Flare.h"
#include "Runtime/Camera/FlareLayer.h"
#include "Runtime/Camera/FlareManager.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/HaloManager.h"
#include "Runtime/Camera/ImageFilters.h"
#include "Runtime/Camera/ReflectionProbeOperations.h"
#include "Runtime/Core/GameManager.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/GI/ReflectionProbes.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Graphics/RenderTexture/RenderTargetClear.h"
#include "Runtime/Graphics/RenderTexture/RenderTexture.h"
#include "Runtime/Graphics/RenderTexture/RenderTextureManager.h"
#include "Runtime/Graphics/RenderingCommandBuffer.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Services/Jobs/Jobs.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "tests/Runtime/GfxDevice/opengles/MesaCameraScene.h"
#include "tests/Runtime/GfxDevice/opengles/TexelReadbackGLES.h"
#include "tests/Runtime/Graphics/CommandStreamWriter.h"
#include "tests/TestSupport/WrittenBuiltinShaders.h"
#include "tests/TestSupport/WrittenShaderReader.h"
#include "tools/DataBuilder/BuiltinShaders.h"

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace glestest
{
namespace
{
// Adds to the camera scene what command buffers, halos, flares and cubemaps need: geometry jobs,
// the render texture manager, the halo and flare hooks, and the built-in shaders under their real
// names. Teardown is split over the two hooks StopCameraScene calls, because some parts must go
// while m_Objects is still alive and others only after the shader runtime has stopped.
class MesaCommandBufferTest : public MesaCameraSceneTest
{
protected:
    void SetUp() override
    {
        MesaCameraSceneTest::SetUp();
        // A skip or fatal failure in the base SetUp only returns from that function, so it has to
        // be checked here before anything uses the device.
        if (IsSkipped() || HasFatalFailure())
            return;
        // Halos and flares fill their vertices in geometry jobs.
        if (GetJobQueue() == nullptr)
        {
            // Made only when the process has no queue yet. The flag records that this fixture owns
            // it, so teardown leaves a queue made elsewhere alone.
            CreateJobQueue("Command buffer tests", "Worker Thread", 2);
            m_MadeJobQueue = true;
        }
        // The class hook, the surface owner map and the manager come before the first render
        // texture that a test makes.
        ClassImplementation::Find(&TypeRecords::RenderTexture)->initializeHook();
        RenderTexture::InitializeSurfaceOwnerMap();
        CreateRenderTextureManager();
        HaloManager::Create();
        InstallHalosAndFlares();
        std::vector<WrittenShader> shaders;
        std::string error;
        ASSERT_TRUE(CopyWrittenBuiltinShaders(shaders, error)) << error;
        ScriptMapper& mapper = MakeObject<ScriptMapper>();
        SetGameManager(kManagerScriptMapper, &mapper);
        // Every built-in shader is registered in the mapper under its written name, and its
        // pointer is kept so that Find can reach it by the same name.
        for (const WrittenShader& written : shaders)
        {
            Shader& shader = MakeObject<Shader>();
            ReadWrittenShader(written, shader);
            mapper.AddShader(shader, core::string(written.name.c_str()));
            m_Shaders.push_back(&shader);
        }
        m_Settings = &MakeObject<GraphicsSettings>();
        SetGameManager(kManagerGraphicsSettings, m_Settings);
        // Find's result is used unchecked, so both names must be among the shaders just read. The
        // settings refer to the shaders by instance ID, not by pointer.
        m_Settings->m_LightHalo.m_Shader.instanceID = Find("Hidden/Internal-Halo")->GetInstanceID();
        m_Settings->m_LensFlare.m_Shader.instanceID = Find("Hidden/Internal-Flare")->GetInstanceID();
    }

    // Runs after the game objects are destroyed and before m_Objects.DestroyAll. No camera can
    // still use the buffers, while the shaders, settings and textures that the managers refer to
    // still exist.
    void DestroySceneObjects() override
    {
        for (RenderingCommandBuffer* buffer : m_Buffers)
        {
            // Temporaries are given back first, while the render texture manager, destroyed at the
            // end of this function, is still there to take them.
            buffer->ReleaseTemporaries();
            buffer->Release();
        }
        m_Buffers.clear();
        // No render texture may stay active when m_Objects destroys those the test made.
        RenderTexture::SetActive(nullptr, 0, -1, 0, kRTSetNoAutoResolve);
        // The blit material was not made through MakeObject, so DestroyAll would not reach it.
        if (Material* copy = GetBlitCopyMaterial(false))
            DestroySingleObject(copy);
        FlareManager::Destroy();
        HaloManager::Destroy();
        // The manager slots point at objects owned by m_Objects. They are emptied before
        // DestroyAll so that none is left dangling.
        SetGameManager(kManagerGraphicsSettings, nullptr);
        SetGameManager(kManagerScriptMapper, nullptr);
        DestroyRenderTextureManager();
    }
    // By now m_Objects has destroyed its render textures, so the owner map can go. The job queue
    // is the last to leave, and only if SetUp made it.
    void AfterShaderRuntimeStopped() override
    {
        RenderTexture::CleanupSurfaceOwnerMap();
        if (m_MadeJobQueue)
            DestroyJobQueue();
    }

    // Linear search for an exact name; null when there is none. The callers here dereference the
    // result or hand it straight on, so a misspelt name shows up as a crash or a missing shader
    // rather than a message.
    Shader* Find(const char* name) const
    {
        for (Shader* shader : m_Shaders)
            if (std::string(shader->GetName()) == name)
                return shader;
        return nullptr;
    }

    // The buffer is released in DestroySceneObjects, after the camera it was added to is gone. The
    // vector holds pointers, so a returned reference stays valid when later calls make it grow.
    RenderingCommandBuffer& Buffer(const char* name)
    {
        m_Buffers.push_back(RenderingCommandBuffer::Create(kMemRenderer, name));
        return *m_Buffers.back();
    }

    // Queue 2000 is the opaque geometry queue, which puts a quad with this material between the
    // buffers at events 10 and 20. Each call makes a new material, owned by m_Objects.
    Material& ColoredMaterial()
    {
        Material& material = MakeObject<Material>();
        material.SetShader(Find("Hidden/Internal-Colored"));
        material.SetCustomRenderQueue(2000);
        return material;
    }

    // Listed in m_GameObjects, so StopCameraScene destroys it with the quads and cameras, last
    // made first.
    GameObject& Object(const Vector3f& position)
    {
        GameObject* object = CreateGameObject("object", "Transform", nullptr);
        m_GameObjects.push_back(object);
        object->GetTransformPtr()->SetPosition(position);
        return *object;
    }

    // A perspective camera at z = -10 looking down +z, clearing to black.
    Camera& PerspectiveCamera()
    {
        Camera& camera = MakeOrthographicCamera("camera", ColorRGBAf(0, 0, 0, 1));
        camera.SetOrthographic(false);
        camera.SetFov(60.0f);
        return camera;
    }

    // Draws one whole frame and reads it back. Each call is a separate render, which the flare
    // test uses to step the fade.
    Image Render(Camera& camera)
    {
        m_Device->BeginFrame();
        // A stand-alone render keeps the device's viewport.
        m_Device->SetViewport(RectInt(0, 0, kSurfaceSize, kSurfaceSize));
        camera.StandaloneRender(0, nullptr, core::string(), Camera::DefaultPerformRenderFunction::Instance());
        return ReadFrame();
    }

    // A colour-only cube render texture, owned by m_Objects. The description has to be set before
    // AfterLoad and Create, which work from it. A failed Create is reported with EXPECT because
    // ASSERT cannot be used in a function that returns a value. With mips, a size of 16 gives the
    // levels 16, 8, 4, 2 and 1.
    RenderTexture& Cube(int size, bool mips)
    {
        RenderTexture& cube = MakeObject<RenderTexture>();
        RenderTextureDesc desc;
        desc.width = desc.height = size;
        desc.dimension = kTexDimCUBE;
        desc.colorFormat = kRTFormatARGB32;
        desc.depthFormat = kDepthFormatNone;
        desc.flags = mips ? uint32_t(kRTFlagMipMap) : 0u;
        cube.SetRenderTextureDesc(desc);
        cube.AfterLoad(0);
        EXPECT_TRUE(cube.Create());
        return cube;
    }

    // Clears level 0 of each face and leaves the smaller levels untouched, which the convolution
    // test depends on. The target is reset at the end so that the cube is free to be sampled.
    void FillCube(RenderTexture& cube, const ColorRGBAf& color)
    {
        for (int face = 0; face < 6; ++face)
        {
            RenderTexture::SetActive(&cube, 0, face, 0);
            m_Device->Clear(kGfxClearAll, color, 1.0f, 0);
        }
        RenderTexture::SetActive(nullptr);
    }

    // The centre texel of a face at a mip level.
    Pixel FaceCentre(RenderTexture& cube, int face, int mip)
    {
        // Halves the size once per level and stops at 1: a 16-texel face is 2 wide at mip 3 and 1
        // at mip 4.
        const int size = std::max(cube.GetDataWidth() >> mip, 1);
        const GLuint name = GLuint(uintptr_t(m_Device->GetNativeTexturePointer(cube.GetTextureID())));
        // GL numbers the six face targets consecutively from +x, so adding the face index picks
        // the right one: face 3 is -y.
        const std::vector<uint8_t> pixels =
            ReadTextureLevel(name, GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face), mip, -1, size, size);
        // The read went to GL behind the device's back, so its cached state may no longer match
        // and is dropped before the next draw.
        m_Device->InvalidateState();
        // Byte offset of the middle RGBA texel: for size 16 it is (8 * 16 + 8) * 4 = 544, for size
        // 1 it is 0.
        const size_t at = (size_t(size / 2) * size + size / 2) * 4;
        return Pixel{pixels[at], pixels[at + 1], pixels[at + 2], pixels[at + 3]};
    }

    // Shaders and settings are borrowed from m_Objects. The buffers are held by this fixture and
    // need an explicit Release.
    std::vector<Shader*> m_Shaders;
    GraphicsSettings* m_Settings = nullptr;
    std::vector<RenderingCommandBuffer*> m_Buffers;
    bool m_MadeJobQueue = false;
};

// Shows the order within a camera's frame: the event 10 buffer, then the opaque quad, then the
// event 20 buffer. Each layer covers part of the one before, so a buffer run at the wrong time
// changes a probed pixel.
TEST_F(MesaCommandBufferTest, ABufferBeforeOpaqueDrawsPaintsUnderThemAndOneAtTheEndOverEverything)
{
    Camera& camera = MakeOrthographicCamera("camera", ColorRGBAf(0, 0, 0, 1));
    MakeQuadRenderer("left", -1.0f, -1.0f, 0.0f, 1.0f, 5.0f, ColorRGBAf(1, 0, 0, 1), ColoredMaterial());

    // Event 10: a temporary cleared blue, blitted onto the camera's target.
    RenderingCommandBuffer& before = Buffer("before opaque");
    CommandStreamWriter writer(before);
    FastPropertyName temporary;
    temporary.Init("_CommandBufferPixels");
    RenderTextureDesc desc;
    desc.width = desc.height = kSurfaceSize;
    desc.colorFormat = kRTFormatARGB32;
    desc.depthFormat = kDepthFormatNone;
    desc.flags = 0;
    // No release command is recorded for this temporary. The count checked after the render shows
    // that the camera's end gives it back.
    writer.GetTemporary(temporary.index, desc, 0);
    writer.SetRenderTarget(CommandTarget{0, 0, temporary.index});
    writer.Clear(ColorRGBAf(0, 0, 1, 1), kClearColor);
    // The camera's target is named by its built-in type, with -1 where a temporary's name index
    // would stand.
    writer.Blit(CommandTarget{0, 0, temporary.index}, CommandTarget{0, kBuiltinRTCameraTarget, -1});
    camera.GetRenderEvents().AddCommandBuffer(10, &before, ~0u);

    // Event 20, after everything: a yellow quad over the bottom-left corner,
    // behind the red one (the vertex-colour shader writes no depth).
    Mesh& corner = MakeObject<Mesh>();
    const Vector3f positions[] = {Vector3f(-1, -1, 0), Vector3f(-0.5f, -1, 0), Vector3f(-0.5f, -0.5f, 0),
                                  Vector3f(-1, -0.5f, 0)};
    const ColorRGBAf yellow[] = {ColorRGBAf(1, 1, 0, 1), ColorRGBAf(1, 1, 0, 1), ColorRGBAf(1, 1, 0, 1),
                                 ColorRGBAf(1, 1, 0, 1)};
    corner.SetVertices(positions, 4);
    corner.SetColors(yellow, 4);
    const uint16_t indices[] = {0, 1, 2, 0, 2, 3};
    corner.SetIndices(indices, 6, 0, kMeshTopologyTriangles, Mesh::kIndices16Bit);
    Matrix4x4f behind;
    // The camera looks down +z from -10, so z = 8 is 18 units away and the red quad at 5 is 15.
    // Yellow in the corner therefore proves draw order, not depth.
    behind.SetTranslate(Vector3f(0, 0, 8));
    RenderingCommandBuffer& after = Buffer("after everything");
    CommandStreamWriter(after).DrawMesh(behind, corner.GetInstanceID(), ColoredMaterial().GetInstanceID());
    camera.GetRenderEvents().AddCommandBuffer(20, &after, ~0u);

    const Image image = Render(camera);
    // The view spans -1 to 1 over 64 pixels, so the red quad fills columns 0 to 31 and the yellow
    // corner pixels 0 to 15 both ways. Pixel 48 lies right of both and shows the blitted blue;
    // pixel 24 is red but outside the corner.
    ExpectProbes(image,
                 {
                     {"the blitted temporary", 48, 40, {0, 0, 255, 255}},
                     {"the opaque quad over it", 20, 40, {255, 0, 0, 255}},
                     {"the last buffer over the quad", 8, 8, {255, 255, 0, 255}},
                     {"the quad beside the corner", 24, 8, {255, 0, 0, 255}},
                 },
                 2);
    EXPECT_EQ(before.GetTemporaryCount(), 0u) << "released when the camera ends";
    const std::string reference = std::string(TestDataFolder()) + "/frames/command-buffer-events-64x64.png";
    // With the variable set, this run's image becomes the reference and is read straight back, so
    // the comparison below then only tests the round trip.
    if (std::getenv("CORVA_WRITE_COMMAND_BUFFER_REFERENCE") != nullptr)
    {
        ASSERT_TRUE(WritePNG(reference, image));
    }
    Image expected;
    ASSERT_TRUE(ReadPNG(reference, expected)) << reference;
    EXPECT_TRUE(MatchesImage("CommandBufferEvents", image, expected, 2));
}

TEST_F(MesaCommandBufferTest, ALightsHaloIsBrightestAtItsCentreAndSymmetric)
{
    Camera& camera = PerspectiveCamera();
    HaloManager& halos = *HaloManager::Get();
    const int32_t handle = halos.AddHalo();
    halos.UpdateHalo(handle, Object(Vector3f(0, 0, 0)).GetTransformPtr(), ColorRGBAf(1, 0.5f, 0.25f, 1), 1, 2.0f);
    const Image image = Render(camera);
    const Pixel centre = At(image, 32, 32);
    EXPECT_GT(centre[0], 200);
    for (int offset : {4, 8, 12})
    {
        // With 64 pixels the centre falls between 31 and 32, so the mirror of 32 + offset is 31 -
        // offset: 36 and 27 are both 4.5 pixels from it.
        const Pixel right = At(image, 32 + offset, 32), left = At(image, 31 - offset, 32);
        const Pixel up = At(image, 32, 32 + offset), down = At(image, 32, 31 - offset);
        EXPECT_LT(right[0], centre[0]) << offset;
        for (int c = 0; c < 3; ++c)
        {
            EXPECT_NEAR(right[c], left[c], 2) << offset;
            EXPECT_NEAR(up[c], down[c], 2) << offset;
            EXPECT_NEAR(right[c], up[c], 2) << offset;
        }
    }
    EXPECT_EQ(At(image, 2, 2)[0], 0) << "nothing beyond the halo";
    // The light's green is half its red, so twice the green should come back to the red within
    // rounding: 128 * 2 - 255 = 1.
    EXPECT_LT(std::abs(int(centre[1]) * 2 - int(centre[0])), 4) << "the light's colour";
}

TEST_F(MesaCommandBufferTest, AFlareShowsOnceFadedInAndGoesWithTheFlareLayer)
{
    Camera& camera = PerspectiveCamera();
    FlareLayer* layer = static_cast<FlareLayer*>(AddComponent(*camera.GetGameObjectPtr(), &TypeRecords::FlareLayer));
    ASSERT_NE(layer, nullptr);

    Texture2D& white = MakeObject<Texture2D>();
    ASSERT_TRUE(white.InitTexture(4, 4, kTexFormatRGBA32, 0, 1, -1, 0));
    // 4 x 4 texels of 4 bytes are 64 bytes. All white, and with the light's colour switched off,
    // the flare's brightness follows the fade alone.
    std::fill(white.GetTextureData()->GetDataPtr(), white.GetTextureData()->GetDataPtr() + 64, uint8_t(255));
    white.UpdateImageDataDontTouchMipmap();
    Flare& flare = MakeObject<Flare>();
    flare.SetTextureInstanceID(white.GetInstanceID());
    flare.m_TextureLayout = 2;
    FlareElement element;
    element.m_Size = 30.0f;
    element.m_UseLightColor = false;
    flare.m_Elements.push_back(element);

    FlareManager& flares = FlareManager::Get();
    const int32_t handle = flares.AddFlare();
    flares.UpdateFlare(handle, flare.GetInstanceID(), Object(Vector3f(0, 0, 0)).GetTransformPtr(), false,
                       ColorRGBAf(1, 1, 1, 1), 1, 0, 1.0f, 0.5f);
    // Not playing: each render fades by the whole speed, 0.5 a frame.
    const Image first = Render(camera);
    const Image second = Render(camera);
    EXPECT_NEAR(At(second, 32, 32)[0], 255, 2) << "fully faded in";
    // Half of 255 is about 128; the bound of 100 leaves room for rounding and filtering.
    EXPECT_GT(At(first, 32, 32)[0], 100) << "half way";
    EXPECT_LT(At(first, 32, 32)[0], At(second, 32, 32)[0]);
    EXPECT_EQ(At(second, 2, 2)[0], 0);
    // The flare stays registered with the manager, so the black centre shows that drawing depends
    // on the camera's enabled layer.
    layer->SetEnabled(false);
    const Image without = Render(camera);
    EXPECT_EQ(At(without, 32, 32)[0], 0) << "no flare layer, no flare";
}

TEST_F(MesaCommandBufferTest, BlendingTwoSolidCubesMixesEveryFace)
{
    RenderTexture& a = Cube(16, false);
    RenderTexture& b = Cube(16, false);
    RenderTexture& dest = Cube(16, false);
    FillCube(a, ColorRGBAf(1, 0, 0, 1));
    FillCube(b, ColorRGBAf(0, 0, 1, 1));
    // The factor is the weight of the second cube: red is 0.75 * 255 = 191 and blue 0.25 * 255 =
    // 64.
    ASSERT_TRUE(CubemapBlend(&a, &b, &dest, 0.25f));
    for (int face = 0; face < 6; ++face)
    {
        const Pixel centre = FaceCentre(dest, face, 0);
        EXPECT_NEAR(centre[0], 191, 2) << face;
        EXPECT_NEAR(centre[1], 0, 2) << face;
        EXPECT_NEAR(centre[2], 64, 2) << face;
    }
}

TEST_F(MesaCommandBufferTest, AProbesConvolutionThroughTheInstalledOperationsFillsEveryMip)
{
    CameraReflectionProbeOperations operations;
    ProbeTextureDesc desc{16, false, true, false, true};
    ProbeTexture* target = operations.CreateTexture(desc, "probe");
    ProbeTexture* scratch = operations.CreateTexture(desc, "probe scratch");
    ASSERT_NE(target, nullptr);
    RenderTexture& cube = *PPtr<RenderTexture>(target->instanceID).Resolve();
    ASSERT_EQ(cube.GetMipmapCount(), 5);
    // Only level 0 is filled. Averaging one constant colour gives that colour again, so the
    // convolution should leave green in every smaller level too.
    FillCube(cube, ColorRGBAf(0, 1, 0, 1));
    // The work is spread over two calls: the first returns 0, the second, with its last argument
    // true, returns 1. The levels are checked only after both.
    EXPECT_EQ(operations.ConvolveCubemap(target, scratch, 1, 63, 1, 1, false), 0);
    EXPECT_EQ(operations.ConvolveCubemap(target, scratch, 1, 63, 2, -1, true), 1);
    for (int mip = 0; mip < 5; ++mip)
        for (int face = 0; face < 6; ++face)
        {
            const Pixel centre = FaceCentre(cube, face, mip);
            EXPECT_NEAR(centre[1], 255, 2) << "mip " << mip << " face " << face;
            EXPECT_NEAR(centre[0], 0, 2) << "mip " << mip << " face " << face;
        }
    // These textures come from the operations and not from MakeObject, so the test has to destroy
    // them itself.
    operations.DestroyTexture(target);
    operations.DestroyTexture(scratch);
}

// A realtime probe at the centre of a box of six walls, each of its own
// colour, rendered through the installed operations: each face of the
// probe's texture shows the wall it looks at.
TEST_F(MesaCommandBufferTest, ARealtimeProbeInABoxOfSixWallsShowsEachWallOnItsFace)
{
    struct Wall
    {
        Vector3f direction;
        ColorRGBAf color;
    };
    // In the cube's face order: +x, -x, +y, -y, +z, -z.
    const Wall walls[6] = {{Vector3f(1, 0, 0), ColorRGBAf(1, 0, 0, 1)}, {Vector3f(-1, 0, 0), ColorRGBAf(0, 1, 0, 1)},
                           {Vector3f(0, 1, 0), ColorRGBAf(0, 0, 1, 1)}, {Vector3f(0, -1, 0), ColorRGBAf(1, 1, 0, 1)},
                           {Vector3f(0, 0, 1), ColorRGBAf(1, 0, 1, 1)}, {Vector3f(0, 0, -1), ColorRGBAf(0, 1, 1, 1)}};
    Material& material = ColoredMaterial();
    for (const Wall& wall : walls)
    {
        // The walls stand 2 units from the centre but reach 4 to each side, so they overlap at the
        // edges and no background shows through. SetPosition replaces the position
        // MakeQuadRenderer gave.
        MeshRenderer& quad = MakeQuadRenderer("wall", -4, -4, 4, 4, 0, wall.color, material);
        Transform& transform = *quad.GetGameObject().GetTransformPtr();
        transform.SetPosition(wall.direction * 2.0f);
        // Turning +z onto -z is a half turn for which the two directions define no axis, so that
        // wall gets an explicit turn about y. The other five use the direct rotation.
        transform.SetRotation(wall.direction.z < -0.5f ? QuaternionFromAxisAngle(Vector3f(0, 1, 0), 3.14159265f)
                                                       : QuaternionBetween(Vector3f(0, 0, 1), wall.direction));
    }

    CameraReflectionProbeOperations operations;
    // The installed pointer refers to a local object, so it has to be replaced before the test
    // returns, as the last line does.
    SetReflectionProbeRenderOperations(&operations);
    SetRealtimeReflectionProbesQuery([] { return true; });
    ReflectionProbes::Create();
    ReflectionProbe probe;
    probe.name = "box probe";
    probe.mode = kReflectionProbeRealtime;
    // This mode renders on request only, so the single RequestUpdate below decides when the probe
    // is drawn.
    probe.refreshMode = kReflectionProbeViaScripting;
    probe.resolution = 16;
    probe.hdr = false;
    probe.nearClip = 0.1f;
    probe.farClip = 10.0f;
    probe.clearFlags = Camera::kClearSolidColor;
    probe.backgroundColor = ColorRGBAf(0, 0, 0, 1);
    GetReflectionProbes()->AddProbe(probe);
    GetReflectionProbes()->UpdateSceneData();
    // Without time slicing one ProcessUpdates call finishes all faces, so the texture can be read
    // right after it. The frame is begun by hand because the fixture's Render is not used here.
    GetReflectionProbes()->RequestUpdate(probe, kTimeSliceNone, nullptr, true);
    m_Device->BeginFrame();
    GetReflectionProbes()->ProcessUpdates();
    ASSERT_NE(probe.realtimeTexture, nullptr);
    RenderTexture* cube = PPtr<RenderTexture>(probe.realtimeTexture->instanceID).Resolve();
    ASSERT_NE(cube, nullptr);
    for (int face = 0; face < 6; ++face)
    {
        const Pixel centre = FaceCentre(*cube, face, 0);
        for (int channel = 0; channel < 3; ++channel)
            EXPECT_NEAR(centre[channel], walls[face].color.GetPtr()[channel] * 255.0f, 2)
                << "face " << face << " channel " << channel;
    }
    // The probe is a local, so it leaves the registry before it goes out of scope. Its texture and
    // the pool entries are freed while the test's operations are still installed; only then are
    // the registry, the query and the operations put back.
    GetReflectionProbes()->RemoveProbe(probe);
    operations.DestroyTexture(probe.realtimeTexture);
    GetReflectionProbes()->ReleaseFreePoolEntries(true);
    ReflectionProbes::Destroy();
    SetRealtimeReflectionProbesQuery(nullptr);
    SetReflectionProbeRenderOperations(GetCameraReflectionProbeOperations());
}
} // namespace
} // namespace glestest
