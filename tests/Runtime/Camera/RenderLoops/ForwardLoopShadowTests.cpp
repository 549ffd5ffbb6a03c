/*
 * Runs the forward loop's shadow steps against a recording device and a scripted shadow service,
 * then checks the service's call log, the loop's shadow records and the values that reached the
 * device. SetUp installs the service globally, and TearDown takes it out again. In the fuller
 * tests control runs from lights and receiver bounds through PrepareShadowLights, which culls, to
 * RenderForwardShadowMaps, which fills the records, and ends in FinishForwardLoop. The cache and
 * the call log outlive a loop, so a test can run several loops and see what is reused. The last
 * test calls the engine's own service directly instead of the scripted one.
 */
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/RenderLoops/ForwardShaderRenderLoop.h"
#include "Runtime/Camera/RenderLoops/RenderLoopNode.h"
#include "Runtime/GI/CameraShadowCache.h"
#include "Runtime/GI/Light.h"
#include "Runtime/GfxDevice/BuiltinShaderParamNames.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/RenderTexture/RenderTexture.h"
#include "Runtime/Player/BuildSettings.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "tests/Runtime/Camera/CameraTestSupport.h"
#include "tests/Runtime/Core/Managers/ManagerTestSupport.h"
#include "tests/TestSupport/RecordingGfxDevice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <string>
#include <vector>

namespace
{
namespace kw = renderloopkeywords;

// Adds nothing to the base: the tests only need its address, to recognise it in a record, and its
// reference count.
struct TestHeader : GfxDeviceAsyncCommand::Arg
{
    TestHeader() : Arg(kMemTempJobAlloc) {}
};

// Records the calls; culling answers a header unless told otherwise, the
// map is the service's render texture.
class TestShadowService : public ForwardShadowService
{
public:
    bool ShadowsEnabledForCamera(const CameraLoopContext&) override { return true; }
    GfxDeviceAsyncCommand::Arg* CullShadowCasters(const SharedLightData& light, const Vector3f& min,
                                                  const Vector3f& max, const CameraLoopContext&) override
    {
        // Logged before the answer is chosen, so a cull that returns null still shows up in calls.
        calls.push_back("cull " + std::to_string(light.ownerInstanceID));
        culledMin = min;
        culledMax = max;
        if (!cullAnswers)
            return nullptr;
        // The caller gets a reference of its own and has to release it, while the fixture keeps
        // the first one. Each answered cull hands out the same header, so one leaked reference
        // leaves the count above 1 in TearDown.
        header->AddRef();
        return header;
    }
    bool RenderShadowMap(GfxDeviceAsyncCommand::Arg&, const SharedLightData& light, CachedShadowRecord& out) override
    {
        calls.push_back("render " + std::to_string(light.ownerInstanceID));
        out.shadowMap = map;
        // Scaling by 2 puts a 2 at element (0, 0), which tells this matrix from an identity when a
        // test reads it back from a record.
        out.worldToShadow[0].SetScale(Vector3f(2, 2, 2));
        return true;
    }
    RenderTexture* CollectScreenSpaceShadows(const SharedLightData& light, const CachedShadowRecord&,
                                             ShaderPassContext&) override
    {
        calls.push_back("collect " + std::to_string(light.ownerInstanceID));
        return collected;
    }
    void ReleaseTemporaryTexture(RenderTexture*) override { calls.push_back("release texture"); }
    void ComputeShadowFade(const CameraLoopContext&, float fade[2], Vector4f& centreAndType) override
    {
        fade[0] = 0.25f;
        fade[1] = 0.75f;
        centreAndType = Vector4f(1, 2, 3, 4);
    }
    Vector4f GetShadowDataVector(float strength, const float fade[2]) override
    {
        // Strength 0.75 with a fade of 0.25 and 0.75 gives (0.25, 0.25, 0.75, 9). The 9 depends on
        // no argument, so it marks the vector as coming from this service.
        return Vector4f(1.0f - strength, fade[0], fade[1], 9.0f);
    }

    std::vector<std::string> calls;
    bool cullAnswers = true;
    TestHeader* header = nullptr;
    RenderTexture* map = nullptr;
    RenderTexture* collected = nullptr;
    Vector3f culledMin;
    Vector3f culledMax;
};

// Gives the cache the pool it is built with, but lets releases go without effect: the textures
// used here are the fixture's test objects and were not taken from a pool.
class NullPool : public TemporaryTexturePool
{
public:
    void ReleaseTempBuffer(RenderTexture*) override {}
};

int VectorIndex(const char* name)
{
    int index = -1;
    // A failed lookup is reported here with the name but does not end the test, so the message has
    // to say which parameter was meant.
    EXPECT_TRUE(FindVectorParam(name, index)) << name;
    return index;
}

class ForwardShadowTest : public CameraTest
{
protected:
    void SetUp() override
    {
        CameraTest::SetUp();
        camera = &MakeCamera();
        data = CORVA_NEW(CullRenderData, kMemTempJobAlloc)(kMemTempJobAlloc);
        // Built by placement new in labelled memory, because TearDown ends it with
        // CameraLoopContext::Release and not with delete.
        void* memory = AllocateWithLabel(sizeof(CameraLoopContext), alignof(CameraLoopContext), kMemTempJobAlloc, 0,
                                         __FILE__, __LINE__);
        context = new (memory) CameraLoopContext(kMemTempJobAlloc, camera, data, nullptr);
        // With an identity view, world and camera space are the same and the camera looks down
        // negative z: a light at z = -24 is 24 in front.
        context->sort.worldToCamera.SetIdentity();
        context->shadowMapCache = &cache;
        service.header = CORVA_NEW(TestHeader, kMemTempJobAlloc)();
        service.map = NewTestObject<RenderTexture>();
        // Width and height differ so that swapping them would show in the texel offsets, and both
        // differ from the 64 of the collected texture, so a record's width tells which of the two
        // it holds.
        service.map->SetWidth(512);
        service.map->SetHeight(256);
        service.collected = NewTestObject<RenderTexture>();
        service.collected->SetWidth(64);
        service.collected->SetHeight(64);
        // The service is a member of the fixture, so this global pointer must be cleared before
        // the fixture is destroyed.
        SetForwardShadowService(&service);
    }
    void TearDown() override
    {
        SetForwardShadowService(nullptr);
        cache.Clear();
        // Read before the fixture's own Release below, so the 1 expected here is the reference
        // from SetUp. Loops have to be finished by now, since a record may still hold a header
        // until then.
        EXPECT_EQ(1, service.header->GetRefCount()) << "every header given out was released";
        service.header->Release();
        for (SharedLightData* light : lightData)
            light->Release();
        CameraLoopContext::Release(context);
        data->Release();
        CameraTest::TearDown();
    }

    // Makes a light that casts hard shadows of strength 0.75, with type and range set alike in the
    // shared data and the active light. The shared data's reference belongs to lightData and is
    // released in TearDown; the active light only points to it. The returned reference stays valid
    // when more lights are made.
    ActiveLight& Light(int32_t id, int32_t type, const Vector3f& position, float range = 10.0f)
    {
        SharedLightData* shared = SharedLightData::Create(kMemTempAlloc, id);
        shared->type = type;
        shared->range = range;
        shared->shadows.type = kShadowHard;
        shared->shadows.strength = 0.75f;
        shared->localToWorld.SetTranslate(position);
        lightData.push_back(shared);
        ActiveLight& light = lights.emplace_back();
        light.lightData = shared;
        light.type = type;
        light.worldPosition = position;
        light.range = range;
        light.castsVisibleShadows = 1;
        return light;
    }

    // Makes a loop with no render objects on the fixture's context. The caller has to end it with
    // FinishForwardLoop, also when the test makes another one.
    ForwardShaderRenderLoop* MakeLoop()
    {
        return CORVA_NEW(ForwardShaderRenderLoop, kMemTempJobAlloc)(*context, RenderObjectRecordList(kMemTempJobAlloc));
    }

    RecordingGfxDevice device;
    // Declared after device, so it is built later and destroyed earlier, and the installed pointer
    // does not outlive the device. The cache and its pool below are ordered for the same reason.
    ScopedGfxDevice installed{&device};
    Camera* camera = nullptr;
    CullRenderData* data = nullptr;
    CameraLoopContext* context = nullptr;
    NullPool pool;
    CameraShadowCache cache{pool};
    TestShadowService service;
    std::vector<SharedLightData*> lightData;
    // A deque because emplace_back leaves references to earlier elements valid. Tests hold several
    // lights at once and shadow records store their addresses; a vector could move them when it
    // grows.
    std::deque<ActiveLight> lights;
};
} // namespace

TEST_F(ForwardShadowTest, ReceiversGrowTheirLightsRecordAndFarPointLightsGetNone)
{
    const ActiveLight& far = Light(1, kLightPoint, Vector3f(0, 0, -30), 5.0f);
    // Its near side is 24 - 5 = 19 in front, just inside the shadow distance of 20 that the far
    // light misses.
    const ActiveLight& near = Light(2, kLightPoint, Vector3f(0, 0, -24), 5.0f);
    const ActiveLight& sun = Light(3, kLightDirectional, Vector3f(0, 0, -1000));
    dynamic_array<ShadowLightRecord> records(kMemTempAlloc);
    const Matrix4x4f view = context->sort.worldToCamera;
    // The arguments are centre and extent: a spans (-1, -1, -6) to (1, 1, -4) and b spans (3, -2,
    // -6) to (5, 2, -4). Their union, (-1, -2, -6) to (5, 2, -4), is what the near light's record
    // must hold.
    const AABB a(Vector3f(0, 0, -5), Vector3f(1, 1, 1));
    const AABB b(Vector3f(4, 0, -5), Vector3f(1, 2, 1));
    AddShadowReceiver(a, &far, view, records, 20.0f);
    EXPECT_TRUE(records.empty()) << "its near side, 25 in front, lies beyond the shadow distance 20";
    AddShadowReceiver(a, &near, view, records, 20.0f);
    AddShadowReceiver(b, &near, view, records, 20.0f);
    AddShadowReceiver(a, &sun, view, records, 20.0f);
    // Three accepted calls make two records, since the second receiver of the near light widens
    // its record instead of adding one.
    ASSERT_EQ(2u, records.size());
    EXPECT_EQ(&near, records[0].light);
    EXPECT_EQ(Vector3f(-1, -2, -6), records[0].receiverMin);
    EXPECT_EQ(Vector3f(5, 2, -4), records[0].receiverMax);
    EXPECT_EQ(&sun, records[1].light) << "directional lights are never out of range";
    EXPECT_FALSE(records[1].shadowMap.IsSet());
    EXPECT_EQ(nullptr, records[1].cullingHeader);
}

TEST_F(ForwardShadowTest, UncachedLightsAreCulledAgainstGrownBoundsAndDroppedWithoutAHeader)
{
    const ActiveLight& sun = Light(3, kLightDirectional, Vector3f(0, 0, 0));
    const ActiveLight& lamp = Light(4, kLightSpot, Vector3f(0, 0, -2));
    ForwardShaderRenderLoop* loop = MakeLoop();
    // The main light's bounds are set by hand here; other lights get theirs from
    // AddShadowReceiver. Culling widens them by 0.01 on each side, so -1 becomes -1.01 and 1
    // becomes 1.01.
    loop->mainShadow.receiverMin = Vector3f(-1, -1, -1);
    loop->mainShadow.receiverMax = Vector3f(1, 1, 1);
    EXPECT_EQ(&sun, PrepareShadowLights(*loop, &sun, *context));
    EXPECT_EQ((std::vector<std::string>{"cull 3"}), service.calls);
    EXPECT_NEAR(-1.01f, service.culledMin.x, 1e-6f) << "casters just touching the receivers still cast";
    EXPECT_NEAR(1.01f, service.culledMax.z, 1e-6f);
    EXPECT_EQ(service.header, loop->mainShadow.cullingHeader);
    // Must release the header that mainShadow took from the cull, which the count in TearDown
    // confirms.
    FinishForwardLoop(loop);

    service.calls.clear();
    service.cullAnswers = false;
    loop = MakeLoop();
    AddShadowReceiver(AABB(Vector3f(0, 0, -3), Vector3f(1, 1, 1)), &lamp, context->sort.worldToCamera,
                      loop->shadowLights, 40.0f);
    // Both lights are asked for, and with no header the main light comes back as null and its
    // record loses its light, so the render step below has nothing to draw.
    EXPECT_EQ(nullptr, PrepareShadowLights(*loop, &sun, *context)) << "no header, not cached: dropped";
    EXPECT_EQ(nullptr, loop->mainShadow.light);
    RenderForwardShadowMaps(*loop, nullptr, 0, GetGlobalShaderPassContext());
    EXPECT_EQ((std::vector<std::string>{"cull 3", "cull 4"}), service.calls) << "nothing rendered without headers";
    FinishForwardLoop(loop);
}

TEST_F(ForwardShadowTest, ALightCachedByAnEarlierLoopIsNeitherCulledNorRenderedAgain)
{
    const ActiveLight& lamp = Light(5, kLightSpot, Vector3f(0, 0, -2));
    // The first turn fills the cache and the second must live from it. Both turns make the same
    // checks, so a cached light has to give its record the same map, size and matrix as a freshly
    // rendered one.
    for (int call = 0; call < 2; ++call)
    {
        ForwardShaderRenderLoop* loop = MakeLoop();
        AddShadowReceiver(AABB(Vector3f(0, 0, -3), Vector3f(1, 1, 1)), &lamp, context->sort.worldToCamera,
                          loop->shadowLights, 40.0f);
        PrepareShadowLights(*loop, nullptr, *context);
        RenderForwardShadowMaps(*loop, nullptr, 0, GetGlobalShaderPassContext());
        ASSERT_EQ(1u, loop->shadowLights.size());
        EXPECT_TRUE(loop->shadowLights[0].shadowMap.IsSet()) << "call " << call;
        EXPECT_EQ(512, loop->shadowLights[0].shadowMap.width) << "call " << call;
        EXPECT_EQ(2.0f, loop->shadowLights[0].shadowMatrix.Get(0, 0)) << "call " << call;
        EXPECT_NE(0, loop->flags & kForwardLoopNeedsShadowMap);
        FinishForwardLoop(loop);
    }
    // The log covers both turns: one cull and one render in total, and a single cache entry for
    // the light.
    EXPECT_EQ((std::vector<std::string>{"cull 5", "render 5"}), service.calls);
    EXPECT_EQ(1u, cache.GetCount());
}

TEST_F(ForwardShadowTest, TheShadowMapsValuesOnTheDevice)
{
    const ActiveLight& point = Light(6, kLightPoint, Vector3f(1, 2, 3), 4.0f);
    ForwardShaderRenderLoop* loop = MakeLoop();
    // Set directly, because this test calls SetupLightShadowMap without RenderForwardShadowMaps.
    // The values end up in the second and third components of the shadow data.
    loop->shadowFade[0] = 0.25f;
    loop->shadowFade[1] = 0.75f;
    ShadowTextureRef texture;
    ShaderPassContext passContext;
    EXPECT_EQ(0, SetupLightShadowMap(*loop, &point, texture, Matrix4x4f(), passContext, device)) << "no texture";
    texture.Set(service.map);
    EXPECT_EQ(1, SetupLightShadowMap(*loop, &point, texture, Matrix4x4f(), passContext, device));
    // Half a texel in each direction: 0.5 / 512 across and 0.5 / 256 down. The four offsets are
    // the corners around the sample, in the order (-, -), (+, -), (-, +), (+, +).
    const float u = 0.5f / 512.0f;
    const float v = 0.5f / 256.0f;
    EXPECT_EQ(Vector4f(-u, -v, 0, 0), device.GetBuiltinVector(VectorIndex("_ShadowOffsets0")));
    EXPECT_EQ(Vector4f(u, -v, 0, 0), device.GetBuiltinVector(VectorIndex("_ShadowOffsets1")));
    EXPECT_EQ(Vector4f(-u, v, 0, 0), device.GetBuiltinVector(VectorIndex("_ShadowOffsets2")));
    EXPECT_EQ(Vector4f(u, v, 0, 0), device.GetBuiltinVector(VectorIndex("_ShadowOffsets3")));
    // The fourth component is the inverse of the range, 1 / 4 = 0.25.
    EXPECT_EQ(Vector4f(1, 2, 3, 0.25f), device.GetBuiltinVector(VectorIndex("_LightPositionRange")));
    EXPECT_EQ(Vector4f(0.25f, 0.25f, 0.75f, 9.0f), device.GetBuiltinVector(VectorIndex("_LightShadowData")));
    EXPECT_EQ(Vector4f(0.25f, 0.25f, 0.75f, 9.0f), device.GetBuiltinVector(VectorIndex("corva_LightmapFade")));
    FinishForwardLoop(loop);
}

TEST_F(ForwardShadowTest, CascadesDecideWhetherADirectionalLightsShadowsAreCollected)
{
    GraphicsSettings* settings = NewTestObject<GraphicsSettings>();
    SetGameManager(kManagerGraphicsSettings, settings);
    const ActiveLight& sun = Light(7, kLightDirectional, Vector3f(0, 0, 0));
    for (bool cascades : {false, true})
    {
        // The switch is read from the active graphics tier, so it has to be set on that tier to
        // have an effect.
        settings->GetTierSettings(GetGraphicsCaps().activeTier).useCascadedShadowMaps = cascades;
        // Without this the second turn would find light 7 cached by the first and would neither
        // cull nor render it.
        cache.Clear();
        service.calls.clear();
        ForwardShaderRenderLoop* loop = MakeLoop();
        loop->mainShadow.receiverMin = Vector3f(-1, -1, -1);
        loop->mainShadow.receiverMax = Vector3f(1, 1, 1);
        // The result, not the light itself, goes on as the main light, since preparing may drop it
        // and return null.
        loop->mainShadowLight = PrepareShadowLights(*loop, &sun, *context);
        RenderForwardShadowMaps(*loop, loop->mainShadowLight, 0, GetGlobalShaderPassContext());
        if (cascades)
        {
            EXPECT_EQ((std::vector<std::string>{"cull 7", "render 7", "collect 7"}), service.calls);
            EXPECT_EQ(64, loop->mainShadow.shadowMap.width) << "the collected texture is sampled";
            ASSERT_NE(nullptr, cache.Find(7));
            EXPECT_EQ(service.collected, cache.Find(7)->shadowMap) << "and cached in place of the map";
        }
        else
        {
            EXPECT_EQ((std::vector<std::string>{"cull 7", "render 7"}), service.calls);
            EXPECT_EQ(512, loop->mainShadow.shadowMap.width) << "the map is sampled directly";
        }
        // Holds after both turns: the collect step must not leave the screen-space keyword on in
        // the global context, where later draws would pick it up.
        EXPECT_FALSE(GetGlobalShaderPassContext().keywords.IsEnabled(kw::kShadowsScreen));
        EXPECT_EQ(Vector4f(1, 2, 3, 4), device.GetBuiltinVector(VectorIndex("corva_ShadowFadeCenterAndType")));
        FinishForwardLoop(loop);
    }
    // Empties the manager slot again so that these settings do not reach other tests.
    SetGameManager(kManagerGraphicsSettings, nullptr);
}

TEST_F(ForwardShadowTest, SoftShadowsNeedBothBuildSettingsBytes)
{
    BuildSettings* build = NewTestObject<BuildSettings>();
    SetGameManager(kManagerBuildSettings, build);
    struct Case
    {
        bool hasShadows;
        bool hasSoft;
        bool soft;
    };
    for (const Case& c : {Case{true, true, true}, Case{true, false, false}, Case{false, true, false}})
    {
        build->hasShadows = c.hasShadows;
        build->hasSoftShadows = c.hasSoft;
        ForwardShaderRenderLoop* loop = MakeLoop();
        // The soft flag is settled even when the loop has no shadowed light, so an empty loop is
        // enough to read it.
        RenderForwardShadowMaps(*loop, nullptr, 0, GetGlobalShaderPassContext());
        EXPECT_EQ(c.soft, (loop->flags & kForwardLoopSoftShadows) != 0) << c.hasShadows << c.hasSoft;
        EXPECT_EQ(0, loop->flags & kForwardLoopNeedsShadowMap) << "no light, no map";
        FinishForwardLoop(loop);
    }
    SetGameManager(kManagerBuildSettings, nullptr);
}

TEST_F(ForwardShadowTest, ADrawWithoutItsLightsMapKeepsNoShadowKeywords)
{
    const ActiveLight& mapped = Light(8, kLightSpot, Vector3f(0, 0, -2));
    const ActiveLight& recordless = Light(9, kLightSpot, Vector3f(0, 0, -2));
    ForwardShaderRenderLoop* loop = MakeLoop();
    // The record is built by hand with a map and no header, so neither culling nor rendering takes
    // part and only the keyword handling is tested.
    ShadowLightRecord& record = loop->shadowLights.emplace_back();
    record.light = &mapped;
    record.shadowMap.Set(service.map);
    ShaderPassContext passContext;
    // The state carries over from draw to draw: active tells whether the previous call left shadow
    // keywords on that the next one may have to remove.
    ForwardShadowState state{&passContext, loop, false};
    ApplyForwardLightShadows(state, &mapped, true, device);
    EXPECT_TRUE(state.active);
    EXPECT_TRUE(passContext.keywords.IsEnabled(kw::kShadowsDepth));
    // The light does cast shadows, but the loop holds no record for it. The keyword set for the
    // previous draw has to go, or this draw would sample another light's map.
    ApplyForwardLightShadows(state, &recordless, true, device);
    EXPECT_FALSE(state.active) << "a casting light with no record at all";
    EXPECT_FALSE(passContext.keywords.IsEnabled(kw::kShadowsDepth));
    // Turns the keyword on again, so that the next call has something to turn off.
    ApplyForwardLightShadows(state, &mapped, true, device);
    ApplyForwardLightShadows(state, &mapped, false, device);
    EXPECT_FALSE(passContext.keywords.IsEnabled(kw::kShadowsDepth)) << "a node that receives none";

    // Owned stereo textures go back when the loop finishes.
    record.screenSpaceShadows = service.collected;
    record.ownsScreenSpaceShadows = 1;
    service.calls.clear();
    FinishForwardLoop(loop);
    // Just one release is logged: the owned texture goes back, while the record's shadowMap does
    // not.
    EXPECT_EQ((std::vector<std::string>{"release texture"}), service.calls);
}

TEST_F(ForwardShadowTest, TheEngineServiceTakesItsCastersFromTheCullAndFadesByTheShadowDistance)
{
    ForwardShadowService& engine = GetEngineForwardShadowService();
    const ActiveLight& light = Light(11, kLightDirectional, Vector3f(0, 10, 0));
    ActiveLights active;
    active.lights.push_back(light);
    // The copy in active shares the light data. This extra reference is the one active.Release()
    // gives up at the end, so TearDown can still release the fixture's own.
    light.lightData->AddRef();
    context->activeLights = &active;

    // A render without caster culling has no shadows.
    context->shadowCasters = nullptr;
    EXPECT_FALSE(engine.ShadowsEnabledForCamera(*context));
    EXPECT_EQ(engine.CullShadowCasters(*light.lightData, Vector3f(), Vector3f(), *context), nullptr);

    // The light has no record, then one whose casters are all culled away.
    ShadowCasterCulling casters;
    context->shadowCasters = &casters;
    EXPECT_EQ(engine.CullShadowCasters(*light.lightData, Vector3f(), Vector3f(), *context), nullptr);
    casters.AddLight(*light.lightData, 0);
    EXPECT_EQ(engine.CullShadowCasters(*light.lightData, Vector3f(), Vector3f(), *context), nullptr);

    // Bounds fit over distance 100 with the camera's far at 500: fading
    // between 80 and 100; sphere fit fades over the sphere's radius.
    ShadowCullingCamera values;
    values.farClip = values.projectionFar = 500.0f;
    values.worldToClip.SetPerspective(60.0f, 1.0f, 0.3f, 500.0f);
    SetupShadowCullingContext(values, nullptr, 0, nullptr, 0, context->shadowCullData, 100.0f);
    float fade[3] = {};
    // Starts at 9 so that the zeros expected below prove that the vector was written.
    Vector4f centre(9, 9, 9, 9);
    engine.ComputeShadowFade(*context, fade, centre);
    EXPECT_EQ(centre, Vector4f(0, 0, 0, 0));
    // Strength 0.75 leaves 0.25 in x. The fade is distance * z + w, with z = 1 / (100 - 80) = 0.05
    // and w = -80 * 0.05 = -4: it gives 0 at 80 and 1 at 100.
    const Vector4f data = engine.GetShadowDataVector(0.75f, fade);
    EXPECT_FLOAT_EQ(data.x, 0.25f);
    EXPECT_FLOAT_EQ(data.y, 5.0f);
    EXPECT_FLOAT_EQ(data.z, 0.05f);
    EXPECT_FLOAT_EQ(data.w, -4.0f);
    // The 1 in place of 0 picks the sphere fit. The fade stays 20 wide but ends at the sphere's
    // radius, so it starts at the radius less 20, and centre.w turns to 1.
    SetupShadowCullingContext(values, nullptr, 0, nullptr, 1, context->shadowCullData, 100.0f);
    engine.ComputeShadowFade(*context, fade, centre);
    EXPECT_EQ(centre.w, 1.0f);
    EXPECT_FLOAT_EQ(engine.GetShadowDataVector(1.0f, fade).w,
                    -(context->shadowCullData.sphereRadius - 20.0f) * 0.05f);
    // The context points to locals of this test, so it has to let go of them before they are
    // released or leave scope.
    context->activeLights = nullptr;
    context->shadowCasters = nullptr;
    active.Release();
}
