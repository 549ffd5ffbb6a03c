/*
 * Gathers what a render loop needs of baked light probes and proxy volumes, then answers lookups
 * on it. Init copies the ambient probe but borrows the probe data by pointer, and the queries read
 * that data. FindTetrahedron fills the lookup whose cell and weights GetInterpolatedLightOcclusion
 * then blends. Proxy volumes go into an array of their own, read by index.
 */
#include "Runtime/Camera/RenderLoops/LightProbeContext.h"

#include "Runtime/Camera/RenderLoops/DrawBatcher.h"
#include "Runtime/Core/GameObject.h"
#include "Runtime/Core/PPtr.h"
#include "Runtime/GI/LightProbeProxyVolume.h"
#include "Runtime/GI/LightProbes.h"
#include "Runtime/GI/RenderNodeQueue.h"
#include "Runtime/GI/RenderSettings.h"
#include "Runtime/Graphics/Renderer.h"

void LightProbeContext::Init(LightProbeContext& out, const LightProbes* probes, const RenderSettings* renderSettings)
{
    if (renderSettings != nullptr)
        out.ambientProbe = renderSettings->GetAmbientProbeForRendering();
    else
        out.ambientProbe.SetZero();
    // These resets come before the early return, so a reused context keeps no pointers from an
    // earlier Init when the probes are missing, empty or not valid.
    out.data = nullptr;
    out.flags = 0;
    out.secondCoefficients = nullptr;
    out.secondCount = 0;
    out.coefficientWeight = 1.0f;
    if (probes == nullptr || probes->GetProbeCount() == 0 || !probes->GetData().valid)
        return;
    out.data = &probes->GetData();
    out.secondCoefficients = probes->GetRealtimeCoefficients();
    out.secondCount = probes->GetRealtimeCoefficientCount();
    out.flags = kHasProbes | (out.data->tetrahedra.empty() ? 0u : kHasTetrahedra);
}

void LightProbeContext::ClearLookup(LightProbeLookup& lookup)
{
    lookup = LightProbeLookup();
}

int LightProbeContext::FindTetrahedron(const Vector3f& position, int32_t startIndex, LightProbeLookup& out) const
{
    if (data == nullptr || (flags & kHasTetrahedra) == 0)
    {
        ClearLookup(out);
        return 0;
    }
    // The search works on a local hint, so the caller's start index stays unchanged; the cell
    // found comes back in out.tetIndex.
    int32_t hint = startIndex;
    out.tetIndex = ::FindTetrahedron(*data, position, hint, out.weights, out.hullDistance);
    return 1;
}

float LightProbeContext::GetLightOcclusionAtProbe(int32_t probe, int32_t light) const
{
    // The light picks one of four consecutive floats starting at x, hence the limit of 3. Light 4
    // or probe -1 gives 1, which means unoccluded.
    if (data == nullptr || probe < 0 || size_t(probe) >= data->occlusion.size() || light < 0 || light > 3)
        return 1.0f;
    return (&data->occlusion[size_t(probe)].x)[light];
}

float LightProbeContext::GetInterpolatedLightOcclusion(const LightProbeLookup& lookup, int32_t light) const
{
    if (light < 0 || data == nullptr || lookup.tetIndex < 0 || size_t(lookup.tetIndex) >= data->tetrahedra.size())
        return 1.0f;
    const ProbeTetrahedron& cell = data->tetrahedra[size_t(lookup.tetIndex)];
    // An outer cell's fourth index is no probe.
    const int probes = cell.indices[3] < 0 ? 3 : 4;
    const float* weights = &lookup.weights.x;
    // For an outer cell with weights 0.5, 0.3, 0.2 and occlusions 1, 0, 0.5, the sum is 0.5 + 0 +
    // 0.1 = 0.6.
    float sum = 0.0f;
    for (int i = 0; i < probes; ++i)
        sum += weights[i] * GetLightOcclusionAtProbe(cell.indices[i], light);
    return sum;
}

void ProbeVolumeArray::Reset(bool volumesOn)
{
    m_Volumes.clear();
    m_On = volumesOn;
}

void ProbeVolumeArray::Init(const ProxyVolumeManager* manager)
{
    Reset(manager != nullptr && manager->IsSupportedThisFrame());
    if (!m_On)
        return;
    for (const ProxyVolumeRenderData& render : manager->GetRenderData())
    {
        ProbeVolumeData& data = m_Volumes.emplace_back();
        data.texture = TextureID(uint32_t(render.textureID));
        data.centre = render.boxCenter;
        data.extents = render.boxExtents;
        data.worldToObject = render.worldToVolume;
        data.mode = render.boxIsLocal;
    }
}

void GetProbeVolumeData(const ProbeVolumeArray& volumes, int32_t index, ProbeVolumeData& out)
{
    // The -1 that GetNodeProbeVolumeIndex returns for a node without a volume also lands here and
    // gives the defaults.
    if (index < 0 || size_t(index) >= volumes.GetVolumes().size())
        out.SetDefault();
    else
        out = volumes.GetVolumes()[size_t(index)];
}

int32_t GetNodeProbeVolumeIndex(const ProbeVolumeArray& volumes, const ProxyVolumeManager* manager,
                                const RenderNode& node)
{
    if (!volumes.IsOn() || manager == nullptr || node.baseRenderer == nullptr)
        return -1;
    return manager->GetRendererVolumeIndex(*node.baseRenderer, node.renderer);
}
