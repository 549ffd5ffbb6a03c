/*
 * Keeps the enabled lights in one list and keeps the values derived from them current: final
 * colour, spot and area values and the device light. Each light holds a counted SharedLightData
 * block, and its updates first go through an unshare step that clones the block if it has other
 * holders. The light manager registers with the transform change dispatch and, on a refresh,
 * recomputes only listed lights whose transform changed. Halos and flares live in separate
 * managers, reached through handles the light creates, updates and deletes. The main light is
 * chosen by brightness, with a large bonus for shadows.
 */
#include "Runtime/GI/Light.h"

#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Core/GameObject.h"
#include "Runtime/Core/Math/ColorSpaceConversion.h"
#include "Runtime/Core/Math/ColorUtility.h"
#include "Runtime/Core/PPtr.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/GI/RenderSettings.h"
#include "Runtime/GI/RendererScene.h"
#include "Runtime/Services/Logging/LogAssert.h"

#include <algorithm>
#include <cmath>

namespace
{
constinit LightManager* s_LightManager = nullptr;
constinit HaloManagerInterface* s_HaloManager = nullptr;
constinit FlareManagerInterface* s_FlareManager = nullptr;
std::atomic<int32_t> s_LiveLightData{0};

constexpr float kPi = 3.14159265358979f;
// Hide flags of objects kept out of the main-light search.
constexpr uint32_t kHideAndDontSave = 61;

// Runs when the last reference goes, and gives back the block's own reference to the falloff
// table.
void DestroyLightData(const SharedLightData* data)
{
    if (data->falloffTable != nullptr)
        data->falloffTable->Release();
    s_LiveLightData.fetch_sub(1, std::memory_order_relaxed);
    DeleteWithLabel(const_cast<SharedLightData*>(data), data->memLabel);
}

uint32_t LayerMaskOf(const Transform* transform)
{
    const GameObject* gameObject = transform != nullptr ? transform->GetGameObjectPtr() : nullptr;
    return gameObject != nullptr ? 1u << gameObject->GetLayer() : 1u;
}

ColorRGBAf LinearToGammaRGB(const ColorRGBAf& c)
{
    return ColorRGBAf(LinearToGammaSpace(c.r), LinearToGammaSpace(c.g), LinearToGammaSpace(c.b), c.a);
}

void RefreshLightTransformsHook()
{
    if (s_LightManager != nullptr)
        s_LightManager->UpdateAllLightTransformData();
}
} // namespace

CorvaInputLightFalloffTable::CorvaInputLightFalloffTable(MemLabel label)
    : m_Label(label), m_Data(static_cast<float*>(CORVA_MALLOC_ALIGNED(label, 16 * sizeof(float), 16)))
{
    std::fill(m_Data, m_Data + 16, 0.0f);
}

void CorvaInputLightFalloffTable::FreeData()
{
    // The label is copied out first, because the deletion destroys the member that holds it.
    MemLabel label = m_Label;
    DeleteWithLabel(this, label);
}

CorvaInputLightFalloffTable::~CorvaInputLightFalloffTable()
{
    CORVA_FREE(m_Label, m_Data);
}

void CorvaInputLightFalloffTable::Release()
{
    // fetch_sub returns the count before the drop, so the last holder sees 1, computes 0 and frees
    // the table.
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) - 1 < 1)
        FreeData();
}

SharedLightData* SharedLightData::Create(MemLabel label, int32_t ownerInstanceID)
{
    SharedLightData* data = CORVA_NEW(SharedLightData, label)();
    data->memLabel = label;
    data->ownerInstanceID = ownerInstanceID;
    data->localToWorld.SetIdentity();
    data->worldToLocal.SetIdentity();
    s_LiveLightData.fetch_add(1, std::memory_order_relaxed);
    return data;
}

// The copy takes its own reference to the falloff table, because both blocks will release it. The
// reference count is not copied, so the source's other holders do not count for the clone.
SharedLightData* SharedLightData::Clone() const
{
    SharedLightData* copy = CORVA_NEW(SharedLightData, memLabel)();
    static_cast<LightValues&>(*copy) = *this;
    copy->commandBuffers = commandBuffers;
    copy->falloffTable = falloffTable;
    if (falloffTable != nullptr)
        falloffTable->Retain();
    s_LiveLightData.fetch_add(1, std::memory_order_relaxed);
    return copy;
}

void SharedLightData::Release() const
{
    if (refCount.fetch_sub(1, std::memory_order_release) == 1)
    {
        // Every other holder's writes happen before the free.
        std::atomic_thread_fence(std::memory_order_acquire);
        DestroyLightData(this);
    }
}

int32_t SharedLightData::GetLiveCount()
{
    return s_LiveLightData.load(std::memory_order_relaxed);
}

// Reads localToWorld for the position and direction, so the matrix must be current before the
// call. It writes in place, so the block must not be shared.
void PrecalcLightData(SharedLightData& data)
{
    const GraphicsSettings* graphics = GetGraphicsSettingsPtr();
    const bool linearIntensity = graphics != nullptr && graphics->GetLightsUseLinearIntensity();
    const ColorRGBAf& c = data.color;
    // With linear intensity the colour is converted and then scaled; otherwise it is scaled and
    // then converted. A channel of 0.5 at intensity 2 gives about 0.214 * 2 = 0.43 the first way
    // (temperature off) and 1.0 the second way, where colour temperature plays no part.
    if (linearIntensity)
    {
        ColorRGBAf temperature(1, 1, 1, 1);
        if (data.useColorTemperature)
            temperature = ColorTemperatureToRGB(data.colorTemperature);
        data.finalColor =
            ColorRGBAf(GammaToLinearSpace(c.r) * data.intensity * temperature.r,
                       GammaToLinearSpace(c.g) * data.intensity * temperature.g,
                       GammaToLinearSpace(c.b) * data.intensity * temperature.b, c.a * data.intensity * temperature.a);
    }
    else
    {
        data.finalColor = ColorRGBAf(GammaToLinearSpace(c.r * data.intensity), GammaToLinearSpace(c.g * data.intensity),
                                     GammaToLinearSpace(c.b * data.intensity), c.a * data.intensity);
    }

    // Half the cone angle in radians: a 90 degree spot gives pi / 4, so the cotangent is 1 and the
    // inverse cosine about 1.414.
    const float halfAngle = data.spotAngle * 0.5f / 360.0f * 2.0f * kPi;
    data.spotCotangent = std::cos(halfAngle) / std::sin(halfAngle);
    data.spotInverseCosine = 1.0f / std::cos(halfAngle);

    // Below this intensity the area formula takes the root of a negative
    // number; such lights are never lit, so their range is 0, not NaN.
    data.areaRange = data.intensity > 0.005f
                         ? std::sqrt(data.intensity / 0.005f - 1.0f) * std::max(data.areaWidth, data.areaHeight) * 0.5f
                         : 0.0f;

    DeviceLight& device = data.deviceLight;
    // finalColor is linear, so gamma colour space (0) converts it back. RefreshHalo and
    // RefreshFlare depend on this choice.
    device.color = GetActiveColorSpace() == 0 ? LinearToGammaRGB(data.finalColor) : data.finalColor;
    const Vector3f position = data.localToWorld.GetPosition();
    const Vector3f forward = data.localToWorld.GetAxisZ();
    // Spot and point lights store a point with w = 1, a directional light its forward axis with w
    // = 0. A spotAngle of -1 goes to lights without a cone. A range of 10 gives an attenuation of
    // 25 / 100 = 0.25. The area case sets only the range.
    switch (data.type)
    {
    case kLightSpot:
        device.position = Vector4f(position.x, position.y, position.z, 1.0f);
        device.spotDirection = Vector4f(forward.x, forward.y, forward.z, 0.0f);
        device.range = data.range;
        device.attenuation = 25.0f / (data.range * data.range);
        device.spotAngle = data.spotAngle;
        break;
    case kLightDirectional:
        device.position = Vector4f(forward.x, forward.y, forward.z, 0.0f);
        device.spotDirection = Vector4f(1, 0, 0, 0);
        device.range = data.range;
        device.attenuation = 0.0f;
        device.spotAngle = -1.0f;
        break;
    case kLightPoint:
        device.position = Vector4f(position.x, position.y, position.z, 1.0f);
        device.spotDirection = Vector4f(1, 0, 0, 0);
        device.range = data.range;
        device.attenuation = 25.0f / (data.range * data.range);
        device.spotAngle = -1.0f;
        break;
    case kLightArea:
        device.range = data.areaRange;
        break;
    default:
        LogReportFormat(kLogModeError, data.ownerInstanceID, "Unsupported light type");
        // Returning here leaves the device light's previous type in place, although its colour is
        // already new.
        return;
    }
    device.type = data.type;
}

void SetHaloManager(HaloManagerInterface* manager)
{
    s_HaloManager = manager;
}

void SetFlareManager(FlareManagerInterface* manager)
{
    s_FlareManager = manager;
}

Light::Light(MemLabel label, int32_t instanceID, Transform* transform)
    : m_Data(SharedLightData::Create(label, instanceID)), m_Label(label), m_InstanceID(instanceID),
      m_Transform(transform)
{
}

// Disabling comes first so that the manager's list keeps no pointer to a destroyed light. The
// empty handles differ: 0 for a halo, -1 for a flare.
Light::~Light()
{
    SetEnabled(false);
    if (m_HaloHandle != 0 && s_HaloManager != nullptr)
        s_HaloManager->DeleteHalo(m_HaloHandle);
    if (m_FlareHandle != -1 && s_FlareManager != nullptr)
        s_FlareManager->DeleteFlare(m_FlareHandle);
    m_Data->Release();
}

SharedLightData& Light::GetWritableLightData()
{
    UnshareLightData();
    return *m_Data;
}

// Copy on write: if the block has other holders, the light moves to a clone and they keep the old
// one unchanged. A reference to the light data taken earlier may then still point at the old
// block, so fetch it again after this call.
void Light::UnshareLightData()
{
    if (m_Data->GetRefCount() == 1)
        return;
    SharedLightData* fresh = m_Data->Clone();
    m_Data->Release();
    m_Data = fresh;
}

// The flag is stored even without a manager, but the light joins the list only if a manager exists
// at that moment. Setting the current value again does nothing.
void Light::SetEnabled(bool enabled)
{
    if (enabled == m_Enabled)
        return;
    m_Enabled = enabled;
    if (s_LightManager == nullptr)
        return;
    if (enabled)
        s_LightManager->AddLight(*this);
    else if (IsInList())
        s_LightManager->RemoveLight(*this);
}

bool Light::IsActiveAndEnabled() const
{
    if (!m_Enabled)
        return false;
    const GameObject* gameObject = m_Transform != nullptr ? m_Transform->GetGameObjectPtr() : nullptr;
    // A light without a transform or game object counts as active, so its own flag decides.
    return gameObject == nullptr || gameObject->IsActive();
}

// PrecalcLightData must run before the two refreshes, because both read the deviceLight.color it
// computes.
void Light::Precalc()
{
    UnshareLightData();
    const Object* cookie = m_Data->cookie != 0 ? ResolveInstanceID(m_Data->cookie) : nullptr;
    m_Data->hasCookie = cookie != nullptr ? 1 : 0;
    PrecalcLightData(*m_Data);
    RefreshHalo();
    RefreshFlare();
}

// Unlike Precalc, this leaves the halo, flare and cookie flag alone. Without a transform the
// matrices stay as they are and only the derived values are recomputed.
void Light::UpdateTransformAndDerivedValues()
{
    UnshareLightData();
    if (m_Transform != nullptr)
    {
        m_Data->localToWorld = m_Transform->GetLocalToWorldMatrixNoScale();
        m_Data->worldToLocal = m_Transform->GetWorldToLocalMatrixNoScale();
    }
    PrecalcLightData(*m_Data);
}

// A listed light returns early unless its transform carries the change bit of the manager's
// interest; for interest 5 that is 1 << 5 = 32. If the bit is set, the changed lights are
// refreshed together, not just this one.
void Light::EnsureTransformUpToDate()
{
    if (IsInList() && s_LightManager != nullptr && m_Transform != nullptr)
    {
        const TransformHierarchy* hierarchy = m_Transform->GetHierarchy();
        const TransformChangeSystemID interest = s_LightManager->GetTransformInterest();
        if (hierarchy == nullptr || interest < 0 ||
            (hierarchy->changedSystems[m_Transform->GetHierarchyIndex()] & (1u << interest)) == 0)
            return;
    }
    if (s_LightManager != nullptr)
        s_LightManager->UpdateAllLightTransformData();
    // A light outside the list is not tracked: it reads its transform itself.
    if (!IsInList())
        UpdateTransformAndDerivedValues();
}

void Light::RefreshHalo()
{
    const RenderSettings* settings = GetRenderSettings();
    const bool wanted = m_Data->drawHalo && IsActiveAndEnabled() && s_HaloManager != nullptr;
    if (!wanted)
    {
        if (m_HaloHandle != 0 && s_HaloManager != nullptr)
            s_HaloManager->DeleteHalo(m_HaloHandle);
        m_HaloHandle = 0;
        return;
    }
    // AddHalo may answer 0, the empty handle; the light then has no halo until a later refresh
    // tries again.
    if (m_HaloHandle == 0)
    {
        m_HaloHandle = s_HaloManager->AddHalo();
        if (m_HaloHandle == 0)
            return;
    }
    const float strength = settings != nullptr ? settings->GetHaloStrength() : 0.5f;
    ColorRGBAf color = m_Data->deviceLight.color;
    // In linear space (1) the device colour is linear and needs converting; otherwise
    // PrecalcLightData has already made it gamma. The halo thus gets a gamma colour either way.
    if (GetActiveColorSpace() == 1)
        color = LinearToGammaRGB(color);
    const float scale = LinearToGammaSpace(strength);
    color = ColorRGBAf(color.r * scale, color.g * scale, color.b * scale, color.a * scale);
    // Area lights size the halo by their longer side, the others by range: strength 0.5 and range
    // 10 give a size of 5.
    const float extent = m_Data->type == kLightArea ? std::max(m_Data->areaWidth, m_Data->areaHeight) : m_Data->range;
    s_HaloManager->UpdateHalo(m_HaloHandle, m_Transform, color, LayerMaskOf(m_Transform), strength * extent);
}

// The flare asset must still resolve, so one that has been destroyed leads to the flare's deletion
// at the next refresh.
void Light::RefreshFlare()
{
    const RenderSettings* settings = GetRenderSettings();
    const bool wanted =
        m_Flare != 0 && ResolveInstanceID(m_Flare) != nullptr && IsActiveAndEnabled() && s_FlareManager != nullptr;
    if (!wanted)
    {
        if (m_FlareHandle != -1 && s_FlareManager != nullptr)
            s_FlareManager->DeleteFlare(m_FlareHandle);
        m_FlareHandle = -1;
        return;
    }
    if (m_FlareHandle == -1)
        m_FlareHandle = s_FlareManager->AddFlare();
    ColorRGBAf color = m_Data->deviceLight.color;
    if (GetActiveColorSpace() == 1)
        color = LinearToGammaRGB(color);
    s_FlareManager->UpdateFlare(m_FlareHandle, m_Flare, m_Transform, m_Data->type == kLightDirectional, color,
                                LayerMaskOf(m_Transform), 6, settings != nullptr ? settings->GetFlareStrength() : 1.0f,
                                settings != nullptr ? settings->GetFlareFadeSpeed() : 3.0f);
}

// m_Head is a sentinel that closes the list into a ring, and a head pointing at itself means an
// empty list. Linking and unlinking therefore need no null checks.
LightManager::LightManager() : m_Head(kMemDefault, 0, nullptr)
{
    m_Head.m_Previous = &m_Head;
    m_Head.m_Next = &m_Head;
    if (TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr())
        m_TransformInterest =
            dispatch->RegisterSystem(kTransformChangePosition | kTransformChangeRotation | kTransformChangeScale);
}

LightManager::~LightManager()
{
    // Lights leave while the dispatch registration still exists, because RemoveLight uses it to
    // clear their transform interest.
    while (m_Head.m_Next != &m_Head)
        RemoveLight(*m_Head.m_Next);
    // The head is no light of the list.
    m_Head.m_Previous = nullptr;
    m_Head.m_Next = nullptr;
    for (CorvaInputLightFalloffTable* table : m_FalloffTables)
        table->Release();
    if (TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr())
        dispatch->UnregisterSystem(m_TransformInterest);
}

void LightManager::AddLight(Light& light)
{
    if (light.IsInList())
        return;
    // The light goes in just before the head, at the tail, so iteration follows the order of
    // joining.
    light.m_Previous = m_Head.m_Previous;
    light.m_Next = &m_Head;
    m_Head.m_Previous->m_Next = &light;
    m_Head.m_Previous = &light;
    ++m_LightCount;
    if (light.m_Transform != nullptr && m_TransformInterest >= 0)
    {
        light.m_Transform->EnsureHierarchy();
        if (TransformHierarchy* hierarchy = light.m_Transform->GetHierarchy())
            GetTransformChangeDispatch().SetSystemInterested(*hierarchy, light.m_Transform->GetHierarchyIndex(),
                                                             m_TransformInterest, true);
    }
    // Joining the list reads the transform as it is now.
    light.UpdateTransformAndDerivedValues();
}

void LightManager::RemoveLight(Light& light)
{
    if (!light.IsInList())
        return;
    light.m_Previous->m_Next = light.m_Next;
    light.m_Next->m_Previous = light.m_Previous;
    light.m_Previous = nullptr;
    light.m_Next = nullptr;
    --m_LightCount;
    if (light.m_Transform != nullptr && m_TransformInterest >= 0)
        if (TransformHierarchy* hierarchy = light.m_Transform->GetHierarchy())
            GetTransformChangeDispatch().SetSystemInterested(*hierarchy, light.m_Transform->GetHierarchyIndex(),
                                                             m_TransformInterest, false);
}

// Collects the changed transforms and sorts their pointers, so that each listed light can be
// matched by binary search rather than by a scan. Lights without a transform are skipped.
void LightManager::UpdateAllLightTransformData()
{
    if (m_TransformInterest < 0 || GetTransformChangeDispatchPtr() == nullptr)
        return;
    dynamic_array<TransformAccess> changed(kMemTempAlloc);
    GetTransformChangeDispatch().GetChangedTransforms(m_TransformInterest, changed);
    if (changed.empty())
        return;
    dynamic_array<const Transform*> moved(kMemTempAlloc);
    moved.reserve(changed.size());
    for (const TransformAccess& access : changed)
        moved.push_back(access.hierarchy->transforms[access.index]);
    std::sort(moved.begin(), moved.end());
    for (Light* light = First(); light != End(); light = light->m_Next)
        if (light->m_Transform != nullptr && std::binary_search(moved.begin(), moved.end(), light->m_Transform))
            light->UpdateTransformAndDerivedValues();
}

void LightManager::AddFalloffTable(CorvaInputLightFalloffTable* table)
{
    table->Retain();
    m_FalloffTables.push_back(table);
}

LightManager* GetLightManager()
{
    return s_LightManager;
}

void CreateLightManager()
{
    if (s_LightManager != nullptr)
        return;
    s_LightManager = CORVA_NEW(LightManager, kMemRenderer)();
    SetLightTransformRefreshHook(&RefreshLightTransformsHook);
}

void DestroyLightManager()
{
    if (s_LightManager == nullptr)
        return;
    // The hook goes before the manager is deleted, so that a transform refresh cannot enter a
    // manager being destroyed. CreateLightManager installs it only once the manager exists.
    SetLightTransformRefreshHook(nullptr);
    CORVA_DELETE(s_LightManager, kMemRenderer);
    s_LightManager = nullptr;
}

// The score is the colour's luminance times intensity, and shadows multiply it by 16: a white
// shadowed light of intensity 1 scores 16 and beats an unshadowed one of intensity 10. On a tie
// the earlier light stays. Starting at -1 lets a black light with score 0 still win; -1 is
// returned if none qualifies.
int32_t FindMainLightIndex(const Light* const* lights, size_t count)
{
    float best = -1.0f;
    int32_t bestIndex = -1;
    for (size_t i = 0; i < count; ++i)
    {
        const SharedLightData& data = lights[i]->GetLightData();
        if (data.renderMode == kLightRenderNotImportant)
            continue;
        float score = (0.3f * data.color.r + 0.59f * data.color.g + 0.11f * data.color.b) * data.intensity;
        if (data.shadows.type != kShadowNone)
            score *= 16.0f;
        if (score > best)
        {
            best = score;
            bestIndex = int32_t(i);
        }
    }
    return bestIndex;
}

Light* FindMainLight(bool onlyLitLights)
{
    if (s_LightManager == nullptr)
        return nullptr;
    dynamic_array<Light*> candidates(kMemTempAlloc);
    for (Light* light = s_LightManager->First(); light != s_LightManager->End(); light = LightManager::Next(*light))
    {
        // A light is skipped only when all the bits of the mask are set; one with just some of
        // them stays in the search.
        if ((light->GetHideFlags() & kHideAndDontSave) == kHideAndDontSave)
            continue;
        if (light->GetLightData().type != kLightDirectional)
            continue;
        if (onlyLitLights)
        {
            // The transform is refreshed before the lit test, so that the test reads current
            // derived values.
            light->EnsureTransformUpToDate();
            if (!IsLightLitForMask(light->GetLightData(), 0xFFFFFFFFu))
                continue;
        }
        candidates.push_back(light);
    }
    // The index counts within candidates, not within the manager's list, and is -1 when there are
    // no candidates.
    const int32_t index = FindMainLightIndex(candidates.data(), candidates.size());
    return index >= 0 ? candidates[size_t(index)] : nullptr;
}
