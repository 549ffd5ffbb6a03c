#pragma once

#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/GI/LightProbeProxyVolume.h"
#include "Runtime/GI/LightProbes.h"
#include "Runtime/GI/ReflectionProbes.h"
#include "Runtime/GI/RenderNodeQueue.h"
#include "Runtime/Graphics/BaseRenderer.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/SharedMaterialData.h"

// The node fill's base, probe and job-thread material steps, in a header of
// their own so that the fillers of many nodes (the node jobs) inline them.
[[gnu::always_inline]] inline void BaseRenderer::FillNodeBaseLeavingTypeFields(RenderNode& node, float lodFade,
                                                                               int32_t layer, int32_t instanceID,
                                                                               Renderer* component)
{
    node.localToWorld = m_TransformInfo.worldMatrix;
    node.prevLocalToWorld = m_TransformInfo.prevWorldMatrix;
    node.worldAABB = m_TransformInfo.worldAABB;
    node.localAABB = m_TransformInfo.localAABB;
    node.transformType = m_TransformInfo.transformType;
    node.rendererData = m_Data;
    if (ShaderPropertySheet* sheet = m_Data.customProperties)
    {
        sheet->AddRef();
        node.propertySheetHashes[0] = sheet->GetValueHash();
        node.propertySheetHashes[1] = sheet->GetLayoutHash();
    }
    else
    {
        node.propertySheetHashes[0] = 0;
        node.propertySheetHashes[1] = 0;
    }
    node.lodFade = lodFade;
    node.layer = layer;
    node.instanceID = instanceID;
    node.baseRenderer = this;
    node.renderer = component;
    node.lightProbeProxyVolumeIndex = kNoProbeIndex;
    node.reflectionProbeIndices[0] = kNoProbeIndex;
    node.reflectionProbeIndices[1] = kNoProbeIndex;
    node.reflectionProbeBlend = 0.0f;
    node.probeSample = RenderNodeProbeSample{Vector4f(0, 0, 0, 0), 0, m_Data.lastLightProbeTetIndex};
    node.sharedMaterialData = nullptr;
    node.subItemCount = 0;
    node.subItems = nullptr;
}

[[gnu::always_inline]] inline void BaseRenderer::FillNodeBase(RenderNode& node, float lodFade, int32_t layer,
                                                              int32_t instanceID, Renderer* component)
{
    FillNodeBaseLeavingTypeFields(node, lodFade, layer, instanceID, component);
    node.materialCount = 0;
    node.materials = nullptr;
    node.batchingKey = 0;
    node.batchingFlags = 0;
    // The callbacks and the render loops' data.
    node.customData = nullptr;
    node.render = nullptr;
    node.cleanup = nullptr;
    node.renderList = nullptr;
}

// The reflection probes to select from (null when none has bounds) and the
// light probes of a preparation, asked once for all its nodes.
inline const ReflectionProbes* ReflectionProbesWithBounds(const ReflectionProbes* probes)
{
    return probes != nullptr && !probes->GetProbeBounds().empty() ? probes : nullptr;
}
inline const LightProbeData* PreparationLightProbes(const RenderNodeLightingContext* lighting)
{
    return lighting != nullptr ? static_cast<const LightProbeData*>(lighting->lightProbeData) : nullptr;
}

// The first step of FillProbeData: the reflection probes the node's bounds
// meet, by the node's usage.
[[gnu::always_inline]] inline void SelectNodeReflectionProbes(RenderNode& node, const ReflectionProbes& probes)
{
    probes.SelectProbes(node.worldAABB,
                        int32_t((node.rendererData.settings & kReflectionProbeUsageMask) >> kReflectionProbeUsageShift),
                        -1, node.reflectionProbeIndices, node.reflectionProbeBlend);
}

[[gnu::always_inline]] inline void BaseRenderer::FillProbeData(RenderNode& node,
                                                               const RenderNodeLightingContext* lighting)
{
    FillProbeData(node, ReflectionProbesWithBounds(GetReflectionProbes()), PreparationLightProbes(lighting));
}

[[gnu::always_inline]] inline void
BaseRenderer::FillProbeData(RenderNode& node, const ReflectionProbes* probesWithBounds, const LightProbeData* data)
{
    // The base step wrote the empty selection: without probes it stays.
    if (probesWithBounds != nullptr)
        SelectNodeReflectionProbes(node, *probesWithBounds);
    if (data != nullptr)
        FillNodeLightProbes(node, *data);
    else
        FillNodeProxyVolume(node);
}

[[gnu::always_inline]] inline void BaseRenderer::FillNodeProxyVolume(RenderNode& node)
{
    uint32_t& settings = node.rendererData.settings;
    // Only proxy-volume usage names a volume; without one it samples probes.
    if ((settings & kLightProbeUsageMask) != uint32_t(kLightProbeUsageProxyVolume) << kLightProbeUsageShift)
        return;
    const ProxyVolumeManager* volumes = GetProxyVolumeManager();
    const int32_t volume = volumes != nullptr ? volumes->GetRendererVolumeIndex(*this, node.renderer) : -1;
    node.lightProbeProxyVolumeIndex = volume >= 0 ? uint16_t(volume) : kNoProbeIndex;
    if (volume < 0)
        settings = (settings & ~uint32_t(kLightProbeUsageMask)) | (1u << kLightProbeUsageShift);
}

[[gnu::always_inline]] inline void BaseRenderer::FillNodeLightProbes(RenderNode& node, const LightProbeData& data)
{
    // Usage 1 (probes) with interpolation on, the common case, has no proxy
    // step. Otherwise usage 1 or 2 (a proxy volume, sampled too) after it.
    constexpr uint32_t kUsageAndInterpolation = kLightProbeUsageMask | kNoProbeInterpolationBit;
    if ((node.rendererData.settings & kUsageAndInterpolation) != 1u << kLightProbeUsageShift)
    {
        FillNodeProxyVolume(node);
        const uint32_t settings = node.rendererData.settings;
        const uint32_t usage = (settings & kLightProbeUsageMask) >> kLightProbeUsageShift;
        if (usage - 1u >= 2u || (settings & kNoProbeInterpolationBit) != 0)
            return;
    }
    Vector3f position = node.worldAABB.GetCenter();
    if (m_ProbeAnchor != 0)
    {
        // Looked up, never loaded: the node fill runs on jobs too.
        Object* anchor = InstanceIDToObjectThreadSafe(m_ProbeAnchor, 1);
        if (anchor != nullptr && anchor->Is<Transform>())
            position = static_cast<Transform*>(anchor)->GetPosition();
    }
    float hullDistance = 0.0f;
    // The search starts where this renderer's last one ended. Only this
    // renderer's node is filled by this job: the next one starts here.
    const int32_t found =
        FindTetrahedron(data, position, m_Data.lastLightProbeTetIndex, node.probeSample.weights, hullDistance);
    node.probeSample.tetIndex = found;
    m_Data.lastLightProbeTetIndex = found;
}

// The job-thread material fill of BaseRenderer::FillNodeMaterialsNoLoad, for
// an owner class whose material list calls may be known, into a list the
// caller took from the queue's pages with room for the owner's material
// count (given; unused without materials).
template <class Owner>
[[gnu::always_inline]] inline bool
FillRendererNodeMaterialsNoLoadInto(const Owner& owner, int32_t count, RenderNode& node, RenderNodeMaterial* list,
                                    SharedMaterialData* fallback, RenderNodeMaterialReferenceAdders* references)
{
    if (count < 1)
    {
        node.materialCount = 0;
        node.materials = nullptr;
        return true;
    }
    node.materialCount = count;
    for (int32_t i = 0; i < count; ++i)
    {
        const int32_t id = owner.GetMaterialID(i);
        if (id == 0)
        {
            // Creating the default material is the main thread's.
            if (references != nullptr)
                references->fallback.Take(fallback);
            else if (fallback != nullptr)
                fallback->AddRef();
            list[i] = RenderNodeMaterial{fallback, -1};
            continue;
        }
        Object* object = InstanceIDToObjectThreadSafe(id, 1);
        Material* material = object != nullptr && object->Is<Material>() ? static_cast<Material*>(object) : nullptr;
        SharedMaterialData* data = nullptr;
        if (material == nullptr)
            data = nullptr;
        else if (references == nullptr)
            data = material->AcquireSharedMaterialDataIfValid();
        else
        {
            // The test of AcquireSharedMaterialDataIfValid, the reference
            // taken through the run's adder.
            SharedMaterialData* shared = const_cast<SharedMaterialData*>(material->GetSharedMaterialData());
            if (shared != nullptr && shared->IsValid() && !shared->IsStale())
                data = references->materials.Take(shared);
        }
        if (data == nullptr)
        {
            // The main thread fills the node instead: nothing taken stays held.
            for (int32_t taken = 0; taken < i; ++taken)
            {
                SharedMaterialData* held = list[taken].data;
                // Giving back through the adder counts the same as a release.
                if (references != nullptr)
                    (owner.GetMaterialID(taken) == 0 ? references->fallback : references->materials).Untake(held);
                else if (held != nullptr)
                    held->Release();
            }
            node.materialCount = 0;
            node.materials = nullptr;
            return false;
        }
        list[i] = RenderNodeMaterial{data, material->GetCustomRenderQueue()};
    }
    node.materials = list;
    return true;
}

// The same with the list taken from pages.
template <class Owner>
inline bool FillRendererNodeMaterialsNoLoad(const Owner& owner, RenderNode& node, RenderNodeQueue& queue,
                                            PagedBuffer& pages, SharedMaterialData* fallback,
                                            RenderNodeMaterialReferenceAdders* references)
{
    const int32_t count = owner.GetMaterialCount();
    RenderNodeMaterial* list = count > 0 ? static_cast<RenderNodeMaterial*>(AllocateRenderNodePages(
                                               queue, pages, sizeof(RenderNodeMaterial) * size_t(count)))
                                         : nullptr;
    return FillRendererNodeMaterialsNoLoadInto(owner, count, node, list, fallback, references);
}

inline bool Renderer::FillNodeMaterialsNoLoad(RenderNode& node, RenderNodeQueue& queue, PagedBuffer& pages,
                                              SharedMaterialData* fallback,
                                              RenderNodeMaterialReferenceAdders* references)
{
    return FillRendererNodeMaterialsNoLoad(*this, node, queue, pages, fallback, references);
}
