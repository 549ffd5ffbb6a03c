/*
 * Gives the forward render loop its shadows: finds or draws a map for each shadowed light, then
 * binds the map, its matrix and its keywords before that light's objects are drawn. Data travels
 * in ShadowLightRecord: AddShadowReceiver gathers receiver bounds, PrepareShadowLights finds a
 * cached map or starts caster culling, RenderForwardShadowMaps fills in the textures,
 * ApplyForwardLightShadows reads them, and FinishForwardLoop releases what is left. The steps must
 * run in that order, as each reads what the one before stored. Culling, map drawing and the
 * screen-space pass go through a replaceable service held in one static pointer, and code that
 * calls it tests that pointer first.
 */
#include "Runtime/Camera/RenderLoops/ForwardLoopShadows.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/RenderLoops/ForwardRenderJobs.h"
#include "Runtime/Camera/RenderLoops/RenderLoopNode.h"
#include "Runtime/Camera/RenderLoops/RenderLoopPropertyNames.h"
#include "Runtime/GI/CameraShadowCache.h"
#include "Runtime/GI/Light.h"
#include "Runtime/GI/RenderManager.h"
#include "Runtime/GI/ScreenSpaceShadows.h"
#include "Runtime/GI/ShadowMapRendering.h"
#include "Runtime/GI/ShadowMapSetup.h"
#include "Runtime/Core/Utilities/RuntimeInitialize.h"
#include "Runtime/Graphics/RenderTexture/RenderTextureManager.h"
#include "Runtime/GfxDevice/BuiltinShaderParamNames.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Graphics/RenderTexture/RenderTexture.h"
#include "Runtime/Player/BuildSettings.h"
#include "Runtime/Shaders/GlobalShaderProperties.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

#include <limits>

namespace
{

// Not owned. Null until a service is installed and again after cleanup.
ForwardShadowService* s_Service = nullptr;

// Indices of the built-in shader parameters written here. They start at -1, and the writers skip a
// negative index, so an index left at that value costs nothing but the write.
struct ShadowBuiltins
{
    int worldToShadow = -1, lightPositionRange = -1, lightShadowData = -1, lightmapFade = -1, fadeCenter = -1;
    int offsets[4] = {-1, -1, -1, -1};
    ShadowBuiltins()
    {
        FindMatrixParam("corva_WorldToShadow0", worldToShadow);
        FindVectorParam("_LightPositionRange", lightPositionRange);
        FindVectorParam("_LightShadowData", lightShadowData);
        FindVectorParam("corva_LightmapFade", lightmapFade);
        FindVectorParam("corva_ShadowFadeCenterAndType", fadeCenter);
        const char* names[4] = {"_ShadowOffsets0", "_ShadowOffsets1", "_ShadowOffsets2", "_ShadowOffsets3"};
        for (int i = 0; i < 4; ++i)
            FindVectorParam(names[i], offsets[i]);
    }
};
// The names are looked up on the first call and kept for the life of the process, so binding a
// light does no name searches.
const ShadowBuiltins& GetShadowBuiltins()
{
    static const ShadowBuiltins s_Builtins;
    return s_Builtins;
}

// Marks the built-in parameters changed after the write; the two calls belong together, as in the
// matrix write of SetupLightShadowMap.
void SetVector(GfxDevice& device, int index, const Vector4f& value)
{
    if (index < 0)
        return;
    device.SetBuiltinVector(index, value);
    device.SetBuiltinParamsChanged();
}

Vector3f LightPosition(const SharedLightData& light)
{
    return light.localToWorld.GetPosition();
}
} // namespace

// Copies the ID and sizes without keeping the render texture itself. Null resets all fields to
// their defaults, so a record whose map failed does not go on naming its former texture.
void ShadowTextureRef::Set(const RenderTexture* source)
{
    if (source == nullptr)
    {
        *this = ShadowTextureRef();
        return;
    }
    texture = source->GetTextureID();
    dimension = source->GetDimension();
    width = source->GetDataWidth();
    height = source->GetDataHeight();
}

ShadowLightRecord::ShadowLightRecord()
{
    // An inverted infinite box is the empty start for Min and Max: joining a receiver that spans 2
    // to 5 gives exactly 2 to 5. Widening it by a finite margin leaves it empty.
    const float infinity = std::numeric_limits<float>::infinity();
    shadowMatrix.SetIdentity();
    receiverMin = Vector3f(infinity, infinity, infinity);
    receiverMax = Vector3f(-infinity, -infinity, -infinity);
}

namespace
{
// The forward loop's shadows over the camera's caster culling, the shadow
// map set-up and drawing and the screen-space collector.
class EngineForwardShadowService : public ForwardShadowService
{
public:
    bool ShadowsEnabledForCamera(const CameraLoopContext& context) override
    {
        return context.shadowCasters != nullptr && ShadowsAvailable(true);
    }

    // Ignores the receiver bounds and looks the light up by address in the camera's caster
    // culling. Null means no shadow map: there is no culling data, the light has no entry there,
    // or it is not among the active lights.
    GfxDeviceAsyncCommand::Arg* CullShadowCasters(const SharedLightData& light, const Vector3f&, const Vector3f&,
                                                  const CameraLoopContext& context) override
    {
        if (context.shadowCasters == nullptr || context.activeLights == nullptr)
            return nullptr;
        LightCasterCulling* casters = context.shadowCasters->Find(&light);
        if (casters == nullptr)
            return nullptr;
        const ActiveLights& lights = *context.activeLights;
        // BeginShadowMapJob takes the ActiveLight entry, so the one that points to this light data
        // has to be found first.
        for (size_t i = 0; i < lights.size(); ++i)
            if (lights[i].lightData == &light)
                return BeginShadowMapJob(*casters, lights[i], context.shadowCullData);
        return nullptr;
    }

    // The argument must be one that CullShadowCasters returned, because it is cast to the job
    // header without a check. On failure the output record is left untouched.
    bool RenderShadowMap(GfxDeviceAsyncCommand::Arg& arg, const SharedLightData&, CachedShadowRecord& out) override
    {
        ShadowMapJobHeader& header = static_cast<ShadowMapJobHeader&>(arg);
        RenderTexture* map = DrawShadowMap(header, GetGlobalShaderPassContext(), 0);
        if (map == nullptr)
            return false;
        out.shadowMap = map;
        for (int i = 0; i < 4; ++i)
        {
            out.worldToShadow[i] = header.worldToShadow[i];
            out.splitSpheres[i] = header.splitSpheres[i];
        }
        for (int i = 0; i < 5; ++i)
            out.splitDistances[i] = header.splitDistances[i];
        out.cascadeCount = header.cascadeCount;
        // Fraction 0 is skipped: elements 1 to 4 fill the vector.
        out.cascadeData = Vector4f(header.splitFractions[1], header.splitFractions[2], header.splitFractions[3],
                                   header.splitFractions[4]);
        out.flags = 0;
        return true;
    }

    // Needs a current camera and returns null without one. The cascade constants and keywords are
    // written before the resolve, which draws with them.
    RenderTexture* CollectScreenSpaceShadows(const SharedLightData& light, const CachedShadowRecord& map,
                                             ShaderPassContext& context) override
    {
        RenderManager* manager = GetRenderManager();
        Camera* camera = manager != nullptr ? static_cast<Camera*>(manager->GetCurrentCamera()) : nullptr;
        if (camera == nullptr)
            return nullptr;
        WriteCascadeConstants(*GetGfxDevice(), map.worldToShadow, map.cascadeCount, map.splitDistances,
                              map.splitSpheres, context.keywords);
        const QualitySetting& quality = GetCurrentQualitySetting();
        return ResolveShadowMask(*camera, light, map.shadowMap, light.shadows.type, quality.shadowProjection, context,
                                 0);
    }

    void ReleaseTemporaryTexture(RenderTexture* texture) override
    {
        if (RenderTextureManager* pool = GetRenderTextureManagerPointer())
            pool->ReleaseTempBuffer(texture);
    }

    void ComputeShadowFade(const CameraLoopContext& context, float fade[3], Vector4f& centreAndType) override
    {
        float distance = 0.0f, range = 0.0f;
        ReadShadowFadeValues(context.shadowCullData, centreAndType, distance, range);
        // The strength passed is a fixed 1 because x is dropped: only y, z and w, which do not
        // depend on the light, are kept. GetShadowDataVector puts each light's own strength back
        // into x.
        const Vector4f data = ComputeShadowFadeData(context.shadowCullData.cameraFar, 1.0f, distance, range);
        fade[0] = data.y;
        fade[1] = data.z;
        fade[2] = data.w;
    }

    Vector4f GetShadowDataVector(float shadowStrength, const float fade[3]) override
    {
        // The first component is the light that remains in full shadow: strength 0.8 gives 0.2,
        // strength 1 gives 0.
        return Vector4f(1.0f - shadowStrength, fade[0], fade[1], fade[2]);
    }
};

EngineForwardShadowService s_EngineService;

void InstallEngineShadowService(void*)
{
    SetForwardShadowService(&s_EngineService);
}

void RemoveEngineShadowService(void*)
{
    // Clears the pointer only while it still names this service, so one installed in its place
    // stays. The screen-space material is released in either case.
    if (GetForwardShadowService() == &s_EngineService)
        SetForwardShadowService(nullptr);
    ReleaseScreenSpaceShadowMaterial();
}

RegisterRuntimeInitializeAndCleanup s_EngineShadowServiceRegistration(&InstallEngineShadowService,
                                                                       &RemoveEngineShadowService);
} // namespace

// Returns the built-in service whether or not it is the one installed.
ForwardShadowService& GetEngineForwardShadowService()
{
    return s_EngineService;
}

// The caller keeps ownership, and the service must outlive its use here. Null turns off the steps
// that need a service.
void SetForwardShadowService(ForwardShadowService* service)
{
    s_Service = service;
}

ForwardShadowService* GetForwardShadowService()
{
    return s_Service;
}

// Grows the light's record by the receiver's box, or adds a record for the light's first receiver.
// Lights are matched by address, so the same ActiveLight must be passed each time.
void AddShadowReceiver(const AABB& bounds, const ActiveLight* light, const Matrix4x4f& worldToCamera,
                       dynamic_array<ShadowLightRecord>& records, float shadowDistance)
{
    const Vector3f min = bounds.GetMin();
    const Vector3f max = bounds.GetMax();
    for (ShadowLightRecord& record : records)
        if (record.light == light)
        {
            record.receiverMin = Min(record.receiverMin, min);
            record.receiverMax = Max(record.receiverMax, max);
            return;
        }
    const SharedLightData* data = GetVisibleLightData(light);
    if (data == nullptr)
        return;
    if (data->type != kLightDirectional)
    {
        // The camera looks along negative z, so the negated z is the distance in front of it. A
        // light 60 in front with range 10 reaches no nearer than 50 and gets no record at shadow
        // distance 40; with range 25 it reaches 35 and is kept. Directional lights have no
        // position to test.
        const float inFront = -worldToCamera.MultiplyPoint3(LightPosition(*data)).z;
        if (inFront - data->range > shadowDistance)
            return;
    }
    ShadowLightRecord& record = records.emplace_back();
    record.light = light;
    record.receiverMin = min;
    record.receiverMax = max;
}

// Leaves the record with a cached map, with a culling header, or with neither, which means no
// shadow. A cached map skips culling, since nothing has to be drawn for it.
void PrepareShadowLight(ShadowLightRecord& record, const ActiveLight* light, const CameraLoopContext& context,
                        CameraShadowCache* cache)
{
    record.light = light;
    const SharedLightData* data = GetVisibleLightData(light);
    if (data == nullptr)
        return;
    record.cachedMap = cache != nullptr ? cache->Find(data->ownerInstanceID) : nullptr;
    if (record.cachedMap != nullptr || s_Service == nullptr)
        return;
    // Casters just touching the receivers still cast onto them.
    const Vector3f margin(0.01f, 0.01f, 0.01f);
    // The widened box is stored back, so this should run once per record: 2 to 5 becomes 1.99 to
    // 5.01.
    record.receiverMin = record.receiverMin - margin;
    record.receiverMax = record.receiverMax + margin;
    record.cullingHeader = s_Service->CullShadowCasters(*data, record.receiverMin, record.receiverMax, context);
}

// Returns the main light, or null when it has neither a cached map nor casters. Callers must go on
// with the returned pointer, not the one they passed.
const ActiveLight* PrepareShadowLights(ForwardShaderRenderLoop& loop, const ActiveLight* mainShadowLight,
                                       const CameraLoopContext& context)
{
    CameraShadowCache* cache = context.shadowMapCache;
    if (mainShadowLight != nullptr)
    {
        ShadowLightRecord& main = loop.mainShadow;
        PrepareShadowLight(main, mainShadowLight, context, cache);
        if (main.cachedMap != nullptr)
            main.shadowMap.Set(main.cachedMap->shadowMap);
        else if (main.cullingHeader == nullptr)
        {
            // Clearing the record's light keeps FindShadowLightRecord from matching a main record
            // that will get no map.
            main.light = nullptr;
            mainShadowLight = nullptr;
        }
    }
    for (ShadowLightRecord& record : loop.shadowLights)
    {
        // The main light may also have a record in this list; its own record was prepared above,
        // so culling does not start twice. If the main light was dropped, the pointer is null here
        // and its list record is prepared like the others.
        if (record.light == mainShadowLight)
            continue;
        PrepareShadowLight(record, record.light, context, cache);
        if (record.cachedMap != nullptr)
        {
            record.shadowMap.Set(record.cachedMap->shadowMap);
            record.shadowMatrix = record.cachedMap->worldToShadow[0];
        }
    }
    return mainShadowLight;
}

void RenderForwardShadowMaps(ForwardShaderRenderLoop& loop, const ActiveLight* mainShadowLight, uint32_t flags,
                             ShaderPassContext& passContext)
{
    CameraLoopContext& context = *loop.context;
    ResetShadowKeywords(passContext.keywords);
    const BuildSettings* build = GetBuildSettingsPtr();
    const QualitySetting& quality = GetCurrentQualitySetting();
    const bool soft = build != nullptr && build->hasShadows && build->hasSoftShadows && quality.shadows > 1 &&
                      quality.shadowDistance > 0.0f;
    // Kept on the loop so that ApplyLightShadows later selects the same soft or hard keywords the
    // maps were drawn with.
    if (soft)
        loop.flags |= kForwardLoopSoftShadows;
    const bool any = mainShadowLight != nullptr || !loop.shadowLights.empty();
    if (any)
        loop.flags |= kForwardLoopNeedsShadowMap;
    if (s_Service == nullptr)
        return;
    Vector4f centreAndType(0.0f, 0.0f, 0.0f, 0.0f);
    // Must come before the maps: the screen-space pass binds its light through
    // SetupLightShadowMap, which reads loop.shadowFade.
    s_Service->ComputeShadowFade(context, loop.shadowFade, centreAndType);
    SetVector(*GetGfxDevice(), GetShadowBuiltins().fadeCenter, centreAndType);

    if (mainShadowLight != nullptr &&
        (loop.mainShadow.cachedMap != nullptr || loop.mainShadow.cullingHeader != nullptr))
        RenderShadowMapForLight(loop, loop.mainShadow, soft, passContext);
    for (ShadowLightRecord& record : loop.shadowLights)
        if (record.light != mainShadowLight && (record.cachedMap != nullptr || record.cullingHeader != nullptr))
            RenderShadowMapForLight(loop, record, soft, passContext);
    // Drawing maps replaces the camera's render state, so it is set up again with the viewport.
    // The keywords are reset too, because a light that went through the screen-space pass leaves
    // its own selected.
    if (any)
    {
        context.camera->SetupRender(passContext, flags | kRenderFlagSetViewport);
        ResetShadowKeywords(passContext.keywords);
    }
}

// Fills the record's texture and matrix from the cache or by drawing, and turns a directional
// light's map into a screen-space mask when cascades are in use.
void RenderShadowMapForLight(ForwardShaderRenderLoop& loop, ShadowLightRecord& record, bool soft,
                             ShaderPassContext& passContext)
{
    const SharedLightData* light = GetVisibleLightData(record.light);
    if (light == nullptr || s_Service == nullptr)
        return;
    CameraLoopContext& context = *loop.context;
    GfxDevice& device = *GetGfxDevice();
    SelectShadowKeywords(passContext.keywords, light->type, light->shadows.type, loop.shadowProjection, false, soft);
    device.SetViewMatrix(context.sort.worldToCamera);

    const bool cached = record.cachedMap != nullptr;
    // Works on a copy, so nothing below changes the cache's entry. If drawing fails, the null map
    // leaves the record's texture unset, and the light is later drawn without shadows.
    CachedShadowRecord map{};
    if (cached)
        map = *record.cachedMap;
    else if (record.cullingHeader == nullptr || !s_Service->RenderShadowMap(*record.cullingHeader, *light, map))
        map.shadowMap = nullptr;
    record.shadowMap.Set(map.shadowMap);
    record.shadowMatrix = map.worldToShadow[0];
    record.ownsScreenSpaceShadows = 0;

    const GraphicsSettings* settings = GetGraphicsSettingsPtr();
    const bool cascades = settings != nullptr && settings->GetTierSettings().useCascadedShadowMaps;
    const bool stereo = context.camera->IsStereoEnabled();
    // Without stereo the cache receives the finished mask, so a cached light must not be resolved
    // a second time. With stereo it receives the raw map, so the mask is made again in each loop,
    // cached or not.
    if (cascades && map.shadowMap != nullptr && light->type == kLightDirectional && (stereo || !cached))
    {
        SelectShadowKeywords(passContext.keywords, kLightDirectional, light->shadows.type, loop.shadowProjection, true,
                          soft);
        context.camera->SetupRender(passContext, 0);
        // The raw map is bound while record.shadowMap still names it, as the pass reads it; only
        // afterwards does the mask take its place.
        SetupLightShadowMap(loop, record.light, record.shadowMap, record.shadowMatrix, passContext, device);
        RenderTexture* collected = s_Service->CollectScreenSpaceShadows(*light, map, passContext);
        record.shadowMap.Set(collected);
        if (stereo)
        {
            // The stereo mask stays out of the cache and belongs to this loop; FinishForwardLoop
            // gives it back to the pool.
            record.screenSpaceShadows = collected;
            record.ownsScreenSpaceShadows = 1;
        }
        else
            map.shadowMap = collected;
    }
    else
        ResetShadowKeywords(passContext.keywords);
    // Runs after the mask has replaced the map, so the cache stores the final texture. A null map
    // is not inserted, so a failed light is tried again the next time.
    if (!cached && map.shadowMap != nullptr && context.shadowMapCache != nullptr)
        context.shadowMapCache->Insert(light->ownerInstanceID, map);
}

// Binds one light's map, matrix and constants. Returns 0 before writing anything when the texture
// is unset or the light has no data, otherwise 1.
int SetupLightShadowMap(const ForwardShaderRenderLoop& loop, const ActiveLight* light, const ShadowTextureRef& texture,
                        const Matrix4x4f& shadowMatrix, ShaderPassContext& passContext, GfxDevice& device)
{
    const SharedLightData* data = GetVisibleLightData(light);
    if (!texture.IsSet() || data == nullptr)
        return 0;
    const ShadowBuiltins& b = GetShadowBuiltins();
    if (b.worldToShadow >= 0)
    {
        device.SetBuiltinMatrix(b.worldToShadow, shadowMatrix);
        device.SetBuiltinParamsChanged();
    }
    (void)passContext;
    if (ShaderPropertySheet* sheet = GetGlobalShaderProperties())
        sheet->SetTextureWithId(TexturePropertyNames(renderloopnames::kShadowMapTexture), texture.texture,
                                texture.dimension, 0);
    // w holds the inverse range, so range 20 gives 0.05; a zero range gives 0 instead of a
    // division by zero.
    if (data->type == kLightPoint)
    {
        const Vector3f position = LightPosition(*data);
        SetVector(device, b.lightPositionRange,
                  Vector4f(position.x, position.y, position.z, data->range != 0.0f ? 1.0f / data->range : 0.0f));
    }
    const Vector4f shadowData = s_Service != nullptr
                                    ? s_Service->GetShadowDataVector(data->shadows.strength, loop.shadowFade)
                                    : Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
    SetVector(device, b.lightShadowData, shadowData);
    SetVector(device, b.lightmapFade, shadowData);
    // Half a texel in each direction: at width 1024, u is 0.5 / 1024, about 0.00049. The four
    // offsets are the corners of a one-texel square around the sample point. An empty size gives
    // zero offsets.
    const float u = texture.width > 0 ? 0.5f / float(texture.width) : 0.0f;
    const float v = texture.height > 0 ? 0.5f / float(texture.height) : 0.0f;
    SetVector(device, b.offsets[0], Vector4f(-u, -v, 0.0f, 0.0f));
    SetVector(device, b.offsets[1], Vector4f(u, -v, 0.0f, 0.0f));
    SetVector(device, b.offsets[2], Vector4f(-u, v, 0.0f, 0.0f));
    SetVector(device, b.offsets[3], Vector4f(u, v, 0.0f, 0.0f));
    return 1;
}

// Keywords are selected only once the map is bound; otherwise they are reset. state.active records
// which of the two happened, and ApplyForwardLightShadows relies on it.
void ApplyLightShadows(ForwardShadowState& state, const ActiveLight* light, const ShadowLightRecord& record,
                       bool directional, GfxDevice& device)
{
    const SharedLightData* data = GetVisibleLightData(light);
    if (data != nullptr &&
        SetupLightShadowMap(*state.loop, light, record.shadowMap, record.shadowMatrix, *state.passContext, device) != 0)
    {
        SelectShadowKeywords(state.passContext->keywords, data->type, data->shadows.type, state.loop->shadowProjection,
                          directional, (state.loop->flags & kForwardLoopSoftShadows) != 0);
        state.active = true;
        return;
    }
    ResetShadowKeywords(state.passContext->keywords);
    state.active = false;
}

const ShadowLightRecord* FindShadowLightRecord(const ForwardShaderRenderLoop& loop, const ActiveLight* light)
{
    if (light == nullptr)
        return nullptr;
    // The main record is tested first because the same light's record in the list is skipped when
    // maps are drawn and so has no texture. The returned pointer holds only until the list
    // changes.
    if (loop.mainShadow.light == light)
        return &loop.mainShadow;
    for (const ShadowLightRecord& record : loop.shadowLights)
        if (record.light == light)
            return &record;
    return nullptr;
}

void ApplyForwardLightShadows(ForwardShadowState& state, const ActiveLight* light, bool receives, GfxDevice& device)
{
    // Whatever draws without this light's map must not keep the previous
    // light's shadow keywords, also when the light got no record at all.
    const SharedLightData* data = receives ? GetVisibleLightData(light) : nullptr;
    const ShadowLightRecord* record =
        data != nullptr && data->shadows.type != kShadowNone ? FindShadowLightRecord(*state.loop, light) : nullptr;
    // A record exists only when data is not null, so reading the type is valid. Without a usable
    // map the keywords are reset only if a former light set them, which spares the work for runs
    // of unshadowed lights.
    if (record != nullptr && record->shadowMap.IsSet())
        ApplyLightShadows(state, light, *record, data->type == kLightDirectional, device);
    else if (state.active)
    {
        ResetShadowKeywords(state.passContext->keywords);
        state.active = false;
    }
}

// Accepts null. Releases what the records own and then the loop itself, so the loop must not be
// used afterwards. Cached maps are not released here, as they belong to the cache.
void FinishForwardLoop(ForwardShaderRenderLoop* loop)
{
    if (loop == nullptr)
        return;
    auto finish = [](ShadowLightRecord& record)
    {
        if (record.ownsScreenSpaceShadows != 0 && record.screenSpaceShadows != nullptr && s_Service != nullptr)
            s_Service->ReleaseTemporaryTexture(record.screenSpaceShadows);
        // Pointers and the ownership mark are cleared along with the release, so finishing a
        // record again would release nothing twice.
        record.screenSpaceShadows = nullptr;
        record.ownsScreenSpaceShadows = 0;
        if (record.cullingHeader != nullptr)
            record.cullingHeader->Release();
        record.cullingHeader = nullptr;
    };
    finish(loop->mainShadow);
    for (ShadowLightRecord& record : loop->shadowLights)
        finish(record);
    GetGfxDevice()->ReleaseAsyncCommandObject(loop);
}
