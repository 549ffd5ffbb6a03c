/*
 * Holds the settings of a render texture that materials draw into, and derives from them what
 * drawing needs: zone arrays cut into batches, an optional second buffer and the set of custom
 * textures it reads. The setters store a value and call MarkChanged, which flags the zones for
 * rebuilding and the manager's periodic list for sorting; those that can change what is read also
 * queue a refresh. The derived state is brought up to date only when UpdateZoneArrays,
 * UpdateDoubleBuffer and RefreshDependencies run. Dependencies are instance IDs recorded at both
 * ends, so links are made and removed in pairs.
 */
#include "Runtime/Graphics/RenderTexture/CustomRenderTexture.h"

#include "Runtime/Core/Containers/String.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/RenderTexture/CustomRenderTextureManager.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/SharedMaterialData.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace
{
// Pass -1 stands for the texture's own shader pass: with shaderPass 2, both -1 and 2 answer true.
bool IsDefaultPass(int32_t pass, int32_t shaderPass)
{
    return pass == -1 || pass == shaderPass;
}

// Keeps the IDs ascending and free of duplicates. The binary searches here and the
// before-and-after comparison in RefreshDependencies rely on that order.
void InsertSorted(dynamic_array<int32_t>& ids, int32_t id)
{
    int32_t* at = std::lower_bound(ids.begin(), ids.end(), id);
    if (at == ids.end() || *at != id)
        ids.insert(at, id);
}

// An ID that is not in the set is ignored, so callers need not check first.
void EraseSorted(dynamic_array<int32_t>& ids, int32_t id)
{
    int32_t* at = std::lower_bound(ids.begin(), ids.end(), id);
    if (at != ids.end() && *at == id)
        ids.erase(at);
}

// No material hashes to 0, so assigning or losing one normally shows up as a changed hash.
uint32_t HashOf(Material* material)
{
    return material != nullptr ? material->ComputeCRC() : 0u;
}
} // namespace

CORVA_IMPLEMENT_OBJECT_CLASS(CustomRenderTexture);

CustomRenderTexture::CustomRenderTexture(MemLabel label, ObjectCreationMode mode)
    : RenderTexture(label, mode), m_UpdateZones(kMemTexture), m_ZoneCenters(kMemTexture),
      m_ZoneSizesAndRotations(kMemTexture), m_ZonePrimitiveIDs(kMemTexture), m_ZoneBatches(kMemTexture),
      m_Dependencies(kMemTexture), m_Dependants(kMemTexture)
{
    // Being on this list is what lets other textures find this one as a dependency. Without a
    // manager the texture works unregistered, which is why uses of the manager in this class check
    // for null.
    if (CustomRenderTextureManager* manager = CustomRenderTextureManager::GetInstance())
        manager->AddToList(CustomRenderTextureManager::kAllList, this);
}

CustomRenderTexture::~CustomRenderTexture() = default;

void CustomRenderTexture::CleanupBeforeDestroy()
{
    CustomRenderTextureManager* manager = CustomRenderTextureManager::GetInstance();
    if (manager != nullptr)
    {
        manager->RemoveFromAllLists(this);
        // Those that read this one forget it, so that no set names a
        // texture that is gone.
        for (int32_t id : m_Dependants)
            if (CustomRenderTexture* dependant = manager->FindTexture(id))
                EraseSorted(dependant->m_Dependencies, GetInstanceID());
    }
    m_Dependants.clear();
    // The opposite direction: takes this texture's ID out of the sets of those it reads. It needs
    // the manager to find them, and without one only the local set is emptied.
    ClearDependencies();
    ReleaseSecondBuffer();
    Super::CleanupBeforeDestroy();
}

// --- Settings ----------------------------------------------------------------------------------

void CustomRenderTexture::MarkChanged()
{
    m_ZonesDirty = 1;
    // A new setting may cause a different pass error, so one more report is allowed.
    m_BadPassReported = 0;
    if (CustomRenderTextureManager* manager = CustomRenderTextureManager::GetInstance())
        manager->SetPeriodicListChanged();
}

// Only queues the texture; the hashes and dependencies stay as they were until RefreshDependencies
// runs.
void CustomRenderTexture::RequestRefresh()
{
    if (CustomRenderTextureManager* manager = CustomRenderTextureManager::GetInstance())
        manager->AddToList(CustomRenderTextureManager::kPendingRefreshList, this);
}

void CustomRenderTexture::SetMaterial(Material* material)
{
    m_Material = PPtr<Material>(material);
    // A material made after the device's reset would otherwise fix its
    // arrays at the length of the first batch it draws.
    CustomRenderTextureManager* manager = CustomRenderTextureManager::GetInstance();
    if (manager != nullptr && material != nullptr)
        manager->PresizeMaterialArrays(*material);
    RequestRefresh();
    MarkChanged();
}

Material* CustomRenderTexture::GetMaterial() const
{
    return m_Material.Resolve();
}

Material* CustomRenderTexture::GetInitializationMaterial() const
{
    return m_InitMaterial.Resolve();
}

void CustomRenderTexture::SetShaderPass(int32_t pass)
{
    // Zones with pass -1 share batches with zones that name this pass, so a new value can split or
    // join batches and they must be rebuilt.
    m_ShaderPass = pass;
    MarkChanged();
}

void CustomRenderTexture::SetInitializationSource(int32_t source)
{
    // The source decides whether the initialisation material counts in the stored hash, so the
    // hash has to be taken again.
    m_InitSource = source;
    RequestRefresh();
    MarkChanged();
}

void CustomRenderTexture::SetInitializationMaterial(Material* material)
{
    m_InitMaterial = PPtr<Material>(material);
    RequestRefresh();
    MarkChanged();
}

void CustomRenderTexture::SetInitializationColor(const ColorRGBAf& color)
{
    // No refresh is requested, since a colour brings in neither a material nor a texture to depend
    // on.
    m_InitColor = color;
    MarkChanged();
}

void CustomRenderTexture::SetInitializationTexture(Texture* texture)
{
    // The texture may itself be a custom render texture and thus a dependency, hence the refresh.
    m_InitTexture = PPtr<Texture>(texture);
    RequestRefresh();
    MarkChanged();
}

void CustomRenderTexture::SetInitializationMode(int32_t mode)
{
    m_InitMode = mode;
    if (CustomRenderTextureManager* manager = CustomRenderTextureManager::GetInstance())
    {
        // List membership follows the mode. Initialisation and update use separate lists, so one
        // can be periodic while the other is not.
        if (mode == kModePeriodic)
            manager->AddToList(CustomRenderTextureManager::kPeriodicInitializeList, this);
        else
            manager->RemoveFromList(CustomRenderTextureManager::kPeriodicInitializeList, this);
    }
    MarkChanged();
}

void CustomRenderTexture::SetUpdateMode(int32_t mode)
{
    m_UpdateMode = mode;
    if (CustomRenderTextureManager* manager = CustomRenderTextureManager::GetInstance())
    {
        if (mode == kModePeriodic)
            manager->AddToList(CustomRenderTextureManager::kPeriodicUpdateList, this);
        else
            manager->RemoveFromList(CustomRenderTextureManager::kPeriodicUpdateList, this);
    }
    MarkChanged();
}

void CustomRenderTexture::SetUpdatePeriod(float seconds)
{
    m_UpdatePeriod = seconds;
    MarkChanged();
}

void CustomRenderTexture::SetUpdateZoneSpace(int32_t space)
{
    // Stored zones are not converted; their numbers are simply read in the new space when the
    // arrays are rebuilt.
    m_UpdateZoneSpace = space;
    MarkChanged();
}

void CustomRenderTexture::SetUpdateZones(const UpdateZone* zones, size_t count)
{
    // The zones are copied, so the caller's array may go away. A count of 0 leaves none, which
    // UpdateZoneArrays turns into one zone over the whole texture.
    m_UpdateZones.assign(zones, zones + count);
    MarkChanged();
}

void CustomRenderTexture::SetWrapUpdateZones(bool wrap)
{
    m_WrapUpdateZones = wrap ? 1 : 0;
    MarkChanged();
}

void CustomRenderTexture::SetCubemapFaceMask(uint32_t mask)
{
    m_CubemapFaceMask = mask;
    MarkChanged();
}

void CustomRenderTexture::SetDoubleBuffered(bool doubleBuffered)
{
    m_DoubleBuffered = doubleBuffered ? 1 : 0;
    MarkChanged();
}

bool CustomRenderTexture::MaterialHashesChanged() const
{
    // Must follow the same rule as RefreshDependencies, which stores the hashes compared here: the
    // initialisation material counts only while it is the source, and is 0 otherwise. If the two
    // differed, the texture would look changed after each refresh.
    const uint32_t init = m_InitSource == kSourceMaterial ? HashOf(GetInitializationMaterial()) : 0u;
    return HashOf(GetMaterial()) != m_MaterialHash || init != m_InitMaterialHash;
}

// Answers true once, then false until MarkChanged or RefreshDependencies clears the flag, so a bad
// pass is not logged on every update.
bool CustomRenderTexture::TakeBadPassReport()
{
    if (m_BadPassReported != 0)
        return false;
    m_BadPassReported = 1;
    return true;
}

// --- Zones -------------------------------------------------------------------------------------

void CustomRenderTexture::AddZone(const Vector4f& center, const Vector4f& sizeAndRotation, uint32_t primitiveID,
                                  int32_t pass, uint8_t needsSwap)
{
    // The three arrays run in parallel, one entry per drawn zone. A batch stores only a count, so
    // its zones are found by adding up the counts before it, and entries must never be reordered
    // on their own.
    m_ZoneCenters.push_back(center);
    m_ZoneSizesAndRotations.push_back(sizeAndRotation);
    m_ZonePrimitiveIDs.push_back(primitiveID);
    if (!m_ZoneBatches.empty())
    {
        ZoneBatch& last = m_ZoneBatches.back();
        // With shader pass 2, zones of passes -1, 2 and 0 make two batches, one of two zones and
        // one of a single zone. A batch keeps the pass of its first zone.
        const bool samePass =
            pass == last.pass || (IsDefaultPass(pass, m_ShaderPass) && IsDefaultPass(last.pass, m_ShaderPass));
        // A zone that needs a swap opens a batch, so the swap can fall before it; later zones
        // without a swap may still join that batch until it is full.
        if (last.count < kMaxZonesPerBatch && needsSwap == 0 && samePass)
        {
            ++last.count;
            return;
        }
    }
    m_ZoneBatches.push_back(ZoneBatch{pass, 1, needsSwap});
}

// Repeats a zone that crosses an edge on the opposite side, so the drawing wraps around. Positions
// are divided by the texture size in pixel space so the edge tests run from 0 to 1, while the
// offsets w and h stay in the zone's own units. Only x and y wrap; z is kept.
void CustomRenderTexture::AddWrappedCopies(const UpdateZone& zone, uint32_t primitiveID)
{
    const bool pixels = m_UpdateZoneSpace == kZoneSpacePixel;
    const float w = pixels ? float(GetDesc().width) : 1.0f;
    const float h = pixels ? float(GetDesc().height) : 1.0f;
    const float x = zone.center.x / w, y = zone.center.y / h;
    const float sx = zone.size.x / w, sy = zone.size.y / h;
    // Half the diagonal reaches the corners at any rotation, so a zone near an edge may get a copy
    // it does not strictly need. Centre (0.9, 0.5) with size (0.4, 0.2) gives r of about 0.22: the
    // right edge is crossed at 1.12, and one copy is added at x = -0.1.
    const float r = std::sqrt((sx * 0.5f) * (sx * 0.5f) + (sy * 0.5f) * (sy * 0.5f));
    // Comparisons with a NaN are false: such a zone makes no copies.
    const bool right = x + r > 1.0f, left = x - r < 0.0f;
    const bool top = y + r > 1.0f, bottom = y - r < 0.0f;
    const Vector4f size(zone.size.x, zone.size.y, zone.size.z, zone.rotation);
    const auto add = [&](float dx, float dy)
    {
        AddZone(Vector4f(zone.center.x + dx, zone.center.y + dy, zone.center.z, 0.0f), size, primitiveID, zone.pass,
                zone.needsSwap);
    };
    if (right)
        add(-w, 0.0f);
    if (left)
        add(w, 0.0f);
    if (top)
        add(0.0f, -h);
    if (bottom)
        add(0.0f, h);
    // A zone over a corner also shows in the opposite corner: crossing right and top gives the two
    // side copies above plus this diagonal one.
    if (right && top)
        add(-w, -h);
    if (right && bottom)
        add(-w, h);
    if (left && top)
        add(w, -h);
    if (left && bottom)
        add(w, h);
}

void CustomRenderTexture::UpdateZoneArrays()
{
    if (m_ZonesDirty == 0)
        return;
    m_ZoneCenters.clear();
    m_ZoneSizesAndRotations.clear();
    m_ZonePrimitiveIDs.clear();
    m_ZoneBatches.clear();
    // No zones means the whole texture. In pixel space a 256 x 128 texture gets centre (128, 64)
    // and size (256, 128); otherwise centre 0.5 and size 1 say the same.
    if (m_UpdateZones.empty())
    {
        const RenderTextureDesc& d = GetDesc();
        if (m_UpdateZoneSpace == kZoneSpacePixel)
            AddZone(Vector4f(float(d.width) * 0.5f, float(d.height) * 0.5f, float(d.volumeDepth) * 0.5f, 0.0f),
                    Vector4f(float(d.width), float(d.height), float(d.volumeDepth), 0.0f), 0, -1, 0);
        else
            AddZone(Vector4f(0.5f, 0.5f, 0.5f, 0.0f), Vector4f(1.0f, 1.0f, 1.0f, 0.0f), 0, -1, 0);
    }
    else
    {
        for (size_t i = 0; i < m_UpdateZones.size(); ++i)
        {
            const UpdateZone& zone = m_UpdateZones[i];
            // The rotation travels in the fourth component of the size. The zone's index becomes
            // its primitive ID, which its wrapped copies share.
            AddZone(Vector4f(zone.center.x, zone.center.y, zone.center.z, 0.0f),
                    Vector4f(zone.size.x, zone.size.y, zone.size.z, zone.rotation), uint32_t(i), zone.pass,
                    zone.needsSwap);
            // Copies directly follow their zone, so the order in which zones are drawn is kept.
            if (m_WrapUpdateZones != 0)
                AddWrappedCopies(zone, uint32_t(i));
        }
    }
    m_ZonesDirty = 0;
}

// --- Second buffer -----------------------------------------------------------------------------

void CustomRenderTexture::ReleaseSecondBuffer()
{
    if (m_SecondBuffer == nullptr)
        return;
    if (m_SecondBuffer->IsCreated())
        m_SecondBuffer->Release();
    DestroySingleObject(m_SecondBuffer);
    // Cleared so that UpdateDoubleBuffer builds a new buffer instead of comparing with a destroyed
    // one.
    m_SecondBuffer = nullptr;
}

void CustomRenderTexture::UpdateDoubleBuffer()
{
    if (m_DoubleBuffered == 0)
    {
        ReleaseSecondBuffer();
        return;
    }
    const RenderTextureDesc& d = GetDesc();
    if (m_SecondBuffer != nullptr)
    {
        const RenderTextureDesc& s = m_SecondBuffer->GetDesc();
        // These are the flags copied to the second buffer below; a difference in other flags does
        // not rebuild it. A property added to the copying must be added to this comparison too, or
        // changing it would leave an outdated buffer in use.
        const uint32_t kCompared = kRTFlagMipMap | kRTFlagAutoGenerateMips | kRTFlagSRGB;
        const bool same = s.width == d.width && s.height == d.height && s.volumeDepth == d.volumeDepth &&
                          s.colorFormat == d.colorFormat && s.dimension == d.dimension &&
                          (s.flags & kCompared) == (d.flags & kCompared) && s.depthFormat == d.depthFormat;
        if (same)
            return;
        ReleaseSecondBuffer();
    }
    Object* object = CreateObjectFromType(RenderTexture::GetTypeStatic(), 0, kMemTexture, kCreateObjectDefault);
    // The member is still null here, so the next call tries again.
    if (object == nullptr)
        return;
    RenderTexture* second = static_cast<RenderTexture*>(object);
    second->Reset();
    second->SetHideFlags(Material::kEngineMaterialHideFlags);
    char name[256];
    // Output is cut at 255 characters, so a very long name may lose its suffix.
    std::snprintf(name, sizeof(name), "%s_2", GetName());
    second->SetName(name);
    second->SetWidth(d.width);
    second->SetHeight(d.height);
    second->SetColorFormat(d.colorFormat);
    second->SetVolumeDepth(d.volumeDepth);
    second->SetSRGB((d.flags & kRTFlagSRGB) != 0);
    second->SetMipMap((d.flags & kRTFlagMipMap) != 0);
    second->SetAutoGenerateMips((d.flags & kRTFlagAutoGenerateMips) != 0);
    second->SetDepthFormat(d.depthFormat);
    second->SetDimension(d.dimension);
    second->AfterLoad(0);
    m_SecondBuffer = second;
    // Comes last because the size, formats and flags set above have to be in place when the buffer
    // is created.
    second->Create();
}

// --- Dependencies ------------------------------------------------------------------------------

void CustomRenderTexture::AddDependency(CustomRenderTexture* texture)
{
    // Null is accepted so that lookups can be passed in directly, and a texture never becomes its
    // own dependency.
    if (texture == nullptr || texture == this)
        return;
    InsertSorted(m_Dependencies, texture->GetInstanceID());
    InsertSorted(texture->m_Dependants, GetInstanceID());
}

void CustomRenderTexture::ClearDependencies()
{
    // Each step edits the other texture's dependants, not the set being walked, so the loop stays
    // valid.
    CustomRenderTextureManager* manager = CustomRenderTextureManager::GetInstance();
    if (manager != nullptr)
        for (int32_t id : m_Dependencies)
            if (CustomRenderTexture* dependency = manager->FindTexture(id))
                EraseSorted(dependency->m_Dependants, GetInstanceID());
    m_Dependencies.clear();
}

void CustomRenderTexture::RefreshDependencies()
{
    Material* material = GetMaterial();
    Material* initMaterial = GetInitializationMaterial();
    // Recorded for MaterialHashesChanged, which compares later material states with these values.
    m_MaterialHash = HashOf(material);
    m_InitMaterialHash = m_InitSource == kSourceMaterial ? HashOf(initMaterial) : 0u;
    m_BadPassReported = 0;
    // Copied before the set is emptied and rebuilt. As both sets are sorted, comparing them
    // element by element at the end shows whether the members changed, whatever order they were
    // found in.
    const dynamic_array<int32_t> before(m_Dependencies);
    ClearDependencies();
    if (Texture* texture = GetInitializationTexture(); texture != nullptr && texture->Is<CustomRenderTexture>())
        AddDependency(static_cast<CustomRenderTexture*>(texture));
    // Found by the manager's list rather than the device's registry, where
    // a texture enters only once it is created.
    CustomRenderTextureManager* manager = CustomRenderTextureManager::GetInstance();
    for (Material* source : {material, initMaterial})
    {
        if (source == nullptr || manager == nullptr)
            continue;
        const SharedMaterialData* data = source->GetSharedMaterialData();
        if (data == nullptr)
            continue;
        // The sheet groups its values by kind, so the textures run from the start of their kind to
        // the start of the next.
        const ShaderPropertySheet& sheet = data->properties;
        for (int i = sheet.GetKindStart(kShaderParamTexture); i < sheet.GetKindStart(kShaderParamTexture + 1); ++i)
        {
            // A lookup that yields null is dropped by AddDependency, and a texture used by both
            // materials is entered once.
            AddDependency(manager->FindTextureWithTextureID(TextureID(sheet.GetTextureValue(i).texEnv.textureID)));
        }
    }
    // The periodic list's order follows the dependencies: a change sorts it
    // again before this frame's updates.
    if (manager != nullptr && !std::equal(before.begin(), before.end(), m_Dependencies.begin(), m_Dependencies.end()))
        manager->SetPeriodicListChanged();
}
