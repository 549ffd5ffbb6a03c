/*
 * Keeps the list of light halos and draws them as camera-facing quads through the device's dynamic
 * geometry jobs. Lights change the list by handle; RenderHalos then walks it once per call, copies
 * the visible halos into fixed-size blocks and schedules one job per block. Each job writes its
 * vertices through WriteHaloVertices, already in view space, so the draw uses identity matrices.
 * The blocks and the job batch are temporary and must outlive the jobs, which is why RenderHalos
 * waits on the stored fence before it returns.
 */
#include "Runtime/Camera/HaloManager.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Core/GameObject.h"
#include "Runtime/Core/Math/ColorSpaceConversion.h"
#include "Runtime/Core/PPtr.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/DynamicVBO.h"
#include "Runtime/Graphics/Mesh/VertexFormat.h"
#include "Runtime/Services/Jobs/Jobs.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPassContext.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <new>

namespace
{
// The single instance, null outside Create and Destroy. constinit guarantees it is null before any
// dynamic initialisation runs.
constinit HaloManager* s_HaloManager = nullptr;
StaticVertexFormat s_HaloVertexFormat(13);
// Kept between draws, so the material is made once and then reused by LoadBuiltinShaderMaterial.
PPtr<Material> s_HaloMaterial;

// The ring around the centre: the unit square's edge midpoints and corners,
// closing where it began.
constexpr float kRing[9][2] = {{0.0f, 0.5f}, {0.0f, 0.0f}, {0.5f, 0.0f}, {1.0f, 0.0f}, {1.0f, 0.5f},
                               {1.0f, 1.0f}, {0.5f, 1.0f}, {0.0f, 1.0f}, {0.0f, 0.5f}};

// A copy of what a job needs from a halo, so that jobs touch neither the halo list nor the
// transforms.
struct HaloJobHalo
{
    Vector3f viewPosition;
    ColorRGBA32 color;
    float size;
};

// One geometry job's halos.
struct HaloJobBlock
{
    HaloJobHalo halos[HaloManager::kHalosPerBlock];
    int32_t count;
    bool perspective;
    bool linear;
};

// The geometry items with the blocks they are made from: the fill job is
// handed the items and finds its block beside them.
struct HaloJobBatch
{
    // Borrowed from the block array in RenderHalos, not owned by the batch.
    HaloJobBlock* blocks;
    // The start of a run whose real length is the number of blocks: RenderHalos allocates room for
    // all of them, so this must remain the last member.
    alignas(16) DynamicGeometryJobItem items[1];
};

HaloJobBatch* BatchOfItems(void* items)
{
    // Only valid for the address of the first item in a batch, since it steps back by the fixed
    // offset of the array.
    return reinterpret_cast<HaloJobBatch*>(static_cast<uint8_t*>(items) - offsetof(HaloJobBatch, items));
}

void FillHaloBlock(void* userData, uint32_t index)
{
    HaloJobBatch* batch = BatchOfItems(userData);
    const DynamicGeometryJobItem& item = batch->items[index];
    const HaloJobBlock& block = batch->blocks[index];
    HaloVertex* out = static_cast<HaloVertex*>(item.vertexData);
    // RenderHalos sets only the count and stride of an item, so the vertex memory comes from the
    // device; with none there is nothing to write.
    if (out == nullptr || block.count < 1)
        return;
    // Halos are packed without gaps, so halo i begins at vertex 21 * i; the third one starts at
    // vertex 42.
    for (int32_t i = 0; i < block.count; ++i)
        HaloManager::WriteHaloVertices(block.halos[i].viewPosition, block.halos[i].color, block.halos[i].size,
                                       block.perspective, block.linear, out + i * HaloManager::kVerticesPerHalo);
}

ColorRGBA32 ToLinear(ColorRGBA32 color)
{
    // Works on 0 to 1 and clamps before scaling back, so the rounded result fits a byte and cannot
    // wrap. Alpha is not a colour channel and passes through unchanged.
    const auto convert = [](uint8_t channel)
    { return uint8_t(std::lround(std::clamp(GammaToLinearSpace(channel / 255.0f), 0.0f, 1.0f) * 255.0f)); };
    return ColorRGBA32(convert(color.r), convert(color.g), convert(color.b), color.a);
}

// The scheduling callback receives only the fence and no user data, so the fence travels back to
// RenderHalos through this variable.
JobWaitHandle s_GeometryFence;
void KeepGeometryFence(const JobWaitHandle& fence)
{
    s_GeometryFence = fence;
}
} // namespace

void CameraFacingAxes(const Vector3f& viewPosition, bool perspective, const Vector3f& preferredUp, Vector3f& right,
                      Vector3f& up)
{
    right = Vector3f(1, 0, 0);
    up = Vector3f(0, 1, 0);
    // In view space the camera is the origin, so the length of the position is the distance to it.
    // A point almost on the camera has no usable direction and keeps the screen axes, which also
    // avoids dividing by zero.
    const float distance = Magnitude(viewPosition);
    if (!perspective || distance <= 1e-5f)
        return;
    const Vector3f toCamera = viewPosition * (-1.0f / distance);
    Vector3f side = Cross(preferredUp, toCamera);
    // The cross product vanishes when the preferred up points along the line to the camera. For up
    // (0, 1, 0) and a point at (0, -5, 0) the fallback (0, 0, 1) is used, giving right (-1, 0, 0)
    // and up (0, 0, 1).
    if (SqrMagnitude(side) <= 1e-10f)
    {
        const Vector3f other = preferredUp.y != 0.0f ? Vector3f(0, 0, 1) : Vector3f(0, 1, 0);
        side = Cross(other, toCamera);
    }
    right = Normalize(side);
    // Both inputs are unit length and perpendicular, so the result needs no normalising. A point
    // straight ahead at (0, 0, -5) gives the plain screen axes.
    up = Cross(toCamera, right);
}

Material* LoadBuiltinShaderMaterial(const BuiltinShaderSettings& setting, PPtr<Material>& kept)
{
    Shader* shader = PPtr<Shader>(setting.m_Shader.instanceID).Resolve();
    if (shader == nullptr)
        return nullptr;
    // If the kept material no longer resolves, this is null and the call below makes a new one, so
    // the reference is written back afterwards.
    Material* material = kept.Resolve();
    LoadCustomRenderPathMaterial(PPtr<Shader>(shader), material, 1);
    kept = PPtr<Material>(material);
    return material;
}

void HaloManager::Create()
{
    if (s_HaloManager != nullptr)
        return;
    void* memory = AllocateWithLabel(sizeof(HaloManager), alignof(HaloManager), kMemRenderer, 0, __FILE__, __LINE__);
    // Built in labelled memory, so Destroy has to run the destructor itself and free with the same
    // label.
    s_HaloManager = new (memory) HaloManager();
    SetHaloManager(s_HaloManager);
}

void HaloManager::Destroy()
{
    if (s_HaloManager == nullptr)
        return;
    // Withdrawn before destruction, so lights cannot reach an object that is being torn down.
    SetHaloManager(nullptr);
    s_HaloManager->~HaloManager();
    FreeWithLabel(s_HaloManager, kMemRenderer);
    s_HaloManager = nullptr;
}

HaloManager* HaloManager::Get()
{
    return s_HaloManager;
}

HaloManager::HaloManager() : m_Halos(kMemRenderer) {}

int32_t HaloManager::AddHalo()
{
    // Handles rise along the list, so the last one plus one is free. With 1, 2, 3, deleting 2
    // makes the next handle 4, but deleting 3 hands out 3 again; a handle must therefore not be
    // used after its halo is deleted.
    const int32_t handle = m_Halos.empty() ? 1 : m_Halos.back().handle + 1;
    // Starts without a transform, so it is not drawn until UpdateHalo supplies one.
    m_Halos.push_back(Halo{0, ColorRGBA32(0, 0, 0, 255), 1.0f, handle, 1});
    return handle;
}

void HaloManager::UpdateHalo(int32_t handle, Transform* transform, const ColorRGBAf& color, uint32_t layerMask,
                             float size)
{
    for (Halo& halo : m_Halos)
        if (halo.handle == handle)
        {
            // Stored as an ID and not as a pointer, so a transform destroyed later simply fails to
            // resolve when drawing. An unknown handle falls through the loop and changes nothing.
            halo.objectInstanceID = transform != nullptr ? transform->GetInstanceID() : 0;
            halo.color = ColorRGBA32(color);
            halo.layerMask = int32_t(layerMask);
            halo.size = size;
            return;
        }
}

void HaloManager::DeleteHalo(int32_t handle)
{
    for (size_t i = 0; i < m_Halos.size(); ++i)
        if (m_Halos[i].handle == handle)
        {
            // Erasing keeps the remaining order, which AddHalo relies on; moving the last halo
            // into the gap could produce duplicate handles.
            m_Halos.erase(m_Halos.begin() + i);
            return;
        }
}

// The output needs room for kVerticesPerHalo vertices. It touches no member, so jobs can call it
// in parallel on separate output ranges.
void HaloManager::WriteHaloVertices(const Vector3f& viewPosition, ColorRGBA32 color, float size, bool perspective,
                                    bool linearColorSpace, HaloVertex* out)
{
    const float depth = viewPosition.z;
    // Full colour from two sizes away, almost black at one size. For size 1, depth -2 gives f =
    // 256, depth -1.5 gives 129 (a channel of 200 becomes 100) and depth -1 gives 1. With size 0
    // no depth at or below 0 enters here, so the division is not reached.
    if (depth > -2.0f * size)
    {
        // Fading out towards the camera plane, in 256ths.
        const int32_t f = int32_t(std::floor(depth * -255.0f / size - 255.0f + 0.5f)) + 1;
        const auto scale = [f](uint8_t channel) { return uint8_t(std::clamp(int32_t(channel) * f / 256, 0, 255)); };
        color = ColorRGBA32(scale(color.r), scale(color.g), scale(color.b), scale(color.a));
    }
    // Converted after the fade, so the fade acts on the colour values as stored.
    if (linearColorSpace)
        color = ToLinear(color);
    const uint32_t packed = color.GetUInt32();
    Vector3f right, up;
    CameraFacingAxes(viewPosition, perspective, Vector3f(0, 1, 0), right, up);
    // Copies, which the vertex stores below cannot alias.
    const Vector3f position = viewPosition, axisX = right, axisY = up;
    const auto vertex = [position, axisX, axisY, packed, size](float u, float v)
    {
        // Maps 0 to 1 onto -size to +size, so the quad is twice the size wide and centred on the
        // halo.
        const Vector3f offset = axisX * ((u - 0.5f) * 2.0f * size) + axisY * ((v - 0.5f) * 2.0f * size);
        return HaloVertex{position + offset, packed, u, v};
    };
    // A strip that alternates the centre with the ring; the doubled ends keep
    // neighbouring halos of one draw apart.
    const HaloVertex centre = vertex(0.5f, 0.5f);
    // One centre, nine pairs of centre and ring point and two repeats of the last point make 21,
    // which has to equal kVerticesPerHalo.
    int n = 0;
    out[n++] = centre;
    for (const float* ring : kRing)
    {
        out[n++] = centre;
        out[n++] = vertex(ring[0], ring[1]);
    }
    out[n++] = vertex(kRing[8][0], kRing[8][1]);
    out[n++] = vertex(kRing[8][0], kRing[8][1]);
}

void HaloManager::RenderHalos(const CameraCullingResult& results, ShaderPassContext& context,
                              const Matrix4x4f& worldToCamera)
{
    // A camera that renders with a replacement shader draws no halos.
    if (m_Halos.empty() || results.replacementShader != nullptr)
        return;
    const GraphicsSettings* settings = GetGraphicsSettingsPtr();
    GfxDevice* device = GetGfxDevice();
    Camera* camera = Camera::GetCurrentCamera();
    if (settings == nullptr || device == nullptr || camera == nullptr)
        return;
    Material* material = LoadBuiltinShaderMaterial(settings->m_LightHalo, s_HaloMaterial);
    if (material == nullptr)
        return;
    const uint32_t cullingMask = camera->GetCullingMask();
    const bool perspective = !camera->GetOrthographic();
    const bool linear = GetActiveColorSpace() == 1;

    dynamic_array<HaloJobBlock> blocks(kMemTempJobAlloc);
    for (const Halo& halo : m_Halos)
    {
        Transform* transform = PPtr<Transform>(halo.objectInstanceID).Resolve();
        if (transform == nullptr)
            continue;
        const Vector3f viewPosition = worldToCamera.MultiplyPoint3(transform->GetPosition());
        // The camera looks along negative z. A halo closer than its own size, or behind the
        // camera, is left out: with size 2, z = -1.5 is skipped and z = -2 kept. The fade is
        // nearly black at that limit, so halos do not pop.
        if (viewPosition.z > -halo.size || (uint32_t(halo.layerMask) & cullingMask) == 0)
            continue;
        // A new block is opened for the first visible halo and whenever the last is full; 130
        // visible halos make blocks of 64, 64 and 2.
        if (blocks.empty() || blocks.back().count == kHalosPerBlock)
        {
            blocks.push_back(HaloJobBlock{});
            blocks.back().count = 0;
            blocks.back().perspective = perspective;
            blocks.back().linear = linear;
        }
        HaloJobBlock& block = blocks.back();
        block.halos[block.count++] = HaloJobHalo{viewPosition, halo.color, halo.size};
    }
    if (blocks.empty())
        return;

    const size_t batchBytes = offsetof(HaloJobBatch, items) + blocks.size() * sizeof(DynamicGeometryJobItem);
    HaloJobBatch* batch = static_cast<HaloJobBatch*>(
        AllocateWithLabel(batchBytes, alignof(HaloJobBatch), kMemTempJobAlloc, 0, __FILE__, __LINE__));
    // Taken only once the array is complete, because growing it could move the blocks under the
    // jobs.
    batch->blocks = blocks.data();
    dynamic_array<DynamicVBORange> ranges(kMemTempAlloc);
    uint32_t firstVertex = 0;
    for (size_t i = 0; i < blocks.size(); ++i)
    {
        // The batch is raw memory, so each item is constructed in place.
        DynamicGeometryJobItem* item = new (&batch->items[i]) DynamicGeometryJobItem();
        item->vertexCount = uint32_t(blocks[i].count * kVerticesPerHalo);
        item->vertexStride = sizeof(HaloVertex);
        DynamicVBORange range;
        range.stride = sizeof(HaloVertex);
        range.firstVertex = firstVertex;
        range.vertexCount = item->vertexCount;
        ranges.push_back(range);
        // Ranges follow one another in vertices: two full blocks of 64 halos put the third range
        // at 2 * 64 * 21 = 2688.
        firstVertex += item->vertexCount;
    }
    DynamicVBOChunkHandle chunk;
    // From here on jobs may be reading the batch and the blocks, so no path may leave the function
    // before the wait below.
    device->ScheduleDynamicGeometryJobs(&FillHaloBlock, nullptr, &KeepGeometryFence, batch->items, int(blocks.size()),
                                        kPrimitiveTriangleStrip, &chunk);

    const Matrix4x4f savedView = device->GetViewMatrix();
    const Matrix4x4f savedWorld = device->GetWorldMatrix();
    Matrix4x4f identity;
    identity.SetIdentity();
    // The vertices are already in view space; the camera's view matrix would transform them twice.
    device->SetViewMatrix(identity);
    device->SetWorldMatrix(identity);
    const Shader* shader = material->GetShader();
    const int32_t channels = material->SetPass(0, context, shader != nullptr ? shader->GetActiveSubShaderIndex() : 0);
    VertexFormat* format = s_HaloVertexFormat.GetVertexFormat();
    DynamicVBO* vbo = device->GetDynamicVBO();
    // A pass that could not be applied only skips the draw; the matrices are still restored and
    // the jobs still waited for.
    if (channels != -1 && format != nullptr && vbo != nullptr)
        vbo->DrawChunk(chunk, uint32_t(channels), format->GetAvailableChannels(),
                       format->GetVertexDeclaration(uint32_t(channels), nullptr, false), ranges.data(),
                       int(ranges.size()));
    device->SetViewMatrix(savedView);
    device->SetWorldMatrix(savedWorld);
    // The fill jobs read the blocks.
    WaitForJobs(s_GeometryFence);
    // Freed after the wait, since the jobs find their items and blocks through this batch.
    FreeWithLabel(batch, kMemTempJobAlloc);
}
