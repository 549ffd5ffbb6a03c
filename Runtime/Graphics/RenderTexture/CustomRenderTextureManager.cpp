/*
 * Brings custom render textures up to date once per frame, from a player loop slot that Create
 * hooks up. Textures sit in several lists: Update refreshes pending dependencies, readies the
 * registered textures, then initialises and updates those queued once and those served
 * periodically. Updates run in dependency order, so that a texture is drawn after the ones it
 * reads. The outer loops make one slice or cube face active at a time, and the slice methods draw
 * into whatever is active. The one-shot lists are emptied when the step ends, while the periodic
 * lists stay.
 */
#include "Runtime/Graphics/RenderTexture/CustomRenderTextureManager.h"

#include "Runtime/Camera/ImageFilters.h"
#include "Runtime/Core/PPtr.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceResourceCallbacks.h"
#include "Runtime/Graphics/RenderTexture/CustomRenderTexture.h"
#include "Runtime/Graphics/RenderTexture/DrawUtil.h"
#include "Runtime/Graphics/RenderTexture/RenderTargetClear.h"
#include "Runtime/Graphics/RenderTexture/TextureCopy.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Services/Logging/LogAssert.h"
#include "Runtime/Services/Time/TimeManager.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPassContext.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

namespace
{
// Null before Create and after Destroy, so the static entry points test it before use.
CustomRenderTextureManager* s_Instance = nullptr;

// An empty phase of the update group, after the GI runtime and before the
// frame renders.
constexpr int32_t kPlayerLoopSlotCustomRenderTextures = 87;
constexpr int kCubeFaces = 6;

void UpdateCustomRenderTexturesPhase()
{
    if (CustomRenderTextureManager* manager = CustomRenderTextureManager::GetInstance())
        manager->Update(false);
}

bool Contains(const dynamic_array<CustomRenderTexture*>& list, const CustomRenderTexture* texture)
{
    return std::find(list.begin(), list.end(), texture) != list.end();
}

// Keeps the array sorted and free of duplicates. With {3, 7}, adding 5 gives {3, 5, 7} and true,
// while adding 7 changes nothing and gives false; SortByDependencies uses that false as its
// "already reached" signal.
bool InsertSortedID(dynamic_array<int32_t>& ids, int32_t id)
{
    int32_t* at = std::lower_bound(ids.begin(), ids.end(), id);
    if (at != ids.end() && *at == id)
        return false;
    ids.insert(at, id);
    return true;
}

// A slice number of a zone edge; false when it has none (not finite).
bool ZoneSlice(double value, int64_t& slice)
{
    if (!std::isfinite(value))
        return false;
    // Truncates toward zero, so 2.9 gives 2 and -0.5 gives 0. The clamp comes before the cast
    // because converting a double outside the integer's range is undefined, and the 32-bit limits
    // let a caller add two results in 64 bits without overflow.
    slice = int64_t(std::clamp(std::trunc(value), double(INT32_MIN), double(INT32_MAX)));
    return true;
}

// The slice goes to a different argument by dimension: slice 3 of a cube is face 3 with depth
// slice 0, slice 3 of a volume is face -1 with depth slice 3, and a 2D texture gets -1 and 0
// whatever the slice.
void SetActiveSlice(RenderTexture* target, int32_t dimension, int32_t slice)
{
    RenderTexture::SetActive(target, 0, dimension == kTexDimCUBE ? slice : -1, dimension == kTexDim3D ? slice : 0);
}
} // namespace

CustomRenderTextureManager* CustomRenderTextureManager::GetInstance()
{
    return s_Instance;
}

// A second call does nothing while an instance exists. Device resources are not made here but in
// the first Update, or earlier if the device is recreated before that.
void CustomRenderTextureManager::Create()
{
    if (s_Instance != nullptr)
        return;
    s_Instance = CORVA_NEW(CustomRenderTextureManager, kMemTexture)();
    CallbackArray<>& recreated = GetGfxResourcesRecreatedCallbacks();
    if (!recreated.IsRegistered(&OnDeviceResetCallback))
        recreated.Register(&OnDeviceResetCallback);
    GetPlayerLoopTable().slots[kPlayerLoopSlotCustomRenderTextures] = &UpdateCustomRenderTexturesPhase;
}

void CustomRenderTextureManager::Destroy()
{
    if (s_Instance == nullptr)
        return;
    GetGfxResourcesRecreatedCallbacks().Unregister(&OnDeviceResetCallback);
    PlayerLoopFunction& slot = GetPlayerLoopTable().slots[kPlayerLoopSlotCustomRenderTextures];
    // The slot is emptied only if it still holds this phase, so a function put there by other code
    // is kept.
    if (slot == &UpdateCustomRenderTexturesPhase)
        slot = nullptr;
    CORVA_DELETE(s_Instance, kMemTexture);
    s_Instance = nullptr;
}

void CustomRenderTextureManager::OnDeviceResetCallback()
{
    if (s_Instance != nullptr)
        s_Instance->OnDeviceReset();
}

CustomRenderTextureManager::CustomRenderTextureManager()
{
    // Gives each list the texture memory label before anything is added to it.
    for (dynamic_array<CustomRenderTexture*>& list : m_Lists)
        list = dynamic_array<CustomRenderTexture*>(kMemTexture);
    m_CentersName.Init("CustomRenderTextureCenters");
    m_SizesAndRotationsName.Init("CustomRenderTextureSizesAndRotations");
    m_PrimitiveIDsName.Init("CustomRenderTexturePrimitiveIDs");
    m_ParametersName.Init("CustomRenderTextureParameters");
    m_InfoName.Init("_CustomRenderTextureInfo");
    m_SelfTexture2DName.Init("_SelfTexture2D");
    m_SelfTexture3DName.Init("_SelfTexture3D");
    m_SelfTextureCubeName.Init("_SelfTextureCube");
    m_ColorName.Init("_Color");
    m_MainTexName.Init("_MainTex");
}

CustomRenderTextureManager::~CustomRenderTextureManager()
{
    if (Material* blit = m_BlitMaterial.Resolve())
        DestroySingleObject(blit);
}

Material* CustomRenderTextureManager::GetBlitMaterial() const
{
    return m_BlitMaterial.Resolve();
}

// --- Lists -------------------------------------------------------------------------------------

void CustomRenderTextureManager::AddToList(List list, CustomRenderTexture* texture)
{
    if (texture != nullptr && !Contains(m_Lists[list], texture))
        m_Lists[list].push_back(texture);
}

void CustomRenderTextureManager::RemoveFromList(List list, CustomRenderTexture* texture)
{
    dynamic_array<CustomRenderTexture*>& textures = m_Lists[list];
    // std::remove closes the gap and keeps the order of the rest, so a periodic list that was
    // sorted stays sorted. For a texture not in the list the size stays the same.
    CustomRenderTexture** end = std::remove(textures.begin(), textures.end(), texture);
    textures.resize(size_t(end - textures.begin()));
}

// Must run before a texture's memory goes, since Update dereferences the list entries without a
// check.
void CustomRenderTextureManager::RemoveFromAllLists(CustomRenderTexture* texture)
{
    for (int list = 0; list < kListCount; ++list)
        RemoveFromList(List(list), texture);
}

CustomRenderTexture* CustomRenderTextureManager::FindTexture(int32_t instanceID) const
{
    for (CustomRenderTexture* texture : m_Lists[kAllList])
        if (texture->GetInstanceID() == instanceID)
            return texture;
    return nullptr;
}

CustomRenderTexture* CustomRenderTextureManager::FindTextureWithTextureID(TextureID id) const
{
    // Stops an invalid ID from matching a texture whose own ID is not valid either.
    if (!id.IsValid())
        return nullptr;
    for (CustomRenderTexture* texture : m_Lists[kAllList])
        if (texture->GetTextureID() == id)
            return texture;
    return nullptr;
}

// Reorders the list in place so that dependencies come first, by a depth-first walk that appends a
// texture after those it reads. For the list C, B, A, where C reads B and B reads A, the first
// loop places A, then the visit of C places B and finally C. Within a cycle the order depends on
// which member is reached first.
void CustomRenderTextureManager::SortByDependencies(dynamic_array<CustomRenderTexture*>& textures) const
{
    dynamic_array<CustomRenderTexture*> sorted(kMemTempAlloc);
    sorted.reserve(textures.size());
    dynamic_array<CustomRenderTexture*> members(kMemTempAlloc);
    members.assign(textures.begin(), textures.end());
    // Sorted by address only for the binary search below; the result takes its order from the
    // original list and the dependencies.
    std::sort(members.begin(), members.end());
    // Instance IDs reached so far: a cycle ends where it meets one of them.
    dynamic_array<int32_t> visited(kMemTempAlloc);
    for (CustomRenderTexture* texture : textures)
        if (texture->GetDependencies().empty() && InsertSortedID(visited, texture->GetInstanceID()))
            sorted.push_back(texture);

    // The lambda takes itself as a parameter so that it can recurse. The ID is marked before the
    // dependencies are walked, which is what ends a cycle.
    const auto visit = [&](const auto& self, CustomRenderTexture* texture) -> void
    {
        if (!InsertSortedID(visited, texture->GetInstanceID()))
            return;
        for (int32_t id : texture->GetDependencies())
            if (CustomRenderTexture* dependency = FindTexture(id))
                self(self, dependency);
        // A dependency outside the list is still walked, because it may lead to one that is
        // inside, but it is not added. If C reads X and X reads A, the list C, A still comes out
        // as A, C when X is not in it.
        if (std::binary_search(members.begin(), members.end(), texture))
            sorted.push_back(texture);
    };
    for (CustomRenderTexture* texture : textures)
        visit(visit, texture);
    textures.assign(sorted.begin(), sorted.end());
}

// Sets the three zone arrays at the full batch length with zeroes, whereas UpdateSlice passes only
// as many entries as its batch holds.
void CustomRenderTextureManager::PresizeMaterialArrays(Material& material) const
{
    const Vector4f vectors[CustomRenderTexture::kMaxZonesPerBatch] = {};
    const float floats[CustomRenderTexture::kMaxZonesPerBatch] = {};
    material.SetVectorArray(m_CentersName, vectors, CustomRenderTexture::kMaxZonesPerBatch);
    material.SetVectorArray(m_SizesAndRotationsName, vectors, CustomRenderTexture::kMaxZonesPerBatch);
    material.SetFloatArray(m_PrimitiveIDsName, floats, CustomRenderTexture::kMaxZonesPerBatch);
}

// --- Frame step --------------------------------------------------------------------------------

void CustomRenderTextureManager::CreateDeviceResources()
{
    if (m_BlitMaterial.Resolve() == nullptr)
    {
        ScriptMapper* mapper = GetScriptMapper();
        Shader* shader = mapper != nullptr ? mapper->FindShader(core::string("Hidden/BlitCopy")) : nullptr;
        if (shader != nullptr)
            m_BlitMaterial = PPtr<Material>(Material::CreateMaterial(*shader, Material::kEngineMaterialHideFlags));
    }
    GfxDevice* device = GetGfxDevice();
    if (m_DepthState == nullptr && device != nullptr)
    {
        // Zone draws neither test against depth nor write it.
        GfxDepthStateDesc desc;
        desc.depthWrite = 0;
        desc.depthFunc = kFuncAlways;
        m_DepthState = device->CreateDepthState(desc);
    }
}

void CustomRenderTextureManager::OnDeviceReset()
{
    // The device's own state objects went with the old device.
    m_DepthState = nullptr;
    CreateDeviceResources();
    for (CustomRenderTexture* texture : m_Lists[kAllList])
    {
        if (Material* material = texture->GetMaterial())
            PresizeMaterialArrays(*material);
        // Non-periodic textures are queued to be initialised and drawn again on the new device.
        // Periodic ones need no queueing, as their lists are served by each Update anyway.
        if (texture->GetInitializationMode() != CustomRenderTexture::kModePeriodic)
            AddToList(kPendingInitializeList, texture);
        if (texture->GetUpdateMode() != CustomRenderTexture::kModePeriodic)
            AddToList(kPendingUpdateList, texture);
    }
}

// Runs at most once per frame number unless forced. The frame is recorded before the work starts,
// so an unforced call made from within the step returns at once.
void CustomRenderTextureManager::Update(bool force)
{
    const TimeManager* time = GetTimeManager();
    const int32_t frame = time != nullptr ? time->GetFrameCount() : 0;
    if (frame == m_LastUpdateFrame && !force)
        return;
    m_LastUpdateFrame = frame;
    if (m_Initialized == 0)
    {
        CreateDeviceResources();
        m_Initialized = 1;
    }

    // Dependencies are refreshed before any sorting, since SortByDependencies reads them.
    for (CustomRenderTexture* texture : m_Lists[kPendingRefreshList])
        texture->RefreshDependencies();
    m_Lists[kPendingRefreshList].clear();

    const float dt = time != nullptr ? time->GetDeltaTime() : 0.0f;
    for (CustomRenderTexture* texture : m_Lists[kAllList])
    {
        texture->AddTimeSinceLastUpdate(dt);
        // The texture, its zone arrays and its second buffer are readied here for all registered
        // textures, because the initialise and update passes below only read them.
        texture->Create();
        texture->UpdateZoneArrays();
        texture->UpdateDoubleBuffer();
        if (texture->MaterialHashesChanged())
        {
            texture->RefreshDependencies();
            // Changed material content has a non-periodic texture drawn again in this same step,
            // as the pending update list is served further down. A periodic one waits for its
            // period.
            if (texture->GetUpdateMode() != CustomRenderTexture::kModePeriodic)
                AddToList(kPendingUpdateList, texture);
        }
    }

    // Initialisation precedes updates so that a texture in both lists has its starting content
    // before zones are drawn over it. The pending list is refilled in arbitrary order and is
    // sorted each time; the periodic list keeps its order between frames and is sorted only after
    // a change.
    InitializeTextures(m_Lists[kPendingInitializeList]);
    InitializeTextures(m_Lists[kPeriodicInitializeList]);
    UpdateTextures(m_Lists[kPendingUpdateList], true);
    UpdateTextures(m_Lists[kPeriodicUpdateList], m_PeriodicListChanged != 0);

    m_Lists[kPendingUpdateList].clear();
    m_Lists[kPendingInitializeList].clear();
    m_PeriodicListChanged = 0;
}

// --- Initialisation ----------------------------------------------------------------------------

void CustomRenderTextureManager::InitializeTextures(const dynamic_array<CustomRenderTexture*>& textures)
{
    if (textures.empty())
        return;
    RenderTexture* active = RenderTexture::GetActive(0);
    for (CustomRenderTexture* texture : textures)
    {
        const RenderTextureDesc& d = texture->GetDesc();
        const int32_t slices = d.dimension == kTexDimCUBE ? kCubeFaces : d.dimension == kTexDim3D ? d.volumeDepth : 1;
        RenderTexture* second = texture->IsDoubleBuffered() ? texture->GetDoubleBufferTexture() : nullptr;
        for (int32_t i = 0; i < slices; ++i)
        {
            // With a second buffer, both buffers get the same starting content, so that the first
            // update finds it in the one it samples as well as in the one it draws to.
            SetActiveSlice(second != nullptr ? second : texture, d.dimension, i);
            InitializeSlice(*texture, i);
            if (second != nullptr)
            {
                SetActiveSlice(texture, d.dimension, i);
                InitializeSlice(*texture, i);
            }
        }
    }
    RenderTexture::SetActive(active);
}

// Fills the active target in one of three ways: with the initialisation material, with the tinted
// texture, or by a clear to the colour. The clear is also the fallback when the material, the
// texture or the blit material is missing.
void CustomRenderTextureManager::InitializeSlice(CustomRenderTexture& texture, int32_t slice)
{
    const RenderTextureDesc& d = texture.GetDesc();
    const bool volume = d.dimension == kTexDim3D;
    const int32_t face = d.dimension == kTexDimCUBE ? slice : -1;
    const int32_t depthSlice = volume ? slice : 0;
    RenderTexture* target = RenderTexture::GetActive(0);
    ShaderPassContext& context = GetGlobalShaderPassContext();
    const Vector2f scale(1.0f, 1.0f), offset(0.0f, 0.0f);
    Material* initMaterial = texture.GetInitializationMaterial();
    Texture* initTexture = texture.GetInitializationTexture();
    if (texture.GetInitializationSource() == CustomRenderTexture::kSourceMaterial && initMaterial != nullptr)
    {
        const float pixels = texture.GetUpdateZoneSpace() == CustomRenderTexture::kZoneSpacePixel ? 1.0f : 0.0f;
        // The second component is the slice's relative depth: slice 2 of 4 gives 0.5.
        initMaterial->SetVector(m_ParametersName,
                                Vector4f(pixels, float(slice) / float(d.volumeDepth), volume ? 1.0f : 0.0f, 0.0f));
        initMaterial->SetVector(m_InfoName,
                                Vector4f(float(d.width), float(d.height), float(d.volumeDepth), float(slice)));
        ImageFilters::BlitMaterial(context, nullptr, target, depthSlice, initMaterial, -1, 0, face, &scale, &offset);
        return;
    }
    Material* blit = m_BlitMaterial.Resolve();
    if (blit == nullptr)
    {
        CreateDeviceResources();
        blit = m_BlitMaterial.Resolve();
    }
    // The source is tested again because a material source without a material also arrives here;
    // it goes on to the clear even if an initialisation texture is set.
    if (texture.GetInitializationSource() != CustomRenderTexture::kSourceMaterial && initTexture != nullptr &&
        blit != nullptr)
    {
        blit->SetColor(m_ColorName, texture.GetInitializationColor());
        blit->SetTexture(m_MainTexName, initTexture);
        ImageFilters::BlitMaterial(context, initTexture, target, depthSlice, blit, -1, 0, face, &scale, &offset);
        return;
    }
    if (GfxDevice* device = GetGfxDevice())
        device->Clear(kClearColor, texture.GetInitializationColor(), 1.0f, 0);
}

// --- Updates -----------------------------------------------------------------------------------

void CustomRenderTextureManager::UpdateTextures(dynamic_array<CustomRenderTexture*>& textures, bool sort)
{
    if (textures.empty())
        return;
    if (sort)
        SortByDependencies(textures);
    RenderTexture* active = RenderTexture::GetActive(0);
    for (CustomRenderTexture* texture : textures)
    {
        // A periodic texture waits until its accumulated time reaches the period. With a period of
        // 0.5 and frames of 0.2 seconds it is skipped at 0.2 and 0.4 and drawn at 0.6; the reset
        // then drops the extra 0.1. A period of 0 draws in each frame.
        if (texture->GetUpdateMode() == CustomRenderTexture::kModePeriodic &&
            texture->GetUpdatePeriod() > texture->GetTimeSinceLastUpdate())
            continue;
        texture->ResetTimeSinceLastUpdate();
        RenderTexture* second = texture->IsDoubleBuffered() ? texture->GetDoubleBufferTexture() : nullptr;
        // Draws go to the second buffer while the material samples the texture itself, so the two
        // are brought level before the first zone is drawn.
        if (second != nullptr)
            CopyTexture(second, texture);
        RenderTexture* target = second != nullptr ? second : texture;
        const RenderTextureDesc& d = texture->GetDesc();
        if (d.dimension == kTexDimCUBE)
        {
            for (int32_t face = 0; face < kCubeFaces; ++face)
                if ((texture->GetCubemapFaceMask() & (1u << face)) != 0)
                {
                    SetActiveSlice(target, d.dimension, face);
                    UpdateSlice(*texture, face);
                }
            continue;
        }
        if (d.dimension != kTexDim3D)
        {
            SetActiveSlice(target, d.dimension, 0);
            UpdateSlice(*texture, 0);
            continue;
        }
        if (d.volumeDepth <= 0)
            continue;
        // Without zones the whole depth is walked. With zones the range is the span from the
        // lowest start to the highest end, including slices that lie between two zones.
        int64_t first = 0, end = d.volumeDepth;
        const dynamic_array<CustomRenderTexture::UpdateZone>& zones = texture->GetUpdateZones();
        if (!zones.empty())
        {
            const double scale =
                texture->GetUpdateZoneSpace() == CustomRenderTexture::kZoneSpacePixel ? 1.0 : double(d.volumeDepth);
            // An inverted range to begin with: if no zone has finite edges it stays inverted
            // through the clamping, and the slice loop does not run.
            first = INT64_MAX;
            end = INT64_MIN;
            for (const CustomRenderTexture::UpdateZone& zone : zones)
            {
                int64_t zoneFirst = 0, zoneSize = 0;
                // For a depth of 8, a zone with centre 0.5 and size 0.5 starts at (0.5 - 0.25) * 8
                // = 2 and spans 4 slices, so slices 2 to 5 are drawn. In pixel space the scale is
                // 1 and the values are used as they are.
                if (!ZoneSlice((double(zone.center.z) - double(zone.size.z) * 0.5) * scale, zoneFirst) ||
                    !ZoneSlice(double(zone.size.z) * scale, zoneSize))
                    continue;
                first = std::min(first, zoneFirst);
                end = std::max(end, zoneFirst + zoneSize);
            }
            // Slices outside the volume are not drawn.
            first = std::max<int64_t>(first, 0);
            end = std::min<int64_t>(end, d.volumeDepth);
        }
        for (int64_t slice = first; slice < end; ++slice)
        {
            SetActiveSlice(target, d.dimension, int32_t(slice));
            UpdateSlice(*texture, int32_t(slice));
        }
    }
    RenderTexture::SetActive(active);
}

// Draws all zone batches of the texture into the slice that the caller made active. The material
// is set up anew for each slice, because several textures may share it.
void CustomRenderTextureManager::UpdateSlice(CustomRenderTexture& texture, int32_t slice)
{
    Material* material = texture.GetMaterial();
    GfxDevice* device = GetGfxDevice();
    if (material == nullptr || device == nullptr)
        return;
    const RenderTextureDesc& d = texture.GetDesc();
    device->SetViewport(RectInt(0, 0, d.width, d.height));
    const float pixels = texture.GetUpdateZoneSpace() == CustomRenderTexture::kZoneSpacePixel ? 1.0f : 0.0f;
    material->SetVector(m_InfoName, Vector4f(float(d.width), float(d.height), float(d.volumeDepth), float(slice)));
    material->SetVector(m_ParametersName, Vector4f(pixels, float(slice) / float(d.volumeDepth),
                                                   d.dimension == kTexDim3D ? 1.0f : 0.0f, 0.0f));
    const bool doubleBuffered = texture.IsDoubleBuffered();
    // At most one of the three names gets the texture, chosen by its dimension. The others are set
    // to null, so that no texture from an earlier user of the material stays bound.
    material->SetTexture(m_SelfTexture2DName, doubleBuffered && d.dimension == kTexDim2D ? &texture : nullptr);
    material->SetTexture(m_SelfTexture3DName, doubleBuffered && d.dimension == kTexDim3D ? &texture : nullptr);
    material->SetTexture(m_SelfTextureCubeName, doubleBuffered && d.dimension == kTexDimCUBE ? &texture : nullptr);
    device->SetDepthState(m_DepthState);

    const dynamic_array<CustomRenderTexture::ZoneBatch>& batches = texture.GetZoneBatches();
    const dynamic_array<Vector4f>& centers = texture.GetZoneCenters();
    const dynamic_array<Vector4f>& sizes = texture.GetZoneSizesAndRotations();
    const dynamic_array<uint32_t>& ids = texture.GetZonePrimitiveIDs();
    RenderTexture* second = doubleBuffered ? texture.GetDoubleBufferTexture() : nullptr;
    Shader* shader = material->GetShader();
    const int subShader = shader != nullptr ? shader->GetActiveSubShaderIndex() : -1;
    const int passCount = material->GetPassCount();
    // Index of the batch's first zone in the flattened arrays. It must advance by the batch's
    // count on each path that goes on to the next batch, or later batches would draw the wrong
    // zones.
    size_t g = 0;
    for (size_t b = 0; b < batches.size(); ++b)
    {
        const CustomRenderTexture::ZoneBatch& batch = batches[b];
        const size_t count = size_t(batch.count);
        if (g + count > centers.size())
            break;
        // Levels the buffers again so that this batch can sample what earlier batches drew. Batch
        // 0 is left out, as UpdateTextures copies once before the first slice.
        if (b != 0 && batch.needsSwap != 0 && second != nullptr)
            CopyTexture(second, &texture);
        const int32_t pass = batch.pass == -1 ? texture.GetShaderPass() : batch.pass;
        if (pass < 0 || pass >= passCount)
        {
            if (texture.TakeBadPassReport())
                LogReportFormat(kLogModeError, texture.GetInstanceID(),
                                "Custom render texture '%s': update pass %d is not a pass of material '%s' (%d "
                                "passes); its zones are not drawn",
                                texture.GetName(), pass, material->GetName(), passCount);
            g += count;
            continue;
        }
        material->SetVectorArray(m_CentersName, centers.data() + g, int(count));
        material->SetVectorArray(m_SizesAndRotationsName, sizes.data() + g, int(count));
        // The IDs reach the shader as integer bit patterns.
        float idBits[CustomRenderTexture::kMaxZonesPerBatch];
        // Copying bytes keeps the integer's bits: ID 3 stays 0x00000003, where a conversion to
        // 3.0f would give 0x40400000. The batch count must not exceed kMaxZonesPerBatch, the
        // length of this buffer.
        std::memcpy(idBits, ids.data() + g, count * sizeof(uint32_t));
        material->SetFloatArray(m_PrimitiveIDsName, idBits, int(count));
        if (material->SetPass(pass, GetGlobalShaderPassContext(), subShader) != -1)
            DrawProcedural(kPrimitiveTriangles, int32_t(count * 6), 1);
        g += count;
    }
}
