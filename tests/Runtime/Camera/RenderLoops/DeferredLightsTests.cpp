// Deferred lights on the recording device: the frame's light list with its
// shadow jobs, each light's properties, stencil states and volumes, and the
// shadows a light asks the shadow service for.

#include "Platform/UIKit/ScreenState.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/RenderLoops/CameraRenderLoop.h"
#include "Runtime/Camera/RenderLoops/DeferredLights.h"
#include "Runtime/Camera/RenderLoops/ForwardLoopShadows.h"
#include "Runtime/Camera/RenderLoops/RenderLoopNode.h"
#include "Runtime/Camera/RenderLoops/RenderLoopPropertyNames.h"
#include "Runtime/Core/GameManager.h"
#include "Runtime/Core/Messages/MessageHandler.h"
#include "Runtime/GI/CameraShadowCache.h"
#include "Runtime/GI/ForwardLightSetup.h"
#include "Runtime/GI/Light.h"
#include "Runtime/GI/LightCulling.h"
#include "Runtime/GI/RenderManager.h"
#include "Runtime/GI/RenderSettings.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GfxDevice/BuiltinShaderParamNames.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Graphics/RenderTexture/RenderTexture.h"
#include "Runtime/Graphics/Texture/BuiltinTextures.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Shaders/GlobalShaderProperties.h"
#include "Runtime/Shaders/SharedMaterialData.h"
#include "tests/Runtime/Camera/CameraTestSupport.h"
#include "tests/Runtime/Graphics/CommandBufferTestSupport.h"
#include "tools/DataBuilder/MeshWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <deque>
#include <string>
#include <vector>

namespace
{
using namespace commandbuffertest;

// Pads to at least two digits, so an 8-bit mask has one fixed spelling that the expected strings
// can quote: 0 gives "00" and 0x90 gives "90". The buffer holds the eight digits of a full 32-bit
// value plus the terminator.
std::string Hex(uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof(text), "%02X", value);
    return text;
}

// Writes down, in order, the states, draws and target changes of the light
// pass in a readable form.
class DeferredLightDevice : public CommandTestDevice
{
public:
    // Spells the source description as one line, so that a whole state compares as a string. The
    // three digits after "ops" are pass, stencil fail and depth fail, in that order, and they are
    // the front face's. The back face's functions and operations are checked on the descriptions
    // themselves in DeferredLightStencil.
    void SetStencilState(const DeviceStencilState* state, int reference) override
    {
        const GfxStencilStateDesc& d = state->sourceState;
        events.push_back("stencil " + std::to_string(d.stencilEnable) + " read " + Hex(d.readMask) + " write " +
                         Hex(d.writeMask) + " func " + std::to_string(d.stencilFuncFront) + " ops " +
                         std::to_string(d.stencilPassOpFront) + std::to_string(d.stencilFailOpFront) +
                         std::to_string(d.stencilZFailOpFront) + " ref " + Hex(uint32_t(reference)));
        // Like the other recording overrides, this one passes the call on, so the base device's
        // own record of states and matrices stays current for the tests that read it back.
        CommandTestDevice::SetStencilState(state, reference);
    }
    void SetRasterState(const DeviceRasterState* state) override
    {
        events.push_back("raster cull " + std::to_string(state->sourceState.cullMode));
        CommandTestDevice::SetRasterState(state);
    }
    void SetDepthState(const DeviceDepthState* state) override
    {
        events.push_back("depth " + std::to_string(state->sourceState.depthFunc) + " write " +
                         std::to_string(state->sourceState.depthWrite));
        CommandTestDevice::SetDepthState(state);
    }
    void SetBlendState(const DeviceBlendState* state) override
    {
        // Records the write mask of target 0 alone. Zero means the draw leaves colour untouched,
        // as the volume mark does.
        events.push_back("blend mask " + std::to_string(state->sourceState.renderTargets[0].renderTargetWriteMask));
        CommandTestDevice::SetBlendState(state);
    }
    void SetForceCullMode(int mode) override
    {
        events.push_back("force cull " + std::to_string(mode));
        CommandTestDevice::SetForceCullMode(mode);
    }
    void ImmediateBegin(GfxPrimitiveType topology, uint32_t channels) override
    {
        // Both lists start afresh at each begin, so they describe the last quad drawn. The
        // projection and mesh lists are not cleared here and grow over the whole test.
        quadVertices.clear();
        quadNormals.clear();
        CommandTestDevice::ImmediateBegin(topology, channels);
    }
    void ImmediateNormal(float x, float y, float z) override
    {
        quadNormals.push_back(Vector3f(x, y, z));
        CommandTestDevice::ImmediateNormal(x, y, z);
    }
    void ImmediateVertex(float x, float y, float z) override
    {
        quadVertices.push_back(Vector3f(x, y, z));
        CommandTestDevice::ImmediateVertex(x, y, z);
    }
    void ImmediateEnd() override
    {
        events.push_back("quad");
        // The projection is taken at the moment of the draw, since the pass may put the camera's
        // matrices back afterwards.
        quadProjections.push_back(GetProjectionMatrix());
        // The quad's own draw from the dynamic buffer is no mesh.
        immediate = true;
        // The flag must be up while the base class ends the batch: that call can come back into
        // DrawBuffers, which would otherwise record the quad a second time as a mesh.
        CommandTestDevice::ImmediateEnd();
        immediate = false;
    }
    void DrawBuffers(GfxBuffer* indexBuffer, const GfxVertexStream* streams, int streamCount,
                     const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* declaration,
                     uint32_t channelMask) override
    {
        if (!immediate)
        {
            // Names a mesh by the index count of its first range, which is three times its
            // triangles: the fine sphere's 320 triangles read "mesh 960", the coarse sphere's 20
            // read "mesh 60" and the pyramid's 6 read "mesh 18".
            events.push_back("mesh " + std::to_string(rangeCount > 0 ? ranges[0].indexCount : 0));
            meshWorlds.push_back(GetWorldMatrix());
            // Kept per draw because a quad light changes the matrices in between; the frame test
            // uses this to see which view-projection a volume was drawn with.
            meshViewProjections.push_back(GetCachedState().builtinMatrices[kBuiltinMatrixViewProjection]);
        }
        CommandTestDevice::DrawBuffers(indexBuffer, streams, streamCount, ranges, rangeCount, declaration, channelMask);
    }

    // The events that are draws, in order.
    std::vector<std::string> Draws() const
    {
        // rfind with position 0 is a starts-with test, so any index count after "mesh" matches.
        std::vector<std::string> out;
        for (const std::string& e : events)
            if (e == "quad" || e.rfind("mesh", 0) == 0)
                out.push_back(e);
        return out;
    }
    // The events from the last stencil state before each draw to the draw.
    std::vector<std::string> StencilOfDraws() const
    {
        // Gives one entry per draw: the most recent stencil event before it. A draw that sets no
        // stencil of its own repeats the previous entry, and a draw before any stencil event gives
        // an empty string.
        std::vector<std::string> out;
        std::string stencil;
        for (const std::string& e : events)
            if (e.rfind("stencil", 0) == 0)
                stencil = e;
            else if (e == "quad" || e.rfind("mesh", 0) == 0)
                out.push_back(stencil);
        return out;
    }

    // The single time line for states and draws. Order across kinds is what the tests read from
    // it, for example which raster state was the last one set before a mesh.
    std::vector<std::string> events;
    // True while the base class ends an immediate batch; DrawBuffers then records nothing.
    bool immediate = false;
    std::vector<Vector3f> quadVertices;
    std::vector<Vector3f> quadNormals;
    std::vector<Matrix4x4f> quadProjections;
    std::vector<Matrix4x4f> meshWorlds;
    std::vector<Matrix4x4f> meshViewProjections;
};

// A job argument with no payload. It exists for its reference count, which lets the tests see that
// each culling job handed to the light code is dropped exactly once.
struct DeferredTestHeader : GfxDeviceAsyncCommand::Arg
{
    // The label is the one SetUp allocates the object with.
    DeferredTestHeader() : Arg(kMemTempJobAlloc) {}
};

// Culling answers one shared header; the rendered map and the collected
// texture are the test's.
class DeferredShadowService : public ForwardShadowService
{
public:
    bool ShadowsEnabledForCamera(const CameraLoopContext&) override { return true; }
    GfxDeviceAsyncCommand::Arg* CullShadowCasters(const SharedLightData& light, const Vector3f&, const Vector3f&,
                                                  const CameraLoopContext&) override
    {
        // Each call is logged with the light's instance ID, so a test can check at once which
        // lights were asked for and in what order.
        calls.push_back("cull " + std::to_string(light.ownerInstanceID));
        // The caller gets a reference of its own and has to release it. The fixture keeps the
        // first one, so the count is 1 plus the jobs still held.
        header->AddRef();
        return header;
    }
    bool RenderShadowMap(GfxDeviceAsyncCommand::Arg&, const SharedLightData& light, CachedShadowRecord& out) override
    {
        calls.push_back("render " + std::to_string(light.ownerInstanceID));
        // Success is reported even when map is null. The end of the shadow test relies on that to
        // reach the case of a rendered record without a texture.
        out.shadowMap = map;
        out.worldToShadow[0].SetScale(Vector3f(2, 2, 2));
        out.cascadeCount = 1;
        return true;
    }
    RenderTexture* CollectScreenSpaceShadows(const SharedLightData& light, const CachedShadowRecord&,
                                             ShaderPassContext&) override
    {
        calls.push_back("collect " + std::to_string(light.ownerInstanceID));
        return collected;
    }
    void ReleaseTemporaryTexture(RenderTexture* texture) override
    {
        // The texture is told apart by pointer. Anything that is neither of the test's two
        // textures is logged as "release ?", which matches no expected list and so fails the
        // comparison.
        calls.push_back(texture == map ? "release map" : texture == collected ? "release collected" : "release ?");
    }
    void ComputeShadowFade(const CameraLoopContext&, float fade[3], Vector4f& centre) override
    {
        fade[0] = fade[1] = fade[2] = 0.0f;
        centre = Vector4f(0, 0, 0, 0);
    }
    // Puts 1 - strength in x. With the fixture's strength of 0.75 that is 0.25, the same x the
    // tests expect in _LightShadowData.
    Vector4f GetShadowDataVector(float strength, const float*) override { return Vector4f(1 - strength, 0, 0, 0); }

    std::vector<std::string> calls;
    DeferredTestHeader* header = nullptr;
    RenderTexture* map = nullptr;
    RenderTexture* collected = nullptr;
};

// The shadow cache needs a pool to hand its textures back to. The maps here belong to the fixture,
// so giving one back does nothing.
class DeferredNullPool : public TemporaryTexturePool
{
public:
    void ReleaseTempBuffer(RenderTexture*) override {}
};

// Looks up the slot of a built-in vector by its shader name. An unknown name fails the test with
// that name as the message, and the result is then -1.
int DeferredVector(const char* name)
{
    int index = -1;
    EXPECT_TRUE(FindVectorParam(name, index)) << name;
    return index;
}

int DeferredMatrix(const char* name)
{
    int index = -1;
    EXPECT_TRUE(FindMatrixParam(name, index)) << name;
    return index;
}

// Compares each component with an absolute tolerance of 1e-5 and reports the first one that is
// off, with both values.
testing::AssertionResult SameVector(const Vector4f& expected, const Vector4f& actual)
{
    for (int i = 0; i < 4; ++i)
        if (std::fabs(expected[i] - actual[i]) > 1e-5f)
            return testing::AssertionFailure() << "component " << i << " is " << actual[i] << ", not " << expected[i];
    return testing::AssertionSuccess();
}

// The volume meshes in the built-in resources file, a camera at the origin
// looking along +z, its loop context, the deferred material and a shadow
// service.
class DeferredLightsTest : public CommandBufferTest
{
protected:
    void AddBuiltinObjects(SerializedFileWriter& writer) override
    {
        // Runs as part of the base class's SetUp, so withVolumes has to be decided before that, in
        // a constructor.
        if (!withVolumes)
            return;
        for (const auto& [identifier, mesh] : MakeLightVolumeMeshes())
        {
            // The identifier matters: it is the key under which the mesh is stored in the file.
            writer.AddObject(*mesh, identifier);
            volumeMeshes.push_back(mesh);
        }
    }

    void SetUp() override
    {
        // Must come first: it calls back into AddBuiltinObjects, which fills volumeMeshes for the
        // clean-up below.
        CommandBufferTest::SetUp();
        device.channelMask = 1;
        device.shaderActive[kShaderStageVertex] = true;
        // The source meshes are no longer needed once they are written. Destroying them means that
        // the volumes the light code draws are the ones loaded from the resources file.
        for (Mesh* mesh : volumeMeshes)
            DestroySingleObject(mesh);
        volumeMeshes.clear();
        // A function-local static runs its initialiser once per process. The camera's type hook
        // and the message table are global, so they are set up by the first test and left alone by
        // later ones.
        static const bool started = []
        {
            ClassImplementation::Find(&TypeRecords::Camera)->initializeHook();
            GetMessageHandler().ResolveCallbacks();
            return true;
        }();
        (void)started;
        ResetScreenState();
        // A square screen.
        ReportScreenGeometry(64, 64, kLandscapeLeft);
        RenderManager::Create();
        quality = &Make<QualitySettings>();
        QualitySetting level;
        // The shadow level that the tests turn down: at 2 a soft light gets the soft keyword, at 1
        // it does not, and at 0 no shadow job is started.
        level.shadows = 2;
        level.shadowProjection = 1;
        quality->GetLevels().assign(1, level);
        quality->SetCurrentIndex(0);
        SetGameManager(kManagerQualitySettings, quality);

        // The render manager and the quality settings are in place before the camera exists, and
        // TearDown takes them away after the camera is gone.
        GameObject* object = CreateGameObject("camera", "Transform", "Camera", nullptr);
        objects.push_back(object);
        camera = object->QueryComponent<Camera>();
        // The near distance shows up again in the quad test, where the normals lie at 1.001 × 0.5
        // = 0.5005.
        camera->SetNear(0.5f);
        camera->SetFar(100.0f);
        GetRenderManager()->SetCurrentCamera(camera);

        cull = CORVA_NEW(CullRenderData, kMemTempJobAlloc)(kMemTempJobAlloc);
        // Memory and construction are separate because the context is given back through
        // CameraLoopContext::Release in TearDown, not through delete. The label passed to the
        // constructor is the same one the memory was allocated with.
        void* memory = AllocateWithLabel(sizeof(CameraLoopContext), alignof(CameraLoopContext), kMemTempJobAlloc, 0,
                                         __FILE__, __LINE__);
        context = new (memory) CameraLoopContext(kMemTempJobAlloc, camera, cull, nullptr);
        // With an identity matrix a light's world position is also its position relative to the
        // camera.
        context->sort.worldToCamera.SetIdentity();
        context->shadowMapCache = &cache;

        material = &MaterialOf(PassShader("Tests/DeferredShading", 2));
        pass.context = context;
        pass.material = material;
        pass.layers = &layers;
        // Four different values, so an expectation can tell which component ended up where, and
        // which were set to zero.
        pass.shadowData = Vector4f(0.1f, 0.2f, 0.3f, 0.4f);

        service.header = CORVA_NEW(DeferredTestHeader, kMemTempJobAlloc)();
        service.map = NewTestObject<RenderTexture>();
        // The two textures differ in size, and each is twice as wide as high. Half a texel is then
        // (0.5/512, 0.5/256) for the map and (0.5/64, 0.5/32) for the collected texture, so a
        // wrong texture or swapped axes show in the shadow offsets.
        service.map->SetWidth(512);
        service.map->SetHeight(256);
        service.collected = NewTestObject<RenderTexture>();
        service.collected->SetWidth(64);
        service.collected->SetHeight(32);
        SetForwardShadowService(&service);
        passContext = GetGlobalShaderPassContext();
    }

    void TearDown() override
    {
        // The service is a member of the fixture, so the global pointer to it must be cleared
        // before the fixture goes away.
        SetForwardShadowService(nullptr);
        cache.Clear();
        // One reference is the fixture's own. A higher count means a job was leaked, a lower one
        // that it was released twice.
        EXPECT_EQ(1, service.header->GetRefCount()) << "every job reference given out was dropped";
        service.header->Release();
        // Drops the creation reference of each light made by Light().
        for (SharedLightData* light : lightData)
            light->Release();
        CameraLoopContext::Release(context);
        cull->Release();
        // Destroys in reverse order of creation.
        for (auto it = objects.rbegin(); it != objects.rend(); ++it)
            DestroyObjectChecked(*it);
        // The manager table holds plain pointers to objects the fixture made, so the entry is
        // cleared before the base class cleans up.
        SetGameManager(kManagerQualitySettings, nullptr);
        RenderManager::Destroy();
        ResetScreenState();
        CommandBufferTest::TearDown();
    }

    template <class T> T* NewTestObject() { return &Make<T>(); }

    // A light in front of the camera, lighting the screen, crossing neither plane.
    ActiveLight& Light(int32_t id, int32_t type, const Vector3f& position = Vector3f(0, 0, 20), float range = 5.0f)
    {
        // The instance ID is what the shadow cache is keyed by and what the service logs, so
        // lights within one test use different IDs.
        SharedLightData* shared = SharedLightData::Create(kMemTempAlloc, id);
        shared->type = type;
        shared->range = range;
        // A spot's cone is range / cotangent wide at its end: range 6 gives 3. The value also
        // scales the spot's cookie projection.
        shared->spotCotangent = 2.0f;
        shared->cookieSize = 4.0f;
        shared->shadows.type = kShadowNone;
        shared->shadows.strength = 0.75f;
        shared->finalColor = ColorRGBAf(0.5f, 0.25f, 1.0f, 1.0f);
        // The two matrices are set separately and must stay each other's inverse. There is no
        // rotation, so the light's forward direction is +z.
        shared->localToWorld.SetTranslate(position);
        shared->worldToLocal.SetTranslate(-position);
        lightData.push_back(shared);
        // A deque keeps references to its elements valid when more are added at the end. The tests
        // hold on to one light while creating the next, which a vector would break when it grows.
        ActiveLight& light = lights.emplace_back();
        light.lightData = shared;
        light.type = type;
        light.onScreen = 1;
        // No layer is excluded, so no layer bits enter the stencil masks of lights drawn through
        // this helper.
        light.cullingMask = 0xFFFFFFFFu;
        // The middle half of the viewport. Its height of 0.5 is enough for the fine sphere, so a
        // point light left at these defaults draws "mesh 960".
        light.screenRects[0] = Rectf(0.25f, 0.25f, 0.5f, 0.5f);
        return light;
    }

    void Render(const ActiveLight& light)
    {
        // An entry with just the light has neither a job nor a cached record, so no shadows are
        // involved.
        DeferredLightEntry entry;
        entry.light = &light;
        RenderEntry(entry);
    }
    void RenderEntry(const DeferredLightEntry& entry)
    {
        LoadLightVolumeMeshes();
        const DeviceStencilState* off = device.CreateStencilState(MakeDeferredStencilOff());
        // Cleared after the set-up, so the events hold this light's states and draws and nothing
        // from loading or from an earlier light. The matrix lists are not cleared, so a test that
        // counts them across two lights has to do it itself.
        device.events.clear();
        RenderDeferredLight(pass, entry, passContext, off);
    }

    Vector4f Global(FastPropertyName name) const
    {
        const ShaderPropertySheet& globals = *GetGlobalShaderProperties();
        const int index = globals.FindProperty(name, kShaderParamVector);
        // The -9 stands for a property that was not set. No test expects it, so a missing property
        // fails the comparison instead of passing as zero.
        return index >= 0 ? globals.GetVector(index) : Vector4f(-9, -9, -9, -9);
    }
    float GlobalFloat(FastPropertyName name) const
    {
        const ShaderPropertySheet& globals = *GetGlobalShaderProperties();
        const int index = globals.FindProperty(name, kShaderParamFloat);
        return index >= 0 ? globals.GetFloat(index) : -9.0f;
    }
    bool MaterialHasTexture(const char* name) const
    {
        FastPropertyName id;
        id.Init(name);
        // Tells whether the property is on the sheet at all, whatever texture it holds.
        return material->GetSharedMaterialData()->properties.FindProperty(id, kShaderParamTexture) >= 0;
    }
    uint32_t MaterialTexture(const char* name) const
    {
        FastPropertyName id;
        id.Init(name);
        const ShaderPropertySheet& sheet = material->GetSharedMaterialData()->properties;
        const int index = sheet.FindProperty(id, kShaderParamTexture);
        // Returns 0 if the property is missing.
        return index >= 0 ? sheet.GetTextureValue(index).texEnv.textureID : 0;
    }

    DeferredLightDevice device;
    // Declared after the device, so it is constructed after it and destroyed before it.
    ScopedGfxDevice installed{&device};
    // Read during SetUp, so a derived fixture changes it in its constructor.
    bool withVolumes = true;
    std::vector<Mesh*> volumeMeshes;
    QualitySettings* quality = nullptr;
    std::vector<GameObject*> objects;
    Camera* camera = nullptr;
    CullRenderData* cull = nullptr;
    CameraLoopContext* context = nullptr;
    Material* material = nullptr;
    DeferredLayerStencil layers;
    DeferredLightPass pass;
    ShaderPassContext passContext;
    DeferredNullPool pool;
    // The cache refers to the pool, so the pool has to be declared first to outlive it.
    CameraShadowCache cache{pool};
    DeferredShadowService service;
    std::vector<SharedLightData*> lightData;
    std::deque<ActiveLight> lights;
};
} // namespace

TEST_F(DeferredLightsTest, TheListKeepsCullingOrderTakesScreenLightsAndKeepsTheMainLightApart)
{
    ActiveLights active;
    const int32_t ids[5] = {1, 2, 3, 4, 5};
    const int32_t types[5] = {kLightDirectional, kLightSpot, kLightPoint, kLightPoint, kLightPoint};
    for (int i = 0; i < 5; ++i)
    {
        ActiveLight& light = Light(ids[i], types[i]);
        // Index 3, the light with ID 4, is the one that casts nothing this frame. Index 4 is taken
        // off screen below.
        light.castsVisibleShadows = i != 3 ? 1 : 0;
        light.lightData->shadows.type = kShadowHard;
        // Copies the light. The list's entries point into this array, so it must not grow once the
        // list has been built.
        active.lights.push_back(light);
    }
    active.lights[4].onScreen = 0;
    // Marks the first light of the array as the main light, which the list then keeps in mainLight
    // and not among its entries.
    active.hasMainLight = 1;
    CachedShadowRecord cached{};
    cached.shadowMap = service.map;
    // Light 2 has a shadow from earlier in the frame, so it should come out with the cached record
    // and without a culling job.
    cache.Insert(2, cached);

    DeferredLightList list;
    BuildDeferredLightList(list, active, *context, Vector3f(-1, -1, -1), Vector3f(1, 1, 1));
    // Of five lights one is the main light and one is off screen, which leaves IDs 2, 3 and 4.
    ASSERT_EQ(3u, list.entries.size()) << "the offscreen light lights nothing";
    EXPECT_EQ(&active.lights[1], list.entries[0].light);
    EXPECT_EQ(&active.lights[2], list.entries[1].light);
    EXPECT_EQ(&active.lights[3], list.entries[2].light);
    EXPECT_EQ(&active.lights[0], list.mainLight.light);
    EXPECT_NE(nullptr, list.entries[0].cachedShadow);
    EXPECT_EQ(nullptr, list.entries[0].shadowJob) << "a cached light gets no job";
    EXPECT_EQ(service.header, list.entries[1].shadowJob);
    EXPECT_EQ(nullptr, list.entries[2].shadowJob) << "casts no shadows this frame";
    EXPECT_EQ(service.header, list.mainLight.shadowJob);
    EXPECT_EQ((std::vector<std::string>{"cull 1", "cull 3"}), service.calls) << "main light first, in walk order";
    // The fixture's own reference plus one each for lights 1 and 3.
    EXPECT_EQ(3, service.header->GetRefCount());
    ReleaseDeferredLightList(list);
    EXPECT_EQ(1, service.header->GetRefCount()) << "each job reference dropped once";
    EXPECT_TRUE(list.entries.empty());

    // The same lights are built again with shadows off. Light 1 got a job before, so a null job
    // now comes from the quality level.
    quality->GetLevels()[0].shadows = 0;
    service.calls.clear();
    BuildDeferredLightList(list, active, *context, Vector3f(-1, -1, -1), Vector3f(1, 1, 1));
    EXPECT_TRUE(service.calls.empty()) << "the quality level's shadows are off";
    EXPECT_EQ(nullptr, list.mainLight.shadowJob);
    ReleaseDeferredLightList(list);
    active.lights.clear();
}

TEST(DeferredLightStencil, ReadMasksLayerBitsAndStates)
{
    DeferredLayerStencil layers;
    // The value is a bit position, not a mask: layer 3 uses bit 0 (0x1) and layer 9 uses bit 2
    // (0x4), so excluding both gives 0x5.
    layers.bit[3] = 0;
    layers.bit[9] = 2;
    struct Case
    {
        const char* what;
        uint32_t cullingMask;
        int32_t mode;
        uint32_t bits;
        uint32_t readMask;
    };
    // The read mask is 0x80 plus the layer bits, and mode 1 adds 0x40: bits 0x5 in mode 1 give
    // 0x80 + 0x40 + 0x5 = 0xC5. Mode 2 adds nothing here, since this mask serves a mode that is
    // drawn in more than one pass.
    const Case cases[] = {
        {"every layer: no bits", 0xFFFFFFFFu, 0, 0, 0x80},
        {"excluding layer 3", ~(1u << 3), 0, 0x1, 0x81},
        {"excluding 3 and 9, mode 1", ~((1u << 3) | (1u << 9)), 1, 0x5, 0xC5},
        {"a layer without a bit cannot be excluded", ~(1u << 4), 2, 0, 0x80},
        {"nothing at all: the layers with bits", 0u, 0, 0x5, 0x85},
    };
    for (const Case& c : cases)
    {
        const uint32_t bits = GetDeferredLightLayerBits(c.cullingMask, layers);
        EXPECT_EQ(c.bits, bits) << c.what;
        EXPECT_EQ(c.readMask, GetDeferredLightReadMask(c.mode, bits)) << c.what;
    }

    const GfxStencilStateDesc off = MakeDeferredStencilOff();
    EXPECT_EQ(0, off.stencilEnable);
    const GfxStencilStateDesc mark = MakeDeferredStencilMark(0);
    EXPECT_EQ(0x10, mark.writeMask) << "the mark touches bit 4 only";
    EXPECT_EQ(kFuncAlways, mark.stencilFuncFront);
    // Inverting on depth fail counts crossings. A surface inside the volume lies in front of the
    // back face alone, so bit 4 flips once and is set. A surface in front of the volume fails
    // against both faces and flips back to 0, and one behind the volume fails against neither.
    EXPECT_EQ(kStencilOpInvert, mark.stencilZFailOpFront);
    EXPECT_EQ(kStencilOpInvert, mark.stencilZFailOpBack) << "both faces of the closed volume count";
    EXPECT_EQ(kStencilOpKeep, mark.stencilPassOpBack);
    EXPECT_EQ(kFuncNotEqual, MakeDeferredStencilMark(0x4).stencilFuncBack) << "excluded layers are not marked";
    const GfxStencilStateDesc light = MakeDeferredStencilLight(0xC5);
    EXPECT_EQ(0xC5, light.readMask);
    EXPECT_EQ(kFuncEqual, light.stencilFuncFront);
    EXPECT_EQ(kStencilOpKeep, light.stencilZFailOpFront);
    const GfxStencilStateDesc after = MakeDeferredStencilLightAfterMark(0x85);
    // The light's own mask 0x85 plus the mark bit 0x10, so only marked pixels are lit.
    EXPECT_EQ(0x95, after.readMask);
    EXPECT_EQ(0x10, after.writeMask);
    // All three outcomes on both faces clear the bit. A bit left set would make the next light's
    // mark invert from 1 to 0 and lose pixels it should light.
    for (uint8_t op : {after.stencilPassOpFront, after.stencilFailOpFront, after.stencilZFailOpFront,
                       after.stencilPassOpBack, after.stencilFailOpBack, after.stencilZFailOpBack})
        EXPECT_EQ(kStencilOpZero, op) << "bit 4 cleared again wherever the volume covers";
}

TEST(DeferredLightMatrices, WorldToLightAgainstHandBuiltMatrices)
{
    SharedLightData* light = SharedLightData::Create(kMemTempAlloc, 1);
    Matrix4x4f worldToLocal;
    worldToLocal.SetTranslate(Vector3f(-1, -2, -3));
    light->worldToLocal = worldToLocal;
    light->range = 8.0f;
    light->cookieSize = 4.0f;
    light->spotCotangent = 2.0f;
    const Vector3f p(2, 3, 7);
    // p moved by (-1, -2, -3) is (1, 1, 4), and the numbers below follow from that.
    const Vector3f local = worldToLocal.MultiplyPoint3(p);
    Matrix4x4f out;

    light->type = kLightPoint;
    ASSERT_TRUE(ComputeDeferredWorldToLight(*light, out));
    EXPECT_TRUE(SameMatrix(out, worldToLocal)) << "point: the world-to-local matrix itself";

    light->type = kLightDirectional;
    ASSERT_TRUE(ComputeDeferredWorldToLight(*light, out));
    const Vector3f d = out.MultiplyPoint3(p);
    // The cookie repeats every cookieSize units and is centred on the light: 0.5 + 1/4 = 0.75, and
    // the same for y. The depth is flattened to 0.
    EXPECT_NEAR(0.5f + local.x / 4.0f, d.x, 1e-5f);
    EXPECT_NEAR(0.5f + local.y / 4.0f, d.y, 1e-5f);
    EXPECT_NEAR(0.0f, d.z, 1e-5f);

    light->type = kLightSpot;
    ASSERT_TRUE(ComputeDeferredWorldToLight(*light, out));
    // T(0.5, 0.5, 0) P S(-0.5, -0.5, 1), P looking down -z (w = -z): the
    // cookie's u = 0.5 + 0.5 cot x / z, likewise v.
    const Vector4f h = out.MultiplyVector4(Vector4f(p.x, p.y, p.z, 1.0f));
    // Here w is -4. After the division u = 0.5 + 0.5 × 2 × 1/4 = 0.75, and v is the same.
    EXPECT_NEAR(-local.z, h.w, 1e-5f) << "w is the depth along the cone, negated by the projection";
    EXPECT_NEAR(0.5f + 0.5f * 2.0f * local.x / local.z, h.x / h.w, 1e-5f);
    EXPECT_NEAR(0.5f + 0.5f * 2.0f * local.y / local.z, h.y / h.w, 1e-5f);

    light->type = kLightArea;
    out.SetScale(Vector3f(3, 3, 3));
    // An area light has no such matrix, and the function says so by returning false.
    EXPECT_FALSE(ComputeDeferredWorldToLight(*light, out));

    struct Drawable
    {
        int32_t type;
        float range, cotangent;
        bool drawable;
    };
    // Point and spot lights divide by the range and a spot also by its cotangent, so a zero there
    // makes them undrawable. A directional light uses neither, and a point light ignores its
    // cotangent.
    const Drawable drawables[] = {{kLightPoint, 0.0f, 2.0f, false},      {kLightPoint, -1.0f, 2.0f, false},
                                  {kLightSpot, 4.0f, 0.0f, false},       {kLightSpot, 4.0f, 1.0f, true},
                                  {kLightDirectional, 0.0f, 0.0f, true}, {kLightPoint, 1.0f, 0.0f, true}};
    for (const Drawable& c : drawables)
    {
        light->type = c.type;
        light->range = c.range;
        light->spotCotangent = c.cotangent;
        EXPECT_EQ(c.drawable, IsDeferredLightDrawable(*light)) << c.type << " " << c.range << " " << c.cotangent;
    }
    light->Release();
}

TEST_F(DeferredLightsTest, EachLightsPropertiesKeywordsPassesAndBlend)
{
    namespace names = renderloopnames;
    struct Case
    {
        const char* what;
        int32_t type;
        int32_t mode;
        bool hdr;
        int keyword;
        std::vector<std::string> stencils;
        // corva_LightmapFade z and _LightShadowData z of each pass.
        std::vector<float> fadeZ, shadowZ;
    };
    // Function 3 is Equal and 8 is Always. Reading 80 with reference C0 compares just bit 7,
    // because both sides are masked first, while reading C0 with reference C0 needs bits 6 and 7
    // both set.
    const std::string light80 = "stencil 1 read 80 write FF func 3 ops 000 ref 80";
    const std::string light90 = "stencil 1 read 90 write 10 func 3 ops 111 ref 90";
    const std::string lightC0 = "stencil 1 read C0 write FF func 3 ops 000 ref C0";
    const std::string mode2C0 = "stencil 1 read 80 write FF func 3 ops 000 ref C0";
    const std::string mark = "stencil 1 read FF write 10 func 8 ops 005 ref C0";
    // A marked light has two draws and so two stencil entries, mark first. Mode 2 also has two,
    // but there they are two lighting passes, without a mark.
    const Case cases[] = {
        {"point, mode 0: marked, one pass", kLightPoint, 0, false, kKeywordPoint, {mark, light90}, {0}, {0.3f}},
        {"spot, mode 1: one pass at C0", kLightSpot, 1, true, kKeywordSpot, {lightC0}, {0}, {0.3f}},
        {"point, mode 2: C0 then 80, the fade split",
         kLightPoint,
         2,
         false,
         kKeywordPoint,
         {mode2C0, light80},
         {0, 0.3f},
         {0.3f, 0}},
        {"directional, mode 0: a quad, never marked",
         kLightDirectional,
         0,
         true,
         kKeywordDirectional,
         {light80},
         {0},
         {0.3f}},
    };
    int id = 10;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // A range of 4 makes the expected w of the light position 1/16.
        ActiveLight& light = Light(id++, c.type, Vector3f(1, 2, 20), 4.0f);
        light.lightmappingMode = c.mode;
        pass.hdr = c.hdr;
        Render(light);
        EXPECT_EQ(c.stencils, device.StencilOfDraws());
        // Exactly one keyword of the light-type range may be on. The pass context is shared by all
        // cases, so this also shows that the previous light's keyword was switched off.
        for (int k = kKeywordSpot; k <= kKeywordPointCookie; ++k)
            EXPECT_EQ(k == c.keyword, passContext.keywords.IsEnabled(k)) << "keyword " << k;
        EXPECT_TRUE(SameVector(Vector4f(1, 2, 20, 1.0f / 16.0f), Global(names::kLightPos))) << "w is 1 / range²";
        EXPECT_TRUE(SameVector(Vector4f(0, 0, 1, 0), Global(names::kLightDir)));
        EXPECT_TRUE(SameVector(Vector4f(0.5f, 0.25f, 1.0f, 1.0f), Global(names::kLightColor)));
        EXPECT_EQ(c.type == kLightDirectional ? 1.0f : 0.0f, GlobalFloat(names::kLightAsQuad));
        // Read after the light is finished, so these are the values of its last pass, which is why
        // the expectation takes back() of the lists. In mode 2 that is the second pass, with the
        // fade in and the shadow's z and w at zero.
        const Vector4f fade = device.GetBuiltinVector(DeferredVector("corva_LightmapFade"));
        const Vector4f shadow = device.GetBuiltinVector(DeferredVector("_LightShadowData"));
        EXPECT_TRUE(SameVector(Vector4f(0.1f, 0.2f, c.fadeZ.back(), c.fadeZ.back() == 0 ? 0 : 0.4f), fade));
        // x is 1 - 0.75 = 0.25 from the light's strength; the other components come from the
        // pass's shadow data.
        EXPECT_TRUE(SameVector(Vector4f(0.25f, 0.2f, c.shadowZ.back(), c.shadowZ.back() == 0 ? 0 : 0.4f), shadow));
        EXPECT_EQ(c.hdr ? 1.0f : 2.0f, material->GetFloat(names::kSrcBlend));
        EXPECT_EQ(c.hdr ? 1.0f : 0.0f, material->GetFloat(names::kDstBlend));
        EXPECT_EQ(builtintex::GetAttenuationTexture() != nullptr, MaterialHasTexture("_LightTextureB0"))
            << "the attenuation texture, once the built-in textures exist";
        Matrix4x4f expected;
        // The function itself is checked against matrices worked out by hand in
        // DeferredLightMatrices, so here it can serve as the expected value.
        ASSERT_TRUE(ComputeDeferredWorldToLight(*light.lightData, expected));
        EXPECT_TRUE(
            SameMatrix(device.GetCachedState().builtinMatrices[DeferredMatrix("corva_WorldToLight")], expected));
    }
}

TEST_F(DeferredLightsTest, VolumesByPlanesTypeAndSize)
{
    struct Case
    {
        const char* what;
        int32_t type;
        bool nearPlane, farPlane;
        float height;
        std::vector<std::string> draws;
        std::string lightRaster, lightDepth;
    };
    // Named after the faces that are culled, so "front" leaves the back faces to be drawn.
    const std::string front = "raster cull 1", back = "raster cull 2";
    const std::string greater = "depth 5 write 0", lequal = "depth 4 write 0";
    // The fine sphere: 20 × 16 triangles; the coarse 20; the pyramid 6.
    const Case cases[] = {
        {"point inside: marked, coarse sphere", kLightPoint, false, false, 0.2f, {"mesh 60", "mesh 60"}, back, lequal},
        {"tall point: fine sphere", kLightPoint, false, false, 0.3f, {"mesh 960", "mesh 960"}, back, lequal},
        {"point through the near plane: back faces, Greater, no mark",
         kLightPoint,
         true,
         false,
         0.2f,
         {"mesh 60"},
         front,
         greater},
        {"point through both planes: a quad", kLightPoint, true, true, 0.2f, {"quad"}, back, lequal},
        {"spot: the pyramid", kLightSpot, false, false, 0.2f, {"mesh 18", "mesh 18"}, back, lequal},
        {"directional: a quad", kLightDirectional, false, false, 0.2f, {"quad"}, back, lequal},
    };
    int id = 30;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ActiveLight& light = Light(id++, c.type, Vector3f(0, 0, 20), 4.0f);
        light.touchesNearPlane = c.nearPlane;
        light.crossesFarPlane = c.farPlane;
        light.screenRects[0].height = c.height;
        Render(light);
        EXPECT_EQ(c.draws, device.Draws());
        // The light pass's raster and depth states: the last ones set.
        std::string raster, depth;
        // The mark comes before the light's own pass, so keeping the last state of each kind skips
        // over the mark's.
        for (const std::string& e : device.events)
        {
            if (e.rfind("raster", 0) == 0)
                raster = e;
            if (e.rfind("depth", 0) == 0)
                depth = e;
        }
        EXPECT_EQ(c.lightRaster, raster);
        EXPECT_EQ(c.lightDepth, depth);
    }

    // The mark's own states: no culling, LessEqual without writes, colour off.
    ActiveLight& marked = Light(40, kLightPoint);
    Render(marked);
    const std::vector<std::string> expectedMark = {"blend mask 0", "raster cull 0", "depth 4 write 0",
                                                   "stencil 1 read FF write 10 func 8 ops 005 ref C0"};
    std::vector<std::string> markStates;
    for (const std::string& e : device.events)
    {
        // The first mesh is the mark's draw, so what was collected up to here was in force for it.
        if (e.rfind("mesh", 0) == 0)
            break;
        if (e.rfind("blend", 0) == 0 || e.rfind("raster", 0) == 0 || e.rfind("depth", 0) == 0 ||
            e.rfind("stencil", 0) == 0)
            markStates.push_back(e);
    }
    // A fatal check, because the line below steps back four elements from the end.
    ASSERT_GE(markStates.size(), 4u);
    EXPECT_EQ(expectedMark, std::vector<std::string>(markStates.end() - 4, markStates.end()));
}

TEST_F(DeferredLightsTest, VolumeMatricesScaleByRangeAndCotangent)
{
    ActiveLight& point = Light(50, kLightPoint, Vector3f(1, 2, 20), 3.0f);
    // Crossing the near plane leaves out the mark, so there is a single draw and a single world
    // matrix to look at.
    point.touchesNearPlane = 1;
    Render(point);
    ASSERT_EQ(1u, device.meshWorlds.size());
    Matrix4x4f expected;
    expected.SetTranslate(Vector3f(1, 2, 20));
    Matrix4x4f scale;
    scale.SetScale(Vector3f(3, 3, 3));
    expected.Multiply(scale);
    EXPECT_TRUE(SameMatrix(device.meshWorlds[0], expected));

    // Rendering a light clears the events but not this list.
    device.meshWorlds.clear();
    ActiveLight& spot = Light(51, kLightSpot, Vector3f(1, 2, 20), 6.0f);
    spot.touchesNearPlane = 1;
    Render(spot);
    ASSERT_EQ(1u, device.meshWorlds.size());
    expected = spot.lightData->localToWorld;
    // Range 6 and cotangent 2: 6 / 2 = 3 across and 6 along the cone's axis.
    scale.SetScale(Vector3f(3, 3, 6));
    expected.Multiply(scale);
    EXPECT_TRUE(SameMatrix(device.meshWorlds[0], expected)) << "range / cotangent across, range along";
}

TEST_F(DeferredLightsTest, AViewportQuadsCornersNormalsAndTheUserFlip)
{
    ActiveLight& sun = Light(60, kLightDirectional);
    sun.screenRects[0] = Rectf(0.25f, 0.5f, 0.5f, 0.25f);
    Render(sun);
    // x runs from 0.25 to 0.25 + 0.5 and y from 0.5 to 0.5 + 0.25. The rectangle is not square, so
    // mixing up the axes would show.
    const std::vector<Vector3f> corners = {{0.25f, 0.5f, 0}, {0.25f, 0.75f, 0}, {0.75f, 0.75f, 0}, {0.75f, 0.5f, 0}};
    EXPECT_EQ(corners, device.quadVertices);
    ASSERT_EQ(4u, device.quadNormals.size());
    for (size_t i = 0; i < 4; ++i)
    {
        // The normals carry no surface direction: each holds the camera-space point behind its
        // corner, slightly beyond the near plane.
        const Vector3f view = camera->ViewportToCameraPoint(Vector3f(corners[i].x, corners[i].y, 0.5f * 1.001f));
        EXPECT_NEAR(view.x, device.quadNormals[i].x, 1e-5f);
        EXPECT_NEAR(view.y, device.quadNormals[i].y, 1e-5f);
        EXPECT_NEAR(0.5f * 1.001f, device.quadNormals[i].z, 1e-6f) << "at 1.001 times the near distance";
    }
    std::vector<std::string> culls;
    for (const std::string& e : device.events)
        if (e.rfind("force cull", 0) == 0)
            culls.push_back(e);
    // The -1 at the end is set in either case; what matters is that no other mode comes before it.
    EXPECT_EQ((std::vector<std::string>{"force cull -1"}), culls) << "no flip: nothing forced";

    device.SetUserBackfaceMode(true);
    Render(sun);
    culls.clear();
    for (const std::string& e : device.events)
        if (e.rfind("force cull", 0) == 0)
            culls.push_back(e);
    // Under the user flip the quad's winding would count as a back face, so culling is forced off
    // with 0 for the draw and the override is removed again with -1.
    EXPECT_EQ((std::vector<std::string>{"force cull 0", "force cull -1"}), culls) << "quads under the user flip";
    ActiveLight& point = Light(61, kLightPoint);
    Render(point);
    culls.clear();
    for (const std::string& e : device.events)
        if (e.rfind("force cull", 0) == 0)
            culls.push_back(e);
    EXPECT_EQ((std::vector<std::string>{"force cull -1"}), culls) << "volumes keep their culling";
    device.SetUserBackfaceMode(false);
}

TEST_F(DeferredLightsTest, LightsThatWouldDivideByZeroAreSkipped)
{
    // A range of 0 would make 1 / range² infinite.
    ActiveLight& point = Light(70, kLightPoint, Vector3f(0, 0, 20), 0.0f);
    Render(point);
    EXPECT_TRUE(device.Draws().empty());
    ActiveLight& spot = Light(71, kLightSpot);
    // The range is valid here, so it is the cotangent alone that rules the light out.
    spot.lightData->spotCotangent = 0.0f;
    Render(spot);
    EXPECT_TRUE(device.Draws().empty());
}

TEST_F(DeferredLightsTest, ShadowsCachedRenderedOrCollectedAndTheCacheStoreRule)
{
    struct Case
    {
        const char* what;
        int32_t type;
        bool cached, forwardReceivers, cascades;
        std::vector<std::string> calls;
        bool stored;
        const char* texture;
    };
    // A rendered map is stored if forward receivers need it, and for a directional light if
    // cascades are on too. What is not stored is given back after the light. A directional light's
    // map is always an intermediate step, so it goes back even when the collected texture is kept.
    // A cached record is neither rendered, collected nor released.
    const Case cases[] = {
        {"spot, rendered, stored", kLightSpot, false, true, false, {"render 80"}, true, "map"},
        {"spot without forward receivers: released after the light",
         kLightSpot,
         false,
         false,
         false,
         {"render 81", "release map"},
         false,
         "map"},
        {"spot, cached: nothing rendered", kLightSpot, true, true, false, {}, false, "map"},
        {"directional rendered: collected on screen, stored with cascades",
         kLightDirectional,
         false,
         true,
         true,
         {"render 83", "collect 83", "release map"},
         true,
         "collected"},
        {"directional without cascades: both returned",
         kLightDirectional,
         false,
         true,
         false,
         {"render 84", "collect 84", "release collected", "release map"},
         false,
         "collected"},
        {"directional cached: its texture as it is", kLightDirectional, true, true, false, {}, false, "map"},
    };
    GraphicsSettings* settings = &Make<GraphicsSettings>();
    SetGameManager(kManagerGraphicsSettings, settings);
    int id = 80;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // All three tiers are set, so the result does not depend on which one is active.
        for (TierGraphicsSettings* tier :
             {&settings->m_TierSettings_Tier1, &settings->m_TierSettings_Tier2, &settings->m_TierSettings_Tier3})
            tier->useCascadedShadowMaps = c.cascades;
        ActiveLight& light = Light(id, c.type);
        light.lightData->shadows.type = kShadowSoft;
        DeferredLightEntry entry;
        entry.light = &light;
        CachedShadowRecord record{};
        record.shadowMap = service.map;
        if (c.cached)
            entry.cachedShadow = &record;
        else
        {
            entry.shadowJob = service.header;
            // The entry holds a reference of its own, as one from the culling call would.
            service.header->AddRef();
        }
        pass.forwardReceivers = c.forwardReceivers;
        service.calls.clear();
        RenderEntry(entry);
        // Rendering a light does not consume its job. In a frame ReleaseDeferredLightList does
        // this; here the test has to.
        if (entry.shadowJob != nullptr)
            entry.shadowJob->Release();
        EXPECT_EQ(c.calls, service.calls);
        // Also covers the cached cases: the record was passed in through the entry, so nothing is
        // inserted under this ID.
        EXPECT_EQ(c.stored, cache.Find(id) != nullptr);
        RenderTexture* texture = std::string(c.texture) == "map" ? service.map : service.collected;
        EXPECT_EQ(texture->GetTextureID().m_ID, MaterialTexture("_ShadowMapTexture"));
        // Half a texel. For the 512 × 256 map u is about 0.00098 and v about 0.00195; offset 3 is
        // the positive corner and offset 0 the negative one.
        const float u = 0.5f / float(texture->GetDataWidth()), v = 0.5f / float(texture->GetDataHeight());
        EXPECT_TRUE(SameVector(Vector4f(u, v, 0, 0), device.GetBuiltinVector(DeferredVector("_ShadowOffsets3"))));
        EXPECT_TRUE(SameVector(Vector4f(-u, -v, 0, 0), device.GetBuiltinVector(DeferredVector("_ShadowOffsets0"))));
        EXPECT_TRUE(passContext.keywords.IsEnabled(renderloopkeywords::kShadowsSoft)) << "soft at shadows 2";
        // Counts up for cached cases as well, which is why the directional cases log 83 and 84.
        ++id;
    }
    SetGameManager(kManagerGraphicsSettings, nullptr);

    // Without a map the shadow keywords are reset; hard only at shadows 1.
    quality->GetLevels()[0].shadows = 1;
    ActiveLight& spot = Light(90, kLightSpot);
    spot.lightData->shadows.type = kShadowSoft;
    DeferredLightEntry entry;
    entry.light = &spot;
    // Borrows the fixture's reference without adding one, so none is released afterwards.
    entry.shadowJob = service.header;
    // The service still reports success, but with an empty record.
    service.map = nullptr;
    RenderEntry(entry);
    EXPECT_FALSE(passContext.keywords.IsEnabled(renderloopkeywords::kShadowsDepth));
    // The last case of the loop left this keyword on in the same pass context, so it has to be
    // switched off actively.
    EXPECT_FALSE(passContext.keywords.IsEnabled(renderloopkeywords::kShadowsSoft));
}

TEST_F(DeferredLightsTest, TheFrameRunsItsEventsDrawsTheMainLightLastAndRestoresTheMatrices)
{
    ActiveLight& first = Light(100, kLightPoint);
    // With the near plane crossed each volume takes one draw, which keeps the expected draw lists
    // short.
    first.touchesNearPlane = 1;
    ActiveLight& main = Light(101, kLightDirectional);
    ActiveLight& second = Light(102, kLightSpot);
    second.touchesNearPlane = 1;
    DeferredLightList list;
    list.entries.push_back(DeferredLightEntry{&first, nullptr, nullptr});
    list.entries.push_back(DeferredLightEntry{&second, nullptr, nullptr});
    // The main light is created second but sits outside the entries, so its quad must come last.
    list.mainLight.light = &main;
    Matrix4x4f view;
    view.SetTranslate(Vector3f(1, 2, 3));
    Matrix4x4f projection;
    projection.SetPerspective(60.0f, 1.0f, 0.5f, 100.0f);
    device.SetProjectionMatrix(projection);
    device.SetViewMatrix(view);
    Matrix4x4f world;
    world.SetTranslate(Vector3f(4, 5, 6));
    device.SetWorldMatrix(world);
    // Taken after both matrices are set, as the reference for the volume drawn after a quad and
    // for the state at the end.
    const Matrix4x4f viewProjection = device.GetCachedState().builtinMatrices[kBuiltinMatrixViewProjection];
    // Starts from true, so a pass that merely switched wireframe off would be noticed.
    device.SetWireframe(true);
    device.events.clear();
    // A quad light between the volumes: each volume after it is drawn with
    // the camera's view-projection again, not the quad's.
    DeferredLightList quadFirst;
    quadFirst.entries.push_back(DeferredLightEntry{&main, nullptr, nullptr});
    quadFirst.entries.push_back(DeferredLightEntry{&first, nullptr, nullptr});
    RenderDeferredLights(pass, quadFirst, passContext);
    ASSERT_EQ((std::vector<std::string>{"quad", "mesh 960"}), device.Draws());
    // One mesh so far; the list goes on growing in the second frame below, so it is checked before
    // that.
    ASSERT_EQ(1u, device.meshViewProjections.size());
    EXPECT_TRUE(SameMatrix(viewProjection, device.meshViewProjections[0]));
    device.events.clear();
    RenderDeferredLights(pass, list, passContext);
    EXPECT_EQ((std::vector<std::string>{"mesh 960", "mesh 18", "quad"}), device.Draws());
    EXPECT_TRUE(SameMatrix(device.GetViewMatrix(), view));
    EXPECT_TRUE(SameMatrix(device.GetProjectionMatrix(), projection));
    EXPECT_TRUE(SameMatrix(device.GetCachedState().builtinMatrices[kBuiltinMatrixViewProjection], viewProjection))
        << "the view-projection of the restored matrices";
    EXPECT_TRUE(SameMatrix(device.GetWorldMatrix(), world));
    EXPECT_TRUE(device.GetWireframe()) << "restored";
    // The very last event is the stencil being switched off, so no light's test stays in force for
    // what is drawn next.
    EXPECT_EQ("stencil 0 read FF write FF func 8 ops 000 ref 00", device.events.back());
}

namespace
{
class DeferredLightsWithoutVolumesTest : public DeferredLightsTest
{
protected:
    // Has to happen in the constructor, because SetUp writes the resources file.
    DeferredLightsWithoutVolumesTest() { withVolumes = false; }
};
} // namespace

TEST_F(DeferredLightsWithoutVolumesTest, AVolumeMeshThatDidNotLoadIsDrawnAsTheQuad)
{
    LogCapture log;
    ActiveLight& point = Light(110, kLightPoint);
    Render(point);
    // This light crosses neither plane and would normally be a marked sphere. Without the mesh
    // there is one quad over its screen rectangle.
    EXPECT_EQ((std::vector<std::string>{"quad"}), device.Draws()) << "no mark without the volume";
    EXPECT_EQ(1u, log.Count("The resource icosphere.fbx could not be loaded from the resource file!"));
}

TEST_F(DeferredLightsTest, TheCookieFallsBackToTheSpotCookieLookedUpOnce)
{
    RenderSettings& settings = Make<RenderSettings>();
    SetGameManager(kManagerRenderSettings, &settings);
    Texture2D& first = Make<Texture2D>();
    Texture2D& second = Make<Texture2D>();
    Texture2D& own = Make<Texture2D>();
    // The fallback is named by instance ID, and the test light has no cookie of its own.
    settings.m_SpotCookie.instanceID = first.GetInstanceID();
    ActiveLight& spot = Light(120, kLightSpot);
    Render(spot);
    EXPECT_EQ(first.GetTextureID().m_ID, MaterialTexture("_LightTexture0"));
    // Points the setting at another existing texture, so keeping the first one cannot be put down
    // to a failed lookup.
    settings.m_SpotCookie.instanceID = second.GetInstanceID();
    Render(spot);
    EXPECT_EQ(first.GetTextureID().m_ID, MaterialTexture("_LightTexture0")) << "kept";
    // A light's own cookie takes precedence over the remembered fallback.
    spot.lightData->cookie = own.GetInstanceID();
    Render(spot);
    EXPECT_EQ(own.GetTextureID().m_ID, MaterialTexture("_LightTexture0")) << "the light's own";
    SetGameManager(kManagerRenderSettings, nullptr);
}
