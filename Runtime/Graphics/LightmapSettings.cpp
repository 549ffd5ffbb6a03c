/*
 * Holds a scene's lightmaps, light probes and GI mapping, and keeps renderers' lightmap indices
 * right as scenes are added and removed. The texture references are turned into a
 * reference-counted block of texture IDs, which is copied before a change whenever someone else
 * holds it. Scene callbacks drive the rest: an additive load appends the new scene's lightmaps and
 * shifts its renderers' indices up, an unload closes the gap and shifts later ones down, and a
 * change of active scene copies the data across. The ranges per scene must stay in the order of
 * the lightmap list for this to work.
 */
#include "Runtime/Graphics/LightmapSettings.h"

#include "Runtime/Core/Math/ColorUtility.h"
#include "Runtime/Core/Utilities/RuntimeInitialize.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Graphics/Texture/TextureDecodeValues.h"
#include "Runtime/SceneManager/RuntimeSceneManager.h"
#include "Runtime/Serialization/LoadedObjectQueue.h"
#include "Runtime/Services/Callbacks/EngineCallbacks.h"
#include "Runtime/Services/Logging/LogAssert.h"
#include "Runtime/Services/Modules/ModuleInterfaces.h"
#include "Runtime/Shaders/DefaultTexEnvs.h"

#include <algorithm>

CORVA_IMPLEMENT_OBJECT_CLASS(LightmapSettings);
CORVA_IMPLEMENT_OBJECT_SERIALIZE(LightmapSettings)

namespace
{
constexpr uint16_t kNoLightmap = 0xFFFF;
constexpr uint16_t kFirstSpecialIndex = 0xFFFE;
// The realtime GI output format that needs no extra range.
constexpr int32_t kRGB9e5Format = 22;
// The single-precision 1/2.2.
constexpr float kGammaDecode = 0.4545454680919647f;

const char* LightmapsModeName(int32_t mode)
{
    return mode == 0 ? "Non-Directional" : "Directional";
}

// A missing texture gives the default 2D texture, so an entry always has an ID to bind and keeps
// its place in the list.
TextureID TextureIDOrDefault(const PPtr<Texture2D>& reference)
{
    const Texture2D* texture = reference.Resolve();
    return texture != nullptr ? texture->GetTextureID() : builtintex::GetDefaultTextureID(kTexDim2D);
}

// An index moved up by delta: the special indices stay, a result that
// would reach them or wrap selects no lightmap (overflowed is set).
uint16_t ShiftIndexUp(uint16_t index, size_t delta, bool& overflowed)
{
    // The two highest values are markers and not positions. With a delta of 10, index 3 becomes
    // 13, while 65530 would become 65540 and selects no lightmap instead.
    if (index >= kFirstSpecialIndex || delta == 0)
        return index;
    const size_t shifted = size_t(index) + delta;
    if (shifted >= kFirstSpecialIndex)
    {
        overflowed = true;
        return kNoLightmap;
    }
    return uint16_t(shifted);
}

// Null when the handle names no scene, or when the scene has no manager of this type.
LightmapSettings* SceneLightmapSettings(int32_t sceneHandle)
{
    RuntimeSceneManager* scenes = GetRuntimeSceneManagerPtr();
    SceneRecord* scene = scenes != nullptr ? scenes->GetSceneByHandle(sceneHandle) : nullptr;
    Object* manager = scene != nullptr ? scenes->GetSceneLevelManager(*scene, kManagerLightmapSettings) : nullptr;
    return manager != nullptr && manager->Is<LightmapSettings>() ? static_cast<LightmapSettings*>(manager) : nullptr;
}

void RegisterSceneCallbacks(void*)
{
    EngineCallbacks& callbacks = EngineCallbacks::Get();
    callbacks.afterSceneAwake.Register(&LightmapSettingsAfterSceneLoad);
    callbacks.sceneUnloaded.Register(&LightmapSettingsAfterSceneUnload);
    callbacks.activeSceneChanged.Register(&LightmapSettingsActiveSceneChanged);
}

void UnregisterSceneCallbacks(void*)
{
    EngineCallbacks& callbacks = EngineCallbacks::Get();
    callbacks.afterSceneAwake.Unregister(&LightmapSettingsAfterSceneLoad);
    callbacks.sceneUnloaded.Unregister(&LightmapSettingsAfterSceneUnload);
    callbacks.activeSceneChanged.Unregister(&LightmapSettingsActiveSceneChanged);
}

RegisterRuntimeInitializeAndCleanup s_SceneCallbacks(&RegisterSceneCallbacks, &UnregisterSceneCallbacks, 0);
} // namespace

// --- Shared data ---------------------------------------------------------------------------

SharedLightmapSettingsData::SharedLightmapSettingsData(MemLabel label)
    : lightmaps(label), realtimeLightmaps(label), m_Label(label), m_RefCount(1)
{
}

// A copy for one new owner: its count starts at 1 however many hold the original, and its arrays
// use the label given here.
SharedLightmapSettingsData::SharedLightmapSettingsData(MemLabel label, const SharedLightmapSettingsData& other)
    : modeWord(other.modeWord), lightmapsMode(other.lightmapsMode), hasShadowMask(other.hasShadowMask),
      lightmaps(label), realtimeLightmaps(label), m_Label(label), m_RefCount(1)
{
    lightmaps.assign(other.lightmaps.begin(), other.lightmaps.end());
    realtimeLightmaps.assign(other.realtimeLightmaps.begin(), other.realtimeLightmaps.end());
}

void SharedLightmapSettingsData::Release()
{
    // Whoever drops the count from 1 to 0 destroys the block. The acquire-release order makes the
    // other holders' earlier accesses visible before that.
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
    {
        // Copied first, because the member is gone once the destructor has run.
        const MemLabel label = m_Label;
        this->~SharedLightmapSettingsData();
        FreeWithLabel(this, label);
    }
}

// The set points into this block's arrays, so it is usable only while the caller holds a reference
// and the arrays do not change.
LightmapSet SharedLightmapSettingsData::GetLightmapSet() const
{
    return LightmapSet{lightmaps.data(),         lightmaps.size(),          realtimeLightmaps.data(),
                       realtimeLightmaps.size(), {modeWord, lightmapsMode}, lightmapsMode == 1};
}

// --- Object ----------------------------------------------------------------------------------

LightmapSettings::LightmapSettings(MemLabel label, ObjectCreationMode mode)
    : LevelGameManager(label, mode), m_SharedData(nullptr), m_Lightmaps(label), m_SceneRanges(label),
      m_UseShadowmask(true)
{
    // The shared block is not made here but on first need, so the methods that read it have to
    // expect null.
    m_GISettings.Reset();
}

// Gives up this object's reference only; a block handed out by AcquireSharedData lives on until
// its holder releases it.
LightmapSettings::~LightmapSettings()
{
    if (m_SharedData != nullptr)
        m_SharedData->Release();
}

void LightmapSettings::AfterLoad(int32_t mode)
{
    Super::AfterLoad(mode);
    // The references are loaded by now, so the texture IDs can be resolved. Probes are handed over
    // only by the settings in force, as other scenes' settings load through here too.
    UpdateSharedData();
    if (GetLightmapSettings() == this)
        HandOverSceneLightProbes();
}

void LightmapSettings::Reset()
{
    Super::Reset();
    m_UseShadowmask = true;
    m_GISettings.Reset();
}

// Every write to the shared block goes through here. A block that others hold is replaced by a
// copy, so what they read never changes under them. The returned reference should not be kept,
// since a later call may replace the block again.
SharedLightmapSettingsData& LightmapSettings::MakeSharedDataPrivate()
{
    if (m_SharedData == nullptr)
        m_SharedData = CORVA_NEW(SharedLightmapSettingsData, kMemRenderer)(kMemRenderer);
    else if (m_SharedData->GetRefCount() > 1)
    {
        SharedLightmapSettingsData* copy =
            CORVA_NEW(SharedLightmapSettingsData, kMemRenderer)(kMemRenderer, *m_SharedData);
        // Released only after the copy is made, since the other holders may let go of the old
        // block at any time.
        m_SharedData->Release();
        m_SharedData = copy;
    }
    return *m_SharedData;
}

// The caller owns the added reference and must call Release. From then on, until it does, the next
// change made here works on a copy.
SharedLightmapSettingsData* LightmapSettings::AcquireSharedData()
{
    if (m_SharedData == nullptr)
        MakeSharedDataPrivate();
    m_SharedData->AddRef();
    return m_SharedData;
}

// Rebuilds the baked entries and the shadow mask flag from m_Lightmaps, and has to run after each
// change to that list. The realtime lightmaps and the mode in the block are kept.
void LightmapSettings::UpdateSharedData()
{
    SharedLightmapSettingsData& shared = MakeSharedDataPrivate();
    shared.lightmaps.resize_uninitialized(m_Lightmaps.size());
    bool hasShadowMask = false;
    for (size_t i = 0; i < m_Lightmaps.size(); ++i)
    {
        const LightmapData& data = m_Lightmaps[i];
        // One entry per lightmap, even for an empty one, because renderers name their lightmap by
        // its position.
        shared.lightmaps[i] = LightmapEntry{TextureIDOrDefault(data.m_Lightmap), TextureIDOrDefault(data.m_DirLightmap),
                                            TextureIDOrDefault(data.m_ShadowMask)};
        hasShadowMask = hasShadowMask || data.m_ShadowMask.Resolve() != nullptr;
    }
    shared.hasShadowMask = hasShadowMask ? 1 : 0;
}

void LightmapSettings::SetRealtimeLightmaps(const RealtimeLightmapEntry* lightmaps, size_t count)
{
    SharedLightmapSettingsData& shared = MakeSharedDataPrivate();
    // A null list clears the realtime lightmaps whatever count came with it.
    if (lightmaps == nullptr)
        count = 0;
    shared.realtimeLightmaps.assign(lightmaps, lightmaps + count);
}

int32_t LightmapSettings::GetLightmapsMode() const
{
    // Without a shared block the mode reads as 1, directional.
    return m_SharedData != nullptr ? m_SharedData->lightmapsMode : 1;
}

void LightmapSettings::SetLightmapsMode(int32_t mode)
{
    // An unchanged mode returns early, which avoids copying a block that others hold.
    if (m_SharedData != nullptr && m_SharedData->lightmapsMode == mode)
        return;
    MakeSharedDataPrivate().lightmapsMode = mode;
}

void LightmapSettings::SetLightProbes(LightProbes* probes)
{
    // The reference is stored on any settings object, but the scene's probes change only if this
    // one is in force.
    m_LightProbes = PPtr<LightProbes>(probes);
    if (GetLightmapSettings() == this)
        HandOverSceneLightProbes();
}

bool LightmapSettings::HasLightProbes() const
{
    const LightProbes* probes = GetLightProbes();
    return probes != nullptr && probes->GetProbeCount() != 0;
}

bool LightmapSettings::HasLightProbeTetrahedra() const
{
    const LightProbes* probes = GetLightProbes();
    return probes != nullptr && probes->GetTetrahedronCount() != 0;
}

// --- Decode values ---------------------------------------------------------------------------

Vector4f LightmapSettings::GetLightmapDecodeValues() const
{
    // The first lightmap speaks for the whole list, so one set of decode values serves them all.
    // An empty list or a missing first texture falls back to format 0.
    const Texture2D* first = !m_Lightmaps.empty() ? m_Lightmaps[0].m_Lightmap.Resolve() : nullptr;
    if (first == nullptr)
        return GetTextureDecodeValues(0, 0);
    // The texture's stored colour space counts only while the active colour space is 1; otherwise
    // 0 is passed.
    const int32_t linear = GetActiveColorSpace() == 1 ? first->GetStoredColorSpace() : 0;
    return GetTextureDecodeValues(first->GetLightmapFormat(), linear);
}

Vector4f LightmapSettings::GetRealtimeLightmapDecodeValues() const
{
    const IEnlighten* gi = GetIEnlighten();
    // A range of 5 is also used when there is no GI module. In colour space 0 the result is then
    // (5, 0.4545, 0, 0).
    const float range = gi != nullptr && gi->GetIrradianceFormat() == kRGB9e5Format ? 1.0f : 5.0f;
    const float gamma = GetActiveColorSpace() == 0 ? kGammaDecode : 1.0f;
    return Vector4f(range, gamma, 0.0f, 0.0f);
}

// --- Scenes ----------------------------------------------------------------------------------

bool LightmapSettings::AppendLightmaps(int32_t sceneHandle, const dynamic_array<LightmapData>& lightmaps)
{
    const size_t count = lightmaps.size();
    // A scene without lightmaps succeeds but gets no range, so RemoveSceneLightmaps later finds
    // nothing to do for it.
    if (count == 0)
        return true;
    // All or nothing: a scene whose lightmaps do not all fit adds none, and the list and ranges
    // stay as they were.
    if (m_Lightmaps.size() + count > size_t(kMaxLightmaps))
    {
        LogReportFormat(kLogModeError, GetInstanceID(),
                        "Can't append %i lightmaps, since that would exceed the %i lightmaps limit. ", int32_t(count),
                        kMaxLightmaps);
        return false;
    }
    // Taken before the insert, since the old size is where the new range starts. With 3 lightmaps
    // held, appending 2 records first index 3 and count 2.
    const int32_t first = int32_t(m_Lightmaps.size());
    m_Lightmaps.insert(m_Lightmaps.end(), lightmaps.begin(), lightmaps.end());
    AddSceneIndexRange(sceneHandle, first, int32_t(count), m_SceneRanges);
    UpdateSharedData();
    return true;
}

// Returns how many lightmaps went and the old index of the first one behind them, or nothing when
// no remaining index has to move. With ranges of 3, 2 and 4 lightmaps, removing the middle one
// returns (2, 5): a renderer at index 5 has to go to 3.
std::optional<std::pair<int32_t, int32_t>> LightmapSettings::RemoveSceneLightmaps(int32_t sceneHandle)
{
    const int32_t rangeIndex = FindSceneIndexRange(m_SceneRanges, sceneHandle);
    if (rangeIndex < 0)
        return std::nullopt;
    const SceneIndexRange range = m_SceneRanges[size_t(rangeIndex)];
    // The ranges are the settings' own; clamped all the same so that the
    // lightmaps removed are always ones the list holds.
    const size_t first = std::min(size_t(std::max(range.firstIndex, 0)), m_Lightmaps.size());
    const size_t count = std::min(size_t(std::max(range.count, 0)), m_Lightmaps.size() - first);
    m_Lightmaps.erase(m_Lightmaps.begin() + first, m_Lightmaps.begin() + first + count);
    m_SceneRanges.erase(m_SceneRanges.begin() + rangeIndex);
    // The ranges behind the removed one start earlier now. This relies on their being in list
    // order, which appending at the end gives.
    for (size_t i = size_t(rangeIndex); i < m_SceneRanges.size(); ++i)
        m_SceneRanges[i].firstIndex -= int32_t(count);
    UpdateSharedData();
    // The removed range was the last one, so no lightmap has changed its place.
    if (size_t(rangeIndex) == m_SceneRanges.size())
        return std::nullopt;
    return std::make_pair(int32_t(count), int32_t(first + count));
}

// Assigns the whole current list to one scene, which suits a load that replaces the scenes before
// it.
void LightmapSettings::ResetSceneRanges(int32_t sceneHandle)
{
    m_EnlightenSceneMapping.ResetSceneRanges(sceneHandle);
    SetSingleSceneIndexRange(sceneHandle, int32_t(m_Lightmaps.size()), m_SceneRanges);
}

// Takes over the lighting of a scene loaded beside the present ones. Its renderers count lightmaps
// from 0, so their indices move up by what is already held. The caller hands the probes over
// afterwards.
void LightmapSettings::MergeLoadedScene(int32_t sceneHandle, const LoadedObjectQueue& loadedObjects)
{
    LightmapSettings* loaded = nullptr;
    dynamic_array<Renderer*> renderers(kMemTempAlloc);
    for (int bucket = 0; bucket < LoadedObjectQueue::kBucketCount; ++bucket)
        for (const LoadedObjectQueue::Entry& entry : loadedObjects.GetBucket(bucket))
        {
            Object* object = entry.object;
            if (object == nullptr)
                continue;
            // The first settings object found is the loaded scene's; its renderers are gathered in
            // the same pass, as they may come before it in the queue.
            if (loaded == nullptr && object->Is<LightmapSettings>())
                loaded = static_cast<LightmapSettings*>(object);
            else if (object->Is<Renderer>())
                renderers.push_back(static_cast<Renderer*>(object));
        }
    if (loaded == nullptr || loaded == this)
        return;

    const dynamic_array<LightmapData>& lightmaps = loaded->m_Lightmaps;
    EnlightenSceneMapping& mapping = loaded->m_EnlightenSceneMapping;
    // Only a warning: the current mode stays in force for the loaded lightmaps too. A scene that
    // brings no lighting is not reported.
    if ((!lightmaps.empty() || !mapping.GetSystems().empty()) && loaded->GetLightmapsMode() != GetLightmapsMode())
        LogReportFormat(kLogModeWarning, GetInstanceID(),
                        "The loaded level has a different lightmaps mode than the current one. Current: %s. Loaded: "
                        "%s. Will use: %s.",
                        LightmapsModeName(GetLightmapsMode()), LightmapsModeName(loaded->GetLightmapsMode()),
                        LightmapsModeName(GetLightmapsMode()));

    // The limit is tested before any index moves: refused lightmaps leave
    // the loaded renderers without one.
    const size_t lightmapShift = m_Lightmaps.size();
    // Both shifts are read before anything is appended; afterwards the sizes would include the new
    // scene's own entries.
    const size_t atlasShift = m_EnlightenSceneMapping.GetSystemAtlases().size();
    const bool fits = lightmapShift + lightmaps.size() <= size_t(kMaxLightmaps);
    // A scene that brings no lightmaps and no systems leaves its renderers
    // as they are.
    const bool bringsLighting = !lightmaps.empty() || !mapping.GetSystems().empty();
    // When both lists are empty and everything fits, the shifts are 0 and the stored indices are
    // right already.
    if (bringsLighting && (lightmapShift != 0 || atlasShift != 0 || !fits))
    {
        bool overflowed = false;
        for (Renderer* renderer : renderers)
        {
            const uint16_t baked = renderer->GetLightmapIndex();
            // Refused lightmaps never enter the list, so an index kept or shifted would name
            // another scene's lightmap. With 3 held and room enough, index 1 becomes 4.
            if (!fits)
                renderer->SetLightmapIndex(baked < kFirstSpecialIndex ? kNoLightmap : baked);
            else
                renderer->SetLightmapIndex(ShiftIndexUp(baked, lightmapShift, overflowed));
            // Moved even when the baked lightmaps are refused, since the GI mapping below is
            // appended all the same.
            renderer->SetRealtimeLightmapIndex(
                ShiftIndexUp(renderer->GetRealtimeLightmapIndex(), atlasShift, overflowed));
        }
        if (overflowed)
            LogReportFormat(kLogModeError, loaded->GetInstanceID(),
                            "Renderers of the loaded scene name lightmaps past the %i lightmaps limit: they are drawn "
                            "without a lightmap.",
                            kMaxLightmaps);
    }
    // Checks the limit again and logs the error when the lightmaps do not fit.
    AppendLightmaps(sceneHandle, lightmaps);

    if (!mapping.GetSystems().empty())
    {
        // A mapping without ranges is first given one for its scene, so that its entries have an
        // owner when they are merged.
        if (mapping.GetSceneRanges().empty())
            mapping.ResetSceneRanges(sceneHandle);
        m_EnlightenSceneMapping.AppendSceneMapping(sceneHandle, mapping);
    }

    LightProbes* probes = loaded->GetLightProbes();
    // The latest loaded scene with probes wins; one without any leaves the current probes in
    // place.
    if (probes != nullptr && probes->GetProbeCount() != 0)
        m_LightProbes = PPtr<LightProbes>(probes);
}

// Makes this object continue with the lighting that was in force. Its own lightmaps mode, GI
// settings and shadowmask flag are left alone.
void LightmapSettings::CopyFromPreviousActive(const LightmapSettings& previous)
{
    if (&previous == this)
        return;
    m_LightProbes = previous.m_LightProbes;
    m_Lightmaps.assign(previous.m_Lightmaps.begin(), previous.m_Lightmaps.end());
    m_SceneRanges.assign(previous.m_SceneRanges.begin(), previous.m_SceneRanges.end());
    m_EnlightenSceneMapping = previous.m_EnlightenSceneMapping;
    UpdateSharedData();
    // UpdateSharedData rebuilds only the baked entries, so the realtime ones are copied
    // separately. They exist only in the shared block, which the previous settings may not have.
    if (previous.m_SharedData != nullptr)
        SetRealtimeLightmaps(previous.m_SharedData->realtimeLightmaps.data(),
                             previous.m_SharedData->realtimeLightmaps.size());
}

// --- Module functions ------------------------------------------------------------------------

LightmapSettings* GetLightmapSettings()
{
    return GetGameManagerOfType<LightmapSettings>(kManagerLightmapSettings);
}

const GISettings* GetGISettings()
{
    const LightmapSettings* settings = GetLightmapSettings();
    return settings != nullptr ? &settings->GetGISettings() : nullptr;
}

// Without settings the scene's probes are set to null, so probes of a scene that has gone do not
// stay in use.
void HandOverSceneLightProbes()
{
    const LightmapSettings* settings = GetLightmapSettings();
    SetSceneLightProbes(settings != nullptr ? settings->GetLightProbes() : nullptr);
}

// The counterpart of ShiftIndexUp. With a threshold of 5 and a count of 2, index 5 becomes 3 and
// index 4 stays. Marker values are never moved.
void ShiftLightmapIndicesDown(Renderer* const* renderers, size_t count, const LightmapIndexShift& shift)
{
    for (size_t i = 0; i < count; ++i)
    {
        Renderer& renderer = *renderers[i];
        const uint16_t baked = renderer.GetLightmapIndex();
        if (baked < kFirstSpecialIndex && int32_t(baked) >= shift.bakedThreshold)
            renderer.SetLightmapIndex(uint16_t(baked - shift.bakedCount));
        const uint16_t realtime = renderer.GetRealtimeLightmapIndex();
        if (realtime < kFirstSpecialIndex && int32_t(realtime) >= shift.realtimeThreshold)
            renderer.SetRealtimeLightmapIndex(uint16_t(realtime - shift.realtimeCount));
    }
}

void LightmapSettingsAfterSceneLoad(int32_t sceneHandle, LoadedObjectQueue& loadedObjects, int32_t loadMode)
{
    if (LightmapSettings* settings = GetLightmapSettings())
    {
        // Modes 1 and 5 add the scene to those present, so its data is merged. In other modes the
        // settings in force hold just this scene's data, and only the ownership ranges are set.
        if (loadMode == 1 || loadMode == 5)
            settings->MergeLoadedScene(sceneHandle, loadedObjects);
        else
            settings->ResetSceneRanges(sceneHandle);
    }
    // Runs after the merge or reset, so the scene's ranges are in place when its GI is loaded.
    if (IEnlighten* gi = GetIEnlighten())
        gi->LoadSceneGI(sceneHandle);
    HandOverSceneLightProbes();
}

// Both kinds of lightmaps are removed first and their shifts collected, so the renderers are
// gathered and walked only once.
void LightmapSettingsAfterSceneUnload(int32_t sceneHandle)
{
    LightmapSettings* settings = GetLightmapSettings();
    if (settings == nullptr)
        return;
    LightmapIndexShift shift;
    bool changed = false;
    EnlightenSceneMapping& mapping = settings->GetEnlightenSceneMapping();
    const int32_t rangeIndex = mapping.FindSceneRange(sceneHandle);
    if (rangeIndex >= 0)
    {
        const std::pair<int32_t, int32_t> atlases = mapping.RemoveSceneRange(rangeIndex);
        if (atlases.second != 0)
        {
            shift.realtimeThreshold = atlases.first;
            // Negated because ShiftLightmapIndicesDown subtracts its count: -2 is stored as 2 and
            // turns index 7 into 5.
            shift.realtimeCount = -atlases.second;
            changed = true;
        }
        if (IEnlighten* gi = GetIEnlighten())
            gi->UpdateGIData("");
    }
    // Empty when the scene had no range or its lightmaps were the last in the list; baked indices
    // then need no shift.
    if (const std::optional<std::pair<int32_t, int32_t>> lightmaps = settings->RemoveSceneLightmaps(sceneHandle))
    {
        shift.bakedCount = lightmaps->first;
        shift.bakedThreshold = lightmaps->second;
        changed = true;
    }
    if (changed)
    {
        // Renderers of assets (prefabs) keep the indices they were stored with.
        dynamic_array<Renderer*> renderers(kMemTempAlloc);
        CollectNonPersistentRenderers(renderers);
        ShiftLightmapIndicesDown(renderers.data(), renderers.size(), shift);
    }
    HandOverSceneLightProbes();
}

// Expects both scenes to exist still, as the copy reads the previous scene's settings. If either
// has none, nothing is copied, but the probes are handed over all the same.
void LightmapSettingsActiveSceneChanged(int32_t previousScene, int32_t newScene)
{
    const LightmapSettings* previous = SceneLightmapSettings(previousScene);
    LightmapSettings* current = SceneLightmapSettings(newScene);
    if (previous != nullptr && current != nullptr)
        current->CopyFromPreviousActive(*previous);
    HandOverSceneLightProbes();
}
