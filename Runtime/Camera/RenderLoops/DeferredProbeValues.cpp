/*
 * Works out the light-probe lighting and probe occlusion of one render node and hands them to
 * caches that sit in front of the draw batcher. The two per-object setters at the end are the
 * entry points: each picks a default value, a single probe or a weighted blend of a cell's probes,
 * computes it from the light probe context, then passes it to its cache. The occlusion cache draws
 * the pending run before it changes the value, so setters must run before their node joins the
 * batch. Index checks in the helpers turn missing probe data into neutral values instead of
 * failures.
 */
#include "Runtime/Camera/RenderLoops/DeferredProbeValues.h"

#include "Runtime/Camera/RenderLoops/DrawBatcher.h"
#include "Runtime/Camera/RenderLoops/LightProbeContext.h"
#include "Runtime/GI/LightProbes.h"
#include "Runtime/GI/RenderNodeQueue.h"
#include "Runtime/GfxDevice/BuiltinShaderParamNames.h"
#include "Runtime/Graphics/BaseRenderer.h"

namespace
{
int ProbesOcclusionParam()
{
    // The name is looked up once, on the first call. An index still at -1 afterwards makes Set
    // skip the vector.
    static const int s_Index = []
    {
        int index = -1;
        FindVectorParam("corva_ProbesOcclusion", index);
        return index;
    }();
    return s_Index;
}

bool HasOcclusionRecords(const LightProbeContext& context)
{
    return context.data != nullptr && !context.data->occlusion.empty();
}

// The cell of the sample, or null when its index is out of range.
const ProbeTetrahedron* ProbeValuesCell(const LightProbeContext& context, int32_t index)
{
    if (context.data == nullptr || index < 0 || size_t(index) >= context.data->tetrahedra.size())
        return nullptr;
    return &context.data->tetrahedra[size_t(index)];
}

// The probe's occlusion record and its channels; false past the records
// (the probe counts as having no data).
bool ProbeOcclusionRecord(const LightProbeContext& context, int32_t probe, Vector4f& values, int8_t channels[4])
{
    // Dereferences the data unchecked, so callers must have passed HasOcclusionRecords first.
    const LightProbeData& data = *context.data;
    if (probe < 0 || size_t(probe) >= data.occlusion.size())
        return false;
    values = data.occlusion[size_t(probe)];
    if (data.occlusionChannels.empty())
    {
        for (int i = 0; i < 4; ++i)
            channels[i] = int8_t(i);
        return true;
    }
    // The values are already written here, so a caller must ignore them when the result is false.
    if (size_t(probe) >= data.occlusionChannels.size())
        return false;
    for (int i = 0; i < 4; ++i)
        channels[i] = data.occlusionChannels[size_t(probe)].channel[i];
    return true;
}
} // namespace

void ProbeOcclusionCache::Set(DrawBatcher& batcher, const Vector4f& value)
{
    // The squared distance over all four components is compared, not each one alone: a change of
    // 6e-6 in every component gives 1.44e-10, above 1e-10, and is set. Skipped values leave m_Last
    // alone, so slow drift adds up until it crosses the threshold.
    const float dx = value.x - m_Last.x, dy = value.y - m_Last.y, dz = value.z - m_Last.z, dw = value.w - m_Last.w;
    const float threshold = 1e-5f * 1e-5f;
    if (dx * dx + dy * dy + dz * dz + dw * dw <= threshold)
        return;
    m_Last = value;
    // Draws already gathered belong to the old value, so they must go out before it changes.
    batcher.Flush();
    const int index = ProbesOcclusionParam();
    if (index >= 0)
        batcher.SetBuiltinVector(index, value, true);
}

bool IsFixedProbeNode(const RenderNode& node)
{
    return (node.rendererData.settings & kNoProbeInterpolationBit) != 0;
}

void GetProbeSH(const LightProbeContext& context, int32_t probe, SphericalHarmonicsL2& out)
{
    out.SetZero();
    if (probe < 0)
        return;
    // The two sets are bounded separately: a probe past the baked set can still receive its second
    // part.
    if (context.data != nullptr && size_t(probe) < context.data->coefficients.size())
        out = context.data->coefficients[size_t(probe)];
    if (context.secondCoefficients != nullptr && size_t(probe) < context.secondCount)
        out.AddScaled(context.secondCoefficients[size_t(probe)], context.coefficientWeight);
}

void InterpolateProbeSH(const LightProbeContext& context, const RenderNodeProbeSample& sample,
                        SphericalHarmonicsL2& out)
{
    out.SetZero();
    const ProbeTetrahedron* cell = ProbeValuesCell(context, sample.tetIndex);
    if (cell == nullptr)
        return;
    // A negative fourth index marks an outer cell, whose fourth weight is ignored.
    const int probes = cell->indices[3] < 0 ? 3 : 4;
    const float* weights = &sample.weights.x;
    const dynamic_array<SphericalHarmonicsL2>& baked = context.data->coefficients;
    for (int i = 0; i < probes; ++i)
    {
        const int32_t index = cell->indices[i];
        if (context.secondCoefficients == nullptr)
        {
            // Without a second set a probe's coefficients are the baked ones.
            if (index >= 0 && size_t(index) < baked.size())
            {
                // AddScaled's sum, written here so that it is inlined.
                const float* c = baked[size_t(index)].sh;
                const float w = weights[i];
                for (int k = 0; k < SphericalHarmonicsL2::kFloatCount; ++k)
                    out.sh[k] += c[k] * w;
            }
            continue;
        }
        // The sets are combined before the cell weight applies: baked 2, second 4 at context
        // weight 0.5 and cell weight 0.25 add (2 + 2) * 0.25 = 1.
        SphericalHarmonicsL2 probe;
        GetProbeSH(context, index, probe);
        out.AddScaled(probe, weights[i]);
    }
}

Vector4f GetProbeOcclusion(const LightProbeContext& context, int32_t probe)
{
    const Vector4f none(1.0f, 1.0f, 1.0f, 1.0f);
    if (!HasOcclusionRecords(context))
        return none;
    Vector4f values;
    int8_t channels[4];
    if (!ProbeOcclusionRecord(context, probe, values, channels))
        return none;
    float sums[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    const float* v = &values.x;
    // Values naming the same channel add up and a negative channel is dropped: values 0.25, 0.5,
    // 1, 0.3 on channels 0, 0, 2, -1 give (0.75, 0, 1, 0).
    for (int i = 0; i < 4; ++i)
        if (channels[i] >= 0 && channels[i] < 4)
            sums[channels[i]] += v[i];
    return Vector4f(sums[0], sums[1], sums[2], sums[3]);
}

Vector4f InterpolateProbeOcclusion(const LightProbeContext& context, const RenderNodeProbeSample& sample)
{
    const ProbeTetrahedron* cell = HasOcclusionRecords(context) ? ProbeValuesCell(context, sample.tetIndex) : nullptr;
    if (cell == nullptr)
        return Vector4f(1.0f, 1.0f, 1.0f, 1.0f);
    const int probes = cell->indices[3] < 0 ? 3 : 4;
    const float* weights = &sample.weights.x;
    float sums[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    // Tells a channel whose sum really is 0 from one that no probe named. Weights 0.25 and 0.75
    // with values 0.8 and 0.4 on channel 0 give 0.5 there, while the unnamed channels end at 1.
    bool marked[4] = {false, false, false, false};
    for (int p = 0; p < probes; ++p)
    {
        Vector4f values;
        int8_t channels[4];
        if (!ProbeOcclusionRecord(context, cell->indices[p], values, channels))
            continue;
        const float* v = &values.x;
        for (int i = 0; i < 4; ++i)
            if (channels[i] >= 0 && channels[i] < 4)
            {
                sums[channels[i]] += weights[p] * v[i];
                marked[channels[i]] = true;
            }
    }
    for (int c = 0; c < 4; ++c)
        if (!marked[c])
            sums[c] = 1.0f;
    return Vector4f(sums[0], sums[1], sums[2], sums[3]);
}

void SetPerObjectLightProbeSH(SHCache& cache, DrawBatcher& batcher, const LightProbeContext& context,
                              const RenderNode& node, bool probeLit)
{
    if (!probeLit)
    {
        cache.Set(batcher, context.ambientProbe);
        return;
    }
    SphericalHarmonicsL2 value;
    // For a fixed node tetIndex is used directly as the probe index.
    if (IsFixedProbeNode(node))
        GetProbeSH(context, node.probeSample.tetIndex, value);
    else
        InterpolateProbeSH(context, node.probeSample, value);
    cache.Set(batcher, value);
}

void SetPerObjectProbeOcclusion(ProbeOcclusionCache& cache, DrawBatcher& batcher, const LightProbeContext& context,
                                const RenderNode& node, bool needed)
{
    // The default is handed to the cache too, so the occlusion of an earlier node does not carry
    // over to this one.
    Vector4f value(1.0f, 1.0f, 1.0f, 1.0f);
    if (needed)
        value = IsFixedProbeNode(node) ? GetProbeOcclusion(context, node.probeSample.tetIndex)
                                       : InterpolateProbeOcclusion(context, node.probeSample);
    cache.Set(batcher, value);
}
