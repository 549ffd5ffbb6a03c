/*
 * Keeps a grid of light probe samples for each registered volume in a 3D texture, so that
 * renderers set to use a proxy volume can be lit from it. The manager's update drives each volume
 * in a fixed order: fit the box, choose the grid resolution, then, if a refresh is due, make the
 * textures, switch to the other of the two, fill it on the job system and upload it. Later steps
 * read the box, resolution and dirty flag that earlier ones leave in the volume, so the order
 * matters. The update ends by writing one render data entry per volume, in list order, and the
 * index handed to renderers is the position in that list. Volumes add and remove themselves
 * through a single global manager, which also marks the automatic ones dirty when the light probes
 * change.
 */
#include "Runtime/GI/LightProbeProxyVolume.h"

#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Core/GameObject.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/GI/LightProbes.h"
#include "Runtime/GI/RenderSettings.h"
#include "Runtime/GI/RendererScene.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Graphics/Texture/Texture3D.h"
#include "Runtime/Services/Callbacks/EngineCallbacks.h"
#include "Runtime/Services/Jobs/Jobs.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace
{
// Null before CreateProxyVolumeManager and after DestroyProxyVolumeManager, so each use here tests
// it first.
constinit ProxyVolumeManager* s_ProxyVolumeManager = nullptr;

constexpr uint32_t kProxyVolumeHideAndDontSave = 61;
constexpr int32_t kFilterBilinear = 1;
constexpr int32_t kWrapClamp = 1;
// Degenerate renderer bounds are left out of the box.
constexpr float kMinExtentSqr = 1.0f / 8388608.0f;

void OnLightProbesChangedCallback()
{
    if (s_ProxyVolumeManager != nullptr)
        s_ProxyVolumeManager->OnLightProbesChanged();
}

void UpdateAllProxyVolumesHook()
{
    UpdateAllProxyVolumes();
}

bool BoxesDiffer(const AABB& a, const AABB& b)
{
    return a.GetCenter() != b.GetCenter() || a.GetExtent() != b.GetExtent();
}

// Encloses the transformed box in a new axis-aligned one by moving all eight corners, so a
// rotation makes it grow: extents of 1 turned 45 degrees about y become about 1.41 in x and z. The
// bits of the corner number pick the signs; corner 5 (binary 101) is +x, -y, +z.
AABB TransformBox(const Matrix4x4f& m, const AABB& box)
{
    Vector3f lo(std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity(),
                std::numeric_limits<float>::infinity());
    Vector3f hi = -lo;
    for (int corner = 0; corner < 8; ++corner)
    {
        const Vector3f e = box.GetExtent();
        const Vector3f p =
            box.GetCenter() + Vector3f(corner & 1 ? e.x : -e.x, corner & 2 ? e.y : -e.y, corner & 4 ? e.z : -e.z);
        const Vector3f q = m.MultiplyPoint3(p);
        lo = Min(lo, q);
        hi = Max(hi, q);
    }
    return AABB((lo + hi) * 0.5f, (hi - lo) * 0.5f);
}

Matrix4x4f Translation(const Vector3f& t)
{
    Matrix4x4f m;
    m.SetIdentity();
    m.Get(0, 3) = t.x;
    m.Get(1, 3) = t.y;
    m.Get(2, 3) = t.z;
    return m;
}

// Rounds size times density to a whole number n, then takes the nearer of the powers of two around
// it, with ties going up. Size 10 at density 0.5 gives n = 5, between 4 and 8, and 4 is nearer; n
// = 6 is equally far from both and gives 8. A size of zero gives n = 0, and the final max lifts
// the result to 1.
uint32_t AutomaticResolution(float size, float density)
{
    const uint32_t n = uint32_t(size * density + 0.5f);
    uint32_t p = 1;
    while (p < n)
        p <<= 1;
    const uint32_t half = p / 2;
    const uint32_t resolution = n - half < p - n ? half : p;
    return std::max(resolution, 1u);
}

// One job's points of a volume.
struct CoefficientBatch
{
    const LightProbeData* probes;
    const SphericalHarmonicsL2* ambient;
    float* pixels;
    uint32_t first;
    uint32_t count;
    uint32_t resolution[3];
    Vector3f min;
    Vector3f size;
    Matrix4x4f volumeToWorld;
    bool hasMatrix;
    bool rotated;
    int32_t startTetrahedron;
};

// The single pointer a job receives as its user data. It and the batches are locals of
// ComputeCoefficients, which must therefore wait for the jobs before it returns.
struct CoefficientJobs
{
    CoefficientBatch* batches;
};

// The rotated order puts the fourth value first. GetOcclusionAt undoes the same order when it
// reads texels back, so the two must change together.
void WriteTexel(float* texel, float x, float y, float z, float w, bool rotated)
{
    if (rotated)
    {
        texel[0] = w;
        texel[1] = x;
        texel[2] = y;
        texel[3] = z;
    }
    else
    {
        texel[0] = x;
        texel[1] = y;
        texel[2] = z;
        texel[3] = w;
    }
}

// Fills the texels of one range of grid points. The ranges of different batches don't overlap, so
// the jobs write into the same pixel block without locking.
void ComputeCoefficientBatch(void* userData, uint32_t index)
{
    const CoefficientBatch& batch = static_cast<CoefficientJobs*>(userData)->batches[index];
    const uint32_t X = batch.resolution[0], Y = batch.resolution[1];
    int32_t tetrahedron = batch.startTetrahedron;
    for (uint32_t point = batch.first; point < batch.first + batch.count; ++point)
    {
        // Points count along x first, then y, then z. With a 4 x 2 x 2 grid, point 13 is i = 1, j
        // = 3 % 2 = 1, k = 13 / 8 = 1.
        const uint32_t i = point % X, j = (point / X) % Y, k = point / (X * Y);
        // The half puts each sample at the centre of its cell; GetSamplingBox relies on this when
        // it widens the box.
        Vector3f p = batch.min + Vector3f((float(i) + 0.5f) * batch.size.x / float(X),
                                          (float(j) + 0.5f) * batch.size.y / float(Y),
                                          (float(k) + 0.5f) * batch.size.z / float(batch.resolution[2]));
        // Without a matrix the box is already in world space, which is the space the probes are
        // searched in.
        if (batch.hasMatrix)
            p = batch.volumeToWorld.MultiplyPoint3(p);
        SphericalHarmonicsL2 sh;
        // Stays at one in all channels for a point with no tetrahedron, which takes the ambient
        // probe instead.
        Vector4f occlusion(1, 1, 1, 1);
        Vector4f weights;
        float hull = 0.0f;
        const int32_t found = FindTetrahedron(*batch.probes, p, tetrahedron, weights, hull);
        if (found >= 0)
            InterpolateLightProbe(*batch.probes, found, weights, sh, occlusion);
        else
            sh = *batch.ambient;
        // The texture is four grids wide: one X-wide block for each colour channel, then one for
        // occlusion. For the point (1, 1, 1) of a 4 x 2 x 2 grid, the row starts at (1 * 2 + 1) *
        // 16 = 48 texels; the colours go to texels 1, 5 and 9 of that row and the occlusion to
        // texel 13.
        const size_t rowTexels = size_t(4) * X;
        float* row = batch.pixels + (size_t(k) * Y + j) * rowTexels * 4;
        // A texel holds four values per colour channel: coefficients 3, 1 and 2, then coefficient
        // 0 less coefficient 6. The remaining coefficients are not stored.
        for (int c = 0; c < 3; ++c)
            WriteTexel(row + (size_t(c) * X + i) * 4, sh.Get(c, 3), sh.Get(c, 1), sh.Get(c, 2),
                       sh.Get(c, 0) - sh.Get(c, 6), batch.rotated);
        WriteTexel(row + (size_t(3) * X + i) * 4, occlusion.x, occlusion.y, occlusion.z, occlusion.w, batch.rotated);
    }
}

// Decides the texel order for the jobs that write and for GetOcclusionAt, which reads, so both
// have to ask this same question.
bool HasFirstVolumeFormat()
{
    return GetGraphicsCaps().supportsTextureFormat[kTexFormatRGBAFloat];
}
} // namespace

// Needs a device whose renderer is in the list, 3D textures, and at least one of the two float
// formats. UpdateAll asks again on each run.
bool IsProxyVolumeSupported()
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return false;
    static constexpr int kRenderers[] = {2, 13, 14, 16, 17, 18, 21};
    if (std::find(std::begin(kRenderers), std::end(kRenderers), device->GetRenderer()) == std::end(kRenderers))
        return false;
    const GraphicsCaps& caps = GetGraphicsCaps();
    return caps.has3DTextures && (HasFirstVolumeFormat() || caps.supportsTextureFormat[kTexFormatRGBAHalf]);
}

LightProbeProxyVolume::LightProbeProxyVolume(Transform* transform) : m_Transform(transform)
{
    const float inf = std::numeric_limits<float>::infinity();
    // Infinity on all three axes means that no custom size has been set; FitBox then fits the box
    // once and stores the result here.
    customBoxSize = Vector3f(inf, inf, inf);
    if (s_ProxyVolumeManager != nullptr)
        s_ProxyVolumeManager->Add(*this);
}

LightProbeProxyVolume::~LightProbeProxyVolume()
{
    // The manager holds plain pointers, so the volume has to leave its list before it goes away.
    if (s_ProxyVolumeManager != nullptr)
        s_ProxyVolumeManager->Remove(*this);
    for (Texture3D*& texture : m_Textures)
        if (texture != nullptr)
        {
            DestroySingleObject(texture);
            texture = nullptr;
        }
}

Texture3D* LightProbeProxyVolume::GetCurrentTexture() const
{
    return m_Textures[m_CurrentTexture];
}

// Returns false, with an identity matrix, when the box is already in world space, so callers can
// skip the multiplication. A custom box is kept centred on zero, which is why its origin goes into
// the matrix.
bool LightProbeProxyVolume::GetVolumeToWorldMatrix(Matrix4x4f& matrix) const
{
    matrix.SetIdentity();
    if (boundingBoxMode == kProxyBoxAutomaticWorld)
        return false;
    if (m_Transform != nullptr)
        matrix = m_Transform->GetLocalToWorldMatrix();
    if (boundingBoxMode == kProxyBoxCustom)
        matrix.Translate(customBoxOrigin);
    return true;
}

// Undoes GetVolumeToWorldMatrix for the local and custom modes: into the transform's space first,
// then back by the custom origin. It does not look for the world mode, where it still gives the
// transform's matrix; GetOcclusionAt tests for that itself, and FillRenderData clears boxIsLocal.
Matrix4x4f LightProbeProxyVolume::GetWorldToVolumeMatrix() const
{
    Matrix4x4f worldToLocal;
    worldToLocal.SetIdentity();
    if (m_Transform != nullptr)
        worldToLocal = m_Transform->GetWorldToLocalMatrix();
    if (boundingBoxMode != kProxyBoxCustom)
        return worldToLocal;
    Matrix4x4f result = Translation(-customBoxOrigin);
    result.Multiply(worldToLocal);
    return result;
}

// Collects the proxy-lit renderers on the volume's transform and everything below it, parents
// before children. The order counts: ComputeCoefficients takes its starting tetrahedron from the
// first one.
void LightProbeProxyVolume::GatherRenderers(dynamic_array<Renderer*>& renderers) const
{
    if (m_Transform == nullptr)
        return;
    dynamic_array<Transform*> stack(kMemTempAlloc);
    stack.push_back(m_Transform);
    while (!stack.empty())
    {
        Transform* transform = stack.back();
        stack.pop_back();
        // Pushed last to first so that the first child is popped next. This happens before the
        // active test, so the walk still goes on below an object that is itself skipped.
        for (size_t c = transform->GetChildrenCount(); c > 0; --c)
            stack.push_back(&transform->GetChild(c - 1));
        GameObject* gameObject = transform->GetGameObjectPtr();
        if (gameObject == nullptr || !gameObject->IsActive())
            continue;
        Renderer* renderer = gameObject->QueryComponent<Renderer>();
        if (renderer != nullptr && renderer->GetLightProbeUsage() == kLightProbeUsageProxyVolume)
            renderers.push_back(renderer);
    }
}

// Sets m_Box in the space its mode calls for: world space, the transform's space, or centred on
// zero for a custom box. It also marks an automatic volume dirty when the box has changed in world
// space.
void LightProbeProxyVolume::FitBox()
{
    // All three axes must be infinite. Once a fit has stored a finite size, later calls keep it
    // and no longer gather renderers for this mode.
    const bool customUnset = std::isinf(customBoxSize.x) && std::isinf(customBoxSize.y) && std::isinf(customBoxSize.z);
    const int32_t mode = boundingBoxMode;
    if (mode == kProxyBoxAutomaticWorld || mode == kProxyBoxAutomaticLocal || (mode == kProxyBoxCustom && customUnset))
    {
        dynamic_array<Renderer*> renderers(kMemTempAlloc);
        GatherRenderers(renderers);
        const Matrix4x4f worldToLocal =
            m_Transform != nullptr ? m_Transform->GetWorldToLocalMatrix() : Translation(Vector3f(0, 0, 0));
        // Until the first usable renderer is found, lo and hi hold nothing meaningful; this flag
        // makes that renderer set them rather than be merged into them.
        bool any = false;
        Vector3f lo, hi;
        for (Renderer* renderer : renderers)
        {
            const AABB world = renderer->GetWorldAABB();
            if (SqrMagnitude(world.GetExtent()) <= kMinExtentSqr)
                continue;
            const AABB box = mode == kProxyBoxAutomaticWorld ? world : TransformBox(worldToLocal, world);
            lo = any ? Min(lo, box.GetMin()) : box.GetMin();
            hi = any ? Max(hi, box.GetMax()) : box.GetMax();
            any = true;
        }
        // With no usable renderer the box is one unit on a side, around the transform's position
        // in world mode and around the local origin otherwise.
        AABB box;
        if (any)
            box = AABB((lo + hi) * 0.5f, (hi - lo) * 0.5f);
        else if (mode == kProxyBoxAutomaticWorld)
            box = AABB(m_Transform != nullptr ? m_Transform->GetPosition() : Vector3f(0, 0, 0),
                       Vector3f(0.5f, 0.5f, 0.5f));
        else
            box = AABB(Vector3f(0, 0, 0), Vector3f(0.5f, 0.5f, 0.5f));
        // The fitted box is split into a size and an origin. Local bounds from (0, 0, 0) to (2, 4,
        // 2) store size (2, 4, 2) and origin (1, 2, 1), and m_Box then becomes extents (1, 2, 1)
        // around zero.
        if (mode == kProxyBoxCustom)
        {
            customBoxSize = box.GetExtent() * 2.0f;
            customBoxOrigin = box.GetCenter();
        }
        else
            m_Box = box;
    }
    if (mode == kProxyBoxCustom)
        m_Box = AABB(Vector3f(0, 0, 0), customBoxSize * 0.5f);

    Matrix4x4f volumeToWorld;
    // Compared in world space, so that moving the transform counts as a change even when the local
    // box stays the same.
    const AABB world = GetVolumeToWorldMatrix(volumeToWorld) ? TransformBox(volumeToWorld, m_Box) : m_Box;
    if (refreshMode == kProxyRefreshAutomatic && BoxesDiffer(world, m_PreviousWorldBox))
        m_Dirty = true;
    m_PreviousWorldBox = world;
}

// Must follow FitBox, whose box it measures. A new resolution makes an automatic volume dirty, and
// EnsureTextures then replaces textures of the old size.
void LightProbeProxyVolume::ChooseResolution()
{
    Vector3f size = m_Box.GetExtent() * 2.0f;
    // A world box already has its real size; the other modes hold local sizes, which the
    // transform's own scale adjusts. The absolute value keeps a mirrored axis from giving a
    // negative size.
    if (boundingBoxMode != kProxyBoxAutomaticWorld && m_Transform != nullptr)
    {
        const Vector3f scale = Abs(m_Transform->GetLocalScale());
        size = Vector3f(size.x * scale.x, size.y * scale.y, size.z * scale.z);
    }
    const float axes[3] = {size.x, size.y, size.z};
    uint32_t resolution[3];
    for (int a = 0; a < 3; ++a)
    {
        // A custom value of 0 or 1 gives a single sample on that axis, and no mode goes beyond the
        // shared maximum.
        if (resolutionMode == kProxyResolutionCustom)
            resolution[a] = customResolution[a] < 2 ? 1u : customResolution[a];
        else
            resolution[a] = AutomaticResolution(axes[a], std::clamp(probeDensity, 0.01f, 1.0f));
        resolution[a] = std::min(resolution[a], kProxyVolumeMaxResolution);
    }
    if (refreshMode == kProxyRefreshAutomatic && !std::equal(resolution, resolution + 3, m_Resolution))
        m_Dirty = true;
    std::copy(resolution, resolution + 3, m_Resolution);
}

// Gives the box that the grid cells divide. In position mode 0 it is widened so that the outermost
// cell centres land on the faces of m_Box: extent 3 with 4 samples becomes 3 * 4 / 3 = 4, and the
// centres fall at -3, -1, 1 and 3. An axis with one sample keeps its extent, since the division
// would be by zero, and its sample sits in the middle.
AABB LightProbeProxyVolume::GetSamplingBox() const
{
    Vector3f extents = m_Box.GetExtent();
    if (probePositionMode == 0)
    {
        float* e[3] = {&extents.x, &extents.y, &extents.z};
        for (int a = 0; a < 3; ++a)
            if (m_Resolution[a] > 1)
                *e[a] *= float(m_Resolution[a]) / float(m_Resolution[a] - 1);
    }
    return AABB(m_Box.GetCenter(), extents);
}

// Until there is a current texture, the data stays at its defaults with an identity matrix. The
// box is the sampling box, not m_Box, because texture coordinates have to match the cells the jobs
// filled.
void LightProbeProxyVolume::FillRenderData(ProxyVolumeRenderData& data) const
{
    data = ProxyVolumeRenderData{};
    data.worldToVolume.SetIdentity();
    const Texture3D* texture = GetCurrentTexture();
    if (texture == nullptr)
        return;
    data.textureID = int32_t(texture->GetTextureID().m_ID);
    data.textureSecond = texture->GetInstanceID();
    const AABB box = GetSamplingBox();
    data.boxCenter = box.GetCenter();
    data.boxExtents = box.GetExtent();
    data.worldToVolume = GetWorldToVolumeMatrix();
    data.boxIsLocal = boundingBoxMode == kProxyBoxAutomaticLocal || boundingBoxMode == kProxyBoxCustom ? 1 : 0;
}

// Reads the occlusion of the cell that contains a world position, without blending between cells.
// It returns false and leaves the output alone when the texture is absent, has no pixels, is due
// for a refresh or does not match the current resolution; the size test also keeps the indexing
// below inside the pixel block.
bool LightProbeProxyVolume::GetOcclusionAt(const Vector3f& world, Vector4f& out) const
{
    const Texture3D* texture = GetCurrentTexture();
    const uint32_t X = m_Resolution[0], Y = m_Resolution[1], Z = m_Resolution[2];
    if (texture == nullptr || m_Dirty || texture->GetPixelData() == nullptr ||
        texture->GetDataWidth() != int32_t(4 * X) || texture->GetDataHeight() != int32_t(Y) ||
        texture->GetDepth() != int32_t(Z))
        return false;
    Matrix4x4f volumeToWorld;
    const Vector3f p = GetVolumeToWorldMatrix(volumeToWorld) ? GetWorldToVolumeMatrix().MultiplyPoint3(world) : world;
    const AABB box = GetSamplingBox();
    const Vector3f min = box.GetMin();
    const Vector3f size = box.GetExtent() * 2.0f;
    uint32_t cell[3];
    const float coordinates[3] = {p.x - min.x, p.y - min.y, p.z - min.z};
    const float sizes[3] = {size.x, size.y, size.z};
    for (int a = 0; a < 3; ++a)
    {
        // A flat axis uses cell 0. Positions outside the box are clamped to the nearest edge cell;
        // with 4 cells, t = 0.6 gives 2.4 and so cell 2, while t = 1 gives 4 and is clamped to 3.
        const float t = sizes[a] > 0.0f ? coordinates[a] / sizes[a] : 0.0f;
        const float scaled = std::floor(t * float(m_Resolution[a]));
        cell[a] = uint32_t(std::clamp(scaled, 0.0f, float(m_Resolution[a] - 1)));
    }
    const float* pixels = reinterpret_cast<const float*>(texture->GetPixelData());
    // The three colour blocks of X texels each are skipped to reach the occlusion block, matching
    // the layout written by ComputeCoefficientBatch.
    const float* texel = pixels + ((size_t(cell[2]) * Y + cell[1]) * size_t(4) * X + size_t(3) * X + cell[0]) * 4;
    // The half format's texels keep the fourth value first.
    out = HasFirstVolumeFormat() ? Vector4f(texel[0], texel[1], texel[2], texel[3])
                                 : Vector4f(texel[1], texel[2], texel[3], texel[0]);
    return true;
}

// Makes both textures fit the current resolution and keeps those that already do. On failure it
// returns false, and UpdateAll then neither switches textures nor clears the dirty flag, so a
// volume that is due stays due.
bool LightProbeProxyVolume::EnsureTextures()
{
    const int32_t width = int32_t(4 * m_Resolution[0]), height = int32_t(m_Resolution[1]),
                  depth = int32_t(m_Resolution[2]);
    for (Texture3D*& texture : m_Textures)
    {
        if (texture != nullptr &&
            (texture->GetDataWidth() != width || texture->GetDataHeight() != height || texture->GetDepth() != depth))
        {
            DestroySingleObject(texture);
            texture = nullptr;
        }
        if (texture != nullptr)
            continue;
        texture = static_cast<Texture3D*>(
            CreateObjectFromType(&TypeRecords::Texture3D, 0, kMemBaseObject, kCreateObjectDefault));
        if (texture == nullptr)
            return false;
        texture->Reset();
        texture->SetHideFlags(kProxyVolumeHideAndDontSave);
        texture->SetName("LPPV_SHCoefficients");
        // Its pixels are written again on every refresh: the upload keeps them.
        texture->SetIsReadable(true);
        if (!texture->InitTexture(width, height, depth, kTexFormatRGBAFloat, false))
        {
            DestroySingleObject(texture);
            texture = nullptr;
            return false;
        }
        texture->SetFilterMode(kFilterBilinear);
        texture->SetAnisoLevel(0);
        texture->SetWrapMode(kWrapClamp);
    }
    return true;
}

// Fills the current texture's pixels and returns when all the jobs are done. UpdateAll must switch
// to the texture to be written before calling this, and upload it afterwards.
void LightProbeProxyVolume::ComputeCoefficients()
{
    Texture3D* texture = GetCurrentTexture();
    const LightProbes* probes = GetLightProbes();
    if (texture == nullptr || texture->GetPixelData() == nullptr || probes == nullptr)
        return;
    const uint32_t total = m_Resolution[0] * m_Resolution[1] * m_Resolution[2];
    // Rounded up so that a remainder gets its own job. If a job held 64 points, 130 points would
    // make 3 jobs, the last with 2.
    const uint32_t jobCount = (total + kProxyVolumePointsPerJob - 1) / kProxyVolumePointsPerJob;

    // The walk starts where the volume's first proxy-lit renderer last
    // found its tetrahedron: the grid lies around it.
    dynamic_array<Renderer*> renderers(kMemTempAlloc);
    GatherRenderers(renderers);
    const int32_t startTetrahedron = renderers.empty() ? -1 : renderers[0]->GetLastLightProbeTetIndex();

    const RenderSettings* settings = GetRenderSettings();
    static const SphericalHarmonicsL2 kZero;
    const AABB box = GetSamplingBox();
    dynamic_array<CoefficientBatch> batches(kMemTempJobAlloc);
    // The new batches hold no defined values, so the loop has to set every field, including any
    // added later.
    batches.resize_uninitialized(jobCount);
    for (uint32_t b = 0; b < jobCount; ++b)
    {
        CoefficientBatch& batch = batches[b];
        batch.probes = &probes->GetData();
        // Without render settings, points that find no tetrahedron take this shared probe instead.
        batch.ambient = settings != nullptr ? &settings->GetAmbientProbeForRendering() : &kZero;
        batch.pixels = reinterpret_cast<float*>(texture->GetPixelData());
        batch.first = b * kProxyVolumePointsPerJob;
        batch.count = std::min(kProxyVolumePointsPerJob, total - batch.first);
        std::copy(m_Resolution, m_Resolution + 3, batch.resolution);
        batch.min = box.GetMin();
        batch.size = box.GetExtent() * 2.0f;
        batch.hasMatrix = GetVolumeToWorldMatrix(batch.volumeToWorld);
        batch.rotated = !HasFirstVolumeFormat();
        batch.startTetrahedron = startTetrahedron;
    }
    CoefficientJobs jobs{batches.data()};
    JobWaitHandle handle;
    ScheduleJobForEach(handle, &ComputeCoefficientBatch, &jobs, jobCount, nullptr);
    // The jobs point at the batches and at the texture's pixels; waiting keeps both in place while
    // they run.
    WaitForJobs(handle);
}

namespace
{
// Finds the first volume on a transform, or gives -1. The index is the one assigned by the last
// UpdateAll, so it matches the render data only after an update has followed any change to the
// list.
int32_t ProxyVolumeOnTransform(const dynamic_array<LightProbeProxyVolume*>& volumes, const Transform* transform)
{
    if (transform == nullptr)
        return -1;
    for (const LightProbeProxyVolume* volume : volumes)
        if (volume->GetTransform() == transform)
            return int32_t(volume->GetIndex());
    return -1;
}
} // namespace

// Finds the volume that lights a renderer: one on its own object first, then one on the object
// named by its override. It gives -1 when neither has one, when the renderer does not use proxy
// volumes, or when the last update found them unsupported.
int32_t ProxyVolumeManager::GetRendererVolumeIndex(const BaseRenderer& renderer, const Renderer* component) const
{
    if (!m_Supported || renderer.GetLightProbeUsage() != kLightProbeUsageProxyVolume)
        return -1;
    // The mask drops the lowest bit, so types pair up: 8 and 9 both give 8 and pass, while 10 does
    // not. Types that fail go straight to the override.
    if ((renderer.GetRendererType() & 0x3E) < 9 && component != nullptr)
    {
        const int32_t own = ProxyVolumeOnTransform(m_Volumes, component->GetGameObject().GetTransformPtr());
        if (own >= 0)
            return own;
    }
    const int32_t overrideID = renderer.GetLightProbeVolumeOverrideID();
    if (overrideID == 0)
        return -1;
    // The ID may lead to no object or to one that is not a GameObject; both end in -1.
    Object* object = InstanceIDToObjectThreadSafe(overrideID, 1);
    const GameObject* gameObject =
        object != nullptr && object->Is<GameObject>() ? static_cast<const GameObject*>(object) : nullptr;
    return gameObject != nullptr ? ProxyVolumeOnTransform(m_Volumes, gameObject->GetTransformPtr()) : -1;
}

ProxyVolumeManager::ProxyVolumeManager() : m_Volumes(kMemDynamicArray), m_RenderData(kMemRenderer)
{
    EngineCallbacks::Get().lightProbesChanged.Register(&OnLightProbesChangedCallback);
}

ProxyVolumeManager::~ProxyVolumeManager()
{
    EngineCallbacks::Get().lightProbesChanged.Unregister(&OnLightProbesChangedCallback);
}

// Adding a volume twice has no effect, so each has one index and one render data entry.
void ProxyVolumeManager::Add(LightProbeProxyVolume& volume)
{
    if (std::find(m_Volumes.begin(), m_Volumes.end(), &volume) == m_Volumes.end())
        m_Volumes.push_back(&volume);
}

// Keeps the order of the rest, but those behind the removed volume move up and get their new
// indices in the next UpdateAll.
void ProxyVolumeManager::Remove(LightProbeProxyVolume& volume)
{
    m_Volumes.erase(std::remove(m_Volumes.begin(), m_Volumes.end(), &volume), m_Volumes.end());
}

void ProxyVolumeManager::OnLightProbesChanged()
{
    for (LightProbeProxyVolume* volume : m_Volumes)
        if (volume->refreshMode == kProxyRefreshAutomatic)
            volume->m_Dirty = true;
}

// Brings every volume up to date and rebuilds the render data from nothing.
void ProxyVolumeManager::UpdateAll()
{
    if (m_Volumes.empty())
        return;
    m_RenderData.clear();
    const LightProbes* probes = GetLightProbes();
    const GraphicsSettings* graphics = GetGraphicsSettingsPtr();
    m_Supported = probes != nullptr && probes->GetProbeCount() > 0 && IsProxyVolumeSupported() && graphics != nullptr &&
                  graphics->GetTierSettings().enableLPPV;
    for (size_t index = 0; index < m_Volumes.size(); ++index)
    {
        LightProbeProxyVolume& volume = *m_Volumes[index];
        volume.m_Index = uint16_t(index);
        // Done even when volumes are unsupported, so changes still set the dirty flag and an
        // automatic volume refreshes once support is there.
        volume.FitBox();
        volume.ChooseResolution();
        // A volume in neither of these two refresh modes is never refreshed here, though it still
        // gets its box, index and render data.
        const bool refresh = m_Supported && (volume.refreshMode == kProxyRefreshEveryFrame ||
                                             (volume.refreshMode == kProxyRefreshAutomatic && volume.m_Dirty));
        if (refresh && volume.EnsureTextures())
        {
            // The new samples go into the texture that was not in use, leaving the previous one
            // untouched.
            volume.m_CurrentTexture ^= 1;
            volume.ComputeCoefficients();
            if (Texture3D* texture = volume.GetCurrentTexture())
                texture->UploadTexture();
            volume.m_Dirty = false;
        }
        // Added for each volume, refreshed or not, so that an entry's position equals the volume's
        // index.
        ProxyVolumeRenderData& data = m_RenderData.emplace_back();
        volume.FillRenderData(data);
    }
}

ProxyVolumeManager* GetProxyVolumeManager()
{
    return s_ProxyVolumeManager;
}

// Does nothing if the manager already exists. Volumes built earlier are not picked up, because a
// volume joins only in its constructor.
void CreateProxyVolumeManager()
{
    if (s_ProxyVolumeManager != nullptr)
        return;
    s_ProxyVolumeManager = CORVA_NEW(ProxyVolumeManager, kMemRenderer)();
    SetProxyVolumeUpdateHook(&UpdateAllProxyVolumesHook);
}

void DestroyProxyVolumeManager()
{
    if (s_ProxyVolumeManager == nullptr)
        return;
    // Cleared before the manager is deleted, so the hook is not left installed without one.
    SetProxyVolumeUpdateHook(nullptr);
    CORVA_DELETE(s_ProxyVolumeManager, kMemRenderer);
    s_ProxyVolumeManager = nullptr;
}

void UpdateAllProxyVolumes()
{
    if (s_ProxyVolumeManager != nullptr)
        s_ProxyVolumeManager->UpdateAll();
}
