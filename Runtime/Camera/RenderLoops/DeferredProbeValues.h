#pragma once

#include "Runtime/Core/Math/SphericalHarmonicsL2.h"
#include "Runtime/Core/Math/Vector4f.h"

#include <cstdint>

class DrawBatcher;
class SHCache;
struct LightProbeContext;
struct RenderNode;
struct RenderNodeProbeSample;

// The probe occlusion last put on the device by a deferred pass; starts
// unoccluded.
class ProbeOcclusionCache
{
public:
    const Vector4f& GetLast() const { return m_Last; }
    // Nothing happens for a value within 1e-5 of the last one; otherwise the
    // pending run is drawn and corva_ProbesOcclusion set on the device and in
    // the per-object sheet.
    void Set(DrawBatcher& batcher, const Vector4f& value);

private:
    Vector4f m_Last = Vector4f(1.0f, 1.0f, 1.0f, 1.0f);
};

// The node's probe index stands for one probe rather than a tetrahedron.
bool IsFixedProbeNode(const RenderNode& node);

// One probe's baked coefficients (zero for an index out of range) plus its
// realtime ones times the context's weight.
void GetProbeSH(const LightProbeContext& context, int32_t probe, SphericalHarmonicsL2& out);
// The node's tetrahedron's probes by its weights (three for an outer cell);
// zero for a cell out of range.
void InterpolateProbeSH(const LightProbeContext& context, const RenderNodeProbeSample& sample,
                        SphericalHarmonicsL2& out);
// Each value of the probe added to the channel it names, unnamed channels 0;
// (1, 1, 1, 1) without occlusion data or for a probe past the records.
Vector4f GetProbeOcclusion(const LightProbeContext& context, int32_t probe);
// The tetrahedron's weighted values per named channel; a channel no probe
// names (or whose probes lie past the records) stays 1.
Vector4f InterpolateProbeOcclusion(const LightProbeContext& context, const RenderNodeProbeSample& sample);

// The ambient probe when not probe-lit, else the node's probe or cell;
// handed to the cache, which sets it only when it differs bit for bit.
void SetPerObjectLightProbeSH(SHCache& cache, DrawBatcher& batcher, const LightProbeContext& context,
                              const RenderNode& node, bool probeLit);
// (1, 1, 1, 1) unless needed; else the node's probe or cell occlusion.
void SetPerObjectProbeOcclusion(ProbeOcclusionCache& cache, DrawBatcher& batcher, const LightProbeContext& context,
                                const RenderNode& node, bool needed);
